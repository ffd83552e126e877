// The plug-in manager with the real worker: development plug-ins, the
// registry of installed plug-ins, installs through staging, updates,
// rollbacks with their settings, removal, the trust store and the package
// folder.

#include "plugins/ManagerFiles.h"
#include "plugins/PackageSignature.h"
#include "plugins/PluginManager.h"

#include "KeptAside.h"
#include "TestPackages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

using namespace vl::plugins;

namespace {

// These paths are compile definitions of the build, so the suite runs against the freshly built
// plug-in libraries, worker program and test keys. The macros must expand to quoted literals,
// because one of them is joined to another literal by plain adjacency.
const QString kPlugins = QStringLiteral(VL_TEST_PLUGIN_DIR);
const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kKeys = QStringLiteral(VL_PLUGIN_TEST_KEY_DIR);
const QString kEcho = QStringLiteral("dev.velmora.echo");
// What the echo library asks for when it starts.
const QStringList kEchoCapabilities{"log", "events", "ui", "project.read", "jobs"};

// Asks the manager for a new list on each call, so the map is a snapshot and a polling check must
// call this again. An unknown id gives an empty map, whose values then read as an empty string,
// false or 0; a pid of 0 alone therefore does not prove that the plug-in is still listed.
QVariantMap pluginOf(const PluginManager &manager, const QString &id)
{
    for (const QVariant &item : manager.plugins()) {
        if (item.toMap().value("id").toString() == id)
            return item.toMap();
    }
    return {};
}

// Logs the plug-in's error whenever the state is Failed, so that a wait for Ready that times out
// also tells the cause. Checks that expect Failed read the state through pluginOf() instead and
// keep the log quiet.
QString stateOf(const PluginManager &manager, const QString &id)
{
    const QVariantMap entry = pluginOf(manager, id);
    if (entry.value("state") == "Failed")
        qWarning("%s", qPrintable(entry.value("error").toString()));
    return entry.value("state").toString();
}

// A data directory that trusts the build's third-party test key, and a
// manager on it.
struct ManagerFixture {
    // Takes the two flags in the opposite order to the manager's constructor, which gets
    // development first and safe mode second. Both are bool, so a mix-up would compile.
    explicit ManagerFixture(bool safeMode = false, bool development = true)
    {
        QFile::copy(kPlugins + "/trust.json", dir.filePath("plugin-trust.json"));
        // QFile::copy carries the source's permissions over, and those of the build's file may not
        // allow writing. Several tests have the store rewritten later, so the owner's write
        // permission is set explicitly.
        QFile::setPermissions(dir.filePath("plugin-trust.json"), QFile::ReadOwner | QFile::WriteOwner);
        manager = std::make_unique<PluginManager>(kWorker, development, safeMode, nullptr, dir.path());
    }
    // requestShutdown() returns true if nothing is left to wait for; otherwise the end comes
    // through shutdownFinished, which needs a running event loop, and the spy's wait provides it
    // for at most 8 seconds. The manager may be null here, because registryLoading() resets it
    // early.
    ~ManagerFixture()
    {
        if (manager && !manager->requestShutdown()) {
            QSignalSpy done(manager.get(), &PluginManager::shutdownFinished);
            done.wait(8000);
        }
    }

    // Builds a signed package around one of the test libraries and returns its path. key picks the
    // private key that signs, keyId the name under which the trust store knows it, so the two must
    // be changed together. The defaults belong to the first key in the copied trust store.
    QString package(const QString &version, const QString &library = "plugin-echo.so",
                    const QStringList &capabilities = kEchoCapabilities, const QString &key = "thirdparty",
                    const QString &keyId = "dev.velmora.test")
    {
        TestPackage spec;
        spec.library = kPlugins + u'/' + library;
        spec.pem = kKeys + u'/' + key + ".pem";
        spec.keyId = keyId;
        spec.version = version;
        spec.capabilities = capabilities;
        // The counter keeps the paths apart even for equal versions: two calls for 1.0.0 in a new
        // fixture give echo-1.0.0-1.vlplugin and echo-1.0.0-2.vlplugin. A test can thus offer the
        // same version twice without overwriting the first file.
        const QString path = dir.filePath(QStringLiteral("echo-%1-%2.vlplugin").arg(version).arg(++count));
        writeTestFile(path, buildTestPackage(spec));
        return path;
    }

    // Inspects and installs the package, then waits until the version is
    // active (or the attempt failed).
    bool install(const QString &path, const QString &version)
    {
        // The order matters: installInspected() takes no path and works on the package inspected
        // last. A refusal by either call returns at once, with the reason left in the manager's
        // error().
        if (!manager->inspectPackage(path) || !manager->installInspected())
            return false;
        // An accepted install goes on in the event loop, so the new version is polled for. True
        // means that the version is listed, not that its worker is Ready; tests that need a
        // running worker wait for that themselves. A failed attempt shows as false once the 8
        // seconds are over.
        return QTest::qWaitFor([&] { return pluginOf(*manager, kEcho).value("version") == version; }, 8000);
    }

    // QSettings cannot be copied or moved; returning it by value works because C++17 builds the
    // object directly in the caller. That holds only while this stays a single return of a
    // temporary, so a named local here would not compile.
    QSettings settings() const { return QSettings(dir.filePath("plugin-settings.ini"), QSettings::IniFormat); }

