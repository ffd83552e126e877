// The main menu: the program's fixed menus with the definition's tools and
// menus merged in, as plain records the menu bar view turns into menus.

#include "appcontroller/AppController.h"

#include "appcontroller/menus/MenuTarget.h"
#include "datalog/DatalogController.h"
#include "dialogs/DialogController.h"

#include <initializer_list>

namespace {

// When a fixed entry can be chosen.
enum class When { Always, ProjectOpen, ProjectOpenNotRecording, Recording };

// One row of a fixed menu. The defaults let a row stop after its last needed value, and {nullptr}
// alone makes a separator. Values are matched by position, so a new field belongs at the end.
struct FixedEntry {
    const char *label; // null for a separator
    const char *command = "";
    const char *shortcut = "";
    When when = When::Always;
    char32_t icon = 0;
    // The property of "App" whose state the entry's check mark shows; empty
    // for an entry without one.
    const char *checkedBy = "";
};

// The state the fixed entries depend on, read once for each build so that all menus of that build
// agree.
struct MenuInputs {
    bool projectOpen = false;
    bool recording = false;
};

// Turns a row's condition into its enabled flag. The switch has no default, so a compiler can warn
// when a new condition is not handled; a value outside the list counts as disabled.
bool enabledWhen(When when, const MenuInputs &in)
{
    switch (when) {
    case When::Always:
        return true;
    case When::ProjectOpen:
        return in.projectOpen;
    case When::ProjectOpenNotRecording:
        return in.projectOpen && !in.recording;
    case When::Recording:
        return in.recording;
    }
    return false;
}

// A separator carries this one key and no label or command, so a reader of the records must test
// "separator" first. Ordinary entries hold the same key as false.
QVariantMap separatorRecord()
{
    return {{QStringLiteral("separator"), true}};
}

QVariantMap menuRecord(const QString &label, const QVariantList &items)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("items"), items}};
}

// Appends to the list instead of returning one, so a menu can be put together from several calls
// with other entries in between.
void appendFixed(QVariantList &items, const AppController &app, std::initializer_list<FixedEntry> rows,
                 const MenuInputs &in)
{
    for (const FixedEntry &row : rows) {
        if (!row.label) {
            items.append(separatorRecord());
            continue;
        }
        // Built from a full code point because some icons don't fit one QChar: 0x1F534 becomes the
        // pair D83D DD34, while 0x23F9 stays a single unit.
        const QString icon = row.icon ? QString::fromUcs4(&row.icon, 1) : QString();
        QVariantMap entry = app.menuEntry(QString::fromUtf8(row.label), QString::fromUtf8(row.command),
                                          QString::fromUtf8(row.shortcut), enabledWhen(row.when, in), icon);
        // Tests the first character, so an empty text means no check mark and the key is left out.
        // The pointer itself must not be null.
        if (*row.checkedBy)
            entry[QStringLiteral("checkedBy")] = QString::fromUtf8(row.checkedBy);
        items.append(entry);
    }
}

QVariantList fileItems(const AppController &app, const MenuInputs &in)
{
    QVariantList items;
    // Rows without a condition, such as "Open Project...", can be chosen with no project open.
    // "Work Offline" spells out the default condition and icon only to reach its last value, the
    // property behind its check mark.
    appendFixed(items, app,
                {{"New Project...", "new-project"},
                 {"Open Project...", "open-project"},
                 {"Save Project", "save-project", "Ctrl+S", When::ProjectOpen},
                 {"Close Project", "close-project", "", When::ProjectOpen},
                 {nullptr},
                 {"Tune Restore Points", "restore-points", "Ctrl+R", When::ProjectOpen},
                 {"Import Tune (.msq)...", "import-msq", "Ctrl+O", When::ProjectOpen},
                 {"Export Tune (.msq)...", "export-msq", "", When::ProjectOpen},
                 {"Export for Discord...", "export-discord", "", When::ProjectOpen},
                 {"Import Shared Project (.zip)...", "import-shared-project"},
                 {nullptr},
                 {"Project Settings...", "project-settings", "", When::ProjectOpen},
                 {"Communications...", "comms-settings", "", When::ProjectOpen},
                 {"Settings...", "app-settings"},
                 {nullptr},
                 {"Work Offline", "toggle-offline", "Ctrl+W", When::Always, 0, "workOffline"},
                 {nullptr},
                 {"Exit", "exit"}},
                in);
    return items;
}

