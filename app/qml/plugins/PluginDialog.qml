import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The modal question of the plug-in views: a title, the caller's content
// and two buttons, named after the dialog ("<objectName>Ok" and
// "<objectName>Cancel"). Centred in the window.
Basic.Dialog {
    id: dialog

    property string acceptText: qsTr("OK")
    property string rejectText: qsTr("Cancel")

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: Theme.padL

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    // The title wraps within the dialog's width. Its height reaches the
    // dialog through the holder's own property, so that a new width (the
    // interface size changed) wraps the title once before the dialog
    // measures it, instead of during the measure. The wrap width is the
    // dialog's own, which the header always takes: the holder's width is
    // only laid out once the dialog takes its new height, and a title that
    // wrapped then would change the height while it is being set.
    header: Item {
        implicitHeight: titleText.implicitHeight

        Text {
            id: titleText
            width: dialog.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            topPadding: Theme.padL
            leftPadding: Theme.padL
            rightPadding: Theme.padL
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
    }

    footer: RowLayout {
        spacing: Theme.pad

        Item {
            Layout.fillWidth: true
        }
        EButton {
            objectName: dialog.objectName + "Cancel"
            Layout.bottomMargin: Theme.padL
            text: dialog.rejectText
            onClicked: dialog.reject()
        }
        EButton {
            objectName: dialog.objectName + "Ok"
            Layout.bottomMargin: Theme.padL
            Layout.rightMargin: Theme.padL
            text: dialog.acceptText
            accent: true
            onClicked: dialog.accept()
        }
    }
}
