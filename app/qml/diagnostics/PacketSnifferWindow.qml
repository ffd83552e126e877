import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room

// The TCP packet proxy: port and LAN choice, start and stop, and every frame
// that passes between an outside client and the ECU, with a details dialog.
Window {
    id: snifferWindow

    WindowEscape { window: snifferWindow }

    readonly property var diagnostics: App.diagnostics
    property bool autoScroll: true
    property bool showHex: false
    readonly property bool proxyIdle: !diagnostics.proxyRunning && !diagnostics.proxyPending
    readonly property string monospace: Qt.platform.os === "windows" ? "Consolas" : "monospace"

    function rowColour(direction, crc) {
        if (crc === "BAD")
            return "#ff727c"
        return String(direction).startsWith("RX") ? "#7be495" : "#70cfff"
    }

    objectName: "packetSnifferWindow"
    title: qsTr("Packet Sniffer")
    width: Math.min(1150, Room.width(Screen.desktopAvailableWidth))
    height: Math.min(700, Room.height(Screen.desktopAvailableHeight))
    minimumWidth: Math.min(720, Room.width(Screen.desktopAvailableWidth))
    minimumHeight: Math.min(420, Room.height(Screen.desktopAvailableHeight))
    color: Theme.appBackground

    onClosing: diagnostics.stopProxy()
    onVisibleChanged: if (!visible) diagnostics.stopProxy()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Flow {
            Layout.fillWidth: true
            spacing: 8

            Text {
                height: Theme.controlHeight
                verticalAlignment: Text.AlignVCenter
                text: qsTr("TCP port")
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            ETextField {
                id: portField
                objectName: "snifferPort"
                width: Math.round(80 * Math.max(1, Theme.uiScale))
                text: "29001"
                validator: IntValidator { bottom: 1; top: 65535 }
                enabled: snifferWindow.proxyIdle
            }
            ECheckBox {
                id: lanSwitch
                objectName: "snifferLan"
                height: Theme.controlHeight
                text: qsTr("Allow LAN clients")
                enabled: snifferWindow.proxyIdle
            }
            EButton {
                objectName: "snifferStart"
                text: qsTr("Start proxy")
                accent: true
                enabled: snifferWindow.proxyIdle && portField.acceptableInput
                onClicked: snifferWindow.diagnostics.startProxy(Number(portField.text), lanSwitch.checked)
            }
            EButton {
                objectName: "snifferStop"
                text: qsTr("Stop")
                enabled: snifferWindow.diagnostics.proxyRunning && !snifferWindow.diagnostics.proxyPending
                onClicked: snifferWindow.diagnostics.stopProxy()
            }
            ECheckBox {
                objectName: "snifferHex"
                height: Theme.controlHeight
                text: qsTr("Raw hex")
                checked: snifferWindow.showHex
                onClicked: snifferWindow.showHex = checked
            }
            ECheckBox {
                objectName: "snifferAutoScroll"
                height: Theme.controlHeight
                text: qsTr("Auto-scroll")
                checked: snifferWindow.autoScroll
                onClicked: snifferWindow.autoScroll = checked
            }
            EButton {
                objectName: "snifferSave"
                text: qsTr("Save…")
                onClicked: saveDialog.open()
            }
            EButton {
                objectName: "snifferClear"
                text: qsTr("Clear")
                onClicked: snifferWindow.diagnostics.clearPackets()
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "snifferStatus"
            Layout.fillWidth: true
            text: snifferWindow.diagnostics.proxyStatus
            color: snifferWindow.diagnostics.proxyClient ? (Theme.isDark ? "#7be495" : "#1f6b3a") : Theme.textPrimary
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }

        RowLayout {
            objectName: "snifferRefused"
            Layout.fillWidth: true
            visible: snifferWindow.diagnostics.refusedPeer.length > 0
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: qsTr("%1 on your network tried to connect and was turned away.")
                          .arg(snifferWindow.diagnostics.refusedPeer)
                color: Theme.warning
                font.pixelSize: Theme.fontBase
                wrapMode: Text.Wrap
            }
            ECheckBox {
                id: allowChanges
                text: qsTr("Also let it change the ECU: write, burn, console and controller commands")
            }
            EButton {
                objectName: "snifferAllow"
                text: qsTr("Allow")
                onClicked: snifferWindow.diagnostics.allowProxyPeer(snifferWindow.diagnostics.refusedPeer,
                                                                    allowChanges.checked)
            }
        }

        Text {
            objectName: "snifferHint"
            Layout.fillWidth: true
            text: qsTr("Point the client app at %1:%2. Proxy mode pauses local polling and stops recording/tooth "
                       + "capture. Stop or close to reconnect and compare the ECU tune.")
                      .arg(lanSwitch.checked ? qsTr("this computer’s IP") : "127.0.0.1").arg(portField.text)
                  + " " + qsTr("While the proxy runs, any program on this computer may use the ECU through it, "
                               + "including writing and burning the tune.")
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }

        ListView {
            id: rows
            objectName: "packetRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            model: snifferWindow.diagnostics.packetModel
            highlightFollowsCurrentItem: false
            ScrollBar.vertical: ScrollBar {}
            onCountChanged: if (snifferWindow.autoScroll) Qt.callLater(rows.positionViewAtEnd)

            delegate: Rectangle {
                id: row

                required property int index
                required property var stamp
                required property var direction
                required property var packetName
                required property var summary
                required property var crc
                required property var hexPreview

                width: ListView.view.width
                height: lines.implicitHeight + 12
                radius: Theme.radius
                color: index % 2 === 1 ? Theme.cardBackground : Theme.surfaceBackground

                Column {
                    id: lines
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 6
                    spacing: 3

                    Text {
                        textFormat: Text.PlainText
                        objectName: "packetSummary"
                        width: parent.width
                        text: (row.stamp || "") + "  " + (row.direction || "") + "  " + (row.packetName || "")
                              + "  · " + (row.summary || "") + "  [CRC " + (row.crc || "") + "]"
                        color: snifferWindow.rowColour(row.direction, row.crc)
                        font.family: snifferWindow.monospace
                        font.pixelSize: Math.round(12 * Theme.uiScale)
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "packetHex"
                        width: parent.width
                        visible: snifferWindow.showHex
                        text: row.hexPreview || ""
                        color: Theme.textSecondary
                        font.family: snifferWindow.monospace
                        font.pixelSize: Math.round(11 * Theme.uiScale)
                        wrapMode: Text.WrapAnywhere
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: snifferWindow.showDetails(row.index)
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "snifferStats"
            Layout.fillWidth: true
            text: snifferWindow.diagnostics.packetStats
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }
    }

    function showDetails(index) {
        detailsText.text = diagnostics.packetModel.details(index)
        detailsDialog.open()
    }

    EDialog {
        id: detailsDialog
        objectName: "packetDetails"
        title: qsTr("Packet details")
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(950, snifferWindow.width - 30)
        height: Math.min(550, snifferWindow.height - 30)
        standardButtons: Dialog.Close

        ScrollView {
            anchors.fill: parent
            clip: true

            TextArea {
                id: detailsText
                objectName: "packetDetailsText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                font.family: snifferWindow.monospace
                font.pixelSize: Math.round(12 * Theme.uiScale)
                color: Theme.textPrimary
                background: null
            }
        }
    }

    EFileDialog {
        id: saveDialog
        objectName: "snifferSaveDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Packet capture (*.jsonl)")]
        defaultSuffix: "jsonl"
        onChosen: file => snifferWindow.diagnostics.savePackets(file.toString())
    }
}
