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
        consoleWindow.close()
        packetSnifferWindow.close()
        memoryAddressWindow.close()
        tuningViewEditorWindow.close()
        tuneCompareWindow.close()
        luaEditorWindow.hide()
        const open = popoutWindows
        popoutWindows = []
        for (const win of open)
            win.close()
    }

    function openSettingsWindow() {
        if (!settingsWindow)
            settingsWindow = settingsWindowComp.createObject(shell)
        settingsWindow.show()
        settingsWindow.raise()
    }

    function runUiCommand(command) {
        switch (command) {
        case "exit": Window.window.close(); break
        case "plugins": openWindow(pluginWindow); break
        case "console": openWindow(consoleWindow); break
        case "lua-editor":
            App.luaEditor.open()
            openWindow(luaEditorWindow)
            break
        case "firmware-update": openWindow(firmwareUpdateWindow); break
        case "compare-tunes": openWindow(tuneCompareWindow); break
        case "tuning-view-editor": openWindow(tuningViewEditorWindow); break
        case "memory-address-report": openWindow(memoryAddressWindow); break
        case "packet-sniffer": openWindow(packetSnifferWindow); break
        case "start-logging": logRecordingDialog.startFor([]); break
        case "open-project": openProjectDialog.open(); break
        case "import-msq": importMsqDialog.open(); break
        case "export-msq": exportMsqDialog.open(); break
        case "export-discord": discordExportDialog.start(); break
        case "import-shared-project": importSharedDialog.open(); break
        case "app-settings": openSettingsWindow(); break
        case "about": aboutDialog.open(); break
        case "math-channels": customChannelsDialog.open(); break
        case "math-wizard": customChannelWizard.start("", App.customChannelDefaults()); break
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
        enabled: App.hasProject && !shortcutDialog.visible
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppMenuBar {
            Layout.fillWidth: true
            visible: !shell.dashMode
            onShortcutRequested: (entryKey, label) => shortcutDialog.openFor(entryKey, label)
        }

        MainToolBar {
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

                SplitView.preferredWidth: App.explorerPaneWidth
                SplitView.minimumWidth: 150
                SplitView.maximumWidth: 420
                visible: shell.projectExplorerVisible && (!App.autoHideProjectExplorer || shell.explorerHovered)
                onShortcutRequested: (entryKey, label) => shortcutDialog.openFor(entryKey, label)

                onWidthChanged: {
                    if (visible && width > 0)
                        App.explorerPaneWidth = width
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
        width: Math.min(640, shell.width - 60)
    }

    ConnectionOverlay {
        z: 90
        anchors.fill: parent
    }

    // ---- windows and dialogs ----------------------------------------------

    ImportTuneDialog {
        id: importTuneDialog
    }
    DiscordExportDialog {
        id: discordExportDialog
    }
    ConsoleWindow {
        id: consoleWindow
    }
    PluginWindow {
        id: pluginWindow
    }
    PluginPanels {
        objectName: "floatingPluginPanels"
        parentWindow: shell.Window.window
    }
    LuaEditorWindow {
        id: luaEditorWindow
    }
    FirmwareUpdateWindow {
        id: firmwareUpdateWindow
    }
    PacketSnifferWindow {
        id: packetSnifferWindow
    }
    MemoryAddressWindow {
        id: memoryAddressWindow
    }
    TuningViewEditorWindow {
        id: tuningViewEditorWindow
    }
    TuneCompareWindow {
        id: tuneCompareWindow
    }
    LogRecordingDialog {
        id: logRecordingDialog
    }
    CustomChannelsDialog {
        id: customChannelsDialog
        onEditRequested: (originalName, draft) => customChannelWizard.start(originalName, draft)
    }
    CustomChannelWizard {
        id: customChannelWizard
    }
    TuneDiffDialog {}
    ShortcutDialog {
        id: shortcutDialog
    }
    SignatureMismatchDialog {
        id: signatureDialog
        onBrowseRequested: replacementIniDialog.open()
    }
    ErrorDialog {
        id: errorDialog
    }
    AboutDialog {
        id: aboutDialog
    }

    FileDialog {
        id: openProjectDialog
        objectName: "openProjectDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Velmora projects (*.vlproj)"), qsTr("All files (*)")]
        onAccepted: App.openProject(selectedFile.toString())
    }
    FileDialog {
        id: importMsqDialog
        objectName: "importMsqDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Tune files (*.msq)"), qsTr("All files (*)")]
        onAccepted: importTuneDialog.openFor(selectedFile.toString())
    }
    FileDialog {
        id: exportMsqDialog
        objectName: "exportMsqDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Tune files (*.msq)")]
        defaultSuffix: "msq"
        onAccepted: App.exportMsqFile(selectedFile.toString())
    }
    FileDialog {
        id: importSharedDialog
        objectName: "importSharedDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Shared projects (*.zip)"), qsTr("All files (*)")]
        onAccepted: App.importSharedProject(selectedFile.toString())
    }
    FileDialog {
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
