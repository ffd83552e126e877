#include "project/ProjectManager.h"
#include "project/BitsOptions.h"
#include "project/HeldNumberText.h"

#include "project/ChoiceRecord.h"
#include "tune/ElementName.h"
#include "tune/StorageType.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vl::project {
namespace {

bool isUnitPreference(const QString &name)
{
    return name.compare(QLatin1StringView("useLambdaOnInterface"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1StringView("useMetricOnInterface"), Qt::CaseInsensitive) == 0;
}

qint64 elementCount(const ini::IniField &field)
{
    return tune::arrayElementCount(field).value_or(0);
}

// The element indexes a write may address: every element of an array,
// index 0 of any other field.
bool isValidIndex(const ini::IniField &field, int index)
{
    if (index < 0)
        return false;
    if (field.Type == ini::IniFieldKind::Array)
        return index < elementCount(field);
    return index == 0;
}

QByteArray imageBytes(const QMap<int, QByteArray> &images, int page, qint64 position, qint64 size)
{
    QByteArray bytes(qsizetype(size), '\0');
    const auto image = images.constFind(page);
    if (image != images.constEnd() && position >= 0 && image->size() >= position + size)
        bytes = image->mid(qsizetype(position), qsizetype(size));
    return bytes;
}

// Bytes of a write the group's end fills in from the page image: of the
// element sizes every write has, one shared array each.
QByteArray zeroBytes(int size)
{
    static const std::array<QByteArray, 9> shared = [] {
        std::array<QByteArray, 9> arrays;
        for (int i = 0; i < int(arrays.size()); ++i)
            arrays[size_t(i)] = QByteArray(i, '\0');
        return arrays;
    }();
    return size >= 0 && size < int(shared.size()) ? shared[size_t(size)] : QByteArray(size, '\0');
}

QString hexOffset(qint64 value)
{
    return QString::number(std::max<qint64>(value, 0), 16).toUpper();
}

} // namespace

void ProjectManager::setBurnPending()
{
    if (burnPending)
        return;
    burnPending = true;
    if (burnPendingChanged)
        burnPendingChanged(true);
}

void ProjectManager::clearBurnPending()
{
    if (!burnPending)
        return;
    burnPending = false;
    if (burnPendingChanged)
        burnPendingChanged(false);
}

void ProjectManager::checkPowerCycle(const QString &fieldName)
{
    if (!definition || powerCycleRequired)
        return;
    // Matched like the field lookup: without regard to case.
    if (!definition->RequiresPowerCycleFields.contains(fieldName, Qt::CaseInsensitive))
        return;
    powerCycleRequired = true;
    if (powerCycleRequiredChanged)
        powerCycleRequiredChanged(true);
}

void ProjectManager::dismissPowerCycleWarning()
{
    if (!powerCycleRequired)
        return;
    powerCycleRequired = false;
    if (powerCycleRequiredChanged)
        powerCycleRequiredChanged(false);
}

QStringList ProjectManager::notifyTuneChanged()
{
    pageImagesStale = true;
    groupImages.clear();
    dropLookup();
    lastReconciled = reconcileTune();
    if (!editGroupOpen)
        tellTuneModified();
    return lastReconciled;
}

ChoiceGround ProjectManager::choiceGround(const QMap<int, QByteArray> &own)
{
    const tune::PageImages *record = ecuRecord();
    return ChoiceGround{tune->chosen,      *definition, codec, storageOverlaps(), lookup(), own,
                        record ? &*tune->ecuPages : nullptr};
}

void ProjectManager::holdPageBytes(const tune::PageImages &pages, bool burned)
{
    if (!hasProject())
        return;
    tune::PageImages held = pageImages();
    tune::PageImages seen;
    {
        ChoiceGround ground = choiceGround(held);
        seen = choiceRules.ecuPagesRead(ground, pages, burned);
    }
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (held.contains(it.key()) && definition->Pages.find(it.key()))
            held.insert(it.key(), it.value());
    }
    tune->pages = std::move(held);
    tune->ecuPages = seen;
    tune->ecuPagesUnder = takenUnder();
    pageImagesStale = true;
    groupImages.clear();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (seen.contains(it.key()))
            endChoicesTheEcuHolds(it.key(), 0, seen.value(it.key()));
    }
}

void ProjectManager::settleChoice(const ini::IniField &field, int page, qint32 index, bool changed,
                                  const QMap<int, QByteArray> &images, const ChoiceRules::Numbers &numbers)
{
    ChoiceGround ground = choiceGround(images);
    choiceRules.settleStep(ground, ChoiceRules::Step{&field, page, index, changed, numbers});
}

// The numbers held at open that a group's writes set end their holds in
// one pass over the holds; an element that held one counts as changed by
// its writes.
void ProjectManager::endGroupHolds(std::vector<WrittenElement> &written)
{
    if (tune->heldAtOpen.isEmpty() || written.empty())
        return;
    QSet<std::pair<QString, qint32>> elements;
    elements.reserve(qsizetype(written.size()));
    for (const WrittenElement &element : written)
        elements.insert({element.field->Name, element.index});
    QSet<std::pair<QString, qint32>> ended;
    tune->heldAtOpen.removeIf([&](const tune::HeldAtOpen &held) {
        if (!elements.contains({held.field, held.index}))
            return false;
        ended.insert({held.field, held.index});
        return true;
    });
    if (ended.isEmpty())
        return;
    for (WrittenElement &element : written)
        element.wasHeld = ended.contains({element.field->Name, element.index});
}

