import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The project's custom (math) channels: a list with Add, Edit and Delete.
// Adding and editing go to the wizard through `editRequested`; every check
// and every change goes through the application controller.
Basic.Popup {
    id: dialog

    property var channels: []
    property string selectedName: ""
    property string errorText: ""

    signal editRequested(string originalName, var draft)

    function channelNamed(name) {
        for (let i = 0; i < channels.length; ++i) {
            if (channels[i].name === name)
                return channels[i]
        }
        return null
    }
    function refresh() {
        channels = App.customChannels()
        if (!channelNamed(selectedName))
            selectedName = channels.length > 0 ? String(channels[0].name) : ""
    }
    function removeSelected() {
        const r = App.removeCustomChannel(selectedName)
        errorText = r.ok === true ? "" : String(r.error)
        if (r.ok === true)
            refresh()
    }

    objectName: "customChannelsDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(Math.round(820 * Theme.uiScale), parent.width - 32) : 820
    height: parent ? Math.min(540, parent.height - 32) : 540
    modal: true
    focus: true
    padding: Theme.padL
    onOpened: {
        errorText = ""
        refresh()
    }

    Connections {
        target: App
        function onProjectChanged() {
            if (!App.hasProject)
                dialog.close()
            else if (dialog.visible)
                dialog.refresh()
        }
    }

    background: Rectangle {
        color: Theme.panelBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        Text {
            text: qsTr("Custom Channel Editor")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
        Text {
            text: qsTr("Computed channels saved with this project")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        ListView {
            id: list
            objectName: "customChannelList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.padXs
            model: dialog.channels
            highlightFollowsCurrentItem: false
            ScrollBar.vertical: EScrollBar { }

            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool selected: modelData.name === dialog.selectedName
                objectName: "customChannelRow:" + modelData.name
                width: list.width
                height: 60
                radius: Theme.radius
                color: selected ? Theme.cardBackground : Theme.surfaceBackground
                border.width: 1
                border.color: selected ? Theme.accent : Theme.border

                Column {
                    anchors.fill: parent
                    anchors.margins: Theme.padS
                    spacing: 4
                    Text {
                        width: parent.width
                        text: String(row.modelData.name)
                              + (row.modelData.units ? "  (" + row.modelData.units + ")" : "")
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.bold: true
                        font.pixelSize: Theme.fontBase
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: row.modelData.expression ? String(row.modelData.expression) : ""
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.selectedName = row.modelData.name
                    onDoubleClicked: dialog.editRequested(row.modelData.name, row.modelData)
                }
            }

            Text {
                anchors.centerIn: parent
                visible: dialog.channels.length === 0
                text: qsTr("No custom channels yet. Choose Add to create one.")
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.fontBase
            }
        }
        Text {
            objectName: "customChannelsError"
            visible: dialog.errorText !== ""
            Layout.fillWidth: true
            text: dialog.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            EButton {
                objectName: "customChannelAdd"
                text: qsTr("Add…")
                accent: true
                onClicked: dialog.editRequested("", App.customChannelDefaults())
            }
            EButton {
                objectName: "customChannelEdit"
                text: qsTr("Edit…")
                enabled: dialog.selectedName !== ""
                onClicked: dialog.editRequested(dialog.selectedName, dialog.channelNamed(dialog.selectedName))
            }
            EButton {
                objectName: "customChannelDelete"
                text: qsTr("Delete")
                enabled: dialog.selectedName !== ""
                onClicked: dialog.removeSelected()
            }
            Item { Layout.fillWidth: true }
            EButton {
                objectName: "customChannelClose"
                text: qsTr("Close")
                onClicked: dialog.close()
            }
        }
    }
}
