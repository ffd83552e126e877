/*
 * Packs rows end to end in one value list. While the start list is empty, a row's place is its
 * index times the common width; the first row of another width makes append() record explicit
 * starts, which stay in use until clear(). Reading, scaling and comparing rows go through at(),
 * which handles both cases.
 */
#include "toothlog/RowTable.h"

#include <algorithm>

namespace vl::toothlog {

bool operator==(const RowView &a, const RowView &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

RowTable::RowTable(std::initializer_list<Row> rows)
{
    for (const Row &row : rows)
        append(row);
}

RowTable::RowTable(const QList<Row> &rows)
{
    for (const Row &row : rows)
        append(row);
}

RowView RowTable::at(qsizetype row) const
{
    if (m_starts.isEmpty())
        return {m_values.constData() + row * m_width, m_width};
    const qsizetype start = m_starts.at(row);
    return {m_values.constData() + start, m_starts.at(row + 1) - start};
}

void RowTable::append(RowView row)
{
    if (m_rows == 0 && m_starts.isEmpty())
        m_width = int(row.size());
    if (m_starts.isEmpty() && row.size() != m_width) {
        // The first row of another width: from now on every row's start is kept.
        m_starts.reserve(m_rows + 2);
        // The loop includes m_rows itself, so the last entry is the end so far: two rows of width
        // 3 give 0, 3, 6.
        for (qsizetype r = 0; r <= m_rows; ++r)
            m_starts.append(r * m_width);
    }
    for (const double value : row)
        m_values.append(value);
    ++m_rows;
    if (!m_starts.isEmpty())
        m_starts.append(m_values.size());
}

void RowTable::scaleColumn(int column, double factor)
{
    // data() detaches a shared list first, so the views from at() point into the buffer being
    // written.
    double *values = m_values.data();
    for (qsizetype r = 0; r < m_rows; ++r) {
        const RowView row = at(r);
        if (column < row.size())
            values[row.begin() - m_values.constData() + column] *= factor;
    }
}

void RowTable::squeeze()
{
    m_values.squeeze();
    m_starts.squeeze();
}

void RowTable::clear()
{
    *this = RowTable();
}

QList<Row> RowTable::toRows() const
{
    QList<Row> rows;
    rows.reserve(m_rows);
    for (qsizetype r = 0; r < m_rows; ++r)
        rows.append(at(r).toRow());
    return rows;
}

bool operator==(const RowTable &a, const RowTable &b)
{
    if (a.size() != b.size())
        return false;
    // Going by rows keeps {1, 2}, {3} apart from {1}, {2, 3}, whose value lists are equal.
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (!(a.at(r) == b.at(r)))
            return false;
    }
    return true;
}

} // namespace vl::toothlog
