import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room

// The ECU's Lua script: a code editor with line numbers and problem marks,
// completion and help from the language server, the script storage gauge,
// file import and export, applying to the tune and sending to the ECU.
// Everything done to the script goes through the Lua editor controller.
Window {
    id: luaWindow

    WindowEscape { window: luaWindow }

    readonly property var backend: App.luaEditor
    readonly property bool canSend: App.connectionStatus === "Connected" && !App.workOffline
                                    && !App.diagnostics.proxyRunning && !App.diagnostics.proxyPending
    property bool showProblems: true
    property bool showSearch: false
    property string pendingAction: ""
    readonly property string monospace: Qt.platform.os === "windows" ? "Consolas" : "monospace"
    // The script's text, its line numbers and the completion rows follow
    // the interface size as every other text does.
    readonly property int codePixels: Math.round(14 * Theme.uiScale)
    readonly property int gutterWidth: Math.round(52 * Theme.uiScale)
    readonly property int completionRow: Math.round(32 * Theme.uiScale)
    readonly property color lightError: "#b3261e"
    readonly property color lightWarning: "#8a6100"

    function confirmAction(action) {
        if (backend.modified) {
            pendingAction = action
            discardDialog.open()
        } else {
            perform(action)
        }
    }

    function perform(action) {
        if (action === "reload")
            backend.reload()
        else if (action === "open")
            openDialog.open()
        else if (action === "clear")
            backend.text = ""
    }

    function findNext() {
        const haystack = code.text.toLowerCase()
        const needle = findField.text.toLowerCase()
        let at = haystack.indexOf(needle, code.selectionEnd)
        if (at < 0)
            at = haystack.indexOf(needle, 0)
        if (at < 0)
            return
        code.select(at, at + needle.length)
        code.forceActiveFocus()
    }

    // The search bar goes and the script has the keys again, so that the
    // next Escape closes the window.
    function closeSearch() {
        showSearch = false
        code.forceActiveFocus()
    }

    function acceptCompletion() {
        const cursor = backend.applyCompletion(completionList.currentIndex)
        if (cursor >= 0)
            code.cursorPosition = cursor
        backend.dismissCompletion()
        code.forceActiveFocus()
    }

    function newLine() {
        const before = code.text.substring(0, code.cursorPosition)
        const line = before.substring(before.lastIndexOf("\n") + 1)
        let indent = line.match(/^\s*/)[0]
        if (/\b(then|do)\s*$|\bfunction\b.*\)\s*$/.test(line))
            indent += "    "
        code.insert(code.cursorPosition, "\n" + indent)
    }

    function gutterText() {
        // Counted without splitting the text into a string per line; the
        // gutter's text stays the same string while a key changes no line
        // count and no mark, so it is not laid out again.
        const text = code.text
        let lines = 1
        for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1))
            ++lines
        const marks = {}
        const problems = backend.diagnostics
        for (let i = 0; i < problems.length; ++i) {
            const line = problems[i].line
            marks[line] = Math.min(marks[line] === undefined ? 4 : marks[line], problems[i].severity)
        }
        const out = []
        for (let n = 1; n <= lines; ++n) {
            if (marks[n] === undefined)
                out.push(String(n))
            else
                out.push("<font color=\"" + (marks[n] === 1 ? "#ff8787" : "#e5c365") + "\">● " + n + "</font>")
        }
        return out.join("<br/>")
    }

    function keepCursorVisible() {
        const r = code.cursorRectangle
        if (r.y < flick.contentY)
            flick.contentY = r.y
        else if (r.y + r.height > flick.contentY + flick.height)
            flick.contentY = r.y + r.height - flick.height
        const x = r.x + gutterWidth
        if (x < flick.contentX)
            flick.contentX = x
        else if (x + 15 > flick.contentX + flick.width)
            flick.contentX = x + 15 - flick.width
    }

    objectName: "luaEditorWindow"
    title: qsTr("Lua Editor") + (backend.modified ? qsTr(" • Modified") : "")
    width: Math.min(1100, Room.width(Screen.desktopAvailableWidth))
    height: Math.min(780, Room.height(Screen.desktopAvailableHeight))
    minimumWidth: Math.min(760, Room.width(Screen.desktopAvailableWidth))
    minimumHeight: Math.min(500, Room.height(Screen.desktopAvailableHeight))
    color: Theme.appBackground

    // The script takes the focus when the user clicks into it, not at open:
    // until then Tab moves between the window's controls, as in every other
    // tool window. Escape closes the window from the script too, once an
    // open completion list has taken the first one.
    onVisibleChanged: {
        if (visible) {
            backend.open()
            code.focus = false
        }
    }
    onClosing: close => {
        close.accepted = false
        code.focus = false
        luaWindow.hide()
    }

    Connections {
        target: luaWindow.backend
        function onTextChanged() {
            if (luaWindow.backend.text !== code.text)
                code.text = luaWindow.backend.text
        }
        function onCompletionsChanged() {
            completionList.currentIndex = 0
            if (luaWindow.backend.completions.length > 0 && luaWindow.visible)
                completionPopup.open()
            else
                completionPopup.close()
        }
    }

    Timer {
        id: completionTimer
        interval: 220
        onTriggered: {
            const before = code.text.substring(0, code.cursorPosition)
            if (/[A-Za-z_][A-Za-z_0-9]*$|[.:]$/.test(before))
                luaWindow.backend.requestCompletion(code.cursorPosition)
        }
    }

    Timer {
        id: helpTimer
        interval: 400
        onTriggered: luaWindow.backend.requestHelp(code.cursorPosition)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 7

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: qsTr("Lua Editor")
                color: Theme.textPrimary
                font.pixelSize: Math.round(20 * Theme.uiScale)
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: luaWindow.backend.modified ? qsTr("Modified") : ""
                color: Theme.isDark ? "#e5c365" : luaWindow.lightWarning
                font.pixelSize: Theme.fontBase
            }
            EButton {
                objectName: "luaOpen"
                text: qsTr("Open…")
                enabled: !luaWindow.backend.busy
                onClicked: luaWindow.confirmAction("open")
            }
            EButton {
                objectName: "luaExport"
                text: qsTr("Export…")
                onClicked: saveDialog.open()
            }
            EButton {
                objectName: "luaReload"
                text: qsTr("Reload tune")
                enabled: !luaWindow.backend.busy
                onClicked: luaWindow.confirmAction("reload")
            }
            EButton {
                objectName: "luaClear"
                text: qsTr("Clear")
                enabled: !luaWindow.backend.busy
                onClicked: luaWindow.confirmAction("clear")
            }
            EButton {
                objectName: "luaFind"
                text: qsTr("Find")
                onClicked: {
                    luaWindow.showSearch = !luaWindow.showSearch
                    if (luaWindow.showSearch)
                        findField.forceActiveFocus()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: luaWindow.showSearch
            spacing: 8

            ETextField {
                id: findField
                objectName: "luaFindText"
                Layout.fillWidth: true
                placeholderText: qsTr("Find in script")
                onAccepted: luaWindow.findNext()
                Keys.onEscapePressed: luaWindow.closeSearch()
            }
            EButton {
                objectName: "luaFindNext"
                text: qsTr("Next")
                onClicked: luaWindow.findNext()
            }
            EButton {
                text: qsTr("Close")
                onClicked: luaWindow.closeSearch()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(42 * Theme.uiScale)
            color: Theme.cardBackground
            radius: Theme.radius

            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 14

                Text {
                    textFormat: Text.PlainText
                    objectName: "luaSpace"
                    text: luaWindow.backend.available
                          ? qsTr("%1 / %2 bytes used").arg(luaWindow.backend.usedBytes)
                                .arg(Math.max(0, luaWindow.backend.capacity - 1))
                          : qsTr("No Lua field")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                }
                ProgressBar {
                    id: spaceBar
                    objectName: "luaSpaceBar"
                    Layout.fillWidth: true
                    from: 0
                    to: Math.max(1, luaWindow.backend.capacity - 1)
                    value: luaWindow.backend.usedBytes
                    // The theme's colours: the style's own track is lighter
                    // than its fill in the dark theme, so the used part hid.
                    background: Rectangle {
                        implicitHeight: 6
                        radius: 3
                        color: Theme.surfaceBackground
                        border.color: Theme.border
                    }
                    contentItem: Item {
                        implicitHeight: 6
                        Rectangle {
                            width: parent.width * spaceBar.visualPosition
                            height: parent.height
                            radius: 3
                            color: luaWindow.backend.remainingBytes < 0 ? "#ff6b6b" : Theme.accent
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "luaRemaining"
                    text: !luaWindow.backend.available ? ""
                          : luaWindow.backend.remainingBytes >= 0
                            ? qsTr("%1 bytes remaining").arg(luaWindow.backend.remainingBytes)
                            : qsTr("%1 bytes over limit").arg(-luaWindow.backend.remainingBytes)
                    color: luaWindow.backend.remainingBytes < 0 ? "#ff6b6b" : (Theme.isDark ? "#7be495" : "#1f6b3a")
                    font.pixelSize: Theme.fontBase
                    font.bold: true
                }
                Text {
                    text: qsTr("Script storage · 1 byte reserved for NUL")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                }
            }
        }

        Rectangle {
            id: editorFrame
            objectName: "luaEditorFrame"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 180
            color: "#1e1e1e"
            border.color: Theme.border
            radius: Theme.radius
            clip: true

            Flickable {
                id: flick
                anchors.fill: parent
                anchors.margins: 1
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: Math.max(width, code.contentWidth + 64)
                contentHeight: Math.max(height, code.contentHeight + 16)
                ScrollBar.vertical: ScrollBar {}
                ScrollBar.horizontal: ScrollBar {}

                Text {
                    objectName: "luaGutter"
                    x: 0
                    y: 8
                    width: luaWindow.gutterWidth - 4
                    rightPadding: 8
                    horizontalAlignment: Text.AlignRight
                    textFormat: Text.RichText
                    color: "#75808c"
                    font: code.font
                    text: luaWindow.gutterText()
                }

                TextArea {
                    id: code
                    objectName: "luaCode"
                    x: luaWindow.gutterWidth
                    y: 0
                    width: Math.max(flick.width - luaWindow.gutterWidth, contentWidth + 12)
                    height: Math.max(flick.height, contentHeight + 16)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.NoWrap
                    selectByMouse: true
                    persistentSelection: true
                    color: "#d4d4d4"
                    selectionColor: "#264f78"
                    selectedTextColor: "#ffffff"
                    font.family: luaWindow.monospace
                    font.pixelSize: luaWindow.codePixels
                    // Lua text needs no shaping: each key lays out its lines
                    // several times faster without it.
                    font.preferShaping: false
                    padding: 8
                    leftPadding: 0
                    tabStopDistance: Math.round(32 * Theme.uiScale)
                    readOnly: luaWindow.backend.busy
                    background: null

                    Component.onCompleted: {
                        text = luaWindow.backend.text
                        luaWindow.backend.attachDocument(textDocument)
                    }
                    onTextChanged: {
                        if (text !== luaWindow.backend.text)
                            luaWindow.backend.text = text
                        if (activeFocus && !luaWindow.backend.busy)
                            completionTimer.restart()
                    }
                    onCursorPositionChanged: {
                        luaWindow.backend.dismissCompletion()
                        if (activeFocus)
                            helpTimer.restart()
                    }
                    onCursorRectangleChanged: luaWindow.keepCursorVisible()

                    Keys.onPressed: event => {
                        const ctrl = (event.modifiers & Qt.ControlModifier) !== 0
                        const listOpen = completionPopup.opened
                        if (ctrl && event.key === Qt.Key_Space) {
                            luaWindow.backend.requestCompletion(code.cursorPosition)
                        } else if (ctrl && event.key === Qt.Key_F) {
                            luaWindow.showSearch = true
                            findField.forceActiveFocus()
                        } else if (ctrl && event.key === Qt.Key_S) {
                            saveDialog.open()
                        } else if (event.key === Qt.Key_F1) {
                            luaWindow.backend.requestHelp(code.cursorPosition)
                            luaWindow.showProblems = true
                        } else if (listOpen && event.key === Qt.Key_Down) {
                            completionList.currentIndex = Math.min(completionList.count - 1,
                                                                   completionList.currentIndex + 1)
                        } else if (listOpen && event.key === Qt.Key_Up) {
                            completionList.currentIndex = Math.max(0, completionList.currentIndex - 1)
                        } else if (listOpen && (event.key === Qt.Key_Tab || event.key === Qt.Key_Return
                                                || event.key === Qt.Key_Enter)) {
                            luaWindow.acceptCompletion()
                        } else if (listOpen && event.key === Qt.Key_Escape) {
                            luaWindow.backend.dismissCompletion()
                        } else if (event.key === Qt.Key_Escape) {
                            // As the window's Close, once the key is handled:
                            // the script stays as typed.
                            Qt.callLater(luaWindow.close)
                        } else if (!code.readOnly && event.key === Qt.Key_Tab) {
                            code.insert(code.cursorPosition, "    ")
                        } else if (!code.readOnly && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                            luaWindow.newLine()
                        } else {
                            return
                        }
                        event.accepted = true
                    }
                }
            }

            // The problem marks: the text area shows the document's colours
            // but not its wave underlines.
            WaveUnderlines {
                objectName: "luaUnderlines"
                anchors.fill: flick
                document: code.textDocument
                origin: Qt.point(code.x + code.leftPadding - flick.contentX, code.y + code.topPadding - flick.contentY)
            }

            Popup {
                id: completionPopup
                objectName: "luaCompletion"
                focus: false
                width: Math.min(Math.round(520 * Theme.uiScale), editorFrame.width)
                readonly property real tallest: Math.round(260 * Theme.uiScale)
                height: Math.min(tallest, completionList.contentHeight + 12,
                                 12 + luaWindow.completionRow
                                      * Math.max(2, Math.floor(((above ? cursorTop : editorFrame.height - cursorBottom)
                                                                - 12) / luaWindow.completionRow)))
                padding: 5
                x: Math.max(0, Math.min(editorFrame.width - width,
                                        code.cursorRectangle.x + luaWindow.gutterWidth - flick.contentX))
                // Below the cursor's line, or above it where there is more
                // room, never over the text being typed: it is as high as that
                // room allows.
                readonly property real cursorTop: code.cursorRectangle.y - flick.contentY
                readonly property real cursorBottom: cursorTop + code.cursorRectangle.height
                readonly property bool above: editorFrame.height - cursorBottom < Math.min(tallest, completionList.contentHeight + 12)
                                              && cursorTop > editorFrame.height - cursorBottom
                y: Math.max(0, Math.min(editorFrame.height - height, above ? cursorTop - height : cursorBottom))
                background: Rectangle {
                    color: "#252a32"
                    border.color: "#52688a"
                    radius: 4
                }

                ListView {
                    id: completionList
                    anchors.fill: parent
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    highlightFollowsCurrentItem: false
                    model: luaWindow.backend.completions
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Rectangle {
                        required property int index
                        required property var modelData

                        width: ListView.view.width
                        height: luaWindow.completionRow
                        color: ListView.isCurrentItem ? "#304d76" : "transparent"

                        Text {
                            textFormat: Text.PlainText
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            verticalAlignment: Text.AlignVCenter
                            text: modelData.label
                            color: "#dcdcaa"
                            font.family: luaWindow.monospace
                            font.pixelSize: luaWindow.codePixels
                            elide: Text.ElideRight
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                completionList.currentIndex = index
                                luaWindow.acceptCompletion()
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                textFormat: Text.PlainText
                objectName: "luaLanguageStatus"
                Layout.fillWidth: true
                text: luaWindow.backend.languageStatus
                color: luaWindow.backend.languageReady ? (Theme.isDark ? "#7be495" : "#1f6b3a") : Theme.textSecondary
                font.pixelSize: Theme.fontBase
                // A hint says what to do: it wraps beside the buttons.
                wrapMode: Text.Wrap
            }
            EButton {
                objectName: "luaRestartLanguage"
                text: qsTr("Restart language server")
                onClicked: luaWindow.backend.restartLanguageServer()
            }
            EButton {
                objectName: "luaToggleProblems"
                text: (luaWindow.showProblems ? qsTr("Hide") : qsTr("Show"))
                      + qsTr(" help / problems (%1)").arg(luaWindow.backend.diagnostics.length)
                onClicked: luaWindow.showProblems = !luaWindow.showProblems
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: Math.round(80 * Theme.uiScale)
            Layout.preferredHeight: Math.round(120 * Theme.uiScale)
            Layout.maximumHeight: Math.round(140 * Theme.uiScale)
            visible: luaWindow.showProblems
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.cardBackground
                radius: Theme.radius

                ScrollView {
                    anchors.fill: parent
                    clip: true

                    TextArea {
                        objectName: "luaHelp"
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        // Server help is shown as it came, never as markup:
                        // images in it would be fetched.
                        textFormat: TextEdit.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                        background: null
                        text: luaWindow.backend.help.length > 0 ? luaWindow.backend.help
                              : qsTr("Ctrl+Space: completion · Tab/Enter: accept · F1: function help") + "\n\n"
                                + qsTr("LuaLS provides local symbols, members, Lua standard library and ECU API help. "
                                       + "API availability depends on firmware.")
                    }
                }
            }

            Rectangle {
                Layout.preferredWidth: luaWindow.width * 0.45
                Layout.fillHeight: true
                color: Theme.cardBackground
                radius: Theme.radius

                ListView {
                    id: problems
                    objectName: "luaProblems"
                    anchors.fill: parent
                    anchors.margins: 4
                    clip: true
                    highlightFollowsCurrentItem: false
                    model: luaWindow.backend.diagnostics
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Item {
                        required property var modelData

                        width: ListView.view.width
                        height: Math.max(Math.round(30 * Theme.uiScale), problemText.implicitHeight + 8)

                        Text {
                            textFormat: Text.PlainText
                            id: problemText
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.line + ":" + modelData.column + "  " + modelData.message
                            // The light theme's card needs darker marks to be read.
                            color: modelData.severity === 1 ? (Theme.isDark ? "#ff8787" : luaWindow.lightError)
                                                            : (Theme.isDark ? "#e5c365" : luaWindow.lightWarning)
                            font.pixelSize: Theme.fontBase
                            wrapMode: Text.Wrap
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                code.cursorPosition = modelData.start
                                code.forceActiveFocus()
                            }
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: problems.count === 0
                        text: luaWindow.backend.languageReady ? qsTr("No reported problems")
                                                              : qsTr("Waiting for language analysis…")
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                    }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "luaValidation"
            Layout.fillWidth: true
            visible: luaWindow.backend.validationError.length > 0
            text: luaWindow.backend.validationError
            color: "#ff8787"
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                textFormat: Text.PlainText
                objectName: "luaStatus"
                Layout.fillWidth: true
                text: luaWindow.backend.status
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
                wrapMode: Text.Wrap
            }
            EButton {
                objectName: "luaApply"
                text: qsTr("Apply to tune")
                enabled: !luaWindow.backend.busy && luaWindow.backend.validationError.length === 0
                onClicked: luaWindow.backend.saveToTune()
            }
            EButton {
                objectName: "luaSend"
                accent: true
                text: luaWindow.backend.busy ? qsTr("Uploading…") : qsTr("Send to ECU + restart Lua")
                enabled: !luaWindow.backend.busy && luaWindow.backend.validationError.length === 0
                         && luaWindow.canSend
                onClicked: luaWindow.backend.sendToEcu()
            }
        }
    }

    EFileDialog {
        id: openDialog
        objectName: "luaOpenDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Lua scripts (*.lua)"), qsTr("All files (*)")]
        onAccepted: luaWindow.backend.loadFile(selectedFile.toString())
    }

    EFileDialog {
        id: saveDialog
        objectName: "luaSaveDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Lua scripts (*.lua)")]
        defaultSuffix: "lua"
        onChosen: file => luaWindow.backend.saveFile(file.toString())
    }

    Dialog {
        id: discardDialog
        objectName: "luaDiscard"
        title: qsTr("Replace edited script?")
        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        padding: Theme.padL
        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.borderLight
            radius: Theme.radius
        }
        header: Label {
            textFormat: Text.PlainText
            text: discardDialog.title
            color: Theme.textPrimary
            font.bold: true
            font.pixelSize: Theme.fontLarge
            padding: Theme.padL
            bottomPadding: 0
        }
        footer: RowLayout {
            spacing: Theme.pad
            Item { Layout.fillWidth: true }
            EButton {
                objectName: "luaDiscardCancel"
                Layout.bottomMargin: Theme.padL
                text: qsTr("Cancel")
                onClicked: discardDialog.close()
            }
            EButton {
                objectName: "luaDiscardConfirm"
                Layout.rightMargin: Theme.padL
                Layout.bottomMargin: Theme.padL
                accent: true
                text: qsTr("Discard")
                onClicked: {
                    discardDialog.close()
                    luaWindow.perform(luaWindow.pendingAction)
                }
            }
        }

        Text {
            text: qsTr("Your current draft will be replaced. Export it first to keep a copy.")
            color: Theme.textPrimary
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }
    }
}
