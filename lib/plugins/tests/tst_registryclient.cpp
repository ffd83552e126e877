// The registry client over HTTPS on 127.0.0.1: the signed catalog and its
// sequence rule, the store list, store installs checked against the catalog,
// and ratings.

#include "plugins/ManagerFiles.h"
#include "plugins/PluginManager.h"
#include "plugins/RegistryClient.h"

#include "LoopbackHttpsServer.h"
#include "TestPackages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::plugins;

namespace {

// The build passes these paths in as defines. kKeys holds signing keys by name, the private half
// as .pem and the public half as .hex; kTls holds the certificate and key of the test servers,
// also by name.
const QString kPlugins = QStringLiteral(VL_TEST_PLUGIN_DIR);
const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kKeys = QStringLiteral(VL_PLUGIN_TEST_KEY_DIR);
const QString kTls = QStringLiteral(VL_REGISTRY_TLS_DIR);
const QString kEcho = QStringLiteral("dev.velmora.echo");
// Used both for the package that is built and for its catalog entry. An install compares the two
// lists as sets, so a capability added here changes both sides together.
const QStringList kEchoCapabilities{"log", "events", "ui", "project.read", "jobs"};

// A file that cannot be opened gives an empty array, the same as an empty file, so a missing key
// shows up later as a failed signature check.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The public half of the key that signCatalog uses by default: hex text on disk, 32 raw bytes
// here, the size of an Ed25519 public key.
QByteArray catalogKey()
{
    return QByteArray::fromHex(readAll(kKeys + "/builtin.hex").trimmed());
}

// Signs a fixed first line followed by the canonical JSON, so the signature does not depend on the
// spacing or member order of the document that is sent. The 64 signature bytes become 86 base64url
// characters once the two padding signs are left off.
QString signCatalog(const QJsonObject &catalog, const QString &pem = kKeys + "/builtin.pem")
{
    const QByteArray signature =
        signEd25519(pem, QByteArrayLiteral("VelmoraPluginCatalog/v1\n") + vl::plugins::canonicalJson(catalog));
    return QString::fromLatin1(signature.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Wraps catalog and signature in the envelope the client fetches. toJson() indents the text, which
// does no harm since the signature covers the canonical form and not these bytes.
QByteArray signedDocument(const QJsonObject &catalog, const QString &pem = kKeys + "/builtin.pem")
{
    return QJsonDocument(QJsonObject{{"catalog", catalog}, {"signature", signCatalog(catalog, pem)}}).toJson();
}

// One catalog entry with a single version, 1.0.0, that has a linux-x64 file. The average is sent
// times ten, so 43 is shown as 4.3. An empty minimumApp asks for no particular app version.
QJsonObject plugin(const QString &id, const QJsonObject &file, const QString &minimumApp = {})
{
    return {{"id", id},
            {"name", "Plug-in " + id},
            {"description", "Does things"},
            {"publisher", "dev.velmora"},
            {"minimumApp", minimumApp},
            {"featured", true},
            {"downloads", 12},
            {"rating", QJsonObject{{"average10", 43}, {"count", 7}}},
            {"versions", QJsonArray{QJsonObject{{"version", "1.0.0"},
                                                {"capabilities", QJsonArray::fromStringList(kEchoCapabilities)},
                                                {"files", QJsonObject{{"linux-x64", file}}}}}}};
}

// Size and digest are taken from the given bytes, so a test that serves other bytes under this
// entry gets a mismatch. The path is relative to the registry's base URL, and toHex() writes the
// lower-case digest the client insists on.
QJsonObject fileFor(const QByteArray &bytes, const QString &path = "files/echo-1.0.0.vlplugin")
{
    return {{"path", path},
            {"bytes", double(bytes.size())},
            {"sha256", QString::fromLatin1(sha256(bytes).toHex())}};
}

// The public key is the partner of thirdparty.pem, which signs the fixture's package; with another
// key here the package would not verify. The id must equal the publisher of a plug-in entry for
// the store to show the name in its place.
QJsonObject publisher(bool revoked = false, const QString &id = "dev.velmora", const QString &keyId = "dev.velmora.test")
{
    return {{"id", id},
            {"name", "Velmora developers"},
            {"keys", QJsonArray{QJsonObject{{"keyId", keyId},
                                            {"publicKey", QString::fromLatin1(readAll(kKeys + "/thirdparty.hex").trimmed())},
                                            {"revoked", revoked}}}}};
}

// An id that is not listed gives an empty map, whose values read as an empty string, 0 or false. A
// check that expects one of those does not prove that the entry exists.
QVariantMap entryOf(const RegistryClient &client, const QString &id)
{
    for (const QVariant &item : client.plugins()) {
        if (item.toMap().value("id").toString() == id)
            return item.toMap();
    }
    return {};
}

// A registry server, a data directory, a manager and a client that trusts
// the server's certificate. The catalog is signed with the key the client
// is told to use (the build's catalog key unless another is named).
struct StoreFixture {
    // The order matters: the server must be listening before its URL can go into the environment,
    // and both variables must be set before the client is built, since a client keeps the registry
    // it was built with.
    explicit StoreFixture(bool trustServer = true, const QString &serverName = "registry",
                          const QString &catalogKeyName = "builtin")
        : server(kTls + u'/' + serverName + ".pem", kTls + u'/' + serverName + ".key"),
          catalogPem(kKeys + u'/' + catalogKeyName + ".pem")
    {
        // The two slashes at the end are there on purpose: the tests expect requests at
        // /api/velmora/plugins/catalog, so the client has to trim them before it adds a path.
        qputenv("VL_PLUGIN_REGISTRY_URL", server.url("/api/velmora/plugins//").toUtf8());
        qputenv("VL_PLUGIN_REGISTRY_KEY", readAll(kKeys + u'/' + catalogKeyName + ".hex").trimmed());
        // Manager and client share one data directory, so keys the client takes from a catalog
        // reach the trust store this manager checks packages with.
        manager = std::make_unique<PluginManager>(kWorker, false, false, nullptr, dir.path());
        client = std::make_unique<RegistryClient>(manager.get(), dir.path(), "0.10.13", nullptr);
        // Only registry.pem is ever made known to the client. Without it, or with a server that
        // shows another certificate, the TLS handshake fails and no catalog arrives.
        if (trustServer)
            client->setCaCertificates(QSslCertificate::fromPath(kTls + "/registry.pem"));
        package.library = kPlugins + "/plugin-echo.so";
        package.pem = kKeys + "/thirdparty.pem";
        package.capabilities = kEchoCapabilities;
        // Built once, so the size and digest in the catalog and the body served later come from
        // the same bytes.
        packageBytes = buildTestPackage(package);
    }
    // Waits for the plug-in processes to end before the members go, as they work in the temporary
    // directory that is removed with the fixture.
    ~StoreFixture()
    {
        // The client was given a plain pointer to the manager, so it has to go first.
        client.reset();
        // A true result means there is nothing left to wait for. Otherwise the spy runs the event
        // loop until the manager reports its end, for at most 8 seconds.
        if (!manager->requestShutdown()) {
            QSignalSpy done(manager.get(), &PluginManager::shutdownFinished);
            done.wait(8000);
        }
    }

    // Signs with the key the client was told to use. A later call replaces the answer, which is
    // how a test publishes its next catalog.
    void serveCatalog(const QJsonObject &catalog)
    {
        server.answer("/api/velmora/plugins/catalog", {200, signedDocument(catalog, catalogPem)});
    }
    // True says only that loading ended within 10 seconds, not that it went well; callers check
    // state() afterwards. qWaitFor tests its condition before it waits, so this relies on
    // refresh() setting "loading" before it returns.
    bool refresh()
    {
        client->refresh();
        return QTest::qWaitFor([&] { return client->state() != "loading"; }, 10000);
    }
    // A test that serves a second catalog must not go below the sequence it used before, or the
    // client refuses it: after 9, another 9 is taken and 7 is not.
    QJsonObject echoCatalog(qint64 sequence = 1) const
    {
        return {{"schema", 1},
                {"sequence", sequence},
                {"publishers", QJsonArray{publisher()}},
                {"plugins", QJsonArray{plugin(kEcho, fileFor(packageBytes))}}};
    }

    // Declared first so that it is destroyed last, after the manager and client that keep files in
    // it.
    QTemporaryDir dir;
    LoopbackHttpsServer server;
    QString catalogPem;
    std::unique_ptr<PluginManager> manager;
    std::unique_ptr<RegistryClient> client;
    // A pattern for further packages: tests copy it and change the copy, so that it stays in step
    // with packageBytes.
    TestPackage package;
    QByteArray packageBytes;
};

} // namespace

// The first two tests call static functions and need no server. The others build a StoreFixture of
// their own, with a new port, directory and environment, so no catalog, key or installed plug-in
// carries over from one row to the next.
class TestRegistryClient : public QObject
{
    Q_OBJECT

private slots:
    void verifyCatalog_data();
    void verifyCatalog();
    void compareVersions_data();
    void compareVersions();
    void untrustedCertificateIsOffline();
    void catalogListAndSequence();
    void oversizedCatalog();
    void catalogCutShort_data();
    void catalogCutShort();
    void storeEntries();
    void managerChangeTellsTheStoreOnlyAChangedList_data();
    void managerChangeTellsTheStoreOnlyAChangedList();
    void shippedPackagesWithoutCatalog_data();
    void shippedPackagesWithoutCatalog();
    void installRefusesBadFiles_data();
    void installRefusesBadFiles();
    void downloadNotMatchingCatalog_data();
    void downloadNotMatchingCatalog();
    void installFromStore();
    void capabilitiesAgainstCatalog_data();
    void capabilitiesAgainstCatalog();
    void revokedKeyStopsInstalledPlugin();
    void overriddenCatalogKeyTrustsForThisRunOnly();
    void builtInPublisherRefusedFromStore();
    void ratings();
};

// Every row starts from one correctly signed catalog and changes a single thing. A document of the
// wrong shape gives the format error; a well-formed one that does not verify gives the key error.
void TestRegistryClient::verifyCatalog_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("error");
    const QJsonObject catalog{{"schema", 1}, {"sequence", 3}, {"plugins", QJsonArray{}}};
    const QString signature = signCatalog(catalog);
    const QString formatError = "The plugin catalog is not in a known format";
    const QString keyError = "The plugin catalog's signature does not match the registry key";
    QTest::newRow("signed") << QJsonObject{{"catalog", catalog}, {"signature", signature}} << catalogKey() << "";
    // Padding is optional: 86 characters and the same with "==", 88 in all, are the same 64 bytes.
    QTest::newRow("padded signature")
        << QJsonObject{{"catalog", catalog}, {"signature", signature + "=="}} << catalogKey() << "";
    // The two alphabets differ only in '-' and '_'. A signature that happens to contain neither
    // reads the same in both and would be accepted, so the row is added only when the replacement
    // changed something.
    QString standard = signature;
    standard.replace('-', '+').replace('_', '/');
    if (standard != signature)
        QTest::newRow("standard alphabet")
            << QJsonObject{{"catalog", catalog}, {"signature", standard}} << catalogKey() << formatError;
    // 84 characters decode to 63 bytes, one short of an Ed25519 signature, so it is refused for
    // its form before any key is tried.
    QTest::newRow("short signature") << QJsonObject{{"catalog", catalog}, {"signature", signature.left(84)}}
                                     << catalogKey() << formatError;
    QTest::newRow("no catalog") << QJsonObject{{"signature", signature}} << catalogKey() << formatError;
    // Signed anew after the change, so the schema number alone is what gets it refused.
    QJsonObject schema2 = catalog;
    schema2.insert("schema", 2);
    QTest::newRow("schema 2") << QJsonObject{{"catalog", schema2}, {"signature", signCatalog(schema2)}}
                              << catalogKey() << formatError;
    // The signature still covers sequence 3 while the document says 4; its form is right, so the
    // failure is one of the key check.
    QJsonObject changed = catalog;
    changed.insert("sequence", 4);
    QTest::newRow("changed value") << QJsonObject{{"catalog", changed}, {"signature", signature}} << catalogKey()
                                   << keyError;
    QTest::newRow("other signer")
        << QJsonObject{{"catalog", catalog}, {"signature", signCatalog(catalog, kKeys + "/thirdparty.pem")}}
        << catalogKey() << keyError;
    // 31 of the 32 key bytes. A key of the wrong length counts as one that does not match, not as
    // a fault in the document.
    QTest::newRow("short key") << QJsonObject{{"catalog", catalog}, {"signature", signature}} << catalogKey().left(31)
                               << keyError;
}

void TestRegistryClient::verifyCatalog()
{
    QFETCH(QJsonObject, document);
    QFETCH(QByteArray, key);
    QFETCH(QString, error);
    QString failure;
    // An empty expected error stands for success, so one column gives both the result and the
    // text. On success the failure text has to stay empty.
    QCOMPARE(RegistryClient::verifyCatalog(document, key, &failure), error.isEmpty());
    QCOMPARE(failure, error);
}

void TestRegistryClient::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    // Parts are compared as numbers: 2 is less than 10, though as text "1.10" would come before
    // "1.2".
    QTest::newRow("1.2 < 1.10") << "1.2" << "1.10" << -1;
    // A part that is left out counts as 0.
    QTest::newRow("1.2 = 1.2.0") << "1.2" << "1.2.0" << 0;
    QTest::newRow("fourth part ignored") << "1.2.3.9" << "1.2.3" << 0;
    QTest::newRow("not a number counts 0") << "1.x.1" << "1.0.1" << 0;
    // The pair that storeEntries depends on: the fixture's client is version 0.10.13 and a plug-in
    // there asks for 0.11.
    QTest::newRow("0.10.13 < 0.11") << "0.10.13" << "0.11" << -1;
    QTest::newRow("2 > 1.9.9") << "2" << "1.9.9" << 1;
}

