import QtQuick
import QtQuick.Layouts

// One banner about the ECU's state: an optional glyph, a title, a text and
// the banner's buttons at the right.
Rectangle {
    id: banner

    property string glyph
    property string heading
    property string body
    property color headingColor: "#FFFFFF"
    property color bodyColor: "#FFCCCC"
    default property alias buttons: buttonRow.data

    radius: Theme.radius + 2
    implicitHeight: row.implicitHeight + 2 * Theme.padL

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.margins: Theme.padL
        spacing: Theme.padL

        Text {
            textFormat: Text.PlainText
            visible: banner.glyph !== ""
            text: banner.glyph
            font.pixelSize: Math.round(18 * Theme.uiScale)
        }

        Column {
            Layout.fillWidth: true
            spacing: Theme.padS

            Text {
                width: parent.width
                text: banner.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
                font.pixelSize: Theme.fontBase
                color: banner.headingColor
            }
            Text {
                width: parent.width
                text: banner.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: banner.bodyColor
            }
        }

        Row {
            id: buttonRow
            spacing: Theme.padS
        }
    }
}
