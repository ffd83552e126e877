import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App

// The main view's menu bar, built at run time from the application's menu
// model and the plug-in panel menus, and built again whenever either
// changes. Titles that do not fit the window's width (a large interface
// size, a narrow window) move, in their order, into an overflow menu "»" at
// the bar's end. A right click on a row asks for a shortcut binding through
// `shortcutRequested`; the shell opens the capture dialog. A change of the
// menus that only enables or disables entries (a setting that an entry's
// condition reads) reaches the rows in place, without a new bar; a change
// of the plug-in panel menus alone makes only the "Plugins" menu anew. While
// `holdBuilds` is set (the window is going away) no change is built; the
// last one is built when it is cleared.
Basic.MenuBar {
    id: bar
    objectName: "appMenuBar"

    // In the main window the bar is built once the event loop runs, so that
    // a start that opens a project builds it once for that project, and a
    // menu makes its rows the first time it opens, from the bar, the
    // overflow menu or the keyboard: a run that never opens a menu neither
    // makes its rows nor takes them apart at Exit. The keys the rows show
    // are bound by the window apart from the rows, so they work before.
    // Without it every build makes the bar and its rows at once.
    property bool rowsWhenOpened: false
    // The first build is still to come and will read the menus as they are.
    property bool buildPending: false
    property bool holdBuilds: false
    // A change came while builds were held.
    property bool buildHeld: false
    // How many times every menu of the bar was made anew.
    property int wholeBuilds: 0

    signal shortcutRequested(string entryKey, string label)

    // The top-level menus in bar order, whether their titles stand in the
    // bar or, when the window is too narrow for every title, in the
    // overflow menu at the bar's end; and how many stand in the bar.
    property var allMenus: []
    property int shownCount: -1
    readonly property string overflowTitle: "\u00BB"
    property var overflow: null

    font.pixelSize: Theme.fontBase

    delegate: Basic.MenuBarItem {
        id: button
        objectName: "appMenuButton:" + text
        padding: Theme.padS
        leftPadding: Theme.padL
        rightPadding: Theme.padL
        font.pixelSize: Theme.fontBase

        contentItem: MenuLabel {
            menuText: button.text
            font: button.font
            color: Theme.textPrimary
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 2
            color: button.highlighted ? Theme.surfaceBackground : "transparent"
        }
    }

    background: Rectangle {
        color: Theme.panelBackground
    }

    // The key that identifies an entry for shortcuts and object names; empty
    // when the entry runs nothing.
    function entryKey(entry) {
        if (entry.pluginPanel !== undefined)
            return "plugin:" + entry.pluginPanel
        if (entry.navigate)
            return "nav:" + entry.navigate
        if (entry.command)
            return "cmd:" + entry.command
        return ""
    }

    function dispatch(entry) {
        if (entry.pluginPanel !== undefined)
            PluginUi.openPanel(entry.pluginPanel, entry.instance || "")
        else if (entry.navigate)
            App.navigate(entry.navigate)
        else if (entry.command)
            App.runCommand(entry.command)
    }

    function populateMenu(menu, entries) {
        if (!menu.madeRows)
            menu.madeRows = []
        for (const entry of entries) {
            if (entry.separator === true) {
                menu.addItem(separatorComponent.createObject(menu.contentItem))
            } else if (entry.submenu && entry.submenu.length > 0) {
                const submenu = menuComponent.createObject(menu.contentItem, { title: entry.label })
                submenu.madeRows = menu.madeRows
                populateMenu(submenu, entry.submenu)
                menu.addMenu(submenu)
            } else {
                const row = createRow(menu, entry)
                menu.madeRows.push(row)
                menu.addItem(row)
            }
        }
    }

    function createRow(menu, entry) {
        const key = entryKey(entry)
        const bound = App.menuShortcuts[key]
        const row = rowComponent.createObject(menu.contentItem, {
            objectName: entry.pluginPanel !== undefined ? "pluginMenu:" + entry.pluginPanel : "menuEntry:" + key,
            text: entry.label,
            enabled: entry.enabled !== undefined ? entry.enabled : true,
            shortcutText: typeof bound === "string" && bound !== "" ? bound : (entry.shortcut || ""),
            iconText: entry.icon || "",
            conditionTip: entry.conditionTip || "",
            unavailableTip: entry.unavailableTip || "",
            checkable: !!entry.checkedBy,
            shortcutKey: key
        })
        // A toggle's check mark follows its state live, between rebuilds too.
        if (entry.checkedBy)
            row.checked = Qt.binding(() => App[entry.checkedBy] === true)
        row.shortcutRequested.connect(requestShortcut)
        row.triggered.connect(() => dispatch(entry))
        return row
    }

    function requestShortcut(key, label) {
        for (let i = 0; i < count; ++i)
            menuAt(i).dismiss()
        shortcutRequested(key, label)
    }

    // A title's width in the bar: its text without the mnemonic marks and
    // the button's paddings.
    function titleWidth(title) {
        titleMetrics.text = String(title).replace(/&(.)/g, "$1").replace(/&$/, "")
        return Math.ceil(titleMetrics.advanceWidth) + 2 * Theme.padL + 1
    }
    // How many titles, from the first, stand in the bar: all when they fit,
    // else as many as fit beside the overflow menu's title.
    function fittingCount() {
        const room = availableWidth
        const widths = allMenus.map(menu => titleWidth(menu.title))
        let total = 0
        for (let i = 0; i < widths.length; ++i)
            total += widths[i] + (i > 0 ? spacing : 0)
        if (total <= room)
            return widths.length
        let used = titleWidth(overflowTitle)
        let fitting = 0
        while (fitting < widths.length && used + spacing + widths[fitting] <= room) {
            used += spacing + widths[fitting]
            ++fitting
        }
        return fitting
    }
    function anyMenuOpen() {
        return allMenus.some(menu => menu.visible) || (overflow !== null && overflow.visible)
    }
    // Puts the titles that fit into the bar and the others, as submenus in
    // their order, into the overflow menu. A menu that is open keeps its
    // place until it closes.
    function refit() {
        const fitting = fittingCount()
        if (fitting === shownCount)
            return
        if (anyMenuOpen()) {
            refitWaits = true
            return
        }
        while (count > 0)
            takeMenu(0)
        if (overflow !== null) {
            while (overflow.count > 0)
                overflow.takeMenu(0)
        }
        for (let i = 0; i < fitting; ++i)
            addMenu(allMenus[i])
        if (fitting < allMenus.length) {
            if (overflow === null)
                overflow = overflowComponent.createObject(bar)
            for (let i = fitting; i < allMenus.length; ++i)
                overflow.addMenu(allMenus[i])
            addMenu(overflow)
        }
        shownCount = fitting
    }
    property bool refitWaits: false
    function refitLater() {
        refitWaits = false
        Qt.callLater(refit)
    }
    onAvailableWidthChanged: refitLater()

    // The menus as the bar reads them: the application's, then the plug-in
    // panels'.
    function wantedMenus() {
        const menus = App.mainMenu.slice()
        const pluginMenus = PluginUi.menus || []
        if (pluginMenus.length > 0) {
            menus.push({
                label: "Plugins",
                items: pluginMenus.map(m => ({ label: m.label, enabled: m.enabled, pluginPanel: m.id }))
            })
        }
        return menus
    }
    // What decides the rows but their enabled states and the tips on why:
    // menus of the same shape update their rows in place.
    function shapeOf(menus) {
        const states = ["enabled", "conditionTip", "unavailableTip"]
        return JSON.stringify([menus, App.menuShortcuts], (key, value) => states.includes(key) ? undefined : value)
    }
    property string builtShape: ""
    property string builtMenus: ""
    // The rows of each menu in the order populateMenu made them, given the
    // states of the entries in the same order.
    function followStates(entries, rows, at) {
        for (const entry of entries) {
            if (entry.separator === true)
                continue
            if (entry.submenu && entry.submenu.length > 0) {
                at = followStates(entry.submenu, rows, at)
                continue
            }
            const row = rows[at++]
            if (!row)
                continue
            row.enabled = entry.enabled !== undefined ? entry.enabled : true
            row.conditionTip = entry.conditionTip || ""
            row.unavailableTip = entry.unavailableTip || ""
        }
        return at
    }
    function updateStates(menus) {
        for (let i = 0; i < menus.length; ++i) {
            const menu = allMenus[i]
            const entries = menus[i].items || []
            if (menu.pendingEntries !== null)
                menu.pendingEntries = entries
            else
                followStates(entries, menu.madeRows || [], 0)
        }
    }

    // The shape of the application's own menus the bar holds.
    property string builtAppShape: ""
    // How many of the bar's menus are the application's.
    property int builtAppCount: 0

    function takeAllMenus() {
        while (count > 0)
            takeMenu(0)
        if (overflow !== null) {
            while (overflow.count > 0)
                overflow.takeMenu(0)
        }
    }
    function makeMenu(entry, index) {
        const menu = menuComponent.createObject(bar, { title: entry.label, objectName: "appTopMenu:" + index })
        if (!rowsWhenOpened)
            populateMenu(menu, entry.items || [])
        else
            menu.pendingEntries = entry.items || []
        return menu
    }
    // The application's menus stay as they are (their states followed in
    // place); only the plug-in panels' menu after them is made anew, or
    // goes.
    function rebuildPluginMenu(wanted, appCount) {
        updateStates(wanted.slice(0, appCount))
        takeAllMenus()
        const kept = allMenus.slice(0, appCount)
        for (const old of allMenus.slice(appCount))
            old.destroy()
        if (wanted.length > appCount)
            kept.push(makeMenu(wanted[appCount], appCount))
        allMenus = kept
        shownCount = -1
        refit()
    }

    function rebuild() {
        const appMenus = App.mainMenu
        const wanted = wantedMenus()
        const shape = shapeOf(wanted)
        const whole = JSON.stringify([wanted, App.menuShortcuts])
        if (shape === builtShape && whole !== builtMenus && allMenus.length === wanted.length) {
            builtMenus = whole
            updateStates(wanted)
            return
        }
        if (shape === builtShape && whole === builtMenus && allMenus.length === wanted.length)
            return
        const appShape = shapeOf(appMenus)
        const samePart = appShape === builtAppShape && builtAppCount === appMenus.length
                         && allMenus.length >= builtAppCount
        builtShape = shape
        builtMenus = whole
        builtAppShape = appShape
        builtAppCount = appMenus.length
        if (samePart) {
            rebuildPluginMenu(wanted, appMenus.length)
            return
        }
        ++wholeBuilds
        takeAllMenus()
        for (const old of allMenus)
            old.destroy()
        allMenus = []
        shownCount = -1
        // The overflow menu is made before the menus it may hold: the bar's
        // own objects go in the order they were made, and a menu that goes
        // while the overflow menu still holds it would leave it a dangling
        // submenu.
        if (overflow === null)
            overflow = overflowComponent.createObject(bar)
        const menus = wanted
        const made = []
        for (let i = 0; i < menus.length; ++i)
            made.push(makeMenu(menus[i], i))
        allMenus = made
        refit()
    }

    // A menu closing by itself (Escape, a choice, a press elsewhere) while
    // the pointer rests on its title: the bar would keep the menu as open,
    // and the next click on the title would only "close" it. Its title is
    // set aside for the close, so that the bar lets the menu go, and back
    // once the event that closed it is handled.
    function letGo(menu) {
        for (let i = 0; i < count; ++i) {
            const title = itemAt(i)
            if (!title || title.menu !== menu || !title.hovered || !title.enabled)
                continue
            title.enabled = false
            Qt.callLater(() => title.enabled = true)
            return
        }
    }

    function requestRebuild() {
        if (holdBuilds)
            buildHeld = true
        else if (!buildPending)
            rebuild()
    }
    onHoldBuildsChanged: {
        if (holdBuilds || !buildHeld)
            return
        buildHeld = false
        requestRebuild()
    }

    // The rows of a menu whose rows wait.
    function makeRows(menu) {
        const entries = menu.pendingEntries
        if (entries === null)
            return
        menu.pendingEntries = null
        populateMenu(menu, entries)
    }

    Component.onCompleted: {
        if (!rowsWhenOpened) {
            rebuild()
            return
        }
        buildPending = true
        Qt.callLater(() => {
            buildPending = false
            rebuild()
        })
    }

    Connections {
        target: App
        function onMenusChanged() { bar.requestRebuild() }
    }
    Connections {
        target: Theme
        function onMetricsChanged() { bar.refitLater() }
    }
    TextMetrics {
        id: titleMetrics
        font: bar.font
    }
    Connections {
        target: PluginUi
        ignoreUnknownSignals: true
        function onMenusChanged() { bar.requestRebuild() }
    }

    Component {
        id: menuComponent
        // In-window menus kept below the bar: a tall menu scrolls instead of
        // covering the bar.
        StyledMenu {
            id: topMenu
            // The entries of rows still to make, or null.
            property var pendingEntries: null
            // The rows made, in the order of the entries; a submenu shares
            // the list of its top menu.
            property var madeRows: null

            topMargin: bar.y + bar.height
            onAboutToShow: bar.makeRows(topMenu)
            onAboutToHide: bar.letGo(topMenu)
            onClosed: if (bar.refitWaits) bar.refitLater()
        }
    }
    Component {
        id: overflowComponent
        // The titles that do not fit, each opening its menu.
        StyledMenu {
            id: overflowMenu
            objectName: "appMenuOverflow"
            title: bar.overflowTitle
            topMargin: bar.y + bar.height
            onAboutToHide: bar.letGo(overflowMenu)
            onClosed: if (bar.refitWaits) bar.refitLater()
        }
    }
    Component {
        id: rowComponent
        StyledMenuItem {}
    }
    Component {
        id: separatorComponent
        Basic.MenuSeparator {
            padding: Theme.padS
            contentItem: Rectangle {
                implicitHeight: 1
                color: Theme.borderLight
            }
        }
    }
}
