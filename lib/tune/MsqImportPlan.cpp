#include "tune/MsqImportPlan.h"

#include "tune/FieldsByName.h"
#include "tune/MsqEntryValue.h"
#include "tune/StorageOverlaps.h"

#include <QSet>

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

} // namespace

MsqImportPlan planMsqImport(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition)
{
    MsqImportPlan plan;
    const Tune fileTune = msqDocumentTune(document, tune, &definition);
    Tune candidate = tune;
    QSet<QString> leftOut;
    const FieldsByName fields(definition);
    for (const auto &[name, entry] : document.fields) {
        const ini::IniField *field = fields.find(name);
        if (!msqEntryDiffers(entry, field, tune, fileTune, definition))
            continue;
        plan.changed.append(name);
        TuneValue *held = candidate.fields.find(name);
        const MsqEntryValue written = msqEntryValue(entry, field, *held);
        if (written.unknownOption) {
            leftOut.insert(name);
            plan.notes.append(QStringLiteral("%1: \"%2\" is not one of its options").arg(name, entry.stringValue));
        } else if (written.value) {
            *held = *written.value;
        }
    }

    // The changed constants written in definition order, each refreshing the
    // fields that share its bytes: a constant whose bytes a later one writes
    // again disagrees with it.
    plan.preview = tune;
    const StorageOverlaps overlaps(definition);
    const QSet<QString> changed(plan.changed.begin(), plan.changed.end());
    for (const QString &name : overlaps.applyWrites(plan.preview, candidate, plan.changed, definition)) {
        const QStringList others = sharingChanged(overlaps, definition, fields, name, changed);
        QStringList pair{name};
        for (const QString &other : others) {
            if (!leftOut.contains(other))
                pair.append(other);
        }
        if (pair.size() < 2 || leftOut.contains(name))
            continue;
        for (const QString &member : pair)
            leftOut.insert(member);
        plan.notes.append(QStringLiteral("%1 disagree in the bytes they share; none of them is selected")
                              .arg(pair.join(QStringLiteral(", "))));
    }
    for (const QString &name : std::as_const(plan.changed)) {
        if (!leftOut.contains(name))
            plan.selected.append(name);
    }
    return plan;
}

} // namespace vl::tune
