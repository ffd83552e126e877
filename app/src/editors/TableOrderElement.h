#pragma once

// Where a table's values stand in a view's grid, for the views and their
// scripts: the singleton TableOrder of Velmora.App 1.0. It is the table
// editor's own mapping (tableops GridLayout), so a view that draws a table
// without an editor places its cells exactly as the editor would with the
// same orientation: the preferences, or for a view whose way up is its own
// (the comparison grid, the welcome page's thumbnail) the fixed one below.

#include "tableops/GridLayout.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

class TableOrderElement : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TableOrder)
    QML_SINGLETON
    // The first table row at the bottom, the first column at the left.
    Q_PROPERTY(QVariantMap lastRowOnTop READ lastRowOnTop CONSTANT)

public:
    using QObject::QObject;

    static QVariantMap lastRowOnTop() { return {{QStringLiteral("invertY"), true}}; }

    // The position (y index × cols + x index) of the value shown in display
    // row and column (counted from 0, value cells only) of a table of rows
    // × cols values; -1 outside the grid. The orientation map holds
    // "flipXy", "invertX" and "invertY", as App.tableOrientation() does.
    Q_INVOKABLE int valueIndex(int displayRow, int displayCol, int rows, int cols,
                               const QVariantMap &orientation) const
    {
        const auto at = layout(rows, cols, orientation).toTable(displayRow + 1, displayCol + 1);
        return at ? at->yIndex * cols + at->xIndex : -1;
    }

    // The table row (y index) of display row r of a grid whose axes are not
    // swapped; -1 outside.
    Q_INVOKABLE int tableRow(int displayRow, int rows, const QVariantMap &orientation) const
    {
        QVariantMap unswapped = orientation;
        unswapped.insert(QStringLiteral("flipXy"), false);
        const auto at = layout(rows, 1, unswapped).toTable(displayRow + 1, 1);
        return at ? at->yIndex : -1;
    }

private:
    static vl::tableops::GridLayout layout(int rows, int cols, const QVariantMap &orientation)
    {
        return {rows, cols,
                {orientation.value(QStringLiteral("flipXy")).toBool(), orientation.value(QStringLiteral("invertX")).toBool(),
                 orientation.value(QStringLiteral("invertY")).toBool()}};
    }
};
