/*
 * Counts the values a tune of a definition would hold and rejects the definition when they exceed
 * the bound. valuesOf judges one declaration, tuneValueCount merges declarations by name and adds
 * them up, and checkTuneSize turns the total into an exception.
 */
#include "tune/TuneSize.h"

#include "tune/TuneCodec.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace vl::tune {

namespace {

// The values a tune keeps of one field: a page field only where its bytes
// lie inside its page (the codec writes no other), a PC variable always.
qint64 valuesOf(const ini::IniField &field, qint64 pageSize)
{
    const bool array = field.Type == ini::IniFieldKind::Array;
    const qint64 count = array ? arrayElementCount(field).value_or(0) : 1;
    if (field.IsPcVariable)
        return count;
    if (field.Offset < 0 || field.Offset >= pageSize)
        return 0;
    if (!array)
        return 1;
    const qint64 bytes = count * TuneCodec().elementSize(field);
    // An array counts whole or not at all: at offset 120 of a 128-byte page, four 2-byte elements
    // fit and count as 4, while five need 10 bytes and count as 0.
    return bytes <= pageSize - field.Offset ? count : 0;
}

} // namespace

qint64 tuneValueCount(const ini::IniFile &definition)
{
    QHash<QString, qint64> values;
    for (const auto &[number, page] : definition.Pages) {
        const qint64 pageSize = declaredPageSize(definition, page);
        for (const ini::IniField &field : page.Fields) {
            qint64 &held = values[field.Name];
            // Declarations of 16 and 64 values under one name count as 64, not 80.
            held = std::max(held, valuesOf(field, pageSize));
        }
    }
    qint64 total = 0;
    for (const qint64 count : std::as_const(values)) {
        total += count;
        // Past the bound the total is only partial, which is enough for checkTuneSize.
        if (total > kMaxTuneValues)
            break;
    }
    return total;
}

void checkTuneSize(const ini::IniFile &definition)
{
    const qint64 count = tuneValueCount(definition);
    if (count > kMaxTuneValues)
        throw std::runtime_error(QStringLiteral("Tune: the definition's fields hold more than %1 values, more than a "
                                                "tune file can be read back with.")
                                     .arg(kMaxTuneValues)
                                     .toStdString());
}

} // namespace vl::tune
