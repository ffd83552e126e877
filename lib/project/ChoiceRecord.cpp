#include "project/ChoiceRecord.h"

#include "tune/ElementName.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vl::project {

namespace {

constexpr qsizetype kNamed = 8;

// A name given that was there before holds its old place in `placeGiven`;
// it is turned into the place that old entry has now. New names already
// hold theirs.
void placeKeptGiven(const std::vector<size_t> &fresh, const std::vector<qint32> &placeOfOld,
                    std::vector<qint32> &placeGiven)
{
    std::vector<char> isFresh(placeGiven.size(), 0);
    for (const size_t i : fresh)
        isFresh[i] = 1;
    for (size_t i = 0; i < placeGiven.size(); ++i) {
        if (!isFresh[i])
            placeGiven[i] = placeOfOld[size_t(placeGiven[i])];
    }
}

} // namespace

QString namedFew(const QStringList &names)
{
    QString text = names.mid(0, kNamed).join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}

const QSet<qint32> &firstElementOnly()
{
    static const QSet<qint32> first{0};
    return first;
}

namespace {

quint64 wordOf(const char16_t *units, qsizetype size, qsizetype from)
{
    quint64 word = 0;
    for (qsizetype k = from; k < from + 4; ++k)
        word = (word << 16) | (k < size ? quint64(units[k]) : 0);
    return word;
}

// Words of a name past its first two.
qint32 restWords(qint32 length)
{
    return std::max<qint32>(0, (length + 3) / 4 - 2);
}

size_t slotOfText(const QChar *text, size_t mask)
{
    return size_t((quintptr(text) >> 3) * 0x9E3779B97F4A7C15ULL >> 20) & mask;
}

} // namespace

// Each name is compared as its units' big-endian bytes, padded with zeros
// to whole 64-bit words, which compare as numbers in the order of the units
// (a zero pad sorts first, and the shorter of two names equal so far comes
// first). An entry carries its first two words, which decide most
// comparisons; the rest of a longer name's lie in one buffer, and every
// name's units in another, from which it is written.
int NamesInOrder::compareEntries(const Entry &a, const quint64 *aRest, const Entry &b, const quint64 *bRest)
{
    const auto order = [](quint64 x, quint64 y) { return x < y ? -1 : 1; };
    if (a.first != b.first)
        return order(a.first, b.first);
    if (a.second != b.second)
        return order(a.second, b.second);
    const qint32 shared = restWords(std::min(a.length, b.length));
    for (qint32 k = 0; k < shared; ++k) {
        if (aRest[a.word + k] != bRest[b.word + k])
            return order(aRest[a.word + k], bRest[b.word + k]);
    }
    return a.length - b.length;
}

int NamesInOrder::compare(qsizetype i, const NamesInOrder &other, qsizetype j) const
{
    return compareEntries(m_entries[size_t(i)], m_rest.data(), other.m_entries[size_t(j)], other.m_rest.data());
}

NamesInOrder::Entry NamesInOrder::entryOf(QStringView name, qint32 at, std::vector<quint64> &rest)
{
    const auto *units = reinterpret_cast<const char16_t *>(name.utf16());
    const qsizetype size = name.size();
    const Entry entry{wordOf(units, size, 0), wordOf(units, size, 4), at, qint32(size), qint32(rest.size())};
    for (qsizetype k = 8; k < size; k += 4)
        rest.push_back(wordOf(units, size, k));
    return entry;
}

qint32 NamesInOrder::placeOfName(QStringView name) const
{
    std::vector<quint64> rest;
    const Entry entry = entryOf(name, 0, rest);
    const quint64 *words = rest.data();
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, [&](const Entry &a, const Entry &b) {
        return compareEntries(a, m_rest.data(), b, words) < 0;
    });
    if (at == m_entries.end() || compareEntries(*at, m_rest.data(), entry, words) != 0)
        return -1;
    return qint32(at - m_entries.begin());
}

void NamesInOrder::changeFew(const std::vector<QString> &gone, const std::vector<QString> &come)
{
    std::vector<char> kept(m_keys.size(), 1);
    size_t keptCount = m_keys.size();
    for (const QString &name : gone) {
        if (const qint32 place = placeOfName(name); place >= 0 && kept[size_t(place)]) {
            kept[size_t(place)] = 0;
            --keptCount;
        }
    }
    std::vector<qint64> origin = keepOnly(kept, keptCount, come.size());
    for (const QString &name : come) {
        if (placeOfName(name) >= 0)
            continue;
        const size_t place = putIn(name, nullptr);
        origin.insert(origin.begin() + qsizetype(place), -1);
    }
    m_was.resize(origin.size());
    for (size_t k = 0; k < origin.size(); ++k)
        m_was[k] = qint32(origin[k]);
    // The places by text and the walk of the table name places that moved.
    m_walk.clear();
    m_placesStale = true;
    if (m_deadUnits > qsizetype(m_names.size() / 2))
        dropDeadUnits();
}

std::vector<qint64> NamesInOrder::keepOnly(const std::vector<char> &kept, size_t keptCount, size_t coming)
{
    std::vector<qint64> origin;
    origin.reserve(keptCount + coming);
    size_t to = 0;
    for (size_t from = 0; from < m_keys.size(); ++from) {
        if (!kept[from]) {
            m_deadUnits += m_entries[from].length;
            continue;
        }
        if (to != from) {
            m_keys[to] = std::move(m_keys[from]);
            m_values[to] = m_values[from];
            m_entries[to] = m_entries[from];
        }
        origin.push_back(qint64(from));
        ++to;
    }
    m_keys.resize(to);
    m_values.resize(to);
    m_entries.resize(to);
    return origin;
}

size_t NamesInOrder::putIn(const QString &name, const void *value)
{
    const Entry entry = entryOf(name, qint32(m_names.size()), m_rest);
    m_names.append(reinterpret_cast<const char16_t *>(name.utf16()), size_t(name.size()));
    const quint64 *rest = m_rest.data();
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry, [&](const Entry &a, const Entry &b) {
        return compareEntries(a, rest, b, rest) < 0;
    });
    const size_t place = size_t(at - m_entries.begin());
    m_entries.insert(at, entry);
    m_keys.insert(m_keys.begin() + qsizetype(place), name);
    m_values.insert(m_values.begin() + qsizetype(place), value);
    return place;
}

bool NamesInOrder::takeInOrder(std::vector<QString> &names, std::vector<const void *> &values)
{
    if (!m_keys.empty() || !m_walk.empty() || names.size() != values.size())
        return false;
    std::vector<Entry> entries;
    std::u16string units;
    std::vector<quint64> rest;
    entries.reserve(names.size());
    qsizetype length = 0;
    for (const QString &name : names)
        length += name.size();
    units.reserve(size_t(length));
    for (const QString &name : names) {
        entries.push_back(entryOf(name, qint32(units.size()), rest));
        units.append(reinterpret_cast<const char16_t *>(name.utf16()), size_t(name.size()));
        // Each after the one before it, or the order is made anew.
        if (entries.size() > 1
            && compareEntries(entries[entries.size() - 2], rest.data(), entries.back(), rest.data()) >= 0)
            return false;
    }
    m_keys = std::move(names);
    m_values = std::move(values);
    m_entries = std::move(entries);
    m_names = std::move(units);
    m_rest = std::move(rest);
    m_was.assign(m_keys.size(), -1);
    m_deadUnits = 0;
    // Where each name lies is found when first asked for.
    m_places.clear();
    m_placesStale = true;
    return true;
}

