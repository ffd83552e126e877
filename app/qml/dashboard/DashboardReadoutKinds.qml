import QtQuick
import Velmora.App

// The button (14), readout (1), indicator light (4) and text indicator (5)
// of a dashboard widget, drawn from the frame's values.
Item {
    id: kinds

    required property Item host
    property bool pressed: false
    property bool hovered: false
    readonly property var rec: host.record

    // Each kind's items are made only while the widget is of that kind: a
    // page of a thousand readouts holds no button, light or text indicator.
    // One loader makes them, and each kind places its own items in the
    // widget: a loader per kind would be three more objects each widget
    // holds for nothing and takes apart when the page goes.
    Loader {
        sourceComponent: kinds.host.wtype === 14 ? buttonKind
                       : kinds.host.wtype === 1 ? readoutKind
                       : kinds.host.wtype === 4 ? lightKind
                       : kinds.host.wtype === 5 ? textKind : null
    }

    // ---- button -------------------------------------------------------------
    Component {
        id: buttonKind
        Rectangle {
            id: face
            readonly property bool burnArmed: kinds.host.textOf(kinds.rec.clickAction).startsWith("burn?") && App.canBurn
                                              && App.burnPending
            readonly property string label: kinds.host.resolve(kinds.rec.title)
            readonly property color baseColor: burnArmed ? "#D32F2F" : kinds.host.colorOf(kinds.host.wd.backgroundColor, "#2A2A2A")
            objectName: "dashboardButton:" + kinds.host.wid
            x: 2
            y: 2
            width: kinds.width - 4
            height: kinds.height - 4
            radius: 6
            border.width: 1
            color: kinds.pressed ? Qt.darker(baseColor, 1.4) : baseColor
            border.color: kinds.hovered && !kinds.host.editMode && kinds.rec.isClickThrough !== true
                          ? Theme.accent : kinds.host.colorOf(kinds.host.wd.borderColor, "#444444")

            WidgetText {
                host: kinds.host
                objectName: "dashboardButtonTitle:" + kinds.host.wid
                anchors.fill: parent
                anchors.margins: 4
                text: face.label
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.bold: true
                font.family: kinds.host.customFont !== "" ? kinds.host.customFont : Qt.application.font.family
                boxPixelSize: Math.max(9, Math.min(kinds.host.height * 0.4, kinds.host.width * 1.6 / Math.max(1, face.label.length)))
                leastPixelSize: 9
                roomPixelSize: kinds.host.pxForLine(height)
                color: face.burnArmed ? "#FFFFFF" : kinds.host.colorOf(kinds.host.wd.foregroundColor, "#FFFFFF")
            }
        }
    }

    // ---- readout ----------------------------------------------------------------
    Component {
        id: readoutKind
        Item {
            id: readout
            readonly property real margin: Math.max(3, Math.min(7, kinds.host.height * 0.08))
            objectName: "dashboardReadout"
            x: margin
            y: margin
            width: kinds.width - 2 * margin
            height: kinds.height - 2 * margin
            clip: true
            // The flash colours the value box and the value; the title is
            // the page's to size (PageTextSizes), which watches it.
            Component.onCompleted: {
                kinds.host.readoutFlash.showOn(valueBox, valueText)
                kinds.host.pageText = readoutTitle
                kinds.host.lookAtPageText()
            }
            Component.onDestruction: {
                kinds.host.readoutFlash.showOn(null, null)
                if (kinds.host.pageText === readoutTitle)
                    kinds.host.pageText = null
            }

            // The value's digit size in a value frame of that height.
            function valuePx(frameHeight) {
                const boxWidth = width - 12
                return Math.trunc(Math.max(6, Math.min(Math.max(10, Math.min(kinds.host.height * 0.42, (frameHeight - 4) * 0.82)),
                                                       Math.floor(boxWidth / Math.max(1, valueText.text.length)
                                                                  / Math.max(1, FontMeasure.advance(kinds.host.monoFamily, true, 100, "0")) * 100))))
            }

            // The title line takes the room its text needs at the interface
            // size, up to half the readout, as far as the value keeps the
            // digits it has at 100 %: a larger title never makes the value
            // read smaller. The value has the rest.
            Item {
                id: header
                readonly property real boxHeight: Math.min(readout.height * 0.35, Math.max(12, kinds.host.height * 0.26))
                readonly property real boxFont: Math.trunc(Math.max(8, Math.min(14, boxHeight * 0.7)))
                // The title line's height at 100 %.
                readonly property real plainHeight: Math.max(boxHeight, Math.min(readout.height * 0.5, boxFont * kinds.host.lineRatio))
                // The value frame's height that keeps the value's digits at
                // their 100 % size.
                readonly property real valueKept: {
                    const plainFrame = readout.height - plainHeight - 2
                    return Math.min(plainFrame, Math.ceil(readout.valuePx(plainFrame) / 0.82) + 4)
                }
                readonly property real room: Math.max(plainHeight, Math.min(readout.height * 0.5, readout.height - 2 - valueKept))
                readonly property int fontSize: kinds.host.textPx(boxFont, kinds.host.pxForLine(room))
                width: parent.width
                height: Math.max(plainHeight, Math.min(room, fontSize * kinds.host.lineRatio))

                WidgetText {
                    id: units
                    readonly property string shown: kinds.host.unitsText
                    host: kinds.host
                    objectName: "readoutUnits:" + kinds.host.wid
                    visible: shown !== ""
                    text: shown
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, header.width * 0.35)
                    color: Theme.textMuted
                    font.family: kinds.host.uiFamily
                    boxPixelSize: header.boxFont
                    roomPixelSize: header.fontSize
                }
                // The page's readouts of one size read their titles at one
                // size (PageTextSizes): the least any took beside its units;
                // a title that does not fit it is elided, whole in its tip.
                WidgetText {
                    id: readoutTitle
                    host: kinds.host
                    objectName: "readoutTitle:" + kinds.host.wid
                    anchors.left: parent.left
                    anchors.right: units.visible ? units.left : parent.right
                    anchors.rightMargin: units.visible ? 8 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: kinds.host.resolve(kinds.rec.title)
                    color: Theme.textSecondary
                    font.family: kinds.host.uiFamily
                    boxPixelSize: header.boxFont
                    roomPixelSize: header.fontSize
                    // Its size at 100 % its box's, its least size its own
                    // least; a page of a thousand readouts gives its titles
                    // no binding more than these.
                    readonly property string sizeRole: "readout title"
                    readonly property bool sizedByItsWidth: true
                    font.pixelSize: kinds.host.pageTextPx > 0 ? kinds.host.pageTextPx : kinds.host.textPx(boxPixelSize, roomPixelSize)
                    keepsItsSize: kinds.host.pageTextPx > 0
                }
            }

            Rectangle {
                id: valueFrame
                y: header.height + 2
                width: parent.width
                height: Math.max(0, parent.height - y)
                radius: 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accent }
                    GradientStop { position: 1; color: Theme.accentAlt }
                }

                // Square and solid, so that the software renderer takes
                // it as opaque: an alert recolouring it repaints only
                // it and the digits, not the gradient frame and the
                // widget's background below.
                Rectangle {
                    id: valueBox
                    objectName: "readoutBackground:" + kinds.host.wid
                    anchors.fill: parent
                    anchors.margins: 1
                    antialiasing: false
                }

                Text {
                    textFormat: Text.PlainText
                    id: valueText
                    readonly property real boxWidth: valueFrame.width - 12
                    readonly property real boxHeight: valueFrame.height - 4
                    objectName: "readoutValue:" + kinds.host.wid
                    x: 6
                    y: 2
                    width: Math.max(0, boxWidth)
                    height: Math.max(0, boxHeight)
                    text: kinds.host.wtype === 1 ? kinds.host.formatted(kinds.host.liveValue, kinds.rec.decimalPlaces) : ""
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    font.bold: true
                    font.family: kinds.host.monoFamily
                    renderType: Text.NativeRendering
                    font.pixelSize: readout.valuePx(valueFrame.height)
                }
            }
        }
    }

    // ---- indicator light ----------------------------------------------------------
    Component {
        id: lightKind
        Row {
            id: indicator
            readonly property var state: kinds.host.wtype !== 4 ? ({ color: "transparent", active: false })
                                         : (Array.isArray(kinds.rec.thresholds) && kinds.rec.thresholds.length > 0)
                                           ? App.dashboard.indicatorState(kinds.rec.thresholds, kinds.host.liveValue,
                                                                          String(kinds.host.colorOf(kinds.host.wd.offColor, "#666666")))
                                           : { color: kinds.host.isOn ? kinds.host.colorOf(kinds.host.wd.onColor, "#00FF00")
                                                                      : kinds.host.colorOf(kinds.host.wd.offColor, "#666666"),
                                               active: kinds.host.isOn }
            readonly property real diameter: Math.min(kinds.host.height * 0.55, 18)
            x: Math.round((kinds.width - width) / 2)
            y: Math.round((kinds.height - height) / 2)
            spacing: 6

            Item {
                width: indicator.diameter
                height: indicator.diameter
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    visible: indicator.state.active === true
                    anchors.centerIn: parent
                    width: indicator.diameter * 1.5
                    height: width
                    radius: width / 2
                    color: kinds.host.colorOf(indicator.state.color, "transparent")
                    opacity: 0.25
                }
                Rectangle {
                    objectName: "widgetIndicatorLight:" + kinds.host.wid
                    anchors.fill: parent
                    radius: width / 2
                    color: kinds.host.colorOf(indicator.state.color, "transparent")
                    border.width: 1
                    border.color: Qt.darker(color, 1.4)
                }
            }
            WidgetText {
                readonly property real room: kinds.host.width - indicator.diameter - indicator.spacing - 8
                host: kinds.host
                objectName: "widgetIndicatorTitle:" + kinds.host.wid
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, room))
                text: kinds.host.resolve(kinds.rec.title)
                color: kinds.host.colorOf(kinds.host.wd.foregroundColor, "#FFFFFF")
                boxPixelSize: Math.max(8, kinds.host.height * 0.4)
                roomPixelSize: kinds.host.pxForLine(kinds.host.height - 2)
            }
        }
    }

    // ---- text indicator -------------------------------------------------------------
    // A text too long for one line at its size wraps to two and shrinks to
    // show whole; only what does not fit then is elided.
    Component {
        id: textKind
        WidgetText {
            // Both texts, for the block that lays the indicator out: a
            // text that follows live values tells it only when it reads
            // differently.
            readonly property string textLines: kinds.host.bitMode ? App.indicatorText(kinds.rec, App.displayRevision)
                : kinds.host.resolve(kinds.rec.onText) + "\n" + kinds.host.resolve(kinds.rec.offText)
            onTextLinesChanged: {
                if (textLines === kinds.host.indicatorTextLines)
                    return
                kinds.host.indicatorTextLines = textLines
                if (kinds.host.indicatorBlock)
                    kinds.host.indicatorBlock.schedule()
            }
            Component.onCompleted: {
                kinds.host.indicatorTextLines = textLines
                kinds.host.indicatorText = this
            }

            host: kinds.host
            objectName: "widgetIndicatorText:" + kinds.host.wid
            x: Math.round((kinds.width - width) / 2)
            y: Math.round((kinds.height - height) / 2)
            width: Math.max(0, kinds.host.width - 6)
            height: Math.max(0, kinds.host.height - 2)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            lines: 2
            lineHeight: 0.95
            font.bold: true
            font.family: kinds.host.customFont !== "" ? kinds.host.customFont : Qt.application.font.family
            boxPixelSize: Math.max(8, kinds.host.height * 0.5)
            roomPixelSize: kinds.host.pxForLine(height)
            // Placed by the page's indicator block, at the size that place
            // gives its text whole.
            // Where the block gives its texts one size, at that size.
            readonly property int ownPx: kinds.host.gridPlaced ? kinds.host.pxInRoom(kinds.host.placed.px, roomPixelSize)
                                                               : kinds.host.textPx(boxPixelSize, roomPixelSize)
            // The size it would read at on its own, which the block's one
            // size may keep it below.
            readonly property int baseSize: ownPx
            font.pixelSize: kinds.host.sharedTextPx > 0 ? Math.min(ownPx, kinds.host.sharedTextPx) : ownPx
            keepsItsSize: kinds.host.sharedTextPx > 0
            text: kinds.host.wtype !== 5 ? ""
                : kinds.host.bitMode ? App.indicatorText(kinds.rec, App.displayRevision)
                : kinds.host.isOn ? kinds.host.resolve(kinds.rec.onText) : kinds.host.resolve(kinds.rec.offText)
            color: kinds.host.readableIndicatorText(kinds.host.indicatorForeground, kinds.host.indicatorBackground)
        }
    }
}
