/*
 * Opens menu dialogs that embed a table in the main window and checks their geometry, table
 * editing and 3-D surface at each window size and dashboard page. dialogCases picks the dialogs
 * from the definition once, then runCase navigates to one, measures it, switches its table to the
 * surface and back, and stops the whole check at the first failure. The cases share one window and
 * one dashboard, so each leaves the table view in grid mode for the next, which may open the same
 * dialog again.
 */
#include "selftest/dialogs/EmbeddedLayoutChecks.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "editors/TableEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/MenuTableEntries.h"
#include "selftest/editors/TableSelectionSmoke.h"
#include "selftest/UiDriver.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The text-view area in dashboard canvas units, not window pixels; runCase scales it by the drawn
// width before comparing.
constexpr double kAreaX = 220;
constexpr double kAreaY = 130;
constexpr double kAreaWidth = 1300;
constexpr double kAreaHeight = 850;
constexpr double kLeastSurfaceHeight = 80;

// The count asked of menuTableEntries. Fewer cases can result, because dialogCases drops entries
// whose target is not a dialog.
constexpr std::size_t kDialogCount = 3;

struct DialogCase {
    QString dialog;
    QString table;
    // Set when at least one field shows unconditionally; runCase then insists on finding a dialog
    // field beside the table.
    bool hasFields = false;
    bool first = false; // its surface is scrolled into the text view
};

// A field the dialog always shows, in itself or in a panel below it.
bool showsField(const vl::ini::IniFile &definition, const QString &name, QSet<QString> &seen)
{
    const vl::ini::IniDialog *dialog = definition.Dialogs.find(name);
    // The seen set ends the recursion when panels refer to each other in a circle, and a panel
    // reached twice is searched once.
    if (!dialog || seen.contains(name))
        return false;
    seen.insert(name);
    for (const vl::ini::IniDialogItem &item : dialog->Items) {
        // An item with a visibility condition may be hidden in the current tune, so neither it nor
        // the panel it opens can prove that a field is shown.
        if (!item.VisibilityCondition.trimmed().isEmpty())
            continue;
        if ((item.Type == QLatin1String("Field") && !item.FieldName.isEmpty())
            || (item.Type == QLatin1String("Panel") && showsField(definition, item.Action, seen)))
            return true;
    }
    return false;
}

// The menu dialogs that hold a table, as the definition's menus offer them.
std::vector<DialogCase> dialogCases(const vl::ini::IniFile &definition)
{
    std::vector<DialogCase> cases;
    for (const MenuTableEntry &entry : menuTableEntries(definition, kDialogCount)) {
        if (!definition.Dialogs.find(entry.target))
            continue;
        // A fresh set for each dialog: a panel already searched for one dialog must still count
        // for the next one that includes it.
        QSet<QString> seen;
        cases.push_back({entry.target, entry.table, showsField(definition, entry.target, seen), cases.empty()});
    }
    return cases;
}

// One combination of dialog, window size and page. It refers to the application, window and driver
// without owning them, so it must not outlive the loop in embeddedLayoutChecks that creates it.
struct Case {
    AppController &app;
    QQuickWindow *window;
    const UiDriver &driver;
    DialogCase dialog;
    QSize size;
    int page;

    QString name() const { return dialog.dialog; }
    // Names the evidence image: dialog veTable at 1280 x 720 on page 1 gives veTable-1280-page1.
    // The width alone tells the two sizes apart.
    QString stem() const { return QStringLiteral("%1-%2-page%3").arg(name()).arg(size.width()).arg(page); }
    QQuickItem *find(const char *objectName) const
    {
        return driver.findItem(window->contentItem(), QString::fromLatin1(objectName));
    }
};

double widthOf(const QQuickItem *item)
{
    return item ? item->width() : 0.0;
}

