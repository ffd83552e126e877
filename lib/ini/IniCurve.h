#pragma once

// Curves of the [CurveEditor] section: one or more Y arrays over an X axis
// array.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vl::ini {

// One line of a curve.
struct IniCurveYBin {
    QString Variable;  // constant holding this line's Y values
    QString Channel;   // output channel giving the current position; may be empty
    QString Condition; // whether the line is shown, braces removed; empty = always
};

struct IniCurve {
    QString Id;
    QString Title;
    QStringList ColumnLabels;
    QString XAxis; // the value text as written
    QString YAxis;
    QString XBinVariable;
    QString YBinVariable; // the last yBins line's variable
    QString Gauge;        // a gauge shown with the curve
    QString TopicHelp;
    bool ShowTextValues = false;
    QStringList LineLabels; // labels of the curve's lines, by position
    std::optional<std::pair<qint32, qint32>> Size;
    bool SuppressGraph = false;
    bool XBinReadOnly = false;
    QString XBinChannel; // output channel giving the current X position
    // Every yBins line in file order; editors fall back to YBinVariable
    // alone when this is empty.
    std::vector<IniCurveYBin> AdditionalYBins;
};

} // namespace vl::ini
