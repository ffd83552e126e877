// The VE table of the tuning readability scenario at 1920x1080: the live
// cursor on whole device pixels, legible cell texts (plain, black or white
// by the cell's brightness, within their cells, cells at least 32x14), the
// resolved corner label, the whole table without scrolling, and the light
// theme's header colour. Trace frames into VL_TRACE_FRAMES_DIR when set.

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "selftest/editors/TuningReadabilityRun.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRectF>

#include <cmath>
#include <numbers>

namespace {

// With steps of 0.04 in cursorOnWholePixels, 24 points run from 80 to 80.92, nearly one unit of
// the axis.
constexpr int kAlignmentPoints = 24;
// One full turn of the figure in steps of 4 degrees. The frame names have three digits, so they
// sort in order up to 1000 frames.
constexpr int kTraceFrames = 90;
// In logical pixels, the unit of item sizes, and so independent of the screen's scale factor.
constexpr double kMinCellWidth = 32;
constexpr double kMinCellHeight = 14;

// The table may sit in the main window or in one of its own, so the visible top-level windows are
// searched for it. The loop does not stop at a hit: with several matches the last one wins, and
// with none the result is null.
QQuickWindow *tableHost(const TuningReadabilityRun &run)
{
    QQuickWindow *host = nullptr;
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->isVisible() && run.findItem(quick->contentItem(), QStringLiteral("tableEditorView")))
            host = quick;
    }
    return host;
}

// Header and body texts share this object name; callers tell them apart by the "header" property.
bool isCellText(const QQuickItem *item)
{
    return item->objectName() == QLatin1String("tableCellText");
}

// Fills the ve fields of run, which the checks here and the editing and surface phases then use
// without testing them again. It therefore has to come first and has to succeed.
bool openTable(TuningReadabilityRun &run)
{
    run.appController.setUsePopoutsOnly(false);
    run.appController.navigate(QStringLiteral("veTableDialog"));
    run.waitMs(150);
    run.veWindow = tableHost(run);
    if (!run.veWindow)
        return run.fail(QStringLiteral("VE host missing"));
    run.veWindow->resize(1920, 1080);
    run.waitMs(150);
    run.veTableView = run.findItem(run.veWindow->contentItem(), QStringLiteral("tableEditorView"));
    run.veGrid = run.veTableView ? run.findItem(run.veTableView, QStringLiteral("tableGrid")) : nullptr;
    // With no table view, grid and editor both stay null, so the one check below catches all three
    // cases. The cast also gives null when the property holds another kind of object.
    run.veEditor = run.veTableView
                       ? qobject_cast<TableEditorController *>(run.veTableView->property("editor").value<QObject *>())
                       : nullptr;
    if (!run.veGrid || !run.veEditor)
        return run.fail(QStringLiteral("VE grid missing"));
    // Turned off before the first setTraceValues, so that the live point stays where the test puts
    // it. These phases leave it off.
    run.veTableView->setProperty("liveTrackingEnabled", false);
    run.veEditor->setTraceValues(1600, 80);
    run.waitMs(150);
    // Looked up after a live point has been set and given time to show, since findItem passes over
    // hidden items.
    run.veCrosshair = run.findItem(run.veTableView, QStringLiteral("tableTraceCrosshair"));
    if (!run.veCrosshair || !run.findItem(run.veTableView, QStringLiteral("tableTraceRing")))
        return run.fail(QStringLiteral("live cursor missing"));
    // Read once for cursorOnWholePixels. It holds as long as the window stays on a screen of the
    // same scale.
    run.veDevicePixelRatio = run.veWindow->devicePixelRatio();
    return true;
}

