#include "tune/MsqImportPlan.h"

#include "tune/FieldTitles.h"
#include "tune/FieldsByName.h"
#include "tune/MsqEntryValue.h"
#include "tune/MsqOwnReading.h"
#include "tune/StorageOverlaps.h"
#include "tune/StoredBytes.h"
#include "tune/TuneCodec.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace vl::tune {
namespace {

// The changed constants that share bytes with `name`.
QStringList sharingChanged(const StorageOverlaps &overlaps, const ini::IniFile &definition,
                           const FieldsByName &fields, const QString &name, const QSet<QString> &changed)
{
    QStringList names;
    QSet<QString> listed;
    const FieldsByName::Place placed = fields.stored(name);
    if (!placed.field)
        return names;
    const ini::IniPage &page = *definition.Pages.find(placed.page);
    for (const qint32 position : overlaps.overlapping(placed.page, placed.position)) {
        const QString &other = page.Fields[size_t(position)].Name;
        if (changed.contains(other) && !listed.contains(other)) {
            listed.insert(other);
            names.append(other);
        }
    }
    return names;
}

// Why an array of the file cannot be written into the field: its count of
// values is not the field's. Empty when it can. `titles` gives the titles
// the note names the field by.
template <typename Titles>
QString arraySizeNote(const MsqConstant &entry, const TuneValue &held, Titles &&titles)
{
    if (!entry.isArray || !held.arrayValues)
        return {};
    const qsizetype count = entry.arrayValues ? entry.arrayValues->size() : 0;
    if (count == held.arrayValues->size())
        return {};
    return QStringLiteral("%1: the file holds %2 values where the field has %3")
        .arg(titles().of(entry.name))
        .arg(count)
        .arg(held.arrayValues->size());
}

// The tune with the changed constants that other scales read written into
// it (only the ticked ones when `ticked` is given), the fields whose scales
// read them then read anew from the held bytes.
Tune withScaleReadersWritten(const MsqDocument &document, const Tune &tune, const PageImages &held,
                             const ini::IniFile &definition, const FieldsByName &fields, const ScaleReaders &readers,
                             const QSet<QString> *ticked, QSet<QString> &changed)
{
    Tune result = tune;
    QStringList written;
    for (const auto &[name, entry] : document.fields) {
        if (!readers.isReadByAny(name) || !msqEntryChangesHeld(entry, tune, held, definition, fields))
            continue;
        changed.insert(name);
        TuneValue *value = result.fields.find(name);
        if (!value || (ticked && !ticked->contains(name)))
            continue;
        MsqEntryValue next = msqEntryValue(entry, fields.find(name), *value);
        if (next.value && !next.unknownOption) {
            *value = std::move(*next.value);
            written.append(name);
        }
    }
    readers.follow(result, held, definition, written);
    return result;
}

// What the file's value of a constant does to the bytes held: whether it
// changes them, and the value as it was read from them and as the file
// leaves it, for the plan to take up again rather than work out anew.
struct HeldDecision {
    bool changes = false;
    const ini::IniField *field = nullptr; // the field the held bytes were read as
    std::optional<TuneValue> heldValue;
    MsqEntryValue written;
};

HeldDecision decideOnHeld(const MsqConstant &entry, const Tune &tune, const PageImages &held,
                          const ini::IniFile &definition, const FieldsByName &fields)
{
    HeldDecision decision;
    const TuneValue *current = tune.fields.find(entry.name);
    if (!current)
        return decision;
    const FieldsByName::Place placed = fields.stored(entry.name);
    const auto image = held.constFind(placed.page);
    if (!placed.field || image == held.constEnd()) {
        decision.changes = msqEntryDiffers(entry, fields.find(entry.name), tune, tune, definition);
        return decision;
    }
    const ini::IniField &field = *placed.field;
    decision.field = &field;
    const TuneCodec codec;
    const auto [scale, translate] = codec.scalingOf(field, tune, definition);
    decision.heldValue = codec.decodeFieldValue(*image, field, isBigEndian(definition), scale, translate);
    if (!decision.heldValue) {
        decision.changes = msqEntryDiffers(entry, &field, tune, tune, definition);
        return decision;
    }
    decision.written = msqEntryValue(entry, &field, *decision.heldValue);
    if (decision.written.unknownOption) {
        decision.changes = true;
        return decision;
    }
    if (!decision.written.value || msqTextHeld(field, *decision.heldValue, *decision.written.value))
        return decision;
    decision.changes = storesDifferently(field, {*decision.heldValue, tune, std::pair(scale, translate)},
                                         {*decision.written.value, tune, std::pair(scale, translate)}, definition);
    return decision;
}

// The file's value of a constant written into `current`: what the decision
// on the held bytes found when those held the same content, else worked out.
MsqEntryValue writtenInto(const MsqConstant &entry, const ini::IniField *field, const TuneValue &current,
                          const HeldDecision *decision)
{
    if (!decision || decision->field != field || !decision->heldValue || !sameContent(*decision->heldValue, current))
        return msqEntryValue(entry, field, current);
    MsqEntryValue written{std::nullopt, decision->written.unknownOption};
    if (decision->written.value) {
        // The content the file gives, the rest of the value as it is.
        const TuneValue &content = *decision->written.value;
        TuneValue value = current;
        value.scalarValue = content.scalarValue;
        value.arrayValues = content.arrayValues;
        value.stringValue = content.stringValue;
        value.enumValue = content.enumValue;
        value.bitsRawValue = content.bitsRawValue;
        written.value = std::move(value);
    }
    return written;
}

} // namespace

