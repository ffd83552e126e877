import QtQuick
import QtQuick.Controls
import Velmora.App
import "TextMarkup.js" as TextMarkup

// The results of the toolbar search under the search box. It shows while
// there are results and the box has the keyboard focus; a tap on a row
// opens that table, curve or dialog. A row reads as the definition titles
// the item; its identifier stands under the title only when the text was
// found in the identifier alone. Rows end left of the scroll bar.
Popup {
    id: popup

    // The search field whose focus the pop-up follows.
    required property Item field

    x: field.width - width
    y: field.height + 2
    width: Math.round(320 * Theme.uiScale)
    height: Math.min(list.contentHeight + 2, 380)
    padding: 1
    closePolicy: Popup.NoAutoClose
    visible: App.searchResults.length > 0 && field.activeFocus

    background: Rectangle {
        color: Theme.cardBackground
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    contentItem: ListView {
        id: list

        objectName: "searchResults"
        clip: true
        model: App.searchResults
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: EScrollBar {
            id: bar
        }

        delegate: Rectangle {
            id: row

            required property var modelData
            required property int index

            // Found in the identifier but not in the title shown: the second
            // line says where the menus open it, never the identifier.
            readonly property bool byIdentifier: modelData.match === "" && modelData.key !== modelData.name
            readonly property string place: byIdentifier ? App.menuPathOf(modelData.key) : ""

            objectName: "searchResult:" + index
            width: ListView.view.width - (bar.visible ? bar.width : 0)
            height: 36
            color: rowHover.hovered ? Theme.surfaceBackground : "transparent"

            Column {
                anchors.left: parent.left
                anchors.right: typeLabel.left
                anchors.leftMargin: Theme.pad
                anchors.rightMargin: Theme.pad
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    objectName: "searchResultName"
                    width: parent.width
                    text: TextMarkup.highlighted(row.modelData.prefix, row.modelData.match, row.modelData.suffix,
                                                 "#FF6B6B")
                    textFormat: Text.StyledText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontBase
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "searchResultPlace"
                    width: parent.width
                    visible: row.place !== ""
                    text: row.place
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textMuted
                }
            }

            Text {
                id: typeLabel

                objectName: "searchResultType"
                anchors.right: parent.right
                anchors.rightMargin: Theme.pad
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.type
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontSmall
                color: Theme.textMuted
            }

            HoverHandler {
                id: rowHover
            }

            TapHandler {
                onTapped: App.navigateToSearchResult(row.modelData)
            }
        }
    }
}
