import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App
import "ChannelEntries.js" as ChannelEntries

// Edits one dashboard widget on a draft copy of its record, beside a live
// preview drawn from the draft. Nothing reaches the dashboard until Apply,
// which hands the whole draft to the dashboard controller; a refusal keeps
// the dialog open with the draft as it was.
Basic.Popup {
    id: dialog

    property string widgetId: ""
    property var widget: ({})
    property var draft: ({})
    property string errorText: ""
    readonly property int wtype: widget && widget.widgetType !== undefined && widget.widgetType !== null
                                 ? Number(widget.widgetType) : 1
    readonly property bool isList: wtype === 7 || wtype === 8
    readonly property bool previewable: wtype !== 9 && wtype !== 10 && wtype !== 13
    readonly property bool hasChannelRow: !isList && wtype !== 9 && wtype !== 10 && wtype !== 13
    // The label column of WidgetPropertyForm, for the rows the dialog lays
    // out itself.
    readonly property int labelWidth: 160
    readonly property string refusal: qsTr("Check the colors and numbers. Width and height must be at least 16, and opacity between 0 and 1.")

    signal selectListRequested(string id)

    function deepCopy(value) {
        return value === undefined ? undefined : JSON.parse(JSON.stringify(value))
    }
    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function f(key, label, kind, choices, numeric, hint) {
        return { key: key, label: label, kind: kind ? kind : "text", choices: choices, numeric: !!numeric, hint: hint }
    }

    // The output channels as every channel box of the dialog lists them.
    property var allChannels: []

    // The channel box's text, which Apply stores as the channel.
    property string channelText: ""

    function openFor(id) {
        // The content is made for each opening: a dialog that shows
        // already starts again from the stored widget.
        if (visible)
            close()
        allChannels = ChannelEntries.channelEntries(App.widgetListSources(false))
        widgetId = id
        const record = App.dashboard.widgetById(id)
        draft = deepCopy(record) || {}
        widget = record
        channelText = textOf(widget.channel)
        errorText = ""
        open()
    }

    // The pictures the user names here show in the preview at once, also
    // from outside the project, before Apply copies them in.
    function previewPictures(key, value) {
        if (key === "imageStates" && Array.isArray(value)) {
            for (const state of value)
                if (state && textOf(state.imagePath) !== "")
                    App.dashboard.previewPicture(textOf(state.imagePath))
        } else if (/ImagePath$/.test(key) && textOf(value) !== "") {
            App.dashboard.previewPicture(textOf(value))
        }
    }

    function edit(key, value) {
        previewPictures(key, value)
        const next = Object.assign({}, draft)
        next[key] = value
        draft = next
    }

    function imageStates() {
        return Array.isArray(draft.imageStates) ? deepCopy(draft.imageStates) : []
    }
    function editState(index, key, value) {
        const list = imageStates()
        if (index < 0 || index >= list.length)
            return
        list[index][key] = value
        edit("imageStates", list)
    }
    function moveState(index, direction) {
        const list = imageStates()
        const target = index + direction
        if (index < 0 || index >= list.length || target < 0 || target >= list.length)
            return
        const entry = list.splice(index, 1)[0]
        list.splice(target, 0, entry)
        for (let i = 0; i < list.length; ++i)
            list[i].order = i
        edit("imageStates", list)
    }
    function removeState(index) {
        const list = imageStates()
        list.splice(index, 1)
        edit("imageStates", list)
    }
    function addState() {
        const list = imageStates()
        list.push({ imagePath: "", threshold: list.length === 0 ? null : 0, order: list.length })
        edit("imageStates", list)
    }

    // Click actions: "" for none, else the action id, "?" and its argument.
    function actionId(text) {
        const s = textOf(text)
        const at = s.indexOf("?")
        return at < 0 ? s : s.substring(0, at)
    }
    function actionArg(text) {
        const s = textOf(text)
        const at = s.indexOf("?")
        return at < 0 ? "" : s.substring(at + 1)
    }
    function actionText(id, arg) {
        return id === "" ? "" : id + "?" + arg
    }

    function setGraphChannel(slot, text) {
        const list = Array.isArray(draft.graphChannels) ? draft.graphChannels.slice() : []
        while (list.length < 4)
            list.push("")
        list[slot] = text
        edit("graphChannels", list)
    }

    function rowCountText(count) {
        return count === 1 ? qsTr("1 row") : qsTr("%1 rows").arg(count)
    }

    function appearanceGroups() {
        const t = wtype
        const groups = []
        const add = (title, fields) => { if (fields.length > 0) groups.push({ title: title, fields: fields }) }
        if (t !== 11 && t !== 13)
            add(qsTr("Colors"), [f("foregroundColor", qsTr("Text")), f("backgroundColor", qsTr("Background")),
                                 f("borderColor", qsTr("Border")),
                                 f("borderWidth", qsTr("Border width"), "number", undefined, false, qsTr("px, 0 for none"))])
        const range = []
        if (t === 0 || t === 3)
            range.push(f("min", qsTr("Minimum"), "number"), f("max", qsTr("Maximum"), "number"),
                       f("counterClockwise", t === 0 ? qsTr("Counter-clockwise") : qsTr("Fill from the other end"), "bool"))
        if (t === 0 || t === 1 || t === 2)
            range.push(f("lowWarning", qsTr("Low warning"), "optional"), f("highWarning", qsTr("High warning"), "optional"),
                       f("lowCritical", qsTr("Low critical"), "optional"), f("highCritical", qsTr("High critical"), "optional"),
                       f("warningColor", qsTr("Warning color")), f("criticalColor", qsTr("Critical color")))
        add(qsTr("Range and limits"), range)
        if (t === 4 || t === 5)
            add(qsTr("Indicator"), [f("onText", qsTr("On text")), f("offText", qsTr("Off text")),
                                    f("onColor", qsTr("On color")), f("offColor", qsTr("Off color")),
                                    f("bitStringList", qsTr("Bit-string list")),
                                    f("bitStringChannel", qsTr("Bit-string channel"))])
        if (t === 8)
            add(qsTr("List"), [f("scalarListShowDisplayName", qsTr("Show display names"), "bool"),
                               f("scalarListUseStringValue", qsTr("Prefer formatted values"), "bool")])
        if (t === 12)
            add(qsTr("Text"), [f("useStaticText", qsTr("Use static text"), "bool"), f("staticText", qsTr("Text")),
                               f("fontFamily", qsTr("Font family")),
                               f("fontSize", qsTr("Font size"), "number", undefined, false, qsTr("px")),
                               f("fontWeight", qsTr("Font weight"), "text",
                                 ["Light", "Normal", "Medium", "SemiBold", "Bold", "Black", "Thin"]),
                               f("textAlignment", qsTr("Horizontal alignment"), "text", ["Left", "Center", "Right", "Justify"]),
                               f("verticalTextAlignment", qsTr("Vertical alignment"), "text", ["Top", "Center", "Bottom"])])
        if (t === 3)
            add(qsTr("Bar"), [f("barDirection", qsTr("Fill direction"), "number",
                                [qsTr("Left to right"), qsTr("Right to left"), qsTr("Bottom to top"), qsTr("Top to bottom")], true),
                              f("barFillColor", qsTr("Fill color")), f("barTrackColor", qsTr("Track color")),
                              f("barFillOpacity", qsTr("Fill opacity"), "number", undefined, false, qsTr("0 to 1")),
                              f("barTrackOpacity", qsTr("Track opacity"), "number", undefined, false, qsTr("0 to 1")),
                              f("barBackgroundImagePath", qsTr("Background image"), "file"),
                              f("barEndImagePath", qsTr("End image"), "file")])
        if (t === 0) {
            add(qsTr("Gauge"), [f("gaugeFaceColor", qsTr("Face color")), f("gaugeNeedleColor", qsTr("Needle color")),
                                f("gaugeTickColor", qsTr("Tick color")), f("gaugeArcColor", qsTr("Arc color")),
                                f("gaugeSweepColor", qsTr("Value arc color"), "text", undefined, false, qsTr("#00000000 for none")),
                                f("gaugeStartAngle", qsTr("Sweep start"), "number", undefined, false, qsTr("degrees")),
                                f("gaugeEndAngle", qsTr("Sweep end"), "number", undefined, false, qsTr("degrees")),
                                f("gaugeMajorTicks", qsTr("Major ticks"), "number"),
                                f("gaugeMinorTicks", qsTr("Minor ticks"), "number"),
                                f("gaugeShowTitle", qsTr("Show title"), "bool"), f("gaugeShowValue", qsTr("Show value"), "bool"),
                                f("gaugeShowTicks", qsTr("Show ticks"), "bool"),
                                f("gaugeFlashOnCritical", qsTr("Color face at critical"), "bool")])
            const pct = qsTr("%")
            add(qsTr("Gauge images"), [f("gaugeBackgroundImagePath", qsTr("Face image"), "file"),
                                       f("gaugeNeedleImagePath", qsTr("Needle image"), "file"),
                                       f("gaugeNeedleOrientation", qsTr("Needle orientation"), "number",
                                         [qsTr("Up"), qsTr("Right"), qsTr("Down"), qsTr("Left")], true),
                                       f("gaugeNeedlePivotOffsetX", qsTr("Needle pivot X"), "number", undefined, false, pct),
                                       f("gaugeNeedlePivotOffsetY", qsTr("Needle pivot Y"), "number", undefined, false, pct),
                                       f("gaugeNeedleScaleX", qsTr("Needle width"), "number", undefined, false, pct),
                                       f("gaugeNeedleScaleY", qsTr("Needle height"), "number", undefined, false, pct),
                                       f("gaugeBackgroundOffsetX", qsTr("Face offset X"), "number", undefined, false, pct),
                                       f("gaugeBackgroundOffsetY", qsTr("Face offset Y"), "number", undefined, false, pct),
                                       f("gaugeBackgroundScaleX", qsTr("Face width"), "number", undefined, false, pct),
                                       f("gaugeBackgroundScaleY", qsTr("Face height"), "number", undefined, false, pct)])
        }
        if (t === 11)
            add(qsTr("Image"), [f("isStaticImage", qsTr("Use static image"), "bool"),
                                f("staticImagePath", qsTr("Static image"), "file"),
                                f("imageStretch", qsTr("Image sizing"), "number",
                                  [qsTr("Fit"), qsTr("Stretch"), qsTr("Original size"), qsTr("Fill and crop")], true),
                                f("loopGif", qsTr("Loop animation"), "bool")])
        return groups
    }

    function apply() {
        edit("channel", channelText)
        if (App.dashboard.applyWidgetProperties(widgetId, draft)) {
            close()
            return
        }
        const text = App.dashboard.transferError
        errorText = text ? text : refusal
    }

    objectName: "widgetPropertiesDialog"
    anchors.centerIn: parent
    width: parent ? Math.min(720, parent.width - 40) : 720
    height: parent ? Math.min(780, parent.height - 40) : 780
    modal: true
    padding: 4 * Theme.padS
    onClosed: App.dashboard.endPicturePreviews()

    background: Rectangle {
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.borderLight
        radius: Theme.radius
    }

    Connections {
        target: App.dashboard
        function onWidgetsChanged() {
            if (!dialog.visible || !dialog.isList)
                return
            const stored = App.dashboard.widgetById(dialog.widgetId)
            const next = Object.assign({}, dialog.draft)
            next.channelListItems = dialog.deepCopy(stored.channelListItems)
            next.scalarListItems = dialog.deepCopy(stored.scalarListItems)
            dialog.draft = next
        }
    }

    EFileDialog {
        id: statePicker
        property int index: -1
        objectName: "imageStatePicker"
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.svg)")]
        onAccepted: dialog.editState(index, "imagePath", App.localFilePath(selectedFile.toString()))
    }

    component GroupTitle: Text {
        Layout.topMargin: 4 * Theme.padS
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
        font.weight: Font.Medium
    }
    component Note: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.pixelSize: Theme.fontSmall
    }
    component RowLabel: Text {
        Layout.preferredWidth: dialog.labelWidth
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
        wrapMode: Text.Wrap
    }

    contentItem: ContentWhileOpen {
        host: dialog
        sourceComponent: dialogContent
    }

    Component {
        id: dialogContent

        ColumnLayout {
            spacing: 3 * Theme.padS

            Text {
                text: qsTr("Widget properties")
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Theme.fontLarge
                font.weight: Font.Medium
            }

            ScrollView {
                id: scroll
                objectName: "widgetPropertiesScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth

                ScrollBar.vertical: EScrollBar {
                    parent: scroll
                    visible: true
                    x: scroll.mirrored ? 0 : scroll.width - width
                    y: scroll.topPadding
                    height: scroll.availableHeight
                }

                ColumnLayout {
                    id: sections
                    width: scroll.availableWidth - 16
                    spacing: 2 * Theme.padS

                    // A: preview, basics, list rows and channel.
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4 * Theme.padS

                        Rectangle {
                            id: previewBox
                            objectName: "widgetPreview"
                            readonly property real w: Math.max(1, Number(dialog.draft.width) || 1)
                            readonly property real h: Math.max(1, Number(dialog.draft.height) || 1)
                            readonly property bool emptyImage: {
                                if (dialog.wtype !== 11 || dialog.textOf(dialog.draft.staticImagePath) !== "")
                                    return false
                                const states = Array.isArray(dialog.draft.imageStates) ? dialog.draft.imageStates : []
                                return !states.some(s => s && dialog.textOf(s.imagePath) !== "")
                            }
                            visible: dialog.previewable
                            Layout.preferredWidth: 168
                            Layout.preferredHeight: 168
                            Layout.alignment: Qt.AlignTop
                            color: Theme.panelBackground
                            border.width: 1
                            border.color: Theme.border
                            radius: Theme.radius
                            clip: true

                            Canvas {
                                id: emptyFrame
                                objectName: "widgetPreviewFrame"
                                readonly property real s: Math.min(136 / previewBox.w, 136 / previewBox.h)
                                visible: previewBox.emptyImage
                                anchors.centerIn: parent
                                width: Math.max(8, previewBox.w * s)
                                height: Math.max(8, previewBox.h * s)
                                onWidthChanged: requestPaint()
                                onHeightChanged: requestPaint()
                                onPaint: {
                                    const ctx = getContext("2d")
                                    ctx.reset()
                                    ctx.strokeStyle = Theme.textMuted
                                    ctx.lineWidth = 1
                                    ctx.setLineDash([4, 3])
                                    ctx.strokeRect(0.5, 0.5, width - 1, height - 1)
                                }
                            }

                            Item {
                                id: previewHolder
                                readonly property real s: Math.min(152 / previewBox.w, 152 / previewBox.h)
                                anchors.centerIn: parent
                                width: previewBox.w * s
                                height: previewBox.h * s

                                Loader {
                                    active: dialog.previewable && dialog.textOf(dialog.draft.id) !== ""
                                    anchors.fill: parent
                                    enabled: false
                                    sourceComponent: DashboardWidgetItem {
                                        objectName: "widgetPreviewItem"
                                        widgetData: Object.assign({}, dialog.draft, { x: 0, y: 0 })
                                        scaleFactor: previewHolder.s
                                        pageScale: 1 / previewHolder.s
                                        editMode: false
                                    }
                                }
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2 * Theme.padS

                            WidgetPropertyForm {
                                id: basics
                                Layout.fillWidth: true
                                fields: dialog.isList || dialog.wtype === 11 || dialog.wtype === 13
                                        ? [dialog.f("title", qsTr("Title"))]
                                        : [dialog.f("title", qsTr("Title")), dialog.f("units", qsTr("Units")),
                                           dialog.f("decimalPlaces", qsTr("Decimal places"), "number")]
                                values: dialog.draft
                                onEdited: (key, value) => dialog.edit(key, value)
                            }

                            RowLayout {
                                visible: dialog.isList
                                Layout.fillWidth: true
                                spacing: 2 * Theme.padS
                                RowLabel { text: dialog.wtype === 8 ? qsTr("Scalars") : qsTr("Channels") }
                                EButton {
                                    objectName: "widgetSelectListRows"
                                    text: dialog.wtype === 8 ? qsTr("Select scalars…") : qsTr("Select channels…")
                                    onClicked: dialog.selectListRequested(dialog.widgetId)
                                }
                                Text {
                                    objectName: "widgetListRowCount"
                                    readonly property var items: dialog.wtype === 8 ? dialog.draft.scalarListItems
                                                                                    : dialog.draft.channelListItems
                                    text: dialog.rowCountText(Array.isArray(items) ? items.length : 0)
                                    textFormat: Text.PlainText
                                    color: Theme.textMuted
                                    font.pixelSize: Theme.fontSmall
                                }
                                Item { Layout.fillWidth: true }
                            }

                            RowLayout {
                                visible: dialog.hasChannelRow
                                Layout.fillWidth: true
                                spacing: 2 * Theme.padS
                                RowLabel { text: qsTr("Channel") }
                                ChannelChoiceField {
                                    id: channelField
                                    Layout.fillWidth: true
                                    boxName: "widgetChannelField"
                                    filterName: "widgetChannelFilter"
                                    entries: dialog.allChannels
                                    Component.onCompleted: reset(dialog.channelText)
                                    onEdited: text => dialog.channelText = text
                                }
                            }
                            Note {
                                visible: dialog.hasChannelRow
                                Layout.leftMargin: dialog.labelWidth + 2 * Theme.padS
                                text: qsTr("An output channel or an expression of channels")
                            }
                        }
                    }

                    // B: live graph channels.
                    GroupTitle { visible: dialog.wtype === 13; text: qsTr("Channels") }
                    Note { visible: dialog.wtype === 13; text: qsTr("Up to four, drawn on one graph") }
                    LayoutRepeater {
                        model: dialog.wtype === 13 ? 4 : 0
                        delegate: RowLayout {
                            id: slotRow
                            required property int index
                            readonly property string stored: Array.isArray(dialog.draft.graphChannels)
                                                             ? dialog.textOf(dialog.draft.graphChannels[index]) : ""
                            Layout.fillWidth: true
                            spacing: 2 * Theme.padS
                            RowLabel { text: qsTr("Channel %1").arg(slotRow.index + 1) }
                            onStoredChanged: if (slotField.editText !== stored) slotField.show(stored)
                            ChannelChoiceField {
                                id: slotField
                                Layout.fillWidth: true
                                boxName: "graphChannel:" + slotRow.index
                                filterName: "graphChannelFilter:" + slotRow.index
                                // An empty slot is picked as "None".
                                entries: [{ name: "", label: qsTr("None") }].concat(dialog.allChannels)
                                Component.onCompleted: reset(slotRow.stored)
                                onEdited: text => {
                                    if (dialog.visible && text !== slotRow.stored)
                                        dialog.setGraphChannel(slotRow.index, text)
                                }
                            }
                        }
                    }
                    WidgetPropertyForm {
                        visible: dialog.wtype === 13
                        Layout.fillWidth: true
                        fields: dialog.wtype === 13
                                ? [dialog.f("graphWindowSeconds", qsTr("History window"), "number", undefined, false, qsTr("5 to 120 s"))]
                                : []
                        values: dialog.draft
                        onEdited: (key, value) => dialog.edit(key, value)
                    }

                    // C: table or curve.
                    GroupTitle {
                        visible: dialog.wtype === 9 || dialog.wtype === 10
                        text: dialog.wtype === 9 ? qsTr("Table") : qsTr("Curve")
                    }
                    WidgetPropertyForm {
                        visible: dialog.wtype === 9 || dialog.wtype === 10
                        Layout.fillWidth: true
                        fields: dialog.wtype === 9 ? [dialog.f("tableOrCurveId", qsTr("Table"), "text", Array.from(App.tableIds()))]
                              : dialog.wtype === 10 ? [dialog.f("tableOrCurveId", qsTr("Curve"), "text", Array.from(App.curveIds()))]
                              : []
                        values: dialog.draft
                        onEdited: (key, value) => dialog.edit(key, value)
                    }

                    // D: the property groups of the type.
                    LayoutRepeater {
                        model: dialog.appearanceGroups()
                        delegate: ColumnLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 2 * Theme.padS
                            GroupTitle { text: modelData.title }
                            WidgetPropertyForm {
                                Layout.fillWidth: true
                                fields: modelData.fields
                                values: dialog.draft
                                onEdited: (key, value) => dialog.edit(key, value)
                            }
                        }
                    }

                    // E: image states.
                    ColumnLayout {
                        visible: dialog.wtype === 11 && dialog.draft.isStaticImage !== true
                        Layout.fillWidth: true
                        spacing: 2 * Theme.padS
                        GroupTitle { text: qsTr("Image states") }
                        Note { text: qsTr("A state with no image hides the overlay") }
                        LayoutRepeater {
                            model: dialog.wtype === 11 && Array.isArray(dialog.draft.imageStates) ? dialog.draft.imageStates : []
                            delegate: ColumnLayout {
                                id: stateBlock
                                required property var modelData
                                required property int index
                                readonly property bool isDefault: modelData.threshold === null || modelData.threshold === undefined
                                Layout.fillWidth: true
                                spacing: Theme.padS
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 2 * Theme.padS
                                    ECheckBox {
                                        text: qsTr("Default")
                                        checked: stateBlock.isDefault
                                        onToggled: dialog.editState(stateBlock.index, "threshold", checked ? null : 0)
                                    }
                                    ETextField {
                                        objectName: "imageStateThreshold:" + stateBlock.index
                                        Layout.preferredWidth: 85
                                        placeholderText: qsTr("Threshold")
                                        enabled: !stateBlock.isDefault
                                        text: stateBlock.isDefault ? "" : String(stateBlock.modelData.threshold)
                                        onEditingFinished: {
                                            if (enabled && text !== "")
                                                dialog.editState(stateBlock.index, "threshold", Number(text))
                                        }
                                    }
                                    Item { Layout.fillWidth: true }
                                    EButton {
                                        objectName: "imageStateUp:" + stateBlock.index
                                        Layout.preferredWidth: 28
                                        horizontalPadding: 0
                                        text: "↑"
                                        onClicked: dialog.moveState(stateBlock.index, -1)
                                    }
                                    EButton {
                                        objectName: "imageStateDown:" + stateBlock.index
                                        Layout.preferredWidth: 28
                                        horizontalPadding: 0
                                        text: "↓"
                                        onClicked: dialog.moveState(stateBlock.index, 1)
                                    }
                                    EButton {
                                        objectName: "imageStateRemove:" + stateBlock.index
                                        text: qsTr("Remove")
                                        onClicked: dialog.removeState(stateBlock.index)
                                    }
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 2 * Theme.padS
                                    ETextField {
                                        objectName: "imageStatePath:" + stateBlock.index
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        text: dialog.textOf(stateBlock.modelData.imagePath)
                                        onEditingFinished: dialog.editState(stateBlock.index, "imagePath", text)
                                    }
                                    EButton {
                                        text: qsTr("Browse…")
                                        onClicked: {
                                            statePicker.index = stateBlock.index
                                            statePicker.open()
                                        }
                                    }
                                }
                            }
                        }
                        EButton {
                            objectName: "addImageState"
                            text: qsTr("Add image state")
                            onClicked: dialog.addState()
                        }
                    }

                    // F: audio alert.
                    GroupTitle { visible: dialog.wtype === 11; text: qsTr("Audio alert") }
                    WidgetPropertyForm {
                        visible: dialog.wtype === 11
                        Layout.fillWidth: true
                        fields: dialog.wtype !== 11 ? [] : [
                            dialog.f("audioAlertEnabled", qsTr("Enable audio alert"), "bool"),
                            dialog.f("audioAlertPath", qsTr("Sound file"), "file"),
                            dialog.f("audioAlertThreshold", qsTr("Threshold"), "number"),
                            dialog.f("audioAlertAboveThreshold", qsTr("At or above threshold"), "bool"),
                            dialog.f("audioAlertRepeat", qsTr("Repeat alert"), "bool"),
                            dialog.f("audioAlertRepeatIntervalSeconds", qsTr("Repeat interval"), "number", undefined, false, qsTr("s"))]
                        values: dialog.draft
                        onEdited: (key, value) => dialog.edit(key, value)
                    }
                    Note {
                        visible: dialog.wtype === 11
                        text: qsTr("Clear At or above threshold to sound below it. Alerts pause while the widget is hidden or the layout is being edited, and rearm when it shows again.")
                    }

                    // G: click actions.
                    GroupTitle { text: qsTr("Click actions") }
                    LayoutRepeater {
                        model: [{ key: "clickAction", label: qsTr("Click") }, { key: "longClickAction", label: qsTr("Long press") }]
                        delegate: RowLayout {
                            id: actionRow
                            required property var modelData
                            readonly property string key: modelData.key
                            readonly property var actions: App.dashActions()
                            readonly property string stored: dialog.textOf(dialog.draft[key])
                            readonly property string id: dialog.actionId(stored)
                            readonly property string arg: dialog.actionArg(stored)
                            readonly property int found: actions.findIndex(a => a.id === id)
                            readonly property var current: actions[Math.max(0, found)]
                            readonly property bool takesDialog: current !== undefined && current.arg === "dialog"
                            Layout.fillWidth: true
                            spacing: 2 * Theme.padS
                            RowLabel { text: actionRow.modelData.label }
                            EComboBox {
                                objectName: "widgetAction:" + actionRow.key
                                Layout.preferredWidth: 240
                                Layout.minimumWidth: 0
                                model: actionRow.actions.map(a => a.label)
                                currentIndex: Math.max(0, actionRow.found)
                                onActivated: index => dialog.edit(actionRow.key,
                                                                  dialog.actionText(actionRow.actions[index].id, ""))
                            }
                            EComboBox {
                                id: argBox
                                objectName: "widgetActionArg:" + actionRow.key
                                // Listed at all times, so that showing the box does not
                                // swap its model under the current entry.
                                readonly property var ids: Array.from(App.dialogIds())
                                visible: actionRow.takesDialog
                                Layout.preferredWidth: 240
                                Layout.minimumWidth: 0
                                editable: true
                                model: ids
                                currentIndex: ids.indexOf(actionRow.arg)
                                editText: actionRow.arg
                                onAccepted: dialog.edit(actionRow.key, dialog.actionText(actionRow.id, editText))
                                onActivated: index => dialog.edit(actionRow.key, dialog.actionText(actionRow.id, ids[index]))
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }

                    // H: position and size.
                    GroupTitle { text: qsTr("Position and size") }
                    WidgetPropertyForm {
                        Layout.fillWidth: true
                        fields: [dialog.f("x", qsTr("X"), "number", undefined, false, qsTr("px")),
                                 dialog.f("y", qsTr("Y"), "number", undefined, false, qsTr("px")),
                                 dialog.f("width", qsTr("Width"), "number", undefined, false, qsTr("px, at least 16")),
                                 dialog.f("height", qsTr("Height"), "number", undefined, false, qsTr("px, at least 16")),
                                 dialog.f("isClickThrough", qsTr("Click through"), "bool")]
                        values: dialog.draft
                        onEdited: (key, value) => dialog.edit(key, value)
                    }
                }
            }

            Text {
                objectName: "errorText"
                visible: dialog.errorText !== ""
                Layout.fillWidth: true
                text: dialog.errorText
                textFormat: Text.PlainText
                color: Theme.warning
                font.pixelSize: Theme.fontBase
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.padS
                Item { Layout.fillWidth: true }
                EButton {
                    objectName: "cancelWidgetProperties"
                    text: qsTr("Cancel")
                    onClicked: dialog.close()
                }
                EButton {
                    objectName: "applyWidgetProperties"
                    text: qsTr("Apply")
                    accent: true
                    onClicked: dialog.apply()
                }
            }
        }
    }
}
