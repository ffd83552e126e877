#include "project/ChoiceRules.h"

#include "project/ChoiceRecord.h"
#include "tune/StorageType.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vl::project {
namespace {

qint64 elementCount(const ini::IniField &field)
{
    return tune::arrayElementCount(field).value_or(0);
}

// The first byte of an element and the byte past its last.
std::pair<qint64, qint64> elementBytes(const ini::IniField &field, qint32 index, qint64 size)
{
    const qint64 first = field.Type == ini::IniFieldKind::Array ? field.Offset + qint64(index) * size
                                                                 : qint64(field.Offset);
    return {first, first + size};
}

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool withoutRecordOf(int page, const QMap<int, QByteArray> &images, const tune::PageImages *record)
{
    return !record || !record->contains(page) || !images.contains(page);
}

// Where no record of the ECU's page tells what is chosen: the number an
// element held before the step that chooses it, where known.
std::optional<double> numberChosenFrom(const ChoiceGround &ground, const ChoiceRules::Step &step)
{
    if (!withoutRecordOf(step.page, ground.own, ground.ecu) || !step.numbers.known)
        return std::nullopt;
    return step.numbers.before;
}

// The ECU's page with the bytes of every element the user chose taken from
// the project's page, whichever field of the page reads them.
QByteArray chosenBytesOfPage(const tune::Choices &chosen, const ini::IniPage &page, const QByteArray &own,
                             QByteArray ecu, const tune::TuneCodec &codec, bool bigEndian)
{
    for (const ini::IniField &field : page.Fields) {
        const tune::Choice *choice = chosen.find(field.Name);
        if (field.IsPcVariable || !choice)
            continue;
        for (const qint32 index : choice->elements)
            copyElementBytes(field, index, own, ecu, codec, bigEndian);
    }
    return ecu;
}

} // namespace

// A user's step chooses an element where it leaves the element's bytes
// other than the ECU's as last seen; one that leaves them as the ECU holds
// them chooses nothing and ends a choice the element had. Without a record
// of the ECU's page, the step chooses the elements whose bytes it changed,
// ends the choice of one it gives back the number it held before the step
// that chose it, and leaves the rest as they were.
ChoiceRules::After ChoiceRules::afterStep(const ChoiceGround &ground, const Step &step) const
{
    const ini::IniField &field = *step.field;
    if (field.IsPcVariable)
        return After::AsItWas;
    if (withoutRecordOf(step.page, ground.own, ground.ecu)) {
        // The number it was chosen from is asked first: a step rarely gives
        // it back, and then the record is not asked at all.
        if (step.numbers.known) {
            const std::optional<double> from = ground.chosen.chosenFrom(field.Name, step.index);
            if (from && sameNumber(*from, step.numbers.now))
                return After::NotChosen;
        }
        return step.changed ? After::Chosen : After::AsItWas;
    }
    return sameElementBytes(field, step.index, ground.own.value(step.page), ground.ecu->value(step.page),
                            ground.codec, tune::isBigEndian(ground.definition))
               ? After::NotChosen
               : After::Chosen;
}

void ChoiceRules::settleStep(ChoiceGround &ground, const Step &step)
{
    settle(ground, step, m_groupOpen);
}

void ChoiceRules::settleGroup(ChoiceGround &ground, const std::vector<Step> &steps)
{
    for (const Step &step : steps)
        settle(ground, step, true);
    recordPending(ground.chosen);
}

