/*
 * Drives the main window with synthetic keys, clicks and controller calls, and checks its menus,
 * pop-out table windows, dashboard layout menu and user shortcuts. The steps form one chain that
 * stops at the first failure. They share state: two table entries picked at the start are later
 * opened as pop-outs and bound to a shortcut, and items found by one step are used again by later
 * ones, so the order matters. Results are read back from item properties, the controllers and the
 * reloaded settings. Window size and the pop-out preference also carry over from step to step.
 */
#include "selftest/shell/ShellInteractionSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "editors/TableEditorController.h"
#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/MenuTableEntries.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <array>

namespace {

constexpr int kPump = 8;
// Counted over all groups of one menu together: groups of 6 and 4 entries pass, 6 and 3 do not.
constexpr int kLeastGroupedEntries = 10;
// Slack for comparing edges that may fall on fractions of a pixel: with the bar ending at 30, a
// menu top of 29.6 passes and 29.4 fails.
constexpr double kTolerance = 0.5;

void pump()
{
    UiDriver::pumpEvents(kPump);
}

// A null root gives an empty list, so a failed lookup can be passed straight in and tested
// afterwards.
QList<QObject *> descendants(QObject *root)
{
    return root ? root->findChildren<QObject *>() : QList<QObject *>();
}

// The last window of that name wins. The result is null when there is none, or when that last one
// is not a QQuickWindow.
QQuickWindow *topLevelNamed(const QString &name)
{
    QQuickWindow *found = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == name)
            found = qobject_cast<QQuickWindow *>(window);
    }
    return found;
}

// Phase A: every grouped menu holds groups of sorted entries.
bool groupedMenus(const AppController &app)
{
    int found = 0;
    for (const QVariant &menuValue : app.mainMenu()) {
        const QVariantMap menu = menuValue.toMap();
        const QString label = menu.value(QStringLiteral("label")).toString();
        // The labels are compared with their mnemonic ampersand, so moving the mnemonic to another
        // letter makes the menu count as missing.
        if (label != QLatin1String("&3D Tables") && label != QLatin1String("&Curves"))
            continue;
        int entries = 0;
        bool namedGroup = false;
        for (const QVariant &itemValue : menu.value(QStringLiteral("items")).toList()) {
            const QVariantMap group = itemValue.toMap();
            // Has to come before the submenu test, which would report a separator without a
            // submenu as a flat entry.
            if (group.value(QStringLiteral("separator")).toBool())
                continue;
            const QVariantList submenu = group.value(QStringLiteral("submenu")).toList();
            if (submenu.isEmpty())
                return failWith(QStringLiteral("%1 has a flat entry").arg(label));
            // One group with a label longer than a single character is enough for the whole menu.
            namedGroup = namedGroup || group.value(QStringLiteral("label")).toString().size() > 1;
            // Starts afresh for each group, so order is required within a group but not across
            // groups. The comparison goes by character code: "Z" sorts before "a", and equal
            // neighbours pass.
            QString previous;
            for (const QVariant &entry : submenu) {
                const QString text = entry.toMap().value(QStringLiteral("label")).toString();
                if (text < previous)
                    return failWith(QStringLiteral("%1 group unsorted").arg(label));
                previous = text;
                ++entries;
            }
        }
        if (entries < kLeastGroupedEntries || !namedGroup)
            return failWith(QStringLiteral("%1 grouping missing (%2 entries)").arg(label).arg(entries));
        ++found;
    }
    // Exactly one menu of each kind is expected; a missing or an additional matching menu changes
    // the count and fails.
    return found == 2 || failWith(QStringLiteral("3D Tables/Curves menus missing"));
}

// Holds what the steps hand on to each other. The window, items and menus are borrowed, so they
// have to stay alive between the steps that use them.
class Shell
{
public:
    Shell(AppController &app, QQuickWindow *window) : m_app(app), m_window(window), m_driver(mainHelpers(false, "smoke: ")) {}

