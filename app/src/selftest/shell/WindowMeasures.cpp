/*
 * Measures items in scene coordinates, which are compared directly with the window's width and
 * height, and brings windows into a known state for such measurements. The waiting functions poll
 * through the driver in 10 ms steps up to the caller's bound.
 */
#include "selftest/shell/WindowMeasures.h"

#include "appcontroller/AppController.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

namespace windowmeasures {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool withinWindow(const QQuickItem *item)
{
    const QRectF rect = sceneRect(item);
    const QQuickWindow *window = item->window();
    // `withinSides` has to come first: it rejects an item without a window, which
    // `window->height()` would otherwise dereference.
    return withinSides(item) && rect.top() >= -0.5 && rect.bottom() <= window->height() + 0.5;
}

bool withinSides(const QQuickItem *item)
{
    const QRectF rect = sceneRect(item);
    const QQuickWindow *window = item->window();
    return window && rect.left() >= -0.5 && rect.right() <= window->width() + 0.5;
}

bool insideScrollingPart(const QQuickItem *item)
{
    // Starts at the parent, so an item that itself scrolls does not count as being inside a
    // scrolling part.
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

bool inSight(const QQuickItem *item)
{
    if (!withinWindow(item))
        return false;
    const QRectF box = sceneRect(item);
    // Every scrolling ancestor is checked, since an inner one may show the item while an outer one
    // cuts it off. With a shown bottom of 600, a box ending at 600.4 passes and one at 600.6
    // fails.
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        const QRectF shown = sceneRect(up);
        if (box.top() < shown.top() - 0.5 || box.bottom() > shown.bottom() + 0.5)
            return false;
    }
    return true;
}

QString evidenceFolder()
{
    const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QQuickWindow *dashboardWindow(AppController &app, UiDriver &driver)
{
    app.setWorkOffline(true);
    app.showView(QStringLiteral("dashboard"));
    driver.settle();
    QQuickItem *view = driver.findItemInWindows(QStringLiteral("dashboardView"));
    QQuickWindow *window = view ? view->window() : nullptr;
    if (!window)
        return nullptr;
    window->showNormal();
    window->resize(kWindowWidth, kWindowHeight);
    return window;
}

bool drewFrame(QQuickWindow *window, UiDriver &driver, qint64 boundMs)
{
    int swapped = 0;
    // Connected before the update is requested, so its frame cannot be missed. The handler writes
    // to a local, which is why it is disconnected before returning.
    const QMetaObject::Connection counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; });
    window->update();
    QElapsedTimer timer;
    timer.start();
    const bool drawn = UiDriver::waitUntil(timer, [&] {
        driver.waitMs(10);
        return swapped > 0;
    }, boundMs);
    QObject::disconnect(counting);
    driver.settle();
    return drawn;
}

QQuickWindow *openPreferences(AppController &app, UiDriver &driver, qint64 boundMs)
{
    app.runCommand(QStringLiteral("app-settings"));
    // Looked up afresh on each poll, because the window may not exist yet when the command
    // returns.
    const auto shown = [] {
        QQuickWindow *settings = UiDriver::findWindow(QStringLiteral("settingsWindow"));
        return settings && settings->isVisible() ? settings : nullptr;
    };
    QElapsedTimer timer;
    timer.start();
    UiDriver::waitUntil(timer, [&] {
        driver.waitMs(10);
        return shown() != nullptr;
    }, boundMs);
    return shown();
}

} // namespace windowmeasures
