import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App

// The toolbar of the main view: the page tabs, the running recording, the
// connection state, offline mode, Burn and the search.
Rectangle {
    id: toolbar

    readonly property var tabs: [
        { label: qsTr("Tuning"), kind: "dashboard" },
        { label: qsTr("Datalog"), kind: "datalog" },
        { label: qsTr("AutoTune"), kind: "autotune" },
        { label: qsTr("Dyno"), kind: "dyno" },
        { label: qsTr("Dash"), kind: "dash" },
        { label: qsTr("Notes"), kind: "notes" },
        { label: qsTr("High Speed Loggers"), kind: "toothlogger" }
    ]

    objectName: "mainToolBar"
    color: Theme.panelBackground
    implicitHeight: row.implicitHeight + 2 * Theme.pad

    // One line when everything fits; else the tabs on the first line and
    // the connection's controls and the search on a second, at the right,
    // so that the search box is whole at every interface size.
    GridLayout {
        id: row

        readonly property bool oneLine: leftGroup.implicitWidth + rightGroup.implicitWidth + 2 * columnSpacing
                                        <= toolbar.width - 2 * Theme.pad

        anchors.fill: parent
        anchors.leftMargin: Theme.pad
        anchors.rightMargin: Theme.pad
        columns: oneLine ? 3 : 1
        columnSpacing: Theme.pad
        rowSpacing: Theme.padS

        RowLayout {
            id: leftGroup

            spacing: Theme.pad

            Row {
                spacing: 2

                Repeater {
                    model: toolbar.tabs
                    delegate: ToolbarTab {
                        required property var modelData
                        label: modelData.label
                        kind: modelData.kind
                    }
                }
            }

            EButton {
                objectName: "recordingStop"
                visible: App.datalog.recording
                text: "● REC " + App.datalog.recordedSeconds.toFixed(1) + "s · " + qsTr("Stop")
                onClicked: App.datalog.stopRecording()
            }

            ConnectionIndicator {}
        }

        Item {
            visible: row.oneLine
            Layout.fillWidth: true
        }

        RowLayout {
            id: rightGroup

            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: Theme.pad

            ECheckBox {
                objectName: "workOfflineToggle"
                text: qsTr("Work Offline")
                checked: App.workOffline
                onToggled: App.workOffline = checked
            }

            BurnButton {}

            Item {
                id: searchBox

                implicitWidth: 240 * Theme.uiScale
                implicitHeight: searchField.implicitHeight

                ETextField {
                    id: searchField

                    objectName: "searchBox"
                    anchors.fill: parent
                    placeholderText: qsTr("Search tables, curves, settings...")
                    rightPadding: 24
                    text: App.searchText
                    onTextEdited: App.searchText = text
                }

                // A magnifier, drawn: a ring and its handle.
                Item {
                    objectName: "searchMagnifier"
                    readonly property real k: Theme.uiScale > 0 ? Theme.uiScale : 1
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.pad
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.round(12 * k)
                    height: width

                    Rectangle {
                        width: Math.round(8 * parent.k)
                        height: width
                        radius: width / 2
                        color: "transparent"
                        border.width: Math.max(1, Math.round(1.5 * parent.k))
                        border.color: Theme.textMuted
                    }
                    Rectangle {
                        x: parent.width * 0.62
                        y: parent.height * 0.55
                        width: Math.max(2, Math.round(5 * parent.k))
                        height: Math.max(1, Math.round(1.8 * parent.k))
                        radius: height / 2
                        rotation: 45
                        transformOrigin: Item.Left
                        antialiasing: true
                        color: Theme.textMuted
                    }
                }

                SearchResultsPopup {
                    field: searchField
                }
            }
        }
    }
}
