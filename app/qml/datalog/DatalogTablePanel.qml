import QtQuick
import QtQuick.Layouts
import Velmora.App
import "DatalogViewLogic.js" as Logic

// A side panel of the datalog viewer with one table or curve of the
// definition in an embedded editor whose operating-point trace follows the
// log cursor while "Follow" is on. The choice and the Follow flag are
// remembered per panel in the datalog preferences. The panel holds at most
// one editor and hands each one back to the application exactly once.
Rectangle {
    id: panel

    required property int panelIndex
    property var editor: null
    property bool curve: false
    property var items: []
    property bool follow: true
    readonly property string preferenceKey: "table" + panelIndex

    objectName: "datalogTablePanel:" + panelIndex
    color: Theme.panelBackground

    function choose(index) {
        if (editor) {
            const old = editor
            editor = null
            App.releaseEditor(old)
        }
        picker.currentIndex = index
        const item = index >= 1 && index <= items.length ? items[index - 1] : null
        if (item) {
            curve = item.curve
            editor = item.curve ? App.createCurveEditor(item.id) : App.createTableEditor(item.id)
        }
        App.datalog.setPreference(preferenceKey, { id: item ? item.id : "", curve: curve, follow: follow })
        updateTrace()
    }
    function updateTrace() {
        if (!editor || !follow || !App.datalog.hasLog)
            return
        if (curve) {
            if (editorArea.item)
                editorArea.item.liveX = App.datalog.valueForChannel(editor.xChannel)
            return
        }
        editor.setTraceValues(App.datalog.valueForChannel(editor.xChannel()),
                              App.datalog.valueForChannel(editor.yChannel()))
    }
    function setFollow(on) {
        follow = on
        updateTrace()
        const stored = App.datalog.preference(preferenceKey)
        stored.follow = on
        App.datalog.setPreference(preferenceKey, stored)
    }

    Component.onCompleted: {
        items = Logic.panelItems(App.tableIds(), App.curveIds())
        const stored = App.datalog.preference(preferenceKey)
        follow = Logic.storedFollow(stored)
        const index = Logic.storedChoice(items, stored)
        if (index > 0)
            choose(index)
    }
    Component.onDestruction: {
        if (editor) {
            const old = editor
            editor = null
            App.releaseEditor(old)
        }
    }

    Connections {
        target: App.datalog
        function onCursorChanged() { panel.updateTrace() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.padS

            ChannelPicker {
                id: picker
                objectName: "datalogTablePicker:" + panel.panelIndex
                Layout.fillWidth: true
                choices: Logic.panelChoices(panel.items)
                onActivated: index => panel.choose(index)
            }
            ECheckBox {
                objectName: "datalogTableFollow:" + panel.panelIndex
                text: qsTr("Follow")
                checked: panel.follow
                onClicked: panel.setFollow(checked)
            }
        }
        Loader {
            id: editorArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: panel.editor !== null
            sourceComponent: panel.curve ? curveView : tableView
            onLoaded: panel.updateTrace()
        }
    }

    Component {
        id: tableView
        TableEditorView {
            editor: panel.editor
            liveTrackingEnabled: false
        }
    }
    Component {
        id: curveView
        CurveEditorView {
            editor: panel.editor
            compact: true
            liveTrackingEnabled: false
        }
    }
}