void ChoiceRules::settle(ChoiceGround &ground, const Step &step, bool defer)
{
    // A step that leaves the element chosen keeps its mark of what was
    // sent and not burned: the step changes nothing in the ECU's working
    // memory. The mark ends with the choice, at a read that finds the ECU
    // holding other bytes for it, or at an acknowledged burn.
    const ini::IniField &field = *step.field;
    if (step.changed && ground.chosen.isSent(field.Name, step.index))
        m_changedSinceSent.insert({field.Name, step.index});
    if (step.changed && m_givingBack)
        m_writtenWhileGivingBack.insert({field.Name, step.index});
    switch (afterStep(ground, step)) {
    case After::Chosen:
        // A PC variable never reaches the ECU: nothing of it is burned.
        if (!field.IsPcVariable) {
            if (defer)
                m_pending.push_back({field.Name, step.index, numberChosenFrom(ground, step)});
            else
                ground.chosen.choose(field.Name, step.index, numberChosenFrom(ground, step));
        }
        endChoicesOverElement(ground, field, step.page, step.index);
        break;
    case After::NotChosen:
        endChoice(ground.chosen, field.Name, step.index);
        endChoicesOverElement(ground, field, step.page, step.index);
        break;
    case After::AsItWas:
        break;
    }
}

void ChoiceRules::openGroup(tune::Choices *chosen)
{
    if (chosen)
        recordPending(*chosen);
    m_pending.clear();
    m_groupOpen = true;
}

void ChoiceRules::closeGroup(tune::Choices *chosen)
{
    m_groupOpen = false;
    if (chosen)
        recordPending(*chosen);
    m_pending.clear();
}

void ChoiceRules::recordPending(tune::Choices &chosen)
{
    if (m_pending.empty())
        return;
    const std::vector<Pending> pending = std::exchange(m_pending, {});
    for (const Pending &choice : pending)
        chosen.choose(choice.name, choice.index, choice.from);
}

void ChoiceRules::unmarkSent(tune::Choices &chosen, const QString &name, qint32 index)
{
    if (!chosen.isSent(name, index))
        return;
    m_changedSinceSent.remove({name, index});
    chosen.unmarkSent(name, index);
}

void ChoiceRules::endChoice(tune::Choices &chosen, const QString &name, qint32 index)
{
    // A choice still waiting for the group's end is recorded first, so
    // that this step ends it too.
    recordPending(chosen);
    unmarkSent(chosen, name, index);
    chosen.end(name, index);
}

// A choice is of an element's bytes: it lasts while any of them holds what
// the user chose, whichever field the steps over them went through. The
// element the step wrote is settled by its own bytes; every chosen element
// of another field over any of its bytes (smaller, larger, equal or only
// partly over them) whose bytes all read as the ECU's again holds nothing
// chosen now, and its choice ends. One that still holds a byte of its own
// choosing stays chosen as a whole.
void ChoiceRules::endChoicesOverElement(ChoiceGround &ground, const ini::IniField &field, int page, qint32 index)
{
    if (!ground.ecu || ground.chosen.isEmpty() || field.IsPcVariable)
        return;
    const ini::IniPage *fields = ground.definition.Pages.find(page);
    const auto held = ground.ecu->constFind(page);
    if (!fields || held == ground.ecu->constEnd())
        return;
    const qint32 position = tune::StorageOverlaps::positionOf(*fields, field);
    if (position < 0 || !ground.overlaps.hasOverlaps(page, position))
        return;
    const qint64 size = ground.codec.elementSize(field);
    const qint64 first = elementBytes(field, index, size).first;
    const qint64 end = first + size;
    if (size < 1 || first < 0 || end > held->size())
        return;
    const QByteArray own = ground.own.value(page);
    const bool bigEndian = tune::isBigEndian(ground.definition);
    for (const qint32 other : ground.overlaps.overlapping(page, position)) {
        const ini::IniField &over = fields->Fields[size_t(other)];
        const tune::Choice *chosen = ground.chosen.find(over.Name);
        if (!chosen || over.IsPcVariable)
            continue;
        // The other field's elements over the step's bytes, of which there
        // are few: the record (shared with the history's copies) is copied
        // only where a choice in it ends.
        const qint64 overSize = std::max<qint64>(ground.codec.elementSize(over), 1);
        qint64 from = 0;
        qint64 to = 0;
        if (over.Type == ini::IniFieldKind::Array) {
            from = std::max<qint64>(0, (first - over.Offset) / overSize);
            to = std::min<qint64>(elementCount(over) - 1, (end - 1 - over.Offset) / overSize);
        }
        QVarLengthArray<qint32, 8> ended;
        for (qint64 at = from; at <= to; ++at) {
            const std::pair<qint64, qint64> bytes = elementBytes(over, qint32(at), overSize);
            if (bytes.first < end && bytes.second > first && chosen->elements.contains(qint32(at))
                && sameElementBytes(over, qint32(at), own, *held, ground.codec, bigEndian))
                ended.append(qint32(at));
        }
        for (const qint32 at : ended)
            ground.chosen.end(over.Name, at);
    }
}

