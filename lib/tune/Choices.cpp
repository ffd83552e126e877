/*
 * Every read of a record goes through the const entries() and every change through the non-const
 * one, which first gives a shared record its own map, so copies stay cheap. Changes keep two
 * rules: an entry has at least one element, and marks and numbers belong only to chosen elements.
 * They also raise the entry's changed flag, which a save checks before it reuses kept lines. A
 * reader adds entries with put, then their marks through putSent, putFrom or a MarksInOrder walk;
 * the kept lines count only once linesWritten names the text they lie in.
 */
#include "tune/Choices.h"

#include <bit>

namespace vl::tune {

namespace {

// Static, because value() and sent() return references that must outlive the call when a field has
// no entry.
const QSet<qint32> &noElements()
{
    static const QSet<qint32> none;
    return none;
}

} // namespace

const QSet<qint32> &firstElementOnly()
{
    // Assigning a QSet shares its data, so entries set from this one cost no table of their own.
    // The first insert or remove on such an entry detaches it and leaves this set as it is.
    static const QSet<qint32> first{0};
    return first;
}

Choices Choices::of(const QHash<QString, QSet<qint32>> &table)
{
    Choices record;
    // Going through choose() keeps its rules: a name with an empty set gets no entry, and {0}
    // becomes the shared set.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        record.choose(it.key(), it.value());
    return record;
}

bool Choices::isChosen(QStringView name, qint32 index) const
{
    const auto at = entries().find(name);
    return at != entries().end() && at->second.choice.elements.contains(index);
}

// The reference leads into the map, so it must not be kept past a change that could end the
// field's choice.
const QSet<qint32> &Choices::value(QStringView name) const
{
    const auto at = entries().find(name);
    return at != entries().end() ? at->second.choice.elements : noElements();
}

// The pointer lasts as long as the entry it leads to. If the map is shared, a later change to this
// record is made in a fresh map, and the pointer goes on showing the old entry.
const Choice *Choices::find(QStringView name) const
{
    const auto at = entries().find(name);
    return at != entries().end() ? &at->second.choice : nullptr;
}

const QSet<qint32> &Choices::sent(QStringView name) const
{
    const auto at = entries().find(name);
    return at != entries().end() ? at->second.choice.sent : noElements();
}

bool Choices::isSent(QStringView name, qint32 index) const
{
    return sent(name).contains(index);
}

// Walks the entries until one has a mark; maySend() answers without a walk, but may say true when
// no mark is left.
bool Choices::anySent() const
{
    return std::any_of(entries().begin(), entries().end(),
                       [](const auto &entry) { return !entry.second.choice.sent.isEmpty(); });
}

std::optional<double> Choices::chosenFrom(QStringView name, qint32 index) const
{
    const auto at = entries().find(name);
    if (at == entries().end())
        return std::nullopt;
    // Looked up with constFind so that a stored 0 stays distinct from no number at all, which
    // gives nullopt.
    const auto number = at->second.choice.from.constFind(index);
    if (number == at->second.choice.from.cend())
        return std::nullopt;
    return *number;
}

const QHash<qint32, double> &Choices::from(QStringView name) const
{
    static const QHash<qint32, double> none;
    const auto at = entries().find(name);
    return at != entries().end() ? at->second.choice.from : none;
}

const QHash<QString, QSet<qint32>> Choices::table() const
{
    QHash<QString, QSet<qint32>> table;
    table.reserve(size());
    for (const auto &[name, entry] : entries())
        table.insert(name, entry.choice.elements);
    return table;
}

// Fields without marks are left out. RecordOfChoices::of still works for them, since QHash::value
// gives an empty set for a missing name.
const QHash<QString, QSet<qint32>> Choices::sentTable() const
{
    QHash<QString, QSet<qint32>> table;
    for (const auto &[name, entry] : entries()) {
        if (!entry.choice.sent.isEmpty())
            table.insert(name, entry.choice.sent);
    }
    return table;
}

const QHash<QString, QHash<qint32, double>> Choices::fromTable() const
{
    QHash<QString, QHash<qint32, double>> table;
    for (const auto &[name, entry] : entries()) {
        if (!entry.choice.from.isEmpty())
            table.insert(name, entry.choice.from);
    }
    return table;
}

RecordOfChoices Choices::record() const
{
    // Filled by position: the order must stay that of the members chosen, sentNotBurned,
    // chosenFrom.
    return {table(), sentTable(), fromTable()};
}

// A null m_entries stands for an empty record, so reading a new or cleared record allocates
// nothing.
const Choices::Map &Choices::entries() const
{
    static const Map none;
    return m_entries ? *m_entries : none;
}

// Makes the map this record's own before handing it out. Iterators taken earlier from a shared map
// do not belong to the new one, so a method must take its iterators from this overload and not mix
// them with those of the const one. In a non-const method even a plain lookup comes here.
Choices::Map &Choices::entries()
{
    if (!m_entries)
        m_entries = std::make_shared<Map>();
    else if (m_entries.use_count() > 1)
        m_entries = std::make_shared<Map>(*m_entries);
    return *m_entries;
}

Choices::Entry *Choices::entryOf(QStringView name)
{
    const auto at = entries().find(name);
    return at != entries().end() ? &at->second : nullptr;
}

// The iterator must come from the non-const entries() of this record, with no copy of the record
// made since; otherwise the erase would act on another map.
void Choices::dropIfEmpty(Map::iterator at)
{
    if (at->second.choice.elements.isEmpty())
        entries().erase(at);
}

void Choices::choose(const QString &name, qint32 index, std::optional<double> from)
{
    auto at = entries().find(name);
    // Returning here keeps the first number: choosing element 3 from 10.0 and again from 12.0
    // leaves 10.0.
    if (at != entries().end() && at->second.choice.elements.contains(index))
        return;
    if (at == entries().end()) {
        at = entries().try_emplace(name).first;
        // A field of one value shares its set with every other such.
        if (index == 0)
            at->second.choice.elements = firstElementOnly();
    }
    Entry &entry = at->second;
    entry.changed = true;
    // For a new entry with index 0 the shared set already holds it, and skipping the insert keeps
    // that set shared. For a new entry with index 3 the set is still empty and 3 goes in.
    if (!entry.choice.elements.contains(index))
        entry.choice.elements.insert(index);
    if (from)
        entry.choice.from.insert(index, *from);
}

void Choices::choose(const QString &name, const QSet<qint32> &elements)
{
    // An entry must never hold an empty set, so choosing nothing creates none.
    if (elements.isEmpty())
        return;
    auto at = entries().find(name);
    if (at == entries().end()) {
        Entry &entry = entries().try_emplace(name).first->second;
        // A set of just {0} is swapped for the shared one; any other is taken as given. The new
        // entry needs no flag set, since changed starts out true.
        entry.choice.elements = elements.size() == 1 && elements.contains(0) ? firstElementOnly() : elements;
        return;
    }
    Choice &choice = at->second.choice;
    // With {1, 2} chosen, asking for {2} changes nothing, so the entry's kept lines stay usable.
    // Asking for {2, 5} gives {1, 2, 5}, and 5 gets no number.
    if (std::all_of(elements.cbegin(), elements.cend(), [&](qint32 index) { return choice.elements.contains(index); }))
        return;
    at->second.changed = true;
    choice.elements.unite(elements);
}

void Choices::end(QStringView name, qint32 index)
{
    const auto at = entries().find(name);
    if (at == entries().end() || !at->second.choice.elements.contains(index))
        return;
    Choice &choice = at->second.choice;
    at->second.changed = true;
    choice.elements.remove(index);
    choice.sent.remove(index);
    choice.from.remove(index);
    // Must come last: it may erase the entry that `choice` refers to.
    dropIfEmpty(at);
}

void Choices::end(QStringView name)
{
    const auto at = entries().find(name);
    if (at != entries().end())
        entries().erase(at);
}

void Choices::giveBack(const QString &name, const QSet<qint32> &elements, const Choice &before)
{
    if (elements.isEmpty()) {
        end(name);
        return;
    }
    Entry *held = entryOf(name);
    // The same elements mean marks and numbers stay as held, even where `before` differs;
    // giveBackFrom is the call that restores numbers.
    if (held && held->choice.elements == elements)
        return;
    Choice now;
    now.elements = elements;
    // Numbers come from the held entry for elements still chosen, and from `before` for those
    // chosen again. Say 1 is held with 5.0, `before` has 1 with 4.0 and 2 with 7.0, and `elements`
    // is {1, 2}: the result is 1 with 5.0 and 2 with 7.0.
    for (const qint32 index : elements) {
        const bool chosen = held && held->choice.elements.contains(index);
        if (chosen && held->choice.from.contains(index))
            now.from.insert(index, held->choice.from.value(index));
        else if (!chosen && before.from.contains(index))
            now.from.insert(index, before.from.value(index));
        // Sent marks are kept only from the held entry; `before` supplies numbers alone.
        if (chosen && held->choice.sent.contains(index))
            now.sent.insert(index);
    }
    Entry &entry = held ? *held : entries().try_emplace(name).first->second;
    // Read before the move below empties `now`.
    m_maySend = m_maySend || !now.sent.isEmpty();
    entry.choice = std::move(now);
    entry.changed = true;
}

// Touches numbers only, never which elements are chosen, and flags the entry only where a number
// really differs. Comparing bits also makes a NaN equal to itself, so it does not force a rewrite.
void Choices::giveBackFrom(QStringView name, const Choice &before)
{
    Entry *entry = entryOf(name);
    if (!entry)
        return;
    // Compared by their bits: 0 and -0 are written apart.
    const auto same = [](double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); };
    QHash<qint32, double> &from = entry->choice.from;
    for (const qint32 index : before.elements) {
        if (!entry->choice.elements.contains(index))
            continue;
        const auto was = before.from.constFind(index);
        const auto now = from.find(index);
        if (was == before.from.cend()) {
            if (now == from.end())
                continue;
            from.erase(now);
        } else if (now == from.end()) {
            from.insert(index, *was);
        } else if (!same(*now, *was)) {
            *now = *was;
        } else {
            continue;
        }
        entry->changed = true;
    }
}

