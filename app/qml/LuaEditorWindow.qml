import QtQuick

// Stand-in until the Lua editor is built.
StandInWindow {
    objectName: "luaEditorWindow"
    title: qsTr("Lua Editor")

    // Closing only hides the editor, which keeps its script.
    onClosing: close => {
        close.accepted = false
        hide()
    }
}
