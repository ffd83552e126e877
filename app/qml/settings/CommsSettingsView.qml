import QtQuick
import QtQuick.Layouts
import Velmora.App

// How the open project reaches its ECU. The page reads the project's
// connection settings once, keeps the user's edits in its controls and sends
// all ten keys back only on Save.
SettingsPage {
    id: view
    objectName: "commsSettingsView"

    property var settings: App.connectionSettings()
    readonly property var protocols: (Qt.platform.os === "linux" || Qt.platform.os === "windows")
                                     ? ["Serial", "TcpBridge", "Mock", "J2534"]
                                     : ["Serial", "TcpBridge", "Mock"]
    readonly property string chosen: protocols[Math.max(0, typeBox.currentIndex)]
    readonly property var rates: [10, 25, 50, 100, 250, 500, 0]

    // The integer at the start of a text (blanks and a sign before it
    // allowed), or the fallback when there is none or it is 0.
    function readInteger(text, fallback) {
        const value = parseInt(text, 10)
        return value ? value : fallback
    }

    function refreshCables() {
        const library = cableBox.count > 0 && cableBox.currentIndex >= 0 ? String(cableBox.currentValue) : ""
        cableBox.model = App.j2534Devices()
        cableBox.currentIndex = Math.max(0, cableBox.indexOfValue(library))
    }

    function currentSettings() {
        return {
            "protocol": chosen,
            "port": portBox.editText,
            "baudRate": readInteger(baudBox.editText, 115200),
            "host": hostField.text,
            "tcpPort": readInteger(tcpPortField.text, 29001),
            "j2534Device": cableBox.count > 0 && cableBox.currentIndex >= 0 ? String(cableBox.currentValue) : "",
            "requestRateHz": rates[Math.max(0, rateBox.currentIndex)],
            "verifyOnBurn": verifyBox.checked,
            "fastLink": fastLinkBox.checked,
            "fastLinkTcp": fastLinkTcpBox.checked
        }
    }

    function save() {
        App.applyConnectionSettings(currentSettings())
        App.showView("dashboard")
    }

    SettingsTitle {
        text: "Connection settings"
    }

    SettingsSection {
        title: "ECU connection"

        SettingsLabel {
            text: "Connection type"
        }
        EComboBox {
            id: typeBox
            Layout.fillWidth: true
            model: ["USB / serial", "TCP/IP", "Built-in simulator", "CAN (J2534 cable)"].slice(0, view.protocols.length)
            Component.onCompleted: currentIndex = Math.max(0, view.protocols.indexOf(view.settings.protocol))
        }

        SettingsHint {
            visible: view.chosen === "J2534"
            text: "CAN at 500 kbit/s, ECU ids 0x710 / 0x720."
        }
        SettingsLabel {
            visible: view.chosen === "J2534"
            text: "J2534 cable"
        }
        RowLayout {
            Layout.fillWidth: true
            visible: view.chosen === "J2534"
            spacing: Theme.padS * 2

            EComboBox {
                id: cableBox
                objectName: "commsJ2534Cable"
                Layout.fillWidth: true
                model: App.j2534Devices()
                textRole: "label"
                valueRole: "library"
                enabled: count > 0
                Component.onCompleted: {
                    const library = view.settings.j2534Device === undefined ? "" : String(view.settings.j2534Device)
                    currentIndex = Math.max(0, indexOfValue(library))
                }
            }
            EButton {
                text: "Refresh"
                onClicked: view.refreshCables()
            }
        }
        SettingsHint {
            visible: view.chosen === "J2534" && cableBox.count === 0
            text: "No J2534 driver found. Install the driver that came with the cable, then press Refresh."
        }

        GridLayout {
            Layout.fillWidth: true
            visible: view.chosen === "Serial"
            columns: 2
            columnSpacing: Theme.padS * 4
            rowSpacing: Theme.padS

            SettingsLabel {
                text: "Port"
            }
            SettingsLabel {
                text: "Baud rate"
            }
            EComboBox {
                id: portBox
                Layout.fillWidth: true
                editable: true
                model: App.availableSerialPorts()
                Component.onCompleted: editText = view.settings.port === undefined ? "" : String(view.settings.port)
            }
            EComboBox {
                id: baudBox
                Layout.preferredWidth: Math.round(160 * Theme.uiScale)
                editable: true
                model: ["115200", "57600", "38400", "9600"]
                Component.onCompleted: editText = view.settings.baudRate === undefined ? "115200"
                                                                                        : String(view.settings.baudRate)
            }
        }

        GridLayout {
            Layout.fillWidth: true
            visible: view.chosen === "TcpBridge"
            columns: 2
            columnSpacing: Theme.padS * 4
            rowSpacing: Theme.padS

            SettingsLabel {
                text: "Host"
            }
            SettingsLabel {
                text: "TCP port"
            }
            ETextField {
                id: hostField
                Layout.fillWidth: true
                placeholderText: "IP address or hostname"
                text: view.settings.host === undefined ? "" : String(view.settings.host)
            }
            ETextField {
                id: tcpPortField
                Layout.preferredWidth: Math.round(160 * Theme.uiScale)
                text: view.settings.tcpPort === undefined ? "29001" : String(view.settings.tcpPort)
            }
        }
    }

    SettingsSection {
        title: "Data"

        SettingsLabel {
            text: "Request rate"
        }
        EComboBox {
            id: rateBox
            objectName: "commsRequestRate"
            Layout.preferredWidth: Math.round(280 * Theme.uiScale)
            model: ["10 requests/s", "25 requests/s", "50 requests/s", "100 requests/s", "250 requests/s",
                "500 requests/s", "Max (ECU limited)"]
            Component.onCompleted: {
                const stored = view.settings.requestRateHz === undefined ? 0 : Number(view.settings.requestRateHz)
                currentIndex = Math.max(0, view.rates.indexOf(stored))
            }
        }
        SettingsHint {
            text: "The dashboard redraws at its own rate whatever this is set to"
        }
        ECheckBox {
            id: verifyBox
            objectName: "commsVerifyOnBurn"
            Layout.topMargin: Theme.padS
            text: "Check each page after a burn against Velmora's copy (CRC)"
            checked: view.settings.verifyOnBurn !== false
        }
        ECheckBox {
            id: fastLinkBox
            objectName: "commsFastLink"
            text: "Use the Dralvex fast link when the ECU allows it"
            checked: view.settings.fastLink !== false
        }
        ECheckBox {
            id: fastLinkTcpBox
            objectName: "commsFastLinkTcp"
            visible: view.chosen === "TcpBridge"
            enabled: fastLinkBox.checked
            text: "Also over TCP, on a direct simulator port only (never through ts_shim)"
            checked: view.settings.fastLinkTcp === true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: Theme.padS * 6
        spacing: Theme.padS * 2

        Item {
            Layout.fillWidth: true
        }
        EButton {
            text: "Cancel"
            onClicked: App.showView("dashboard")
        }
        EButton {
            objectName: "commsSettingsSave"
            text: "Save"
            accent: true
            onClicked: view.save()
        }
    }
}
