#pragma once

// The insertion-ordered map that holds every named collection of a
// definition (and the tune's fields): a vector of key and value entries in
// first-insertion order plus a hash from key to entry position. Keys compare
// exactly; iteration always follows entry order.

#include <QHash>
#include <QList>

#include <utility>
#include <vector>

namespace vl::ini {

template <typename Key, typename Value>
class OrderedMap
{
public:
    using Entry = std::pair<Key, Value>;
    using Entries = std::vector<Entry>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;

    // Pointer to the value under the key, or null when absent.
    Value *find(const Key &key)
    {
        const qsizetype position = indexOf(key);
        return position < 0 ? nullptr : &m_entries[size_t(position)].second;
    }
    const Value *find(const Key &key) const
    {
        const qsizetype position = indexOf(key);
        return position < 0 ? nullptr : &m_entries[size_t(position)].second;
    }

    bool contains(const Key &key) const { return m_index.contains(key); }

    // Position of the key's entry, or -1.
    qsizetype indexOf(const Key &key) const { return m_index.value(key, -1); }

    // The value under the key; an absent key is appended with a
    // default-constructed value.
    Value &findOrInsert(const Key &key)
    {
        const qsizetype position = indexOf(key);
        if (position >= 0)
            return m_entries[size_t(position)].second;
        return append(key, Value{});
    }
    Value &operator[](const Key &key) { return findOrInsert(key); }

    // A present key takes the new value in place; an absent one is appended.
    Value &insertOrAssign(const Key &key, Value value)
    {
        // One hash lookup: the index slot is made for an absent key.
        const qsizetype before = m_index.size();
        qsizetype &position = m_index[key];
        if (m_index.size() == before) {
            Value &slot = m_entries[size_t(position)].second;
            slot = std::move(value);
            return slot;
        }
        position = size();
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }

    // Removes the key's entry; the others keep their order and the index is
    // rebuilt. False when the key was absent.
    bool remove(const Key &key)
    {
        const qsizetype position = indexOf(key);
        if (position < 0)
            return false;
        m_entries.erase(m_entries.begin() + position);
        rebuildIndex();
        return true;
    }

    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    void reserve(qsizetype count)
    {
        m_entries.reserve(size_t(count));
        m_index.reserve(count);
    }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Entry at a position (0 .. size-1). The key must not be changed.
    Entry &at(qsizetype position) { return m_entries[size_t(position)]; }
    const Entry &at(qsizetype position) const { return m_entries[size_t(position)]; }

    // Entries in order; keys reached through these must not be changed.
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    const Entries &entries() const { return m_entries; }

    QList<Key> keys() const
    {
        QList<Key> result;
        result.reserve(size());
        for (const auto &entry : m_entries)
            result.append(entry.first);
        return result;
    }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b) { return a.m_entries == b.m_entries; }

private:
    Value &append(const Key &key, Value value)
    {
        m_index.insert(key, size());
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }

    void rebuildIndex()
    {
        m_index.clear();
        m_index.reserve(size());
        for (qsizetype position = 0; position < size(); ++position)
            m_index.insert(m_entries[size_t(position)].first, position);
    }

    Entries m_entries;
    QHash<Key, qsizetype> m_index;
};

} // namespace vl::ini
