import QtQuick

// The audio alert of an image widget, silent for now: it has the surface its
// host binds (id, sound, condition, repetition) and plays nothing yet.
Item {
    id: alert

    required property string widgetId
    required property url source
    required property bool condition
    required property bool repeatAlert
    required property real intervalSeconds

    objectName: "widgetAudioAlert:" + widgetId
}