void TestRegistryClient::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(RegistryClient::compareVersions(a, b), result);
}

// The catalog served is valid and correctly signed, so the certificate is the only thing that can
// keep it from being listed.
void TestRegistryClient::untrustedCertificateIsOffline()
{
    StoreFixture fixture(true, "stranger");
    fixture.serveCatalog(fixture.echoCatalog());
    QVERIFY(fixture.refresh());
    QCOMPARE(fixture.client->state(), QStringLiteral("offline"));
    QCOMPARE(fixture.client->error(), QStringLiteral("The plugin registry could not be reached"));
    // This error makes up the whole offline text, with a full stop added. A more particular one,
    // such as in oversizedCatalog, is put after a sentence saying that the registry is offline.
    QCOMPARE(fixture.client->offlineText(), QStringLiteral("The plugin registry could not be reached."));
    QVERIFY(fixture.client->plugins().isEmpty());
}

// Follows one client through four catalogs: accepted, older, same sequence and malformed. The
// later steps rely on the sequence and list the earlier ones left behind.
void TestRegistryClient::catalogListAndSequence()
{
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    fixture.serveCatalog(fixture.echoCatalog(9));
    QSignalSpy changed(&client, &RegistryClient::changed);
    client.refresh();
    // A refresh during a refresh does nothing: there is one change signal here and, below, one
    // request at the server.
    client.refresh();
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QStringLiteral("ready"), 10000);
    QCOMPARE(fixture.server.requests().size(), 1);
    const auto request = fixture.server.requests().first();
    QCOMPARE(request.path, QByteArray("/api/velmora/plugins/catalog"));
    QCOMPARE(request.header("user-agent"), QByteArray("Velmora/0.10.13"));
    // The accepted sequence is written to disk, so the rule against older catalogs can outlast
    // this client.
    QCOMPARE(RegistryClient::readRegistryJson(fixture.dir.filePath("plugin-registry.json")).value("sequence"),
             QJsonValue(9));
    QCOMPARE(client.plugins().size(), 1);

    // An older catalog is refused and the accepted one stays listed.
    QJsonObject older = fixture.echoCatalog(7);
    // The plug-in list is emptied so that taking this catalog by mistake would show as 0 entries
    // instead of 1.
    older.insert("plugins", QJsonArray{});
    fixture.serveCatalog(older);
    QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), QStringLiteral("error"));
    QCOMPARE(client.error(), QStringLiteral("The plugin catalog is older than one Velmora has already seen"));
    QCOMPARE(client.plugins().size(), 1);

    // The same sequence again is accepted.
    QJsonObject same = fixture.echoCatalog(9);
    // Emptied again, this time to show that the new content is used: the rule refuses a lower
    // sequence, not an equal one.
    same.insert("plugins", QJsonArray{});
    fixture.serveCatalog(same);
    QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), QStringLiteral("ready"));
    QVERIFY(client.plugins().isEmpty());

    // A forged catalog is an error, not an offline registry.
    fixture.server.answer("/api/velmora/plugins/catalog", {200, "{\"catalog\":{\"schema\":1},\"signature\":\"x\"}"});
    // "error" stands for a catalog that arrived and was refused, "offline" for one that could not
    // be fetched in full.
    QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), QStringLiteral("error"));
    QCOMPARE(client.error(), QStringLiteral("The plugin catalog is not in a known format"));
}

