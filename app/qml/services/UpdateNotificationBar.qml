import QtQuick
import QtQuick.Layouts
import Velmora.App

// The notice of an available or scheduled program update at the top of the
// window, with its three choices.
Rectangle {
    objectName: "updateNotification"
    visible: Updates.notificationVisible
    color: Theme.surfaceBackground
    implicitHeight: content.implicitHeight + 24

    ColumnLayout {
        id: content

        x: 24
        y: 12
        width: parent.width - 48
        spacing: 8

        Text {
            font.pixelSize: Theme.fontBase
            Layout.fillWidth: true
            text: Updates.installOnClose ? qsTr("Update scheduled") : qsTr("An Velmora update is available")
            textFormat: Text.PlainText
            font.bold: true
            color: Theme.textPrimary
        }

        Text {
            font.pixelSize: Theme.fontBase
            objectName: "updateNotificationBody"
            Layout.fillWidth: true
            text: Updates.installRequested
                  ? Updates.status
                  : qsTr("Velmora ") + Updates.targetVersion
                    + qsTr(" is available. Update now and restart, or install when you close the app. Save your tune and disconnect the ECU before updating.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8

            EButton {
                objectName: "updateNowNotification"
                accent: true
                text: qsTr("Update now")
                onClicked: Updates.install()
            }
            EButton {
                objectName: "updateOnCloseNotification"
                enabled: !Updates.installOnClose
                text: qsTr("Update when I close Velmora")
                onClicked: Updates.scheduleOnClose()
            }
            EButton {
                objectName: "dismissUpdateNotification"
                text: Updates.installRequested ? qsTr("Cancel scheduled update") : qsTr("Remind me next time")
                onClicked: Updates.dismissNotification()
            }
        }
    }
}
