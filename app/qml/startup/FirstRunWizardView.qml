import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The set-up wizard of a first start (and of "Quick setup"): the theme and
// interface size, the table layout and navigation, the start-up behaviour,
// and the plug-ins to install. Nothing takes effect before Finish, which
// stores everything and marks the first run done; "Skip for now" only marks
// it done. Only the wizard's own previews react at once. The plug-in
// catalog is fetched only when the user asks for featured plug-ins; the page
// then says what the search came to when it offers none.
StartupFrame {
    id: wizard
    objectName: "firstRunView"

    property int step: 0
    property string chosenTheme: Theme.themeName
    property var bundled: Plugins.bundledPackages()
    property var unticked: ({})
    property var ticked: ({})
    property string installError: ""
    property bool featuredAsked: false
    readonly property var featured: featuredOf(Registry.plugins, bundled)
    readonly property bool hasPlugins: bundled.length > 0 || featured.length > 0
    readonly property int lastStep: hasPlugins ? 3 : 2

    readonly property var pageTitles: ["Appearance", "Tables and navigation", "Startup", "Plugins"]
    readonly property var pageSubtitles: ["Theme and interface size",
        "How tables are laid out and how you move between pages",
        "What Velmora does when it opens",
        "Extra tools that come with Velmora"]

    eyebrow: ""
    heading: "Setup"
    description: "Choose how Velmora looks and starts. You can change all of it later in Preferences."
    note: "Velmora sends usage data to Halvern: app and OS versions, features used, and the firmware versions of ECUs you connect. The Privacy & Discord tab in Preferences lists everything it sends."
    steps: hasPlugins ? ["Appearance", "Tables & navigation", "Startup", "Plugins"]
                      : ["Appearance", "Tables & navigation", "Startup"]
    currentStep: step

    // The catalog's featured plug-ins this program can install that do not
    // also ship with it, in the catalog's order.
    function featuredOf(plugins, shipped) {
        const shippedIds = shipped.map(entry => entry.id)
        return plugins.filter(entry => entry.featured === true && entry.action === "install"
                                       && shippedIds.indexOf(entry.id) < 0)
    }

    // What the search for featured plug-ins came to, once the user asked for
    // it and while it offers none: the registry's state and its reason.
    function featuredStatus(asked, state, error, offlineText, offered) {
        if (!asked || offered > 0)
            return ""
        const reason = error === "" || error.endsWith(".") ? error : error + "."
        switch (state) {
        case "loading": return "Looking for featured plugins..."
        case "offline": return offlineText
        case "error": return reason
        case "ready": return "The plugin registry offers no featured plugins to add."
        default: return ""
        }
    }

    // A copy of the map with the id added (on) or removed.
    function toggled(map, id, on) {
        const copy = Object.assign({}, map)
        if (on)
            copy[id] = true
        else
            delete copy[id]
        return copy
    }

    function bundledTicked(entry) {
        return entry.installed === true || (!entry.error && unticked[entry.id] !== true)
    }

    // Installs the ticked featured plug-ins one after another, after the
    // wizard is gone: the registry runs one download at a time.
    function installFeatured(ids) {
        const registry = Registry
        const queue = ids.slice()
        const pump = function() {
            if (registry.busy !== "")
                return
            if (queue.length === 0) {
                registry.changed.disconnect(pump)
                return
            }
            registry.install(queue.shift())
        }
        registry.changed.connect(pump)
        pump()
    }

    function finish() {
        // Every choice is read before the first setter runs: each setter
        // re-evaluates the controls bound to the stored preferences.
        const choice = {
            flipXy: swapAxes.checked,
            invertX: reverseX.checked,
            invertY: reverseY.checked,
            xBinsBottom: binsBottom.checked,
            navigation: navigation.currentIndex,
            autoHide: autoHide.checked,
            reopen: reopenLast.checked,
            maximize: maximize.checked,
            scale: scale.value
        }
        App.setTableOrientation(choice.flipXy, choice.invertX, choice.invertY)
        App.setXBinsBottom(choice.xBinsBottom)
        App.navigationMode = choice.navigation
        App.autoHideProjectExplorer = choice.autoHide
        App.autoOpenLastProject = choice.reopen
        App.maximizeOnLaunch = choice.maximize
        for (const entry of bundled) {
            if (entry.installed === true || entry.error || unticked[entry.id] === true)
                continue
            if (!Plugins.installBundled(entry.id)) {
                installError = entry.name + ": " + Plugins.error
                return
            }
        }
        installFeatured(featured.filter(entry => ticked[entry.id] === true).map(entry => entry.id))
        Theme.themeName = chosenTheme
        Theme.uiScale = choice.scale
        App.completeFirstRun(false)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: wizard.pageTitles[wizard.step]
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textPrimary
            font.pixelSize: Math.floor(24 * Math.min(Theme.uiScale, 1.2))
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            text: wizard.pageSubtitles[wizard.step]
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textSecondary
            font.pixelSize: Math.floor(14 * Theme.uiScale)
        }

        Basic.ScrollView {
            id: pageArea
            objectName: "setupPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 18
            clip: true
            contentWidth: availableWidth
            Basic.ScrollBar.horizontal.policy: Basic.ScrollBar.AlwaysOff

            Column {
                width: pageArea.availableWidth
                spacing: 20

                // ---- Appearance ----
                Column {
                    width: parent.width
                    spacing: 16
                    visible: wizard.step === 0

                    Repeater {
                        model: Theme.availableThemes

                        Basic.Button {
                            id: card
                            required property string modelData
                            readonly property bool chosen: wizard.chosenTheme === modelData
                            objectName: "setupTheme:" + modelData
                            width: parent.width
                            height: 87
                            padding: 0
                            onClicked: wizard.chosenTheme = modelData

                            background: Rectangle {
                                radius: 10
                                color: Theme.cardBackground
                                border.width: card.chosen ? 2 : 1
                                border.color: card.chosen ? Theme.accent : Theme.border
                            }

                            contentItem: RowLayout {
                                spacing: 18

                                Rectangle {
                                    Layout.leftMargin: 12
                                    Layout.preferredWidth: 82
                                    Layout.preferredHeight: 51
                                    radius: 5
                                    border.color: "#515967"
                                    color: card.modelData === "Light" ? "#f3f4f6" : "#181b20"

                                    Rectangle {
                                        x: 6; y: 7; width: 16; height: 37; radius: 2
                                        color: card.modelData === "Light" ? "#d5dae2" : "#303641"
                                    }
                                    Rectangle {
                                        x: 28; y: 7; width: 47; height: 6; radius: 2
                                        color: card.modelData === "DarkOrange" ? "#f58a34" : "#448bff"
                                    }
                                    Rectangle {
                                        x: 28; y: 19; width: 47; height: 25; radius: 2
                                        color: card.modelData === "Light" ? "#e1e5ec" : "#272c36"
                                    }
                                }

                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 5

                                    Text {
                                        Layout.fillWidth: true
                                        text: Theme.themeTitle(card.modelData)
                                        textFormat: Text.PlainText
                                        color: Theme.textPrimary
                                        font.pixelSize: Math.floor(16 * Theme.uiScale)
                                        font.weight: Font.Medium
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: card.modelData === "Light" ? "Light background"
                                              : card.modelData === "DarkOrange" ? "Dark background, orange accents"
                                              : "Dark background, blue accents"
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        color: Theme.textSecondary
                                        font.pixelSize: Math.floor(12 * Theme.uiScale)
                                    }
                                }

                                Text {
                                    textFormat: Text.PlainText
                                    Layout.rightMargin: 16
                                    text: card.chosen ? "\u25cf" : "\u25cb"
                                    color: card.chosen ? Theme.accent : Theme.textSecondary
                                    font.pixelSize: Math.round(20 * Theme.uiScale)
                                }
                            }
                        }
                    }

                    RowLayout {
                        width: parent.width

                        Text {
                            Layout.fillWidth: true
                            text: "Interface size"
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.pixelSize: Math.round(14 * Theme.uiScale)
                        }
                        Text {
                            objectName: "setupScalePercent"
                            // DejaVu's digits share one width, so the figure
                            // does not jitter while the slider moves.
                            text: Math.round(scale.value * 100) + "%"
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.pixelSize: Math.round(14 * Theme.uiScale)
                        }
                    }

                    ESlider {
                        id: scale
                        objectName: "setupScale"
                        width: parent.width
                        from: 0.75
                        to: 1.5
                        stepSize: 0.05
                        value: Theme.uiScale
                    }
                }

                // ---- Tables & navigation ----
                Column {
                    width: parent.width
                    spacing: 14
                    visible: wizard.step === 1

                    Text {
                        text: "Table orientation"
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: Math.floor(13 * Theme.uiScale)
                        font.weight: Font.Medium
                    }

                    Column {
                        id: preview
                        objectName: "setupPreview"
                        readonly property bool swapped: swapAxes.checked
                        readonly property int columns: swapped ? 3 : 4
                        readonly property int rows: swapped ? 4 : 3
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 3

                        Component {
                            id: axisRow

                            Row {
                                spacing: 3

                                Repeater {
                                    model: preview.columns

                                    Rectangle {
                                        required property int index
                                        width: 65
                                        height: 22
                                        radius: 3
                                        color: Theme.surfaceBackground
                                        border.color: Theme.border

                                        Text {
                                            anchors.centerIn: parent
                                            text: "X" + (reverseX.checked ? preview.columns - parent.index : parent.index + 1)
                                            textFormat: Text.PlainText
                                            color: Theme.textSecondary
                                            font.pixelSize: Math.round(11 * Theme.uiScale)
                                            font.weight: Font.Medium
                                        }
                                    }
                                }
                            }
                        }

                        Loader {
                            objectName: "setupAxisTop"
                            anchors.horizontalCenter: parent.horizontalCenter
                            active: !binsBottom.checked
                            visible: active
                            sourceComponent: axisRow
                        }

                        Grid {
                            objectName: "setupPreviewGrid"
                            anchors.horizontalCenter: parent.horizontalCenter
                            columns: preview.columns
                            spacing: 3

                            Repeater {
                                model: 12

                                Rectangle {
                                    required property int index
                                    readonly property int row: reverseY.checked
                                                               ? preview.rows - 1 - Math.floor(index / preview.columns)
                                                               : Math.floor(index / preview.columns)
                                    readonly property int column: reverseX.checked
                                                                  ? preview.columns - 1 - index % preview.columns
                                                                  : index % preview.columns
                                    readonly property int value: preview.swapped ? column * 4 + row + 1
                                                                                 : row * 4 + column + 1
                                    objectName: "setupCell" + index
                                    width: 65
                                    height: 33
                                    radius: 3
                                    color: Qt.hsla(0.59 - 0.012 * value, 0.65, 0.33 + 0.017 * value, 1)

                                    Text {
                                        anchors.centerIn: parent
                                        text: 10 * parent.value
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.pixelSize: Math.round(12 * Theme.uiScale)
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                        }

                        Loader {
                            objectName: "setupAxisBottom"
                            anchors.horizontalCenter: parent.horizontalCenter
                            active: binsBottom.checked
                            visible: active
                            sourceComponent: axisRow
                        }
                    }

                    ECheckBox {
                        id: swapAxes
                        objectName: "setupSwapXY"
                        text: "Swap X and Y axes"
                    }
                    Row {
                        spacing: 24

                        ECheckBox {
                            id: reverseX
                            objectName: "setupReverseX"
                            text: "Reverse X"
                        }
                        ECheckBox {
                            id: reverseY
                            objectName: "setupReverseY"
                            text: "Reverse Y (high values on top)"
                        }
                    }
                    ECheckBox {
                        id: binsBottom
                        objectName: "setupXBinsBottom"
                        text: "X axis bins at the bottom"
                    }

                    // The four table choices are read once, when the wizard
                    // opens; a first run suggests high values on top and the
                    // X bins at the bottom.
                    Component.onCompleted: {
                        const orientation = App.tableOrientation()
                        const firstRun = !App.firstRunComplete()
                        swapAxes.checked = orientation.flipXy === true
                        reverseX.checked = orientation.invertX === true
                        reverseY.checked = firstRun || orientation.invertY === true
                        binsBottom.checked = firstRun || orientation.xBinsBottom === true
                    }

                    Text {
                        topPadding: 12
                        text: "Navigation"
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: Math.floor(13 * Theme.uiScale)
                        font.weight: Font.Medium
                    }
                    EComboBox {
                        id: navigation
                        objectName: "setupNavigation"
                        width: parent.width
                        height: 42
                        textSize: 14
                        model: ["Project explorer", "Menus", "Explorer and menus"]
                        currentIndex: App.navigationMode
                    }
                    ECheckBox {
                        id: autoHide
                        objectName: "setupAutoHide"
                        text: "Auto-hide the project explorer"
                        checked: App.autoHideProjectExplorer
                    }
                }

                // ---- Startup ----
                Column {
                    width: parent.width
                    spacing: 20
                    visible: wizard.step === 2

                    ECheckBox {
                        id: reopenLast
                        objectName: "setupReopen"
                        text: "Reopen my last project on startup"
                        font.pixelSize: Math.round(14 * Theme.uiScale)
                        checked: App.autoOpenLastProject
                    }
                    ECheckBox {
                        id: maximize
                        objectName: "setupMaximize"
                        text: "Maximize the window on launch"
                        font.pixelSize: Math.round(14 * Theme.uiScale)
                        checked: App.maximizeOnLaunch
                    }
                    Text {
                        objectName: "setupFinishHint"
                        width: parent.width
                        visible: wizard.lastStep === 2
                        text: "Finish takes you to your projects"
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.textSecondary
                        font.pixelSize: Math.round(14 * Theme.uiScale)
                    }
                }

                // ---- Plugins ----
                Column {
                    width: parent.width
                    spacing: 16
                    visible: wizard.step === 3

                    Repeater {
                        model: wizard.bundled

                        Column {
                            id: shipped
                            required property var modelData
                            width: parent.width
                            spacing: 2

                            ECheckBox {
                                objectName: "setupPlugin:" + shipped.modelData.id
                                width: parent.width
                                font.pixelSize: Math.round(14 * Theme.uiScale)
                                text: shipped.modelData.name + (shipped.modelData.installed === true ? " (installed)" : "")
                                checked: wizard.bundledTicked(shipped.modelData)
                                enabled: shipped.modelData.installed !== true && !shipped.modelData.error
                                onToggled: wizard.unticked = wizard.toggled(wizard.unticked, shipped.modelData.id,
                                                                            !checked)
                            }
                            Text {
                                x: 30
                                width: parent.width - 30
                                text: shipped.modelData.error ? "Cannot be installed: " + shipped.modelData.error
                                                              : (shipped.modelData.description || "")
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                color: shipped.modelData.error ? Theme.error : Theme.textSecondary
                                font.pixelSize: Math.floor(13 * Theme.uiScale)
                            }
                        }
                    }

                    Repeater {
                        model: wizard.featured

                        Column {
                            id: offered
                            required property var modelData
                            width: parent.width
                            spacing: 2

                            ECheckBox {
                                objectName: "setupFeatured:" + offered.modelData.id
                                width: parent.width
                                font.pixelSize: Math.round(14 * Theme.uiScale)
                                text: offered.modelData.name + " (" + offered.modelData.publisher + ")"
                                checked: wizard.ticked[offered.modelData.id] === true
                                onToggled: wizard.ticked = wizard.toggled(wizard.ticked, offered.modelData.id, checked)
                            }
                            Text {
                                x: 30
                                width: parent.width - 30
                                text: offered.modelData.description || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                color: Theme.textSecondary
                                font.pixelSize: Math.floor(13 * Theme.uiScale)
                            }
                        }
                    }

                    // The catalog is fetched only when asked for: a first
                    // start contacts no server by itself.
                    EButton {
                        objectName: "setupFindFeatured"
                        visible: wizard.featured.length === 0
                        enabled: Registry.state !== "loading"
                        text: "Find featured plugins online"
                        onClicked: {
                            wizard.featuredAsked = true
                            Registry.refresh()
                        }
                    }
                    Text {
                        objectName: "setupFeaturedStatus"
                        width: parent.width
                        visible: text !== ""
                        text: wizard.featuredStatus(wizard.featuredAsked, Registry.state, Registry.error,
                                                    Registry.offlineText, wizard.featured.length)
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Registry.state === "error" ? Theme.error : Theme.textSecondary
                        font.pixelSize: Math.round(14 * Theme.uiScale)
                    }
                    Text {
                        width: parent.width
                        text: "Add or remove plugins later from Tools, Plugins."
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.textSecondary
                        font.pixelSize: Math.round(14 * Theme.uiScale)
                    }
                    Text {
                        objectName: "setupPluginError"
                        width: parent.width
                        visible: wizard.installError !== ""
                        text: wizard.installError
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.error
                        font.pixelSize: Math.round(14 * Theme.uiScale)
                    }
                }
            }
        }
    }

    footerData: RowLayout {
        anchors.fill: parent
        spacing: 12

        StartupButton {
            objectName: "setupSkip"
            text: "Skip for now"
            onClicked: App.completeFirstRun(true)
        }
        Item {
            Layout.fillWidth: true
        }
        StartupButton {
            objectName: "setupBack"
            visible: wizard.step > 0
            text: "Back"
            onClicked: wizard.step = wizard.step - 1
        }
        StartupButton {
            objectName: "setupNext"
            primary: true
            text: wizard.step === wizard.lastStep ? "Finish" : "Continue"
            onClicked: {
                if (wizard.step < wizard.lastStep)
                    wizard.step = wizard.step + 1
                else
                    wizard.finish()
            }
        }
    }
}
