import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// The Dyno page: the runs that App.dyno found in datalogs or caught live,
// a card per run with its peaks and RPM range, torque and power against
// engine speed for every shown run, and two logged channels beside them.
// The page keeps only the selection line; everything else is the
// controller's.
Rectangle {
    id: root

    readonly property var dyno: App.dyno
    readonly property var settings: dyno.settings
    readonly property var runs: dyno.runs
    readonly property int gap: Theme.padS * 2
    readonly property var colors: [Theme.accent, Theme.warning, Theme.success, Theme.accentAlt, Theme.accentCyan,
                                   "#F472B6"]
    readonly property color peakRule: "#C62828"
    readonly property string figuresFont: "DejaVu Sans"
    property real selectedRpm: -1

    function ordinal(n) {
        return n + (n === 1 ? "st" : n === 2 ? "nd" : n === 3 ? "rd" : "th")
    }

    // Whole numbers with halves going up.
    function whole(v) {
        return String(Math.floor(Number(v) + 0.5))
    }

    objectName: "dynoView"
    color: Theme.appBackground

    component Peak: Column {
        property real value
        property string unit
        property real rpm
        property real time

        spacing: 0
        Rectangle {
            width: parent.width
            height: 2
            color: root.peakRule
        }
        Item {
            width: 1
            height: 4
        }
        Row {
            spacing: 4
            Label {
                textFormat: Text.PlainText
                id: figure
                text: root.whole(parent.parent.value)
                color: Theme.textPrimary
                font.family: root.figuresFont
                font.pixelSize: Math.round(28 * Theme.uiScale)
                font.weight: Font.Medium
            }
            Label {
                textFormat: Text.PlainText
                anchors.baseline: figure.baseline
                text: parent.parent.unit
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
        }
        Label {
            textFormat: Text.PlainText
            text: "@ " + root.whole(parent.rpm) + " rpm · " + Number(parent.time).toFixed(2) + " s"
            color: Theme.textMuted
            font.family: root.figuresFont
            font.pixelSize: Theme.fontSmall
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padS * 3
        spacing: root.gap

        Flow {
            Layout.fillWidth: true
            spacing: Theme.padS * 2

            Label {
                height: Theme.controlHeight
                rightPadding: Theme.padS * 2
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Dyno")
                color: Theme.textPrimary
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Medium
            }
            EButton {
                objectName: "dynoOpenLog"
                accent: true
                text: qsTr("Open log…")
                enabled: !root.dyno.busy
                onClicked: openDialog.open()
            }
            EButton {
                objectName: "dynoUseDatalog"
                text: qsTr("Use the Datalog page's log")
                visible: App.datalog.hasLog && !App.datalog.liveLog && App.datalog.filePath !== ""
                enabled: !root.dyno.busy
                onClicked: root.dyno.openLog(App.datalog.filePath)
            }
            EButton {
                objectName: "dynoSettingsButton"
                text: qsTr("Dyno settings…")
                onClicked: settingsDialog.open()
            }
            ECheckBox {
                objectName: "dynoLive"
                height: Theme.controlHeight
                text: qsTr("Live pulls while connected")
                checked: root.settings.liveCapture === true
                onClicked: root.dyno.setSetting("liveCapture", checked)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Full throttle starts a pull on the graph. Lifting adds it to the runs")
            }
            EButton {
                objectName: "dynoClear"
                text: qsTr("Clear runs")
                enabled: root.runs.length > 0
                onClicked: root.dyno.clearRuns()
            }
        }

        Label {
            textFormat: Text.PlainText
            objectName: "dynoStatus"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: root.dyno.status
            color: root.dyno.live ? Theme.success : Theme.textSecondary
            font.pixelSize: Theme.fontBase
            HoverHandler { id: statusHover }
            ToolTip.visible: statusHover.hovered && root.dyno.detail !== ""
            ToolTip.text: root.dyno.detail
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            ScrollView {
                id: runPane

                objectName: "dynoRuns"
                // The runs' texts wrap, so the pane keeps its width and
                // leaves the graphs' row the room a larger size needs.
                SplitView.preferredWidth: 300
                SplitView.minimumWidth: 260
                SplitView.maximumWidth: Math.round(420 * Theme.uiScale)
                clip: true
                contentWidth: availableWidth

                Column {
                    width: runPane.availableWidth - Theme.padS * 2
                    spacing: Theme.padS * 2

                    Rectangle {
                        visible: root.runs.length === 0
                        width: parent.width
                        height: emptyText.implicitHeight + 32
                        color: Theme.cardBackground
                        radius: Theme.radius
                        border.color: Theme.borderLight
                        Label {
                            id: emptyText
                            anchors.fill: parent
                            anchors.margins: 16
                            wrapMode: Text.Wrap
                            text: qsTr("Runs show here. Open a log, or make a full-throttle pull while connected")
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontBase
                        }
                    }

                    Repeater {
                        model: root.runs
                        Rectangle {
                            id: card

                            required property var modelData
                            required property int index
                            readonly property color runColor: root.colors[index % root.colors.length]

                            objectName: "dynoRun:" + index
                            width: parent.width
                            height: content.implicitHeight + 32
                            color: Theme.cardBackground
                            radius: Theme.radius
                            border.color: Theme.borderLight
                            opacity: modelData.visible ? 1 : 0.6

                            Rectangle {
                                x: 0
                                y: Theme.radius
                                width: 3
                                height: parent.height - 2 * Theme.radius
                                color: card.runColor
                            }
                            ColumnLayout {
                                id: content

                                x: 16
                                y: 16
                                width: card.width - 32
                                spacing: 12

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    ECheckBox {
                                        checked: card.modelData.visible
                                        onClicked: root.dyno.setRunVisible(card.index, checked)
                                        ToolTip.visible: hovered
                                        ToolTip.text: qsTr("Show on the graph")
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 0
                                        Label {
                                            textFormat: Text.PlainText
                                            Layout.fillWidth: true
                                            elide: Text.ElideRight
                                            text: card.modelData.name
                                            color: Theme.textPrimary
                                            font.pixelSize: Theme.fontBase
                                            font.weight: Font.Medium
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            Layout.fillWidth: true
                                            visible: !card.modelData.live
                                            elide: Text.ElideMiddle
                                            text: card.modelData.source
                                            color: Theme.textMuted
                                            font.pixelSize: Theme.fontSmall
                                        }
                                    }
                                    Label {
                                        objectName: "dynoRemove:" + card.index
                                        Layout.alignment: Qt.AlignTop
                                        text: qsTr("Remove")
                                        font.pixelSize: Theme.fontSmall
                                        color: removeHover.hovered ? Theme.error : Theme.textMuted
                                        HoverHandler {
                                            id: removeHover
                                            cursorShape: Qt.PointingHandCursor
                                        }
                                        TapHandler { onTapped: root.dyno.removeRun(card.index) }
                                    }
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 12
                                    Peak {
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        value: card.modelData.peakPower
                                        unit: root.dyno.powerUnit
                                        rpm: card.modelData.peakPowerRpm
                                        time: card.modelData.peakPowerTime
                                    }
                                    Peak {
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        value: card.modelData.peakTorque
                                        unit: root.dyno.torqueUnit
                                        rpm: card.modelData.peakTorqueRpm
                                        time: card.modelData.peakTorqueTime
                                    }
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.fontSmall
                                    text: root.ordinal(card.modelData.gear) + qsTr(" gear")
                                          + (card.modelData.gearDetected ? qsTr(" (from speed)") : "") + " · "
                                          + root.dyno.correctionText
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Label {
                                            Layout.fillWidth: true
                                            text: qsTr("RPM range")
                                            color: Theme.textSecondary
                                            font.pixelSize: Theme.fontSmall
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            text: root.whole(range.first.value) + " – " + root.whole(range.second.value)
                                            color: Theme.textPrimary
                                            font.family: root.figuresFont
                                            font.pixelSize: Theme.fontSmall
                                        }
                                    }
                                    ERangeSlider {
                                        id: range

                                        objectName: "dynoRange:" + card.index
                                        Layout.fillWidth: true
                                        from: card.modelData.rpmMin
                                        to: card.modelData.rpmMax
                                        stepSize: 10
                                        fillColor: card.runColor
                                        first.value: card.modelData.rangeLo
                                        second.value: card.modelData.rangeHi
                                        first.onPressedChanged: {
                                            if (!first.pressed)
                                                root.dyno.setRunRange(card.index, first.value, second.value)
                                        }
                                        second.onPressedChanged: {
                                            if (!second.pressed)
                                                root.dyno.setRunRange(card.index, first.value, second.value)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                SplitView.fillWidth: true
                SplitView.minimumWidth: Math.round(360 * Theme.uiScale)
                spacing: root.gap

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        // Onto further lines at a word where the row is short.
                        wrapMode: Text.WordWrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        text: qsTr("Click a graph for values, right-click to clear")
                        color: Theme.textMuted
                        font.pixelSize: Theme.fontSmall
                    }
                    ECheckBox {
                        objectName: "dynoFreeScale"
                        text: qsTr("Scale hp and torque separately")
                        checked: root.settings.freeScale === true
                        onClicked: root.dyno.setSetting("freeScale", checked)
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Off keeps one scale for both, so the curves cross at 5252 rpm")
                    }
                    Label {
                        leftPadding: 8
                        text: qsTr("Smoothing")
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSmall
                    }
                    ESlider {
                        id: smoothing

                        objectName: "dynoSmoothing"
                        Layout.preferredWidth: Math.round(140 * Theme.uiScale)
                        from: 0
                        to: 5
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: root.settings.smoothing
                        onMoved: root.dyno.setSetting("smoothing", value)
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: Math.round(12 * Theme.uiScale)
                        text: root.whole(smoothing.value)
                        color: Theme.textPrimary
                        font.family: root.figuresFont
                        font.pixelSize: Theme.fontSmall
                    }
                }

                DynoGraph {
                    id: mainGraph

                    objectName: "dynoGraph"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 240
                    runs: root.runs
                    livePoints: root.dyno.livePoints
                    colors: root.colors
                    leftLabel: root.dyno.torqueUnit
                    rightLabel: root.dyno.powerUnit
                    legend: true
                    shareScale: root.settings.freeScale !== true
                    selectedRpm: root.selectedRpm
                    onRpmPicked: rpm => root.selectedRpm = rpm
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: root.gap
                    LayoutRepeater {
                        model: [{ key: "graphChannelA", caption: qsTr("Left, solid") },
                                { key: "graphChannelB", caption: qsTr("Right, dashed") }]
                        RowLayout {
                            id: picker

                            required property var modelData
                            readonly property var choices: [qsTr("None")].concat(root.dyno.channels)

                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 8
                            Label {
                                textFormat: Text.PlainText
                                text: picker.modelData.caption
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontSmall
                            }
                            EComboBox {
                                objectName: "dyno:" + picker.modelData.key
                                Layout.fillWidth: true
                                model: picker.choices
                                currentIndex: Math.max(0, root.dyno.channels.indexOf(root.settings[picker.modelData.key]) + 1)
                                onActivated: index => root.dyno.setSetting(picker.modelData.key,
                                                                           index === 0 ? "" : picker.choices[index])
                            }
                        }
                    }
                }

                DynoGraph {
                    objectName: "dynoChannelGraph"
                    visible: root.settings.graphChannelA !== "" || root.settings.graphChannelB !== ""
                    Layout.fillWidth: true
                    // About 0.45 of the main graph's height, taken from the
                    // column's own height: a share of the main graph's would
                    // feed back into the main graph's height and never settle.
                    Layout.preferredHeight: Math.max(160, 0.28 * parent.height)
                    runs: root.runs
                    colors: root.colors
                    leftKey: "a"
                    rightKey: "b"
                    solidKey: "a"
                    leftLabel: root.dyno.channels.indexOf(root.settings.graphChannelA) >= 0
                               ? root.settings.graphChannelA : ""
                    rightLabel: root.dyno.channels.indexOf(root.settings.graphChannelB) >= 0
                                ? root.settings.graphChannelB : ""
                    shareScale: false
                    showPeaks: false
                    rpmSpan: mainGraph.rpm
                    selectedRpm: root.selectedRpm
                    onRpmPicked: rpm => root.selectedRpm = rpm
                }
            }
        }
    }

    EFileDialog {
        id: openDialog
        title: qsTr("Open a datalog for the dyno")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("MLG datalog (*.mlg)")]
        onAccepted: root.dyno.openLog(selectedFile.toString())
    }

    DynoSettingsDialog {
        id: settingsDialog
    }
}
