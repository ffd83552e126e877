#include "selftest/shell/InterfaceSizeSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "selftest/UiDriver.h"
#include "startup/ThemeController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr qint64 kShowBoundMs = 5000;
constexpr qint64 kFrameBoundMs = 5000;
constexpr int kEventHoldMs = 30;
constexpr int kTailMs = 100;

QString evidenceFolder()
{
    const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

HelperSet interfaceSizeHelpers(const QByteArray &prefix)
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 120;
    set.failurePrefix = prefix;
    return set;
}

// The first item below root (root included, depth first) of the class.
QQuickItem *firstOfClass(QQuickItem *root, const char *className)
{
    if (!root)
        return nullptr;
    if (root->inherits(className))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = firstOfClass(child, className))
            return found;
    }
    return nullptr;
}

// What both scenarios share: the main window at 1280 x 800 on the
// dashboard, mouse input on one event counter, frames waited for.
class ScaleSession
{
public:
    ScaleSession(SmokeContext &context, const QByteArray &prefix)
        : m_app(context.app), m_theme(context.theme), m_driver(interfaceSizeHelpers(prefix))
    {
    }
    ScaleSession(const ScaleSession &) = delete;
    ScaleSession &operator=(const ScaleSession &) = delete;
    ~ScaleSession()
    {
        if (QQuickWindow *settings = UiDriver::findWindow(QStringLiteral("settingsWindow")))
            settings->close();
        m_theme.setUiScale(1.0);
    }

    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    bool setUp()
    {
        m_app.setWorkOffline(true);
        m_app.showView(QStringLiteral("dashboard"));
        m_driver.settle();
        QQuickItem *view = m_driver.findItemInWindows(QStringLiteral("dashboardView"));
        m_window = view ? view->window() : nullptr;
        if (!m_window)
            return fail(QStringLiteral("no main window with a dashboard"));
        m_window->showNormal();
        m_window->resize(kWindowWidth, kWindowHeight);
        return nextFrame(m_window);
    }

    QQuickWindow *window() const { return m_window; }
    UiDriver &driver() { return m_driver; }
    AppController &app() { return m_app; }
    ThemeController &theme() { return m_theme; }

    QQuickItem *find(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    // Waits until the window has drawn a frame after this call.
    bool nextFrame(QQuickWindow *window)
    {
        int swapped = 0;
        const QMetaObject::Connection counting =
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; });
        window->update();
        QElapsedTimer timer;
        timer.start();
        const bool drawn = UiDriver::waitUntil(timer, [&] {
            m_driver.waitMs(10);
            return swapped > 0;
        }, kFrameBoundMs);
        QObject::disconnect(counting);
        m_driver.settle();
        return drawn || fail(QStringLiteral("%1 drew no frame").arg(window->objectName()));
    }

    void mouse(QQuickWindow *window, const QPointF &scenePos, QEvent::Type type, Qt::MouseButton button)
    {
        m_stamp += 40;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        m_driver.sendMouse(window, scenePos, held, changed, type, m_stamp);
        m_driver.waitMs(kEventHoldMs);
    }

    bool click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        if (!item || !item->window() || !item->isVisible())
            return false;
        m_stamp += 1000;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        mouse(item->window(), centre, QEvent::MouseButtonPress, button);
        mouse(item->window(), centre, QEvent::MouseButtonRelease, button);
        m_driver.waitMs(kTailMs);
        return true;
    }

    // Preferences as the File menu's entry opens it.
    QQuickWindow *openPreferences()
    {
        m_app.runCommand(QStringLiteral("app-settings"));
        QElapsedTimer timer;
        timer.start();
        UiDriver::waitUntil(timer, [&] {
            m_driver.waitMs(10);
            QQuickWindow *settings = UiDriver::findWindow(QStringLiteral("settingsWindow"));
            return settings && settings->isVisible();
        }, kShowBoundMs);
        QQuickWindow *settings = UiDriver::findWindow(QStringLiteral("settingsWindow"));
        if (!settings || !settings->isVisible()) {
            fail(QStringLiteral("Preferences did not open"));
            return nullptr;
        }
        return nextFrame(settings) ? settings : nullptr;
    }

    // Drags the "Interface size" slider's handle to the value and lets it
    // go there, in steps as a hand would.
    bool dragScaleTo(QQuickWindow *settings, double target)
    {
        QQuickItem *slider = firstOfClass(settings->contentItem(), "QQuickSlider");
        auto *handle = slider ? slider->property("handle").value<QQuickItem *>() : nullptr;
        if (!slider || !handle)
            return fail(QStringLiteral("no Interface size slider"));
        const double from = slider->property("from").toDouble();
        const double to = slider->property("to").toDouble();
        const double left = slider->property("leftPadding").toDouble() + handle->width() / 2;
        const double span = slider->width() - slider->property("rightPadding").toDouble() - handle->width() / 2 - left;
        const auto at = [&](double value) {
            return slider->mapToScene(QPointF(left + span * (value - from) / (to - from), slider->height() / 2));
        };
        const QPointF start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        const QPointF end = at(target);
        m_stamp += 1000;
        mouse(settings, start, QEvent::MouseButtonPress, Qt::LeftButton);
        constexpr int kSteps = 6;
        for (int i = 1; i <= kSteps; ++i)
            mouse(settings, start + (end - start) * (double(i) / kSteps), QEvent::MouseMove, Qt::LeftButton);
        mouse(settings, end, QEvent::MouseButtonRelease, Qt::LeftButton);
        if (std::abs(m_theme.uiScale() - target) > 0.026)
            return fail(QStringLiteral("the slider let go at %1 gave the scale %2").arg(target).arg(m_theme.uiScale()));
        return nextFrame(settings) && nextFrame(m_window);
    }

