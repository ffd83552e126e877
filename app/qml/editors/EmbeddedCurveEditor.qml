import QtQuick
import QtQuick.Layouts

// A curve of the definition edited inside a dialog, with an editor made and
// handed back like the embedded table's. A collapsed index card draws it
// compactly.
Item {
    id: embedded

    property var itemData: ({})
    property Item panel: null
    property bool compactPreview: false
    property var dynEditor: null

    // A size given by the definition is kept: it is the natural and the
    // minimum size in that direction. Without one the curve takes what the
    // region gives it.
    readonly property bool fixedWidth: !!itemData && itemData.width !== undefined
    readonly property bool fixedHeight: !!itemData && itemData.height !== undefined
    readonly property real naturalWidth: fixedWidth ? itemData.width * Theme.uiScale : 520
    readonly property real naturalHeight: fixedHeight ? itemData.height * Theme.uiScale : 420

    function ensureEditor() {
        if (!dynEditor && itemData && itemData.id)
            dynEditor = App.createCurveEditor(String(itemData.id))
    }

    objectName: "dialogCurve:" + (itemData && itemData.id ? itemData.id : "")
    implicitWidth: naturalWidth
    implicitHeight: naturalHeight
    Layout.minimumWidth: fixedWidth ? naturalWidth : 0
    Layout.minimumHeight: fixedHeight ? naturalHeight : 0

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
