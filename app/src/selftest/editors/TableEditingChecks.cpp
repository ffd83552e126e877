/*
 * Works through the table editor of the running main window with real mouse and key events mixed
 * with direct controller calls, and judges results by reading cells back as edit text.
 * tableEditingChecks opens the first menu table, fills in the TableView that the helpers share,
 * and runs them in a fixed order. They depend on each other's leftovers: the selection scenario
 * leaves the block (1, 1)-(2, 2) selected, explorerState writes the 10 that subtractPrompt starts
 * from, and keyboardIncrements leaves the 20 that revert and pasteSpecial need. Each helper takes
 * back a known number of undo steps, so adding an edit to one means adding its undo too.
 */
#include "selftest/editors/TableEditingChecks.h"

#include "appcontroller/AppController.h"
#include "appcontroller/menus/ProjectTreeModel.h"
#include "editors/TableEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/MenuTableEntries.h"
#include "selftest/editors/TableSelectionSmoke.h"
#include "selftest/UiDriver.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QPersistentModelIndex>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace {

// Slack for the paste special results alone, since the other cell checks compare exactly. With
// 22.0 expected, a cell holding 22.1 passes and one holding 22.2 does not.
constexpr double kPasteTolerance = 0.11;

// The state handed from helper to helper. The pointers are borrowed from the window's item tree;
// view and grid stay null until tableEditingChecks has opened a table and found them.
struct TableView {
    QQuickWindow *window = nullptr;
    QQuickItem *view = nullptr;
    QQuickItem *grid = nullptr;
    TableEditorController &editor;
    UiDriver driver{mainHelpers(true, "smoke: ")};

    // Text that is not a number reads as 0, so a blank cell cannot be told from a zero here.
    double cell(int row, int column) const { return editor.cellEditText(row, column).toDouble(); }
    bool reads(int row, int column, double value) const { return cell(row, column) == value; }
};

bool explorerState(AppController &app, TableView &t)
{
    QQuickItem *tree = findQuickItemBelow(t.window->contentItem(), QStringLiteral("projectExplorerTree"));
    QQuickItem *pane = findQuickItemBelow(t.window->contentItem(), QStringLiteral("projectExplorerPane"));
    ProjectTreeModel *model = app.projectTree();
    const QModelIndex root = model->index(0, 0);
    // A persistent index follows its row when others are inserted or removed and turns invalid
    // when its own row goes or the model is reset. That is how the check after the edit notices a
    // rebuilt tree.
    const QPersistentModelIndex child(model->index(0, 0, root));
    if (!tree || !pane || !child.isValid())
        return checkFailed(QStringLiteral("explorer state (tree, pane or first child missing)"));
    QMetaObject::invokeMethod(tree, "expand", Q_ARG(int, 0));
    pane->setProperty("selectedKey", child.data(ProjectTreeModel::NodeKeyRole));
    // Read back from the pane and not taken from the model, so the later comparison is between two
    // values of the same property.
    const QVariant key = pane->property("selectedKey");
    settleRun();
    // This edit is left standing when the function returns: subtractPrompt subtracts from the 10
    // and undoes it at its end.
    t.editor.setSelectedValue(10.0);
    settleRun();
    bool expanded = false;
    QMetaObject::invokeMethod(tree, "isExpanded", Q_RETURN_ARG(bool, expanded), Q_ARG(int, 0));
    if (!expanded || !child.isValid() || pane->property("selectedKey") != key)
        return failWith(QStringLiteral("tune edit collapsed or deselected the explorer"));
    return true;
}

