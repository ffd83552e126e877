import QtQuick
import QtQuick.Layouts
import Velmora.App
import "StdScreenMath.js" as StdMath

// The trigger wizard: the advance the ECU reports, in large figures, and the
// trigger offset to move until it matches the timing light; where the
// definition has a fixed-timing switch, the timing can be locked first.
// Only what the tuner changes is written: a box that focus merely passes
// through writes nothing.
ColumnLayout {
    id: panel

    property var itemData: ({})
    readonly property string field: textOf("field", "triggerOffset")
    readonly property string channel: itemData && itemData.channel ? String(itemData.channel) : "advance"
    readonly property var advance: App.liveChannel(channel)
    property var offset: ({})
    readonly property string lockField: textOf("lockField", "")
    readonly property string lockAmount: textOf("lockAmount", "")
    property var lock: ({})
    property var amount: ({})
    readonly property bool locked: lockField !== "" && lock && Number(lock.value) === 1
    property string message: ""

    readonly property bool online: App.connectionStatus === "Connected"
    readonly property string units: itemData && itemData.units ? String(itemData.units) : ""

    objectName: "stdTrigWiz"
    implicitWidth: 520
    spacing: 4 * Theme.padS

    // A key of the node, read from the node itself: handlers of a new node
    // may run before the properties bound to it follow.
    function textOf(key, fallback) {
        return itemData && itemData[key] ? String(itemData[key]) : fallback
    }

    function refresh() {
        offset = App.tuneFieldInfo(textOf("field", "triggerOffset"))
        if (textOf("lockField", "") !== "") {
            lock = App.tuneFieldInfo(textOf("lockField", ""))
            amount = App.tuneFieldInfo(textOf("lockAmount", ""))
        }
    }

    function step(n) {
        message = App.stepStdField(textOf("field", "triggerOffset"), n)
        refresh()
    }

    // A typed value of a box; text that is no number (an empty text
    // included) is left as typed and writes nothing.
    function commitTyped(target, text, refusal) {
        var v = StdMath.parseNumber(text)
        if (!isFinite(v))
            return
        message = App.setTuneFieldValue(target, v) ? "" : refusal
        refresh()
    }

    function toggleLock() {
        message = App.setTuneFieldValue(textOf("lockField", ""), locked ? 0 : 1) ? "" : "Could not change the timing lock"
        refresh()
    }

    onItemDataChanged: refresh()
    Component.onCompleted: refresh()

    Connections {
        target: App
        function onProjectChanged() { panel.refresh() }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 160
        Layout.minimumWidth: 360
        color: Theme.surfaceBackground
        radius: Theme.radius

        Column {
            anchors.centerIn: parent
            spacing: Theme.padS
            Text {
                textFormat: Text.PlainText
                objectName: "stdTrigWizAdvance"
                anchors.horizontalCenter: parent.horizontalCenter
                font.pixelSize: 64
                font.family: "DejaVu Sans"
                color: Theme.textPrimary
                text: StdMath.advanceText(panel.advance ? panel.advance.value : undefined,
                                          panel.itemData ? panel.itemData.digits : 0, panel.online)
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                font.pixelSize: Theme.fontBase
                color: Theme.textSecondary
                text: panel.units === "" ? "Advance" : "Advance (" + panel.units + ")"
            }
        }
    }

    RowLayout {
        visible: panel.lockField !== ""
        spacing: 3 * Theme.padS
        Text {
            text: "Fixed timing"
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        ETextField {
            id: amountField
            property bool edited: false
            objectName: "stdTrigWizFixedAmount"
            Layout.preferredWidth: Math.round(112 * Theme.uiScale)
            horizontalAlignment: TextInput.AlignRight
            font.pixelSize: Theme.fontLarge
            font.family: "DejaVu Sans"
            text: StdMath.fixedOrZero(panel.amount.value, panel.amount.digits)
            onTextEdited: edited = true
            onEditingFinished: {
                if (!edited)
                    return
                edited = false
                panel.commitTyped(panel.textOf("lockAmount", ""), text, "That angle is outside the INI limits")
            }
        }
        Text {
            textFormat: Text.PlainText
            text: panel.amount.units !== undefined ? String(panel.amount.units) : ""
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        EButton {
            objectName: "stdTrigWizLock"
            text: panel.locked ? "Unlock timing" : "Lock timing"
            accent: !panel.locked
            onClicked: panel.toggleLock()
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "stdTrigWizLockState"
        visible: panel.lockField !== ""
        Layout.maximumWidth: 520
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.fontBase
        color: panel.locked ? Theme.warning : Theme.textSecondary
        text: panel.locked
              ? "Timing is locked at " + StdMath.fixedOrZero(panel.amount.value, panel.amount.digits) + " "
                + (panel.amount.units !== undefined ? String(panel.amount.units) : "")
                + ". Unlock it when you are done, or the engine keeps this timing."
              : "Lock the timing first, then point the light at the mark"
    }

    Text {
        text: "Set the offset so the number above matches the timing light"
        font.pixelSize: Theme.fontBase
        color: Theme.textSecondary
    }

    RowLayout {
        spacing: 3 * Theme.padS
        Text {
            text: "Trigger offset"
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        EButton {
            objectName: "stdTrigWizMinus"
            text: "\u2212 5"
            implicitWidth: Math.max(Math.round(64 * Theme.uiScale), implicitContentWidth + leftPadding + rightPadding)
            autoRepeat: true
            onClicked: panel.step(-5)
        }
        ETextField {
            id: offsetField
            property bool edited: false
            objectName: "stdTrigWizOffset"
            Layout.preferredWidth: Math.round(112 * Theme.uiScale)
            horizontalAlignment: TextInput.AlignRight
            font.pixelSize: Theme.fontLarge
            font.family: "DejaVu Sans"
            text: StdMath.fixedOrZero(panel.offset.value, panel.offset.digits)
            onTextEdited: edited = true
            onEditingFinished: {
                if (!edited)
                    return
                edited = false
                panel.commitTyped(panel.textOf("field", "triggerOffset"), text, "That offset is outside the INI limits")
            }
            Keys.onPressed: (event) => {
                const n = StdMath.arrowSteps(event.key, (event.modifiers & Qt.ShiftModifier) !== 0)
                if (n === 0)
                    return
                event.accepted = true
                panel.step(n)
            }
        }
        EButton {
            objectName: "stdTrigWizPlus"
            text: "+ 5"
            implicitWidth: Math.max(Math.round(64 * Theme.uiScale), implicitContentWidth + leftPadding + rightPadding)
            autoRepeat: true
            onClicked: panel.step(5)
        }
        Text {
            textFormat: Text.PlainText
            text: panel.offset.units !== undefined ? String(panel.offset.units) : ""
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
    }

    Text {
        text: "Up and Down arrows step by one, five with Shift"
        font.pixelSize: Theme.fontSmall
        color: Theme.textMuted
    }

    Text {
        textFormat: Text.PlainText
        objectName: "stdTrigWizMessage"
        visible: panel.message !== ""
        Layout.maximumWidth: 520
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.fontBase
        color: Theme.error
        text: panel.message
    }
}
