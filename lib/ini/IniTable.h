#pragma once

// Tables of the [TableEditor] section: a Z array of calibration values over
// an X and a Y axis array. The arrays live in the tune; a table only names
// them.

#include <QString>
#include <QStringList>

namespace vl::ini {

struct IniTable {
    QString Id;
    QString Map3dId;
    QString Title;
    qint32 Page = 0; // the page number as the definition writes it
    QStringList XyLabels;
    QString XBinVariable; // constant holding the X axis
    QString XBinSource;   // output channel giving the current X position
    QString YBinVariable;
    QString YBinSource;
    QString ZBinVariable; // constant holding the table's values
    QString UpDownLabel;
    QString GridOrient; // the value text as written
    QString TopicHelp;
    double GridHeight = 2.0;
    bool XBinReadOnly = false;
    bool YBinReadOnly = false;
    QString UserPassword; // as written, quotes kept
};

} // namespace vl::ini