    // Declared before the manager and so destroyed after it: the data directory is deleted only
    // when the manager that uses it is gone.
    QTemporaryDir dir;
    std::unique_ptr<PluginManager> manager;
    int count = 0;
};

// Writes where the plug-in's own settings live: the group derived from its id, then the key. The
// sync puts the value into the file before the next manager call, which may take a snapshot of the
// settings.
void setSetting(const ManagerFixture &fixture, const QString &value)
{
    QSettings settings = fixture.settings();
    settings.setValue(settingsGroupName(kEcho) + "/panel/colour", value);
    settings.sync();
}

// A missing key reads as an empty string, so the removal test can compare with QString() to see
// that the value is gone.
QString setting(const ManagerFixture &fixture)
{
    return fixture.settings().value(settingsGroupName(kEcho) + "/panel/colour").toString();
}

// Reads the public half of a test key as hex text, the form in which the manager shows and
// compares keys. The trim drops a line end that would break an exact comparison.
QString keyHex(const QString &name)
{
    QFile file(kKeys + u'/' + name + ".hex");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

// Writes the three members of a public key file and no more; the "fourth member" row of
// trustPublisher_data() shows that an extra one makes the file invalid.
QByteArray keyFile(const QString &publisher, const QString &keyId, const QString &publicKey)
{
    return QJsonDocument(QJsonObject{{"publisher", publisher}, {"keyId", keyId}, {"publicKey", publicKey}}).toJson();
}

} // namespace

// The class holds no data: each test builds its own temporary directory and manager, so tests can
// run alone or in another order. Qt Test pairs a slot with its rows by name alone, so a renamed
// test needs its _data slot renamed too.
class TestPluginManager : public QObject
{
    Q_OBJECT

private slots:
    void helpers();
    void developmentRefusals_data();
    void developmentRefusals();
    void developmentPluginRunsAndShutsDown();
    void shutdownEndsWithTheLastWorker_data();
    void shutdownEndsWithTheLastWorker();
    void registryLoading();
    void unreadableRegistryIsKeptAside_data();
    void unreadableRegistryIsKeptAside();
    void installNewPlugin();
    void installRefusals_data();
    void installRefusals();
    void packageSwappedAfterInspection();
    void updateListsOnlyAddedCapabilities();
    void rollbackSwapsVersionsAndSettings();
    void failedUpdateRollsBackWithSettings();
    void revokedKeyBlocksStarts();
    void updateWithAnotherKeyNeedsConsent();
    void revocationStopsAndBlocks();
    void removeClearsSettingsAndRefusesLinks();
    void disableCancelsPendingInstall();
    void trustPublisher_data();
    void trustPublisher();
    void bundledPackages();
    void bundledListFollowsChanges_data();
    void bundledListFollowsChanges();
    void safeModeListsAndTrustsOnly();
};

void TestPluginManager::helpers()
{
    // The group name is the hex of the id's bytes: d is 64, e is 65, v is 76, the dot is 2e and a
    // is 61. Only hex digits remain, so no character of an id can act as the slash that separates
    // groups in QSettings.
    QCOMPARE(settingsGroupName("dev.a"), QStringLiteral("6465762e61"));
    // Versions compare number by number: in the third part 10 is greater than 9, although as text
    // "10" sorts before "9". The next lines check the reverse order, equality, and that an
    // additional fourth part makes a version newer.
    QVERIFY(isNewerVersion("1.2.10", "1.2.9"));
    QVERIFY(!isNewerVersion("1.2.9", "1.2.10"));
    QVERIFY(!isNewerVersion("1.2.0", "1.2.0"));
    QVERIFY(isNewerVersion("1.2.0.1", "1.2.0"));
    // An empty part and one that is no number both count as 0 and keep their place, so
    // "1..x.18446744073709551615" gives four parts. The last is 2 to the power of 64 minus 1, the
    // largest value a quint64 can hold.
    QCOMPARE(versionParts("1..x.18446744073709551615"), (QList<quint64>{1, 0, 0, 18446744073709551615ULL}));
    // A file URL is turned into a plain path and its percent escapes are decoded, %20 becoming a
    // space.
    QCOMPARE(localAbsolutePath("file:///tmp/a%20b.json"), QStringLiteral("/tmp/a b.json"));

    // A named pipe in place of a manager file reads as empty at once.
    QTemporaryDir dir;
    const QString pipe = dir.filePath("registry.json");
    // Opening a named pipe for reading normally blocks until somebody opens it for writing. Nobody
    // does here, so a reader that simply opened the path would hang the test instead of returning
    // an empty object.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(readJsonObject(pipe), QJsonObject());
}

void TestPluginManager::developmentRefusals_data()
{
    QTest::addColumn<bool>("safeMode");
    QTest::addColumn<bool>("development");
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QString>("message");
    const QString disabled = "Plugins are disabled. Development plugins require --plugin-development; "
                             "--safe-mode always disables them.";
    // Development is switched on in this row as well, which shows that safe mode wins over the
    // flag.
    QTest::newRow("safe mode") << true << true << "plugin-echo.json" << disabled;
    QTest::newRow("no development flag") << false << false << "plugin-echo.json" << disabled;
    // An empty message means that the exact text does not matter; the test then asks only for some
    // error.
    QTest::newRow("unreadable manifest") << false << true << "missing.json" << "";
}

void TestPluginManager::developmentRefusals()
{
    QFETCH(bool, safeMode);
    QFETCH(bool, development);
    QFETCH(QString, manifest);
    QFETCH(QString, message);
    ManagerFixture fixture(safeMode, development);
    QVERIFY(!fixture.manager->loadDevelopment(kPlugins + u'/' + manifest));
    QVERIFY(!fixture.manager->error().isEmpty());
    if (!message.isEmpty())
        QCOMPARE(fixture.manager->error(), message);
    // A refused load must not leave a half-registered entry behind, not even a failed one.
    QVERIFY(fixture.manager->plugins().isEmpty());
}

void TestPluginManager::developmentPluginRunsAndShutsDown()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QSignalSpy added(&manager, &PluginManager::sessionAdded);
    QVERIFY(manager.loadDevelopment(kPlugins + "/plugin-echo.json"));
    // The signal is counted before the event loop has turned, so the session has to be announced
    // inside loadDevelopment(). Ready comes later from the worker process and is therefore polled
    // for.
    QCOMPARE(added.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    const QVariantMap entry = pluginOf(manager, kEcho);
    QCOMPARE(entry.value("signed").toBool(), false);
    QVERIFY(entry.value("pid").toLongLong() > 0);
    QCOMPARE(entry.value("canDisable").toBool(), true);
    QCOMPARE(entry.value("canRestart").toBool(), false);

    // The id is still taken by the running session, so loading the same manifest again is refused
    // rather than starting a second worker.
    QVERIFY(!manager.loadDevelopment(kPlugins + "/plugin-echo.json"));
    QCOMPARE(manager.error(),
             QStringLiteral("This plugin is already registered. Disable or restart its existing worker."));
    QVERIFY(!manager.remove(kEcho)); // development plug-ins are only disabled
    QVERIFY(!manager.enable(kEcho));

    QSignalSpy finished(&manager, &PluginManager::shutdownFinished);
    // False means that a worker still has to end and that shutdownFinished will follow. The spy is
    // made before the request so that it cannot miss the signal.
    QVERIFY(!manager.requestShutdown());
    QVERIFY(!manager.requestShutdown()); // a second close request while waiting
    QVERIFY(finished.wait(5000));
    // Lets the event loop run a little longer after the first signal, so that a second one caused
    // by the repeated request would be counted below.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QVERIFY(manager.isIdle());
    // With no worker left, a request is answered by true at once and the caller has nothing to
    // wait for.
    QVERIFY(manager.requestShutdown());
}

void TestPluginManager::shutdownEndsWithTheLastWorker_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("the worker answers the stop") << true;
    QTest::newRow("the worker is frozen") << false;
}