void TestRegistryClient::oversizedCatalog()
{
    StoreFixture fixture;
    // One byte over the cap. The limit applies to the download, before anything is parsed, so the
    // state is "offline" and not "error".
    fixture.server.answer("/api/velmora/plugins/catalog", {200, QByteArray(RegistryClient::kMaxCatalogBytes + 1, ' ')});
    QVERIFY(fixture.refresh());
    QCOMPARE(fixture.client->state(), QStringLiteral("offline"));
    QCOMPARE(fixture.client->error(), QStringLiteral("The plugin catalog is too large"));
    QCOMPARE(fixture.client->offlineText(), QStringLiteral("The plugin registry is offline. The plugin catalog is too large."));

    // Exactly at the cap the body is read (and here fails as a format).
    QByteArray body = signedDocument(fixture.echoCatalog());
    // Filled up with spaces to exactly kMaxCatalogBytes. JSON allows white space after the
    // document, so it still parses, verifies and ends as "ready".
    body.append(QByteArray(RegistryClient::kMaxCatalogBytes - body.size(), ' '));
    fixture.server.answer("/api/velmora/plugins/catalog", {200, body});
    QVERIFY(fixture.refresh());
    QCOMPARE(fixture.client->state(), QStringLiteral("ready"));
    QVERIFY(fixture.client->offlineText().isEmpty());
}