void ChoiceRules::givingBackBegins()
{
    if (!m_givingBack)
        m_writtenWhileGivingBack.clear();
    m_givingBack = true;
}

// With a record of the ECU's page the bytes tell what is chosen, and the
// writes of the Undo settled each element they wrote by its own bytes. An
// element over bytes other fields share is given back its choice as the
// step found it: chosen where it was and still holds bytes other than the
// ECU's, not chosen where it was not and every byte it differs in is
// another choice's. One that differs where no choice explains it (the ECU
// was read again since) is chosen, as a step leaving it so chooses it.
void ChoiceRules::giveBackOver(ChoiceGround &ground, const ini::IniField &field, int page,
                               const tune::RecordOfChoices &before)
{
    const ini::IniPage *fields = ground.definition.Pages.find(page);
    const auto held = ground.ecu->constFind(page);
    if (field.IsPcVariable || !fields || held == ground.ecu->constEnd())
        return;
    const qint32 position = tune::StorageOverlaps::positionOf(*fields, field);
    if (position < 0 || !ground.overlaps.hasOverlaps(page, position))
        return;
    const qint64 size = ground.codec.elementSize(field);
    const qint64 count = field.Type == ini::IniFieldKind::Array ? elementCount(field) : 1;
    const qint64 first = field.Offset;
    const qint64 end = first + size * count;
    std::vector<qint32> over = ground.overlaps.overlapping(page, position);
    over.push_back(position);
    const QByteArray own = ground.own.value(page);
    const bool bigEndian = tune::isBigEndian(ground.definition);
    // The elements of a field that lie over the given field's bytes, within
    // the page.
    const qint64 pageEnd = std::min<qint64>(own.size(), held->size());
    const auto elementsOver = [&](const ini::IniField &other, auto &&each) {
        const qint64 step = ground.codec.elementSize(other);
        const qint64 elements = other.Type == ini::IniFieldKind::Array ? elementCount(other) : 1;
        for (qint64 k = 0; k < elements && step > 0; ++k) {
            const auto [from, to] = elementBytes(other, qint32(k), step);
            if (from < end && to > first && from >= 0 && to <= pageEnd)
                each(qint32(k));
        }
    };
    for (const qint32 at : std::as_const(over)) {
        const ini::IniField &other = fields->Fields[size_t(at)];
        if (other.IsPcVariable)
            continue;
        const QSet<qint32> was = before.chosen.value(other.Name);
        QSet<qint32> now = ground.chosen.value(other.Name);
        const QSet<qint32> start = now;
        elementsOver(other, [&](qint32 index) {
            if (was.contains(index) && !sameElementBytes(other, index, own, *held, ground.codec, bigEndian))
                now.insert(index);
            else
                now.remove(index);
        });
        if (now == start)
            continue;
        ground.chosen.giveBack(other.Name, now, before.of(other.Name));
    }
    // What no choice given back explains is chosen.
    const QByteArray chosenOver = chosenBytesOfPage(ground.chosen, *fields, own, *held, ground.codec, bigEndian);
    for (const qint32 at : std::as_const(over)) {
        const ini::IniField &other = fields->Fields[size_t(at)];
        if (other.IsPcVariable)
            continue;
        elementsOver(other, [&](qint32 index) {
            if (!sameElementBytes(other, index, own, chosenOver, ground.codec, bigEndian)
                && !ground.chosen.isChosen(other.Name, index))
                ground.chosen.choose(other.Name, index);
        });
        ground.chosen.giveBackFrom(other.Name, before.of(other.Name));
    }
}

