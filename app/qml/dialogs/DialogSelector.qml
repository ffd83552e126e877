import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import Velmora.App
import "DialogSelectorMath.js" as SelectorMath

// One selector item of a definition dialog: a controller channel picked
// into two constants, the ECU's own log fields as check boxes, or a CAN
// device with its definition file and the bus scan. Every list and choice
// is read back from the application; every change goes through it.
Rectangle {
    id: root

    property var itemData: ({})
    property int revision: 0
    property string errorText: ""

    readonly property string typeName: SelectorMath.text(itemData ? itemData.typeName : "")
    readonly property bool logging: typeName === "LogFieldSelector"
    readonly property bool channel: typeName === "ChannelSelector"
    readonly property bool deviceSelector: typeName === "CanDeviceSelector"
    readonly property bool clientSelector: typeName === "CanClientIdSelector"

    function constantValue(name) {
        if (!name)
            return 0
        var info = App.tuneFieldInfo(name)
        return info && info.value !== undefined ? SelectorMath.numberOr0(info.value) : 0
    }

    readonly property int canId: (revision, itemData && itemData.canIdConstant ? constantValue(itemData.canIdConstant) : 0)
    readonly property var channels: (revision, channel ? App.controllerChannels(canId) : [])
    readonly property var info: (revision, logging ? App.logFieldData(itemData) : ({}))
    readonly property var devices: (revision, deviceSelector || clientSelector ? App.canDevices(clientSelector) : [])
    readonly property real deviceId: (revision, (deviceSelector || clientSelector) ? constantValue(itemData.deviceCanIdConstant) : 0)

    // The box that called this is rebuilt by the change it makes.
    function toggleEntry(name, selected) {
        const accepted = App.setLogFieldSelected(itemData, name, selected)
        errorText = accepted ? "" : App.statusMessage
        revision++
        return accepted
    }
    function pickChannel(name) {
        errorText = App.selectDialogChannel(itemData, name) ? "" : "Select a valid controller channel."
        revision++
    }

    objectName: SelectorMath.objectNameFor(itemData)
    color: Theme.cardBackground
    radius: Theme.radius
    implicitWidth: 350
    implicitHeight: content.implicitHeight + 2 * Theme.pad

    Connections {
        target: App
        function onProjectChanged() { root.revision++ }
        function onCanDevicesChanged() { root.revision++ }
    }

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.pad }
        spacing: Theme.padS

        Text {
            objectName: "selectorTitle"
            width: parent.width
            text: SelectorMath.text(root.itemData ? root.itemData.label : "")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
            font.bold: root.logging
            wrapMode: Text.Wrap
        }

        EComboBox {
            id: channelPicker
            objectName: "selectorChannel"
            visible: root.channel
            width: parent.width
            editable: true
            model: SelectorMath.channelNames(root.channels)
            currentIndex: (root.revision, SelectorMath.channelIndex(root.channels,
                            root.constantValue(root.itemData.offsetConstant),
                            root.constantValue(root.itemData.sizeConstant)))
            onActivated: index => root.pickChannel(textAt(index))
            onAccepted: root.pickChannel(editText)
        }

        EComboBox {
            objectName: "selectorDevice"
            visible: root.deviceSelector || root.clientSelector
            width: parent.width
            model: root.devices.map(d => SelectorMath.text(d.label))
            currentIndex: SelectorMath.deviceIndex(root.devices, root.deviceId)
            displayText: SelectorMath.deviceText(root.devices, root.deviceId)
            onActivated: index => {
                App.setTuneFieldValue(root.itemData.deviceCanIdConstant, Number(root.devices[index].id))
                root.revision++
            }
        }

        Row {
            visible: root.clientSelector
            spacing: Theme.padS
            EButton {
                objectName: "selectorScan"
                text: App.canScanActive ? "Scanning..." : "Scan CAN devices"
                enabled: !App.workOffline && App.connectionStatus === "Connected" && !App.canScanActive
                onClicked: App.scanCanDevices()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "selectorScanHint"
                anchors.verticalCenter: parent.verticalCenter
                text: App.workOffline ? "Connect to scan." : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
        }

        Flow {
            visible: root.deviceSelector
            width: parent.width
            spacing: Theme.padS
            Text {
                height: canIdChoice.height
                verticalAlignment: Text.AlignVCenter
                text: "CAN ID:"
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            EComboBox {
                id: canIdChoice
                objectName: "selectorCanId"
                width: Math.round(70 * Theme.uiScale)
                model: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]
                currentIndex: 0
            }
            EButton {
                objectName: "selectorAddDevice"
                text: "Add device definition..."
                onClicked: deviceFileDialog.open()
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "selectorBytes"
            visible: root.logging
            text: SelectorMath.byteCountText(root.info)
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }

        Basic.ScrollView {
            id: entryArea
            objectName: "selectorEntries"
            visible: root.logging
            width: parent.width
            height: visible ? 250 : 0
            clip: true
            contentWidth: availableWidth
            Column {
                width: entryArea.availableWidth
                Repeater {
                    model: root.logging && root.info.entries ? root.info.entries : []
                    delegate: ECheckBox {
                        required property var modelData
                        objectName: "selectorEntry:" + SelectorMath.text(modelData.name)
                        text: SelectorMath.entryText(modelData)
                        checked: modelData.selected === true
                        onToggled: {
                            // A refused change leaves the list as it was, so
                            // the box itself goes back to the stored state.
                            if (!root.toggleEntry(modelData.name, checked))
                                checked = Qt.binding(() => modelData.selected === true)
                        }
                    }
                }
            }
        }

        Text {
            objectName: "selectorError"
            visible: root.errorText !== ""
            width: parent.width
            text: root.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#FF7070"
            font.pixelSize: Theme.fontBase
        }
    }

    EFileDialog {
        id: deviceFileDialog
        objectName: "selectorDeviceFile"
        title: "CAN device definition"
        nameFilters: ["ECU definitions (*.ini)"]
        fileMode: FileDialog.OpenFile
        onAccepted: root.attachDevice(canIdChoice.currentIndex + 1, selectedFile.toString())
    }

    // Attaches the chosen file to the CAN id; the file chooser calls it.
    function attachDevice(id, fileUrl) {
        errorText = App.configureCanDevice(id, fileUrl) ? "" : "Could not load device definition."
        revision++
    }
}
