import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "DialogMath.js" as DialogMath
import "DialogWriteMark.js" as WriteMark

// One tune field in a dialog: caption, one editor chosen from the field's
// description (drop-down, check box, radio buttons, slider or value box)
// and units. It writes only when the user finished a change and shows the
// stored value again after every tune change, whatever its source.
Rectangle {
    id: row

    property var itemData: ({})
    property Item panel: null
    property int valueRevision: 0

    readonly property string fieldName: itemData && itemData.fieldName !== undefined ? String(itemData.fieldName) : ""
    readonly property bool elementRow: !!itemData && itemData.elementIndex !== undefined
    readonly property int elementIndex: elementRow ? Number(itemData.elementIndex) : 0
    readonly property bool readOnly: !!itemData && itemData.readOnly === true
    readonly property var info: describe(valueRevision, itemData)
    readonly property bool isBits: info.isBits === true
    readonly property bool isBoolBits: isBits && DialogMath.isBooleanOptions(info.options)
    readonly property string editor: DialogMath.editorKind(info, itemData)
    readonly property var boolPair: editor === "check" ? DialogMath.booleanPair(info.options) : null
    readonly property bool rowEnabled: panel ? panel.isEnabled(itemData) : !(itemData && itemData.enabled === false)
    readonly property bool inEnabledPanel: panel ? panel.panelEnabled : true
    readonly property bool vertical: !!itemData && itemData.orientation === "vertical"
    // Text width of the longest option of a drop-down.
    readonly property real widestOption: {
        optionMetrics.font // measured again in a new font: a larger interface size
        return editor === "combo" ? DialogMath.widestText(info.options, text => optionMetrics.advanceWidth(text)) : 0
    }

    function refresh() {
        valueRevision += 1
    }
    function describe(revision, node) {
        if (node && node.elementIndex !== undefined)
            return App.arrayElementInfo(fieldName, Number(node.elementIndex))
        return App.tuneFieldInfo(fieldName, !!node && node.readOnly === true)
    }
    function resolve(text) {
        return panel ? panel.resolve(text) : (text === undefined || text === null ? "" : String(text))
    }
    // Every write is marked as this row's, so that a screen of the same
    // dialog view can tell its own edits from changes made elsewhere.
    function writeNumber(value) {
        return WriteMark.during(row, function () {
            return elementRow ? App.setArrayElement(fieldName, elementIndex, value) : App.setTuneFieldValue(fieldName, value)
        })
    }
    function writeValue(value) {
        return WriteMark.during(row, function () { return App.setTuneFieldValue(fieldName, value) })
    }
    function writeString(text) {
        return WriteMark.during(row, function () { return App.setTuneFieldString(fieldName, text) })
    }
    objectName: "dialogField"
    color: Theme.cardBackground
    radius: 2
    opacity: !inEnabledPanel || rowEnabled ? 1 : Theme.disabledOpacity
    implicitHeight: layout.implicitHeight + 2 * Theme.padXs
    implicitWidth: layout.implicitWidth + 2 * Theme.pad
    // The least width at which caption, editor, value and units still show.
    Layout.minimumWidth: layout.Layout.minimumWidth + 2 * Theme.pad

    Connections {
        target: App
        function onProjectChanged() {
            row.refresh()
        }
    }

    // The options are measured in the drop-down's own font, the window's
    // family among it.
    FontMetrics {
        id: optionMetrics
        font: comboLoader.item ? comboLoader.item.font : Qt.font({ pixelSize: Theme.fontBase })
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

        // Help marker: always laid out so that captions stay in line.
        Rectangle {
            id: helpMarker

            readonly property bool hasHelp: !!row.itemData && !!row.itemData.help

            objectName: "dialogHelp:" + row.fieldName
            Layout.preferredWidth: Math.round(16 * Theme.uiScale)
            Layout.preferredHeight: Layout.preferredWidth
            radius: Layout.preferredWidth / 2
            opacity: hasHelp ? 1 : 0
            enabled: hasHelp
            color: helpHover.hovered ? Theme.accent : "transparent"
            border.width: 1
            border.color: helpHover.hovered ? Theme.accent : Theme.textMuted

            Text {
                anchors.centerIn: parent
                text: "?"
                font.pixelSize: Theme.fontSmall
                font.weight: Font.Medium
                color: helpHover.hovered ? Theme.cardBackground : Theme.textMuted
            }
            HoverHandler {
                id: helpHover
                cursorShape: Qt.WhatsThisCursor
            }
            Basic.ToolTip.visible: helpHover.hovered && hasHelp
            Basic.ToolTip.delay: 300
            Basic.ToolTip.text: hasHelp ? String(row.itemData.help) : ""
        }

        Text {
            id: caption

            readonly property string resolvedLabel: row.itemData && row.itemData.label !== undefined
                                                     ? row.resolve(row.itemData.label) : ""
            readonly property string tip: {
                const parts = []
                if (row.itemData && row.itemData.tooltip)
                    parts.push(String(row.itemData.tooltip))
                if (App.showEnableConditionTooltips && !row.rowEnabled && row.itemData && row.itemData.condition)
                    parts.push("Enable condition: " + row.itemData.condition)
                return parts.join("\n\n")
            }

            objectName: "dialogCaption:" + row.fieldName
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(implicitWidth, Math.round(240 * Theme.uiScale))
            text: resolvedLabel !== "" ? resolvedLabel : row.fieldName
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            // A caption longer than its room (a larger interface size in a
            // narrow pane) goes onto a second line at a word.
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 2

            HoverHandler {
                id: captionHover
            }
            Basic.ToolTip.visible: captionHover.hovered && tip !== ""
            Basic.ToolTip.text: tip
        }

        // Only the editor the field needs is built.
        Loader {
            id: comboLoader

            // As wide as the longest option with the box's paddings and
            // arrow, 160 at least and 480 at most, at the interface size.
            readonly property real leastWidth: Math.round(160 * Theme.uiScale)
            readonly property real comboWidth: !active ? leastWidth
                : Math.max(leastWidth, Math.min(Math.round(480 * Theme.uiScale),
                                                item ? item.widthFor(row.widestOption) : Math.ceil(row.widestOption) + 40))

            active: row.editor === "combo"
            visible: active
            Layout.preferredWidth: comboWidth
            Layout.minimumWidth: leastWidth
            sourceComponent: EComboBox {
                id: combo

                // The model first (a new model resets the selection), then
                // the option of the stored value.
                function syncIndex() {
                    model = Array.isArray(row.info.options) ? row.info.options : []
                    currentIndex = -1
                    currentIndex = DialogMath.optionPosition(row.info.options, row.info.value)
                }

                objectName: "dialogCombo:" + row.fieldName
                textRole: "label"
                enabled: row.rowEnabled && !row.readOnly
                Component.onCompleted: syncIndex()
                onActivated: index => {
                    const option = row.info.options ? row.info.options[index] : undefined
                    // The stored choice shows until the tune holds the new
                    // one: a refused write leaves it, a taken one shows
                    // through the change of the project.
                    syncIndex()
                    // Last: the write can rebuild the dialog and take this
                    // row with it (a choice that shows other panels).
                    if (option !== undefined)
                        row.writeValue(Number(option.index))
                }
                Connections {
                    target: row
                    function onInfoChanged() {
                        combo.syncIndex()
                    }
                }
            }
        }

        Loader {
            id: checkLoader

            active: row.editor === "check"
            visible: active
            Layout.minimumWidth: implicitWidth
            sourceComponent: ECheckBox {
                id: check

                readonly property string offLabel: row.boolPair ? row.resolve(row.boolPair.off.label) : ""
                readonly property string onLabel: row.boolPair ? row.resolve(row.boolPair.on.label) : ""
                readonly property string tip: DialogMath.checkTooltip(offLabel, onLabel)

                function stateFromInfo() {
                    return !!row.boolPair && row.info.value !== undefined && row.info.value === row.boolPair.on.index
                }

                objectName: "dialogCheck:" + row.fieldName
                enabled: row.rowEnabled && !row.readOnly
                checked: stateFromInfo()
                onToggled: {
                    const option = checked ? row.boolPair.on : row.boolPair.off
                    checked = Qt.binding(() => check.stateFromInfo())
                    // Last: the write can rebuild the dialog without this row.
                    row.writeValue(Number(option.index))
                }
                Basic.ToolTip.visible: hovered && tip !== ""
                Basic.ToolTip.text: tip
            }
        }

        Item {
            readonly property real padWidth: DialogMath.alignmentPad(row.panel ? row.panel.editorSpan : 0, Theme.pad,
                                                                     row.editor === "combo" ? comboLoader.comboWidth
                                                                                            : checkLoader.implicitWidth)

            visible: (row.editor === "combo" || row.editor === "check") && padWidth > 0
            Layout.preferredWidth: padWidth
            Layout.maximumWidth: padWidth
            Layout.minimumWidth: 0
        }

        Loader {
            active: row.editor === "radio"
            visible: active
            Layout.minimumWidth: implicitWidth
            sourceComponent: GridLayout {
                id: radioGrid

                readonly property var options: Array.isArray(row.info.options) ? row.info.options : []

                columns: row.vertical ? 1 : Math.max(1, radioRepeater.count)
                columnSpacing: Theme.pad
                rowSpacing: 0

                Basic.ButtonGroup {
                    id: radioGroup
                    exclusive: true
                }

                // One button a position: a refresh of the row keeps the
                // buttons in the layout, and only a change of the number of
                // options makes or removes one.
                LayoutRepeater {
                    id: radioRepeater

                    model: radioGrid.options.length
                    delegate: Basic.RadioButton {
                        id: radio

                        required property int index
                        readonly property var option: radioGrid.options[index] || ({})

                        function stateFromInfo() {
                            return row.info.value === option.index
                        }

                        objectName: "dialogRadio:" + row.fieldName + ":" + option.index
                        Basic.ButtonGroup.group: radioGroup
                        checked: stateFromInfo()
                        text: row.resolve(option.label)
                        font.pixelSize: Theme.fontBase
                        palette.windowText: Theme.textPrimary
                        // The label comes from the definition: plain text.
                        contentItem: Text {
                            leftPadding: radio.indicator.width + radio.spacing
                            verticalAlignment: Text.AlignVCenter
                            text: radio.text
                            textFormat: Text.PlainText
                            font: radio.font
                            color: radio.palette.windowText
                        }
                        onClicked: {
                            const chosen = Number(option.index)
                            checked = Qt.binding(() => radio.stateFromInfo())
                            // Last: the write can rebuild the dialog without this row.
                            row.writeValue(chosen)
                        }
                    }
                }
            }
        }

        Loader {
            active: row.editor === "slider"
            visible: active
            Layout.preferredWidth: Math.round((row.vertical ? 32 : 140) * Theme.uiScale)
            Layout.minimumWidth: Layout.preferredWidth
            Layout.preferredHeight: row.vertical ? Math.round(140 * Theme.uiScale) : Theme.controlHeight
            sourceComponent: ESlider {
                id: slider

                property real pressedAt: NaN

                function stateFromInfo() {
                    return row.info.value !== undefined ? Number(row.info.value) : 0
                }

                objectName: "dialogSlider:" + row.fieldName
                orientation: row.vertical ? Qt.Vertical : Qt.Horizontal
                from: row.info.min !== undefined ? Number(row.info.min) : 0
                to: row.info.max !== undefined ? Number(row.info.max) : 100
                value: stateFromInfo()
                enabled: row.rowEnabled
                onPressedChanged: {
                    if (pressed) {
                        pressedAt = value
                        return
                    }
                    // A click that leaves the handle where it was writes nothing.
                    const released = value
                    value = Qt.binding(() => slider.stateFromInfo())
                    // Last: the write can rebuild the dialog without this row.
                    if (released !== pressedAt)
                        row.writeValue(released)
                }
            }
        }

        Loader {
            // A slider shows its value beside it, where it can be typed.
            // Both grow with the interface size, as the value in them does.
            readonly property real boxWidth: Math.round((row.editor === "slider" ? 80 : 160) * Theme.uiScale)

            active: row.editor === "value" || row.editor === "slider"
            visible: active
            Layout.preferredWidth: boxWidth
            Layout.minimumWidth: boxWidth
            Layout.maximumWidth: boxWidth
            sourceComponent: ETextField {
                id: valueBox

                property bool userEdited: false

                // Writes what the user typed since the last attempt, once.
                function commit() {
                    if (readOnly || !userEdited)
                        return
                    userEdited = false
                    // Each write comes last: it can rebuild the dialog
                    // without this row.
                    if (row.info.isString === true) {
                        // A refused text stays to be mended.
                        row.writeString(text)
                        return
                    }
                    const value = DialogMath.parseNumber(text)
                    if (isNaN(value))
                        return
                    // The value the tune holds shows until the write is
                    // taken; a refused number leaves it, and the status line
                    // says why.
                    row.refresh()
                    row.writeNumber(value)
                }

                objectName: "dialogValue:" + row.fieldName
                horizontalAlignment: TextInput.AlignRight
                font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                readOnly: row.readOnly
                opacity: row.readOnly ? 0.6 : 1
                enabled: row.rowEnabled
                text: DialogMath.valueText(row.info)
                // A limit that gives no number says so where the value is typed.
                Basic.ToolTip.visible: hovered && row.info.limitNote !== undefined
                Basic.ToolTip.delay: 300
                Basic.ToolTip.text: row.info.limitNote !== undefined ? String(row.info.limitNote) : ""
                onTextEdited: userEdited = true
                onEditingFinished: commit()
            }
        }

        Text {
            objectName: "dialogUnits:" + row.fieldName
            visible: !row.isBits
            // The panel's units column, or as wide as a longer unit's text.
            Layout.preferredWidth: Math.max(row.panel ? row.panel.unitsWidth : Math.round(72 * Theme.uiScale),
                                            Math.ceil(implicitWidth))
            Layout.minimumWidth: Layout.preferredWidth
            Layout.maximumWidth: Layout.preferredWidth
            text: row.info.units !== undefined ? row.resolve(row.info.units) : ""
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.fontSmall
            elide: Text.ElideRight
        }
    }
}
