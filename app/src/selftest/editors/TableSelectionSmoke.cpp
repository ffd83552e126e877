/*
 * Sends mouse and key events to a table editor view and checks after each gesture which cells the
 * controller reports as selected. tableSelectionSmoke takes the controller from the view's
 * "editor" property, and SelectionDriver then runs its phases in order, stopping at the first
 * failure. The first phase binds the driver to the grid and scrolls it into reach, so it has to
 * come before any click or drag. Phases that scroll or resize the view put it back before
 * reporting, because later clicks depend on the same layout.
 */
#include "selftest/editors/TableSelectionSmoke.h"

#include "editors/TableEditorController.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

namespace {

// The gestures reach the cell (4, 4); with row 0 and column 0 as headers that takes five rows and
// five columns.
constexpr int kLeastGrid = 5;
constexpr double kRegionRoom = 24.0;
constexpr double kRegionGap = 12.0;
constexpr double kNarrowWidth = 300.0;

// Holds borrowed pointers only; window, view, grid and editor have to outlive it. The phases share
// the selection and the layout, and each one begins with a gesture that replaces the selection it
// finds.
class SelectionDriver
{
public:
    SelectionDriver(QQuickWindow *window, QQuickItem *view, QQuickItem *grid, TableEditorController &editor)
        : m_window(window), m_view(view), m_grid(grid), m_editor(editor), m_driver(mainHelpers(true, "smoke: "))
    {
    }

    bool run(bool full)
    {
        return crosshairAndReach() && mouseAndKeyboard() && cellEditor() && (!full || narrowTable())
            && cellMenu(full);
    }

private:
    int count() const { return UiDriver::countSelectedCells(&m_editor); }
    bool selected(int row, int column) const { return m_editor.isSelected(row, column); }
    int rows() const { return m_editor.gridRowCount(); }
    int columns() const { return m_editor.gridColumnCount(); }

    bool crosshairAndReach()
    {
        // A sample is set first because the crosshair is expected to be visible only for a table
        // with live values.
        m_editor.setTraceValues(0, 0);
        UiDriver::pumpEvents(5);
        QQuickItem *crosshair = findQuickItemBelow(m_view, QStringLiteral("tableTraceCrosshair"));
        if (!crosshair || !crosshair->isVisible())
            return failWith(QStringLiteral("live table crosshair missing"));
        m_driver.bindTable(crosshair, m_grid, m_window);
        // Every enclosing region that can scroll is moved down just far enough to show the grid. A
        // grid 400 high at y 300 in a region 600 high ends, with the gap, at 712, so contentY
        // grows by 112.
        for (QQuickItem *region = m_grid->parentItem(); region; region = region->parentItem()) {
            if (!region->objectName().startsWith(QLatin1String("dialogRegion:"))
                || !region->property("interactive").toBool())
                continue;
            const double y = m_grid->mapToItem(region, QPointF(0, 0)).y();
            // A grid taller than its region counts as the region's height less 24. The scroll then
            // comes to y - 12, which puts the top of the grid 12 below the top of the region and
            // does not push the first rows out of sight.
            const double bottom = y + std::min(m_grid->height(), region->height() - kRegionRoom) + kRegionGap;
            if (bottom > region->height()) {
                region->setProperty("contentY", region->property("contentY").toDouble() + bottom - region->height());
                UiDriver::pumpEvents(5);
            }
        }
        return true;
    }

    bool mouseAndKeyboard()
    {
        m_driver.dragCells(1, 1, 3, 3);
        if (count() != 9 || !selected(2, 2))
            return failWith(QStringLiteral("table drag selected %1 cells, expected 9").arg(count()));
        // Dragging up and to the left has to replace the nine cells with the four between (2, 2)
        // and (3, 3), not add to them.
        m_driver.dragCells(3, 3, 2, 2);
        if (count() != 4 || !selected(2, 3))
            return selectionLine(QStringLiteral("reverse drag %1").arg(count()));
        m_driver.clickCell(1, 1, Qt::NoModifier);
        m_driver.clickCell(3, 3, Qt::ShiftModifier);
        if (count() != 9)
            return selectionLine(QStringLiteral("shift %1").arg(count()));
        m_driver.clickCell(4, 4, Qt::ControlModifier);
        // Kept for the failure line only: adding (4, 4) makes ten cells and removing (2, 2) makes
        // nine again. Since nine is also the count before both clicks, the two cells are checked
        // by name as well.
        const int added = count();
        m_driver.clickCell(2, 2, Qt::ControlModifier);
        if (count() != 9 || selected(2, 2) || !selected(4, 4)) {
            selectionLine(QStringLiteral("ctrl add %1 remove %2 grid %3x%4")
                              .arg(added)
                              .arg(count())
                              .arg(m_grid->width(), 0, 'f', 1)
                              .arg(m_grid->height(), 0, 'f', 1));
            UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("selection-failed"));
            return false;
        }
        // A click on a header takes the whole column or row without the header itself, so a grid
        // of 5 x 5 gives four cells.
        m_driver.clickCell(0, 2, Qt::NoModifier);
        if (count() != rows() - 1 || !selected(4, 2))
            return selectionLine(QStringLiteral("column header %1").arg(count()));
        m_driver.clickCell(2, 0, Qt::NoModifier);
        if (count() != columns() - 1 || !selected(2, 4))
            return selectionLine(QStringLiteral("row header %1").arg(count()));
        m_driver.clickCell(1, 1, Qt::NoModifier);
        pressKeyOnly(m_window, Qt::Key_Right, Qt::ShiftModifier);
        if (count() != 2 || !selected(1, 2))
            return selectionLine(QStringLiteral("keyboard extend %1").arg(count()));
        pressKeyOnly(m_window, Qt::Key_A, Qt::ControlModifier);
        // Headers stay out of select all: 4 x 4 = 16 cells in a grid of 5 x 5.
        if (count() != (rows() - 1) * (columns() - 1))
            return checkFailed(QStringLiteral("selection: select all"));
        return true;
    }

