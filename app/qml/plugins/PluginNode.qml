import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "PluginNodeLogic.js" as Logic

// One node of an open plug-in panel and, through child loaders, every node
// below it. The body follows the node's type; below it stand the node's
// error and help link, and its tooltip covers it. The node's properties are
// the truth: user actions go to the plug-in through PluginUi.input and the
// controls show what the host stored. Texts the renderer draws are plain.
ColumnLayout {
    id: nodeView

    required property var node
    required property var panel
    // The panel's builder, which may put off making children until after
    // the panel's first frame; null makes them at once.
    property var builder: null
    readonly property var p: node.props
    readonly property bool live: p.enabled && panel.available && !panel.closing
    readonly property bool editable: !p.readOnly && (p.bindValue === "" || p.twoWay)
    readonly property real scale: Theme.uiScale
    // The node takes the spare height its column or row gives it.
    readonly property bool tall: Logic.takesHeight(node)

    objectName: "pluginNode:" + node.id
    spacing: Theme.padS
    enabled: live

    function send(type, value) {
        return PluginUi.input(panel, node.id, type, value)
    }

    function focusControl() {
        if (body.item && body.item.takeFocus)
            body.item.takeFocus()
        else if (body.item)
            body.item.forceActiveFocus(Qt.OtherFocusReason)
    }

    function child(loader, n) {
        loader.setSource("PluginNode.qml", {node: n, panel: nodeView.panel, builder: nodeView.builder})
    }

    // The body for a type; null for a type without one.
    function bodyComponent(type) {
        switch (Logic.bodyKind(type)) {
        case "column": return columnBody
        case "row": return rowBody
        case "grid": return gridBody
        case "tabs": return tabsBody
        case "split": return splitBody
        case "scroll": return scrollBody
        case "label": return labelBody
        case "button": return buttonBody
        case "field": return fieldBody
        case "check": return checkBody
        case "switcher": return switchBody
        case "select": return selectBody
        case "slider": return sliderBody
        case "separator": return separatorBody
        case "progress": return progressBody
        case "image": return imageBody
        case "list": return listBody
        case "chart": return chartBody
        case "prefab": return prefabBody
        case "compare": return compareBody
        }
        return null
    }

    function remember() {
        PluginUi.rememberFocus(panel, node.id)
    }

    // Made after the panel was asked to focus this node.
    Component.onCompleted: {
        if (builder && builder.pendingFocus !== "" && builder.pendingFocus === node.id) {
            builder.pendingFocus = ""
            Qt.callLater(nodeView.focusControl)
        }
    }

    Connections {
        target: nodeView.panel
        function onFocusRequested() {
            if (nodeView.panel.focusNode === nodeView.node.id)
                Qt.callLater(nodeView.focusControl)
        }
    }

    Loader {
        id: body

        Layout.fillWidth: true
        Layout.fillHeight: nodeView.tall
        Layout.minimumWidth: nodeView.p.minWidth * nodeView.scale
        Layout.maximumWidth: nodeView.p.maxWidth > 0 ? nodeView.p.maxWidth * nodeView.scale : Number.POSITIVE_INFINITY
        Layout.preferredWidth: nodeView.p.preferredWidth > 0 ? nodeView.p.preferredWidth * nodeView.scale : -1
        Layout.minimumHeight: nodeView.p.minHeight * nodeView.scale
        Layout.maximumHeight: nodeView.p.maxHeight > 0 ? nodeView.p.maxHeight * nodeView.scale : Number.POSITIVE_INFINITY
        Layout.preferredHeight: nodeView.p.preferredHeight > 0 ? nodeView.p.preferredHeight * nodeView.scale : -1
        sourceComponent: nodeView.bodyComponent(nodeView.node.type)
    }

    // The error line and help button exist only while there is something
    // to show: a panel has hundreds of nodes.
    Loader {
        Layout.fillWidth: true
        active: nodeView.p.error !== "" || nodeView.p.help !== ""
        visible: active
        sourceComponent: ColumnLayout {
            spacing: Theme.padS

            Text {
                objectName: "pluginNodeError:" + nodeView.node.id
                Layout.fillWidth: true
                visible: nodeView.p.error !== ""
                text: nodeView.p.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.fontSmall
            }
            EButton {
                visible: nodeView.p.help !== ""
                text: qsTr("Help ↗")
                onClicked: Qt.openUrlExternally(nodeView.p.help)
            }
        }
    }

    HoverHandler {
        id: hover

        enabled: nodeView.p.tooltip !== ""
    }
    ToolTip.visible: hover.hovered && p.tooltip !== ""
    ToolTip.text: p.tooltip

    // ---- containers ----

    component ChildSlot: Loader {
        id: slot

        required property var modelData

        function build() {
            nodeView.child(slot, modelData)
        }

        visible: modelData.shown
        Component.onCompleted: {
            if (!nodeView.builder || !nodeView.builder.defer(slot, modelData.type))
                build()
        }
        // The builder may be gone first when the whole panel goes.
        Component.onDestruction: {
            if (nodeView.builder && nodeView.builder.forget)
                nodeView.builder.forget(slot)
        }
    }

    Component {
        id: columnBody

        ColumnLayout {
            id: column

            // A page keeps the heights of its filling children while a form
            // on it appears or goes: the page grows (and scrolls) instead of
            // squeezing a list, so the fields after the list stay where they
            // stand under the pointer. The page is laid out to its room
            // again when it shows anew or the window is resized. (A single
            // node that shows takes its room from the lists, so that a page
            // of lists keeps its buttons in view.)
            readonly property bool holdsFills: nodeView.node.type === 4
            property bool holding: false

            function hold(changed) {
                if (!holdsFills || holding || !column.visible || !changed || changed.modelData.type !== 24)
                    return
                for (let i = 0; i < slots.count; ++i) {
                    const slot = slots.itemAt(i)
                    if (slot && slot !== changed && slot.visible && slot.Layout.fillHeight && slot.height > 0)
                        slot.heldHeight = slot.height
                }
                holding = true
            }
            function release() {
                if (!holding)
                    return
                holding = false
                for (let i = 0; i < slots.count; ++i) {
                    const slot = slots.itemAt(i)
                    if (slot)
                        slot.heldHeight = -1
                }
            }

            spacing: Theme.pad
            onVisibleChanged: release()

            Connections {
                target: column.Window.window
                enabled: column.holding
                function onWidthChanged() { column.release() }
                function onHeightChanged() { column.release() }
            }

            Text {
                Layout.fillWidth: true
                visible: text !== ""
                text: nodeView.p.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontLarge
                font.weight: Font.Medium
            }
            LayoutRepeater {
                id: slots
                model: nodeView.node.children
                ChildSlot {
                    id: columnSlot
                    // The height a filling child keeps while its page holds.
                    property real heldHeight: -1
                    readonly property bool shownNow: modelData.shown

                    Layout.fillWidth: true
                    Layout.fillHeight: Logic.takesHeight(modelData)
                    Layout.minimumHeight: heldHeight >= 0 ? heldHeight : -1
                    Layout.maximumHeight: heldHeight >= 0 ? heldHeight : Number.POSITIVE_INFINITY
                    onShownNowChanged: column.hold(columnSlot)
                }
            }
        }
    }

    Component {
        id: rowBody

        RowLayout {
            spacing: Theme.pad

            LayoutRepeater {
                model: nodeView.node.children
                ChildSlot {
                    readonly property var cp: modelData.props

                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: cp.fill
                    Layout.fillHeight: Logic.takesHeight(modelData)
                    Layout.minimumWidth: cp.minWidth * nodeView.scale
                    // Qt 6.4 layouts have no stretch factors: children that
                    // fill share the row through preferred widths in the
                    // ratio of their stretch, which the layout scales down
                    // to the row's width.
                    Layout.preferredWidth: cp.fill ? cp.stretch * 10000
                                                   : cp.preferredWidth > 0 ? cp.preferredWidth * nodeView.scale : -1
                    Layout.maximumWidth: cp.maxWidth > 0 ? cp.maxWidth * nodeView.scale : Number.POSITIVE_INFINITY
                }
            }
        }
    }

    Component {
        id: gridBody

        GridLayout {
            columns: nodeView.node.type === 24 ? 1 : Math.max(1, nodeView.p.columns)
            columnSpacing: Theme.padL
            rowSpacing: Theme.pad

            LayoutRepeater {
                model: nodeView.node.children
                ChildSlot {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                }
            }
        }
    }

    Component {
        id: tabsBody

        ColumnLayout {
            spacing: 0

            readonly property int current: Math.min(nodeView.p.value, nodeView.node.children.length - 1)

            Basic.TabBar {
                id: bar

                Layout.fillWidth: true
                background: null
                currentIndex: parent.current

                Repeater {
                    model: nodeView.node.children

                    Basic.TabButton {
                        id: tab

                        required property var modelData
                        required property int index

                        objectName: "pluginPageTab:" + modelData.id
                        text: modelData.props.title !== "" ? modelData.props.title : modelData.id
                        onClicked: nodeView.send(9, index)

                        contentItem: Text {
                            text: tab.text
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: Theme.textPrimary
                            font.pixelSize: Theme.fontBase
                        }
                        background: Rectangle {
                            implicitHeight: Theme.controlHeight
                            color: tab.index === bar.currentIndex ? Theme.surfaceBackground : Theme.panelBackground

                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 2
                                color: tab.index === bar.currentIndex ? Theme.accent : Theme.border
                            }
                        }
                    }
                }
            }
            LayoutRepeater {
                model: nodeView.node.children
                ChildSlot {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.pad
                    visible: nodeView.node.children.indexOf(modelData) === bar.currentIndex && modelData.shown
                }
            }
            // A refused tab choice shows the node's value again.
            Connections {
                target: nodeView.node
                function onChanged() {
                    bar.currentIndex = Qt.binding(() => Math.min(nodeView.p.value, nodeView.node.children.length - 1))
                }
            }
        }
    }

    Component {
        id: splitBody

        Basic.SplitView {
            id: split

            implicitHeight: Math.max(160 * nodeView.scale, left.implicitHeight, right.implicitHeight)
            orientation: Qt.Horizontal

            handle: Rectangle {
                implicitWidth: 6 * nodeView.scale
                color: SplitHandle.pressed ? Theme.accent : Theme.border
            }
            onResizingChanged: {
                if (!resizing && width > 0)
                    nodeView.send(3, Math.min(0.9, Math.max(0.1, left.width / width)))
            }

            Loader {
                id: left

                SplitView.preferredWidth: split.width * nodeView.p.value
                SplitView.minimumWidth: 60
                Component.onCompleted: {
                    if (nodeView.node.children.length > 0)
                        nodeView.child(left, nodeView.node.children[0])
                }
            }
            Loader {
                id: right

                SplitView.minimumWidth: 60
                SplitView.fillWidth: true
                Component.onCompleted: {
                    if (nodeView.node.children.length > 1)
                        nodeView.child(right, nodeView.node.children[1])
                }
            }
        }
    }

    Component {
        id: scrollBody

        ScrollView {
            id: area

            implicitHeight: (nodeView.p.preferredHeight > 0 ? nodeView.p.preferredHeight : 200) * nodeView.scale
            clip: true
            rightPadding: 12
            contentWidth: availableWidth

            ScrollBar.vertical: EScrollBar {
                parent: area
                x: area.width - width
                y: area.topPadding
                z: 1
                height: area.availableHeight
                interactive: true
            }

            ColumnLayout {
                width: area.availableWidth
                spacing: Theme.pad

                LayoutRepeater {
                    model: nodeView.node.children
                    ChildSlot {
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    // ---- leaves ----

    Component {
        id: labelBody

        Rectangle {
            readonly property bool card: nodeView.node.type === 18

            implicitHeight: labelText.implicitHeight + (card ? 2 * Theme.padL : 0)
            implicitWidth: labelText.implicitWidth + (card ? 2 * Theme.padL : 0)
            color: card ? Theme.surfaceBackground : "transparent"
            radius: card ? Theme.radius : 0

            Text {
                id: labelText

                anchors.fill: parent
                anchors.margins: parent.card ? Theme.padL : 0
                text: Logic.labelText(nodeView.p.title, nodeView.p.value)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
        }
    }

    Component {
        id: buttonBody

        Item {
            implicitHeight: button.implicitHeight
            implicitWidth: button.implicitWidth

            function takeFocus() {
                button.forceActiveFocus(Qt.OtherFocusReason)
            }

            EButton {
                id: button

                objectName: "pluginInput:" + nodeView.node.id
                text: nodeView.p.title
                onClicked: nodeView.send(1, null)
                onActiveFocusChanged: if (activeFocus) nodeView.remember()
            }
        }
    }

    Component {
        id: fieldBody

        RowLayout {
            id: fieldRow

            readonly property bool numeric: nodeView.node.type === 11
            property bool dirty: false

            spacing: Theme.pad

            function shown() {
                return numeric ? Number(nodeView.p.value).toFixed(Math.max(0, nodeView.p.decimals))
                               : String(nodeView.p.value)
            }
            function restore() {
                input.text = shown()
                dirty = false
            }
            function commit() {
                if (!dirty)
                    return
                const value = numeric ? Logic.committedNumber(input.text) : input.text
                if (nodeView.send(3, value))
                    restore()
            }
            function takeFocus() {
                input.forceActiveFocus(Qt.OtherFocusReason)
            }

            Component.onCompleted: restore()

            Connections {
                target: nodeView.node
                function onChanged() {
                    if (!fieldRow.dirty)
                        fieldRow.restore()
                }
            }

            FieldLabel {}
            // A plain text input in the text field's frame: a panel may hold
            // hundreds of fields, and the full control costs several times
            // as much to make.
            Rectangle {
                Layout.fillWidth: true
                Layout.maximumWidth: (fieldRow.numeric ? 200 : 520) * nodeView.scale
                // The value stays in sight whole where the row is narrow:
                // the caption and units give way first.
                Layout.minimumWidth: Math.min(implicitWidth, Layout.maximumWidth)
                implicitWidth: input.contentWidth + 2 * Theme.pad
                implicitHeight: Theme.controlHeight
                radius: Theme.radius
                color: Theme.surfaceBackground
                border.width: 1
                border.color: input.activeFocus ? Theme.accent : Theme.controlBorder

                TextInput {
                    id: input

                    objectName: "pluginInput:" + nodeView.node.id
                    anchors.fill: parent
                    anchors.leftMargin: Theme.pad
                    anchors.rightMargin: Theme.pad
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    font.pixelSize: Theme.fontBase
                    color: Theme.textPrimary
                    selectionColor: Theme.accent
                    selectedTextColor: "#FFFFFF"
                    selectByMouse: true
                    readOnly: !nodeView.editable
                    onTextEdited: {
                        fieldRow.dirty = true
                        preview.restart()
                    }
                    onAccepted: fieldRow.commit()
                    onEditingFinished: fieldRow.commit()
                    onActiveFocusChanged: if (activeFocus) nodeView.remember()
                    Keys.onEscapePressed: event => {
                        fieldRow.restore()
                        event.accepted = true
                    }
                }
            }
            Text {
                Layout.preferredWidth: 70 * nodeView.scale
                text: nodeView.p.units
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textMuted
                font.pixelSize: Theme.fontBase
            }
            Item {
                Layout.fillWidth: true
            }
            Timer {
                id: preview

                interval: 60
                onTriggered: nodeView.send(2, fieldRow.numeric ? Logic.previewNumber(input.text) : input.text)
            }
        }
    }

    component FieldLabel: Text {
        Layout.preferredWidth: 200 * nodeView.scale
        text: nodeView.p.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBase
    }

    Component {
        id: checkBody

        Item {
            implicitHeight: box.implicitHeight
            implicitWidth: box.implicitWidth

            function takeFocus() {
                box.forceActiveFocus(Qt.OtherFocusReason)
            }

            ECheckBox {
                id: box

                objectName: "pluginInput:" + nodeView.node.id
                text: nodeView.p.title
                checked: nodeView.p.value === true
                enabled: nodeView.editable
                onClicked: nodeView.send(3, checked)
                onActiveFocusChanged: if (activeFocus) nodeView.remember()
            }
            Connections {
                target: nodeView.node
                function onChanged() {
                    box.checked = Qt.binding(() => nodeView.p.value === true)
                }
            }
        }
    }

    Component {
        id: switchBody

        Item {
            implicitHeight: toggle.implicitHeight
            implicitWidth: toggle.implicitWidth

            function takeFocus() {
                toggle.forceActiveFocus(Qt.OtherFocusReason)
            }

            Basic.Switch {
                id: toggle

                objectName: "pluginInput:" + nodeView.node.id
                text: nodeView.p.title
                checked: nodeView.p.value === true
                enabled: nodeView.editable
                spacing: Theme.padL
                padding: 0
                onClicked: nodeView.send(3, checked)
                onActiveFocusChanged: if (activeFocus) nodeView.remember()

                indicator: Rectangle {
                    x: toggle.leftPadding
                    y: (toggle.height - height) / 2
                    implicitWidth: 36 * nodeView.scale
                    implicitHeight: 20 * nodeView.scale
                    radius: height / 2
                    color: toggle.checked ? Theme.accent : Theme.border
                    border.color: toggle.activeFocus ? Theme.accent : Theme.borderLight

                    Rectangle {
                        width: parent.height - 4
                        height: width
                        radius: width / 2
                        y: 2
                        x: toggle.checked ? parent.width - width - 2 : 2
                        color: Theme.textPrimary
                    }
                }
                contentItem: Text {
                    leftPadding: toggle.indicator.width + toggle.spacing
                    verticalAlignment: Text.AlignVCenter
                    text: toggle.text
                    textFormat: Text.PlainText
                    color: toggle.enabled ? Theme.textPrimary : Theme.textMuted
                    font.pixelSize: Theme.fontBase
                }
            }
            Connections {
                target: nodeView.node
                function onChanged() {
                    toggle.checked = Qt.binding(() => nodeView.p.value === true)
                }
            }
        }
    }

    Component {
        id: selectBody

        RowLayout {
            spacing: Theme.pad

            readonly property var entries: nodeView.p.options === "" ? [] : nodeView.p.options.split("\n")

            function takeFocus() {
                combo.forceActiveFocus(Qt.OtherFocusReason)
            }

            FieldLabel {}
            EComboBox {
                id: combo

                objectName: "pluginInput:" + nodeView.node.id
                Layout.fillWidth: true
                Layout.maximumWidth: 360 * nodeView.scale
                model: parent.entries
                currentIndex: parent.entries.length > 0 ? nodeView.p.value : -1
                enabled: parent.entries.length > 0 && nodeView.editable
                onActivated: index => nodeView.send(9, index)
                onActiveFocusChanged: if (activeFocus) nodeView.remember()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: sliderBody

        Item {
            id: sliderBox

            implicitHeight: slider.implicitHeight
            implicitWidth: slider.implicitWidth

            function takeFocus() {
                slider.forceActiveFocus(Qt.OtherFocusReason)
            }
            function commit() {
                nodeView.send(3, slider.value)
            }

            Basic.Slider {
                id: slider

                objectName: "pluginInput:" + nodeView.node.id
                anchors.left: parent.left
                anchors.right: parent.right
                from: nodeView.p.minimum
                to: nodeView.p.maximum
                stepSize: nodeView.p.step
                value: nodeView.p.value
                enabled: nodeView.editable
                onMoved: preview.restart()
                // A key press also presses the slider: the release of that
                // key and the end of the press are one commit.
                onPressedChanged: if (!pressed) Qt.callLater(sliderBox.commit)
                Keys.onReleased: Qt.callLater(sliderBox.commit)
                onActiveFocusChanged: if (activeFocus) nodeView.remember()

                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: Theme.border
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    implicitWidth: 16 * nodeView.scale
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: Theme.accent
                }
            }
            Timer {
                id: preview

                interval: 50
                onTriggered: nodeView.send(2, slider.value)
            }
            Connections {
                target: nodeView.node
                function onChanged() {
                    slider.value = Qt.binding(() => nodeView.p.value)
                }
            }
        }
    }

    Component {
        id: separatorBody

        Rectangle {
            implicitHeight: 1
            color: Theme.border
        }
    }

    Component {
        id: progressBody

        Rectangle {
            implicitHeight: 4 * nodeView.scale
            radius: height / 2
            color: Theme.border

            Rectangle {
                height: parent.height
                radius: parent.radius
                width: parent.width * Math.max(0, Math.min(1, nodeView.p.value))
                color: Theme.accent
            }
        }
    }

    Component {
        id: imageBody

        Item {
            implicitHeight: 120 * nodeView.scale

            Image {
                anchors.fill: parent
                source: PluginUi.assetUrl(nodeView.panel, nodeView.p.source)
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 1024
                sourceSize.height: 1024
                asynchronous: true
            }
        }
    }

    Component {
        id: listBody

        PluginDataList {
            node: nodeView.node
            panel: nodeView.panel
            objectName: "pluginInput:" + nodeView.node.id
            onPicked: original => nodeView.send(9, original)
            onFocused: nodeView.remember()
        }
    }

    Component {
        id: chartBody

        Canvas {
            id: chart

            implicitHeight: 140 * nodeView.scale
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            Connections {
                target: nodeView.node
                function onChanged() {
                    chart.requestPaint()
                }
            }
            Connections {
                target: Theme
                function onThemeChanged() {
                    chart.requestPaint()
                }
            }
            onPaint: Logic.paintChart(getContext("2d"), width, height, nodeView.p.data, Theme.surfaceBackground,
                                      Theme.accent)
        }
    }

    Component {
        id: prefabBody

        PluginPrefab {
            node: nodeView.node
            panel: nodeView.panel
        }
    }

    Component {
        id: compareBody

        CompareGrid {
            implicitHeight: 320 * nodeView.scale
            grid: Logic.compareRecord(nodeView.node.id, nodeView.p)
            aLabel: Logic.compareLabels(nodeView.p.options)[0]
            bLabel: Logic.compareLabels(nodeView.p.options)[1]
            mode: "b"
        }
    }
}
