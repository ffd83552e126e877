import QtQuick

// Stand-in page until the new-project wizard is built.
PlaceholderView {
    title: qsTr("New Project")
    subtitle: qsTr("This page is not available yet.")
}
