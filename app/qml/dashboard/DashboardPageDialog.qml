import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// Edits one page of the dashboard layout: its name, background image, how
// the image is sized and whether the background is hidden, with a preview of
// the image as it will be drawn. All edits live in the draft until Apply,
// which hands it to the dashboard controller in one call.
Basic.Dialog {
    id: dialog

    property var draft: ({})
    property string error: ""
    readonly property bool imageShown: textOf(draft.backgroundImagePath) !== "" && draft.useNoBackground !== true
                                       && Number(draft.backgroundStretchMode || 0) !== 0

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function openFor(index) {
        draft = App.dashboard.pageProperties(index)
        if (draft.id === undefined)
            return
        error = ""
        open()
    }
    function edit(key, value) {
        const next = Object.assign({}, draft)
        next[key] = value
        draft = next
    }
    function clearImage() {
        edit("backgroundImagePath", "")
        edit("backgroundStretchMode", 0)
        edit("useNoBackground", true)
    }
    function imageChosen(url) {
        edit("backgroundImagePath", App.localFilePath(url))
        edit("useNoBackground", false)
        if (!draft.backgroundStretchMode)
            edit("backgroundStretchMode", 1)
    }
    function apply() {
        if (App.dashboard.applyPageProperties(draft.id, draft)) {
            close()
            return
        }
        const text = App.dashboard.transferError
        error = text ? text : qsTr("Enter a page name.")
    }

    objectName: "dashboardPageDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(680, parent.width - 30) : 680
    height: parent ? Math.min(530, parent.height - 30) : 530
    modal: true
    onOpened: {
        nameField.forceActiveFocus()
        nameField.selectAll()
    }

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    header: Text {
        padding: Theme.pad
        text: qsTr("Page Properties")
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.bold: true
        font.pixelSize: Theme.fontBase
    }

    EFileDialog {
        id: picker
        objectName: "dashboardPageImagePicker"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.svg)"), qsTr("All files (*)")]
        onAccepted: dialog.imageChosen(selectedFile.toString())
    }

    component RowLabel: Text {
        Layout.preferredWidth: 145
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            RowLabel { text: qsTr("Name") }
            ETextField {
                id: nameField
                objectName: "dashboardPageName"
                Layout.fillWidth: true
                text: dialog.textOf(dialog.draft.title)
                onTextEdited: dialog.edit("title", text)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            RowLabel { text: qsTr("Background image") }
            ETextField {
                objectName: "dashboardPageImage"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                placeholderText: qsTr("Image path")
                text: dialog.textOf(dialog.draft.backgroundImagePath)
                onTextEdited: dialog.edit("backgroundImagePath", text)
            }
            EButton {
                objectName: "dashboardPageBrowse"
                text: qsTr("Browse…")
                onClicked: picker.open()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            RowLabel { text: qsTr("Sizing") }
            EComboBox {
                objectName: "dashboardPageSizing"
                Layout.fillWidth: true
                model: [qsTr("None"), qsTr("Stretch"), qsTr("Tile"), qsTr("Center")]
                currentIndex: Number(dialog.draft.backgroundStretchMode || 0)
                onActivated: index => dialog.edit("backgroundStretchMode", index)
            }
            EButton {
                objectName: "dashboardPageClear"
                text: qsTr("Clear image")
                onClicked: dialog.clearImage()
            }
        }
        ECheckBox {
            objectName: "dashboardPageHideBackground"
            text: qsTr("Hide background (keep image and sizing)")
            checked: dialog.draft.useNoBackground === true
            onToggled: dialog.edit("useNoBackground", checked)
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 70
            color: Theme.appBackground
            border.width: 1
            border.color: Theme.borderLight
            clip: true

            DashboardPicture {
                id: preview
                objectName: "dashboardPagePreview"
                readonly property int mode: Number(dialog.draft.backgroundStretchMode || 0)
                anchors.fill: parent
                anchors.margins: 1
                visible: dialog.imageShown
                path: dialog.imageShown ? (dialog.draft.backgroundImagePath || "") : ""
                fillMode: mode === 2 ? Image.Tile : mode === 3 ? Image.Pad : Image.Stretch
                asynchronous: true
            }
            Text {
                objectName: "dashboardPagePreviewText"
                anchors.centerIn: parent
                visible: !dialog.imageShown || preview.status === Image.Error || preview.status === Image.Null
                text: dialog.imageShown ? qsTr("Unable to load this image") : qsTr("No background")
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
        }
        Text {
            objectName: "dashboardPageError"
            visible: dialog.error !== ""
            Layout.fillWidth: true
            text: dialog.error
            textFormat: Text.PlainText
            color: Theme.warning
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }
    }

    footer: RowLayout {
        spacing: Theme.padS
        Item { Layout.fillWidth: true }
        EButton {
            objectName: "dashboardPageCancel"
            Layout.bottomMargin: Theme.pad
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        EButton {
            objectName: "dashboardPageApply"
            Layout.bottomMargin: Theme.pad
            Layout.rightMargin: Theme.pad
            text: qsTr("Apply")
            accent: true
            onClicked: dialog.apply()
        }
    }
}
