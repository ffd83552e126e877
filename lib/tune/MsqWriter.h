#pragma once

// The MSQ tune file writer: ISO-8859-1 XML with CR LF line ends, root "msq"
// in the MSQ namespace, the bibliography, the version information, the PC
// variables and every constant of every numbered page as text.

#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QByteArray>
#include <QString>

namespace vl::tune {

struct MsqBibliography {
    QString author;
    QString writeDate; // written unchanged
    QString tuneComment;
};

// The number text the program's documents without a value form hold for a
// value: the field's digits (at least 1), more for an F32 value or for a
// static scale that becomes whole at a power of ten.
QByteArray earlierMsqNumberText(const ini::IniField &field, double value);

// The complete file. Nothing is written to disk.
QByteArray writeMsq(const ini::IniFile &definition, const Tune &tune, const MsqBibliography &bibliography);

} // namespace vl::tune
