import QtQuick
import QtQuick.Layouts
import Velmora.App
import "StdScreenMath.js" as StdMath

// Throttle calibration: read the sensor's live count at closed and at full
// throttle, then save both counts and burn them. The checks and the write are
// the application's; the panel only asks again for a count that falls as the
// throttle opens, and follows the burn it started until the ECU reports it.
ColumnLayout {
    id: panel

    property var itemData: ({})
    readonly property real maxAdc: StdMath.maxAdcOf(itemData)
    readonly property bool online: App.connectionStatus === "Connected"
    readonly property var adc: App.liveChannel("tpsADC")
    readonly property real liveValue: adc ? Number(adc.value) : 0
    property string message: ""
    property bool confirmInverted: false
    // True from a successful save until the burn it started is reported.
    property bool burning: false

    objectName: "stdTpsCal"
    spacing: 3 * Theme.padS

    function load() {
        closedField.text = StdMath.countText(App.tuneFieldInfo("tpsMin").value)
        openField.text = StdMath.countText(App.tuneFieldInfo("tpsMax").value)
    }

    // A field as a count: an empty or unreadable text is no number, so the
    // application refuses it rather than storing 0.
    function countOf(field) {
        return StdMath.parseNumber(field.text)
    }

    function save() {
        var closed = countOf(closedField)
        var open = countOf(openField)
        if (closed > open && !confirmInverted) {
            confirmInverted = true
            burning = false
            message = "The closed count is higher than the full throttle count. Save these values anyway?"
            return
        }
        confirmInverted = false
        var result = App.setStdTpsCalibration(closed, open, maxAdc)
        burning = result === ""
        message = result === "" ? "Saved; burning\u2026" : result
    }

    function revert() {
        confirmInverted = false
        burning = false
        message = ""
        load()
    }

    function followBurn() {
        if (burning && !App.burnPending && App.statusMessage === "Burn complete") {
            burning = false
            message = "Saved and burned"
        }
    }

    Component.onCompleted: load()

    Connections {
        target: App
        function onProjectChanged() {
            if (!closedField.activeFocus && !openField.activeFocus)
                panel.load()
        }
        function onEcuStateChanged() { panel.followBurn() }
        function onStatusMessageChanged() { panel.followBurn() }
        function onErrorOccurred(title, text) {
            if (panel.burning && title === "Burn failed") {
                panel.burning = false
                panel.message = "Saved; burn failed: " + text
            }
        }
    }

    Text {
        Layout.maximumWidth: 460
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
        text: "Close the throttle and press the first Read, then open it fully and press the second. Save writes both counts and burns them."
    }

    GridLayout {
        columns: 3
        columnSpacing: 3 * Theme.padS
        rowSpacing: 2 * Theme.padS

        Text {
            text: "Closed throttle ADC count"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        ETextField {
            id: closedField
            objectName: "stdTpsClosed"
            Layout.preferredWidth: Math.round(96 * Theme.uiScale)
            horizontalAlignment: TextInput.AlignRight
            font.family: "DejaVu Sans"
            enabled: panel.online
        }
        EButton {
            objectName: "stdTpsReadClosed"
            text: "Read"
            enabled: panel.online
            onClicked: closedField.text = String(StdMath.readCount(panel.liveValue))
        }

        Text {
            text: "Full throttle ADC count"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        ETextField {
            id: openField
            objectName: "stdTpsOpen"
            Layout.preferredWidth: Math.round(96 * Theme.uiScale)
            horizontalAlignment: TextInput.AlignRight
            font.family: "DejaVu Sans"
            enabled: panel.online
        }
        EButton {
            objectName: "stdTpsReadOpen"
            text: "Read"
            enabled: panel.online
            onClicked: openField.text = String(StdMath.readCount(panel.liveValue))
        }
    }

    RowLayout {
        spacing: 3 * Theme.padS

        Rectangle {
            objectName: "stdTpsBar"
            implicitWidth: 280
            implicitHeight: 8
            radius: 4
            color: Theme.surfaceBackground
            Rectangle {
                objectName: "stdTpsBarFill"
                width: parent.width * StdMath.barFraction(panel.liveValue, panel.maxAdc)
                height: parent.height
                radius: 4
                color: Theme.accent
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "stdTpsLive"
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            font.family: "DejaVu Sans"
            text: StdMath.liveCountText(panel.liveValue, panel.maxAdc, panel.online)
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "stdTpsMessage"
        Layout.maximumWidth: 460
        Layout.fillWidth: true
        visible: text !== ""
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBase
        color: panel.confirmInverted ? Theme.warning : Theme.error
        text: panel.message
    }

    RowLayout {
        spacing: 2 * Theme.padS
        EButton {
            objectName: "stdTpsSave"
            text: panel.confirmInverted ? "Save anyway" : "Save"
            accent: true
            enabled: panel.online
            onClicked: panel.save()
        }
        EButton {
            objectName: "stdTpsRevert"
            text: "Revert"
            enabled: panel.online
            onClicked: panel.revert()
        }
    }
}
