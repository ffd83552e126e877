/*
 * Drives the dashboard's page tabs, dialogs and Dash tab with synthetic mouse and key events, then
 * checks the controller, the stored settings text and window captures. One scenario object runs a
 * fixed chain of steps and stops at the first that fails, printing its reason. The steps are not
 * independent: page ids, widget ids and settings snapshots taken early are compared later, and
 * each step starts in the mode and page set that the one before left. Tuning and Dash share one
 * controller, so the same query answers for whichever layout is showing. Snapshots of the two
 * settings strings show that editing one layout leaves the other alone.
 */
#include "selftest/widgets/WidgetLayoutsSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <array>
#include <cstdio>

namespace {

// Relative to the project's folder. The space, the '#' and the non-ASCII letter are the point: a
// '#' put unescaped into a URL would start a fragment and cut the file name short.
const QString kBackground = QStringLiteral("Assets/page # \u00e5.png");
// Written as the name of a stored Dash layout, so that a load which replaced the layout would lose
// it.
const QString kDashMarker = QStringLiteral("Kept by the layouts self-test");
constexpr int kHoldMs = 30;
constexpr int kAfterClickMs = 100;
constexpr int kCaptureWaitMs = 200;
// Only has to make the tabs wider than the strip; overflow() checks that it did before it judges
// anything else.
constexpr int kOverflowPages = 20;

// 20 ms slices with 5 ms sleeps, settling for 100 ms, key press and release
// followed by 30 ms, lines with the scenario's prefix. Mouse events are
// stamped by the scenario's own counter (see WidgetLayouts::press).
HelperSet widgetLayoutHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 100;
    set.keyRelease = true;
    set.afterKeyMs = 30;
    set.failurePrefix = "widget layouts: ";
    return set;
}

// The mode is both the value stored as backgroundStretchMode and the entry's position in the
// dialog's sizing list, which is why chooseSizing() can take it as a count of Down presses. The
// evidence text is the picture's file name without its suffix.
struct SizingMode {
    int mode;
    const char *evidence;
};

// Stretch, Tile, Center, None: the order in which the modes are set.
constexpr std::array<SizingMode, 4> kSizingModes{{{1, "background-stretch"},
                                                  {2, "background-tile"},
                                                  {3, "background-center"},
                                                  {0, "background-none"}}};

// Holds the state that the steps hand on to each other. It keeps references into the context,
// which must therefore outlive it, and one object serves one run.
class WidgetLayouts
{
public:
    // The dashboard pointer is dereferenced here, so the controller must exist before the scenario
    // is built.
    explicit WidgetLayouts(SmokeContext &context)
        : m_app(context.app), m_dashboard(*context.app.dashboard()), m_driver(widgetLayoutHelpers())
    {
    }

    // The condition chain stops at the first step that returns false, and that step has already
    // printed the reason. The order matters: for example pageDeletion() needs the page count from
    // tuningPage() and the Dash snapshot from independentDash().
    bool run()
    {
        m_projectPath = project().projectPath;
        m_app.setWorkOffline(true);
        m_driver.settle();
        if (!migrateLegacyLayout() || !findWindow() || !tuningPage() || !backgrounds() || !hideBackground()
            || !independentDash() || !pageDeletion() || !persistence() || !existingDashLayout() || !overflow())
            return false;
        // Drops the pages that overflow() added and keeps index 0, the renamed tuning page with
        // the background, so the evidence picture is taken with a single tab in the strip.
        while (m_dashboard.pages().size() >= 2)
            m_dashboard.removePage(1);
        m_driver.settle();
        evidence();
        std::fprintf(stderr, "widget layouts: actual page/mode/background input, legacy migration, independent "
                             "reset and save/reopen passed\n");
        return true;
    }

private:
    // ---- helpers -------------------------------------------------------------

    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    vl::project::ProjectManager &project() { return m_app.projectManager(); }

    // The raw stored text. Snapshots compare it as a string, so even a change of formatting counts
    // as a change of the layout.
    QString setting(const char *key) { return project().setting(QLatin1String(key)); }

    // Text that is empty or not a JSON object gives an empty object, which the callers notice
    // through missing pages or a missing name.
    QJsonObject settingObject(const char *key)
    {
        return QJsonDocument::fromJson(setting(key).toUtf8()).object();
    }