// Needs the four selected cells at 10. It ends with both its own subtraction and explorerState's
// edit undone, so the table is back at the values it was opened with.
bool subtractPrompt(TableView &t)
{
    QQuickItem *button = findQuickItemBelow(t.view, QStringLiteral("tableSubtractButton"));
    if (!button || !button->isVisible())
        return checkFailed(QStringLiteral("Subtract (button, prompt or field missing)"));
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    t.driver.pressAt(t.window, centre.x(), centre.y(), Qt::NoModifier);
    t.driver.windowMouseEvent(t.window, QEvent::MouseButtonRelease, Qt::NoModifier, false, centre.x(), centre.y());
    settleRun();
    // The prompt is made when it first opens.
    QObject *prompt = findObjectBelow(t.view, QStringLiteral("tableOperationPrompt"));
    QQuickItem *value = findQuickItemBelow(t.view, QStringLiteral("tableOperationValue"));
    // The field may sit in a popup, outside the item tree but still below the view as an object,
    // hence the second search.
    if (!value)
        value = qobject_cast<QQuickItem *>(findObjectBelow(t.view, QStringLiteral("tableOperationValue")));
    if (!prompt || !value)
        return checkFailed(QStringLiteral("Subtract (button, prompt or field missing)"));
    if (!prompt->property("visible").toBool() || prompt->property("opKind").toString() != QLatin1String("sub"))
        return checkFailed(QStringLiteral("Subtract (prompt did not open)"));
    // The digit goes in as key text to whatever holds the focus, so this also shows that the
    // prompt's field took the focus on opening.
    pressKeyOnly(t.window, 0, Qt::NoModifier, QStringLiteral("2"));
    pressKeyOnly(t.window, Qt::Key_Return, Qt::NoModifier);
    settleRun();
    for (const auto &[row, column] : std::array<std::pair<int, int>, 4>{{{1, 1}, {1, 2}, {2, 1}, {2, 2}}}) {
        if (!t.reads(row, column, 8.0))
            return failWith(QStringLiteral("Subtract did not apply to selected block"));
    }
    t.editor.undo();
    if (!t.reads(1, 1, 10.0))
        return checkFailed(QStringLiteral("Subtract undo"));
    t.editor.redo();
    if (!t.reads(1, 1, 8.0))
        return checkFailed(QStringLiteral("Subtract redo"));
    // Two steps: the first takes back the redone subtraction (8 to 10), the second the value
    // written by explorerState.
    t.editor.undo();
    t.editor.undo();
    settleRun();
    return true;
}

