import QtQuick
import QtQuick.Controls
import Velmora.App

// The channel list (kind 7) and the scalar list (kind 8): a title bar over
// rows that share the remaining height; a double-click on a scalar row opens
// the row editor, which writes the tune field through the application.
Item {
    id: kinds

    required property Item host
    readonly property var rec: host.record
    readonly property var rows: host.wtype === 7 ? (Array.isArray(rec.channelListItems) ? rec.channelListItems : [])
                                                 : (Array.isArray(rec.scalarListItems) ? rec.scalarListItems : [])
    // The title bar over rows that share the rest of the height; their
    // texts grow with the interface size as far as the bar and the rows hold.
    readonly property real titleHeight: Math.max(16, 0.11 * height)
    readonly property real titleBoxFont: Math.trunc(Math.max(8, 0.6 * titleHeight))
    // A title reads no smaller than the interface's small text where its
    // bar holds that.
    readonly property real titleRoom: host.pxForLine(titleHeight - 2)
    readonly property int titleFont: Math.max(host.textPx(titleBoxFont, titleRoom), host.pxInRoom(Theme.fontSmall, titleRoom))
    // A row is never lower than a line of the interface's small text needs
    // (its text takes half the row): a list of more rows than its box
    // holds so scrolls instead of drawing its values ever smaller.
    readonly property real leastRowHeight: 2 * 11
    readonly property real rowHeight: rows.length > 0 ? Math.max(leastRowHeight, (height - titleHeight) / rows.length) : 0
    readonly property real rowBoxFont: Math.trunc(Math.max(7, 0.5 * rowHeight))
    readonly property int rowFont: host.textPx(rowBoxFont, host.pxForLine(rowHeight))
    readonly property color baseColor: host.colorOf(host.wd.backgroundColor, "#2A2A2A")
    readonly property color valueColor: host.colorOf(host.wd.foregroundColor, "#FFFFFF")

    // The size a text of the role reads at: its own, or the page's lists'
    // one size for the role where that is smaller.
    function sharedPx(role, own) {
        const shared = host.listTextPx ? host.listTextPx[role] : 0
        return shared > 0 ? Math.min(own, shared) : own
    }
    // The least size each role's texts read at here, for the page's lists;
    // each text laid out at its own size first (a text lays itself out
    // again as late as the next frame, and what it took is read here).
    function ownSizes() {
        let name = Infinity, value = Infinity
        titleText.forceLayout()
        for (let i = 0; i < rowRepeater.count; ++i) {
            const row = rowRepeater.itemAt(i)
            if (!row)
                continue
            row.nameLabel.forceLayout()
            row.valueLabel.forceLayout()
            if (row.nameLabel.text !== "")
                name = Math.min(name, row.nameLabel.fontInfo.pixelSize)
            if (row.valueLabel.text !== "")
                value = Math.min(value, row.valueLabel.fontInfo.pixelSize)
        }
        return { title: titleText.text !== "" ? titleText.fontInfo.pixelSize : Infinity, name: name, value: value }
    }
    // The page's lists look at this one's sizes again.
    function roomChanged() {
        if (host.listSizes)
            host.listSizes.schedule()
    }

    anchors.fill: parent
    clip: true
    onWidthChanged: roomChanged()
    onHeightChanged: roomChanged()
    Component.onCompleted: {
        host.listTexts = kinds
        roomChanged()
    }
    Component.onDestruction: if (host.listTexts === kinds) host.listTexts = null

    Column {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            width: parent.width
            height: kinds.titleHeight
            color: Qt.darker(kinds.baseColor, 1.25)

            WidgetText {
                id: titleText
                host: kinds.host
                objectName: "widgetListTitle:" + kinds.host.wid
                x: 6
                width: Math.max(0, Math.min(implicitWidth, parent.width - 12))
                anchors.verticalCenter: parent.verticalCenter
                text: kinds.host.resolve(kinds.rec.title)
                font.bold: true
                color: Theme.accent
                boxPixelSize: kinds.titleBoxFont
                roomPixelSize: kinds.titleFont
                readonly property int baseSize: kinds.titleFont
                font.pixelSize: kinds.sharedPx("title", baseSize)
                keepsItsSize: kinds.host.listTextPx !== null
                onTextChanged: kinds.roomChanged()
            }
        }

        Flickable {
            id: rowScroll

            objectName: "widgetListRows:" + kinds.host.wid
            width: parent.width
            height: Math.max(0, kinds.height - kinds.titleHeight)
            contentWidth: width
            contentHeight: kinds.rowHeight * kinds.rows.length
            interactive: contentHeight > height + 0.5 && !kinds.host.editMode
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: rowScroll.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            width: rowScroll.width

        Repeater {
            id: rowRepeater
            model: kinds.rows

            Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool channelKind: kinds.host.wtype === 7
                readonly property string lookupId: kinds.host.textOf(modelData.tableOrCurveId)
                readonly property string channelName: kinds.host.textOf(modelData.channelName)
                readonly property var directChannel: channelKind && lookupId === "" && App.isPlainChannel(channelName)
                                                     ? App.liveChannel(channelName.trim()) : null
                readonly property var rowValue: {
                    if (!channelKind)
                        return undefined
                    if (directChannel)
                        return isFinite(directChannel.value) ? directChannel.value : undefined
                    return App.widgetListValue(modelData, App.displayRevision)
                }
                property var fieldInfo: ({})
                readonly property string fieldName: kinds.host.textOf(modelData.fieldName)
                readonly property string valueText: channelKind ? channelText() : scalarText()
                // The value takes the room its widest text so far needs (in
                // ems, so that a resize keeps it), up to nearly half the
                // row, and never less than it needs at the least size it
                // is drawn at, so that it always reads whole; the title
                // takes the rest, on two lines if need be, and yields
                // first (elided, read whole in its tooltip).
                property real widestValueEms: 0
                readonly property Item nameLabel: nameText
                readonly property Item valueLabel: valueText
                onValueWidthChanged: kinds.roomChanged()
                readonly property real valueWidth: Math.max(0, Math.min(width - 12, Math.max(
                    Math.min(0.45 * width - 12, widestValueEms * kinds.rowFont + 2),
                    Math.ceil(widestValueEms * valueText.minimumPixelSize) + 2)))

                function refreshField() {
                    fieldInfo = App.tuneFieldInfo(fieldName)
                }
                function scalarText() {
                    const info = fieldInfo
                    if (!info || info.name === undefined)
                        return "\u2014"
                    if (info.isString === true)
                        return kinds.host.textOf(info.displayValue)
                    if (info.isBits === true || kinds.rec.scalarListUseStringValue === true) {
                        if (kinds.host.textOf(info.displayValue) !== "")
                            return String(info.displayValue)
                        return info.value !== undefined ? String(info.value) : "\u2014"
                    }
                    const units = kinds.host.resolve(info.units)
                    return kinds.host.formatted(info.value, Math.max(0, Number(info.digits) || 0))
                           + (units !== "" ? " " + units : "")
                }
                // A channel reads in the units in force, whatever the row
                // stored when it was made; worked out when the units may
                // have changed, not on every value.
                readonly property string channelUnits: {
                    const own = channelKind && lookupId === "" ? App.channelUnits(channelName, App.unitsRevision) : ""
                    return own !== "" ? own : kinds.host.textOf(modelData.units)
                }
                function channelText() {
                    const units = kinds.host.resolve(channelUnits)
                    const value = rowValue === undefined || rowValue === null
                                  ? "\u2014" : kinds.host.formatted(rowValue, modelData.decimalPlaces)
                    return value + (units !== "" ? " " + units : "")
                }

                objectName: channelKind ? "" : "widgetScalarRow:" + kinds.host.wid + ":" + index
                width: rowScroll.width
                height: kinds.rowHeight
                color: index % 2 === 1 ? Qt.darker(kinds.baseColor, 1.1) : "transparent"
                Component.onCompleted: if (!channelKind) refreshField()

                TextMetrics {
                    id: valueMetrics
                    font.family: kinds.host.monoFamily
                    font.pixelSize: kinds.rowFont
                    text: row.valueText
                    onAdvanceWidthChanged: row.widestValueEms = Math.max(row.widestValueEms,
                                                                         advanceWidth / Math.max(1, kinds.rowFont))
                    Component.onCompleted: row.widestValueEms = Math.max(row.widestValueEms,
                                                                         advanceWidth / Math.max(1, kinds.rowFont))
                }

                Connections {
                    target: App
                    enabled: !row.channelKind
                    function onProjectChanged() { row.refreshField() }
                }

                WidgetText {
                    id: nameText
                    host: kinds.host
                    objectName: (row.channelKind ? "widgetChannelLabel:" : "widgetScalarLabel:") + kinds.host.wid + ":" + row.index
                    x: 6
                    width: Math.max(0, row.width - 20 - row.valueWidth)
                    height: row.height
                    verticalAlignment: Text.AlignVCenter
                    lines: 2
                    color: Theme.textSecondary
                    boxPixelSize: kinds.rowBoxFont
                    roomPixelSize: kinds.rowFont
                    keepsPlainSize: true
                    readonly property int baseSize: host.textPx(boxPixelSize, roomPixelSize)
                    font.pixelSize: kinds.sharedPx("name", baseSize)
                    keepsItsSize: kinds.host.listTextPx !== null
                    onTextChanged: kinds.roomChanged()
                    text: row.channelKind
                          ? kinds.host.resolve(kinds.host.textOf(row.modelData.displayName) !== ""
                                               ? row.modelData.displayName : row.modelData.channelName)
                          : kinds.rec.scalarListShowDisplayName === true
                            ? kinds.host.resolve(kinds.host.textOf(row.modelData.displayName) !== ""
                                                 ? row.modelData.displayName : row.fieldName)
                            : row.fieldName
                }
                WidgetText {
                    id: valueText
                    host: kinds.host
                    objectName: (row.channelKind ? "widgetChannelValue:" : "widgetScalarValue:") + kinds.host.wid + ":" + row.index
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    width: row.valueWidth
                    height: row.height
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    font.family: kinds.host.monoFamily
                    boxPixelSize: kinds.rowBoxFont
                    roomPixelSize: kinds.rowFont
                    // A value never reads smaller than the interface's small
                    // text: it takes that room from its name.
                    leastPixelSize: 11
                    keepsPlainSize: true
                    readonly property int baseSize: host.textPx(boxPixelSize, roomPixelSize)
                    font.pixelSize: kinds.sharedPx("value", baseSize)
                    keepsItsSize: kinds.host.listTextPx !== null
                    // A value grown past its room at the one size: the page's
                    // lists look at their sizes again.
                    onTruncatedChanged: if (truncated && keepsItsSize) kinds.roomChanged()
                    text: row.valueText
                    color: row.channelKind && row.rowValue !== undefined && row.rowValue !== null
                           && (row.rowValue < Number(row.modelData.warningLow) || row.rowValue > Number(row.modelData.warningHigh))
                           ? Theme.warning : kinds.valueColor
                }

                TapHandler {
                    enabled: !row.channelKind && !kinds.host.editMode && kinds.rec.isClickThrough !== true
                    acceptedButtons: Qt.LeftButton
                    onDoubleTapped: {
                        scalarEditPopup.fieldName = row.fieldName
                        scalarEditPopup.fieldInfo = App.tuneFieldInfo(row.fieldName)
                        scalarEditPopup.editedRow = row
                        scalarEditPopup.open()
                    }
                }
            }
        }
        }
        }
    }

    Popup {
        id: scalarEditPopup
        property string fieldName: ""
        property var fieldInfo: ({})
        property var editedRow: null
        property string error: ""
        readonly property bool bitField: fieldInfo && fieldInfo.isBits === true
        readonly property var options: bitField && Array.isArray(fieldInfo.options) ? fieldInfo.options : []

        function apply() {
            let ok = false
            if (bitField) {
                const option = options[optionList.currentIndex]
                ok = option !== undefined && App.setTuneFieldValue(fieldName, option.index)
            } else if (fieldInfo && fieldInfo.isString === true) {
                ok = App.setTuneFieldString(fieldName, input.text)
            } else {
                const number = input.text.trim() === "" ? NaN : Number(input.text)
                ok = App.setTuneFieldValue(fieldName, number)
            }
            if (ok) {
                if (editedRow)
                    editedRow.refreshField()
                close()
            } else {
                error = "Enter a valid value."
            }
        }

        objectName: "widgetScalarEditor:" + kinds.host.wid
        parent: kinds
        anchors.centerIn: parent
        modal: true
        padding: Theme.padL
        onAboutToShow: {
            error = ""
            input.text = fieldInfo && fieldInfo.isString === true ? kinds.host.textOf(fieldInfo.displayValue)
                                                                  : kinds.host.textOf(fieldInfo ? fieldInfo.value : "")
            let selected = -1
            for (let i = 0; i < options.length; ++i) {
                if (fieldInfo && options[i].index === fieldInfo.value)
                    selected = i
            }
            optionList.currentIndex = selected
        }
        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.borderLight
            radius: Theme.radius
        }

        contentItem: Column {
            spacing: Theme.padS

            Text {
                textFormat: Text.PlainText
                visible: scalarEditPopup.error !== ""
                text: scalarEditPopup.error
                color: Theme.warning
            }
            Text {
                textFormat: Text.PlainText
                text: scalarEditPopup.fieldName
                font.bold: true
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            ETextField {
                id: input
                objectName: "widgetScalarInput:" + kinds.host.wid
                width: 160
                visible: !scalarEditPopup.bitField
            }
            EComboBox {
                id: optionList
                objectName: "widgetScalarOptions:" + kinds.host.wid
                width: 160
                visible: scalarEditPopup.bitField
                model: scalarEditPopup.options
                textRole: "label"
            }
            Row {
                spacing: Theme.padS

                EButton {
                    objectName: "widgetScalarApply:" + kinds.host.wid
                    text: "Apply"
                    accent: true
                    onClicked: scalarEditPopup.apply()
                }
                EButton {
                    objectName: "widgetScalarCancel:" + kinds.host.wid
                    text: "Cancel"
                    onClicked: scalarEditPopup.close()
                }
            }
        }
    }
}