// The group's elements are settled as single steps are, their choices
// recorded together.
void ProjectManager::settleGroupChoices(const QMap<int, QByteArray> &images)
{
    std::vector<WrittenElement> written = std::move(groupElements);
    groupElements.clear();
    if (!tune)
        return;
    endGroupHolds(written);
    // An element written more than once counts from what it held first.
    // Writes whose bytes came one after another, each past the last, wrote
    // no element twice.
    QSet<std::pair<const ini::IniField *, qint32>> settled;
    if (!groupWritesInOrder)
        settled.reserve(qsizetype(written.size()));
    std::vector<ChoiceRules::Step> steps;
    steps.reserve(written.size());
    for (const WrittenElement &element : written) {
        if (!groupWritesInOrder) {
            const qsizetype before = settled.size();
            settled.insert({element.field, element.index});
            if (settled.size() == before)
                continue;
        }
        const qsizetype entry = fieldEntry(*element.field, element.entry);
        const double now = entry >= 0 ? elementValue(*element.field, tune->fields.at(entry).second, element.index) : 0;
        const bool changed = element.wasHeld || !(now == element.before
                                                  || (std::isnan(now) && std::isnan(element.before)));
        // A number held at open is no number the user gives back.
        steps.push_back({element.field, element.page, element.index, changed,
                         ChoiceRules::Numbers{entry >= 0 && !element.wasHeld, element.before, now}});
    }
    ChoiceGround ground = choiceGround(images);
    choiceRules.settleGroup(ground, steps);
}

void ProjectManager::giveBackChoices(const QStringList &fields, const tune::RecordOfChoices &before)
{
    if (!hasProject())
        return;
    ChoiceGround ground = choiceGround(pageImages());
    choiceRules.giveBack(ground, fields, before);
}

void ProjectManager::endChoicesTheEcuHolds(int pageNumber, int offset, const QByteArray &bytes)
{
    if (!hasProject() || tune->chosen.isEmpty())
        return;
    ChoiceGround ground = choiceGround(pageImages());
    choiceRules.ecuHolds(ground, pageNumber, offset, bytes);
}

void ProjectManager::holdEcuBytes(int pageNumber, int offset, const QByteArray &bytes)
{
    if (!hasProject() || tune->chosen.isEmpty())
        return;
    ChoiceGround ground = choiceGround(pageImages());
    choiceRules.ecuWrote(ground, pageNumber, offset, bytes);
}

void ProjectManager::ecuBurned()
{
    if (!hasProject() || !tune->chosen.anySent())
        return;
    ChoiceGround ground = choiceGround(pageImages());
    choiceRules.ecuBurned(ground);
}

void ProjectManager::takeEcuTune(const tune::Tune &ecu)
{
    if (!hasProject())
        return;
    takeEcuValues(ecu.pages, ecu.fields);
    if (!ecu.signature.isEmpty())
        tune->signature = ecu.signature;
    if (ecu.firmwareInfo)
        tune->firmwareInfo = ecu.firmwareInfo;
    tune->writeTimestamp = ecu.writeTimestamp;
    // Nothing of the tune's is left that no record tells.
    tune->chosenComplete = true;
}

void ProjectManager::replaceByEcuTune(const tune::Tune &ecu)
{
    if (!hasProject())
        return;
    choiceRules.dropSentMarks(tune->chosen);
    takeEcuTune(ecu);
    choiceRules.endEveryChoice(tune->chosen);
}

void ProjectManager::takeEcuValues(const std::optional<tune::PageImages> &pages,
                                   const ini::OrderedMap<QString, tune::TuneValue> &values)
{
    if (!hasProject())
        return;
    if (pages)
        holdPageBytes(*pages);
    for (const auto &[name, value] : values)
        tune->fields.insertOrAssign(name, value);
    // The ECU's numbers are no numbers held at open: one pass over the holds.
    if (!tune->heldAtOpen.isEmpty())
        tune->heldAtOpen.removeIf([&values](const tune::HeldAtOpen &held) { return values.contains(held.field); });
    pageImagesStale = true;
    // What the ECU holds is the project's now: a choice it holds ends.
    if (!pages)
        return;
    const tune::PageImages *record = ecuRecord();
    for (auto it = pages->begin(); it != pages->end(); ++it)
        endChoicesTheEcuHolds(it.key(), 0, record && record->contains(it.key()) ? record->value(it.key()) : it.value());
}

std::optional<ProjectManager::EcuPageTaken> ProjectManager::takeEcuPage(int pageNumber, const QByteArray &bytes)
{
    if (!hasProject())
        return std::nullopt;
    const ini::IniPage *page = definition->Pages.find(pageNumber);
    if (!page)
        return std::nullopt;
    tune::PageImages images = pageImages();
    if (images.value(pageNumber) == bytes)
        return std::nullopt;
    const tune::Tune before = codec.decodePages(images, *definition);
    images.insert(pageNumber, bytes);
    const tune::Tune decoded = codec.decodePages(images, *definition);
    EcuPageTaken taken;
    ini::OrderedMap<QString, tune::TuneValue> values;
    for (const ini::IniField &field : page->Fields) {
        const tune::TuneValue *value = decoded.fields.find(field.Name);
        if (!value)
            continue;
        const tune::TuneValue *previous = before.fields.find(field.Name);
        if (!previous || !(*previous == *value))
            taken.changed << field.Name;
        values.insertOrAssign(field.Name, *value);
    }
    taken.replaced = choicesReplacedBy(values);
    takeEcuValues(tune::PageImages{{pageNumber, bytes}}, values);
    scaleReaders().follow(*tune, images, *definition, taken.changed);
    return taken;
}

