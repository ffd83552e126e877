/*
 * Drives the application's main window with synthetic mouse events and measures whether its parts
 * stay whole and reachable as the interface size changes. Two scenarios run on a shared session
 * that holds the UI driver, the main window and the event clock: one goes through the dashboard
 * designer and its properties dialog before dragging the size slider, the other sets theme and
 * size directly and checks menus, dialogs and views in scene coordinates. The session has to be
 * set up first, because its window is null until then and later steps use it unchecked. Failures
 * are printed where they are found and passed up as false. When a scenario object goes, its
 * session closes Preferences and sets the scale to 1.0.
 */
#include "selftest/shell/InterfaceSizeSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "selftest/UiDriver.h"
#include "selftest/shell/WindowMeasures.h"
#include "startup/ThemeController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace windowmeasures;

// Limits handed to the waits for a window or dialog to show and for a frame to be drawn; reaching
// one fails the step.
constexpr qint64 kShowBoundMs = 5000;
constexpr qint64 kFrameBoundMs = 5000;
// Waited after each mouse event; a click adds kTailMs at its end, so it takes at least 30 + 30 +
// 100 = 160 ms.
constexpr int kEventHoldMs = 30;
constexpr int kTailMs = 100;
// Distance from the right and bottom edges of the page's visible part at which enterDesigner()
// right-clicks.
constexpr double kCornerInset = 25.0;

