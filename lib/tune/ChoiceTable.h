#pragma once

// A table of the record of choices (Tune::chosen and its marks), by field
// name, that knows which of its names may have changed: every way to
// change it names what it changes, and a change of the table whole (a
// copy, a clear, an assignment) gives it a stamp no table had before. A
// writer that kept the stamp and the count of names changed at its last
// write knows, where the stamp is the same, that only the names changed
// since may read otherwise, and writes those alone anew.
//
// A name is counted changed when it is asked for in a way that changes it
// (edit of a name held, operator[], insert, remove, erase), whether or not
// it changes then; a reference so taken is used before the next write.
// A lookup, const or not, changes nothing and counts nothing.

#include <QHash>
#include <QString>

#include <atomic>
#include <utility>
#include <vector>

namespace vl::tune {

template <typename Value>
class ChoiceTable
{
public:
    using Table = QHash<QString, Value>;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;
    using key_type = QString;
    using mapped_type = Value;

    ChoiceTable() = default;
    ChoiceTable(const ChoiceTable &other) : m_table(other.m_table) {}
    ChoiceTable(ChoiceTable &&other) noexcept : m_table(std::move(other.m_table))
    {
        takeReadOrderOf(other);
        other.wholeChanged();
    }
    explicit ChoiceTable(Table table) : m_table(std::move(table)) {}
    ChoiceTable &operator=(const ChoiceTable &other)
    {
        if (this != &other) {
            m_table = other.m_table;
            wholeChanged();
        }
        return *this;
    }
    ChoiceTable &operator=(ChoiceTable &&other) noexcept
    {
        if (this != &other) {
            m_table = std::move(other.m_table);
            wholeChanged();
            takeReadOrderOf(other);
            other.wholeChanged();
        }
        return *this;
    }
    ChoiceTable &operator=(const Table &table)
    {
        m_table = table;
        wholeChanged();
        return *this;
    }
    ChoiceTable &operator=(Table &&table)
    {
        m_table = std::move(table);
        wholeChanged();
        return *this;
    }

    // Reading.
    const Table &table() const { return m_table; }
    operator const Table &() const { return m_table; }
    qsizetype size() const { return m_table.size(); }
    qsizetype count() const { return m_table.size(); }
    bool isEmpty() const { return m_table.isEmpty(); }
    bool contains(const QString &key) const { return m_table.contains(key); }
    Value value(const QString &key) const { return m_table.value(key); }
    Value value(const QString &key, const Value &otherwise) const { return m_table.value(key, otherwise); }
    const_iterator constFind(const QString &key) const { return m_table.constFind(key); }
    const_iterator find(const QString &key) const { return m_table.constFind(key); }
    const_iterator cbegin() const { return m_table.cbegin(); }
    const_iterator cend() const { return m_table.cend(); }
    const_iterator constBegin() const { return m_table.constBegin(); }
    const_iterator constEnd() const { return m_table.constEnd(); }
    const_iterator begin() const { return m_table.cbegin(); }
    const_iterator end() const { return m_table.cend(); }
    QList<QString> keys() const { return m_table.keys(); }

    // Changing: each names what it may change.
    // The value of a name held, to be changed; null where none is held.
    Value *edit(const QString &key)
    {
        const iterator at = m_table.find(key);
        if (at == m_table.end())
            return nullptr;
        touch(key);
        return &at.value();
    }
    Value &operator[](const QString &key)
    {
        touch(key);
        return m_table[key];
    }
    iterator insert(const QString &key, const Value &value)
    {
        touch(key);
        return m_table.insert(key, value);
    }
    bool remove(const QString &key)
    {
        touch(key);
        return m_table.remove(key);
    }
    iterator erase(const_iterator at)
    {
        touch(at.key());
        return m_table.erase(at);
    }
    void clear()
    {
        m_table.clear();
        wholeChanged();
    }
    void reserve(qsizetype size) { m_table.reserve(size); }
    void detach() { m_table.detach(); }

    // What a writer keeps of the table to know what changed since.
    quint64 stamp() const { return m_stamp; }
    // The names changed since the stamp was given, in the order they were
    // changed; a name changed twice in a row is listed once.
    const std::vector<QString> &changed() const { return m_changed; }
    // How many changes were made since the stamp was given, each counted,
    // listed or not: where it grew by more than changed() did, the last
    // name listed before changed again.
    quint64 changes() const { return m_changes; }

    // The names in the order a reader met them, where it made the table
    // whole from them: a writer that puts the names in order starts from
    // it, once. Kept until the table next changes, and then dropped.
    void setReadOrder(std::vector<QString> names)
    {
        m_readOrder = std::move(names);
        m_readStamp = m_stamp;
    }
    // Empty where none is kept, or the table changed since.
    const std::vector<QString> &readOrder() const
    {
        static const std::vector<QString> none;
        if (m_readStamp != m_stamp || m_changes != 0 || qsizetype(m_readOrder.size()) != m_table.size())
            return none;
        return m_readOrder;
    }

    friend bool operator==(const ChoiceTable &a, const ChoiceTable &b) { return a.m_table == b.m_table; }
    friend bool operator==(const ChoiceTable &a, const Table &b) { return a.m_table == b; }

private:
    // Past so many names changed, the table counts as changed whole, so
    // that the names it holds stay few.
    static constexpr size_t kMostChanged = 64;

    static quint64 freshStamp()
    {
        static std::atomic<quint64> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    void takeReadOrderOf(ChoiceTable &other)
    {
        if (other.m_readStamp == other.m_stamp && other.m_changes == 0)
            setReadOrder(std::exchange(other.m_readOrder, {}));
    }
    void touch(const QString &key)
    {
        if (!m_readOrder.empty())
            m_readOrder = {};
        ++m_changes;
        // A step changes its name a few times over: listed once.
        if (!m_changed.empty() && m_changed.back() == key)
            return;
        if (m_changed.size() >= kMostChanged)
            wholeChanged();
        else
            m_changed.push_back(key);
    }
    void wholeChanged()
    {
        m_stamp = freshStamp();
        m_changed.clear();
        m_changes = 0;
        m_readOrder = {};
    }

    Table m_table;
    quint64 m_stamp = freshStamp();
    std::vector<QString> m_changed;
    quint64 m_changes = 0;
    std::vector<QString> m_readOrder;
    quint64 m_readStamp = 0;
};

} // namespace vl::tune
