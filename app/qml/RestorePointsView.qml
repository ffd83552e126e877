import QtQuick

// Stand-in page until the restore points page is built.
PlaceholderView {
    // Asks for a preview of a restore point's tune.
    signal previewRequested(string filePath, string name)

    title: qsTr("Restore Points")
    subtitle: qsTr("This page is not available yet.")
}