// The close of the window waits for the shutdown: it is told the moment the
// last worker has ended, not at a later tick; a worker that does not answer
// still has its whole stop wait before it is ended.
void TestPluginManager::shutdownEndsWithTheLastWorker()
{
    QFETCH(bool, answers);
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(manager.loadDevelopment(kPlugins + "/plugin-echo.json"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    PluginSession *session = manager.session(kEcho);
    QVERIFY(session && session->processId() > 0);
    // Taken while the worker is known to be running, because the frozen row needs the process id
    // to send it a signal.
    const qint64 pid = session->processId();

    // At the first moment the manager is idle, a check is posted behind
    // whatever the manager posted itself: by then the end must be told.
    QSignalSpy finished(&manager, &PluginManager::shutdownFinished);
    int checks = 0;
    // The start value -1 means that no check has run yet. Afterwards 0 would mean that the manager
    // was idle but had not told it, and 1 that shutdownFinished had come in time.
    int toldAtCheck = -1;
    const auto whenIdle = [&] {
        // The counter is raised only once the manager is idle, because the first operand ends the
        // test before that. Only the first idle moment therefore posts a check; later signals
        // return here.
        if (!manager.isIdle() || checks++ > 0)
            return;
        // Queued calls to one object are delivered in the order they were posted. A signal the
        // manager queued to itself before this point is thus counted, while one left to a timer or
        // a later tick is not.
        QMetaObject::invokeMethod(
            &manager, [&] { toldAtCheck = int(finished.count()); }, Qt::QueuedConnection);
    };
    // Slots run in the order of their connection, so this one comes after those connected when the
    // session was loaded. Both signals are watched because the manager may become idle at either
    // of them.
    connect(session, &PluginSession::stateChanged, &manager, whenIdle);
    connect(session, &PluginSession::workerExited, &manager, whenIdle);

    // SIGSTOP cannot be caught or ignored: the worker stays alive but answers nothing, which
    // forces the manager to run into its stop timeout.
    if (!answers)
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!manager.requestShutdown());
    // The limit lies 8 seconds above the stop timeout, so the frozen worker can use its full wait
    // and still be ended within it.
    QVERIFY(finished.wait(PluginSession::kStopTimeoutMs + 8000));
    const qint64 waited = clock.elapsed();
    // The wait returns on the signal, and the queued check may only run after that, so it gets its
    // own turn of the event loop.
    QTRY_VERIFY(toldAtCheck >= 0);
    QCOMPARE(toldAtCheck, 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(manager.isIdle());
    QVERIFY(manager.requestShutdown());
    if (answers) {
        QCOMPARE(stateOf(manager, kEcho), QStringLiteral("Stopped"));
    } else {
        // Failed is the expected result here, so the state is read without stateOf(), which would
        // log it as a warning.
        QCOMPARE(pluginOf(manager, kEcho).value("state").toString(), QStringLiteral("Failed"));
        QCOMPARE(pluginOf(manager, kEcho).value("error").toString(), QStringLiteral("Worker shutdown timeout"));
        // The clock was started just before the request, so the measured time includes the whole
        // stop wait. A shorter time would mean that the worker was ended before its chance to
        // answer was over.
        QVERIFY2(waited >= PluginSession::kStopTimeoutMs, qPrintable(QString::number(waited)));
    }
}

void TestPluginManager::registryLoading()
{
    QString dataDir;
    QTemporaryDir keep;
    {
        ManagerFixture fixture;
        QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(*fixture.manager, kEcho), QStringLiteral("Ready"), 5000);
        // The manager has to go before its directory is moved, so that nothing works on the old
        // path any more. The fixture's destructor accepts the null pointer.
        fixture.manager.reset();
        // Copy the installed data for the next runs.
        QVERIFY(QDir().rename(fixture.dir.path(), keep.filePath("data")));
        // The rename took the temporary directory away. An empty one is put back at the same path
        // for the fixture to clean up, while the data lives on under keep.
        QDir().mkpath(fixture.dir.path());
        dataDir = keep.filePath("data");
    }
    const QJsonObject registry = readJsonObject(dataDir + "/plugins/registry.json");
    QCOMPARE(registry.value("plugins").toArray().size(), 1);
    // After a first install there is no previous version, so that member is an empty string.
    // Ending the manager while the plug-in ran did not clear enabled, and so the next start would
    // load it again.
    QCOMPARE(registry.value("plugins").toArray().at(0).toObject(),
             (QJsonObject{{"id", kEcho}, {"active", "1.0.0"}, {"previous", ""}, {"enabled", true}}));

    {
        // A development plug-in of the same id, loaded before the first
        // turn of the event loop, wins; the registry element is skipped.
        PluginManager manager(kWorker, true, false, nullptr, dataDir);
        QVERIFY(manager.loadDevelopment(kPlugins + "/plugin-echo.json"));
        // The registry is read in a later turn of the event loop; this wait lets that happen
        // before the list is checked. Without it the count of 1 would hold even if the registry
        // element were added afterwards.
        QTest::qWait(50);
        QCOMPARE(manager.plugins().size(), 1);
        QCOMPARE(pluginOf(manager, kEcho).value("signed").toBool(), false);
        // The worker is stopped before this manager goes out of scope, as the next blocks open
        // managers on the same data directory.
        manager.stopAll();
        QTRY_VERIFY_WITH_TIMEOUT(manager.isIdle(), 5000);
    }
    {
        // Safe mode reads no registry.
        PluginManager manager(kWorker, false, true, nullptr, dataDir);
        QTest::qWait(50);
        QVERIFY(manager.plugins().isEmpty());
    }
    {
        // A changed byte in the installed library rejects the element.
        const QString library = dataDir + "/plugins/dev.velmora.echo/versions/1.0.0/payload/linux-x64/plugin-echo.so";
        QFile file(library);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(100);
        // peek() leaves the position at 100, so the write replaces the very byte that was read.
        // Flipping the lowest bit always changes it, for example 0x40 to 0x41, while the file
        // keeps its size; only a check of the content can notice.
        const char byte = file.peek(1).at(0);
        file.write(QByteArray(1, char(byte ^ 1)));
        // Closing writes the buffered byte to disk before the next manager reads the library.
        file.close();
        PluginManager manager(kWorker, false, false, nullptr, dataDir);
        // The rejection is found while the registry is loaded in the event loop, so the error is
        // polled for. It names the plug-in, since the rejected element itself never appears in the
        // list.
        QTRY_VERIFY(manager.error().startsWith("Installed plugin dev.velmora.echo rejected: "));
        QVERIFY(manager.plugins().isEmpty());
    }
}

void TestPluginManager::unreadableRegistryIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    // The text is 29 bytes long and its last byte is the closing brace, which stands where another
    // member should follow the comma.
    QTest::newRow("trailing comma") << QByteArray("{\"schema\": 1, \"plugins\": [],}") << "(object is missing after a comma at byte 29)";
    // This text is valid JSON, so it must be refused for its content: a schema other than 1.
    QTest::newRow("other schema") << QByteArray("{\"schema\": 2, \"plugins\": {}}")
                                  << "(it is not a registry of schema 1)";
}

