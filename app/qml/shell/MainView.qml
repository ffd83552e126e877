import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// The application shell: menu bar, toolbar, the project explorer beside the
// page of the current view kind (or a plug-in workspace in their place), log
// playback and status bar, with the ECU banners and the connection overlay
// over them. It opens every window and dialog the application controller
// asks for; the controller itself never opens one.
Item {
    id: shell

    readonly property bool projectExplorerVisible: App.hasProject
                                                   && ["dashboard", "table", "curve", "dialog"].includes(App.viewKind)
                                                   && App.navigationMode !== 1
    // The auto-hidden explorer has been called up by the pointer.
    property bool explorerHovered: false
    // The preferences window, created on first use and then reused.
    property var settingsWindow: null
    // The open pop-out windows; every change assigns a new list.
    property var popoutWindows: []

    readonly property bool dashMode: App.viewKind === "dash"
    // The window is going away: its menus are not built again.
    property bool goingAway: false
    // The tool windows and the dialogs that open on a command only are made
    // once the window has shown its first frame, or at once when one is
    // asked for before that.
    property bool deferredMade: false

    // Runs a user-bound shortcut by its entry key: "nav:", "cmd:" or
    // "plugin:" followed by the target. Any other key does nothing.
    function runShortcut(key) {
        const colon = key.indexOf(":")
        if (colon < 0)
            return
        const kind = key.slice(0, colon)
        const target = key.slice(colon + 1)
        if (kind === "nav")
            App.navigate(target)
        else if (kind === "cmd")
            App.runCommand(target)
        else if (kind === "plugin")
            PluginUi.openPanel(target, "")
    }

    // The window or dialog of that loader, made now if it is not made yet.
    function made(loader) {
        loader.asynchronous = false
        loader.active = true
        return loader.item
    }
    function closeMade(loader) {
        if (loader.item)
            loader.item.close()
    }

    function openWindow(win) {
        win.show()
        win.raise()
        win.requestActivate()
    }

    // One window per (kind, id): an open one is brought back, else a new one
    // is made.
    function openPopout(kind, param) {
        const existing = popoutWindows.find(win => win.kind === kind && win.param.id === param.id)
        if (existing) {
            if (existing.visibility === Window.Minimized)
                existing.showNormal()
            existing.raise()
            existing.requestActivate()
            return
        }
        const win = navPopoutComp.createObject(null, { kind: kind, param: param })
        win.finished.connect(() => forgetPopout(win))
        win.show()
        popoutWindows = popoutWindows.concat([win])
    }

    function forgetPopout(win) {
        popoutWindows = popoutWindows.filter(open => open !== win)
    }

    // Before the controller unloads every editor: the project-bound tool
    // windows and every pop-out close.
    function closeProjectWindows() {
        closeMade(consoleWindow)
        closeMade(packetSnifferWindow)
        closeMade(memoryAddressWindow)
        closeMade(tuningViewEditorWindow)
        closeMade(tuneCompareWindow)
        if (luaEditorWindow.item)
            luaEditorWindow.item.hide()
        const open = popoutWindows
        popoutWindows = []
        for (const win of open)
            win.close()
    }

    // Preferences is made without a transient parent, not given one and
    // then cleared: a window cleared of it after it was made while the main
    // window was hidden would keep following the main window's showing.
    function openSettingsWindow() {
        if (!settingsWindow)
            settingsWindow = settingsWindowComp.createObject(shell, { transientParent: null })
        settingsWindow.show()
        settingsWindow.raise()
    }

    function runUiCommand(command) {
        switch (command) {
        case "exit": Window.window.close(); break
        case "plugins": openWindow(made(pluginWindow)); break
        case "console": openWindow(made(consoleWindow)); break
        case "lua-editor":
            App.luaEditor.open()
            openWindow(made(luaEditorWindow))
            break
        case "firmware-update": openWindow(made(firmwareUpdateWindow)); break
        case "compare-tunes": openWindow(made(tuneCompareWindow)); break
        case "tuning-view-editor": openWindow(made(tuningViewEditorWindow)); break
        case "memory-address-report": openWindow(made(memoryAddressWindow)); break
        case "packet-sniffer": openWindow(made(packetSnifferWindow)); break
        case "start-logging": made(logRecordingDialog).startFor([]); break
        case "open-project": openProjectDialog.open(); break
        case "import-msq": importMsqDialog.open(); break
        case "export-msq": exportMsqDialog.open(); break
        case "export-discord": discordExportDialog.start(); break
        case "import-shared-project": importSharedDialog.open(); break
        case "app-settings": openSettingsWindow(); break
        case "about": made(aboutDialog).open(); break
        case "math-channels": made(customChannelsDialog).open(); break
        case "math-wizard": made(customChannelWizard).start("", App.customChannelDefaults()); break
        default: break
        }
    }

    Connections {
        target: App
        function onPopoutRequested(kind, param) {
            shell.openPopout(kind, param)
        }
        function onPopoutsCloseRequested() {
            shell.closeProjectWindows()
        }
        function onUiCommandRequested(command) {
            shell.runUiCommand(command)
        }
        function onErrorOccurred(title, message) {
            errorDialog.show(title, message)
        }
        function onSignatureMismatchChanged() {
            signatureDialog.follow()
        }
        function onCurrentViewChanged() {
            PluginUi.activeWorkspace = ""
        }
    }

    UserShortcuts {
        enabled: App.hasProject && !(shortcutDialog.item && shortcutDialog.item.visible)
        onActivated: key => shell.runShortcut(key)
    }

    Shortcut {
        sequence: "Ctrl+S"
        onActivated: App.runCommand("save-project")
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: App.runCommand("toggle-offline")
    }

    // The other shortcuts the menus show, such as Ctrl+O and Ctrl+R.
    MenuShortcutKeys {
        taken: ["Ctrl+S", "Ctrl+W"]
        enabled: !(shortcutDialog.item && shortcutDialog.item.visible)
        onActivated: entry => appMenuBar.dispatch(entry)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppMenuBar {
            id: appMenuBar

            Layout.fillWidth: true
            rowsWhenOpened: true
            holdBuilds: shell.goingAway
            visible: !shell.dashMode
            onShortcutRequested: (entryKey, label) => shell.made(shortcutDialog).openFor(entryKey, label)
        }

        MainToolBar {
            id: mainToolBar

            Layout.fillWidth: true
            visible: App.hasProject && !shell.dashMode
        }

        PluginWorkspaceBar {
            Layout.fillWidth: true
        }

        PluginWorkspace {
            id: pluginWorkspace

            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        SplitView {
            id: mainSplit

            objectName: "mainSplit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: PluginUi.activeWorkspace === ""
            orientation: Qt.Horizontal

            handle: Rectangle {
                implicitWidth: 5
                color: SplitHandle.pressed ? Theme.accent : Theme.panelBackground

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 1
                    height: parent.height
                    color: Theme.border
                }
            }

            ProjectExplorerPane {
                id: explorerPane

                // The width kept is the width at 100 %: the pane grows with
                // the interface size as the names in it do, so a larger size
                // shows as much of each name.
                SplitView.preferredWidth: App.explorerPaneWidth * Theme.uiScale
                SplitView.minimumWidth: 150 * Theme.uiScale
                SplitView.maximumWidth: 420 * Theme.uiScale
                visible: shell.projectExplorerVisible && (!App.autoHideProjectExplorer || shell.explorerHovered)
                onShortcutRequested: (entryKey, label) => shell.made(shortcutDialog).openFor(entryKey, label)

                onWidthChanged: {
                    if (visible && width > 0)
                        App.explorerPaneWidth = width / Theme.uiScale
                }

                // A drag sets the pane's width itself; a change of size
                // afterwards gives it the kept width at the new size.
                Connections {
                    target: Theme
                    function onMetricsChanged() {
                        explorerPane.SplitView.preferredWidth = App.explorerPaneWidth * Theme.uiScale
                    }
                }

                HoverHandler {
                    onHoveredChanged: {
                        if (!hovered && App.autoHideProjectExplorer)
                            shell.explorerHovered = false
                    }
                }
            }

            ContentArea {
                id: contentArea

                SplitView.fillWidth: true
                onOpenProjectRequested: openProjectDialog.open()
                onRestorePreviewRequested: (filePath, name) => importTuneDialog.openRestore(filePath, name)
            }
        }

        LogPlaybackBar {
            Layout.fillWidth: true
        }

        MainStatusBar {
            Layout.fillWidth: true
            visible: !shell.dashMode
        }
    }

    Rectangle {
        objectName: "explorerAutoHideStrip"
        z: 10
        x: 0
        y: mainSplit.y
        width: 8
        height: mainSplit.height
        visible: App.autoHideProjectExplorer && shell.projectExplorerVisible && !shell.explorerHovered
        color: stripHover.hovered ? Theme.accent : Theme.border
        opacity: 0.6

        HoverHandler {
            id: stripHover
            onHoveredChanged: {
                if (hovered)
                    shell.explorerHovered = true
            }
        }
    }

    EcuStateBanners {
        z: 50
        anchors.top: parent.top
        anchors.topMargin: 70
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(Math.round(640 * Theme.uiScale), shell.width - 60)
    }

    ConnectionOverlay {
        z: 90
        anchors.fill: parent
    }

    // ---- windows and dialogs ----------------------------------------------

    // After the first frame the deferred windows and dialogs are made, a few
    // at a time between frames.
    Connections {
        target: shell.Window.window
        enabled: !shell.deferredMade
        function onFrameSwapped() {
            Qt.callLater(() => shell.deferredMade = true)
        }
    }

    ImportTuneDialog {
        id: importTuneDialog
    }
    DiscordExportDialog {
        id: discordExportDialog
    }
    DeferredLoader {
        id: consoleWindow
        made: shell.deferredMade
        sourceComponent: Component { ConsoleWindow {} }
    }
    DeferredLoader {
        id: pluginWindow
        made: shell.deferredMade
        sourceComponent: Component { PluginWindow {} }
    }
    PluginPanels {
        objectName: "floatingPluginPanels"
        parentWindow: shell.Window.window
    }
    DeferredLoader {
        id: luaEditorWindow
        made: shell.deferredMade
        sourceComponent: Component { LuaEditorWindow {} }
    }
    DeferredLoader {
        id: firmwareUpdateWindow
        made: shell.deferredMade
        sourceComponent: Component { FirmwareUpdateWindow {} }
    }
    DeferredLoader {
        id: packetSnifferWindow
        made: shell.deferredMade
        sourceComponent: Component { PacketSnifferWindow {} }
    }
    DeferredLoader {
        id: memoryAddressWindow
        made: shell.deferredMade
        sourceComponent: Component { MemoryAddressWindow {} }
    }
    DeferredLoader {
        id: tuningViewEditorWindow
        made: shell.deferredMade
        sourceComponent: Component { TuningViewEditorWindow {} }
    }
    DeferredLoader {
        id: tuneCompareWindow
        made: shell.deferredMade
        sourceComponent: Component { TuneCompareWindow {} }
    }
    DeferredLoader {
        id: logRecordingDialog
        made: shell.deferredMade
        sourceComponent: Component { LogRecordingDialog {} }
    }
    DeferredLoader {
        id: customChannelsDialog
        made: shell.deferredMade
        sourceComponent: Component {
            CustomChannelsDialog {
                onEditRequested: (originalName, draft) => shell.made(customChannelWizard).start(originalName, draft)
            }
        }
    }
    DeferredLoader {
        id: customChannelWizard
        made: shell.deferredMade
        sourceComponent: Component { CustomChannelWizard {} }
    }
    TuneDiffDialog {}
    // The two questions a save may ask are made the first time one is asked,
    // in the same step, and kept: they show at once, and a run that never
    // asks them neither makes nor takes them apart at Exit.
    Loader {
        anchors.fill: parent
        active: false
        readonly property bool asked: App.saveConflict.length > 0
        onAskedChanged: if (asked) active = true
        sourceComponent: Component {
            SaveConflictDialog {
                onSaveElsewhereRequested: exportMsqDialog.open()
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: false
        readonly property bool asked: App.unsavedAtClose.length > 0
        onAskedChanged: if (asked) active = true
        sourceComponent: Component {
            UnsavedAtCloseDialog {
                onSaveElsewhereRequested: unsavedElsewhereDialog.open()
            }
        }
    }
    DeferredLoader {
        id: shortcutDialog
        made: shell.deferredMade
        sourceComponent: Component { ShortcutDialog {} }
    }
    SignatureMismatchDialog {
        id: signatureDialog
        onBrowseRequested: replacementIniDialog.open()
    }
    ErrorDialog {
        id: errorDialog
    }
    DeferredLoader {
        id: aboutDialog
        made: shell.deferredMade
        sourceComponent: Component { AboutDialog {} }
    }

    EFileDialog {
        id: openProjectDialog
        objectName: "openProjectDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Velmora projects (*.vlproj)"), qsTr("All files (*)")]
        onAccepted: App.openProject(selectedFile.toString())
    }
    EFileDialog {
        id: importMsqDialog
        objectName: "importMsqDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Tune files (*.msq)"), qsTr("All files (*)")]
        onAccepted: importTuneDialog.openFor(selectedFile.toString())
    }
    EFileDialog {
        id: exportMsqDialog
        objectName: "exportMsqDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Tune files (*.msq)")]
        defaultSuffix: "msq"
        onChosen: file => App.exportMsqFile(file.toString())
    }
    EFileDialog {
        id: unsavedElsewhereDialog
        objectName: "unsavedElsewhereDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Tune files (*.msq)")]
        defaultSuffix: "msq"
        onChosen: file => App.answerUnsavedAtClose(0, file.toString())
    }
    EFileDialog {
        id: importSharedDialog
        objectName: "importSharedDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Shared projects (*.zip)"), qsTr("All files (*)")]
        onAccepted: App.importSharedProject(selectedFile.toString())
    }
    EFileDialog {
        id: replacementIniDialog
        objectName: "replacementIniDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("ECU definitions (*.ini)")]
        onAccepted: {
            App.definitionRecovery.cancel()
            signatureDialog.setPath(App.localFilePath(selectedFile.toString()))
        }
    }

    Component {
        id: navPopoutComp
        NavPopoutWindow {}
    }
    Component {
        id: settingsWindowComp
        SettingsWindow {}
    }
}