void NamesInOrder::dropDeadUnits()
{
    std::u16string names;
    std::vector<quint64> rest;
    names.reserve(m_names.size() - size_t(m_deadUnits));
    for (Entry &entry : m_entries) {
        const qint32 at = qint32(names.size());
        const qint32 word = qint32(rest.size());
        names.append(m_names.data() + entry.at, size_t(entry.length));
        rest.insert(rest.end(), m_rest.begin() + entry.word, m_rest.begin() + entry.word + restWords(entry.length));
        entry.at = at;
        entry.word = word;
    }
    m_names = std::move(names);
    m_rest = std::move(rest);
    m_deadUnits = 0;
}

// A name is known by where its text lies: a text the order holds, in a
// block of its own, is neither freed nor changed in place while it is held,
// so a name whose text lies there, of the same length, reads the same.
// Texts of no block (literals, raw data) are never known so, and such a
// name is put in order anew each time.
qint32 NamesInOrder::placeOf(const QString &key) const
{
    if (m_places.empty() || !key.data_ptr().isMutable())
        return -1;
    const size_t mask = m_places.size() - 1;
    for (size_t at = slotOfText(key.constData(), mask);; at = (at + 1) & mask) {
        const Place &place = m_places[at];
        if (place.at < 0)
            return -1;
        if (place.text == key.constData() && place.length == key.size())
            return place.at;
    }
}

void NamesInOrder::placeAll()
{
    m_placesStale = false;
    m_places.assign(std::bit_ceil(2 * m_keys.size() + 2), Place{});
    const size_t mask = m_places.size() - 1;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const QString &key = m_keys[i];
        if (!key.data_ptr().isMutable())
            continue;
        size_t at = slotOfText(key.constData(), mask);
        while (m_places[at].at >= 0)
            at = (at + 1) & mask;
        m_places[at] = {key.constData(), qint32(key.size()), qint32(i)};
    }
}

void NamesInOrder::putInOrder(const std::vector<std::pair<const QString *, const void *>> &given)
{
    // The names the order holds already keep their places; their values
    // are the table's now. A name where the table gave it last time is
    // known without a lookup.
    std::vector<char> kept(m_keys.size(), 0);
    std::vector<qint32> placeGiven(given.size(), -1);
    size_t keptCount = 0;
    std::vector<size_t> fresh;
    // Where the table's names are met as they were given last time, past
    // one taken out or before one put in; where every name of the order is
    // met so, the others are new to it, else each is looked up.
    size_t walked = 0;
    const auto walkedTo = [&](const QString &key, size_t at) {
        return at < m_walk.size() && m_walk[at].at >= 0 && m_walk[at].text == key.constData()
               && m_walk[at].length == key.size() && !kept[size_t(m_walk[at].at)];
    };
    std::vector<size_t> unmet;
    // The table's entries lie apart in memory, seldom in the cache at a
    // save: each is asked for a few ahead.
    constexpr size_t kAheadOfWalk = 16;
    for (size_t i = 0; i < given.size(); ++i) {
        if (i + kAheadOfWalk < given.size())
            __builtin_prefetch(given[i + kAheadOfWalk].first);
        const QString &key = *given[i].first;
        qint32 place = -1;
        if (key.data_ptr().isMutable() && walkedTo(key, walked)) {
            place = m_walk[walked++].at;
        } else if (key.data_ptr().isMutable() && walkedTo(key, walked + 1)) {
            walked += 1;
            place = m_walk[walked++].at;
        } else {
            unmet.push_back(i);
            continue;
        }
        kept[size_t(place)] = 1;
        m_values[size_t(place)] = given[i].second;
        placeGiven[i] = place;
        ++keptCount;
    }
    if (keptCount < m_keys.size() && !unmet.empty() && m_placesStale)
        placeAll();
    for (const size_t i : unmet) {
        const qint32 place = keptCount < m_keys.size() ? placeOf(*given[i].first) : -1;
        if (place >= 0 && !kept[size_t(place)]) {
            kept[size_t(place)] = 1;
            m_values[size_t(place)] = given[i].second;
            placeGiven[i] = place;
            ++keptCount;
        } else {
            fresh.push_back(i);
        }
    }
    const auto walkAgain = [&] {
        m_walk.resize(given.size());
        for (size_t i = 0; i < given.size(); ++i) {
            const QString &key = *given[i].first;
            m_walk[i] = {key.constData(), qint32(key.size()), key.data_ptr().isMutable() ? placeGiven[i] : -1};
        }
    };
    if (fresh.empty() && keptCount == m_keys.size()) {
        m_was.resize(m_keys.size());
        for (size_t i = 0; i < m_was.size(); ++i)
            m_was[i] = qint32(i);
        walkAgain();
        return;
    }
    if (fewChanged(kept, keptCount, fresh, given, placeGiven)) {
        walkAgain();
        return;
    }
    // The new names in order. Their entries lie apart in memory: their
    // names are found first, then read in order, a few ahead.
    std::vector<Entry> added;
    added.reserve(fresh.size());
    std::u16string addedNames;
    addedNames.reserve(fresh.size() * 12);
    std::vector<quint64> addedRest;
    constexpr size_t kAhead = 8;
    for (size_t k = 0; k < fresh.size(); ++k) {
        if (k + kAhead < fresh.size())
            __builtin_prefetch(given[fresh[k + kAhead]].first->constData());
        const QString &name = *given[fresh[k]].first;
        const auto *units = reinterpret_cast<const char16_t *>(name.utf16());
        const qsizetype size = name.size();
        added.push_back({wordOf(units, size, 0), wordOf(units, size, 4), qint32(addedNames.size()), qint32(size),
                         qint32(addedRest.size())});
        addedNames.append(units, size_t(size));
        for (qsizetype k2 = 8; k2 < size; k2 += 4)
            addedRest.push_back(wordOf(units, size, k2));
    }
    // Sorted as places, so that each new entry keeps its key and value.
    std::vector<qint32> addedOrder(added.size());
    for (size_t k = 0; k < added.size(); ++k)
        addedOrder[k] = qint32(k);
    const quint64 *words = addedRest.data();
    std::sort(addedOrder.begin(), addedOrder.end(), [&](qint32 a, qint32 b) {
        return compareEntries(added[size_t(a)], words, added[size_t(b)], words) < 0;
    });
    // The kept and the new merged, in order.
    std::vector<QString> keys;
    std::vector<const void *> values;
    std::vector<Entry> entries;
    std::u16string names;
    std::vector<quint64> rest;
    std::vector<qint32> was;
    std::vector<qint32> placeOfOld(m_keys.size(), -1);
    const size_t total = keptCount + fresh.size();
    keys.reserve(total);
    values.reserve(total);
    entries.reserve(total);
    was.reserve(total);
    names.reserve(m_names.size() + addedNames.size());
    rest.reserve(m_rest.size() + addedRest.size());
    const auto take = [&](const Entry &entry, const char16_t *fromNames, const quint64 *fromRest, QString key,
                          const void *value, qint32 before) {
        Entry placed = entry;
        placed.at = qint32(names.size());
        placed.word = qint32(rest.size());
        names.append(fromNames + entry.at, size_t(entry.length));
        rest.insert(rest.end(), fromRest + entry.word, fromRest + entry.word + restWords(entry.length));
        entries.push_back(placed);
        keys.push_back(std::move(key));
        values.push_back(value);
        was.push_back(before);
    };
    size_t old = 0;
    size_t next = 0;
    while (old < m_keys.size() || next < addedOrder.size()) {
        if (old < m_keys.size() && !kept[old]) {
            ++old;
            continue;
        }
        const bool oldFirst = next == addedOrder.size()
                              || (old < m_keys.size()
                                  && compareEntries(m_entries[old], m_rest.data(),
                                                    added[size_t(addedOrder[next])], words) < 0);
        if (oldFirst) {
            placeOfOld[old] = qint32(keys.size());
            take(m_entries[old], m_names.data(), m_rest.data(), std::move(m_keys[old]), m_values[old], qint32(old));
            ++old;
        } else {
            const qint32 k = addedOrder[next++];
            const size_t i = fresh[size_t(k)];
            placeGiven[i] = qint32(keys.size());
            take(added[size_t(k)], addedNames.data(), words, *given[i].first, given[i].second, -1);
        }
    }
    placeKeptGiven(fresh, placeOfOld, placeGiven);
    m_keys = std::move(keys);
    m_values = std::move(values);
    m_entries = std::move(entries);
    m_names = std::move(names);
    m_rest = std::move(rest);
    m_was = std::move(was);
    m_placesStale = true;
    m_deadUnits = 0;
    walkAgain();
}

