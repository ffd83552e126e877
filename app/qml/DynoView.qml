import QtQuick

// Stand-in page until the dyno page is built.
PlaceholderView {
    title: qsTr("Dyno")
    subtitle: qsTr("This page is not available yet.")
}
