/*
 * Checks the rebinning of a 4 x 4 table first through the editor object and then through its
 * dialog with synthetic clicks and keys, and afterwards checks which view comes back when a
 * project is reopened. The seeded surface is the plane z = x + 2y, which linear interpolation
 * reproduces exactly, so results are compared without a tolerance. Each sweep seeds the table
 * anew. The stages depend on their order: the dialog stage leaves the tune rebinned, and the
 * restoration stage saves it and looks for the same value after the last reopen.
 */
#include "selftest/editors/RebinRestoreSmoke.h"

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/DialogToolkit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSValue>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStepMs = 160;
constexpr int kSize = 4;
const QString kTable = QStringLiteral("pwm_duties_Tbl_a");

// The new breakpoints made from an axis: 30, 20 and 10 move to 40, 15 and
// 5, anything else to 0.
QVariantList movedAxis(const QVariantList &axis)
{
    // Order is kept in both directions: 0, 10, 20, 30 becomes 0, 5, 15, 40, and 30, 20, 10, 0
    // becomes 40, 15, 5, 0. The 40 lies beyond the old end of 30 and so exercises the edge clamp.
    QVariantList moved;
    for (const QVariant &value : axis) {
        const double v = value.toDouble();
        moved.append(v == 30 ? 40 : v == 20 ? 15 : v == 10 ? 5 : 0);
    }
    return moved;
}

