import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "CompareMath.js" as CompareMath
import "../controls/WindowRoom.js" as Room

// The Compare Tunes tool window: two pickers over the project's current
// tune, its restore points and any MSQ file opened here, and the comparison
// of the chosen pair. Each showing compares the newest restore point with
// the current tune again; files opened here stay for the program's run.
// It opens no larger than the screen leaves it, with the focus on the list
// of changes, and closes on Escape.
Window {
    id: window

    property var sources: []
    property string error: ""
    property string unitNote: ""
    readonly property int roomWidth: Room.width(Screen.desktopAvailableWidth)
    readonly property int roomHeight: Room.height(Screen.desktopAvailableHeight)

    objectName: "tuneCompareWindow"
    title: "Compare Tunes"
    width: Math.min(Math.round(1300 * Theme.uiScale), roomWidth)
    height: Math.min(Math.round(820 * Theme.uiScale), roomHeight)
    minimumWidth: Math.min(Math.round(820 * Theme.uiScale), roomWidth)
    minimumHeight: Math.min(Math.round(520 * Theme.uiScale), roomHeight)
    color: Theme.appBackground

    function reloadSources(keep) {
        sources = CompareMath.mergeSources(App.compareSources(), keep)
    }

    function sourceIndex(id) {
        return CompareMath.sourceIndex(sources, id)
    }

    function compare() {
        if (pickerA.currentIndex < 0 || pickerB.currentIndex < 0)
            return
        error = App.compareTuneSources(sources[pickerA.currentIndex].id, sources[pickerB.currentIndex].id)
        unitNote = error === "" ? App.compareUnitNote() : ""
    }

    function addFile(side, path) {
        const local = App.localFilePath(path)
        // A new list resets both pickers: the other side keeps its source.
        const idA = pickerA.currentIndex >= 0 ? sources[pickerA.currentIndex].id : null
        const idB = pickerB.currentIndex >= 0 ? sources[pickerB.currentIndex].id : null
        reloadSources(CompareMath.filesOf(sources).concat([CompareMath.fileSource(local)]))
        pickerA.currentIndex = side === "a" ? sourceIndex(local) : sourceIndex(idA)
        pickerB.currentIndex = side === "a" ? sourceIndex(idB) : sourceIndex(local)
        compare()
    }

    function swap() {
        const a = pickerA.currentIndex
        pickerA.currentIndex = pickerB.currentIndex
        pickerB.currentIndex = a
        compare()
    }

    function showUp() {
        reloadSources(CompareMath.filesOf(sources))
        pickerA.currentIndex = sources.length >= 2 ? 1 : 0
        pickerB.currentIndex = 0
        compare()
        // Each showing starts with the focus on the list, wherever it was
        // when the window closed.
        compareView.focusList()
    }

    // A window can report becoming visible more than once for one showing:
    // the reports of one event-loop turn make one showing.
    onVisibleChanged: {
        if (visible)
            Qt.callLater(showUp)
    }

    // Escape closes the window, as it closes a plug-in panel's, unless a
    // picker's list or a file dialog is open (Escape closes that) or a text
    // field has the focus (Escape leaves the field).
    Shortcut {
        sequence: "Escape"
        enabled: window.visible && !pickerA.popup.visible && !pickerB.popup.visible && !fileDialogA.visible
                 && !fileDialogB.visible
                 && !(window.activeFocusItem && window.activeFocusItem.selectByMouse !== undefined)
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        // The title and both pickers on one line while they fit with room
        // for the choices; else A's picker beside the title and B's below
        // it, the swap button under the title. No text is drawn over
        // another or squeezed below its own size.
        GridLayout {
            id: header

            // The width each picker keeps on one line: its choice whole,
            // and never less than a short choice needs. Past that the
            // header takes two lines.
            readonly property real pickerRoom: Math.max(Math.round(260 * Theme.uiScale),
                                                        pickerA.widthFor(choiceMetrics.advanceWidth(pickerA.displayText)),
                                                        pickerB.widthFor(choiceMetrics.advanceWidth(pickerB.displayText)))
            readonly property real oneLineWidth: title.implicitWidth + labelA.implicitWidth + openA.implicitWidth
                                                 + swapButton.implicitWidth + labelB.implicitWidth
                                                 + openB.implicitWidth + 2 * pickerRoom + 7 * columnSpacing

            objectName: "compareHeader"
            Layout.fillWidth: true
            columns: oneLineWidth <= width ? 8 : 4
            columnSpacing: Theme.pad
            rowSpacing: Theme.padS

            FontMetrics {
                id: choiceMetrics
                font: pickerA.font
            }

            Text {
                id: title
                objectName: "compareHeading"
                Layout.minimumWidth: implicitWidth
                text: "Compare tunes"
                textFormat: Text.PlainText
                font.pixelSize: Math.round(20 * Theme.uiScale)
                font.bold: true
                color: Theme.textPrimary
            }
            Text {
                id: labelA
                Layout.minimumWidth: implicitWidth
                text: "A, compare from"
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            EComboBox {
                id: pickerA
                objectName: "compareSourceA"
                Layout.fillWidth: true
                Layout.minimumWidth: Math.round(120 * Theme.uiScale)
                Layout.minimumHeight: implicitHeight
                model: CompareMath.pickerLines(window.sources)
                onActivated: window.compare()
            }
            EButton {
                id: openA
                objectName: "compareOpenA"
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: implicitHeight
                text: "Open .msq…"
                onClicked: fileDialogA.open()
            }
            EButton {
                id: swapButton
                objectName: "compareSwap"
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: implicitHeight
                Layout.alignment: header.columns === 8 ? Qt.AlignVCenter : Qt.AlignRight | Qt.AlignVCenter
                implicitWidth: Math.max(Math.round(40 * Theme.uiScale), implicitContentWidth + leftPadding + rightPadding)
                text: "⇄"
                ToolTip.visible: hovered
                ToolTip.text: "Swap A and B"
                onClicked: window.swap()
            }
            Text {
                id: labelB
                Layout.minimumWidth: implicitWidth
                text: "B, compare to"
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            EComboBox {
                id: pickerB
                objectName: "compareSourceB"
                Layout.fillWidth: true
                Layout.minimumWidth: Math.round(120 * Theme.uiScale)
                Layout.minimumHeight: implicitHeight
                model: CompareMath.pickerLines(window.sources)
                onActivated: window.compare()
            }
            EButton {
                id: openB
                objectName: "compareOpenB"
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: implicitHeight
                text: "Open .msq…"
                onClicked: fileDialogB.open()
            }
        }

        Text {
            objectName: "compareUnits"
            Layout.fillWidth: true
            visible: window.unitNote !== ""
            text: window.unitNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
        Text {
            objectName: "compareError"
            Layout.fillWidth: true
            visible: window.error !== ""
            text: window.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.error
        }

        TuneCompareView {
            id: compareView
            objectName: "toolCompareView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: App.tuneCompare
        }
    }

    EFileDialog {
        id: fileDialogA
        objectName: "compareFileDialogA"
        nameFilters: ["Tunes (*.msq)"]
        onAccepted: window.addFile("a", selectedFile.toString())
    }
    EFileDialog {
        id: fileDialogB
        objectName: "compareFileDialogB"
        nameFilters: ["Tunes (*.msq)"]
        onAccepted: window.addFile("b", selectedFile.toString())
    }
}