// Selects cells through real input, edits them through the view's own editor and undoes the edit.
// The selection made by tableSelectionSmoke has to include cells (1,1) and (2,2), since the later
// steps rely on it. runCase calls this for page 0 only, hence the literal page number in the
// message.
bool embeddedEdit(const Case &c, QQuickItem *view, QQuickItem *grid)
{
    if (!tableSelectionSmoke(c.window, view, grid, false))
        return failWith(QStringLiteral("table selection input failed in %1 %2x%3 page %4")
                            .arg(c.name())
                            .arg(c.size.width())
                            .arg(c.size.height())
                            .arg(0));
    QPointer<TableEditorController> editor =
        qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>());
    if (!editor)
        return checkFailed(QStringLiteral("embedded table editor"));
    // Guarded pointers turn null if the edit makes the dialog rebuild its view or editor, which is
    // exactly what the check after settling looks for.
    const QPointer<QQuickItem> keptView(view);
    const QString kept = editor->cellEditText(1, 1);
    editor->addToSelected(1.0);
    settleRun();
    // Surviving objects are not enough: the undo step must exist and the selection must still
    // hold, or the user would lose their place after every edit.
    if (!keptView || !editor || !editor->canUndo() || !editor->isSelected(2, 2))
        return failWith(QStringLiteral("table edit recreated embedded editor"));
    editor->undo();
    settleRun();
    return editor->cellEditText(1, 1) == kept || checkFailed(QStringLiteral("embedded table undo"));
}

// The VE surface must be reachable inside the text view, scrolled there
// when the dialog has a scroll region.
bool surfaceReachable(QQuickItem *host, QQuickItem *view, QQuickItem *surface)
{
    QQuickItem *scroll = view->parentItem();
    // Walks up from the table view to the nearest dialogScroll item; without one, the host itself
    // is the visible area to measure against.
    while (scroll && scroll->objectName() != QLatin1String("dialogScroll"))
        scroll = scroll->parentItem();
    QQuickItem *container = scroll ? scroll : host;
    if (scroll) {
        const double bottom = surface->mapToItem(scroll, QPointF(0, surface->height())).y();
        // Scrolls just far enough to bring the surface's lower edge to the bottom, capped at the
        // end of the content. With a view 400 high, content 900 high and the edge at 650, contentY
        // moves from 0 to 250, below the limit of 500.
        if (bottom > scroll->height()) {
            const double contentY = scroll->property("contentY").toDouble();
            const double most = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
            scroll->setProperty("contentY", std::min(most, contentY + bottom - scroll->height()));
        }
        settleRun();
    }
    const double top = surface->mapToItem(container, QPointF(0, 0)).y();
    const double height = surface->height();
    const double room = container->height();
    const bool inside = top >= -1 && top + height <= room + 1;
    // A surface taller than the room can never fit inside, so filling the room counts too. A
    // surface 500 high in a room of 300 sits at top -200 after scrolling and ends at 300, which
    // passes. The one-pixel margins absorb rounding.
    const bool covers = top <= 1 && top + height >= room - 1;
    // Being inside the scroll region does not help if that region itself hangs below the text
    // view, so the position is also measured against the host.
    const double topInHost = surface->mapToItem(host, QPointF(0, 0)).y();
    const bool reachable = (inside || covers) && topInHost + std::min(room, height) <= host->height() + 1;
    if (scroll) {
        // Back to the top, so the evidence image and the following steps see the dialog in its
        // usual position.
        scroll->setProperty("contentY", 0.0);
        settleRun();
    }
    return reachable;
}

