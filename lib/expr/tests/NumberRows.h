#pragma once

// Helpers of the table-driven expression tests: rows of text and expected
// number, and an exact comparison of the results.

#include <QString>
#include <QTest>

#include <cmath>
#include <initializer_list>
#include <utility>

// One row per text, named after it, with columns "text" and "expected".
inline void addNumberRows(std::initializer_list<std::pair<const char *, double>> rows)
{
    for (const auto &[text, value] : rows)
        QTest::newRow(text) << QString::fromUtf8(text) << value;
}

// Exact comparison that tells NaN and the sign of zero apart.
inline bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}
