import QtQuick

// The plug-in panels that take the main area: one page per open workspace
// panel, kept while the panel stays open, the active one visible.
Item {
    id: workspace

    objectName: "pluginWorkspace"
    // Panel key → its page.
    property var pages: ({})

    function sync() {
        const alive = {}
        for (const panel of PluginUi.panels) {
            if (panel.placement !== 1)
                continue
            alive[panel.key] = true
            if (!pages[panel.key]) {
                const key = panel.key
                pages[key] = pageComponent.createObject(workspace, {
                    panel: panel,
                    visible: Qt.binding(() => PluginUi.activeWorkspace === key)
                })
            }
        }
        for (const key of Object.keys(pages)) {
            if (!alive[key]) {
                pages[key].destroy()
                delete pages[key]
            }
        }
    }

    visible: PluginUi.activeWorkspace !== ""
    Component.onCompleted: sync()

    Connections {
        target: PluginUi
        function onPanelsChanged() {
            workspace.sync()
        }
    }

    Component {
        id: pageComponent
        PluginPanel {
            anchors.fill: parent
        }
    }
}
