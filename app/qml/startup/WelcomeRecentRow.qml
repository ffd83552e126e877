import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// One recent project on the welcome page: its name, the ECU it is for, the
// day it was last changed, and its path and signature as a tooltip.
Basic.AbstractButton {
    id: row

    property var entry
    property bool showDate: true

    objectName: "recentProject:" + entry.path
    implicitHeight: 72 * Math.min(Theme.uiScale, 1.25)
    hoverEnabled: true

    background: Rectangle {
        radius: 9
        color: row.hovered || row.activeFocus ? Theme.surfaceBackground : Theme.cardBackground
        border.width: 1
        border.color: row.activeFocus ? Theme.accent : row.hovered ? Theme.borderLight : Theme.border
    }

    contentItem: RowLayout {
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: row.entry.name
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Math.floor(16 * Theme.uiScale)
                font.weight: Font.Medium
                elide: Text.ElideRight
            }

            Text {
                Layout.fillWidth: true
                text: row.entry.ecu || row.entry.signature || row.entry.path
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Math.floor(12 * Theme.uiScale)
                elide: Text.ElideMiddle
            }
        }

        Text {
            objectName: "recentDate"
            visible: row.showDate
            text: row.entry.lastModified.substring(0, 10)
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Math.floor(12 * Theme.uiScale)
        }

        Text {
            Layout.rightMargin: 12
            text: "›"
            color: row.hovered ? Theme.textPrimary : Theme.textMuted
            font.pixelSize: Math.round(20 * Theme.uiScale)
        }
    }

    PlainToolTip {
        id: tip
        objectName: "recentTooltip"
        visible: row.hovered
        delay: 800
        text: row.entry.path + "\n" + row.entry.signature

        contentItem: Text {
            text: tip.text
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontSmall
        }

        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.border
            radius: Theme.radius
        }
    }
}
