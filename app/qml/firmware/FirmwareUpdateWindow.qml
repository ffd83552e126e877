import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room

// The firmware update: name the ECU, pick or load a bundle, check it, set up
// USB access, choose backups, confirm and follow the run. Every decision and
// all work belong to App.firmware; the window adds which ECU it offers for
// the reboot, which buttons are enabled, the captured confirmation and the
// board box following the suggestion.
Window {
    id: window

    WindowEscape { window: window }
    objectName: "firmwareUpdateWindow"

    readonly property var backend: App.firmware
    readonly property bool connected: App.hasProject && App.connectionStatus === "Connected" && !App.workOffline
    property string imagePath: ""
    property string iniPath: ""
    property bool backupOnly: false
    property bool pendingTune: false
    property bool pendingFlash: false
    property bool pendingReboot: false
    property string pendingDevice: ""
    property string pendingPort: ""
    property string pendingChip: ""
    readonly property var serialEcu: !connected && backend.serialIndex >= 0
                                     && backend.serialIndex < backend.serialPorts.length
                                     ? backend.serialPorts[backend.serialIndex] : null
    readonly property bool serialReady: serialEcu !== null && serialEcu.signature !== ""
    readonly property bool canReboot: connected || serialReady
    property int lastSuggested: -2

    readonly property bool busy: backend.busy
    readonly property bool rebootChecked: rebootBox.checked
    readonly property bool oneDevice: backend.devices.length === 1
    readonly property bool canBackUp: !busy && ((tuneBox.checked && connected && rebootChecked)
                                                || (flashBox.checked && ((rebootChecked && canReboot) || oneDevice)))
    readonly property bool canFlash: !busy && backend.prepared && ((rebootChecked && canReboot) || oneDevice)

    function targetLine() {
        if (backend.currentSignature !== "")
            return (App.hasProject ? qsTr("Project ECU") : qsTr("ECU on ") + (serialEcu ? serialEcu.port : ""))
                    + ": " + backend.targetSource
                    + (backend.targetBoard !== "" ? qsTr(" firmware on ") + backend.targetBoard + qsTr(" hardware (")
                                                  : qsTr(" firmware ("))
                    + backend.currentSignature + ")"
        if (backend.targetBoard !== "")
            return qsTr("Board from the USB name: ") + backend.targetBoard
                    + qsTr(". The ECU did not answer the signature request, so put it in DFU mode and scan USB DFU.")
        if (backend.dfuChip !== "")
            return qsTr("ECU in DFU mode with an STM32") + backend.dfuChip
                    + qsTr(" chip. The bootloader does not name the board, so the list has every firmware built for that chip.")
        return qsTr("No project open. Pick the ECU's serial port below, or put the ECU in DFU mode and scan USB DFU.")
    }

    function followBoard() {
        const i = backend.suggestedBoard
        if (i === lastSuggested)
            return
        lastSuggested = i
        boardBox.currentIndex = i
    }

    function prepare(only) {
        backupOnly = only
        pendingTune = tuneBox.checked && connected && rebootBox.checked
        pendingFlash = flashBox.checked
        pendingReboot = rebootBox.checked && canReboot
        pendingPort = connected || !serialReady ? "" : serialEcu.port
        const d = deviceBox.currentIndex
        pendingDevice = d >= 0 && d < backend.devices.length ? backend.devices[d].path : ""
        pendingChip = backend.chipToConfirm(only, pendingReboot)
        chipBox.checked = false
        confirm.open()
    }

    function showing() {
        if (!visible || backend.busy)
            return
        if (!connected && backend.serialPorts.length === 0)
            backend.scanSerialPorts()
        else if (backend.boards.length === 0)
            backend.fetchCatalog()
    }

    // The room the desktop leaves a window, less its frame: on a screen
    // 800 pixels high the window and its bottom buttons stay on the screen.
    readonly property int screenRoom: Room.height(Screen.desktopAvailableHeight)

    title: qsTr("ECU Firmware Update")
    // Its size at 100 %, larger with the interface size, within the room
    // the desktop leaves.
    width: Math.min(Math.round(1000 * Theme.uiScale), Room.width(Screen.desktopAvailableWidth))
    height: Math.min(Math.round(800 * Theme.uiScale), screenRoom)
    minimumWidth: Math.min(Math.round(780 * Theme.uiScale), Room.width(Screen.desktopAvailableWidth))
    minimumHeight: Math.min(Math.round(650 * Theme.uiScale), screenRoom)
    color: Theme.appBackground

    onVisibleChanged: showing()
    onClosing: close => {
        close.accepted = false
        if (!backend.operationActive)
            hide()
    }

    Connections {
        target: window.backend
        function onChanged() { window.followBoard() }
    }

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBase
        color: Theme.textPrimary
    }

    // The page scrolls when the window is lower than its least height (a
    // large interface size on a small screen), so the last row stays
    // reachable; the log takes what room is left otherwise.
    Flickable {
        id: page

        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 24)
        Basic.ScrollBar.vertical: EScrollBar {}

        ColumnLayout {
            id: body

            x: 12
            y: 12
            width: page.width - 24
            height: page.contentHeight - 24
            spacing: 9

            Line {
                text: qsTr("ECU Firmware Update")
                font.pixelSize: Math.round(21 * Theme.uiScale)
                font.bold: true
            }

            Line {
                objectName: "firmwareTarget"
                text: window.targetLine()
                color: Theme.textSecondary
            }

            RowLayout {
                Layout.fillWidth: true
                visible: !window.connected
                spacing: Theme.pad

                Text {
                    text: qsTr("ECU serial port")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                }
                EComboBox {
                    objectName: "firmwareSerialPort"
                    Layout.fillWidth: true
                    model: window.backend.serialPorts
                    textRole: "label"
                    currentIndex: window.backend.serialIndex
                    enabled: !window.busy
                    placeholderText: window.busy && window.backend.stage === "Serial ports" ? qsTr("Scanning…")
                                                                                           : qsTr("No serial ports found")
                    onActivated: index => window.backend.selectSerialPort(index)
                }
                EButton {
                    objectName: "firmwareScanSerial"
                    text: qsTr("Scan serial ports")
                    enabled: !window.busy
                    onClicked: window.backend.scanSerialPorts()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.pad

                EButton {
                    objectName: "firmwareRefreshList"
                    text: qsTr("Refresh firmware list")
                    enabled: !window.busy
                    onClicked: window.backend.fetchCatalog()
                }
                EComboBox {
                    id: boardBox
                    objectName: "firmwareBoard"
                    Layout.fillWidth: true
                    model: window.backend.boardChoices
                    textRole: "label"
                    enabled: !window.busy
                    displayText: currentIndex < 0 && count > 0
                                 ? qsTr("Pick the board (") + count + qsTr(" for STM32") + window.backend.dfuChip + ")"
                                 : currentText
                    placeholderText: window.backend.targetBoard === "" && window.backend.dfuChip === ""
                                     ? qsTr("Pick the ECU first")
                                     : window.backend.boards.length > 0
                                       ? qsTr("No firmware for ") + (window.backend.targetBoard !== ""
                                                                     ? window.backend.targetBoard
                                                                     : "STM32" + window.backend.dfuChip)
                                       : window.busy && window.backend.stage === "Firmware feed"
                                         ? qsTr("Loading the firmware list…")
                                         : qsTr("No firmware list loaded")
                    // The box picks its first entry for a new list itself; the
                    // suggestion is applied after that.
                    onCountChanged: {
                        window.lastSuggested = -2
                        Qt.callLater(window.followBoard)
                    }
                }
                EButton {
                    objectName: "firmwareDownload"
                    text: qsTr("Download bundle")
                    enabled: !window.busy && boardBox.currentIndex >= 0 && boardBox.currentIndex < boardBox.count
                    onClicked: window.backend.downloadBundle(window.backend.boardChoices[boardBox.currentIndex].index)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.pad

                EButton {
                    objectName: "firmwareOpenImage"
                    text: qsTr("Open bundle / image…")
                    enabled: !window.busy
                    onClicked: imageDialog.open()
                }
                Text {
                    objectName: "firmwareImageName"
                    Layout.fillWidth: true
                    // The chosen file as a path, as the tuner knows it.
                    text: window.imagePath !== "" ? App.localFilePath(window.imagePath)
                                                  : qsTr("ZIP bundle, or HEX/BIN with its exact INI")
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBase
                }
                EButton {
                    objectName: "firmwareSelectIni"
                    text: qsTr("Select INI…")
                    enabled: !window.busy
                    onClicked: iniDialog.open()
                }
                EButton {
                    objectName: "firmwareInspect"
                    text: qsTr("Inspect image + INI")
                    enabled: !window.busy && window.imagePath !== "" && window.iniPath !== ""
                    onClicked: window.backend.loadFiles(window.imagePath, window.iniPath)
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 100
                color: Theme.cardBackground
                radius: Theme.radius

                Text {
                    objectName: "firmwarePackage"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: window.backend.packageSummary !== ""
                          ? window.backend.packageSummary
                          : qsTr("Load a bundle to check its board, embedded build signature and matching INI before flashing.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Math.round(12 * Theme.uiScale)
                    color: window.backend.prepared ? (Theme.isDark ? "#7be495" : "#1f6b3a") : Theme.textSecondary
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.pad

                ECheckBox {
                    id: rebootBox
                    objectName: "firmwareReboot"
                    text: window.connected || !window.serialReady
                          ? qsTr("Reboot connected ECU into USB DFU")
                          : qsTr("Reboot the ECU on ") + window.serialEcu.port + qsTr(" into USB DFU")
                    checked: window.canReboot
                    enabled: window.canReboot && !window.busy
                }
                Item { Layout.fillWidth: true }
                EButton {
                    objectName: "firmwareScanDfu"
                    text: qsTr("Scan USB DFU")
                    enabled: !window.busy
                    onClicked: window.backend.scanDevices()
                }
                EComboBox {
                    id: deviceBox
                    Layout.preferredWidth: Math.round(280 * Theme.uiScale)
                    model: window.backend.devices
                    textRole: "label"
                    enabled: !window.busy && !(rebootBox.checked && window.canReboot)
                }
            }

            Rectangle {
                objectName: "firmwareUsbAccess"
                Layout.fillWidth: true
                Layout.preferredHeight: usbRow.implicitHeight + 16
                visible: window.backend.usbAccessMissing
                radius: Theme.radius
                color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.15)
                border.color: Theme.warning

                RowLayout {
                    id: usbRow
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: Theme.pad

                    Line {
                        text: qsTr("Linux needs a one-time udev rule before Velmora can open an ECU in DFU mode. Set it up here (asks for the administrator password), or copy the command for a terminal.")
                    }
                    EButton {
                        objectName: "firmwareSetupUsb"
                        text: qsTr("Set up USB access")
                        accent: true
                        enabled: !window.busy
                        onClicked: window.backend.setupUsbAccess()
                    }
                    EButton {
                        objectName: "firmwareCopyCommand"
                        text: qsTr("Copy command")
                        onClicked: window.backend.copyText(window.backend.usbAccessCommand)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.padL

                ECheckBox {
                    id: tuneBox
                    objectName: "firmwareTuneBackup"
                    text: qsTr("Back up ECU tune + local tune")
                    checked: true
                    enabled: window.connected && rebootBox.checked && !window.busy
                }
                ECheckBox {
                    id: flashBox
                    text: qsTr("Back up full Internal Flash")
                    checked: true
                    enabled: !window.busy
                }
                Item { Layout.fillWidth: true }
            }

            Line {
                text: qsTr("An ECU already in DFU can provide a full-flash backup. Tune backup needs a connected, synchronized project ECU. If an ECU on a serial port does not show up in DFU after the reboot, switch the ignition off and try again. On Linux, opening an ECU in DFU needs a one-time udev rule, which this window offers to set up when it is missing. Flash verification is always on.")
                font.pixelSize: Math.round(12 * Theme.uiScale)
                color: Theme.textSecondary
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.pad

                Text {
                    objectName: "firmwareStage"
                    Layout.fillWidth: true
                    text: window.backend.stage
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: true
                    font.pixelSize: Theme.fontBase
                    color: Theme.textPrimary
                }
                EButton {
                    objectName: "firmwareBackup"
                    text: qsTr("Back up only")
                    enabled: window.canBackUp
                    onClicked: window.prepare(true)
                }
                EButton {
                    objectName: "firmwareFlash"
                    text: qsTr("Flash update…")
                    accent: true
                    enabled: window.canFlash
                    onClicked: window.prepare(false)
                }
            }

            Basic.ProgressBar {
                objectName: "firmwareProgress"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: window.backend.progress
                indeterminate: window.backend.busy && window.backend.progress === 0
                palette.dark: Theme.accent
                palette.midlight: Theme.surfaceBackground
            }

            Line {
                objectName: "firmwareStatus"
                text: window.backend.status
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 100
                Layout.preferredHeight: 100
                clip: true

                TextArea {
                    objectName: "firmwareLog"
                    readOnly: true
                    selectByMouse: true
                    text: window.backend.log
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: Theme.textSecondary
                    font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                    font.pixelSize: Math.round(12 * Theme.uiScale)
                    background: Rectangle { color: Theme.cardBackground }
                    onTextChanged: cursorPosition = length
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.pad

                Text {
                    objectName: "firmwareBackupFolder"
                    Layout.fillWidth: true
                    text: window.backend.backupDirectory !== ""
                          ? qsTr("Backups / trace: ") + window.backend.backupDirectory
                          : qsTr("Backups are stored in the project's Backups folder.")
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: Math.round(11 * Theme.uiScale)
                    color: Theme.textSecondary
                }
                EButton {
                    objectName: "firmwareReconnect"
                    text: qsTr("Reconnect ECU")
                    enabled: !window.busy && App.hasProject
                    onClicked: window.backend.reconnect()
                }
            }
        }
    }

    EFileDialog {
        id: imageDialog
        nameFilters: [qsTr("Firmware bundle or image (*.zip *.hex *.bin)"), qsTr("All files (*)")]
        onAccepted: window.chooseImage(selectedFile.toString())
    }

    EFileDialog {
        id: iniDialog
        nameFilters: [qsTr("ECU definitions (*.ini)")]
        onAccepted: {
            window.iniPath = selectedFile.toString()
            window.backend.forgetPackage()
        }
    }

    // The image dialog's choice: a ZIP loads at once, an image waits for its INI.
    function chooseImage(url) {
        imagePath = url
        backend.forgetPackage()
        if (url.toLowerCase().endsWith(".zip"))
            backend.loadBundle(url)
    }

    Dialog {
        id: confirm
        objectName: "firmwareConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Math.round(620 * Theme.uiScale), parent ? parent.width - 2 * Theme.padL : Math.round(620 * Theme.uiScale))
        modal: true
        padding: Theme.padL
        title: window.backupOnly ? qsTr("Back up this ECU?") : qsTr("Flash this ECU?")

        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.borderLight
            radius: Theme.radius
        }

        header: Text {
            text: confirm.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            topPadding: Theme.padL
            leftPadding: Theme.padL
            rightPadding: Theme.padL
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }

        contentItem: ColumnLayout {
            spacing: 12

            Line {
                text: window.backupOnly
                      ? qsTr("Save the selected backups without erasing or replacing firmware.")
                      : qsTr("This will erase Internal Flash, including the stored tune, program the selected firmware, verify it and restart the ECU.")
            }
            Line {
                visible: !window.backupOnly
                text: window.backend.packageSummary
                color: Theme.textSecondary
            }
            Line {
                objectName: "firmwareConfirmChoices"
                text: qsTr("ECU tune backup: ") + (window.pendingTune ? qsTr("Yes") : qsTr("No")) + "\n"
                      + qsTr("Full Internal Flash backup: ") + (window.pendingFlash ? qsTr("Yes") : qsTr("No")) + "\n"
                      + qsTr("Target: ") + (!window.pendingReboot ? window.pendingDevice
                                                                   : window.pendingPort !== ""
                                                                     ? qsTr("ECU on ") + window.pendingPort + qsTr(" → USB DFU")
                                                                     : qsTr("Connected ECU → USB DFU"))
            }
            RowLayout {
                objectName: "firmwareChipConfirm"
                visible: window.pendingChip !== ""
                Layout.fillWidth: true
                spacing: Theme.pad

                ECheckBox {
                    id: chipBox
                    objectName: "firmwareChipBox"
                    Layout.alignment: Qt.AlignTop
                }
                Line {
                    text: window.pendingChip === "" ? ""
                                                    : window.backend.chipConfirmationText(window.backupOnly,
                                                                                          window.pendingReboot)
                    color: Theme.warning

                    TapHandler { onTapped: chipBox.toggle() }
                }
            }
            Line {
                text: window.backupOnly
                      ? qsTr("Full-flash backup temporarily enters DFU and then restarts the ECU.")
                      : qsTr("Keep ECU power and USB connected. The matching INI is installed after successful verification. Tune restoration is reviewed through the normal tune comparison.")
                color: "#e5c365"
            }
        }

        footer: RowLayout {
            spacing: Theme.pad

            Item { Layout.fillWidth: true }
            EButton {
                objectName: "firmwareConfirmCancel"
                Layout.bottomMargin: Theme.padL
                text: qsTr("Cancel")
                onClicked: confirm.reject()
            }
            EButton {
                objectName: "firmwareConfirmOk"
                Layout.bottomMargin: Theme.padL
                Layout.rightMargin: Theme.padL
                text: window.backupOnly ? qsTr("Back up") : qsTr("Flash")
                accent: true
                enabled: window.pendingChip === "" || chipBox.checked
                onClicked: confirm.accept()
            }
        }

        onAccepted: window.backend.start(window.pendingTune, window.pendingFlash, window.backupOnly,
                                         window.pendingReboot, window.pendingDevice,
                                         chipBox.checked ? window.pendingChip : "")
    }
}
