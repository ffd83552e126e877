import QtQuick
import QtQuick.Layouts

// Two groups of controls on one line while both fit the room given, else
// the second on a line of its own below the first, at the right, so that
// no control leaves the window at a large interface size. The room is the
// user's to give (the width of what holds the pair), never the pair's own
// width, which follows from its layout.
GridLayout {
    id: pair

    property Item first: null
    property Item second: null
    property real room: 0

    readonly property bool oneLine: (first && first.visible ? first.implicitWidth : 0)
                                    + (second && second.visible ? second.implicitWidth : 0) + columnSpacing <= room

    columns: oneLine ? 2 : 1
    columnSpacing: Theme.padS * 2
    rowSpacing: Theme.padS
}
