import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// A small modal question of the dashboard view: a wrapped message, "Cancel"
// and an accented confirm button, centred in the parent.
Basic.Popup {
    id: dialog

    property string message
    property string confirmText
    property string cancelName
    property string confirmName

    signal confirmed()

    modal: true
    width: 380
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 0

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        border.width: 1
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            Layout.fillWidth: true
            padding: Theme.pad
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.pad
            spacing: Theme.pad

            Item { Layout.fillWidth: true }
            EButton {
                objectName: dialog.cancelName
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            EButton {
                objectName: dialog.confirmName
                text: dialog.confirmText
                accent: true
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }
            }
        }
    }
}
