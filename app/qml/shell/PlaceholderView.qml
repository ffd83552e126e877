import QtQuick

// A plain page in the place of a view that is not there yet: it names the
// target that was navigated to.
Rectangle {
    property string title
    property string subtitle
    // Hammer and pick: a work not done yet.
    property string icon: "\u2692"

    color: Theme.appBackground

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: Theme.padL

        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: icon
            color: Theme.textMuted
            font.pixelSize: Math.round(44 * Theme.uiScale)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: title
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBase
            color: Theme.textSecondary
        }
    }
}
