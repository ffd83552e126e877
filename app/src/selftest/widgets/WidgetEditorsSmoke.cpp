/*
 * Puts two table and two curve widgets on one page and checks that each has a controller of its
 * own while an edit in one appears in its neighbour through the shared project data. Positions in
 * m_ids carry meaning throughout: 0 and 1 are tables, 2 and 3 are curves. The steps run in a fixed
 * order, and the table and curve steps finish with a redo so that the edited values are still
 * there to be saved and read back after reopening. Controllers are fetched afresh from the views,
 * since reopening replaces them. Removing a widget comes last.
 */
#include "selftest/widgets/WidgetEditorsSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <optional>

namespace {

constexpr int kSettleMs = 120;
constexpr int kLiveMs = 220;
// The number form of the text typed in tableInput(); the two have to be changed together.
constexpr double kTyped = 37;
// Serves both as a height in percent of the plot and as the expected y value, which holds only
// while the y axis runs from 0 to 100.
constexpr double kDragged = 60;
// A drag lands on whole pixels or close to them, so values from 59 to 61 count as 60.
constexpr double kCurveTolerance = 1;

struct WidgetSpec {
    const char *type;
    const char *target;
    int x, y, width, height;
    const char *title;
};

// Both curves start on the same target. The last one is switched to another curve through its
// dialog during setup, so its row here is only the starting state.
constexpr WidgetSpec kWidgets[] = {
    {"Table", "pwm_duties_Tbl_a", 10, 0, 930, 540, "Table live {RPMValue}"},
    {"Table", "pwm_duties_Tbl_a", 970, 0, 930, 540, "Table live {RPMValue}"},
    {"Curve", "pwm_curve_a", 10, 570, 930, 480, "Curve live {RPMValue}"},
    {"Curve", "pwm_curve_a", 970, 570, 930, 480, "Curve live {RPMValue}"},
};
// Has to equal the number of rows above, since the loops over the widgets use it.
constexpr int kWidgetCount = 4;
// Unevenly spaced on purpose of the drag check: the second point sits at 10 on a span of 100, thus
// at 10 % of the plot width and not at a third of it.
constexpr double kXs[] = {0, 10, 40, 100};
constexpr double kYs[] = {10, 20, 30, 40};

// A cell text read as a number; nothing when it is not one.
std::optional<double> cellNumber(const TableEditorController *editor, int row, int column)
{
    bool ok = false;
    const double value = editor->cellEditText(row, column).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A null editor or a cell that is not a number compares as false, so callers need no test of their
// own.
bool cellIs(const TableEditorController *editor, double expected)
{
    return editor && cellNumber(editor, 1, 1) == expected;
}

// A null editor gives NaN, which fails both the tolerance test and any comparison with an expected
// value. An index past the end reads as 0.
double yAt(const CurveEditorController *editor, int index)
{
    return editor ? editor->yValues().value(index).toDouble() : std::nan("");
}

bool nearDragged(const CurveEditorController *editor)
{
    return std::abs(yAt(editor, 1) - kDragged) <= kCurveTolerance;
}

// Functions written in QML take and return QVariant when called from C++. If the call fails, the
// result stays an invalid QVariant, which reads as 0.
QVariant callView(QObject *view, const char *function, const QVariant &argument)
{
    QVariant result;
    QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument));
    return result;
}

class WidgetEditors
{
public:
    explicit WidgetEditors(AppController &app)
        : m_app(app), m_dashboard(*app.dashboard()), m_driver(widgetScenarioHelpers("widget editors: "))
    {
    }

    // Clears the simulated live values on every way out, including a failure in a later step. The
    // flag avoids touching them when they were not set.
    ~WidgetEditors()
    {
        if (m_overridden)
            m_app.commsController()->liveData().clearValueOverrides();
    }

