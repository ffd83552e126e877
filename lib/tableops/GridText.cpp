/*
 * Turns pasted text into rows of doubles by cutting it at line feeds and then at tabs, so rows can
 * differ in length and a bad piece costs only its own entry.
 */
#include "tableops/GridText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace vl::tableops {

std::vector<std::vector<double>> parseGridText(const QString &text)
{
    QLocale c = QLocale::c();
    // Without this option the C locale would read "1,234" as 1234; with it the piece becomes NaN.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    std::vector<std::vector<double>> rows;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        std::vector<double> row;
        for (const QString &piece : line.split(QLatin1Char('\t'))) {
            bool ok = false;
            const double value = c.toDouble(piece.trimmed(), &ok);
            row.push_back(ok ? value : std::nan(""));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vl::tableops