// The registry is written back whole by the next install: one that does not
// read is kept aside at once and told, and the install leaves it alone.
void TestPluginManager::unreadableRegistryIsKeptAside()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plugins/registry.json"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("plugins"))));
    QVERIFY(putFileBytes(path, text));
    PluginManager manager(kWorker, false, false, nullptr, dir.path());
    // Connecting after the constructor is early enough, because the registry is only read once the
    // event loop turns.
    QSignalSpy told(&manager, &PluginManager::registrySetAside);
    QTRY_COMPARE(told.size(), 1);
    const QStringList kept = keptAsideCopies(path);
    QCOMPARE(kept.size(), 1);
    // The copy must match byte for byte, since the user may want to repair the file by hand and
    // nothing in it may be lost or reformatted.
    QCOMPARE(bytesOnDisk(kept.first()), text);
    const QString note = told.first().at(0).toString();
    QVERIFY2(note.startsWith(QStringLiteral("The plug-in registry file %1 could not be read ").arg(path) + reason),
             qPrintable(note));
    QVERIFY2(note.contains(QStringLiteral("It is kept as %1; ").arg(kept.first())), qPrintable(note));
    QVERIFY(manager.plugins().isEmpty());
}

void TestPluginManager::installNewPlugin()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    const QString path = fixture.package("1.0.0");
    QVERIFY2(manager.inspectPackage(path), qPrintable(manager.error()));
    // Kept in a local map, because a successful install empties the manager's own record of the
    // inspection.
    const QVariantMap shown = manager.inspected();
    QCOMPARE(shown.value("id").toString(), kEcho);
    QCOMPARE(shown.value("version").toString(), QStringLiteral("1.0.0"));
    QCOMPARE(shown.value("publisher").toString(), QStringLiteral("dev.velmora"));
    // Nothing is installed yet, so the full list of capabilities counts as added. For the same
    // reason no key has changed and the installed key id is empty.
    QCOMPARE(shown.value("addedCapabilities").toStringList(), kEchoCapabilities);
    QCOMPARE(shown.value("keyChanged").toBool(), false);
    QCOMPARE(shown.value("installedKeyId").toString(), QString());
    QCOMPARE(shown.value("publicKey").toString(), keyHex("thirdparty"));
    QVERIFY2(manager.installInspected(), qPrintable(manager.error()));
    // An inspection is good for one install: it is used up by the successful call, and a second
    // call is refused until a package has been inspected again.
    QVERIFY(manager.inspected().isEmpty());
    QVERIFY(!manager.installInspected());
    QCOMPARE(manager.error(), QStringLiteral("Inspected package changed or safe mode is active"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    const QVariantMap entry = pluginOf(manager, kEcho);
    QCOMPARE(entry.value("signed").toBool(), true);
    QCOMPARE(entry.value("version").toString(), QStringLiteral("1.0.0"));
    const QString versionDir = manager.versionDirectory(kEcho, "1.0.0");
    QVERIFY(QFile::exists(versionDir + "/payload/linux-x64/runtime.json"));
    // No staging directory is left beside the version.
    QCOMPARE(QDir(versionDir + "/..").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"1.0.0"});

    // The same version again, and a downgrade, are refused.
    QVERIFY(manager.inspectPackage(fixture.package("1.0.0")));
    // The inspection itself succeeded, for it only shows what the package holds. The rule that an
    // update must be newer is applied here, at the install.
    QVERIFY(!manager.installInspected());
    QCOMPARE(manager.error(), QStringLiteral("Update requires same publisher and newer version"));
}

void TestPluginManager::installRefusals_data()
{
    QTest::addColumn<bool>("development");
    QTest::addColumn<QString>("message");
    QTest::newRow("over a development plug-in") << true << "Update requires same publisher and newer version";
    // A directory without a registered plug-in: there is no installed version to compare with, so
    // the existing directory has to be what stops the install. It is not overwritten.
    QTest::newRow("leftover version directory") << false << "Version already installed";
}

void TestPluginManager::installRefusals()
{
    QFETCH(bool, development);
    QFETCH(QString, message);
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    if (development)
        QVERIFY(manager.loadDevelopment(kPlugins + "/plugin-echo.json"));
    else
        QVERIFY(QDir().mkpath(manager.versionDirectory(kEcho, "1.0.0")));
    QVERIFY2(manager.inspectPackage(fixture.package("1.0.0")), qPrintable(manager.error()));
    QVERIFY(!manager.installInspected());
    QCOMPARE(manager.error(), message);
    // The registry must not appear for a refused install, or the next start would find an element
    // for something that was never installed.
    QVERIFY(!QFile::exists(fixture.dir.filePath("plugins/registry.json")));
}

void TestPluginManager::packageSwappedAfterInspection()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    const QString path = fixture.package("1.0.0");
    QVERIFY(manager.inspectPackage(path));
    // Another valid, signed package in its place: still refused, because
    // it is not what the user saw.
    QFile::remove(path);
    // QFile::copy does not overwrite an existing file, which is why the inspected package is
    // removed first.
    QVERIFY(QFile::copy(fixture.package("1.0.1"), path));
    QVERIFY(!manager.installInspected());
    QCOMPARE(manager.error(), QStringLiteral("Inspected package changed or safe mode is active"));
    // Installs continue in the event loop, so it gets time to run before the test states that
    // nothing was listed or created.
    QTest::qWait(50);
    QVERIFY(manager.plugins().isEmpty());
    QVERIFY(!QFile::exists(fixture.dir.filePath("plugins/dev.velmora.echo")));
}

void TestPluginManager::updateListsOnlyAddedCapabilities()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    // Going from 1.2.9 to 1.2.10 also checks the numeric comparison in a real update: compared as
    // text, the new version would look older and be refused.
    QVERIFY(fixture.install(fixture.package("1.2.9"), "1.2.9"));
    QVERIFY(manager.inspectPackage(fixture.package("1.2.10", "plugin-echo.so", kEchoCapabilities + QStringList{"settings"})));
    // The package asks for six capabilities, five of which the installed version already has. Only
    // the new one is shown, so that the user sees what the update really adds.
    QCOMPARE(manager.inspected().value("addedCapabilities").toStringList(), QStringList{"settings"});
    QVERIFY(manager.installInspected());
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.2.10"), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    QCOMPARE(pluginOf(manager, kEcho).value("previous").toString(), QStringLiteral("1.2.9"));
}

