import QtQuick

// Stand-in until the plug-in views are built: names the panel it shows.
PlaceholderView {
    property var panel

    title: panel ? panel.title : ""
    subtitle: qsTr("Plug-in panels are not available yet.")
}
