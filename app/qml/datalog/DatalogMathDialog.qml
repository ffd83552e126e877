import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// Adds a calculated channel to the current log from an expression over its
// field keys (f0, f1, …). It closes once the controller has started the
// calculation and otherwise stays open with the controller's message; the
// texts stay for the next opening.
Basic.Popup {
    id: dialog

    objectName: "datalogMathDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(Math.round(580 * Theme.uiScale), parent.width - 24) : 580
    modal: true
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    padding: Theme.padL

    function add() {
        App.datalog.addMathChannel(nameField.text, expressionField.text, unitsField.text)
        if (App.datalog.busy)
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
            text: qsTr("Math overlay")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontLarge
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Use the field keys shown in the list, for example f1 * 0.145 or f2 - f3. The original log stays unchanged.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        ETextField {
            id: nameField
            objectName: "datalogMathName"
            Layout.fillWidth: true
            placeholderText: qsTr("Channel name")
        }
        ETextField {
            id: expressionField
            objectName: "datalogMathExpression"
            Layout.fillWidth: true
            placeholderText: qsTr("Expression")
        }
        ETextField {
            id: unitsField
            objectName: "datalogMathUnits"
            Layout.fillWidth: true
            placeholderText: qsTr("Units (optional)")
        }
        Text {
            objectName: "datalogMathError"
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
                objectName: "datalogMathAdd"
                text: qsTr("Add overlay")
                accent: true
                enabled: !App.datalog.busy
                onClicked: dialog.add()
            }
        }
    }
}