    // Answers for the layout being shown, tuning or Dash. Steps remember ids and not indexes,
    // because deleting an earlier page shifts the index of the active one.
    QString activePageId() const
    {
        return m_dashboard.pageProperties(m_dashboard.activePageIndex()).value(QStringLiteral("id")).toString();
    }

    QString pageTitle(int index) const
    {
        return m_dashboard.pageProperties(index).value(QStringLiteral("title")).toString();
    }

    // Does not need m_window, so it already works in findWindow(), before that pointer is set.
    QQuickItem *find(const QString &name) const { return m_driver.findItemInWindows(name); }

    // A disabled item counts as unusable, so a click on a greyed-out control fails the step
    // instead of passing unnoticed.
    static bool usable(const QQuickItem *item) { return item && item->window() && item->isEnabled(); }

    // Press, 30 ms, release, 100 ms at the item's centre; the press is
    // stamped with the counter after adding 1000, the release 40 later.
    bool press(QQuickItem *item, Qt::MouseButton button)
    {
        if (!usable(item))
            return false;
        const QPointF centre = item->mapToScene(QPointF(0.5 * item->width(), 0.5 * item->height()));
        // Only about 130 ms of waiting separate two presses, but their stamps lie 1000 apart: the
        // first press gets 2000 and its release 2040, the next press 3000. That keeps two clicks
        // in a row on one control from counting as a double click.
        m_stamp += 1000;
        m_driver.sendMouse(item->window(), centre, button, button, QEvent::MouseButtonPress, m_stamp);
        m_driver.waitMs(kHoldMs);
        // On release no button is held any more, while the button that caused the event is still
        // named.
        m_driver.sendMouse(item->window(), centre, Qt::NoButton, button, QEvent::MouseButtonRelease, m_stamp + 40);
        m_driver.waitMs(kAfterClickMs);
        return true;
    }

    // Does not wait for an item to appear: a name that is not found gives null, which press()
    // turns into false.
    bool click(const QString &name) { return press(find(name), Qt::LeftButton); }

    // The menu is fetched as a plain QObject below the dashboard view, and its state is read
    // through its "visible" property.
    QObject *pageMenu() const
    {
        QQuickItem *view = find(QStringLiteral("dashboardView"));
        return view ? view->findChild<QObject *>(QStringLiteral("dashboardPageMenu")) : nullptr;
    }

    QQuickItem *pageTab(const QString &pageId) const { return find(QStringLiteral("dashboardPageTab:") + pageId); }

    // Opens the tab's context menu with a right click and presses the named entry. An entry that
    // is missing or disabled makes it return false, just as a menu that did not open does.
    bool pageMenuAction(const QString &pageId, const QString &entry)
    {
        if (!press(pageTab(pageId), Qt::RightButton))
            return false;
        QObject *menu = pageMenu();
        if (!menu || !menu->property("visible").toBool()) {
            QQuickItem *tab = pageTab(pageId);
            QQuickItem *strip = find(QStringLiteral("dashboardPageTabStrip"));
            if (tab && strip) {
                // Tab edges in the strip's coordinates tell why the menu is missing: a tab at
                // 900..1000 in a strip 800 wide, for instance, was scrolled out of view, so the
                // click missed it.
                const QRectF edges = tab->mapRectToItem(strip, QRectF(0, 0, tab->width(), tab->height()));
                std::fprintf(stderr, "page menu missing, tab %.1f..%.1f strip %.1f contentX %.1f\n", edges.left(),
                             edges.right(), strip->width(), strip->property("contentX").toDouble());
            }
            return false;
        }
        return press(menu->findChild<QQuickItem *>(entry), Qt::LeftButton);
    }

    bool openPageBackground()
    {
        return pageMenuAction(activePageId(), QStringLiteral("dashboardPageBackground"));
    }

    // Replaces the field's content: Ctrl+A selects it, then one key event carries the whole text,
    // or Backspace clears the field when the text is empty. Tab then moves the focus on, ending
    // the edit. True means that the keys were sent, not that the field accepted them.
    bool typeText(const QString &name, const QString &text)
    {
        QQuickItem *field = find(name);
        if (!field)
            return false;
        field->forceActiveFocus();
        QQuickWindow *window = field->window();
        m_driver.sendKey(window, Qt::Key_A, Qt::ControlModifier, QString());
        if (text.isEmpty())
            m_driver.sendKey(window, Qt::Key_Backspace, Qt::NoModifier, QString());
        else
            m_driver.sendKey(window, 0, Qt::NoModifier, text);
        m_driver.sendKey(window, Qt::Key_Tab, Qt::NoModifier, QString());
        return true;
    }

