import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls.impl
import Velmora.App

// The program's combo box. The popup list gets the box's rows only while it
// is open, so a closed box creates no rows however long its list is.
Basic.ComboBox {
    id: control

    property string placeholderText
    // The role the list shows, when it is not the box's own text role: an
    // editable box then completes and holds the text role (a name) while
    // its list names each entry more fully.
    property string listRole: ""
    // The texts the list shows for a model of plain names, one per entry,
    // when they differ from the names themselves (a kind's name and its
    // title); the model, and so what an entry picks, stays the names.
    property var entryTexts: null
    // The widest entry's text, measured each time the list opens.
    property real widestEntry: 0
    // The whole choice while the box is too narrow for it and shows it
    // elided, "" otherwise: the box's tooltip then holds it.
    readonly property string wholeTextTip: !editable && shownChoice !== displayText ? displayText : ""

    // The width the box takes to show a text of that width whole: the text
    // with the paddings around it and the arrow beside it.
    function widthFor(textWidth) {
        return Math.ceil(textWidth) + leftPadding + rightPadding + field.leftPadding + field.rightPadding + 1
    }

    function listText(i) {
        if (entryTexts && entryTexts[i] !== undefined)
            return String(entryTexts[i])
        if (listRole === "" || !Array.isArray(model))
            return textAt(i)
        const entry = model[i] ? model[i][listRole] : undefined
        return entry === undefined || entry === null ? "" : String(entry)
    }
    function measureEntries() {
        let widest = 0
        const n = Math.min(count, 2000)
        for (let i = 0; i < n; ++i)
            widest = Math.max(widest, entryMetrics.advanceWidth(listText(i)))
        widestEntry = widest
    }

    // The size of the box's text at 100 %; it grows with the interface
    // size, as the labels and fields around the box do.
    property real textSize: 12

    padding: Theme.padS
    leftPadding: Theme.pad
    // The arrow, its margin at the right edge and a gap before the text:
    // the choice never runs under the arrow.
    rightPadding: (indicator ? indicator.width : 0) + Theme.pad + Theme.padS
    font.pixelSize: Math.round(textSize * Theme.uiScale)

    delegate: Basic.ItemDelegate {
        required property int index
        required property var model
        readonly property string role: control.listRole !== "" ? control.listRole : control.textRole
        readonly property var entry: control.entryTexts && control.entryTexts[index] !== undefined
                                     ? control.entryTexts[index]
                                     : role
                                     ? (Array.isArray(control.model) ? model.modelData[role] : model[role])
                                     : model.modelData

        width: ListView.view.width - (ListView.view.barWidth || 0)
        padding: Theme.padS
        leftPadding: Theme.pad
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled

        contentItem: Text {
            text: parent.entry === undefined || parent.entry === null ? "" : String(parent.entry)
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font: control.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        background: Rectangle {
            color: parent.highlighted ? Theme.surfaceBackground : "transparent"
        }
    }

    indicator: Text {
        x: control.width - width - Theme.pad
        y: (control.height - height) / 2
        text: "▾"
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSmall
    }

    // The placeholder often names something from a definition or an ECU
    // (a board, a port), so the field draws it itself as plain text; the
    // field's own placeholder stays empty.
    contentItem: Basic.TextField {
        id: field

        // As wide as the whole choice, however it is shown.
        implicitWidth: Math.max(control.editable ? contentWidth : control.wholeChoiceWidth, placeholder.implicitWidth)
                       + leftPadding + rightPadding
        implicitHeight: Math.max(contentHeight, placeholder.implicitHeight) + topPadding + bottomPadding
        padding: 0
        leftPadding: Theme.padS
        background: null
        verticalAlignment: Text.AlignVCenter
        font: control.font

        // A choice wider than the box is elided, never drawn under the
        // arrow; the box's tooltip then holds it whole.
        text: control.editable ? control.editText : control.shownChoice

        enabled: control.editable
        autoScroll: control.editable
        // Read-only only while the box itself is pressed: an open list
        // (which also counts as down) takes typing.
        readOnly: control.pressed
        inputMethodHints: control.inputMethodHints
        validator: control.validator
        selectByMouse: true

        color: control.enabled ? Theme.textPrimary : Theme.textMuted
        selectionColor: Theme.accent
        selectedTextColor: "#FFFFFF"

        PlaceholderText {
            id: placeholder
            objectName: "comboPlaceholder"

            x: field.leftPadding
            y: field.topPadding
            width: field.width - (field.leftPadding + field.rightPadding)
            height: field.height - (field.topPadding + field.bottomPadding)
            text: control.placeholderText
            textFormat: Text.PlainText
            font: field.font
            color: Theme.textMuted
            verticalAlignment: field.verticalAlignment
            visible: !field.length && !field.preeditText
                     && (!field.activeFocus || field.horizontalAlignment !== Qt.AlignHCenter)
            elide: Text.ElideRight
            renderType: field.renderType
        }

        // What is typed while the list is open stays: Enter then closes the
        // list and takes the text as typed, unless a row was highlighted
        // after the typing (with the arrow keys or the pointer), which Enter
        // picks as ever.
        onTextEdited: typing.pending = control.popup.visible
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && typing.pending
                    && control.popup.visible) {
                typing.pending = false
                control.popup.close()
            }
            event.accepted = false
        }

        // An editable box opens its list from a tap anywhere on the text.
        TapHandler {
            enabled: control.editable && control.enabled && !control.popup.visible
            onTapped: Qt.callLater(() => {
                if (!control.popup.visible)
                    control.popup.open()
            })
        }
        // While the list is open a click or drag in the text places the
        // cursor or selects and leaves the list open: the box closes an open
        // list on every release its text field gets, so this area takes
        // the pointer from the field meanwhile.
        MouseArea {
            anchors.fill: parent
            enabled: control.editable && control.enabled && control.popup.visible
            cursorShape: Qt.IBeamCursor
            onPressed: mouse => {
                field.forceActiveFocus()
                field.cursorPosition = field.positionAt(mouse.x, mouse.y)
            }
            onPositionChanged: mouse => field.moveCursorSelection(field.positionAt(mouse.x, mouse.y),
                                                                  TextInput.SelectCharacters)
            onDoubleClicked: field.selectAll()
        }
    }

    background: Rectangle {
        implicitWidth: Math.round(120 * Theme.uiScale)
        implicitHeight: Theme.controlHeight
        radius: Theme.radius
        color: control.enabled ? Theme.comboBackground : Theme.surfaceBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.controlBorder
    }

    QtObject {
        id: typing
        // Text typed while the list was open and no row highlighted since.
        property bool pending: false
    }
    onHighlightedIndexChanged: typing.pending = false

    // One measure of the box's font for the entries, the whole choice and
    // the choice as the field shows it: a window holds many boxes, and each
    // measure of their own would be one more object to make and take apart.
    FontMetrics {
        id: entryMetrics
        font: control.font
    }

    // A text's width, and the text elided to a width, in the measure's font.
    // The caller hands the measure's font in, so that its binding follows a
    // change of the font as well as of the text.
    function widthIn(font, text) {
        return entryMetrics.advanceWidth(text)
    }
    function elidedIn(font, text, width) {
        return entryMetrics.elidedText(text, Text.ElideRight, width)
    }
    // The whole choice's width, apart from the elided one: the elision
    // follows the box's width, which follows this.
    readonly property real wholeChoiceWidth: widthIn(entryMetrics.font, displayText)
    readonly property string shownChoice: elidedIn(entryMetrics.font, displayText,
                                                   Math.max(0, field.width - field.leftPadding - field.rightPadding))

    // The whole choice's tip, while the pointer rests on the box and its
    // list is closed; the tip follows a change of the choice by itself.
    readonly property bool wholeTextShown: hovered && !popup.visible
    onWholeTextShownChanged: WholeTextTip.follow(control, wholeTextShown)

    popup: Basic.Popup {
        objectName: "comboPopup"

        y: control.height
        // As wide as the longest entry, with room for the scroll bar.
        width: Math.max(control.width, Math.ceil(control.widestEntry) + Theme.pad + 2 * Theme.padS + 2 + 16)
        onAboutToShow: {
            typing.pending = false
            control.measureEntries()
        }
        height: Math.min(list.contentHeight + 2,
                         300 * Theme.uiScale,
                         Math.max(40, (control.Window.window ? control.Window.height : 600) - 16))
        margins: 8
        padding: 1

        onOpened: {
            if (control.currentIndex >= 0)
                list.positionViewAtIndex(control.currentIndex, ListView.Contain)
        }

        contentItem: ListView {
            id: list
            objectName: "comboList"

            clip: true
            boundsBehavior: Flickable.StopAtBounds
            snapMode: ListView.SnapToItem
            model: control.popup.visible ? control.delegateModel : null
            readonly property real barWidth: listBar.visible ? listBar.width : 0

            currentIndex: control.highlightedIndex
            highlightFollowsCurrentItem: false

            Basic.ScrollBar.vertical: EScrollBar {
                id: listBar
                objectName: "comboScrollBar"
            }
        }

        background: Rectangle {
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.borderLight
            radius: Theme.radius
        }
    }
}
