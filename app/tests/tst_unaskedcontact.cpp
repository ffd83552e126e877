// The program contacts no host the user did not ask for: a first start (the
// set-up wizard) and a normal start with the program's own window, and then
// the services' own requests at their built-in placeholder addresses. Every
// request of the program goes through the application's network proxy, here
// a loopback listener that counts connections: a host name handed to it is
// never looked up by the program, and a request to the placeholder hosts
// must not reach it at all. A project reopened at start on a help topic
// whose markup names pictures on this machine fetches none of them.

#include "TestSupport.h"
#include "appcontroller/ProgramServices.h"
#include "firmware/FirmwareController.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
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

// Records the addresses handed to the desktop instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QStringList urls;

public slots:
    void open(const QUrl &url) { urls << url.toString(); }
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
    // The item of that name in the program's window.
    QQuickItem *item(const QString &objectName) const
    {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        return window ? findItem(window->contentItem(), objectName) : nullptr;
    }
    static QQuickItem *findItem(QQuickItem *root, const QString &objectName)
    {
        if (root->objectName() == objectName)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findItem(child, objectName))
                return found;
        }
        return nullptr;
    }

    ProgramServices services;
    QQmlApplicationEngine engine;
};

// The outside-text fixture definition with a help topic whose lines hide
// pictures, backgrounds and style sheet addresses at the base address from
// a filter run once over the markup, and a link there.
QString hostileHelpDefinition(const QString &folder, const QString &base)
{
    QByteArray text = readFixture(QStringLiteral("outside-markup-ecu.ini"));
    text.replace("@IMG@", "");
    const QByteArray lines = QStringLiteral(
        "      text = \"<i<img src=a>mg src='%1/a.png'>\"\n"
        "      text = \"<im&#103; src='%1/b.png'>\"\n"
        "      text = \"<table backgroun&#100;='%1/c.png'><tr><td>c</td></tr></table>\"\n"
        "      text = \"<p style='background-image: u&#114;l(%1/d.png)'>d</p>\"\n"
        "      text = \"<p style='background-image: urlurl(%1/e.png)'>e</p>\"\n"
        "      text = \"<a href='%1/link'>a link</a>\"\n")
        .arg(base).toUtf8();
    text.replace("      text = \"First line\"\n", lines);
    const QString path = QDir(folder).filePath(QStringLiteral("hostile-help.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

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

    // The last tuning view of the project opened at start is a help topic
    // whose markup names pictures on the listener: nothing is fetched, at
    // start or when the topic is opened again, and its link opens only on a
    // click.
    void startOnHostileHelpTopicFetchesNothing()
    {
        UrlCatcher opened;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
        const QString dataDir = home.filePath(QStringLiteral("hostile help"));
        const QString base = QStringLiteral("http://127.0.0.1:%1/start").arg(proxy.port());
        const QString definition = hostileHelpDefinition(home.path(), base);
        QVERIFY(!definition.isEmpty());
        {
            Program first(dataDir, true);
            QVERIFY(first.loaded());
            AppController &app = first.services.app;
            app.setAutoOpenLastProject(true);
            const QString folder = QDir(dataDir).filePath(QStringLiteral("projects"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(app.createProject(QStringLiteral("Hostile"), folder, QString(), definition,
                                      {{QStringLiteral("protocol"), QStringLiteral("Mock")}}));
            app.projectManager().setSetting(QStringLiteral("lastTuningView"), QStringLiteral("idleHelp"));
            app.saveOnClose();
        }
        const int before = proxy.connections();
        Program program(dataDir, true);
        QVERIFY(program.loaded());
        AppController &app = program.services.app;
        QCOMPARE(app.projectManager().setting(QStringLiteral("lastTuningView")), QStringLiteral("idleHelp"));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("dialogHelp:idleHelp")), 10000);
        QTest::qWait(2000);
        // Opened again from its menu entry.
        app.navigate(QStringLiteral("idleHelp"));
        QTest::qWait(1000);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(opened.urls, QStringList());
        QCOMPARE(proxy.requests().mid(before), QStringList());
        QCOMPARE(proxy.connections(), before);
    }
};

QTEST_MAIN(UnaskedContactTest)
#include "tst_unaskedcontact.moc"
