#pragma once

// An element of a field as the user names it: a cell of a table by its row
// and column ("veTable[row 1, col 2]", both counted from 0 as set-table-cell
// takes them), an element of a one-row array by its index ("wueBins[3]"),
// any other field by its name alone.

#include "ini/IniField.h"
#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QString>

namespace vl::tune {

// `columns` is the table's column count; 0 or a single row names the index.
QString elementName(const QString &name, qint64 index, qint64 columns, qint64 rows);
QString elementName(const ini::IniField &field, qint64 index);
// By the value's own shape; a value that holds no array is named alone.
QString elementName(const TuneValue &value, qint64 index);

// The same, with the numbers of the axes the element lies at where a
// table or curve shows the field: "veTable[row 1, col 2] at RPM 1500, Load
// 60", "wueRates[3] at coolant 40"; the axes are read from the tune and
// named by the table's labels (else their fields).
QString elementNameAt(const ini::IniFile &definition, const Tune &tune, const QString &field, qint64 index);

} // namespace vl::tune
