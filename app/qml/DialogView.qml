import QtQuick

// Stand-in page until the dialog views are built: it names the dialog it was
// asked to show.
PlaceholderView {
    objectName: "dialogView"

    property string dialogId
    property string dialogTitle
    // The dialog's natural size, which a pop-out window fits.
    readonly property real preferredWidth: 560
    readonly property real preferredHeight: 420

    title: dialogTitle !== "" ? dialogTitle : dialogId
    subtitle: qsTr("Dialogs are not available yet.")
}
