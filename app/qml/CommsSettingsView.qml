import QtQuick

// Stand-in page until the communication settings page is built.
PlaceholderView {
    title: qsTr("Communication Settings")
    subtitle: qsTr("This page is not available yet.")
}