bool keyboardIncrements(TableView &t)
{
    // This 20 stays in the block after the function returns; pasteSpecial undoes it last.
    t.editor.setSelectedValue(20.0);
    t.view->setProperty("incrementAmount", 1.0);
    t.view->setProperty("incrementCount", 3);
    t.view->setProperty("percentIncrement", 10.0);
    // Starting from 20: no modifier adds the amount, 20 + 1 = 21; Control adds it three times, 20
    // + 3 = 23; Shift adds ten percent, 20 + 2 = 22. The undo in the loop brings the cell back to
    // 20 for the next step.
    const std::array<std::pair<Qt::KeyboardModifiers, double>, 3> steps{
        {{Qt::NoModifier, 21.0}, {Qt::ControlModifier, 23.0}, {Qt::ShiftModifier, 22.0}}};
    for (const auto &[modifiers, expected] : steps) {
        t.view->forceActiveFocus();
        pressKeyOnly(t.window, Qt::Key_Greater, modifiers);
        if (!t.reads(1, 1, expected))
            return checkFailed(QStringLiteral("'>' increment (%1 instead of %2)").arg(t.cell(1, 1)).arg(expected));
        t.editor.undo();
    }
    pressKeyOnly(t.window, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    if (!t.reads(1, 1, 21.0))
        return failWith(QStringLiteral("'.' did not increment"));
    t.editor.undo();
    return true;
}

bool revert(TableView &t, const QString &start)
{
    // Goes from the 20 straight to the text the cell had before any edit. The undo then brings the
    // 20 back for pasteSpecial.
    t.editor.revertSelected();
    if (t.editor.cellEditText(1, 1) != start)
        return checkFailed(QStringLiteral("revert"));
    t.editor.undo();
    return true;
}

bool pasteSpecial(TableView &t)
{
    t.editor.selectCell(1, 1, false);
    // 2 % over 20 falls between the steps of a table of whole numbers: the
    // cell holds what typing 20.4 into it would.
    const double start = t.cell(1, 1);
    t.editor.setSelectedValue(20.4);
    const double percent = t.cell(1, 1);
    // Should the typed value have left no undo step, this would take back the 20 instead, which
    // the comparison with the start value catches.
    t.editor.undo();
    if (t.cell(1, 1) != start)
        return checkFailed(QStringLiteral("paste special (undo of the typed value)"));
    // A block of two by two. Only its first number, 2, lands on the cell (1, 1) that is checked:
    // 20 + 2, 20 - 2, 20 x 2 and 20 plus 2 %.
    QGuiApplication::clipboard()->setText(QStringLiteral("2\t3\n4\t5"));
    const std::array<std::pair<const char *, double>, 4> operations{
        {{"add", 22.0}, {"subtract", 18.0}, {"multiply", 40.0}, {"percent", percent}}};
    for (const auto &[operation, expected] : operations) {
        t.editor.pasteSpecial(QString::fromLatin1(operation));
        if (std::abs(t.cell(1, 1) - expected) > kPasteTolerance)
            return checkFailed(QStringLiteral("paste special %1 (%2)").arg(QString::fromLatin1(operation)).arg(t.cell(1, 1)));
        t.editor.undo();
    }
    // Takes back the 20 that keyboardIncrements wrote, so fill begins on unedited values.
    t.editor.undo();
    return true;
}

bool fill(TableView &t, const QString &start)
{
    const int last = t.editor.gridColumnCount() - 1;
    t.editor.selectCell(2, 2, false);
    const QString kept = t.editor.cellEditText(1, last);
    t.editor.setSelectedValue(30.0);
    t.editor.fillUpAndRight();
    // The filled cell lies above and to the right of (2, 2); the cell (3, 1), below and to the
    // left, must be untouched. It is compared with the starting text of (1, 1), so the two cells
    // have to begin with equal values.
    if (!t.reads(1, last, 30.0) || t.cell(3, 1) != start.toDouble())
        return checkFailed(QStringLiteral("fill up and right"));
    t.editor.undo();
    if (t.editor.cellEditText(1, last) != kept)
        return checkFailed(QStringLiteral("fill undo"));
    // The fill and the 30 are separate undo steps; this one removes the 30.
    t.editor.undo();
    return true;
}

bool plainColour(TableView &t)
{
    t.editor.setColorByValue(false);
    const bool plain = t.editor.cellColor(1, 1) == QColor(QStringLiteral("#252525"));
    // Switched on before the result is returned, so a failed comparison does not leave the table
    // plain.
    t.editor.setColorByValue(true);
    return plain || checkFailed(QStringLiteral("plain cell colour"));
}

// What the status line says after the grid cell is given a number far past
// its maximum, the write undone; empty when the cell did not come back.
QString heldCellSentence(AppController &app, TableView &t, int row, int column)
{
    const QString kept = t.editor.cellEditText(row, column);
    t.editor.commitCellText(row, column, QStringLiteral("1e12"));
    settleRun();
    const QString said = app.statusMessage();
    // A cell already at its maximum is not changed by the write, and an undo would then take back
    // some earlier edit.
    if (t.editor.cellEditText(row, column) != kept)
        t.editor.undo();
    settleRun();
    return t.editor.cellEditText(row, column) == kept ? said : QString();
}

// The name the status line gives a cell held at its limit is the row from
// the top and the column the view draws it at, however the tables are
// drawn: high values on top or not, axes swapped or not; so is the name of
// a point of the axis across the top (counted from the left) and of the
// one down the side (from the top). The drawing the user had is given back.
bool cellNamesAsDrawn(AppController &app, TableView &t)
{
    const vl::tableops::GridOrientation before = app.projectManager().tableDrawing();
    struct Drawing {
        bool flipXy;
        bool invertY;
    };
    QString failure;
    for (const Drawing drawing : {Drawing{false, false}, Drawing{false, true}, Drawing{true, false}, Drawing{true, true}}) {
        app.setTableOrientation(drawing.flipXy, false, drawing.invertY);
        settleRun();
        // Grid row 0 and column 0 hold the axes, so a grid index is also the position counted from
        // one: grid row 2 is the second row of values. Smaller tables use their last row or
        // column.
        const int row = std::min(2, t.editor.gridRowCount() - 1);
        const int column = std::min(3, t.editor.gridColumnCount() - 1);
        const std::array<std::tuple<int, int, QString>, 3> named{{
            {row, column, QStringLiteral(", row %1 from the top, column %2 at ").arg(row).arg(column)},
            {0, column, QStringLiteral(" axis, point %1 from the left: ").arg(column)},
            {row, 0, QStringLiteral(" axis, point %1 from the top: ").arg(row)},
        }};
        for (const auto &[r, c, words] : named) {
            const QString said = heldCellSentence(app, t, r, c);
            if (said.isEmpty())
                failure = QStringLiteral("cell names (the write of grid cell %1, %2 was not undone)").arg(r).arg(c);
            else if (!said.contains(words))
                failure = QStringLiteral("cell named otherwise than drawn (axes swapped %1, high values on top %2): "
                                         "wanted \"%3\" in \"%4\"")
                              .arg(drawing.flipXy)
                              .arg(drawing.invertY)
                              .arg(words, said);
            // Leaves the loops without returning, so that the user's drawing is put back on
            // failure too.
            if (!failure.isEmpty())
                break;
        }
        if (!failure.isEmpty())
            break;
    }
    app.setTableOrientation(before.flipXy, before.invertX, before.invertY);
    settleRun();
    return failure.isEmpty() || failWith(failure);
}

} // namespace