// A few names gone or come: those gone are taken out where they lie and
// each new one is put in its place, and the names' buffers keep the units
// of those gone until they are half of them.
bool NamesInOrder::fewChanged(const std::vector<char> &kept, size_t keptCount, const std::vector<size_t> &fresh,
                              const std::vector<std::pair<const QString *, const void *>> &given,
                              std::vector<qint32> &placeGiven)
{
    constexpr size_t kFew = 32;
    const size_t gone = m_keys.size() - keptCount;
    if (gone + fresh.size() > kFew || m_deadUnits > qsizetype(m_names.size() / 2))
        return false;
    // Where each entry came from: its place before, or -1 - the place
    // given of a new name.
    std::vector<qint64> origin = keepOnly(kept, keptCount, fresh.size());
    for (const size_t i : fresh) {
        const size_t place = putIn(*given[i].first, given[i].second);
        origin.insert(origin.begin() + qsizetype(place), -1 - qint64(i));
    }
    std::vector<qint32> placeOfOld(kept.size(), -1);
    m_was.resize(origin.size());
    for (size_t k = 0; k < origin.size(); ++k) {
        if (origin[k] >= 0) {
            m_was[k] = qint32(origin[k]);
            placeOfOld[size_t(origin[k])] = qint32(k);
        } else {
            m_was[k] = -1;
            placeGiven[size_t(-1 - origin[k])] = qint32(k);
        }
    }
    placeKeptGiven(fresh, placeOfOld, placeGiven);
    m_placesStale = true;
    return true;
}

namespace {

// A field of one value, or a table whose first cell alone was chosen.
bool isFirstElementOnly(const QSet<qint32> &elements)
{
    return elements.size() == 1 && elements.contains(0);
}

// The indexes of a mark's elements that `chosen` holds, in rising order.
template <typename Marks>
void chosenIndexes(const Marks &marks, const QSet<qint32> &chosen, std::vector<qint32> &into)
{
    into.clear();
    const bool first = isFirstElementOnly(chosen);
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        qint32 index = 0;
        if constexpr (std::is_same_v<Marks, QSet<qint32>>)
            index = *it;
        else
            index = it.key();
        if (first ? index == 0 : chosen.contains(index))
            into.push_back(index);
    }
    std::sort(into.begin(), into.end());
}

constexpr qint32 kFirst = 0;

// The line of a mark (sentNotBurned or chosenFrom) of the chosen set.
void writeMarkLine(json::JsonStreamWriter &writer, QStringView name, const QSet<qint32> &marks,
                   const QSet<qint32> &chosen, std::vector<qint32> &indexes)
{
    chosenIndexes(marks, chosen, indexes);
    writer.wholeNumbersLine(name, indexes.data(), qsizetype(indexes.size()));
}

void writeMarkLine(json::JsonStreamWriter &writer, QStringView name, const QHash<qint32, double> &marks,
                   const QSet<qint32> &chosen, std::vector<qint32> &indexes)
{
    chosenIndexes(marks, chosen, indexes);
    std::vector<double> numbers;
    numbers.reserve(indexes.size());
    for (const qint32 index : indexes)
        numbers.push_back(marks.value(index));
    writer.realsByIndexLine(name, indexes.data(), numbers.data(), qsizetype(indexes.size()));
}

template <typename Marks>
bool marksAnyChosen(const Marks &marks, const QSet<qint32> &chosen)
{
    if (isFirstElementOnly(chosen))
        return marks.contains(0);
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        if constexpr (std::is_same_v<Marks, QSet<qint32>>) {
            if (chosen.contains(*it))
                return true;
        } else {
            if (chosen.contains(it.key()))
                return true;
        }
    }
    return false;
}

// Whether the marks of a kind are many beside the record: put in order as
// the record is, kept from save to save, and met with it side by side.
template <typename Marks>
bool marksInOrder(const QHash<QString, Marks> &marks, qsizetype recordSize)
{
    constexpr qsizetype kFew = 8;
    return !marks.isEmpty() && marks.size() * kFew >= recordSize;
}

// The few marks, each found in the record, they alone put in order, anew.
template <typename Marks>
void writeFewMarks(json::JsonStreamWriter &writer, QStringView member, const QHash<QString, Marks> &marks,
                   const tune::Tune &tune, NamesInOrder &sorted, WrittenEntries<Marks> &written)
{
    written.forget();
    sorted.follow(QHash<QString, Marks>());
    std::vector<qint32> indexes;
    std::vector<std::pair<QStringView, std::pair<const Marks *, const QSet<qint32> *>>> found;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        const auto chosen = tune.chosen.constFind(it.key());
        if (chosen != tune.chosen.cend() && marksAnyChosen(it.value(), chosen.value()))
            found.push_back({QStringView(it.key()), {&it.value(), &chosen.value()}});
    }
    if (found.empty())
        return;
    const auto units = [](QStringView name) {
        return std::u16string_view(reinterpret_cast<const char16_t *>(name.utf16()), size_t(name.size()));
    };
    std::sort(found.begin(), found.end(), [&](const auto &a, const auto &b) { return units(a.first) < units(b.first); });
    writer.beginMember(member);
    writer.beginObject();
    for (const auto &[name, entry] : found)
        writeMarkLine(writer, name, *entry.first, *entry.second, indexes);
    writer.endObject();
}

// The marks of one kind, each where it names an element the record holds
// and only such elements. Where they are many, they are put in order as
// the record is, kept from save to save, and met with the record side by
// side; where they are few, each is found in the record and they alone are
// put in order, anew.
template <typename Marks>
void writeMarks(json::JsonStreamWriter &writer, QStringView member, const tune::ChoiceTable<Marks> &table,
                const tune::Tune &tune, ChosenOrders &orders, NamesInOrder &sorted, WrittenEntries<Marks> &written,
                QByteArrayView last, bool &inOrder)
{
    const QHash<QString, Marks> &marks = table.table();
    const ChosenInOrder &order = orders.chosen;
    inOrder = marksInOrder(marks, order.size());
    if (!inOrder) {
        writeFewMarks(writer, member, marks, tune, sorted, written);
        return;
    }
    std::vector<qint32> indexes;
    sorted.follow(table);
    written.follow(sorted);
    LinesOfEntries<Marks> lines(writer, member, false, written, sorted.size(), last);
    for (qsizetype i = 0, j = 0; j < sorted.size(); ++j) {
        const Marks &mark = *static_cast<const Marks *>(sorted.valueAt(j));
        int side = 1;
        while (i < order.size() && (side = order.compare(i, sorted, j)) < 0)
            ++i;
        if (i == order.size() || side != 0) {
            lines.none(j, mark);
            continue;
        }
        const QSet<qint32> &chosen = order.elements(i);
        if (lines.asWritten(j, mark, orders.chosenAsWritten[size_t(i)])) {
            lines.again(j);
        } else if (!marksAnyChosen(mark, chosen)) {
            lines.none(j, mark);
        } else {
            lines.anew(j, mark, [&] { writeMarkLine(writer, sorted.name(j), mark, chosen, indexes); });
        }
    }
    lines.finish();
}