// Every visible item below root whose class is one of the classes.
void collect(QQuickItem *root, const QStringList &classes, QList<QQuickItem *> &found)
{
    // isVisible() is the effective state in Qt Quick, so a hidden item ends the search for its
    // whole subtree. A null root adds nothing.
    if (!root || !root->isVisible())
        return;
    // inherits() also matches subclasses, so "QQuickAbstractButton" finds tab buttons and check
    // boxes too. The break adds an item once even if it matches two of the names, and its children
    // are searched all the same.
    for (const QString &name : classes) {
        if (root->inherits(name.toLatin1().constData())) {
            found << root;
            break;
        }
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        collect(child, classes, found);
}

// Wait times in milliseconds for both scenarios; the prefix tells their failure lines apart.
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
    // Visibility plays no part here, unlike in collect(): an item on a page that is not showing is
    // found as well.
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
    // Keeps references into the context, which therefore has to outlive the session. The main
    // window is not looked up until setUp().
    ScaleSession(SmokeContext &context, const QByteArray &prefix)
        : m_app(context.app), m_theme(context.theme), m_driver(interfaceSizeHelpers(prefix))
    {
    }
    // Not copyable: the destructor changes the application's scale and closes a window, which a
    // copy going out of scope would do in the middle of a run.
    ScaleSession(const ScaleSession &) = delete;
    ScaleSession &operator=(const ScaleSession &) = delete;
    ~ScaleSession()
    {
        // Runs on success and failure alike, since the scenarios hold the session as a member. A
        // step that gives up at 150 % therefore does not hand that size, or an open Preferences
        // window, to whatever runs next. The theme is not touched here.
        if (QQuickWindow *settings = UiDriver::findWindow(QStringLiteral("settingsWindow")))
            settings->close();
        m_theme.setUiScale(1.0);
    }

    // Returns false in every case, so that a step can report and leave in one statement.
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    bool setUp()
    {
        // The frame waited for below gives the window a finished layout before anything in it is
        // measured or clicked.
        m_window = dashboardWindow(m_app, m_driver);
        if (!m_window)
            return fail(QStringLiteral("no main window with a dashboard"));
        return nextFrame(m_window);
    }

    QQuickWindow *window() const { return m_window; }
    UiDriver &driver() { return m_driver; }
    AppController &app() { return m_app; }
    ThemeController &theme() { return m_theme; }

    QQuickItem *find(const QString &name) const
    {
        // Gives null before setUp() has found the window, just as for a name that is not there;
        // callers test the result or hand it to click(), which takes null.
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    // Waits until the window has drawn a frame after this call.
    bool nextFrame(QQuickWindow *window)
    {
        // The failure is already printed here, so callers just return false. Some ignore the
        // result and use the call only as a wait for the layout. The window must not be null, as
        // its name goes into the message.
        return drewFrame(window, m_driver, kFrameBoundMs)
            || fail(QStringLiteral("%1 drew no frame").arg(window->objectName()));
    }

    void mouse(QQuickWindow *window, const QPointF &scenePos, QEvent::Type type, Qt::MouseButton button)
    {
        // Time stamps have to grow from event to event, because Qt judges double clicks by them
        // and not by when the event arrives.
        m_stamp += 40;
        // Follows Qt's convention: the button counts as held during press and move but no longer
        // on release, and a move has no changed button.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        m_driver.sendMouse(window, scenePos, held, changed, type, m_stamp);
        m_driver.waitMs(kEventHoldMs);
    }

    bool click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        // A missing or hidden item gives false without a printed reason, so the result of a lookup
        // can be passed in unchecked and the caller names what was missing.
        if (!item || !item->window() || !item->isVisible())
            return false;
        // Sets this click apart from the one before, so that two clicks on one spot are not taken
        // for a double click. From a stamp of 1000 the press comes at 2040 and the release at
        // 2080; the next press comes at 3120.
        m_stamp += 1000;
        // mapToScene() applies the item's position and any scaling above it, so the point is still
        // the centre at every interface size.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        mouse(item->window(), centre, QEvent::MouseButtonPress, button);
        mouse(item->window(), centre, QEvent::MouseButtonRelease, button);
        m_driver.waitMs(kTailMs);
        return true;
    }

    // Preferences as the File menu's entry opens it.
    QQuickWindow *openPreferences()
    {
        // Null means that the reason has been printed, whether the window did not open or opened
        // without drawing.
        QQuickWindow *settings = windowmeasures::openPreferences(m_app, m_driver, kShowBoundMs);
        if (!settings) {
            fail(QStringLiteral("Preferences did not open"));
            return nullptr;
        }
        return nextFrame(settings) ? settings : nullptr;
    }

    // Drags the "Interface size" slider's handle to the value and lets it
    // go there, in steps as a hand would.
    bool dragScaleTo(QQuickWindow *settings, double target)
    {
        // Found by class alone: the first slider in the window, depth first. Another slider placed
        // ahead of it would be dragged instead.
        QQuickItem *slider = firstOfClass(settings->contentItem(), "QQuickSlider");
        auto *handle = slider ? slider->property("handle").value<QQuickItem *>() : nullptr;
        if (!slider || !handle)
            return fail(QStringLiteral("no Interface size slider"));
        const double from = slider->property("from").toDouble();
        const double to = slider->property("to").toDouble();
        // The handle's centre cannot reach the slider's edges; it travels from half a handle
        // inside the left padding to half a handle inside the right. For example, a slider 200
        // wide without padding, with a handle 20 wide and a range of 0.5 to 1.5, has left 10 and
        // span 180, which puts the value 1.0 at 10 + 180 * 0.5 = 100.
        const double left = slider->property("leftPadding").toDouble() + handle->width() / 2;
        const double span = slider->width() - slider->property("rightPadding").toDouble() - handle->width() / 2 - left;
        const auto at = [&](double value) {
            return slider->mapToScene(QPointF(left + span * (value - from) / (to - from), slider->height() / 2));
        };
        // The press has to land on the handle where it is now, so this point comes from the handle
        // itself and not from the scale. Both ends are worked out before the press and stay fixed
        // during the drag.
        const QPointF start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        const QPointF end = at(target);
        // Keeps the press from counting as the second half of a double click after the previous
        // drag or click.
        m_stamp += 1000;
        mouse(settings, start, QEvent::MouseButtonPress, Qt::LeftButton);
        constexpr int kSteps = 6;
        // Starts at 1, as the press was at the start point, and the sixth move lands exactly on
        // the end, where the button is then released. Over a distance of 90 each move covers 15.
        for (int i = 1; i <= kSteps; ++i)
            mouse(settings, start + (end - start) * (double(i) / kSteps), QEvent::MouseMove, Qt::LeftButton);
        mouse(settings, end, QEvent::MouseButtonRelease, Qt::LeftButton);
        // The handle need not stop exactly on the value, so a small difference is allowed: for a
        // target of 1.5, a scale of 1.48 passes and 1.47 fails.
        if (std::abs(m_theme.uiScale() - target) > 0.026)
            return fail(QStringLiteral("the slider let go at %1 gave the scale %2").arg(target).arg(m_theme.uiScale()));
        // Both windows follow the scale, so both have to draw before the caller takes a picture or
        // drags again.
        return nextFrame(settings) && nextFrame(m_window);
    }

private:
    AppController &m_app;
    ThemeController &m_theme;
    UiDriver m_driver;
    QQuickWindow *m_window = nullptr;
    // Event clock in milliseconds, unrelated to real time. It is shared by the main window and
    // Preferences and only goes up.
    qint64 m_stamp = 1000;
};

