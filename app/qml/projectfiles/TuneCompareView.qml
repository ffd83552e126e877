import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "CompareMath.js" as CompareMath

// What differs between two tunes: a summary, an explorer of the menu items
// with changed settings (with a filter), and the detail of the chosen item:
// its changed parameters side by side and one comparison grid per changed
// table, curve or array. With a selection map every parameter and grid
// carries a box that includes or skips its fields.
ColumnLayout {
    id: compareView

    property var model: null
    property string aName: "A"
    property string bName: "B"
    property var selections: null
    property string selected: ""
    // Marks what A's record names as the user's own changes.
    property bool markChoices: false
    readonly property var detail: store.detail
    readonly property var entries: store.entries

    readonly property bool ready: !!model && model.ready
    readonly property bool hasSelections: selections !== null && selections !== undefined

    spacing: Theme.pad

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    function plural(n, word) { return CompareMath.plural(n, word) }

    function cleanLabel(text) {
        const s = CompareMath.stripLabel(text)
        if (!CompareMath.needsDisplay(s))
            return s
        return App.displayText(s, compareView.visible ? App.displayRevision : 0)
    }

    function titleOf(target) {
        return CompareMath.titleOf(detail.title, target, entries)
    }

    function selectFirst() {
        selected = CompareMath.firstTarget(entries)
    }

    // Gives the keyboard focus to the explorer list.
    function focusList() {
        explorer.forceActiveFocus()
    }

    function setSelected(fields, on) {
        selections = CompareMath.withSelected(selections, fields, on)
    }

    function clearFilter() {
        filter.text = ""
    }

    // Explorer rows and detail, rebuilt on the model's notice, the filter
    // and the selection; the detail is one item() call each time. A view
    // that is not shown holds no detail: it asks for it when it shows.
    QtObject {
        id: store

        property var entries: []
        property var detail: ({})
        property bool stale: false

        function rebuild() {
            const m = compareView.model
            entries = m ? CompareMath.entries(m.ready, m.menus, m.outsideCount, filter.text) : []
        }
        function fetch() {
            stale = !compareView.visible
            if (stale) {
                detail = ({})
                return
            }
            const m = compareView.model
            detail = m && m.ready && compareView.selected !== "" ? m.item(compareView.selected) : ({})
        }
    }

    onVisibleChanged: {
        if (visible && store.stale)
            store.fetch()
    }

    onModelChanged: {
        store.rebuild()
        store.fetch()
    }
    onSelectedChanged: store.fetch()
    Component.onCompleted: {
        store.rebuild()
        const before = selected
        selectFirst()
        if (selected === before)
            store.fetch()
    }

    Connections {
        target: compareView.model
        ignoreUnknownSignals: true

        function onChanged() {
            store.rebuild()
            const before = compareView.selected
            compareView.selectFirst()
            if (compareView.selected === before)
                store.fetch()
        }
    }

    // A cell of the parameter rows; one elided holds its whole text in the
    // one whole-text tip while the pointer rests on it. `tipText` is what
    // the tip says (a cell may say more than its text).
    component Cell: Text {
        id: cell
        readonly property string wholeTextTip: truncated ? text : ""
        property string tipText: wholeTextTip
        readonly property bool tipShown: tipText !== "" && cellHover.hovered

        Layout.preferredWidth: Math.round(170 * Theme.uiScale)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.fontSmall
        onTipShownChanged: WholeTextTip.follow(cell, tipShown, tipText)
        onTipTextChanged: WholeTextTip.follow(cell, tipShown, tipText)

        HoverHandler { id: cellHover }
    }

    // The summary, and at its right the keys of A and B one above the
    // other: at most half the row, a long label elided in the middle, so
    // that neither is drawn over the other or over the summary. The
    // summary takes the rest and wraps in it: a least width of its own
    // worked out from the view's width would lay the window out anew each
    // time it is laid out, where the window is at its narrowest.
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.padL

        Text {
            objectName: "compareSummary"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.minimumWidth: 0
            text: compareView.model
                  ? CompareMath.summaryText(compareView.ready, compareView.model.fieldCount,
                                            compareView.model.arrayCount, compareView.model.itemCount,
                                            compareView.aName, compareView.bName)
                  : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.textPrimary
        }
        // A column of the keys' own width: a layout here kept the width
        // the keys had before their labels came, none.
        Column {
            readonly property bool showsA: compareView.aName === "A"
            readonly property bool showsB: compareView.bName === "B"

            visible: showsA || showsB
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: Math.min(compareView.width / 2, Math.ceil(Math.max(showsA ? keyA.implicitWidth : 0,
                                                                                    showsB ? keyB.implicitWidth : 0)))
            spacing: 0

            Text {
                id: keyA
                objectName: "compareKeyA"
                width: parent.width
                visible: parent.showsA
                text: "A: " + (compareView.model ? compareView.model.aLabel : "")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideMiddle
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Text {
                id: keyB
                objectName: "compareKeyB"
                width: parent.width
                visible: parent.showsB
                text: "B: " + (compareView.model ? compareView.model.bLabel : "")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideMiddle
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: Theme.pad

        Rectangle {
            Layout.preferredWidth: Math.round(270 * Theme.uiScale)
            Layout.fillHeight: true
            color: Theme.panelBackground
            border.color: Theme.border
            radius: Theme.radius

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.padS
                spacing: Theme.padS

                ETextField {
                    id: filter
                    objectName: "compareFilter"
                    Layout.fillWidth: true
                    placeholderText: "Filter changes"
                    onTextChanged: store.rebuild()
                    // Escape leaves the field for the list (where a second
                    // one closes the window that shows the view).
                    Keys.onEscapePressed: compareView.focusList()
                }

                ListView {
                    id: explorer
                    objectName: "compareExplorer"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: compareView.entries
                    highlightFollowsCurrentItem: false
                    activeFocusOnTab: true

                    delegate: Rectangle {
                        id: entry
                        required property var modelData
                        readonly property bool isHeader: modelData.header === true

                        width: explorer.width
                        height: isHeader ? 26 : 30
                        radius: Theme.radius
                        color: !isHeader && modelData.target === compareView.selected
                               ? compareView.withAlpha(Theme.accent, 0.2) : "transparent"

                        Text {
                            visible: entry.isHeader
                            anchors.left: parent.left
                            anchors.leftMargin: 4
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 3
                            text: entry.isHeader ? entry.modelData.title : ""
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pixelSize: Theme.fontSmall
                            color: Theme.textSecondary
                        }
                        RowLayout {
                            visible: !entry.isHeader
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 6

                            Text {
                                Layout.fillWidth: true
                                text: entry.isHeader ? "" : compareView.cleanLabel(entry.modelData.title)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontSmall
                                color: Theme.textPrimary
                            }
                            Rectangle {
                                implicitWidth: badge.implicitWidth + 12
                                implicitHeight: 18
                                radius: 9
                                color: compareView.withAlpha(Theme.warning, 0.25)

                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: String(entry.modelData.changes || 0)
                                    textFormat: Text.PlainText
                                    font.pixelSize: Theme.fontSmall
                                    color: Theme.textPrimary
                                }
                            }
                        }
                        MouseArea {
                            objectName: entry.isHeader ? "" : "compareItem:" + entry.modelData.target
                            anchors.fill: parent
                            enabled: !entry.isHeader
                            onClicked: compareView.selected = entry.modelData.target
                        }
                    }
                }
            }
        }

        // The detail: its heading with the heads of the columns, one row per
        // changed parameter and the grids below. Only the rows on screen are
        // made, and their items are reused while the list scrolls, so a
        // detail of any length costs what it shows. Its columns ask for no
        // width of the view: they share what the explorer leaves.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 0
            spacing: Theme.padL

            Text {
                objectName: "compareStatus"
                Layout.fillWidth: true
                visible: !compareView.ready || compareView.model.fieldCount === 0
                text: CompareMath.statusText(compareView.ready, compareView.aName, compareView.bName)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontBase
                color: Theme.textSecondary
            }
            Text {
                objectName: "compareTitle"
                Layout.fillWidth: true
                visible: compareView.selected !== ""
                text: compareView.selected !== "" ? compareView.cleanLabel(compareView.titleOf(compareView.selected)) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
                font.pixelSize: Theme.fontLarge
                color: Theme.textPrimary
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 2

                RowLayout {
                    objectName: "compareParameters"
                    visible: detailArea.count > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    spacing: Theme.pad

                    Item {
                        visible: compareView.hasSelections
                        Layout.preferredWidth: Math.round(24 * Theme.uiScale)
                    }
                    Cell { Layout.fillWidth: true; text: "Setting"; font.bold: true; color: Theme.textSecondary }
                    Cell { text: compareView.aName; font.bold: true; color: Theme.textSecondary }
                    Cell { text: compareView.bName; font.bold: true; color: Theme.textSecondary }
                    // Above the marks of the user's own changes: the columns
                    // of the rows stand under their headings.
                    Item {
                        visible: compareView.markChoices
                        Layout.preferredWidth: Math.round(90 * Theme.uiScale)
                    }
                    Cell { Layout.preferredWidth: Math.round(110 * Theme.uiScale); text: "Change"; font.bold: true; color: Theme.textSecondary }
                    Cell { Layout.preferredWidth: Math.round(90 * Theme.uiScale); text: "Change %"; font.bold: true; color: Theme.textSecondary }
                }

                ListView {
                    id: detailArea
                    objectName: "compareDetail"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: EScrollBar {}
                    spacing: 2
                    reuseItems: true
                    model: CompareMath.listOf(compareView.detail.parameters)

                    delegate: Rectangle {
                        id: parameter
                        required property var modelData
                        required property int index
                        readonly property var texts: CompareMath.parameterTexts(modelData)
                        readonly property color tone: CompareMath.toneColor(texts.tone, Theme.textPrimary)
                        readonly property bool included: compareView.hasSelections
                                                         && compareView.selections[modelData.field] === true

                        objectName: "compareParameter:" + modelData.field
                        width: detailArea.width
                        height: Math.max(Math.round(26 * Theme.uiScale), parameterCells.implicitHeight)
                        radius: Theme.radius
                        color: index % 2 === 0 ? compareView.withAlpha(Theme.textPrimary, 0.04) : "transparent"

                        RowLayout {
                            id: parameterCells
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            spacing: Theme.pad

                            ECheckBox {
                                objectName: "compareInclude:" + parameter.modelData.field
                                visible: compareView.hasSelections
                                Layout.preferredWidth: Math.round(24 * Theme.uiScale)
                                checked: parameter.included
                                onClicked: {
                                    compareView.setSelected([parameter.modelData.field], checked)
                                    checked = Qt.binding(() => parameter.included)
                                }
                            }
                            Cell {
                                Layout.fillWidth: true
                                text: compareView.cleanLabel(parameter.modelData.label)
                                      + (parameter.modelData.section
                                         ? "  ·  " + compareView.cleanLabel(parameter.modelData.section) : "")
                                color: Theme.textPrimary
                                tipText: (wholeTextTip !== "" ? wholeTextTip + "\n" : "") + parameter.modelData.field
                            }
                            Cell {
                                text: CompareMath.sideText(parameter.modelData.aText, parameter.modelData)
                                color: Theme.textSecondary
                                font.strikeout: true
                            }
                            Cell {
                                text: CompareMath.sideText(parameter.modelData.bText, parameter.modelData)
                                color: Theme.textPrimary
                                font.bold: true
                            }
                            Cell {
                                objectName: "compareChosen:" + parameter.modelData.field
                                visible: compareView.markChoices
                                Layout.preferredWidth: Math.round(90 * Theme.uiScale)
                                text: parameter.modelData.chosen === true ? "your change" : ""
                                color: Theme.accent
                            }
                            Cell {
                                objectName: "compareChange:" + parameter.modelData.field
                                Layout.preferredWidth: Math.round(110 * Theme.uiScale)
                                text: parameter.texts.change
                                color: parameter.tone
                            }
                            Cell {
                                objectName: "comparePercent:" + parameter.modelData.field
                                Layout.preferredWidth: Math.round(90 * Theme.uiScale)
                                text: parameter.texts.percent
                                color: parameter.tone
                            }
                        }
                    }

                    footer: ColumnLayout {
                        width: detailArea.width
                        spacing: Theme.padL

                        LayoutRepeater {
                            model: CompareMath.listOf(compareView.detail.grids)

                            Rectangle {
                                required property var modelData
                                required property int index

                                Layout.fillWidth: true
                                Layout.topMargin: index === 0 && detailArea.count > 0 ? Theme.padL : 0
                                Layout.preferredHeight: cardGrid.implicitHeight + 2 * Theme.padL
                                color: Theme.cardBackground
                                border.color: Theme.border
                                radius: Theme.radius

                                CompareGrid {
                                    id: cardGrid
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.top: parent.top
                                    anchors.margins: Theme.padL
                                    grid: parent.modelData
                                    aLabel: compareView.aName
                                    bLabel: compareView.bName
                                    selections: compareView.selections
                                    markChoices: compareView.markChoices
                                    onSelectionToggled: (fields, on) => compareView.setSelected(fields, on)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
