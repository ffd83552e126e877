/*
 * Drives the Preferences window through simulated clicks and key presses and compares three things
 * after each one: what the controls draw, what the controllers hold, and a snapshot taken before
 * the step. PreferencesWalk::run first connects a project, since the walk reads the tune's pages
 * and the table editor, then opens Preferences and takes each tab in turn. For each visible
 * control, walk makes a step, has checkStep judge the result, undoes the step and judges again.
 * The free functions above the class find controls and read the scene without changing it. A
 * failure prints its reason and ends the walk, and the destructor does the cleaning up.
 */
#include "selftest/shell/PreferencesWalkSmoke.h"

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "selftest/UiDriver.h"
#include "selftest/shell/WindowMeasures.h"
#include "services/DiscordPresence.h"
#include "services/UpdateController.h"
#include "startup/ThemeController.h"

#include <QElapsedTimer>
#include <QFont>
#include <QMultiMap>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Bounds in milliseconds. Each one is the longest a wait may last before the walk reports a
// failure, not a fixed delay.
constexpr qint64 kConnectBoundMs = 30000;
constexpr qint64 kShowBoundMs = 5000;
constexpr qint64 kFrameBoundMs = 5000;
const QSize kMainWindowSize(1280, 800);
const QString kSwatchPrefix = QStringLiteral("accentSwatch:");
// A feed on this machine that nothing serves: typed in and taken out again.
const QString kTypedFeed = QStringLiteral("http://127.0.0.1:9/feed.json");

// Settings tied together: turning off the check at start-up turns off the
// automatic download, and turning that on turns the check on.
const QMultiMap<QString, QString> &linkedControls()
{
    // Each pair is entered both ways, because the lookup is by the control acted on:
    // contains(acted, other) asks whether other may move along with it. A one-way entry would make
    // changedOnly reject the link when the other box is the one clicked.
    static const QMultiMap<QString, QString> linked{
        {QStringLiteral("automaticUpdateCheck"), QStringLiteral("automaticUpdateInstall")},
        {QStringLiteral("automaticUpdateInstall"), QStringLiteral("automaticUpdateCheck")}};
    return linked;
}

HelperSet walkHelpers()
{
    // The failure prefix carries the word FAIL, so the callers of fail pass the bare reason.
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 150;
    set.afterClickMs = 100;
    set.afterKeyMs = 30;
    set.keyRelease = true;
    set.failurePrefix = "preferences walk: FAIL ";
    return set;
}

// The kind decides how shown reads a control and how step operates it, so a new kind needs a
// branch in both, and a class name in kindOf if it is a single item.
enum class Kind { Check, Combo, Slider, Text, Swatches };

// The item is a guarded pointer: if the QML side destroys it, it turns null and shown answers with
// an invalid value. The name is the control's key in snapshots and in the setting tables. A
// default-made Control has a null item and stands for no control.
struct Control {
    QPointer<QQuickItem> item;
    Kind kind;
    QString name;
};

bool isSwatch(const QQuickItem *item)
{
    return item->objectName().startsWith(kSwatchPrefix);
}

// Classes are matched by name through the meta-object, which also accepts the QML types derived
// from them, so a restyled check box still counts. An item that matches nothing is a container to
// collectControls, which then looks inside it.
std::optional<Kind> kindOf(const QQuickItem *item)
{
    if (item->inherits("QQuickCheckBox"))
        return Kind::Check;
    if (item->inherits("QQuickComboBox"))
        return Kind::Combo;
    if (item->inherits("QQuickSlider"))
        return Kind::Slider;
    if (item->inherits("QQuickTextField"))
        return Kind::Text;
    return std::nullopt;
}

