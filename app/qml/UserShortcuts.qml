import QtQuick

// The user's own shortcuts: one application-wide shortcut per bound menu
// entry, made again whenever the bindings change. An empty sequence binds
// nothing.
Instantiator {
    id: shortcuts

    property bool enabled: true

    // A bound shortcut fired; key is its menu entry key.
    signal activated(string key)

    model: Object.keys(App.menuShortcuts)

    delegate: Shortcut {
        required property string modelData

        objectName: "userShortcut:" + modelData
        sequence: App.menuShortcuts[modelData] || ""
        context: Qt.ApplicationShortcut
        enabled: shortcuts.enabled
        onActivated: shortcuts.activated(modelData)
    }
}