void Choices::markSent(QStringView name, qint32 index)
{
    Entry *entry = entryOf(name);
    // Refusing an element that is not chosen keeps `sent` a subset of `elements`; a repeated mark
    // leaves the changed flag alone.
    if (!entry || !entry->choice.elements.contains(index) || entry->choice.sent.contains(index))
        return;
    entry->changed = true;
    entry->choice.sent.insert(index);
    m_maySend = true;
}

// m_maySend stays as it is: other marks may remain, and the saved text may still have a line of
// marks for this entry. writeLastLines works it out anew.
void Choices::unmarkSent(QStringView name, qint32 index)
{
    Entry *entry = entryOf(name);
    if (!entry || !entry->choice.sent.contains(index))
        return;
    entry->changed = true;
    entry->choice.sent.remove(index);
}

QHash<QString, QSet<qint32>> Choices::takeSent()
{
    QHash<QString, QSet<qint32>> taken;
    for (auto &[name, entry] : entries()) {
        if (entry.choice.sent.isEmpty())
            continue;
        // The exchange empties the entry's set while its old contents go to the caller; the
        // elements stay chosen.
        taken.insert(name, std::exchange(entry.choice.sent, {}));
        entry.changed = true;
    }
    return taken;
}

void Choices::forgetFrom()
{
    for (auto &[name, entry] : entries()) {
        // Entries without numbers are skipped so that they are not flagged and their kept lines
        // can still be reused.
        if (entry.choice.from.isEmpty())
            continue;
        entry.choice.from.clear();
        entry.changed = true;
    }
}

