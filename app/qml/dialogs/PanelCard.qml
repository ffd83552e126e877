import QtQuick
import QtQuick.Layouts

// A panel nested in a dialog: a framed card with a gradient header holding
// another dialog panel. The title "." keeps the frame without a header; an
// empty title gives no frame at all. A disabled card dims its body only, so
// its title stays readable.
Rectangle {
    id: card

    property var itemData: ({})
    property Item panel: null

    readonly property string title: itemData && itemData.label !== undefined && panel ? panel.resolve(itemData.label) : ""
    readonly property bool framed: title !== ""
    readonly property bool hasHeader: framed && title !== "."
    readonly property bool itemEnabled: panel ? panel.isEnabled(itemData) : true
    readonly property bool parentEnabled: panel ? panel.panelEnabled : true
    readonly property real sideInset: framed ? Theme.padXs : 3
    readonly property bool stacked: !!panel && panel.layoutType !== "xaxis"
    readonly property real vInset: framed ? Theme.padXs : 0
    // The header's accents are darkened so that its text reads at 4.5:1.
    readonly property real headerShade: 1.3

    objectName: "dialogPanelCard"
    implicitWidth: (body.item ? body.item.implicitWidth : 0) + 2 * sideInset
    Layout.minimumWidth: (body.item ? body.item.Layout.minimumWidth : 0) + 2 * sideInset
    implicitHeight: (hasHeader ? header.height : 0) + (body.item ? body.item.implicitHeight : 0) + 2 * vInset
    color: hasHeader ? Theme.panelBackground : "transparent"
    border.width: framed ? 1 : 0
    border.color: Theme.borderLight
    radius: framed ? Theme.radius : 0
    clip: true

    Rectangle {
        id: header

        visible: card.hasHeader
        width: parent.width
        height: headerText.implicitHeight + 2 * Theme.padS
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.darker(Theme.accent, card.headerShade) }
            GradientStop { position: 1; color: Qt.darker(Theme.accentAlt, card.headerShade) }
        }

        Text {
            id: headerText

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Theme.pad
            anchors.rightMargin: Theme.pad
            anchors.verticalCenter: parent.verticalCenter
            text: card.title
            textFormat: Text.PlainText
            color: Theme.textOnAccent
            font.pixelSize: Theme.fontBase
            font.bold: true
            elide: Text.ElideRight
        }
    }

    // The nested panel is loaded by address: the panel's own file holds
    // this card through its slots.
    Loader {
        id: body

        x: card.sideInset
        y: (card.hasHeader ? header.height : 0) + card.vInset
        width: card.width - 2 * card.sideInset
        height: card.height - y - card.vInset
        opacity: !card.parentEnabled || card.itemEnabled ? 1 : Theme.disabledOpacity
        source: Qt.resolvedUrl("DialogPanel.qml")
        onLoaded: {
            item.showTitle = false
            item.fillMode = false
            item.panelEnabled = Qt.binding(() => card.parentEnabled && card.itemEnabled)
            item.stretch = Qt.binding(() => !!card.panel && card.panel.fills)
            item.enabledSource = Qt.binding(() => card.panel ? card.panel.enabledSource : null)
            item.node = Qt.binding(() => card.itemData)
            item.visibleWidth = Qt.binding(() => card.panel && card.panel.visibleWidth > 0
                                                 ? Math.max(1, card.panel.visibleWidth - 2 * card.sideInset) : 0)
            // Stacked in its panel, the nested panel's values stand in the
            // enclosing panel's value column.
            item.inheritedUnitsWidth = Qt.binding(() => card.stacked ? card.panel.unitsWidth : 0)
            item.inheritedEditorSpan = Qt.binding(() => card.stacked ? card.panel.editorSpan : 0)
            item.valueInset = Qt.binding(() => card.stacked ? card.panel.valueInset + card.sideInset : 0)
        }
    }
}