    bool run()
    {
        if (!setUp() || !editorsAreTheirOwn() || !tableInput() || !curveInput() || !liveTitles() || !designMode()
            || !persistence())
            return false;
        return teardown();
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QString::fromLatin1(reason));
        return false;
    }

    void wait(int ms) const { m_driver.waitMs(ms); }

    QQuickItem *widgetItem(int index) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), QStringLiteral("dashboardWidget:") + m_ids.at(index))
                        : nullptr;
    }

    // Searches inside one widget, because the view names are the same in widgets of one kind and a
    // search of the whole window could return the wrong one.
    QQuickItem *editorView(int index) const
    {
        QQuickItem *widget = widgetItem(index);
        const QString name = index < 2 ? QStringLiteral("tableEditorView") : QStringLiteral("curveEditorView");
        return widget ? m_driver.findItem(widget, name) : nullptr;
    }

    // Null if the view is missing or holds another type of editor. The property is read on each
    // call, so the result is current after a reopen.
    TableEditorController *tableController(int index) const
    {
        QQuickItem *view = editorView(index);
        return view ? qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>()) : nullptr;
    }

    CurveEditorController *curveController(int index) const
    {
        QQuickItem *view = editorView(index);
        return view ? qobject_cast<CurveEditorController *>(view->property("editor").value<QObject *>()) : nullptr;
    }

    QQuickItem *inView(int index, const char *name) const
    {
        QQuickItem *view = editorView(index);
        return view ? m_driver.findItem(view, QLatin1String(name)) : nullptr;
    }

    // The centre of a grid cell of widget 0's table in scene coordinates;
    // row 0 and column 0 are the axis headers.
    QPointF cellPoint(QQuickItem *view, QQuickItem *grid, int row, int column) const
    {
        // Columns are one pixel apart. With a unit of 80 and no scrolling, the centre of column 1
        // is 1 * 81 + 40 = 121; subtracting the content offset accounts for a scrolled grid.
        const double columnUnit = view->property("columnUnit").toDouble();
        const double rowUnit = view->property("rowUnit").toDouble();
        const double x = column * (columnUnit + 1) + columnUnit / 2 - grid->property("contentX").toDouble();
        const double y = callView(view, "rowTop", row).toDouble() + rowUnit / 2 - grid->property("contentY").toDouble();
        return grid->mapToScene(QPointF(x, y));
    }

    // 10 % across the plot, percent of its height up from the bottom edge.
    static QPointF curvePoint(QQuickItem *graph, double percent)
    {
        QVariant padsValue = graph->property("pads");
        // A JavaScript object held in a QML property can arrive wrapped as a QJSValue and must be
        // unwrapped before it can be read as a map.
        if (padsValue.canConvert<QJSValue>())
            padsValue = padsValue.value<QJSValue>().toVariant();
        const QVariantMap pads = padsValue.toMap();
        const double left = pads.value(QStringLiteral("left")).toDouble();
        const double right = pads.value(QStringLiteral("right")).toDouble();
        const double top = pads.value(QStringLiteral("top")).toDouble();
        const double bottom = pads.value(QStringLiteral("bottom")).toDouble();
        const double w = graph->width();
        const double h = graph->height();
        // Item y grows downwards, so the height is subtracted from the bottom edge. For a 500 by
        // 300 graph with pads 50 left and right, 20 top and 30 bottom, 20 % gives x = 50 + 40 = 90
        // and y = 270 - 50 = 220.
        return graph->mapToScene(
            QPointF(left + 0.1 * (w - left - right), (h - bottom) - percent / 100.0 * (h - top - bottom)));
    }

    void drag(const QPointF &from, const QPointF &to)
    {
        m_driver.mouseAt(m_window, QEvent::MouseButtonPress, from);
        m_driver.mouseAt(m_window, QEvent::MouseMove, to);
        m_driver.mouseAt(m_window, QEvent::MouseButtonRelease, to);
    }

    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString()) const
    {
        m_driver.sendKey(m_window, code, modifiers, text);
    }

    // Recognises the window by the first widget in it, so m_ids must not be empty. Null means that
    // no window currently shows the widget.
    QQuickWindow *dashboardWindow() const
    {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && m_driver.findItem(quick->contentItem(), QStringLiteral("dashboardWidget:") + m_ids.first()))
                return quick;
        }
        return nullptr;
    }

    bool setUp()
    {
        m_app.setWorkOffline(true);
        wait(kSettleMs);
        vl::project::ProjectManager &project = m_app.projectManager();
        // Writes the known curve points before the widgets exist; the later checks on 20 and 30
        // depend on them.
        for (int i = 0; i < 4; ++i) {
            project.setValue(QStringLiteral("xs"), i, kXs[i]);
            project.setValue(QStringLiteral("ys"), i, kYs[i]);
        }
        m_dashboard.addPage(QStringLiteral("Editor widgets"));
        // Remembered so that persistence() can return to this page after reopening.
        m_page = m_dashboard.activePageIndex();
        for (const WidgetSpec &spec : kWidgets) {
            const QString id = m_dashboard.addWidget(QLatin1String(spec.type), QString());
            m_ids.append(id);
            const QVariantMap properties{{QStringLiteral("tableOrCurveId"), QLatin1String(spec.target)},
                                         {QStringLiteral("x"), spec.x},
                                         {QStringLiteral("y"), spec.y},
                                         {QStringLiteral("width"), spec.width},
                                         {QStringLiteral("height"), spec.height},
                                         {QStringLiteral("title"), QLatin1String(spec.title)}};
            if (id.isEmpty() || !m_dashboard.applyWidgetProperties(id, properties))
                return fail("widget setup rejected");
        }
        wait(kSettleMs);
        m_window = dashboardWindow();
        if (!m_window)
            return fail("dashboard is not visible");
        m_window->showNormal();
        // Large enough for the layout, which reaches 970 + 930 = 1900 across and 570 + 480 = 1050
        // down.
        m_window->resize(1920, 1080);
        wait(kSettleMs);
        for (int i = 0; i < kWidgetCount; ++i) {
            if (!editorView(i))
                return fail("standalone editor failed to load");
        }
        return chooseSecondCurve();
    }

    // Widget 3 takes the second curve of the list through its properties
    // dialog, by keyboard.
    bool chooseSecondCurve()
    {
        QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("widgetPropertiesDialog"));
        if (!dialog || !UiDriver::invokeNamed(dialog, "openFor", QVariant(m_ids.at(3))))
            return fail("widget properties unavailable");
        wait(kSettleMs);
        QQuickItem *selector = m_driver.findItem(m_window->contentItem(), QStringLiteral("widgetProperty:tableOrCurveId"));
        if (!selector)
            return fail("curve selector unavailable");
        selector->forceActiveFocus();
        // Home goes to the first entry and Down to the second, whatever was chosen before. Whether
        // the choice took effect is checked in editorsAreTheirOwn() by the curve id.
        for (const int code : {int(Qt::Key_Home), int(Qt::Key_Down)}) {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window, &press);
        }
        QObject *apply = dialog->findChild<QObject *>(QStringLiteral("applyWidgetProperties"));
        if (!apply || !UiDriver::invokeNamed(apply, "clicked"))
            return fail("curve selection apply failed");
        wait(kSettleMs);
        return true;
    }

    bool editorsAreTheirOwn()
    {
        const CurveEditorController *third = curveController(3);
        if (!third || third->curveId() != QLatin1String("shift_4spd"))
            return fail("UI curve choice was not loaded");
        const TableEditorController *table0 = tableController(0);
        const TableEditorController *table1 = tableController(1);
        const CurveEditorController *curve2 = curveController(2);
        // Besides differing from each other, the widgets' controllers must not be the
        // application's main table and curve editors, or selection and undo would be shared with
        // those.
        if (!table1 || table1 == table0 || !table0 || table0 == m_app.tableEditor() || !curve2 || curve2 == third
            || curve2 == m_app.curveEditor())
            return fail("widgets share editor instances");
        return true;
    }

    bool tableInput()
    {
        QQuickItem *view = editorView(0);
        QQuickItem *grid = inView(0, "tableGrid");
        TableEditorController *table0 = tableController(0);
        TableEditorController *table1 = tableController(1);
        // Covers a missing view too, since inView() returns null in that case.
        if (!grid)
            return fail("table widget drag selection failed");
        // Dragging from (1, 1) to (2, 2) must select the whole 2 by 2 block, including the two
        // corners the pointer did not start or end on.
        drag(cellPoint(view, grid, 1, 1), cellPoint(view, grid, 2, 2));
        for (const auto &[row, column] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}, std::pair{2, 2}}) {
            if (!table0->isSelected(row, column))
                return fail("table widget drag selection failed");
        }
        if (table1->isSelected(2, 2))
            return fail("selection leaked to another table widget");

        // Kept as text so that undo is held to the exact earlier display, not just to an equal
        // number.
        const QString earlier = table0->cellEditText(1, 1);
        key(Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="));
        auto *prompt = view->findChild<QQuickItem *>(QStringLiteral("tableOperationValue"));
        if (!prompt || !prompt->isVisible())
            return fail("table widget edit prompt missing");
        prompt->forceActiveFocus();
        key(Qt::Key_A, Qt::ControlModifier);
        key(0, Qt::NoModifier, QStringLiteral("37"));
        key(Qt::Key_Return);
        // The second table shows the new value because the data is shared, but it must have
        // nothing to undo: the history belongs to the editor where the edit was made.
        if (!cellIs(table0, kTyped) || !cellIs(table1, kTyped) || table1->canUndo())
            return fail("table edits did not update shared tune independently");

        // The prompt had the focus; without this, Ctrl+Z could go to its text field instead of the
        // table.
        view->forceActiveFocus();
        key(Qt::Key_Z, Qt::ControlModifier);
        if (table0->cellEditText(1, 1) != earlier || table1->cellEditText(1, 1) != earlier)
            return fail("table widget undo failed");
        key(Qt::Key_Y, Qt::ControlModifier);
        if (!cellIs(table0, kTyped))
            return fail("table widget redo failed");
        return true;
    }

    bool curveInput()
    {
        QQuickItem *graph = inView(2, "curveGraph");
        if (!graph)
            return fail("curve graph missing");
        // Grabs the second point, at x 10 and y 20, and pulls it straight up to 60.
        drag(curvePoint(graph, 20), curvePoint(graph, kDragged));
        const CurveEditorController *curve2 = curveController(2);
        const CurveEditorController *curve3 = curveController(3);
        // The other curve has a different id but the same y values, so it has to follow. The next
        // point must still be 30, which shows that the drag moved one point only, and the undo
        // history must stay with the dragged curve.
        if (!nearDragged(curve2) || curve2->yValues() != curve3->yValues() || yAt(curve2, 2) != 30
            || curve3->canUndo())
            return fail("nonuniform curve drag or shared update failed");
        QQuickItem *undo = inView(2, "curveUndo");
        if (!undo)
            return fail("curve widget undo failed");
        m_driver.clickItemAt(undo, Qt::LeftButton, 0.5, 0.5);
        if (yAt(curve2, 1) != 20 || yAt(curve3, 1) != 20)
            return fail("curve widget undo failed");
        QQuickItem *redo = inView(2, "curveRedo");
        if (!redo)
            return fail("curve widget redo failed");
        // Leaves the dragged value in place for persistence() to find.
        m_driver.clickItemAt(redo, Qt::LeftButton, 0.5, 0.5);
        if (!nearDragged(curve2))
            return fail("curve widget redo failed");
        return true;
    }

    bool liveTitles()
    {
        // Set before the first override, so the destructor clears it even if this step fails.
        m_overridden = true;
        // Two values in turn, so a title filled in once and never updated is caught. The expected
        // texts are, for example, "Table live 1000" and then "Table live 2500".
        for (const double rpm : {1000.0, 2500.0}) {
            m_app.commsController()->liveData().setValueOverrides(
                {{QStringLiteral("RPMValue"), rpm}, {QStringLiteral("TPSdot"), 20.0}});
            wait(kLiveMs);
            const QString whole = QString::number(std::llround(rpm));
            for (int i = 0; i < kWidgetCount; ++i) {
                const QQuickItem *title = inView(i, "editorTitle");
                const QString expected = (i < 2 ? QStringLiteral("Table live ") : QStringLiteral("Curve live ")) + whole;
                if (!title || title->property("text").toString() != expected)
                    return fail("standalone editor title did not follow live values");
            }
        }
        if (tableController(0)->traceCol() < 0)
            return fail("standalone table live trace was not updated");
        return true;
    }

    bool designMode()
    {
        vl::project::ProjectManager &project = m_app.projectManager();
        // A copy of the project's page data from before the gesture; comparing it afterwards
        // reveals any edit that slipped through to the table.
        const QMap<int, QByteArray> before = project.pageImages();
        m_dashboard.setEditMode(true);
        wait(kSettleMs);
        if (editorView(0)->isEnabled() || editorView(2)->isEnabled())
            return fail("editor consumed designer input");
        QQuickItem *widget = widgetItem(0);
        const QPointF from = widget->mapToScene(QPointF(60, 60));
        const QPointF to = from + QPointF(20, 15);
        m_driver.mouseAt(m_window, QEvent::MouseButtonPress, from);
        m_driver.mouseAt(m_window, QEvent::MouseMove, to);
        m_driver.mouseAt(m_window, QEvent::MouseButtonRelease, to);
        // The widget started at x 10. Any move to the right is accepted, because the distance on
        // the canvas depends on the scale of the view.
        const double x = m_dashboard.widgetById(m_ids.first()).value(QStringLiteral("x")).toDouble();
        if (project.pageImages() != before || !(x > 10))
            return fail("designer gesture edited tune or failed to move widget");
        m_dashboard.setEditMode(false);
        wait(kSettleMs);
        return true;
    }

    bool persistence()
    {
        const QString path = m_app.projectManager().projectPath;
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(path))
            return fail("editor widget project reopen failed");
        m_app.setWorkOffline(true);
        m_dashboard.setActivePageIndex(m_page);
        wait(kSettleMs);
        // Looked up again by the saved widget id, since the views were rebuilt with the project.
        m_window = dashboardWindow();
        if (!editorView(0) || !editorView(2))
            return fail("saved widget editors failed to load");
        // Expects the state that the redo checks left: 37 in the cell and about 60 on the curve.
        if (!cellIs(tableController(0), kTyped) || !curveController(2) || !nearDragged(curveController(2)))
            return fail("widget edits did not persist");
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!folder.isEmpty())
            UiDriver::grabPng(folder, m_window, QStringLiteral("standalone-editors"));
        return true;
    }

    bool teardown()
    {
        // A QPointer turns null when its object is destroyed, which makes the release of the
        // controller visible here.
        const QPointer<TableEditorController> controller = tableController(0);
        m_dashboard.removeWidget(m_ids.first());
        // Objects handed to deleteLater() normally wait for the event loop; this carries out the
        // pending deletions now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        wait(kSettleMs);
        if (controller)
            return fail("deleted table widget leaked its controller");
        // The same output path serves for success, which gives this line the scenario's prefix
        // too.
        m_driver.reportFailure(QStringLiteral("independent table/curve inputs, nonuniform X drag, undo/redo, shared "
                                              "updates, live titles, designer gestures, save/reopen and teardown "
                                              "passed"));
        return true;
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    QStringList m_ids;
    int m_page = 0;
    QPointer<QQuickWindow> m_window;
    bool m_overridden = false;
};

} // namespace

bool widgetEditorsSmoke(SmokeContext &context)
{
    // The scenario is a temporary, so its destructor clears any live overrides before the result
    // reaches the caller.
    return WidgetEditors(context.app).run();
}
