import QtQuick
import QtQuick.Controls.Basic as Basic
import QtMultimedia

// The audio alert of an image widget: sounds the file while the host's
// condition holds, once per entry into the range or again at every interval.
// Without an audio output device no player is made (playing into none can
// bring the media framework down); the alert then shows "Audio unavailable"
// and is made again when a device appears.
Item {
    id: alert

    required property string widgetId
    required property url source
    required property bool condition
    required property bool repeatAlert
    required property real intervalSeconds
    property bool ready: false
    property bool latched: false
    readonly property var player: playerHost.item ? playerHost.item.player : null
    readonly property bool hasDevice: devices.audioOutputs.length > 0
    readonly property string errorText: !hasDevice ? qsTr("No audio output device")
                                      : player && player.error !== MediaPlayer.NoError
                                        ? (player.errorString !== "" ? player.errorString : qsTr("The sound cannot be played"))
                                        : ""

    objectName: "widgetAudioAlert:" + widgetId

    function play() {
        if (!player)
            return
        player.stop()
        player.play()
    }
    function update() {
        if (!ready)
            return
        if (!condition) {
            latched = false
            if (player)
                player.stop()
            return
        }
        if (!latched) {
            latched = true
            play()
        }
    }

    onConditionChanged: update()
    // A player keeps the error of its last file, so another file gets a new one.
    onSourceChanged: {
        if (!playerHost.active)
            return
        playerHost.active = false
        playerHost.active = Qt.binding(() => alert.hasDevice)
    }
    Component.onCompleted: {
        ready = true
        update()
    }
    Component.onDestruction: {
        repeats.stop()
        if (player)
            player.stop()
    }

    MediaDevices { id: devices }

    Loader {
        id: playerHost
        active: alert.hasDevice
        // A new player starts afresh: it sounds at once while the condition holds.
        onLoaded: {
            alert.latched = false
            alert.update()
        }
        sourceComponent: Item {
            property alias player: player
            MediaPlayer {
                id: player
                objectName: "widgetAudioPlayer:" + alert.widgetId
                source: alert.source
                loops: 1
                audioOutput: AudioOutput { volume: 1.0 }
            }
        }
    }

    Timer {
        id: repeats
        objectName: "widgetAudioRepeat:" + alert.widgetId
        interval: Math.max(100, Math.trunc(alert.intervalSeconds * 1000))
        repeat: true
        running: alert.ready && alert.condition && alert.repeatAlert && alert.errorText === ""
        onTriggered: alert.play()
    }

    Text {
        objectName: "widgetAudioError:" + alert.widgetId
        anchors.fill: parent
        visible: alert.errorText !== ""
        text: qsTr("Audio unavailable")
        color: Theme.warning
        font.pixelSize: Theme.fontSmall
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter

        HoverHandler { id: errorHover }
        Basic.ToolTip.visible: errorHover.hovered
        Basic.ToolTip.text: alert.errorText
    }
}
