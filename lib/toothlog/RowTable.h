#pragma once

// The decoded rows of a frame kept as one list of values, row after row:
// a row costs its values and nothing more while the rows are of one width,
// as the rows of a logger always are. Rows of differing widths are kept too,
// with where each row starts.

#include "toothlog/ScaledField.h"

#include <QList>
#include <QtGlobal>

#include <initializer_list>

namespace vl::toothlog {

// One row of a table, valid while the table is unchanged.
class RowView
{
public:
    RowView() = default;
    RowView(const double *values, qsizetype size) : m_values(values), m_size(size) {}

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    double at(qsizetype index) const { return m_values[index]; }
    double operator[](qsizetype index) const { return m_values[index]; }
    double constFirst() const { return m_values[0]; }
    const double *begin() const { return m_values; }
    const double *end() const { return m_values + m_size; }
    Row toRow() const { return Row(begin(), end()); }

    friend bool operator==(const RowView &a, const RowView &b);

private:
    const double *m_values = nullptr;
    qsizetype m_size = 0;
};

class RowTable
{
public:
    class const_iterator
    {
    public:
        const_iterator(const RowTable *table, qsizetype row) : m_table(table), m_row(row) {}
        RowView operator*() const { return m_table->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_row != other.m_row; }

    private:
        const RowTable *m_table;
        qsizetype m_row;
    };

    RowTable() = default;
    RowTable(std::initializer_list<Row> rows);
    explicit RowTable(const QList<Row> &rows);

    qsizetype size() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    RowView at(qsizetype row) const;
    RowView operator[](qsizetype row) const { return at(row); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_rows}; }
    // Every value, row after row.
    const QList<double> &values() const { return m_values; }
    // The width of every row, or -1 when the rows differ in width or there are none.
    int width() const { return m_starts.isEmpty() ? m_width : -1; }

    void append(RowView row);
    void append(const Row &row) { append(RowView(row.constData(), row.size())); }
    // Multiplies the value in the column of every row that reaches it.
    void scaleColumn(int column, double factor);
    void clear();
    // Room for the given number of values.
    void reserveValues(qsizetype count) { m_values.reserve(count); }
    // Gives back the room the growing lists hold beyond their values.
    void squeeze();
    QList<Row> toRows() const;

    friend bool operator==(const RowTable &a, const RowTable &b);

private:
    QList<double> m_values;
    qsizetype m_rows = 0;
    int m_width = -1;
    // Where each row starts and, last, the end; kept only once the widths differ.
    QList<qsizetype> m_starts;
};

} // namespace vl::toothlog
