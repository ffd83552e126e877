import QtQuick
import QtQuick.Window

// A tool window of a subsystem that is not there yet. It is shown, raised,
// activated and closed like the window it stands for and names itself.
Window {
    id: standIn

    property string subtitle: qsTr("This window is not available yet.")

    width: 720
    height: 480
    color: Theme.appBackground

    PlaceholderView {
        anchors.fill: parent
        title: standIn.title
        subtitle: standIn.subtitle
    }
}
