import QtQuick
import Velmora.App

// The content area of the main view: the one page of the current view kind.
// A page is created when its kind becomes current and destroyed when another
// kind's page replaces it; an unknown kind shows the plain background.
Rectangle {
    id: area

    // The welcome page asks for the project file dialog.
    signal openProjectRequested()
    // The restore points page asks for a preview of a restore point's tune.
    signal restorePreviewRequested(string filePath, string name)

    readonly property alias page: loader.item

    // The parameter name of the current view, "" where the view has none.
    function viewText(name) {
        const value = App.viewParam[name]
        return value === undefined || value === null ? "" : String(value)
    }

    function pageFor(kind) {
        switch (kind) {
        case "welcome": return welcomePage
        case "firstrun": return firstRunPage
        case "newproject": return newProjectPage
        case "dashboard": return dashboardPage
        case "dash": return dashPage
        case "notes": return notesPage
        case "restorepoints": return restorePointsPage
        case "projectsettings": return projectSettingsPage
        case "commssettings": return commsSettingsPage
        case "table": return tablePage
        case "curve": return curvePage
        case "dialog": return dialogPage
        case "datalog": return datalogPage
        case "autotune": return autoTunePage
        case "dyno": return dynoPage
        case "toothlogger": return toothLoggerPage
        default: return null
        }
    }

    color: Theme.appBackground

    // The first page is made once the event loop runs: a start that opens
    // the last project right after loading the window then makes that
    // project's page alone, not the welcome page before it as well.
    property bool started: false

    Component.onCompleted: Qt.callLater(() => area.started = true)

    Loader {
        id: loader

        objectName: "mainContent"
        anchors.fill: parent
        active: area.started
        sourceComponent: area.pageFor(App.viewKind)
    }

    Component {
        id: welcomePage
        WelcomeView {
            onNewProjectRequested: App.showView("newproject")
            onOpenProjectRequested: area.openProjectRequested()
        }
    }
    Component {
        id: firstRunPage
        FirstRunWizardView {}
    }
    Component {
        id: newProjectPage
        NewProjectView {}
    }
    Component {
        id: dashboardPage
        DashboardView {
            extrasAfterFirstFrame: true
        }
    }
    Component {
        id: dashPage
        DashMode {}
    }
    Component {
        id: notesPage
        NotesView {}
    }
    Component {
        id: restorePointsPage
        RestorePointsView {
            onPreviewRequested: (filePath, name) => area.restorePreviewRequested(filePath, name)
        }
    }
    Component {
        id: projectSettingsPage
        ProjectSettingsView {}
    }
    Component {
        id: commsSettingsPage
        CommsSettingsView {}
    }
    Component {
        id: tablePage
        TableEditorView {
            editor: App.tableEditor
        }
    }
    Component {
        id: curvePage
        CurveEditorView {
            editor: App.curveEditor
        }
    }
    Component {
        id: dialogPage
        DialogView {
            dialogId: area.viewText("id")
            dialogTitle: area.viewText("title")
        }
    }
    Component {
        id: datalogPage
        DatalogView {}
    }
    Component {
        id: autoTunePage
        AutoTuneView {}
    }
    Component {
        id: dynoPage
        DynoView {}
    }
    Component {
        id: toothLoggerPage
        ToothLoggerView {}
    }
}
