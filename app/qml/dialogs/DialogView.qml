import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import "DialogMath.js" as DialogMath

// The page of one definition dialog or standard screen: a heading, the
// dialog's panel in a scroll pane (or filling the page) and its help. The
// tree is rebuilt on every project change, on connection changes while
// shown and, for dialogs whose conditions read live channels, at most four
// times a second while live data arrives; an unchanged tree keeps every
// row and editor in place, a changed one is shown by a fresh panel.
Rectangle {
    id: view

    property string dialogId
    property string dialogTitle
    property bool showHeading: true
    property var dialogNode: ({})
    property string shownId
    // Where the pane of the dialog was scrolled to before its rebuild,
    // until the fresh pane has taken it over.
    property var keptScroll: null

    readonly property bool noScroll: DialogMath.noScroll(dialogNode)
    // A dialog of rows and panels only keeps its natural size at the top
    // left; one with a table, curve or graph grows with the page.
    readonly property bool grows: noScroll || DialogMath.hasGrowingItem(dialogNode)
    readonly property bool pinout: isPinout(dialogId)
    readonly property string helpTarget: DialogMath.helpTarget(dialogNode)
    readonly property alias snapshot: snapshot

    // Read from the id itself: while dialogId changes, the binding of
    // pinout may not have caught up yet, and a report taken for an
    // ordinary dialog builds every one of its rows at once.
    function isPinout(id) {
        return id === "generatedPinout"
    }
    function rebuild() {
        if (!snapshot.refresh(App.dialogs, dialogId, !isPinout(dialogId)))
            return
        const next = snapshot.node()
        const sameDialog = shownId === dialogId
        const reshaped = !sameDialog || (next.layout || "") !== (dialogNode.layout || "")
        // A changed tree gets a fresh panel: the old one goes as a whole,
        // its rows with the layouts that hold them, instead of rows being
        // taken out of layouts that stay. A layout that loses a row keeps
        // its place until it is laid out again and may reach it when it is
        // gone. The pinout report keeps its rows while only its contents
        // change. The same dialog keeps where it was scrolled to.
        const whole = reshaped || !isPinout(dialogId)
        const pane = body.item
        keptScroll = whole && sameDialog && pane && pane.contentY !== undefined ? Qt.point(pane.contentX, pane.contentY) : null
        if (whole)
            body.active = false
        dialogNode = next
        shownId = dialogId
        body.active = true
        restoreScroll()
    }
    // The fresh pane takes the place the old one was scrolled to as soon
    // as its content reaches that far.
    function restoreScroll() {
        const pane = body.item
        if (!keptScroll || !pane || pane.contentY === undefined)
            return
        if ((keptScroll.y > 0 && pane.contentHeight - pane.height + 0.5 < keptScroll.y)
                || (keptScroll.x > 0 && pane.contentWidth - pane.width + 0.5 < keptScroll.x))
            return
        pane.contentX = keptScroll.x
        pane.contentY = keptScroll.y
        keptScroll = null
    }
    function resolve(text) {
        return DialogMath.resolveText(App, text, DialogMath.needsDisplay(text) ? App.displayRevision : 0)
    }
    function fillsWindow(node) {
        return DialogMath.fillsWindow(node)
    }
    function showHelp() {
        const target = helpTarget
        if (target === "")
            return
        if (DialogMath.isWebAddress(target))
            Qt.openUrlExternally(target)
        else
            App.navigate(target)
    }

    objectName: "dialogView"
    color: Theme.appBackground
    implicitWidth: content.implicitWidth + 2 * Theme.padS
    // The least width at which the dialog's rows show without a sideways
    // scroll bar (0 before its panel has laid out).
    readonly property real leastWidth: body.item && body.item.leastWidth !== undefined
                                       ? body.item.leastWidth + (body.item.mayScroll ? 16 : 0) + 2 * Theme.padS : 0
    implicitHeight: content.implicitHeight + 2 * Theme.padS

    onDialogIdChanged: rebuild()
    Component.onCompleted: rebuild()

    DialogSnapshot {
        id: snapshot
    }

    Timer {
        id: liveRebuild

        objectName: "liveRebuild"
        interval: 250
        onTriggered: {
            if (view.visible)
                view.rebuild()
        }
    }

    Connections {
        target: App
        function onProjectChanged() {
            view.rebuild()
        }
        function onConnectionChanged() {
            if (view.visible)
                view.rebuild()
        }
        function onLiveDataChanged() {
            if (view.visible && snapshot.liveDependent() && !liveRebuild.running)
                liveRebuild.start()
        }
    }

    Shortcut {
        sequence: "F1"
        enabled: view.visible && view.helpTarget !== ""
        onActivated: view.showHelp()
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: Theme.padS
        spacing: Theme.padS

        Text {
            objectName: "dialogHeading"
            Layout.fillWidth: true
            visible: view.showHeading
            text: view.dialogNode.label !== undefined ? view.resolve(view.dialogNode.label)
                                                      : view.dialogTitle !== "" ? view.dialogTitle : qsTr("Dialog")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontTitle
            font.bold: true
            elide: Text.ElideRight
        }

        Text {
            objectName: "dialogMissing"
            Layout.fillWidth: true
            // A wrapped text's implicit width follows the width it is given;
            // it must not feed the dialog's natural size back.
            Layout.preferredWidth: 0
            visible: view.dialogNode.kind === undefined
            text: "The definition does not contain a dialog named '" + view.dialogId + "'."
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }

        Loader {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: view.dialogId === "" ? null : view.isPinout(view.dialogId) ? pinoutReport : scrollPane
        }

        RowLayout {
            visible: view.helpTarget !== ""
            Layout.fillWidth: true
            EButton {
                objectName: "dialogHelpButton"
                text: qsTr("Help (F1)")
                onClicked: view.showHelp()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: pinoutReport
        PinoutReportView {
            node: view.dialogNode
        }
    }

    Component {
        id: scrollPane
        Flickable {
            id: pane

            readonly property bool mayScroll: !view.noScroll
            // From the panel's natural height, which its width does not
            // change, so that the bar and the width do not feed each other.
            readonly property bool barShown: mayScroll && dialogPanel.implicitHeight + sideBarHeight > height + 0.5
            // The panel's least width: a dialog whose rows cannot be narrowed
            // to the pane without cutting a value off scrolls sideways. It
            // is taken over when the panel's layout settles, not bound,
            // because the panel's width would otherwise feed back into it.
            property real leastWidth: 0
            readonly property real panelWidth: Math.max(view.grows ? width - (barShown ? 16 : 0)
                                                                   : Math.min(width - (barShown ? 16 : 0), dialogPanel.implicitWidth),
                                                        leastWidth)
            readonly property bool wide: leastWidth > width - (mayScroll ? 16 : 0) + 0.5
            readonly property real sideBarHeight: wide ? 16 : 0

            objectName: "dialogScroll"
            onContentHeightChanged: view.restoreScroll()
            onContentWidthChanged: view.restoreScroll()
            onHeightChanged: view.restoreScroll()
            onMovementStarted: view.keptScroll = null
            implicitWidth: dialogPanel.implicitWidth + (mayScroll ? 16 : 0)
            implicitHeight: dialogPanel.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: wide ? Flickable.HorizontalAndVerticalFlick : Flickable.VerticalFlick
            contentWidth: panelWidth
            contentHeight: dialogPanel.height + sideBarHeight
            interactive: (mayScroll && contentHeight > height + 1) || wide

            Basic.ScrollBar.vertical: EScrollBar {
                id: bar
                visible: pane.barShown
            }
            Basic.ScrollBar.horizontal: EScrollBar {
                objectName: "dialogSideScroll"
                visible: pane.wide
            }

            DialogPanel {
                id: dialogPanel

                width: pane.panelWidth
                visibleWidth: pane.wide ? pane.width - (pane.barShown ? 16 : 0) : 0
                height: view.noScroll ? pane.height - pane.sideBarHeight
                      : view.grows ? Math.max(pane.height - pane.sideBarHeight, implicitHeight) : implicitHeight
                node: view.pinout ? ({}) : view.dialogNode
                enabledSource: snapshot
                Layout.onMinimumWidthChanged: pane.leastWidth = Math.max(0, Layout.minimumWidth)
                Component.onCompleted: pane.leastWidth = Math.max(0, Layout.minimumWidth)
                showTitle: false
                fillMode: view.noScroll
                stretch: !view.noScroll && view.grows
            }
        }
    }
}
