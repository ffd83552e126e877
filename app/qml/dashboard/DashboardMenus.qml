import QtQuick
import QtQuick.Controls.Basic as Basic
import Velmora.App

// The dashboard view's context menus: the page menu of a page tab, the
// layout menu of the canvas background and the widget menu of a widget, with
// its preset submenu rebuilt at every opening. Every entry ends in a call of
// the dashboard controller or opens one of the view's dialogs.
Item {
    id: menus

    required property Item view
    required property var propertiesDialog
    required property var listDialog
    required property var pageDialog
    required property var transferDialog
    required property var deletePageDialog
    readonly property real windowHeight: view.Window.window ? view.Window.height : view.height
    readonly property real presetWidth: Math.min(620, Math.max(220, view.width - 20))
    property alias pageMenu: pageMenu
    property alias layoutMenu: layoutMenu
    property alias widgetMenu: widgetMenu

    // A caption of at most 76 characters; a longer one is cut to 73 and "…".
    function shortCaption(caption) {
        return caption.length <= 76 ? caption : caption.substring(0, 73) + "…"
    }
    // A preset submenu; `owner` is the item it belongs to, so that it goes
    // with the top preset menu.
    function presetMenu(owner, title, name) {
        const menu = presetMenuComponent.createObject(owner, {title: title, objectName: name,
                                                                   entryComponent: presetItemComponent,
                                                                   windowHeight: Qt.binding(() => menus.windowHeight),
                                                                   width: Qt.binding(() => menus.presetWidth)})
        return menu
    }
    // Entries wait in each submenu's `pending` list until it shows.
    function addIndicatorPresets(root, presets, widgetId) {
        const owner = root.contentItem
        const paths = {}
        for (const preset of presets) {
            const parts = [String(preset.source)]
            for (const piece of (preset.category === undefined || preset.category === null ? "" : String(preset.category)).split("/")) {
                if (piece.trim() !== "")
                    parts.push(piece)
            }
            let menu = root
            for (let d = 0; d < parts.length; ++d) {
                const path = parts.slice(0, d + 1).join("/")
                if (paths[path] === undefined) {
                    paths[path] = presetMenu(owner, parts[d].trim(), "indicatorCategory:" + path)
                    menu.addMenu(paths[path])
                }
                menu = paths[path]
            }
            const caption = String(preset.label) + " · " + view.resolve(preset.offText) + " / " + view.resolve(preset.onText)
            const presetId = String(preset.id)
            menu.pending.push({text: shortCaption(caption), fullCaption: caption,
                               objectName: "predefinedIndicator:" + presetId,
                               action: () => App.dashboard.applyPredefinedIndicator(widgetId, presetId)})
        }
    }
    function addGaugePresets(root, categories, widgetId) {
        const owner = root.contentItem
        for (const category of categories) {
            const sub = presetMenu(owner, String(category.category), "")
            root.addMenu(sub)
            for (const gauge of category.gauges) {
                const name = String(gauge.id)
                sub.pending.push({text: String(gauge.title) + " - " + name, fullCaption: "",
                                  objectName: "predefinedGauge:" + name,
                                  action: () => App.dashboard.applyPredefinedGauge(widgetId, name)})
            }
        }
    }
    // Puts the preset submenu that fits the widget's type after "Properties...".
    function buildPresetMenu() {
        if (widgetMenu.predefinedMenu !== null) {
            const old = widgetMenu.takeMenu(1)
            if (old)
                old.destroy()
            widgetMenu.predefinedMenu = null
        }
        const widget = App.dashboard.widgetById(widgetMenu.widgetId)
        widgetMenu.widgetClickThrough = widget.isClickThrough === true
        clickThroughItem.checked = widgetMenu.widgetClickThrough
        const type = widget.widgetType === undefined ? -1 : Number(widget.widgetType)
        let menu = null
        if (type === 4 || type === 5) {
            const presets = App.dashboard.predefinedIndicators()
            if (presets.length === 0)
                return
            menu = presetMenu(menus, qsTr("Predefined Indicators"), "predefinedIndicatorsMenu")
            addIndicatorPresets(menu, presets, widgetMenu.widgetId)
        } else if (type >= 0 && type <= 3) {
            const categories = App.dashboard.predefinedGaugeCategories()
            if (categories.length === 0)
                return
            menu = presetMenu(menus, qsTr("Predefined Gauges"), "predefinedGaugesMenu")
            addGaugePresets(menu, categories, widgetMenu.widgetId)
        } else {
            return
        }
        widgetMenu.insertMenu(1, menu)
        widgetMenu.predefinedMenu = menu
    }

    Component {
        id: presetMenuComponent
        DashboardPresetMenu {}
    }
    Component {
        id: presetItemComponent
        StyledMenuItem {
            property string fullCaption
            Basic.ToolTip.visible: hovered && fullCaption !== "" && fullCaption !== text
            Basic.ToolTip.text: fullCaption
        }
    }

    StyledMenu {
        id: pageMenu
        property int pageIndex: 0
        objectName: "dashboardPageMenu"

        StyledMenuItem {
            objectName: "dashboardPageRename"
            text: qsTr("Rename Page…")
            onTriggered: menus.pageDialog.openFor(pageMenu.pageIndex)
        }
        StyledMenuItem {
            objectName: "dashboardPageBackground"
            text: qsTr("Background…")
            onTriggered: menus.pageDialog.openFor(pageMenu.pageIndex)
        }
        StyledMenuItem {
            objectName: "dashboardPageImport"
            text: qsTr("Import Tab…")
            onTriggered: menus.transferDialog.openForTab(true, pageMenu.pageIndex)
        }
        StyledMenuItem {
            objectName: "dashboardPageExport"
            text: qsTr("Export Tab…")
            onTriggered: menus.transferDialog.openForTab(false, pageMenu.pageIndex)
        }
        StyledMenuItem {
            objectName: "dashboardPageDelete"
            text: qsTr("Delete Page…")
            enabled: App.dashboard.pages.length > 1
            onTriggered: {
                const page = App.dashboard.pageProperties(pageMenu.pageIndex)
                menus.deletePageDialog.pageId = page.id !== undefined ? String(page.id) : ""
                menus.deletePageDialog.pageTitle = page.title !== undefined ? String(page.title) : ""
                menus.deletePageDialog.open()
            }
        }
    }

    StyledMenu {
        id: layoutMenu
        objectName: "dashboardLayoutMenu"

        StyledMenuItem {
            objectName: "dashboardEditLayoutAction"
            text: App.dashboard.editMode ? qsTr("Done Editing") : qsTr("Edit Layout")
            onTriggered: {
                App.dashboard.editMode = !App.dashboard.editMode
                menus.view.forceActiveFocus()
            }
        }
        StyledMenuItem {
            objectName: "dashboardBackgroundPaste"
            text: qsTr("Paste")
            shortcutText: "Ctrl+V"
            enabled: App.dashboard.editMode && App.dashboard.canPaste
            onTriggered: menus.view.pasteSelection()
        }
        StyledMenuItem {
            objectName: "dashboardPageProperties"
            text: qsTr("Page Properties…")
            onTriggered: menus.pageDialog.openFor(App.dashboard.activePageIndex)
        }
        StyledMenuItem {
            objectName: "dashboardImport"
            text: qsTr("Import Dashboard…")
            onTriggered: menus.transferDialog.openForImport(true)
        }
        StyledMenuItem {
            objectName: "dashboardExport"
            text: qsTr("Export Dashboard…")
            onTriggered: menus.transferDialog.openForImport(false)
        }
    }

    DashboardPresetMenu {
        id: widgetMenu

        property string widgetId
        property bool widgetLocked: false
        property bool widgetClickThrough: false
        property var predefinedMenu: null
        readonly property int widgetType: {
            const type = App.dashboard.widgetById(widgetId).widgetType
            return type === undefined ? 0 : Number(type)
        }

        // The widgets a layer, copy or delete command acts on.
        function selectedIds() {
            if (App.dashboard.editMode && menus.view.selectedWidgetIds.indexOf(widgetId) >= 0)
                return menus.view.selectedWidgetIds.slice()
            return [widgetId]
        }

        objectName: "dashboardWidgetMenu"
        windowHeight: Math.max(menus.windowHeight, implicitHeight + 20)
        onAboutToShow: menus.buildPresetMenu()

        StyledMenuItem {
            objectName: "widgetPropertiesAction"
            text: qsTr("Properties...")
            onTriggered: menus.propertiesDialog.openFor(widgetMenu.widgetId)
        }
        StyledMenuItem {
            text: widgetMenu.widgetLocked ? qsTr("Unlock") : qsTr("Lock")
            onTriggered: App.dashboard.setWidgetLocked(widgetMenu.widgetId, !widgetMenu.widgetLocked)
        }
        StyledMenuItem {
            objectName: "widgetListSelectAction"
            readonly property bool shown: widgetMenu.widgetType === 7 || widgetMenu.widgetType === 8
            text: widgetMenu.widgetType === 8 ? qsTr("Select Scalars…") : qsTr("Select Channels…")
            visible: shown
            height: shown ? implicitHeight : 0
            onTriggered: menus.listDialog.openFor(widgetMenu.widgetId)
        }
        DashboardPresetMenu {
            objectName: "dashboardLayerMenu"
            title: qsTr("Layer")
            windowHeight: menus.windowHeight

            StyledMenuItem {
                objectName: "widgetLayerFront"
                text: qsTr("Bring to Front")
                onTriggered: App.dashboard.moveWidgetsLayer(widgetMenu.selectedIds(), "front")
            }
            StyledMenuItem {
                objectName: "widgetLayerBack"
                text: qsTr("Send to Back")
                onTriggered: App.dashboard.moveWidgetsLayer(widgetMenu.selectedIds(), "back")
            }
            StyledMenuItem {
                objectName: "widgetLayerForward"
                text: qsTr("Bring Forward")
                onTriggered: App.dashboard.moveWidgetsLayer(widgetMenu.selectedIds(), "forward")
            }
            StyledMenuItem {
                objectName: "widgetLayerBackward"
                text: qsTr("Send Backward")
                onTriggered: App.dashboard.moveWidgetsLayer(widgetMenu.selectedIds(), "backward")
            }
        }
        StyledMenuItem {
            id: clickThroughItem
            objectName: "widgetClickThrough"
            text: qsTr("Click-Through")
            checkable: true
            onTriggered: App.dashboard.applyWidgetProperties(widgetMenu.widgetId,
                                                             {isClickThrough: !widgetMenu.widgetClickThrough})
        }
        StyledMenuItem {
            objectName: "widgetCopy"
            text: qsTr("Copy")
            shortcutText: "Ctrl+C"
            enabled: App.dashboard.editMode
            onTriggered: App.dashboard.copyWidgets(widgetMenu.selectedIds())
        }
        StyledMenuItem {
            objectName: "widgetPaste"
            text: qsTr("Paste")
            shortcutText: "Ctrl+V"
            enabled: App.dashboard.editMode && App.dashboard.canPaste
            onTriggered: menus.view.pasteSelection()
        }
        StyledMenuItem {
            text: App.dashboard.editMode ? qsTr("Done Editing") : qsTr("Edit Layout")
            onTriggered: App.dashboard.editMode = !App.dashboard.editMode
        }
        StyledMenuItem {
            objectName: "widgetDelete"
            text: qsTr("Delete")
            onTriggered: App.dashboard.removeWidgets(widgetMenu.selectedIds())
        }
    }
}
