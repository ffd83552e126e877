#pragma once

// Indicator panels, readout panels, live graphs and display-only fields of
// the [UserDefined] section.

#include "ini/IniGauge.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::ini {

struct IniIndicatorPanel {
    QString Name;
    qint32 Columns = 2;
    QString EnableCondition; // braces removed
    std::vector<IniIndicator> Indicators;
};

struct IniReadout {
    QString Channel; // output channel; for a gauge reference the gauge's name
    QString Title;
    QString Units;
    double Min = 0.0;
    double Max = 0.0;
    double LowDanger = 0.0;
    double LowWarn = 0.0;
    double HighWarn = 0.0;
    double HighDanger = 0.0;
    qint32 ValueDigits = 0;
    qint32 LabelDigits = 0;
    bool IsGaugeReference = false; // only names a gauge of IniFile::Gauges
};

struct IniReadoutPanel {
    QString Name;
    qint32 Columns = 1;
    QString EnableCondition;
    std::vector<IniReadout> Readouts;
};

struct IniGraphLine {
    QString Channel;
    std::optional<QString> Label; // present when the line gave a second value
    std::optional<double> Min;    // fixed low end, when it read as a number
    std::optional<double> Max;
    bool AutoMin = false; // the low end follows the data
    bool AutoMax = false;
};

struct IniLiveGraph {
    QString Name;
    QString Title;
    QString Position = QStringLiteral("South"); // where the graph sits in its dialog
    QStringList Channels;                       // channel of each line, in line order
    std::vector<IniGraphLine> Lines;
};

// A constant shown read-only.
struct IniDisplayOnlyField {
    QString Label;
    QString FieldName;
    QString Condition; // braces removed
};

} // namespace vl::ini