// Checks the vertical position alone: x stays at 1600 while y creeps up in steps too small to skip
// over the places between two pixels.
bool cursorOnWholePixels(TuningReadabilityRun &run)
{
    for (int i = 0; i < kAlignmentPoints; ++i) {
        run.veEditor->setTraceValues(1600, 80 + 0.04 * i);
        run.waitMs(20);
        const QPointF centre(run.veCrosshair->property("centerX").toDouble(),
                             run.veCrosshair->property("centerY").toDouble());
        // Rounding must happen in device pixels. At a ratio of 1.5 a scene y of 300 gives 450 and
        // passes, while 301 gives 451.5 and fails, although it is whole in logical pixels.
        const double deviceY = run.veCrosshair->mapToScene(centre).y() * run.veDevicePixelRatio;
        if (std::abs(deviceY - std::round(deviceY)) > 0.01)
            return run.fail(QStringLiteral("live cursor lies between physical pixels"));
    }
    return true;
}

// Goes through the texts the grid holds at this moment. A grid without cell texts passes here;
// cornerAndFit, which runs next, is the one that requires a text to be present.
bool cellTextsReadable(TuningReadabilityRun &run)
{
    const QList<QQuickItem *> items = allItems(run.veGrid);
    for (const QQuickItem *text : items) {
        if (!isCellText(text))
            continue;
        const QColor color = text->property("color").value<QColor>();
        // 0 is QML's Text.Normal, so outlined, raised and sunken text all fail.
        if (text->property("style").toInt() != 0)
            return run.fail(QStringLiteral("table text is still outlined"));
        // Headers are left out because their colour comes from the theme and not from a cell
        // value; lightThemeHeaders checks them.
        if (!text->property("header").toBool()
            && color != readableCellTextColor(text->property("backgroundColor").value<QColor>()))
            return run.fail(QStringLiteral("table text color does not follow its cell color"));
        if (text->property("contentWidth").toDouble() > text->width() + 1)
            return run.fail(QStringLiteral("table text wider than its cell"));
        const QQuickItem *cell = text->parentItem();
        // The size limits apply to the parent, which is the cell, and not to the text item inside
        // it.
        if (!cell || cell->height() < kMinCellHeight || cell->width() < kMinCellWidth)
            return run.fail(QStringLiteral("unreadable cell geometry"));
    }
    return true;
}

bool cornerAndFit(TuningReadabilityRun &run)
{
    // Stays false when no corner cell is found, so a missing corner fails in the same way as a
    // wrong label.
    bool cornerResolved = false;
    const QList<QQuickItem *> items = allItems(run.veGrid);
    for (const QQuickItem *text : items) {
        const QQuickItem *cell = text->parentItem();
        // Relies on the cell items having row and column properties, because an absent property
        // would read as 0 as well.
        if (isCellText(text) && cell && cell->property("row").toInt() == 0 && cell->property("column").toInt() == 0)
            cornerResolved = text->property("text").toString() == QLatin1String("load");
    }
    if (!cornerResolved)
        return run.fail(QStringLiteral("table corner label shows an unresolved expression"));
    const double contentWidth = run.veGrid->property("contentWidth").toDouble();
    const double contentHeight = run.veGrid->property("contentHeight").toDouble();
    // Content no larger than the view means there is nothing to scroll; the extra pixel allows for
    // fractional cell sizes.
    if (contentWidth > run.veGrid->width() + 1 || contentHeight > run.veGrid->height() + 1)
        return run.fail(QStringLiteral("VE table does not fit 1920x1080: content %1x%2 in %3x%4")
                            .arg(contentWidth)
                            .arg(contentHeight)
                            .arg(run.veGrid->width())
                            .arg(run.veGrid->height()));
    return true;
}

