import QtQuick
import "TableViewMath.js" as TableMath

// The text of one grid cell: black or white against the cell's own
// background (the theme's text colour on headers), one fixed size for the
// value cells of a table, a fitted size for headers and curve cells.
Text {
    textFormat: Text.PlainText
    id: cellText

    property bool header: false
    property color backgroundColor: parent && parent.color !== undefined ? parent.color : Theme.cardBackground
    property int cellFont: 0
    property bool fitText: true

    readonly property bool curveCell: cellFont <= 0

    objectName: "tableCellText"
    anchors.fill: parent
    anchors.leftMargin: 2
    anchors.rightMargin: 2
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.NativeRendering
    antialiasing: true
    font.hintingPreference: Font.PreferFullHinting
    font.family: curveCell ? (Qt.platform.os === "windows" ? "Consolas" : "monospace") : Qt.application.font.family
    color: TableMath.cellTextColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, header, Theme.textPrimary)
    fontSizeMode: !curveCell && !fitText ? Text.FixedSize : Text.Fit
    font.pixelSize: curveCell ? TableMath.curveCellFont(height) : cellFont
    minimumPixelSize: curveCell ? 8 : 1
}