private:
    AppController &m_app;
    ThemeController &m_theme;
    UiDriver m_driver;
    QQuickWindow *m_window = nullptr;
    qint64 m_stamp = 1000;
};

// ---- interface size after the properties dialog ----------------------------------

class SizeAfterProperties
{
public:
    explicit SizeAfterProperties(SmokeContext &context)
        : m_session(context, "interface size: "), m_dashboard(*context.app.dashboard())
    {
    }

    bool run()
    {
        if (!m_session.setUp() || !enterDesigner() || !addWithApply() || !reopenAndCancel() || !dragSizes())
            return false;
        m_dashboard.setEditMode(false);
        std::fprintf(stderr, "interface size: designer, properties dialog (Apply and Cancel), then 150 %%, 75 %% "
                             "and 100 %% from the slider passed\n");
        return true;
    }

private:
    bool fail(const char *reason) const { return m_session.fail(QLatin1String(reason)); }

    QQuickItem *view() const { return m_session.find(QStringLiteral("dashboardView")); }

    QObject *viewChild(const char *name) const
    {
        QQuickItem *dashboardView = view();
        return dashboardView ? dashboardView->findChild<QObject *>(QLatin1String(name)) : nullptr;
    }

    QObject *dialog() const { return viewChild("widgetPropertiesDialog"); }

    bool dialogShown(bool shown)
    {
        QElapsedTimer timer;
        timer.start();
        return UiDriver::waitUntil(timer, [&] {
            m_session.driver().waitMs(10);
            QObject *properties = dialog();
            return properties && properties->property("opened").toBool() == shown
                && properties->property("visible").toBool() == shown;
        }, kShowBoundMs);
    }

    QQuickItem *dialogButton(const char *name) const
    {
        QObject *properties = dialog();
        return properties ? properties->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }

    // Right click on the page, then "Edit Layout".
    bool enterDesigner()
    {
        QQuickItem *pointer = m_session.find(QStringLiteral("dashboardBackgroundMenuPointer"));
        if (!pointer)
            return fail("no page to right-click");
        const QPointF point = pointer->mapToScene(QPointF(pointer->width() - 25, pointer->height() - 25));
        m_session.mouse(m_session.window(), point, QEvent::MouseButtonPress, Qt::RightButton);
        m_session.mouse(m_session.window(), point, QEvent::MouseButtonRelease, Qt::RightButton);
        m_session.driver().settle();
        QObject *menu = viewChild("dashboardLayoutMenu");
        QQuickItem *action = menu ? menu->findChild<QQuickItem *>(QStringLiteral("dashboardEditLayoutAction")) : nullptr;
        if (!m_session.click(action) || !m_dashboard.editMode())
            return fail("Edit Layout did not start the designer");
        return m_session.nextFrame(m_session.window());
    }

    // "Add widget..." → Gauge opens the properties dialog; Apply closes it.
    bool addWithApply()
    {
        const qsizetype before = m_dashboard.widgets().size();
        if (!UiDriver::invokeNamed(view(), "addWidgetOfType", QStringLiteral("Gauge")) || !dialogShown(true))
            return fail("adding a gauge opened no properties dialog");
        m_session.nextFrame(m_session.window());
        if (m_dashboard.widgets().size() != before + 1)
            return fail("the gauge was not added");
        m_added = m_dashboard.widgets().constLast().toMap().value(QStringLiteral("id")).toString();
        if (!m_session.click(dialogButton("applyWidgetProperties")) || !dialogShown(false))
            return fail("Apply did not close the properties dialog");
        return m_session.nextFrame(m_session.window());
    }

    // The widget's own menu → "Properties…", then Cancel.
    bool reopenAndCancel()
    {
        QQuickItem *widget = m_session.find(QStringLiteral("dashboardWidget:") + m_added);
        if (!widget)
            return fail("the added gauge is not on the page");
        const QPointF point = widget->mapToScene(QPointF(20, widget->height() - 20));
        m_session.mouse(m_session.window(), point, QEvent::MouseButtonPress, Qt::RightButton);
        m_session.mouse(m_session.window(), point, QEvent::MouseButtonRelease, Qt::RightButton);
        m_session.driver().settle();
        QObject *menu = viewChild("dashboardWidgetMenu");
        QQuickItem *action = menu ? menu->findChild<QQuickItem *>(QStringLiteral("widgetPropertiesAction")) : nullptr;
        if (!m_session.click(action) || !dialogShown(true))
            return fail("Properties… opened no dialog");
        m_session.nextFrame(m_session.window());
        if (!m_session.click(dialogButton("cancelWidgetProperties")) || !dialogShown(false))
            return fail("Cancel did not close the properties dialog");
        return m_session.nextFrame(m_session.window());
    }

    bool dragSizes()
    {
        QQuickWindow *settings = m_session.openPreferences();
        if (!settings)
            return false;
        for (const double scale : {1.5, 0.75, 1.0}) {
            if (!m_session.dragScaleTo(settings, scale))
                return false;
            UiDriver::grabPng(evidenceFolder(), m_session.window(),
                              QStringLiteral("designer-after-properties-%1").arg(qRound(scale * 100)));
        }
        // The designer still answers at the size it came back to.
        if (!dialogShown(false) || !m_dashboard.editMode())
            return fail("the designer changed with the interface size");
        settings->close();
        return m_session.nextFrame(m_session.window());
    }

    ScaleSession m_session;
    DashboardController &m_dashboard;
    QString m_added;
};

} // namespace

bool interfaceSizeAfterPropertiesSmoke(SmokeContext &context)
{
    SizeAfterProperties scenario(context);
    return scenario.run();
}