void writeChosenLine(json::JsonStreamWriter &writer, QStringView name, const QSet<qint32> &chosen,
                     std::vector<qint32> &indexes)
{
    if (isFirstElementOnly(chosen)) {
        writer.wholeNumbersLine(name, &kFirst, 1);
        return;
    }
    indexes.assign(chosen.begin(), chosen.end());
    std::sort(indexes.begin(), indexes.end());
    writer.wholeNumbersLine(name, indexes.data(), qsizetype(indexes.size()));
}

// The record and its marks written whole, each table's order followed
// from the table.
void writeChoicesWhole(json::JsonStreamWriter &writer, const tune::Tune &tune, ChosenOrders &orders,
                       QByteArrayView last)
{
    ChosenInOrder &order = orders.chosen;
    order.follow(tune);
    orders.chosenWritten.follow(order);
    // Which entries of the record read as last written, each looked up on
    // its own first, so that the lookups, of entries that lie apart in
    // memory, overlap.
    const WrittenEntries<QSet<qint32>> &was = orders.chosenWritten;
    orders.chosenAsWritten.assign(size_t(order.size()), 0);
    for (qsizetype i = 0; i < order.size(); ++i)
        orders.chosenAsWritten[size_t(i)] = was.size[size_t(i)] >= 0
                                            && was.from[size_t(i)] + was.size[size_t(i)] <= last.size()
                                            && was.values[size_t(i)] == order.elements(i);
    writeMarks(writer, u"sentNotBurned", tune.sentNotBurned, tune, orders, orders.sentNotBurned, orders.sentWritten,
               last, orders.sentInOrder);
    writeMarks(writer, u"chosenFrom", tune.chosenFrom, tune, orders, orders.chosenFrom, orders.fromWritten, last,
               orders.fromInOrder);
    LinesOfEntries<QSet<qint32>> lines(writer, u"chosen", true, orders.chosenWritten, order.size(), last);
    std::vector<qint32> indexes;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QSet<qint32> &chosen = order.elements(i);
        if (orders.chosenAsWritten[size_t(i)]) {
            lines.again(i);
            continue;
        }
        lines.anew(i, chosen, [&] { writeChosenLine(writer, order.name(i), chosen, indexes); });
    }
    lines.finish();
}

// The names of a table changed since the stamp and count kept; false
// where the table changed whole since.
template <typename Value>
bool changedSince(const tune::ChoiceTable<Value> &table, quint64 stamp, size_t seen, quint64 seenChanges,
                  std::vector<QString> &names)
{
    if (stamp == 0 || table.stamp() != stamp || table.changed().size() < seen || table.changes() < seenChanges)
        return false;
    // A name changed again right after the save is listed once, before it.
    size_t from = seen;
    if (seen > 0 && table.changes() - seenChanges > table.changed().size() - seen)
        from = seen - 1;
    names.insert(names.end(), table.changed().begin() + qsizetype(from), table.changed().end());
    return true;
}

void eachOnce(std::vector<QString> &names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// The order follows the few names changed in its table, each new one put
// in, and so do the lines written; by place, whether each entry may read
// otherwise than last written. A name gone from the table keeps its place
// until the table is next followed whole, its entry written as none, so
// that a name gone and come back (a choice ended and made again) moves
// nothing.
template <typename Value>
std::vector<char> followChanged(NamesInOrder &order, WrittenEntries<Value> &written, const QHash<QString, Value> &table,
                                const std::vector<QString> &names)
{
    std::vector<QString> come;
    for (const QString &name : names) {
        if (order.placeOfName(name) < 0 && table.contains(name))
            come.push_back(name);
    }
    if (!come.empty()) {
        order.changeFew({}, come);
        written.follow(order);
    }
    std::vector<char> changed(size_t(order.size()), 0);
    for (const QString &name : names) {
        if (const qint32 place = order.placeOfName(name); place >= 0)
            changed[size_t(place)] = 1;
    }
    return changed;
}

// The marks put in order at the last save written again, those of the
// names changed (theirs or the record's) anew.
template <typename Marks>
void writeChangedMarks(json::JsonStreamWriter &writer, QStringView member, const QHash<QString, Marks> &marks,
                       const tune::Tune &tune, NamesInOrder &sorted, WrittenEntries<Marks> &written,
                       QByteArrayView last, const std::vector<QString> &names)
{
    const std::vector<char> changed = followChanged(sorted, written, marks, names);
    std::vector<qint32> indexes;
    LinesOfEntries<Marks> lines(writer, member, false, written, sorted.size(), last);
    for (qsizetype j = 0; j < sorted.size(); ++j) {
        if (!changed[size_t(j)] && lines.knownLine(j)) {
            lines.again(j);
            continue;
        }
        const auto held = marks.constFind(sorted.key(j));
        if (held == marks.cend()) {
            lines.none(j, Marks());
            continue;
        }
        const Marks &mark = held.value();
        const auto chosen = tune.chosen.constFind(sorted.key(j));
        if (chosen == tune.chosen.cend() || !marksAnyChosen(mark, chosen.value()))
            lines.none(j, mark);
        else
            lines.anew(j, mark, [&] { writeMarkLine(writer, sorted.name(j), mark, chosen.value(), indexes); });
    }
    lines.finish();
}

// The record and its marks where each table changed in a few names alone
// since the last save: the entries of the others are written again as
// they were, without a look at the tables. False, and nothing written,
// where that is not so.
bool writeChoicesChanged(json::JsonStreamWriter &writer, const tune::Tune &tune, ChosenOrders &orders,
                         QByteArrayView last)
{
    std::vector<QString> chosenNames;
    std::vector<QString> sentNames;
    std::vector<QString> fromNames;
    if (!changedSince(tune.chosen, orders.chosenStamp, orders.chosenSeen, orders.chosenChanges, chosenNames)
        || !changedSince(tune.sentNotBurned, orders.sentStamp, orders.sentSeen, orders.sentChanges, sentNames)
        || !changedSince(tune.chosenFrom, orders.fromStamp, orders.fromSeen, orders.fromChanges, fromNames))
        return false;
    // Marks few and many are written each their own way; a kind that
    // passed from one to the other is put in order anew.
    const bool sentInOrder = marksInOrder(tune.sentNotBurned.table(), tune.chosen.size());
    const bool fromInOrder = marksInOrder(tune.chosenFrom.table(), tune.chosen.size());
    if (sentInOrder != orders.sentInOrder || fromInOrder != orders.fromInOrder)
        return false;
    eachOnce(chosenNames);
    ChosenInOrder &order = orders.chosen;
    const std::vector<char> changed = followChanged(order, orders.chosenWritten, tune.chosen.table(), chosenNames);
    // A mark's line follows its record's entry too.
    sentNames.insert(sentNames.end(), chosenNames.begin(), chosenNames.end());
    fromNames.insert(fromNames.end(), chosenNames.begin(), chosenNames.end());
    eachOnce(sentNames);
    eachOnce(fromNames);
    if (sentInOrder)
        writeChangedMarks(writer, u"sentNotBurned", tune.sentNotBurned.table(), tune, orders.sentNotBurned,
                          orders.sentWritten, last, sentNames);
    else
        writeFewMarks(writer, u"sentNotBurned", tune.sentNotBurned.table(), tune, orders.sentNotBurned,
                      orders.sentWritten);
    if (fromInOrder)
        writeChangedMarks(writer, u"chosenFrom", tune.chosenFrom.table(), tune, orders.chosenFrom, orders.fromWritten,
                          last, fromNames);
    else
        writeFewMarks(writer, u"chosenFrom", tune.chosenFrom.table(), tune, orders.chosenFrom, orders.fromWritten);
    LinesOfEntries<QSet<qint32>> lines(writer, u"chosen", true, orders.chosenWritten, order.size(), last);
    std::vector<qint32> indexes;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (!changed[size_t(i)] && lines.knownLine(i)) {
            lines.again(i);
            continue;
        }
        const auto held = tune.chosen.constFind(order.key(i));
        if (held == tune.chosen.cend()) {
            lines.none(i, QSet<qint32>());
            continue;
        }
        const QSet<qint32> &chosen = held.value();
        // Every entry the record holds has a line, an empty one too.
        if (orders.chosenWritten.size[size_t(i)] > 0 && lines.asWritten(i, chosen)) {
            lines.again(i);
            continue;
        }
        lines.anew(i, chosen, [&] { writeChosenLine(writer, order.name(i), chosen, indexes); });
    }
    lines.finish();
    return true;
}

} // namespace

