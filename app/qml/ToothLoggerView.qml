import QtQuick

// Stand-in page until the high-speed logger page is built.
PlaceholderView {
    title: qsTr("High Speed Loggers")
    subtitle: qsTr("This page is not available yet.")
}