// A catalog counts only where its end is told (its length, or the last
// chunk); one that only the closing connection ends, or that stops short of
// its length, leaves the registry offline.
void TestRegistryClient::catalogCutShort_data()
{
    using Framing = LoopbackHttpsServer::Answer::Framing;
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("error");
    QTest::newRow("whole, with its length") << int(Framing::Length) << false << QString();
    QTest::newRow("whole, chunked") << int(Framing::Chunked) << false << QString();
    // Every byte arrives in this row and it is refused all the same, because an end marked only by
    // closing looks just like a broken connection.
    QTest::newRow("ended by the connection closing")
        << int(Framing::Close) << false
        << QStringLiteral("The plugin catalog download is incomplete: the server did not send its length");
    // The %1 is filled in by the test, as the full size is known only once the document has been
    // signed.
    QTest::newRow("shorter than its length")
        << int(Framing::Length) << true << QStringLiteral("The plugin catalog download is incomplete: 100 of %1 bytes arrived");
    QTest::newRow("chunked without its end")
        << int(Framing::Chunked) << true
        << QStringLiteral("The plugin catalog download is incomplete: the server did not send its last chunk");
}

// Serves the same valid catalog in every row and changes only how its end is marked, so a refusal
// can come from nothing but the transfer.
void TestRegistryClient::catalogCutShort()
{
    using Framing = LoopbackHttpsServer::Answer::Framing;
    QFETCH(int, framing);
    QFETCH(bool, cut);
    QFETCH(QString, error);
    StoreFixture fixture;
    LoopbackHttpsServer::Answer answer{200, signedDocument(fixture.echoCatalog(), fixture.catalogPem)};
    answer.framing = Framing(framing);
    // The value -1 sends the whole body; 100 stops after that many bytes, the number the error
    // text repeats.
    answer.cutAt = cut ? 100 : -1;
    fixture.server.answer("/api/velmora/plugins/catalog", answer);
    QVERIFY(fixture.refresh());
    QCOMPARE(fixture.client->state(), error.isEmpty() ? QStringLiteral("ready") : QStringLiteral("offline"));
    QCOMPARE(fixture.client->error(), error.contains(u'%') ? error.arg(answer.body.size()) : error);
    // The client asks for an uncompressed body, so the bytes it counts are the same ones the
    // announced length counts.
    QCOMPARE(fixture.server.requests().last().header("accept-encoding"), QByteArray("identity"));
}

// Lists the store twice, first from the package folder alone and then with a catalog on top, to
// show which source wins for a plug-in that is in both.
void TestRegistryClient::storeEntries()
{
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    const QString folder = fixture.dir.filePath("bundled");
    QDir().mkpath(folder);
    fixture.manager->setBundledPluginsDir(folder);
    TestPackage other = fixture.package;
    other.id = "dev.velmora.other";
    QVERIFY(writeTestFile(folder + "/other.vlplugin", buildTestPackage(other)));
    QVERIFY(writeTestFile(folder + "/echo.vlplugin", fixture.packageBytes));
    // Shipped packages are checked against the manager's trust store, which a new data directory
    // does not have yet.
    QVERIFY(QFile::copy(kPlugins + "/trust.json", fixture.manager->trustStorePath()));

    // Before any catalog: the package folder only.
    QSignalSpy spy(fixture.manager.get(), &PluginManager::changed);
    // The packages were written after the manager was told the folder, so the signal is sent by
    // hand to make the client list them.
    emit fixture.manager->changed();
    QCOMPARE(client.plugins().size(), 2);
    QCOMPARE(entryOf(client, kEcho).value("action").toString(), QStringLiteral("installBundled"));
    QVERIFY(client.featured().isEmpty());

    QJsonObject catalog = fixture.echoCatalog();
    QJsonArray plugins = catalog.value("plugins").toArray();
    // The versions are replaced by one with a Windows file only. The catalog entry then drops out
    // on Linux and the folder's package with the same id is listed instead.
    QJsonObject noLinux = plugin("dev.velmora.other", {});
    noLinux.insert("versions", QJsonArray{QJsonObject{{"version", "1.0.0"}, {"files", QJsonObject{{"windows-x64", fileFor("x")}}}}});
    QJsonObject needsApp = plugin("dev.velmora.future", fileFor("x"), "0.11");
    // No publisher in the catalog has this id, so the store falls back to showing the id itself,
    // as checked below.
    needsApp.insert("publisher", "dev.unknown");
    plugins << noLinux << needsApp;
    catalog.insert("plugins", plugins);
    fixture.serveCatalog(catalog);
    QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), QStringLiteral("ready"));

    QStringList ids;
    for (const QVariant &item : client.plugins())
        ids << item.toMap().value("id").toString();
    // Catalog plug-ins with a linux-x64 file first, then the folder's
    // packages the catalog does not list.
    QCOMPARE(ids, (QStringList{kEcho, "dev.velmora.future", "dev.velmora.other"}));
    const QVariantMap echo = entryOf(client, kEcho);
    // The size pins the exact set of fields the views receive. A field added to the entries has to
    // be counted here and in the 15 of the shipped package below.
    QCOMPARE(echo.size(), 16);
    // Echo is in the folder too and was "installBundled" before; once the catalog lists it, the
    // catalog's download takes its place.
    QCOMPARE(echo.value("action").toString(), QStringLiteral("install"));
    QCOMPARE(echo.value("publisher").toString(), QStringLiteral("Velmora developers"));
    QCOMPARE(echo.value("rating").toDouble(), 4.3);
    QCOMPARE(echo.value("ratings").toInt(), 7);
    QCOMPARE(echo.value("bytes").toLongLong(), qint64(fixture.packageBytes.size()));
    const QVariantMap future = entryOf(client, "dev.velmora.future");
    QCOMPARE(future.value("action").toString(), QStringLiteral("needsApp"));
    QCOMPARE(future.value("publisher").toString(), QStringLiteral("dev.unknown"));
    QCOMPARE(entryOf(client, "dev.velmora.other").size(), 15);
    QCOMPARE(entryOf(client, "dev.velmora.other").value("bundled").toBool(), true);
    // All three catalog entries are marked featured, yet the featured list holds just one.
    QCOMPARE(client.featured().size(), 1);
    QCOMPARE(client.updates(), 0);
}