void writeChoices(json::JsonStreamWriter &writer, const tune::Tune &tune, ChosenOrders &orders,
                  QByteArrayView last)
{
    if (!writeChoicesChanged(writer, tune, orders, last))
        writeChoicesWhole(writer, tune, orders, last);
    if (!tune.chosenComplete)
        writer.member(u"chosenComplete", false);
    orders.chosenStamp = tune.chosen.stamp();
    orders.chosenSeen = tune.chosen.changed().size();
    orders.chosenChanges = tune.chosen.changes();
    orders.sentStamp = tune.sentNotBurned.stamp();
    orders.sentSeen = tune.sentNotBurned.changed().size();
    orders.sentChanges = tune.sentNotBurned.changes();
    orders.fromStamp = tune.chosenFrom.stamp();
    orders.fromSeen = tune.chosenFrom.changed().size();
    orders.fromChanges = tune.chosenFrom.changes();
}

void readChosen(const QJsonObject &root, tune::Tune &tune, QString *problem)
{
    tune.chosen.clear();
    QStringList dropped;
    const QJsonValue record = root.value(QLatin1StringView("chosen"));
    const QJsonValue complete = root.value(QLatin1StringView("chosenComplete"));
    tune.chosenComplete = !record.isUndefined() && complete.isUndefined();
    if (complete.isBool())
        tune.chosenComplete = !record.isUndefined() && complete.toBool();
    QString why;
    if (!complete.isUndefined() && !complete.isBool())
        why = QStringLiteral("its \"chosenComplete\" is not true or false, so it is taken as incomplete");
    if (record.isUndefined()) {
        if (problem)
            *problem = why;
        return;
    }
    if (!record.isObject()) {
        tune.chosenComplete = false;
        if (problem)
            *problem = QStringLiteral("it is not an object of fields; it is taken as none, as an earlier version's");
        return;
    }
    const QJsonObject entries = record.toObject();
    if (entries.size() > kMaxChosenFields) {
        tune.chosenComplete = false;
        if (problem)
            *problem = QStringLiteral("it names %1 fields, more than the %2 it may; it is taken as none, as an "
                                      "earlier version's")
                           .arg(entries.size())
                           .arg(kMaxChosenFields);
        return;
    }
    tune.chosen.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonArray items = it.value().toArray();
        bool readable = it.value().isArray() && items.size() <= kMaxChosenElements;
        if (readable && items.size() == 1 && items.first().isDouble() && items.first().toDouble(-1) == 0) {
            tune.chosen.insert(it.key(), firstElementOnly());
            continue;
        }
        QSet<qint32> indexes;
        indexes.reserve(items.size());
        for (const QJsonValue &item : items) {
            const double number = item.toDouble(-1);
            if (!readable || !item.isDouble() || number < 0 || number >= double(kMaxChosenElements)
                || number != std::floor(number)) {
                readable = false;
                break;
            }
            indexes.insert(qint32(number));
        }
        if (!readable) {
            dropped.append(it.key());
            continue;
        }
        if (!indexes.isEmpty())
            tune.chosen.insert(it.key(), std::move(indexes));
    }
    if (!dropped.isEmpty()) {
        // What the user chose there is no longer known: the record is not whole.
        tune.chosenComplete = false;
        why = QStringLiteral("the entries of %1 are not lists of element indexes and were left out")
                  .arg(namedFew(dropped));
    }
    if (problem)
        *problem = why;
}

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The last byte at or before `at` that is no white space; -1 for none.
qsizetype lastNonSpace(const char *text, qsizetype at)
{
    while (at >= 0 && isJsonSpace(text[at]))
        --at;
    return at;
}

// Whether the bytes that end at `last` (inclusive) are `word`.
bool endsWithWord(const char *text, qsizetype last, std::string_view word)
{
    const auto size = qsizetype(word.size());
    return last + 1 >= size && std::memcmp(text + last + 1 - size, word.data(), size_t(size)) == 0;
}