void ChoiceRules::giveBackSentMarks(tune::Choices &chosen, const QString &name, const tune::RecordOfChoices &before)
{
    // A mark names a chosen element only: where the record given back ends
    // a choice, its mark went with it.
    const auto was = before.sentNotBurned.constFind(name);
    if (was == before.sentNotBurned.cend() || m_writtenWhileGivingBack.isEmpty())
        return;
    const QSet<qint32> chosenThen = before.chosen.value(name);
    for (const qint32 index : *was) {
        if (chosenThen.contains(index) && m_writtenWhileGivingBack.contains({name, index}))
            chosen.markSent(name, index);
    }
}

void ChoiceRules::giveBack(ChoiceGround &ground, const QStringList &fields, const tune::RecordOfChoices &before)
{
    for (const QString &name : fields) {
        const tune::TuneLookup::FieldEntry entry = ground.lookup.find(name);
        if (!entry.field)
            continue;
        if (ground.ecu && ground.ecu->contains(entry.page)) {
            giveBackOver(ground, *entry.field, entry.page, before);
        } else {
            const auto was = before.chosen.constFind(entry.field->Name);
            ground.chosen.giveBack(entry.field->Name, was == before.chosen.constEnd() ? QSet<qint32>() : *was,
                                   before.of(entry.field->Name));
        }
        // The numbers the elements were chosen from come back with them,
        // whichever way their choice did.
        ground.chosen.giveBackFrom(entry.field->Name, before.of(entry.field->Name));
        giveBackSentMarks(ground.chosen, entry.field->Name, before);
    }
    m_writtenWhileGivingBack.clear();
}

namespace {

// Of the chosen elements of the page, those that lie wholly inside the
// range of the ECU's bytes given and read there as the project holds them:
// `each` is given each field that has such elements, with them. The ECU's
// bytes stand where known, the project's elsewhere, so an element reaching
// outside the range compares unequal there only if the range differs.
template <typename Each>
void chosenAsTheEcuHolds(const ChoiceGround &ground, int pageNumber, int offset, const QByteArray &bytes,
                         const Each &each)
{
    if (ground.chosen.isEmpty() || offset < 0)
        return;
    const ini::IniPage *page = ground.definition.Pages.find(pageNumber);
    if (!page)
        return;
    const QByteArray own = ground.own.value(pageNumber);
    if (qint64(offset) + bytes.size() > own.size())
        return;
    QByteArray ecu = own;
    ecu.replace(offset, bytes.size(), bytes);
    const bool bigEndian = tune::isBigEndian(ground.definition);
    const qint64 end = qint64(offset) + bytes.size();
    for (const ini::IniField &field : page->Fields) {
        const tune::Choice *chosen = ground.chosen.find(field.Name);
        if (!chosen || field.IsPcVariable)
            continue;
        const qint64 size = ground.codec.elementSize(field);
        QSet<qint32> held;
        for (const qint32 index : chosen->elements) {
            const qint64 first = elementBytes(field, index, size).first;
            if (first >= offset && first + size <= end
                && sameElementBytes(field, index, own, ecu, ground.codec, bigEndian))
                held.insert(index);
        }
        if (!held.isEmpty())
            each(field, held);
    }
}

} // namespace

