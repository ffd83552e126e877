import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The dashboard: a toolbar of page tabs over a canvas on which the active
// page's widgets stand in reference units stretched to the space available,
// with the text view (tables, curves and definition dialogs opened from the
// navigation) behind them. In edit mode one pointer area over the canvas
// selects, marquees and moves widgets; menus and dialogs carry the rest.
Rectangle {
    id: view

    // The full-screen dash: no text view.
    property bool dashMode: false
    property var selectedWidgetIds: []
    readonly property string selectionPage: {
        const pages = App.dashboard.pages
        const index = App.dashboard.activePageIndex
        return index >= 0 && index < pages.length ? String(pages[index].id) : ""
    }
    // Room kept free at the toolbar's right end for a button the host lays
    // over the view (dash mode's exit).
    property real toolbarEndInset: 0
    // The OS as the widgets' font rules read it; tests set "windows".
    property string platformOs: Qt.platform.os
    // The context menus and dialogs show nothing until asked for: with this
    // set they are made after the window's next frame (or at once when one
    // is asked for before then), so that the page shows first.
    property bool extrasAfterFirstFrame: false

    objectName: "dashboardView"
    color: Theme.appBackground
    focus: true

    function resolve(text) {
        if (text === undefined || text === null)
            return ""
        const s = String(text)
        if (s.indexOf("{") < 0 && !/\b(bitStringValue|stringValue)\s*\(/.test(s))
            return s
        return App.displayText(s, App.displayRevision)
    }
    function isSelected(id) {
        return selectedWidgetIds.indexOf(id) >= 0
    }
    function copySelection() {
        App.dashboard.copyWidgets(selectedWidgetIds)
    }
    function pasteSelection() {
        const ids = App.dashboard.pasteWidgets()
        if (ids.length > 0)
            selectedWidgetIds = ids
        view.forceActiveFocus()
    }
    function deleteSelection() {
        editPointer.cancelGesture()
        App.dashboard.removeWidgets(selectedWidgetIds)
        view.forceActiveFocus()
    }
    function clearSelection() {
        editPointer.cancelGesture()
        selectedWidgetIds = []
    }
    // The widget item of that id, or null.
    function widgetItem(id) {
        for (let i = 0; i < widgetRepeater.count; ++i) {
            const item = widgetRepeater.itemAt(i)
            if (item && item.wid === id)
                return item
        }
        return null
    }
    // The view's context menus and dialogs, made now if they are not made yet.
    function extras() {
        extrasLoader.active = true
        return extrasLoader.item
    }
    function addWidgetOfType(typeName) {
        const id = App.dashboard.addWidget(typeName, "")
        addWidgetBox.currentIndex = 0
        if (id === "")
            return
        selectedWidgetIds = [id]
        if (typeName === "ChannelList" || typeName === "ScalarList")
            extras().listDialog.openFor(id)
        else
            extras().propertiesDialog.openFor(id)
    }
    function openWidgetMenu(id, locked) {
        const widgetMenu = extras().menus.widgetMenu
        widgetMenu.widgetId = id
        widgetMenu.widgetLocked = locked
        widgetMenu.popup()
    }

    // The open table, curve or dialog takes the keyboard focus, so that
    // Escape reaches it wherever the focus was (the search box, a menu).
    function focusTextView() {
        if (App.textViewKind !== "" && textViewHost.visible && !textViewContent.activeFocus)
            textViewContent.forceActiveFocus()
    }

    onSelectionPageChanged: clearSelection()
    Component.onCompleted: focusTextView()

    Connections {
        target: App.dashboard
        function onEditModeChanged() { view.clearSelection() }
        function onLayoutChanged() { Qt.callLater(tabStrip.revealActivePage) }
    }
    Connections {
        target: App
        ignoreUnknownSignals: true
        function onTextViewChanged() { Qt.callLater(view.focusTextView) }
    }

    Keys.onPressed: event => {
        const command = (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) !== 0
        if (event.key === Qt.Key_Escape) {
            // With nothing selected Escape closes the open text view, as
            // its ✕ does.
            if (selectedWidgetIds.length === 0 && App.textViewKind !== "")
                App.clearTextView()
            clearSelection()
            return
        }
        if (!App.dashboard.editMode)
            return
        if (command && event.key === Qt.Key_C) {
            copySelection()
            event.accepted = true
        } else if (command && event.key === Qt.Key_V) {
            pasteSelection()
            event.accepted = true
        } else if (!command && (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace)) {
            deleteSelection()
            event.accepted = true
        }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        // ---- toolbar ---------------------------------------------------------------
        Rectangle {
            id: toolbar
            width: parent.width
            height: toolRow.implicitHeight + 2 * Theme.padS
            color: Theme.panelBackground

            RowLayout {
                id: toolRow
                anchors.fill: parent
                anchors.leftMargin: Theme.pad
                anchors.rightMargin: Theme.pad + view.toolbarEndInset
                anchors.topMargin: Theme.padS
                anchors.bottomMargin: Theme.padS
                spacing: Theme.pad

                Flickable {
                    id: tabStrip

                    readonly property bool overflowing: tabRow.implicitWidth > width

                    // Scrolls the active tab into sight.
                    function revealActivePage() {
                        const tab = tabRepeater.itemAt(App.dashboard.activePageIndex)
                        if (!tab)
                            return
                        let position = contentX
                        if (tab.x < position)
                            position = tab.x
                        else if (tab.x + tab.width > position + width)
                            position = tab.x + tab.width - width
                        contentX = Math.max(0, Math.min(position, contentWidth - width))
                    }

                    objectName: "dashboardPageTabStrip"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: tabRow.implicitHeight + (overflowing ? 8 : 0)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.HorizontalFlick
                    contentWidth: tabRow.implicitWidth
                    contentHeight: height
                    onWidthChanged: Qt.callLater(revealActivePage)
                    onContentWidthChanged: Qt.callLater(revealActivePage)
                    Basic.ScrollBar.horizontal: EScrollBar {
                        policy: tabStrip.overflowing ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
                        visible: tabStrip.overflowing
                        height: 8
                        padding: 0
                    }

                    Row {
                        id: tabRow
                        spacing: 2

                        Repeater {
                            id: tabRepeater
                            model: App.dashboard.pages

                            delegate: Rectangle {
                                id: tab
                                required property var modelData
                                required property int index
                                readonly property bool active: index === App.dashboard.activePageIndex
                                readonly property string title: view.resolve(modelData.title)

                                objectName: "dashboardPageTab:" + modelData.id
                                radius: Theme.radius
                                width: Math.min(260, tabLabel.implicitWidth + 2 * Theme.padL)
                                height: tabLabel.implicitHeight + 2 * Theme.padS
                                color: active ? Theme.surfaceBackground : tabHover.hovered ? Theme.borderLight : "transparent"

                                Text {
                                    id: tabLabel
                                    anchors.centerIn: parent
                                    width: Math.min(implicitWidth, tab.width - 2 * Theme.padL)
                                    text: tab.title
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                    color: tab.active ? Theme.textPrimary : Theme.textSecondary
                                    font.pixelSize: Theme.fontBase
                                }
                                Rectangle {
                                    visible: tab.active
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: 2
                                    color: Theme.accent
                                }
                                HoverHandler { id: tabHover }
                                Basic.ToolTip.visible: tabHover.hovered && tabLabel.truncated
                                Basic.ToolTip.text: tab.title
                                TapHandler {
                                    acceptedButtons: Qt.LeftButton
                                    onTapped: App.dashboard.activePageIndex = tab.index
                                }
                                TapHandler {
                                    acceptedButtons: Qt.RightButton
                                    onTapped: {
                                        const pageMenu = view.extras().menus.pageMenu
                                        pageMenu.pageIndex = tab.index
                                        pageMenu.popup()
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "dashboardAddPage"
                    visible: App.dashboard.editMode
                    Layout.preferredWidth: Math.round(22 * Theme.uiScale)
                    Layout.preferredHeight: Math.round(22 * Theme.uiScale)
                    radius: Theme.radius
                    color: addPageHover.hovered ? Theme.borderLight : "transparent"

                    Text {
                        anchors.centerIn: parent
                        text: "+"
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontLarge
                    }
                    HoverHandler { id: addPageHover }
                    TapHandler { onTapped: App.dashboard.addPage("") }
                }
                EComboBox {
                    id: addWidgetBox
                    objectName: "dashboardAddWidget"
                    visible: App.dashboard.editMode
                    // Its width at 100 %, growing with the interface size
                    // and never narrower than its choice shown whole.
                    Layout.preferredWidth: Math.max(Math.round(150 * Theme.uiScale), implicitWidth)
                    model: ["Add widget...", "Gauge", "Readout", "Numeric", "Bar", "Indicator", "TextIndicator",
                        "LiveGraph", "ChannelList", "ScalarList", "Table", "Curve", "Image", "Text", "Button"]
                    // Each kind by its title; what an entry adds is the kind it names.
                    entryTexts: ["Add widget...", "Gauge", "Readout", "Numeric", "Bar", "Indicator", "Text Indicator",
                        "Live Graph", "Channel List", "Scalar List", "Table", "Curve", "Image", "Text", "Button"]
                    onActivated: index => {
                        if (index > 0)
                            view.addWidgetOfType(model[index])
                    }
                }
                EButton {
                    objectName: "dashboardResetLayout"
                    visible: App.dashboard.editMode
                    text: qsTr("Reset Layout")
                    onClicked: view.extras().resetLayoutDialog.open()
                }
                EButton {
                    objectName: "dashboardDoneEditing"
                    visible: App.dashboard.editMode
                    accent: true
                    text: qsTr("Done Editing")
                    Basic.ToolTip.visible: hovered
                    Basic.ToolTip.text: qsTr("Drag on empty space to select widgets. Ctrl/Shift-click adds or removes widgets. Drag a selected widget to move the group.")
                    onClicked: {
                        App.dashboard.editMode = !App.dashboard.editMode
                        if (!App.dashboard.editMode)
                            view.selectedWidgetIds = []
                    }
                }
            }
        }

        // ---- refusal -----------------------------------------------------------------
        // An edit the widget bound refused, told whole until the layout,
        // the page or edit mode moves on, or the user closes it.
        Rectangle {
            id: refusalBanner
            objectName: "dashboardRefusal"
            width: parent.width
            visible: App.dashboard.refusal !== ""
            height: visible ? refusalText.implicitHeight + 2 * Theme.padS : 0
            color: Qt.tint(Theme.panelBackground, Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.18))
            border.width: 1
            border.color: Theme.warning

            Text {
                id: refusalText
                objectName: "dashboardRefusalText"
                anchors.left: parent.left
                anchors.right: refusalClose.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: Theme.pad
                anchors.rightMargin: Theme.padS
                text: App.dashboard.refusal
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
                wrapMode: Text.Wrap
            }
            EButton {
                id: refusalClose
                objectName: "dashboardRefusalClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.rightMargin: Theme.pad
                text: qsTr("Close")
                onClicked: App.dashboard.dismissRefusal()
            }
        }

        // ---- canvas ----------------------------------------------------------------
        // The canvas fills the room below the toolbar, each axis scaled on
        // its own, at every interface size: the whole page stands in sight
        // and nothing of it lies past the window's edge or under a bar. The
        // widgets' texts follow the interface size within their boxes.
        Item {
            id: canvasHost

            readonly property real scaleX: width / App.dashboard.canvasWidth
            readonly property real scaleY: height / App.dashboard.canvasHeight
            readonly property real scaleFactor: Math.min(scaleX, scaleY)

            objectName: "dashboardCanvasHost"
            width: parent.width
            height: parent.height - toolbar.height - refusalBanner.height
            clip: true

            Item {
                id: canvas

                // What a right click at a canvas point is for: the text view
                // or the widget on top there, or null for the canvas itself.
                // Background panels and click-through widgets pass clicks on
                // to what lies below them.
                function rightClickTaker(px, py) {
                    const t = textViewHost
                    let taker = t.visible && px >= t.x && px <= t.x + t.width && py >= t.y && py <= t.y + t.height
                              ? t : null
                    for (let i = 0; i < widgetRepeater.count; ++i) {
                        const item = widgetRepeater.itemAt(i)
                        if (!item || !item.visible || item.wtype === 6 || item.record.isClickThrough === true)
                            continue
                        if (px < item.x || px > item.x + item.width || py < item.y || py > item.y + item.height)
                            continue
                        // Widgets come after the text view: on equal z they lie above it.
                        if (taker === null || item.z >= taker.z)
                            taker = item
                    }
                    return taker
                }

                objectName: "dashboardCanvas"
                anchors.fill: parent

                Rectangle {
                    id: fill
                    objectName: "dashboardCanvasFill"
                    anchors.fill: parent
                    z: -1e9
                    color: App.dashboard.backgroundColor !== "" ? App.dashboard.backgroundColor
                                                                : Qt.darker(Theme.appBackground, 1.06)
                    border.width: 1
                    border.color: App.dashboard.editMode ? Theme.accent : "transparent"
                }
                DashboardPicture {
                    readonly property int mode: App.dashboard.backgroundStretchMode
                    // Stretched, decoded at the size it is drawn; centred,
                    // only the part the canvas shows; tiled, at its own.
                    objectName: "dashboardBackgroundImage"
                    anchors.fill: parent
                    z: -1e9
                    visible: App.dashboard.backgroundEnabled
                    path: visible ? App.dashboard.backgroundImage : ""
                    opacity: 0.85
                    fillMode: mode === 2 ? Image.Tile : mode === 3 ? Image.Pad : Image.Stretch
                }
                Canvas {
                    id: grid
                    objectName: "dashboardGrid"
                    anchors.fill: parent
                    z: -1e9
                    // White lines; on a light theme white would not show, so
                    // the theme's text colour draws them there.
                    readonly property color lineColor: Theme.isDark ? "#FFFFFF" : Theme.textPrimary
                    visible: App.dashboard.editMode
                    opacity: 0.12
                    onLineColorChanged: if (visible) requestPaint()
                    onVisibleChanged: if (visible) requestPaint()
                    onWidthChanged: if (visible) requestPaint()
                    onHeightChanged: if (visible) requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = lineColor
                        ctx.lineWidth = 0.5
                        const s = 50 * canvasHost.scaleX
                        const t = 50 * canvasHost.scaleY
                        ctx.beginPath()
                        for (let x = 0; s > 0 && x < width; x += s) {
                            ctx.moveTo(x, 0)
                            ctx.lineTo(x, height)
                        }
                        for (let y = 0; t > 0 && y < height; y += t) {
                            ctx.moveTo(0, y)
                            ctx.lineTo(width, y)
                        }
                        ctx.stroke()
                    }
                }
                MouseArea {
                    objectName: "dashboardBackgroundMenuPointer"
                    anchors.fill: parent
                    z: -1e9
                    enabled: !App.dashboard.editMode
                    acceptedButtons: Qt.RightButton
                    // Only on the canvas itself: a click passed on from an
                    // embedded table or curve is not the canvas's.
                    onClicked: mouse => {
                        if (canvas.rightClickTaker(mouse.x, mouse.y) === null)
                            view.extras().menus.layoutMenu.popup()
                    }
                }

                // The text view: tables, curves and dialogs opened from the navigation.
                Rectangle {
                    id: textViewHost

                    readonly property real sx: canvasHost.scaleX
                    readonly property real sy: canvasHost.scaleY
                    // Read again after every change of the widgets: on a page
                    // without an area of its own, whether widgets stand where
                    // the default one would decides where the view goes.
                    property int widgetsRevision: 0
                    readonly property var area: { widgetsRevision; return App.dashboard.textViewArea }
                    // Such a page (an import that left no room) shows the
                    // text view only while something is open, above its
                    // widgets; edit mode shows it where it stands, to be
                    // placed.
                    readonly property bool floating: area.floating === true && !App.dashboard.editMode
                    // A table, curve or dialog opened here is drawn above the
                    // page's widgets and takes the clicks on its own area;
                    // edit mode shows the widgets above it, to be arranged.
                    readonly property bool raised: floating || (App.textViewKind !== "" && !App.dashboard.editMode)
                    // Floating, a dialog wider than the panel widens it
                    // within the canvas before it scrolls sideways.
                    readonly property real contentLeast: floating && textViewContent.item
                                                         && textViewContent.item.leastWidth !== undefined
                                                         ? textViewContent.item.leastWidth + 2 : 0
                    readonly property real shownWidth: Math.min(Math.max(area.width * sx, contentLeast),
                                                                Math.max(area.width * sx, canvas.width))
                    readonly property real shownX: floating ? Math.max(0, Math.min(area.x * sx, canvas.width - shownWidth))
                                                            : area.x * sx

                    // Writes the dragged or resized rectangle back and binds the
                    // geometry to the stored rectangle again.
                    function commitBounds() {
                        App.dashboard.setTextViewArea(x / sx, y / sy, width / sx, height / sy)
                        x = Qt.binding(() => shownX)
                        y = Qt.binding(() => area.y * sy)
                        width = Qt.binding(() => shownWidth)
                        height = Qt.binding(() => Math.min(area.height * sy, Math.max(0, indicatorGrid.blockTop - indicatorGrid.rowGap
                                                                                         - area.y * sy)))
                    }

                    objectName: "textViewHost"
                    visible: !view.dashMode && !App.usePopoutsOnly && (!floating || App.textViewKind !== "")
                    x: shownX
                    y: area.y * sy
                    width: shownWidth
                    // Above the indicator block where that grew into it.
                    height: Math.min(area.height * sy, Math.max(0, indicatorGrid.blockTop - indicatorGrid.rowGap - area.y * sy))
                    z: raised ? widgetModel.highestZ + 1 : 0
                    color: Theme.panelBackground
                    radius: Theme.radius
                    border.width: 1
                    border.color: App.dashboard.editMode ? Theme.accent : Theme.border
                    clip: true

                    // Presses and clicks on the panel that its content leaves
                    // stay here: they reach neither the widgets nor the
                    // canvas below it. With nothing open the panel is bare
                    // canvas to a right click: the layout menu opens.
                    MouseArea {
                        objectName: "textViewBackstop"
                        anchors.fill: parent
                        z: -1
                        acceptedButtons: Qt.AllButtons
                        onClicked: mouse => {
                            if (mouse.button === Qt.RightButton && App.textViewKind === "" && !App.dashboard.editMode)
                                view.extras().menus.layoutMenu.popup()
                        }
                        onWheel: wheel => { wheel.accepted = false }
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 1
                        spacing: 0

                        Rectangle {
                            objectName: "textViewHeader"
                            visible: App.textViewKind !== ""
                            Layout.fillWidth: true
                            Layout.preferredHeight: textViewTitle.implicitHeight + 2 * Theme.padS
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: Theme.accent }
                                GradientStop { position: 1; color: Theme.accentAlt }
                            }

                            MouseArea {
                                objectName: "textViewDragArea"
                                anchors.fill: parent
                                enabled: App.dashboard.editMode
                                cursorShape: enabled ? Qt.SizeAllCursor : Qt.ArrowCursor
                                drag.target: textViewHost
                                drag.threshold: 0
                                onReleased: textViewHost.commitBounds()
                            }
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: Theme.pad
                                anchors.rightMargin: Theme.padS
                                spacing: Theme.padS

                                Text {
                                    id: textViewTitle
                                    objectName: "textViewTitle"
                                    Layout.fillWidth: true
                                    text: App.textViewParam.title !== undefined ? view.resolve(App.textViewParam.title) : ""
                                    textFormat: Text.PlainText
                                    color: "#FFFFFF"
                                    font.bold: true
                                    font.pixelSize: Theme.fontBase
                                    elide: Text.ElideRight
                                }
                                Rectangle {
                                    objectName: "textViewClose"
                                    Layout.preferredWidth: 20
                                    Layout.preferredHeight: 20
                                    radius: Theme.radius
                                    color: closeHover.hovered ? "#40000000" : "transparent"

                                    Text {
                                        anchors.centerIn: parent
                                        text: "✕"
                                        color: "#FFFFFF"
                                        font.pixelSize: Theme.fontBase
                                    }
                                    HoverHandler { id: closeHover }
                                    TapHandler { onTapped: App.clearTextView() }
                                }
                            }
                        }
                        Loader {
                            id: textViewContent
                            objectName: "textViewContent"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            sourceComponent: App.textViewKind === "table" ? tableContent
                                           : App.textViewKind === "curve" ? curveContent
                                           : App.textViewKind === "dialog" ? dialogContent : placeholderContent
                        }
                    }

                    // A press anywhere on the open panel gives it the focus;
                    // the handler only looks on, the press goes on to what
                    // lies under it.
                    Item {
                        objectName: "textViewFocusTaker"
                        anchors.fill: parent
                        z: 10
                        PointHandler {
                            enabled: App.textViewKind !== "" && !App.dashboard.editMode
                            acceptedButtons: Qt.AllButtons
                            onActiveChanged: if (active) view.focusTextView()
                        }
                    }

                    Rectangle {
                        objectName: "textViewResizeHandle"
                        visible: App.dashboard.editMode
                        width: 12
                        height: 12
                        radius: 2
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        color: Theme.accent

                        MouseArea {
                            property real pressX: 0
                            property real pressY: 0
                            anchors.fill: parent
                            cursorShape: Qt.SizeFDiagCursor
                            onPressed: mouse => {
                                pressX = mouse.x
                                pressY = mouse.y
                            }
                            onPositionChanged: mouse => {
                                textViewHost.width = Math.max(120, textViewHost.width + mouse.x - pressX)
                                textViewHost.height = Math.max(90, textViewHost.height + mouse.y - pressY)
                            }
                            onReleased: textViewHost.commitBounds()
                        }
                    }
                }

                // The page's lists, read in one size per role.
                ListTextSizes {
                    objectName: "dashboardListTextSizes"
                    repeater: widgetRepeater
                    scaleX: canvasHost.scaleX
                    scaleY: canvasHost.scaleY
                    widgetsRevision: textViewHost.widgetsRevision
                }

                // The page's labels and captions, read in one size for one
                // kind and one size of their own.
                PageTextSizes {
                    objectName: "dashboardPageTextSizes"
                    repeater: widgetRepeater
                    scaleX: canvasHost.scaleX
                    scaleY: canvasHost.scaleY
                    widgetsRevision: textViewHost.widgetsRevision
                }

                // The front page's indicators, laid out so that their texts read whole.
                IndicatorGrid {
                    id: indicatorGrid
                    objectName: "dashboardIndicatorGrid"
                    repeater: widgetRepeater
                    model: widgetModel
                    scaleX: canvasHost.scaleX
                    scaleY: canvasHost.scaleY
                    canvasHeight: App.dashboard.canvasHeight
                    area: textViewHost.area
                    editMode: App.dashboard.editMode
                    textViewInUse: textViewHost.visible && App.textViewKind !== ""
                    widgetsRevision: textViewHost.widgetsRevision
                }

                Repeater {
                    id: widgetRepeater
                    model: DashboardWidgetModel {
                        id: widgetModel
                        source: App.dashboard
                        // Widgets that went leave the selection.
                        onSynced: {
                            textViewHost.widgetsRevision += 1
                            const kept = view.selectedWidgetIds.filter(id => widgetModel.contains(id))
                            if (kept.length !== view.selectedWidgetIds.length)
                                view.selectedWidgetIds = kept
                        }
                    }
                    delegate: DashboardWidgetItem {
                        id: widgetItem
                        readonly property bool moving: selected && record.isLocked !== true

                        scaleFactor: canvasHost.scaleFactor
                        scaleX: canvasHost.scaleX
                        pageColoured: App.dashboard.backgroundColor !== ""
                        scaleY: canvasHost.scaleY
                        editMode: App.dashboard.editMode
                        externalMoveHandling: true
                        platformOs: view.platformOs
                        selected: App.dashboard.editMode && view.selectedWidgetIds.indexOf(wid) >= 0
                        movePreviewX: moving ? editPointer.deltaX : 0
                        movePreviewY: moving ? editPointer.deltaY : 0
                        onResized: (refWidth, refHeight) => App.dashboard.resizeWidget(wid, refWidth, refHeight)
                        onSelectRequested: view.selectedWidgetIds = [wid]
                        onMoved: (refX, refY) => App.dashboard.moveWidget(wid, refX, refY)
                        onContextMenuRequested: position => {
                            // Not for a click passed on from an embedded
                            // editor or the text view above this widget.
                            const at = widgetItem.mapToItem(canvas, position.x, position.y)
                            if (canvas.rightClickTaker(at.x, at.y) !== widgetItem)
                                return
                            if (!view.isSelected(wid))
                                view.selectedWidgetIds = [wid]
                            view.openWidgetMenu(wid, record.isLocked === true)
                        }
                    }
                }

                // ---- edit pointer ------------------------------------------------------
                MouseArea {
                    id: editPointer

                    property string gesture: ""
                    property point start
                    property point end
                    property var initialSelection: []
                    property var movingIds: []
                    property real deltaX: 0
                    property real deltaY: 0
                    property real minX: 0
                    property real minY: 0

                    function cancelGesture() {
                        gesture = ""
                        deltaX = 0
                        deltaY = 0
                    }
                    function hitWidget(px, py) {
                        let hit = null
                        for (let i = 0; i < widgetRepeater.count; ++i) {
                            const item = widgetRepeater.itemAt(i)
                            if (!item || px < item.x || px > item.x + item.width || py < item.y || py > item.y + item.height)
                                continue
                            if (hit === null || item.z >= hit.z)
                                hit = item
                        }
                        return hit
                    }
                    function inTextViewZone(px, py) {
                        const t = textViewHost
                        if (!t.visible || px < t.x || px > t.x + t.width || py < t.y || py > t.y + t.height)
                            return false
                        return (App.textViewKind !== "" && py < t.y + 26)
                            || (px >= t.x + t.width - 12 && py >= t.y + t.height - 12)
                    }
                    function snapped(pixels, scale, floor) {
                        return Math.max(-floor, Math.floor(pixels / scale / 10 + 0.5) * 10)
                    }
                    function updateMarquee() {
                        const left = Math.min(start.x, end.x)
                        const right = Math.max(start.x, end.x)
                        const top = Math.min(start.y, end.y)
                        const bottom = Math.max(start.y, end.y)
                        const selection = initialSelection.slice()
                        for (let i = 0; i < widgetRepeater.count; ++i) {
                            const item = widgetRepeater.itemAt(i)
                            if (!item || selection.indexOf(item.wid) >= 0)
                                continue
                            if (item.x < right && item.x + item.width > left && item.y < bottom && item.y + item.height > top)
                                selection.push(item.wid)
                        }
                        view.selectedWidgetIds = selection
                    }

                    objectName: "dashboardEditPointer"
                    anchors.fill: parent
                    z: Math.max(1, widgetModel.highestZ + 1)
                    enabled: App.dashboard.editMode
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    preventStealing: true

                    onPressed: mouse => {
                        view.forceActiveFocus()
                        start = Qt.point(mouse.x, mouse.y)
                        end = start
                        const w = hitWidget(mouse.x, mouse.y)
                        const locked = w !== null && w.record.isLocked === true
                        if (w && !locked && mouse.button === Qt.LeftButton
                                && mouse.x >= w.x + w.width - 12 && mouse.y >= w.y + w.height - 12) {
                            mouse.accepted = false
                            return
                        }
                        if (!w && inTextViewZone(mouse.x, mouse.y)) {
                            mouse.accepted = false
                            return
                        }
                        const additive = (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
                        if (mouse.button === Qt.RightButton) {
                            if (w) {
                                if (!view.isSelected(w.wid))
                                    view.selectedWidgetIds = [w.wid]
                                view.openWidgetMenu(w.wid, locked)
                            } else {
                                view.extras().menus.layoutMenu.popup()
                            }
                            return
                        }
                        if (w) {
                            if (additive) {
                                if (view.isSelected(w.wid)) {
                                    view.selectedWidgetIds = view.selectedWidgetIds.filter(id => id !== w.wid)
                                    return
                                }
                                view.selectedWidgetIds = view.selectedWidgetIds.concat([w.wid])
                            } else if (!view.isSelected(w.wid)) {
                                view.selectedWidgetIds = [w.wid]
                            }
                            if (locked)
                                return
                            movingIds = view.selectedWidgetIds.slice()
                            let lowX = Infinity
                            let lowY = Infinity
                            for (const id of movingIds) {
                                const item = view.widgetItem(id)
                                if (!item || item.record.isLocked === true)
                                    continue
                                lowX = Math.min(lowX, item.numberOf(item.record.x, 0))
                                lowY = Math.min(lowY, item.numberOf(item.record.y, 0))
                            }
                            minX = lowX
                            minY = lowY
                            gesture = "move"
                            return
                        }
                        initialSelection = additive ? view.selectedWidgetIds.slice() : []
                        view.selectedWidgetIds = initialSelection.slice()
                        gesture = "marquee"
                    }
                    onPositionChanged: mouse => {
                        end = Qt.point(mouse.x, mouse.y)
                        if (gesture === "move") {
                            deltaX = snapped(end.x - start.x, canvasHost.scaleX, minX)
                            deltaY = snapped(end.y - start.y, canvasHost.scaleY, minY)
                        } else if (gesture === "marquee") {
                            updateMarquee()
                        }
                    }
                    onReleased: {
                        if (gesture !== "move") {
                            cancelGesture()
                            return
                        }
                        const dx = deltaX
                        const dy = deltaY
                        cancelGesture()
                        App.dashboard.moveWidgets(movingIds, dx, dy)
                    }
                    onCanceled: cancelGesture()

                    Rectangle {
                        objectName: "dashboardMarquee"
                        visible: editPointer.gesture === "marquee"
                        x: Math.min(editPointer.start.x, editPointer.end.x)
                        y: Math.min(editPointer.start.y, editPointer.end.y)
                        width: Math.abs(editPointer.end.x - editPointer.start.x)
                        height: Math.abs(editPointer.end.y - editPointer.start.y)
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
                        border.width: 1
                        border.color: Theme.accent
                    }
                }
            }

            // ---- empty state -------------------------------------------------------------
            Column {
                objectName: "dashboardEmptyState"
                anchors.centerIn: parent
                z: 1
                spacing: Theme.padL
                // The text view, when shown, says what to do on its own.
                visible: widgetModel.count === 0 && !textViewHost.visible

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Empty dashboard page")
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontLarge
                }
                Text {
                    objectName: "dashboardEmptyHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    // In edit mode widgets come from the toolbar's list.
                    text: App.dashboard.editMode ? qsTr("Choose a widget from Add widget... above to place it here")
                                                 : qsTr("Right-click and choose Edit Layout to add widgets")
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontBase
                }
            }
        }
    }

    // ---- text view contents ------------------------------------------------------------
    Component {
        id: tableContent
        TableEditorView {}
    }
    Component {
        id: curveContent
        CurveEditorView {}
    }
    Component {
        id: dialogContent
        DialogView {
            dialogId: App.textViewParam.id !== undefined ? String(App.textViewParam.id) : ""
            dialogTitle: App.textViewParam.title !== undefined ? view.resolve(App.textViewParam.title) : ""
            showHeading: false
        }
    }
    Component {
        id: placeholderContent
        Item {
            Text {
                objectName: "textViewPlaceholder"
                anchors.centerIn: parent
                width: Math.max(60, parent.width - 2 * Theme.padXl)
                text: qsTr("Select a table, curve, or dialog from the navigation tree")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.fontBase
            }
        }
    }

    Loader {
        id: extrasLoader

        anchors.fill: parent
        active: !view.extrasAfterFirstFrame
        sourceComponent: Component {
            Item {
                id: extras

                // The view by a name that the menus' own property does not hide.
                readonly property Item dashboardView: view
                property alias menus: menus
                property alias propertiesDialog: propertiesDialog
                property alias listDialog: listDialog
                property alias resetLayoutDialog: resetLayoutDialog

                DashboardMenus {
                    id: menus
                    anchors.fill: parent
                    view: extras.dashboardView
                    propertiesDialog: propertiesDialog
                    listDialog: listDialog
                    pageDialog: pageDialog
                    transferDialog: transferDialog
                    deletePageDialog: deletePageDialog
                }

                // ---- dialogs --------------------------------------------------------------------------
                WidgetPropertiesDialog {
                    id: propertiesDialog
                    onSelectListRequested: id => listDialog.openFor(id)
                }
                WidgetListDialog { id: listDialog }
                DashboardPageDialog { id: pageDialog }
                DashboardTransferDialog { id: transferDialog }
                DashboardConfirmDialog {
                    id: deletePageDialog
                    property string pageId
                    property string pageTitle
                    objectName: "dashboardDeletePageDialog"
                    cancelName: "dashboardDeletePageCancel"
                    confirmName: "dashboardDeletePageConfirm"
                    confirmText: qsTr("Delete")
                    message: qsTr("Delete “%1” and its widgets?").arg(pageTitle)
                    onConfirmed: {
                        const pages = App.dashboard.pages
                        for (let i = 0; i < pages.length; ++i) {
                            if (String(pages[i].id) === pageId) {
                                App.dashboard.removePage(i)
                                return
                            }
                        }
                    }
                }
                DashboardConfirmDialog {
                    id: resetLayoutDialog
                    objectName: "dashboardResetLayoutDialog"
                    cancelName: "dashboardResetLayoutCancel"
                    confirmName: "dashboardResetLayoutConfirm"
                    confirmText: qsTr("Reset")
                    message: qsTr("Reset this dashboard to the default layout? Its pages and widgets will be replaced.")
                    onConfirmed: App.dashboard.resetToDefaultLayout()
                }
            }
        }
    }
    Connections {
        target: view.Window.window
        enabled: !extrasLoader.active
        function onFrameSwapped() {
            Qt.callLater(view.extras)
        }
    }
}
