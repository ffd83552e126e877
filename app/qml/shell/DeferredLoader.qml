import QtQuick

// A window or dialog of the main view that its first frame does not show:
// made in the background once `made` turns true, or at once by the main
// view when a command opens it earlier. It covers its parent, so that a
// dialog made in it is placed as one made in the parent would be.
Loader {
    property bool made: false

    anchors.fill: parent
    active: made
    asynchronous: true
}