// ---- interface size after the properties dialog ----------------------------------

class SizeAfterProperties
{
public:
    // Binds the dashboard controller by reference, so the application must already have one.
    explicit SizeAfterProperties(SmokeContext &context)
        : m_session(context, "interface size: "), m_dashboard(*context.app.dashboard())
    {
    }

    bool run()
    {
        // The order matters: a gauge is added in the designer, its id is needed to reopen the
        // dialog, and the sizes are dragged only once the dialog has been open and closed both
        // ways. The first failing step skips the rest.
        if (!m_session.setUp() || !enterDesigner() || !addWithApply() || !reopenAndCancel() || !dragSizes())
            return false;
        // Not earlier, because dragSizes() requires the designer still to be on after the last
        // size.
        m_dashboard.setEditMode(false);
        std::fprintf(stderr, "interface size: designer, properties dialog (Apply and Cancel), then 150 %%, 75 %% "
                             "and 100 %% from the slider passed\n");
        return true;
    }

private:
    bool fail(const char *reason) const { return m_session.fail(QLatin1String(reason)); }

    QQuickItem *view() const { return m_session.find(QStringLiteral("dashboardView")); }

    // Menus and dialogs are popups, which are objects and not items in Qt Quick. They are
    // therefore looked up among the view's object children and not with find(), which walks the
    // item tree.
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
        // Both properties are needed to see a transition through. While the dialog fades in it is
        // visible but not yet opened; while it fades out it is no longer opened but still visible.
        // A dialog that does not exist satisfies neither request, so waiting for it to be closed
        // fails too.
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

    // Right click on an empty page near the corner of the part in sight,
    // then "Edit Layout".
    bool enterDesigner()
    {
        // A new page has no widgets, so the right click reaches the background and its layout
        // menu. It has to be drawn before its pointer area can be measured.
        m_dashboard.addPage(QStringLiteral("Interface size"));
        if (!m_session.nextFrame(m_session.window()))
            return false;
        QQuickItem *pointer = m_session.find(QStringLiteral("dashboardBackgroundMenuPointer"));
        QQuickItem *host = m_session.find(QStringLiteral("dashboardCanvasHost"));
        if (!pointer || !host)
            return fail("no page to right-click");
        // Near the bottom right of the page where it shows.
        const QRectF page = sceneRect(pointer).intersected(sceneRect(host));
        // The page can be larger than the part in sight, hence the intersection above. If that
        // part ends at (1280, 760), the click goes to (1255, 735).
        const QPointF point = page.bottomRight() - QPointF(kCornerInset, kCornerInset);
        // Sent as single events because click() would aim at an item's centre.
        m_session.mouse(m_session.window(), point, QEvent::MouseButtonPress, Qt::RightButton);
        m_session.mouse(m_session.window(), point, QEvent::MouseButtonRelease, Qt::RightButton);
        // The menu needs this time to open before its entry can be clicked.
        m_session.driver().settle();
        QObject *menu = viewChild("dashboardLayoutMenu");
        QQuickItem *action = menu ? menu->findChild<QQuickItem *>(QStringLiteral("dashboardEditLayoutAction")) : nullptr;
        // A missing menu or entry reaches click() as null and fails here as well. The mode is
        // checked too, since a click that lands proves nothing about its effect.
        if (!m_session.click(action) || !m_dashboard.editMode())
            return fail("Edit Layout did not start the designer");
        return m_session.nextFrame(m_session.window());
    }

