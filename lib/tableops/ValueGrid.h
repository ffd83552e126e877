#pragma once

// The value grid of a two-axis table and the whole-table snapshot that undo
// entries and baselines hold. Values are row-major: the value for y
// breakpoint r and x breakpoint c is values[r * cols + c].

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace vl::tableops {

struct ValueGrid {
    qint32 rows = 0;
    qint32 cols = 0;
    std::vector<double> values;

    double at(int row, int col) const { return values[std::size_t(row) * cols + col]; }
    double &at(int row, int col) { return values[std::size_t(row) * cols + col]; }
    bool contains(int row, int col) const { return row >= 0 && col >= 0 && row < rows && col < cols; }
};

struct TableSnapshot {
    std::vector<double> values;
    std::vector<double> xBins;
    std::vector<double> yBins;
    // The record of what the user chose as it was then, by field name: an
    // undo gives it back with the values.
    QHash<QString, QSet<qint32>> chosen;
    // Of its elements, those the ECU held sent and not burned then.
    QHash<QString, QSet<qint32>> sentNotBurned;
    // Of its elements, the numbers they were chosen from.
    QHash<QString, QHash<qint32, double>> chosenFrom;
};

// A value position: (value row, value column).
using ValueCell = std::pair<int, int>;
using CellList = std::vector<ValueCell>;

} // namespace vl::tableops