void Choices::clear()
{
    // Lets go of this record's share only; copies keep their entries.
    m_entries.reset();
    // With 0 here, writeLines takes no kept line as known.
    m_linesIn = 0;
}

bool Choices::put(const QString &name, Choice choice, const ChoiceLines &lines)
{
    // All checks on the choice come before the map is touched, so a refused choice leaves no
    // half-made entry.
    if (choice.elements.isEmpty())
        return false;
    const auto chosen = [&](qint32 index) { return choice.elements.contains(index); };
    if (!std::all_of(choice.sent.cbegin(), choice.sent.cend(), chosen))
        return false;
    for (auto it = choice.from.cbegin(); it != choice.from.cend(); ++it) {
        if (!chosen(it.key()))
            return false;
    }
    // A reader meets the names in order: each is put in after the last.
    const auto at = entries().empty() || UnitOrder()(std::prev(entries().end())->first, name) ? entries().end()
                                                                                              : entries().lower_bound(name);
    // Only the lower_bound path can meet the same name, as the end is used only when the name
    // sorts after the last.
    if (at != entries().end() && at->first == name)
        return false;
    // `at` is the place just after the new entry, which lets the map insert without a search when
    // names arrive in order.
    Entry &entry = entries().try_emplace(at, name)->second;
    // Must run before the choice is moved away. A kept line of marks counts as well as a mark.
    m_maySend = m_maySend || !choice.sent.isEmpty() || lines.size[size_t(ChoiceMember::Sent)] > 0;
    entry.choice = std::move(choice);
    entry.lines = lines;
    // The entry counts as changed even when `lines` is given, until linesWritten says which text
    // those lines lie in.
    entry.changed = true;
    return true;
}