    // "Add widget..." → Gauge opens the properties dialog; Apply closes it.
    bool addWithApply()
    {
        // Taken first so that exactly one new widget can be told from none or several.
        const qsizetype before = m_dashboard.widgets().size();
        if (!UiDriver::invokeNamed(view(), "addWidgetOfType", QStringLiteral("Gauge")) || !dialogShown(true))
            return fail("adding a gauge opened no properties dialog");
        m_session.nextFrame(m_session.window());
        // The gauge has to be in the list while the dialog is still open, before Apply. This check
        // also makes sure that the list read next is not empty.
        if (m_dashboard.widgets().size() != before + 1)
            return fail("the gauge was not added");
        // Relies on new widgets being appended to the list. The id names the gauge's item for
        // reopenAndCancel().
        m_added = m_dashboard.widgets().constLast().toMap().value(QStringLiteral("id")).toString();
        if (!m_session.click(dialogButton("applyWidgetProperties")) || !dialogShown(false))
            return fail("Apply did not close the properties dialog");
        return m_session.nextFrame(m_session.window());
    }

    // The widget's own menu → "Properties…", then Cancel.
    bool reopenAndCancel()
    {
        // Widget items are named by their id, so this finds the gauge added before and no other.
        QQuickItem *widget = m_session.find(QStringLiteral("dashboardWidget:") + m_added);
        if (!widget)
            return fail("the added gauge is not on the page");
        // Near the widget's lower left corner: in a widget 300 high this is the point (20, 280) of
        // its own coordinates.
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
        // Ends at 1.0, so the checks after the loop see the designer after it has grown, shrunk
        // and come back. Preferences stays open for all three drags.
        for (const double scale : {1.5, 0.75, 1.0}) {
            if (!m_session.dragScaleTo(settings, scale))
                return false;
            // The picture's name carries the size in percent, for example
            // designer-after-properties-150.
            UiDriver::grabPng(evidenceFolder(), m_session.window(),
                              QStringLiteral("designer-after-properties-%1").arg(qRound(scale * 100)));
        }
        // The designer still answers at the size it came back to.
        if (!dialogShown(false) || !m_dashboard.editMode())
            return fail("the designer changed with the interface size");
        // The main window has to draw once more without Preferences before the scenario counts as
        // passed.
        settings->close();
        return m_session.nextFrame(m_session.window());
    }

    ScaleSession m_session;
    DashboardController &m_dashboard;
    // Empty until addWithApply() has stored the new gauge's id.
    QString m_added;
};

// ---- every menu and button at every interface size --------------------------------

// From the largest straight to the smallest, as a drag of the slider goes:
// what was laid out at one size must follow to the next.
constexpr double kScales[] = {1.5, 0.75, 1.0};
// Title of the menu bar's overflow button, used both to find the button by name and in failure
// messages.
const QString kOverflowTitle = QStringLiteral("\u00BB");

// Unlike the first scenario, this one sets the scale on the theme controller directly; the slider
// is only measured, not dragged. Two themes at three sizes make six rounds over the same gauge.
class InterfaceReach
{
public:
    explicit InterfaceReach(SmokeContext &context)
        : m_session(context, "interface reach: "), m_theme(context.theme), m_dashboard(*context.app.dashboard())
    {
    }

