import QtQuick
import QtQuick.Layouts

// A table of the definition edited inside a dialog. The editor is made by
// the application once the item names a table and handed back when this
// component goes away; the application owns it.
Item {
    id: embedded

    property var itemData: ({})
    property var dynEditor: null

    readonly property real naturalWidth: viewLoader.item ? viewLoader.item.preferredWidth : 520
    readonly property real naturalHeight: viewLoader.item ? viewLoader.item.preferredHeight : 480

    function ensureEditor() {
        if (!dynEditor && itemData && itemData.id)
            dynEditor = App.createTableEditor(String(itemData.id))
    }

    objectName: "dialogTable:" + (itemData && itemData.id ? itemData.id : "")
    implicitWidth: naturalWidth
    implicitHeight: naturalHeight
    // A region may squeeze the table to half its natural size, no further.
    Layout.minimumWidth: naturalWidth / 2
    Layout.minimumHeight: naturalHeight / 2

    onItemDataChanged: ensureEditor()
    Component.onCompleted: ensureEditor()
    Component.onDestruction: {
        App.releaseEditor(dynEditor)
        dynEditor = null
    }

    Loader {
        id: viewLoader

        anchors.fill: parent
        active: !!embedded.dynEditor
        sourceComponent: TableEditorView {
            editor: embedded.dynEditor
            show3D: !!embedded.itemData && embedded.itemData.show3D === true
            roomFollowsWindow: false
        }
    }
}
