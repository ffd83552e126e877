import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "LiveGraphs.js" as LiveGraphs
import "../dashboard/ChannelEntries.js" as ChannelEntries

// The content of a dashboard live-graph widget: a live graph of up to four
// channels with the widget's colours, fixed ranges, titles and font, the
// channel pickers, pause, clear and record buttons, and a slider through the
// kept history. Picked channels go to the dashboard controller, which checks
// and stores them; the new record comes back as a new widgetData.
Item {
    id: root

    required property var widgetData
    readonly property string widgetId: widgetData && widgetData.id !== undefined ? String(widgetData.id) : ""
    readonly property var graphChannels: LiveGraphs.listOf(widgetData ? widgetData.graphChannels : undefined)
    readonly property bool showControls: !(widgetData && widgetData.graphShowControls === false)
    // The output channels as every channel box of the dashboard lists them:
    // by title and name, in title order.
    readonly property var channelEntries: { App.hasProject; return ChannelEntries.channelEntries(App.widgetListSources(false)) }
    readonly property var channelNames: channelEntries.map(entry => entry.name)

    objectName: "dashboardLiveGraph:" + widgetId
    clip: true

    function styledLines() {
        const names = graphChannels.map(name => name ? String(name) : "")
        return LiveGraphs.styledLines(widgetData, App.liveGraphLines(names))
    }

    function pick(slot, n) {
        App.dashboard.applyWidgetProperties(widgetId,
                                            { graphChannels: LiveGraphs.pickedChannels(graphChannels, slot, n, channelNames) })
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        GridLayout {
            visible: root.showControls
            Layout.fillWidth: true
            columns: 2

            LayoutRepeater {
                model: 4
                ChannelPicker {
                    required property int index
                    objectName: "dashboardLiveGraphChannel:" + root.widgetId + ":" + index
                    Layout.fillWidth: true
                    choices: ["None"].concat(root.channelEntries.map(entry => entry.label))
                    selectedIndex: LiveGraphs.pickerIndex(root.graphChannels[index], root.channelNames)
                    onActivated: n => root.pick(index, n)
                }
            }
        }

        LiveGraphView {
            id: graph
            objectName: "dashboardLiveGraphPlot:" + root.widgetId
            Layout.fillWidth: true
            Layout.fillHeight: true
            windowMs: LiveGraphs.widgetWindowMs(root.widgetData)
            compact: !root.showControls
            itemData: ({ label: LiveGraphs.widgetTitle(root.widgetData), lines: root.styledLines() })
        }

        RowLayout {
            visible: root.showControls
            Layout.fillWidth: true

            EButton {
                objectName: "dashboardLiveGraphPause:" + root.widgetId
                text: graph.paused ? "Resume" : "Pause"
                onClicked: graph.paused = !graph.paused
            }
            EButton {
                objectName: "dashboardLiveGraphClear:" + root.widgetId
                text: "Clear"
                onClicked: graph.resetHistory()
            }
            Item { Layout.fillWidth: true }
            EButton {
                objectName: "dashboardLiveGraphRecord:" + root.widgetId
                text: App.datalog.recording ? "Stop recording" : "Record channels\u2026"
                enabled: LiveGraphs.recordEnabled(App.datalog.recording, root.graphChannels, App.connectionStatus,
                                                  App.workOffline)
                onClicked: {
                    if (App.datalog.recording)
                        App.datalog.stopRecording()
                    else
                        recordingDialog.startFor(root.graphChannels)
                }
            }
        }

        ESlider {
            objectName: "dashboardLiveGraphHistory:" + root.widgetId
            visible: graph.latestTime - graph.firstTime > graph.windowMs
            Layout.fillWidth: true
            from: graph.firstTime + graph.windowMs
            to: Math.max(from, graph.latestTime)
            value: graph.displayEnd
            onMoved: {
                const end = value
                graph.paused = true
                graph.viewEndMs = end
            }
        }
    }

    LogRecordingDialog {
        id: recordingDialog
    }
}
