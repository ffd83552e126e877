/*
 * Stores the labels of option values compactly and finds them by position, value, text or number.
 * While each value equals its position, equal neighbouring labels share one run; the first label
 * that breaks this order makes the builder split everything into single-label runs with a map from
 * value to position. The builder alone changes the data, and build() hands it over to a list,
 * which reads it. Tables for searching by label are made on the first search that needs them.
 */
#include "ini/IniOptionList.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>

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

// Lists of distinct labels have a stretch per label, but a list given
// 65,536 labels is mostly a few long stretches: room is made for no more
// stretches than this ahead of them.
constexpr qsizetype kMostReservedRuns = 4096;

} // namespace

// In order, a run's first value is also its first position, so the run sought is the one before
// the first that starts later. With runs starting at 0, 5 and 6, position 5 finds index 2 and
// returns 1. The position must lie inside the list.
size_t IniOptionList::Data::runAt(size_t position) const
{
    if (!inOrder)
        return position;
    const auto after = std::upper_bound(runs.begin(), runs.end(), position,
                                        [](size_t p, const Run &run) { return p < size_t(run.firstValue); });
    return size_t(after - runs.begin()) - 1;
}

// An end iterator is placed on the last run, so that stepping back from it starts in the right
// run.
IniOptionList::const_iterator::const_iterator(const Data *data, size_t position)
    : m_data(data)
    , m_position(position)
    , m_run(!data || data->runs.empty() ? 0 : position < data->size ? data->runAt(position) : data->runs.size() - 1)
{
}

IniOptionList::const_iterator &IniOptionList::const_iterator::operator--()
{
    --m_position;
    // One step back can cross at most one run boundary, because every run holds at least one
    // label.
    if (m_position < m_data->startOf(m_run))
        --m_run;
    return *this;
}

// A jump may cross many runs, so the run is searched anew; a position at or past the end gets the
// last run, as in the constructor.
IniOptionList::const_iterator &IniOptionList::const_iterator::operator+=(difference_type n)
{
    m_position = size_t(difference_type(m_position) + n);
    if (m_data && !m_data->runs.empty())
        m_run = m_position < m_data->size ? m_data->runAt(m_position) : m_data->runs.size() - 1;
    return *this;
}

size_t IniOptionList::size() const
{
    return m_data ? m_data->size : 0;
}

IniBitLabel IniOptionList::operator[](size_t position) const
{
    return *const_iterator(m_data.get(), position);
}

// Out of order, the map knows only labels set by position. A value added explicitly gives -1 here
// although labelOf finds it.
qsizetype IniOptionList::positionOf(qint32 optionValue) const
{
    if (!m_data)
        return -1;
    if (m_data->inOrder)
        return optionValue >= 0 && size_t(optionValue) < m_data->size ? qsizetype(optionValue) : -1;
    return m_data->positions.value(optionValue, -1);
}

qint32 IniOptionList::highestValue() const
{
    return m_data ? m_data->highest : std::numeric_limits<qint32>::min();
}

// Trims and folds case. labelled() compares its key as given, so callers must pass one made by
// this function.
QString IniOptionList::labelKey(QStringView text)
{
    return text.trimmed().toString().toCaseFolded();
}

namespace {

// 0 and -0 are one number.
double numberKey(double number)
{
    // Adding 0.0 turns -0.0 into 0.0 and leaves other numbers as they are, so both zeros share one
    // key.
    return number + 0.0;
}

} // namespace

// The first caller builds the tables while concurrent callers wait. They are not built again, so
// the data must not change afterwards.
const IniOptionList::Lookups &IniOptionList::LazyLookups::of(const Data &data) const
{
    std::call_once(m_made, [&] {
        size_t position = 0;
        for (const Run &run : data.runs) {
            const qint32 count = data.inOrder ? run.count : 1;
            const Span span{run.firstValue, count};
            m_lookups.byText[labelKey(run.text)].push_back(span);
            double number = 0;
            // A label that reads as a number is also entered under its value, so "1" and "1.0"
            // meet under one key. NaN is left out because it equals nothing, itself included.
            if (tune::parseDouble(QStringView(run.text).trimmed(), number) && !std::isnan(number))
                m_lookups.byNumber[numberKey(number)].push_back(span);
            // The first label wins when a value occurs more than once. In order this table stays
            // empty, since the value is the position.
            if (!data.inOrder && !m_lookups.firstPosition.contains(run.firstValue))
                m_lookups.firstPosition.insert(run.firstValue, qsizetype(position));
            position += size_t(count);
        }
    });
    return m_lookups;
}