// The manager tells of every change of its plug-ins (one starting,
// stopping, logging); the store's views are told only of one that changes
// the store's list, as a package added to or taken from the shipped folder.
void TestRegistryClient::managerChangeTellsTheStoreOnlyAChangedList_data()
{
    // The folder starts with two packages, and "listed" is the number expected after the change.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("listed");
    QTest::newRow("nothing of the list") << "none" << 2;
    QTest::newRow("a package added") << "added" << 3;
    QTest::newRow("a package taken away") << "removed" << 1;
}

// Changes the folder behind the client's back and then sends the manager's signal by hand, so what
// is counted is the client's answer to that one signal.
void TestRegistryClient::managerChangeTellsTheStoreOnlyAChangedList()
{
    QFETCH(QString, change);
    QFETCH(int, listed);
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    const QString folder = fixture.dir.filePath("bundled");
    QDir().mkpath(folder);
    QVERIFY(QFile::copy(kPlugins + "/trust.json", fixture.manager->trustStorePath()));
    // Works on a copy, so the fixture's own package keeps its id.
    const auto packageOf = [&fixture](const QString &id) {
        TestPackage package = fixture.package;
        package.id = id;
        return buildTestPackage(package);
    };
    QVERIFY(writeTestFile(folder + "/echo.vlplugin", fixture.packageBytes));
    QVERIFY(writeTestFile(folder + "/other.vlplugin", packageOf("dev.velmora.other")));
    // Told only now, when both files are in place, so the first listing already holds two.
    fixture.manager->setBundledPluginsDir(folder);
    QCOMPARE(client.plugins().size(), 2);

    if (change == "added")
        QVERIFY(writeTestFile(folder + "/third.vlplugin", packageOf("dev.velmora.third")));
    else if (change == "removed")
        QVERIFY(QFile::remove(folder + "/other.vlplugin"));
    // Made after the setup and the file change, so signals from the first listing are not counted.
    QSignalSpy changed(&client, &RegistryClient::changed);
    emit fixture.manager->changed();
    QCOMPARE(client.plugins().size(), listed);
    QCOMPARE(changed.count(), change == "none" ? 0 : 1);
    // Told again with nothing new, the views hear nothing more.
    emit fixture.manager->changed();
    // The client compares the new list with the one it last announced, so the count stays at 0 or
    // 1 however often the manager speaks.
    QCOMPARE(changed.count(), change == "none" ? 0 : 1);
}

// The shipped packages are listed from the moment the manager is told their
// folder, whatever became of the catalog: never fetched, no registry in this
// build, or a registry that could not be reached. A package that fails its
// check is not offered.
void TestRegistryClient::shippedPackagesWithoutCatalog_data()
{
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("state");
    QTest::newRow("not asked yet") << "" << "idle";
    // The .invalid domain is reserved and never resolves, so this row cannot reach a real server.
    QTest::newRow("none in this build") << "https://plugins.velmora.invalid/api" << "offline";
    // Not a URL but a word for the test, which then leaves the server's certificate unknown to the
    // client.
    QTest::newRow("unreachable") << "untrusted" << "offline";
}

void TestRegistryClient::shippedPackagesWithoutCatalog()
{
    QFETCH(QString, registry);
    QFETCH(QString, state);
    StoreFixture fixture(registry != "untrusted");
    // The registry is fixed when a client is built, so the changed variable needs a new client.
    // Until the assignment is done both clients exist on the same manager.
    if (registry.startsWith("https://")) {
        qputenv("VL_PLUGIN_REGISTRY_URL", registry.toUtf8());
        fixture.client = std::make_unique<RegistryClient>(fixture.manager.get(), fixture.dir.path(), "0.10.13", nullptr);
    }
    RegistryClient &client = *fixture.client;
    const QString folder = fixture.dir.filePath("bundled");
    QDir().mkpath(folder);
    QVERIFY(writeTestFile(folder + "/echo.vlplugin", fixture.packageBytes));
    QVERIFY(writeTestFile(folder + "/damaged.vlplugin", "not a package"));
    QVERIFY(QFile::copy(kPlugins + "/trust.json", fixture.manager->trustStorePath()));
    // Files in the folder count for nothing until the manager is told about it.
    QVERIFY(client.plugins().isEmpty());

    QSignalSpy changed(&client, &RegistryClient::changed);
    fixture.manager->setBundledPluginsDir(folder);
    // At least one, since the exact number of signals is not part of the promise.
    QVERIFY(changed.count() >= 1);
    // The "idle" row must not refresh, as any refresh would move the state on.
    if (!state.isEmpty() && state != "idle")
        QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), state);
    // Two files lie in the folder; the damaged one is left out without keeping the good one from
    // being listed.
    QCOMPARE(client.plugins().size(), 1);
    const QVariantMap echo = entryOf(client, kEcho);
    QCOMPARE(echo.value("action").toString(), QStringLiteral("installBundled"));
    QCOMPARE(echo.value("bundled").toBool(), true);
    // The mark comes from the catalog, so a shipped package on its own never has it.
    QCOMPARE(echo.value("featured").toBool(), false);
    QVERIFY(client.featured().isEmpty());
}

