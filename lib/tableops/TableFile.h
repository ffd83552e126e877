#pragma once

// The table file: one table's breakpoints and values as a small XML
// document (root "tableData", file format "1.0"). The writer produces the
// exact byte layout; the reader takes only outside input it can bound.

#include "tableops/ValueGrid.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vl::tableops {

// Largest table file the program reads.
inline constexpr qint64 kTableFileReadLimit = 4LL * 1024 * 1024;

struct TableFileData {
    QString xName;
    QString yName;
    std::vector<double> x;
    std::vector<double> y;
    ValueGrid grid;
};

// The whole file, UTF-8; writeDate is the already formatted date text.
QByteArray writeTableXml(const QString &xName, const QString &yName, const std::vector<double> &xBins,
                         const std::vector<double> &yBins, const ValueGrid &grid, const QString &writeDate);

// The file read back, or nothing with the reason in `error`. Rows and
// columns must be 1 to 4095, the values exactly rows x cols finite numbers
// and the axes finite.
std::optional<TableFileData> readTableXml(const QByteArray &bytes, QString *error);

// Numbers separated by white space; parts that do not convert are skipped.
std::vector<double> parseNumberList(const QString &text);

// The date label of a table file for a UTC date-time:
// "ddd MMM dd HH:mm:ss 'UTC' yyyy" in English.
QString tableFileDate(const QDateTime &utc);

} // namespace vl::tableops
