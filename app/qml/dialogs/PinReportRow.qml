import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "DialogMath.js" as DialogMath

// One read-only bit field: its label and a disabled drop-down that holds
// only the current option, so no row ever loads the whole catalogue.
Rectangle {
    id: row

    property var itemData: ({})
    property int valueRevision: 0

    readonly property string fieldName: itemData && itemData.fieldName !== undefined ? String(itemData.fieldName) : ""
    readonly property var info: describe(valueRevision, fieldName)
    readonly property var options: info.isBits === true && Array.isArray(info.options) ? info.options : []

    function describe(revision, name) {
        return App.tuneFieldInfo(name, true)
    }

    objectName: "dialogField"
    color: Theme.cardBackground
    radius: 2
    opacity: itemData && itemData.enabled === false ? Theme.disabledOpacity : 1
    implicitHeight: layout.implicitHeight + 2 * Theme.padXs
    implicitWidth: layout.implicitWidth + 2 * Theme.pad

    Connections {
        target: App
        function onProjectChanged() {
            row.valueRevision += 1
        }
    }

    RowLayout {
        id: layout

        anchors.fill: parent
        anchors.leftMargin: Theme.pad
        anchors.rightMargin: Theme.pad
        spacing: Theme.pad

        Text {
            readonly property string label: row.itemData && row.itemData.label
                                             ? DialogMath.resolveText(App, row.itemData.label,
                                                                      DialogMath.needsDisplay(row.itemData.label)
                                                                      ? App.displayRevision : 0) : ""
            readonly property string tip: row.itemData && row.itemData.tooltip ? String(row.itemData.tooltip) : ""

            Layout.fillWidth: true
            text: label !== "" ? label : row.fieldName
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            elide: Text.ElideRight

            HoverHandler {
                id: labelHover
            }
            Basic.ToolTip.visible: labelHover.hovered && tip !== ""
            Basic.ToolTip.text: tip
        }
        EComboBox {
            objectName: "dialogCombo:" + row.fieldName
            Layout.preferredWidth: Math.round(170 * Theme.uiScale)
            enabled: false
            textRole: "label"
            model: row.options
            currentIndex: row.options.length > 0 ? 0 : -1
        }
    }
}
