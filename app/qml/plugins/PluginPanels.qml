import QtQuick
import QtQuick.Controls
import QtQuick.Window

// One top-level window for every open plug-in panel that is not placed in
// the main window's workspace (placement 2: a window; 4: a window modal for
// the main window). Windows are kept on a screen, save their geometry, and
// turn window closes and Escape into close requests; the panel goes only
// when the host drops it. Also asks the user about a plug-in's burn request.
Item {
    id: panels

    required property var parentWindow
    // Panel key → its window.
    property var windows: ({})

    function synchronize() {
        const live = {}
        for (const panel of PluginUi.panels) {
            if (panel.placement === 1)
                continue
            live[panel.key] = true
            if (windows[panel.key])
                continue
            const window = windowComp.createObject(panels, {panel: panel, transientParent: parentWindow})
            windows[panel.key] = window
            window.clamp()
            window.show()
            window.raise()
            window.requestActivate()
        }
        for (const key of Object.keys(windows)) {
            if (live[key])
                continue
            const window = windows[key]
            delete windows[key]
            window.hide()
            window.destroy()
        }
    }

    function followBurnRequest() {
        if (PluginTune.burnRequested)
            burnDialog.open()
        else
            burnDialog.close()
    }

    Component.onCompleted: synchronize()

    Connections {
        target: PluginUi
        function onPanelsChanged() {
            panels.synchronize()
        }
    }

    Connections {
        target: PluginTune
        ignoreUnknownSignals: true
        function onChanged() {
            panels.followBurnRequest()
        }
    }

    PluginDialog {
        id: burnDialog

        objectName: "pluginBurnDialog"
        parent: panels
        anchors.centerIn: undefined
        title: qsTr("Plugin requests Burn")
        width: 420 * Theme.uiScale
        acceptText: qsTr("Yes")
        rejectText: qsTr("No")
        onAccepted: PluginTune.confirmBurn(true)
        onRejected: PluginTune.confirmBurn(false)

        contentItem: Text {
            text: qsTr("Write the current tune to ECU flash?")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
        }
    }

    Component {
        id: windowComp

        Window {
            id: window

            required property var panel
            readonly property real desktopWidth: Screen.desktopAvailableWidth
            readonly property real desktopHeight: Screen.desktopAvailableHeight

            objectName: "pluginWindow:" + panel.key
            title: panel.title
            color: Theme.appBackground
            modality: panel.placement === 4 ? Qt.WindowModal : Qt.NonModal
            minimumWidth: Math.min(panel.geometry.minWidth, desktopWidth)
            minimumHeight: Math.min(panel.geometry.minHeight, desktopHeight)
            width: Math.max(minimumWidth, Math.min(panel.geometry.width, desktopWidth))
            height: Math.max(minimumHeight, Math.min(panel.geometry.height, desktopHeight))

            // Puts the window on the screen that holds its desired position,
            // no larger than that screen.
            function clamp() {
                const g = panel.geometry
                const wantX = g.x !== undefined ? g.x : panels.parentWindow.x + 40
                const wantY = g.y !== undefined ? g.y : panels.parentWindow.y + 40
                const screens = Qt.application.screens
                let screen = screens[0]
                for (let i = 0; i < screens.length; ++i) {
                    const s = screens[i]
                    if (wantX >= s.virtualX && wantX < s.virtualX + s.width && wantY >= s.virtualY
                            && wantY < s.virtualY + s.height) {
                        screen = s
                        break
                    }
                }
                width = Math.min(width, screen.width)
                height = Math.min(height, screen.height - 48)
                x = Math.max(screen.virtualX, Math.min(wantX, screen.virtualX + screen.width - width))
                y = Math.max(screen.virtualY, Math.min(wantY, screen.virtualY + screen.height - height - 40))
            }

            onXChanged: geometryTimer.restart()
            onYChanged: geometryTimer.restart()
            onWidthChanged: geometryTimer.restart()
            onHeightChanged: geometryTimer.restart()
            onScreenChanged: Qt.callLater(clamp)
            onActiveChanged: {
                if (active && panel.focusNode !== "")
                    PluginUi.rememberFocus(panel, panel.focusNode)
            }
            onClosing: close => {
                close.accepted = false
                PluginUi.closePanel(panel)
            }

            Connections {
                target: Qt.application
                function onScreensChanged() {
                    window.clamp()
                }
            }
            Connections {
                target: window.panel
                function onFocusRequested() {
                    window.show()
                    window.raise()
                    window.requestActivate()
                }
            }

            Timer {
                id: geometryTimer

                interval: 150
                onTriggered: {
                    if (window.visible)
                        PluginUi.saveGeometry(window.panel, {x: window.x, y: window.y, width: window.width,
                                                             height: window.height})
                }
            }

            Shortcut {
                sequence: "Escape"
                enabled: !(window.activeFocusItem && window.activeFocusItem.selectByMouse !== undefined)
                onActivated: PluginUi.closePanel(window.panel)
            }

            PluginPanel {
                anchors.fill: parent
                panel: window.panel
            }
        }
    }
}