// A member's text read strictly forward, as this program writes it; each
// step false at the first byte of any other form.
class StrictText
{
public:
    StrictText(const char *text, qsizetype from, qsizetype end,
               const ini::OrderedMap<QString, tune::TuneValue> &fields)
        : m_at(text + from), m_end(text + end), m_fields(fields)
    {
    }

protected:
    void skipSpace()
    {
        while (m_at < m_end && isJsonSpace(*m_at))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool takeWord(std::string_view word)
    {
        if (m_end - m_at < qsizetype(word.size()) || std::memcmp(m_at, word.data(), word.size()) != 0)
            return false;
        m_at += word.size();
        return true;
    }

    // A whole number without a sign, a fraction, an exponent or a leading
    // zero, below kMaxChosenElements.
    bool readIndex(qint32 &index)
    {
        const char *start = m_at;
        qint64 value = 0;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9' && m_at - start < 8)
            value = value * 10 + (*m_at++ - '0');
        const qsizetype digits = m_at - start;
        if (digits == 0 || (digits > 1 && *start == '0') || value >= kMaxChosenElements)
            return false;
        index = qint32(value);
        return true;
    }

    // A name in quotes, printable ASCII without an escape, and the colon
    // after it.
    bool readKey(const char *&name, qsizetype &size)
    {
        if (!take('"'))
            return false;
        name = m_at;
        while (m_at < m_end && *m_at >= 0x20 && *m_at < 0x7f && *m_at != '"' && *m_at != '\\')
            ++m_at;
        size = m_at - name;
        if (!take('"'))
            return false;
        skipSpace();
        if (!take(':'))
            return false;
        skipSpace();
        return true;
    }

    // A list of indexes, into m_indexes.
    bool readIndexes()
    {
        if (!take('['))
            return false;
        skipSpace();
        m_indexes.clear();
        for (;;) {
            qint32 index = 0;
            if (!readIndex(index) || qsizetype(m_indexes.size()) >= kMaxChosenElements)
                return false;
            m_indexes.push_back(index);
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    // Each entry of the object that ends at m_end, its opening brace read,
    // by `entry`; false where one is not of the form.
    template <typename Entry>
    bool readEntries(const Entry &entry)
    {
        skipSpace();
        if (m_at == m_end)
            return true;
        for (;;) {
            if (!entry())
                return false;
            skipSpace();
            if (m_at == m_end)
                return true;
            if (*m_at != ',')
                return false;
            ++m_at;
            skipSpace();
        }
    }

    // The name as the field of that name holds it, where there is one, so
    // that the record holds no copy of its own; else a text of its own. It
    // is counted in the order read.
    const QString &nameOf(const char *name, qsizetype size)
    {
        m_name.resize(size);
        QChar *units = m_name.data();
        for (qsizetype i = 0; i < size; ++i)
            units[i] = QLatin1Char(name[i]);
        const tune::TuneValue *field = m_fields.find(m_name);
        if (field && field->name == m_name) {
            m_order.push_back(field->name);
            return field->name;
        }
        m_own = QString(m_name.constData(), size);
        m_order.push_back(m_own);
        return m_own;
    }

public:
    // The names of the entries read, in the order read.
    std::vector<QString> takeOrder() { return std::exchange(m_order, {}); }

protected:
    const char *m_at;
    const char *m_end;
    const ini::OrderedMap<QString, tune::TuneValue> &m_fields;
    std::vector<QString> m_order;
    std::vector<qint32> m_indexes;
    QString m_name; // the name being read, in the units of a text
    QString m_own;
};

// The entries of the record's object, from its opening brace to its closing
// one, read strictly forward; false at the first byte of any other form.
class ChosenEntriesReader : public StrictText
{
public:
    ChosenEntriesReader(const char *text, qsizetype open, qsizetype close,
                        const ini::OrderedMap<QString, tune::TuneValue> &fields)
        : StrictText(text, open + 1, close, fields)
    {
    }

    bool readInto(QHash<QString, QSet<qint32>> &record)
    {
        return readEntries([&] { return readEntry(record); });
    }

private:
    bool readEntry(QHash<QString, QSet<qint32>> &record)
    {
        const char *name = nullptr;
        qsizetype nameSize = 0;
        if (!readKey(name, nameSize) || !readIndexes())
            return false;
        const qsizetype before = record.size();
        const QString &key = nameOf(name, nameSize);
        if (m_indexes.size() == 1 && m_indexes.front() == 0) {
            record.insert(key, firstElementOnly());
        } else {
            QSet<qint32> indexes;
            indexes.reserve(qsizetype(m_indexes.size()));
            for (const qint32 index : m_indexes)
                indexes.insert(index);
            record.insert(key, std::move(indexes));
        }
        // A name given twice.
        return record.size() > before && record.size() <= kMaxChosenFields;
    }
};

// The marks' objects, each from its opening brace to its closing one, read
// strictly forward as the record's; each entry as the document's reader
// takes it, where it reads whole.
class MarksReader : public StrictText
{
public:
    MarksReader(const char *text, qsizetype open, qsizetype close,
                const ini::OrderedMap<QString, tune::TuneValue> &fields)
        : StrictText(text, open + 1, close, fields)
    {
    }

    bool readSent(QHash<QString, QSet<qint32>> &sent)
    {
        return readEntries([&] {
            const char *name = nullptr;
            qsizetype nameSize = 0;
            if (!readKey(name, nameSize) || nameSize > kMostNameLength || !readIndexes())
                return false;
            const qsizetype before = sent.size();
            const QString &key = nameOf(name, nameSize);
            QSet<qint32> indexes;
            indexes.reserve(qsizetype(m_indexes.size()));
            for (const qint32 index : m_indexes)
                indexes.insert(index);
            if (indexes.size() == 1 && indexes.contains(0))
                sent.insert(key, firstElementOnly());
            else
                sent.insert(key, std::move(indexes));
            return sent.size() > before && sent.size() <= kMaxChosenFields;
        });
    }

    bool readFrom(QHash<QString, QHash<qint32, double>> &from)
    {
        SameNumbers same;
        return readEntries([&] {
            const char *name = nullptr;
            qsizetype nameSize = 0;
            if (!readKey(name, nameSize) || nameSize > kMostNameLength || !take('{'))
                return false;
            skipSpace();
            qint32 at = 0;
            double number = 0;
            if (!readElement(at, number))
                return false;
            skipSpace();
            const qsizetype before = from.size();
            if (take('}')) {
                // Of one element, as most are: no table is made for it
                // where one holds the same already.
                from.insert(nameOf(name, nameSize), same.one(at, number));
                return from.size() > before && from.size() <= kMaxChosenFields;
            }
            QHash<qint32, double> held{{at, number}};
            for (;;) {
                if (!take(','))
                    return false;
                skipSpace();
                if (!readElement(at, number))
                    return false;
                const qsizetype count = held.size();
                held.insert(at, number);
                // An index given twice; past the bound of one entry.
                if (held.size() == count || held.size() > kMaxChosenElements)
                    return false;
                skipSpace();
                if (take('}'))
                    break;
            }
            from.insert(nameOf(name, nameSize), std::move(held));
            return from.size() > before && from.size() <= kMaxChosenFields;
        });
    }

private:
    // An element's index as a key, and its number.
    bool readElement(qint32 &index, double &number)
    {
        const char *text = nullptr;
        qsizetype size = 0;
        return readKey(text, size) && indexOfText(text, size, index) && readNumber(number);
    }

    // An element index as a key: its digits alone, as the index is written.
    static bool indexOfText(const char *text, qsizetype size, qint32 &index)
    {
        qint64 value = 0;
        if (size == 0 || size > 7 || (size > 1 && text[0] == '0'))
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        if (value >= kMaxChosenElements)
            return false;
        index = qint32(value);
        return true;
    }

    // A number as JSON gives it, read as the document's reader reads it:
    // the nearest double, a zero without its sign (the reader holds a
    // whole number as an integer); or one of the texts a number JSON
    // cannot hold is written as. False for one whose reading here could
    // differ (past the range of a double, or below its normal numbers).
    bool readNumber(double &number)
    {
        if (m_at < m_end && *m_at == '"') {
            for (const auto &[text, value] :
                 {std::pair<std::string_view, double>{"\"NaN\"", std::numeric_limits<double>::quiet_NaN()},
                  {"\"Infinity\"", std::numeric_limits<double>::infinity()},
                  {"\"-Infinity\"", -std::numeric_limits<double>::infinity()}}) {
                if (takeWord(text)) {
                    number = value;
                    return true;
                }
            }
            return false;
        }
        const char *start = m_at;
        take('-');
        const char *digits = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == digits || (m_at - digits > 1 && *digits == '0'))
            return false;
        if (take('.')) {
            const char *fraction = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == fraction)
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (!take('+'))
                take('-');
            const char *exponent = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == exponent)
                return false;
        }
        const auto [end, error] = std::from_chars(start, m_at, number);
        if (number == 0)
            number = 0;
        return error == std::errc() && end == m_at && (number == 0 || std::isnormal(number));
    }
};

// The member before the comma at `before`, where it is an object whose
// key is one of `keys`: its key's index there, its object's braces and
// the comma before it. Back over the object, its texts are skipped from
// quote to quote; what is found so is read forward after, strictly, and a
// text of any other form than written is not read here.
struct MemberBefore {
    int key = -1;
    qsizetype open = 0;
    qsizetype close = 0;
    qsizetype before = 0;
    qsizetype names = 0; // of its entries, at most
};
std::optional<MemberBefore> objectMemberBefore(const char *text, qsizetype before,
                                               std::initializer_list<std::string_view> keys)
{
    qsizetype at = lastNonSpace(text, before - 1);
    if (at < 0 || text[at] != '}')
        return std::nullopt;
    MemberBefore member;
    member.close = at;
    qsizetype depth = 1;
    for (--at; at >= 0; --at) {
        const char c = text[at];
        if (c == '"') {
            const void *opening = at > 0 ? memrchr(text, '"', size_t(at)) : nullptr;
            if (!opening)
                return std::nullopt;
            at = static_cast<const char *>(opening) - text;
            member.names += depth == 1 ? 1 : 0;
        } else if (c == '}') {
            ++depth;
        } else if (c == '{' && --depth == 0) {
            break;
        }
    }
    if (at < 0)
        return std::nullopt;
    member.open = at;
    at = lastNonSpace(text, at - 1);
    if (at < 0 || text[at] != ':')
        return std::nullopt;
    at = lastNonSpace(text, at - 1);
    int index = 0;
    for (const std::string_view key : keys) {
        const std::string quoted = '"' + std::string(key) + '"';
        if (endsWithWord(text, at, quoted)) {
            member.key = index;
            at = lastNonSpace(text, at - qsizetype(quoted.size()));
            break;
        }
        ++index;
    }
    if (member.key < 0 || at < 0 || text[at] != ',')
        return std::nullopt;
    member.before = at;
    return member;
}

} // namespace