// The pointer refers to text inside the list's data and is valid only while that data lives.
const QString *IniOptionList::labelOf(qint32 optionValue) const
{
    if (!m_data)
        return nullptr;
    qsizetype position = -1;
    if (m_data->inOrder)
        position = optionValue >= 0 && size_t(optionValue) < m_data->size ? qsizetype(optionValue) : -1;
    else
        position = m_data->lookups.of(*m_data).firstPosition.value(optionValue, -1);
    return position < 0 ? nullptr : &m_data->runs[m_data->runAt(size_t(position))].text;
}

const IniOptionList::Spans *IniOptionList::labelled(const QString &key) const
{
    if (!m_data)
        return nullptr;
    const Lookups &lookups = m_data->lookups.of(*m_data);
    const auto found = lookups.byText.constFind(key);
    return found == lookups.byText.constEnd() ? nullptr : &*found;
}

const IniOptionList::Spans *IniOptionList::numbered(double number) const
{
    if (!m_data || std::isnan(number))
        return nullptr;
    const Lookups &lookups = m_data->lookups.of(*m_data);
    const auto found = lookups.byNumber.constFind(numberKey(number));
    return found == lookups.byNumber.constEnd() ? nullptr : &*found;
}

IniOptionListBuilder::IniOptionListBuilder()
    : m_data(std::make_shared<IniOptionList::Data>())
{
}

// Works on a copy of the data, so the list it starts from does not change.
IniOptionListBuilder::IniOptionListBuilder(const IniOptionList &start)
    : m_data(start.m_data ? std::make_shared<IniOptionList::Data>(*start.m_data)
                          : std::make_shared<IniOptionList::Data>())
{
}

void IniOptionListBuilder::reserve(qsizetype count)
{
    // Given 65,536 labels, this makes room for only 4096 more runs, while the map below, with an
    // entry per label, gets room for all.
    m_data->runs.reserve(m_data->runs.size() + size_t(std::min(count, kMostReservedRuns)));
    if (!m_data->inOrder)
        m_data->positions.reserve(qsizetype(m_data->size) + count);
}

// A label repeating the one before it returns that string, which shares its characters instead of
// allocating them again.
QString IniOptionListBuilder::textOf(QStringView label) const
{
    if (!m_data->runs.empty() && sameText(m_data->runs.back().text, label))
        return m_data->runs.back().text;
    return label.toString();
}

// The positions of the labels so far, written out once the list leaves
// the order in which every value is its position; from then on every
// label is a stretch of its own.
void IniOptionListBuilder::leaveOrder()
{
    IniOptionList::Data &data = *m_data;
    if (!data.inOrder)
        return;
    std::vector<IniOptionList::Run> single;
    single.reserve(data.size);
    for (const IniOptionList::Run &run : data.runs) {
        // A run of three labels from value 0 becomes three runs with values 0, 1 and 2. Each label
        // then has its own run, which lets runAt return the position unchanged.
        for (qint32 k = 0; k < run.count; ++k)
            single.push_back({run.firstValue + k, 1, run.text});
    }
    data.runs = std::move(single);
    data.inOrder = false;
    data.positions.reserve(qsizetype(data.size));
    for (size_t i = 0; i < data.size; ++i)
        data.positions.insert(qint32(i), qsizetype(i));
}

// An explicit value ends the order even when it happens to equal the next position. The order is
// left before the new position is entered, so that the map already holds the earlier labels.
void IniOptionListBuilder::append(qint32 optionValue, const QString &label, bool positional)
{
    IniOptionList::Data &data = *m_data;
    const qsizetype position = qsizetype(data.size);
    if (data.inOrder && (!positional || optionValue != position))
        leaveOrder();
    if (positional && !data.inOrder)
        data.positions.insert(optionValue, position);
    // In order, the label carries on the stretch before it when it is the
    // same text.
    if (data.inOrder && !data.runs.empty() && data.runs.back().text == label)
        extendLastRun(1);
    else
        appendNewRun(optionValue, label);
}

