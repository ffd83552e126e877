#pragma once

// The tune service on a real application controller and read host, with
// plug-in sessions that run without a worker: requests go straight to the
// adapter's handler (or through the read host's dispatch), as the read host
// would hand them over.

#include "AppFixture.h"
#include "DetachedSession.h"

#include "plugins/PluginSession.h"
#include "plugins/PluginTuneAdapter.h"
#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

inline constexpr quint64 kAllTuneCaps =
    VL_CAP_TUNE_READ | VL_CAP_TUNE_PROPOSE | VL_CAP_TUNE_APPLY | VL_CAP_TUNE_BURN | VL_CAP_CHANNELS_READ;

class PluginTuneHarness
{
public:
    PluginTuneHarness()
        : host(nullptr, fixture.home.filePath(QStringLiteral("plugin-settings.ini")), nullptr),
          tune(std::make_unique<PluginTuneAdapter>(fixture.app->controllerHost(), host))
    {
    }
    ~PluginTuneHarness()
    {
        sessions.clear();
        tune.reset();
    }

    AppController &app() { return *fixture.app; }
    vl::project::ProjectManager &project() { return fixture.app->projectManager(); }

    // A project on the test definition, worked on offline: edits are
    // accepted without an ECU.
    bool openOffline()
    {
        if (!fixture.createProject(QStringLiteral("Plugin")))
            return false;
        app().setWorkOffline(true);
        return tune->editable();
    }
    // The same project on the simulated ECU, connected.
    bool openConnected()
    {
        if (!fixture.createProject(QStringLiteral("Plugin")) || !fixture.waitForSettledSession())
            return false;
        if (app().syncPending())
            app().resolveSync(0);
        return fixture.waitForStatus(QStringLiteral("Connected")) && QTest::qWaitFor([&] { return tune->editable(); });
    }

    // A Ready session without a worker, granted the capabilities.
    vl::plugins::PluginSession *startSession(quint64 capabilities, const QString &id = QStringLiteral("dev.test.tune"))
    {
        sessions.push_back(std::make_unique<DetachedSession>(id, capabilities));
        host.attachSession(&sessions.back()->session);
        return &sessions.back()->session;
    }

    // A read body with the twelve members, carrying the current generation,
    // digest and schema.
    QJsonObject body(int op, const QJsonObject &members = {}) const
    {
        QJsonObject request{{QStringLiteral("op"), op},
                            {QStringLiteral("generation"), QString::number(host.generation())},
                            {QStringLiteral("handle"), QJsonObject()},
                            {QStringLiteral("offset"), 0},
                            {QStringLiteral("count"), 0},
                            {QStringLiteral("flags"), 0},
                            {QStringLiteral("schema"), double(tune->schema())},
                            {QStringLiteral("id"), tune->definitionDigest()},
                            {QStringLiteral("text"), QString()},
                            {QStringLiteral("channels"), QJsonArray()},
                            {QStringLiteral("value"), 0},
                            {QStringLiteral("timestamp"), 0}};
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            request[it.key()] = it.value();
        return request;
    }
    QJsonObject call(vl::plugins::PluginSession *session, int op, const QJsonObject &members = {})
    {
        return tune->handleRequest(session, body(op, members));
    }
    static int code(const QJsonObject &reply) { return reply.value(QLatin1String("code")).toInt(); }
    static quint32 flags(const QJsonObject &reply) { return quint32(reply.value(QLatin1String("flags")).toDouble()); }

    // A proposal of one label and tab-separated write lines.
    QJsonObject propose(vl::plugins::PluginSession *session, const QString &label, const QStringList &writes,
                        const QJsonObject &extra = {})
    {
        QJsonObject members = extra;
        members[QStringLiteral("text")] = (QStringList{label} + writes).join(QLatin1Char('\n'));
        return call(session, 22, members);
    }
    QString write(const QString &field, int index, double expected, double value)
    {
        return QStringLiteral("%1\t%2\t%3\t%4").arg(field).arg(index).arg(expected).arg(value);
    }
    QString write(const QString &field, int index, double value)
    {
        return write(field, index, project().value(field, index), value);
    }

    AppFixture fixture;
    vl::plugins::ReadHost host;
    std::unique_ptr<PluginTuneAdapter> tune;
    std::vector<std::unique_ptr<DetachedSession>> sessions;
};
