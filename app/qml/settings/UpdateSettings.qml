import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The update panel of the preferences: the installed version, the feed, the
// two automatic switches and the actions, enabled as Updates allows them.
// Everything else is the update controller's.
ColumnLayout {
    spacing: Theme.pad

    Text {
        text: "Installed version: " + Updates.version
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
    }
    Text {
        text: "Update feed"
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
    }
    ETextField {
        objectName: "updateFeed"
        Layout.fillWidth: true
        placeholderText: "No production feed configured"
        text: Updates.feed
        enabled: !Updates.busy
        onEditingFinished: Updates.feed = text
    }
    ECheckBox {
        objectName: "automaticUpdateInstall"
        text: "Download updates automatically and notify me"
        checked: Updates.autoInstall
        onToggled: Updates.autoInstall = checked
    }
    ECheckBox {
        objectName: "automaticUpdateCheck"
        text: "Check for updates when Velmora starts"
        checked: Updates.autoCheck
        onToggled: Updates.autoCheck = checked
    }
    Text {
        Layout.fillWidth: true
        text: "When an update is available, choose Update now to install and restart, or Update when I close Velmora to install on exit without reopening. Updates wait until your tune is saved, the ECU is disconnected and active operations are finished."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }
    Flow {
        Layout.fillWidth: true
        spacing: Theme.padS

        EButton {
            objectName: "checkUpdates"
            text: "Check now"
            enabled: !Updates.busy && !Updates.installRequested && Updates.installed && Updates.feed !== ""
            onClicked: Updates.check()
        }
        EButton {
            objectName: "downloadUpdate"
            text: "Download update"
            enabled: !Updates.busy && Updates.available && !Updates.downloaded
            onClicked: Updates.download()
        }
        EButton {
            objectName: "installUpdate"
            text: "Update now"
            enabled: Updates.available
            onClicked: Updates.install()
        }
        EButton {
            text: "Update when I close Velmora"
            enabled: Updates.available && !Updates.installOnClose
            onClicked: Updates.scheduleOnClose()
        }
        EButton {
            text: "Cancel scheduled update"
            visible: Updates.installRequested
            onClicked: Updates.dismissNotification()
        }
    }
    Basic.BusyIndicator {
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        running: Updates.busy
        visible: Updates.busy
    }
    Text {
        Layout.fillWidth: true
        text: Updates.status
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }
    Item {
        Layout.fillHeight: true
    }
}
