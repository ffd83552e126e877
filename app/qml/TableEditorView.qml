import QtQuick

// Stand-in page until the table editor view is built: it names the table of
// its editor.
PlaceholderView {
    objectName: "tableEditorView"

    property var editor: App.tableEditor
    // The size at which a pop-out window first fits the view.
    readonly property real preferredWidth: 760
    readonly property real preferredHeight: 520

    title: qsTr("Table")
    subtitle: qsTr("The table editor is not available yet.")
}
