import QtQuick

// Stand-in page until the notes page is built.
PlaceholderView {
    title: qsTr("Notes")
    subtitle: qsTr("This page is not available yet.")
}
