import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App

// Imports dashboards into the project and exports them to files: gathers the
// file, the layout ("tuning" or "dash"), the scope and, for imports, whether
// to replace; reads an import file first to list its pages; then makes one
// call of the dashboard controller, whose error text it shows on failure.
Basic.Dialog {
    id: dialog

    property bool importing: false
    property bool tabOnly: false
    property var inspection: ({})
    property var availablePages: []
    property string message: ""
    readonly property string selectedLayout: layoutChoice.currentIndex === 1 ? "dash" : "tuning"
    readonly property bool pagesRead: inspection !== null && inspection !== undefined && Array.isArray(inspection.pages)
    readonly property bool single: scopeChoice.currentIndex === 1
    readonly property var pageEntries: importing ? (pagesRead ? inspection.pages : []) : availablePages
    readonly property bool canTransfer: pathField.text.trim() !== "" && (!importing || pagesRead)
                                        && (!single || (pageChoice.currentIndex >= 0 && pageChoice.currentIndex < pageChoice.count))

    function openForImport(value) {
        tabOnly = false
        importing = value
        inspection = {}
        message = ""
        pathField.text = ""
        layoutChoice.currentIndex = App.dashboard.dashMode ? 1 : 0
        scopeChoice.currentIndex = 0
        replaceBox.checked = false
        refreshPages()
        open()
    }
    function openForTab(value, pageIndex) {
        openForImport(value)
        tabOnly = true
        scopeChoice.currentIndex = 1
        if (value)
            App.dashboard.activePageIndex = pageIndex
        else
            pageChoice.currentIndex = pageIndex
    }
    // Reads the choice itself: it runs from the choice's own change signal,
    // which may come before `selectedLayout` follows.
    function refreshPages() {
        availablePages = App.dashboard.exportPages(layoutChoice.currentIndex === 1 ? "dash" : "tuning")
    }
    function inspect() {
        inspection = App.dashboard.inspectDashboard(pathField.text)
        const error = inspection.error
        message = typeof error === "string" && error !== "" ? error : ""
    }
    function fileChosen(url) {
        pathField.text = App.localFilePath(url)
        inspection = {}
        message = ""
        if (importing)
            inspect()
    }
    function transfer() {
        let ok
        if (importing) {
            ok = App.dashboard.importDashboard(pathField.text, selectedLayout, replaceBox.checked,
                                               single ? pageChoice.currentIndex : -1)
        } else {
            const page = single ? availablePages[pageChoice.currentIndex] : undefined
            ok = App.dashboard.exportDashboard(pathField.text, selectedLayout, page ? String(page.id) : "")
        }
        if (ok)
            close()
        else
            message = App.dashboard.transferError
    }

    objectName: "dashboardTransferDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(660, parent.width - 30) : 660
    modal: true

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    header: Text {
        padding: Theme.pad
        text: (dialog.importing ? qsTr("Import ") : qsTr("Export ")) + (dialog.tabOnly ? qsTr("Tab") : qsTr("Dashboard"))
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.bold: true
        font.pixelSize: Theme.fontLarge
    }

    EFileDialog {
        id: picker
        objectName: "dashboardTransferPicker"
        fileMode: dialog.importing ? FileDialog.OpenFile : FileDialog.SaveFile
        nameFilters: dialog.importing
                     ? [qsTr("Dashboard files (*.vldash *.QNdash *.WBdash *.uxdash *.json *.zip *.dash)"),
                        qsTr("Gauge cluster dashboards (*.dash)"), qsTr("All files (*)")]
                     : [qsTr("Dashboard package (*.vldash)"), qsTr("Layout JSON (*.json)")]
        // A saved dashboard takes the suffix of the filter it is saved under.
        defaultSuffix: dialog.importing ? "" : selectedNameFilter.index === 1 ? "json" : "vldash"
        onChosen: file => dialog.fileChosen(file.toString())
    }

    component RowLabel: Text {
        Layout.preferredWidth: 100
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    contentItem: ColumnLayout {
        spacing: Theme.pad

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS
            RowLabel { text: qsTr("File") }
            ETextField {
                id: pathField
                objectName: "dashboardTransferPath"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                placeholderText: qsTr("Dashboard file path")
                onTextEdited: {
                    dialog.inspection = {}
                    dialog.message = ""
                }
                onEditingFinished: {
                    if (dialog.importing && text.trim() !== "" && !dialog.pagesRead)
                        dialog.inspect()
                }
            }
            EButton {
                objectName: "dashboardTransferBrowse"
                text: qsTr("Browse…")
                onClicked: picker.open()
            }
        }
        EButton {
            objectName: "dashboardTransferRead"
            visible: dialog.importing
            text: qsTr("Read file")
            onClicked: dialog.inspect()
        }
        Text {
            objectName: "dashboardTransferPageCount"
            visible: dialog.importing && dialog.pagesRead
            text: (dialog.pagesRead ? dialog.inspection.pages.length : 0) + qsTr(" page(s) available")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }
        RowLayout {
            visible: !dialog.tabOnly
            Layout.fillWidth: true
            spacing: Theme.padS
            RowLabel { text: dialog.importing ? qsTr("Destination") : qsTr("Source") }
            EComboBox {
                id: layoutChoice
                objectName: "dashboardTransferLayout"
                Layout.fillWidth: true
                model: [qsTr("Tuning"), qsTr("Dash")]
                onCurrentIndexChanged: dialog.refreshPages()
            }
        }
        RowLayout {
            visible: !dialog.tabOnly
            Layout.fillWidth: true
            spacing: Theme.padS
            RowLabel { text: qsTr("Pages") }
            EComboBox {
                id: scopeChoice
                objectName: "dashboardTransferScope"
                Layout.fillWidth: true
                model: [qsTr("All pages"), qsTr("One page")]
            }
        }
        EComboBox {
            id: pageChoice
            objectName: "dashboardTransferPage"
            visible: dialog.single && !(dialog.tabOnly && !dialog.importing)
            Layout.fillWidth: true
            model: dialog.pageEntries.map(p => p && p.title !== undefined && p.title !== null ? String(p.title) : "")
        }
        ECheckBox {
            id: replaceBox
            objectName: "dashboardTransferReplace"
            visible: dialog.importing
            text: dialog.tabOnly ? qsTr("Replace this tab")
                                 : dialog.single ? qsTr("Replace the active destination page")
                                                 : qsTr("Replace all destination pages")
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            text: !dialog.importing
                  ? qsTr("Packages include images and audio. A JSON export must travel with its dashboard_assets folder.")
                  : dialog.tabOnly
                    ? (replaceBox.checked ? qsTr("This tab will be replaced.") : qsTr("The page will be added as a new tab."))
                    : (replaceBox.checked ? qsTr("The selected destination pages will be replaced.")
                                          : qsTr("Imported pages will be added. Existing pages will be kept."))
        }
        Text {
            objectName: "dashboardTransferMessage"
            visible: dialog.message !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.message
            color: Theme.warning
            font.pixelSize: Theme.fontBase
        }
    }

    footer: RowLayout {
        spacing: Theme.padS
        Item { Layout.fillWidth: true }
        EButton {
            objectName: "dashboardTransferCancel"
            Layout.bottomMargin: Theme.pad
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        EButton {
            objectName: "dashboardTransferApply"
            Layout.bottomMargin: Theme.pad
            Layout.rightMargin: Theme.pad
            text: dialog.importing ? qsTr("Import") : qsTr("Export")
            accent: true
            enabled: dialog.canTransfer
            onClicked: dialog.transfer()
        }
    }
}
