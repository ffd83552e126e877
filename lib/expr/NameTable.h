#pragma once

// A table of names for what one evaluation learns about them. An
// evaluation reads few names, so they are kept side by side and searched
// in turn; past a handful a hash finds them. Clearing keeps the room it
// had, so an evaluator that clears its tables every evaluation allocates
// nothing for the names side by side once it has run, and the hash of many
// is not grown again step by step.

#include <QHash>
#include <QString>
#include <QVarLengthArray>

#include <utility>

namespace vl::expr {

template <typename Value>
class NameTable
{
public:
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The value of the name, null when the table has none.
    const Value *find(const QString &name) const
    {
        const qsizetype at = indexOf(name);
        return at < 0 ? nullptr : &m_entries[at].second;
    }

    bool contains(const QString &name) const { return indexOf(name) >= 0; }

    // Sets the value of the name, adding it when the table has none.
    void insert(const QString &name, Value value)
    {
        if (const qsizetype at = indexOf(name); at >= 0) {
            m_entries[at].second = std::move(value);
            return;
        }
        m_entries.append({name, std::move(value)});
        if (!m_index.isEmpty()) {
            m_index.insert(name, m_entries.size() - 1);
        } else if (m_entries.size() > kSearchedInTurn) {
            for (qsizetype i = 0; i < m_entries.size(); ++i)
                m_index.insert(m_entries[i].first, i);
        }
    }

    void remove(const QString &name)
    {
        const qsizetype at = indexOf(name);
        if (at < 0)
            return;
        const qsizetype last = m_entries.size() - 1;
        if (at != last)
            m_entries[at] = std::move(m_entries[last]);
        m_entries.removeLast();
        if (m_index.isEmpty())
            return;
        if (m_entries.size() <= kSearchedInTurn) {
            m_index.clear();
            return;
        }
        m_index.remove(name);
        if (at != last)
            m_index.insert(m_entries[at].first, at);
    }

    void clear()
    {
        m_entries.clear();
        if (m_index.isEmpty())
            return;
        const qsizetype held = m_index.size();
        m_index.clear();
        m_index.reserve(held);
    }

private:
    static constexpr qsizetype kSearchedInTurn = 8;

    qsizetype indexOf(const QString &name) const
    {
        if (!m_index.isEmpty())
            return m_index.value(name, -1);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const QString &held = m_entries[i].first;
            if (held.size() == name.size() && (held.constData() == name.constData() || held == name))
                return i;
        }
        return -1;
    }

    QVarLengthArray<std::pair<QString, Value>, kSearchedInTurn> m_entries;
    // Where each name is, once there are more than kSearchedInTurn.
    QHash<QString, qsizetype> m_index;
};

} // namespace vl::expr