bool tableEditingChecks(SmokeContext &context)
{
    AppController &app = context.app;
    TableView t{firstQuickWindow(), nullptr, nullptr, *app.tableEditor()};
    if (!t.window)
        return checkFailed(QStringLiteral("table editing (main window)"));
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    const std::vector<MenuTableEntry> tables =
        definition ? menuTableEntries(*definition, 1) : std::vector<MenuTableEntry>();
    if (tables.empty())
        return checkFailed(QStringLiteral("table editing (no menu table)"));
    app.navigate(tables.front().table);
    settleRun();
    t.view = t.driver.findItem(t.window->contentItem(), QStringLiteral("tableEditorView"));
    t.grid = t.driver.findItem(t.window->contentItem(), QStringLiteral("tableGrid"));
    if (!t.view || !t.grid)
        return checkFailed(QStringLiteral("table editing (table editor view)"));
    if (!tableSelectionSmoke(t.window, t.view, t.grid, true))
        return checkFailed(QStringLiteral("table selection input"));
    if (!explorerState(app, t) || !subtractPrompt(t))
        return false;
    // Read once subtractPrompt has undone everything, so it is the unedited text that revert and
    // fill compare with.
    const QString start = t.editor.cellEditText(1, 1);
    if (!keyboardIncrements(t) || !revert(t, start) || !pasteSpecial(t) || !fill(t, start) || !plainColour(t)
        || !cellNamesAsDrawn(app, t))
        return false;
    // The helpers moved the selection about; the block is selected again for the steps that
    // follow.
    t.editor.selectCell(1, 1, false);
    t.editor.selectCell(2, 2, true);
    settleRun();
    smokeLine(QStringLiteral("explorer state, Subtract input, revert, paste special, fill, color, undo/redo and cell "
                             "names as drawn OK"));
    return true;
}
