import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// One group of labelled property rows over a map of values. The form never
// changes the map: every edit goes out through `edited`, and the host hands
// the new map back through `values`. Rows are check boxes ("bool"),
// drop-downs (with "choices"), or text boxes; numbers ("number", "optional")
// are converted as ECMAScript converts a text to a number, colour rows (a key
// ending in "Color" on a plain text row) get a swatch, and "file" rows a
// "Browse…" button (and, for a path outside the project, "Copy into
// project").
ColumnLayout {
    id: form

    property var fields: []
    property var values: ({})
    readonly property int labelWidth: 160

    signal edited(string key, var value)

    // Null for a text that is empty after trimming, else the number the
    // text converts to (NaN for one that is not a number).
    function numberFromText(text) {
        const s = String(text)
        return s.trim() === "" ? null : Number(s)
    }
    function isColorRow(field) {
        return field.kind === "text" && !field.choices && /Color$/.test(String(field.key))
    }
    function isNumberRow(field) {
        return field.kind === "number" || field.kind === "optional"
    }
    // The swatch fill: the value when it is "#" and exactly 6 or 8 hex
    // digits, else transparent.
    function swatchColor(value) {
        const s = value === undefined || value === null ? "" : String(value)
        return /^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$/.test(s) ? s : "transparent"
    }
    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    property string browseKey: ""

    spacing: 2 * Theme.padS

    EFileDialog {
        id: picker
        objectName: "widgetPropertyFilePicker"
        fileMode: FileDialog.OpenFile
        onAccepted: form.edited(form.browseKey, App.localFilePath(selectedFile.toString()))
    }

    LayoutRepeater {
        model: form.fields

        // A row, and under its field the button that takes an outside file
        // into the project, so that no button ever needs the label's room.
        delegate: ColumnLayout {
            id: row

            required property var modelData
            readonly property var field: modelData
            readonly property string key: String(field.key)
            readonly property var value: form.values ? form.values[key] : undefined
            readonly property bool isBool: field.kind === "bool"
            readonly property bool hasChoices: !isBool && !!field.choices && typeof field.choices.length === "number"
            readonly property bool numberRow: form.isNumberRow(field)
            readonly property bool colorRow: form.isColorRow(field)
            readonly property string hint: form.textOf(field.hint)

            Layout.fillWidth: true
            spacing: Theme.padS

            RowLayout {
                Layout.fillWidth: true
                spacing: 2 * Theme.padS

                Text {
                    objectName: "widgetPropertyLabel:" + row.key
                    Layout.preferredWidth: form.labelWidth
                    Layout.minimumWidth: form.labelWidth
                    Layout.maximumWidth: form.labelWidth
                    text: form.textOf(row.field.label)
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBase
                    wrapMode: Text.Wrap
                }

                ECheckBox {
                    visible: row.isBool
                    objectName: row.isBool ? "widgetProperty:" + row.key : ""
                    checked: !!row.value
                    onToggled: form.edited(row.key, checked)
                }

                EComboBox {
                    visible: row.hasChoices
                    objectName: row.hasChoices ? "widgetProperty:" + row.key : ""
                    Layout.preferredWidth: 240
                    Layout.minimumWidth: 0
                    model: row.hasChoices ? row.field.choices : []
                    currentIndex: !row.hasChoices ? -1
                                  : row.field.numeric ? Number(row.value === undefined || row.value === null ? 0 : row.value)
                                  : row.field.choices.indexOf(row.value)
                    onActivated: index => form.edited(row.key, row.field.numeric ? index : row.field.choices[index])
                }

                ETextField {
                    id: box

                    // The field shows the value; a value that the text already
                    // stands for leaves the text as typed, so conversion does not
                    // rewrite it under the cursor.
                    function sync() {
                        const typed = row.numberRow ? form.numberFromText(text) : text
                        const same = row.numberRow
                                ? (typed === null ? (row.value === null || row.value === undefined)
                                                  : (typed === row.value || (isNaN(typed) && typeof row.value === "number" && isNaN(row.value))))
                                : typed === form.textOf(row.value)
                        if (!same)
                            text = form.textOf(row.value)
                    }

                    visible: !row.isBool && !row.hasChoices
                    objectName: visible ? "widgetProperty:" + row.key : ""
                    Layout.fillWidth: !(row.numberRow || row.colorRow)
                    Layout.preferredWidth: row.numberRow || row.colorRow ? 120 : -1
                    // A path stays readable: the field gives up room only down
                    // to a width that still shows part of it.
                    Layout.minimumWidth: row.field.kind === "file" ? 8 * Theme.fontBase : 0
                    horizontalAlignment: row.numberRow ? Text.AlignRight : Text.AlignLeft
                    placeholderText: row.field.kind === "optional" ? qsTr("None") : ""
                    Component.onCompleted: text = form.textOf(row.value)
                    onTextEdited: form.edited(row.key, row.numberRow ? form.numberFromText(text) : text)

                    Connections {
                        target: row
                        function onValueChanged() { box.sync() }
                    }
                }

                Rectangle {
                    objectName: "widgetPropertySwatch:" + row.key
                    visible: row.colorRow
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: Theme.radius
                    border.width: 1
                    border.color: Theme.borderLight
                    color: form.swatchColor(row.value)
                }

                Text {
                    visible: !row.isBool && !row.hasChoices && row.hint !== ""
                    text: row.hint
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                }

                EButton {
                    visible: row.field.kind === "file"
                    text: qsTr("Browse…")
                    onClicked: {
                        form.browseKey = row.key
                        picker.open()
                    }
                }
                Item {
                    visible: row.isBool || row.hasChoices || row.numberRow || row.colorRow
                    Layout.fillWidth: true
                }
            }

            // A stored path outside the project is only text until the
            // user takes the file in.
            EButton {
                objectName: "widgetPropertyAdopt:" + row.key
                Layout.leftMargin: form.labelWidth + 2 * Theme.padS
                visible: row.field.kind === "file" && App.dashboard.isOutsideAsset(form.textOf(row.value))
                text: qsTr("Copy into project")
                onClicked: {
                    const adopted = App.dashboard.adoptAsset(form.textOf(row.value))
                    if (adopted !== "")
                        form.edited(row.key, adopted)
                }
            }

            // A picture that cannot be shown says why as it is chosen.
            Text {
                readonly property string problem: row.field.kind === "file" && /ImagePath$/.test(row.key)
                                                  ? App.dashboard.pictureProblem(form.textOf(row.value)) : ""
                objectName: "widgetPropertyPictureProblem:" + row.key
                visible: problem !== ""
                Layout.leftMargin: form.labelWidth + 2 * Theme.padS
                Layout.maximumWidth: 280
                text: problem
                textFormat: Text.PlainText
                color: Theme.warning
                font.pixelSize: Theme.fontSmall
                wrapMode: Text.Wrap
            }
        }
    }
}