QStringList ProjectManager::choicesReplacedBy(const ini::OrderedMap<QString, tune::TuneValue> &values) const
{
    if (!hasProject())
        return {};
    const auto element = [](const tune::TuneValue *value, qint32 index) -> std::optional<double> {
        if (!value)
            return std::nullopt;
        if (value->arrayValues)
            return index < value->arrayValues->size() ? std::optional<double>(value->arrayValues->at(index))
                                                      : std::nullopt;
        if (value->scalarValue)
            return *value->scalarValue;
        if (value->bitsRawValue)
            return double(*value->bitsRawValue);
        return std::nullopt;
    };
    QStringList replaced;
    const tune::CellNames cells = cellNames(&values);
    for (const auto &[name, entry] : tune->chosen) {
        const tune::TuneValue *theirs = values.find(name);
        if (!theirs)
            continue;
        const tune::TuneValue *mine = tune->fields.find(name);
        QList<qint32> indexes(entry.choice.elements.begin(), entry.choice.elements.end());
        std::sort(indexes.begin(), indexes.end());
        for (const qint32 index : std::as_const(indexes)) {
            const std::optional<double> own = element(mine, index);
            const std::optional<double> ecu = element(theirs, index);
            if (!own || !ecu || *own == *ecu)
                continue;
            // A cell's name ends in the numbers of its axes: a colon keeps
            // the user's number apart from them.
            replaced.append((mine->arrayValues ? QStringLiteral("%1: %2 by the ECU's %3") : QStringLiteral("%1 %2 by the ECU's %3"))
                                .arg(mine->arrayValues ? cells.of(name, index) : name)
                                .arg(*own)
                                .arg(*ecu));
        }
    }
    replaced.sort();
    return replaced;
}

const tune::StorageOverlaps &ProjectManager::storageOverlaps()
{
    if (!overlapIndex)
        overlapIndex = std::make_shared<const tune::StorageOverlaps>(definition ? tune::StorageOverlaps(*definition)
                                                                                : tune::StorageOverlaps());
    return *overlapIndex;
}

void ProjectManager::definitionReplaced()
{
    overlapIndex.reset();
    readerIndex.reset();
    layoutDigest.reset();
    formulaEngine.reset();
    variants.reset();
    groupImages.clear();
}

QStringList ProjectManager::reconcileTune()
{
    if (!hasProject())
        return {};
    const QStringList replaced = storageOverlaps().reconcile(*tune, *definition);
    if (!replaced.isEmpty())
        pageImagesStale = true;
    return replaced;
}

qint32 ProjectManager::sharedStoragePosition(const ini::IniField &field, int page)
{
    const tune::StorageOverlaps &overlaps = storageOverlaps();
    if (overlaps.isEmpty())
        return -1;
    const ini::IniPage *definitionPage = definition->Pages.find(page);
    if (!definitionPage)
        return -1;
    const qint32 position = tune::StorageOverlaps::positionOf(*definitionPage, field);
    return position >= 0 && overlaps.hasOverlaps(page, position) ? position : -1;
}

QByteArray ProjectManager::imageBeforeWrite(int page)
{
    if (editGroupOpen) {
        const auto image = groupImages.constFind(page);
        if (image != groupImages.constEnd())
            return *image;
    }
    return pageImages().value(page);
}

void ProjectManager::spreadSharedStorage(const ini::IniField &field, int page, int index, qint32 position,
                                         QByteArray image)
{
    if (position < 0 || image.isEmpty())
        return;
    const ini::IniPage &definitionPage = *definition->Pages.find(page);
    QStringList changed;
    storageOverlaps().spreadWrite(image, definitionPage, position, *tune, *definition, &changed);
    pageImagesStale = true;
    noteReached(field, page, index, changed);
    if (!editGroupOpen)
        return;
    groupImages.insert(page, image);
    for (const QString &name : std::as_const(changed)) {
        if (groupWrittenShared.contains(name) && !groupOverwritten.contains(name))
            groupOverwritten.append(name);
    }
    groupWrittenShared.insert(field.Name);
}

// The elements of the sharing fields that lie over the written element's
// bytes; their limits are checked once the edit is told.
void ProjectManager::noteReached(const ini::IniField &field, int page, int index, const QStringList &changed)
{
    if (changed.isEmpty())
        return;
    const qint64 size = codec.elementSize(field);
    const qint64 first = field.Type == ini::IniFieldKind::Array ? field.Offset + qint64(index) * size : field.Offset;
    const qint64 last = first + std::max<qint64>(size, 1) - 1;
    for (const QString &name : changed) {
        const tune::TuneLookup::FieldEntry entry = findField(name);
        const ini::IniField *other = entry.field;
        if (!other || entry.page != page
            || (other->Type != ini::IniFieldKind::Scalar && other->Type != ini::IniFieldKind::Array))
            continue;
        const qint64 step = std::max<qint64>(codec.elementSize(*other), 1);
        const qint64 count = other->Type == ini::IniFieldKind::Array ? elementCount(*other) : 1;
        const qint64 from = std::max<qint64>(0, (first - other->Offset) / step);
        const qint64 to = std::min<qint64>(count - 1, (last - other->Offset) / step);
        if (from > to)
            continue;
        SharedReach &reach = lastReached[other->Name];
        if (reach.writtenField.isEmpty())
            reach.writtenField = field.Name;
        for (qint64 k = from; k <= to; ++k)
            reach.indices.insert(qint32(k));
    }
}

// Whether a number, already held to the field's limits, is the one the
// element holds: the same step of its storage as the tune's value (a zero
// of the same sign: an F32's −0 is other bytes than its +0), neither of
// them past what the storage holds. Such a write changes no byte. An
// element that holds not a number
// (an F32 the ECU holds NaN in) holds only not a number: what an operation
// over it gives back (NaN × 1.1) keeps its bytes, and a number written
// over it is the user's; an infinity likewise.
bool ProjectManager::holdsAlready(const ini::IniField &field, int page, int index, double requested)
{
    return holdsAlready(field, tune->fields.find(field.Name), page, index, requested);
}

