import QtQuick
import Velmora.App

// The bar (kind 3), the numeric readout (kind 2) in its three layouts and the
// text widget (kind 12).
Item {
    id: kinds

    required property Item host
    readonly property var rec: host.record
    readonly property var wd: host.wd
    readonly property string layoutName: host.textOf(rec.labelPosition)
    readonly property string unitsText: host.unitsText
    readonly property string titleText: host.resolve(rec.title)

    anchors.fill: parent

    // ---- bar ------------------------------------------------------------------
    Loader {
        active: kinds.host.wtype === 3
        anchors.fill: parent
        anchors.margins: 4
        sourceComponent: Component {
            Item {
                id: bar
                readonly property real fraction: kinds.host.wtype === 3 ? kinds.host.gaugeFraction(kinds.host.smoothValue) : 0
                readonly property int baseDirection: Math.max(0, Math.min(3, Math.trunc(kinds.host.numberOf(kinds.rec.barDirection, 0))))
                readonly property int direction: kinds.rec.counterClockwise === true ? (baseDirection ^ 1) : baseDirection
                readonly property bool horizontal: direction <= 1
                objectName: "dashboardBar:" + kinds.host.wid

                Rectangle {
                    objectName: "barTrack:" + kinds.host.wid
                    anchors.fill: parent
                    radius: 2
                    color: barBackground.status === Image.Ready ? "transparent"
                                                                : kinds.host.colorOf(kinds.wd.barTrackColor, "#333333")
                    opacity: kinds.host.numberOf(kinds.rec.barTrackOpacity, 1)
                }
                DashboardPicture {
                    id: barBackground
                    objectName: "barBackground:" + kinds.host.wid
                    anchors.fill: parent
                    visible: status === Image.Ready
                    opacity: kinds.host.numberOf(kinds.rec.barTrackOpacity, 1)
                    fillMode: Image.Stretch
                    path: kinds.host.wtype === 3 ? kinds.host.textOf(kinds.rec.barBackgroundImagePath) : ""
                }
                Rectangle {
                    id: fill
                    objectName: "barFill:" + kinds.host.wid
                    radius: 2
                    color: kinds.host.colorOf(kinds.wd.barFillColor, "#22D3EE")
                    opacity: kinds.host.numberOf(kinds.rec.barFillOpacity, 1)
                    width: bar.horizontal ? bar.width * bar.fraction : bar.width
                    height: bar.horizontal ? bar.height : bar.height * bar.fraction
                    x: bar.direction === 1 ? bar.width - width : 0
                    y: bar.direction === 2 ? bar.height - height : 0
                }
                DashboardPicture {
                    readonly property real side: 0.8 * Math.min(bar.width, bar.height)
                    readonly property real endX: bar.direction === 0 ? fill.x + fill.width : fill.x
                    readonly property real endY: bar.direction === 2 ? fill.y : fill.y + fill.height
                    objectName: "barEnd:" + kinds.host.wid
                    visible: status === Image.Ready
                    width: side
                    height: side
                    fillMode: Image.PreserveAspectFit
                    x: bar.horizontal ? Math.max(0, Math.min(bar.width - side, endX - side / 2)) : (bar.width - side) / 2
                    y: bar.horizontal ? (bar.height - side) / 2 : Math.max(0, Math.min(bar.height - side, endY - side / 2))
                    path: kinds.host.wtype === 3 ? kinds.host.textOf(kinds.rec.barEndImagePath) : ""
                }
            }
        }
    }

    // ---- numeric, "top" ----------------------------------------------------------
    Loader {
        active: kinds.host.wtype === 2 && kinds.layoutName === "top"
        anchors.centerIn: parent
        sourceComponent: Component {
            Column {
                readonly property bool shown: kinds.host.wtype === 2 && kinds.layoutName === "top"
                width: Math.max(0, kinds.width - 4)
                spacing: 0

                WidgetText {
                    id: readoutTitle
                    host: kinds.host
                    objectName: "widgetReadoutTitle:" + kinds.host.wid
                    visible: kinds.titleText !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: kinds.titleText
                    color: kinds.host.colorOf(kinds.wd.foregroundColor, "#FFFFFF")
                    font.family: kinds.host.customFont !== "" ? kinds.host.customFont : Qt.application.font.family
                    boxPixelSize: Math.trunc(Math.max(7, 0.28 * kinds.height))
                    roomPixelSize: kinds.host.pxForLine(0.4 * kinds.height)
                    readonly property string sizeRole: "readout caption top"
                    readonly property int sizeAt100: Math.trunc(boxPixelSize)
                    readonly property int leastSize: minimumPixelSize
                    font.pixelSize: kinds.host.pageTextPx > 0 ? kinds.host.pageTextPx : kinds.host.textPx(boxPixelSize, roomPixelSize)
                    keepsItsSize: kinds.host.pageTextPx > 0
                    onTextChanged: kinds.host.lookAtPageText()
                    onWidthChanged: kinds.host.lookAtPageText()
                    onSizeAt100Changed: kinds.host.lookAtPageText()
                    Component.onCompleted: {
                        kinds.host.pageText = readoutTitle
                        kinds.host.lookAtPageText()
                    }
                    Component.onDestruction: if (kinds.host.pageText === readoutTitle) kinds.host.pageText = null
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "widgetReadoutValue:" + kinds.host.wid
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: parent.shown ? kinds.host.formatted(kinds.host.liveValue, kinds.rec.decimalPlaces)
                                         + (kinds.unitsText !== "" ? " " + kinds.unitsText : "") : ""
                    color: kinds.host.numericValueColor()
                    font.family: kinds.host.customFont !== "" ? kinds.host.customFont : kinds.host.monoFamily
                    font.pixelSize: Math.trunc(Math.max(7, Math.min((kinds.host.textOf(kinds.rec.title) !== "" ? 0.5 : 0.8) * kinds.height,
                                                                    1.6 * width / Math.max(1, text.length))))
                }
            }
        }
    }

    // ---- numeric, "bottom" -------------------------------------------------------
    Loader {
        active: kinds.host.wtype === 2 && kinds.layoutName === "bottom"
        anchors.centerIn: parent
        sourceComponent: Component {
            Column {
                readonly property bool shown: kinds.host.wtype === 2 && kinds.layoutName === "bottom"
                readonly property string caption: kinds.titleText + (kinds.unitsText !== "" ? " (" + kinds.unitsText + ")" : "")
                width: Math.max(0, kinds.width - 6)
                spacing: 0

                Text {
                    textFormat: Text.PlainText
                    objectName: "widgetReadoutBigValue:" + kinds.host.wid
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: parent.shown ? kinds.host.formatted(kinds.host.liveValue, kinds.rec.decimalPlaces) : ""
                    font.bold: true
                    color: kinds.host.numericTextColor()
                    font.family: kinds.host.customFont !== "" ? kinds.host.customFont : Qt.application.font.family
                    font.pixelSize: Math.trunc(Math.max(7, Math.min((parent.caption !== "" ? 0.55 : 0.8) * kinds.height,
                                                                    1.6 * width / Math.max(1, text.length))))
                }
                WidgetText {
                    id: readoutCaption
                    host: kinds.host
                    objectName: "widgetReadoutCaption:" + kinds.host.wid
                    visible: parent.caption !== ""
                    width: parent.width
                    height: font.pixelSize * 1.3
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: parent.caption
                    font.bold: true
                    color: kinds.host.numericTextColor()
                    font.family: kinds.host.customFont !== "" ? kinds.host.customFont : Qt.application.font.family
                    boxPixelSize: Math.trunc(Math.max(7, 0.2 * kinds.height))
                    leastPixelSize: 6
                    roomPixelSize: kinds.host.pxForLine(0.3 * kinds.height)
                    readonly property string sizeRole: "readout caption bottom"
                    readonly property int sizeAt100: Math.trunc(boxPixelSize)
                    readonly property int leastSize: minimumPixelSize
                    font.pixelSize: kinds.host.pageTextPx > 0 ? kinds.host.pageTextPx : kinds.host.textPx(boxPixelSize, roomPixelSize)
                    keepsItsSize: kinds.host.pageTextPx > 0
                    onTextChanged: kinds.host.lookAtPageText()
                    onWidthChanged: kinds.host.lookAtPageText()
                    onSizeAt100Changed: kinds.host.lookAtPageText()
                    Component.onCompleted: {
                        kinds.host.pageText = readoutCaption
                        kinds.host.lookAtPageText()
                    }
                    Component.onDestruction: if (kinds.host.pageText === readoutCaption) kinds.host.pageText = null
                }
            }
        }
    }

    // ---- numeric, plain ---------------------------------------------------------------
    Loader {
        active: kinds.host.wtype === 2 && kinds.layoutName === ""
        anchors.centerIn: parent
        sourceComponent: Component {
            Column {
                readonly property bool shown: kinds.host.wtype === 2 && kinds.layoutName === ""
                width: Math.max(0, kinds.width - 8)
                spacing: 0

                Text {
                    textFormat: Text.PlainText
                    objectName: "widgetNumericValue:" + kinds.host.wid
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: parent.shown ? kinds.host.formatted(kinds.host.liveValue, kinds.rec.decimalPlaces) : ""
                    font.bold: true
                    color: kinds.host.numericValueColor()
                    font.family: kinds.host.monoFamily
                    font.pixelSize: Math.trunc(Math.max(10, 0.5 * kinds.height))
                }
                WidgetText {
                    id: numericTitle
                    host: kinds.host
                    objectName: "widgetNumericTitle:" + kinds.host.wid
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: kinds.titleText + (kinds.unitsText !== "" ? " \u00B7 " + kinds.unitsText : "")
                    color: Theme.textMuted
                    boxPixelSize: Math.trunc(Math.max(7, 0.15 * kinds.height))
                    roomPixelSize: kinds.host.pxForLine(0.3 * kinds.height)
                    readonly property string sizeRole: "readout caption plain"
                    readonly property int sizeAt100: Math.trunc(boxPixelSize)
                    readonly property int leastSize: minimumPixelSize
                    font.pixelSize: kinds.host.pageTextPx > 0 ? kinds.host.pageTextPx : kinds.host.textPx(boxPixelSize, roomPixelSize)
                    keepsItsSize: kinds.host.pageTextPx > 0
                    onTextChanged: kinds.host.lookAtPageText()
                    onWidthChanged: kinds.host.lookAtPageText()
                    onSizeAt100Changed: kinds.host.lookAtPageText()
                    Component.onCompleted: {
                        kinds.host.pageText = numericTitle
                        kinds.host.lookAtPageText()
                    }
                    Component.onDestruction: if (kinds.host.pageText === numericTitle) kinds.host.pageText = null
                }
            }
        }
    }

    // ---- text ---------------------------------------------------------------------------
    Loader {
        active: kinds.host.wtype === 12
        // A text centred in its box may take the box's whole height for its
        // lines; one at the top or the bottom keeps the margin there.
        readonly property bool centred: !["top", "bottom"].includes(kinds.host.textOf(kinds.rec.verticalTextAlignment).toLowerCase())
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.topMargin: centred ? 0 : 4
        anchors.bottomMargin: centred ? 0 : 4
        sourceComponent: Component {
            Item {
                id: box

                Text {
                    id: label
                    textFormat: Text.PlainText
                    readonly property string weight: kinds.host.textOf(kinds.rec.fontWeight).toLowerCase()
                    readonly property string align: kinds.host.textOf(kinds.rec.textAlignment).toLowerCase()
                    readonly property string valign: kinds.host.textOf(kinds.rec.verticalTextAlignment).toLowerCase()
                    objectName: "dashboardText:" + kinds.host.wid
                    // The size the layout gives it, at the interface size as
                    // far as the box holds it; never below the size it has at
                    // 100 %. The page's labels of one size at 100 % then read
                    // at one size (PageTextSizes).
                    readonly property int layoutSize: Math.trunc(Math.max(8, kinds.host.numberOf(kinds.rec.fontSize, 24) * kinds.host.scaleFactor))
                    readonly property int leastSize: Math.min(layoutSize, kinds.host.textPx(layoutSize))
                    readonly property int sharedSize: kinds.host.pageTextPx
                    readonly property string sizeRole: "label"
                    readonly property int sizeAt100: layoutSize
                    readonly property bool fitting: fontSizeMode === Text.Fit
                    width: box.width
                    // While it seeks its own size it takes the box's height
                    // and is not elided (an elided text would fit at any
                    // size). At the size it keeps it takes the lines the box
                    // holds at that size, wrapped at a word (a word wider
                    // than the box anywhere), its last line elided where it
                    // does not fit so, the whole text in the page's tip while
                    // the pointer rests on it. A line's spacing may reach a
                    // pixel past the box: that is room below the letters.
                    height: fitting ? box.height : implicitHeight
                    y: fitting || verticalAlignment === Text.AlignTop ? 0
                       : verticalAlignment === Text.AlignBottom ? box.height - height : (box.height - height) / 2
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    maximumLineCount: fitting ? 10000 : Math.max(1, Math.floor((box.height + 1) / Math.max(1, metrics.lineSpacing)))
                    elide: fitting ? Text.ElideNone : Text.ElideRight
                    text: kinds.host.wtype !== 12 ? ""
                        : kinds.rec.useStaticText !== false ? kinds.host.resolve(kinds.rec.staticText)
                        : kinds.host.formatted(kinds.host.liveValue, kinds.rec.decimalPlaces)
                          + (kinds.unitsText !== "" ? " " + kinds.unitsText : "")
                    color: kinds.host.colorOf(kinds.wd.foregroundColor, "#FFFFFF")
                    font.pixelSize: sharedSize > 0 ? sharedSize : kinds.host.textPx(layoutSize)
                    minimumPixelSize: sharedSize > 0 ? sharedSize : leastSize
                    fontSizeMode: minimumPixelSize < font.pixelSize ? Text.Fit : Text.FixedSize
                    font.family: kinds.host.textOf(kinds.rec.fontFamily)
                    font.weight: ({ thin: Font.Thin, light: Font.Light, normal: Font.Normal, medium: Font.Medium,
                                    semibold: Font.DemiBold, bold: Font.Bold, black: Font.Black })[weight] ?? Font.Normal
                    horizontalAlignment: ({ left: Text.AlignLeft, center: Text.AlignHCenter, right: Text.AlignRight,
                                            justify: Text.AlignJustify })[align] ?? Text.AlignHCenter
                    verticalAlignment: ({ top: Text.AlignTop, center: Text.AlignVCenter, bottom: Text.AlignBottom })[valign]
                                       ?? Text.AlignVCenter
                    readonly property string wholeTextTip: text

                    // A label of a live value is looked at again only as its
                    // text grows or shrinks, not at every value.
                    readonly property int textLength: text.length
                    onWidthChanged: kinds.host.lookAtPageText()
                    onTextChanged: if (kinds.rec.useStaticText !== false) kinds.host.lookAtPageText()
                    onTextLengthChanged: kinds.host.lookAtPageText()
                    onLayoutSizeChanged: kinds.host.lookAtPageText()
                    Component.onCompleted: {
                        kinds.host.pageText = label
                        kinds.host.lookAtPageText()
                    }
                    Component.onDestruction: if (kinds.host.pageText === label) kinds.host.pageText = null

                    FontMetrics {
                        id: metrics
                        font: label.font
                    }
                    HoverHandler { id: labelHover }
                    readonly property bool wholeTextShown: labelHover.hovered && truncated
                    onWholeTextShownChanged: WholeTextTip.follow(label, wholeTextShown)
                }
                onHeightChanged: kinds.host.lookAtPageText()
            }
        }
    }
}
