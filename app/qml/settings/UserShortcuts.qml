import QtQuick

// The user's own shortcuts: one application-wide shortcut per bound menu
// entry, made again whenever the bindings change, the old ones destroyed
// first, so that no key is held twice. An empty sequence binds nothing.
Item {
    id: shortcuts

    // The shortcuts made for the current bindings.
    property var made: []

    // A bound shortcut fired; key is its menu entry key.
    signal activated(string key)

    visible: false

    function rebind() {
        // Destroying takes effect later; a shortcut let go holds no key.
        for (const shortcut of made) {
            shortcut.enabled = false
            shortcut.destroy()
        }
        const bindings = App.menuShortcuts
        made = Object.keys(bindings).map(key => shortcutComponent.createObject(shortcuts, {
            entryKey: key,
            sequence: bindings[key] || ""
        }))
    }

    Component.onCompleted: rebind()

    Connections {
        target: App
        function onMenusChanged() { shortcuts.rebind() }
    }

    Component {
        id: shortcutComponent

        Shortcut {
            property string entryKey

            objectName: "userShortcut:" + entryKey
            context: Qt.ApplicationShortcut
            enabled: shortcuts.enabled
            onActivated: shortcuts.activated(entryKey)
        }
    }
}