bool ProjectManager::holdsAlready(const ini::IniField &field, const tune::TuneValue *entry, int, int index,
                                  double requested)
{
    if (!entry)
        return false;
    const bool present = field.Type == ini::IniFieldKind::Array
                             ? entry->arrayValues && index < entry->arrayValues->size()
                         : field.Type == ini::IniFieldKind::Bits ? entry->bitsRawValue.has_value()
                                                                  : entry->scalarValue.has_value();
    if (!present)
        return false;
    const double held = elementValue(field, *entry, index);
    if (std::isnan(requested) || std::isnan(held))
        return std::isnan(requested) && std::isnan(held);
    // An infinity (an F32 the ECU holds one in) holds only that infinity.
    if (std::isinf(requested) || std::isinf(held))
        return requested == held;
    // A PC variable has no bytes: the number it holds, given back, is that
    // number, also where its storage type could not hold it.
    if (field.IsPcVariable && tune::sameStoredNumber(requested, held))
        return true;
    const tune::StoredNumber asked = storedNumber(field, requested);
    const tune::StoredNumber now = storedNumber(field, held);
    return !asked.held && !now.held && tune::sameStoredNumber(asked.value, now.value);
}

// No number, and an infinity given back to an element holding it, keep
// what the element holds.
bool ProjectManager::keepsElement(const ini::IniField &field, int page, int index, double requested)
{
    return std::isnan(requested) || (std::isinf(requested) && holdsAlready(field, page, index, requested));
}

double ProjectManager::valueAfterWrite(const ini::IniField &field, int page, int index, double requested)
{
    const double held = valueOf(field, page, index);
    if (!hasProject() || keepsElement(field, page, index, requested))
        return held;
    const double stored = storedFor(field, requested);
    return holdsAlready(field, page, index, stored) ? held : stored;
}

// A bits field with options holds only them: a write that would leave it
// holding a number none names is refused before anything changes, unless
// the element holds that number already (the step leaves it as it is) or
// an Undo gives it back.
void ProjectManager::requireOption(const ini::IniField &field, int page, int index, double requested)
{
    if (field.Type != ini::IniFieldKind::Bits || field.BitValues.empty() || restoringDepth > 0)
        return;
    const double after = valueAfterWrite(field, page, index, requested);
    const qint32 number = qint32(std::nearbyint(after));
    if (holdsOption(field, number) || holdsAlready(field, page, index, after))
        return;
    throw NotAnOption(notAnOptionText(field, number, requested).toUtf8().toStdString());
}

// A write in its steps: the refusals, the element as it is held (its
// entry found once), the number it is to hold (quantized and clamped, then
// compared with what is held), that number stored, the bytes other fields
// share and the numbers scales read following it, and the choice settled
// (at the group's end for a write in a group) and the bytes sent.
void ProjectManager::writeValue(const ini::IniField &field, int page, int index, double requested)
{
    if (!hasProject() || !isValidIndex(field, index))
        return;
    if (!editGroupOpen) {
        lastLimited.clear();
        lastReached.clear();
        lastChanged.clear();
    }
    refuseWrite(field, page, index, requested);
    const BytesBeforeWrite bytesBefore = bytesBeforeWrite(field);
    ElementWrite write = elementBeforeWrite(field, page, index);
    write.after = numberToHold(write, requested);
    if (valueEdited)
        valueEdited(ValueEdit{&field, page, index, write.before, write.after});
    // Bytes other fields share: the write starts from the page image as it
    // is, not from what the tune would encode to once changed.
    const qint32 shared = sharedStoragePosition(field, page);
    const QByteArray sharedImage = shared >= 0 ? imageBeforeWrite(page) : QByteArray();
    storeNumber(write);
    spreadSharedStorage(field, page, index, shared, sharedImage);
    if (bytesBefore.readers && write.before != write.after)
        followScaleReaders({field.Name}, *bytesBefore.readers);
    if (editGroupOpen) {
        queueGroupWrite(write);
        return;
    }
    settleAndSend(write);
    if (bytesBefore.units) {
        reexpressUnitDependentFields(*bytesBefore.units);
        if (unitPreferenceChanged)
            unitPreferenceChanged();
    }
}

// While the scale gives no number, no number has bytes: the edit waits for
// the fields the scale reads. A bits field takes only its options.
void ProjectManager::refuseWrite(const ini::IniField &field, int page, int index, double requested)
{
    if (const std::optional<QString> refusal = tune::scaleRefusal(field, *tune, *definition))
        throw tune::ScaleUnavailable(refusal->toUtf8().toStdString());
    requireOption(field, page, index, requested);
}

// The pages before a write of a unit preference, whose dependent fields
// are expressed anew after it; else, for a field scales read, the pages
// whose bytes of the readers stay as they are while their numbers follow.
ProjectManager::BytesBeforeWrite ProjectManager::bytesBeforeWrite(const ini::IniField &field)
{
    BytesBeforeWrite bytes;
    if (!editGroupOpen && isUnitPreference(field.Name))
        bytes.units = pageImages();
    else if (scaleReaders().isRead(field.Name))
        bytes.readers = pageImages();
    return bytes;
}

// The element as it is held before the write. Writes come in runs: the
// cells of one table, or fields in the order the tune holds them; the
// entry written last, or the one after it, is tried before the field is
// looked up. Set by the user, a number held at open is the user's choice
// from here on; the writes of a group end their holds at its end, in one
// pass.
ProjectManager::ElementWrite ProjectManager::elementBeforeWrite(const ini::IniField &field, int page, int index)
{
    const auto entryLies = [&](qsizetype at) {
        return at >= 0 && at < tune->fields.size() && tune->fields.at(at).first == field.Name;
    };
    ElementWrite write{&field, page, index};
    write.entry = entryLies(lastWrittenEntry)       ? lastWrittenEntry
                  : entryLies(lastWrittenEntry + 1) ? lastWrittenEntry + 1
                                                    : fieldEntry(field, -1);
    write.before = write.entry >= 0 ? elementValue(field, tune->fields.at(write.entry).second, index) : 0;
    write.wasHeld = !editGroupOpen && tune->heldAtOpen.removeIf([&](const tune::HeldAtOpen &held) {
        return held.field == field.Name && held.index == index;
    }) > 0;
    return write;
}

