#pragma once

// The compact view of one scalar constant, built after the last line of a
// definition: where it lives, how its raw value converts, and a title.

#include <QString>

namespace vl::ini {

struct IniScalar {
    QString Name;
    QString Title; // label of a dialog item that edits it, else the name
    qint32 Page = 0;
    qint32 Offset = 0;
    QString DataType;
    QString Units;
    double Scale = 1.0;
    double Translate = 0.0;
    double Min = 0.0;
    double Max = 0.0;
    qint32 Digits = 0;
};

} // namespace vl::ini