    // "selection: ..." lines stand without the run's prefix.
    static bool selectionLine(const QString &text)
    {
        // The result is false in every case, so a failing check can return this call directly.
        std::fprintf(stderr, "selection: %s\n", text.toLocal8Bit().constData());
        return false;
    }

    void doubleClick(int row, int column)
    {
        // The cell is located again before each of the four events, so that a grid that moves
        // after one of them does not make the next miss the cell.
        QPointF p = m_driver.locateCell(row, column);
        m_driver.pressAt(m_window, p.x(), p.y(), Qt::NoModifier);
        p = m_driver.locateCell(row, column);
        m_driver.windowMouseEvent(m_window, QEvent::MouseButtonRelease, Qt::NoModifier, true, p.x(), p.y());
        p = m_driver.locateCell(row, column);
        m_driver.pressAt(m_window, p.x(), p.y(), Qt::NoModifier);
        p = m_driver.locateCell(row, column);
        m_driver.windowMouseEvent(m_window, QEvent::MouseButtonRelease, Qt::NoModifier, false, p.x(), p.y());
    }

    // Items of the view's menus and prompts, which live in popups outside
    // the view's item tree.
    QQuickItem *menuItemBelow(const QString &name) const
    {
        if (QQuickItem *item = findQuickItemBelow(m_view, name))
            return item;
        return qobject_cast<QQuickItem *>(findObjectBelow(m_view, name));
    }

    QQuickItem *cellEditorItem() const { return findQuickItemBelow(m_view, QStringLiteral("tableCellEditor")); }

    bool cellEditor()
    {
        doubleClick(2, 2);
        // Looked up again after each opening, as the item may be a new one.
        QQuickItem *editor = cellEditorItem();
        if (!editor || !editor->isVisible())
            return failWith(QStringLiteral("table double-click editor did not open"));
        pressKeyOnly(m_window, Qt::Key_Escape, Qt::NoModifier);
        if (editor->isVisible())
            return checkFailed(QStringLiteral("selection: Escape closing the cell editor"));
        const QString before = m_editor.cellEditText(2, 2);
        doubleClick(2, 2);
        editor = cellEditorItem();
        if (!editor || !editor->isVisible())
            return failWith(QStringLiteral("table editor did not reopen"));
        // Text that has not been committed. Scrolling must close the editor and drop it; a cell
        // changed here would mean the scroll had written it.
        editor->setProperty("text", QStringLiteral("123.4"));
        const double contentY = m_grid->property("contentY").toDouble();
        m_grid->setProperty("contentY", contentY + 5);
        UiDriver::pumpEvents(5);
        const bool stayedOpen = editor->isVisible();
        // The old position returns before anything is judged, since later clicks need the grid
        // where it was.
        m_grid->setProperty("contentY", contentY);
        UiDriver::pumpEvents(5);
        const bool unchanged = m_editor.cellEditText(2, 2) == before;
        if (stayedOpen || !unchanged)
            return failWith(QStringLiteral("table editor stayed open (%1) or wrote on scroll")
                                .arg(stayedOpen ? 1 : 0));
        return true;
    }