QStringList msqWriteOrder(const QStringList &names, const ini::IniFile &definition)
{
    return msqWriteOrder(names, definition, ScaleReaders(definition));
}

QStringList msqWriteOrder(const QStringList &names, const ini::IniFile &definition, const ScaleReaders &readers)
{
    QHash<QString, qint64> rank;
    qint64 next = 0;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (!rank.contains(field.Name))
                rank.insert(field.Name, next);
            ++next;
        }
    }
    const auto orderOf = [&](const QString &name) {
        const auto found = rank.constFind(name);
        if (found == rank.constEnd())
            return 2 * next;
        return readers.isReadByAny(name) ? *found : next + *found;
    };
    QStringList ordered = names;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const QString &a, const QString &b) { return orderOf(a) < orderOf(b); });
    return ordered;
}

bool msqEntryChangesHeld(const MsqConstant &entry, const Tune &tune, const PageImages &held,
                         const ini::IniFile &definition, const FieldsByName &fields)
{
    return decideOnHeld(entry, tune, held, definition, fields).changes;
}

MsqImportPlan planMsqImport(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                            const QSet<QString> *ticked)
{
    return planMsqImport(document, tune, definition, ScaleReaders(definition), ticked);
}

MsqImportPlan planMsqImport(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                            const ScaleReaders &readers, const QSet<QString> *ticked,
                            const StorageOverlaps *knownOverlaps)
{
    MsqImportPlan plan;
    const PageImages held = TuneCodec().encodePages(tune, definition);
    const FieldsByName fields(definition);
    QSet<QString> changed;
    // The tune as the writes of the fields other scales read leave it: every
    // other constant is decided under it.
    const Tune decided = withScaleReadersWritten(document, tune, held, definition, fields, readers, ticked, changed);
    // The other constants as the bytes the document meant read under it.
    const MsqDocument meant = msqInTuneReading(document, decided, definition, fields, readers);
    QHash<QString, HeldDecision> decisions;
    for (const auto &[name, entry] : meant.fields) {
        if (readers.isReadByAny(name))
            continue;
        HeldDecision decision = decideOnHeld(entry, decided, held, definition, fields);
        if (!decision.changes)
            continue;
        changed.insert(name);
        decisions.insert(name, std::move(decision));
    }
    Tune candidate = decided;
    QSet<QString> leftOut;
    // The notes name each field by its title; the titles are read once, and
    // only for a plan that has a note to give.
    std::optional<FieldTitles> readTitles;
    const auto titles = [&]() -> const FieldTitles & {
        if (!readTitles)
            readTitles.emplace(definition);
        return *readTitles;
    };
    for (const auto &[name, entry] : meant.fields) {
        if (!changed.contains(name))
            continue;
        plan.changed.append(name);
        TuneValue *value = candidate.fields.find(name);
        const auto decision = decisions.constFind(name);
        const MsqEntryValue written = writtenInto(entry, fields.find(name), *value,
                                                  decision == decisions.constEnd() ? nullptr : &*decision);
        const QString sizeNote = arraySizeNote(entry, *value, titles);
        if (written.unknownOption) {
            leftOut.insert(name);
            plan.optionNotes.append(
                QStringLiteral("%1: \"%2\" is not one of its options").arg(titles().of(name), entry.stringValue));
        } else if (!sizeNote.isEmpty()) {
            leftOut.insert(name);
            plan.notes.append(sizeNote);
        } else if (written.value) {
            *value = *written.value;
        }
    }

    // The changed constants written in definition order, each refreshing the
    // fields that share its bytes: a constant whose bytes a later one writes
    // again disagrees with it.
    plan.preview = decided;
    std::optional<StorageOverlaps> builtOverlaps;
    if (!knownOverlaps)
        builtOverlaps.emplace(definition);
    const StorageOverlaps &overlaps = knownOverlaps ? *knownOverlaps : *builtOverlaps;
    for (const QString &name : overlaps.applyWrites(plan.preview, candidate, plan.changed, definition)) {
        const QStringList others = sharingChanged(overlaps, definition, fields, name, changed);
        QStringList pair{name};
        for (const QString &other : others) {
            if (!leftOut.contains(other))
                pair.append(other);
        }
        if (pair.size() < 2 || leftOut.contains(name))
            continue;
        QStringList named;
        for (const QString &member : pair) {
            leftOut.insert(member);
            named.append(titles().of(member));
        }
        plan.notes.append(QStringLiteral("%1 disagree in the bytes they share; none of them is selected")
                              .arg(named.join(QStringLiteral(", "))));
    }
    for (const QString &name : std::as_const(plan.changed)) {
        if (!leftOut.contains(name))
            plan.selected.append(name);
    }
    return plan;
}

} // namespace vl::tune
