import QtQuick
import QtQuick.Layouts
import Velmora.App

// Playback of the current datalog over the gauges: play, step, scrub, back
// to realtime and close. Shown while a log is held, except on the datalog page.
Rectangle {
    objectName: "dashboardLogPlaybackBar"
    visible: App.datalog.hasLog && App.viewKind !== "datalog"
    color: Theme.panelBackground
    implicitHeight: row.implicitHeight + 2 * Theme.padS

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: Theme.pad
        anchors.rightMargin: Theme.pad
        spacing: Theme.pad

        Text {
            text: App.datalog.dashboardPlayback ? qsTr("LOG REVIEW") : qsTr("Realtime gauges")
            textFormat: Text.PlainText
            color: App.datalog.dashboardPlayback ? Theme.warning : Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        EButton {
            objectName: "dashboardLogPlay"
            text: App.datalog.playing ? qsTr("Pause log") : qsTr("Play log")
            onClicked: App.datalog.setPlaying(!App.datalog.playing)
        }
        EButton {
            text: "‹"
            onClicked: App.datalog.step(-1)
        }
        ESlider {
            objectName: "dashboardLogScrubber"
            Layout.fillWidth: true
            from: App.datalog.firstTime
            to: Math.max(App.datalog.firstTime + 0.001, App.datalog.duration)
            value: App.datalog.cursorA
            onMoved: {
                const time = value
                App.datalog.setPlaying(false)
                App.datalog.seek(time)
            }
        }
        EButton {
            text: "›"
            onClicked: App.datalog.step(1)
        }
        Text {
            text: App.datalog.cursorA.toFixed(2) + " / " + App.datalog.duration.toFixed(2) + " s"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        EButton {
            text: qsTr("Graphs")
            onClicked: App.showView("datalog")
        }
        EButton {
            objectName: "dashboardReturnToRealtime"
            visible: App.datalog.reviewingLog
            text: qsTr("Return to realtime")
            onClicked: App.datalog.resumeRealtime()
        }
        EButton {
            objectName: "dashboardCloseLog"
            text: qsTr("Close log")
            onClicked: App.datalog.closeLog()
        }
    }
}
