import QtQuick

// One tab of the main toolbar: a page of the main view by its view kind.
Rectangle {
    id: tab

    property string label
    property string kind
    // The Tuning tab stands for the pages opened from the tuning menus too.
    readonly property bool active: App.viewKind === kind
                                   || (kind === "dashboard" && ["table", "curve", "dialog"].includes(App.viewKind))

    objectName: "mainViewTab:" + kind
    implicitWidth: caption.implicitWidth + 2 * Theme.padL
    implicitHeight: caption.implicitHeight + 2 * Theme.padS
    radius: Theme.radius
    color: active ? Theme.surfaceBackground : hover.hovered ? Theme.borderLight : "transparent"

    Text {
        id: caption
        anchors.centerIn: parent
        text: tab.label
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
    }

    Rectangle {
        visible: tab.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2
        color: Theme.accent
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        onTapped: App.showView(tab.kind)
    }
}