void TestPluginManager::rollbackSwapsVersionsAndSettings()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    // The timeline behind the later checks: red is set while 1.0.0 is active and saved with it by
    // the update to 1.1.0; blue is set under 1.1.0 and saved with that version by the first
    // rollback.
    setSetting(fixture, "red");
    QVERIFY(fixture.install(fixture.package("1.1.0"), "1.1.0"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    setSetting(fixture, "blue");

    // True only means that the rollback was accepted. The worker has to stop before versions and
    // settings are exchanged, so the result is polled for.
    QVERIFY(manager.rollback(kEcho));
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.0.0"), 8000);
    // The two versions trade places instead of the newer one being dropped, which is what makes
    // the second rollback possible.
    QCOMPARE(pluginOf(manager, kEcho).value("previous").toString(), QStringLiteral("1.1.0"));
    QCOMPARE(setting(fixture), QStringLiteral("red"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);

    // Rolling back again returns to 1.1.0 with the settings it had.
    QVERIFY(manager.rollback(kEcho));
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.1.0"), 8000);
    QCOMPARE(setting(fixture), QStringLiteral("blue"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);

    // Without the target's snapshot the plug-in stays where it is, stopped.
    QVERIFY(QDir(fixture.dir.filePath("plugin-settings-snapshots")).removeRecursively());
    // The missing snapshot is not noticed by this call, which still returns true. It shows later
    // as the manager's error, once the worker has been stopped for the exchange.
    QVERIFY(manager.rollback(kEcho));
    QTRY_COMPARE_WITH_TIMEOUT(manager.error(), QStringLiteral("Cannot restore settings"), 8000);
    QCOMPARE(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.1.0"));
    // The running worker was stopped for the rollback and is not started again after the failure,
    // while version 1.1.0 stays the active one.
    QCOMPARE(stateOf(manager, kEcho), QStringLiteral("Stopped"));
}

void TestPluginManager::failedUpdateRollsBackWithSettings()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    setSetting(fixture, "green");
    // 2.0.0 ships a library that never reaches Ready.
    QVERIFY(manager.inspectPackage(fixture.package("2.0.0", "plugin-start-fails.so")));
    QVERIFY(manager.installInspected());
    // The previous version is the sign to wait for, because the active one is 1.0.0 both before
    // the update and after the rollback. The pair active/previous goes from 1.0.0 and none to
    // 2.0.0/1.0.0, then to 1.0.0/2.0.0. The limit is longer since a failed start and a second
    // start have to fit in.
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("previous").toString(), QStringLiteral("2.0.0"), 10000);
    QCOMPARE(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.0.0"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    QCOMPARE(setting(fixture), QStringLiteral("green"));
    // The file must agree with the list in memory; otherwise the next start of the program would
    // pick the failed version again.
    const QJsonObject saved = readJsonObject(fixture.dir.filePath("plugins/registry.json"));
    QCOMPARE(saved.value("plugins").toArray().at(0).toObject().value("active").toString(), QStringLiteral("1.0.0"));
}

void TestPluginManager::revokedKeyBlocksStarts()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    manager.disable(kEcho);
    // Disabling only begins the stop; a pid of 0 tells that the worker has ended, so a later start
    // cannot be confused with the old process.
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("pid").toLongLong(), 0LL, 5000);
    QCOMPARE(readJsonObject(fixture.dir.filePath("plugins/registry.json"))
                 .value("plugins").toArray().at(0).toObject().value("enabled").toBool(),
             false);

    QJsonObject store = readJsonObject(manager.trustStorePath());
    QJsonArray keys = store.value("keys").toArray();
    QJsonObject key = keys.at(0).toObject();
    key.insert("revoked", true);
    // Qt's JSON values are copies, so a change to the key has no effect on the store by itself.
    // Each level has to be put back into the one above it: the key into the array, the array into
    // the store.
    keys.replace(0, key);
    store.insert("keys", keys);
    QVERIFY(writeJsonObject(manager.trustStorePath(), store));

    // The store was changed on disk without telling the manager, so this is refused only because
    // the trust is checked again at every start.
    QVERIFY(!manager.enable(kEcho));
    QCOMPARE(manager.error(), QStringLiteral("Publisher key revoked or duplicated"));
    // Gives a start that slipped through time to show up as a process id.
    QTest::qWait(100);
    QCOMPARE(pluginOf(manager, kEcho).value("pid").toLongLong(), 0LL);
}

void TestPluginManager::updateWithAnotherKeyNeedsConsent()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    // A second key of the same publisher, trusted like the first.
    const QString second = fixture.dir.filePath("second-key.json");
    // The key pair called builtin serves here simply as a different pair. It is registered under
    // the same publisher with a new key id, so trust is not what stops the update below, only the
    // change of key.
    QVERIFY(writeTestFile(second, keyFile("dev.velmora", "dev.velmora.second", keyHex("builtin"))));
    QVERIFY2(manager.trustPublisher(second), qPrintable(manager.error()));

    QVERIFY2(manager.inspectPackage(fixture.package("1.1.0", "plugin-echo.so", kEchoCapabilities, "builtin",
                                                    "dev.velmora.second")),
             qPrintable(manager.error()));
    const QVariantMap shown = manager.inspected();
    // The inspection reports the change with both key ids and the new public key, which is what a
    // user needs for a decision and what the consent must repeat.
    QCOMPARE(shown.value("keyChanged").toBool(), true);
    QCOMPARE(shown.value("installedKeyId").toString(), QStringLiteral("dev.velmora.test"));
    QCOMPARE(shown.value("keyId").toString(), QStringLiteral("dev.velmora.second"));
    QCOMPARE(shown.value("publicKey").toString(), keyHex("builtin"));
    const QString refused = QStringLiteral("Update is signed with a different key than the installed version");
    // Called without a public key, the install carries no consent, so a changed key is refused
    // even though the store trusts it.
    QVERIFY(!manager.installInspected());
    QCOMPARE(manager.error(), refused);
    // Consent to another key than the package's is no consent.
    QVERIFY(!manager.installInspected(keyHex("thirdparty")));
    QCOMPARE(manager.error(), refused);
    QTest::qWait(50);
    QCOMPARE(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.0.0"));
    QCOMPARE(pluginOf(manager, kEcho).value("keyId").toString(), QStringLiteral("dev.velmora.test"));

    // No new inspection was needed: a refusal for missing consent leaves the inspected package in
    // place. Passing its own public key is the consent.
    QVERIFY2(manager.installInspected(shown.value("publicKey").toString()), qPrintable(manager.error()));
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.1.0"), 8000);
    QCOMPARE(pluginOf(manager, kEcho).value("keyId").toString(), QStringLiteral("dev.velmora.second"));

    // From now on the accepted key is the installed one; the first key is
    // the stranger.
    QVERIFY(manager.inspectPackage(fixture.package("1.2.0", "plugin-echo.so", kEchoCapabilities, "builtin",
                                                   "dev.velmora.second")));
    QCOMPARE(manager.inspected().value("keyChanged").toBool(), false);
    // This package is signed by the first key again, the default of package(). The store still
    // trusts that key, yet it now differs from the installed one and needs consent of its own.
    QVERIFY(manager.inspectPackage(fixture.package("1.2.0")));
    QCOMPARE(manager.inspected().value("keyChanged").toBool(), true);
    QVERIFY(!manager.installInspected());
    QCOMPARE(manager.error(), refused);
}

void TestPluginManager::revocationStopsAndBlocks()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    // Reads the file anew on each call, so it shows what was saved and not what the manager
    // remembers. The raw JSON value is returned because a missing member would then differ from a
    // plain false.
    const auto revoked = [&] {
        return readJsonObject(manager.trustStorePath()).value("keys").toArray().at(0).toObject().value("revoked");
    };

    // Publisher, key id and public key must all match.
    manager.revokePublisherKeys({{"dev.velmora", "dev.velmora.test", keyHex("builtin")},
                                 {"dev.other", "dev.velmora.test", keyHex("thirdparty")}});
    // Each of the two entries above is right in two of its three values: the first has the wrong
    // public key, the second the wrong publisher. Neither may revoke the key or stop the worker.
    QCOMPARE(revoked(), QJsonValue(false));
    QTest::qWait(100);
    QCOMPARE(stateOf(manager, kEcho), QStringLiteral("Ready"));

    manager.revokePublisherKeys({{"dev.velmora", "dev.velmora.test", keyHex("thirdparty")}});
    // The revocation is on disk before the call returns, without a turn of the event loop. Ending
    // the worker takes longer and is waited for next.
    QCOMPARE(revoked(), QJsonValue(true));
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("pid").toLongLong(), 0LL, 5000);
    QCOMPARE(pluginOf(manager, kEcho).value("error").toString(), QStringLiteral("Signed with a revoked key"));
    QVERIFY(!manager.restart(kEcho));
    QCOMPARE(manager.error(), QStringLiteral("Publisher key revoked or duplicated"));
    // The manager's error belongs to the last call, the entry's error to the plug-in. The refused
    // restart sets the first and must not replace the reason for which the plug-in was stopped.
    QCOMPARE(pluginOf(manager, kEcho).value("error").toString(), QStringLiteral("Signed with a revoked key"));
    QTest::qWait(100);
    QCOMPARE(pluginOf(manager, kEcho).value("pid").toLongLong(), 0LL);
}

