// The program contacts no host the user did not ask for: a first start (the
// set-up wizard) and a normal start with the program's own window, and then
// the services' own requests at their built-in placeholder addresses. Every
// request of the program goes through the application's network proxy, here
// a loopback listener that counts connections: a host name handed to it is
// never looked up by the program, and a request to the placeholder hosts
// must not reach it at all.

#include "appcontroller/ProgramServices.h"
#include "firmware/FirmwareController.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

// The proxy every request of this process is handed to: it records the
// first line of each and closes.
class CountingProxy : public QObject
{
public:
    CountingProxy()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray line = socket->readAll().split('\n').value(0).trimmed();
                    m_requests << QString::fromLatin1(line);
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    QStringList requests() const { return m_requests; }

private:
    QTcpServer m_server;
    int m_connections = 0;
    QStringList m_requests;
};

// The program's root objects and window as main() builds them, in their
// own data folder.
struct Program {
    explicit Program(const QString &dataDir, bool firstRunDone)
        : services([&] {
              ProgramOptions options;
              options.dataDir = dataDir;
              options.applicationDir = QCoreApplication::applicationDirPath();
              options.telemetryEndpoint =
                  QUrl(QStringLiteral("https://telemetry.velmora.invalid/api/velmora/telemetry"));
              return options;
          }())
    {
        if (firstRunDone)
            services.app.completeFirstRun(true);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        services.exposeTo(engine.rootContext());
        // The program's own window, from its source (the program, not the
        // module, carries it).
        engine.load(QUrl::fromLocalFile(QStringLiteral(VL_SOURCE_DIR "/app/qml/Main.qml")));
        services.telemetry.startSession();
        services.app.start();
    }
    bool loaded() const { return !engine.rootObjects().isEmpty(); }

    ProgramServices services;
    QQmlApplicationEngine engine;
};

} // namespace

class UnaskedContactTest : public QObject
{
    Q_OBJECT

    CountingProxy proxy;
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qunsetenv("VL_PLUGIN_REGISTRY_URL");
        QVERIFY(proxy.port() != 0);
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    }

    // The seam itself: a request for a host name reaches the proxy, which
    // is handed the name unresolved.
    void requestsReachTheProxy()
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://seam.example.test/x"))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        delete reply;
        // (The request is tried again when the proxy closes unanswered.)
        QVERIFY(proxy.connections() >= 1);
        QCOMPARE(proxy.requests().value(0), QStringLiteral("GET http://seam.example.test/x HTTP/1.1"));
    }

    void startsContactNoHost_data()
    {
        QTest::addColumn<bool>("firstRunDone");
        QTest::newRow("first start") << false;
        QTest::newRow("normal start") << true;
    }
    void startsContactNoHost()
    {
        QFETCH(bool, firstRunDone);
        const int before = proxy.connections();
        Program program(home.filePath(QTest::currentDataTag()), firstRunDone);
        QVERIFY(program.loaded());
        QCOMPARE(program.services.app.firstRunComplete(), firstRunDone);
        QTest::qWait(3000);
        QCOMPARE(proxy.requests().mid(before), QStringList());
        QCOMPARE(proxy.connections(), before);
    }

    // Asked for, the services at their placeholder addresses still reach
    // no host, and say why.
    void placeholderServicesAreNeverContacted()
    {
        const int before = proxy.connections();
        Program program(home.filePath(QStringLiteral("asked")), true);
        QVERIFY(program.loaded());
        program.services.registry.refresh();
        QCOMPARE(program.services.registry.state(), QStringLiteral("offline"));
        QCOMPARE(program.services.registry.error(), QStringLiteral("No plugin registry is set up in this build"));
        FirmwareController *firmware = program.services.app.firmware();
        firmware->fetchCatalog();
        QCOMPARE(firmware->status(), QStringLiteral("No firmware server is set up in this build."));
        QVERIFY(!firmware->busy());
        program.services.updates.check();
        program.services.telemetry.startSession();
        QTest::qWait(2000);
        QCOMPARE(proxy.requests().mid(before), QStringList());
        QCOMPARE(proxy.connections(), before);
    }
};

QTEST_MAIN(UnaskedContactTest)
#include "tst_unaskedcontact.moc"
