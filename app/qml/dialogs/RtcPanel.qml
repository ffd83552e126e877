import QtQuick
import Velmora.App

// The controller's real-time clock beside this computer's: both tick every
// second; the controller's is read on opening, every minute, after a set and
// when the controller restarted, and runs on the last measured offset
// between reads. DejaVu's digits are all one width, so the ticking figures
// stay in place.
Column {
    id: panel

    property var itemData: ({})
    // Bound to the application; tests put a connection and a channel of
    // their own in place.
    property bool connected: App.connectionStatus === "Connected"
    property real offsetMs: NaN
    property string message: ""
    property bool unsupported: false
    property double now: Date.now()
    property var secondsChannel: App.liveChannel("seconds")
    property real lastSeconds: -1

    function formatTime(ms) {
        const moment = new Date(ms)
        const timeFormat = Qt.locale().timeFormat(Locale.LongFormat).replace(/\s*t+\s*$/, "")
        return moment.toLocaleDateString(Qt.locale(), Locale.ShortFormat) + " - "
               + moment.toLocaleTimeString(Qt.locale(), timeFormat)
    }

    function read() {
        if (connected && !unsupported)
            App.readControllerClock()
    }

    objectName: "rtcPanel"
    spacing: Theme.padS

    Connections {
        target: App
        function onControllerClockRead(ok, time, error) {
            panel.offsetMs = ok ? time - Date.now() : NaN
            panel.message = ok ? "" : error
            if (!ok && error === "This controller has no real-time clock")
                panel.unsupported = true
        }
        function onControllerClockSet(ok, error) {
            panel.message = ok ? "" : error
            if (ok)
                panel.read()
        }
        function onConnectionChanged() {
            if (panel.connected) {
                panel.read()
            } else {
                panel.offsetMs = NaN
                panel.unsupported = false
            }
        }
    }

    Connections {
        target: panel.secondsChannel
        function onValueChanged() {
            const v = panel.secondsChannel.value
            if (panel.lastSeconds >= 0 && v < panel.lastSeconds)
                panel.read()
            panel.lastSeconds = v
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: panel.visible
        onTriggered: panel.now = Date.now()
    }

    Timer {
        objectName: "rtcReadTimer"
        interval: 60000
        repeat: true
        running: panel.visible && panel.connected
        triggeredOnStart: true
        onTriggered: panel.read()
    }

    Grid {
        columns: 2
        columnSpacing: Theme.pad
        rowSpacing: Theme.padS

        Text {
            text: qsTr("Local PC time")
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        Text {
            textFormat: Text.PlainText
            objectName: "rtcPcTime"
            text: panel.formatTime(panel.now)
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
        }
        Text {
            text: qsTr("Controller time")
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        Text {
            textFormat: Text.PlainText
            objectName: "rtcControllerTime"
            text: !isNaN(panel.offsetMs) ? panel.formatTime(panel.now + panel.offsetMs)
                  : !panel.connected ? qsTr("Not connected")
                  : panel.message.length > 0 ? qsTr("Unknown")
                  : qsTr("Reading…")
            color: isNaN(panel.offsetMs) ? Theme.textMuted : Theme.textPrimary
            font.pixelSize: Theme.fontBase
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "rtcMessage"
        width: panel.width
        visible: panel.message.length > 0
        text: panel.message
        color: Theme.warning
        font.pixelSize: Theme.fontSmall
        wrapMode: Text.Wrap
    }

    EButton {
        objectName: "rtcSetNow"
        text: qsTr("Set Controller Time to Now")
        enabled: panel.connected && !panel.unsupported
        onClicked: {
            panel.message = ""
            App.setControllerClockToNow()
        }
    }
}
