import QtQuick
import QtQuick.Layouts
import Velmora.App

// Switches between the tuning workspace and the plug-in panels that take
// the main area. Shown while at least one such panel is open.
Rectangle {
    id: bar

    readonly property var workspacePanels: PluginUi.panels.filter(panel => panel.placement === 1)

    visible: workspacePanels.length > 0
    color: Theme.panelBackground
    implicitHeight: row.implicitHeight + 2 * Theme.padS

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: Theme.pad
        anchors.rightMargin: Theme.pad
        spacing: Theme.pad

        EButton {
            objectName: "tuningWorkspaceTab"
            text: qsTr("Tuning workspace")
            onClicked: PluginUi.activeWorkspace = ""
        }

        LayoutRepeater {
            model: bar.workspacePanels
            delegate: EButton {
                required property var modelData
                objectName: "pluginTab:" + modelData.key
                text: modelData.title
                onClicked: PluginUi.focusPanel(modelData)
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }
}
