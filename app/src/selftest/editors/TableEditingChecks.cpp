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

#include <array>
#include <cmath>

namespace {

constexpr double kPasteTolerance = 0.11;

struct TableView {
    QQuickWindow *window = nullptr;
    QQuickItem *view = nullptr;
    QQuickItem *grid = nullptr;
    TableEditorController &editor;
    UiDriver driver{mainHelpers(true, "smoke: ")};

    double cell(int row, int column) const { return editor.cellEditText(row, column).toDouble(); }
    bool reads(int row, int column, double value) const { return cell(row, column) == value; }
};

bool explorerState(AppController &app, TableView &t)
{
    QQuickItem *tree = findQuickItemBelow(t.window->contentItem(), QStringLiteral("projectExplorerTree"));
    QQuickItem *pane = findQuickItemBelow(t.window->contentItem(), QStringLiteral("projectExplorerPane"));
    ProjectTreeModel *model = app.projectTree();
    const QModelIndex root = model->index(0, 0);
    const QPersistentModelIndex child(model->index(0, 0, root));
    if (!tree || !pane || !child.isValid())
        return checkFailed(QStringLiteral("explorer state (tree, pane or first child missing)"));
    QMetaObject::invokeMethod(tree, "expand", Q_ARG(int, 0));
    pane->setProperty("selectedKey", child.data(ProjectTreeModel::NodeKeyRole));
    const QVariant key = pane->property("selectedKey");
    settleRun();
    t.editor.setSelectedValue(10.0);
    settleRun();
    bool expanded = false;
    QMetaObject::invokeMethod(tree, "isExpanded", Q_RETURN_ARG(bool, expanded), Q_ARG(int, 0));
    if (!expanded || !child.isValid() || pane->property("selectedKey") != key)
        return failWith(QStringLiteral("tune edit collapsed or deselected the explorer"));
    return true;
}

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
    if (!value)
        value = qobject_cast<QQuickItem *>(findObjectBelow(t.view, QStringLiteral("tableOperationValue")));
    if (!prompt || !value)
        return checkFailed(QStringLiteral("Subtract (button, prompt or field missing)"));
    if (!prompt->property("visible").toBool() || prompt->property("opKind").toString() != QLatin1String("sub"))
        return checkFailed(QStringLiteral("Subtract (prompt did not open)"));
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
    t.editor.undo();
    t.editor.undo();
    settleRun();
    return true;
}

bool keyboardIncrements(TableView &t)
{
    t.editor.setSelectedValue(20.0);
    t.view->setProperty("incrementAmount", 1.0);
    t.view->setProperty("incrementCount", 3);
    t.view->setProperty("percentIncrement", 10.0);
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
    t.editor.undo();
    if (t.cell(1, 1) != start)
        return checkFailed(QStringLiteral("paste special (undo of the typed value)"));
    QGuiApplication::clipboard()->setText(QStringLiteral("2\t3\n4\t5"));
    const std::array<std::pair<const char *, double>, 4> operations{
        {{"add", 22.0}, {"subtract", 18.0}, {"multiply", 40.0}, {"percent", percent}}};
    for (const auto &[operation, expected] : operations) {
        t.editor.pasteSpecial(QString::fromLatin1(operation));
        if (std::abs(t.cell(1, 1) - expected) > kPasteTolerance)
            return checkFailed(QStringLiteral("paste special %1 (%2)").arg(QString::fromLatin1(operation)).arg(t.cell(1, 1)));
        t.editor.undo();
    }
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
    if (!t.reads(1, last, 30.0) || t.cell(3, 1) != start.toDouble())
        return checkFailed(QStringLiteral("fill up and right"));
    t.editor.undo();
    if (t.editor.cellEditText(1, last) != kept)
        return checkFailed(QStringLiteral("fill undo"));
    t.editor.undo();
    return true;
}

bool plainColour(TableView &t)
{
    t.editor.setColorByValue(false);
    const bool plain = t.editor.cellColor(1, 1) == QColor(QStringLiteral("#252525"));
    t.editor.setColorByValue(true);
    return plain || checkFailed(QStringLiteral("plain cell colour"));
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
    const QString start = t.editor.cellEditText(1, 1);
    if (!keyboardIncrements(t) || !revert(t, start) || !pasteSpecial(t) || !fill(t, start) || !plainColour(t))
        return false;
    t.editor.selectCell(1, 1, false);
    t.editor.selectCell(2, 2, true);
    settleRun();
    smokeLine(QStringLiteral("explorer state, Subtract input, revert, paste special, fill, color and undo/redo OK"));
    return true;
}