    bool run()
    {
        // The && chain skips everything after a failed step, so later steps may use what earlier
        // ones found without testing it again: m_tables from tableEntries, m_menuBar from
        // altMnemonic, m_popoutBox and m_textViewHost from popoutsOn.
        return tableEntries() && groupedMenus(m_app) && altMnemonic() && tallMenu() && popoutsOn() && twoPopouts() && editLayout()
            && popoutsOff() && userShortcuts();
    }

private:
    // A null window gives null, which lets callers look up a window and an item in it first and
    // test both together.
    QQuickItem *find(QQuickWindow *window, const char *name) const
    {
        return window ? m_driver.findItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    // Takes the last match because an earlier one may be a replaced object still waiting for
    // deletion. altMnemonic looks up its menu before it flushes such deletions, and would be left
    // with a dangling pointer to a replaced one.
    QObject *lastNamed(QObject *root, const QString &name) const
    {
        QObject *last = nullptr;
        for (QObject *object : descendants(root)) {
            if (object->objectName() == name)
                last = object;
        }
        return last;
    }

    // Two menu entries of the definition, each showing a table of its own:
    // the pop-outs and the user shortcut open them.
    bool tableEntries()
    {
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        m_tables = definition ? menuTableEntries(*definition, 2) : std::vector<MenuTableEntry>();
        // Guarantees that indices 0 and 1 are valid in the later steps, which use them unchecked.
        if (m_tables.size() < 2)
            return failWith(QStringLiteral("the definition's menus hold fewer than two entries that show a table"));
        return true;
    }

    QString entryKey(std::size_t index) const { return QStringLiteral("nav:") + m_tables[index].target; }

    void grab(QQuickWindow *window, const QString &stem) const { UiDriver::grabPng(m_evidence, window, stem); }

    void systemKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text) const
    {
        UiDriver::sendSystemKey(m_window, type, key, modifiers, text);
    }

