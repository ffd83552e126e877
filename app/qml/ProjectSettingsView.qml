import QtQuick

// Stand-in page until the project settings page is built.
PlaceholderView {
    title: qsTr("Project Settings")
    subtitle: qsTr("This page is not available yet.")
}