QVariantList editItems(const AppController &app, const MenuInputs &in)
{
    QVariantList items;
    appendFixed(items, app,
                {{"Undo Table Edit", "undo", "Ctrl+Z", When::ProjectOpen},
                 {"Redo Table Edit", "redo", "Ctrl+Y", When::ProjectOpen}},
                in);
    return items;
}

QVariantList viewItems(const AppController &app, const MenuInputs &in)
{
    QVariantList items;
    appendFixed(items, app,
                {{"Auto-Hide Project Explorer", "toggle-autohide", "", When::ProjectOpen, 0, "autoHideProjectExplorer"}},
                in);
    return items;
}

QVariantList dataLoggingItems(const AppController &app, const MenuInputs &in)
{
    QVariantList items;
    // Start and stop exclude each other: while recording, the first is disabled and the second
    // enabled. Stopping asks for nothing but a recording.
    appendFixed(items, app,
                {{"Start Logging", "start-logging", "", When::ProjectOpenNotRecording, 0x1F534},
                 {"Stop Logging", "stop-logging", "", When::Recording, 0x23F9},
                 {nullptr},
                 {"Open Datalog Viewer", "open-datalog-viewer", "", When::ProjectOpen, 0x1F4C2}},
                in);
    return items;
}

QVariantList toolsItems(const AppController &app, const MenuInputs &in, bool developerMode)
{
    QVariantList items;
    appendFixed(items, app,
                {{"Custom Channel Editor...", "math-channels", "", When::ProjectOpen, 0x1F9EE},
                 {"Add Custom Channel Wizard...", "math-wizard", "", When::ProjectOpen, 0x2728}},
                in);
    // Developer entries are left out altogether, not greyed, when the mode is off. The rows are
    // split into separate calls so that these land before "Compare Tunes...".
    if (developerMode) {
        appendFixed(items, app,
                    {{"Memory Address Report...", "memory-address-report", "", When::ProjectOpen},
                     {"Tuning View Editor...", "tuning-view-editor", "", When::ProjectOpen}},
                    in);
    }
    appendFixed(items, app, {{"Compare Tunes...", "compare-tunes", "", When::ProjectOpen}}, in);
    return items;
}

QVariantList helpItems(const AppController &app, const MenuInputs &in)
{
    QVariantList items;
    appendFixed(items, app,
                {{"Firmware Update", "firmware-update"},
                 {nullptr},
                 {"Open Console", "console", "", When::ProjectOpen},
                 {"Open Lua Editor", "lua-editor", "", When::ProjectOpen},
                 {"Packet Sniffer", "packet-sniffer", "", When::ProjectOpen},
                 {nullptr},
                 {"Crash Reports", "crash-reports"},
                 {"About", "about"}},
                in);
    return items;
}

// A definition menu title as compared for merging: without "_" and "&",
// trimmed, in lower case.
QString mergeKey(QString title)
{
    title.remove(QLatin1Char('_'));
    title.remove(QLatin1Char('&'));
    return title.trimmed().toLower();
}

} // namespace

// The common form of every entry that isn't a separator, with all its keys present even when
// empty. Callers add the optional ones, such as "navigate", "checkedBy" and the tips, afterwards.
QVariantMap AppController::menuEntry(const QString &label, const QString &command, const QString &shortcut,
                                     bool enabled, const QString &icon) const
{
    return {{QStringLiteral("label"), label},     {QStringLiteral("command"), command},
            {QStringLiteral("shortcut"), shortcut}, {QStringLiteral("enabled"), enabled},
            {QStringLiteral("icon"), icon},       {QStringLiteral("separator"), false},
            {QStringLiteral("submenu"), QVariantList()}};
}