// Each row spoils the path or the size and leaves the rest of the entry in order.
void TestRegistryClient::installRefusesBadFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("bytes");
    QTest::newRow("dot-dot") << "files/../secret" << 10.0;
    QTest::newRow("other letter case") << "Files/echo.vlplugin" << 10.0;
    QTest::newRow("zero bytes") << "files/echo.vlplugin" << 0.0;
    // The cap is 128 MiB, 134217728 bytes; this is one more, and a double holds it exactly.
    QTest::newRow("over the cap") << "files/echo.vlplugin" << 134217729.0;
    QTest::newRow("empty path") << "" << 10.0;
}

// A spoiled file entry counts as no file at all, so the user reads the same text as for a plug-in
// without a Linux build.
void TestRegistryClient::installRefusesBadFiles()
{
    QFETCH(QString, path);
    QFETCH(double, bytes);
    StoreFixture fixture;
    QJsonObject file = fileFor(fixture.packageBytes, path);
    file.insert("bytes", bytes);
    QJsonObject catalog = fixture.echoCatalog();
    catalog.insert("plugins", QJsonArray{plugin(kEcho, file)});
    fixture.serveCatalog(catalog);
    QVERIFY(fixture.refresh());
    fixture.client->install(kEcho);
    // Read straight after install(), with no waiting: the refusal comes from the catalog data
    // alone, before a request is made.
    QCOMPARE(fixture.client->error(), QStringLiteral("This plugin has no download for linux-x64"));
    QCOMPARE(fixture.client->busy(), QString());
    // Gives a request sent by mistake time to reach the server before the requests are counted.
    QTest::qWait(50);
    QCOMPARE(fixture.server.requests().size(), 1); // the catalog only
}

// "served" is appended to the right package bytes, so an empty value serves exactly what the
// catalog describes.
void TestRegistryClient::downloadNotMatchingCatalog_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<bool>("upperCaseDigest");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("lengthSent");
    const QString mismatch = "The download does not match the catalog; nothing was installed";
    QTest::newRow("one byte more") << QByteArray("X") << false << mismatch << true;
    // The bytes are right here; the digest is compared as lower-case text, so capitals alone are
    // enough for a refusal.
    QTest::newRow("upper-case digest") << QByteArray() << true << mismatch << true;
    QTest::newRow("ended by the connection closing")
        << QByteArray() << false
        << QStringLiteral("Download is incomplete: the server did not send its length; nothing was installed") << false;
}

// Whatever is wrong with the download, it must leave no trace: no busy mark, no trusted key, no
// plug-in.
void TestRegistryClient::downloadNotMatchingCatalog()
{
    QFETCH(QByteArray, served);
    QFETCH(bool, upperCaseDigest);
    QFETCH(QString, error);
    QFETCH(bool, lengthSent);
    StoreFixture fixture;
    QJsonObject file = fileFor(fixture.packageBytes);
    if (upperCaseDigest)
        file.insert("sha256", file.value("sha256").toString().toUpper());
    QJsonObject catalog = fixture.echoCatalog();
    catalog.insert("plugins", QJsonArray{plugin(kEcho, file)});
    fixture.serveCatalog(catalog);
    LoopbackHttpsServer::Answer package{200, fixture.packageBytes + served};
    if (!lengthSent)
        package.framing = LoopbackHttpsServer::Answer::Framing::Close;
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", package);
    QVERIFY(fixture.refresh());
    fixture.client->install(kEcho);
    // The mark is set before install() returns, so a second call can be refused at once.
    QCOMPARE(fixture.client->busy(), kEcho);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.client->error(), error, 10000);
    QCOMPARE(fixture.client->busy(), QString());
    // The publisher's key is stored only after the download has matched the catalog, so no trust
    // store file exists yet.
    QVERIFY(!QFile::exists(fixture.manager->trustStorePath()));
    QVERIFY(fixture.manager->plugins().isEmpty());
}

// The whole path of a good install: catalog, download, check, publisher key into the trust store,
// then the manager starts the plug-in.
void TestRegistryClient::installFromStore()
{
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    fixture.serveCatalog(fixture.echoCatalog());
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", {200, fixture.packageBytes});
    QVERIFY(fixture.refresh());
    QSignalSpy installed(&client, &RegistryClient::installed);
    client.install(kEcho);
    client.install(kEcho); // ignored while busy
    QVERIFY(installed.wait(10000));
    QCOMPARE(installed.first().first().toString(), kEcho);
    QCOMPARE(client.busy(), QString());
    QCOMPARE(client.error(), QString());
    // One request for the catalog and one for the package; the second install() sent none.
    QCOMPARE(fixture.server.requests().size(), 2);
    // The catalog's key was added to the trust store, and the plug-in runs.
    const QJsonArray keys = readJsonObject(fixture.manager->trustStorePath()).value("keys").toArray();
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.at(0).toObject().value("keyId").toString(), QStringLiteral("dev.velmora.test"));
    // Polled, because the list may catch up only after the installed signal.
    QTRY_COMPARE_WITH_TIMEOUT(entryOf(client, kEcho).value("action").toString(), QStringLiteral("installed"), 10000);
    QCOMPARE(entryOf(client, kEcho).value("installedVersion").toString(), QStringLiteral("1.0.0"));

    // Installing again downloads again and the manager refuses; a key
    // already trusted does not stop it.
    client.install(kEcho);
    QTRY_COMPARE_WITH_TIMEOUT(client.error(), QStringLiteral("Update requires same publisher and newer version"),
                              10000);
}