// The number the element holds (as the field shows it) is left as it is
// held, even where it lies outside the limits as they are now (told so):
// the step changes nothing of it. A number its storage held at open is no
// number of the ECU's or the user's: set, it becomes the user's, held to
// the limits as any other. Any other number is held to the field's limits
// and its storage first, the holds told; only then is it compared with
// what the element holds: the same step keeps the element's number as it
// is, and its bytes. No number (what a sum over a cell holding none gives)
// is no number to store: the element keeps what it holds; an infinity
// given back to an element holding it keeps it too.
double ProjectManager::numberToHold(const ElementWrite &write, double requested)
{
    const ini::IniField &field = *write.field;
    // Taken where it is used: what runs between may move the entries.
    const auto held = [&]() -> const tune::TuneValue * {
        return write.entry >= 0 ? &tune->fields.at(write.entry).second : nullptr;
    };
    if (keepsElement(field, write.page, write.index, requested))
        return write.before;
    if (!write.wasHeld && !heldAtOpenNow(field, write.index) && leavesAsHeld(field, held(), write.index, requested)) {
        noteLeftAsHeld(field, write.index, write.before);
        return write.before;
    }
    const double clamped = heldValue(field, write.index, requested);
    return holdsAlready(field, held(), write.page, write.index, clamped) ? write.before : clamped;
}

// The number goes into the field's entry, made where the tune holds none;
// the entry found before is confirmed, as what was told of the write ran
// since.
void ProjectManager::storeNumber(ElementWrite &write)
{
    const ini::IniField &field = *write.field;
    write.entry = fieldEntry(field, write.entry);
    if (write.entry < 0) {
        tune::TuneValue fresh;
        fresh.name = field.Name;
        fresh.units = unitsOf(field);
        fresh.digits = digitsOf(field);
        tune->fields.insertOrAssign(field.Name, std::move(fresh));
        write.entry = tune->fields.size() - 1;
    }
    lastWrittenEntry = write.entry;
    tune::TuneValue &entry = tune->fields.at(write.entry).second;
    const double newValue = write.after;
    switch (field.Type) {
    case ini::IniFieldKind::Bits: {
        const int raw = int(std::nearbyint(newValue));
        entry.bitsRawValue = raw;
        // The label is the one of the number now held; a number no option
        // names has none, never the label of the number before it.
        entry.enumValue.reset();
        if (const QString *label = field.BitValues.labelOf(raw))
            entry.enumValue = *label;
        break;
    }
    case ini::IniFieldKind::Array:
        if (!entry.arrayValues) {
            entry.arrayValues = QList<double>(qsizetype(elementCount(field)), 0.0);
            if (field.Shape.size() == 1) {
                entry.rows = 1;
                entry.cols = field.Shape[0];
            } else if (field.Shape.size() >= 2) {
                entry.cols = field.Shape[0];
                entry.rows = field.Shape[1];
            }
        }
        if (write.index < entry.arrayValues->size())
            (*entry.arrayValues)[write.index] = newValue;
        break;
    case ini::IniFieldKind::Scalar:
        entry.scalarValue = newValue;
        break;
    case ini::IniFieldKind::String:
        break;
    }
    pageImagesStale = true;
    // Named again only after another field: the cells of a table written in
    // a row name it once.
    if (!write.sameNumber() && (lastChanged.isEmpty() || lastChanged.constLast() != field.Name))
        lastChanged.append(field.Name);
}

qint64 ProjectManager::writePosition(const ElementWrite &write) const
{
    const ini::IniField &field = *write.field;
    return field.Type == ini::IniFieldKind::Bits ? field.Offset
                                                 : field.Offset + qint64(write.index) * codec.elementSize(field);
}

// A write of the open group: its bytes are gathered, and its choice
// settled, at the group's end.
void ProjectManager::queueGroupWrite(const ElementWrite &write)
{
    const int size = codec.elementSize(*write.field);
    const qint64 position = writePosition(write);
    editGroupHasWrites = true;
    if (!pendingWrites.empty()) {
        const FieldWrite &last = pendingWrites.back();
        if (write.page - 1 < last.page || (write.page - 1 == last.page && position <= last.offset))
            groupWritesInOrder = false;
    }
    pendingWrites.push_back(FieldWrite{write.page - 1, qint32(position), zeroBytes(size), write.field->Name});
    groupElements.push_back(
        WrittenElement{write.field, write.page, write.index, write.before, write.wasHeld, write.entry});
    setBurnPending();
}

// The choice settled by the bytes the write left, and the bytes sent.
void ProjectManager::settleAndSend(const ElementWrite &write)
{
    const ini::IniField &field = *write.field;
    const int page = write.page;
    const QMap<int, QByteArray> images = pageImages();
    settleChoice(field, page, write.index, write.wasHeld || !write.sameNumber(), images,
                 ChoiceRules::Numbers{!write.wasHeld, write.before, write.after});
    if (!images.contains(page)) {
        // A PC variable: nothing goes to the ECU, but what reads it (a
        // condition, a view of it) follows the new value.
        tellTuneModified();
        return;
    }
    const int size = codec.elementSize(field);
    const qint64 position = writePosition(write);
    const QByteArray bytes = imageBytes(images, page, position, size);
    setBurnPending();
    tellTuneModified();
    // A range outside the page never goes to the ECU.
    const bool inside = position >= 0 && position + size <= images[page].size();
    if (fieldWritten && inside)
        fieldWritten(FieldWrite{page - 1, qint32(position), bytes, field.Name});
}

