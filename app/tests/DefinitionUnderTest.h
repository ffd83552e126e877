#pragma once

// The definition a whole-definition view test runs on, and the ECU's pages
// as the simulated ECU's chunk writes leave them.
//
// VL_DEFINITION names the definition by an absolute path; without it the
// test's own fixture is used. A relative or missing path is refused with a
// message that says so.

#include "QmlViewFixture.h"

#include "session/CommsController.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>

#include <memory>
#include <utility>

// {path, refusal}: exactly one of the two is empty.
inline std::pair<QString, QString> chosenDefinition(const QString &fixture)
{
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    if (given.isEmpty())
        return {fixturePath(fixture), QString()};
    if (!QDir::isAbsolutePath(given))
        return {QString(), QStringLiteral("VL_DEFINITION must be an absolute path, got \"%1\"").arg(given)};
    if (!QFileInfo(given).isFile())
        return {QString(), QStringLiteral("VL_DEFINITION names no file: \"%1\"").arg(given)};
    return {given, QString()};
}

// The built-in screens every definition is shown with.
inline const QStringList kStandardScreens{QStringLiteral("std_injection"), QStringLiteral("std_constants"),
                                          QStringLiteral("std_tpscal"), QStringLiteral("std_trigwiz"),
                                          QStringLiteral("std_realtime")};

// Items of a dialog tree, the root included.
inline int nodeCount(const QVariantMap &node)
{
    int count = 1;
    for (const QVariant &item : node.value(QStringLiteral("items")).toList())
        count += nodeCount(item.toMap());
    return count;
}

// A project on the definition in the fixture's data home: offline, or
// online with the simulated ECU until it is connected.
inline bool openDefinitionProject(QmlViewFixture &fixture, const QString &definition, bool online)
{
    const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
    QDir().mkpath(folder);
    AppController &app = fixture.services.app;
    QVariantMap settings{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
    if (!online)
        settings.insert(QStringLiteral("workOffline"), true);
    if (!app.createProject(QStringLiteral("Definition"), folder, QString(), definition, settings))
        return false;
    return !online || QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected"); }, 20000);
}

// The ECU's pages as the chunk writes leave them, from the pages read at
// connect. Chunks arrive on the comms thread.
struct EcuPages {
    // Shared with the writer installed on the comms thread, which may still
    // send after the mirror is gone.
    struct Pages {
        QMutex mutex;
        QMap<int, QByteArray> byNumber;
    };
    std::shared_ptr<Pages> state = std::make_shared<Pages>();

    void install(CommsController *comms, const QMap<int, QByteArray> &initial)
    {
        state->byNumber = initial;
        QMetaObject::invokeMethod(
            comms,
            [shared = state, comms] {
                auto previous = comms->liveData().onChunkWritten;
                comms->liveData().onChunkWritten = [shared, previous](int pageIndex, int offset,
                                                                      const QByteArray &data) {
                    {
                        QMutexLocker lock(&shared->mutex);
                        QByteArray &page = shared->byNumber[pageIndex + 1];
                        if (page.size() < offset + data.size())
                            page.resize(offset + data.size());
                        page.replace(offset, data.size(), data);
                    }
                    if (previous)
                        previous(pageIndex, offset, data);
                };
            },
            Qt::BlockingQueuedConnection);
    }
    QMap<int, QByteArray> current()
    {
        QMutexLocker lock(&state->mutex);
        return state->byNumber;
    }
};
