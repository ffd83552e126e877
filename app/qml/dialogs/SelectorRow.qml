import QtQuick
import QtQuick.Layouts
import Velmora.App
import "DialogMath.js" as DialogMath

// A preset picker: shows which preset the tune matches, or "Custom", and
// writes a picked preset's fields as one group.
Rectangle {
    id: row

    property var itemData: ({})
    property Item panel: null

    readonly property var presets: itemData && Array.isArray(itemData.options) ? itemData.options : []
    readonly property var entries: [{ label: "Custom", sets: [] }].concat(presets)
    readonly property bool rowEnabled: panel ? panel.isEnabled(itemData) : !(itemData && itemData.enabled === false)
    readonly property bool inEnabledPanel: panel ? panel.panelEnabled : true

    function resolve(text) {
        return panel ? panel.resolve(text) : (text === undefined || text === null ? "" : String(text))
    }
    // Matching runs once per turn of the event loop, after the model.
    function requestSync() {
        syncTimer.restart()
    }
    function syncSelection() {
        combo.currentIndex = DialogMath.presetIndex(presets, field => {
            const info = App.tuneFieldInfo(field)
            return info.value !== undefined ? Number(info.value) : NaN
        })
    }
    function apply(index) {
        if (index <= 0)
            return
        const preset = presets[index - 1]
        if (App.applySettingOption(preset.sets || []))
            App.setStatusMessage("Applied: " + preset.label)
    }

    color: Theme.cardBackground
    radius: 2
    opacity: !inEnabledPanel || rowEnabled ? 1 : Theme.disabledOpacity
    implicitHeight: layout.implicitHeight + 2 * Theme.padXs
    implicitWidth: layout.implicitWidth + 2 * Theme.pad
    Layout.minimumWidth: layout.Layout.minimumWidth + 2 * Theme.pad

    onItemDataChanged: requestSync()

    Timer {
        id: syncTimer
        interval: 0
        onTriggered: row.syncSelection()
    }
    Connections {
        target: App
        function onProjectChanged() {
            row.requestSync()
        }
    }

    RowLayout {
        id: layout

        anchors.fill: parent
        anchors.leftMargin: Theme.pad
        // A nested panel's row takes back its panel's inset, so its value
        // stands in the enclosing panel's value column: past its own margin
        // where panels nest deeper than the margin holds.
        anchors.rightMargin: Theme.pad - (row.panel && row.panel.valueInset !== undefined ? row.panel.valueInset : 0)
        spacing: Theme.pad

        Text {
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(implicitWidth, Math.round(240 * Theme.uiScale))
            text: row.itemData && row.itemData.label !== undefined ? row.resolve(row.itemData.label) : ""
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            elide: Text.ElideRight
        }
        EComboBox {
            id: combo

            objectName: "dialogSelector:" + (row.itemData && row.itemData.label !== undefined ? row.itemData.label : "")
            // Spans the panel's value column when there is one, so that it
            // lines up with the value boxes above it.
            readonly property real leastWidth: Math.round(200 * Theme.uiScale)
            Layout.preferredWidth: row.panel && row.panel.editorSpan > leastWidth ? row.panel.editorSpan : leastWidth
            Layout.minimumWidth: leastWidth
            textRole: "label"
            model: row.entries
            enabled: row.rowEnabled
            onActivated: index => row.apply(index)
        }
    }
}
