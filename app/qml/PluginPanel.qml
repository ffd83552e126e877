import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The frame of one open plug-in panel: its title and Close button, the
// panel's error, a notice while the plug-in is asked to close, and the
// scrollable tree of its root nodes. The workspace shows panels placed in
// the main window with it, PluginPanels those in windows of their own.
// The panel's texts are plain text.
Rectangle {
    id: frame

    required property var panel

    objectName: "pluginPanel:" + panel.key
    color: Theme.appBackground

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

            objectName: "pluginPanelScroll:" + frame.panel.key
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            rightPadding: 12
            contentWidth: availableWidth

            ScrollBar.vertical: EScrollBar {
                objectName: "pluginPanelScrollbar:" + frame.panel.key
                parent: scroll
                x: scroll.width - width
                y: scroll.topPadding
                z: 1
                height: scroll.availableHeight
                interactive: true
            }

            ColumnLayout {
                width: scroll.availableWidth
                spacing: Theme.padL

                Repeater {
                    model: frame.panel.roots

                    PluginNode {
                        required property var modelData

                        Layout.fillWidth: true
                        node: modelData
                        panel: frame.panel
                    }
                }
            }
        }
    }
}
