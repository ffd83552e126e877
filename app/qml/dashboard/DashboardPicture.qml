import QtQuick

// A picture of the dashboard, named by its asset path: decoded at most at
// the size it is drawn, in device pixels, never whole (the dashboard's
// pictureLoad gives the source size and clip for its box and fill mode),
// and nothing is loaded before that size is known. The size goes in before
// the source, so no change ever loads it at a size it no longer has. A path
// that names no file loads nothing.
Image {
    id: picture

    property string path: ""
    readonly property var load: App.dashboard.pictureLoad(path, width, height, Screen.devicePixelRatio, fillMode)
    readonly property url wanted: path !== "" && width >= 1 && height >= 1 ? App.dashboard.pictureUrl(path) : ""

    function follow() {
        sourceSize = load.size
        sourceClipRect = load.clip
        source = wanted
    }

    onLoadChanged: follow()
    onWantedChanged: follow()
    Component.onCompleted: follow()
}
