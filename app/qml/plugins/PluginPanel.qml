import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "PluginNodeLogic.js" as Logic

// The frame of one open plug-in panel: its title and Close button, the
// panel's error, a notice while the plug-in is asked to close, and the
// scrollable tree of its root nodes. The workspace shows panels placed in
// the main window with it, PluginPanels those in windows of their own.
// The panel's texts are plain text.
//
// A big panel draws its first frame with the nodes of about a screenful
// made; the others are made after it, a few milliseconds' worth between
// frames, in the order they stand. built turns true once all are made.
Rectangle {
    id: frame

    required property var panel
    readonly property bool built: nodeBuilder.pending === 0

    objectName: "pluginPanel:" + panel.key
    color: Theme.appBackground

    // Escape from within the panel closes it, as Close does, unless a text
    // field has the focus.
    Keys.onEscapePressed: event => {
        const focus = frame.Window.activeFocusItem
        if (focus && focus.selectByMouse !== undefined)
            return
        event.accepted = true
        PluginUi.closePanel(frame.panel)
    }

    QtObject {
        id: nodeBuilder

        // Unscaled pixels of nodes made at once; the rest wait.
        readonly property real budget: Math.max(1200, Screen.height * 1.25) / Theme.uiScale
        property real used: 0
        property var queue: []
        property int pending: 0
        property string pendingFocus: ""

        // True when the slot waits and is built later through its build().
        function defer(slot, type) {
            if (used < budget && queue.length === 0) {
                used += Logic.nominalHeight(type)
                return false
            }
            queue.push(slot)
            pending = queue.length
            return true
        }
        function forget(slot) {
            const at = queue.indexOf(slot)
            if (at >= 0) {
                queue.splice(at, 1)
                pending = queue.length
            }
        }
        // Builds waiting slots for at most limit milliseconds; slots they
        // bring are built in the same turn while time remains.
        function work(limit) {
            const start = Date.now()
            while (queue.length > 0 && Date.now() - start < limit)
                queue.shift().build()
            pending = queue.length
        }
    }

    // Made after a frame, so the first frame does not wait for them.
    Timer {
        id: buildTimer

        interval: 16
        repeat: true
        running: false
        onTriggered: {
            nodeBuilder.work(8)
            if (nodeBuilder.pending === 0)
                stop()
        }
    }
    Connections {
        target: frame.Window.window
        enabled: nodeBuilder.pending > 0
        function onAfterAnimating() {
            if (!buildTimer.running)
                buildTimer.start()
        }
    }
    // A node asked to take the focus is made now, with all before it.
    Connections {
        target: frame.panel
        function onFocusRequested() {
            if (nodeBuilder.pending === 0)
                return
            nodeBuilder.pendingFocus = frame.panel.focusNode
            nodeBuilder.work(Number.POSITIVE_INFINITY)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padL
        spacing: Theme.padL

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padL

            Text {
                objectName: "pluginPanelTitle:" + frame.panel.key
                Layout.fillWidth: true
                text: frame.panel.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pixelSize: Theme.fontTitle
            }
            EButton {
                objectName: "pluginClose:" + frame.panel.key
                text: qsTr("Close")
                onClicked: PluginUi.closePanel(frame.panel)
            }
        }

        Text {
            objectName: "pluginPanelError:" + frame.panel.key
            Layout.fillWidth: true
            visible: text !== ""
            text: frame.panel.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.fontBase
        }

        Text {
            objectName: "pluginPanelClosing:" + frame.panel.key
            visible: frame.panel.closing
            text: qsTr("Waiting for plugin to close…")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }

        ScrollView {
            id: scroll

            // Scrolled to its foot, where a panel's own buttons usually
            // stand, the view stays there as the content grows: what a
            // button brings up above it (a notice of problems) shows where
            // the user is, and the button stays in sight.
            property bool atFoot: false

            objectName: "pluginPanelScroll:" + frame.panel.key
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            rightPadding: 12
            contentWidth: availableWidth

            Connections {
                target: scroll.contentItem
                function onContentYChanged() {
                    const flick = scroll.contentItem
                    scroll.atFoot = flick.contentHeight > flick.height + 0.5 && flick.atYEnd
                }
                function onContentHeightChanged() {
                    const flick = scroll.contentItem
                    if (scroll.atFoot && flick.contentHeight > flick.height)
                        flick.contentY = flick.contentHeight - flick.height
                }
            }

            ScrollBar.vertical: EScrollBar {
                objectName: "pluginPanelScrollbar:" + frame.panel.key
                parent: scroll
                x: scroll.width - width
                y: scroll.topPadding
                z: 1
                height: scroll.availableHeight
                interactive: true
            }

            // At least as tall as the view, so that a root with a list can
            // take the height the other roots leave.
            ColumnLayout {
                width: scroll.availableWidth
                height: Math.max(implicitHeight, scroll.availableHeight)
                spacing: Theme.padL

                LayoutRepeater {
                    model: frame.panel.roots

                    PluginNode {
                        required property var modelData

                        Layout.fillWidth: true
                        Layout.fillHeight: Logic.takesHeight(modelData)
                        node: modelData
                        panel: frame.panel
                        builder: nodeBuilder
                    }
                }
            }
        }
    }
}
