import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// The new-project wizard: name and folder, the connection and the ECU's
// identification, the matching definition, its configuration settings and a
// review. The view only holds the form; identification, search, download and
// the definition cache belong to ProjectSetup, the checks and the creation to
// App. All steps' controls live as long as the view, so going back keeps them.
StartupFrame {
    id: view
    objectName: "newProjectView"

    property int step: 0
    property bool ready: false
    property var definition: ({})
    property string errorText: ""
    property bool creating: false
    property var configuration: []
    property var configurationChoices: ({})
    // The definition path the program put in itself (the simulator's
    // demonstration definition, or the match a search found). A change of the
    // connection takes back only that, never a path the user typed or chose.
    property string filledDefinition: ""
    // The user asked for the matching definition to be downloaded: it goes
    // in the field when it arrives, over any path there.
    property bool downloadAsked: false

    readonly property string nameError: App.projectSetupError(nameField.text, dirField.text)
    readonly property var protocols: (Qt.platform.os === "linux" || Qt.platform.os === "windows")
                                     ? ["Serial", "TcpBridge", "Mock", "J2534"]
                                     : ["Serial", "TcpBridge", "Mock"]
    readonly property string protocol: protocols[Math.max(0, connectionType.currentIndex)]
    readonly property bool busy: ProjectSetup.busy
    readonly property bool definitionOk: definition.ok === true
    readonly property string definitionError: definition.ok === false ? String(definition.error || "") : ""

    readonly property string connectionError: {
        if (offline.checked || protocol === "Mock")
            return ""
        if (protocol === "Serial") {
            if (commPort.editText.trim() === "")
                return "Select a serial port or start offline"
            if (!/^[1-9][0-9]*$/.test(commBaud.editText))
                return "Enter a baud rate"
            return ""
        }
        if (protocol === "TcpBridge") {
            if (commHost.text.trim() === "")
                return "Enter the bridge address"
            const port = commTcpPort.text
            if (!/^[0-9]+$/.test(port) || Number(port) < 1 || Number(port) > 65535)
                return "Use a TCP port from 1 to 65535"
        }
        return ""
    }

    readonly property bool canContinue: {
        if (busy)
            return false
        switch (step) {
        case 0:
            return nameError === ""
        case 1:
            return connectionError === "" && (offline.checked || protocol === "Mock" || ProjectSetup.signature !== "")
        case 2:
            return definitionOk
        default:
            return true
        }
    }

    readonly property var stepTitles: ["Project details", "Connection", "ECU definition", "Settings", "Review"]
    readonly property var stepSubtitles: [
        "Name the project and choose where to save it",
        "Connect over USB or TCP so Velmora can identify the ECU, or start offline",
        "Download the definition that matches the firmware, or pick the INI that came with it",
        "How this definition shows values and which optional features it turns on. Project settings can change these later.",
        "Check the details before Velmora creates the project"
    ]

    heading: "New project"
    eyebrow: ""
    description: ""
    steps: ["Project details", "Connection", "ECU definition", "Settings", "Review & create"]
    currentStep: step

    // A number typed into a box, or the fallback when it gives 0 or none.
    function numberOr(text, fallback) {
        const value = parseInt(text, 10)
        return value ? value : fallback
    }

    function connectionSelection() {
        return {
            "protocol": protocol,
            "workOffline": protocol === "Mock" ? false : offline.checked,
            "port": commPort.editText,
            "baudRate": numberOr(commBaud.editText, 115200),
            "host": commHost.text.trim(),
            "tcpPort": numberOr(commTcpPort.text, 29001),
            "j2534Device": commCable.count > 0 && commCable.currentIndex >= 0
                           ? String(commCable.currentValue || "") : ""
        }
    }

    function invalidateConnection() {
        if (!ready)
            return
        ProjectSetup.reset()
        downloadAsked = false
        const filled = iniPath.text !== "" && iniPath.text === filledDefinition
        filledDefinition = ""
        if (filled) {
            iniPath.text = ""
            definition = ({})
        } else if (iniPath.text.trim() !== "") {
            // Checked again against what the new connection identifies.
            definition = ({})
            inspectTimer.restart()
        }
    }

    function fillDefinition(path) {
        filledDefinition = path
        iniPath.text = path
    }

    function inspectDefinition() {
        inspectTimer.stop()
        const path = iniPath.text.trim()
        let result = path === "" ? ({}) : App.inspectProjectIni(path)
        if (result.ok === true && !ProjectSetup.matchesDefinition(result.signature))
            result = {
                "ok": false,
                "error": "This definition does not match the connected ECU firmware: " + ProjectSetup.signature
            }
        definition = result
        errorText = ""
    }

    function scrollToTop() {
        formScroll.contentItem.contentY = 0
    }

    function nextStep() {
        if (step === 4) {
            create()
            return
        }
        if (step === 2 && protocol !== "Mock") {
            errorText = ProjectSetup.cacheDefinition(iniPath.text.trim())
            if (errorText !== "")
                return
        }
        step += 1
        scrollToTop()
        if (step === 2) {
            // The simulator offers the demonstration definition, but never
            // over one the user chose.
            if (protocol === "Mock") {
                if (iniPath.text.trim() === "")
                    fillDefinition(App.demoDefinitionPath())
                inspectDefinition()
            } else if (ProjectSetup.signature !== "") {
                ProjectSetup.findDefinition()
            }
        } else if (step === 3) {
            configurationChoices = ({})
            configuration = App.configurationSettings(iniPath.text.trim())
        }
    }

    function chosenOption(setting) {
        const name = configurationChoices.hasOwnProperty(setting.name) ? configurationChoices[setting.name]
                                                                       : setting.selected
        const options = setting.options || []
        for (let i = 0; i < options.length; ++i) {
            if (options[i].name === name)
                return options[i].label
        }
        return ""
    }

    function choose(settingName, optionName) {
        let choices = Object.assign({}, configurationChoices)
        choices[settingName] = optionName
        configurationChoices = choices
    }

    function create() {
        errorText = nameError !== "" ? nameError : connectionError
        if (errorText !== "")
            return
        inspectDefinition()
        if (!definitionOk) {
            errorText = definitionError !== "" ? definitionError : "Select a definition."
            return
        }
        if (protocol !== "Mock") {
            errorText = ProjectSetup.cacheDefinition(iniPath.text.trim())
            if (errorText !== "")
                return
        }
        creating = true
        if (!App.createProject(nameField.text.trim(), dirField.text.trim(), descriptionField.text,
                               iniPath.text.trim(), connectionSelection(), configurationChoices))
            creating = false
    }

    // The folder text with one trailing separator removed, "/" and the name.
    function locationOf(folder, name) {
        const base = /[\/\\]$/.test(folder) ? folder.slice(0, -1) : folder
        return base + "/" + name
    }

    function refreshPorts() {
        const typed = commPort.editText
        commPort.model = App.availableSerialPorts()
        commPort.editText = typed
    }

    Component.onCompleted: {
        ProjectSetup.reset()
        ready = true
    }
    Component.onDestruction: ProjectSetup.reset()

    Connections {
        target: ProjectSetup
        // What the search found goes in only where the user gave no
        // definition of their own, or asked for the download.
        function onChanged() {
            const found = ProjectSetup.definitionPath
            const own = iniPath.text.trim() !== "" && iniPath.text !== view.filledDefinition
            if (found !== "" && found !== iniPath.text && (!own || view.downloadAsked)) {
                view.downloadAsked = false
                view.fillDefinition(found)
                view.inspectDefinition()
            }
        }
    }

    Connections {
        target: App
        enabled: view.creating
        function onErrorOccurred(title, message) {
            view.errorText = message
            view.creating = false
        }
    }

    Timer {
        id: inspectTimer
        objectName: "inspectTimer"
        interval: 350
        repeat: false
        onTriggered: view.inspectDefinition()
    }

    EFolderDialog {
        id: folderDialog
        objectName: "projectFolderDialog"
        onAccepted: dirField.text = App.localFilePath(String(selectedFolder))
    }

    EFileDialog {
        id: iniDialog
        objectName: "projectDefinitionDialog"
        nameFilters: ["ECU definitions (*.ini)"]
        onAccepted: {
            if (view.step === 2)
                ProjectSetup.cancel()
            iniPath.text = App.localFilePath(String(selectedFile))
            view.inspectDefinition()
        }
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Math.round(13 * Theme.uiScale)
        font.weight: Font.Medium
    }

    component Hint: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.textSecondary
        font.pixelSize: Math.round(12 * Theme.uiScale)
        lineHeight: 1.25
    }

    component ReviewCard: Rectangle {
        id: card

        property string label
        property string value
        property string detail

        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 9
        color: Theme.appBackground
        border.width: 1
        border.color: Theme.border

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 6

            Text {
                Layout.fillWidth: true
                text: card.label
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Math.round(12 * Theme.uiScale)
            }
            Text {
                Layout.fillWidth: true
                text: card.value
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Math.round(17 * Theme.uiScale)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
            Hint {
                text: card.detail
                wrapMode: Text.WrapAnywhere
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 9

        Text {
            objectName: "projectFormTitle"
            Layout.fillWidth: true
            text: view.stepTitles[view.step]
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Math.round(25 * Math.min(Theme.uiScale, 1.2))
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }

        Hint {
            objectName: "projectFormSubtitle"
            text: view.stepSubtitles[view.step]
            font.pixelSize: Math.round(14 * Theme.uiScale)
        }

        Basic.ScrollView {
            id: formScroll
            objectName: "projectFormScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 14
            clip: true
            contentWidth: availableWidth

            // Shown whenever the step is taller than the form, so that a cut
            // card says there is more below. The content always leaves its
            // room, so the bar coming and going never reflows the cards.
            Basic.ScrollBar.vertical: EScrollBar {
                id: formBar
                objectName: "projectFormBar"
                parent: formScroll
                x: formScroll.width - width
                y: formScroll.topPadding
                height: formScroll.availableHeight
            }

            ColumnLayout {
                width: formScroll.availableWidth - formBar.width - 4
                spacing: 15

                // ---- step 0: project details ----
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: view.step === 0
                    spacing: 10

                    FieldLabel { text: "Project name" }
                    StartupField {
                        id: nameField
                        objectName: "projectName"
                        Layout.fillWidth: true
                        placeholderText: "e.g. 350Z · Track setup"
                        maximumLength: 120
                    }
                    Hint {
                        objectName: "projectNameError"
                        visible: nameField.text !== "" && view.nameError !== ""
                        text: view.nameError
                        color: Theme.error
                    }
                    FieldLabel {
                        Layout.topMargin: 12
                        text: "Projects folder"
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        StartupField {
                            id: dirField
                            objectName: "projectDirectory"
                            Layout.fillWidth: true
                            text: App.defaultProjectsDir()
                        }
                        StartupButton {
                            objectName: "projectDirectoryBrowse"
                            text: "Browse"
                            onClicked: folderDialog.open()
                        }
                    }
                    Hint { text: "The project gets its own folder inside this one" }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: locationText.implicitHeight + 28
                        radius: 8
                        color: Theme.appBackground
                        Text {
                            id: locationText
                            objectName: "projectLocation"
                            anchors.fill: parent
                            anchors.margins: 14
                            text: view.locationOf(dirField.text,
                                                  nameField.text.trim() === "" ? "Your project" : nameField.text.trim())
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.pixelSize: Math.round(12 * Theme.uiScale)
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                    FieldLabel {
                        Layout.topMargin: 12
                        text: "Notes (optional)"
                    }
                    StartupField {
                        id: descriptionField
                        objectName: "projectDescription"
                        Layout.fillWidth: true
                        placeholderText: "Vehicle, engine, hardware or tuning goals"
                    }
                }

                // ---- step 1: connection ----
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: view.step === 1
                    spacing: 12

                    FieldLabel { text: "Connection type" }
                    EComboBox {
                        id: connectionType
                        objectName: "projectProtocol"
                        Layout.fillWidth: true
                        implicitHeight: 44
                        textSize: 14
                        model: ["USB / serial", "TCP/IP", "Built-in simulator", "CAN (J2534 cable)"].slice(0, view.protocols.length)
                        currentIndex: 0
                        enabled: !view.busy
                        onCurrentIndexChanged: view.invalidateConnection()
                    }
                    Hint {
                        text: view.protocol === "Serial" ? "Connect to the ECU's USB or serial port"
                            : view.protocol === "TcpBridge" ? "Connect to a network bridge or a local shim"
                            : view.protocol === "J2534" ? "Find the ECU on the CAN bus through a J2534 cable at 500 kbit/s, ECU ids 0x710 / 0x720. Identifying sends a signature request on the bus."
                            : "Simulated live data, no ECU needed"
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: view.protocol === "Serial"
                        spacing: 12
                        FieldLabel { text: "Serial port" }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            EComboBox {
                                id: commPort
                                objectName: "projectSerialPort"
                                Layout.fillWidth: true
                                implicitHeight: 44
                                textSize: 14
                                editable: true
                                placeholderText: "Select or type a port"
                                model: App.availableSerialPorts()
                                enabled: !view.busy
                                onEditTextChanged: view.invalidateConnection()

                                Connections {
                                    target: commPort.popup
                                    function onAboutToShow() {
                                        view.refreshPorts()
                                    }
                                }
                            }
                            StartupButton {
                                text: "Refresh"
                                onClicked: view.refreshPorts()
                            }
                        }
                        FieldLabel { text: "Baud rate" }
                        EComboBox {
                            id: commBaud
                            Layout.fillWidth: true
                            implicitHeight: 44
                            textSize: 14
                            editable: true
                            model: ["115200", "57600", "38400", "9600"]
                            enabled: !view.busy
                            onEditTextChanged: view.invalidateConnection()
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: view.protocol === "J2534"
                        spacing: 12
                        FieldLabel { text: "J2534 cable" }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            EComboBox {
                                id: commCable
                                objectName: "projectJ2534Cable"
                                Layout.fillWidth: true
                                implicitHeight: 44
                                textSize: 14
                                model: App.j2534Devices()
                                textRole: "label"
                                valueRole: "library"
                                enabled: !view.busy && count > 0
                                onCurrentIndexChanged: view.invalidateConnection()
                            }
                            StartupButton {
                                text: "Refresh"
                                onClicked: commCable.model = App.j2534Devices()
                            }
                        }
                        Hint {
                            visible: commCable.count === 0
                            text: "No J2534 driver found. Install the driver that came with the cable, then press Refresh."
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: view.protocol === "TcpBridge"
                        spacing: 12
                        FieldLabel { text: "Host address" }
                        StartupField {
                            id: commHost
                            objectName: "projectHost"
                            Layout.fillWidth: true
                            text: "127.0.0.1"
                            placeholderText: "IP address or hostname"
                            enabled: !view.busy
                            onTextChanged: view.invalidateConnection()
                        }
                        FieldLabel { text: "TCP port" }
                        StartupField {
                            id: commTcpPort
                            objectName: "projectTcpPort"
                            Layout.fillWidth: true
                            text: "29001"
                            inputMethodHints: Qt.ImhDigitsOnly
                            enabled: !view.busy
                            onTextChanged: view.invalidateConnection()
                        }
                    }

                    ECheckBox {
                        id: offline
                        objectName: "projectOffline"
                        text: "Start offline and connect the ECU later"
                        font.pixelSize: Math.round(13 * Theme.uiScale)
                        visible: view.protocol !== "Mock"
                        onCheckedChanged: view.invalidateConnection()
                    }

                    StartupButton {
                        objectName: "projectIdentify"
                        primary: true
                        visible: view.protocol !== "Mock" && !offline.checked
                        enabled: !view.busy && view.connectionError === ""
                        text: view.protocol === "J2534" ? (view.busy ? "Scanning CAN bus…" : "Scan CAN bus for ECU")
                                                        : (view.busy ? "Identifying ECU…" : "Connect and identify ECU")
                        onClicked: ProjectSetup.identify(view.connectionSelection())
                    }

                    Hint {
                        objectName: "projectConnectionStatus"
                        visible: text !== ""
                        text: ProjectSetup.status
                        wrapMode: Text.WrapAnywhere
                    }

                    Hint {
                        objectName: "projectConnectionError"
                        visible: text !== ""
                        text: view.connectionError
                        color: Theme.error
                    }
                }

                // ---- step 2: ECU definition ----
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: view.step === 2
                    spacing: 12

                    Hint {
                        visible: ProjectSetup.signature !== ""
                        text: "Detected firmware: " + ProjectSetup.signature
                        wrapMode: Text.WrapAnywhere
                    }
                    Hint {
                        objectName: "projectDefinitionStatus"
                        visible: text !== ""
                        text: ProjectSetup.status
                    }
                    StartupButton {
                        objectName: "projectCancelIniSearch"
                        text: "Cancel search"
                        visible: view.busy
                        onClicked: ProjectSetup.cancel()
                    }
                    StartupButton {
                        objectName: "projectDownloadIni"
                        primary: true
                        text: "Download matching definition"
                        visible: ProjectSetup.downloadAvailable
                        enabled: !view.busy
                        onClicked: {
                            view.downloadAsked = true
                            ProjectSetup.downloadDefinition()
                        }
                    }
                    FieldLabel { text: "ECU definition (.ini)" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        StartupField {
                            id: iniPath
                            objectName: "projectIni"
                            Layout.fillWidth: true
                            placeholderText: "Select your firmware's definition"
                            onTextChanged: {
                                view.definition = ({})
                                inspectTimer.restart()
                            }
                        }
                        StartupButton {
                            objectName: "projectDefinitionBrowse"
                            primary: true
                            text: "Browse"
                            onClicked: iniDialog.open()
                        }
                    }
                    Rectangle {
                        objectName: "projectDefinitionCard"
                        Layout.fillWidth: true
                        implicitHeight: definitionColumn.implicitHeight + 32
                        radius: 9
                        color: view.definitionOk ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)
                                                 : Theme.appBackground
                        border.width: 1
                        border.color: view.definitionOk ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.4)
                                                        : Theme.border

                        ColumnLayout {
                            id: definitionColumn
                            anchors.fill: parent
                            anchors.margins: 16
                            spacing: 7

                            Text {
                                objectName: "projectDefinitionTitle"
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                font.pixelSize: Math.round(14 * Theme.uiScale)
                                font.weight: Font.Medium
                                text: view.definitionOk ? "Definition ready"
                                    : view.definition.ok === false ? "Check your definition"
                                    : "Waiting for a definition"
                                color: view.definitionOk ? Theme.accent
                                     : view.definition.ok === false ? Theme.error
                                     : Theme.textPrimary
                            }
                            Hint {
                                objectName: "projectDefinitionDetail"
                                wrapMode: Text.WrapAnywhere
                                text: view.definitionOk ? String(view.definition.signature || "")
                                    : view.definition.ok === false ? view.definitionError
                                    : "Velmora uses this file to build the tables, channels and settings for your ECU."
                            }
                            Hint {
                                visible: view.definitionOk
                                text: view.definition.contents || ""
                            }
                        }
                    }
                }

                // ---- step 3: settings ----
                ColumnLayout {
                    objectName: "projectConfiguration"
                    Layout.fillWidth: true
                    visible: view.step === 3
                    spacing: 10

                    Hint {
                        visible: view.configuration.length === 0
                        text: "This ECU definition has no configuration settings"
                    }

                    LayoutRepeater {
                        model: view.configuration

                        ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 10

                            FieldLabel { text: modelData.displayName }
                            EComboBox {
                                objectName: "projectConfiguration:" + modelData.name
                                Layout.fillWidth: true
                                implicitHeight: 44
                                textSize: 14
                                model: modelData.options
                                textRole: "label"
                                valueRole: "name"
                                Component.onCompleted: currentIndex = Math.max(0, indexOfValue(modelData.selected))
                                onActivated: view.choose(modelData.name, currentValue)
                            }
                        }
                    }
                }

                // ---- step 4: review ----
                ColumnLayout {
                    objectName: "projectReview"
                    Layout.fillWidth: true
                    visible: view.step === 4
                    spacing: 16

                    ReviewCard {
                        objectName: "projectReviewProject"
                        label: "Project"
                        value: nameField.text
                        detail: view.locationOf(dirField.text, nameField.text)
                    }
                    ReviewCard {
                        objectName: "projectReviewDefinition"
                        label: "ECU definition"
                        value: String(view.definition.name || "")
                        detail: String(view.definition.signature || "")
                    }
                    ReviewCard {
                        objectName: "projectReviewSettings"
                        label: "Settings"
                        value: view.configuration.length === 0 ? "None"
                             : view.configuration.length + (view.configuration.length === 1 ? " setting" : " settings")
                        detail: view.configuration.map(setting => setting.displayName + ": " + view.chosenOption(setting)).join("\n")
                    }
                    ReviewCard {
                        objectName: "projectReviewConnection"
                        label: "Connection"
                        value: view.protocol === "Mock" ? "Built-in simulator"
                             : offline.checked ? "Offline workspace"
                             : view.protocol === "Serial" ? "USB / serial"
                             : view.protocol === "J2534" ? "CAN (J2534 cable)"
                             : "TCP bridge"
                        detail: view.protocol === "Mock" ? "Simulated live data"
                              : offline.checked ? "Connection settings saved for later"
                              : view.protocol === "Serial" ? commPort.editText + " · " + commBaud.editText + " baud"
                              : view.protocol === "J2534" ? "500 kbit/s · ids 0x710 / 0x720"
                              : commHost.text + ":" + commTcpPort.text
                    }
                }

                Hint {
                    objectName: "projectError"
                    visible: text !== ""
                    text: view.errorText
                    color: Theme.error
                }
            }
        }
    }

    footerData: RowLayout {
        anchors.fill: parent
        spacing: 12

        StartupButton {
            objectName: "projectCancel"
            text: "Cancel"
            enabled: !view.creating
            onClicked: App.showView(App.hasProject ? "dashboard" : "welcome")
        }
        Item { Layout.fillWidth: true }
        StartupButton {
            objectName: "projectBack"
            text: "Back"
            visible: view.step > 0
            enabled: !view.creating
            onClicked: {
                view.step -= 1
                view.scrollToTop()
            }
        }
        StartupButton {
            objectName: "projectNext"
            primary: true
            text: view.creating ? "Creating…" : view.step === 4 ? "Create project" : "Continue"
            enabled: view.canContinue && !view.creating
            onClicked: view.nextStep()
        }
    }
}
