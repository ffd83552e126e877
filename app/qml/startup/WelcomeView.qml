import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The start page: a greeting, the project worked on last with a preview of
// its VE table, the four entry actions, the recent projects with a search,
// and the launch and set-up choices in the footer. The main view creates it
// afresh each time it is shown.
StartupFrame {
    id: page
    objectName: "welcomeView"

    signal newProjectRequested()
    signal openProjectRequested()

    readonly property var last: App.recentProjects.length > 0 ? App.recentProjects[0] : null
    readonly property var session: last ? App.lastSession(last.path) : ({})
    readonly property int cardHeight: Math.round((compact ? 56 : 72) * Math.min(Theme.uiScale, 1.3))
    property var visibleProjects: matchingProjects(App.recentProjects, recentSearch.text)

    heading: greeting(new Date().getHours())
    description: ""

    function greeting(hour) {
        if (hour >= 5 && hour < 12)
            return "Good morning"
        if (hour >= 12 && hour < 18)
            return "Good afternoon"
        return "Good evening"
    }

    // How long ago a "lastSaved" text lies, in words.
    function ago(iso) {
        return agoFrom(iso, new Date())
    }

    function agoFrom(iso, now) {
        const parts = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso || "")
        if (!parts)
            return ""
        const saved = new Date(Number(parts[1]), Number(parts[2]) - 1, Number(parts[3]))
        const today = new Date(now.getFullYear(), now.getMonth(), now.getDate())
        const days = Math.round((today - saved) / 86400000)
        if (days <= 0)
            return "today"
        if (days === 1)
            return "yesterday"
        if (days < 30)
            return days + " days ago"
        return "on " + saved.toLocaleDateString(Qt.locale(), "d MMM")
    }

    function matchingProjects(projects, search) {
        const needle = search.toLowerCase()
        return projects.filter(entry =>
            (entry.name + " " + entry.signature + " " + entry.path).toLowerCase().indexOf(needle) >= 0)
    }

    sideData: ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: page.last !== null
        spacing: 0

        readonly property real textScale: Math.min(Theme.uiScale, 1.2)

        Text {
            Layout.fillWidth: true
            text: "Last session"
            color: Theme.textMuted
            font.pixelSize: Math.floor(12 * parent.textScale)
        }

        Text {
            objectName: "welcomeLastName"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: page.last ? page.last.name : ""
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Math.floor(20 * parent.textScale)
            font.weight: Font.Medium
            elide: Text.ElideRight
        }

        Text {
            objectName: "welcomeLastDetails"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: page.last ? [page.last.ecu, page.ago(page.session.lastSaved)].filter(part => part).join(" · ") : ""
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Math.floor(13 * parent.textScale)
            elide: Text.ElideRight
        }

        StartupButton {
            objectName: "welcomeContinue"
            Layout.topMargin: 16
            text: "Continue"
            primary: true
            onClicked: App.openProject(page.last.path)
        }

        Item {
            Layout.fillHeight: true
        }

        WelcomeVePreview {
            objectName: "welcomeVeTable"
            Layout.fillWidth: true
            visible: table !== undefined && table.max > table.min && page.height > 570 && Theme.uiScale < 1.3
            table: page.session.table
            projectName: page.last ? page.last.name : ""
            compact: page.compact
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: page.compact ? 10 : 18

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: 12

            LayoutRepeater {
                model: [
                    { name: "welcomeNew", label: "Create a project", short: "Create a project",
                      detail: "From the ECU definition" },
                    { name: "welcomeOpen", label: "Open a project", short: "Open a project",
                      detail: "Browse for an .vlproj file" },
                    { name: "welcomeImportShared", label: "Import a shared project", short: "Import shared",
                      detail: "A zip shared on Discord" },
                    { name: "welcomeFirmware", label: "Update ECU firmware", short: "Update firmware",
                      detail: "No project needed" }
                ]

                StartupButton {
                    objectName: modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    // A card grows to a title and a detail that wrap.
                    Layout.preferredHeight: Math.max(page.cardHeight, implicitHeight)
                    text: page.compact ? modelData.short : modelData.label
                    detail: page.compact ? "" : modelData.detail
                    primary: index === 0 && page.last === null
                    onClicked: page.runCard(index)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: page.compact ? 0 : 8
            spacing: 8

            Text {
                text: "Recent projects"
                color: Theme.textPrimary
                font.pixelSize: Math.floor(16 * Theme.uiScale)
                font.weight: Font.Medium
            }

            Text {
                textFormat: Text.PlainText
                objectName: "recentCount"
                text: App.recentProjects.length
                color: Theme.textMuted
                font.pixelSize: Math.floor(13 * Theme.uiScale)
            }
        }

        StartupField {
            id: recentSearch
            objectName: "recentSearch"
            Layout.fillWidth: true
            visible: App.recentProjects.length > 3
            placeholderText: "Search projects"
        }

        ListView {
            id: recentList
            objectName: "recentProjectsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            highlightFollowsCurrentItem: false
            model: page.visibleProjects
            Basic.ScrollBar.vertical: EScrollBar {}

            delegate: WelcomeRecentRow {
                width: recentList.width - 12
                entry: modelData
                showDate: recentList.width > 520
                onClicked: App.openProject(entry.path)
            }

            Column {
                objectName: "recentEmpty"
                parent: recentList
                anchors.centerIn: parent
                width: recentList.width - 32
                spacing: 10
                visible: recentList.count === 0

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: recentSearch.text !== "" ? "No matching projects" : "No recent projects"
                    color: Theme.textPrimary
                    font.pixelSize: Math.round(18 * Theme.uiScale)
                    font.weight: Font.Medium
                }

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: recentSearch.text !== "" ? "Search matches the project name, firmware and folder"
                                                   : "Projects you open or create show up here"
                    color: Theme.textSecondary
                    font.pixelSize: Math.round(13 * Theme.uiScale)
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    footerData: RowLayout {
        anchors.fill: parent

        ECheckBox {
            objectName: "welcomeMaximize"
            text: "Maximize on launch"
            font.pixelSize: Math.floor(12 * Theme.uiScale)
            checked: App.maximizeOnLaunch
            onToggled: App.maximizeOnLaunch = checked
        }

        Item {
            Layout.fillWidth: true
        }

        EButton {
            objectName: "welcomeQuickSetup"
            text: "Quick setup"
            onClicked: App.showView("firstrun")
        }

        EButton {
            objectName: "welcomePreferences"
            text: "Preferences"
            onClicked: App.runCommand("app-settings")
        }
    }

    function runCard(card) {
        if (card === 0)
            newProjectRequested()
        else if (card === 1)
            openProjectRequested()
        else if (card === 2)
            App.runCommand("import-shared-project")
        else
            App.runCommand("firmware-update")
    }
}
