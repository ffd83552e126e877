import QtQuick
import QtQuick.Controls
import Velmora.App

// An error the application reports: its title in the error colour and its
// message as plain text.
EDialog {
    id: dialog

    property string heading
    property string message

    // Shows the error; a second one while the dialog is open replaces it.
    function show(title, text) {
        heading = title
        message = text
        open()
    }

    objectName: "errorDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Math.round(520 * Theme.uiScale), parent ? parent.width - 32 : 520)
    modal: true
    standardButtons: Dialog.Ok

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.error
        radius: Theme.radius
    }

    // The title wraps within the dialog's own width, which the header always
    // takes, and reaches the dialog through the holder's height: a new width
    // wraps it once before the dialog measures it, not while the dialog
    // takes its new height.
    header: Item {
        implicitHeight: titleText.implicitHeight

        Text {
            id: titleText
            objectName: "errorDialogTitle"
            width: dialog.width
            padding: Theme.padL
            text: dialog.heading
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.error
        }
    }

    contentItem: Text {
        objectName: "errorDialogMessage"
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBase
        color: Theme.textPrimary
    }
}
