import QtQuick

// One cell of the table editor's grid and of its breakpoint strip: the heat
// colour, the selection, the live trail, glow and trace tint, the mark of a
// value changed since load, and the text.
Rectangle {
    id: cell

    required property var host
    required property int row
    required property int column
    required property string display
    required property bool isHeader
    required property var background
    required property bool selected
    required property var traceWeight
    required property var trail
    required property bool edited
    required property int editDirection

    readonly property real weight: traceWeight === undefined || traceWeight === null ? 0 : Number(traceWeight)
    readonly property real trailLevel: trail === undefined || trail === null ? 0 : Number(trail)
    readonly property color baseColor: isHeader ? Theme.surfaceBackground
                                     : background !== undefined && background !== null && String(background) !== "" ? background
                                     : Theme.cardBackground
    readonly property real tint: 0.8 * weight
    // The size the digits take, which the live lines pass around.
    readonly property real textWidth: cellText.contentWidth
    readonly property real textHeight: cellText.contentHeight

    implicitWidth: 46
    implicitHeight: 18
    color: baseColor
    border.width: selected ? 2 : 0
    border.color: "#FFFFFF"

    Rectangle {
        objectName: "tableTrail:" + cell.row + ":" + cell.column
        visible: cell.trailLevel > 0 && !cell.isHeader
        anchors.fill: parent
        anchors.margins: 1
        color: Qt.rgba(1, 0.84, 0.04, 1)
        opacity: 0.45 * cell.trailLevel
    }
    Item {
        objectName: "tableTraceHeat:" + cell.row + ":" + cell.column
        visible: cell.weight > 0
        property real weight: cell.weight
    }
    TableTraceGlow {
        owner: cell
        host: cell.host
    }
    TableTraceLines {
        owner: cell
        host: cell.host
    }
    Rectangle {
        visible: cell.selected && !cell.isHeader
        anchors.fill: parent
        color: Theme.accent
        opacity: 0.25
    }
    // The edit mark stands at the top left beside the number, never over
    // it: in a narrow cell it takes the room the centred digits leave, and
    // shrinks to fit there.
    Text {
        textFormat: Text.PlainText
        objectName: "tableEditedMark:" + cell.row + ":" + cell.column
        visible: cell.edited
        x: 1
        y: 0
        width: Math.max(0, Math.floor((cell.width - cellText.contentWidth) / 2) - 1)
        height: cell.height
        verticalAlignment: Text.AlignTop
        text: cell.editDirection > 0 ? "▲" : "▼"
        color: cell.editDirection > 0 ? "#3D8BFF" : "#FF3B30"
        style: Text.Outline
        styleColor: "#000000"
        font.pixelSize: Math.floor(Math.max(8, Math.min(13, 0.6 * cell.height)))
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 5
    }
    TableCellText {
        id: cellText
        header: cell.isHeader
        fitText: cell.isHeader
        cellFont: cell.host.cellFont
        backgroundColor: Qt.rgba(cell.baseColor.r + (0.85 - cell.baseColor.r) * cell.tint,
                                 cell.baseColor.g + (0 - cell.baseColor.g) * cell.tint,
                                 cell.baseColor.b + (0.05 - cell.baseColor.b) * cell.tint, 1)
        text: corner ? cell.host.resolve(cell.display) : cell.display
        // The axis's name in the corner has only a column of numbers for
        // its width: above 100 % it takes a line per word, so that a larger
        // size reads larger there too.
        readonly property bool corner: cell.row === 0 && cell.column === 0
        wrapMode: corner && Theme.uiScale > 1 ? Text.WordWrap : Text.NoWrap
    }
}
