#pragma once

// The option labels of a field: a read-only list that every copy shares.
// Generated definitions give the same long list (65,536 labels of a 16-bit
// address, say) to many fields; those fields hold one list, and copying a
// field, or the whole definition, copies no label. Nothing changes a list
// once it is built: a field that needs other labels gets a list of its own
// from IniOptionListBuilder. Lists may be read from several threads.

#include <QHash>
#include <QString>
#include <QStringView>

#include <limits>
#include <memory>
#include <vector>

namespace vl::ini {

// One option label of a bits field.
struct IniBitValue {
    qint32 OptionValue = 0;
    QString OptionText;

    friend bool operator==(const IniBitValue &, const IniBitValue &) = default;
};

class IniOptionList
{
public:
    using value_type = IniBitValue;
    using size_type = size_t;
    using const_iterator = std::vector<IniBitValue>::const_iterator;
    using iterator = const_iterator;

    IniOptionList() = default;

    size_t size() const { return m_data ? m_data->values.size() : 0; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return values().begin(); }
    const_iterator end() const { return values().end(); }
    const IniBitValue &operator[](size_t position) const { return values()[position]; }

    // Where the label that position gave to that option value stands;
    // -1 when no label was given that value by position.
    qsizetype positionOf(qint32 optionValue) const;

    // The highest option value of the list; below every value when empty.
    qint32 highestValue() const;

    // True when both hold the very same list, not merely equal labels.
    bool sharesWith(const IniOptionList &other) const { return m_data == other.m_data; }

private:
    friend class IniOptionListBuilder;
    struct Data {
        std::vector<IniBitValue> values;
        // Option value -> position of the labels given by position. Left
        // empty while every label is given by position in order, when a
        // label's value is its position.
        QHash<qint32, qsizetype> positions;
        bool inOrder = true;
        qint32 highest = std::numeric_limits<qint32>::min();
    };

    const std::vector<IniBitValue> &values() const;

    std::shared_ptr<const Data> m_data;
};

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
    // appends them at once.
    void setPositionalRun(qint32 firstValue, QStringView label, qsizetype count);

    // The same for a text already made: it is shared, not copied.
    void addExplicit(qint32 optionValue, const QString &label);
    void setPositional(qint32 optionValue, const QString &label);

    qsizetype count() const { return qsizetype(m_data->values.size()); }

    // The finished list; the builder is empty afterwards.
    IniOptionList build();

private:
    QString textOf(QStringView label) const;
    void append(qint32 optionValue, const QString &label, bool positional);
    void leaveOrder();

    std::shared_ptr<IniOptionList::Data> m_data;
};

} // namespace vl::ini
