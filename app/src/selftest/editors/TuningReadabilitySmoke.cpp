/*
 * Runs the readability scenario from the palette check to the reopened project, stopping at the
 * first step that gives false. Fixtures come first because the dialog and table phases work on the
 * values they write. The dialog is checked embedded and then as a pop-out, at two sizes each, and
 * every pass ends with a curve edit. That edit leaves its value in the shared run state, where the
 * closing step compares it with what the reopened project holds.
 */
#include "selftest/editors/TuningReadabilitySmoke.h"

#include "appcontroller/AppController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "ini/IniFile.h"
#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "selftest/editors/TuningReadabilityRun.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <cstdio>

namespace {

const QString kFenk = QStringLiteral("FENK");
const QString kEtbDialog = QStringLiteral("etbDialog");
constexpr int kCurvePoints = 16;
constexpr int kVeSize = 32;

struct Size {
    int width;
    int height;
};

// The label goes into the evidence file names; popout selects both the application mode and the
// way the host window is recognised.
struct HostingMode {
    const char *label;
    bool popout;
};

// Only the top-left corner is mapped while the size is taken as is, so the result holds for items
// that are neither scaled nor rotated in the scene.
QRectF sceneRect(const QQuickItem *item)
{
    return {item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height())};
}

// Each step prints its own failure before it gives false, so callers just pass the false on and
// add no second line.
class TuningReadability
{
public:
    explicit TuningReadability(AppController &app) : m_run(app), m_app(app) {}

    bool run()
    {
        if (!colormapDefault() || !curveFixture())
            return false;
        tableFixture();
        // The pop-out pass comes last, so pop-outs-only mode is still on when the table phases
        // begin.
        for (const HostingMode mode : {HostingMode{"embedded", false}, HostingMode{"popout", true}}) {
            if (!dialogPhase(mode))
                return false;
        }
        // The order matters: closing saves, closes and reopens the project, and it needs the value
        // typed in the dialog passes.
        if (!veReadabilityPhase(m_run) || !veEditingPhase(m_run) || !veSurfacePhase(m_run) || !closing())
            return false;
        std::fprintf(stderr,
                     "tuning readability: ETB outer scrolling, full curves, labels, readable 32x32 table and 24 trace "
                     "frames OK (DPR %.2f)\n",
                     m_run.veDevicePixelRatio);
        return true;
    }

private:
    bool fail(const char *reason) const { return m_run.fail(QLatin1String(reason)); }

    // The table palette defaults to FENK, and a chosen one survives a reload
    // of the settings file.
    bool colormapDefault()
    {
        TableEditorController *editor = m_app.tableEditor();
        if (editor->colormapName() != kFenk || !editor->colormapNames().contains(kFenk))
            return fail("default FENK table palette missing");
        // A name other than the default is needed here, since a reload that wrongly put the
        // default back would go unnoticed with FENK. The default is restored afterwards for the
        // later phases.
        editor->setColormapName(QStringLiteral("Classic"));
        m_app.settingsStore().load();
        if (editor->colormapName() != QLatin1String("Classic"))
            return fail("saved palette preference overwritten");
        editor->setColormapName(kFenk);
        return true;
    }

    // Gives both curves the same straight line over 16 points: x runs from 1 to 91 in steps of 6,
    // y from -18 to 18 in steps of 2.4. A missing project definition is reported like a missing
    // curve.
    bool curveFixture()
    {
        m_app.setTuneFieldValue(QStringLiteral("etbFunctions1"), 1);
        m_app.setTuneFieldValue(QStringLiteral("etbMode"), 0);
        m_app.setTuneFieldValue(QStringLiteral("etbAccepted"), 1);
        vl::project::ProjectManager &project = m_app.projectManager();
        for (const QString &id : {QStringLiteral("etbTpsBiasCurve"), QStringLiteral("etbCloseFfCurve")}) {
            const vl::ini::IniCurve *curve = project.definition ? project.definition->Curves.find(id) : nullptr;
            if (!curve)
                return fail("FF curve definition missing");
            for (int i = 0; i < kCurvePoints; ++i) {
                project.setValue(curve->XBinVariable, i, 1 + 6 * i);
                project.setValue(curve->YBinVariable, i, 2.4 * i - 18);
            }
        }
        return true;
    }

    // Both axes have 32 bins, so one loop fills them: 600 to 6800 and 20 to 206. Cells are stored
    // row by row, so row 31, column 31 is index 1023 and gets 45 + 62 + 12.4 = 119.4.
    void tableFixture()
    {
        vl::project::ProjectManager &project = m_app.projectManager();
        for (int r = 0; r < kVeSize; ++r) {
            project.setValue(QStringLiteral("veRpmBins"), r, 600 + 200 * r);
            project.setValue(QStringLiteral("veLoadBins"), r, 20 + 6 * r);
            for (int c = 0; c < kVeSize; ++c)
                project.setValue(QStringLiteral("veTable"), kVeSize * r + c, 45 + 2 * r + 0.4 * c);
        }
    }

