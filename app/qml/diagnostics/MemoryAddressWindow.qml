import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room
import "../controls/CanvasLabels.js" as CanvasLabels

// Where every setting and output channel lies in controller memory: a byte
// map per block with entries coloured, unused bytes plain, overlaps outlined
// and the bytes unreferenced entries would free underlined; a side panel of
// the biggest entries and the waste; the plain listing; and a byte range of
// a tune page handed to the raw-bytes overwrite dialog.
Window {
    id: memoryWindow

    WindowEscape { window: memoryWindow }

    property var pages: []
    property int pageIndex: 0
    readonly property var page: pages.length === 0 ? null : pages[Math.min(pageIndex, pages.length - 1)]
    readonly property var zoomLevels: [16, 32, 64, 128, 256, 512, 1024, 2048]
    // The map's rows, its address column and its texts grow with the
    // interface size, so that a larger size shows the same map larger.
    readonly property real k: Theme.uiScale > 0 ? Theme.uiScale : 1
    readonly property var rowHeights: [24, 24, 18, 12, 8, 6, 4, 3].map(h => Math.max(1, Math.round(h * k)))
    readonly property int addressWidth: Math.round(64 * k)
    // Rows tall enough for an address on each, and for the fields' names.
    readonly property bool addressEachRow: rowHeight >= Math.round(12 * k)
    readonly property bool namesShown: rowHeight >= Math.round(18 * k)
    // The addresses: 11 px at 100 % where each row has one, else 9 px on
    // every how many rows keeps them 16 px apart at 100 %.
    readonly property int addressPixelSize: CanvasLabels.pixelSize(addressEachRow ? 11 : 9, Theme.uiScale)
    readonly property int addressStride: addressEachRow ? 1 : Math.max(1, Math.round(16 * k / rowHeight))
    property int zoom: 1
    readonly property int bytesPerRow: zoomLevels[zoom]
    readonly property int pageSize: page && !page.tooLarge ? page.size : 0
    readonly property int rowCount: page ? Math.ceil(pageSize / bytesPerRow) : 0
    readonly property int rowHeight: Math.max(rowHeights[zoom],
                                              Math.min(Math.round(24 * k), Math.floor(map.height / Math.max(1, rowCount))))
    property bool wasteOnly: false
    property int flashField: -1
    property int selStart: -1
    property int selEnd: -1
    readonly property bool hasSelection: page !== null && selStart >= 0 && selEnd > selStart
    readonly property bool canOverwrite: hasSelection && page.number > 0
    readonly property var selectedNames: {
        const names = []
        if (!hasSelection)
            return names
        const fields = page.fields
        for (let i = 0; i < fields.length; ++i) {
            const f = fields[i]
            if (f.offset < selEnd && f.offset + f.length > selStart)
                names.push(f.name)
        }
        return names
    }
    readonly property string needle: searchField.text.trim().toLowerCase()
    readonly property var matches: {
        const set = {}
        if (!page || needle.length === 0)
            return set
        for (let i = 0; i < page.fields.length; ++i)
            if (page.fields[i].name.toLowerCase().indexOf(needle) >= 0)
                set[i] = true
        return set
    }
    readonly property var conflictSet: {
        const set = {}
        if (page)
            for (let i = 0; i < page.conflicts.length; ++i)
                set[page.conflicts[i]] = true
        return set
    }
    readonly property var wasteSet: {
        const set = {}
        if (page)
            for (let i = 0; i < page.waste.length; ++i)
                for (let b = page.waste[i][0]; b < page.waste[i][0] + page.waste[i][1]; ++b)
                    set[b] = true
        return set
    }
    readonly property var analysis: analyse(page)
    readonly property string monospace: Qt.platform.os === "windows" ? "Consolas" : "monospace"

    function hex(value, width) {
        let digits = Number(value).toString(16).toUpperCase()
        while (digits.length < width)
            digits = "0" + digits
        return "0x" + digits
    }

    function bytes(n) {
        if (n >= 1024)
            return (n >= 10240 ? Math.round(n / 1024).toString() : (n / 1024).toFixed(1)) + " KB"
        return n + (n === 1 ? " byte" : " bytes")
    }

    function fieldColor(index) {
        const hue = (index * 0.6180339887) % 1
        return Theme.isDark ? Qt.hsla(hue, 0.5, 0.36, 1) : Qt.hsla(hue, 0.55, 0.78, 1)
    }

    function analyse(p) {
        const result = { used: 0, unused: 0, gaps: [], unreferencedBytes: 0, biggest: [], unreferenced: [],
                         sharedFlags: 0 }
        if (!p)
            return result
        const owner = p.owner
        let gapStart = -1
        for (let b = 0; b < p.declaredSize && b < owner.length; ++b) {
            if (owner[b] >= 0) {
                result.used += 1
                if (gapStart >= 0) {
                    result.gaps.push({ offset: gapStart, length: b - gapStart })
                    gapStart = -1
                }
            } else {
                result.unused += 1
                if (gapStart < 0)
                    gapStart = b
            }
        }
        const end = Math.min(p.declaredSize, owner.length)
        if (gapStart >= 0)
            result.gaps.push({ offset: gapStart, length: end - gapStart })
        for (let w = 0; w < p.waste.length; ++w)
            result.unreferencedBytes += p.waste[w][1]
        const all = []
        for (let i = 0; i < p.fields.length; ++i) {
            const f = p.fields[i]
            all.push({ index: i, name: f.name, offset: f.offset, length: f.length })
            if (f.unreferenced) {
                result.unreferenced.push({ index: i, name: f.name, offset: f.offset, length: f.freeBytes,
                                           bits: f.bits })
                if (f.bits > 0 && !wasteSet[f.offset])
                    result.sharedFlags += 1
            }
        }
        all.sort((a, b) => b.length - a.length)
        result.biggest = all.slice(0, 40)
        result.unreferenced.sort((a, b) => b.length - a.length || b.bits - a.bits)
        result.gaps.sort((a, b) => b.length - a.length)
        return result
    }

    function runs(row) {
        const out = []
        if (!page)
            return out
        const owner = page.owner
        const start = row * bytesPerRow
        const end = Math.min(start + bytesPerRow, pageSize)
        let b = start
        while (b < end) {
            const o = owner[b]
            let e = b + 1
            while (e < end && owner[e] === o)
                ++e
            out.push({ start: b - start, length: e - b, owner: o,
                       first: o >= 0 && page.fields[o].offset === b })
            b = e
        }
        return out
    }

    function describe(at) {
        const lines = [hex(at, 4) + "  (byte " + at + ")"]
        let covered = false
        const fields = page.fields
        for (let i = 0; i < fields.length; ++i) {
            const f = fields[i]
            if (f.offset > at)
                break
            if (f.offset + f.length <= at)
                continue
            covered = true
            lines.push(f.name + (f.priority ? "  (controller priority)" : ""))
            lines.push("    " + f.type + (f.units.length > 0 ? " · " + f.units : "") + " · " + bytes(f.length)
                       + " · " + hex(f.offset, 4) + "–" + hex(f.offset + f.length - 1, 4))
            if (f.unreferenced) {
                if (f.bits === 0)
                    lines.push("    Nothing in the definition refers to it")
                else if (wasteSet[at])
                    lines.push("    Unused flag; no flag in this word is referenced")
                else
                    lines.push("    Unused flag; other flags in this word are used, so removing it frees "
                               + f.bits + (f.bits === 1 ? " bit" : " bits"))
            }
        }
        if (!covered)
            lines.push("Unused")
        if (conflictSet[at])
            lines.push("Overlap: more than one entry uses this byte")
        if (at >= page.declaredSize)
            lines.push("Past the end of the block (" + page.declaredSize + " bytes)")
        return lines.join("\n")
    }

    function selectAt(at, extend) {
        let start = at
        let end = at + 1
        const o = page.owner[at]
        if (o >= 0) {
            start = page.fields[o].offset
            end = start + page.fields[o].length
        } else {
            while (start > 0 && page.owner[start - 1] < 0)
                --start
            while (end < pageSize && page.owner[end] < 0)
                ++end
        }
        if (extend && hasSelection) {
            const s = Math.min(selStart, start)
            selEnd = Math.max(selEnd, end)
            selStart = s
        } else {
            selStart = start
            selEnd = end
        }
    }

    function jumpTo(offset, field) {
        flashField = field === undefined ? -1 : field
        map.positionViewAtIndex(Math.floor(offset / bytesPerRow), ListView.Center)
    }

    function jumpToMatch() {
        if (!page)
            return
        for (let i = 0; i < page.fields.length; ++i) {
            if (matches[i]) {
                jumpTo(page.fields[i].offset, i)
                return
            }
        }
    }

    function setZoom(level) {
        const top = map.indexAt(0, map.contentY)
        const at = top >= 0 ? top * bytesPerRow : 0
        zoom = Math.max(0, Math.min(7, level))
        Qt.callLater(() => map.positionViewAtIndex(Math.floor(at / bytesPerRow), ListView.Beginning))
    }

    objectName: "memoryAddressWindow"
    title: qsTr("Memory Addressing")
    width: Math.min(1280, Room.width(Screen.desktopAvailableWidth))
    height: Math.min(800, Room.height(Screen.desktopAvailableHeight))
    minimumWidth: Math.min(760, Room.width(Screen.desktopAvailableWidth))
    minimumHeight: Math.min(420, Room.height(Screen.desktopAvailableHeight))
    color: Theme.appBackground

    onVisibleChanged: {
        if (!visible)
            return
        pages = App.memoryMap()
        report.text = App.memoryAddressReport()
    }
    onPageIndexChanged: {
        flashField = -1
        selStart = -1
        selEnd = -1
        map.positionViewAtBeginning()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: qsTr("Memory addressing")
                font.pixelSize: Math.round(20 * Theme.uiScale)
                font.bold: true
                color: Theme.textPrimary
            }
            EComboBox {
                objectName: "memoryMapPage"
                // Where the row is short of room the page's name elides,
                // whole in the drop-down's tooltip.
                Layout.fillWidth: true
                Layout.preferredWidth: Math.round(300 * Theme.uiScale)
                Layout.maximumWidth: Layout.preferredWidth
                Layout.minimumWidth: Math.round(160 * Theme.uiScale)
                model: memoryWindow.pages.map(p => p.label + " · " + memoryWindow.bytes(p.declaredSize) + " · "
                                              + p.fields.length + (p.number < 0 ? " channels" : " settings"))
                currentIndex: Math.min(memoryWindow.pageIndex, memoryWindow.pages.length - 1)
                onActivated: index => memoryWindow.pageIndex = index
            }
            ETextField {
                id: searchField
                objectName: "memoryMapSearch"
                Layout.fillWidth: true
                // Narrowed by a larger interface size no further than its
                // hint reads whole.
                Layout.minimumWidth: implicitWidth
                placeholderText: qsTr("Find a setting or channel")
                onAccepted: memoryWindow.jumpToMatch()
            }
            Row {
                Repeater {
                    model: [{ key: "map", label: qsTr("Map") }, { key: "text", label: qsTr("Text") }]
                    Rectangle {
                        required property var modelData
                        readonly property bool current: (modelData.key === "text") === textView.visible
                        objectName: "memoryMapMode:" + modelData.key
                        width: modeLabel.implicitWidth + Math.round(24 * Theme.uiScale)
                        height: Math.round(30 * Theme.uiScale)
                        radius: Theme.radius
                        border.color: Theme.border
                        color: current ? Theme.accent : Theme.surfaceBackground
                        Text {
                            textFormat: Text.PlainText
                            id: modeLabel
                            anchors.centerIn: parent
                            text: modelData.label
                            color: parent.current ? Theme.textOnAccent : Theme.textPrimary
                            font.pixelSize: Theme.fontBase
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: textView.visible = modelData.key === "text"
                        }
                    }
                }
            }
            EButton {
                objectName: "memoryMapCopy"
                text: qsTr("Copy text report")
                onClicked: {
                    report.selectAll()
                    report.copy()
                    report.deselect()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !textView.visible && memoryWindow.page !== null
            spacing: 12

            Text {
                textFormat: Text.PlainText
                objectName: "memoryMapSummary"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
                text: {
                    const p = memoryWindow.page
                    if (!p)
                        return ""
                    if (p.tooLarge)
                        return qsTr("Page %1 is too large to map").arg(p.number)
                    const a = memoryWindow.analysis
                    let t = memoryWindow.bytes(a.used) + " used, " + memoryWindow.bytes(a.unused) + " unused"
                    if (p.checkedReferences)
                        t += ", " + memoryWindow.bytes(a.unreferencedBytes) + " in unreferenced entries"
                    if (p.conflicts.length > 0)
                        t += ", " + p.conflicts.length + " bytes overlapping"
                    if (p.size > p.declaredSize)
                        t += ", entries run " + memoryWindow.bytes(p.size - p.declaredSize) + " past the end"
                    return t
                }
            }
            ECheckBox {
                objectName: "memoryMapWaste"
                text: qsTr("Show waste only")
                checked: memoryWindow.wasteOnly
                onToggled: memoryWindow.wasteOnly = checked
            }
            Text {
                text: qsTr("Zoom")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
            }
            EButton {
                objectName: "memoryMapZoomOut"
                implicitWidth: Math.max(Math.round(30 * Theme.uiScale), implicitContentWidth + leftPadding + rightPadding)
                text: "−"
                enabled: memoryWindow.zoom < 7
                onClicked: memoryWindow.setZoom(memoryWindow.zoom + 1)
            }
            Text {
                textFormat: Text.PlainText
                Layout.preferredWidth: Math.round(92 * Theme.uiScale)
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("%1 bytes/row").arg(memoryWindow.bytesPerRow)
                color: Theme.textPrimary
                font.pixelSize: Theme.fontSmall
            }
            EButton {
                objectName: "memoryMapZoomIn"
                implicitWidth: Math.max(Math.round(30 * Theme.uiScale), implicitContentWidth + leftPadding + rightPadding)
                text: "+"
                enabled: memoryWindow.zoom > 0
                onClicked: memoryWindow.setZoom(memoryWindow.zoom - 1)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !textView.visible && memoryWindow.page !== null
            spacing: 14

            LayoutRepeater {
                model: [{ label: qsTr("Setting or channel"), kind: "entry" },
                        { label: qsTr("Where one starts"), kind: "start" },
                        { label: qsTr("Unused"), kind: "unused" },
                        { label: qsTr("Freed by removing unreferenced entries"), kind: "waste" },
                        { label: qsTr("Overlap"), kind: "overlap" }]
                Row {
                    required property var modelData
                    spacing: 5
                    Rectangle {
                        width: 18
                        height: 12
                        radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData.kind === "unused" ? "transparent"
                               : memoryWindow.fieldColor(modelData.kind === "start" ? 3 : 1)
                        border.color: modelData.kind === "overlap" ? "#FF4D4D" : Theme.border
                        border.width: modelData.kind === "overlap" ? 2 : 1
                        Rectangle {
                            visible: modelData.kind === "start"
                            width: 3
                            height: parent.height
                            color: Qt.darker(memoryWindow.fieldColor(3), 1.8)
                        }
                        Rectangle {
                            visible: modelData.kind === "waste"
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 3
                            color: "#FF9F1C"
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.label
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSmall
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                text: qsTr("Ctrl + wheel zooms")
                color: Theme.textMuted
                font.pixelSize: Theme.fontSmall
            }
        }

        Rectangle {
            objectName: "memoryMapSelection"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            visible: !textView.visible && memoryWindow.hasSelection
            color: Theme.panelBackground
            border.color: Theme.accent
            radius: Theme.radius

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 6
                spacing: 10

                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontSmall
                    text: memoryWindow.hasSelection
                          ? memoryWindow.hex(memoryWindow.selStart, 4) + "–" + memoryWindow.hex(memoryWindow.selEnd - 1, 4)
                            + " · " + memoryWindow.bytes(memoryWindow.selEnd - memoryWindow.selStart) + " · "
                            + (memoryWindow.selectedNames.length > 0 ? memoryWindow.selectedNames.join(", ") : "unused")
                          : ""
                }
                Text {
                    text: qsTr("Shift-click to extend")
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                }
                Item {
                    implicitWidth: overwriteButton.implicitWidth
                    implicitHeight: overwriteButton.implicitHeight
                    EButton {
                        id: overwriteButton
                        objectName: "memoryMapOverwrite"
                        anchors.fill: parent
                        accent: true
                        text: qsTr("Overwrite…")
                        enabled: memoryWindow.canOverwrite
                        onClicked: overwriteDialog.openFor(memoryWindow.page.number, memoryWindow.selStart,
                                                           memoryWindow.selEnd - memoryWindow.selStart)
                    }
                    HoverHandler { id: overwriteHover }
                    ToolTip.visible: overwriteHover.hovered && !memoryWindow.canOverwrite
                    ToolTip.text: qsTr("Output channels are live readings and cannot be written.")
                }
                EButton {
                    text: qsTr("Clear")
                    onClicked: {
                        memoryWindow.selStart = -1
                        memoryWindow.selEnd = -1
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: map
                    objectName: "memoryMap"
                    anchors.fill: parent
                    visible: !textView.visible
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: memoryWindow.rowCount
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

                    WheelHandler {
                        acceptedModifiers: Qt.ControlModifier
                        onWheel: event => memoryWindow.setZoom(event.angleDelta.y > 0 ? memoryWindow.zoom - 1
                                                                                       : memoryWindow.zoom + 1)
                    }

                    delegate: Item {
                        id: mapRow

                        required property int index
                        readonly property int rowStart: index * memoryWindow.bytesPerRow
                        readonly property real cellW: (map.width - memoryWindow.addressWidth - 16) / memoryWindow.bytesPerRow
                        readonly property real cellH: memoryWindow.addressEachRow ? Math.max(1, memoryWindow.rowHeight - 2)
                                                                                  : Math.max(1, memoryWindow.rowHeight)
                        readonly property bool fine: memoryWindow.zoom <= 3

                        width: map.width
                        height: memoryWindow.rowHeight

                        Text {
                            textFormat: Text.PlainText
                            objectName: "memoryMapAddress:" + mapRow.index
                            width: memoryWindow.addressWidth
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            visible: mapRow.index % memoryWindow.addressStride === 0
                            text: memoryWindow.hex(mapRow.rowStart, 4)
                            color: Theme.textMuted
                            font.family: memoryWindow.monospace
                            font.pixelSize: memoryWindow.addressPixelSize
                        }

                        Item {
                            id: cells
                            x: memoryWindow.addressWidth
                            width: parent.width - memoryWindow.addressWidth - 16
                            height: mapRow.cellH
                            anchors.verticalCenter: parent.verticalCenter

                            Repeater {
                                model: memoryWindow.runs(mapRow.index)
                                Rectangle {
                                    id: run

                                    required property var modelData
                                    readonly property bool used: modelData.owner >= 0
                                    readonly property bool waste: !used
                                                                  || memoryWindow.wasteSet[mapRow.rowStart + modelData.start] === true
                                    readonly property bool dimmed: (memoryWindow.needle.length > 0
                                                                    && !memoryWindow.matches[modelData.owner])
                                                                   || (memoryWindow.wasteOnly && !waste)
                                    readonly property bool flashing: used && modelData.owner === memoryWindow.flashField
                                    readonly property color fill: used ? memoryWindow.fieldColor(modelData.owner)
                                                                       : memoryWindow.wasteOnly ? "#FF9F1C" : "transparent"

                                    x: modelData.start * mapRow.cellW
                                    width: Math.max(1, modelData.length * mapRow.cellW - (mapRow.fine ? 1 : 0))
                                    height: cells.height
                                    radius: mapRow.fine ? 2 : 0
                                    color: fill
                                    opacity: dimmed ? 0.18 : 1
                                    border.width: flashing || (memoryWindow.needle.length > 0 && used && !dimmed) ? 2
                                                  : mapRow.fine ? 1 : 0
                                    border.color: flashing || (memoryWindow.needle.length > 0 && used && !dimmed)
                                                  ? Theme.textPrimary
                                                  : used ? Qt.darker(fill, 1.25) : Theme.border

                                    Rectangle {
                                        visible: run.modelData.first && memoryWindow.zoom < 5
                                        width: memoryWindow.zoom <= 2 ? 3 : 1
                                        height: parent.height
                                        color: Qt.darker(run.fill, 1.8)
                                    }
                                    Rectangle {
                                        visible: run.used && run.waste
                                        anchors.bottom: parent.bottom
                                        width: parent.width
                                        height: Math.min(3, Math.max(1, parent.height / 4))
                                        color: "#FF9F1C"
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        visible: run.used && run.width > 34 * memoryWindow.k && memoryWindow.namesShown
                                        anchors.fill: parent
                                        anchors.leftMargin: 6
                                        anchors.rightMargin: 3
                                        verticalAlignment: Text.AlignVCenter
                                        elide: Text.ElideRight
                                        text: run.used ? memoryWindow.page.fields[run.modelData.owner].name : ""
                                        font.pixelSize: Theme.fontSmall
                                        color: Theme.isDark ? "#F2F5F8" : "#14181D"
                                        opacity: run.modelData.first ? 1 : 0.6
                                    }
                                }
                            }

                            Repeater {
                                model: {
                                    const marks = []
                                    const end = Math.min(mapRow.rowStart + memoryWindow.bytesPerRow, memoryWindow.pageSize)
                                    if (memoryWindow.page && memoryWindow.page.conflicts.length > 0)
                                        for (let b = mapRow.rowStart; b < end; ++b)
                                            if (memoryWindow.conflictSet[b])
                                                marks.push(b - mapRow.rowStart)
                                    return marks
                                }
                                Rectangle {
                                    required property int modelData
                                    x: modelData * mapRow.cellW
                                    width: Math.max(2, mapRow.cellW - 1)
                                    height: cells.height
                                    color: "transparent"
                                    border.color: "#FF4D4D"
                                    border.width: 2
                                    radius: 2
                                }
                            }

                            Rectangle {
                                readonly property int from: Math.max(memoryWindow.selStart, mapRow.rowStart) - mapRow.rowStart
                                readonly property int to: Math.min(memoryWindow.selEnd, mapRow.rowStart + memoryWindow.bytesPerRow)
                                                          - mapRow.rowStart
                                visible: memoryWindow.hasSelection && to > from
                                x: from * mapRow.cellW - 1
                                width: (to - from) * mapRow.cellW + 1
                                height: cells.height
                                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
                                border.color: Theme.accent
                                border.width: 2
                                radius: 2
                            }

                            MouseArea {
                                id: pointer
                                anchors.fill: parent
                                hoverEnabled: true
                                acceptedButtons: Qt.LeftButton
                                readonly property int hovered: mapRow.rowStart + Math.floor(mouseX / mapRow.cellW)
                                onClicked: mouse => {
                                    if (memoryWindow.page && hovered < memoryWindow.pageSize)
                                        memoryWindow.selectAt(hovered, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                                }
                                ToolTip.visible: containsMouse && hovered < memoryWindow.pageSize
                                ToolTip.delay: 150
                                ToolTip.text: containsMouse && hovered < memoryWindow.pageSize ? memoryWindow.describe(hovered) : ""
                            }
                        }
                    }

                    Text {
                        anchors.centerIn: parent
                        visible: memoryWindow.page === null
                        text: qsTr("Open a project to see its memory map.")
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                    }
                }

                Rectangle {
                    id: textView
                    anchors.fill: parent
                    visible: false
                    color: Theme.cardBackground
                    border.color: Theme.border
                    radius: Theme.radius

                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 1
                        clip: true

                        TextArea {
                            id: report
                            objectName: "memoryAddressReport"
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.NoWrap
                            textFormat: TextEdit.PlainText
                            font.family: memoryWindow.monospace
                            font.pixelSize: Theme.fontBase
                            tabStopDistance: Math.round(64 * Theme.uiScale)
                            color: Theme.textPrimary
                            selectionColor: Theme.accent
                            selectedTextColor: "#FFFFFF"
                            background: null
                        }
                    }
                }
            }

            Rectangle {
                id: side
                objectName: "memoryMapSide"
                property string tab: "biggest"

                Layout.preferredWidth: Math.round(300 * Theme.uiScale)
                Layout.fillHeight: true
                visible: !textView.visible && memoryWindow.page !== null
                color: Theme.panelBackground
                border.color: Theme.border
                radius: Theme.radius

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6

                    Row {
                        Repeater {
                            model: [{ key: "biggest", label: qsTr("Biggest") }, { key: "waste", label: qsTr("Waste") }]
                            Rectangle {
                                required property var modelData
                                readonly property bool current: side.tab === modelData.key
                                width: tabLabel.implicitWidth + 28
                                height: 28
                                radius: Theme.radius
                                border.color: Theme.border
                                color: current ? Theme.accent : Theme.surfaceBackground
                                Text {
                                    textFormat: Text.PlainText
                                    id: tabLabel
                                    anchors.centerIn: parent
                                    text: modelData.label
                                    color: parent.current ? Theme.textOnAccent : Theme.textPrimary
                                    font.pixelSize: Theme.fontBase
                                }
                                MouseArea {
                                    objectName: "memoryMapTab:" + modelData.key
                                    anchors.fill: parent
                                    onClicked: side.tab = modelData.key
                                }
                            }
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontSmall
                        text: {
                            if (side.tab === "biggest")
                                return qsTr("Largest entries in this block.")
                            const a = memoryWindow.analysis
                            const p = memoryWindow.page
                            let t = memoryWindow.bytes(a.unused) + " in " + a.gaps.length + " unused gaps"
                            if (!p || !p.checkedReferences)
                                return t + "."
                            t += ". " + a.unreferenced.length + " entries nothing in the definition refers to; removing them frees "
                                 + memoryWindow.bytes(a.unreferencedBytes)
                            if (a.sharedFlags > 0)
                                t += " (" + a.sharedFlags + " are flags in words with used flags, which frees bits only)"
                            return t + ". Firmware may still use them; check before removing."
                        }
                    }

                    ListView {
                        id: sideList
                        objectName: "memoryMapSideList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        readonly property var rows: {
                            const a = memoryWindow.analysis
                            if (side.tab === "biggest")
                                return a.biggest
                            const list = []
                            for (let i = 0; i < a.gaps.length; ++i)
                                if (a.gaps[i].length >= 4)
                                    list.push({ name: "Unused", offset: a.gaps[i].offset, length: a.gaps[i].length,
                                                index: -1, bits: 0 })
                            for (let j = 0; j < a.unreferenced.length; ++j)
                                list.push(a.unreferenced[j])
                            list.sort((x, y) => y.length - x.length)
                            return list.slice(0, 200)
                        }
                        readonly property int longest: {
                            let m = 1
                            for (let i = 0; i < rows.length; ++i)
                                m = Math.max(m, rows[i].length)
                            return m
                        }
                        model: rows

                        delegate: Rectangle {
                            id: sideRow
                            required property int index
                            required property var modelData
                            width: sideList.width - 10
                            height: Math.round(34 * Theme.uiScale)
                            radius: Theme.radius
                            color: rowMouse.containsMouse ? Theme.surfaceBackground : "transparent"

                            Rectangle {
                                x: 4
                                y: Math.round(24 * Theme.uiScale)
                                height: 4
                                radius: 2
                                width: Math.max(2, (sideRow.width - 8) * sideRow.modelData.length / sideList.longest)
                                color: sideRow.modelData.index >= 0 ? memoryWindow.fieldColor(sideRow.modelData.index)
                                                                    : Qt.rgba(1, 0.624, 0.11, 0.6)
                            }
                            Text {
                                textFormat: Text.PlainText
                                x: 4
                                y: 4
                                width: sideRow.width - Math.round(90 * Theme.uiScale)
                                elide: Text.ElideRight
                                text: sideRow.modelData.name
                                color: Theme.textPrimary
                                font.pixelSize: Theme.fontSmall
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                y: 4
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontSmall
                                text: sideRow.modelData.length > 0 || !sideRow.modelData.bits
                                      ? memoryWindow.bytes(sideRow.modelData.length)
                                      : sideRow.modelData.bits + (sideRow.modelData.bits === 1 ? " bit" : " bits")
                            }
                            MouseArea {
                                id: rowMouse
                                objectName: "memoryMapEntry:" + sideRow.index
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: sideRow.modelData.index >= 0
                                           ? memoryWindow.jumpTo(sideRow.modelData.offset, sideRow.modelData.index)
                                           : memoryWindow.jumpTo(sideRow.modelData.offset)
                            }
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: overwriteDialog
        objectName: "memoryMapOverwriteDialog"

        property int pageNumber: 0
        property int offset: 0
        property int length: 0
        property string original: ""
        property var preview: ({})
        property string message: ""
        readonly property bool hasError: preview.error !== undefined && preview.error.length > 0

        function grid(text) {
            const pieces = text.trim().split(/\s+/).filter(p => p.length > 0)
            const lines = []
            for (let i = 0; i < pieces.length; i += 16)
                lines.push(pieces.slice(i, i + 16).join(" "))
            return lines.join("\n")
        }
        function openFor(page, start, count) {
            pageNumber = page
            offset = start
            length = count
            message = ""
            original = App.rawBytes(page, start, count)
            hexEditor.text = grid(original)
            refresh()
            open()
        }
        function fill(value) {
            const pieces = []
            for (let i = 0; i < length; ++i)
                pieces.push(value)
            hexEditor.text = grid(pieces.join(" "))
        }
        function refresh() {
            preview = App.previewRawBytes(pageNumber, offset, length, hexEditor.text)
        }
        function write() {
            const answer = App.overwriteRawBytes(pageNumber, offset, length, hexEditor.text)
            if (answer.error.length > 0) {
                message = answer.error
                return
            }
            original = answer.stored
            hexEditor.text = grid(answer.stored)
            refresh()
            message = answer.adjusted
                      ? qsTr("Written. The tune could not hold every byte as entered (for example a float that is not a number), so it stored: ")
                        + answer.stored
                      : qsTr("Written to the tune. A connected ECU has the new bytes; burn to keep them.")
        }

        modal: true
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(memoryWindow.width - 40, 760)
        padding: 16
        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.border
            radius: Theme.radius
        }
        header: Label {
            textFormat: Text.PlainText
            text: qsTr("Overwrite %1 at %2 (page %3)").arg(memoryWindow.bytes(overwriteDialog.length))
                      .arg(memoryWindow.hex(overwriteDialog.offset, 4)).arg(overwriteDialog.pageNumber)
            color: Theme.textPrimary
            font.pixelSize: Math.round(17 * Theme.uiScale)
            font.bold: true
            leftPadding: 16
            topPadding: 14
            rightPadding: 16
        }

        Timer {
            id: previewTimer
            interval: 200
            onTriggered: overwriteDialog.refresh()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
                text: qsTr("Raw bytes as the ECU stores them, 16 per line. Values outside a setting's range or option list are written as entered.")
            }
            Row {
                spacing: 6
                EButton {
                    objectName: "memoryMapFill00"
                    text: qsTr("Fill 00")
                    onClicked: overwriteDialog.fill("00")
                }
                EButton {
                    text: qsTr("Fill FF")
                    onClicked: overwriteDialog.fill("FF")
                }
                EButton {
                    text: qsTr("Revert")
                    onClicked: hexEditor.text = overwriteDialog.grid(overwriteDialog.original)
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(160, Math.max(60, Math.ceil(overwriteDialog.length / 16) * 20 + 16))
                clip: true

                TextArea {
                    id: hexEditor
                    objectName: "memoryMapHex"
                    font.family: memoryWindow.monospace
                    font.pixelSize: Theme.fontLarge
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    color: Theme.textPrimary
                    selectionColor: Theme.accent
                    selectedTextColor: "#FFFFFF"
                    background: Rectangle {
                        color: Theme.cardBackground
                        radius: Theme.radius
                        border.color: overwriteDialog.hasError ? "#FF4D4D" : Theme.border
                    }
                    onTextChanged: {
                        overwriteDialog.message = ""
                        previewTimer.restart()
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "memoryMapStatus"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: overwriteDialog.hasError ? "#FF6B6B" : Theme.textSecondary
                text: overwriteDialog.message.length > 0 ? overwriteDialog.message
                      : overwriteDialog.hasError ? overwriteDialog.preview.error
                      : qsTr("Changes to the tune:")
            }
            ListView {
                id: changeList
                objectName: "memoryMapPreview"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(260, contentHeight)
                clip: true
                ScrollBar.vertical: ScrollBar {}
                model: overwriteDialog.preview.changes || []
                delegate: RowLayout {
                    required property var modelData
                    width: changeList.width - 10
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: Math.round(220 * Theme.uiScale)
                        elide: Text.ElideRight
                        text: modelData.name
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontSmall
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        font.family: memoryWindow.monospace
                        font.pixelSize: Theme.fontSmall
                        text: modelData.same ? modelData.before + "  (unchanged)"
                                             : modelData.before + "  →  " + modelData.after
                        color: modelData.same ? Theme.textMuted : Theme.textPrimary
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                EButton {
                    text: qsTr("Close")
                    onClicked: overwriteDialog.close()
                }
                EButton {
                    objectName: "memoryMapWrite"
                    accent: true
                    text: qsTr("Write to tune")
                    enabled: !overwriteDialog.hasError && (overwriteDialog.preview.changes || []).length > 0
                    onClicked: overwriteDialog.write()
                }
            }
        }
    }
}
