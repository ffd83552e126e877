#pragma once

// A project for the view tests: created in the fixture's data home on one of
// the test definitions, talking to the simulated ECU.

#include "QmlViewFixture.h"

#include "TestSupport.h"

#include <QDir>

// Returns once the session is connected or asks for a sync decision, so
// that the menus no longer change under a test.
inline bool openViewProject(QmlViewFixture &fixture, const QString &definition)
{
    const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
    QDir().mkpath(folder);
    AppController &app = fixture.services.app;
    if (!app.createProject(QStringLiteral("ViewProject"), folder, QString(), fixturePath(definition),
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
        return false;
    return QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected") || app.syncPending(); },
                           15000);
}
