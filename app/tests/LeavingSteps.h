#pragma once

// The projects of a test that leaves one whose save it broke, and the steps
// of the window that leave it.

#include "AppFixture.h"

#include <QString>

// "Other", made first, and "Left", made after it and open: the project the
// test leaves. A path is empty where its project could not be made.
struct LeftBesideOther {
    QString other;
    QString left;
};

inline LeftBesideOther openLeftBesideOther(AppFixture &fixture)
{
    LeftBesideOther made;
    const vl::project::ProjectManager &project = fixture.app->projectManager();
    if (fixture.createProject(QStringLiteral("Other")))
        made.other = project.projectPath;
    if (fixture.createProject(QStringLiteral("Left")))
        made.left = project.projectPath;
    return made;
}

// Takes a step of the window that leaves the open project: "close", "open
// another" (the project at other) or "create another" ("Third" in the
// fixture's projects folder). False for a step of another name, which is
// left to the caller.
inline bool leaveByWindowStep(AppFixture &fixture, const QString &step, const QString &other)
{
    AppController &app = *fixture.app;
    if (step == QLatin1String("close"))
        app.closeProject();
    else if (step == QLatin1String("open another"))
        app.openProject(other);
    else if (step == QLatin1String("create another"))
        app.createProject(QStringLiteral("Third"), fixture.projects.path(), QString(),
                          fixturePath(QStringLiteral("app-ecu.ini")), AppFixture::mockConnection());
    else
        return false;
    return true;
}
