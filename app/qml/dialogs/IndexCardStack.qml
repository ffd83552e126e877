import QtQuick
import QtQuick.Layouts
import "DialogMath.js" as DialogMath

// The index-card layout: every item is a card, stacked at full width, one
// expanded and the others a share high as previews. The focused card is
// kept in the project under the dialog's name, so a dialog reopens with the
// same card expanded.
Item {
    id: stack

    property Item panel: null
    property int focusIndex: -1
    readonly property real gap: 1
    readonly property var items: panel ? panel.bodyItems : []
    readonly property string focusKey: (panel && panel.node && panel.node.name ? panel.node.name : "")
                                       + "_indexCardFocusListener"
    readonly property var geometry: DialogMath.indexCardGeometry(items.length, height, gap, focusIndex)
    readonly property int expandedIndex: geometry.expanded

    function focusCard(index) {
        if (index === focusIndex)
            return
        focusIndex = index
        App.setProjectValue(focusKey, String(index))
    }
    function readFocus() {
        focusIndex = DialogMath.focusFromText(App.projectValue(focusKey))
    }
    function naturalHeights() {
        const heights = []
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i)
            heights.push(card ? card.naturalHeight : 0)
        }
        return heights
    }
    function naturalWidth() {
        let w = 0
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i)
            w = Math.max(w, card ? card.naturalWidth : 0)
        }
        return w
    }

    objectName: "indexCards"
    implicitWidth: cards.count >= 0 ? naturalWidth() : 0
    implicitHeight: cards.count >= 0 ? DialogMath.indexCardNaturalHeight(naturalHeights(), expandedIndex, gap) : 0
    Layout.fillWidth: true
    Layout.fillHeight: !!panel && panel.fills

    onFocusKeyChanged: readFocus()
    Component.onCompleted: readFocus()

    Repeater {
        id: cards

        model: stack.items
        delegate: FocusScope {
            id: card

            required property var modelData
            required property int index
            readonly property bool expanded: index === stack.expandedIndex
            readonly property real naturalHeight: renderer.naturalHeight
            readonly property real naturalWidth: renderer.item ? renderer.item.implicitWidth : 0

            objectName: "dialogIndexCard:" + DialogMath.itemKey(modelData, index)
            x: 0
            y: stack.geometry.y[index] !== undefined ? stack.geometry.y[index] : 0
            width: stack.width
            height: stack.geometry.height[index] !== undefined ? stack.geometry.height[index] : 0
            clip: true
            onActiveFocusChanged: {
                if (activeFocus)
                    stack.focusCard(index)
            }

            ItemRenderer {
                id: renderer

                anchors.fill: parent
                modelData: card.modelData
                panel: stack.panel
                compactPreview: !card.expanded
            }

            // Sees the press before the controls below and lets it go on to them.
            Item {
                anchors.fill: parent
                z: 10
                PointHandler {
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onActiveChanged: {
                        if (active && !card.expanded)
                            stack.focusCard(card.index)
                    }
                }
            }
        }
    }
}
