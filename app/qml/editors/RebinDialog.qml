import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "TableViewMath.js" as TableMath

// Changes the breakpoints of a table's two axes: one at a time or spread
// evenly, with the table as it is and as it would be side by side. The
// proposed breakpoints stay texts until Apply hands them to the editor.
Basic.Popup {
    id: dialog

    property var editor
    property var axes: ({})
    property var preview: ({})
    property var draftX: []
    property var draftY: []
    property int selectedX: 0
    property int selectedY: 0
    property string errorText: ""
    property bool interpolate: true

    readonly property var snapshotX: axes && axes.x ? axes.x : []
    readonly property var snapshotY: axes && axes.y ? axes.y : []

    objectName: "rebinDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(1400, (parent ? parent.width : 1400) - 24)
    height: Math.min(850, (parent ? parent.height : 850) - 24)
    modal: true
    closePolicy: Basic.Popup.CloseOnEscape
    padding: Theme.padL

    function resolve(text) {
        return TableMath.resolveText(App, text, App.displayRevision)
    }
    function refresh() {
        preview = editor && typeof editor.rebinPreview === "function"
            ? editor.rebinPreview(draftX, draftY, interpolate) : ({ error: "" })
        errorText = preview && preview.error ? String(preview.error) : ""
    }
    function editDraft(axis, text) {
        const list = (axis === "x" ? draftX : draftY).slice()
        const index = axis === "x" ? selectedX : selectedY
        if (index < 0 || index >= list.length || list[index] === text)
            return
        list[index] = text
        if (axis === "x")
            draftX = list
        else
            draftY = list
        refresh()
    }
    function spread(axis, startText, endText) {
        const result = TableMath.spreadAxis(startText, endText, axis === "x" ? snapshotX : snapshotY)
        if (result.error) {
            errorText = result.error
            return
        }
        const drafts = result.values.map(v => NumberText.fixed(v, result.digits))
        if (axis === "x")
            draftX = drafts
        else
            draftY = drafts
        refresh()
    }
    function reset() {
        draftX = TableMath.draftsOf(snapshotX)
        draftY = TableMath.draftsOf(snapshotY)
        refresh()
    }
    function apply() {
        if (!editor || typeof editor.rebin !== "function")
            return
        errorText = editor.rebin(draftX, draftY, interpolate)
        if (errorText === "")
            close()
    }
    function selectCell(r, c) {
        if (c > 0)
            selectedX = c - 1
        if (r > 0)
            selectedY = r - 1
        if (r === 0 && c > 0 && axes.xEditable === true) {
            xPanel.field.forceActiveFocus()
            xPanel.field.selectAll()
        } else if (c === 0 && r > 0 && axes.yEditable === true) {
            yPanel.field.forceActiveFocus()
            yPanel.field.selectAll()
        }
    }

    onAboutToShow: {
        axes = editor && typeof editor.rebinData === "function" ? editor.rebinData() : ({})
        draftX = TableMath.draftsOf(snapshotX)
        draftY = TableMath.draftsOf(snapshotY)
        selectedX = 0
        selectedY = 0
        interpolate = true
        xPanel.startText = draftX.length > 0 ? draftX[0] : ""
        xPanel.endText = draftX.length > 0 ? draftX[draftX.length - 1] : ""
        yPanel.startText = draftY.length > 0 ? draftY[0] : ""
        yPanel.endText = draftY.length > 0 ? draftY[draftY.length - 1] : ""
        refresh()
    }

    Connections {
        target: dialog.editor
        ignoreUnknownSignals: true
        function onTableChanged() { dialog.close() }
    }

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        border.width: 1
        radius: Theme.radius
    }

    component GridPreview: ColumnLayout {
        id: panel

        property string heading
        property var map: ({})
        property bool proposed: false
        property string prefix
        readonly property int cols: dialog.snapshotX.length + 1
        readonly property int rows: dialog.snapshotY.length + 1
        readonly property bool failed: !!map && !!map.error

        spacing: 4

        Text { textFormat: Text.PlainText; text: panel.heading; font.bold: true; color: Theme.textPrimary; font.pixelSize: Theme.fontBase }
        Text {
            font.pixelSize: Theme.fontBase
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.resolve(dialog.axes.xLabel) || "X axis"
            color: Theme.textSecondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.appBackground
            border.color: Theme.border
            border.width: 1

            Flickable {
                id: area
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                readonly property real cellW: Math.max(44, (width - panel.cols + 1) / panel.cols)
                readonly property real cellH: Math.max(24, (height - panel.rows + 1) / panel.rows)
                contentWidth: panel.cols * (cellW + 1) - 1
                contentHeight: panel.rows * (cellH + 1) - 1
                Basic.ScrollBar.vertical: EScrollBar {}
                Basic.ScrollBar.horizontal: EScrollBar {}

                Grid {
                    columns: panel.cols
                    spacing: 1
                    Repeater {
                        model: panel.rows * panel.cols
                        delegate: Rectangle {
                            id: cellItem
                            readonly property int r: Math.floor(index / panel.cols)
                            readonly property int c: index % panel.cols
                            readonly property bool header: r === 0 || c === 0
                            readonly property int valueIndex: (r - 1) * (panel.cols - 1) + c - 1
                            readonly property var number: r === 0 && c > 0 ? (panel.map.x ? panel.map.x[c - 1] : undefined)
                                                        : c === 0 && r > 0 ? (panel.map.y ? panel.map.y[r - 1] : undefined)
                                                        : !header && panel.map.z ? panel.map.z[valueIndex] : undefined
                            readonly property var original: r === 0 && c > 0 ? dialog.snapshotX[c - 1]
                                                          : c === 0 && r > 0 ? dialog.snapshotY[r - 1]
                                                          : !header && dialog.axes.z ? dialog.axes.z[valueIndex] : undefined
                            readonly property bool changed: panel.proposed && !panel.failed && !(r === 0 && c === 0)
                                                            && number !== undefined && number !== original
                            objectName: panel.prefix + r + ":" + c
                            width: area.cellW
                            height: area.cellH
                            color: header ? Theme.surfaceBackground
                                 : panel.map.colors && panel.map.colors[valueIndex] ? panel.map.colors[valueIndex]
                                 : Theme.cardBackground
                            border.width: (c > 0 && c - 1 === dialog.selectedX) || (r > 0 && r - 1 === dialog.selectedY) ? 2 : 0
                            border.color: Theme.accent

                            Text {
                                textFormat: Text.PlainText
                                anchors.fill: parent
                                anchors.margins: 3
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                renderType: Text.NativeRendering
                                color: "#FFFFFF"
                                style: Text.Outline
                                styleColor: "#000000"
                                font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                                font.bold: cellItem.header || cellItem.changed
                                font.pixelSize: Math.floor(Math.min(22, Math.max(12, 0.55 * cellItem.height)))
                                fontSizeMode: Text.Fit
                                minimumPixelSize: 10
                                text: cellItem.r === 0 && cellItem.c === 0 ? ""
                                    : panel.failed ? "—"
                                    : cellItem.header ? (cellItem.number !== undefined ? TableMath.shortestNumber(cellItem.number) : "")
                                    : panel.map.labels && panel.map.labels[cellItem.valueIndex] !== undefined
                                      ? String(panel.map.labels[cellItem.valueIndex]) : ""
                            }
                            Rectangle {
                                visible: cellItem.changed
                                anchors.right: parent.right
                                anchors.top: parent.top
                                width: 5
                                height: 5
                                color: "#FFCA28"
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: cellItem.header ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: dialog.selectCell(cellItem.r, cellItem.c)
                            }
                        }
                    }
                }
            }
        }
        Text {
            font.pixelSize: Theme.fontBase
            textFormat: Text.PlainText
            text: dialog.resolve(dialog.axes.yLabel) || "Y axis"
            color: Theme.textSecondary
        }
    }

    component AxisPanel: ColumnLayout {
        id: axisPanel

        property string axis
        property string name
        property var drafts: []
        property var snapshot: []
        property int selected: 0
        property bool editable: false
        property alias field: breakpointField
        property alias startText: startField.text
        property alias endText: endField.text

        signal selectRequested(int index)

        Text {
            font.pixelSize: Theme.fontBase
            textFormat: Text.PlainText
            color: Theme.textPrimary
            text: (dialog.resolve(axisPanel.name) || axisPanel.axis.toUpperCase()) + " · breakpoint " + (axisPanel.selected + 1)
                  + (axisPanel.editable ? "" : " (read-only)")
        }
        RowLayout {
            Layout.fillWidth: true
            EButton {
                text: "‹"
                enabled: axisPanel.selected > 0
                onClicked: axisPanel.selectRequested(axisPanel.selected - 1)
            }
            ETextField {
                id: breakpointField
                property string valueText: text
                objectName: "rebin" + axisPanel.axis.toUpperCase() + ":" + axisPanel.selected
                Layout.fillWidth: true
                enabled: axisPanel.editable
                text: axisPanel.drafts[axisPanel.selected] || ""
                onTextEdited: dialog.editDraft(axisPanel.axis, text)
            }
            EButton {
                text: "›"
                enabled: axisPanel.selected + 1 < axisPanel.drafts.length
                onClicked: axisPanel.selectRequested(axisPanel.selected + 1)
            }
            Text {
                font.pixelSize: Theme.fontBase
                textFormat: Text.PlainText
                color: Theme.textSecondary
                text: "was " + (axisPanel.snapshot.length > axisPanel.selected
                                ? TableMath.shortestNumber(axisPanel.snapshot[axisPanel.selected]) : "")
            }
        }
        // The row keeps within its panel: the two fields give up width first,
        // so that at a large interface size the button never slides over the
        // other axis's controls.
        RowLayout {
            Layout.fillWidth: true
            enabled: axisPanel.editable
            Text { textFormat: Text.PlainText; text: "Start"; color: Theme.textSecondary; font.pixelSize: Theme.fontBase }
            ETextField {
                id: startField
                objectName: "rebin" + axisPanel.axis.toUpperCase() + "Start"
                Layout.fillWidth: true
                Layout.minimumWidth: Math.round(32 * Theme.uiScale)
                Layout.maximumWidth: Math.round(90 * Theme.uiScale)
            }
            Text { textFormat: Text.PlainText; text: "End"; color: Theme.textSecondary; font.pixelSize: Theme.fontBase }
            ETextField {
                id: endField
                objectName: "rebin" + axisPanel.axis.toUpperCase() + "End"
                Layout.fillWidth: true
                Layout.minimumWidth: Math.round(32 * Theme.uiScale)
                Layout.maximumWidth: Math.round(90 * Theme.uiScale)
            }
            EButton {
                objectName: "rebin" + axisPanel.axis.toUpperCase() + "Spread"
                text: "Spread evenly"
                onClicked: dialog.spread(axisPanel.axis, startField.text, endField.text)
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.padS

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: "Rebin · " + dialog.resolve(dialog.editor ? dialog.editor.title : "")
            color: Theme.textPrimary
            font.pixelSize: Theme.fontTitle
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            font.pixelSize: Theme.fontBase
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.textSecondary
            text: "Select a breakpoint along the top or left edge, then edit it below, or set a start and end and spread the axis evenly. Select a cell to pick both breakpoints. Yellow corners mark changed values. Nothing changes until you apply."
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            GridPreview {
                heading: "Original table"
                map: dialog.axes
                prefix: "rebinSource:"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
            }
            GridPreview {
                heading: "After rebinning · preview"
                map: dialog.preview
                proposed: true
                prefix: "rebinPreview:"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
            }
        }
        RowLayout {
            Layout.fillWidth: true
            AxisPanel {
                id: xPanel
                axis: "x"
                name: dialog.axes.xLabel || ""
                drafts: dialog.draftX
                snapshot: dialog.snapshotX
                selected: dialog.selectedX
                editable: dialog.axes.xEditable === true
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onSelectRequested: index => dialog.selectedX = index
            }
            AxisPanel {
                id: yPanel
                axis: "y"
                name: dialog.axes.yLabel || ""
                drafts: dialog.draftY
                snapshot: dialog.snapshotY
                selected: dialog.selectedY
                editable: dialog.axes.yEditable === true
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onSelectRequested: index => dialog.selectedY = index
            }
        }
        RowLayout {
            Layout.fillWidth: true
            ECheckBox {
                objectName: "rebinInterpolateOption"
                text: "Interpolate cell values"
                checked: dialog.interpolate
                onToggled: {
                    dialog.interpolate = checked
                    dialog.refresh()
                }
            }
            Text {
                font.pixelSize: Theme.fontBase
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Theme.textSecondary
                text: dialog.interpolate ? "Resamples the original surface; clamps beyond its edges."
                                         : "Changes only the axes; cell values stay the same."
            }
        }
        Text {
            font.pixelSize: Theme.fontBase
            textFormat: Text.PlainText
            objectName: "rebinError"
            Layout.fillWidth: true
            visible: dialog.errorText !== ""
            text: dialog.errorText
            color: "#FF7070"
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            EButton { objectName: "rebinReset"; text: "Reset changes"; onClicked: dialog.reset() }
            EButton { objectName: "rebinCancel"; text: "Cancel"; onClicked: dialog.close() }
            EButton {
                objectName: dialog.interpolate ? "rebinInterpolate" : "rebinAxesOnly"
                text: dialog.interpolate ? "Apply with interpolation" : "Apply axes only"
                accent: true
                enabled: dialog.errorText === ""
                onClicked: dialog.apply()
            }
        }
    }
}
