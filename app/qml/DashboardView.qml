import QtQuick

// Stand-in page until the dashboard is built.
PlaceholderView {
    objectName: "dashboardView"

    // Widgets only, for dash mode.
    property bool dashMode: false

    title: dashMode ? qsTr("Dash") : qsTr("Tuning")
    subtitle: qsTr("This page is not available yet.")
}
