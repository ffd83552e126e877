import QtQuick
import QtQuick.Controls
import Velmora.App
import "WidgetColors.js" as ColorText

// One widget of a dashboard layout, of any kind, drawn from its widget map
// (`widgetData`) and the live values of its channels. This frame carries what
// every kind shares: geometry scaled to the host's canvas, the live channel
// and bit-string channel, the smoothed value of needles and bars, alert
// levels and colours, the light-theme colour defaults, number texts, the
// background, click actions and the edit-mode handling. The content of each
// kind is made only while the widget is of that kind.
Item {
    id: root

    required property var widgetData
    required property real scaleFactor
    required property bool editMode
    property real scaleX: scaleFactor
    property real scaleY: scaleFactor
    // How many times larger than here the widget is drawn on its page: a
    // preview drawn smaller plays the animations the page plays.
    property real pageScale: 1
    property bool selected: false
    property bool externalMoveHandling: false
    property real movePreviewX: 0
    property real movePreviewY: 0
    // Where the page's indicator block (IndicatorGrid) draws a text
    // indicator instead of its stored box, in the host's pixels, with the
    // pixel size of its text: {x, y, width, height, px}; null, and
    // gridPlaced false, for the stored box. The block sets these and the
    // geometry together and gives the geometry's bindings back.
    property var placed: null
    property bool gridPlaced: false
    // The block that lays this text indicator out, told when its texts
    // read differently; null outside such a block.
    property Item indicatorBlock: null
    // The texts a text indicator shows in either state, one a line: the
    // label it shows now where it is a bit-string label. Set by the text
    // indicator's own content; empty for the other kinds.
    // Plain properties only: a function or a binding declared here would
    // cost every widget of a page of a thousand readouts its own object.
    property string indicatorTextLines: ""
    // The one size the block's texts read at, once it has looked at the
    // size each takes in its cell; 0 while each takes its own. The text
    // indicator's text, for the block to look at.
    property int sharedTextPx: 0
    property Item indicatorText: null
    // A list's texts (DashboardListKinds), for the page's lists
    // (ListTextSizes) to look at; the page's lists, told when this one's
    // room changes; the sizes they read at, {title, name, value}, once
    // the page has looked at each list's own; null while each takes its own.
    property Item listTexts: null
    property Item listSizes: null
    property var listTextPx: null
    // The text of a text label, a dial's title or a readout's caption, for
    // the page (PageTextSizes) to look at; the page's texts, told when its
    // box or text changes; the size it reads at, once the page has looked
    // at each text's own; 0 while each takes its own.
    property Item pageText: null
    property Item pageTextSizes: null
    property int pageTextPx: 0

    signal moved(real refX, real refY)
    signal resized(real refWidth, real refHeight)
    signal selectRequested()
    signal contextMenuRequested(point position)

    readonly property var record: widgetData ? widgetData : ({})
    readonly property string wid: record.id !== undefined && record.id !== null ? String(record.id) : ""
    // A page with a colour of its own is drawn as it was made, whatever the
    // theme: its widgets keep their colours, or white text would turn dark
    // on an imported cluster's black.
    property bool pageColoured: false
    readonly property var wd: Theme.isDark || pageColoured ? record : lightDefaults(record)
    readonly property int wtype: record.widgetType !== undefined ? Number(record.widgetType) : -1
    property bool liveReady: false
    property double liveValue: 0
    property bool engineRunning: false
    property double bitStringValue: 0
    readonly property string channelText: textOf(record.channel)
    // The units the widget shows: those its channel reads in now, unless
    // the user wrote their own; worked out again when the units may have
    // changed, not on every live value.
    readonly property string unitsText: resolve(App.widgetUnits(channelText, textOf(record.units), App.unitsRevision))
    // Why a picture the widget draws cannot be shown; empty when each can.
    readonly property string pictureProblem: {
        if (wtype !== 0 && wtype !== 3 && wtype !== 11)
            return ""
        const paths = []
        if (wtype === 11 && record.isStaticImage === true)
            paths.push(record.staticImagePath)
        else if (wtype === 11 && record.imageStates)
            for (const state of record.imageStates)
                paths.push(state ? state.imagePath : "")
        else if (wtype === 0)
            paths.push(record.gaugeBackgroundImagePath, record.gaugeNeedleImagePath)
        else if (wtype === 3)
            paths.push(record.barBackgroundImagePath, record.barEndImagePath)
        for (const path of paths) {
            const problem = textOf(path) !== "" ? App.dashboard.pictureProblem(textOf(path)) : ""
            if (problem !== "")
                return problem
        }
        return ""
    }
    readonly property string bitChannelText: textOf(record.bitStringChannel)
    readonly property bool bitMode: textOf(record.bitStringList) !== "" && bitChannelText !== ""
    readonly property bool isOn: bitMode ? Math.trunc(bitStringValue) !== 0 : Math.abs(liveValue) > 0.001
    readonly property var liveChannel: channelText !== "" ? App.liveExpression(channelText) : null
    readonly property var bitChannel: bitChannelText !== "" ? App.liveExpression(bitChannelText) : null
    property real smoothValue: (wtype === 0 || wtype === 3) && isFinite(liveValue) ? liveValue : 0
    readonly property bool counterClockwise: record.counterClockwise === true
    readonly property real sweepStart: counterClockwise ? 360 - numberOf(record.gaugeStartAngle, 30)
                                                        : numberOf(record.gaugeStartAngle, 30)
    readonly property real sweepEnd: counterClockwise ? 360 - numberOf(record.gaugeEndAngle, 330)
                                                      : numberOf(record.gaugeEndAngle, 330)
    // The range and limits as the widget shows them: stored with the
    // widget's units, read in the units shown (a dial made in Celsius reads
    // its range in Fahrenheit once the channel does); the layout keeps them.
    readonly property string storedUnits: textOf(record.units)
    readonly property real valueMin: shownNumber(numberOf(record.min, 0))
    readonly property real valueMax: shownNumber(numberOf(record.max, 100))
    readonly property real valueSpan: valueMax - valueMin
    readonly property real needleAngle: sweepStart + 90 + gaugeFraction(smoothValue) * (sweepEnd - sweepStart)
    readonly property real snapGrid: 10
    // The limits as numbers, NaN where one is not set: no value reaches an
    // unset limit. A live value is compared with them on every new value.
    readonly property real lowCriticalAt: limitOf(record.lowCritical)
    readonly property real highCriticalAt: limitOf(record.highCritical)
    readonly property real lowWarningAt: limitOf(record.lowWarning)
    readonly property real highWarningAt: limitOf(record.highWarning)
    // 2 at or past a critical limit, 1 at or past a warning limit, else 0;
    // the value's colour follows it, the alerts only for finite values.
    // The flash works them out as the value is written.
    readonly property alias valueLevel: alertFlash.valueLevel
    readonly property alias alertLevel: alertFlash.level
    // Both alert colours are worked out as the settings change: a value
    // crossing a limit only picks one. Only the readouts and the bars with
    // a label below show it; on the other kinds a crossing works out none.
    readonly property color criticalAlertColor: colorOf(wd.criticalColor, "#FF0000")
    readonly property color warningAlertColor: colorOf(wd.warningColor, "#FFC107")
    // What a widget is drawn over: the page's colour.
    readonly property color pageFill: pageColoured && App.dashboard ? App.dashboard.backgroundColor
                                                                    : Qt.darker(Theme.appBackground, 1.06)
    readonly property color widgetFill: colorOf(wd.backgroundColor, "#2A2A2A")
    // A readout's value box while its alert look is out.
    readonly property color readoutCalmColor: Qt.darker(widgetFill, 1.35)
    // A numeric widget's value at each level, and its texts below the value
    // on its fill at each alert level (the alert colour fills it then), each
    // shade readable on what it is drawn on. Worked out as the settings
    // change: a crossing only picks one.
    readonly property var numericValueColors: wtype !== 2 ? []
        : [readableOnFill(valueColorAt(0), widgetFill), readableOnFill(valueColorAt(1), widgetFill),
           readableOnFill(valueColorAt(2), widgetFill)]
    readonly property var numericTextColors: {
        if (wtype !== 2)
            return []
        const text = colorOf(wd.foregroundColor, "#FFFFFF")
        return [readableOnFill(text, widgetFill), readableOnFill(text, warningAlertColor),
                readableOnFill(text, criticalAlertColor)]
    }
    // The critical colour at alert level 2 of a readout or a bar, else the
    // warning colour. The flash picks it, so that a crossing evaluates no
    // colour binding.
    property alias alertColor: alertFlash.alertColor
    property alias alertPhase: alertFlash.lit
    // The readout's flash, whose colours its value box and value show.
    readonly property AlertFlash readoutFlash: alertFlash
    // A text indicator's colours: the other kinds show none and work none
    // out, nor again at every live value.
    readonly property bool genericOff: wtype === 5 && !isOn && Qt.colorEqual(colorOf(wd.offColor, "#666666"), "white")
                                       && (textOf(record.offTextColor) === ""
                                           || Qt.colorEqual(colorOf(record.offTextColor, "black"), "black"))
    readonly property color indicatorForeground: {
        if (wtype !== 5)
            return "transparent"
        if (genericOff)
            return Qt.tint(Theme.textSecondary, Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.5))
        const own = isOn ? textOf(record.onTextColor) : textOf(record.offTextColor)
        return own !== "" ? colorOf(own, "#FFFFFF") : colorOf(wd.foregroundColor, "#FFFFFF")
    }
    readonly property color indicatorBackground: wtype !== 5 ? "transparent"
                                                 : genericOff ? Theme.surfaceBackground
                                                 : isOn ? themedOn(colorOf(wd.onColor, "#00FF00"))
                                                 : colorOf(wd.offColor, "#666666")
    readonly property string customFont: {
        const family = textOf(record.fontFamily)
        return family !== "" && family !== "Inter" ? family : ""
    }
    // The OS the font rules read; a host or a test may name another.
    property string platformOs: Qt.platform.os
    readonly property string monoFamily: platformOs === "windows" ? "Consolas" : "monospace"
    readonly property string uiFamily: platformOs === "windows" ? "Segoe UI" : "sans-serif"
    // The interface size the widget's texts follow (WidgetText).
    readonly property real textScale: Theme.uiScale
    // The height of a line of text per pixel of font size.
    readonly property real lineRatio: Math.max(1, FontMeasure.height(uiFamily, false, 100) / 100)

    objectName: "dashboardWidget:" + wid
    x: (numberOf(record.x, 0) + movePreviewX) * scaleX
    y: (numberOf(record.y, 0) + movePreviewY) * scaleY
    width: numberOf(record.width, 0) * scaleX
    height: numberOf(record.height, 0) * scaleY
    z: numberOf(record.zIndex, 0)

    Behavior on smoothValue {
        enabled: root.visible && !root.editMode
        NumberAnimation { duration: 110; easing.type: Easing.OutCubic }
    }

    // ---- shared functions ----------------------------------------------------

    // Every text of a widget takes its size from here: the size its box
    // gives it at 100 % times the interface size, but no larger than the
    // room its box has (a pixel size; none when left out). At 100 % a text
    // keeps the size it always had; a larger interface size reads larger
    // as far as the box holds it, and a text too long for its box shrinks
    // to fit it, down to leastPx (WidgetText).
    function textPx(boxPixels, room) {
        return pxInRoom(boxPixels * textScale, room)
    }
    // The least size a text shrinks to in its box, from the least size at
    // 100 %: smaller at a smaller interface size, and the same at a larger
    // one, since a widget's box does not grow with the interface size: a
    // text that fits its box at 100 % fits it at every size.
    function leastPx(leastPixels, room) {
        return pxInRoom(leastPixels * Math.min(1, textScale), room)
    }
    // The page's texts look at this widget's text again.
    function lookAtPageText() {
        if (pageTextSizes)
            pageTextSizes.schedule()
    }
    // A whole pixel size, no larger than the room (none when left out).
    function pxInRoom(wanted, room) {
        return Math.max(1, Math.trunc(room !== undefined && room < wanted ? room : wanted))
    }
    // The largest pixel size whose line fits the height.
    function pxForLine(height) {
        return Math.max(1, height / lineRatio)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function numberOf(value, fallback) {
        const n = Number(value)
        return value === undefined || value === null || value === "" || !isFinite(n) ? fallback : n
    }
    function isSet(value) {
        return value !== undefined && value !== null
    }
    // A colour from a stored text; an empty or unreadable text gives the fallback.
    function colorOf(text, fallback) {
        const s = textOf(text)
        return s !== "" && ColorText.isValid(s) ? s : fallback
    }
    function resolve(text) {
        if (text === undefined || text === null)
            return ""
        const s = String(text)
        if (s.indexOf("{") < 0 && !/\b(bitStringValue|stringValue)\s*\(/.test(s))
            return s
        return App.displayText(s, App.displayRevision)
    }
    function lightDefaults(d) {
        const out = Object.assign({}, d)
        const replacements = [["foregroundColor", "#FFFFFF", Theme.textPrimary],
                              ["backgroundColor", "#2A2A2A", Theme.cardBackground],
                              ["borderColor", "#444444", Theme.border],
                              ["offColor", "#666666", Theme.borderLight],
                              ["gaugeFaceColor", "#3A3A3A", Theme.panelBackground],
                              ["gaugeTickColor", "#FFFFFF", Theme.textPrimary],
                              ["gaugeArcColor", "#444444", Theme.border],
                              ["barTrackColor", "#333333", Theme.surfaceBackground]]
        for (const [key, dark, light] of replacements) {
            const value = textOf(d[key])
            if (value !== "" && ColorText.isValid(value) && Qt.colorEqual(value, dark))
                out[key] = String(light)
        }
        return out
    }
    function refresh() {
        liveValue = liveChannel ? liveChannel.value : 0
        engineRunning = App.engineOn
        if (bitChannel)
            bitStringValue = bitChannel.value
        liveReady = true
    }
    // Where the value stands between min and max, held to 0 ... 1.
    function gaugeFraction(value) {
        if (!(valueSpan > 0) || !isFinite(value))
            return 0
        return Math.max(0, Math.min(1, (value - valueMin) / valueSpan))
    }
    function opaque(color) {
        const c = Qt.tint(color, "transparent")
        return Qt.rgba(c.r, c.g, c.b, 1)
    }
    // A stored limit as a number, compared as the stored value would be.
    function limitOf(value) {
        return isSet(value) ? shownNumber(Number(value)) : NaN
    }
    // A stored number of the widget in the units it shows.
    function shownNumber(value) {
        return storedUnits === unitsText || !isFinite(value) ? value : App.widgetNumber(value, storedUnits, unitsText)
    }
    function valueColor() {
        return valueColorAt(valueLevel)
    }
    // The colour of a value text at the level (valueLevel), whatever the
    // live value.
    function valueColorAt(level) {
        if (level === 2)
            return opaque(colorOf(wd.criticalColor, "#FF0000"))
        if (level === 1)
            return opaque(colorOf(wd.warningColor, "#FFC107"))
        return colorOf(wd.foregroundColor, "#FFFFFF")
    }
    function luminance(color) {
        return ColorContrast.luminance(color)
    }
    // The contrast ratio of two colours, from 1 (equal) to 21 (black on white).
    function contrastRatio(a, b) {
        return ColorContrast.ratio(a, b)
    }
    // The colour made opaque, or, where that does not reach the contrast
    // ratio against the background, the nearest shade of it toward black or
    // white (toward the one that stands out more from the background).
    function readableOn(foreground, background, ratio) {
        return ColorContrast.readableOn(foreground, background, ratio)
    }
    // The shade of the colour that reads (4.5 : 1) on a fill, as the fill is
    // drawn over the page (its transparency kept).
    function readableOnFill(color, fill) {
        return readableOn(color, Qt.tint(pageFill, fill), 4.5)
    }
    // The shade of the colour that reads on a readout's value box, as the
    // box is drawn over the frame's gradient: at both of its ends.
    function readableOnFrame(color, box) {
        return readableOn(readableOn(color, Qt.tint(Theme.accent, box), 4.5), Qt.tint(Theme.accentAlt, box), 4.5)
    }
    // The text on a readout's lit value box: the contrasting one, or the
    // other of the two where that one reads better on the box as drawn.
    function textOnFrame(box) {
        const left = Qt.tint(Theme.accent, box)
        const right = Qt.tint(Theme.accentAlt, box)
        const least = c => Math.min(contrastRatio(c, left), contrastRatio(c, right))
        const first = contrastingText(box)
        const other = first === "#FFFFFF" ? "#111111" : "#FFFFFF"
        return readableOnFrame(least(first) >= 4.5 || least(first) >= least(other) ? first : other, box)
    }
    // A numeric widget's value as its level stands.
    function numericValueColor() {
        const level = valueLevel >= 2 ? 2 : valueLevel <= 0 ? 0 : 1
        return numericValueColors.length > level ? numericValueColors[level] : valueColorAt(level)
    }
    // A numeric widget's texts on its fill as its alert level stands.
    function numericTextColor() {
        const level = alertLevel >= 2 ? 2 : alertLevel <= 0 ? 0 : 1
        return numericTextColors.length > level ? numericTextColors[level] : colorOf(wd.foregroundColor, "#FFFFFF")
    }
    function readableIndicatorText(foreground, background) {
        const lf = luminance(foreground)
        const lb = luminance(background)
        const ratio = (Math.max(lf, lb) + 0.05) / (Math.min(lf, lb) + 0.05)
        if (ratio >= 4.5)
            return foreground
        return lb > 0.179 ? "#000000" : "#FFFFFF"
    }
    function themedOn(color) {
        if (Qt.colorEqual(color, "red"))
            return Theme.error
        if (Qt.colorEqual(color, "yellow"))
            return Theme.warning
        if (Qt.colorEqual(color, "lime") || Qt.colorEqual(color, "green"))
            return Theme.success
        return color
    }
    function contrastingText(color) {
        const c = Qt.tint(color, "transparent")
        return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 0.55 ? "#111111" : "#FFFFFF"
    }
    // Fixed decimals; stored extremes are held to 0 ... 10 decimals.
    function formatted(v, digits) {
        const n = Number(v)
        if (isNaN(n))
            return "NaN"
        let d = Number(digits)
        d = isFinite(d) ? Math.max(0, Math.min(10, Math.trunc(d))) : 0
        return n.toFixed(d)
    }

    // ---- live values -----------------------------------------------------------

    Component.onCompleted: refresh()
    onLiveChannelChanged: refresh()
    onBitChannelChanged: refresh()
    onVisibleChanged: if (visible) refresh()

    Connections {
        target: root.liveChannel
        enabled: root.visible
        function onValueChanged() { root.liveValue = root.liveChannel.value }
    }
    Connections {
        target: root.bitChannel
        enabled: root.visible
        function onValueChanged() { root.bitStringValue = root.bitChannel.value }
    }
    Connections {
        target: App
        enabled: root.visible
        function onEngineOnChanged() { root.engineRunning = App.engineOn }
        function onConnectionChanged() { root.refresh() }
        function onProjectChanged() { root.refresh() }
    }

    // The widget's levels, and the readout's alert look, lit at once and
    // turning every 250 ms while its value is past a limit and for a phase
    // after it came back inside (a value crossing on every other poll
    // flashes the look in its phases, not at the poll rate). The flash
    // compares the value with the limits as it is written and runs while a
    // shown readout's is past one: a crossing runs no script binding of its
    // own, and the flashes of every readout wait on one timer. The colours
    // of each look are worked out as the settings change; a crossing or a
    // turn only has the flash pick the value box's and the value's. Only a
    // readout shows them, so on the other kinds none is worked out; a bar's
    // alert level picks its alert colour. A dial's crossing changes its
    // levels alone: it has no look or alert colour to pick.
    AlertFlash {
        id: alertFlash
        objectName: "readoutFlashTimer:" + root.wid
        value: root.liveValue
        lowCritical: root.lowCriticalAt
        lowWarning: root.lowWarningAt
        highWarning: root.highWarningAt
        highCritical: root.highCriticalAt
        flashes: root.wtype === 1 && root.visible
        engineRunning: root.wtype === 1 && root.engineRunning
        calmColor: root.wtype === 1 ? root.readoutCalmColor : "transparent"
        warningColor: root.wtype === 1 || root.wtype === 2 ? root.warningAlertColor : "transparent"
        criticalColor: root.wtype === 1 || root.wtype === 2 ? root.criticalAlertColor : "transparent"
        textAtLevel0: root.wtype === 1 ? root.readableOnFrame(root.valueColorAt(0), root.readoutCalmColor) : "transparent"
        textAtLevel1: root.wtype === 1 ? root.readableOnFrame(root.valueColorAt(1), root.readoutCalmColor) : "transparent"
        textAtLevel2: root.wtype === 1 ? root.readableOnFrame(root.valueColorAt(2), root.readoutCalmColor) : "transparent"
        textOnWarning: root.wtype === 1 ? root.textOnFrame(root.warningAlertColor) : "transparent"
        textOnCritical: root.wtype === 1 ? root.textOnFrame(root.criticalAlertColor) : "transparent"
    }

    // ---- background and click actions -------------------------------------------

    Rectangle {
        objectName: "widgetBackground:" + root.wid
        anchors.fill: parent
        radius: 3
        opacity: root.wtype === 5 ? 0.95 : 1
        color: root.wtype === 11 ? "transparent"
             : root.wtype === 5 ? root.indicatorBackground
             : root.wtype === 2 && root.record.labelPosition === "bottom" && root.alertLevel > 0 ? root.alertColor
             : root.widgetFill
        border.color: root.selected ? Theme.accent
                    : root.wtype === 11 ? "transparent" : root.colorOf(root.wd.borderColor, "#444444")
        border.width: root.selected ? 2 : root.numberOf(root.record.borderWidth, 1)

        // The software renderer repaints whatever lies under a rounded
        // rectangle wherever the widget changes. An opaque square of the same
        // colour inside the corners and the border hides the page under the
        // widget from it; it draws the pixels the background draws there.
        Rectangle {
            objectName: "widgetBackgroundCentre:" + root.wid
            anchors.fill: parent
            anchors.margins: Math.max(parent.radius, parent.border.width)
            visible: parent.opacity === 1 && parent.color.a === 1
            antialiasing: false
            color: parent.color
        }
    }

    MouseArea {
        id: actionArea
        property bool held: false
        objectName: "widgetActionArea:" + root.wid
        anchors.fill: parent
        // The plain panel behind an imported gauge cluster (kind 6) takes no input.
        enabled: !root.editMode && root.record.isClickThrough !== true && root.wtype !== 6
        acceptedButtons: Qt.AllButtons
        hoverEnabled: root.wtype === 14
        cursorShape: root.textOf(root.record.clickAction) !== "" || root.textOf(root.record.longClickAction) !== ""
                     ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: held = false
        onPressAndHold: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return
            held = true
            if (root.textOf(root.record.longClickAction) !== "")
                App.runDashAction(root.record.longClickAction)
        }
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton && !held && root.textOf(root.record.clickAction) !== "")
                App.runDashAction(root.record.clickAction)
        }
        onWheel: wheel => wheel.accepted = true
    }

    // ---- the kinds ---------------------------------------------------------------

    // One loader makes the items of the widget's kind: a loader per group
    // of kinds would be four more objects, each with its anchors, that every
    // widget holds for nothing and takes apart when the page goes.
    Loader {
        anchors.fill: parent
        sourceComponent: root.wtype === 1 || root.wtype === 4 || root.wtype === 5 || root.wtype === 14 ? readoutKinds
                       : root.wtype === 0 ? dialKind
                       : root.wtype === 2 || root.wtype === 3 || root.wtype === 12 ? barKinds
                       : root.wtype === 7 || root.wtype === 8 ? listKinds
                       : root.wtype === 9 || root.wtype === 10 || root.wtype === 11 || root.wtype === 13 ? hostedKinds
                       : null
    }
    Component {
        id: readoutKinds
        DashboardReadoutKinds { host: root; pressed: actionArea.pressed; hovered: actionArea.containsMouse }
    }
    Component {
        id: dialKind
        DashboardDialGauge { host: root; valueLevel: root.valueLevel; alertLevel: root.alertLevel }
    }
    Component {
        id: barKinds
        DashboardBarNumericText { host: root }
    }
    Component {
        id: listKinds
        DashboardListKinds { host: root }
    }
    Component {
        id: hostedKinds
        DashboardHostedKinds { host: root }
    }
    // The audio alert lies above every other content and takes no presses.
    Loader {
        anchors.fill: parent
        z: 1
        active: root.wtype === 11 && root.record.audioAlertEnabled === true && root.textOf(root.record.audioAlertPath) !== ""
        sourceComponent: Component {
            WidgetAudioAlert {
                widgetId: root.wid
                source: App.dashboard.assetUrl(root.textOf(root.record.audioAlertPath))
                repeatAlert: root.record.audioAlertRepeat === true
                intervalSeconds: root.numberOf(root.record.audioAlertRepeatIntervalSeconds, 5)
                condition: root.liveReady && root.visible && !root.editMode && App.hasProject && root.channelText !== ""
                           && isFinite(root.liveValue)
                           && (root.record.audioAlertAboveThreshold !== false
                               ? root.liveValue >= root.numberOf(root.record.audioAlertThreshold, 0)
                               : root.liveValue < root.numberOf(root.record.audioAlertThreshold, 0))
            }
        }
    }

    // A picture it cannot show is named over the widget, not left an empty frame.
    // Only the kinds that show pictures hold the banner: a page of a
    // thousand readouts makes none.
    Loader {
        z: 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: root.wtype === 0 || root.wtype === 3 || root.wtype === 11
        // Hidden while it has nothing to say, so that the page draws no node of it.
        visible: root.pictureProblem !== ""
        sourceComponent: Rectangle {
            id: problemBox
            objectName: "widgetPictureProblem:" + root.wid
            visible: root.pictureProblem !== ""
            height: visible ? Math.min(root.height, problemText.height + 4) : 0
            color: Qt.rgba(0, 0, 0, 0.6)
            clip: true

            // Wrapped at the widget's width, as many lines as the widget holds;
            // the last one it holds ends in an ellipsis when more is left.
            Text {
                id: problemText
                objectName: "widgetPictureProblemText:" + root.wid
                x: 2
                y: 2
                width: Math.max(0, parent.width - 4)
                maximumLineCount: Math.max(1, Math.floor((root.height - 4) / problemLine.lineSpacing))
                text: root.pictureProblem
                textFormat: Text.PlainText
                color: "#FFC107"
                font.pixelSize: root.textPx(Math.max(8, Math.min(14, root.height / 8)))
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }

            FontMetrics {
                id: problemLine
                font: problemText.font
            }

            // A widget too small for the whole sentence gives it on hover, in
            // the page's one whole-text tip.
            HoverHandler { id: problemHover }
            readonly property string wholeTextTip: root.pictureProblem
            readonly property bool wholeTextShown: problemHover.hovered && problemText.truncated
            onWholeTextShownChanged: WholeTextTip.follow(problemBox, wholeTextShown)
        }
    }

    // ---- edit mode -----------------------------------------------------------------

    MouseArea {
        objectName: "widgetContextArea:" + root.wid
        anchors.fill: parent
        z: 2
        acceptedButtons: Qt.RightButton
        enabled: !root.editMode && root.record.isClickThrough !== true && root.wtype !== 6 && root.wtype !== 9
                 && root.wtype !== 10
        onClicked: mouse => root.contextMenuRequested(Qt.point(mouse.x, mouse.y))
    }

    // Moves the widget where the page leaves that to it, made only in edit
    // mode: the page's own widgets hold none.
    Loader {
        anchors.fill: parent
        z: 2
        active: root.editMode && !root.externalMoveHandling
        visible: active
        sourceComponent: MouseArea {
            id: editArea
            property real pressX: 0
            property real pressY: 0
            property bool dragging: false
            objectName: "widgetEditArea:" + root.wid
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: root.record.isLocked === true ? Qt.ArrowCursor : Qt.SizeAllCursor
            onPressed: mouse => {
                root.selectRequested()
                if (mouse.button === Qt.LeftButton && root.record.isLocked !== true) {
                    pressX = mouse.x
                    pressY = mouse.y
                    dragging = true
                }
            }
            onPositionChanged: mouse => {
                if (!dragging)
                    return
                root.x += mouse.x - pressX
                root.y += mouse.y - pressY
            }
            onReleased: mouse => {
                if (mouse.button === Qt.RightButton) {
                    root.contextMenuRequested(Qt.point(mouse.x, mouse.y))
                    return
                }
                if (!dragging)
                    return
                dragging = false
                const refX = Math.max(0, Math.floor(root.x / root.scaleX / root.snapGrid + 0.5) * root.snapGrid)
                const refY = Math.max(0, Math.floor(root.y / root.scaleY / root.snapGrid + 0.5) * root.snapGrid)
                // The owner stores the place; the model row then updates
                // widgetData, so the item keeps following later edits.
                root.moved(refX, refY)
                root.x = Qt.binding(() => (root.numberOf(root.record.x, 0) + root.movePreviewX) * root.scaleX)
                root.y = Qt.binding(() => (root.numberOf(root.record.y, 0) + root.movePreviewY) * root.scaleY)
            }
        }
    }

    // Made only in edit mode: a page of a thousand readouts holds none.
    Loader {
        z: 3
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: root.editMode && root.record.isLocked !== true
        visible: active
        sourceComponent: Rectangle {
            objectName: "widgetResizeHandle:" + root.wid
            width: 12
            height: 12
            color: Theme.accent
            opacity: 0.8

            MouseArea {
                property real startW: 0
                property real startH: 0
                property real pressGlobalX: 0
                property real pressGlobalY: 0
                anchors.fill: parent
                cursorShape: Qt.SizeFDiagCursor
                onPressed: mouse => {
                    startW = root.width
                    startH = root.height
                    const p = mapToItem(root.parent, mouse.x, mouse.y)
                    pressGlobalX = p.x
                    pressGlobalY = p.y
                }
                onPositionChanged: mouse => {
                    const p = mapToItem(root.parent, mouse.x, mouse.y)
                    root.width = Math.max(20, startW + p.x - pressGlobalX)
                    root.height = Math.max(20, startH + p.y - pressGlobalY)
                }
                onReleased: {
                    const refW = Math.max(20, Math.floor(root.width / root.scaleX / root.snapGrid + 0.5) * root.snapGrid)
                    const refH = Math.max(20, Math.floor(root.height / root.scaleY / root.snapGrid + 0.5) * root.snapGrid)
                    // As for a move: the owner stores the size, widgetData stays
                    // bound to the model row.
                    root.resized(refW, refH)
                    root.width = Qt.binding(() => root.numberOf(root.record.width, 0) * root.scaleX)
                    root.height = Qt.binding(() => root.numberOf(root.record.height, 0) * root.scaleY)
                }
            }
        }
    }

    // A padlock, drawn: its shackle over its body. Made only while it is
    // shown: a page of a thousand readouts holds none.
    Loader {
        objectName: "widgetLockBadge:" + root.wid
        z: 3
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 2
        active: root.editMode && root.record.isLocked === true
        visible: active
        sourceComponent: Item {
            width: 9
            height: 11
            Rectangle {
                x: 1.5
                width: 6
                height: 8
                radius: 3
                color: "transparent"
                border.width: 1.5
                border.color: Theme.accent
            }
            Rectangle {
                y: 4.5
                width: 9
                height: 6.5
                radius: 1
                color: Theme.accent
            }
        }
    }
}
