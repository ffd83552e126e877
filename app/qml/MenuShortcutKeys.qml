import QtQuick

// The shortcuts the menus show beside their entries, each bound for the
// whole window while its entry is enabled, so that a key works wherever the
// focus is in the window, as the entry itself would. A sequence the shell
// binds itself (`taken`) or that the user bound to an entry stays with that
// binding; an entry the user bound shows the user's key instead and is
// reached through it.
Instantiator {
    id: keys

    // Sequences bound elsewhere in the shell.
    property var taken: []
    property bool enabled: true

    // An entry's key was pressed.
    signal activated(var entry)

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

    model: {
        const bound = Object.values(App.menuShortcuts)
        const used = keys.taken.slice()
        const out = []
        for (const menu of App.mainMenu)
            collect(menu.items || [], bound, used, out)
        return out
    }

    delegate: Shortcut {
        required property var modelData

        objectName: "menuShortcut:" + modelData.sequence
        sequence: modelData.sequence
        context: Qt.WindowShortcut
        enabled: keys.enabled && modelData.entry.enabled !== false
        onActivated: keys.activated(modelData.entry)
    }
}