    bool altMnemonic()
    {
        // A maximized or full-screen window need not follow the resize below, and the menu checks
        // depend on the window's size.
        m_window->setVisibility(QWindow::Windowed);
        m_window->resize(1280, 720);
        m_app.showView(QStringLiteral("dashboard"));
        pump();
        m_menuBar = find(m_window, "appMenuBar");
        m_fileMenu = lastNamed(m_menuBar, QStringLiteral("appTopMenu:0"));
        if (!m_menuBar || !m_fileMenu)
            return checkFailed(QStringLiteral("menu bar or File menu"));
        m_window->requestActivate();
        // The menu bar's replaced buttons would still answer to the mnemonic.
        flushDeferredDeletes();
        pump();
        // Alt stays down while F is pressed and released, as on a real keyboard, and is let go
        // only after the picture is taken.
        systemKey(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, QString());
        systemKey(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
        systemKey(QEvent::KeyRelease, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
        pump();
        if (!m_fileMenu->property("visible").toBool())
            return failWith(QStringLiteral("Alt+F did not open File menu"));
        m_evidence = layoutEvidenceDir();
        if (!m_evidence.isEmpty())
            QDir().mkpath(m_evidence);
        grab(m_window, QStringLiteral("menu-mnemonics"));
        systemKey(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, QString());
        UiDriver::invokeNamed(m_fileMenu, "close");
        // Leaves the window low on purpose: tallMenu needs little room below the bar to see
        // whether a long menu is kept inside, and sets the height back to 720 itself.
        m_window->resize(1280, 360);
        pump();
        return true;
    }

    bool tallMenu()
    {
        QObject *tallest = nullptr;
        bool styledRow = false;
        for (QObject *menu : descendants(m_menuBar)) {
            if (!menu->objectName().startsWith(QLatin1String("appTopMenu:")))
                continue;
            // A menu makes its rows as it first opens.
            if (menu->property("count").toInt() == 0) {
                UiDriver::invokeNamed(menu, "open");
                pump();
                UiDriver::invokeNamed(menu, "close");
                pump();
            }
            // The implicit height is what the menu's content asks for, so it ranks menus by length
            // without their being open.
            if (!tallest || menu->property("implicitHeight").toDouble() > tallest->property("implicitHeight").toDouble())
                tallest = menu;
            const int count = menu->property("count").toInt();
            // Stops looking at rows once one row with a submenu proves styled, but the outer loop
            // still goes through the other menus to find the tallest.
            for (int i = 0; i < count && !styledRow; ++i) {
                QQuickItem *row = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
                // The type is recognised by its shortcutText property; indexOfProperty gives -1
                // for a row type that lacks it.
                if (row && row->property("subMenu").value<QObject *>())
                    styledRow = row->metaObject()->indexOfProperty("shortcutText") >= 0;
            }
        }
        if (!tallest || !styledRow)
            return failWith(QStringLiteral("submenu row not StyledMenuItem"));
        UiDriver::invokeNamed(tallest, "open");
        pump();
        const double barBottom = m_menuBar->mapToScene(QPointF(0, m_menuBar->height())).y();
        auto *content = qobject_cast<QQuickItem *>(tallest->property("contentItem").value<QObject *>());
        // The content's parent item is the menu's outer frame, padding included. It is measured
        // while the menu is open, before the close below.
        QQuickItem *frame = content ? content->parentItem() : nullptr;
        const double width = frame ? frame->width() : 0;
        const double height = frame ? frame->height() : 0;
        const double top = frame ? frame->mapToScene(QPointF(0, 0)).y() : 0;
        const QRect geometry = m_window->geometry();
        // QRect's bottom is top + height - 1, hence the + 1: top 100 and height 360 give bottom
        // 459, and 459 - 100 + 1 = 360.
        const double windowHeight = geometry.bottom() - geometry.top() + 1;
        grab(m_window, QStringLiteral("menu-tall-clamped"));
        UiDriver::invokeNamed(tallest, "close");
        m_window->resize(1280, 720);
        pump();
        // A frame that was not found has size 0 and fails here too. With the bar ending at 30 in a
        // window 360 high, a menu from 30 to 360 passes and one ending at 361 fails. Testing after
        // the close and resize leaves the window restored even on failure.
        if (width <= 0 || height <= 0 || top < barBottom - kTolerance || top + height > windowHeight + kTolerance)
            return failWith(QStringLiteral("tall menu %1..%2 overlaps bar bottom %3 / window")
                                .arg(top, 0, 'f', 0)
                                .arg(top + height, 0, 'f', 0)
                                .arg(barBottom, 0, 'f', 0));
        return true;
    }

    // Loads the store again before reading, so that the answer reflects what the click saved and
    // not just what the checkbox shows.
    bool popoutPreference()
    {
        m_app.settingsStore().load();
        return m_app.settingsStore().settings.UsePopoutsOnly;
    }

    bool popoutsOn()
    {
        m_app.runCommand(QStringLiteral("app-settings"));
        pump();
        QQuickWindow *settings = topLevelNamed(QStringLiteral("settingsWindow"));
        QQuickItem *tabs = find(settings, "settingsTabs");
        if (!settings || !tabs)
            return checkFailed(QStringLiteral("settings window"));
        // The checkbox sits on this tab and must be on the current one to count as visible and
        // take the click.
        tabs->setProperty("currentIndex", 1);
        pump();
        m_popoutBox = find(settings, "dialogPopoutsSetting");
        if (!m_popoutBox || !m_popoutBox->isVisible())
            return checkFailed(QStringLiteral("pop-out preference checkbox"));
        // The click toggles, so this step needs the preference to be off beforehand; if it were
        // already on, the click would turn it off and the check below would fail.
        m_driver.clickItemCentre(settings, m_popoutBox, Qt::LeftButton);
        const bool on = popoutPreference();
        m_textViewHost = find(m_window, "textViewHost");
        if (!on || !m_textViewHost || m_textViewHost->isVisible())
            return checkFailed(QStringLiteral("pop-out preference on"));
        grab(settings, QStringLiteral("dialog-popouts-setting"));
        settings->close();
        return true;
    }

    bool twoPopouts()
    {
        std::array<QQuickWindow *, 2> popouts{};
        std::array<QObject *, 2> editors{};
        for (std::size_t i = 0; i < popouts.size(); ++i) {
            const QString id = m_tables[i].target;
            m_app.navigate(id);
            pump();
            QQuickWindow *popout = topLevelNamed(QStringLiteral("tuningPopout:") + id);
            QQuickItem *view = find(popout, "tableEditorView");
            auto *editor = view ? qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>())
                                : nullptr;
            if (!popout || !popout->isVisible())
                return failWith(QStringLiteral("pop-out of %1 not shown").arg(id));
            if (!view || !view->isVisible() || !editor)
                return failWith(QStringLiteral("pop-out of %1 shows no table").arg(id));
            // The target opened and the table it shows are separate ids, so a window with the
            // right name could still hold the wrong table.
            if (editor->tableId() != m_tables[i].table)
                return failWith(QStringLiteral("pop-out of %1 shows %2, not %3")
                                    .arg(id, editor->tableId(), m_tables[i].table));
            grab(popout, id + QStringLiteral("-popout"));
            popouts[i] = popout;
            editors[i] = editor;
        }
        // Tested only after both are open: the second must not have reused the first one's editor
        // or hidden its window, and the main window's own text view must have stayed empty and
        // hidden.
        if (editors[0] == editors[1] || !popouts[0]->isVisible() || m_textViewHost->isVisible()
            || !m_app.textViewKind().isEmpty())
            return checkFailed(QStringLiteral("two independent pop-outs"));
        for (QQuickWindow *popout : popouts)
            popout->close();
        pump();
        return true;
    }

    bool editLayout()
    {
        QQuickItem *pointer = find(m_window, "dashboardBackgroundMenuPointer");
        QQuickItem *view = find(m_window, "dashboardView");
        QObject *menu = findObjectBelow(view, QStringLiteral("dashboardLayoutMenu"));
        if (!pointer || !view || !menu)
            return checkFailed(QStringLiteral("dashboard layout menu"));
        // The same menu action turns edit mode on in the first pass and off in the second, so the
        // dashboard is left out of edit mode for the steps that follow.
        for (const bool expected : {true, false}) {
            m_driver.clickItemCentre(m_window, pointer, Qt::RightButton);
            // Looked up after the right-click, since a menu may create its rows only when it first
            // opens.
            QQuickItem *action = find(m_window, "dashboardEditLayoutAction");
            if (!menu->property("visible").toBool() || !action || !action->isVisible())
                return checkFailed(QStringLiteral("right-click layout menu"));
            grab(m_window, expected ? QStringLiteral("enter-layout-menu") : QStringLiteral("exit-layout-menu"));
            m_driver.clickItemCentre(m_window, action, Qt::LeftButton);
            if (m_app.dashboard()->editMode() != expected)
                return checkFailed(QStringLiteral("Edit Layout toggling edit mode"));
        }
        return true;
    }

    bool popoutsOff()
    {
        m_app.runCommand(QStringLiteral("app-settings"));
        pump();
        // Uses the checkbox found in popoutsOn, so the settings window must outlive its closing
        // there. It has to show as on before the click, which would otherwise switch the
        // preference the wrong way.
        if (!m_popoutBox->property("checked").toBool())
            return checkFailed(QStringLiteral("pop-out preference shown as on"));
        QQuickWindow *settings = topLevelNamed(QStringLiteral("settingsWindow"));
        m_driver.clickItemCentre(settings, m_popoutBox, Qt::LeftButton);
        if (settings)
            settings->close();
        const bool on = popoutPreference();
        pump();
        if (on || !m_textViewHost->isVisible())
            return checkFailed(QStringLiteral("pop-out preference off"));
        grab(m_window, QStringLiteral("shell-explorer"));
        return true;
    }

    bool userShortcuts()
    {
        for (const char *sequence : {"V", "Ctrl+S"}) {
            // setMenuShortcut returns a non-empty text when it refuses a sequence and an empty one
            // when it accepts, so empty is the failure here.
            if (m_app.setMenuShortcut(entryKey(1), QString::fromLatin1(sequence)).isEmpty())
                return failWith(QStringLiteral("bare-key or reserved shortcut accepted"));
        }
        QObject *dialog = findObjectBelow(m_window, QStringLiteral("shortcutDialog"));
        // Looked up again because the menu bar may have rebuilt its menus since altMnemonic.
        m_fileMenu = lastNamed(m_menuBar, QStringLiteral("appTopMenu:0"));
        if (!dialog || !m_fileMenu)
            return checkFailed(QStringLiteral("shortcut dialog or File menu"));
        UiDriver::invokeNamed(m_fileMenu, "open");
        pump();
        QQuickItem *entry = find(m_window, "menuEntry:cmd:open-project");
        if (!entry)
            return failWith(QStringLiteral("File menu entry missing"));
        m_driver.clickItemCentre(m_window, entry, Qt::RightButton);
        // The right-click has to do three things: open the dialog, close the File menu, and hand
        // over the key of the very entry clicked.
        if (!dialog->property("visible").toBool() || m_fileMenu->property("visible").toBool()
            || dialog->property("entryKey").toString() != QLatin1String("cmd:open-project"))
            return failWith(QStringLiteral("right-click on a menu entry did not open the shortcut dialog"));
        grab(m_window, QStringLiteral("shortcut-dialog"));
        UiDriver::invokeNamed(dialog, "close");
        pump();
        // Opens the dialog directly for the second table entry. The arguments are QVariants
        // because untyped parameters of a QML function are exposed that way.
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, entryKey(1)),
                                  Q_ARG(QVariant, m_tables[1].label));
        pump();
        m_driver.sendCtrlAltF8(m_window);
        const QString captured = dialog->property("captured").toString();
        if (captured != QLatin1String("Ctrl+Alt+F8"))
            return failWith(QStringLiteral("shortcut dialog captured '%1'").arg(captured));
        UiDriver::invokeNamed(dialog, "save", QVariant(QStringLiteral("Ctrl+Alt+F8")));
        pump();
        // Saving must close the dialog and reach the project's setting, and the first entry must
        // then be refused the same sequence, shown by a non-empty answer.
        if (dialog->property("visible").toBool()
            || !m_app.projectManager().setting(QStringLiteral("menuShortcuts")).contains(QLatin1String("Ctrl+Alt+F8"))
            || m_app.setMenuShortcut(entryKey(0), QStringLiteral("Ctrl+Alt+F8")).isEmpty())
            return failWith(QStringLiteral("shortcut not saved, or duplicate accepted"));
        // Shows the first table beforehand, so that finding the second one's id afterwards can
        // only be the shortcut's doing. This relies on popoutsOff: tables open in the main window
        // again, where textViewParam tells which one is shown.
        m_app.navigate(m_tables[0].target);
        pump();
        m_driver.sendCtrlAltF8(m_window);
        const QString opened = m_app.textViewParam().value(QStringLiteral("id")).toString();
        if (opened != m_tables[1].target)
            return failWith(QStringLiteral("user shortcut did not open its entry (%1)").arg(opened));
        // An empty sequence removes the shortcut. The list must then be empty altogether, so the
        // project must not bring menu shortcuts of its own.
        m_app.setMenuShortcut(entryKey(1), QString());
        if (!m_app.menuShortcuts().isEmpty())
            return checkFailed(QStringLiteral("removing the user shortcut"));
        smokeLine(QStringLiteral("Alt menu, saved popout setting, two independent table dialogs, hidden TextView, "
                                 "right-click Edit Layout and user shortcuts OK"));
        return true;
    }

    AppController &m_app;
    QQuickWindow *m_window;
    UiDriver m_driver;
    QString m_evidence;
    QQuickItem *m_menuBar = nullptr;
    QObject *m_fileMenu = nullptr;
    // Lives in the settings window, not the main one; set by popoutsOn and clicked again by
    // popoutsOff.
    QQuickItem *m_popoutBox = nullptr;
    QQuickItem *m_textViewHost = nullptr;
    std::vector<MenuTableEntry> m_tables;
};

} // namespace

// Needs the main window to exist already. The scenario borrows it and the context's controller for
// a single run.
bool shellInteractionSmoke(SmokeContext &context)
{
    QQuickWindow *window = firstQuickWindow();
    if (!window)
        return checkFailed(QStringLiteral("shell (main window)"));
    Shell scenario(context.app, window);
    return scenario.run();
}
