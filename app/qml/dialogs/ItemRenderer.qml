import QtQuick
import QtQuick.Layouts
import "DialogMath.js" as DialogMath

// The slot of one dialog item: loads the component for the item's kind and
// binds the item to it. The slot is disabled with its item, so nothing in it
// takes input then. Components are loaded by file, so a dialog of many rows
// shares one compiled component per kind.
Loader {
    id: slot

    required property var modelData
    property Item panel: null
    property bool compactPreview: false

    readonly property string kind: modelData && modelData.kind !== undefined ? String(modelData.kind) : ""
    readonly property bool flexible: !!panel && panel.fills && DialogMath.isFlexible(modelData)
    // A table, curve or graph: it grows with its host but never past the
    // visible page of a dialog that scrolls sideways.
    readonly property bool growing: DialogMath.isFlexible(modelData) && kind !== "panel"
    readonly property real naturalHeight: item ? item.implicitHeight : 0
    // The least size the component itself accepts (embedded editors declare
    // one); the region's own rule never squeezes the slot below it.
    readonly property real componentMinimumWidth: item ? Math.max(0, item.Layout.minimumWidth) : 0
    readonly property real componentMinimumHeight: item ? Math.max(0, item.Layout.minimumHeight) : 0

    enabled: panel ? panel.isEnabled(modelData) : !(modelData && modelData.enabled === false)
    source: DialogMath.componentFile(modelData)

    Layout.fillWidth: true
    Layout.alignment: Qt.AlignTop
    Layout.fillHeight: flexible
    Layout.preferredHeight: naturalHeight
    Layout.minimumWidth: componentMinimumWidth
    Layout.maximumWidth: growing && panel && panel.visibleWidth > 0 ? Math.max(componentMinimumWidth, panel.visibleWidth)
                                                                     : Number.POSITIVE_INFINITY
    Layout.minimumHeight: Math.max(componentMinimumHeight,
                                   panel && panel.fillMode && flexible && kind !== "panel" ? Math.min(220, naturalHeight)
                                                                                          : naturalHeight)
    Layout.maximumHeight: flexible ? Number.POSITIVE_INFINITY : naturalHeight

    onLoaded: {
        if ("panel" in item)
            item.panel = Qt.binding(() => slot.panel)
        if ("itemData" in item)
            item.itemData = Qt.binding(() => slot.modelData)
        if ("compactPreview" in item)
            item.compactPreview = Qt.binding(() => slot.compactPreview)
    }
}
