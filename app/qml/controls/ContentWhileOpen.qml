import QtQuick

// The content of a pop-up whose rows change with what it edits: made when
// the pop-up opens and let go as a whole when it closes. A closed pop-up
// lies outside its window, where a layout that loses a child (a row of
// another widget kind) keeps the child's place until it is laid out in a
// window again; a change of the interface size would lay it out first and
// reach the child that is gone. Made anew at each opening, the content
// starts at the top with its fields as the pop-up's own properties say.
Loader {
    // The pop-up whose content this is.
    required property var host

    active: host.visible
}
