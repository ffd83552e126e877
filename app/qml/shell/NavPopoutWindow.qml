import QtQuick
import QtQuick.Window
import Velmora.App

// A table, curve or dialog in a window of its own. A table or curve window
// has an editor of its own, handed back when the window closes; the window
// then destroys itself.
Window {
    id: popoutWin

    WindowEscape { window: popoutWin }

    // "table", "curve" or "dialog".
    property string kind
    // At least id (the table, curve or dialog) and title.
    property var param: ({})
    property var dynEditor: null

    // The window is closing and is about to be destroyed.
    signal finished()

    function paramText(name) {
        const value = param ? param[name] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    // Fits the window to its page's preferred or implicit size, within the
    // available desktop.
    function fitToContent() {
        const page = loader.item
        if (!page)
            return
        const w = page.preferredWidth !== undefined ? page.preferredWidth : page.implicitWidth
        const h = page.preferredHeight !== undefined ? page.preferredHeight : page.implicitHeight
        if (!(w > 0) || !(h > 0))
            return
        width = Math.min(Math.max(320, Math.ceil(w)), Screen.desktopAvailableWidth)
        height = Math.min(Math.max(200, Math.ceil(h)), Screen.desktopAvailableHeight)
    }

    objectName: "tuningPopout:" + paramText("id")
    width: kind === "dialog" ? 760 : 940
    height: 620
    title: paramText("title") + " — " + App.windowTitle
    color: Theme.appBackground

    Component.onCompleted: {
        if (kind === "table")
            dynEditor = App.createTableEditor(paramText("id"))
        else if (kind === "curve")
            dynEditor = App.createCurveEditor(paramText("id"))
    }

    onClosing: {
        finished()
        App.releaseEditor(dynEditor)
        dynEditor = null
        popoutWin.destroy()
    }

    Loader {
        id: loader

        anchors.fill: parent
        active: popoutWin.kind === "dialog" || popoutWin.dynEditor !== null
        sourceComponent: popoutWin.kind === "table" ? tablePage : popoutWin.kind === "curve" ? curvePage : dialogPage
        onLoaded: {
            if (popoutWin.kind === "table" || popoutWin.kind === "curve") {
                item.editor = popoutWin.dynEditor
            } else {
                item.dialogId = popoutWin.paramText("id")
                item.dialogTitle = popoutWin.paramText("title")
            }
            fitTimer.passes = 0
            fitTimer.start()
        }
    }

    // Nested layouts settle over several passes: follow them for six ticks.
    Timer {
        id: fitTimer

        property int passes: 0

        interval: 60
        repeat: true
        onTriggered: {
            popoutWin.fitToContent()
            if (++passes >= 6)
                stop()
        }
    }

    Component {
        id: tablePage
        TableEditorView {}
    }
    Component {
        id: curvePage
        CurveEditorView {}
    }
    Component {
        id: dialogPage
        DialogView {}
    }
}
