/*
 * Opens the real priming and cranking dialogs, measures their layout and types into them as a user
 * would, then checks that the values survive saving and reopening the project. CurveLayout first
 * writes a known eight-point curve, and the numbers expected later are worked out from it. The
 * priming dialog is tested embedded and then as a pop-out; the keyboard checks undo each of their
 * edits, so the second pass starts from the same curve. Cranking follows and leaves a typed speed
 * of 350 in the tune, which the reopen step expects to find, so it must come last.
 */
#include "selftest/editors/CurveLayoutSmoke.h"

#include "appcontroller/AppController.h"
#include "editors/CurveEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>

namespace {

const QString kPriming = QStringLiteral("primingFuelPulsePanel");
const QString kCranking = QStringLiteral("crankingDialog");
const QString kCurve = QStringLiteral("primingPulse");
constexpr int kPoints = 8;
// Evenly spaced by 20, with values that fall unevenly. The results expected in keyboard() and
// liveInfluence() come from these two tables and must be changed along with them.
constexpr double kBins[kPoints] = {-40, -20, 0, 20, 40, 60, 80, 100};
constexpr double kValues[kPoints] = {755, 605, 265, 140, 75, 50, 45, 40};
constexpr double kMinimumCellHeight = 27;
constexpr double kWidthTolerance = 0.1;
constexpr double kMinimumInputWidth = 159;

struct Size {
    int width;
    int height;
};

// A live X value with the rows expected on either side of it and the fraction of the way from lo
// to hi. On a bin or beyond the ends, lo and hi are the same row and t is 0.
struct Probe {
    double x;
    int lo;
    int hi;
    double t;
};

class CurveLayout
{
public:
    explicit CurveLayout(AppController &app) : m_app(app), m_driver(curveLayoutHelpers()) {}

    bool run()
    {
        // The fixture goes straight into the project before any dialog is opened, so these writes
        // do not pass through the curve editor.
        vl::project::ProjectManager &project = m_app.projectManager();
        for (int i = 0; i < kPoints; ++i) {
            project.setValue(QStringLiteral("primeBins"), i, kBins[i]);
            project.setValue(QStringLiteral("primeValues"), i, kValues[i]);
        }
        if (!primingPass(false) || !primingPass(true) || !cranking() || !reopen())
            return false;
        std::fprintf(stderr, "curve layout: real priming/cranking dialogs, equal cells, aligned scalar inputs, native "
                             "typing, undo/redo/Escape, multi-select set/interpolate, live influence and save/reopen "
                             "PASS\n");
        return true;
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    QQuickItem *find(QQuickItem *root, const QString &name) const { return m_driver.findItem(root, name); }

    // Finds the window by its looks after navigating: a pop-out carries the target in its object
    // name, while the embedded view is whichever visible window contains the text view host.
    // Returns null when neither turns up, and the popout setting stays as it was last set.
    QQuickWindow *openTuningView(const QString &target, bool popout)
    {
        m_app.setUsePopoutsOnly(popout);
        m_app.navigate(target);
        m_driver.settle();
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible())
                continue;
            if (popout ? quick->objectName() == QStringLiteral("tuningPopout:") + target
                       : find(quick->contentItem(), QStringLiteral("textViewHost")) != nullptr)
                return quick;
        }
        return nullptr;
    }

    // The view exposes its controller as the "editor" property. A missing view or an object of
    // another type gives null, which callers test before use.
    static CurveEditorController *controllerOf(const QQuickItem *view)
    {
        return view ? qobject_cast<CurveEditorController *>(view->property("editor").value<QObject *>()) : nullptr;
    }

    // An index past the last point reads as 0, and the controller must not be null.
    static double y(const CurveEditorController *controller, int index)
    {
        return controller->yValues().value(index).toDouble();
    }

