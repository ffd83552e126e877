import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "CompareMath.js" as CompareMath

// Previews an MSQ tune file, or a restore point, against the current tune
// and applies only the ticked fields. Nothing is applied on Cancel, Escape
// or a press outside.
Dialog {
    id: dialog

    property string msqPath: ""
    property bool restoreMode: false
    property string sourceName: ""
    property var preview: ({})
    readonly property var selections: view.selections
    readonly property Item compareView: view
    readonly property bool previewOk: preview.ok === true

    objectName: "importTuneDialog"
    modal: true
    focus: true
    anchors.centerIn: parent
    width: CompareMath.dialogWidth(parent ? parent.width : undefined)
    padding: Theme.padL

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    // Import mode: the file picked by the user.
    function openFor(path) {
        restoreMode = false
        sourceName = "MSQ file"
        load(path)
    }

    // Restore mode: a restore point of the project.
    function openRestore(path, name) {
        restoreMode = true
        sourceName = name
        load(path)
    }

    // The ticked fields that other scales read, as a key: when it changes
    // the other fields are decided anew under them.
    property string readerTicks: ""
    property bool optionNotesOpen: false

    function load(path) {
        msqPath = path
        view.clearFilter()
        optionNotesOpen = false
        preview = App.previewMsqImport(path)
        view.selections = CompareMath.selectionFor(CompareMath.importSelection(preview))
        readerTicks = CompareMath.tickedKey(preview.readers, view.selections)
        open()
    }

    function replanForTicks() {
        if (!previewOk)
            return
        var key = CompareMath.tickedKey(preview.readers, view.selections)
        if (key === readerTicks)
            return
        readerTicks = key
        var next = App.previewMsqImportTicked(msqPath, CompareMath.chosenFields(view.selections))
        if (next.ok !== true)
            return
        var ticks = CompareMath.keptTicks(view.selections, next)
        preview = next
        view.selections = ticks
    }

    Connections {
        target: view
        function onSelectionsChanged() { dialog.replanForTicks() }
    }

    function apply() {
        App.applyMsqImport(msqPath, CompareMath.chosenFields(view.selections), !restoreMode && notes.checked)
        close()
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        Text {
            objectName: "importTitle"
            Layout.fillWidth: true
            text: CompareMath.importTitle(dialog.restoreMode, dialog.sourceName)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: Theme.fontLarge
            color: Theme.textPrimary
        }
        Text {
            objectName: "importError"
            Layout.fillWidth: true
            visible: !dialog.previewOk
            text: "Import failed: " + (dialog.preview.error || "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.error
        }
        Text {
            objectName: "importInfo"
            Layout.fillWidth: true
            visible: dialog.previewOk
            text: CompareMath.importInfo(dialog.restoreMode, dialog.preview)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        Text {
            objectName: "importForm"
            Layout.fillWidth: true
            visible: dialog.previewOk && !!dialog.preview.formNote
            text: dialog.preview.formNote || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.warning
        }
        // Unit texts come from the file: a long one is cut, and the note
        // never takes more than two lines.
        Text {
            objectName: "importUnits"
            Layout.fillWidth: true
            visible: dialog.previewOk && !!dialog.preview.unitNote
            text: dialog.preview.unitNote || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        // How the fields whose scales read a ratio of the file read here,
        // and how they read imported without it.
        Text {
            objectName: "importReading"
            Layout.fillWidth: true
            visible: dialog.previewOk && !!dialog.preview.readingNote
            text: dialog.preview.readingNote || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.warning
        }
        Text {
            objectName: "importNotes"
            Layout.fillWidth: true
            visible: dialog.previewOk && text.length > 0
            text: CompareMath.importNotes(dialog.preview)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.warning
        }
        // Labels that name none of their field's options: one line that
        // opens to the list.
        Text {
            objectName: "importOptionNotes"
            Layout.fillWidth: true
            visible: dialog.previewOk && CompareMath.listOf(dialog.preview.optionNotes).length > 0
            text: (dialog.optionNotesOpen ? "▾ " : "▸ ")
                  + CompareMath.optionNotesLine(dialog.preview.optionNotes)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.warning

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.optionNotesOpen = !dialog.optionNotesOpen
            }
        }
        ScrollView {
            objectName: "importOptionList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(optionList.implicitHeight, 6 * Theme.fontBase * 1.5)
            visible: dialog.previewOk && dialog.optionNotesOpen
                     && CompareMath.listOf(dialog.preview.optionNotes).length > 0
            clip: true

            Text {
                id: optionList
                width: parent ? parent.width : 0
                text: CompareMath.listOf(dialog.preview.optionNotes).join("\n")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.fontBase
                color: Theme.warning
            }
        }
        TuneCompareView {
            id: view
            objectName: "importCompareView"
            Layout.fillWidth: true
            Layout.preferredHeight: CompareMath.compareViewHeight(dialog.parent ? dialog.parent.height : undefined)
            model: App.importCompare
        }
        // What the apply button writes, counted as the status line counts
        // the import: the ticked tables bring their changed axes along.
        Text {
            objectName: "importWrites"
            Layout.fillWidth: true
            visible: dialog.previewOk
            text: CompareMath.writesText(dialog.restoreMode, CompareMath.chosenFields(view.selections),
                                         dialog.preview.titles)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.pad

            ECheckBox {
                id: notes
                visible: !dialog.restoreMode
                text: "Import tune notes"
            }
            EButton {
                text: "Select all"
                enabled: dialog.previewOk
                onClicked: view.setSelected(CompareMath.listOf(dialog.preview.fields), true)
            }
            EButton {
                text: "Select none"
                enabled: dialog.previewOk
                onClicked: view.setSelected(CompareMath.listOf(dialog.preview.fields), false)
            }
            Item {
                Layout.fillWidth: true
            }
            EButton {
                text: "Cancel"
                onClicked: dialog.close()
            }
            EButton {
                objectName: "applyImport"
                accent: true
                text: dialog.restoreMode ? "Restore Selected" : "Import Selected"
                enabled: dialog.previewOk
                onClicked: dialog.apply()
            }
        }
    }
}
