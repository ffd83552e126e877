import QtQuick

// The shortcuts the menus show beside their entries, each bound for the
// whole window while its entry is enabled, so that a key works wherever the
// focus is in the window, as the entry itself would. A sequence the shell
// binds itself (`taken`) or that the user bound to an entry stays with that
// binding; an entry the user bound shows the user's key instead and is
// reached through it. The bindings are made again on every change of the
// menus, the old ones destroyed first, so that no key is held twice.
Item {
    id: keys

    // Sequences bound elsewhere in the shell.
    property var taken: []
    // The shortcuts made for the current menus.
    property var made: []

    // An entry's key was pressed.
    signal activated(var entry)

    visible: false

    function collect(entries, bound, used, out) {
        for (const entry of entries) {
            if (entry.separator === true)
                continue
            if (entry.submenu && entry.submenu.length > 0) {
                collect(entry.submenu, bound, used, out)
                continue
            }
            const sequence = entry.shortcut || ""
            if (sequence === "" || used.includes(sequence) || bound.includes(sequence))
                continue
            const key = entry.navigate ? "nav:" + entry.navigate : entry.command ? "cmd:" + entry.command : ""
            if (key !== "" && typeof App.menuShortcuts[key] === "string" && App.menuShortcuts[key] !== "")
                continue
            used.push(sequence)
            out.push({ sequence: sequence, entry: entry })
        }
        return out
    }

    function rebind() {
        // Destroying takes effect later; a shortcut let go holds no key.
        for (const shortcut of made) {
            shortcut.enabled = false
            shortcut.destroy()
        }
        const bound = Object.values(App.menuShortcuts)
        const used = taken.slice()
        const wanted = []
        for (const menu of App.mainMenu)
            collect(menu.items || [], bound, used, wanted)
        made = wanted.map(binding => shortcutComponent.createObject(keys, binding))
    }

    Component.onCompleted: rebind()

    Connections {
        target: App
        function onMenusChanged() { keys.rebind() }
    }

    Component {
        id: shortcutComponent

        Shortcut {
            property var entry: ({})

            objectName: "menuShortcut:" + sequence
            context: Qt.WindowShortcut
            enabled: keys.enabled && entry.enabled !== false
            onActivated: keys.activated(entry)
        }
    }
}
