import QtQuick
import QtQuick.Controls

// A dialog of a subsystem that is not there yet: a modal card in the middle
// of the window that names itself and closes again.
Dialog {
    id: standIn

    property string heading
    property string subtitle: qsTr("This dialog is not available yet.")

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    height: 260
    modal: true
    standardButtons: Dialog.Close

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: PlaceholderView {
        color: "transparent"
        title: standIn.heading
        subtitle: standIn.subtitle
    }
}
