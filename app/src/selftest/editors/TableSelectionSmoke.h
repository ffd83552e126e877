#pragma once

// Mouse and keyboard work in a table editor view: the live crosshair, drag,
// Shift, Control, header and keyboard selection, select all, the cell
// editor opened by a double click and closed by Escape or a scroll, a
// narrow table, and the right-click cell menu with Copy and Subtract. With
// `full` cleared the narrow-table, Copy and Subtract checks are left out.
// On a pass the block (1, 1)-(2, 2) is selected and no value has changed.

class QQuickItem;
class QQuickWindow;

bool tableSelectionSmoke(QQuickWindow *window, QQuickItem *view, QQuickItem *grid, bool full);
