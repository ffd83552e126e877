/*
 * Carries the numbers of an MSQ document over to a tune by way of bytes: each is encoded with the
 * scaling the document's own values give, and those bytes are decoded with the scaling the tune
 * gives. Both scalings come from the same expressions, evaluated once against a copy of the tune
 * that holds the document's values and once against the tune itself. When that copy turns out
 * equal to the tune, the document is returned as it came. A separate pass lists the fields that
 * cause the difference as texts for the user.
 */
#include "tune/MsqOwnReading.h"

#include "tune/MsqEntryValue.h"
#include "base/NumberText.h"
#include "tune/StoredNumber.h"
#include "tune/TuneCodec.h"

#include <algorithm>
#include <cmath>

namespace vl::tune {
namespace {

// The tune with the document's own values of the fields other scales read;
// `changed` tells whether any of them is not the tune's.
Tune ownReading(const MsqDocument &document, const Tune &tune, const FieldsByName &fields,
                const ScaleReaders &readers, bool &changed)
{
    // A copy, so the caller's tune stays as it is; a field the document does not mention keeps the
    // tune's value here.
    Tune own = tune;
    changed = false;
    for (const auto &[name, entry] : document.fields) {
        if (!readers.isRead(name))
            continue;
        TuneValue *value = own.fields.find(name);
        if (!value)
            continue;
        const MsqEntryValue next = msqEntryValue(entry, fields.find(name), *value);
        // A label that names no option leaves the tune's value in place, and an equal value does
        // not count as a change.
        if (!next.value || next.unknownOption || *next.value == *value)
            continue;
        *value = *next.value;
        changed = true;
    }
    return own;
}

// A zero scale reads every raw number alike, so no value could be turned back into bytes through
// it.
bool usable(double scale, double translate)
{
    return std::isfinite(scale) && std::isfinite(translate) && scale != 0;
}

// The constant's numbers as the bytes they give under `own` read under
// `tune`; false when they stay as they are.
// The numbers of `meant` its storage holds to a bound under the document's
// own scaling, each with the number the tune reads that bound as.
void noteHolds(const ini::IniField &field, const TuneValue &meant, const TuneValue &read, double ownScale,
               double ownTranslate, std::vector<MsqReadingHold> &held)
{
    // With an own scale of 0.1 and no translate, 30.0 in an unsigned byte needs raw 300 and is
    // held to 255: the bound is 25.5, and a tune scale of 0.2 reads it as 51.0.
    const auto note = [&](qint32 index, double number, double kept) {
        const StoredNumber stored = storedNumber(field, number, ownScale, ownTranslate);
        if (stored.held)
            held.push_back(MsqReadingHold{field.Name, index, number, stored.held->above, kept, stored.held->bound});
    };
    if (meant.arrayValues && read.arrayValues) {
        const qsizetype count = std::min(meant.arrayValues->size(), read.arrayValues->size());
        for (qsizetype i = 0; i < count; ++i)
            note(qint32(i), meant.arrayValues->at(i), read.arrayValues->at(i));
    } else if (meant.scalarValue && read.scalarValue) {
        note(0, *meant.scalarValue, *read.scalarValue);
    }
}

// Rewrites the entry in place and returns true, or returns false with its numbers untouched. With
// no translate, an own scale of 0.1 and a tune scale of 0.2, 5.0 becomes raw 50 and then 10.0.
bool reexpress(MsqConstant &entry, const ini::IniField &field, const TuneValue &current, const Tune &own,
               const Tune &tune, const ini::IniFile &definition, std::vector<MsqReadingHold> *held)
{
    if (field.Type != ini::IniFieldKind::Scalar && field.Type != ini::IniFieldKind::Array)
        return false;
    if (!field.ScaleExpression && !field.TranslateExpression)
        return false;
    // An array entry without values counts as empty, so it passes only against an empty array.
    if (entry.isArray
        && (!current.arrayValues || entry.arrayValues.value_or(QList<double>()).size() != current.arrayValues->size()))
        return false;
    if (!entry.isArray && !entry.isNumeric)
        return false;
    const TuneCodec codec;
    const auto [ownScale, ownTranslate] = codec.scalingOf(field, own, definition);
    const auto [scale, translate] = codec.scalingOf(field, tune, definition);
    // Equal scalings must stop here: the trip through bytes rounds, and at a scale of 0.1 a 5.04
    // would come back as 5.0.
    if ((ownScale == scale && ownTranslate == translate) || !usable(ownScale, ownTranslate)
        || !usable(scale, translate))
        return false;
    const MsqEntryValue meant = msqEntryValue(entry, &field, current);
    if (!meant.value)
        return false;
    const bool bigEndian = isBigEndian(definition);
    const QByteArray bytes = codec.fieldBytes(field, *meant.value, bigEndian, ownScale, ownTranslate);
    // The buffer holds this field alone, so decoding must start at its first byte and not at the
    // field's place in its page.
    ini::IniField atStart = field;
    atStart.Offset = 0;
    const std::optional<TuneValue> read = codec.decodeFieldValue(bytes, atStart, bigEndian, scale, translate);
    if (!read)
        return false;
    if (held)
        noteHolds(field, *meant.value, *read, ownScale, ownTranslate, *held);
    if (entry.isArray && read->arrayValues) {
        entry.arrayValues = read->arrayValues;
        return true;
    }
    if (!entry.isArray && read->scalarValue) {
        entry.numericValue = *read->scalarValue;
        return true;
    }
    return false;
}

} // namespace

MsqDocument msqInTuneReading(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                             const FieldsByName &fields, const ScaleReaders &readers,
                             std::vector<MsqReadingHold> *held)
{
    bool differs = false;
    const Tune own = ownReading(document, tune, fields, readers, differs);
    if (!differs)
        return document;
    MsqDocument result = document;
    for (auto &[name, entry] : result.fields) {
        // These fields supply the scaling, so their numbers stay as the document gives them.
        if (readers.isReadByAny(name))
            continue;
        const FieldsByName::Place placed = fields.stored(name);
        const TuneValue *current = tune.fields.find(name);
        // The result can be ignored, since a refused entry still holds the numbers copied from the
        // document.
        if (placed.field && current)
            reexpress(entry, *placed.field, *current, own, tune, definition, held);
    }
    return result;
}

MsqOwnReaders msqOwnReaders(const MsqDocument &document, const Tune &tune, const FieldsByName &fields,
                            const ScaleReaders &readers, const FieldTitles &titles)
{
    MsqOwnReaders found;
    for (const auto &[name, entry] : document.fields) {
        if (!readers.isRead(name))
            continue;
        const TuneValue *value = tune.fields.find(name);
        if (!value || !value->scalarValue || !entry.isNumeric)
            continue;
        const MsqEntryValue next = msqEntryValue(entry, fields.find(name), *value);
        // The same test as in ownReading, narrowed to numeric scalars because the texts show one
        // number each.
        if (!next.value || next.unknownOption || *next.value == *value || !next.value->scalarValue)
            continue;
        const ini::IniField *field = fields.find(name);
        const int digits = field ? std::clamp(field->Digits, 0, 12) : 0;
        // The three lists grow together, so one index means the same field in each.
        found.names.append(name);
        found.documentTexts.append(QStringLiteral("%1 %2").arg(titles.of(name), vl::fixedText(*next.value->scalarValue, digits)));
        found.tuneTexts.append(vl::fixedText(*value->scalarValue, digits));
    }
    return found;
}

} // namespace vl::tune
