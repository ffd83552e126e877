// The read request the plug-in read self-test sends on a plug-in's behalf:
// exactly the twelve members of a worker "read" request, and the read
// generation of the moment it was built, so that a request built before a
// project change is answered as out of date.

#include "plugins/ReadHost.h"
#include "selftest/plugins/PluginReadSmoke.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using vl::plugins::ReadHost;

class PluginReadRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void members_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("op") << "op" << QJsonValue(10);
        QTest::newRow("handle") << "handle" << QJsonValue(QJsonObject());
        QTest::newRow("offset") << "offset" << QJsonValue(0);
        QTest::newRow("count") << "count" << QJsonValue(32);
        QTest::newRow("flags") << "flags" << QJsonValue(0);
        QTest::newRow("schema") << "schema" << QJsonValue(1);
        QTest::newRow("id") << "id" << QJsonValue(QString());
        QTest::newRow("text") << "text" << QJsonValue(QString());
        QTest::newRow("channels") << "channels" << QJsonValue(QJsonArray());
        QTest::newRow("value") << "value" << QJsonValue(0);
        QTest::newRow("timestamp") << "timestamp" << QJsonValue(0);
    }

    void members()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, expected);
        QTemporaryDir folder;
        ReadHost host(nullptr, folder.filePath(QStringLiteral("settings.json")));
        const QJsonObject request = buildReadRequest(host, 10);
        QCOMPARE(request.size(), 12);
        QCOMPARE(request.value(member), expected);
    }

    void generationIsTakenWhenBuilt()
    {
        QTemporaryDir folder;
        ReadHost host(nullptr, folder.filePath(QStringLiteral("settings.json")));
        const QJsonObject before = buildReadRequest(host, 8);
        QCOMPARE(before.value(QLatin1String("generation")).toString(), QString::number(host.generation()));
        host.setProject(QStringLiteral("project"), QStringLiteral("SDK M3"), QJsonArray(), QString());
        const QJsonObject after = buildReadRequest(host, 8);
        QVERIFY(before.value(QLatin1String("generation")) != after.value(QLatin1String("generation")));
        QCOMPARE(after.value(QLatin1String("generation")).toString(), QString::number(host.generation()));
    }
};

QTEST_GUILESS_MAIN(PluginReadRequestTest)
#include "tst_pluginreadrequest.moc"