std::optional<ChosenAtEnd> chosenAtEnd(QByteArrayView view)
{
    const char *text = view.data();
    // The document's closing brace, and before it "chosenComplete" where
    // given.
    qsizetype at = lastNonSpace(text, view.size() - 1);
    if (at < 0 || text[at] != '}')
        return std::nullopt;
    at = lastNonSpace(text, at - 1);
    ChosenAtEnd record;
    if (at >= 0 && text[at] == 'e') {
        const bool complete = endsWithWord(text, at, "true");
        if (!complete && !endsWithWord(text, at, "false"))
            return std::nullopt;
        at = lastNonSpace(text, at - (complete ? 4 : 5));
        if (at < 0 || text[at] != ':')
            return std::nullopt;
        at = lastNonSpace(text, at - 1);
        constexpr std::string_view kComplete = "\"chosenComplete\"";
        if (!endsWithWord(text, at, kComplete))
            return std::nullopt;
        at = lastNonSpace(text, at - qsizetype(kComplete.size()));
        if (at < 0 || text[at] != ',')
            return std::nullopt;
        at = lastNonSpace(text, at - 1);
        record.complete = complete;
    }
    if (at < 0 || text[at] != '}')
        return std::nullopt;
    // The record's opening brace: back over its names, each in quotes, and
    // the lists between them, counting the names.
    const qsizetype close = at;
    qsizetype names = 0;
    for (--at; at >= 0 && text[at] != '{';) {
        if (text[at] != '"') {
            --at;
            continue;
        }
        const void *opening = at > 0 ? memrchr(text, '"', size_t(at)) : nullptr;
        if (!opening)
            return std::nullopt;
        at = static_cast<const char *>(opening) - text - 1;
        ++names;
    }
    if (at < 0)
        return std::nullopt;
    const qsizetype open = at;
    at = lastNonSpace(text, open - 1);
    if (at < 0 || text[at] != ':')
        return std::nullopt;
    at = lastNonSpace(text, at - 1);
    constexpr std::string_view kChosen = "\"chosen\"";
    if (!endsWithWord(text, at, kChosen))
        return std::nullopt;
    at = lastNonSpace(text, at - qsizetype(kChosen.size()));
    if (at < 0 || text[at] != ',' || names > kMaxChosenFields)
        return std::nullopt;
    record.before = at;
    record.open = open;
    record.close = close;
    record.names = names;
    return record;
}

bool readChosenAtEnd(QByteArrayView text, const ChosenAtEnd &place, tune::Tune &tune)
{
    QHash<QString, QSet<qint32>> record;
    record.reserve(place.names);
    ChosenEntriesReader reader(text.data(), place.open, place.close, tune.fields);
    const bool read = reader.readInto(record);
    tune.chosen = std::move(record);
    if (!read)
        return false;
    tune.chosen.setReadOrder(reader.takeOrder());
    tune.chosenComplete = place.complete.value_or(true);
    return true;
}

MarksAtEnd marksAtEnd(QByteArrayView view, const ChosenAtEnd &place)
{
    MarksAtEnd marks;
    marks.before = place.before;
    const std::optional<MemberBefore> from = objectMemberBefore(view.data(), place.before, {"chosenFrom", "sentNotBurned"});
    if (!from)
        return marks;
    // "chosenFrom" is written after "sentNotBurned".
    std::optional<MemberBefore> sent = from;
    if (from->key == 0) {
        marks.before = from->before;
        marks.fromOpen = from->open;
        marks.fromClose = from->close;
        marks.fromNames = from->names;
        sent = objectMemberBefore(view.data(), from->before, {"sentNotBurned"});
    }
    if (sent) {
        marks.before = sent->before;
        marks.sentOpen = sent->open;
        marks.sentClose = sent->close;
        marks.sentNames = sent->names;
    }
    return marks;
}

bool readMarksAtEnd(QByteArrayView text, const MarksAtEnd &marks, tune::Tune &tune)
{
    QHash<QString, QSet<qint32>> sent;
    QHash<QString, QHash<qint32, double>> from;
    sent.reserve(std::min(marks.sentNames, kMaxChosenFields));
    from.reserve(std::min(marks.fromNames, kMaxChosenFields));
    MarksReader sentReader(text.data(), marks.sentOpen, marks.sentClose, tune.fields);
    MarksReader fromReader(text.data(), marks.fromOpen, marks.fromClose, tune.fields);
    const bool read = (marks.sentOpen < 0 || sentReader.readSent(sent))
                      && (marks.fromOpen < 0 || fromReader.readFrom(from));
    if (!read)
        return false;
    if (marks.sentOpen >= 0) {
        tune.sentNotBurned = std::move(sent);
        tune.sentNotBurned.setReadOrder(sentReader.takeOrder());
    }
    if (marks.fromOpen >= 0) {
        tune.chosenFrom = std::move(from);
        tune.chosenFrom.setReadOrder(fromReader.takeOrder());
    }
    return true;
}

QHash<qint32, double> SameNumbers::shared(QHash<qint32, double> held)
{
    if (held.size() != 1)
        return held;
    const auto key = std::make_pair(held.cbegin().key(), std::bit_cast<quint64>(held.cbegin().value()));
    if (const auto at = m_made.constFind(key); at != m_made.cend())
        return at.value();
    if (m_made.size() < kMostKept)
        m_made.insert(key, held);
    return held;
}

QHash<qint32, double> SameNumbers::one(qint32 index, double number)
{
    const auto key = std::make_pair(index, std::bit_cast<quint64>(number));
    if (const auto at = m_made.constFind(key); at != m_made.cend())
        return at.value();
    QHash<qint32, double> held{{index, number}};
    if (m_made.size() < kMostKept)
        m_made.insert(key, held);
    return held;
}

namespace {

// An entry of the record that a field of the definition's pages names, and
// the element count of the first such field.
struct Placed {
    const QSet<qint32> *entry;
    const QString *name;
    qint64 elements;
};

// The entries of a record met so far, known by where they lie: a table of
// their places, open addressing, at most half full.
class EntriesMet
{
public:
    explicit EntriesMet(qsizetype most)
        : m_slots(std::bit_ceil(2 * size_t(most) + 2), nullptr), m_mask(m_slots.size() - 1)
    {
    }

    // False where the entry was met before.
    bool meet(const void *entry)
    {
        for (size_t at = slotOf(entry);; at = (at + 1) & m_mask) {
            if (m_slots[at] == entry)
                return false;
            if (!m_slots[at]) {
                m_slots[at] = entry;
                return true;
            }
        }
    }

    bool met(const void *entry) const
    {
        for (size_t at = slotOf(entry);; at = (at + 1) & m_mask) {
            if (m_slots[at] == entry)
                return true;
            if (!m_slots[at])
                return false;
        }
    }

private:
    size_t slotOf(const void *entry) const
    {
        return size_t((quintptr(entry) >> 3) * 0x9E3779B97F4A7C15ULL >> 20) & m_mask;
    }

