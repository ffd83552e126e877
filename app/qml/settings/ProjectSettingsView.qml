import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// The open project's own settings: its definition file (replaced at once),
// its description, the definition's configuration settings and the table
// display flags. The description, flags and configuration choices are
// working copies written only by "Save".
SettingsPage {
    id: view

    property var settings: App.projectSettings()
    property var configuration: App.configurationSettings()
    property var configurationChoices: ({})

    function choose(group, option) {
        const choices = Object.assign({}, configurationChoices)
        choices[group] = option
        configurationChoices = choices
    }

    // Replaces the project's definition with the file at a path or address.
    function changeDefinition(pathOrUrl) {
        iniError.text = App.changeProjectDefinition(App.localFilePath(pathOrUrl))
    }

    function save() {
        App.applyProjectSettings({
            "description": notesField.text,
            "flipXy": flipXyBox.checked,
            "invertX": invertXBox.checked,
            "invertY": invertYBox.checked
        })
        const failure = App.applyConfigurationSettings(configurationChoices)
        configurationError.text = failure
        if (failure === "")
            App.showView("dashboard")
    }

    EFileDialog {
        id: iniDialog
        fileMode: FileDialog.OpenFile
        nameFilters: ["ECU definitions (*.ini)"]
        onAccepted: view.changeDefinition(String(selectedFile))
    }

    SettingsTitle {
        text: "Project settings"
    }

    SettingsSection {
        title: view.settings.name === undefined ? "Project" : String(view.settings.name)

        SettingsLabel {
            text: "ECU definition"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS * 2

            Text {
                objectName: "projectIniPath"
                Layout.fillWidth: true
                text: view.settings.iniFilePath === undefined ? "" : String(view.settings.iniFilePath)
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
                elide: Text.ElideMiddle
            }
            EButton {
                objectName: "projectIniChange"
                text: "Change…"
                Basic.ToolTip.visible: hovered
                Basic.ToolTip.text: "Use another ECU definition for this project. Velmora backs up the current INI and tune first."
                onClicked: iniDialog.open()
            }
        }
        Text {
            id: iniError
            objectName: "projectIniError"
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.error
            font.pixelSize: Theme.fontSmall
        }
        SettingsLabel {
            Layout.topMargin: Theme.padS
            text: "Notes"
        }
        ETextField {
            id: notesField
            Layout.fillWidth: true
            placeholderText: "Vehicle, engine, hardware or tuning goals"
            text: view.settings.description === undefined ? "" : String(view.settings.description)
        }
    }

    SettingsSection {
        objectName: "projectConfigurationSettings"
        title: "Configuration"
        hint: view.configuration.length === 0
              ? "This ECU definition has no configuration settings"
              : "How this definition shows values and which optional features it turns on. Saving a change reloads the definition."

        LayoutRepeater {
            model: view.configuration

            ColumnLayout {
                required property var modelData

                Layout.fillWidth: true
                spacing: Theme.padS

                SettingsLabel {
                    text: modelData.displayName
                }
                EComboBox {
                    objectName: "configurationSetting:" + modelData.name
                    Layout.fillWidth: true
                    model: modelData.options
                    textRole: "label"
                    valueRole: "name"
                    Component.onCompleted: currentIndex = Math.max(0, indexOfValue(modelData.selected))
                    onActivated: view.choose(modelData.name, currentValue)
                }
            }
        }
    }

    SettingsSection {
        title: "Table display"

        ECheckBox {
            id: flipXyBox
            text: "Swap X and Y axes"
            checked: view.settings.flipXy === true
        }
        ECheckBox {
            id: invertXBox
            text: "Reverse X"
            checked: view.settings.invertX === true
        }
        ECheckBox {
            id: invertYBox
            text: "Reverse Y"
            checked: view.settings.invertY === true
        }
    }

    Text {
        id: configurationError
        objectName: "projectConfigurationError"
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.error
        font.pixelSize: Theme.fontSmall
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
            text: "Save"
            accent: true
            onClicked: view.save()
        }
    }
}