// Every control below root, shown or on a tab not in front; the accent
// swatches count as one control, their row.
void collectControls(QQuickItem *root, QList<Control> &found)
{
    if (!root)
        return;
    const QList<QQuickItem *> children = root->childItems();
    // The swatches are recognised from their parent, because the setting belongs to the row and
    // not to one swatch. Returning here keeps the swatches from being taken up one by one.
    bool swatches = false;
    for (QQuickItem *child : children)
        swatches = swatches || isSwatch(child);
    if (swatches) {
        found << Control{root, Kind::Swatches, QStringLiteral("accent color")};
        return;
    }
    // The search stops at a recognised control, so the parts it is built from, such as the text
    // inside a drop-down, are not collected as controls of their own.
    if (const std::optional<Kind> kind = kindOf(root)) {
        QString name = root->objectName();
        // A control without an object name goes by its label. Such a name matches no entry in the
        // setting tables unless the label happens to equal one, so the control is then checked
        // only for changing and changing back.
        if (name.isEmpty())
            name = root->property("text").toString();
        found << Control{root, *kind, name};
        return;
    }
    for (QQuickItem *child : children)
        collectControls(child, found);
}

QQuickItem *chosenSwatch(QQuickItem *row, const ThemeController &theme)
{
    // An empty override stands for the swatch named "accentSwatch:none". Otherwise the name ends
    // in the override itself, compared without case, so "#FFAA00" finds "accentSwatch:#ffaa00". An
    // override that has no swatch gives null.
    const QString wanted = kSwatchPrefix + (theme.accentOverride().isEmpty() ? QStringLiteral("none")
                                                                            : theme.accentOverride());
    for (QQuickItem *swatch : row->childItems()) {
        if (swatch->objectName().compare(wanted, Qt::CaseInsensitive) == 0)
            return swatch;
    }
    return nullptr;
}

// What a control shows: its box, its row, its value, its text, or the
// swatch drawn as chosen.
QVariant shown(const Control &control)
{
    QQuickItem *item = control.item;
    if (!item)
        return {};
    switch (control.kind) {
    case Kind::Check:
        return item->property("checked");
    case Kind::Combo:
        return item->property("currentIndex");
    case Kind::Slider:
        return item->property("value");
    case Kind::Text:
        return item->property("text");
    case Kind::Swatches:
        // The chosen swatch is told by its border, drawn 2 wide. This reads the drawing alone and
        // does not ask the theme, so that checkStep can hold it against chosenSwatch, which asks
        // the theme alone. If the QML marks the choice with another width, this number must
        // follow.
        for (QQuickItem *swatch : item->childItems()) {
            if (isSwatch(swatch) && swatch->property("border").value<QObject *>()
                && swatch->property("border").value<QObject *>()->property("width").toInt() == 2)
                return swatch->objectName();
        }
        return QString();
    }
    return {};
}

bool same(const QVariant &a, const QVariant &b)
{
    // One floating-point side is enough to compare with a tolerance, so a slider at 1.2500000001
    // equals a setting of 1.25. Other values must be equal as variants, and an invalid one, from a
    // control that is gone, does not equal a real one.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return std::abs(a.toDouble() - b.toDouble()) < 1e-6;
    return a == b;
}

QString text(const QVariant &value)
{
    // An empty string is printed as a pair of quotes, so that a message such as "moved from "" to
    // x" still shows both values.
    return value.toString().isEmpty() && value.typeId() == QMetaType::QString ? QStringLiteral("\"\"")
                                                                             : value.toString();
}

// The first shown text below root whose size the interface size does not
// set (a font of the system's default size), null when every one is set.
QQuickItem *unsizedText(QQuickItem *root)
{
    if (!root || !root->isVisible())
        return nullptr;
    // A QFont given no pixel size, or one given in points, reports -1 here. A positive value
    // therefore means that the QML set the size in pixels. Hidden branches were left out above, as
    // their text is not on screen.
    if (root->inherits("QQuickText") || root->inherits("QQuickTextInput") || root->inherits("QQuickTextEdit")) {
        if (root->property("font").value<QFont>().pixelSize() <= 0)
            return root;
    }
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = unsizedText(child))
            return found;
    }
    return nullptr;
}

