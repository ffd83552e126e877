import QtQuick

// A curve of the definition edited inside a dialog, with an editor made and
// handed back like the embedded table's. A collapsed index card draws it
// compactly.
Item {
    id: embedded

    property var itemData: ({})
    property Item panel: null
    property bool compactPreview: false
    property var dynEditor: null

    readonly property bool sized: !!itemData && itemData.width !== undefined
    readonly property real naturalWidth: sized ? itemData.width * Theme.uiScale : 520
    readonly property real naturalHeight: !!itemData && itemData.height !== undefined ? itemData.height * Theme.uiScale : 420

    function ensureEditor() {
        if (!dynEditor && itemData && itemData.id)
            dynEditor = App.createCurveEditor(String(itemData.id))
    }

    objectName: "dialogCurve:" + (itemData && itemData.id ? itemData.id : "")
    implicitWidth: naturalWidth
    implicitHeight: naturalHeight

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
        sourceComponent: CurveEditorView {
            editor: embedded.dynEditor
            compact: embedded.compactPreview
            Component.onCompleted: inlineLayout = !(embedded.panel && embedded.panel.layoutType === "indexcard")
                                                  && !(embedded.itemData && embedded.itemData.gauge)
        }
    }
}
