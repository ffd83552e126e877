import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Controls.Basic
import Velmora.App

// The navigation pane: the project's definition menus as a tree, narrowed by
// a filter box, with the definition's help for the opened entry at its foot.
// The selection is held as the row's key, so it survives every rebuild of
// the tree.
Rectangle {
    id: pane
    objectName: "projectExplorerPane"

    property string selectedKey

    signal shortcutRequested(string entryKey, string label)

    // The symbol shown before a row's name: shapes the common fonts draw
    // (an emoji draws as an empty box where no emoji font is installed),
    // in the text's colour.
    function symbolFor(iconName) {
        switch (iconName) {
        case "folder": return "\u2630"   // ☰ a menu of entries
        case "table": return "\u25A6"    // ▦ a grid of cells
        case "curve": return "\u223F"    // ∿ a curve
        case "dialog": return "\u25A4"   // ▤ a form of fields
        case "page": return "\u25AF"     // ▯ a page
        case "bit": return "\u25C9"      // ◉ a choice
        case "scalar": return "#"        // a number
        case "constant": return "\u2261" // ≡ a fixed value
        case "info": return "\u2139"     // ℹ information
        default: return ""
        }
    }

    // The user's binding for a target ("nav:" + action), or empty.
    function boundShortcut(action) {
        return action !== "" ? (App.menuShortcuts["nav:" + action] || "") : ""
    }

    color: Theme.panelBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ETextField {
            objectName: "explorerFilter"
            Layout.fillWidth: true
            Layout.margins: Theme.padS
            placeholderText: "Filter (3+ chars)..."
            text: App.projectTree.filterText
            onTextEdited: App.projectTree.filterText = text
        }

        TreeView {
            id: tree
            objectName: "projectExplorerTree"

            // The filter text at the last rebuild: a new filter of 3 or more
            // characters opens every row so that all matches show.
            property string previousFilter

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            rowSpacing: 0
            boundsBehavior: Flickable.StopAtBounds
            model: App.projectTree
            columnWidthProvider: () => tree.width
            onWidthChanged: forceLayout()

            ScrollBar.vertical: EScrollBar {}

            Connections {
                target: App.projectTree
                function onTreeRebuilt() {
                    const filter = App.projectTree.filterText
                    if (filter !== tree.previousFilter && filter.length >= 3)
                        tree.expandRecursively()
                    tree.previousFilter = filter
                }
            }

            delegate: Rectangle {
                id: treeRow

                required property TreeView treeView
                required property bool isTreeNode
                required property bool expanded
                required property bool hasChildren
                required property int depth
                required property int row
                required property string name
                required property string iconName
                required property string action
                required property bool nodeEnabled
                required property string nodeType
                required property string nodeKey
                required property string nodeTip

                readonly property bool selected: nodeKey === pane.selectedKey
                // The row, its indent and its chevron grow with the
                // interface size, as its texts do.
                readonly property real k: Theme.uiScale > 0 ? Theme.uiScale : 1
                readonly property real indent: Theme.padS + depth * Math.round(14 * k)

                objectName: "explorerRow:" + nodeKey
                implicitWidth: treeView.width
                implicitHeight: Math.round(22 * k)
                color: selected || rowHover.hovered ? Theme.surfaceBackground : "transparent"
                border.width: selected ? 1 : 0
                border.color: selected ? Theme.borderLight : "transparent"

                Row {
                    x: treeRow.indent
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.padS

                    Item {
                        width: Math.round(12 * treeRow.k)
                        height: width
                        anchors.verticalCenter: parent.verticalCenter

                        Shape {
                            objectName: "explorerChevron"
                            width: 12
                            height: 12
                            anchors.centerIn: parent
                            scale: treeRow.k
                            visible: treeRow.hasChildren
                            rotation: treeRow.expanded ? 90 : 0
                            ShapePath {
                                strokeColor: Theme.textSecondary
                                strokeWidth: 1.5
                                fillColor: "transparent"
                                capStyle: ShapePath.RoundCap
                                joinStyle: ShapePath.RoundJoin
                                startX: 4; startY: 2.5
                                PathLine { x: 8; y: 6 }
                                PathLine { x: 4; y: 9.5 }
                            }
                        }
                    }
                    Text {
                        objectName: "explorerRowSymbol"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: pane.symbolFor(treeRow.iconName)
                        color: Theme.textSecondary
                        // At the name's size: a smaller symbol reads as a blot at 75 %.
                        font.pixelSize: Theme.fontBase
                    }
                    Text {
                        objectName: "explorerRowName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(Math.round(40 * treeRow.k),
                                        treeRow.width - treeRow.indent - Math.round(44 * treeRow.k) - keyText.width)
                        text: treeRow.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: treeRow.nodeEnabled ? Theme.textPrimary : Theme.textMuted
                        font.pixelSize: Theme.fontBase
                    }
                }

                Text {
                    id: keyText
                    objectName: "explorerRowShortcut"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.padS
                    anchors.verticalCenter: parent.verticalCenter
                    text: pane.boundShortcut(treeRow.action)
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                }

                HoverHandler {
                    id: rowHover
                }

                PlainToolTip {
                    objectName: "explorerRowTip"
                    visible: rowHover.hovered && treeRow.nodeTip !== ""
                    text: treeRow.nodeTip
                    delay: 400
                }

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: {
                        pane.selectedKey = treeRow.nodeKey
                        if (treeRow.hasChildren) {
                            treeRow.treeView.toggleExpanded(treeRow.row)
                        } else if (treeRow.action !== "" && treeRow.nodeEnabled) {
                            App.navigate(treeRow.action)
                            App.showHelpForAction(treeRow.action)
                        }
                    }
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: !treeRow.hasChildren && treeRow.action !== ""
                    onTapped: eventPoint => {
                        rowMenu.entryKey = "nav:" + treeRow.action
                        rowMenu.label = treeRow.name
                        rowMenu.popup(treeRow, eventPoint.position.x, eventPoint.position.y)
                    }
                }
            }
        }

        Rectangle {
            objectName: "explorerContextHelp"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.round(120 * Theme.uiScale)
            visible: App.contextHelp !== ""
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.pad
                spacing: Theme.padS

                Text {
                    text: "Context Help"
                    font.bold: true
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textMuted
                }
                Flickable {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    contentHeight: helpText.height
                    ScrollBar.vertical: EScrollBar {}

                    Text {
                        id: helpText
                        objectName: "explorerHelpText"
                        width: pane.width - 2 * Theme.pad
                        text: App.contextHelp
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                    }
                }
            }
        }
    }

    StyledMenu {
        id: rowMenu
        objectName: "explorerRowMenu"

        property string entryKey
        property string label

        StyledMenuItem {
            objectName: "explorerAddShortcut"
            text: (App.menuShortcuts[rowMenu.entryKey] || "") !== "" ? "Change shortcut…" : "Add shortcut…"
            shortcutText: App.menuShortcuts[rowMenu.entryKey] || ""
            onTriggered: pane.shortcutRequested(rowMenu.entryKey, rowMenu.label)
        }
    }
}