// The first shown scrolling part below root whose content is taller than
// it while it draws no scroll bar, null when each one that scrolls shows it.
QQuickItem *silentScroller(QQuickItem *root)
{
    if (!root || !root->isVisible())
        return nullptr;
    // One pixel of slack absorbs rounding in the layout: content of 600.5 in a room of 600 needs
    // no bar, content of 640 does.
    if (root->inherits("QQuickScrollView")
        && root->property("contentHeight").toDouble() > root->property("availableHeight").toDouble() + 1.0) {
        bool drawn = false;
        for (QQuickItem *child : root->childItems()) {
            if (!child->inherits("QQuickScrollBar") || child->property("orientation").toInt() != Qt::Vertical)
                continue;
            // A visible bar is not enough, since its handle can be faded out to opacity 0 while
            // the bar itself stays visible. The handle must be there and have some opacity.
            auto *handle = child->property("contentItem").value<QQuickItem *>();
            drawn = drawn || (child->isVisible() && child->width() > 0 && handle && handle->opacity() > 0);
        }
        if (!drawn)
            return root;
    }
    // Reached for a scroller that shows its bar too, so a scrolling part nested inside another is
    // also judged.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = silentScroller(child))
            return found;
    }
    return nullptr;
}

// Holds one walk from connecting to cleaning up. A step back relies on what the step forward
// stored in m_forward, m_typedOver or m_swatchBefore, and there is one of each, so a step must be
// undone before another control of the same kind is stepped.
class PreferencesWalk
{
public:
    explicit PreferencesWalk(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_updates(context.updates), m_presence(context.presence),
          m_warnings(context.qmlWarnings), m_driver(walkHelpers())
    {
    }
    PreferencesWalk(const PreferencesWalk &) = delete;
    PreferencesWalk &operator=(const PreferencesWalk &) = delete;
    // Runs on failure as well as on success. The project is closed here, in the destructor's body,
    // because the members are destroyed afterwards and QTemporaryDir then deletes the folder the
    // project lies in. A project whose path does not begin with that folder is left open.
    ~PreferencesWalk()
    {
        if (m_settings)
            m_settings->close();
        if (m_app.hasProject() && m_app.projectManager().projectPath.startsWith(m_folder.path()))
            m_app.closeProject();
    }

    bool run()
    {
        // The order matters: the table settings are read from the connected project's table
        // editor, so the project has to be there before Preferences is opened and the first
        // snapshot taken.
        if (!openConnected() || !openPreferences())
            return false;
        const QMap<QString, QVariant> start = snapshot();
        // Preferences change how the tune reads, never a byte of it.
        const QMap<int, QByteArray> bytes = m_app.projectManager().pageImages();
        QQuickItem *tabs = m_driver.findItem(m_settings->contentItem(), QStringLiteral("settingsTabs"));
        const int count = tabs ? tabs->property("count").toInt() : 0;
        if (count == 0)
            return fail(QStringLiteral("Preferences has no tabs"));
        int walked = 0;
        for (int i = 0; i < count; ++i) {
            QQuickItem *tab = nullptr;
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, tab), Q_ARG(int, i));
            // The click counts only if the tab bar then reports this index; a click that landed
            // beside the tab would otherwise let the walk test the previous tab a second time.
            if (!tab || !m_driver.clickItemAt(tab, Qt::LeftButton, 0.5, 0.5)
                || tabs->property("currentIndex").toInt() != i)
                return fail(QStringLiteral("tab %1 cannot be chosen").arg(i));
            m_tab = tab->property("text").toString();
            if (!nextFrame(m_settings))
                return false;
            UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), m_settings,
                              QStringLiteral("preferences-walk-%1").arg(i));
            QList<Control> controls;
            // Collected again on each tab. The list holds the controls of the other tabs too, and
            // the visibility test below leaves those for the round in which their tab is in front.
            collectControls(m_settings->contentItem(), controls);
            for (const Control &control : controls) {
                if (!control.item->isVisible())
                    continue;
                if (!walk(control))
                    return false;
                ++walked;
            }
        }
        // With no control named, nothing is exempt, not even the linked pair: each control must
        // show again what it showed before the first step. This catches small drifts that each
        // single step let through.
        if (!changedOnly(start, QString(), QStringLiteral("after the walk")) || !smallest(tabs, count))
            return false;
        const QMap<int, QByteArray> after = m_app.projectManager().pageImages();
        // The page numbers are compared first, because the loop below goes through the earlier
        // pages and would not notice one that was added.
        if (after.keys() != bytes.keys())
            return fail(QStringLiteral("the walk changed the tune's pages"));
        for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
            if (after.value(it.key()) != it.value())
                return fail(QStringLiteral("the walk changed bytes of page %1").arg(it.key()));
        }
        // Counts from the start of the self-test's counter, so a warning printed while connecting
        // or opening the window fails the run here, although checkStep looks only at the increase
        // since its control's walk began.
        if (m_warnings > 0)
            return fail(QStringLiteral("%1 warning(s) on standard error").arg(m_warnings));
        // The scale is rounded, not cut: 1.15 * 100 comes out just under 115 in floating point,
        // and a plain cast would print 114.
        std::fprintf(stderr, "preferences walk: %d controls on %d tabs changed and changed back, connected, at %d %%, "
                             "passed\n",
                     walked, count, int(std::lround(m_theme.uiScale() * 100)));
        return true;
    }