    // The last visible Qt Quick window that hosts the throttle dialog.
    QQuickWindow *hostWindow(bool popout) const
    {
        QQuickWindow *host = nullptr;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible())
                continue;
            // A pop-out must carry the exact name "tuningPopout:etbDialog", while the embedded
            // host is known by a visible "textViewHost" inside it.
            if (popout ? quick->objectName() == QStringLiteral("tuningPopout:") + kEtbDialog
                       : m_run.findItem(quick->contentItem(), QStringLiteral("textViewHost")) != nullptr)
                host = quick;
        }
        return host;
    }

    // The mode is set before navigating so that the dialog opens in the wanted host. The larger
    // size comes last, so the inline curve is edited at 1920x1080.
    bool dialogPhase(HostingMode mode)
    {
        m_app.setUsePopoutsOnly(mode.popout);
        m_app.navigate(kEtbDialog);
        m_run.waitMs(150);
        QQuickWindow *host = hostWindow(mode.popout);
        if (!host)
            return fail("ETB host missing");
        for (const Size size : {Size{1280, 720}, Size{1920, 1080}}) {
            if (!dialogAt(host, mode, size))
                return false;
        }
        if (!inlineCurve(host))
            return false;
        if (mode.popout) {
            host->close();
            m_run.waitMs(150);
        }
        return true;
    }

    // Gives the nearest enclosing "dialogScroll", starting at the panel's parent, so scrolls
    // inside the panel are never taken. A null panel gives null.
    static QQuickItem *outerScroll(QQuickItem *panel)
    {
        for (QQuickItem *up = panel ? panel->parentItem() : nullptr; up; up = up->parentItem()) {
            if (up->objectName() == QLatin1String("dialogScroll"))
                return up;
        }
        return nullptr;
    }

    bool dialogAt(QQuickWindow *host, HostingMode mode, Size size)
    {
        host->resize(size.width, size.height);
        m_run.waitMs(150);
        QQuickItem *panel = m_run.findItem(host->contentItem(), QStringLiteral("dialogPanel:") + kEtbDialog);
        QQuickItem *scroll = outerScroll(panel);
        if (!scroll)
            return fail("outer ETB scroll missing");
        // Only the small window has to overflow; at 1080 the whole content may fit.
        if (size.height == 720 && scroll->height() >= scroll->property("contentHeight").toDouble())
            return fail("outer ETB scroll missing");
        if (!scrollOwnersAndCurves(panel, scroll))
            return false;
        // Mode and width keep the images apart, as in "etb-popout-1920-bottom".
        const QString stem = QStringLiteral("etb-%1-%2").arg(QLatin1String(mode.label)).arg(size.width);
        m_run.grabPng(host, stem + QStringLiteral("-top"));
        QQuickItem *last = m_run.findItem(panel, QStringLiteral("dialogPanel:etbTestModeFields"));
        if (!last)
            return fail("last ETB settings missing");
        // Lines up the end of the content with the bottom of the view: content of 1500 in a view
        // of 600 is scrolled to 900.
        scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
        m_run.waitMs(150);
        // A window that is still settling its layout may grow the content
        // after the scroll: follow it for up to a second before judging.
        QElapsedTimer settling;
        settling.start();
        const bool reached = UiDriver::waitUntil(
            settling,
            [&] {
                // Any overlap counts as reached; the last panel need not be wholly in view.
                if (sceneRect(scroll).intersects(sceneRect(last)))
                    return true;
                scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
                m_run.waitMs(50);
                return false;
            },
            1000);
        if (!reached)
            return fail("outer scroll cannot reach final settings");
        m_run.grabPng(host, stem + QStringLiteral("-bottom"));
        // Back to the top, so that the next size and the curve edit start from an unscrolled
        // dialog.
        scroll->setProperty("contentY", 0);
        return true;
    }

    // One scrolling owner (the outer scroll), every value editor a tune
    // field, and both curves shown whole.
    bool scrollOwnersAndCurves(QQuickItem *panel, const QQuickItem *scroll)
    {
        // The outer scroll and the regions inside the panel add to one count, so a region that
        // scrolls beside the outer scroll makes 2 and fails.
        int owners = scroll->property("interactive").toBool() ? 1 : 0;
        int curves = 0;
        const QList<QQuickItem *> items = allItems(panel);
        for (const QQuickItem *item : items) {
            if (!item->isVisible())
                continue;
            const QString name = item->objectName();
            if (name.startsWith(QLatin1String("dialogRegion:"))) {
                owners += item->property("interactive").toBool() ? 1 : 0;
            } else if (name.startsWith(QLatin1String("dialogValue:"))) {
                // The prefix "dialogValue:" is 12 characters long, so "dialogValue:etbMode" looks
                // up "etbMode". Plain text drawn as an editor has no such field.
                if (!m_app.projectManager().findField(name.mid(12)).field)
                    return fail("instruction rendered as an invalid input");
            } else if (name == QLatin1String("curveGrid")) {
                // One pixel of slack absorbs rounding: at height 200, content of 200.6 passes and
                // 202 fails.
                if (item->property("contentHeight").toDouble() > item->height() + 1)
                    return fail("embedded curve has its own vertical overflow");
                ++curves;
            }
        }
        if (curves != 2 || owners != 1)
            return fail("ETB requires one scroll owner and two FF curves");
        return true;
    }

    // Edits the first value of the inline curve by keyboard alone, then undoes, redoes and moves
    // the selection. The edit is left in place on purpose, because closing looks for it later.
    bool inlineCurve(QQuickWindow *host)
    {
        QQuickItem *view = m_run.findItem(host->contentItem(), QStringLiteral("curveEditorView"));
        auto *controller = view ? qobject_cast<CurveEditorController *>(view->property("editor").value<QObject *>())
                                : nullptr;
        QQuickItem *cell = view ? m_run.findItem(view, QStringLiteral("curveCell:0:1")) : nullptr;
        QQuickItem *grid = view ? m_run.findItem(view, QStringLiteral("curveGrid")) : nullptr;
        QQuickItem *graph = view ? m_run.findItem(view, QStringLiteral("curveGraph")) : nullptr;
        if (!controller || !cell || !grid || !graph || !view->property("inlineLayout").toBool())
            return fail("inline graph must sit above its numeric rows");
        // The graph's lower edge may touch the top of the grid but not pass it.
        if (graph->mapToScene(QPointF(0, 0)).y() + graph->height() > grid->mapToScene(QPointF(0, 0)).y())
            return fail("inline graph must sit above its numeric rows");
        const double y0 = controller->yValues().value(0).toDouble();
        const double target = y0 + 1;
        // Each pass overwrites this, so closing compares with the last one. The first pass goes
        // from the fixture's -18 to -17.
        m_run.typedCurveValue = target;
        cell->forceActiveFocus();
        // F2 opens the cell, Ctrl+A selects the old text so that typing replaces it, and Return
        // commits. The number is sent as text with key code 0.
        m_run.sendKey(host, Qt::Key_F2);
        m_run.sendKey(host, Qt::Key_A, QString(), Qt::ControlModifier);
        m_run.sendKey(host, 0, QString::number(target, 'g', 6));
        m_run.sendKey(host, Qt::Key_Return);
        if (controller->yValues().value(0).toDouble() != target)
            return fail("inline curve typing failed");
        m_run.sendKey(host, Qt::Key_Z, QString(), Qt::ControlModifier);
        if (controller->yValues().value(0).toDouble() != y0)
            return fail("inline curve undo failed");
        // Redo puts the typed value back, which the check after reopening depends on.
        m_run.sendKey(host, Qt::Key_Y, QString(), Qt::ControlModifier);
        m_run.sendKey(host, Qt::Key_Right);
        // Points lie side by side here, so Right goes from point 0 to point 1, which the view
        // counts as a row. Column 1 holds the values and column 0 the axis, so Down then changes
        // the column from 1 to 0.
        if (view->property("selectedRow").toInt() != 1 || view->property("selectedColumn").toInt() != 1)
            return fail("horizontal curve keyboard navigation failed");
        m_run.sendKey(host, Qt::Key_Down);
        if (view->property("selectedColumn").toInt() != 0)
            return fail("curve axis-row navigation failed");
        return true;
    }

    bool closing()
    {
        m_app.saveProject();
        // Copied before the project is closed, so the path does not depend on what closing does to
        // the manager's state.
        const QString path = m_app.projectManager().projectPath;
        m_app.closeProject();
        if (!m_app.openProject(path))
            return fail("inline curve edit did not survive save/reopen");
        CurveEditorController *editor = m_app.curveEditor();
        // The curve is loaded afresh from the reopened project and compared exactly, so an edit
        // lost in saving shows up here as a different value.
        if (!editor->load(QStringLiteral("etbTpsBiasCurve"))
            || editor->yValues().value(0).toDouble() != m_run.typedCurveValue)
            return fail("inline curve edit did not survive save/reopen");
        return true;
    }

    TuningReadabilityRun m_run;
    AppController &m_app;
};

} // namespace

bool tuningReadabilitySmoke(SmokeContext &context)
{
    return TuningReadability(context.app).run();
}