    bool narrowTable()
    {
        const double width = m_view->width();
        m_view->setWidth(kNarrowWidth);
        UiDriver::pumpEvents(5);
        const QPointF start = m_driver.locateCell(1, 1);
        m_driver.pressAt(m_window, start.x(), start.y(), Qt::NoModifier);
        // A point 12 inside the right edge and 40 below the top. Dragging there from (1, 1) must
        // select more than one cell even though the view is narrow.
        const QPointF edge = m_grid->mapToScene(QPointF(m_grid->width() - 12, 40));
        m_driver.windowMouseEvent(m_window, QEvent::MouseMove, Qt::NoModifier, false, edge.x(), edge.y());
        UiDriver::pumpEvents(30);
        m_driver.windowMouseEvent(m_window, QEvent::MouseButtonRelease, Qt::NoModifier, false, edge.x(), edge.y());
        // Above 100 % columns keep the width of their numbers and a view
        // too narrow for them scrolls sideways instead.
        const double least = m_view->property("leastColumnWidth").toDouble();
        const bool held = least > 0 && m_view->property("columnUnit").toDouble() >= least;
        // The content may be wider than the grid only when the columns are held at their least
        // width. Otherwise it has to fit within one pixel: a grid 290 wide accepts a content width
        // of 291 but not 292.
        const bool fits = held || m_grid->property("contentWidth").toDouble() <= m_grid->width() + 1;
        // Measured before the width is given back, because the verdict is about the narrow layout.
        const bool reached = count() > 1;
        m_view->setWidth(width);
        m_grid->setProperty("contentX", 0.0);
        m_grid->setProperty("contentY", 0.0);
        UiDriver::pumpEvents(5);
        if (!fits || !reached)
            return failWith(QStringLiteral("narrow table did not fit (%1) or select to its edge (%2 cells)")
                                .arg(fits ? 1 : 0)
                                .arg(count()));
        return true;
    }

    void clickAt(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        m_driver.pressAt(m_window, centre.x(), centre.y(), Qt::NoModifier);
        m_driver.windowMouseEvent(m_window, QEvent::MouseButtonRelease, Qt::NoModifier, false, centre.x(),
                                  centre.y());
    }

    bool cellMenu(bool full)
    {
        // A right click inside a selection must keep it, so the menu has to open with all four
        // cells still selected.
        m_driver.dragCells(1, 1, 2, 2);
        m_driver.rightClickCell(1, 1);
        // The cell menu is made when it first opens.
        QObject *menu = findObjectBelow(m_view, QStringLiteral("tableCellMenu"));
        if (!menu || !menu->property("visible").toBool() || count() != 4)
            return failWith(QStringLiteral("right-click menu lost the table selection"));
        if (full) {
            UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("table-cell-menu"));
            // The controller's own copy gives the text to expect. The clipboard is then cleared,
            // so that only the menu entry can bring that text back.
            m_editor.copySelection();
            QClipboard *clipboard = QGuiApplication::clipboard();
            const QString copied = clipboard->text();
            clipboard->clear();
            QQuickItem *copy = menuItemBelow(QStringLiteral("tableMenuCopy"));
            if (!copy)
                return checkFailed(QStringLiteral("selection: Copy entry"));
            clickAt(copy);
            if (clipboard->text() != copied || menu->property("visible").toBool())
                return failWith(QStringLiteral("context-menu Copy did not copy selected block"));
        } else {
            UiDriver::invokeNamed(menu, "close");
        }
        UiDriver::pumpEvents(5);
        // Outside the selection the right click replaces it with the one cell under the pointer.
        m_driver.rightClickCell(4, 4);
        if (!menu->property("visible").toBool() || count() != 1 || !selected(4, 4))
            return selectionLine(QStringLiteral("right click %1").arg(count()));
        if (!full) {
            UiDriver::invokeNamed(menu, "close");
            UiDriver::pumpEvents(5);
            // The right click left (4, 4) alone selected; callers go on with this block.
            m_driver.dragCells(1, 1, 2, 2);
            return true;
        }
        QQuickItem *subtract = menuItemBelow(QStringLiteral("tableMenuSubtract"));
        if (!subtract)
            return checkFailed(QStringLiteral("selection: Subtract entry"));
        clickAt(subtract);
        QObject *prompt = findObjectBelow(m_view, QStringLiteral("tableOperationPrompt"));
        QQuickItem *value = menuItemBelow(QStringLiteral("tableOperationValue"));
        if (!prompt || !value || !prompt->property("visible").toBool() || !value->hasActiveFocus()
            || prompt->property("opKind").toString() != QLatin1String("sub"))
            return failWith(QStringLiteral("context-menu Subtract prompt/focus failed"));
        // Escape leaves the prompt without applying it, so the scenario ends with no value
        // changed.
        pressKeyOnly(m_window, Qt::Key_Escape, Qt::NoModifier);
        m_driver.dragCells(1, 1, 2, 2);
        return true;
    }

    QQuickWindow *m_window;
    QQuickItem *m_view;
    QQuickItem *m_grid;
    TableEditorController &m_editor;
    UiDriver m_driver;
};

} // namespace

bool tableSelectionSmoke(QQuickWindow *window, QQuickItem *view, QQuickItem *grid, bool full)
{
    if (!window || !view || !grid)
        return checkFailed(QStringLiteral("table selection (window, view or grid missing)"));
    // A view without such a property gives a null object and the cast passes the null on, so both
    // cases end in the check below.
    auto *editor = qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>());
    if (!editor || editor->gridRowCount() < kLeastGrid || editor->gridColumnCount() < kLeastGrid)
        return checkFailed(QStringLiteral("table selection (no editor or a grid under 5 x 5)"));
    SelectionDriver selection(window, view, grid, *editor);
    return selection.run(full);
}