void TestRegistryClient::capabilitiesAgainstCatalog_data()
{
    // The package asks for the echo capabilities; the catalog entry, which
    // the review showed, lists these.
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("installs");
    QTest::newRow("same, other order") << QStringList{"jobs", "ui", "log", "project.read", "events"} << true;
    QTest::newRow("package asks for one more") << QStringList{"log", "events", "ui", "project.read"} << false;
    // More in the catalog than in the package is refused as well: the two have to name the same
    // set, whichever side is larger.
    QTest::newRow("package asks for one less")
        << QStringList{"log", "events", "ui", "project.read", "jobs", "tune.apply"} << false;
    // Five words on both sides, so comparing the number alone would let this one through.
    QTest::newRow("same count, other word") << QStringList{"log", "events", "ui", "project.read", "tune.burn"} << false;
}

// The package stays the same in every row; only the capabilities in its catalog entry change.
void TestRegistryClient::capabilitiesAgainstCatalog()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, installs);
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    QJsonObject entry = plugin(kEcho, fileFor(fixture.packageBytes));
    // Qt's JSON values are copies, so each level is taken out, changed and put back. Without the
    // replace and the two inserts the catalog would keep the old list.
    QJsonArray versions = entry.value("versions").toArray();
    QJsonObject version = versions.at(0).toObject();
    version.insert("capabilities", QJsonArray::fromStringList(listed));
    versions.replace(0, version);
    entry.insert("versions", versions);
    QJsonObject catalog = fixture.echoCatalog();
    catalog.insert("plugins", QJsonArray{entry});
    fixture.serveCatalog(catalog);
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", {200, fixture.packageBytes});
    QVERIFY(fixture.refresh());
    QCOMPARE(entryOf(client, kEcho).value("capabilities").toStringList(), listed);
    QSignalSpy installed(&client, &RegistryClient::installed);
    client.install(kEcho);
    // Success and refusal both clear the busy mark. As install() sets it before returning, this
    // wait cannot pass too early.
    QTRY_COMPARE_WITH_TIMEOUT(client.busy(), QString(), 10000);
    if (installs) {
        QCOMPARE(client.error(), QString());
        QCOMPARE(installed.size(), 1);
        return;
    }
    QCOMPARE(client.error(), QStringLiteral("Plugin capabilities differ from the catalog"));
    QCOMPARE(installed.size(), 0);
    // Leaves time for an install that wrongly went on to show itself in the manager or on disk.
    QTest::qWait(100);
    QVERIFY(fixture.manager->plugins().isEmpty());
    QVERIFY(!QDir(fixture.manager->versionDirectory(kEcho, "1.0.0")).exists());
}

// A revocation has to reach a plug-in that is already running, not just later installs.
void TestRegistryClient::revokedKeyStopsInstalledPlugin()
{
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    PluginManager &manager = *fixture.manager;
    fixture.serveCatalog(fixture.echoCatalog(1));
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", {200, fixture.packageBytes});
    QVERIFY(fixture.refresh());
    QSignalSpy installed(&client, &RegistryClient::installed);
    client.install(kEcho);
    QVERIFY(installed.wait(10000));
    // Reads the manager's list anew on each call, so the polling checks see the current state. A
    // plug-in that is gone gives an empty map.
    const auto pluginEntry = [&] {
        for (const QVariant &item : manager.plugins()) {
            if (item.toMap().value("id") == kEcho)
                return item.toMap();
        }
        return QVariantMap();
    };
    // Waits until the plug-in runs, so that there is a process for the revocation to stop.
    QTRY_COMPARE_WITH_TIMEOUT(pluginEntry().value("state").toString(), QStringLiteral("Ready"), 10000);

    // The next catalog marks the publisher's key revoked.
    QJsonObject next = fixture.echoCatalog(2);
    // Same key id and key as before, now marked revoked, in a catalog whose sequence has gone from
    // 1 to 2.
    next.insert("publishers", QJsonArray{publisher(true)});
    fixture.serveCatalog(next);
    QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), QStringLiteral("ready"));
    const QJsonArray keys = readJsonObject(manager.trustStorePath()).value("keys").toArray();
    // The key stays in the trust store and is marked there; it is not removed and not added a
    // second time.
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.at(0).toObject().value("revoked"), QJsonValue(true));
    // A pid of 0 means no process, but a missing entry would read as 0 too; the error text checked
    // next shows that the plug-in is still listed.
    QTRY_COMPARE_WITH_TIMEOUT(pluginEntry().value("pid").toLongLong(), 0LL, 8000);
    QCOMPARE(pluginEntry().value("error").toString(), QStringLiteral("Signed with a revoked key"));
    QVERIFY(!manager.restart(kEcho));
    // restart() has already said no; the wait makes sure that no process turns up late either.
    QTest::qWait(100);
    QCOMPARE(pluginEntry().value("pid").toLongLong(), 0LL);
}

void TestRegistryClient::overriddenCatalogKeyTrustsForThisRunOnly()
{
    // The catalog verifies with a key named by VL_PLUGIN_REGISTRY_KEY, not
    // the build's: its publisher keys serve this run only.
    StoreFixture fixture(true, "registry", "thirdparty");
    RegistryClient &client = *fixture.client;
    fixture.serveCatalog(fixture.echoCatalog());
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", {200, fixture.packageBytes});
    QVERIFY(fixture.refresh());
    QCOMPARE(client.state(), QStringLiteral("ready"));
    QSignalSpy installed(&client, &RegistryClient::installed);
    client.install(kEcho);
    QVERIFY(installed.wait(10000));
    QCOMPARE(client.error(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(entryOf(client, kEcho).value("action").toString(), QStringLiteral("installed"), 10000);
    // The plug-in is installed and running, yet nothing was written, unlike in installFromStore,
    // where the same key ends up in the file.
    QVERIFY(!QFile::exists(fixture.manager->trustStorePath()));

    // The next run does not trust it.
    fixture.client.reset();
    // The old manager is destroyed by the assignment below, so its plug-in processes have to be
    // gone first. The client went before it because it points to that manager.
    fixture.manager->stopAll();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.manager->isIdle(), 8000);
    fixture.manager = std::make_unique<PluginManager>(kWorker, false, false, nullptr, fixture.dir.path());
    // The plug-in's files are still in the shared directory. The new manager finds them but has no
    // key to check them with, so it refuses to run them.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->error(),
                              QStringLiteral("Installed plugin dev.velmora.echo rejected: "
                                             "Publisher trust store is missing or oversized"),
                              5000);
}

