import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "../controls/WindowRoom.js" as Room

// The application's preferences. The window holds no settings: every control
// shows a property of Theme, App, the table editor, Updates, Telemetry or
// Discord and writes it the moment the user acts; the owner stores it.
Window {
    id: window

    WindowEscape { window: window }
    objectName: "settingsWindow"

    // The table orientation in force; Project Settings sets the same one.
    property var orientation: App.tableOrientation()
    readonly property var accentSwatches: ["", "#3B82F6", "#A855F7", "#22D3EE", "#4CAF50", "#FF6B00", "#E63900",
        "#F44336", "#FFC107"]
    readonly property var fontLimitLabels: ["12 px", "14 px", "16 px", "18 px", "20 px", "24 px", "No limit"]
    readonly property var fontLimits: [12, 14, 16, 18, 20, 24, 0]

    title: "Preferences"
    width: 560
    height: 520
    // The smallest size grows with a larger interface size, as the controls
    // do, so that no control is cut at the sides; never beyond the room the
    // desktop leaves.
    minimumWidth: Math.min(Math.round(460 * Math.max(1, Theme.uiScale)), Room.width(Screen.desktopAvailableWidth))
    minimumHeight: Math.min(Math.round(400 * Math.max(1, Theme.uiScale)), Room.height(Screen.desktopAvailableHeight))
    // A window of its own, not held above the main window: the main
    // window's menus, drawn inside it, show whole over Preferences once the
    // user turns to them. The menu entry brings Preferences back to the top.
    // Whoever makes it inside a view makes it without a transient parent.
    flags: Qt.Window
    color: Theme.appBackground

    function sendOrientation() {
        App.setTableOrientation(swapBox.checked, reverseXBox.checked, reverseYBox.checked)
    }

    Connections {
        target: App
        function onSettingsChanged() {
            const now = App.tableOrientation()
            window.orientation = now
            swapBox.checked = now.flipXy === true
            reverseXBox.checked = now.invertX === true
            reverseYBox.checked = now.invertY === true
        }
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.fontBase
    }

    // A tab's page: its column scrolls when the window is too small for it
    // (a large interface size), so that no control and not Close is cut.
    component TabPage: Basic.ScrollView {
        id: page

        default property alias content: pageColumn.data
        property alias columnSpacing: pageColumn.spacing

        clip: true
        contentWidth: availableWidth

        // Shown while the page does not fit, beside the column, whose width
        // leaves it room at all times.
        Basic.ScrollBar.vertical: EScrollBar {
            id: pageBar
            parent: page
            x: page.width - width
            y: page.topPadding
            height: page.availableHeight
        }

        ColumnLayout {
            id: pageColumn
            width: page.availableWidth - pageBar.width - Theme.padS
        }
    }

    component Note: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.textSecondary
        font.pixelSize: Theme.fontSmall
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padL
        spacing: Theme.padL

        SettingsTitle {
            text: "Preferences"
        }

        Basic.TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.fillWidth: true
            background: null

            Repeater {
                model: ["Customization", "Behavior", "Updates", "Privacy & Discord"]

                Basic.TabButton {
                    id: tab

                    required property string modelData

                    width: implicitWidth
                    padding: Theme.pad
                    text: modelData

                    contentItem: Text {
                        text: tab.text
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontBase
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tab.checked ? Theme.textPrimary : Theme.textSecondary
                    }
                    background: Rectangle {
                        radius: Theme.radius
                        color: tab.checked ? Theme.surfaceBackground : "transparent"

                        Rectangle {
                            visible: tab.checked
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 2
                            color: Theme.accent
                        }
                    }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // ---- Customization ----
            TabPage {
                columnSpacing: Theme.padL

                GridLayout {
                    columns: 2
                    columnSpacing: Theme.padL
                    rowSpacing: Theme.padS

                    Label {
                        text: "Theme"
                    }
                    EComboBox {
                        objectName: "themeSetting"
                        Layout.preferredWidth: Math.round(220 * Theme.uiScale)
                        model: Theme.availableThemes.map(name => Theme.themeTitle(name))
                        currentIndex: Math.max(0, Theme.availableThemes.indexOf(Theme.themeName))
                        onActivated: index => Theme.themeName = Theme.availableThemes[index]
                    }

                    Label {
                        text: "Accent color"
                    }
                    Row {
                        spacing: Theme.padS

                        Repeater {
                            model: window.accentSwatches

                            Rectangle {
                                required property string modelData

                                objectName: "accentSwatch:" + (modelData === "" ? "none" : modelData)
                                width: Math.round(22 * Theme.uiScale)
                                height: width
                                radius: width / 2
                                color: modelData === "" ? Theme.surfaceBackground : modelData
                                border.width: Theme.accentOverride === modelData ? 2 : 1
                                border.color: Theme.accentOverride === modelData ? Theme.textPrimary : Theme.borderLight

                                Text {
                                    anchors.centerIn: parent
                                    visible: parent.modelData === ""
                                    text: "✕"
                                    color: Theme.textMuted
                                    font.pixelSize: Math.round(10 * Theme.uiScale)
                                }
                                TapHandler {
                                    onTapped: Theme.accentOverride = parent.modelData
                                }
                            }
                        }
                    }

                    Label {
                        text: "Interface size"
                    }
                    RowLayout {
                        Layout.fillWidth: false
                        Layout.preferredWidth: 220

                        ESlider {
                            id: scaleSlider
                            objectName: "interfaceSizeSetting"
                            Layout.fillWidth: true
                            from: 0.75
                            to: 1.5
                            stepSize: 0.05
                            value: Theme.uiScale
                            // The interface changes size once, when the handle is let go.
                            onPressedChanged: {
                                if (!pressed)
                                    Theme.uiScale = value
                            }
                        }
                        Text {
                            text: Math.round(scaleSlider.value * 100) + "%"
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontBase
                        }
                    }
                }

                Basic.GroupBox {
                    id: tableDefaults
                    Layout.fillWidth: true
                    padding: Theme.padL
                    title: "Table defaults"

                    label: Text {
                        x: tableDefaults.leftPadding
                        width: tableDefaults.availableWidth
                        text: tableDefaults.title
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: Theme.fontBase
                        font.weight: Font.Medium
                    }
                    background: Rectangle {
                        y: tableDefaults.topPadding - tableDefaults.bottomPadding
                        width: parent.width
                        height: parent.height - tableDefaults.topPadding + tableDefaults.bottomPadding
                        color: Theme.cardBackground
                        border.width: 1
                        border.color: Theme.border
                        radius: Theme.radius
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: Theme.padS

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.pad

                            Label {
                                text: "Table colors"
                            }
                            EComboBox {
                                objectName: "tableThemeSetting"
                                Layout.fillWidth: true
                                model: App.tableEditor.colormapNames
                                currentIndex: Math.max(0, App.tableEditor.colormapNames.indexOf(App.tableEditor.colormapName))
                                onActivated: index => App.setTableTheme(textAt(index))
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.pad

                            Label {
                                text: "Largest table text"
                            }
                            EComboBox {
                                objectName: "tableFontLimitSetting"
                                Layout.fillWidth: true
                                model: window.fontLimitLabels
                                currentIndex: Math.max(0, window.fontLimits.indexOf(App.tableFontLimit))
                                onActivated: index => App.tableFontLimit = window.fontLimits[index]
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.pad

                            Label {
                                text: "Live trail"
                            }
                            ESlider {
                                id: trailSlider
                                objectName: "traceTrailSetting"
                                Layout.fillWidth: true
                                from: 0
                                to: 10
                                stepSize: 0.5
                                value: App.tableEditor.trailSeconds
                                onMoved: App.tableEditor.trailSeconds = value
                            }
                            Text {
                                text: trailSlider.value === 0 ? "Off" : trailSlider.value.toFixed(1) + " s"
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.pixelSize: Theme.fontBase
                            }
                        }
                        ECheckBox {
                            id: swapBox
                            objectName: "swapAxesSetting"
                            text: "Swap X and Y axes"
                            checked: window.orientation.flipXy === true
                            onToggled: window.sendOrientation()
                        }
                        ECheckBox {
                            id: reverseXBox
                            objectName: "reverseXSetting"
                            text: "Reverse X"
                            checked: window.orientation.invertX === true
                            onToggled: window.sendOrientation()
                        }
                        ECheckBox {
                            id: reverseYBox
                            objectName: "reverseYSetting"
                            text: "Reverse Y"
                            checked: window.orientation.invertY === true
                            onToggled: window.sendOrientation()
                        }
                        ECheckBox {
                            objectName: "xBinsBottomSetting"
                            text: "X axis bins at the bottom"
                            checked: window.orientation.xBinsBottom === true
                            onToggled: App.setXBinsBottom(checked)
                        }
                    }
                }

                Item {
                    Layout.fillHeight: true
                }
            }

            // ---- Behavior ----
            TabPage {
                columnSpacing: Theme.padS

                ECheckBox {
                    objectName: "autoOpenLastProjectSetting"
                    text: "Reopen the last project on startup"
                    checked: App.autoOpenLastProject
                    onToggled: App.autoOpenLastProject = checked
                }
                ECheckBox {
                    objectName: "autoHideProjectExplorerSetting"
                    text: "Auto-hide the project explorer"
                    checked: App.autoHideProjectExplorer
                    onToggled: App.autoHideProjectExplorer = checked
                }
                ECheckBox {
                    objectName: "maximizeOnLaunchSetting"
                    text: "Maximize the window on launch"
                    checked: App.maximizeOnLaunch
                    onToggled: App.maximizeOnLaunch = checked
                }
                ECheckBox {
                    objectName: "dialogPopoutsSetting"
                    text: "Open tuning dialogs in popout windows"
                    checked: App.usePopoutsOnly
                    onToggled: App.usePopoutsOnly = checked
                }
                Note {
                    text: "Each table, curve and settings page opens in its own window, so several can be open at once. The center pane no longer shows them."
                }
                GridLayout {
                    columns: 2
                    columnSpacing: Theme.padL
                    rowSpacing: Theme.padS

                    Label {
                        text: "Navigation"
                    }
                    EComboBox {
                        objectName: "navigationModeSetting"
                        Layout.preferredWidth: Math.round(200 * Theme.uiScale)
                        model: ["Project explorer", "Menus", "Explorer and menus"]
                        currentIndex: App.navigationMode
                        onActivated: index => App.navigationMode = index
                    }
                }
                ECheckBox {
                    objectName: "showDisabledMenusSetting"
                    text: "Show disabled menus"
                    checked: App.showDisabledMenus
                    onToggled: App.showDisabledMenus = checked
                }
                ECheckBox {
                    objectName: "showEnableConditionSetting"
                    text: "Show enable condition in tooltips"
                    checked: App.showEnableConditionTooltips
                    onToggled: App.showEnableConditionTooltips = checked
                }
                Note {
                    text: "Clear the first box to hide menu entries the tune turns off instead of greying them. The second box shows the expression that turns a greyed menu entry or setting on."
                }
                Item {
                    Layout.fillHeight: true
                }
            }

            // ---- Updates ----
            TabPage {
                UpdateSettings {
                    Layout.fillWidth: true
                }
            }

            // ---- Privacy & Discord ----
            TabPage {
                columnSpacing: Theme.padL

                Text {
                    text: "Usage data"
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                    font.weight: Font.Medium
                }
                Text {
                    Layout.fillWidth: true
                    text: "Velmora sends required product telemetry to Halvern, including a random installation ID, a random session ID, the session's start time, launches, running and foreground time, features used, app and OS versions, the processor architecture, and the brand, firmware version and serial number of connected Dralvex/rusEFI ECUs. When offline, it waits and sends later."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBase
                }
                Note {
                    text: "Project names, file paths, tune values, datalogs and Discord account details are not sent to Halvern. Session records are retained for 90 days."
                }
                Text {
                    Layout.fillWidth: true
                    text: Telemetry.status
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                }
                ECheckBox {
                    objectName: "discordPresenceSetting"
                    text: "Show my project in Discord Rich Presence"
                    checked: Discord.enabled
                    onToggled: Discord.enabled = checked
                }
                Note {
                    text: "Shows the open project's name and the connection state on your Discord profile, through the Discord desktop app. Turn it off to clear it."
                }
                Text {
                    Layout.fillWidth: true
                    text: Discord.status
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.textMuted
                    font.pixelSize: Theme.fontSmall
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }
            EButton {
                text: "Close"
                onClicked: window.close()
            }
        }
    }
}
