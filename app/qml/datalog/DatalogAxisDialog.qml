import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "DatalogViewLogic.js" as Logic

// Edits how one channel slot of one datalog graph takes its vertical range
// (the definition's gauge, the visible data or fixed limits) and its value
// grid. The controller checks and stores the options; a refusal keeps the
// dialog open with the controller's message.
Basic.Popup {
    id: dialog

    property int graph: 0
    property int slot: 0

    objectName: "datalogAxisDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.round(370 * Theme.uiScale)
    modal: true
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    padding: Theme.padL

    function openFor(g, s) {
        graph = g
        slot = s
        const fields = Logic.axisFields(App.datalog.axisOptions(g, s))
        mode.currentIndex = fields.mode
        minField.text = fields.min
        maxField.text = fields.max
        gridField.text = fields.grid
        open()
    }
    function apply() {
        const options = Logic.axisOptions(mode.currentIndex, minField.text, maxField.text, gridField.text)
        if (App.datalog.setAxisOptions(graph, slot, options))
            close()
    }

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        Text {
            text: Logic.axisTitle(dialog.graph, dialog.slot)
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
            font.bold: true
        }
        EComboBox {
            id: mode
            objectName: "datalogAxisMode"
            Layout.fillWidth: true
            model: Logic.axisModes
        }
        RowLayout {
            visible: mode.currentIndex === 2
            spacing: Theme.padS

            Text {
                text: qsTr("Min")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            ETextField {
                id: minField
                objectName: "datalogAxisMin"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
            Text {
                text: qsTr("Max")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            ETextField {
                id: maxField
                objectName: "datalogAxisMax"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
        }
        RowLayout {
            spacing: Theme.padS

            Text {
                text: qsTr("Grid interval (0 = off)")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            ETextField {
                id: gridField
                objectName: "datalogAxisGrid"
                Layout.fillWidth: true
            }
        }
        Text {
            objectName: "datalogAxisError"
            Layout.fillWidth: true
            visible: App.datalog.error.length > 0
            text: App.datalog.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.warning
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.padS

            EButton {
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            EButton {
                objectName: "datalogAxisApply"
                text: qsTr("Apply")
                accent: true
                onClicked: dialog.apply()
            }
        }
    }
}