namespace {

// The marks put in an entry; true where every one names an element chosen.
bool putSentInto(Choices::Entry &entry, const QSet<qint32> &sent)
{
    // With {1, 2} chosen and {2, 5} sent, the entry gets {2} and the result is false. If nothing
    // is left, the entry keeps the marks it had.
    QSet<qint32> kept;
    for (const qint32 index : sent) {
        if (entry.choice.elements.contains(index))
            kept.insert(index);
    }
    if (kept.isEmpty())
        return false;
    // When nothing was dropped, the given set is taken itself, sharing its data instead of holding
    // a second table.
    entry.choice.sent = kept.size() == sent.size() ? sent : kept;
    entry.changed = true;
    return kept.size() == sent.size();
}

// True where every number names an element chosen.
bool putFromInto(Choices::Entry &entry, const QHash<qint32, double> &from)
{
    // The first pass only checks, so the usual case shares the given table; a filtered copy is
    // built only when some number has no chosen element.
    bool all = true;
    for (auto it = from.cbegin(); it != from.cend() && all; ++it)
        all = entry.choice.elements.contains(it.key());
    if (all) {
        entry.choice.from = from;
    } else {
        QHash<qint32, double> kept;
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            if (entry.choice.elements.contains(it.key()))
                kept.insert(it.key(), it.value());
        }
        entry.choice.from = std::move(kept);
    }
    entry.changed = true;
    return all;
}

void keepLineOf(Choices::Entry &entry, ChoiceMember member, ChoiceLines::value_type line)
{
    entry.lines.from[size_t(member)] = line.first;
    entry.lines.size[size_t(member)] = line.second;
}

} // namespace

void Choices::keepLine(QStringView name, ChoiceMember member, ChoiceLines::value_type line)
{
    if (Entry *entry = entryOf(name)) {
        keepLineOf(*entry, member, line);
        m_maySend = m_maySend || (member == ChoiceMember::Sent && line.second > 0);
    }
}

bool Choices::putSent(QStringView name, const QSet<qint32> &sent)
{
    Entry *entry = entryOf(name);
    // Set before the marks are checked, so it may be true though all of them are dropped. That is
    // allowed: it tells what may be, not what is.
    m_maySend = m_maySend || (entry && !sent.isEmpty());
    return entry && putSentInto(*entry, sent);
}

void Choices::putFrom(QStringView name, const QHash<qint32, double> &from)
{
    if (Entry *entry = entryOf(name))
        putFromInto(*entry, from);
}

