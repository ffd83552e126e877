import QtQuick
import QtQuick.Layouts
import Velmora.App

// A channel box of the widget designer with its filter: the box holds a
// channel's name or a typed expression, and its list names each output
// channel by its title and its name, in title order; the filter keeps the
// entries whose title or name holds its text, in any case. The designer
// gives every such box the same entries.
RowLayout {
    id: field

    // The output channels as the list offers them: { name, label }.
    property var entries: []
    property alias boxName: box.objectName
    property alias filterName: filter.objectName
    readonly property alias editText: box.editText

    // The box's text changed: typed, picked or shown anew.
    signal edited(string text)

    function filtered(filterText) {
        const needle = filterText.trim().toLowerCase()
        if (needle === "")
            return entries
        return entries.filter(entry => entry.label.toLowerCase().indexOf(needle) >= 0)
    }
    // Shows the entries the filter keeps, with the given text in the box.
    function show(text) {
        const shown = filtered(filter.text)
        box.model = shown
        box.currentIndex = shown.findIndex(entry => entry.name === text)
        box.editText = text
    }
    // A fresh start: no filter, the given text in the box.
    function reset(text) {
        filter.text = ""
        show(text)
    }

    spacing: 2 * Theme.padS

    EComboBox {
        id: box

        Layout.fillWidth: true
        Layout.minimumWidth: 0
        editable: true
        // The box holds and completes the channel's name; the list shows its
        // titles too, and what is typed is never completed into a title.
        textRole: "name"
        listRole: "label"
        onActivated: index => {
            const entry = model[index]
            if (entry !== undefined)
                editText = entry.name
        }
        onEditTextChanged: field.edited(editText)
    }
    ETextField {
        id: filter

        Layout.preferredWidth: 140
        placeholderText: qsTr("Filter…")
        onTextEdited: {
            field.show(box.editText)
            box.popup.open()
            forceActiveFocus()
        }
    }
}
