import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "StdScreenMath.js" as StdMath
import "DialogWriteMark.js" as WriteMark

// The required-fuel box of the injection screens: the whole-engine figure the
// tuner means, the per-squirt value the ECU stores, and the squirt count.
// When this screen changes what links the two (cylinders, injectors, staging,
// divider, stroke), the box writes the stored value again from the figure;
// a change made anywhere else is taken as it comes.
Rectangle {
    id: box

    property var itemData: ({})
    readonly property string suffix: suffixOf(itemData)
    readonly property bool constants: constantsOf(itemData)

    property var state: ({})
    property string message: ""
    property string lastKey: ""
    property real lastEngine: 0
    property bool refreshing: false

    readonly property string warning: message === "" ? StdMath.reqFuelWarning(constants, state) : ""
    property string shownItem: ""

    objectName: "stdReqFuel"
    implicitWidth: 360
    implicitHeight: content.implicitHeight + 6 * Theme.padS
    color: Theme.cardBackground
    radius: Theme.radius
    border.width: 1
    border.color: Theme.borderLight

    // The item's keys, read from the item itself: the handler of a new item
    // may run before the properties bound to it follow.
    function suffixOf(item) {
        return item && item.suffix !== undefined && item.suffix !== null ? String(item.suffix) : ""
    }
    function constantsOf(item) {
        return item ? item.constants === true : false
    }

    // Runs one tune write of this box, marked as this screen's own.
    function write(call) {
        return WriteMark.during(box, call)
    }

    function refresh() {
        if (refreshing)
            return
        refreshing = true
        try {
            var sfx = suffixOf(itemData)
            var next = App.stdInjectionState(sfx)
            if (StdMath.keepsEngineFigure(lastKey, String(next.key), lastEngine, WriteMark.writtenFrom(box))) {
                lastKey = String(next.key)
                var keep = lastEngine
                message = write(function () { return App.setStdEngineReqFuel(sfx, keep, constantsOf(itemData)) })
                next = App.stdInjectionState(sfx)
            }
            state = next
            lastKey = next.key !== undefined ? String(next.key) : ""
            lastEngine = Number(next.engineReqFuel) || 0
        } finally {
            refreshing = false
        }
    }

    function itemChanged() {
        var shown = JSON.stringify({ suffix: suffixOf(itemData), constants: constantsOf(itemData) })
        if (shown === shownItem)
            return
        shownItem = shown
        lastKey = ""
        lastEngine = 0
        refresh()
    }

    function commitEngineFigure(text) {
        var v = StdMath.parseNumber(text)
        if (!isFinite(v) || v === Number(state.engineReqFuel))
            return
        message = write(function () { return App.setStdEngineReqFuel(suffix, v, constants) })
        refresh()
    }

    function pickSquirts(index) {
        message = write(function () { return App.setStdSquirts(suffix, index + 1, constants) })
        refresh()
    }

    function openCalculator() {
        calculator.input = App.stdCalculatorDefaults()
        calculator.errorText = ""
        calculator.open()
    }

    onItemDataChanged: itemChanged()
    Component.onCompleted: itemChanged()

    Connections {
        target: App
        function onProjectChanged() { box.refresh() }
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 3 * Theme.padS }
        spacing: 3 * Theme.padS

        Text {
            text: "Required fuel"
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
        }

        GridLayout {
            columns: 2
            columnSpacing: 3 * Theme.padS
            rowSpacing: 2 * Theme.padS

            Text {
                text: "Whole engine (ms)"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            RowLayout {
                spacing: 2 * Theme.padS
                ETextField {
                    id: engineField
                    // Set when the tuner types; only a typed figure is written.
                    property bool edited: false
                    objectName: "stdEngineReqFuel"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    horizontalAlignment: TextInput.AlignRight
                    font.family: "DejaVu Sans"
                    text: StdMath.fixedOrZero(box.state.engineReqFuel, 1)
                    onTextEdited: edited = true
                    onEditingFinished: {
                        if (!edited)
                            return
                        edited = false
                        box.commitEngineFigure(text)
                    }
                }
                EButton {
                    objectName: "stdReqFuelCalculator"
                    text: "Calculate\u2026"
                    onClicked: box.openCalculator()
                }
            }

            Text {
                text: "Per squirt, stored (ms)"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            Text {
                textFormat: Text.PlainText
                objectName: "stdStoredReqFuel"
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
                font.family: "DejaVu Sans"
                text: box.state.key === undefined ? ""
                      : StdMath.fixedOrZero(App.tuneFieldInfo("reqFuel" + box.suffix).value, 1)
            }

            Text {
                text: "Squirts per engine cycle"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            EComboBox {
                objectName: "stdSquirts"
                Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                model: ["1", "2", "3", "4", "5", "6", "7", "8"]
                currentIndex: StdMath.squirtIndex(box.state.squirts)
                onActivated: (index) => box.pickSquirts(index)
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "stdReqFuelMessage"
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            visible: text !== ""
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            text: box.message !== "" ? box.message : box.warning
            color: box.message !== "" ? Theme.error : Theme.warning
        }
    }

    Basic.Popup {
        id: calculator

        property var input: ({})
        property string errorText: ""

        objectName: "stdReqFuelCalculatorDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
        padding: 3 * Theme.padS

        function apply() {
            var input = StdMath.calculatorInput(displacementField.text, cylindersField.text, flowField.text,
                                                afrField.text, displacementUnit.currentText, flowUnit.currentText)
            var result = box.write(function () { return App.applyStdCalculator(box.suffix, input, box.constants) })
            if (result !== "") {
                errorText = result
                return
            }
            close()
            box.refresh()
        }

        background: Rectangle {
            color: Theme.cardBackground
            radius: Theme.radius
            border.width: 1
            border.color: Theme.borderLight
        }

        contentItem: ColumnLayout {
            spacing: 3 * Theme.padS

            Text {
                text: "Required fuel calculator"
                color: Theme.textPrimary
                font.pixelSize: Theme.fontLarge
                font.bold: true
            }

            GridLayout {
                columns: 3
                columnSpacing: 3 * Theme.padS
                rowSpacing: 2 * Theme.padS

                Text { textFormat: Text.PlainText; text: "Engine displacement"; color: Theme.textSecondary }
                ETextField {
                    id: displacementField
                    objectName: "stdCalcDisplacement"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    horizontalAlignment: TextInput.AlignRight
                    text: StdMath.calculatorText(calculator.input.displacement)
                }
                EComboBox {
                    id: displacementUnit
                    objectName: "stdCalcDisplacementUnit"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    model: ["CID", "cc"]
                    currentIndex: calculator.input.cc === true ? 1 : 0
                }

                Text { textFormat: Text.PlainText; text: "Number of cylinders"; color: Theme.textSecondary }
                ETextField {
                    id: cylindersField
                    objectName: "stdCalcCylinders"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    horizontalAlignment: TextInput.AlignRight
                    text: StdMath.calculatorText(calculator.input.cylinders)
                }
                Item { width: 1; height: 1 }

                Text { textFormat: Text.PlainText; text: "Injector flow"; color: Theme.textSecondary }
                ETextField {
                    id: flowField
                    objectName: "stdCalcFlow"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    horizontalAlignment: TextInput.AlignRight
                    text: StdMath.calculatorText(calculator.input.flow)
                }
                EComboBox {
                    id: flowUnit
                    objectName: "stdCalcFlowUnit"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    model: ["lb/hr", "cc/min"]
                    currentIndex: calculator.input.ccPerMin === true ? 1 : 0
                }

                Text { textFormat: Text.PlainText; text: "Air-fuel ratio"; color: Theme.textSecondary }
                ETextField {
                    id: afrField
                    objectName: "stdCalcAfr"
                    Layout.preferredWidth: Math.round(96 * Theme.uiScale)
                    horizontalAlignment: TextInput.AlignRight
                    text: StdMath.calculatorText(calculator.input.afr)
                }
                Item { width: 1; height: 1 }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "stdReqFuelCalculatorError"
                Layout.fillWidth: true
                Layout.maximumWidth: 360
                visible: text !== ""
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.fontBase
                text: calculator.errorText
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 2 * Theme.padS
                EButton {
                    objectName: "stdReqFuelCalculatorCancel"
                    text: "Cancel"
                    onClicked: calculator.close()
                }
                EButton {
                    objectName: "stdReqFuelCalculatorApply"
                    text: "Use result"
                    accent: true
                    onClicked: calculator.apply()
                }
            }
        }
    }
}
