import QtQuick

// Stand-in page until the AutoTune page is built.
PlaceholderView {
    title: qsTr("AutoTune")
    subtitle: qsTr("This page is not available yet.")
}