// The live cursor along a figure of eight, the grid area of each frame
// saved as frame-000.png to frame-089.png.
void traceFrames(TuningReadabilityRun &run)
{
    const QString folder = qEnvironmentVariable("VL_TRACE_FRAMES_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The grid's place in the window, widened outwards to whole pixels so that no edge is cut: a
    // top of 40.5 and a height of 500 become 40 to 541.
    const QRect gridRect =
        QRectF(run.veGrid->mapToScene(QPointF(0, 0)), QSizeF(run.veGrid->width(), run.veGrid->height()))
            .toAlignedRect();
    for (int k = 0; k < kTraceFrames; ++k) {
        // k stops at 89, or 356 degrees, so the last frame leads into the first without repeating
        // it and the series can loop.
        const double theta = 2 * std::numbers::pi * k / kTraceFrames;
        // y runs at twice the rate of x, which makes the eight. x stays within 1300 to 3100 and y
        // within 60 to 120; frame 0 is at 3100, 90 and frame 45 at 1300, 90.
        run.veEditor->setTraceValues(2200 + 900 * std::cos(theta), 90 + 30 * std::sin(2 * theta));
        run.waitMs(60);
        run.veWindow->grabWindow().copy(gridRect).save(
            QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(k, 3, 10, QLatin1Char('0'))));
    }
    // Back to the point openTable set, with time to come to rest before trailFreeCentre takes its
    // picture.
    run.veEditor->setTraceValues(1600, 80);
    run.waitMs(300);
}

// Takes a picture of the live cursor with the trail length at 0. It checks nothing, and puts back
// both the live point and the trail length.
void trailFreeCentre(TuningReadabilityRun &run)
{
    const double trail = run.veEditor->trailSeconds();
    run.veEditor->setTrailSeconds(0);
    run.veEditor->setTraceValues(1700, 83);
    run.waitMs(300);
    run.grabPng(run.veWindow, QStringLiteral("ve-trace-center"));
    run.veEditor->setTraceValues(1600, 80);
    run.waitMs(300);
    // Restored after the cursor is back and at rest, so the jump from 1700 to 1600 is still made
    // with the trail length at 0.
    run.veEditor->setTrailSeconds(trail);
}

// Walks up the visual parents to the first item that has a QML context and takes "Theme" from
// there. The result is null if no item up the chain has a context, or if that context has no such
// object.
QObject *themeOf(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (const QQmlContext *context = QQmlEngine::contextForObject(at))
            return context->contextProperty(QStringLiteral("Theme")).value<QObject *>();
    }
    return nullptr;
}

bool lightThemeHeaders(TuningReadabilityRun &run)
{
    // The content item belongs to the window; the first item up from the
    // table view that QML made carries the context.
    QObject *theme = themeOf(run.veTableView);
    if (!theme)
        return run.fail(QStringLiteral("theme missing"));
    const QString previous = theme->property("themeName").toString();
    theme->setProperty("themeName", QStringLiteral("Light"));
    run.waitMs(150);
    // Read after the switch, so that the headers are compared with the light theme's colour and
    // not the previous one's.
    const QColor textPrimary = theme->property("textPrimary").value<QColor>();
    const QList<QQuickItem *> items = allItems(run.veGrid);
    for (const QQuickItem *text : items) {
        if (isCellText(text) && text->property("header").toBool()
            && text->property("color").value<QColor>() != textPrimary)
            return run.fail(QStringLiteral("light theme header text is not the theme text color"));
    }
    run.grabPng(run.veWindow, QStringLiteral("ve-readable-trace-light"));
    // The name was saved before the switch, so the theme the user had chosen is put back.
    theme->setProperty("themeName", previous);
    run.waitMs(150);
    return true;
}

} // namespace

// openTable has to run first because the others use what it stores. The two functions after the
// picture report no result; the checks before them and the theme check decide the outcome.
bool veReadabilityPhase(TuningReadabilityRun &run)
{
    if (!openTable(run) || !cursorOnWholePixels(run) || !cellTextsReadable(run) || !cornerAndFit(run))
        return false;
    run.grabPng(run.veWindow, QStringLiteral("ve-readable-trace"));
    traceFrames(run);
    trailFreeCentre(run);
    return lightThemeHeaders(run);
}
