import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// Creates or edits one custom (math) channel in two steps: the name, units,
// decimals and expression with a symbol picker, live validation and a
// preview value; then the optional gauge template and datalog field. The
// application controller checks and stores; the wizard shows its answers.
Basic.Popup {
    id: wizard

    property string originalName: ""
    property var draft: ({})
    property var symbols: ({ channels: [], parameters: [], functions: [] })
    property int step: 1
    property string errorText: ""
    property bool touched: false
    property string previewText: ""
    // Counts the starts, so that the step-2 fields take their text again.
    property int starts: 0
    readonly property var logFormats: ["float", "int", "yesNo", "onOff", "highLow", "activeInactive", "hex"]
    readonly property var gaugeFields: [
        { key: "gaugeTitle", label: qsTr("Gauge title") }, { key: "gaugeCategory", label: qsTr("Category") },
        { key: "gaugeMin", label: qsTr("Minimum") }, { key: "gaugeMax", label: qsTr("Maximum") },
        { key: "gaugeLowCritical", label: qsTr("Low critical") }, { key: "gaugeLowWarning", label: qsTr("Low warning") },
        { key: "gaugeHighWarning", label: qsTr("High warning") }, { key: "gaugeHighCritical", label: qsTr("High critical") },
        { key: "gaugeDecimalPlaces", label: qsTr("Gauge decimals") }]
    readonly property var logFields: [
        { key: "logFieldName", label: qsTr("Log label") }, { key: "logDecimalPlaces", label: qsTr("Log decimals") },
        { key: "logEnabledExpression", label: qsTr("Enabled expression") }, { key: "logRecordLag", label: qsTr("Record lag") }]

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function start(name, data) {
        originalName = name
        draft = JSON.parse(JSON.stringify(data ? data : {}))
        symbols = App.customChannelSymbols()
        step = 1
        touched = false
        errorText = ""
        previewText = ""
        filterField.text = ""
        nameField.text = textOf(draft.name)
        unitsField.text = textOf(draft.units)
        digitsField.text = draft.digits === undefined || draft.digits === null ? "2" : textOf(draft.digits)
        expressionArea.text = textOf(draft.expression)
        gaugeBox.checked = draft.addGauge === true
        logBox.checked = draft.addDatalogField === true
        const format = textOf(draft.logValueFormat)
        formatBox.currentIndex = format === "" ? 0 : Math.max(0, logFormats.indexOf(format))
        ++starts
        open()
        nameField.forceActiveFocus()
    }
    function validate() {
        const r = App.validateCustomChannel(originalName, draft)
        errorText = r.ok === true ? "" : textOf(r.error)
        previewText = r.ok === true ? qsTr("Current value: ") + textOf(r.preview) : ""
        return r.ok === true
    }
    function advance() {
        touched = true
        if (step === 1) {
            if (validate())
                step = 2
            return
        }
        const r = App.saveCustomChannel(originalName, draft)
        if (r.ok === true)
            close()
        else
            errorText = textOf(r.error)
    }
    function back() {
        step = 1
        errorText = ""
    }
    function insertSymbol(name) {
        const text = pickerKind.currentIndex === 2 ? name + "()" : name
        expressionArea.insert(expressionArea.cursorPosition, text)
        draft.expression = expressionArea.text
        expressionArea.forceActiveFocus()
    }

    objectName: "customChannelWizard"
    anchors.centerIn: parent
    width: parent ? Math.min(Math.round(860 * Theme.uiScale), parent.width - 24) : 860
    height: parent ? Math.min(720, parent.height - 24) : 720
    padding: Theme.padL
    modal: true
    focus: true

    background: Rectangle {
        color: Theme.panelBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    Timer {
        objectName: "customChannelValidateTimer"
        interval: 700
        repeat: true
        running: wizard.visible && wizard.step === 1
        onTriggered: wizard.validate()
    }

    Connections {
        target: App
        function onProjectChanged() {
            if (!App.hasProject)
                wizard.close()
        }
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    contentItem: ColumnLayout {
        spacing: Theme.padS

        Text {
            text: wizard.originalName !== "" ? qsTr("Edit Custom Channel") : qsTr("Add Custom Channel")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontTitle
            font.bold: true
        }
        Text {
            objectName: "customChannelStep"
            text: wizard.step === 1 ? qsTr("1 of 2 · Channel and expression") : qsTr("2 of 2 · Gauge and datalog options")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroll.availableWidth
                spacing: Theme.pad

                // Step 1: the channel and its expression.
                ColumnLayout {
                    id: stepOne
                    visible: wizard.step === 1
                    Layout.fillWidth: true
                    spacing: Theme.padS

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.padS
                        FieldLabel { text: qsTr("Name") }
                        ETextField {
                            id: nameField
                            objectName: "customChannelName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            onTextEdited: {
                                wizard.draft.name = text
                                wizard.touched = true
                            }
                        }
                        FieldLabel { text: qsTr("Units") }
                        ETextField {
                            id: unitsField
                            objectName: "customChannelUnits"
                            Layout.preferredWidth: 85
                            onTextEdited: wizard.draft.units = text
                        }
                        FieldLabel { text: qsTr("Decimals") }
                        ETextField {
                            id: digitsField
                            objectName: "customChannelDigits"
                            Layout.preferredWidth: 45
                            onTextEdited: wizard.draft.digits = text
                        }
                    }

                    FieldLabel { text: qsTr("Expression") }
                    Basic.TextArea {
                        id: expressionArea
                        objectName: "customChannelExpression"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 100
                        wrapMode: TextEdit.Wrap
                        color: Theme.textPrimary
                        placeholderTextColor: Theme.textMuted
                        font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                        font.pixelSize: Theme.fontBase
                        placeholderText: qsTr("Use the picker below to insert channel names")
                        background: Rectangle {
                            color: Theme.cardBackground
                            border.width: 1
                            border.color: expressionArea.activeFocus ? Theme.accent : Theme.border
                            radius: Theme.radius
                        }
                        onTextChanged: {
                            if (wizard.visible)
                                wizard.draft.expression = text
                        }
                        Keys.onPressed: {
                            if (!wizard.touched) {
                                wizard.touched = true
                            }
                        }
                    }

                    Text {
                        objectName: "customChannelPreview"
                        text: wizard.previewText
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontBase
                    }
                    FieldLabel { text: qsTr("Insert a channel, calibration parameter, or function:") }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.padS
                        EComboBox {
                            id: pickerKind
                            objectName: "customChannelPickerKind"
                            Layout.preferredWidth: 180
                            model: [qsTr("Channels"), qsTr("Parameters"), qsTr("Functions")]
                        }
                        ETextField {
                            id: filterField
                            objectName: "customChannelFilter"
                            Layout.fillWidth: true
                            placeholderText: qsTr("Filter…")
                        }
                    }
                    Rectangle {
                        id: pickerFrame
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(160, scroll.height - y - Theme.pad)
                        color: Theme.cardBackground
                        border.width: 1
                        border.color: Theme.border
                        radius: Theme.radius

                        ListView {
                            id: picker
                            objectName: "customChannelPicker"
                            readonly property var names: {
                                const all = pickerKind.currentIndex === 0 ? wizard.symbols.channels
                                          : pickerKind.currentIndex === 1 ? wizard.symbols.parameters
                                          : wizard.symbols.functions
                                const needle = filterField.text.toLowerCase()
                                const list = all ? Array.from(all) : []
                                return needle === "" ? list : list.filter(n => String(n).toLowerCase().indexOf(needle) >= 0)
                            }
                            anchors.fill: parent
                            anchors.margins: 1
                            clip: true
                            model: names
                            highlightFollowsCurrentItem: false
                            ScrollBar.vertical: EScrollBar { }
                            delegate: Basic.ItemDelegate {
                                id: symbolRow
                                required property var modelData
                                objectName: "customChannelSymbol:" + modelData
                                width: picker.width
                                height: 28
                                hoverEnabled: true
                                contentItem: Text {
                                    text: String(symbolRow.modelData)
                                    textFormat: Text.PlainText
                                    color: Theme.textPrimary
                                    font.pixelSize: Theme.fontBase
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                                background: Rectangle {
                                    color: symbolRow.hovered ? Theme.surfaceBackground : "transparent"
                                }
                                onClicked: wizard.insertSymbol(String(modelData))
                            }
                        }
                    }
                }

                // Step 2: gauge template and datalog field.
                ColumnLayout {
                    visible: wizard.step === 2
                    Layout.fillWidth: true
                    spacing: Theme.padS

                    ECheckBox {
                        id: gaugeBox
                        objectName: "customChannelGaugeTemplate"
                        text: qsTr("Create a predefined gauge template")
                        onToggled: wizard.draft.addGauge = checked
                    }
                    GridLayout {
                        visible: gaugeBox.checked
                        Layout.fillWidth: true
                        columns: 4
                        columnSpacing: Theme.padS
                        rowSpacing: Theme.padS
                        LayoutRepeater {
                            model: wizard.gaugeFields
                            delegate: FieldLabel {
                                required property var modelData
                                required property int index
                                Layout.row: Math.floor(index / 2)
                                Layout.column: (index % 2) * 2
                                Layout.preferredWidth: 100
                                text: modelData.label
                            }
                        }
                        LayoutRepeater {
                            model: wizard.gaugeFields
                            delegate: ETextField {
                                required property var modelData
                                required property int index
                                objectName: "customField_" + modelData.key
                                Layout.row: Math.floor(index / 2)
                                Layout.column: (index % 2) * 2 + 1
                                Layout.fillWidth: true
                                Layout.preferredWidth: 100
                                text: wizard.starts >= 0 ? wizard.textOf(wizard.draft[modelData.key]) : ""
                                onTextEdited: wizard.draft[modelData.key] = text
                            }
                        }
                    }
                    ECheckBox {
                        id: logBox
                        objectName: "customChannelDatalog"
                        text: qsTr("Include in datalog fields")
                        onToggled: wizard.draft.addDatalogField = checked
                    }
                    ColumnLayout {
                        visible: logBox.checked
                        Layout.fillWidth: true
                        spacing: Theme.padS
                        LayoutRepeater {
                            model: wizard.logFields
                            delegate: RowLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                spacing: Theme.padS
                                FieldLabel { Layout.preferredWidth: 135; text: modelData.label }
                                ETextField {
                                    objectName: "customField_" + modelData.key
                                    Layout.fillWidth: true
                                    text: wizard.starts >= 0 ? wizard.textOf(wizard.draft[modelData.key]) : ""
                                    onTextEdited: wizard.draft[modelData.key] = text
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.padS
                            FieldLabel { Layout.preferredWidth: 135; text: qsTr("Log format") }
                            EComboBox {
                                id: formatBox
                                objectName: "customChannelLogFormat"
                                Layout.fillWidth: true
                                model: wizard.logFormats
                                onActivated: index => wizard.draft.logValueFormat = wizard.logFormats[index]
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "customChannelError"
            visible: wizard.touched && wizard.errorText !== ""
            Layout.fillWidth: true
            text: wizard.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.fontBase
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            EButton {
                objectName: "customChannelBack"
                visible: wizard.step === 2
                text: qsTr("Back")
                onClicked: wizard.back()
            }
            Item { Layout.fillWidth: true }
            EButton {
                objectName: "customChannelCancel"
                text: qsTr("Cancel")
                onClicked: wizard.close()
            }
            EButton {
                objectName: "customChannelNext"
                text: wizard.step === 1 ? qsTr("Next") : qsTr("Finish")
                accent: true
                onClicked: wizard.advance()
            }
        }
    }
}