    void grab(QQuickWindow *window, const QString &stem) const
    {
        UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), window, stem);
    }

    // The last size, 1920 x 1080, stays in force for the keyboard checks. A pop-out is closed at
    // the end, the main window is not.
    bool primingPass(bool popout)
    {
        QQuickWindow *window = openTuningView(kPriming, popout);
        if (!window)
            return fail("priming dialog missing");
        for (const Size size : {Size{1280, 720}, Size{1920, 1080}}) {
            window->resize(size.width, size.height);
            m_driver.settle();
            if (!layoutAt(window, popout, size))
                return false;
        }
        if (!keyboard(window))
            return false;
        if (popout) {
            window->close();
            m_driver.settle();
        }
        return true;
    }

    // Checks that the grid lies inside its view and that all 16 cells are tall enough and equally
    // wide, column 0 holding the bins and column 1 the values.
    bool layoutAt(QQuickWindow *window, bool popout, Size size)
    {
        QQuickItem *view = find(window->contentItem(), QStringLiteral("curveEditorView"));
        const CurveEditorController *controller = controllerOf(view);
        QQuickItem *grid = view ? find(view, QStringLiteral("curveGrid")) : nullptr;
        if (!controller || !grid || controller->xLabel() != QLatin1String("Coolant")
            || controller->yLabel() != QLatin1String("Prime Pulse"))
            return fail("column labels or grid missing");
        // The view's rectangle grown by one pixel on each side, so that rounding of the grid's
        // position is not taken for an overrun.
        const QRectF host(view->mapToScene(QPointF(0, 0)) - QPointF(1, 1), QSizeF(view->width() + 2, view->height() + 2));
        const QRectF gridRect(grid->mapToScene(QPointF(0, 0)), QSizeF(grid->width(), grid->height()));
        if (!host.contains(gridRect))
            return fail("grid outside host");
        grab(window, QStringLiteral("priming-%1-%2").arg(popout ? QStringLiteral("popout") : QStringLiteral("embedded"))
                         .arg(size.width));
        double reference = -1;
        for (int row = 0; row < kPoints; ++row) {
            for (int column = 0; column < 2; ++column) {
                const QString name = QStringLiteral("curveCell:%1:%2").arg(row).arg(column);
                QQuickItem *cell = find(grid, name);
                if (!cell) {
                    // The cell may not exist until it is scrolled near, so the grid moves to about
                    // its row and the search is repeated. A row counts as an eighth of the grid's
                    // height but at least 28: in a grid 400 high row 6 scrolls to 300, in one 200
                    // high to 168.
                    grid->setProperty("contentY", std::max(0.125 * grid->height(), 28.0) * row);
                    m_driver.settle();
                    cell = find(grid, name);
                }
                const double height = cell ? cell->height() : -1.0;
                if (!cell || height < kMinimumCellHeight) {
                    std::fprintf(stderr, "cell %d:%d height %.1f grid %.1fx%.1f\n", row, column, height, grid->width(),
                                 grid->height());
                    return fail("cell missing or too short");
                }
                // The first cell sets the width that the others are held to; -1 means none has
                // been measured yet.
                if (reference < 0)
                    reference = cell->width();
                else if (std::abs(cell->width() - reference) > kWidthTolerance)
                    return fail("unequal curve columns");
            }
        }
        // Back to the top, since keyboard() looks for the first row's cell without scrolling.
        grid->setProperty("contentY", 0);
        m_driver.settle();
        return true;
    }

    void key(QQuickWindow *window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString()) const
    {
        m_driver.sendKey(window, code, modifiers, text);
    }

    // Takes decimal digits only: digitValue is -1 for other characters, which would send
    // Key_Slash, the key that interpolates. Return then commits the entry.
    void type(QQuickWindow *window, const QString &digits) const
    {
        for (const QChar digit : digits)
            key(window, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, QString(digit));
        key(window, Qt::Key_Return);
    }

    // Runs one chain of edits on the first points, each step starting from what the one before
    // left. Values are read from the controller, not from the cells, so a cell that merely shows
    // the new text does not pass.
    bool keyboard(QQuickWindow *window)
    {
        QQuickItem *view = find(window->contentItem(), QStringLiteral("curveEditorView"));
        CurveEditorController *controller = controllerOf(view);
        QQuickItem *cell = view ? find(view, QStringLiteral("curveCell:0:1")) : nullptr;
        if (!controller || !cell)
            return fail("native typing did not commit");
        cell->forceActiveFocus();
        type(window, QStringLiteral("760"));
        if (y(controller, 0) != 760)
            return fail("native typing did not commit");
        key(window, Qt::Key_Z, Qt::ControlModifier);
        if (y(controller, 0) != 755) {
            // Where the focus stands tells a key that went to another item from an undo that did
            // nothing.
            const QQuickItem *focus = window->activeFocusItem();
            std::fprintf(stderr, "after undo: %.1f canUndo %d focus %s\n", y(controller, 0), controller->canUndo() ? 1 : 0,
                         focus ? focus->objectName().toLocal8Bit().constData() : "");
            return fail("keyboard undo failed");
        }
        key(window, Qt::Key_Y, Qt::ControlModifier);
        if (y(controller, 0) != 760)
            return fail("keyboard redo failed");
        // Opens the cell, types a digit and gives up: the 760 from the redo must still be there.
        key(window, Qt::Key_F2);
        key(window, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
        key(window, Qt::Key_Escape);
        if (y(controller, 0) != 760)
            return fail("Escape committed an edit");
        // Takes back the 760, so that the edits of several cells start from the fixture's 755.
        controller->undo();
        m_driver.settle();
        // Focus alone leaves the view's selection where Return moved it; a
        // click puts both on the cell, as a tuner does.
        m_driver.clickItemAt(cell, Qt::LeftButton, 0.5, 0.5);
        m_driver.settle();
        // The key that runs along the points: Down in a column of points,
        // Right where the view lays them out in a row.
        const int along = view->property("horizontal").toBool() ? Qt::Key_Right : Qt::Key_Down;
        // Two steps from the clicked point 0 select points 0 to 2.
        key(window, along, Qt::ShiftModifier);
        key(window, along, Qt::ShiftModifier);
        if (view->property("rangeFirst").toInt() != 0 || view->property("rangeLast").toInt() != 2) {
            std::fprintf(stderr, "selection %d..%d\n", view->property("rangeFirst").toInt(),
                         view->property("rangeLast").toInt());
            return fail("shift+arrow did not extend the selection");
        }
        // The three selected points take 50, while point 3, just outside, keeps its 140. A single
        // undo must then bring back all three.
        type(window, QStringLiteral("50"));
        if (y(controller, 0) != 50 || y(controller, 1) != 50 || y(controller, 2) != 50 || y(controller, 3) != 140)
            return fail("typed value did not apply to the selection");
        key(window, Qt::Key_Z, Qt::ControlModifier);
        if (y(controller, 0) != 755 || y(controller, 2) != 265)
            return fail("multi-cell edit is not one undo step");
        // Extends the selection to point 3, so the ends are 755 and 140. Over three steps that is
        // -205 each, which gives 550 and 345 in between.
        key(window, along, Qt::ShiftModifier);
        key(window, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        if (std::abs(y(controller, 1) - 550) > 0.01 || std::abs(y(controller, 2) - 345) > 0.01)
            return fail("interpolate failed");
        // Restores the fixture's values, which the next pass relies on when it expects 755 after
        // its own undo.
        key(window, Qt::Key_Z, Qt::ControlModifier);
        return liveInfluence(view);
    }

    bool liveInfluence(QQuickItem *view)
    {
        view->setProperty("liveTrackingEnabled", false);
        // 10 lies halfway between the bins 0 and 20, rows 2 and 3. -50 and 500 are beyond the ends
        // and stay on rows 0 and 7, and 20 is exactly on row 3.
        for (const Probe &probe : {Probe{10, 2, 3, 0.5}, Probe{-50, 0, 0, 0}, Probe{20, 3, 3, 0}, Probe{500, 7, 7, 0}}) {
            view->setProperty("liveX", probe.x);
            m_driver.settle();
            if (view->property("traceLo").toInt() != probe.lo || view->property("traceHi").toInt() != probe.hi
                || std::abs(view->property("traceT").toDouble() - probe.t) >= 1e-9)
                return fail("live influence rows wrong");
        }
        view->setProperty("liveTrackingEnabled", true);
        return true;
    }

    // Reads the value from the tune rather than the input, so it shows that typing was committed,
    // and it works after a reopen with no dialog open.
    double crankingRpm() { return m_app.tuneFieldInfo(QStringLiteral("cranking_rpm"), false).value(QStringLiteral("value")).toDouble(); }

    // Checks at two window sizes that four inputs share one left edge and one width of at least
    // 159, then types a new cranking speed.
    bool cranking()
    {
        m_app.setUsePopoutsOnly(true);
        m_app.navigate(kCranking);
        m_driver.waitMs(180);
        QQuickWindow *window = nullptr;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(candidate);
            if (quick && quick->isVisible() && quick->objectName() == QStringLiteral("tuningPopout:") + kCranking) {
                window = quick;
                break;
            }
        }
        if (!window)
            return fail("cranking dialog missing");
        const char *fields[] = {"cranking_rpm", "crankingReentryTimeout", "afterCrankingTimingTaperCycles",
                                "afterCrankingIACtaperHoldCycles"};
        for (const Size size : {Size{800, 600}, Size{1280, 720}}) {
            window->resize(size.width, size.height);
            m_driver.settle();
            double referenceX = 0;
            // Measured anew at each size, as the inputs may move or widen with the window; the
            // first field gives the reference for the other three.
            double referenceWidth = -1;
            for (const char *field : fields) {
                const QQuickItem *input = find(window->contentItem(), QStringLiteral("dialogValue:") + QLatin1String(field));
                if (!input)
                    return fail("cranking input missing");
                const double x = input->mapToScene(QPointF(0, 0)).x();
                if (referenceWidth < 0) {
                    referenceX = x;
                    referenceWidth = input->width();
                }
                if (std::abs(x - referenceX) > kWidthTolerance || std::abs(input->width() - referenceWidth) > kWidthTolerance
                    || referenceWidth < kMinimumInputWidth)
                    return fail("cranking inputs misaligned");
            }
            grab(window, QStringLiteral("cranking-%1").arg(size.width));
        }
        QQuickItem *rpm = find(window->contentItem(), QStringLiteral("dialogValue:cranking_rpm"));
        if (!rpm)
            return fail("cranking input missing");
        rpm->forceActiveFocus();
        // Selects the whole text first, so that 350 replaces whatever the input holds.
        key(window, Qt::Key_A, Qt::ControlModifier);
        type(window, QStringLiteral("350"));
        if (crankingRpm() != 350)
            return fail("scalar typing failed");
        window->close();
        m_driver.settle();
        return true;
    }

    bool reopen()
    {
        CurveEditorController &editor = *m_app.curveEditor();
        // The keyboard checks left the curve at 755, so a value differing from the fixture is set
        // here; finding 760 later then proves that it came from the saved project.
        if (!editor.load(kCurve) || !editor.setYValue(0, 760))
            return fail("save fixture failed");
        m_app.saveProject();
        // Copied before the project is closed, as the path is needed to open it again.
        const QString path = m_app.projectManager().projectPath;
        m_app.closeProject();
        // The curve editor is asked for again and loaded afresh, so the values come from the
        // reopened project and not from what the editor held before. The 350 is the speed typed in
        // cranking().
        if (!m_app.openProject(path) || !m_app.curveEditor()->load(kCurve) || y(m_app.curveEditor(), 0) != 760
            || crankingRpm() != 350)
            return fail("values did not survive reopen");
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
};

} // namespace

bool curveLayoutSmoke(SmokeContext &context)
{
    return CurveLayout(context.app).run();
}
