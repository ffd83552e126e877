import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "StdScreenMath.js" as StdMath

// The real-time display: line graphs of the main channels within their gauge
// ranges, and a tile with the current value of every output channel. Ten
// times a second it samples the tab that is shown, and only while visible.
ColumnLayout {
    id: view

    property var itemData: ({})
    readonly property var summary: itemData && itemData.summary ? itemData.summary : []
    readonly property var channels: StdMath.sortedChannels(channelNames)
    property int tab: summary.length > 0 ? 0 : 1
    property var history: ({})
    property var values: []

    // Read once: a new definition reaches the tiles when the screen is built again.
    property var channelNames: []

    objectName: "stdRealtime"
    implicitWidth: 800
    implicitHeight: 600
    spacing: 3 * Theme.padS

    function sample() {
        if (tab === 0) {
            var next = {}
            for (var i = 0; i < summary.length; ++i) {
                var channel = String(summary[i].channel)
                next[channel] = StdMath.appendSample(history[channel], App.liveValue(channel), 400)
            }
            history = next
        } else {
            values = App.liveValues(channels)
        }
    }

    function pick(index) {
        // From the first pick on the tab no longer follows the summary.
        tab = index
    }

    Component.onCompleted: channelNames = App.outputChannelNames()

    Timer {
        objectName: "stdRealtimeTimer"
        interval: 100
        repeat: true
        running: view.visible
        onTriggered: view.sample()
    }

    RowLayout {
        spacing: 2 * Theme.padS
        EButton {
            objectName: "stdRealtimeTab:0"
            text: "Summary"
            accent: view.tab === 0
            enabled: view.summary.length > 0
            onClicked: view.pick(0)
        }
        EButton {
            objectName: "stdRealtimeTab:1"
            text: "All channels"
            accent: view.tab === 1
            onClicked: view.pick(1)
        }
        Text {
            objectName: "stdRealtimeNotice"
            visible: App.connectionStatus !== "Connected"
            text: "Not connected \u00B7 values update once the controller is online"
            font.pixelSize: Theme.fontBase
            color: Theme.textMuted
        }
    }

    GridLayout {
        id: grid
        visible: view.tab === 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        columns: 2
        rowSpacing: 2 * Theme.padS
        columnSpacing: 2 * Theme.padS

        LayoutRepeater {
            model: view.summary
            delegate: Rectangle {
                id: card
                required property var modelData
                required property int index
                readonly property var samples: view.history[String(modelData.channel)] || []

                objectName: "stdRealtimeCard:" + modelData.channel
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 1
                Layout.minimumHeight: 96
                color: Theme.cardBackground
                radius: Theme.radius
                border.width: 1
                border.color: Theme.borderLight

                Text {
                    textFormat: Text.PlainText
                    x: 3 * Theme.padS
                    y: 2 * Theme.padS
                    text: StdMath.cardTitle(card.modelData)
                    font.pixelSize: Theme.fontBase
                    color: Theme.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "stdRealtimeValue:" + card.modelData.channel
                    anchors.right: parent.right
                    anchors.rightMargin: 3 * Theme.padS
                    y: 2 * Theme.padS
                    text: StdMath.latestText(card.samples, card.modelData.digits)
                    font.pixelSize: Theme.fontLarge
                    font.family: "DejaVu Sans"
                    color: Theme.textPrimary
                }
                Canvas {
                    id: graph
                    objectName: "stdRealtimeGraph:" + card.modelData.channel
                    // Lines drawn by the last paint; read by tests.
                    property int drawnPoints: 0
                    anchors {
                        fill: parent
                        leftMargin: 3 * Theme.padS
                        rightMargin: 3 * Theme.padS
                        bottomMargin: 3 * Theme.padS
                        topMargin: 9 * Theme.padS
                    }
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.clearRect(0, 0, width, height)
                        ctx.lineWidth = 1
                        ctx.strokeStyle = Theme.border
                        for (const y of StdMath.gridLines(height)) {
                            ctx.beginPath()
                            ctx.moveTo(0, y)
                            ctx.lineTo(width, y)
                            ctx.stroke()
                        }
                        const range = StdMath.graphRange(card.modelData.min, card.modelData.max, card.samples)
                        const points = StdMath.graphPoints(card.samples, range.lo, range.hi, width, height)
                        drawnPoints = points.length
                        if (points.length < 2)
                            return
                        ctx.lineWidth = 2
                        ctx.strokeStyle = Theme[StdMath.lineRole(card.index)]
                        ctx.beginPath()
                        ctx.moveTo(points[0].x, points[0].y)
                        for (let i = 1; i < points.length; ++i)
                            ctx.lineTo(points[i].x, points[i].y)
                        ctx.stroke()
                    }
                    Connections {
                        target: card
                        function onSamplesChanged() { graph.requestPaint() }
                    }
                }
            }
        }
    }

    Basic.ScrollView {
        id: tiles
        objectName: "stdRealtimeTiles"
        visible: view.tab === 1
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentWidth: availableWidth

        Flow {
            width: tiles.availableWidth
            spacing: Theme.padS
            Repeater {
                model: view.channels
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "stdRealtimeChannel:" + modelData
                    width: Math.round(168 * Theme.uiScale)
                    height: Math.round(56 * Theme.uiScale)
                    color: Theme.cardBackground
                    radius: Theme.radius
                    border.width: 1
                    border.color: Theme.borderLight
                    Text {
                        textFormat: Text.PlainText
                        objectName: "stdRealtimeTileValue"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 2 * Theme.padS
                        text: StdMath.tileText(view.values, parent.index)
                        font.pixelSize: Theme.fontLarge
                        font.family: "DejaVu Sans"
                        color: Theme.textPrimary
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 2 * Theme.padS
                        width: Math.min(implicitWidth, parent.width - 4 * Theme.padS)
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: parent.modelData
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }
}
