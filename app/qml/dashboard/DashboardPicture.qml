import QtQuick
import Velmora.App

// A picture of the dashboard, named by its asset path: decoded once, in one
// pass over its file, at most at the size it is drawn, in device pixels,
// never whole (the dashboard's pictureLoad gives the size and part for its
// box and fill mode, and the source of StillPictures carries them, so the
// item sets no source size nor clip of its own), and nothing is loaded
// before that size is known. A path that names no file loads nothing.
Image {
    id: picture

    property string path: ""
    readonly property var load: App.dashboard.pictureLoad(path, width, height, Screen.devicePixelRatio, fillMode)
    readonly property url file: path !== "" && width >= 1 && height >= 1 ? App.dashboard.pictureUrl(path) : ""

    source: StillPictures.source(file, load, fillMode)
}