// Converts a definition's items in their order and calls itself for submenus. Items whose state is
// not visible vanish; disabled ones are greyed or left out, depending on the user's setting.
QVariantList AppController::menuEntries(const std::vector<vl::ini::IniMenuItem> &items) const
{
    QVariantList records;
    for (const vl::ini::IniMenuItem &item : items) {
        if (item.Type == QLatin1String("Separator")) {
            records.append(separatorRecord());
            continue;
        }
        const MenuItemState state = menuItemState(item, m_evaluator.get());
        if (!state.visible)
            continue;
        QVariantMap entry = menuEntry(item.Label, {}, {}, true, {});
        const bool submenu = item.Type == QLatin1String("Menu");
        // An entry whose screen this program does not have is greyed like
        // one whose condition fails, and says so in words.
        const QString noScreen = submenu ? QString() : m_dialogs->noScreenReason(menuTarget(item));
        // A failed condition and a missing screen both disable the entry. A submenu opens no
        // screen itself, so only its own condition can grey it.
        if (!state.enabled || !noScreen.isEmpty()) {
            if (!showDisabledMenus())
                continue;
            entry[QStringLiteral("enabled")] = false;
            // The missing screen takes precedence when both reasons apply, because meeting the
            // condition would still not make the entry usable. The condition's text is shown only
            // if the user wants such tips.
            if (!noScreen.isEmpty())
                entry[QStringLiteral("unavailableTip")] = noScreen;
            else if (showEnableConditionTooltips())
                entry[QStringLiteral("conditionTip")] = item.Condition.trimmed();
        }
        // An entry either opens a submenu or navigates to a target, never both. A greyed submenu
        // still carries its converted items.
        if (submenu)
            entry[QStringLiteral("submenu")] = menuEntries(item.SubItems);
        else
            entry[QStringLiteral("navigate")] = menuTarget(item);
        records.append(entry);
    }
    return records;
}

// Announces the menus even when they come out the same. Use followMenuConditions where an
// unchanged result should stay silent.
void AppController::rebuildMenus()
{
    m_mainMenu = buildMainMenu();
    emit menusChanged();
}

// Compares the whole new tree with the stored one, including enabled flags and tips, and emits
// only on a difference. Repeated calls therefore don't make the view build its menus again for
// nothing.
void AppController::followMenuConditions()
{
    QVariantList menus = buildMainMenu();
    if (menus == m_mainMenu)
        return;
    m_mainMenu = std::move(menus);
    emit menusChanged();
}

// Builds the full tree from the current state and stores nothing; its two callers decide whether
// to keep and announce it. The data logging and tools lists are kept apart at first, because
// definition entries are merged into them before they become menus.
QVariantList AppController::buildMainMenu() const
{
    const MenuInputs in{hasProject(), m_datalog->recording()};
    const vl::ini::IniFile *definition = hasProject() ? m_project.definition.get() : nullptr;
    const bool showDefinitionMenus = navigationMode() == 1 || navigationMode() == 2;

    QVariantList dataLogging = dataLoggingItems(*this, in);
    QVariantList tools = toolsItems(*this, in, m_devMode);
    QVariantList definitionMenus;
    if (definition) {
        for (const vl::ini::IniTool &tool : definition->Tools) {
            // A tool whose target table is missing from the definition is greyed, whatever the
            // setting for disabled entries says.
            QVariantMap entry = menuEntry(tool.Label, {}, {}, definition->Tables.contains(tool.Target), {});
            entry[QStringLiteral("navigate")] = tool.Id;
            tools.append(entry);
        }
        for (const vl::ini::IniMenu &menu : definition->Menus) {
            const QVariantList converted = menuEntries(menu.Items);
            const QString key = mergeKey(menu.Name);
            // Menus that match a fixed one are merged in every navigation mode. Any other
            // definition menu gets its own place in the bar, and only in the modes that show
            // definition menus.
            if (key == QLatin1String("tools"))
                tools += converted;
            else if (key == QLatin1String("data logging") || key == QLatin1String("datalogging"))
                dataLogging += converted;
            else if (showDefinitionMenus)
                definitionMenus.append(menuRecord(menu.Name, converted));
        }
    }
    // Added after the merge so that it stays the last entry of the tools menu, however many the
    // definition brings.
    appendFixed(tools, *this, {{"Plugins...", "plugins"}}, in);

    QVariantList menus = {menuRecord(QStringLiteral("&File"), fileItems(*this, in)),
                          menuRecord(QStringLiteral("&Edit"), editItems(*this, in)),
                          menuRecord(QStringLiteral("&View"), viewItems(*this, in)),
                          menuRecord(QStringLiteral("&Data Logging"), dataLogging),
                          menuRecord(QStringLiteral("&Tools"), tools)};
    // Definition menus follow the fixed ones in the definition's order, then come the table and
    // curve menus. The help entries are appended last, so their menu ends the bar in every mode.
    menus += definitionMenus;
    if (definition && showDefinitionMenus)
        menus += tableAndCurveMenus(*definition);
    menus.append(menuRecord(QStringLiteral("Velm&ora"), helpItems(*this, in)));
    return menus;
}