// Package, entry and publisher list agree with one another and the signatures are right, so the
// reserved publisher name is the only ground for refusal.
void TestRegistryClient::builtInPublisherRefusedFromStore()
{
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    TestPackage claimed = fixture.package;
    claimed.publisher = "com.halvern";
    claimed.keyId = "com.halvern.other";
    // Built anew, as the fixture's bytes carry the usual publisher; the entry's size and digest
    // must come from these.
    const QByteArray bytes = buildTestPackage(claimed);
    QJsonObject catalog = fixture.echoCatalog();
    QJsonObject entry = plugin(kEcho, fileFor(bytes));
    entry.insert("publisher", "com.halvern");
    catalog.insert("publishers", QJsonArray{publisher(false, "com.halvern", "com.halvern.other")});
    catalog.insert("plugins", QJsonArray{entry});
    fixture.serveCatalog(catalog);
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", {200, bytes});
    QVERIFY(fixture.refresh());
    client.install(kEcho);
    QTRY_COMPARE_WITH_TIMEOUT(client.error(),
                              QStringLiteral("The publisher com.halvern is reserved for plug-ins that ship with Velmora."),
                              10000);
    QCOMPARE(client.busy(), QString());
    // The refusal comes before the key is stored, so a catalog cannot bring in a key under a
    // built-in publisher's name.
    QVERIFY(!QFile::exists(fixture.manager->trustStorePath()));
    QTest::qWait(100);
    QVERIFY(fixture.manager->plugins().isEmpty());
}

// Covers ratings that are never sent, one that is accepted, two that fail, and one that fails
// during a download.
void TestRegistryClient::ratings()
{
    StoreFixture fixture;
    RegistryClient &client = *fixture.client;
    QJsonObject catalog = fixture.echoCatalog();
    QJsonArray plugins = catalog.value("plugins").toArray();
    // Only rated, never installed, so a one-byte file is enough for its entry.
    plugins << plugin("dev.velmora.a-b", fileFor("x"));
    catalog.insert("plugins", plugins);
    fixture.serveCatalog(catalog);
    QVERIFY(fixture.refresh());

    // Stars run from 1 to 5 and the plug-in must be in the catalog. These three calls break one
    // rule or the other and end without a request, so the server has seen just the catalog's.
    client.rate(kEcho, 0);
    client.rate(kEcho, 6);
    client.rate("dev.velmora.unknown", 3);
    QTest::qWait(100);
    QCOMPARE(fixture.server.requests().size(), 1);

    fixture.server.answer("/api/velmora/plugins/plugins/dev.velmora.echo/rating",
                          {200, R"({"ok":true,"plugin":{"rating":{"average10":45,"count":8}}})"});
    QSignalSpy changed(&client, &RegistryClient::changed);
    client.rate(kEcho, 5);
    QTRY_COMPARE_WITH_TIMEOUT(entryOf(client, kEcho).value("myRating").toInt(), 5, 10000);
    // The answer's 45 and 8 replace the catalog's 43 and 7 in the listed entry at once, without a
    // new catalog.
    QCOMPARE(entryOf(client, kEcho).value("rating").toDouble(), 4.5);
    QCOMPARE(entryOf(client, kEcho).value("ratings").toInt(), 8);
    const auto request = fixture.server.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    const QString installId =
        RegistryClient::readRegistryJson(fixture.dir.filePath("plugin-registry.json")).value("installId").toString();
    // 16 bytes as lower-case hex. The id is kept in the same file as the catalog sequence, and
    // both ratings below send the same one.
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(installId).hasMatch());
    // Compared byte for byte: compact JSON with the members in alphabetical order, as QJsonObject
    // writes them.
    QCOMPARE(request.body, "{\"installId\":\"" + installId.toLatin1() + "\",\"stars\":5}");

    // A refused rating shows the registry's text, one that is not answered
    // a fixed one; the entry keeps its values.
    fixture.server.answer("/api/velmora/plugins/plugins/dev.velmora.a-b/rating", {403, ""});
    fixture.server.answer("/api/velmora/plugins/plugins/dev.velmora.echo/rating", {200, R"({"ok":false,"error":"Too often"})"});
    client.rate(kEcho, 1);
    QTRY_COMPARE_WITH_TIMEOUT(client.error(), QStringLiteral("Too often"), 10000);
    // The refused rating was 1 star; the entry goes on showing the 5 that the registry accepted.
    QCOMPARE(entryOf(client, kEcho).value("myRating").toInt(), 5);
    client.rate("dev.velmora.a-b", 2);
    QTRY_COMPARE_WITH_TIMEOUT(client.error(), QStringLiteral("The rating could not be sent"), 10000);
    QCOMPARE(fixture.server.requests().last().path, QByteArray("/api/velmora/plugins/plugins/dev.velmora.a-b/rating"));
    QCOMPARE(fixture.server.requests().last().body, "{\"installId\":\"" + installId.toLatin1() + "\",\"stars\":2}");

    // A failed rating while a download runs leaves the download's mark.
    fixture.server.answer("/api/velmora/plugins/files/echo-1.0.0.vlplugin", {200, {}, true});
    client.install(kEcho);
    // The download must still be running when the rating fails, or the last check would show
    // nothing.
    QCOMPARE(client.busy(), kEcho);
    client.rate(kEcho, 4);
    // The error before this was another text, so reading "Too often" shows that the new rating has
    // been answered.
    QTRY_COMPARE_WITH_TIMEOUT(client.error(), QStringLiteral("Too often"), 10000);
    QCOMPARE(client.busy(), kEcho);
}

// Needs no display, but still gives the tests an application object, which the network code and
// the waits need for their events.
QTEST_GUILESS_MAIN(TestRegistryClient)
#include "tst_registryclient.moc"
