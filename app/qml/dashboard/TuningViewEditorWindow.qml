import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room

// The tuning views of the project's ECU definition: titles, enable
// conditions, order, removal, views added from files or dashboard pages,
// layouts edited as dashboard pages, and saving back into the definition.
Window {
    id: viewEditorWindow

    WindowEscape { window: viewEditorWindow }

    readonly property var editor: App.tuningViewEditor
    property int selected: -1
    property string message: ""
    property bool messageIsError: false

    function report(text, isError) {
        message = text
        messageIsError = isError
    }

    function select(row) {
        const count = editor.rows.length
        selected = count === 0 ? -1 : Math.min(row, count - 1)
        previewImage.source = selected >= 0 ? editor.preview(selected) : ""
    }

    function fillPages() {
        pagePicker.model = editor.pages()
    }

    function added(text) {
        report(text, true)
        if (text.length === 0)
            select(editor.rows.length - 1)
    }

    function editLayout(row) {
        select(row)
        const error = App.editTuningViewLayout(row)
        if (error.length > 0) {
            report(error, true)
            return
        }
        report(qsTr("Editing \"%1\" on the dashboard. Move, add or remove widgets there, then Save here.")
                   .arg(editor.rows[row].title), false)
        if (transientParent) {
            transientParent.raise()
            transientParent.requestActivate()
        }
    }

    function describe(row) {
        if (row < 0 || row >= editor.rows.length)
            return ""
        const r = editor.rows[row]
        if (!r.hasData)
            return qsTr("No data for this view in [EncodedData].")
        let text = qsTr("No preview image. ") + r.tables + (r.tables === 1 ? " table" : " tables") + ", "
                   + r.clusters + (r.clusters === 1 ? " gauge cluster" : " gauge clusters")
        if (r.otherComponents !== 0)
            text += ", " + r.otherComponents + " other"
        return text + "."
    }

    // The widths the heading and every row give their columns.
    readonly property int nameColumn: Math.round(200 * Theme.uiScale)
    readonly property int indexColumn: Math.round(100 * Theme.uiScale)
    readonly property int arrowWidth: Math.round(34 * Theme.uiScale)

    objectName: "tuningViewEditorWindow"
    title: qsTr("Tuning View Editor")
    // The columns grow with the interface size: the window grows with them
    // as far as the screen has room.
    width: Math.min(Math.round(960 * Math.max(1, Theme.uiScale)), Room.width(Screen.desktopAvailableWidth))
    height: Math.min(Math.round(640 * Math.max(1, Theme.uiScale)), Room.height(Screen.desktopAvailableHeight))
    minimumWidth: 640
    minimumHeight: 420
    color: Theme.appBackground

    onVisibleChanged: {
        if (!visible)
            return
        report(editor.load(), true)
        select(editor.rows.length > 0 ? 0 : -1)
        fillPages()
    }

    Connections {
        target: viewEditorWindow.editor
        function onChanged() { viewEditorWindow.select(viewEditorWindow.selected) }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: qsTr("Tuning views in the ECU definition")
                font.pixelSize: Math.round(20 * Theme.uiScale)
                font.bold: true
                color: Theme.textPrimary
                elide: Text.ElideRight
            }
            EButton {
                objectName: "tuningViewAddFile"
                text: qsTr("Add .tuneView…")
                onClicked: fileDialog.open()
            }
            EComboBox {
                id: pagePicker
                objectName: "tuningViewPagePicker"
                Layout.preferredWidth: viewEditorWindow.nameColumn
                textRole: "title"
                valueRole: "id"
                enabled: count > 0
                placeholderText: qsTr("No dashboard pages")
            }
            EButton {
                objectName: "tuningViewAddPage"
                text: qsTr("Add page")
                enabled: pagePicker.currentIndex >= 0 && pagePicker.count > 0
                onClicked: viewEditorWindow.added(viewEditorWindow.editor.addFromPage(pagePicker.currentValue))
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            LayoutRepeater {
                model: [{ text: qsTr("Name"), width: viewEditorWindow.nameColumn },
                        { text: qsTr("Tab title"), width: viewEditorWindow.nameColumn },
                        { text: qsTr("Enable condition"), width: -1 },
                        { text: qsTr("Default index"), width: viewEditorWindow.indexColumn }]
                Text {
                    textFormat: Text.PlainText
                    required property var modelData
                    Layout.preferredWidth: modelData.width > 0 ? modelData.width : -1
                    Layout.fillWidth: modelData.width < 0
                    text: modelData.text
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                    font.bold: true
                }
            }
            Item { Layout.preferredWidth: 2 * viewEditorWindow.arrowWidth + 8 + sizer.implicitWidth + 8 }
            EButton { id: sizer; visible: false; text: qsTr("Edit layout") }
        }

        ListView {
            id: rowsView
            objectName: "tuningViewRows"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, viewEditorWindow.height * 0.4) + 4
            Layout.minimumHeight: 90
            clip: true
            spacing: 2
            highlightFollowsCurrentItem: false
            model: viewEditorWindow.editor.rows

            Text {
                anchors.centerIn: parent
                visible: rowsView.count === 0
                text: qsTr("This ECU definition has no tuning views. Add a .tuneView file or a dashboard page.")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }

            delegate: Rectangle {
                id: viewRow
                required property int index
                required property var modelData
                readonly property bool isSelected: index === viewEditorWindow.selected

                width: rowsView.width
                height: Theme.controlHeight + 8
                radius: Theme.radius
                color: isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : Theme.cardBackground
                border.color: isSelected ? Theme.accent : Theme.border

                MouseArea {
                    anchors.fill: parent
                    onClicked: viewEditorWindow.select(viewRow.index)
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 4
                    spacing: 8

                    Text {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: viewEditorWindow.nameColumn
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontSmall
                        text: viewRow.modelData.name + (viewRow.modelData.layoutEdited ? "  (layout edited)" : "")
                              + (viewRow.modelData.matchesFirmware ? "" : "  (other firmware)")
                        color: viewRow.modelData.matchesFirmware ? Theme.textPrimary : Theme.textMuted
                    }
                    ETextField {
                        objectName: "tuningViewTitle:" + viewRow.index
                        Layout.preferredWidth: viewEditorWindow.nameColumn
                        text: viewRow.modelData.title
                        onActiveFocusChanged: if (activeFocus) viewEditorWindow.select(viewRow.index)
                        onEditingFinished: viewEditorWindow.editor.setTitle(viewRow.index, text)
                    }
                    ETextField {
                        objectName: "tuningViewCondition:" + viewRow.index
                        Layout.fillWidth: true
                        text: viewRow.modelData.condition
                        placeholderText: qsTr("Always")
                        onActiveFocusChanged: if (activeFocus) viewEditorWindow.select(viewRow.index)
                        onEditingFinished: viewEditorWindow.editor.setCondition(viewRow.index, text)
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: viewEditorWindow.indexColumn
                        text: viewRow.index
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSmall
                    }
                    EButton {
                        objectName: "tuningViewEditLayout:" + viewRow.index
                        text: qsTr("Edit layout")
                        enabled: viewRow.modelData.hasData
                        onClicked: viewEditorWindow.editLayout(viewRow.index)
                    }
                    EButton {
                        objectName: "tuningViewUp:" + viewRow.index
                        implicitWidth: Math.max(viewEditorWindow.arrowWidth, implicitContentWidth + leftPadding + rightPadding)
                        text: "↑"
                        enabled: viewRow.index > 0
                        // The move rebuilds the rows, this one too: the
                        // window is taken before it.
                        onClicked: {
                            const row = viewRow.index
                            const window = viewEditorWindow
                            window.editor.move(row, -1)
                            window.select(row - 1)
                        }
                    }
                    EButton {
                        objectName: "tuningViewDown:" + viewRow.index
                        implicitWidth: Math.max(viewEditorWindow.arrowWidth, implicitContentWidth + leftPadding + rightPadding)
                        text: "↓"
                        enabled: viewRow.index < rowsView.count - 1
                        onClicked: {
                            const row = viewRow.index
                            const window = viewEditorWindow
                            window.editor.move(row, 1)
                            window.select(row + 1)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            EButton {
                objectName: "tuningViewRemove"
                text: qsTr("Remove")
                enabled: viewEditorWindow.selected >= 0
                onClicked: {
                    viewEditorWindow.editor.remove(viewEditorWindow.selected)
                    viewEditorWindow.select(viewEditorWindow.selected)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tuningViewStatus"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: viewEditorWindow.messageIsError ? Theme.error : Theme.textSecondary
                text: viewEditorWindow.message.length > 0 ? viewEditorWindow.message
                      : viewEditorWindow.editor.modified
                        ? qsTr("Unsaved changes. Save writes mainController.ini and reloads the ECU definition.")
                        : ""
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.cardBackground
            border.color: Theme.border

            Image {
                id: previewImage
                objectName: "tuningViewPreview"
                anchors.fill: parent
                anchors.margins: 6
                fillMode: Image.PreserveAspectFit
                visible: status === Image.Ready
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tuningViewPreviewText"
                anchors.centerIn: parent
                width: parent.width - 24
                visible: !previewImage.visible
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
                text: viewEditorWindow.describe(viewEditorWindow.selected)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            EButton {
                text: qsTr("Close")
                onClicked: viewEditorWindow.close()
            }
            EButton {
                objectName: "tuningViewSave"
                accent: true
                text: qsTr("Save")
                enabled: viewEditorWindow.editor.modified
                onClicked: {
                    const old = viewEditorWindow.selected
                    const error = App.saveTuningViews()
                    if (error.length > 0) {
                        viewEditorWindow.report(error, true)
                        return
                    }
                    viewEditorWindow.report(qsTr("Saved."), false)
                    viewEditorWindow.select(Math.max(0, Math.min(old, viewEditorWindow.editor.rows.length - 1)))
                    viewEditorWindow.fillPages()
                }
            }
        }
    }

    EFileDialog {
        id: fileDialog
        objectName: "tuningViewFileDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Tuning views (*.tuneView)"), qsTr("All files (*)")]
        onAccepted: viewEditorWindow.added(viewEditorWindow.editor.addFromFile(selectedFile.toString()))
    }
}