void IniOptionListBuilder::appendNewRun(qint32 optionValue, const QString &label)
{
    IniOptionList::Data &data = *m_data;
    data.runs.push_back({optionValue, 1, label});
    ++data.size;
    data.highest = std::max(data.highest, optionValue);
}

// count more labels of the last stretch's text, in a list in order, where
// the highest value is the last position.
void IniOptionListBuilder::extendLastRun(qsizetype count)
{
    IniOptionList::Data &data = *m_data;
    data.runs.back().count += qint32(count);
    data.size += size_t(count);
    data.highest = std::max(data.highest, qint32(data.size - 1));
}

// Gives the label at that position another text: in order, the stretch
// that holds it is cut round it.
void IniOptionListBuilder::replaceAt(size_t position, const QString &label)
{
    // Out of order every run has a count of 1, so the cutting below happens only in order.
    IniOptionList::Data &data = *m_data;
    const size_t index = data.runAt(position);
    IniOptionList::Run &run = data.runs[index];
    if (run.count == 1) {
        run.text = label;
        return;
    }
    const qint32 before = qint32(position - data.startOf(index));
    const qint32 after = run.count - before - 1;
    // A copy is needed because erasing the run invalidates the reference. Replacing position 6 in
    // a run of values 4 to 8 gives before 2 and after 2: pieces 4 to 5, 6, and 7 to 8. Empty
    // pieces are not stored.
    const IniOptionList::Run whole = run;
    std::vector<IniOptionList::Run> pieces;
    if (before > 0)
        pieces.push_back({whole.firstValue, before, whole.text});
    pieces.push_back({whole.firstValue + before, 1, label});
    if (after > 0)
        pieces.push_back({whole.firstValue + before + 1, after, whole.text});
    data.runs.erase(data.runs.begin() + qsizetype(index));
    data.runs.insert(data.runs.begin() + qsizetype(index), pieces.begin(), pieces.end());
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
    // The next label of a list in order (nearly every label) is taken in
    // directly: one that repeats the label before it (the filled end of a
    // generated list) only lengthens its stretch.
    const IniOptionList::Data &data = *m_data;
    if (data.inOrder && size_t(optionValue) == data.size && optionValue >= 0) {
        if (!data.runs.empty() && sameText(data.runs.back().text, label))
            extendLastRun(1);
        else
            appendNewRun(optionValue, label.toString());
        return;
    }
    // textOf returns a QString, so this calls the other overload and not itself.
    setPositional(optionValue, textOf(label));
}

void IniOptionListBuilder::setPositionalRun(qint32 firstValue, QStringView label, qsizetype count)
{
    if (count <= 0)
        return;
    IniOptionList::Data &data = *m_data;
    // The whole run is added in one step only if it continues the last label. The final test keeps
    // the values and the run's length within 32 bits: 5 labels from value 10 end at 14.
    if (data.inOrder && firstValue >= 0 && size_t(firstValue) == data.size && !data.runs.empty()
        && sameText(data.runs.back().text, label) && count <= std::numeric_limits<qint32>::max() - firstValue) {
        extendLastRun(count);
        return;
    }
    for (qsizetype k = 0; k < count; ++k)
        setPositional(qint32(firstValue + k), label);
}

void IniOptionListBuilder::setPositional(qint32 optionValue, const QString &label)
{
    const IniOptionList::Data &data = *m_data;
    // A value already set by position gets its text replaced. One known only from an explicit
    // label is not in the map, so a further label is appended.
    const qsizetype existing = data.inOrder ? (optionValue >= 0 && size_t(optionValue) < data.size ? optionValue : -1)
                                            : data.positions.value(optionValue, -1);
    if (existing >= 0) {
        replaceAt(size_t(existing), label);
        return;
    }
    append(optionValue, label, true);
}

IniOptionList IniOptionListBuilder::build()
{
    IniOptionList list;
    // An empty builder gives a list without data, which is why the list's methods test for null.
    if (m_data->size > 0)
        list.m_data = std::move(m_data);
    // The data now belongs to the list; a fresh one lets the builder be used again without
    // touching it.
    m_data = std::make_shared<IniOptionList::Data>();
    return list;
}

} // namespace vl::ini