void TestPluginManager::removeClearsSettingsAndRefusesLinks()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    setSetting(fixture, "red");
    // The second argument tells whether the settings are kept; without it they are. The call only
    // starts the removal, which ends after the worker has stopped, so the empty list is waited
    // for.
    QVERIFY(manager.remove(kEcho, false));
    QTRY_VERIFY_WITH_TIMEOUT(manager.plugins().isEmpty(), 8000);
    QVERIFY(!QFile::exists(fixture.dir.filePath("plugins/dev.velmora.echo")));
    QCOMPARE(setting(fixture), QString());
    QCOMPARE(readJsonObject(fixture.dir.filePath("plugins/registry.json")).value("plugins").toArray().size(), 0);
    // The plug-in is no longer known, so removing it again is refused instead of counting as done.
    QVERIFY(!manager.remove(kEcho));

    // A link in place of the plug-in's folder is not followed.
    QVERIFY(fixture.install(fixture.package("1.0.0"), "1.0.0"));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(manager, kEcho), QStringLiteral("Ready"), 5000);
    const QString folder = fixture.dir.filePath("plugins/dev.velmora.echo");
    const QString elsewhere = fixture.dir.filePath("elsewhere");
    QVERIFY(QDir().rename(folder, elsewhere));
    // The plug-in is running while its folder is moved away and replaced by a link, so the removal
    // meets the link only after stopping the worker.
    QVERIFY(QFile::link(elsewhere, folder));
    QVERIFY(manager.remove(kEcho));
    QTRY_VERIFY_WITH_TIMEOUT(manager.plugins().isEmpty(), 8000);
    // A recursive delete through the link would have emptied the directory it points to. The
    // plug-in leaves the list, but these files have to survive.
    QVERIFY(QFileInfo(elsewhere + "/versions/1.0.0/plugin.json").exists());
    QCOMPARE(setting(fixture), QString()); // it was cleared before, and remove(id) keeps settings
}

