#pragma once

// An application controller on its own data directory, with helpers that
// create projects on the test definition and wait for the ECU session on
// the "comms" thread.

#include "appcontroller/AppController.h"
#include "session/CommsController.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

inline constexpr int kSessionTimeoutMs = 15000;

class AppFixture
{
public:
    AppFixture() : app(std::make_unique<AppController>(dataDir())) {}

    QString dataDir() const { return home.filePath(QStringLiteral("Velmora")); }

    bool createProject(const QString &name, const QVariantMap &connection = mockConnection())
    {
        return app->createProject(name, projects.path(), QStringLiteral("test project"),
                                  fixturePath(QStringLiteral("app-ecu.ini")), connection);
    }

    // A project on the test definition with further sections appended.
    bool createProjectWithSections(const QString &name, const QByteArray &sections)
    {
        const QString path = projects.filePath(name + QStringLiteral("-ecu.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(readFixture(QStringLiteral("app-ecu.ini")) + sections);
        file.close();
        return app->createProject(name, projects.path(), QString(), path, mockConnection());
    }

    static QVariantMap mockConnection() { return {{QStringLiteral("protocol"), QStringLiteral("Mock")}}; }

    // Waits until the session is connected or asks for a sync decision.
    bool waitForSettledSession()
    {
        return QTest::qWaitFor(
            [&] { return app->connectionStatus() == QLatin1String("Connected") || app->syncPending(); },
            kSessionTimeoutMs);
    }

    bool waitForStatus(const QString &status)
    {
        return QTest::qWaitFor([&] { return app->connectionStatus() == status; }, kSessionTimeoutMs);
    }

    QJsonObject projectDocument() const
    {
        QFile file(app->projectManager().projectPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir home;
    QTemporaryDir projects;
    std::unique_ptr<AppController> app;
};
