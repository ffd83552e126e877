import QtQuick
import QtQuick.Layouts
import Velmora.App
import "TableViewMath.js" as TableMath

// Fills a table with a generated VE or AFR starting surface: engine
// parameters, a heat-map preview with its values, apply and undo. The view
// makes its own editor of the target table and frees it when it goes away.
Item {
    id: view

    property var itemData: ({})
    property var editor: null
    readonly property bool ve: !!itemData && itemData.name === "veTableGenerator"
    property var preview: ({})
    property var parameters: ({ idleRpm: 800, peakRpm: 4000, redline: 7000, loadMin: 20, loadMax: 100 })
    property string status: ""
    // The previews applied here and not undone: Undo takes back only
    // these, never a step the table's other editors made before.
    property int appliedSteps: 0
    // The room of the axis labels and the pixel size of the preview's
    // texts follow the interface size.
    readonly property real scale: Theme.uiScale
    readonly property real labelWidth: Math.round(48 * scale)
    readonly property real labelHeight: Math.round(28 * scale)
    readonly property int previewPixelSize: Math.round(11 * scale)

    readonly property bool hasValues: !!preview && !!preview.z && preview.z.length > 0
    readonly property bool failed: !!preview && preview.error !== undefined
    readonly property int cols: hasValues && preview.cols > 0 ? preview.cols : 1
    readonly property int rows: hasValues && preview.rows > 0 ? preview.rows : 1

    objectName: "tableGenerator:" + (itemData && itemData.name ? itemData.name : "")
    implicitWidth: Math.round(600 * scale)
    implicitHeight: Math.round(640 * scale)

    function change(key, value) {
        const next = Object.assign({}, parameters)
        next[key] = value
        parameters = next
        preview = ({})
        status = ""
    }
    function generate() {
        if (!editor)
            return
        preview = editor.generatePreview(itemData.name, parameters)
        status = preview.error !== undefined ? String(preview.error) : "Preview ready"
    }
    function applyPreview() {
        if (!editor)
            return
        const applied = editor.applyGeneratedTable(preview)
        if (applied)
            appliedSteps += 1
        status = applied ? "Applied to " + editor.title : "Could not apply: check the target table limits and axes."
    }
    function undo() {
        if (!editor)
            return
        editor.undo()
        appliedSteps = Math.max(0, appliedSteps - 1)
        status = "Undone"
    }

    onItemDataChanged: {
        if (!editor && itemData && itemData.id)
            editor = App.createTableEditor(itemData.id)
    }
    Component.onCompleted: {
        if (!editor && itemData && itemData.id)
            editor = App.createTableEditor(itemData.id)
    }
    Component.onDestruction: {
        if (editor)
            App.releaseEditor(editor)
    }
    onPreviewChanged: canvas.requestPaint()

    Connections {
        target: App
        function onSettingsChanged() { canvas.requestPaint() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.pad

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
            text: view.ve ? "Generate a VE starting surface from idle, peak and redline VE. Lower loads taper to 70% of the RPM curve."
                          : "Generate an AFR starting surface from idle, cruise and full-load targets. Enrichment blends in above 45% of the load range."
        }

        Flow {
            Layout.fillWidth: true
            spacing: Theme.pad
            Repeater {
                model: [
                    { key: "idleRpm", ve: "Idle RPM", afr: "Idle RPM", veValue: 800, afrValue: 800 },
                    { key: "peakRpm", ve: "Peak VE RPM", afr: "Cruise RPM", veValue: 4000, afrValue: 4000 },
                    { key: "redline", ve: "Redline RPM", afr: "Redline RPM", veValue: 7000, afrValue: 7000 },
                    { key: "loadMin", ve: "Minimum load", afr: "Minimum load", veValue: 20, afrValue: 20 },
                    { key: "loadMax", ve: "Maximum load", afr: "Maximum load", veValue: 100, afrValue: 100 },
                    { key: "idleValue", ve: "Idle VE (%)", afr: "Idle AFR", veValue: 55, afrValue: 14.0 },
                    { key: "peakValue", ve: "Peak VE (%)", afr: "Cruise AFR", veValue: 95, afrValue: 14.7 },
                    { key: "fullValue", ve: "Redline VE (%)", afr: "Full-load AFR", veValue: 80, afrValue: 12.8 }
                ]
                delegate: Column {
                    required property var modelData
                    spacing: Theme.padS
                    Text {
                        textFormat: Text.PlainText
                        text: view.ve ? modelData.ve : modelData.afr
                        font.pixelSize: Theme.fontBase
                        color: Theme.textSecondary
                    }
                    ETextField {
                        objectName: "generatorField:" + modelData.key
                        width: Math.round(125 * Theme.uiScale)
                        text: TableMath.shortestNumber(view.ve ? modelData.veValue : modelData.afrValue)
                        onTextEdited: view.change(modelData.key, TableMath.numberOf(text.trim()))
                    }
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: Theme.pad
            ECheckBox {
                objectName: "generateAxes"
                text: "Generate axes"
                checked: false
                onToggled: view.change("generateAxes", checked)
            }
            EButton {
                objectName: "generatePreview"
                text: "Generate preview"
                accent: true
                onClicked: view.generate()
            }
            EButton {
                objectName: "applyGeneratedTable"
                text: "Apply to table"
                enabled: view.hasValues
                onClicked: view.applyPreview()
            }
            EButton {
                objectName: "generatorUndo"
                text: "Undo"
                enabled: !!view.editor && view.editor.canUndo && view.appliedSteps > 0
                onClicked: view.undo()
            }
        }

        // The outcome stands right under the buttons that gave it, above the
        // preview: under a tall preview it would lie out of sight.
        Text {
            textFormat: Text.PlainText
            objectName: "generatorStatus"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.fontBase
            text: view.status
            color: view.failed ? "#FF7070" : Theme.textSecondary
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Math.round(220 * view.scale)

            readonly property real cw: (width - view.labelWidth) / view.cols
            readonly property real ch: (height - view.labelHeight) / view.rows

            Canvas {
                id: canvas
                objectName: "generatorPreview"
                anchors.fill: parent
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.clearRect(0, 0, width, height)
                    ctx.fillStyle = Theme.appBackground
                    ctx.fillRect(0, 0, width, height)
                    if (!view.hasValues || !view.editor)
                        return
                    const z = view.preview.z
                    let lo = Infinity, hi = -Infinity
                    for (let i = 0; i < z.length; ++i) {
                        lo = Math.min(lo, z[i])
                        hi = Math.max(hi, z[i])
                    }
                    for (let r = 0; r < view.rows; ++r) {
                        for (let c = 0; c < view.cols; ++c) {
                            ctx.fillStyle = view.editor.heatColor(z[r * view.cols + c], lo, hi)
                            ctx.fillRect(view.labelWidth + c * area.cw, (view.rows - 1 - r) * area.ch, area.cw - 1, area.ch - 1)
                        }
                    }
                }
            }
            Repeater {
                model: view.hasValues && area.cw > 28 * view.scale && area.ch > 18 * view.scale ? view.rows * view.cols : 0
                delegate: Text {
                    textFormat: Text.PlainText
                    required property int index
                    readonly property int r: Math.floor(index / view.cols)
                    readonly property int c: index % view.cols
                    x: view.labelWidth + c * area.cw
                    y: (view.rows - 1 - r) * area.ch
                    width: area.cw
                    height: area.ch
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    renderType: Text.NativeRendering
                    font.bold: true
                    font.pixelSize: view.previewPixelSize
                    font.family: Qt.platform.os === "windows" ? "Segoe UI" : "sans-serif"
                    color: "#FFFFFF"
                    style: Text.Outline
                    styleColor: "#000000"
                    text: NumberText.fixed(view.preview.z[index], 1)
                }
            }
            Repeater {
                model: view.hasValues && view.preview.x ? view.preview.x.length : 0
                delegate: Text {
                    textFormat: Text.PlainText
                    required property int index
                    visible: index % TableMath.labelStride(area.cw, 45 * view.scale) === 0
                    x: view.labelWidth + index * area.cw
                    y: area.height - Math.round(25 * view.scale)
                    width: area.cw
                    height: Math.round(25 * view.scale)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: view.previewPixelSize
                    color: Theme.textSecondary
                    text: TableMath.roundHalfUp(view.preview.x[index])
                }
            }
            Repeater {
                model: view.hasValues && view.preview.y ? view.preview.y.length : 0
                delegate: Text {
                    textFormat: Text.PlainText
                    required property int index
                    visible: index % TableMath.labelStride(area.ch, 18 * view.scale) === 0
                    x: 0
                    y: (view.rows - index - 1) * area.ch
                    width: Math.round(45 * view.scale)
                    height: area.ch
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: view.previewPixelSize
                    color: Theme.textSecondary
                    text: TableMath.roundHalfUp(view.preview.y[index])
                }
            }
        }

    }
}