bool runCase(const Case &c, DashboardController &dashboard)
{
    c.app.navigate(c.name());
    settleRun();
    QQuickItem *host = c.find("textViewHost");
    QQuickItem *view = c.find("tableEditorView");
    QQuickItem *grid = c.find("tableGrid");
    QQuickItem *toggle = c.find("tableViewToggle");
    QQuickItem *field = c.find("dialogField");
    if (!UiDriver::isHorizontallyInside(view, host) || !UiDriver::isHorizontallyInside(grid, view)
        || !UiDriver::isHorizontallyInside(toggle, view) || (c.dialog.hasFields && !field))
        return failWith(QStringLiteral("embedded layout failed: %1 %2x%3 page %4 (host %5 table %6 grid %7)")
                            .arg(c.name())
                            .arg(c.size.width())
                            .arg(c.size.height())
                            .arg(c.page)
                            .arg(widthOf(host), 0, 'f', 0)
                            .arg(widthOf(view), 0, 'f', 0)
                            .arg(widthOf(grid), 0, 'f', 0));
    const QQuickItem *parent = host->parentItem();
    // The area is scaled by drawn width over canvas width. If a canvas of 1920 is drawn 1280 wide,
    // x 220 becomes about 146.7 and width 1300 about 866.7; a deviation of more than one pixel
    // means the dialog moved or stretched the host.
    const double canvas = dashboard.canvasWidth();
    if (!parent || canvas <= 0 || std::abs(host->x() - kAreaX * parent->width() / canvas) > 1.0
        || std::abs(host->width() - kAreaWidth * parent->width() / canvas) > 1.0)
        return failWith(QStringLiteral("dialog changed TextView bounds"));
    // The edit test runs once per dialog, at the smaller size on the first page; the other cases
    // check geometry and surface only.
    if (c.page == 0 && c.size.width() == 1280 && !embeddedEdit(c, view, grid))
        return false;
    UiDriver::grabPng(layoutEvidenceDir(), c.window, c.stem() + QStringLiteral("-grid"));
    UiDriver::invokeNamed(toggle, "clicked");
    settleRun();
    QQuickItem *surface = c.find("tableSurface");
    if (!view->property("show3D").toBool() || !UiDriver::isHorizontallyInside(surface, view)
        || surface->height() < kLeastSurfaceHeight)
        return failWith(QStringLiteral("embedded 3D surface not visible: %1").arg(c.name()));
    if (c.dialog.first && !surfaceReachable(host, view, surface))
        return failWith(QStringLiteral("%1 surface cannot be scrolled into the TextView").arg(c.name()));
    auto *editor = qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>());
    // The embedded view needs an editor of its own: sharing the application's table editor would
    // let the dialog and the standalone table view disturb each other. The surface must also draw
    // this editor's data, not that of a table opened earlier.
    if (!editor || editor == c.app.tableEditor() || editor->tableId() != c.dialog.table
        || variantToMap(surface->property("surface")) != editor->surfaceData())
        return failWith(QStringLiteral("embedded surface uses wrong table data: %1").arg(c.name()));
    UiDriver::grabPng(layoutEvidenceDir(), c.window, c.stem());
    // The dialog is left as it was found: a definition with one such
    // dialog opens it again for the next case.
    UiDriver::invokeNamed(toggle, "clicked");
    settleRun();
    return !view->property("show3D").toBool() || failWith(QStringLiteral("3D toggle did not return to the grid: %1").arg(c.name()));
}

} // namespace

bool embeddedLayoutChecks(SmokeContext &context)
{
    AppController &app = context.app;
    DashboardController &dashboard = *app.dashboard();
    QQuickWindow *window = firstQuickWindow();
    if (!window)
        return checkFailed(QStringLiteral("embedded layout (main window)"));
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    const std::vector<DialogCase> dialogs = definition ? dialogCases(*definition) : std::vector<DialogCase>();
    if (dialogs.empty())
        return checkFailed(QStringLiteral("embedded layout (no menu dialog holds a table)"));
    const UiDriver driver(mainHelpers(true, "smoke: "));
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        window->resize(size);
        for (const int page : {0, 1}) {
            dashboard.setActivePageIndex(page);
            // Both pages get the same area, so runCase can compare against one set of numbers.
            dashboard.setTextViewArea(kAreaX, kAreaY, kAreaWidth, kAreaHeight);
            for (const DialogCase &dialog : dialogs) {
                if (!runCase({app, window, driver, dialog, size, page}, dashboard))
                    return false;
            }
        }
    }
    dashboard.setActivePageIndex(0);
    window->resize(1440, 900);
    // Two sizes times two pages make four cases per dialog, so three dialogs report 12.
    smokeLine(QStringLiteral("TextView bounds and mixed-dialog grid/3D geometry and table multi-selection OK (%1 cases)")
                  .arg(dialogs.size() * 4));
    return true;
}