// Taking begin() from the non-const entries() makes the map the record's own. The walk holds this
// iterator throughout, so the record must not be copied, cleared or have entries ended meanwhile.
Choices::MarksInOrder::MarksInOrder(Choices &record) : m_record(record), m_at(record.entries().begin()) {}

bool Choices::MarksInOrder::next(const QString &name, Entry *&entry)
{
    const UnitOrder before;
    // Strictly after: a repeated name is refused like an earlier one. The refusal leaves the walk
    // where it was.
    if (!m_first && !before(m_last, name))
        return false;
    m_first = false;
    m_last = name;
    // A few steps on from the last; else looked up among those after it.
    const auto end = m_record.entries().end();
    // Up to eight entries are stepped over; if the ninth still sorts before the name, a tree
    // lookup takes over, so a long gap does not cost a walk through it.
    for (int steps = 0; m_at != end && before(m_at->first, name); ++m_at) {
        if (++steps > 8) {
            m_at = m_record.entries().lower_bound(name);
            // Leaves without the loop's ++m_at, which would skip the entry just found.
            break;
        }
    }
    // Stays null when the name is in order but has no entry; the callers then drop the marks and
    // still return true.
    entry = nullptr;
    // The next name comes after this one: the search goes on past it.
    if (m_at != end && m_at->first == name)
        entry = &(m_at++)->second;
    return true;
}

bool Choices::MarksInOrder::sent(const QString &name, const QSet<qint32> &sent, ChoiceLines::value_type line)
{
    Entry *entry = nullptr;
    if (!next(name, entry))
        return false;
    // A line of marks of elements the record does not choose is not one a
    // save writes.
    m_record.m_maySend = m_record.m_maySend || (entry && !sent.isEmpty());
    // The line's place is kept only if each mark was taken. Otherwise the text differs from what
    // the entry now holds, and reusing it would bring dropped marks back.
    if (entry && putSentInto(*entry, sent))
        keepLineOf(*entry, ChoiceMember::Sent, line);
    return true;
}

bool Choices::MarksInOrder::from(const QString &name, const QHash<qint32, double> &from,
                                 ChoiceLines::value_type line)
{
    Entry *entry = nullptr;
    if (!next(name, entry))
        return false;
    // A line of numbers of elements the record does not choose is not one
    // a save writes.
    if (entry && putFromInto(*entry, from))
        keepLineOf(*entry, ChoiceMember::From, line);
    return true;
}

// Relies on `from` holding no key but `index`, since only that one is checked against the chosen
// elements.
bool Choices::MarksInOrder::fromOne(const QString &name, qint32 index, const QHash<qint32, double> &from,
                                    ChoiceLines::value_type line)
{
    Entry *entry = nullptr;
    if (!next(name, entry))
        return false;
    if (entry) {
        const bool chosen = entry->choice.elements.contains(index);
        entry->choice.from = chosen ? from : QHash<qint32, double>();
        entry->changed = true;
        if (chosen)
            keepLineOf(*entry, ChoiceMember::From, line);
    }
    return true;
}

// To be called once the kept lines do lie in `text`: from then on writeLines, asked with that same
// nonzero number, reports unchanged entries as reusable.
void Choices::linesWritten(quint64 text)
{
    for (auto &[name, entry] : entries())
        entry.changed = false;
    m_linesIn = text;
}

bool operator==(const Choices &a, const Choices &b)
{
    // Covers copies that still share a map, and two records that never had one.
    if (a.m_entries == b.m_entries)
        return true;
    // Needed before std::equal, which is given no end for b and would run past it if b were
    // shorter.
    if (a.entries().size() != b.entries().size())
        return false;
    // Both maps are sorted alike, so equal records match pair by pair. Kept lines and changed
    // flags play no part.
    return std::equal(a.entries().begin(), a.entries().end(), b.entries().begin(),
                      [](const auto &x, const auto &y) { return x.first == y.first && x.second.choice == y.second.choice; });
}

} // namespace vl::tune
