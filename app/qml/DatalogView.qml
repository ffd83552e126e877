import QtQuick

// Stand-in page until the datalog viewer is built.
PlaceholderView {
    title: qsTr("Datalog")
    subtitle: qsTr("This page is not available yet.")
}
