#include "ini/IniOptionList.h"

#include <algorithm>

namespace vl::ini {
namespace {

// Labels are short: comparing their code units directly is quicker than a
// general string comparison, which a list of 65,536 labels feels.
bool sameText(const QString &text, QStringView label)
{
    if (text.size() != label.size())
        return false;
    const char16_t *const a = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const b = label.utf16();
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

const std::vector<IniBitValue> &IniOptionList::values() const
{
    static const std::vector<IniBitValue> none;
    return m_data ? m_data->values : none;
}

qsizetype IniOptionList::positionOf(qint32 optionValue) const
{
    if (!m_data)
        return -1;
    if (m_data->inOrder)
        return optionValue >= 0 && size_t(optionValue) < m_data->values.size() ? qsizetype(optionValue) : -1;
    return m_data->positions.value(optionValue, -1);
}

qint32 IniOptionList::highestValue() const
{
    return m_data ? m_data->highest : std::numeric_limits<qint32>::min();
}

IniOptionListBuilder::IniOptionListBuilder()
    : m_data(std::make_shared<IniOptionList::Data>())
{
}

IniOptionListBuilder::IniOptionListBuilder(const IniOptionList &start)
    : m_data(start.m_data ? std::make_shared<IniOptionList::Data>(*start.m_data)
                          : std::make_shared<IniOptionList::Data>())
{
}

void IniOptionListBuilder::reserve(qsizetype count)
{
    m_data->values.reserve(m_data->values.size() + size_t(count));
    if (!m_data->inOrder)
        m_data->positions.reserve(m_data->positions.size() + count);
}

QString IniOptionListBuilder::textOf(QStringView label) const
{
    if (!m_data->values.empty() && sameText(m_data->values.back().OptionText, label))
        return m_data->values.back().OptionText;
    return label.toString();
}

// The positions of the labels so far, written out once the list leaves
// the order in which every value is its position.
void IniOptionListBuilder::leaveOrder()
{
    if (!m_data->inOrder)
        return;
    m_data->inOrder = false;
    m_data->positions.reserve(qsizetype(m_data->values.size()));
    for (size_t i = 0; i < m_data->values.size(); ++i)
        m_data->positions.insert(qint32(i), qsizetype(i));
}

void IniOptionListBuilder::append(qint32 optionValue, const QString &label, bool positional)
{
    const qsizetype position = qsizetype(m_data->values.size());
    if (m_data->inOrder && (!positional || optionValue != position))
        leaveOrder();
    if (positional && !m_data->inOrder)
        m_data->positions.insert(optionValue, position);
    m_data->values.push_back({optionValue, label});
    m_data->highest = std::max(m_data->highest, optionValue);
}

void IniOptionListBuilder::addExplicit(qint32 optionValue, QStringView label)
{
    append(optionValue, textOf(label), false);
}

void IniOptionListBuilder::addExplicit(qint32 optionValue, const QString &label)
{
    append(optionValue, label, false);
}

void IniOptionListBuilder::setPositional(qint32 optionValue, QStringView label)
{
    // The next label of a list in order (nearly every label) is appended
    // directly, sharing the text of an equal label before it.
    IniOptionList::Data &data = *m_data;
    std::vector<IniBitValue> &values = data.values;
    if (data.inOrder && size_t(optionValue) == values.size() && optionValue >= 0) {
        if (!values.empty() && sameText(values.back().OptionText, label))
            values.push_back({optionValue, values.back().OptionText});
        else
            values.push_back({optionValue, label.toString()});
        data.highest = std::max(data.highest, optionValue);
        return;
    }
    setPositional(optionValue, textOf(label));
}

void IniOptionListBuilder::setPositionalRun(qint32 firstValue, QStringView label, qsizetype count)
{
    if (count <= 0)
        return;
    IniOptionList::Data &data = *m_data;
    std::vector<IniBitValue> &values = data.values;
    if (data.inOrder && firstValue >= 0 && size_t(firstValue) == values.size() && !values.empty()
        && sameText(values.back().OptionText, label)) {
        IniBitValue next{firstValue, values.back().OptionText};
        for (qsizetype k = 0; k < count; ++k) {
            next.OptionValue = qint32(firstValue + k);
            values.push_back(next);
        }
        data.highest = std::max(data.highest, qint32(firstValue + count - 1));
        return;
    }
    for (qsizetype k = 0; k < count; ++k)
        setPositional(qint32(firstValue + k), label);
}

void IniOptionListBuilder::setPositional(qint32 optionValue, const QString &label)
{
    const qsizetype existing = m_data->inOrder
                                   ? (optionValue >= 0 && size_t(optionValue) < m_data->values.size() ? optionValue : -1)
                                   : m_data->positions.value(optionValue, -1);
    if (existing >= 0) {
        m_data->values[size_t(existing)].OptionText = label;
        return;
    }
    append(optionValue, label, true);
}

IniOptionList IniOptionListBuilder::build()
{
    IniOptionList list;
    if (!m_data->values.empty())
        list.m_data = std::move(m_data);
    m_data = std::make_shared<IniOptionList::Data>();
    return list;
}

} // namespace vl::ini
