import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The car, the corrections and how pulls are found: every change goes to
// the dyno controller as soon as it is made and recomputes the runs; there
// is nothing to confirm or discard.
Basic.Dialog {
    id: dialog

    readonly property var dyno: App.dyno
    readonly property var settings: dyno.settings
    readonly property int gap: Theme.padS * 2
    property int settingsTab: 0

    function field(key) {
        for (const entry of dyno.fields) {
            if (entry.key === key)
                return entry
        }
        return { key: key, label: key, unit: "", decimals: 2 }
    }

    // An empty text is 0; other text that is not a number is passed as typed,
    // so that the controller names it in its refusal.
    function numberFrom(text) {
        const trimmed = text.trim()
        if (trimmed === "")
            return 0
        const value = Number(trimmed)
        return isNaN(value) ? text : value
    }

    objectName: "dynoSettings"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.round(440 * Theme.uiScale)
    padding: 20
    height: parent ? Math.min(parent.height - 64, implicitHeight) : Math.min(720, implicitHeight)
    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    component SettingRow: RowLayout {
        id: row

        required property string key
        readonly property var info: dialog.field(key)

        Layout.fillWidth: true
        spacing: Theme.padS * 2

        // One line beside its field: a wrapped caption would make the row's
        // height depend on its width and move the field away from it.
        Label {
            objectName: "dynoSettingLabel:" + row.key
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideRight
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
            text: row.info.label + (row.info.unit !== "" ? " (" + row.info.unit + ")" : "")
        }
        ETextField {
            id: number

            function show() {
                text = Number(dialog.settings[row.key]).toFixed(row.info.decimals)
            }

            objectName: "dynoSetting:" + row.key
            Layout.preferredWidth: Math.round(96 * Theme.uiScale)
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            font.family: "DejaVu Sans"
            Component.onCompleted: show()
            onEditingFinished: {
                dialog.dyno.setSetting(row.key, dialog.numberFrom(text))
                show()
            }
            Connections {
                target: dialog.dyno
                function onSettingsChanged() {
                    if (!number.activeFocus)
                        number.show()
                }
            }
        }
    }

    component Section: Label {
        textFormat: Text.PlainText
        Layout.topMargin: 8
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
        font.weight: Font.Medium
    }

    component Note: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.pixelSize: Theme.fontSmall
    }

    component Caption: Label {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSmall
    }

    component ChannelField: ColumnLayout {
        id: channel

        required property string key
        required property string caption

        Layout.fillWidth: true
        spacing: Theme.padS
        Caption { text: channel.caption }
        ETextField {
            objectName: "dynoChannel:" + channel.key
            Layout.fillWidth: true
            placeholderText: qsTr("Automatic")
            text: dialog.settings[channel.key]
            onEditingFinished: dialog.dyno.setSetting(channel.key, text)
        }
    }

    contentItem: ColumnLayout {
        spacing: dialog.gap

        Label {
            text: qsTr("Dyno settings")
            color: Theme.textPrimary
            font.pixelSize: Theme.fontLarge
            font.weight: Font.Medium
        }
        Row {
            spacing: 2
            Repeater {
                model: [qsTr("Car"), qsTr("Correction"), qsTr("Pulls")]
                Rectangle {
                    id: tab

                    required property string modelData
                    required property int index

                    objectName: "dynoSettingsTab:" + modelData
                    width: tabLabel.implicitWidth + Theme.padL * 2
                    height: tabLabel.implicitHeight + Theme.padS * 2
                    radius: Theme.radius
                    color: dialog.settingsTab === index ? Theme.surfaceBackground
                                                        : tabHover.hovered ? Theme.borderLight : "transparent"
                    Label {
                        textFormat: Text.PlainText
                        id: tabLabel
                        anchors.centerIn: parent
                        text: tab.modelData
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontBase
                    }
                    Rectangle {
                        visible: dialog.settingsTab === tab.index
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 2
                        color: Theme.accent
                    }
                    HoverHandler { id: tabHover }
                    TapHandler { onTapped: dialog.settingsTab = tab.index }
                }
            }
        }
        ScrollView {
            id: scroller

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.max(carTab.implicitHeight, correctionTab.implicitHeight, pullsTab.implicitHeight)
            clip: true
            contentWidth: availableWidth

            Column {
                width: scroller.availableWidth

                ColumnLayout {
                    id: carTab

                    width: parent.width
                    visible: dialog.settingsTab === 0
                    spacing: dialog.gap

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.padS
                        Caption { text: qsTr("Gear used for the pulls") }
                        EComboBox {
                            objectName: "dynoGear"
                            Layout.fillWidth: true
                            model: [qsTr("From vehicle speed"), qsTr("1st"), qsTr("2nd"), qsTr("3rd"), qsTr("4th"),
                                    qsTr("5th"), qsTr("6th")]
                            currentIndex: Number(dialog.settings.gear)
                            onActivated: index => dialog.dyno.setSetting("gear", index)
                        }
                    }
                    Section { text: qsTr("Weight") }
                    SettingRow { key: "weightLb" }
                    SettingRow { key: "occupantLb" }
                    Section { text: qsTr("Tire and gearing") }
                    SettingRow { key: "tireDiameterIn" }
                    SettingRow { key: "finalDrive" }
                    SettingRow { key: "gear1" }
                    SettingRow { key: "gear2" }
                    SettingRow { key: "gear3" }
                    SettingRow { key: "gear4" }
                    SettingRow { key: "gear5" }
                    SettingRow { key: "gear6" }
                    Section { text: qsTr("Aero") }
                    SettingRow { key: "dragCoefficient" }
                    SettingRow { key: "frontalAreaSqFt" }
                    Note {
                        objectName: "dynoCarNote"
                        text: qsTr("Speed is worked out from RPM, the gear ratio, the final drive and the tire, so "
                                   + "these need to match the car. Set unused gears to 0.")
                    }
                }
                ColumnLayout {
                    id: correctionTab

                    width: parent.width
                    visible: dialog.settingsTab === 1
                    spacing: dialog.gap

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.padS
                        Caption { text: qsTr("Dyno type") }
                        EComboBox {
                            objectName: "dynoType"
                            Layout.fillWidth: true
                            model: dialog.dyno.dynoTypes
                            currentIndex: dialog.dyno.dynoTypes.indexOf(dialog.settings.dynoType)
                            onActivated: index => dialog.dyno.setSetting("dynoType", dialog.dyno.dynoTypes[index])
                        }
                    }
                    SettingRow { key: "dynoFactor" }
                    Note {
                        text: qsTr("Multiplies every result. Dynojet reads about 1.09 times this calculation and "
                                   + "Mustang 0.95.")
                    }
                    SettingRow { key: "drivetrainLossPct" }
                    Note { text: qsTr("0 shows power at the wheels. Above 0 estimates power at the crank.") }
                    ECheckBox {
                        objectName: "dynoSae"
                        text: qsTr("SAE J1349 correction")
                        checked: dialog.settings.sae === true
                        onClicked: dialog.dyno.setSetting("sae", checked)
                    }
                    SettingRow {
                        key: "baroInHg"
                        enabled: dialog.settings.sae === true
                    }
                    SettingRow {
                        key: "airTempF"
                        enabled: dialog.settings.sae === true
                    }
                    ECheckBox {
                        objectName: "dynoDrag"
                        text: qsTr("Add aerodynamic drag")
                        checked: dialog.settings.includeDrag === true
                        onClicked: dialog.dyno.setSetting("includeDrag", checked)
                    }
                    ECheckBox {
                        objectName: "dynoMetric"
                        text: qsTr("Metric units (kW, Nm)")
                        checked: dialog.settings.metric === true
                        onClicked: dialog.dyno.setSetting("metric", checked)
                    }
                }
                ColumnLayout {
                    id: pullsTab

                    width: parent.width
                    visible: dialog.settingsTab === 2
                    spacing: dialog.gap

                    SettingRow { key: "startRpm" }
                    SettingRow { key: "rpmStep" }
                    SettingRow { key: "minThrottle" }
                    SettingRow { key: "minPoints" }
                    SettingRow { key: "maxRateHz" }
                    Note {
                        text: qsTr("A pull is a stretch at or above the minimum throttle. One sample is kept each "
                                   + "time RPM passes another step, starting at the start RPM. Pulls with fewer "
                                   + "points are dropped.")
                    }
                    ChannelField {
                        key: "rpmChannel"
                        caption: qsTr("RPM channel")
                    }
                    ChannelField {
                        key: "throttleChannel"
                        caption: qsTr("Throttle channel")
                    }
                    ChannelField {
                        key: "speedChannel"
                        caption: qsTr("Vehicle speed channel")
                    }
                    Note { text: qsTr("Leave a channel blank to pick it by name. Changes apply to the next log you open.") }
                    EButton {
                        text: qsTr("Reset dyno settings")
                        onClicked: dialog.dyno.resetSettings()
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            EButton {
                objectName: "dynoSettingsClose"
                text: qsTr("Close")
                onClicked: dialog.close()
            }
        }
    }
}
