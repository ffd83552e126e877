import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// Chooses, orders and names the rows of a channel list or scalar list
// widget. Works on a copy of the rows and writes them back with one
// controller call on Apply; Cancel writes nothing.
Basic.Popup {
    id: dialog

    property string widgetId: ""
    property bool scalars: false
    property var sources: []
    property var rows: []
    property int selectedRow: -1
    property string error: ""
    property bool showDisplayNames: false
    property bool preferFormatted: false
    readonly property bool selectedLookup: selectedRow >= 0 && selectedRow < rows.length
                                           && textOf(rows[selectedRow].tableOrCurveId) !== ""
    readonly property var filtered: visible ? filterSources(sources, rows, search.text, kind.currentIndex, kind.currentText)
                                            : []
    readonly property var kindChoices: scalars ? [qsTr("All"), "Scalar", "Bitfield", "String"]
                                               : [qsTr("All"), "Channel", "Table", "Curve"]

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function deepCopy(value) {
        return value === undefined ? undefined : JSON.parse(JSON.stringify(value))
    }
    // The identity by which rows and sources are compared.
    function key(row) {
        if (scalars)
            return textOf(row.fieldName)
        const lookup = textOf(row.tableOrCurveId)
        return lookup !== "" ? lookup : "channel:" + textOf(row.channelName)
    }
    function resolve(text) {
        const s = textOf(text)
        if (s.indexOf("{") < 0 && !/\b(bitStringValue|stringValue)\s*\(/.test(s))
            return s
        return App.displayText(s, App.displayRevision)
    }
    function filterSources(all, current, searchText, kindIndex, kindText) {
        const needle = String(searchText).toLowerCase()
        const used = new Set()
        for (let i = 0; i < current.length; ++i)
            used.add(key(current[i]))
        const kept = []
        for (let i = 0; i < all.length; ++i) {
            const source = all[i]
            if (used.has(key(source)))
                continue
            if (kindIndex > 0 && source.kind !== kindText)
                continue
            if (needle !== "" && (resolve(source.displayName) + " " + textOf(source.key)).toLowerCase().indexOf(needle) < 0)
                continue
            kept.push(source)
        }
        return kept
    }

    function openFor(id) {
        const widget = App.dashboard.widgetById(id)
        const type = Number(widget.widgetType)
        if (type !== 7 && type !== 8)
            return
        widgetId = id
        scalars = type === 8
        showDisplayNames = !!widget.scalarListShowDisplayName
        preferFormatted = !!widget.scalarListUseStringValue
        const stored = scalars ? widget.scalarListItems : widget.channelListItems
        rows = Array.isArray(stored) ? deepCopy(stored) : []
        sources = App.widgetListSources(scalars)
        selectedRow = rows.length > 0 ? 0 : -1
        search.text = ""
        error = ""
        kind.currentIndex = 0
        open()
    }
    function add(source) {
        const next = rows.slice()
        next.push(deepCopy(source))
        rows = next
        selectedRow = next.length - 1
    }
    function edit(key, value) {
        if (selectedRow < 0 || selectedRow >= rows.length)
            return
        const next = deepCopy(rows)
        next[selectedRow][key] = value
        rows = next
    }
    function move(direction) {
        const target = selectedRow + direction
        if (selectedRow < 0 || target < 0 || target >= rows.length)
            return
        const next = rows.slice()
        const row = next.splice(selectedRow, 1)[0]
        next.splice(target, 0, row)
        rows = next
        selectedRow = target
    }
    function remove() {
        if (selectedRow < 0 || selectedRow >= rows.length)
            return
        const next = rows.slice()
        next.splice(selectedRow, 1)
        const old = selectedRow
        rows = next
        selectedRow = Math.min(old, next.length - 1)
    }
    function apply() {
        const properties = scalars
                ? { scalarListItems: rows, scalarListShowDisplayName: showDisplayNames, scalarListUseStringValue: preferFormatted }
                : { channelListItems: rows }
        if (App.dashboard.applyWidgetProperties(widgetId, properties)) {
            close()
            return
        }
        error = qsTr("Check row names, decimal places (0–10), and warning limits.")
    }

    objectName: "widgetListDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(960, parent.width - 30) : 960
    height: parent ? Math.min(740, parent.height - 30) : 740
    modal: true
    padding: Theme.pad
    topPadding: 0

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        Text {
            Layout.topMargin: Theme.pad
            text: dialog.scalars ? qsTr("Select Scalars") : qsTr("Select Channels")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.bold: true
            font.pixelSize: Theme.fontBase
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.pad

            ColumnLayout {
                Layout.preferredWidth: 330
                Layout.maximumWidth: 330
                Layout.fillHeight: true
                spacing: Theme.padS

                ETextField {
                    id: search
                    objectName: "widgetListSearch"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Search name or label…")
                }
                EComboBox {
                    id: kind
                    objectName: "widgetListKind"
                    Layout.fillWidth: true
                    model: dialog.kindChoices
                }
                ListView {
                    id: available
                    objectName: "widgetListAvailable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 2
                    model: dialog.filtered
                    highlightFollowsCurrentItem: false
                    ScrollBar.vertical: EScrollBar { }
                    delegate: Rectangle {
                        id: entry
                        required property var modelData
                        objectName: "widgetListAdd:" + dialog.textOf(modelData.key)
                        width: available.width
                        height: 48
                        radius: 2
                        color: pointer.containsMouse ? Theme.surfaceBackground : Theme.panelBackground
                        Column {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.padS
                            anchors.rightMargin: Theme.padS
                            topPadding: Theme.padXs
                            Text {
                                width: parent.width
                                text: dialog.resolve(entry.modelData.displayName)
                                textFormat: Text.PlainText
                                color: Theme.textPrimary
                                font.pixelSize: Theme.fontBase
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                text: dialog.textOf(entry.modelData.kind) + " · "
                                      + dialog.textOf(entry.modelData.key).replace(/^(channel:|table:|curve:)/, "")
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontSmall
                                elide: Text.ElideRight
                            }
                        }
                        MouseArea {
                            id: pointer
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: dialog.add(entry.modelData)
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Click an available item to add it.")
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                    wrapMode: Text.Wrap
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.padS

                RowLayout {
                    visible: dialog.scalars
                    spacing: Theme.pad
                    ECheckBox {
                        objectName: "widgetListShowNames"
                        text: qsTr("Show display names")
                        checked: dialog.showDisplayNames
                        onToggled: dialog.showDisplayNames = checked
                    }
                    ECheckBox {
                        objectName: "widgetListFormatted"
                        text: qsTr("Prefer formatted values")
                        checked: dialog.preferFormatted
                        onToggled: dialog.preferFormatted = checked
                    }
                }
                Text {
                    text: qsTr("Selected rows (") + dialog.rows.length + ")"
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.bold: true
                    font.pixelSize: Theme.fontBase
                }
                ListView {
                    id: selected
                    objectName: "widgetListSelected"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 100
                    clip: true
                    model: dialog.rows
                    currentIndex: dialog.selectedRow
                    highlightFollowsCurrentItem: false
                    ScrollBar.vertical: EScrollBar { }
                    onCurrentIndexChanged: if (currentIndex >= 0 && currentIndex < count) positionViewAtIndex(currentIndex, ListView.Contain)
                    delegate: Rectangle {
                        id: rowItem
                        required property var modelData
                        required property int index
                        objectName: "widgetListRow:" + index
                        width: selected.width
                        height: 34
                        color: index === dialog.selectedRow ? Theme.surfaceBackground : "transparent"
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.padS
                            anchors.rightMargin: Theme.padS
                            verticalAlignment: Text.AlignVCenter
                            text: {
                                const r = rowItem.modelData
                                const names = [r.displayName, r.fieldName, r.channelName].map(dialog.textOf)
                                return dialog.resolve(names.find(n => n !== "") || "")
                            }
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.pixelSize: Theme.fontBase
                            elide: Text.ElideRight
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: dialog.selectedRow = rowItem.index
                        }
                    }
                }
                RowLayout {
                    spacing: Theme.padS
                    EButton {
                        objectName: "widgetListUp"
                        text: qsTr("Move up")
                        enabled: dialog.selectedRow > 0
                        onClicked: dialog.move(-1)
                    }
                    EButton {
                        objectName: "widgetListDown"
                        text: qsTr("Move down")
                        enabled: dialog.selectedRow >= 0 && dialog.selectedRow < dialog.rows.length - 1
                        onClicked: dialog.move(1)
                    }
                    EButton {
                        objectName: "widgetListRemove"
                        text: qsTr("Remove")
                        enabled: dialog.selectedRow >= 0
                        onClicked: dialog.remove()
                    }
                }
                WidgetPropertyForm {
                    id: rowEditor
                    objectName: "widgetListRowEditor"
                    readonly property var row: dialog.selectedRow >= 0 && dialog.selectedRow < dialog.rows.length
                                               ? dialog.rows[dialog.selectedRow] : null
                    visible: row !== null
                    Layout.fillWidth: true
                    values: {
                        if (!row)
                            return {}
                        const shown = Object.assign({}, row)
                        if (typeof shown.warningLow === "number" && shown.warningLow <= -1e308)
                            shown.warningLow = null
                        if (typeof shown.warningHigh === "number" && shown.warningHigh >= 1e308)
                            shown.warningHigh = null
                        return shown
                    }
                    fields: dialog.scalars
                            ? [{ key: "displayName", label: qsTr("Display name") }]
                            : [{ key: "displayName", label: qsTr("Display name") },
                               { key: "channelName", label: dialog.selectedLookup ? qsTr("X input channel / expression")
                                                                                   : qsTr("Channel / expression") },
                               { key: "units", label: qsTr("Units") },
                               { key: "decimalPlaces", label: qsTr("Decimal places"), kind: "number" },
                               { key: "warningLow", label: qsTr("Low warning"), kind: "optional" },
                               { key: "warningHigh", label: qsTr("High warning"), kind: "optional" }]
                    onEdited: (key, value) => dialog.edit(key, value)
                }
                Text {
                    visible: rowEditor.visible
                    Layout.fillWidth: true
                    text: dialog.scalars
                          ? qsTr("Values, units and precision follow the INI. Double-click a row on the dashboard to edit its value.")
                          : qsTr("Table/curve rows interpolate at the live input and clamp at the end breakpoints. Blank warnings disable that limit.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                }
                Text {
                    objectName: "widgetListError"
                    visible: dialog.error !== ""
                    Layout.fillWidth: true
                    text: dialog.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.warning
                    font.pixelSize: Theme.fontBase
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            Item { Layout.fillWidth: true }
            EButton {
                objectName: "widgetListCancel"
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            EButton {
                objectName: "widgetListApply"
                text: qsTr("Apply")
                accent: true
                onClicked: dialog.apply()
            }
        }
    }
}
