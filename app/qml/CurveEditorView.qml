import QtQuick

// Stand-in page until the curve editor view is built.
PlaceholderView {
    objectName: "curveEditorView"

    property var editor: App.curveEditor

    implicitWidth: 760
    implicitHeight: 520
    title: qsTr("Curve")
    subtitle: qsTr("The curve editor is not available yet.")
}