void ProjectManager::followScaleReaders(const QStringList &changed, const QMap<int, QByteArray> &before)
{
    if (!scaleReaders().follow(*tune, before, *definition, changed).isEmpty())
        pageImagesStale = true;
}

const tune::ScaleReaders &ProjectManager::scaleReaders()
{
    if (!readerIndex)
        readerIndex = std::make_shared<const tune::ScaleReaders>(definition ? tune::ScaleReaders(*definition)
                                                                            : tune::ScaleReaders());
    return *readerIndex;
}

// The value a write stores for the number asked for, as quantize gives it;
// the limit that held the number is noted: the field's own (while they are
// enforced), or its storage where that holds what the limits let through.
double ProjectManager::storedFor(const ini::IniField &field, double requested)
{
    if (!std::isfinite(requested))
        return 0;
    return holdWrite(field, requested).stored.value;
}

bool ProjectManager::heldAtOpenNow(const ini::IniField &field, int index) const
{
    return std::any_of(tune->heldAtOpen.cbegin(), tune->heldAtOpen.cend(), [&](const tune::HeldAtOpen &held) {
        return held.index == index && held.field == field.Name;
    });
}

bool ProjectManager::leavesAsHeld(const ini::IniField &field, const tune::TuneValue *entry, int index,
                                  double requested)
{
    if (!entry || !std::isfinite(requested))
        return false;
    const bool present = field.Type == ini::IniFieldKind::Array ? entry->arrayValues && index < entry->arrayValues->size()
                         : field.Type == ini::IniFieldKind::Bits ? entry->bitsRawValue.has_value()
                                                                  : entry->scalarValue.has_value();
    if (!present)
        return false;
    const double held = elementValue(field, *entry, index);
    if (!std::isfinite(held))
        return false;
    // A zero of the other sign is another number: its bytes differ.
    if (std::signbit(requested) != std::signbit(held))
        return false;
    if (requested != held) {
        bool read = false;
        const double shown = heldNumberText(held, digitsOf(field)).toDouble(&read);
        if (!read || shown != requested)
            return false;
    }
    return holdsAlready(field, entry, 0, index, requested);
}

void ProjectManager::noteLeftAsHeld(const ini::IniField &field, int index, double held)
{
    if (!limitsHoldWrites() || !std::isfinite(held))
        return;
    const tune::NumberLimits limits = limitsOf(field);
    const bool above = held > limits.high;
    if (!above && !(held < limits.low))
        return;
    LimitedValue left{field.Name, index, held, above ? limits.high : limits.low, above, held};
    left.leftAsHeld = true;
    lastLimited.push_back(left);
}

ProjectManager::HeldWrite ProjectManager::holdWrite(const ini::IniField &field, double requested)
{
    if (!limitsHoldWrites())
        return HeldWrite{requested, {}, storedNumber(field, requested)};
    const tune::NumberLimits limits = limitsOf(field);
    const double limited = std::min(std::max(requested, limits.low), limits.high);
    return HeldWrite{limited, limits, storedWithinLimits(field, limited, limits)};
}

double ProjectManager::heldValue(const ini::IniField &field, int index, double requested)
{
    if (!std::isfinite(requested))
        return 0;
    const HeldWrite write = holdWrite(field, requested);
    const double limited = write.limited;
    const tune::StoredNumber &stored = write.stored;
    if (enforceLimits)
        noteLimitsOfNoNumber(field, index, requested, stored.value);
    const bool limitHeld = limited != requested;
    const bool above = requested > limited;
    if (stored.outsideLimits) {
        // No step of the storage lies within the limits: the nearest is
        // kept, past the bound it lies beyond, and told with that bound.
        const bool past = stored.value > write.limits.high;
        LimitedValue held{field.Name, index, requested, past ? write.limits.high : write.limits.low, past,
                          stored.value};
        held.outsideLimits = true;
        lastLimited.push_back(held);
    } else if (stored.held && (!limitHeld || stored.held->above == above)) {
        // The storage holds less than the limit lets through.
        lastLimited.push_back(
            LimitedValue{field.Name, index, requested, stored.held->bound, stored.held->above, stored.value, true});
    } else if (limitHeld) {
        // The limit held the number; where the storage holds no number on
        // the limit's side, it keeps its own bound nearest to the limit.
        LimitedValue held{field.Name, index, requested, limited, above, stored.value};
        if (stored.held)
            held.storageBound = stored.held->bound;
        lastLimited.push_back(held);
    }
    return stored.value;
}

// A limit that gives no number holds nothing; the note says so.
void ProjectManager::noteLimitsOfNoNumber(const ini::IniField &field, int index, double requested, double kept)
{
    const bool lowCounts = field.HasMin || (field.MinExpression && !field.MinExpression->isEmpty());
    const bool highCounts = field.HasMax || (field.MaxExpression && !field.MaxExpression->isEmpty());
    const bool lowMissing = lowCounts && !std::isfinite(minimumOf(field));
    const bool highMissing = highCounts && !std::isfinite(maximumOf(field));
    if (!lowMissing && !highMissing)
        return;
    LimitedValue missing{field.Name, index, requested, 0.0, false, kept};
    missing.noNumber = true;
    lastLimited.push_back(missing);
}

