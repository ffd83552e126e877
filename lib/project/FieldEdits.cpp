/*
 * Applies a batch of field edits as a whole or not at all. The edits run through the normal write
 * path on a scratch copy of the project, each checked against what the earlier ones left there.
 * The result is then encoded to pages and decoded back, and every edit must read back as its own
 * rounded number. Only then, and only when asked to commit, does the scratch tune replace the
 * project's and the changed bytes get reported. A refusal comes back as a text; an empty text
 * means success.
 */
#include "project/ProjectManager.h"

#include <QSet>

#include <cmath>

namespace vl::project {
namespace {

constexpr qsizetype kMaxEdits = 4096;
constexpr qint64 kMaxElements = 1000000;
constexpr double kSmallestScale = 1e-12;

// The limit is tested after each factor, so the product cannot overflow: it is at most 1000000
// before a 32-bit dimension multiplies it. A shape of 1000 by 1001 gives 1001000 and is refused;
// an empty shape counts as one element.
bool validDimensions(const ini::IniField &field)
{
    qint64 product = 1;
    for (qint32 dimension : field.Shape) {
        if (dimension < 1)
            return false;
        product *= dimension;
        if (product > kMaxElements)
            return false;
    }
    return true;
}

// Holds no check of its own against overflow, so validDimensions must have accepted the field
// first.
qint64 elementCount(const ini::IniField &field)
{
    qint64 product = 1;
    for (qint32 dimension : field.Shape)
        product *= dimension;
    return product;
}

// Field names are looked up without regard to case, so a locked name is
// locked in every spelling.
bool isLocked(const QString &name, const QString &variable)
{
    // A table or curve may name no variable for an axis; the empty name must not match anything.
    return !variable.isEmpty() && name.compare(variable, Qt::CaseInsensitive) == 0;
}

bool isReadOnlyTableField(const ini::IniFile &definition, const QString &name)
{
    // A table with a password locks both its axes and its cells, whatever its read-only flags say.
    // Without one, only an axis flagged read-only is locked, never the cells. One locking table is
    // enough, even if another shows the same field unlocked.
    for (const auto &[id, table] : definition.Tables) {
        if (!table.UserPassword.isEmpty()) {
            if (isLocked(name, table.XBinVariable) || isLocked(name, table.YBinVariable)
                || isLocked(name, table.ZBinVariable))
                return true;
        } else if ((table.XBinReadOnly && isLocked(name, table.XBinVariable))
                   || (table.YBinReadOnly && isLocked(name, table.YBinVariable))) {
            return true;
        }
    }
    return false;
}

bool isReadOnlyCurveAxis(const ini::IniFile &definition, const QString &name)
{
    for (const auto &[id, curve] : definition.Curves) {
        if (curve.XBinReadOnly && isLocked(name, curve.XBinVariable))
            return true;
    }
    return false;
}

} // namespace

QString ProjectManager::checkFieldEdit(const FieldEdit &edit, ProjectManager &scratch)
{
    // The field comes from the scratch definition, while the read-only checks below use the
    // project's own; the two are copies with the same content.
    const tune::TuneLookup::FieldEntry entry = scratch.findField(edit.field);
    const ini::IniField *field = entry.field;
    if (!field || field->IsPcVariable || field->Type == ini::IniFieldKind::String)
        return QStringLiteral("Unknown or read-only field");
    if (isReadOnlyTableField(*definition, edit.field))
        return QStringLiteral("Read-only table field");
    if (isReadOnlyCurveAxis(*definition, edit.field))
        return QStringLiteral("Read-only curve axis");
    if (!validDimensions(*field))
        return QStringLiteral("Invalid dimensions");
    const bool isArray = field->Type == ini::IniFieldKind::Array;
    // Must follow the dimension check, which keeps elementCount in range. A field that is not an
    // array has element 0 alone, whatever its shape says.
    if (edit.index < 0 || edit.index >= elementCount(*field) || (!isArray && edit.index != 0))
        return QStringLiteral("Invalid element");
    return {};
}

QString ProjectManager::applyFieldEdits(const std::vector<FieldEdit> &edits, bool commit,
                                        std::vector<FieldEdit> *results, bool allowOutOfBounds)
{
    if (!hasProject() || editGroupOpen)
        return QStringLiteral("Project unavailable or edit in progress");
    if (edits.empty() || qsizetype(edits.size()) > kMaxEdits)
        return QStringLiteral("Expected 1..4096 edits");

    // Every return before the commit leaves the project's values as they were, since the writes go
    // to these deep copies and are discarded with them.
    ProjectManager scratch;
    scratch.definition = std::make_unique<ini::IniFile>(*definition);
    scratch.tune = std::make_unique<tune::Tune>(*tune);
    // What the rules of choices know of the ECU's working memory goes with
    // the tune, and comes back with it.
    scratch.choiceRules = choiceRules;
    storageOverlaps();
    scratch.overlapIndex = overlapIndex; // the copy has the same fields in the same places
    scaleReaders();
    scratch.readerIndex = readerIndex;
    // The same layout: the record of the ECU reads the same there.
    scratch.layoutDigest = definitionLayout();
    // The digest is tied to the definition it was taken of, so the scratch has to name its own
    // copy here.
    scratch.layoutDigestOf = scratch.definition.get();
    // With limits off, setValue and the quantize check further down both have to work without
    // them, or the read-back comparison would refuse a number outside the bounds.
    scratch.enforceLimits = !allowOutOfBounds;
    // Taken before the first write: these images bound the storage check below and are the base
    // the commit compares with to find changed bytes.
    const QMap<int, QByteArray> before = pageImages();
    scratch.beginEditGroup();

    QSet<QString> seen;
    for (const FieldEdit &edit : edits) {
        if (QString error = checkFieldEdit(edit, scratch); !error.isEmpty())
            return error;
        const ini::IniField &field = *scratch.findField(edit.field).field;
        const QString key = edit.field + u':' + QString::number(edit.index);
        if (seen.contains(key))
            return QStringLiteral("Duplicate element");
        seen.insert(key);
        if (!std::isfinite(edit.expected) || !std::isfinite(edit.value))
            return QStringLiteral("Non-finite value");
        // Compared with the project, not the scratch, so an earlier edit of the batch cannot
        // disturb it. The comparison is exact: a caller has to hand back the number as value()
        // gave it, not a rounded display text.
        if (value(edit.field, edit.index) != edit.expected)
            return QStringLiteral("Expected value conflict");
        // Read from the scratch, so a scale that depends on a field edited earlier in the batch is
        // already the new one.
        const double scale = scratch.scaleOf(field);
        const double translate = scratch.translateOf(field);
        if (!std::isfinite(scale) || std::fabs(scale) < kSmallestScale || !std::isfinite(translate))
            return QStringLiteral("Invalid scaling");
        // A number outside the limits is refused here rather than pulled to the nearest limit. A
        // limit that gives no finite number is not applied.
        if (!allowOutOfBounds) {
            const double low = scratch.minimumOf(field);
            const double high = scratch.maximumOf(field);
            if ((field.HasMin || field.MinExpression) && std::isfinite(low) && edit.value < low)
                return QStringLiteral("Outside field bounds");
            if ((field.HasMax || field.MaxExpression) && std::isfinite(high) && edit.value > high)
                return QStringLiteral("Outside field bounds");
        }
        // Computed in 64 bits so that a large index cannot wrap. With offset 10, elements of 2
        // bytes and index 3, the position is 16 and the page needs at least 18 bytes. A bit field
        // sits at its offset alone.
        const int size = codec.elementSize(field);
        const qint64 position = field.Type == ini::IniFieldKind::Bits ? field.Offset
                                                                     : field.Offset + qint64(edit.index) * size;
        const int page = scratch.findField(edit.field).page;
        if (size < 1 || position < 0 || !before.contains(page) || position + size > before[page].size())
            return QStringLiteral("Storage outside page");
        try {
            scratch.setValue(edit.field, edit.index, edit.value);
        } catch (const tune::ScaleUnavailable &refusal) {
            return QString::fromUtf8(refusal.what());
        }
    }
    scratch.endEditGroup();

    // Fields can share bytes, so writing one may change what another reads. Decoding the encoded
    // pages gives each stored field the number its bytes now hold; fields the decoding does not
    // return keep their values.
    const QMap<int, QByteArray> after = scratch.pageImages();
    const tune::Tune decoded = codec.decodePages(after, *scratch.definition);
    for (const auto &[name, decodedValue] : decoded.fields)
        scratch.tune->fields.insertOrAssign(name, decodedValue);
    // The values were replaced directly, so the lookup and the cached images must not be used
    // again as they are.
    scratch.dropLookup();
    scratch.pageImagesStale = true;

    std::vector<FieldEdit> rows;
    rows.reserve(edits.size());
    for (const FieldEdit &edit : edits) {
        // Tested after all edits, with the final scaling. With a scale of 0.1 and no translate,
        // 12.34 is stored as 12.3 and both sides read 12.3. If a later edit changes that scale, or
        // writes over the same bytes, the two differ and the whole batch is refused.
        const double stored = scratch.value(edit.field, edit.index);
        const double wanted = scratch.quantize(*scratch.findField(edit.field).field, edit.value);
        if (!std::isfinite(stored) || stored != wanted)
            return QStringLiteral("Batch changes scaling or overlapping storage; split and refresh");
        rows.push_back(FieldEdit{edit.field, edit.index, edit.expected, stored});
    }
    // Filled without a commit too, so a caller can try a batch and see the numbers that would be
    // stored. After a refusal it is left untouched.
    if (results)
        *results = rows;
    if (commit) {
        // What the storage held is told like the holds of any other write.
        lastLimited = std::move(scratch.lastLimited);
        lastReached.clear();
        lastChanged = std::move(scratch.lastChanged);
        choiceRules = std::move(scratch.choiceRules);
        commitFieldEdits(edits, std::move(scratch.tune), before, after);
    }
    return {};
}

void ProjectManager::commitFieldEdits(const std::vector<FieldEdit> &edits, std::unique_ptr<tune::Tune> newTune,
                                      const QMap<int, QByteArray> &before, const QMap<int, QByteArray> &after)
{
    // The lookup was built over the tune that is replaced here, so it is dropped before anything
    // below can read through it.
    tune = std::move(newTune);
    dropLookup();
    pageImagesStale = true;
    for (const FieldEdit &edit : edits)
        checkPowerCycle(edit.field);
    setBurnPending();
    tellTuneModified();
    if (unitPreferenceChanged)
        unitPreferenceChanged();
    // Only the byte reports depend on this callback; whatever must happen on each commit belongs
    // above this line.
    if (!fieldWritten)
        return;
    for (auto page = after.constBegin(); page != after.constEnd(); ++page) {
        // A page that had no image before gives an empty array, so all its bytes count as changed.
        const QByteArray old = before.value(page.key());
        const QByteArray &now = page.value();
        qsizetype i = 0;
        while (i < now.size()) {
            if (i < old.size() && old[i] == now[i]) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            // Neighbouring changed bytes go out as one write. From 01 02 03 04 to 01 09 08 04, the
            // run starts at 1 and carries 09 08. Bytes beyond the old length also count as
            // changed.
            while (i < now.size() && !(i < old.size() && old[i] == now[i]))
                ++i;
            // Pages are numbered from 1 in the images and from 0 in the write.
            fieldWritten(FieldWrite{page.key() - 1, qint32(start), now.mid(start, i - start), QStringLiteral("Plugin edit")});
        }
    }
}

} // namespace vl::project
