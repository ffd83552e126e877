import QtQuick
import QtQuick.Shapes
import Velmora.App

// The dial gauge (kind 0): a face image if one is set, a static layer of
// face, critical face, track, zones, ticks and labels, the value sweep as a
// stroked arc, the needle (drawn or an image) and the value and title texts.
// Only the static layer is painted, and only when the settings or the
// critical state change; the sweep and the needles follow the value as scene
// items.
Item {
    id: gauge

    required property Item host
    // The host's levels of its value (valueLevel, alertLevel), handed in
    // typed: a value crossing a limit is then looked at without a lookup
    // through the untyped host.
    property int valueLevel: 0
    property int alertLevel: 0
    readonly property var rec: host.record
    readonly property var wd: host.wd
    readonly property real gaugeRadius: Math.max(0, Math.min(width, height) / 2 - 8)
    readonly property real rangeMin: host.valueMin
    readonly property real range: host.valueSpan
    // Stored extremes are held to what can be drawn.
    readonly property int majors: Math.max(1, Math.min(100, Math.trunc(host.numberOf(rec.gaugeMajorTicks, 5))))
    readonly property int minors: Math.max(0, Math.min(20, Math.trunc(host.numberOf(rec.gaugeMinorTicks, 2))))
    readonly property int orientation: Math.max(0, Math.min(3, Math.trunc(host.numberOf(rec.gaugeNeedleOrientation, 0))))
    readonly property string sweepText: host.textOf(rec.gaugeSweepColor)
    readonly property color sweepColor: sweepText !== "" ? host.colorOf(sweepText, Theme.accent) : Theme.accent
    readonly property bool sweepShown: sweepText === "" || sweepColor.a > 0
    readonly property bool flashes: rec.gaugeFlashOnCritical !== false && host.engineRunning
    // The critical face lights as soon as the value is critical, and stays
    // lit until the value has been out of the critical zone for a phase of
    // the alert flash (250 ms): a value that crosses its limit on every
    // other poll keeps the face steadily lit instead of blinking it at the
    // poll rate. It goes out at once when the engine stops or the critical
    // face is switched off. A crossing only sets the hold's flag: the holds
    // of every dial wait on one timer.
    CriticalHold {
        id: faceHold
        critical: gauge.flashes && gauge.alertLevel === 2
        holds: gauge.flashes
    }
    readonly property bool criticalFaceShown: faceHold.shown
    // What the needle and the value are drawn over: the critical face while
    // it is lit, else the face. In alarm the value keeps a contrast of 4.5:1
    // and the needle one of 3:1 against it, so neither vanishes into the
    // alarm colour. The colours of both states are worked out as the
    // settings change, so that a turn of the face only picks between them.
    readonly property color calmFaceColor: host.opaque(host.colorOf(wd.gaugeFaceColor, "#3A3A3A"))
    readonly property color litFaceColor: host.opaque(host.colorOf(wd.criticalColor, "#FF0000"))
    readonly property color ownNeedleColor: host.colorOf(wd.gaugeNeedleColor, "#FF0000")
    readonly property color litNeedleColor: host.readableOn(ownNeedleColor, litFaceColor, 3)
    readonly property color needleColor: criticalFaceShown ? litNeedleColor : ownNeedleColor
    readonly property color litTitleColor: host.readableOn(Theme.textSecondary, litFaceColor, 4.5)
    readonly property color calmTitleColor: host.readableOn(Theme.textSecondary, calmFaceColor, 4.5)

    anchors.fill: parent

    // Counts the changes that the face's looks read from outside their own
    // bindings: the looks are worked out again on each.
    property int repaints: 0
    function repaintAll() {
        ++repaints
    }
    function angleAt(t) {
        return (host.sweepStart + (host.sweepEnd - host.sweepStart) * t + 90) * Math.PI / 180
    }
    function roundHalfUp(v) {
        const r = Math.floor(v + 0.5)
        return r === 0 ? 0 : r
    }

    onWidthChanged: repaintAll()
    onHeightChanged: repaintAll()
    // A live value turns the faces of every dial on its channel at once: the
    // first time, each makes its lit look.
    onCriticalFaceShownChanged: gaugeCanvas.wantLit()
    Connections {
        target: gauge.host
        function onWdChanged() { gauge.repaintAll() }
        function onWidgetDataChanged() { gauge.repaintAll() }
        // The range and zones follow the units the widget shows.
        function onValueMinChanged() { gauge.repaintAll() }
        function onValueSpanChanged() { gauge.repaintAll() }
        function onLowWarningAtChanged() { gauge.repaintAll() }
        function onHighWarningAtChanged() { gauge.repaintAll() }
        function onLowCriticalAtChanged() { gauge.repaintAll() }
        function onHighCriticalAtChanged() { gauge.repaintAll() }
    }

    DashboardPicture {
        id: faceImage
        objectName: "gaugeBackground:" + gauge.host.wid
        visible: status === Image.Ready
        path: gauge.host.textOf(gauge.rec.gaugeBackgroundImagePath)
        width: 2 * gauge.gaugeRadius * gauge.host.numberOf(gauge.rec.gaugeBackgroundScaleX, 100) / 100
        height: 2 * gauge.gaugeRadius * gauge.host.numberOf(gauge.rec.gaugeBackgroundScaleY, 100) / 100
        x: (gauge.width - width) / 2 + gauge.gaugeRadius * gauge.host.numberOf(gauge.rec.gaugeBackgroundOffsetX, 0) / 100
        y: (gauge.height - height) / 2 + gauge.gaugeRadius * gauge.host.numberOf(gauge.rec.gaugeBackgroundOffsetY, 0) / 100
        fillMode: Image.Stretch
        onStatusChanged: gauge.repaintAll()
    }
    // The face, unless an image stands in for it, the critical face while it
    // is lit, and the scale: one picture, so that a live tick blends one
    // layer under the sweep, the needle and the value, not three. Along the
    // longer side of a wide or tall gauge it covers only the reach of the
    // ring's stroke: nothing is painted beyond it. The shorter side, the
    // centre and the pixel grid stay as the gauge's own. Each of the two
    // looks, calm and lit, is painted once (GaugeFaces) and shared by every
    // dial that looks the same; a value crossing the critical limit switches
    // the look shown, and paints nothing. The lit look is made the first time
    // the face lights, a few dials a frame where it is not painted yet.
    Item {
        id: gaugeCanvas
        readonly property real ring: Math.max(0, Math.min(gauge.width, gauge.height) / 2 - 8)
        readonly property real reach: ring + Math.max(1, 0.045 * ring) + 2
        readonly property real trimX: Math.max(0, Math.min(Math.floor((gauge.width - gauge.height) / 2),
                                                           Math.floor(gauge.width / 2 - reach)))
        readonly property real trimY: Math.max(0, Math.min(Math.floor((gauge.height - gauge.width) / 2),
                                                           Math.floor(gauge.height / 2 - reach)))
        readonly property real radius: Math.min(width, height) / 2 - 8
        // What the canvas shows, for the tests.
        readonly property bool showsLit: gauge.criticalFaceShown && litLook.status === Image.Ready
        readonly property bool faceDrawn: radius > 0 && faceImage.status !== Image.Ready
                                          && (showsLit ? litLook : calmLook).status === Image.Ready
        readonly property bool criticalFaceDrawn: radius > 0 && showsLit
        readonly property color faceDrawnColor: gauge.host.colorOf(gauge.wd.gaugeFaceColor, "#3A3A3A")
        // True once the face has lit: the lit look is worked out from then
        // on.
        property bool litWanted: false
        // True once the lit look is shown when lit; it is kept from then on.
        property bool litMade: false
        // Emitted when the picture shown changes.
        signal painted()
        objectName: "gaugeCanvas:" + gauge.host.wid
        x: trimX
        y: trimY
        width: gauge.width - 2 * trimX
        height: gauge.height - 2 * trimY

        // The look of the face, calm or lit: what GaugeFaces paints.
        function look(lit) {
            const r = radius
            const host = gauge.host
            const wd = gauge.wd
            const rec = gauge.rec
            const tint = c => Qt.tint(c, "transparent")
            const arc = tint(host.colorOf(wd.gaugeArcColor, "#444444"))
            const litFace = lit && r > 0
            // The face of the look, not of the state shown: a turn works out
            // neither look again.
            const faceColor = litFace ? gauge.litFaceColor : gauge.calmFaceColor
            const description = {
                w: width, h: height, dpr: Screen.devicePixelRatio,
                face: r > 0 && faceImage.status !== Image.Ready ? tint(faceDrawnColor) : "",
                border: arc,
                lit: litFace ? faceColor : "",
                arc: arc,
                start: gauge.angleAt(0), end: gauge.angleAt(1),
                ccw: host.sweepEnd < host.sweepStart,
                zones: [], ticks: rec.gaugeShowTicks !== false, labels: []
            }
            if (!(r > 0))
                return description
            // On the lit face a zone in the face's own colour is edged on
            // both sides in a shade that stands out from the face, so the
            // band stays in sight.
            const zone = (low, high, color) => {
                if (!(gauge.range > 0) || !isFinite(low) || !isFinite(high))
                    return
                const a = host.gaugeFraction(low)
                const b = host.gaugeFraction(high)
                if (!(b > a))
                    return
                const edged = litFace && host.contrastRatio(host.opaque(color), faceColor) < 3
                description.zones.push([gauge.angleAt(a), gauge.angleAt(b), tint(color),
                                        edged ? host.readableOn(color, faceColor, 3) : ""])
            }
            const warning = host.colorOf(wd.warningColor, "#FFC107")
            const critical = host.colorOf(wd.criticalColor, "#FF0000")
            // The zones in the units shown, as the range is.
            const low = host.limitOf(rec.min)
            const high = host.limitOf(rec.max)
            zone(low, host.lowWarningAt, warning)
            zone(host.highWarningAt, high, warning)
            zone(low, host.lowCriticalAt, critical)
            zone(host.highCriticalAt, high, critical)
            if (!description.ticks)
                return description
            // The ticks and their labels keep 4.5:1 on the lit face.
            const ownTickColor = host.colorOf(wd.gaugeTickColor, "#FFFFFF")
            description.tick = litFace ? host.readableOn(ownTickColor, faceColor, 4.5) : tint(ownTickColor)
            description.majors = gauge.majors
            description.minors = gauge.minors
            if (gauge.range > 0 && r > 40) {
                for (let i = 0; i <= gauge.majors; ++i)
                    description.labels.push(String(gauge.roundHalfUp(gauge.rangeMin + gauge.range * i / gauge.majors)))
            }
            return description
        }
        // What the settings, the theme, the units and the pictures make of
        // the two looks; the live value reads none of it.
        readonly property var calmDescription: {
            gauge.repaints
            return look(false)
        }
        // The source of the lit look, worked out only from the first time
        // the face lights: a page of dials that never reach their critical
        // limit builds no lit look at all, nor the garbage of one per dial.
        // It follows from the calm look and the alarm face's colour alone:
        // of dials that look the same, the first to light works it out and
        // the others take it from GaugeFaces.
        readonly property string litSource: {
            gauge.repaints
            if (!litWanted)
                return ""
            const calm = calmLook.source.toString()
            const known = GaugeFaces.litSourceOf(calm, gauge.litFaceColor)
            if (known !== "")
                return known
            const made = GaugeFaces.source(look(true))
            GaugeFaces.keepLitSource(calm, gauge.litFaceColor, made)
            return made
        }
        // Makes the lit look now: RepaintPacer calls it in its turn. False
        // where the look was painted already, for another dial of the same.
        function requestPaint() {
            litWanted = true
            const fresh = !litMade && !GaugeFaces.painted(litSource)
            litMade = true
            return fresh
        }
        function wantLit() {
            if (litMade || !gauge.criticalFaceShown)
                return
            litWanted = true
            if (GaugeFaces.painted(litSource))
                litMade = true
            else
                RepaintPacer.request(gaugeCanvas)
        }

        Image {
            id: calmLook
            anchors.fill: parent
            visible: !gaugeCanvas.showsLit
            cache: true
            source: GaugeFaces.source(gaugeCanvas.calmDescription)
            onStatusChanged: if (status === Image.Ready && visible) gaugeCanvas.painted()
            onSourceChanged: if (status === Image.Ready && visible) gaugeCanvas.painted()
        }
        Image {
            id: litLook
            anchors.fill: parent
            visible: gaugeCanvas.showsLit
            cache: true
            source: gaugeCanvas.litMade ? gaugeCanvas.litSource : ""
            onStatusChanged: if (status === Image.Ready && gauge.criticalFaceShown) gaugeCanvas.painted()
            onSourceChanged: if (status === Image.Ready && gauge.criticalFaceShown) gaugeCanvas.painted()
        }
    }

    // The value sweep is a stroked path, not a painted image: a live tick
    // moves the end of the arc instead of running a script that paints a
    // whole image per gauge and then copying that image into the frame.
    Shape {
        id: gaugeLive
        readonly property real displayed: gauge.sweepShown ? gauge.host.smoothValue : 0
        readonly property real ringRadius: Math.min(width, height) / 2 - 8
        readonly property real fraction: gauge.host.gaugeFraction(displayed)
        objectName: "gaugeLive:" + gauge.host.wid
        anchors.fill: parent
        antialiasing: true
        visible: ringRadius > 0 && fraction > 0

        ShapePath {
            strokeColor: gauge.sweepColor
            strokeWidth: Math.max(2, 0.09 * gaugeLive.ringRadius)
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: gaugeLive.width / 2
                centerY: gaugeLive.height / 2
                radiusX: Math.max(0, gaugeLive.ringRadius)
                radiusY: Math.max(0, gaugeLive.ringRadius)
                startAngle: gauge.host.sweepStart + 90
                // As an arc drawn on a canvas: one turn at most.
                sweepAngle: Math.max(-360, Math.min(360, (gauge.host.sweepEnd - gauge.host.sweepStart) * gaugeLive.fraction))
            }
        }
    }

    Item {
        id: nativeNeedle
        readonly property real rn: Math.max(0, Math.min(gauge.width, gauge.height) / 2 - 8)
        objectName: "gaugeNativeNeedle:" + gauge.host.wid
        visible: needleImage.status !== Image.Ready
        x: gauge.width / 2
        y: gauge.height / 2
        width: 1
        height: 1
        rotation: visible ? gauge.host.needleAngle : 0
        transformOrigin: Item.TopLeft

        // Shaft and hub as one filled path in the needle's colour: a rotated
        // rounded rectangle would be painted into a fresh image on every
        // frame and then resampled into place. The shaft's corners are
        // rounded as a rectangle's are, by half its thickness but by no more
        // than half its length.
        Shape {
            id: needleShape
            readonly property real thickness: Math.max(1.5, 0.035 * nativeNeedle.rn)
            readonly property real hubRadius: Math.max(4, 0.14 * nativeNeedle.rn) / 2
            readonly property real back: 0.12 * nativeNeedle.rn
            readonly property real front: 0.78 * nativeNeedle.rn
            x: -Math.max(back, hubRadius) - 1
            y: -Math.max(thickness / 2, hubRadius) - 1
            width: Math.max(back, hubRadius) + Math.max(front, hubRadius) + 2
            height: 2 * Math.max(thickness / 2, hubRadius) + 2
            antialiasing: true

            ShapePath {
                id: needlePath
                // The shaft's edges, in the shape's own coordinates.
                readonly property real left: -needleShape.x - needleShape.back
                readonly property real right: -needleShape.x + needleShape.front
                readonly property real top: -needleShape.y - needleShape.thickness / 2
                readonly property real bottom: -needleShape.y + needleShape.thickness / 2
                readonly property real corner: Math.min(needleShape.thickness, right - left) / 2
                fillColor: gauge.needleColor
                fillRule: ShapePath.WindingFill
                strokeWidth: -1
                startX: left + corner
                startY: top

                PathLine { x: needlePath.right - needlePath.corner; y: needlePath.top }
                PathArc { x: needlePath.right; y: needlePath.top + needlePath.corner; radiusX: needlePath.corner; radiusY: needlePath.corner }
                PathLine { x: needlePath.right; y: needlePath.bottom - needlePath.corner }
                PathArc { x: needlePath.right - needlePath.corner; y: needlePath.bottom; radiusX: needlePath.corner; radiusY: needlePath.corner }
                PathLine { x: needlePath.left + needlePath.corner; y: needlePath.bottom }
                PathArc { x: needlePath.left; y: needlePath.bottom - needlePath.corner; radiusX: needlePath.corner; radiusY: needlePath.corner }
                PathLine { x: needlePath.left; y: needlePath.top + needlePath.corner }
                PathArc { x: needlePath.left + needlePath.corner; y: needlePath.top; radiusX: needlePath.corner; radiusY: needlePath.corner }
                // The hub, turning the same way as the shaft's outline so that
                // the two add up.
                PathAngleArc {
                    centerX: -needleShape.x
                    centerY: -needleShape.y
                    radiusX: needleShape.hubRadius
                    radiusY: needleShape.hubRadius
                    startAngle: 0
                    sweepAngle: 360
                    moveToStart: true
                }
            }
        }
    }

    DashboardPicture {
        id: needleImage
        readonly property real pivotX: width * (0.5 + gauge.host.numberOf(gauge.rec.gaugeNeedlePivotOffsetX, 0) / 100)
        readonly property real pivotY: height * (0.5 + gauge.host.numberOf(gauge.rec.gaugeNeedlePivotOffsetY, 0) / 100)
        readonly property real turn: [90, 0, -90, 180][gauge.orientation]
        objectName: "gaugeNeedle:" + gauge.host.wid
        visible: status === Image.Ready
        path: gauge.host.textOf(gauge.rec.gaugeNeedleImagePath)
        width: 1.8 * gauge.gaugeRadius * gauge.host.numberOf(gauge.rec.gaugeNeedleScaleX, 100) / 100
        height: 1.8 * gauge.gaugeRadius * gauge.host.numberOf(gauge.rec.gaugeNeedleScaleY, 100) / 100
        x: gauge.width / 2 - pivotX
        y: gauge.height / 2 - pivotY
        fillMode: Image.Stretch
        onStatusChanged: gauge.repaintAll()
        transform: Rotation {
            objectName: "gaugeNeedleRotation:" + gauge.host.wid
            origin.x: needleImage.pivotX
            origin.y: needleImage.pivotY
            angle: gauge.host.sweepStart
                   + (needleImage.visible ? gauge.host.gaugeFraction(gauge.host.smoothValue) : 0)
                   * (gauge.host.sweepEnd - gauge.host.sweepStart) + 90 + needleImage.turn
        }
    }

    // The tick labels below the centre, as x, y and half width of each in
    // turn, with their pixel size: worked out, and the labels measured, only
    // as the size, the range, the ticks or the labels' font change. The value
    // and the title look up their places against them whenever their texts
    // change width, as a live value does at every refresh where its digits
    // grow or shrink.
    readonly property var labelsBelow: {
        const r = Math.min(width, height) / 2 - 8
        const found = []
        if (rec.gaugeShowTicks === false || !(range > 0) || r <= 40)
            return found
        labelMetrics.font // measured again in a new font
        const w = Math.max(2, 0.09 * r)
        const labelRadius = r - w / 2 - 0.14 * r - 0.12 * r
        for (let i = 0; i <= majors; ++i) {
            const t = i / majors
            const a = angleAt(t)
            const x = width / 2 + labelRadius * Math.cos(a)
            const y = height / 2 + labelRadius * Math.sin(a)
            if (y <= height / 2)
                continue
            found.push(x, y, labelMetrics.advanceWidth(String(roundHalfUp(rangeMin + range * t))) / 2)
        }
        return found
    }
    readonly property int labelSize: Math.trunc(Math.max(7, 0.11 * (Math.min(width, height) / 2 - 8)))

    // The top of the highest tick label below the centre that a text of the
    // given half width, centred, would run into; Infinity when none would.
    function labelTopUnder(halfWidth) {
        const labels = labelsBelow
        const size = labelSize
        let top = Infinity
        for (let i = 0; i + 2 < labels.length; i += 3) {
            const x = labels[i]
            const half = labels[i + 2]
            if (x + half < width / 2 - halfWidth || x - half > width / 2 + halfWidth)
                continue
            top = Math.min(top, labels[i + 1] - size / 2 - 1)
        }
        return top
    }

    // How far a centred text of the given half width, spanning top to
    // bottom, must move down to pass below the tick labels beside it; 0 when
    // it touches none.
    function dropBelowLabels(halfWidth, top, bottom) {
        const labels = labelsBelow
        const size = labelSize
        let drop = 0
        for (let i = 0; i + 2 < labels.length; i += 3) {
            const x = labels[i]
            const y = labels[i + 1]
            const half = labels[i + 2]
            if (x + half < width / 2 - halfWidth || x - half > width / 2 + halfWidth)
                continue
            if (y + size / 2 + 1 <= top || y - size / 2 - 1 >= bottom)
                continue
            drop = Math.max(drop, y + size / 2 + 1 - top)
        }
        return drop
    }

    FontMetrics {
        id: labelMetrics
        font.family: "sans-serif"
        font.pixelSize: Math.trunc(Math.max(7, 0.11 * (Math.min(gauge.width, gauge.height) / 2 - 8)))
    }

    Column {
        id: texts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 0.08 * gauge.height
        spacing: 0

        Text {
            textFormat: Text.PlainText
            id: valueText
            // The value rises above the lowest tick labels rather than
            // covering them.
            readonly property real limit: gauge.labelTopUnder(implicitWidth / 2 + 2)
            objectName: "gaugeValue:" + gauge.host.wid
            transform: Translate { y: Math.min(0, valueText.limit - (texts.y + valueText.y + valueText.height)) }
            visible: gauge.rec.gaugeShowValue !== false
            anchors.horizontalCenter: parent.horizontalCenter
            text: gauge.host.formatted(gauge.host.liveValue, gauge.rec.decimalPlaces)
            // The value's own colour at each level, readable on either face,
            // is worked out as the settings change: a value that crosses a
            // limit or turns the face only picks one.
            readonly property color calmAt0: gauge.host.readableOn(gauge.host.valueColorAt(0), gauge.calmFaceColor, 4.5)
            readonly property color calmAt1: gauge.host.readableOn(gauge.host.valueColorAt(1), gauge.calmFaceColor, 4.5)
            readonly property color calmAt2: gauge.host.readableOn(gauge.host.valueColorAt(2), gauge.calmFaceColor, 4.5)
            readonly property color litAt0: gauge.host.readableOn(gauge.host.valueColorAt(0), gauge.litFaceColor, 4.5)
            readonly property color litAt1: gauge.host.readableOn(gauge.host.valueColorAt(1), gauge.litFaceColor, 4.5)
            readonly property color litAt2: gauge.host.readableOn(gauge.host.valueColorAt(2), gauge.litFaceColor, 4.5)
            color: gauge.valueLevel === 2 ? (gauge.criticalFaceShown ? litAt2 : calmAt2)
                 : gauge.valueLevel === 1 ? (gauge.criticalFaceShown ? litAt1 : calmAt1)
                 : gauge.criticalFaceShown ? litAt0 : calmAt0
            font.bold: true
            font.family: gauge.host.monoFamily
            font.pixelSize: Math.trunc(Math.max(9, 0.14 * gauge.height))
        }
        Text {
            textFormat: Text.PlainText
            id: gaugeTitle
            readonly property string units: gauge.host.unitsText
            readonly property string full: gauge.host.resolve(gauge.rec.title) + (units !== "" ? " (" + units + ")" : "")
            readonly property int baseSize: gauge.host.textPx(Math.max(7, 0.08 * gauge.height))
            // The room between the ends of the ring, less its width, or
            // between the inner ends of its end ticks where ticks are drawn:
            // on a wide, low gauge the face, not the widget, bounds the title.
            readonly property real room: Math.max(1, gauge.rec.gaugeShowTicks === false
                                                     ? gauge.gaugeRadius - Math.max(2, 0.09 * gauge.gaugeRadius)
                                                     : gauge.gaugeRadius - Math.max(2, 0.09 * gauge.gaugeRadius) / 2
                                                       - 0.14 * gauge.gaugeRadius - 2)
            readonly property int splitAt: full.length > 13 && measure.advanceWidth > room
                                           ? full.indexOf(" ", Math.floor(full.length / 3)) : -1
            readonly property string first: splitAt >= 0 ? full.substring(0, splitAt) : full
            readonly property string second: splitAt >= 0 ? full.substring(splitAt + 1) : ""
            readonly property real widest: Math.max(firstMeasure.advanceWidth, secondMeasure.advanceWidth)
            // The title passes below tick labels it would touch, as far as
            // the widget leaves room.
            readonly property real drop: {
                const top = texts.y + y
                const needed = gauge.dropBelowLabels(contentWidth / 2 + 2, top, top + height)
                return Math.max(0, Math.min(needed, gauge.height - 1 - (top + height)))
            }
            // The size its room gives it; the page's dials of one size then
            // read their titles at one size (PageTextSizes).
            readonly property int ownSize: Math.trunc(widest > room ? Math.max(gauge.host.leastPx(7), baseSize * room / widest) : baseSize)
            readonly property string sizeRole: "dial title"
            readonly property int sizeAt100: baseSize
            readonly property int leastSize: gauge.host.leastPx(7)
            objectName: "gaugeTitle:" + gauge.host.wid
            transform: Translate { y: gaugeTitle.drop }
            visible: gauge.rec.gaugeShowTitle !== false
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.1
            text: second !== "" ? first + "\n" + second : first
            // Readable on the face as drawn: a page of its own colour keeps
            // its dark face in the light theme too.
            color: gauge.criticalFaceShown ? gauge.litTitleColor : gauge.calmTitleColor
            font.pixelSize: gauge.host.pageTextPx > 0 ? Math.min(ownSize, gauge.host.pageTextPx) : ownSize
            onOwnSizeChanged: gauge.host.lookAtPageText()
            onTextChanged: gauge.host.lookAtPageText()
            onVisibleChanged: gauge.host.lookAtPageText()
            Component.onCompleted: {
                gauge.host.pageText = gaugeTitle
                gauge.host.lookAtPageText()
            }
            Component.onDestruction: if (gauge.host.pageText === gaugeTitle) gauge.host.pageText = null

            TextMetrics { id: measure; text: gaugeTitle.full; font.pixelSize: gaugeTitle.baseSize }
            TextMetrics { id: firstMeasure; text: gaugeTitle.first; font.pixelSize: gaugeTitle.baseSize }
            TextMetrics { id: secondMeasure; text: gaugeTitle.second; font.pixelSize: gaugeTitle.baseSize }
        }
    }
}