void ProjectManager::reexpressUnitDependentFields(const QMap<int, QByteArray> &before)
{
    const bool bigEndian = tune::isBigEndian(*definition);
    for (const auto &[number, page] : definition->Pages) {
        const auto image = before.constFind(number);
        if (image == before.constEnd())
            continue;
        for (const ini::IniField &field : page.Fields) {
            const bool scaled = field.ScaleExpression && !field.ScaleExpression->isEmpty();
            const bool translated = field.TranslateExpression && !field.TranslateExpression->isEmpty();
            if (field.IsPcVariable || !(scaled || translated))
                continue;
            const double scale = scaled ? codec.evaluateFieldExpression(*field.ScaleExpression, *tune, *definition)
                                        : field.Scale;
            const double translate = translated
                                         ? codec.evaluateTranslateExpression(*field.TranslateExpression, *tune, *definition)
                                         : field.Translate;
            if (auto decoded = codec.decodeFieldValue(*image, field, bigEndian, scale, translate))
                tune->fields.insertOrAssign(field.Name, std::move(*decoded));
        }
    }
    pageImagesStale = true;
}

void ProjectManager::setValue(const QString &name, int index, double newValue)
{
    const tune::TuneLookup::FieldEntry entry = findField(name);
    if (!entry.field)
        return;
    writeValue(*entry.field, entry.page, index, newValue);
    checkPowerCycle(name);
}

void ProjectManager::setValueText(const QString &name, const QString &text, int index)
{
    const tune::TuneLookup::FieldEntry entry = findField(name);
    if (!entry.field)
        return;
    const ini::IniField &field = *entry.field;
    if (field.Type == ini::IniFieldKind::Bits) {
        const QString wanted = text.trimmed();
        for (const ini::IniBitLabel &option : field.BitValues) {
            if (option.OptionText.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
                setValue(field.Name, index, option.OptionValue);
                return;
            }
        }
        throw std::runtime_error((QStringLiteral("'") + text + QStringLiteral("' is not an option of ") + field.Name)
                                     .toUtf8()
                                     .toStdString());
    }
    const qint32 shared = sharedStoragePosition(field, entry.page);
    const QByteArray sharedImage = shared >= 0 ? imageBeforeWrite(entry.page) : QByteArray();
    tune::TuneValue *value = tune->fields.find(field.Name);
    if (!value) {
        tune::TuneValue fresh;
        fresh.name = field.Name;
        fresh.units = unitsOf(field);
        fresh.digits = digitsOf(field);
        value = &tune->fields.insertOrAssign(field.Name, std::move(fresh));
    }
    const bool changed = value->stringValue != text;
    value->stringValue = text;
    pageImagesStale = true;
    spreadSharedStorage(field, entry.page, 0, shared, sharedImage);
    settleChoice(field, entry.page, 0, changed, pageImages(), ChoiceRules::Numbers());
    checkPowerCycle(name);
    reportTextWrite(entry, name);
}

void ProjectManager::reportTextWrite(const tune::TuneLookup::FieldEntry &entry, const QString &name)
{
    // A text reaches the ECU's RAM like any other write: a burn is due.
    setBurnPending();
    tellTuneModified();
    if (!fieldWritten)
        return;
    const QMap<int, QByteArray> images = pageImages();
    if (!images.contains(entry.page))
        return;
    const int size = codec.elementSize(*entry.field);
    fieldWritten(FieldWrite{entry.page - 1, entry.field->Offset,
                            imageBytes(images, entry.page, entry.field->Offset, size), name});
}

QString ProjectManager::previewRawBytes(int page, int offset, const QByteArray &bytes,
                                        std::vector<RawByteChange> *changes)
{
    if (!hasProject())
        return QStringLiteral("No tune is open.");
    const QMap<int, QByteArray> images = pageImages();
    const ini::IniPage *definitionPage = page > 0 ? definition->Pages.find(page) : nullptr;
    if (!definitionPage || !images.contains(page))
        return QStringLiteral("Page %1 is not a tune page.").arg(page);
    const QByteArray &image = images[page];
    const qint64 end = qint64(offset) + bytes.size();
    if (bytes.isEmpty() || offset < 0 || end > image.size())
        return QStringLiteral("Bytes 0x%1 to 0x%2 are outside page %3 (%4 bytes).")
            .arg(hexOffset(offset), hexOffset(end - 1))
            .arg(page)
            .arg(image.size());
    QByteArray changed = image;
    changed.replace(offset, bytes.size(), bytes);
    tune::PageImages single;
    single.insert(page, changed);
    const tune::Tune decoded = codec.decodePages(single, *definition);
    for (const ini::IniField &field : definitionPage->Fields) {
        if (field.IsPcVariable)
            continue;
        const qint64 start = field.Offset;
        const qint64 stop = start + field.byteSize();
        if (stop <= offset || start >= end)
            continue;
        const tune::TuneValue *after = decoded.fields.find(field.Name);
        if (!after)
            continue;
        if (changes) {
            const tune::TuneValue *before = tune->fields.find(field.Name);
            changes->push_back(RawByteChange{field.Name, before ? *before : tune::TuneValue(), *after});
        }
    }
    if (changes)
        addScaleFollowers(*changes, images, page, changed);
    return {};
}

// The fields whose numbers the changes move: those outside the bytes whose
// scale or translate reads a field inside them, read anew from their own
// unchanged bytes.
void ProjectManager::addScaleFollowers(std::vector<RawByteChange> &changes, tune::PageImages images, int page,
                                       const QByteArray &changed)
{
    tune::Tune after = *tune;
    QStringList inside;
    for (const RawByteChange &change : changes) {
        after.fields.insertOrAssign(change.field, change.after);
        inside.append(change.field);
    }
    images.insert(page, changed);
    for (const QString &name : scaleReaders().follow(after, images, *definition, inside)) {
        const tune::TuneValue *before = tune->fields.find(name);
        const tune::TuneValue *now = after.fields.find(name);
        if (inside.contains(name) || !now || (before && *before == *now))
            continue;
        changes.push_back(RawByteChange{name, before ? *before : tune::TuneValue(), *now, true});
    }
}

