#pragma once

// The option labels of a field: a read-only list that every copy shares.
// Generated definitions give the same long list (65,536 labels of a 16-bit
// address, say) to many fields; those fields hold one list, and copying a
// field, or the whole definition, copies no label. Nothing changes a list
// once it is built: a field that needs other labels gets a list of its own
// from IniOptionListBuilder. Lists may be read from several threads.
//
// A list keeps each stretch of one label given to consecutive values (the
// tens of thousands of "INVALID" that fill the unused addresses of such a
// list) as one entry, so such a stretch costs no memory per label. Reading
// the list gives every label on its own, as IniBitLabel: its value and a
// reference to its text, which lives as long as the list.

#include <QHash>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace vl::ini {

// One option label of a bits field, as a value of its own.
struct IniBitValue {
    qint32 OptionValue = 0;
    QString OptionText;

    friend bool operator==(const IniBitValue &, const IniBitValue &) = default;
};

// One option label as a list gives it: the text stays in the list.
struct IniBitLabel {
    qint32 OptionValue = 0;
    const QString &OptionText;

    IniBitValue toValue() const { return {OptionValue, OptionText}; }
};

class IniOptionList
{
    struct Data;

public:
    // Labels of one text given to consecutive values: count values from
    // firstValue, one after the other in the list.
    struct Span {
        qint32 firstValue = 0;
        qint32 count = 1;

        bool holds(qint32 value) const { return value >= firstValue && value - firstValue < count; }
    };
    using Spans = std::vector<Span>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = IniBitValue;
        using difference_type = std::ptrdiff_t;
        using reference = IniBitLabel;

        // What -> reaches through: the label the iterator stands on.
        struct pointer {
            IniBitLabel label;
            const IniBitLabel *operator->() const { return &label; }
        };

        const_iterator() = default;

        IniBitLabel operator*() const;
        pointer operator->() const { return {**this}; }
        IniBitLabel operator[](difference_type n) const { return *(*this + n); }

        const_iterator &operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator &operator--();
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --*this;
            return before;
        }
        const_iterator &operator+=(difference_type n);
        const_iterator &operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b)
        {
            return difference_type(a.m_position) - difference_type(b.m_position);
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_position == b.m_position; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_position <=> b.m_position; }

    private:
        friend class IniOptionList;
        const_iterator(const Data *data, size_t position);

        const Data *m_data = nullptr;
        size_t m_position = 0; // of the label in the list
        size_t m_run = 0;      // the stretch that holds it
    };

    using value_type = IniBitValue;
    using size_type = size_t;
    using iterator = const_iterator;

    IniOptionList() = default;

    size_t size() const;
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return {m_data.get(), 0}; }
    const_iterator end() const { return {m_data.get(), size()}; }
    IniBitLabel operator[](size_t position) const;

    // Where the label that position gave to that option value stands;
    // -1 when no label was given that value by position.
    qsizetype positionOf(qint32 optionValue) const;

    // The highest option value of the list; below every value when empty.
    qint32 highestValue() const;

    // True when both hold the very same list, not merely equal labels.
    bool sharesWith(const IniOptionList &other) const { return m_data == other.m_data; }

    // The text of the first label given that option value, in list order;
    // null when no label is.
    const QString *labelOf(qint32 optionValue) const;

    // The labels whose text, trimmed, is the given text without regard to
    // case (a label written in a file names its option so), in list order;
    // null when none is. `key` is labelKey() of the text looked for.
    const Spans *labelled(const QString &key) const;
    static QString labelKey(QStringView text);

    // The labels whose trimmed text reads as that number ("3.0" for 3), in
    // list order; null when none does.
    const Spans *numbered(double number) const;

private:
    friend class IniOptionListBuilder;

    // count labels of one text, in the list one after the other, whose
    // values count up from firstValue. Only a list in order, where every
    // label's value is its position, has stretches of more than one label;
    // in any other list each label is a stretch of its own.
    struct Run {
        qint32 firstValue = 0;
        qint32 count = 1;
        QString text;
    };
    // Lookups by text, number and value, made the first time one is asked
    // for: a list is read by label far less often than it is parsed.
    struct Lookups {
        QHash<QString, Spans> byText;
        QHash<double, Spans> byNumber;
        QHash<qint32, qsizetype> firstPosition; // of a value, in a list out of order
    };
    class LazyLookups
    {
    public:
        LazyLookups() = default;
        // A copy is a list of its own, to be changed: it makes its own.
        LazyLookups(const LazyLookups &) {}
        LazyLookups &operator=(const LazyLookups &) = delete;

        const Lookups &of(const Data &data) const;

    private:
        mutable std::once_flag m_made;
        mutable Lookups m_lookups;
    };
    struct Data {
        std::vector<Run> runs;
        size_t size = 0;
        // Option value -> position of the labels given by position. Left
        // empty while every label is given by position in order, when a
        // label's value is its position.
        QHash<qint32, qsizetype> positions;
        bool inOrder = true;
        qint32 highest = std::numeric_limits<qint32>::min();
        LazyLookups lookups;

        // The stretch that holds the label at that position, and where
        // that stretch begins.
        size_t runAt(size_t position) const;
        size_t startOf(size_t run) const { return inOrder ? size_t(runs[run].firstValue) : run; }
    };

    std::shared_ptr<const Data> m_data;
};

// Reading a list label by label is what every lookup of a label does: the
// two steps are inline.
inline IniBitLabel IniOptionList::const_iterator::operator*() const
{
    const Run &run = m_data->runs[m_run];
    return {qint32(run.firstValue + qint32(m_position - m_data->startOf(m_run))), run.text};
}

inline IniOptionList::const_iterator &IniOptionList::const_iterator::operator++()
{
    ++m_position;
    if (m_position < m_data->size && m_position >= m_data->startOf(m_run) + size_t(m_data->runs[m_run].count))
        ++m_run;
    return *this;
}

// Builds a list label by label. Consecutive equal labels (the long runs of
// "INVALID" in generated lists) share one text.
class IniOptionListBuilder
{
public:
    IniOptionListBuilder();
    // Starts from the labels of a list, to build a changed copy of it.
    explicit IniOptionListBuilder(const IniOptionList &start);

    // Room for that many more labels.
    void reserve(qsizetype count);

    // A label given with its value ("7 = label"): appended, never indexed.
    void addExplicit(qint32 optionValue, QStringView label);

    // A label by position: replaces the label of a value already given by
    // position, otherwise appends it and indexes it.
    void setPositional(qint32 optionValue, QStringView label);

    // The same as count calls setPositional(firstValue + k, label), k
    // counting from 0; a list in order whose last label is that text
    // takes them in at once.
    void setPositionalRun(qint32 firstValue, QStringView label, qsizetype count);

    // The same for a text already made: it is shared, not copied.
    void addExplicit(qint32 optionValue, const QString &label);
    void setPositional(qint32 optionValue, const QString &label);

    qsizetype count() const { return qsizetype(m_data->size); }

    // The finished list; the builder is empty afterwards.
    IniOptionList build();

private:
    QString textOf(QStringView label) const;
    void append(qint32 optionValue, const QString &label, bool positional);
    void replaceAt(size_t position, const QString &label);
    void extendLastRun(qsizetype count);
    void appendNewRun(qint32 optionValue, const QString &label);
    void leaveOrder();

    std::shared_ptr<IniOptionList::Data> m_data;
};

} // namespace vl::ini
