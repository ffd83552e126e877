#pragma once

// Helpers of the table-driven expression tests: rows of text and expected
// number (compared with sameNumber).

#include "TestSupport.h"

#include <QString>
#include <QTest>

#include <initializer_list>
#include <utility>

// One row per text, named after it, with columns "text" and "expected".
inline void addNumberRows(std::initializer_list<std::pair<const char *, double>> rows)
{
    for (const auto &[text, value] : rows)
        QTest::newRow(text) << QString::fromUtf8(text) << value;
}