    std::vector<const void *> m_slots;
    size_t m_mask = 0;
};

// The record is its own index: each field of the definition's pages is
// looked up in it, in the definition's order, so that a name the
// definition gives twice counts its first field alone. The entries are
// known by where they lie, so the record must not change while the list
// and `met` are used.
std::vector<Placed> placedEntries(const QHash<QString, QSet<qint32>> &record, const ini::IniFile &definition,
                                  EntriesMet &met)
{
    std::vector<Placed> placed;
    placed.reserve(size_t(record.size()));
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable)
                continue;
            const auto at = record.constFind(field.Name);
            if (at == record.cend() || !met.meet(&at.value()))
                continue;
            placed.push_back({&at.value(), &at.key(),
                              field.Type == ini::IniFieldKind::Array ? tune::arrayElementCount(field).value_or(0) : 1});
        }
    }
    return placed;
}

} // namespace

QString dropChoicesOfNothing(tune::Tune &tune, const ini::IniFile &definition)
{
    // An empty record names nothing to check.
    if (tune.chosen.isEmpty())
        return {};
    const auto &record = tune.chosen;
    EntriesMet met(record.size());
    const std::vector<Placed> placed = placedEntries(record, definition, met);
    QStringList gone;
    if (qsizetype(placed.size()) != record.size()) {
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            if (!met.met(&it.value()))
                gone.append(it.key());
        }
    }
    QList<std::pair<QString, qint64>> past;
    for (const Placed &entry : placed) {
        const qint64 count = entry.elements;
        // The entry of a field of one value, or of a table's first cell, at a glance.
        if (count >= 1 && entry.entry->size() == 1 && entry.entry->contains(0))
            continue;
        if (std::any_of(entry.entry->begin(), entry.entry->end(), [&](qint32 index) { return index >= count; }))
            past.append({*entry.name, count});
    }
    // From here the record changes.
    QStringList dropped = gone;
    for (const QString &name : std::as_const(gone))
        tune.chosen.remove(name);
    for (const auto &entry : std::as_const(past)) {
        const qint64 count = entry.second;
        QSet<qint32> *elements = tune.chosen.edit(entry.first);
        const qsizetype before = elements->size();
        elements->removeIf([&](qint32 index) { return index >= count; });
        dropped.append(
            QStringLiteral("%1 (%2 element(s) past its end)").arg(entry.first).arg(before - elements->size()));
        if (elements->isEmpty())
            tune.chosen.remove(entry.first);
    }
    std::sort(dropped.begin(), dropped.end());
    return dropped.isEmpty() ? QString()
                             : QStringLiteral("%1 name nothing the definition's pages hold and were left out")
                                   .arg(namedFew(dropped));
}

bool sameElementBytes(const ini::IniField &field, qint32 index, const QByteArray &a, const QByteArray &b,
                      const tune::TuneCodec &codec, bool bigEndian)
{
    const qint64 size = codec.elementSize(field);
    const qint64 position = field.Type == ini::IniFieldKind::Array ? field.Offset + qint64(index) * size
                                                                    : qint64(field.Offset);
    if (size < 1 || position < 0 || position + size > a.size() || position + size > b.size())
        return false;
    if (field.Type != ini::IniFieldKind::Bits)
        return std::equal(a.constBegin() + position, a.constBegin() + position + size, b.constBegin() + position);
    const auto bits = [&](const QByteArray &image) {
        const auto raw = quint64(qint64(codec.readRawValue(image, field.Offset, field.DataType, bigEndian)));
        const int width = std::clamp(field.BitEnd - field.BitStart + 1, 1, 63);
        return (raw >> std::clamp(field.BitStart, 0, 63)) & ((quint64(1) << width) - 1);
    };
    return bits(a) == bits(b);
}

void copyElementBytes(const ini::IniField &field, qint32 index, const QByteArray &from, QByteArray &to,
                      const tune::TuneCodec &codec, bool bigEndian)
{
    const qint64 size = codec.elementSize(field);
    const qint64 first = field.Type == ini::IniFieldKind::Array ? field.Offset + qint64(index) * size
                                                                 : qint64(field.Offset);
    if (size < 1 || first < 0 || first + size > from.size() || first + size > to.size())
        return;
    if (field.Type != ini::IniFieldKind::Bits) {
        to.replace(qsizetype(first), qsizetype(size), from.mid(qsizetype(first), qsizetype(size)));
        return;
    }
    const int width = std::clamp(field.BitEnd - field.BitStart + 1, 1, 63);
    const quint64 mask = ((quint64(1) << width) - 1) << std::clamp(field.BitStart, 0, 63);
    for (qint64 k = 0; k < size && k < 8; ++k) {
        const int shift = int(8 * (bigEndian ? size - 1 - k : k));
        const auto bits = quint8(shift < 64 ? (mask >> shift) & 0xFF : 0);
        const qsizetype at = qsizetype(first + k);
        to[at] = char((quint8(to.at(at)) & ~bits) | (quint8(from.at(at)) & bits));
    }
}

tune::PageImages chosenBytesOver(const tune::Tune &now, const tune::PageImages &own, const tune::PageImages &ecu,
                                 const ini::IniFile &definition)
{
    tune::PageImages over = ecu;
    if (now.chosen.isEmpty())
        return over;
    const tune::TuneCodec codec;
    const bool bigEndian = tune::isBigEndian(definition);
    for (const auto &[number, page] : definition.Pages) {
        const auto to = over.find(number);
        const auto from = own.constFind(number);
        if (to == over.end() || from == own.constEnd())
            continue;
        for (const ini::IniField &field : page.Fields) {
            const auto chosen = now.chosen.constFind(field.Name);
            if (field.IsPcVariable || chosen == now.chosen.cend())
                continue;
            for (const qint32 index : *chosen)
                copyElementBytes(field, index, *from, *to, codec, bigEndian);
        }
    }
    return over;
}

QStringList heldTheEcuHoldsOtherwise(const tune::Tune &local, const tune::Tune &remote,
                                     const ini::IniFile *definition, tableops::GridOrientation drawn)
{
    const auto element = [](const tune::TuneValue &value, qint32 index) -> std::optional<double> {
        if (value.arrayValues && index < value.arrayValues->size())
            return value.arrayValues->at(index);
        if (value.scalarValue && index == 0)
            return *value.scalarValue;
        if (value.bitsRawValue && index == 0)
            return double(*value.bitsRawValue);
        return std::nullopt;
    };
    const auto text = [](double number) { return QString::number(number, 'g', 10); };
    const std::optional<tune::CellNames> names =
        definition ? std::optional<tune::CellNames>(std::in_place, *definition, local, drawn,
                                                    tune::ComparedSide{&remote.fields})
                   : std::nullopt;
    QStringList held;
    for (const tune::HeldAtOpen &entry : local.heldAtOpen) {
        const tune::TuneValue *mine = local.fields.find(entry.field);
        const tune::TuneValue *theirs = remote.fields.find(entry.field);
        const std::optional<double> number = mine ? element(*mine, entry.index) : std::nullopt;
        const std::optional<double> ecu = theirs ? element(*theirs, entry.index) : std::nullopt;
        if (!number || *number != entry.heldValue || (ecu && *ecu == *number))
            continue;
        const QString name = !mine->arrayValues ? entry.field
                             : names            ? names->of(entry.field, entry.index)
                                                : tune::elementName(entry.field, entry.index, mine->cols.value_or(0),
                                                                    mine->rows.value_or(1));
        held.append(QStringLiteral("%1 (the file holds %2, held at %3%4)")
                        .arg(name, text(entry.fileValue), text(entry.heldValue),
                             ecu ? QStringLiteral(", the ECU holds %1").arg(text(*ecu)) : QString()));
    }
    return held;
}

} // namespace vl::project
