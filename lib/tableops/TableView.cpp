/*
 * Builds the maps that views draw from, with lists in display order rather than storage order.
 * tableViewMap walks the grid positions and asks the layout which table element each one shows.
 * surfaceData starts from that map and adds selection, cursor, edit marks and a colour legend.
 * Both number cells row by row from 0 without the header row and column, so an index in one list
 * points to the same cell in z, labels and colors.
 */
#include "tableops/TableView.h"

#include "base/NumberText.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>

namespace vl::tableops {

namespace {

// A value or breakpoint missing from a short list becomes 0, so the lists keep one entry per
// displayed position.
double elementOr0(const std::vector<double> &list, int index)
{
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : 0.0;
}

} // namespace

QVariantMap tableViewMap(const TableViewInput &in)
{
    const GridLayout &layout = in.layout;
    const bool flip = layout.orientation.flipXy;
    QVariantList x, y, z;
    QStringList labels, colors;
    // Grid row 0 and column 0 are skipped, so cells start at 1. With flipXy the columns run along
    // the y breakpoints, which is why the source list changes with the flag.
    for (int c = 1; c < layout.gridColumnCount(); ++c) {
        const TableIndex index = *layout.toTable(1, c);
        x.append(flip ? elementOr0(in.yBins, index.yIndex) : elementOr0(in.xBins, index.xIndex));
    }
    for (int r = 1; r < layout.gridRowCount(); ++r) {
        const TableIndex index = *layout.toTable(r, 1);
        y.append(flip ? elementOr0(in.xBins, index.xIndex) : elementOr0(in.yBins, index.yIndex));
    }
    const int digits = std::max(in.zDigits, 0);
    for (int r = 1; r < layout.gridRowCount(); ++r) {
        for (int c = 1; c < layout.gridColumnCount(); ++c) {
            const TableIndex index = *layout.toTable(r, c);
            const double value = elementOr0(in.grid.values, index.yIndex * in.grid.cols + index.xIndex);
            z.append(value);
            labels.append(vl::fixedText(value, digits));
            // Without a colour function an empty string is appended, so colors stays as long as z.
            colors.append(in.colourName ? in.colourName(value) : QString());
        }
    }
    return {
        {QStringLiteral("x"), x},
        {QStringLiteral("y"), y},
        {QStringLiteral("z"), z},
        {QStringLiteral("labels"), labels},
        {QStringLiteral("colors"), colors},
        {QStringLiteral("xLabel"), flip ? in.yLabel : in.xLabel},
        {QStringLiteral("yLabel"), flip ? in.xLabel : in.yLabel},
        {QStringLiteral("xEditable"), flip ? !in.yReadOnly : !in.xReadOnly},
        {QStringLiteral("yEditable"), flip ? !in.xReadOnly : !in.yReadOnly},
    };
}

QVariantMap surfaceData(const SurfaceInput &in)
{
    QVariantMap map = tableViewMap(in.view);
    const GridLayout &layout = in.view.layout;
    const int columns = layout.gridColumnCount() - 1;

    std::vector<int> selected;
    selected.reserve(in.selectionKeys.size());
    // A key is row * kCellKeyStride + column, both counted from 1. With 4 displayed columns, row 2
    // and column 3 become (2 - 1) * 4 + 3 - 1 = 6.
    for (int key : in.selectionKeys)
        selected.push_back((key / kCellKeyStride - 1) * columns + key % kCellKeyStride - 1);
    std::sort(selected.begin(), selected.end());
    QVariantList selectedList;
    for (int index : selected)
        selectedList.append(index);

    QVariantList edited, raised;
    for (int r = 1; r < layout.gridRowCount(); ++r) {
        for (int c = 1; c <= columns; ++c) {
            const int direction = in.editDirection ? in.editDirection(r, c) : 0;
            const int index = (r - 1) * columns + (c - 1);
            if (direction != 0)
                edited.append(index);
            // raised is a subset of edited: a direction of -1 enters edited alone.
            if (direction >= 1)
                raised.append(index);
        }
    }
    QStringList legend;
    // Dividing by 63 puts the first of the 64 colours at zMin and the last at zMax. The expression
    // is evaluated in double, so j / 63 is not cut to an integer.
    for (int j = 0; j < 64; ++j)
        legend.append(in.view.colourName ? in.view.colourName(in.zMin + (in.zMax - in.zMin) * j / 63) : QString());

    const bool flip = layout.orientation.flipXy;
    map.insert(QStringLiteral("selected"), selectedList);
    map.insert(QStringLiteral("cursor"), (in.cursorRow - 1) * columns + in.cursorCol - 1);
    map.insert(QStringLiteral("edited"), edited);
    map.insert(QStringLiteral("raised"), raised);
    map.insert(QStringLiteral("legend"), legend);
    map.insert(QStringLiteral("rows"), layout.gridRowCount() - 1);
    map.insert(QStringLiteral("cols"), columns);
    map.insert(QStringLiteral("zMin"), in.zMin);
    map.insert(QStringLiteral("zMax"), in.zMax);
    map.insert(QStringLiteral("zDigits"), std::max(in.view.zDigits, 0));
    // Digits for the axes swap with the flip, like the labels, and negative counts become 0.
    map.insert(QStringLiteral("xDigits"), std::max(flip ? in.yDigits : in.xDigits, 0));
    map.insert(QStringLiteral("yDigits"), std::max(flip ? in.xDigits : in.yDigits, 0));
    return map;
}

} // namespace vl::tableops