    bool run()
    {
        if (!m_session.setUp() || !addWidget())
            return false;
        // Every check runs at every size, so that one run names each fault.
        bool passed = true;
        // A round must leave the window as the next one needs it: menus and dialogs closed, and
        // the dashboard showing again.
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            m_theme.setThemeName(theme);
            for (const double scale : kScales) {
                m_theme.setUiScale(scale);
                // Set once theme and size are in force, giving for example "reach-dark-150";
                // grab() adds the name of the part.
                m_stem = QStringLiteral("reach-%1-%2").arg(theme.toLower()).arg(qRound(scale * 100));
                // Without a new frame the checks would measure the previous size, so this ends the
                // whole run and not just the round.
                if (!m_session.nextFrame(m_session.window()))
                    return false;
                // The call stands to the left of && on purpose: with passed first, one fault would
                // skip all the checks after it.
                passed = toolbar() && passed;
                passed = menuBar() && passed;
                passed = widgetMenu() && passed;
                passed = propertiesDialog() && passed;
                passed = preferences() && passed;
                passed = mainViews() && passed;
            }
        }
        // The session's destructor puts back only the scale, so the theme is set here.
        m_theme.setThemeName(QStringLiteral("Dark"));
        if (!passed)
            return false;
        std::fprintf(stderr, "interface reach: every menu, its rows, the toolbar, the properties dialog and "
                             "Preferences at 75 %%, 100 %% and 150 %% in Dark and Light passed\n");
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        // Adds theme and size to the reason, as in "Dark at 150 %: burnButton is not within the
        // window". The reason is filled in last, so a percent sign in it is not taken for a
        // placeholder.
        return m_session.fail(QStringLiteral("%1 at %2 %: %3")
                                  .arg(m_theme.themeName())
                                  .arg(qRound(m_theme.uiScale() * 100))
                                  .arg(reason));
    }

    void grab(QQuickWindow *window, const QString &what) const
    {
        UiDriver::grabPng(evidenceFolder(), window, m_stem + QLatin1Char('-') + what);
    }

    QQuickItem *view() const { return m_session.find(QStringLiteral("dashboardView")); }

    QObject *viewChild(const char *name) const
    {
        QQuickItem *dashboardView = view();
        return dashboardView ? dashboardView->findChild<QObject *>(QLatin1String(name)) : nullptr;
    }

    bool addWidget()
    {
        // The gauge covers 300 to 600 both ways on the page. Later steps click its centre, which
        // therefore has to be in sight at every size.
        QVariantMap place{{QStringLiteral("x"), 300}, {QStringLiteral("y"), 300},
                          {QStringLiteral("width"), 300}, {QStringLiteral("height"), 300}};
        m_widget = m_dashboard.addWidget(QStringLiteral("Gauge"), QString());
        // An empty id means the gauge was not created; the && then keeps the properties from being
        // applied to nothing.
        if (m_widget.isEmpty() || !m_dashboard.applyWidgetProperties(m_widget, place))
            return m_session.fail(QStringLiteral("the gauge was refused"));
        return m_session.nextFrame(m_session.window());
    }

    // The tabs, Work Offline, Burn and the search box lie within the window.
    bool toolbar()
    {
        // The tab kinds are the same seven that mainViews() opens; a view added to one list
        // belongs in the other too.
        QStringList names{QStringLiteral("searchBox"), QStringLiteral("burnButton"),
                          QStringLiteral("workOfflineToggle")};
        for (const char *kind : {"dashboard", "datalog", "autotune", "dyno", "dash", "notes", "toothlogger"})
            names << QStringLiteral("mainViewTab:") + QLatin1String(kind);
        for (const QString &name : std::as_const(names)) {
            QQuickItem *item = m_session.find(name);
            if (!item || !withinWindow(item))
                return fail(QStringLiteral("%1 is not within the window").arg(name));
        }
        return true;
    }

    // Every row of an open menu lies within the window, with its label and
    // shortcut text whole and apart.
    bool rowsWhole(QObject *menu, const QString &title)
    {
        // The list is not visible while the menu is closed, so this test also tells whether the
        // click before it opened the menu.
        auto *list = menu->property("contentItem").value<QQuickItem *>();
        if (!list || !list->isVisible())
            return fail(QStringLiteral("menu %1 did not open").arg(title));
        const QRectF shown = sceneRect(list);
        const QQuickWindow *window = list->window();
        // Half a unit is allowed for rounding: in a window 1280 wide, a right edge at 1280.5
        // passes and one at 1280.6 fails.
        if (shown.left() < -0.5 || shown.right() > window->width() + 0.5 || shown.top() < -0.5
            || shown.bottom() > window->height() + 0.5)
            return fail(QStringLiteral("menu %1 reaches beyond the window").arg(title));
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
            // Hidden or collapsed rows have nothing to measure, and entries for which itemAt()
            // gives no item are passed over.
            if (!row || !row->isVisible() || row->height() <= 0)
                continue;
            const QRectF rect = sceneRect(row);
            // Only the sides are compared.
            if (rect.left() < shown.left() - 0.5 || rect.right() > shown.right() + 0.5)
                return fail(QStringLiteral("row %1 of menu %2 is wider than the menu").arg(i).arg(title));
            auto *label = row->findChild<QQuickItem *>(QStringLiteral("menuItemLabel"));
            auto *shortcut = row->findChild<QQuickItem *>(QStringLiteral("menuItemShortcut"));
            // implicitWidth is the room the text would like, so a smaller width means it is cut.
            // With 100 wanted, 99.5 passes and 99.4 does not.
            if (label && label->width() + 0.5 < label->implicitWidth())
                return fail(QStringLiteral("%1 is cut in menu %2")
                                .arg(label->property("menuText").toString(), title));
            if (!shortcut || shortcut->property("text").toString().isEmpty())
                continue;
            const QRectF keys = sceneRect(shortcut);
            // Without a label the shortcut only has to start inside the row. With one it must not
            // start before the label ends, and here no rounding is allowed: a label ending at 120
            // and keys starting at 119.9 fail.
            const double labelRight = label ? sceneRect(label).right() : rect.left();
            if (keys.right() > rect.right() + 0.5 || keys.right() > shown.right() + 0.5 || keys.left() < labelRight)
                return fail(QStringLiteral("the shortcut %1 is cut in menu %2")
                                .arg(shortcut->property("text").toString(), title));
        }
        return true;
    }

    // Compares the submenu object itself and not its title, so equal or translated titles cannot
    // be confused. Null means that no row opens it.
    QQuickItem *rowOpening(QObject *menu, QObject *submenu) const
    {
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
            if (row && row->property("subMenu").value<QObject *>() == submenu)
                return row;
        }
        return nullptr;
    }

    // Every top-level menu opens from its title, or from the overflow menu
    // when its title does not fit, and shows its rows whole.
    bool menuBar()
    {
        QQuickWindow *window = m_session.window();
        // The menus are numbered without gaps, and the first missing number ends the loop. With
        // menus 0 to 6 it returns true at 7; a miss at 0 means there is no menu bar to check.
        for (int index = 0;; ++index) {
            QObject *menu = window->findChild<QObject *>(QStringLiteral("appTopMenu:%1").arg(index));
            if (!menu)
                return index > 0 || fail(QStringLiteral("no menus in the menu bar"));
            const QString title = menu->property("title").toString();
            QQuickItem *button = m_session.find(QStringLiteral("appMenuButton:") + title);
            QObject *overflow = window->findChild<QObject *>(QStringLiteral("appMenuOverflow"));
            // At larger sizes some titles may not fit. Such a menu has to be reachable through the
            // overflow menu, which is checked as well while it is open.
            if (button && withinWindow(button)) {
                m_session.click(button);
            } else {
                QQuickItem *more = m_session.find(QStringLiteral("appMenuButton:") + kOverflowTitle);
                if (!more || !overflow || !withinWindow(more))
                    return fail(QStringLiteral("menu %1 has neither a title within the window nor an overflow menu")
                                    .arg(title));
                m_session.click(more);
                QQuickItem *row = rowOpening(overflow, menu);
                if (!row)
                    return fail(QStringLiteral("menu %1 is not in the overflow menu").arg(title));
                if (!rowsWhole(overflow, kOverflowTitle))
                    return false;
                m_session.click(row);
            }
            m_session.driver().settle();
            if (!rowsWhole(menu, title))
                return false;
            // Two digits keep the pictures in menu order, as in menu-03.
            grab(window, QStringLiteral("menu-%1").arg(index, 2, 10, QLatin1Char('0')));
            // Both are closed, the menu before the overflow menu that may have opened it, so that
            // the next title is clicked with nothing open.
            UiDriver::invokeNamed(menu, "dismiss");
            if (overflow)
                UiDriver::invokeNamed(overflow, "dismiss");
            m_session.driver().settle();
        }
    }

    bool widgetMenu()
    {
        QQuickItem *widget = m_session.find(QStringLiteral("dashboardWidget:") + m_widget);
        if (!widget)
            return fail(QStringLiteral("the gauge is not on the page"));
        // The result is not needed: if the click opened nothing, rowsWhole() finds the menu's list
        // hidden and reports it.
        m_session.click(widget, Qt::RightButton);
        m_session.driver().settle();
        QObject *menu = viewChild("dashboardWidgetMenu");
        if (!menu || !rowsWhole(menu, QStringLiteral("of the widget")))
            return false;
        grab(m_session.window(), QStringLiteral("widget-menu"));
        // propertiesDialog() opens the same menu again by a right click, so it must not still be
        // open.
        UiDriver::invokeNamed(menu, "dismiss");
        m_session.driver().settle();
        return true;
    }

    // The controls of a window or dialog lie within the window, or in a
    // part of it that scrolls.
    bool controlsReachable(QQuickItem *root, const QString &what)
    {
        QList<QQuickItem *> controls;
        // These base classes also cover controls derived from them. Hidden controls are left out
        // by collect(), so pages not showing are not judged.
        collect(root, {QStringLiteral("QQuickAbstractButton"), QStringLiteral("QQuickComboBox"),
                       QStringLiteral("QQuickSlider"), QStringLiteral("QQuickTextField")},
                controls);
        for (QQuickItem *control : std::as_const(controls)) {
            // A control outside the window is accepted if it sits in a part that scrolls, since
            // the user can bring it into sight.
            if (!withinWindow(control) && !insideScrollingPart(control))
                return fail(QStringLiteral("%1 of %2 lies outside the window")
                                .arg(control->property("text").toString(), what));
        }
        return true;
    }

    // Every drop-down shows its chosen entry whole.
    bool choicesWhole(QQuickItem *root, const QString &what)
    {
        QList<QQuickItem *> boxes;
        collect(root, {QStringLiteral("QQuickComboBox")}, boxes);
        for (QQuickItem *box : std::as_const(boxes)) {
            auto *shown = box->property("contentItem").value<QQuickItem *>();
            // Compares the text's wanted width with its room, as rowsWhole() does for labels. This
            // covers the chosen entry, not the rows of the opened list.
            if (shown && shown->width() + 0.5 < shown->implicitWidth())
                return fail(QStringLiteral("\"%1\" is cut in %2").arg(box->property("displayText").toString(), what));
        }
        return true;
    }

    bool propertiesDialog()
    {
        QObject *menu = nullptr;
        QQuickItem *widget = m_session.find(QStringLiteral("dashboardWidget:") + m_widget);
        // The menu is looked up only if the right click was sent; otherwise the null runs through
        // to click() below and ends in the one failure message.
        if (widget && m_session.click(widget, Qt::RightButton))
            menu = viewChild("dashboardWidgetMenu");
        QQuickItem *action = menu ? menu->findChild<QQuickItem *>(QStringLiteral("widgetPropertiesAction")) : nullptr;
        QObject *dialog = viewChild("widgetPropertiesDialog");
        if (!m_session.click(action) || !dialog || !dialog->property("visible").toBool())
            return fail(QStringLiteral("Properties… opened no dialog"));
        m_session.nextFrame(m_session.window());
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        if (!controlsReachable(content, QStringLiteral("the properties dialog")))
            return false;
        for (const char *name : {"applyWidgetProperties", "cancelWidgetProperties"}) {
            auto *button = dialog->findChild<QQuickItem *>(QLatin1String(name));
            // Stricter than for the other controls: Apply and Cancel must be in sight without
            // scrolling.
            if (!button || !withinWindow(button) || insideScrollingPart(button))
                return fail(QStringLiteral("%1 is not within the window").arg(QLatin1String(name)));
        }
        grab(m_session.window(), QStringLiteral("properties"));
        // Cancel and not Apply, so that every round starts from the same gauge.
        m_session.click(dialog->findChild<QQuickItem *>(QStringLiteral("cancelWidgetProperties")));
        return m_session.nextFrame(m_session.window());
    }

    // Each main view: its controls within the window or where it scrolls,
    // its drop-downs showing their chosen entry whole.
    bool mainViews()
    {
        bool passed = true;
        // The dashboard comes last, because the next round right-clicks the gauge on it.
        for (const char *kind : {"datalog", "autotune", "dyno", "dash", "notes", "toothlogger", "dashboard"}) {
            const QString name = QLatin1String(kind);
            m_session.app().showView(name);
            if (!m_session.nextFrame(m_session.window()))
                return false;
            const QString what = QStringLiteral("the %1 view").arg(name);
            QQuickItem *content = m_session.window()->contentItem();
            // passed stands last so that each view is checked even after a fault in an earlier
            // one. Within a view, the drop-downs are looked at only if all controls are reachable.
            passed = controlsReachable(content, what) && choicesWhole(content, what) && passed;
            grab(m_session.window(), QStringLiteral("view-") + name);
        }
        return passed;
    }

    // Each tab of Preferences: its controls within the window or where the
    // page scrolls, and Close within the window.
    bool preferences()
    {
        QQuickWindow *settings = m_session.openPreferences();
        if (!settings)
            return false;
        QQuickItem *tabs = m_session.driver().findItem(settings->contentItem(), QStringLiteral("settingsTabs"));
        // A tab bar that was not found counts as zero tabs and fails in the same way as an empty
        // one.
        const int count = tabs ? tabs->property("count").toInt() : 0;
        if (count == 0)
            return fail(QStringLiteral("Preferences has no tabs"));
        for (int i = 0; i < count; ++i) {
            QQuickItem *tab = nullptr;
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, tab), Q_ARG(int, i));
            // The index is compared after the click, so a tab that lies within the window but does
            // not react fails too.
            if (!tab || !withinWindow(tab) || !m_session.click(tab) || tabs->property("currentIndex").toInt() != i)
                return fail(QStringLiteral("tab %1 of Preferences cannot be chosen").arg(i));
            m_session.nextFrame(settings);
            const QString what = QStringLiteral("Preferences' %1 tab").arg(tab->property("text").toString());
            if (!controlsReachable(settings->contentItem(), what) || !choicesWhole(settings->contentItem(), what))
                return false;
            QList<QQuickItem *> buttons;
            collect(settings->contentItem(), {QStringLiteral("QQuickAbstractButton")}, buttons);
            // Close is recognised by its text among the visible buttons, so the check depends on
            // that wording.
            const auto close = std::find_if(buttons.cbegin(), buttons.cend(), [](const QQuickItem *button) {
                return button->property("text").toString() == QLatin1String("Close");
            });
            // The end test has to come first, as the tests after it dereference the iterator.
            // Close must not depend on scrolling.
            if (close == buttons.cend() || !withinWindow(*close) || insideScrollingPart(*close))
                return fail(QStringLiteral("Close is not within Preferences on its %1 tab").arg(i));
            grab(settings, QStringLiteral("preferences-%1").arg(i));
        }
        // Puts the first tab back before closing, so that the choice made by this loop does not
        // linger.
        QMetaObject::invokeMethod(tabs, "setCurrentIndex", Q_ARG(int, 0));
        settings->close();
        return m_session.nextFrame(m_session.window());
    }

    ScaleSession m_session;
    ThemeController &m_theme;
    DashboardController &m_dashboard;
    // Id of the one gauge all rounds use, set by addWidget() before the first of them.
    QString m_widget;
    QString m_stem;
};

} // namespace

bool interfaceSizeAfterPropertiesSmoke(SmokeContext &context)
{
    // The scenario lives only for this call, so by the time the caller has the result, Preferences
    // is closed and the scale is 1.0.
    SizeAfterProperties scenario(context);
    return scenario.run();
}

bool interfaceReachSmoke(SmokeContext &context)
{
    // The result is false if any check in any round failed; the reasons have been printed by then.
    InterfaceReach scenario(context);
    return scenario.run();
}