void TestPluginManager::disableCancelsPendingInstall()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    QVERIFY(manager.inspectPackage(fixture.package("1.0.0")));
    QVERIFY(manager.installInspected());
    // The install has been accepted but its work waits for the event loop. Until then a removal is
    // refused, while disabling, as below, cancels the pending install.
    QVERIFY(!manager.remove(kEcho));
    QCOMPARE(manager.error(), QStringLiteral("Package installation in progress"));
    manager.disable(kEcho); // before the first turn of the event loop
    QTest::qWait(100);
    QVERIFY(manager.plugins().isEmpty());
    // Hidden entries are listed too, so a staging directory whose name begins with a dot would be
    // found as well.
    QCOMPARE(QDir(fixture.dir.filePath("plugins/dev.velmora.echo/versions"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestPluginManager::trustPublisher_data()
{
    QTest::addColumn<QByteArray>("keyFile");
    QTest::addColumn<QByteArray>("store"); // empty: no store file
    QTest::addColumn<bool>("haveDataDir");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("keysAfter"); // -1: store bytes unchanged
    // A public key is written as 64 lower-case hex digits, which stand for 32 bytes. The rows
    // below vary the length, the case and the digits one at a time.
    const QByteArray key(64, 'a');
    // The raw literals are cut around the key: the first ends with the quote that opens the value,
    // the last begins with the quote that closes it.
    const QByteArray good = R"({"publisher":"dev.acme","keyId":"dev.acme.one","publicKey":")" + key + R"("})";
    const QByteArray existing =
        R"({"keys":[{"keyId":"dev.acme.one","publicKey":")" + key + R"(","publisher":"dev.acme","revoked":false}],"schema":1})";
    QTest::newRow("first key creates the store") << good << QByteArray() << true << "" << 1;
    // The public key is the same as in the stored entry; only the key id differs. That is enough
    // for a second entry, so the key material alone does not make a duplicate.
    QTest::newRow("second key id of a publisher")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"dev.acme.two","publicKey":")" + key + R"("})") << existing
        << true << "" << 2;
    QTest::newRow("same key twice") << good << existing << true << "Publisher key already exists" << -1;
    QTest::newRow("fourth member")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"k","publicKey":")" + key + R"(","x":1})") << QByteArray()
        << true << "Invalid public key file" << -1;
    QTest::newRow("empty key id")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"","publicKey":")" + key + R"("})") << QByteArray() << true
        << "Invalid public key file" << -1;
    QTest::newRow("upper-case hex")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"k","publicKey":")" + QByteArray(64, 'A') + R"("})")
        << QByteArray() << true << "Invalid public key file" << -1;
    QTest::newRow("63 digits")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"k","publicKey":")" + QByteArray(63, 'a') + R"("})")
        << QByteArray() << true << "Invalid public key file" << -1;
    QTest::newRow("not a hex digit")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"k","publicKey":")" + QByteArray(63, 'a') + R"(g"})")
        << QByteArray() << true << "Invalid public key file" << -1;
    // The value x is no valid key, yet the answer is that the key exists: the publisher and key id
    // are looked up before the file's key is judged.
    QTest::newRow("invalid file of a trusted key")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"dev.acme.one","publicKey":"x"})") << existing << true
        << "Publisher key already exists" << -1;
    QTest::newRow("store of schema 2") << good << QByteArray(R"({"keys":[],"schema":2})") << true
                                       << "Invalid trust store" << -1;
    // The store breaks off in the middle of an entry. It must stay as it is, because writing a new
    // one over it would lose the keys it held.
    QTest::newRow("unreadable store is kept") << good << QByteArray("{\"keys\":[{\"publisher\"") << true
                                              << "Invalid trust store" << -1;
    QTest::newRow("no data directory") << good << QByteArray() << false << "Cannot save trust store" << -1;
    QTest::newRow("publisher outside the identifier rule")
        << QByteArray(R"({"publisher":"Dev.Acme","keyId":"dev.acme.one","publicKey":")" + key + R"("})")
        << QByteArray() << true << "Invalid public key file" << -1;
    QTest::newRow("key id outside the identifier rule")
        << QByteArray(R"({"publisher":"dev.acme","keyId":"dev.acme/one","publicKey":")" + key + R"("})")
        << QByteArray() << true << "Invalid public key file" << -1;
    // The built-in publisher's id belongs to the built-in key alone.
    const QString reserved = "The publisher com.halvern is reserved for plug-ins that ship with Velmora.";
    QTest::newRow("built-in publisher, another key id")
        << QByteArray(R"({"publisher":"com.halvern","keyId":"com.halvern.other","publicKey":")" + key + R"("})")
        << QByteArray() << true << reserved << -1;
    // The key id is the right one but the key behind it is not, so knowing the id is not enough to
    // pass as the built-in publisher.
    QTest::newRow("built-in key id, another key")
        << QByteArray(R"({"publisher":"com.halvern","keyId":"com.halvern.2026","publicKey":")" + key + R"("})")
        << QByteArray() << true << reserved << -1;
    const QByteArray planted =
        R"({"keys":[{"keyId":"com.halvern.other","publicKey":")" + key + R"(","publisher":"com.halvern","revoked":false}],"schema":1})";
    // The very same entry is already in the store, and still the answer is the reservation and not
    // the duplicate. The reserved publisher is thus checked before the store's entries count.
    QTest::newRow("built-in publisher already planted in the store")
        << QByteArray(R"({"publisher":"com.halvern","keyId":"com.halvern.other","publicKey":")" + key + R"("})")
        << planted << true << reserved << -1;
    // There is no store file in this row: the built-in key is known to the manager by itself, so
    // offering exactly that key is reported as a duplicate.
    QTest::newRow("the built-in key itself")
        << QByteArray(R"({"publisher":"com.halvern","keyId":"com.halvern.2026","publicKey":")"
                      + builtInPublisherKey().toHex() + R"("})")
        << QByteArray() << true << "Publisher key already exists" << -1;
}

void TestPluginManager::trustPublisher()
{
    QFETCH(QByteArray, keyFile);
    QFETCH(QByteArray, store);
    QFETCH(bool, haveDataDir);
    QFETCH(QString, message);
    QFETCH(int, keysAfter);
    QTemporaryDir dir;
    const QString keyPath = dir.filePath("key.json");
    QVERIFY(writeTestFile(keyPath, keyFile));
    const QString data = dir.filePath("data");
    // Made in every row, including the one where the manager gets no data directory, so that the
    // later look for a store file always has a real place to look in.
    QDir().mkpath(data);
    if (!store.isEmpty())
        QVERIFY(writeTestFile(data + "/plugin-trust.json", store));
    PluginManager manager(kWorker, false, false, nullptr, haveDataDir ? data : QString());
    QSignalSpy changed(&manager, &PluginManager::changed);
    // The key file is passed as a file URL, the other form of path the manager accepts. Success
    // and an empty message must go together in every row.
    QCOMPARE(manager.trustPublisher(QUrl::fromLocalFile(keyPath).toString()), message.isEmpty());
    QCOMPARE(manager.error(), message);
    // Exactly one signal is expected for success and refusal alike, since the error text is also
    // something a view has to show.
    QCOMPARE(changed.count(), 1);
    QFile written(data + "/plugin-trust.json");
    // Refused rows end here: a store that was there must be unchanged byte for byte, and one that
    // was missing must not have been created. Only the successful rows go on to the checks below.
    if (keysAfter < 0) {
        if (store.isEmpty())
            QVERIFY(!written.exists());
        else
            QVERIFY(written.open(QIODevice::ReadOnly) && written.readAll() == store);
        return;
    }
    const QJsonObject saved = readJsonObject(written.fileName());
    QCOMPARE(saved.value("schema"), QJsonValue(1));
    QCOMPARE(saved.value("keys").toArray().size(), keysAfter);
    // A new key is added at the end of the array and starts as not revoked.
    QCOMPARE(saved.value("keys").toArray().last().toObject().value("revoked"), QJsonValue(false));
}