    // Home first makes the result independent of the current choice; then each Down moves one
    // entry. With index 2 that is entry 0, 1, 2, which is Tile.
    bool chooseSizing(int index)
    {
        QQuickItem *sizing = find(QStringLiteral("dashboardPageSizing"));
        if (!sizing)
            return false;
        sizing->forceActiveFocus();
        QQuickWindow *window = sizing->window();
        m_driver.sendKey(window, Qt::Key_Home, Qt::NoModifier, QString());
        for (int i = 0; i < index; ++i)
            m_driver.sendKey(window, Qt::Key_Down, Qt::NoModifier, QString());
        m_driver.sendKey(window, Qt::Key_Tab, Qt::NoModifier, QString());
        return true;
    }

    // Saves, closes and opens the same path, so that what follows is read from disk. Offline work
    // is switched on again after the open. The dashboard reference and m_window are used across
    // the close, so both must outlive a project.
    bool reopen()
    {
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(m_projectPath))
            return false;
        m_app.setWorkOffline(true);
        m_driver.settle();
        return true;
    }

    // A visible background picture that has loaded.
    bool backgroundReady() const
    {
        // Status 1 is Image.Ready in Qt Quick; an image that is still loading or has failed has
        // another value.
        QQuickItem *image = find(QStringLiteral("dashboardBackgroundImage"));
        return image && image->property("status").toInt() == 1;
    }

    // Looks only in the layout being shown, which is how the steps tell tuning's widgets from
    // Dash's.
    bool hasWidget(const QString &id) const { return !m_dashboard.widgetById(id).isEmpty(); }

    // The id is empty when the widget was refused; properties are applied only to a widget that
    // exists.
    QString addTextWidget(const QVariantMap &properties)
    {
        const QString id = m_dashboard.addWidget(QStringLiteral("Text"), QString());
        if (!id.isEmpty())
            m_dashboard.applyWidgetProperties(id, properties);
        m_driver.settle();
        return id;
    }

    // ---- the steps -------------------------------------------------------------

    bool migrateLegacyLayout()
    {
        if (setting("DashModeLayout").isEmpty())
            return fail("shared-layout migration was not seeded at project open");
        QJsonObject root = settingObject("DashboardLayout");
        QJsonArray pages = root.value(QStringLiteral("pages")).toArray();
        // An empty page list gives an empty page, whose widget list is empty too, so the check
        // below ends the step before anything is replaced at index 0.
        QJsonObject page = pages.isEmpty() ? QJsonObject() : pages.first().toObject();
        page.insert(QStringLiteral("canvasWidth"), 1600);
        page.insert(QStringLiteral("canvasHeight"), 900);
        QJsonArray widgets = page.value(QStringLiteral("widgets")).toArray();
        if (widgets.isEmpty())
            return fail("default fixture has no widgets");
        QJsonObject widget = widgets.first().toObject();
        m_legacyId = widget.value(QStringLiteral("id")).toString();
        widget.insert(QStringLiteral("usePercentagePosition"), true);
        widget.insert(QStringLiteral("x"), 0.1);
        widget.insert(QStringLiteral("y"), 0.2);
        widget.insert(QStringLiteral("width"), 0.25);
        widget.insert(QStringLiteral("height"), 0.15);
        widget.insert(QStringLiteral("title"), QStringLiteral("Legacy retained"));
        // Qt's JSON values are copies, so the change has to be put back level by level: widget
        // into widgets, widgets into page, page into pages, pages into root. Leaving one out would
        // silently lose the edit.
        widgets.replace(0, widget);
        page.insert(QStringLiteral("widgets"), widgets);
        pages.replace(0, page);
        root.insert(QStringLiteral("pages"), pages);
        root.insert(QStringLiteral("activePageIndex"), 0);
        project().setSetting(QStringLiteral("DashboardLayout"),
                             QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        // Emptied so that the load below starts without a Dash layout from before the rewrite.
        project().setSetting(QStringLiteral("DashModeLayout"), QString());
        m_dashboard.loadProject();
        m_driver.settle();
        m_legacy = m_dashboard.widgetById(m_legacyId);
        // The fractions are taken of the 1600 by 900 canvas: x 0.1 * 1600 = 160, y 0.2 * 900 =
        // 180, width 0.25 * 1600 = 400, height 0.15 * 900 = 135. The percentage flag must be
        // cleared as well.
        if (m_legacy.value(QStringLiteral("x")).toDouble() != 160 || m_legacy.value(QStringLiteral("y")).toDouble() != 180
            || m_legacy.value(QStringLiteral("width")).toDouble() != 400
            || m_legacy.value(QStringLiteral("height")).toDouble() != 135
            || m_legacy.value(QStringLiteral("usePercentagePosition")).toBool()
            || m_legacy.value(QStringLiteral("title")).toString() != QLatin1String("Legacy retained"))
            return fail("legacy percentage geometry was not preserved as pixels");
        // A second load must find pixels and leave them alone. Scaling again would turn x from 160
        // into 160 * 1600 = 256000.
        m_dashboard.loadProject();
        m_driver.settle();
        if (m_dashboard.widgetById(m_legacyId) != m_legacy)
            return fail("legacy geometry migrated more than once");
        m_snapshotA = setting("DashModeLayout");
        return true;
    }

    // The fixed size gives the background captures a common basis and bounds the width that
    // overflow() has to exceed.
    bool findWindow()
    {
        QQuickItem *view = find(QStringLiteral("dashboardView"));
        if (!view || !view->window())
            return fail("dashboard missing");
        m_window = view->window();
        m_window->showNormal();
        m_window->resize(1600, 1000);
        m_driver.settle();
        return true;
    }

    bool tuningPage()
    {
        m_dashboard.setEditMode(true);
        m_driver.settle();
        // Counted before the new page is added: pageDeletion() expects one more than this until
        // the first confirmed deletion, then exactly this.
        m_initialPages = m_dashboard.pages().size();
        if (!click(QStringLiteral("dashboardAddPage")) || m_dashboard.pages().size() != m_initialPages + 1)
            return fail("page add input failed");
        // The added page has become the active one, so its id can be read here, and the widget
        // below lands on it.
        m_tuningPage = activePageId();
        m_tuningOnly = addTextWidget({{QStringLiteral("staticText"), QStringLiteral("Tuning only")},
                                      {QStringLiteral("x"), 400},
                                      {QStringLiteral("y"), 100}});

        // An empty name must keep the form open after Apply, which shows in the name field still
        // being found. The next check types into that same open form.
        if (!pageMenuAction(m_tuningPage, QStringLiteral("dashboardPageRename"))
            || !typeText(QStringLiteral("dashboardPageName"), QString()) || !click(QStringLiteral("dashboardPageApply"))
            || !find(QStringLiteral("dashboardPageName")))
            return fail("invalid page name closed the form");
        if (!typeText(QStringLiteral("dashboardPageName"), QStringLiteral("Unsaved"))
            || !click(QStringLiteral("dashboardPageCancel"))
            || pageTitle(m_dashboard.activePageIndex()) == QLatin1String("Unsaved"))
            return fail("page rename cancel changed the model");
        if (!pageMenuAction(m_tuningPage, QStringLiteral("dashboardPageRename"))
            || !typeText(QStringLiteral("dashboardPageName"), QStringLiteral("Tuning background"))
            || !click(QStringLiteral("dashboardPageApply"))
            || pageTitle(m_dashboard.activePageIndex()) != QLatin1String("Tuning background"))
            return fail("page rename input failed");
        // Everything so far was done in tuning, so the Dash text must still equal the one taken
        // after migration.
        if (setting("DashModeLayout") != m_snapshotA)
            return fail("tuning edit changed Dash before first entry");
        return true;
    }

    // Paints a 32 by 32 picture, columns 0 to 15 in one colour and 16 to 31 in another. With two
    // halves, stretching, tiling and centring each give a different window picture; a single
    // colour could make stretched and tiled look the same.
    bool writeBackgroundFixture()
    {
        const QString path = QFileInfo(m_projectPath).absoluteDir().filePath(kBackground);
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(QStringLiteral("#1030fe")));
        const QColor left(QStringLiteral("#fe2010"));
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 16; ++x)
                image.setPixelColor(x, y, left);
        }
        // mkpath() also succeeds when the folder is already there, so a second run in the same
        // project works.
        return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
    }

    // Sets each mode through the dialog, reopens the project and only then checks, so both the
    // stored values and the painted result come from the saved file.
    bool backgrounds()
    {
        if (!writeBackgroundFixture())
            return fail("background fixture save failed");
        for (std::size_t i = 0; i < kSizingModes.size(); ++i) {
            const int mode = kSizingModes[i].mode;
            if (!openPageBackground() || !typeText(QStringLiteral("dashboardPageImage"), kBackground)
                || !chooseSizing(mode) || !click(QStringLiteral("dashboardPageApply")))
                return fail("background authoring input failed");
            if (!reopen())
                return fail("background sizing reopen failed");
            // The path has to survive in every mode, None included, as None only stops the
            // painting.
            const QVariantMap page = m_dashboard.pageProperties(m_dashboard.activePageIndex());
            if (page.value(QStringLiteral("backgroundStretchMode")).toInt() != mode
                || page.value(QStringLiteral("backgroundImagePath")).toString() != kBackground)
                return fail("background sizing/path did not apply");
            if (mode != 0 && (!backgroundReady() || !m_dashboard.backgroundEnabled()))
                return fail("relative background did not load");
            if (mode == 0 && (find(QStringLiteral("dashboardBackgroundImage")) || m_dashboard.backgroundEnabled()))
                return fail("None still paints background");
            // Gives the scene time to draw the reloaded picture before the window is captured.
            m_driver.waitMs(kCaptureWaitMs);
            m_captures[i] = m_window->grabWindow();
            if (m_captures[i].isNull())
                return fail("background capture missing");
        }
        // Compares neighbours only: stretch with tile, tile with centre, centre with none.
        if (m_captures[0] == m_captures[1] || m_captures[1] == m_captures[2] || m_captures[2] == m_captures[3])
            return fail("background sizing modes rendered identically");
        return true;
    }

    // The mode loop ended on None, so a painting mode is chosen first; otherwise the background
    // would be off without the hide flag and the check would prove nothing.
    bool hideBackground()
    {
        if (!openPageBackground() || !chooseSizing(2) || !click(QStringLiteral("dashboardPageHideBackground"))
            || !click(QStringLiteral("dashboardPageApply")) || m_dashboard.backgroundEnabled())
            return fail("hide background did not override sizing");
        if (!reopen())
            return fail("hidden background reopen failed");
        if (m_dashboard.backgroundEnabled()
            || !m_dashboard.pageProperties(m_dashboard.activePageIndex()).value(QStringLiteral("useNoBackground")).toBool())
            return fail("hide background did not persist");
        // The same control toggles the flag back. Neither path nor sizing is entered again, so the
        // background can return only if hiding kept both.
        if (!openPageBackground() || !click(QStringLiteral("dashboardPageHideBackground"))
            || !click(QStringLiteral("dashboardPageApply")) || !m_dashboard.backgroundEnabled())
            return fail("unhide lost background");
        return true;
    }

    // Enters Dash, resets it, gives it a page and a widget of its own and returns to tuning,
    // comparing the stored text of each layout on the way.
    bool independentDash()
    {
        m_snapshotB = setting("DashboardLayout");
        if (!click(QStringLiteral("mainViewTab:dash")) || !m_dashboard.dashMode() || hasWidget(m_tuningOnly))
            return fail("Dash is not independent");
        if (m_dashboard.widgetById(m_legacyId) != m_legacy)
            return fail("initial Dash snapshot lost the legacy widget");
        m_dashboard.setEditMode(true);
        m_driver.settle();
        // Taken after edit mode is on, so that only the cancelled reset lies between this text and
        // the comparison.
        const QString snapshotC = setting("DashModeLayout");
        if (!click(QStringLiteral("dashboardResetLayout")) || !click(QStringLiteral("dashboardResetLayoutCancel"))
            || setting("DashModeLayout") != snapshotC)
            return fail("reset cancel changed the layout");
        if (!click(QStringLiteral("dashboardResetLayout")) || !click(QStringLiteral("dashboardResetLayoutConfirm"))
            || setting("DashboardLayout") != m_snapshotB)
            return fail("Dash reset affected tuning");
        // In Dash mode this lists Dash's widgets, here as the reset left them; the first must
        // start at least 4 pixels from the left edge.
        const QVariantList widgets = m_dashboard.widgets();
        if (widgets.isEmpty() || widgets.first().toMap().value(QStringLiteral("x")).toDouble() < 4)
            return fail("reset lost four pixel inset");
        if (!click(QStringLiteral("dashboardAddPage")))
            return fail("Dash add page failed");
        m_dashPage = activePageId();
        if (!pageMenuAction(m_dashPage, QStringLiteral("dashboardPageRename"))
            || !typeText(QStringLiteral("dashboardPageName"), QStringLiteral("Separate Dash"))
            || !click(QStringLiteral("dashboardPageApply")))
            return fail("Dash rename failed");
        m_dashOnly = addTextWidget({{QStringLiteral("staticText"), QStringLiteral("Dash only")}});
        // Includes the new page and its widget. pageDeletion() compares against it to show that
        // deleting tuning pages does not reach Dash.
        m_snapshotD = setting("DashModeLayout");
        if (!click(QStringLiteral("exitDash")) || m_dashboard.dashMode() || activePageId() != m_tuningPage
            || !hasWidget(m_tuningOnly) || hasWidget(m_dashOnly))
            return fail("exit Dash did not restore tuning");
        return true;
    }

    // Takes whatever page is at index 0 now, as the pages behind a deleted one move down. The
    // answer is the name of the dialog button to click.
    bool deleteFirstPage(const char *answer)
    {
        const QString first = m_dashboard.pageProperties(0).value(QStringLiteral("id")).toString();
        return pageMenuAction(first, QStringLiteral("dashboardPageDelete")) && click(QLatin1String(answer));
    }

    // Deletes from the front while the page added last stays active, so its index changes with
    // each deletion but its id must not.
    bool pageDeletion()
    {
        if (!deleteFirstPage("dashboardDeletePageCancel") || m_dashboard.pages().size() != m_initialPages + 1)
            return fail("delete cancel changed pages");
        if (!deleteFirstPage("dashboardDeletePageConfirm") || m_dashboard.pages().size() != m_initialPages
            || activePageId() != m_tuningPage || !hasWidget(m_tuningOnly))
            return fail("delete changed retained active page");
        while (m_dashboard.pages().size() >= 2) {
            if (!deleteFirstPage("dashboardDeletePageConfirm"))
                return fail("page delete input failed");
        }
        // Opens the menu directly, because pageMenuAction() would return false on the disabled
        // entry that is wanted here.
        if (!press(pageTab(m_tuningPage), Qt::RightButton))
            return fail("last page menu missing");
        QObject *menu = pageMenu();
        QQuickItem *remove = menu ? menu->findChild<QQuickItem *>(QStringLiteral("dashboardPageDelete")) : nullptr;
        if (!remove || remove->isEnabled())
            return fail("last page deletion still enabled");
        // Closes the menu, which would otherwise stay open over the next step's clicks.
        m_driver.sendKey(remove->window(), Qt::Key_Escape, Qt::NoModifier, QString());
        if (setting("DashModeLayout") != m_snapshotD)
            return fail("tuning page deletion changed Dash");
        return true;
    }

    // Tuning is checked before the Dash tab is clicked, because the queries answer for the visible
    // layout. Index 0 is the tuning page, the only one that pageDeletion() left.
    bool persistence()
    {
        const QString snapshotE = setting("DashboardLayout");
        if (!reopen())
            return fail("layout project reopen failed");
        if (activePageId() != m_tuningPage || pageTitle(0) != QLatin1String("Tuning background")
            || !hasWidget(m_tuningOnly) || !m_dashboard.backgroundEnabled() || !backgroundReady())
            return fail("tuning page/background persistence failed");
        if (!click(QStringLiteral("mainViewTab:dash")) || activePageId() != m_dashPage || !hasWidget(m_dashOnly))
            return fail("Dash page/widget persistence failed");
        // Checked after entering Dash, so it covers the reopen and the change of mode together.
        if (setting("DashboardLayout") != snapshotE)
            return fail("reopen replaced tuning");
        if (!click(QStringLiteral("exitDash")))
            return fail("exit Dash after reopen failed");
        return true;
    }

    // Stores a Dash layout with a marked name and reloads. The text must come through the load
    // unchanged, and the name must still be there once Dash is entered.
    bool existingDashLayout()
    {
        QJsonObject dash = settingObject("DashModeLayout");
        dash.insert(QStringLiteral("name"), kDashMarker);
        const QString stored = QString::fromUtf8(QJsonDocument(dash).toJson(QJsonDocument::Indented));
        project().setSetting(QStringLiteral("DashModeLayout"), stored);
        m_dashboard.loadProject();
        m_driver.settle();
        if (setting("DashModeLayout") != stored || !click(QStringLiteral("mainViewTab:dash"))
            || settingObject("DashModeLayout").value(QStringLiteral("name")).toString() != kDashMarker)
            return fail("existing independent layout overwritten");
        return true;
    }

    bool overflow()
    {
        // The step before ended in Dash mode; the pages below belong to tuning.
        click(QStringLiteral("exitDash"));
        m_dashboard.setEditMode(true);
        m_driver.settle();
        // Each click needs the add button within reach, so a strip that pushed it away while
        // growing fails here.
        for (int i = 0; i < kOverflowPages; ++i) {
            if (!click(QStringLiteral("dashboardAddPage")))
                return fail("overflow page add became unreachable");
        }
        // Ninety wide letters make one very long tab, the hardest case for keeping the active tab
        // in view.
        if (!pageMenuAction(activePageId(), QStringLiteral("dashboardPageRename"))
            || !typeText(QStringLiteral("dashboardPageName"), QString(90, QLatin1Char('W')))
            || !click(QStringLiteral("dashboardPageApply")))
            return fail("long page name input failed");
        QQuickItem *strip = find(QStringLiteral("dashboardPageTabStrip"));
        QQuickItem *tab = pageTab(activePageId());
        // Without real overflow the checks below would pass for no reason, so this is a
        // precondition of the step.
        if (!strip || !tab || strip->width() >= strip->property("contentWidth").toDouble())
            return fail("page overflow fixture did not overflow");
        const QRectF edges = tab->mapRectToItem(strip, QRectF(0, 0, tab->width(), tab->height()));
        // One pixel of tolerance on either side absorbs rounding of the scroll position.
        if (edges.left() < -1 || edges.right() > strip->width() + 1 || !find(QStringLiteral("dashboardAddPage"))
            || !find(QStringLiteral("dashboardResetLayout")))
            return fail("active page or controls lost beyond page strip");
        return true;
    }

    // Best effort: a picture that cannot be written changes nothing.
    void evidence()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // m_captures has the same order as kSizingModes, so one index gives the picture and its
        // name.
        for (std::size_t i = 0; i < kSizingModes.size(); ++i)
            m_captures[i].save(QDir(folder).filePath(QLatin1String(kSizingModes[i].evidence) + QStringLiteral(".png")));
        // The page dialog is opened just for its picture and cancelled afterwards, which leaves
        // the page as it was.
        openPageBackground();
        m_driver.waitMs(kCaptureWaitMs);
        UiDriver::grabPng(folder, m_window, QStringLiteral("page-properties"));
        click(QStringLiteral("dashboardPageCancel"));
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    // Clears itself if the window is destroyed.
    QPointer<QQuickWindow> m_window;
    // Event time in milliseconds; it only grows, by 1000 a press.
    quint32 m_stamp = 1000;
    QString m_projectPath;
    QString m_legacyId;
    // The widget's whole property map after migration, compared as one value after the second load
    // and again in Dash.
    QVariantMap m_legacy;
    qsizetype m_initialPages = 0;
    QString m_tuningPage;
    QString m_tuningOnly;
    QString m_dashPage;
    QString m_dashOnly;
    // Dash text after migration, before Dash was first entered.
    QString m_snapshotA;
    // Tuning text just before Dash is entered, to show that a Dash reset leaves it alone.
    QString m_snapshotB;
    QString m_snapshotD;
    std::array<QImage, kSizingModes.size()> m_captures;
};

} // namespace

bool widgetLayoutsSmoke(SmokeContext &context)
{
    WidgetLayouts scenario(context);
    return scenario.run();
}