void ChoiceRules::ecuHolds(ChoiceGround &ground, int pageNumber, int offset, const QByteArray &bytes)
{
    chosenAsTheEcuHolds(ground, pageNumber, offset, bytes, [&](const ini::IniField &field, const QSet<qint32> &held) {
        // A choice sent and not burned ends only at a burn the ECU
        // acknowledges: the ECU holding it proves nothing of its flash.
        const QSet<qint32> sent = ground.chosen.sent(field.Name);
        ground.chosen.endIf(field.Name, [&](qint32 index) { return held.contains(index) && !sent.contains(index); });
    });
}

void ChoiceRules::ecuWrote(ChoiceGround &ground, int pageNumber, int offset, const QByteArray &bytes)
{
    chosenAsTheEcuHolds(ground, pageNumber, offset, bytes, [&](const ini::IniField &field, const QSet<qint32> &held) {
        for (const qint32 index : held) {
            ground.chosen.markSent(field.Name, index);
            m_changedSinceSent.remove({field.Name, index});
        }
    });
}

void ChoiceRules::ecuBurned(ChoiceGround &ground)
{
    if (!ground.chosen.anySent())
        return;
    const QHash<QString, QSet<qint32>> sent = ground.chosen.takeSent();
    const QSet<std::pair<QString, qint32>> changed = std::exchange(m_changedSinceSent, {});
    const bool bigEndian = tune::isBigEndian(ground.definition);
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const tune::TuneLookup::FieldEntry entry = ground.lookup.find(it.key());
        if (!entry.field || !ground.chosen.contains(entry.field->Name))
            continue;
        const ini::IniField &field = *entry.field;
        const QByteArray bytes = ground.own.value(entry.page);
        for (const qint32 index : it.value()) {
            // Changed since the ECU took it: the flash holds what was sent
            // before, and the choice waits for the next write and burn.
            if (!ground.chosen.value(field.Name).contains(index) || changed.contains({field.Name, index}))
                continue;
            if (ground.ecu) {
                const auto page = ground.ecu->find(entry.page);
                if (page != ground.ecu->end())
                    copyElementBytes(field, index, bytes, *page, ground.codec, bigEndian);
            }
            endChoice(ground.chosen, field.Name, index);
        }
    }
}

tune::PageImages ChoiceRules::ecuPagesRead(ChoiceGround &ground, const tune::PageImages &pages, bool burned)
{
    // A record kept from another definition or layout is not added to.
    tune::PageImages seen = ground.ecu ? *ground.ecu : tune::PageImages();
    const bool bigEndian = tune::isBigEndian(ground.definition);
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        const ini::IniPage *page = ground.definition.Pages.find(it.key());
        if (!ground.own.contains(it.key()) || !page)
            continue;
        const QByteArray own = ground.own.value(it.key());
        QByteArray flash = it.value();
        const QByteArray before = ground.ecu ? ground.ecu->value(it.key()) : QByteArray();
        for (const ini::IniField &field : page->Fields) {
            if (ground.chosen.sent(field.Name).isEmpty())
                continue;
            ground.chosen.unmarkSentIf(field.Name, [&](qint32 index) {
                if (burned || !sameElementBytes(field, index, own, it.value(), ground.codec, bigEndian))
                    return true;
                // Still in the ECU's working memory, not burned: the flash
                // holds what the record says it held (of a bits field, its
                // bits alone: the others of the byte are the page's).
                if (before.size() == flash.size())
                    copyElementBytes(field, index, before, flash, ground.codec, bigEndian);
                return false;
            });
        }
        seen.insert(it.key(), flash);
    }
    return seen;
}

void ChoiceRules::dropSentMarks(tune::Choices &chosen)
{
    chosen.takeSent();
    m_changedSinceSent.clear();
}

void ChoiceRules::endEveryChoice(tune::Choices &chosen)
{
    m_pending.clear();
    m_changedSinceSent.clear();
    chosen.clear();
}

void ChoiceRules::forget()
{
    m_changedSinceSent.clear();
    m_writtenWhileGivingBack.clear();
    m_pending.clear();
    m_givingBack = false;
    m_groupOpen = false;
}

} // namespace vl::project
