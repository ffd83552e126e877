/*
 * Walks two documents in a fixed order and stops at the first mismatch: version information,
 * bibliography, the fields, then the PC variables. documentDifference hands each map to
 * constantsDifference, which hands each pair of constants to constantDifference, and the text
 * gains a prefix on its way back up, as in "fields: stoich: units". An empty string means "go on"
 * to the caller, so a real difference must come back as some text.
 */
#pragma once

// The first difference between two read MSQ documents, as a line for a
// failure message; empty when they hold the same. Numbers compare by value,
// with NaN equal to NaN.

#include "tune/MsqReader.h"

#include <QString>

#include <cmath>

namespace msqtest {

inline bool sameNumber(double a, double b)
{
    // NaN compares unequal to itself, so two unset numbers would count as a difference without the
    // second half.
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline QString constantDifference(const vl::tune::MsqConstant &a, const vl::tune::MsqConstant &b)
{
    const auto differs = [&](const char *what) { return a.name + QStringLiteral(": ") + QLatin1StringView(what); };
    if (a.name != b.name)
        return differs("name");
    if (a.pageNumber != b.pageNumber)
        return differs("page number");
    if (a.isPcVariable != b.isPcVariable || a.digits != b.digits || a.rows != b.rows || a.cols != b.cols
        || a.isArray != b.isArray)
        return differs("attributes");
    if (a.units != b.units)
        return differs("units");
    if (a.stringValue != b.stringValue || a.isNumeric != b.isNumeric || !sameNumber(a.numericValue, b.numericValue))
        return differs("value");
    // Presence is compared first because the block below tests a alone and then dereferences both
    // optionals.
    if (a.arrayValues.has_value() != b.arrayValues.has_value())
        return differs("array");
    if (a.arrayValues) {
        // The loop runs to a's size and reads b at the same index, so unequal sizes have to return
        // before it.
        if (a.arrayValues->size() != b.arrayValues->size())
            return differs("array size");
        for (qsizetype i = 0; i < a.arrayValues->size(); ++i) {
            if (!sameNumber(a.arrayValues->at(i), b.arrayValues->at(i)))
                return differs("array value");
        }
    }
    return {};
}

inline QString constantsDifference(const vl::ini::OrderedMap<QString, vl::tune::MsqConstant> &a,
                                   const vl::ini::OrderedMap<QString, vl::tune::MsqConstant> &b)
{
    // Equal key lists mean equal sizes and the same name at each index, which lets the loop pair
    // entries by position.
    if (a.keys() != b.keys())
        return QStringLiteral("names or their order");
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString difference = constantDifference(a.at(i).second, b.at(i).second);
        if (!difference.isEmpty())
            return difference;
    }
    return {};
}

inline QString documentDifference(const vl::tune::MsqDocument &a, const vl::tune::MsqDocument &b)
{
    if (a.signature != b.signature || a.fileFormat != b.fileFormat || a.firmwareInfo != b.firmwareInfo
        || a.pageCount != b.pageCount)
        return QStringLiteral("version information");
    if (a.author != b.author || a.tuneComment != b.tuneComment || a.writeDate != b.writeDate)
        return QStringLiteral("bibliography");
    const QString fields = constantsDifference(a.fields, b.fields);
    if (!fields.isEmpty())
        return QStringLiteral("fields: ") + fields;
    const QString pcVariables = constantsDifference(a.pcVariables, b.pcVariables);
    return pcVariables.isEmpty() ? QString() : QStringLiteral("PC variables: ") + pcVariables;
}

} // namespace msqtest
