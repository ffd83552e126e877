// The test registry tool as a program: what it refuses to publish, what its
// server refuses to hand out, and that it stops on a terminate request.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString kTool = QStringLiteral(VL_REGISTRY_TOOL);
const QString kBuildKeys = QStringLiteral(VL_PLUGIN_KEYS);

// Empty when the file cannot be opened; addKey() then refuses the key, so a missing file fails the
// case that needs it. 128 bytes leave room for the 64 digits and a line end.
QString keyHex(const QString &name)
{
    QFile file(QDir(kBuildKeys).filePath(name + QStringLiteral(".hex")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(128).trimmed()) : QString();
}

// The port a server started with "--port 0" names on its first line of
// standard error; empty when it named none (a bound only a hang reaches).
QString servingPort(QProcess &server)
{
    const QByteArray prefix = "registry: serving on 127.0.0.1:";
    // canReadLine() and readLine() work on the current read channel, which is standard output
    // unless it is switched here.
    server.setReadChannel(QProcess::StandardError);
    const QDeadlineTimer bound(30000);
    // Ends with a full line, with the end of the process or after 30 seconds. The wait is at least
    // 1 ms, even if the bound runs out between the check and the call.
    while (!server.canReadLine() && server.state() == QProcess::Running && !bound.hasExpired())
        server.waitForReadyRead(int(std::max<qint64>(1, bound.remainingTime())));
    const QByteArray line = server.readLine(256).trimmed();
    bool ok = false;
    const uint port = line.startsWith(prefix) ? line.mid(prefix.size()).toUInt(&ok) : 0;
    // ok stays false when the prefix does not match, so another first line, such as a listen
    // error, gives an empty string.
    return ok && port > 0 && port < 65536 ? QString::number(port) : QString();
}

struct Run {
    // Stays -1 when the tool did not start or finish in time, which matches neither the 0 nor the
    // 1 that the cases expect.
    int code = -1;
    QString error;
};

Run tool(const QString &root, const QStringList &arguments)
{
    QProcess process;
    process.start(kTool, QStringList{QStringLiteral("--root"), root} + arguments);
    // On a timeout the QProcess destructor kills the tool, so a hanging run does not outlive its
    // case.
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

// Runs the built tool as a separate process against a folder of its own for each case, and judges
// it by exit code, standard error and HTTP answers.
class RegistryToolTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh registry with the publisher org.velmora for every case.
    void init()
    {
        // Qt Test calls init() before every test function and every data row. Assigning the new
        // folder deletes the previous one, so no row sees the state another row left behind. No
        // key is registered here, which several of the refusals rely on.
        m_folder = std::make_unique<QTemporaryDir>();
        QTemporaryDir &root = *m_folder;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("keys")));
        QVERIFY(QFile::copy(QStringLiteral(VL_REGISTRY_FIXTURES "/test-registry-key.pem"),
                            root.filePath(QStringLiteral("keys/registry.pem"))));
        QCOMPARE(tool(root.path(), {"publisher", "add", "org.velmora", "Velmora tests"}).code, 0);
    }

    // Each row holds the arguments after --root and a fragment of the message that the intended
    // check prints, so a refusal for a different reason fails the row.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");

        const QString background = QStringLiteral(VL_TEST_CATALOG "/background.vlplugin");
        QTest::newRow("second publisher of one id")
            << QStringList{"publisher", "add", "org.velmora", "Again"} << "already exists";
        QTest::newRow("key that is no key") << QStringList{"key", "add", "org.velmora", "org.velmora.test", "abc"}
                                            << "64 lowercase hexadecimal digits";
        // Needs a real key: addKey() checks the digits before it looks for the publisher, so a bad
        // key would bring the other message.
        QTest::newRow("key of an unknown publisher")
            << QStringList{"key", "add", "com.nobody", "com.nobody.1", keyHex("thirdparty")} << "no publisher";
        QTest::newRow("package without a registered key")
            << QStringList{"publish", background, "--as", "org.velmora"} << "does not verify";
        // This package gets through verification although org.velmora has no key, and it is the
        // comparison of publishers that refuses it.
        QTest::newRow("package of another publisher")
            << QStringList{"publish", QStringLiteral(VL_BUNDLED_PACKAGE), "--as", "org.velmora"} << "signed for com.halvern";
        // Reading and verifying share one message prefix in publish(), so a missing file is
        // reported as a package that does not verify.
        QTest::newRow("missing package") << QStringList{"publish", QStringLiteral(VL_TEST_CATALOG "/none.vlplugin"), "--as", "org.velmora"}
                                         << "does not verify";
        QTest::newRow("feature of an unpublished plug-in")
            << QStringList{"feature", "org.velmora.examples.background", "on"} << "no plug-in";
    }

    void refusals()
    {
        const QTemporaryDir &root = *m_folder;
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = tool(root.path(), arguments);
        // Exactly 1, because the tool exits with 2 for a command line it does not understand; a
        // mistyped row therefore fails instead of passing as a refusal.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.error.contains(error), qPrintable(run.error));
    }

    void servesOnlyWhatItPublished()
    {
        const QTemporaryDir &root = *m_folder;
        // The key has to be registered before publish, which verifies the package against the keys
        // known at that moment.
        QCOMPARE(tool(root.path(), {"key", "add", "org.velmora", "org.velmora.test", keyHex("thirdparty")}).code, 0);
        QCOMPARE(tool(root.path(), {"publish", VL_TEST_CATALOG "/background.vlplugin", "--as", "org.velmora"}).code, 0);

        // A failing check returns from the function early; the destructor of server then kills the
        // process.
        QProcess server;
        server.start(kTool, {QStringLiteral("--root"), root.path(), QStringLiteral("serve"), QStringLiteral("--port"), "0"});
        QVERIFY(server.waitForStarted());
        const QString port = servingPort(server);
        QVERIFY2(!port.isEmpty(), "the server named no port");
        QNetworkAccessManager network;
        // Waits up to 10 seconds while the event loop runs. The reply is already marked for
        // deletion and may be gone after the next wait, so callers read from it before they call
        // get() again.
        const auto get = [&](const QString &path) {
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:") + port + path)));
            const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
            Q_UNUSED(finished); // an unfinished reply fails the checks that follow
            reply->deleteLater();
            return reply;
        };
        QTRY_VERIFY_WITH_TIMEOUT(get(QStringLiteral("/health"))->error() == QNetworkReply::NoError, 10000);
        const QJsonObject catalog = QJsonDocument::fromJson(get(QStringLiteral("/catalog"))->readAll()).object();
        QCOMPARE(catalog.value("catalog").toObject().value("plugins").toArray().size(), 1);
        // The name is put together by publish() from the id and version in the package.
        QNetworkReply *package = get(QStringLiteral("/files/org.velmora.examples.background-1.0.0.vlplugin"));
        QCOMPARE(package->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // "%2F" decodes to a slash on the server, which makes the path files/../registry.json.
        // That file exists in this root, so 404 shows a refusal and not a missing file.
        QCOMPARE(get(QStringLiteral("/files/..%2Fregistry.json"))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 404);
        // The key file is there as well, copied by init().
        QCOMPARE(get(QStringLiteral("/files/%2E%2E/keys/registry.pem"))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 404);

        QNetworkRequest rating(QUrl(QStringLiteral("http://127.0.0.1:") + port
                                    + QStringLiteral("/plugins/org.velmora.examples.background/rating")));
        // 4 stars are in range, so the 400 comes from the installation id alone.
        QNetworkReply *refused = network.post(rating, R"({"installId":"not-an-id","stars":4})");
        QTRY_VERIFY_WITH_TIMEOUT(refused->isFinished(), 10000);
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        QNetworkReply *accepted =
            network.post(rating, R"({"installId":"0123456789abcdef0123456789abcdef","stars":5})");
        QTRY_VERIFY_WITH_TIMEOUT(accepted->isFinished(), 10000);
        const QJsonObject answer = QJsonDocument::fromJson(accepted->readAll()).object();
        // One rating of 5 stars gives 5 * 10 / 1 = 50 in tenths.
        QCOMPARE(answer.value("plugin").toObject().value("rating").toObject().value("average10").toInt(), 50);

        server.terminate();
        // The server runs until it is ended from outside, so the case asks just that it stops
        // within 5 seconds and leaves the exit code unchecked.
        QVERIFY(server.waitForFinished(5000));
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Provides a QCoreApplication, whose event loop the network requests need. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RegistryToolTest)
#include "tst_registrytool.moc"