QStringList textList(const QVariant &value)
{
    // A list held by a QML property can arrive wrapped in a QJSValue, which has to be unwrapped
    // before toList() yields its entries. Comparing as text makes the number 30 and the string
    // "30" equal.
    QVariant plain = value;
    if (plain.canConvert<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    QStringList texts;
    for (const QVariant &entry : plain.toList())
        texts.append(entry.toString());
    return texts;
}

class RebinRestore
{
public:
    explicit RebinRestore(AppController &app) : m_tools(app, "dialog types: "), m_app(app) {}

    bool run()
    {
        m_app.setWorkOffline(true);
        m_app.setUsePopoutsOnly(false);
        for (const bool descending : {false, true}) {
            // The three low bits of orientation are the three flags of setTableOrientation, so 0
            // to 7 covers every combination; 5, for example, sets the first and the third.
            for (int orientation = 0; orientation < 8; ++orientation) {
                if (!sweep(descending, orientation))
                    return false;
            }
        }
        if (!rebinDialog() || !restoration())
            return false;
        std::fprintf(stderr, "rebin/restore: ascending/descending axes, 8 orientations, interpolation, clamping, "
                             "validation, axes-only, undo/redo, pointer Apply, save/reload and dialog/table/curve/"
                             "popout restoration PASS\n");
        return true;
    }

private:
    bool fail(const char *reason) const
    {
        m_tools.line(QLatin1String(reason));
        return false;
    }

    vl::project::ProjectManager &project() { return m_app.projectManager(); }
    double tune(const char *name, int index) { return project().value(QLatin1String(name), index); }
    void wait(int ms) { m_tools.driver().waitMs(ms); }

    bool cellsAre(const std::function<double(int, int)> &expected)
    {
        for (int row = 0; row < kSize; ++row) {
            for (int column = 0; column < kSize; ++column) {
                // Reads the tune by storage index, row by row, so row 2, column 3 is index 11. The
                // expected surface is therefore the same for all eight orientations.
                if (tune("zs", kSize * row + column) != expected(row, column))
                    return false;
            }
        }
        return true;
    }

    bool sweep(bool descending, int orientation)
    {
        m_app.setTableOrientation(orientation & 1, orientation & 2, orientation & 4);
        // Seeding comes before the editor is created, so that the editor starts from the seeded
        // values and an undo leads back to them.
        seedRebinTable(project(), descending);
        auto *editor = qobject_cast<TableEditorController *>(m_app.createTableEditor(kTable));
        if (!editor)
            return fail("rebin preview modified source or rejected valid axes");
        const bool passed = sweepWith(*editor, descending);
        if (passed)
            m_app.releaseEditor(editor);
        return passed;
    }

    bool sweepWith(TableEditorController &editor, bool descending)
    {
        const QVariantMap data = editor.rebinData();
        const QVariantList x = movedAxis(data.value(QStringLiteral("x")).toList());
        const QVariantList y = movedAxis(data.value(QStringLiteral("y")).toList());
        // This snapshot of the tune pages is the reference for the rest of the sweep: the preview,
        // each undo and each rejected rebin must leave the pages equal to it.
        const QMap<int, QByteArray> before = project().pageImages();
        const QVariantMap preview = editor.rebinPreview(x, y, true);
        if (preview.contains(QStringLiteral("error")) || project().pageImages() != before)
            return fail("rebin preview modified source or rejected valid axes");
        // rebin() returns an error text, and an empty one means success. The refusals below are
        // tested the other way round.
        if (!editor.rebin(x, y, true).isEmpty() || !editor.canUndo())
            return fail("rebin interpolation failed");
        if (editor.rebinData().value(QStringLiteral("z")) != preview.value(QStringLiteral("z")))
            return fail("rebin preview differs from applied values");
        if (!cellsAre([this](int row, int column) {
                // The axes read here are already the new ones. A breakpoint of 40 takes the value
                // at the old edge, 30: at x = 40 and y = 15 the cell must hold 30 + 2 * 15 = 60,
                // not 70.
                return std::min(tune("xs", column), 30.0) + 2 * std::min(tune("ys", row), 30.0);
            }))
            return fail("rebin orientation or edge clamp changed the surface");
        const QMap<int, QByteArray> after = project().pageImages();
        editor.undo();
        if (project().pageImages() != before)
            return fail("rebin undo failed");
        editor.redo();
        if (project().pageImages() != after)
            return fail("rebin redo failed");
        // Returns to the seeded tune after the redo; otherwise the comparisons with before in the
        // next loop would fail even for a correct refusal.
        editor.undo();

        struct Bad {
            QVariant element1;
            bool interpolate;
            const char *failure;
        };
        // Each entry replaces the second x breakpoint only. With an ascending axis the first four
        // values become 0, 0 for the duplicate and 0, 0.1 for the pair that is distinct as typed
        // but has to be refused as too close to store apart.
        const Bad bad[] = {
            {x.at(0), true, "duplicate bins changed tune"},
            {x.at(0).toDouble() + 0.1, false, "quantization collapsed bins"},
            {QStringLiteral("bad"), false, "invalid bins changed tune"},
            {200, false, "out-of-range bins changed tune"},
        };
        for (const Bad &entry : bad) {
            QVariantList badX = x;
            badX[1] = entry.element1;
            if (editor.rebin(badX, y, entry.interpolate).isEmpty() || project().pageImages() != before)
                return fail(entry.failure);
        }
        if (!editor.rebin(x, y, false).isEmpty())
            return fail("axis-only rebin failed");
        if (!cellsAre([descending](int row, int column) {
                // Without interpolation the cells keep their seeded values although the axes
                // moved. Row 1, column 2 holds 10 * 2 + 20 = 40 on ascending axes and 90 - 20 - 20
                // = 50 on descending ones.
                return descending ? 90.0 - 10 * column - 20 * row : 10.0 * column + 20 * row;
            }))
            return fail("axis-only changed cells");
        editor.undo();
        return true;
    }

    // The named item in the last top-level window that has one.
    QQuickItem *lastInWindows(const QString &name, QQuickWindow **window = nullptr) const
    {
        QQuickItem *found = nullptr;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(candidate);
            QQuickItem *item = quick ? m_tools.driver().findItem(quick->contentItem(), name) : nullptr;
            if (!item)
                continue;
            found = item;
            // The window is written only when an item is found, so a caller may use it only after
            // checking the returned item. Hidden windows are searched too, unlike in
            // openRebinButton.
            if (window)
                *window = quick;
        }
        return found;
    }

    QQuickItem *openRebinButton() const
    {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(candidate);
            if (!quick || !quick->isVisible())
                continue;
            if (QQuickItem *item = m_tools.driver().findItem(quick->contentItem(), QStringLiteral("openRebin")))
                return item;
        }
        return nullptr;
    }

    void click(QQuickItem *item) { m_tools.driver().clickItemAt(item, Qt::LeftButton, 0.5, 0.5); }

    // The dialog's controls each sit whole inside the window and none covers
    // another, so a click on one can only reach that one.
    bool controlsApart(QQuickWindow *window) const
    {
        static const char *const names[] = {"rebinXStart", "rebinXEnd", "rebinXSpread", "rebinYStart",
                                            "rebinYEnd", "rebinYSpread", "rebinReset", "rebinCancel",
                                            "rebinInterpolate"};
        // The window's size and the mapped rectangles are both in scene coordinates, so they can
        // be compared directly.
        const QRectF bounds(QPointF(0, 0), QSizeF(window->width(), window->height()));
        QList<QPair<QString, QRectF>> placed;
        for (const char *name : names) {
            // A control that is not found is skipped here; this method judges placement, not
            // presence.
            QQuickItem *item = lastInWindows(QString::fromLatin1(name));
            if (!item)
                continue;
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (!bounds.contains(rect)) {
                std::fprintf(stderr, "rebin: %s lies outside the window\n", name);
                return false;
            }
            for (const auto &other : placed) {
                // Each control is compared with those placed before it, so every pair is tested
                // once. QRectF::intersects is false for rectangles that merely share an edge, so
                // adjoining controls pass.
                if (rect.intersects(other.second)) {
                    std::fprintf(stderr, "rebin: %s covers %s\n", name, qPrintable(other.first));
                    return false;
                }
            }
            placed.append({QString::fromLatin1(name), rect});
        }
        return true;
    }

    bool rebinDialog()
    {
        m_app.setTableOrientation(false, false, false);
        seedRebinTable(project(), false);
        m_app.navigate(kTable);
        wait(kStepMs);
        QQuickItem *open = openRebinButton();
        if (!open)
            return fail("Rebin Axis button missing");
        click(open);
        QQuickItem *source = lastInWindows(QStringLiteral("rebinSource:0:2"));
        if (!source)
            return fail("rebin source table did not render");
        click(source);
        QQuickWindow *window = nullptr;
        QQuickItem *field = lastInWindows(QStringLiteral("rebinX:1"), &window);
        QQuickItem *apply = lastInWindows(QStringLiteral("rebinInterpolate"));
        if (!field || !apply)
            return fail("rebin popup did not render");
        QQuickItem *start = lastInWindows(QStringLiteral("rebinXStart"));
        QQuickItem *end = lastInWindows(QStringLiteral("rebinXEnd"));
        QQuickItem *spread = lastInWindows(QStringLiteral("rebinXSpread"));
        QQuickItem *reset = lastInWindows(QStringLiteral("rebinReset"));
        // The window is set at this point, because the field was found in it and the check above
        // has passed. The dialog object is needed for its draftX property, the breakpoints not yet
        // applied.
        QObject *dialog = window->findChild<QObject *>(QStringLiteral("rebinDialog"));
        if (!start || !end || !spread || !reset || !dialog)
            return fail("rebin start/end controls missing");
        if (!controlsApart(window))
            return fail("rebin controls overlap or leave the window");
        if (start->property("text").toString() != QLatin1String("0")
            || end->property("text").toString() != QLatin1String("30"))
            return fail("rebin start/end not prefilled from the axis");
        start->setProperty("text", QStringLiteral("0"));
        end->setProperty("text", QStringLiteral("90"));
        click(spread);
        // Four breakpoints from 0 to 90 leave three steps of 30. The stored breakpoint must still
        // be 10, since the spread may change only the draft.
        const QStringList spreadAxis{QStringLiteral("0"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("90")};
        if (textList(dialog->property("draftX")) != spreadAxis || tune("xs", 1) != 10)
            return fail("rebin spread did not fill the axis evenly before Apply");
        click(reset);
        const QStringList seeded{QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")};
        if (textList(dialog->property("draftX")) != seeded)
            return fail("rebin reset after spread");
        field->forceActiveFocus();
        // Ctrl+A selects the field's text, so the 5 replaces it instead of being added to it. The
        // events go to the window, which passes them to the item with the focus, hence
        // forceActiveFocus() first.
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(window, &selectAll);
        QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QCoreApplication::sendEvent(window, &five);
        wait(kStepMs);
        if (tune("xs", 1) != 10)
            return fail("rebin preview changed tune before Apply");
        const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!evidence.isEmpty())
            UiDriver::grabPng(evidence, window, QStringLiteral("rebin-preview"));
        click(apply);
        // Both the axis and the surface must have moved: the cell in row 0, column 1 held 10 and,
        // with x now 5 and y = 0, becomes 5 + 2 * 0 = 5.
        if (tune("xs", 1) != 5 || tune("zs", 1) != 5)
            return fail("rebin pointer Apply failed");
        return true;
    }

    bool reopen() { return m_app.openProject(m_path); }

    bool restoration()
    {
        // Saves the rebinned tune before the first close; the last check of this method reads it
        // back. The path is kept because reopen() needs it once the project is closed.
        m_app.saveProject();
        m_path = project().projectPath;
        // Covers the three kinds of view: a table, a curve and a dialog.
        for (const QString &target : {kTable, QStringLiteral("pwm_curve_a"), QStringLiteral("all_components")}) {
            m_app.navigate(target);
            m_app.closeProject();
            if (!reopen() || m_app.textViewParam().value(QStringLiteral("id")).toString() != target)
                return fail("last tuning view did not restore");
        }
        m_app.setUsePopoutsOnly(true);
        m_app.navigate(kTable);
        m_app.closeProject();
        int popouts = 0;
        // Connected only after navigate() and closeProject(), so that popouts counts just the
        // requests made by the reopening.
        const QMetaObject::Connection counting =
            QObject::connect(&m_app, &AppController::popoutRequested, [&popouts] { ++popouts; });
        const bool reopened = reopen();
        // The lambda refers to a local variable while the sender outlives this method, so the
        // connection has to go before any return below.
        QObject::disconnect(counting);
        if (!reopened || popouts != 1 || !m_app.textViewKind().isEmpty())
            return fail("last view did not honor popout preference");
        project().setSetting(QStringLiteral("lastTuningView"), QStringLiteral("deleted-target"));
        m_app.closeProject();
        // With pop-outs still on, the main view would be empty in any case; turning them off makes
        // an empty view show that the unknown target was ignored.
        m_app.setUsePopoutsOnly(false);
        if (!reopen() || !m_app.textViewKind().isEmpty())
            return fail("stale last view was restored");
        if (tune("xs", 1) != 5)
            return fail("rebinned tune failed save/reload");
        return true;
    }

    DialogToolkit m_tools;
    AppController &m_app;
    QString m_path;
};

} // namespace

bool rebinRestoreSmoke(SmokeContext &context)
{
    return RebinRestore(context.app).run();
}