QString ProjectManager::overwriteRawBytes(int page, int offset, const QByteArray &bytes, QByteArray *written)
{
    std::vector<RawByteChange> changes;
    const QString error = previewRawBytes(page, offset, bytes, &changes);
    if (!error.isEmpty())
        return error;
    // The bytes are held as written, those of no field among them: the
    // fields read from them keep them when the page is encoded again, and
    // the fields whose scales read a changed field are read anew from them.
    tune::PageImages overwritten = pageImages();
    const tune::PageImages previous = overwritten;
    struct UserElement {
        const ini::IniField *field;
        qint32 index;
        ChoiceRules::Numbers numbers;
    };
    std::vector<UserElement> userElements;
    overwritten[page].replace(offset, bytes.size(), bytes);
    tune->pages = overwritten;
    QStringList changedNames;
    for (RawByteChange &change : changes) {
        // Those whose scales read a written field follow below.
        if (change.readsChanged)
            continue;
        changedNames.append(change.field);
        if (const tune::TuneValue *current = tune->fields.find(change.field)) {
            change.after.units = current->units;
            change.after.digits = current->digits;
        }
        tune->fields.insertOrAssign(change.field, change.after);
        checkPowerCycle(change.field);
        // The elements whose bytes the user wrote.
        if (const ini::IniField *field = findField(change.field).field) {
            const qint64 size = std::max(codec.elementSize(*field), 1);
            const qint64 count = field->Type == ini::IniFieldKind::Array ? elementCount(*field) : 1;
            for (qint64 k = 0; k < count; ++k) {
                const qint64 first = field->Type == ini::IniFieldKind::Array ? field->Offset + k * size : field->Offset;
                if (first < qint64(offset) + bytes.size() && first + size > offset)
                    userElements.push_back({field, qint32(k),
                                            ChoiceRules::Numbers{field->Type != ini::IniFieldKind::String,
                                                        elementValue(*field, change.before, int(k)),
                                                        elementValue(*field, change.after, int(k))}});
            }
        }
    }
    followScaleReaders(changedNames, overwritten);
    pageImagesStale = true;
    groupImages.clear();
    const QMap<int, QByteArray> images = pageImages();
    const bool bigEndian = tune::isBigEndian(*definition);
    for (const UserElement &element : userElements)
        settleChoice(*element.field, page, element.index,
                     !sameElementBytes(*element.field, element.index, previous.value(page), images.value(page), codec,
                                       bigEndian),
                     images, element.numbers);
    const QByteArray result = imageBytes(images, page, offset, bytes.size());
    if (written)
        *written = result;
    // The bytes go to the ECU's RAM like any other write: a burn is due.
    setBurnPending();
    tellTuneModified();
    // Bytes of no field go out too: the ECU holds what the program holds.
    if (fieldWritten)
        fieldWritten(FieldWrite{page - 1, offset, result, changes.empty() ? QString() : changes.front().field});
    return {};
}

void ProjectManager::beginEditGroup()
{
    // What a group left open wrote is settled as its end would have.
    if (editGroupOpen && !groupElements.empty()) {
        editGroupOpen = false;
        choiceRules.closeGroup(tune ? &tune->chosen : nullptr);
        settleGroupChoices(pageImages());
    }
    choiceRules.openGroup(tune ? &tune->chosen : nullptr);
    lastLimited.clear();
    lastReached.clear();
    lastChanged.clear();
    editGroupOpen = true;
    editGroupHasWrites = false;
    pendingWrites.clear();
    groupImages.clear();
    groupWrittenShared.clear();
    groupOverwritten.clear();
    groupElements.clear();
    groupWritesInOrder = true;
}

void ProjectManager::endEditGroup()
{
    editGroupOpen = false;
    choiceRules.closeGroup(tune ? &tune->chosen : nullptr);
    groupImages.clear();
    groupWrittenShared.clear();
    if (editGroupHasWrites) {
        std::vector<FieldWrite> merged = mergeWriteRanges(std::move(pendingWrites));
        const QMap<int, QByteArray> images = pageImages();
        settleGroupChoices(images);
        for (FieldWrite &write : merged) {
            const auto image = images.constFind(write.page + 1);
            const bool inside = image != images.constEnd() && write.offset >= 0 && write.offset < image->size();
            write.bytes = inside ? image->mid(write.offset, write.bytes.size()) : QByteArray();
        }
        editGroupHasWrites = false;
        tellTuneModified();
        for (const FieldWrite &write : merged) {
            if (!write.bytes.isEmpty() && fieldWritten)
                fieldWritten(write);
        }
    }
    pendingWrites.clear();
}

std::vector<ProjectManager::FieldWrite> ProjectManager::mergeWriteRanges(std::vector<FieldWrite> writes)
{
    if (writes.size() <= 1)
        return writes;
    const auto before = [](const FieldWrite &a, const FieldWrite &b) {
        return a.page != b.page ? a.page < b.page : a.offset < b.offset;
    };
    // A group writes a table or a page in order, mostly: then nothing moves.
    if (!std::is_sorted(writes.begin(), writes.end(), before))
        std::stable_sort(writes.begin(), writes.end(), before);
    std::vector<FieldWrite> merged;
    FieldWrite current = std::move(writes.front());
    for (size_t i = 1; i < writes.size(); ++i) {
        FieldWrite &write = writes[i];
        const qint64 currentEnd = qint64(current.offset) + current.bytes.size();
        if (write.page == current.page && write.offset <= currentEnd) {
            const qint64 length = std::max<qint64>(current.bytes.size(),
                                                   qint64(write.offset) - current.offset + write.bytes.size());
            current.bytes.resize(qsizetype(length));
            current.field += QLatin1Char('+');
            current.field += write.field;
        } else {
            merged.push_back(std::move(current));
            current = std::move(write);
        }
    }
    merged.push_back(std::move(current));
    return merged;
}

} // namespace vl::project