private:
    // Returns false so that a check can report and leave in one statement.
    bool fail(const QString &why) const
    {
        m_driver.reportFailure(why);
        return false;
    }

    // Called after each change and before reading positions, since Qt Quick does its layout work
    // on the way to a frame. Sizes read earlier could still be those from before the change.
    bool nextFrame(QQuickWindow *window)
    {
        return windowmeasures::drewFrame(window, m_driver, kFrameBoundMs)
            || fail(QStringLiteral("%1 drew no frame").arg(window->objectName()));
    }

    // A project of the definition on the TCP simulator, connected, with
    // the main window on a table of it.
    bool openConnected()
    {
        const QString definition = qEnvironmentVariable("VL_PREFERENCES_WALK_INI");
        // The integer lookup gives 0 for a variable that is unset or not a number, so the test for
        // port <= 0 covers both.
        const int port = qEnvironmentVariableIntValue("VL_PREFERENCES_WALK_PORT");
        if (definition.isEmpty() || port <= 0 || !m_folder.isValid())
            return fail(QStringLiteral("needs a definition in VL_PREFERENCES_WALK_INI and its TCP simulator in "
                                       "VL_PREFERENCES_WALK_PORT"));
        if (m_app.hasProject())
            m_app.closeProject();
        // The project is made offline and goes online further down, so that connecting starts at a
        // known point, once the project exists and has settled.
        const QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                     {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                     {QStringLiteral("tcpPort"), port},
                                     {QStringLiteral("workOffline"), true}};
        if (!m_app.createProject(QStringLiteral("Walk"), m_folder.path(), QString(), definition, connection, {})
            || !m_app.hasProject())
            return fail(QStringLiteral("could not make a project on ") + definition);
        m_driver.settle();
        m_app.setWorkOffline(false);
        m_app.startConnection();
        QElapsedTimer timer;
        timer.start();
        // Each poll lets events run for 20 ms, as the connection makes its progress through the
        // event loop. A pending sync is answered here because nobody is there to do it, and the
        // condition cannot become true while one is pending.
        UiDriver::waitUntil(timer, [&] {
            m_driver.waitMs(20);
            if (m_app.syncPending())
                m_app.resolveSync(0);
            return isConnected(m_app) && !m_app.syncPending();
        }, kConnectBoundMs);
        if (!isConnected(m_app))
            return fail(QStringLiteral("did not connect: ") + m_app.connectionStatus());
        QQuickItem *main = m_driver.findItemInWindows(QStringLiteral("mainView"));
        QQuickWindow *window = main ? main->window() : nullptr;
        if (!window)
            return fail(QStringLiteral("no main window"));
        window->resize(kMainWindowSize);
        m_main = window;
        m_app.showView(QStringLiteral("dashboard"));
        m_driver.settle();
        // The definition's VE table, where the table settings show.
        m_app.navigate(QStringLiteral("veTableDialog"));
        m_driver.settle();
        return nextFrame(window);
    }

    bool openPreferences()
    {
        // The window is kept in a guarded pointer, so the destructor can ask whether it still
        // exists before closing it.
        m_settings = windowmeasures::openPreferences(m_app, m_driver, kShowBoundMs);
        if (!m_settings)
            return fail(QStringLiteral("Preferences did not open"));
        return nextFrame(m_settings);
    }

    // At the smallest size the window lets itself be made, each tab can
    // still be chosen where it shows and its page reads whole.
    bool smallest(QQuickItem *tabs, int count)
    {
        // The minimum comes from the window itself, so this check follows when the QML changes it.
        // The frame that is waited for next lays the tabs out at the new size.
        m_settings->resize(m_settings->minimumSize());
        if (!nextFrame(m_settings))
            return false;
        for (int i = 0; i < count; ++i) {
            QQuickItem *tab = nullptr;
            QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, tab), Q_ARG(int, i));
            if (!tab)
                return fail(QStringLiteral("no tab %1").arg(i));
            // Taken in window coordinates for the message; withinSides makes the decision. It is
            // asked before the click, so that a tab lying outside is reported as such and not as
            // one that cannot be chosen.
            const QRectF rect = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
            m_tab = tab->property("text").toString();
            const QString when = QStringLiteral("at %1 x %2").arg(m_settings->width()).arg(m_settings->height());
            if (!windowmeasures::withinSides(tab))
                return fail(QStringLiteral("the %1 tab reaches past the window's sides %2 (%3 to %4)")
                                .arg(m_tab, when)
                                .arg(rect.left())
                                .arg(rect.right()));
            if (!m_driver.clickItemAt(tab, Qt::LeftButton, 0.5, 0.5) || tabs->property("currentIndex").toInt() != i)
                return fail(QStringLiteral("the %1 tab cannot be chosen %2").arg(m_tab, when));
            if (!nextFrame(m_settings))
                return false;
            UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), m_settings,
                              QStringLiteral("preferences-walk-smallest-%1").arg(i));
            // No control was acted on here, and the null item of the empty Control equals none of
            // those collected. The in-sight test in whole therefore applies to nothing, while the
            // width, font and scroll bar tests still run.
            if (!whole(Control{}, QStringLiteral("the %1 tab %2").arg(m_tab, when)))
                return false;
        }
        return true;
    }

    QMap<QString, QVariant> snapshot() const
    {
        // Hidden controls are included, so a side effect on a tab that is not in front is noticed.
        // Values are keyed by name: two controls with the same name would share one entry, the
        // later replacing the earlier, so names have to differ.
        QList<Control> controls;
        collectControls(m_settings->contentItem(), controls);
        QMap<QString, QVariant> values;
        for (const Control &control : controls)
            values.insert(control.name, shown(control));
        return values;
    }

    // What the setting behind a control holds, as the control shows it;
    // nothing for a control of no setting the walk knows.
    std::optional<QVariant> setting(const Control &control) const
    {
        const QString &name = control.name;
        // With no matching swatch this gives a text that shown can never return, since shown gives
        // a swatch's name or an empty string. An accent that the row does not offer thus fails the
        // comparison in checkStep.
        if (control.kind == Kind::Swatches)
            return chosenSwatch(control.item, m_theme) ? QVariant(chosenSwatch(control.item, m_theme)->objectName())
                                                       : QVariant(QStringLiteral("none chosen"));
        // A drop-down shows a row number, so the setting is turned into its place in the list: the
        // third theme gives 2. A name missing from the list gives -1, which is also what a combo
        // box without a choice reports.
        if (name == u"themeSetting")
            return QVariant(int(m_theme.availableThemes().indexOf(m_theme.themeName())));
        if (name == u"interfaceSizeSetting")
            return QVariant(m_theme.uiScale());
        TableEditorController *editor = m_app.tableEditor();
        if (name == u"tableThemeSetting")
            return QVariant(int(editor->property("colormapNames").toStringList().indexOf(
                editor->property("colormapName").toString())));
        if (name == u"traceTrailSetting")
            return editor->property("trailSeconds");
        // The list of limits is read from the Preferences window, whose rows are in that order,
        // and the limit in force comes from the controller.
        if (name == u"tableFontLimitSetting")
            return QVariant(int(m_settings->property("fontLimits").toList().indexOf(QVariant(m_app.tableFontLimit()))));
        const QVariantMap orientation = m_app.tableOrientation();
        // Links the name of a check box to its key in the orientation map. A key that the map
        // lacks reads as false.
        const struct {
            const char *control;
            const char *key;
        } orientations[] = {{"swapAxesSetting", "flipXy"},
                            {"reverseXSetting", "invertX"},
                            {"reverseYSetting", "invertY"},
                            {"xBinsBottomSetting", "xBinsBottom"}};
        for (const auto &entry : orientations) {
            if (name == QLatin1String(entry.control))
                return QVariant(orientation.value(QLatin1String(entry.key)).toBool());
        }
        // Settings that are a plain property of a controller need just a row here. A misspelt
        // property reads as an invalid variant, which matches no shown value, so the mistake comes
        // out as a failed comparison in checkStep and is not skipped.
        const struct {
            const char *control;
            QObject *owner;
            const char *property;
        } properties[] = {{"autoOpenLastProjectSetting", &m_app, "autoOpenLastProject"},
                          {"autoHideProjectExplorerSetting", &m_app, "autoHideProjectExplorer"},
                          {"maximizeOnLaunchSetting", &m_app, "maximizeOnLaunch"},
                          {"dialogPopoutsSetting", &m_app, "usePopoutsOnly"},
                          {"navigationModeSetting", &m_app, "navigationMode"},
                          {"showDisabledMenusSetting", &m_app, "showDisabledMenus"},
                          {"showEnableConditionSetting", &m_app, "showEnableConditionTooltips"},
                          {"updateFeed", &m_updates, "feed"},
                          {"automaticUpdateInstall", &m_updates, "autoInstall"},
                          {"automaticUpdateCheck", &m_updates, "autoCheck"},
                          {"discordPresenceSetting", &m_presence, "enabled"}};
        for (const auto &entry : properties) {
            if (name == QLatin1String(entry.control))
                return entry.owner->property(entry.property);
        }
        // For an unknown control checkStep leaves out the comparison with a setting. The checks
        // for movement, warnings and layout still apply.
        return std::nullopt;
    }

    // One step on a control as a hand or the keyboard does it; back undoes
    // a step made before.
    bool step(const Control &control, bool back)
    {
        QQuickItem *item = control.item;
        switch (control.kind) {
        // Undoing a check box is the same click again, so back makes no difference here.
        case Kind::Check:
            return m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5);
        case Kind::Combo:
        case Kind::Slider: {
            // A step from the last row or the greatest value has nowhere to go upwards, so it goes
            // down instead. With 3 rows and row 2 chosen, m_forward becomes -1, the first step
            // sends Up to row 1, and the step back sends Down.
            const bool atEnd = control.kind == Kind::Combo
                                   ? item->property("currentIndex").toInt() >= item->property("count").toInt() - 1
                                   : item->property("value").toDouble() >= item->property("to").toDouble();
            // The direction is stored and not worked out again on the way back, as the first step
            // may have arrived at the end. From row 1 of 3 the step forward reaches row 2; undoing
            // it needs the opposite of the stored 1.
            if (!back)
                m_forward = atEnd ? -1 : 1;
            const int direction = back ? -m_forward : m_forward;
            // The two kinds run opposite ways: Down raises a drop-down's row number, while Left
            // lowers a slider's value. For a slider, down therefore stands for the Left key.
            const bool down = control.kind == Kind::Combo ? direction > 0 : direction < 0;
            item->forceActiveFocus(Qt::TabFocusReason);
            const int key = control.kind == Kind::Combo ? (down ? Qt::Key_Down : Qt::Key_Up)
                                                        : (down ? Qt::Key_Left : Qt::Key_Right);
            m_driver.sendKey(item, key, Qt::NoModifier, QString());
            return true;
        }
        case Kind::Text: {
            if (!back)
                m_typedOver = item->property("text").toString();
            const QString typed = back ? m_typedOver : kTypedFeed;
            item->forceActiveFocus(Qt::TabFocusReason);
            // Select all and Backspace empty the field first. If the old text was empty, the loop
            // below sends nothing and the field stays cleared, which is what is to be restored.
            QMetaObject::invokeMethod(item, "selectAll");
            m_driver.sendKey(item, Qt::Key_Backspace, Qt::NoModifier, QString());
            // Qt's key codes for plain ASCII letters are those of the capitals, so 'h' is sent as
            // key H, while the text that goes with it keeps the small letter.
            for (const QChar c : typed)
                m_driver.sendKey(item, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            m_driver.sendKey(item, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            return true;
        }
        case Kind::Swatches: {
            QQuickItem *target = nullptr;
            if (back) {
                target = m_swatchBefore;
            } else {
                // The swatch in force is remembered before the click replaces it. If the theme's
                // accent has no swatch, this is null and the step back returns false, because
                // there would be nothing to click.
                m_swatchBefore = chosenSwatch(item, m_theme);
                for (QQuickItem *swatch : item->childItems()) {
                    if (isSwatch(swatch) && swatch != m_swatchBefore) {
                        target = swatch;
                        break;
                    }
                }
            }
            return target && m_driver.clickItemAt(target, Qt::LeftButton, 0.5, 0.5);
        }
        }
        return false;
    }

    // Only the named control differs from before (every control when
    // named is empty).
    bool changedOnly(const QMap<QString, QVariant> &before, const QString &named, const QString &when) const
    {
        const QMap<QString, QVariant> now = snapshot();
        // Goes by the earlier snapshot, so a control that has since disappeared reads as an
        // invalid value and is reported as moved.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() != named && !linkedControls().contains(named, it.key())
                && !same(it.value(), now.value(it.key())))
                return fail(QStringLiteral("%1 %2 moved from %3 to %4").arg(it.key(), when, text(it.value()),
                                                                            text(now.value(it.key()))));
        }
        return true;
    }

    // The tab's controls lie within the window's width, the one acted on
    // in sight, and the window's Close below them.
    bool whole(const Control &acted, const QString &when) const
    {
        if (QQuickItem *unsized = unsizedText(m_settings->contentItem()))
            return fail(QStringLiteral("%1: the text \"%2\" keeps the system's size at every interface size")
                            .arg(when, unsized->property("text").toString().left(40)));
        if (silentScroller(m_settings->contentItem()))
            return fail(QStringLiteral("%1: the %2 tab is taller than the window and shows no scroll bar")
                            .arg(when, m_tab));
        const double width = m_settings->width();
        QList<Control> controls;
        collectControls(m_settings->contentItem(), controls);
        for (const Control &control : controls) {
            if (!control.item->isVisible())
                continue;
            const QRectF rect = control.item->mapRectToScene(QRectF(0, 0, control.item->width(),
                                                                     control.item->height()));
            if (!windowmeasures::withinSides(control.item))
                return fail(QStringLiteral("%1 %2 reaches past the window's sides (%3 to %4 of %5)")
                                .arg(control.name, when)
                                .arg(rect.left())
                                .arg(rect.right())
                                .arg(width));
            // Height is tested for the acted control alone, as the others may properly be scrolled
            // away. Half a pixel is allowed for fractional positions.
            if (control.item == acted.item && (rect.top() < -0.5 || rect.bottom() > m_settings->height() + 0.5))
                return fail(QStringLiteral("%1 %2 is out of sight").arg(control.name, when));
        }
        return true;
    }

    bool checkStep(const Control &control, const QMap<QString, QVariant> &before, const QString &when)
    {
        if (!nextFrame(m_settings))
            return false;
        // The count starts when walk begins with a control, so a warning during the step back or
        // the linked step is charged to that control too.
        if (m_warnings > m_warningsBefore)
            return fail(QStringLiteral("%1 warning(s) %2").arg(m_warnings - m_warningsBefore).arg(when));
        // Every control, on every tab, shows what its setting holds.
        QList<Control> controls;
        collectControls(m_settings->contentItem(), controls);
        for (const Control &other : controls) {
            const std::optional<QVariant> held = setting(other);
            if (held && !same(*held, shown(other)))
                return fail(QStringLiteral("%1: %2 shows %3 while its setting holds %4")
                                .arg(when, other.name, text(shown(other)), text(*held)));
        }
        return changedOnly(before, control.name, when) && whole(control, when);
    }

    // A setting the control's own turned along with it is turned back by
    // hand, as the tuner would.
    bool restoreLinked(const Control &control, const QMap<QString, QVariant> &before)
    {
        QList<Control> controls;
        collectControls(m_settings->contentItem(), controls);
        // Example: with both update boxes on, clicking the check off turns the install off;
        // clicking the check on again leaves the install off. The install then differs from before
        // and is clicked once here. A linked box that did not move is passed over.
        for (const Control &other : controls) {
            if (!linkedControls().contains(control.name, other.name) || same(shown(other), before.value(other.name)))
                continue;
            const QString when = QStringLiteral("%1 turned back after %2").arg(other.name, control.name);
            // A new snapshot, because this step starts from the state in which the linked box is
            // still wrong. Comparing with the older one would mix the two changes.
            const QMap<QString, QVariant> now = snapshot();
            if (!step(other, false) || !checkStep(other, now, when))
                return false;
            if (!same(shown(other), before.value(other.name)))
                return fail(QStringLiteral("%1 shows %2").arg(when, text(shown(other))));
        }
        return true;
    }

    bool walk(const Control &control)
    {
        m_warningsBefore = m_warnings;
        // Comes before the step, since the click goes to the control's place in the window and
        // whole afterwards demands that the control is in sight.
        m_driver.scrollIntoView(control.item);
        const QMap<QString, QVariant> before = snapshot();
        const QVariant start = shown(control);
        const QString where = QStringLiteral("on the %1 tab").arg(m_tab);
        const QString changing = QStringLiteral("%1 %2 after a change").arg(control.name, where);
        if (!step(control, false))
            return fail(QStringLiteral("%1 cannot be changed").arg(control.name));
        if (!checkStep(control, before, changing))
            return false;
        // Without this a control that ignores input would pass: nothing moved, and it still agrees
        // with its setting.
        if (same(shown(control), start))
            return fail(QStringLiteral("%1 still shows %2").arg(changing, text(start)));
        // The name is copied before the replacement, because replace changes the string in place
        // and the control is const. "accent color" becomes "accent-color" in the file name.
        UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), m_settings,
                          QStringLiteral("preferences-walk-changed-") + QString(control.name).replace(u' ', u'-'));
        UiDriver::grabPng(qEnvironmentVariable("VL_LAYOUT_EVIDENCE_DIR"), m_main,
                          QStringLiteral("main-after-") + QString(control.name).replace(u' ', u'-'));
        // Scrolled to once more, because the change itself can move the control: another interface
        // size, for one, lays the tab out anew.
        m_driver.scrollIntoView(control.item);
        const QString restoring = QStringLiteral("%1 %2 after changing it back").arg(control.name, where);
        if (!step(control, true))
            return fail(QStringLiteral("%1 cannot be changed back").arg(control.name));
        // Compared with the snapshot from before the first step, not with the changed state, so
        // anything the first step left behind in a control that is not linked shows up now.
        if (!checkStep(control, before, restoring))
            return false;
        if (!same(shown(control), start))
            return fail(QStringLiteral("%1 shows %2, not %3").arg(restoring, text(shown(control)), text(start)));
        if (!restoreLinked(control, before))
            return false;
        std::fprintf(stderr, "preferences walk: %s %s\n", qPrintable(control.name), qPrintable(where));
        return true;
    }

    AppController &m_app;
    ThemeController &m_theme;
    UpdateController &m_updates;
    DiscordPresence &m_presence;
    // A reference to the context's counter and not a copy, so warnings counted during the walk are
    // seen.
    int &m_warnings;
    int m_warningsBefore = 0;
    UiDriver m_driver;
    QTemporaryDir m_folder;
    QPointer<QQuickWindow> m_settings;
    QPointer<QQuickWindow> m_main;
    QString m_tab;
    // Direction of the last step forward on a drop-down or slider, 1 towards the end and -1 away
    // from it.
    int m_forward = 1;
    QString m_typedOver;
    QPointer<QQuickItem> m_swatchBefore;
};

} // namespace

bool preferencesWalkSmoke(SmokeContext &context)
{
    PreferencesWalk walk(context);
    return walk.run();
}
