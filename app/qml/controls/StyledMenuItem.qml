import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App

// The themed menu row: mnemonic label, icon glyph, shortcut text, check mark
// and submenu arrow. A disabled row explains on hover why it is greyed: a
// screen this version lacks, or its enable condition;
// a right click on a row with a shortcut key asks to bind a shortcut.
Basic.MenuItem {
    id: item

    property string shortcutText
    property string iconText
    property string shortcutKey
    property string conditionTip
    // Why the row is greyed, in words, in place of its condition.
    property string unavailableTip

    signal shortcutRequested(string key, string label)

    padding: Theme.padS
    leftPadding: Theme.pad
    rightPadding: Theme.pad
    font.pixelSize: Theme.fontBase

    contentItem: Item {
        id: rowContent

        // Everything of the row but its label, which takes the rest of the
        // width and elides only when the menu is narrower than the row.
        readonly property real besideLabel: (item.checkable ? 20 : 0)
                                            + (glyph.visible ? glyph.implicitWidth + labelRow.spacing : 0)
                                            + shortcutLabel.implicitWidth + 40

        implicitWidth: besideLabel + label.implicitWidth
        implicitHeight: labelRow.implicitHeight

        Row {
            id: labelRow
            x: item.checkable ? 20 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.padS

            Text {
                id: glyph
                visible: item.iconText !== ""
                text: item.iconText
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            MenuLabel {
                id: label
                objectName: "menuItemLabel"
                width: Math.max(0, Math.min(implicitWidth, rowContent.width - rowContent.besideLabel))
                elide: Text.ElideRight
                menuText: item.text
                font: item.font
                color: item.enabled ? Theme.textPrimary : Theme.textMuted
            }
        }

        Text {
            id: shortcutLabel
            objectName: "menuItemShortcut"
            anchors.right: parent.right
            anchors.rightMargin: item.subMenu ? 14 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.fontSmall
        }
    }

    indicator: Text {
        x: item.leftPadding
        y: item.topPadding + (item.availableHeight - height) / 2
        visible: item.checked
        text: "✓"
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
    }

    arrow: Text {
        x: item.width - width - Theme.pad
        y: item.topPadding + (item.availableHeight - height) / 2
        visible: item.subMenu !== null
        text: "▸"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    background: Rectangle {
        implicitWidth: Math.round(220 * Theme.uiScale)
        implicitHeight: Math.round(24 * Theme.uiScale)
        radius: 2
        color: item.highlighted || (item.subMenu !== null && item.subMenu.visible) ? Theme.surfaceBackground : "transparent"
    }

    HoverHandler {
        id: hover
    }

    // Why the row is greyed, while the pointer rests on it; "" otherwise.
    // It shows in the window's one shared tip (plain text: the condition
    // comes from the definition), not in a tip of each row's own: a menu
    // bar holds a hundred rows and shows one such tip at a time.
    readonly property string greyedTip: !hover.hovered || item.enabled ? ""
                                        : item.unavailableTip !== "" ? item.unavailableTip
                                        : item.conditionTip !== "" ? "Enable condition: " + item.conditionTip : ""
    onGreyedTipChanged: WholeTextTip.follow(item, greyedTip !== "", greyedTip)

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: item.shortcutKey !== ""
        onTapped: item.shortcutRequested(item.shortcutKey, item.text)
    }
}