void TestPluginManager::bundledPackages()
{
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    const QString folder = fixture.dir.filePath("bundled");
    QDir().mkpath(folder);
    manager.setBundledPluginsDir(folder);
    QVERIFY(manager.bundledPackages().isEmpty());
    // The prefixes a and b fix the order: the list follows the file names, so the damaged package
    // comes first and this one second.
    QVERIFY(QFile::copy(fixture.package("1.0.0"), folder + "/b-echo.vlplugin"));
    QVERIFY(writeTestFile(folder + "/a-damaged.vlplugin", "PK not a package"));
    QVERIFY(writeTestFile(folder + "/notes.txt", "ignored"));

    const QVariantList list = manager.bundledPackages();
    QCOMPARE(list.size(), 2);
    const QVariantMap damaged = list.at(0).toMap();
    // A package that cannot be read still gets a row, with its file's base name as id and name. A
    // map's keys are sorted, so this compares the full set of members and shows that no version or
    // publisher is made up.
    QCOMPARE(damaged.keys(), (QStringList{"error", "id", "name"}));
    QCOMPARE(damaged.value("id").toString(), QStringLiteral("a-damaged"));
    QVERIFY(!damaged.value("error").toString().isEmpty());
    const QVariantMap echo = list.at(1).toMap();
    QCOMPARE(echo.value("id").toString(), kEcho);
    // The bundled list gives the publisher as a readable name, whereas the inspection in
    // installNewPlugin() shows the publisher's id.
    QCOMPARE(echo.value("publisher").toString(), QStringLiteral("Velmora developers"));
    QCOMPARE(echo.value("installed").toBool(), false);
    QCOMPARE(echo.value("error").toString(), QString());

    // Installing the damaged package is refused with the same text that its row already shows.
    QVERIFY(!manager.installBundled("a-damaged"));
    QCOMPARE(manager.error(), damaged.value("error").toString());
    QVERIFY(!manager.installBundled("dev.velmora.other"));
    QCOMPARE(manager.error(), QStringLiteral("No bundled plugin \"dev.velmora.other\""));
    QVERIFY2(manager.installBundled(kEcho), qPrintable(manager.error()));
    QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager, kEcho).value("version").toString(), QStringLiteral("1.0.0"), 8000);
    QCOMPARE(manager.bundledPackages().at(1).toMap().value("installed").toBool(), true);
    QVERIFY(manager.installBundled(kEcho)); // already installed: nothing to do
    // The second call had nothing to do and must not leave an inspected package behind, which a
    // later installInspected() could pick up.
    QVERIFY(manager.inspected().isEmpty());
}

void TestPluginManager::bundledListFollowsChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("verified");
    QTest::newRow("nothing changes") << "none" << true;
    QTest::newRow("the package is damaged in place") << "damage" << false;
    QTest::newRow("another version takes its place") << "replace" << true;
    QTest::newRow("its key is revoked in the trust store") << "revoke" << false;
    QTest::newRow("the trust store goes") << "untrust" << false;
}

// The list of the packages that ship with the program is asked for at every
// change of a plug-in; each time it tells what the package and the trust
// are now.
void TestPluginManager::bundledListFollowsChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, verified);
    ManagerFixture fixture;
    PluginManager &manager = *fixture.manager;
    const QString folder = fixture.dir.filePath("bundled");
    QVERIFY(QDir().mkpath(folder));
    manager.setBundledPluginsDir(folder);
    const QString shipped = folder + "/echo.vlplugin";
    QVERIFY(QFile::copy(fixture.package("1.0.0"), shipped));
    // value(0) gives an empty variant for an empty list where at(0) would end the program, so a
    // missing row appears as a failed comparison of the version.
    const QVariantMap before = manager.bundledPackages().value(0).toMap();
    QCOMPARE(before.value("error").toString(), QString());
    QCOMPARE(before.value("version").toString(), QStringLiteral("1.0.0"));
    // A repeated call without any change must give the same row, whether it was worked out again
    // or remembered.
    QCOMPARE(manager.bundledPackages().value(0).toMap(), before);

    if (change == "damage") {
        QFile file(shipped);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2));
        // Sixteen bytes in the middle are replaced by their complement, for example 0x50 by 0xAF.
        // Each byte changes but the size does not, so a look at name and size would miss it. The
        // file is closed at the end of this block, before the list is asked for again.
        const QByteArray middle = file.peek(16);
        QByteArray flipped = middle;
        for (char &c : flipped)
            c = char(~c);
        QVERIFY(file.write(flipped) == flipped.size());
    } else if (change == "replace") {
        // The new package is built first and then put under the old name, so only the content
        // tells the two versions apart.
        const QString next = fixture.package("1.2.0");
        QVERIFY(QFile::remove(shipped));
        QVERIFY(QFile::copy(next, shipped));
    } else if (change == "revoke") {
        QJsonObject store = readJsonObject(manager.trustStorePath());
        QJsonArray keys = store.value("keys").toArray();
        QJsonObject key = keys.at(0).toObject();
        key.insert("revoked", true);
        keys.replace(0, key);
        store.insert("keys", keys);
        QVERIFY(writeJsonObject(manager.trustStorePath(), store));
    } else if (change == "untrust") {
        // Without a store the third-party key is no longer trusted, so the untouched package has
        // to show an error.
        QVERIFY(QFile::remove(manager.trustStorePath()));
    }

    const QVariantMap after = manager.bundledPackages().value(0).toMap();
    // The row's error is the sign of a failed check: it is empty exactly when package and trust
    // are both in order.
    QCOMPARE(after.value("error").toString().isEmpty(), verified);
    if (change == "replace")
        QCOMPARE(after.value("version").toString(), QStringLiteral("1.2.0"));
    else if (verified)
        QCOMPARE(after, before);
}

void TestPluginManager::safeModeListsAndTrustsOnly()
{
    // The first flag is safe mode, the second development, so the manager may list packages but
    // not install or start any.
    ManagerFixture fixture(true, false);
    PluginManager &manager = *fixture.manager;
    const QString folder = fixture.dir.filePath("bundled");
    QDir().mkpath(folder);
    QVERIFY(QFile::copy(fixture.package("1.0.0"), folder + "/echo.vlplugin"));
    manager.setBundledPluginsDir(folder);
    // Listing stays possible in safe mode; each way to an install is then refused below, by the
    // bundled id, by the path and by an inspection that never took place.
    QCOMPARE(manager.bundledPackages().size(), 1);
    QVERIFY(!manager.installBundled(kEcho));
    QCOMPARE(manager.error(), QStringLiteral("Safe mode disables installation"));
    QVERIFY(!manager.inspectPackage(folder + "/echo.vlplugin"));
    QCOMPARE(manager.error(), QStringLiteral("Safe mode disables installation"));
    QVERIFY(!manager.installInspected());
}

// The guiless main creates a core application: signals, timers and worker processes get their
// event loop, but no display is needed. The include after it is required because the class with
// Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestPluginManager)
#include "tst_pluginmanager.moc"
