// The update controller over the framework stand-in: settings and their
// migration, feed rules, the worker's check and download, the install gate
// and the safe state, closing, and a feed that never answers.

#include "services/UpdateController.h"

#include "AppFixture.h"
#include "LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QWindow>

#include <memory>

namespace {

// Drives the update controller through check, download, install and close against a temporary feed
// folder and a temporary program root. Settings are written to disk before a controller is built,
// since it reads them at construction; work then runs in the background and the tests wait until
// the controller is no longer busy. Results are judged by the status text, the signals and the
// files left under the root, where apply.json shows that an install was really handed over. These
// bytes serve as the package for each published version, whatever its number.
const QByteArray kPackage("the 0.11.0 package");

// A missing file, invalid JSON or JSON that is not an object gives an empty object, so lookups
// then yield 0, false or an empty string.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Replaces the whole content of an existing file. A failing QVERIFY records the failure and leaves
// only this helper, not the test that called it. The folder must already exist.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The checksum is made from the published bytes but the size from kPackage. Passing other bytes of
// the same length therefore produces a feed entry whose checksum alone is wrong.
QByteArray releases(const QString &version, const QByteArray &published)
{
    const QJsonObject release{
        {"version", version},
        {"file", "velmora-" + version + ".pkg"},
        {"size", double(kPackage.size())},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(published, QCryptographicHash::Sha256).toHex())}};
    return QJsonDocument(QJsonObject{{"releases", QJsonArray{release}}}).toJson();
}

} // namespace

// init gives each test, and each data row, a new application, program root and feed. Tests that
// need an installed program use manualController or call installPackage; the others see a
// controller that is not installed.
class TestUpdateController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fixture;
    // Stands for the folder the program is installed in; the package manifest and the downloaded
    // packages are found below it.
    std::unique_ptr<QTemporaryDir> m_root;
    // A plain local folder, which is an accepted feed as long as its path is absolute.
    std::unique_ptr<QTemporaryDir> m_feed;

    QString settingsPath() const { return QDir(m_fixture->dataDir()).filePath("updates.json"); }
    QString rootFile(const QString &name) const { return QDir(m_root->path()).filePath(name); }

    // This manifest makes the controller report itself as installed, at version 0.10.13. It is
    // written before the controller is created.
    void installPackage()
    {
        writeBytes(rootFile("velmora-package.json"), "{\"id\": \"velmora\", \"version\": \"0.10.13\"}");
    }
    // Replaces the release list, so the feed offers only the version published last. The package
    // written is kPackage in either case; the second argument affects nothing but the announced
    // checksum.
    void publish(const QString &version, const QByteArray &published = kPackage)
    {
        writeBytes(QDir(m_feed->path()).filePath("releases.json"), releases(version, published));
        writeBytes(QDir(m_feed->path()).filePath("velmora-" + version + ".pkg"), kPackage);
    }
    // The data folder may not exist yet, so it is created first. Call this before building the
    // controller that should read the settings.
    void storeSettings(const QJsonObject &settings)
    {
        QDir().mkpath(m_fixture->dataDir());
        writeBytes(settingsPath(), QJsonDocument(settings).toJson());
    }
    // An installed program on the local feed, checking by hand only.
    UpdateController *manualController()
    {
        installPackage();
        // The automaticUpdates entry marks the settings as already migrated. Without it a file
        // with both options off is taken as an old one and both are switched on, and the
        // controller would then no longer check by hand only.
        storeSettings({{"feed", m_feed->path()}, {"autoCheck", false}, {"autoInstall", false}, {"automaticUpdates", 1}});
        // The caller deletes the returned controller at the end of its test.
        return new UpdateController(m_fixture->dataDir(), &m_fixture->app->controllerHost(), m_fixture->app.get());
    }
    // Returns true as soon as the controller is idle, and at once if it already is, so call it
    // after the step that starts the work. It gives false after 15 seconds.
    static bool settle(UpdateController &updates)
    {
        return QTest::qWaitFor([&] { return !updates.busy(); }, 15000);
    }
    // Checked and downloaded, no install request.
    void checkAndDownload(UpdateController &updates)
    {
        // Checking and downloading both run in the background, so each is waited for before its
        // result is read.
        updates.check();
        QVERIFY(settle(updates));
        QVERIFY(updates.available());
        updates.download();
        QVERIFY(settle(updates));
        QVERIFY(updates.downloaded());
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<AppFixture>();
        m_root = std::make_unique<QTemporaryDir>();
        m_feed = std::make_unique<QTemporaryDir>();
        // Points the update framework at the temporary root. It is set here, before a test builds
        // its controller.
        qputenv("VPKC_APP_ROOT", m_root->path().toUtf8());
    }
    // Only the application is taken down here. The two folders stay until the next init replaces
    // them or the test object ends.
    void cleanup() { m_fixture.reset(); }

    void settingsAtStart_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<bool>("autoInstall");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QByteArray>("fileAfter"); // empty: no file; "same": unchanged
        const QString defaultFeed = UpdateController::defaultFeed();
        QTest::newRow("missing file") << QByteArray() << true << true << defaultFeed << QByteArray();
        // A file without the automaticUpdates entry is migrated: both options go on, and the file
        // is rewritten with the marker.
        QTest::newRow("old file, both off") << QByteArray("{\"autoCheck\": false, \"autoInstall\": false}") << true
                                            << true << defaultFeed << QByteArray("marker");
        // Text that cannot be parsed is handled like an old file and replaced by valid settings.
        QTest::newRow("not JSON") << QByteArray("feed=") << true << true << defaultFeed << QByteArray("marker");
        // Automatic install needs a check, so autoCheck reads true although the file says false.
        // The correction stays in memory and the file keeps its bytes.
        QTest::newRow("install implies check")
            << QByteArray("{\"autoCheck\": false, \"autoInstall\": true, \"automaticUpdates\": 1}") << true << true
            << defaultFeed << QByteArray("same");
        QTest::newRow("both off kept")
            << QByteArray("{\"autoCheck\": false, \"autoInstall\": false, \"automaticUpdates\": 1}") << false << false
            << defaultFeed << QByteArray("same");
        // Plain http is accepted only for the local machine. A stored address that breaks this
        // rule gives way to the default feed without being erased from the file.
        QTest::newRow("feed on another host ignored")
            << QByteArray("{\"feed\": \"http://updates.example.com/f\", \"automaticUpdates\": 1}") << true << true
            << defaultFeed << QByteArray("same");
        QTest::newRow("local feed trimmed")
            << QByteArray("{\"feed\": \"  http://127.0.0.1:9/f \", \"automaticUpdates\": 1}") << true << true
            << "http://127.0.0.1:9/f" << QByteArray("same");
        // An empty feed that is present in the file is a choice and stays empty; the default
        // applies when the entry is missing.
        QTest::newRow("empty feed") << QByteArray("{\"feed\": \"\", \"automaticUpdates\": 1}") << true << true << ""
                                    << QByteArray("same");
    }
    void settingsAtStart()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, autoCheck);
        QFETCH(bool, autoInstall);
        QFETCH(QString, feed);
        QFETCH(QByteArray, fileAfter);
        // Null and empty differ here: the default-constructed value of the first row is null and
        // means that no file is written.
        if (!stored.isNull()) {
            QDir().mkpath(m_fixture->dataDir());
            writeBytes(settingsPath(), stored);
        }
        UpdateController updates(m_fixture->dataDir(), &m_fixture->app->controllerHost(), m_fixture->app.get());
        QCOMPARE(updates.autoCheck(), autoCheck);
        QCOMPARE(updates.autoInstall(), autoInstall);
        QCOMPARE(updates.feed(), feed);
        QFile file(settingsPath());
        // The expected value selects one of three checks: no file was created, the bytes are
        // unchanged, or the file was rewritten with the marker and both options on.
        if (fileAfter.isEmpty()) {
            QVERIFY(!file.exists());
        } else if (fileAfter == "same") {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), stored);
        } else {
            const QJsonObject written = readJson(settingsPath());
            QCOMPARE(written.value("automaticUpdates").toInt(), 1);
            QCOMPARE(written.value("autoCheck").toBool(), true);
            QCOMPARE(written.value("autoInstall").toBool(), true);
        }
        // Not installed in this process: nothing to check with.
        QCOMPARE(updates.installed(), false);
        QCOMPARE(updates.status(), "Updates require the installer or Velopack portable package.");
        // Without an installed package the check only changes the status text and starts no work.
        updates.check();
        QCOMPARE(updates.status(), "Install the Velopack package to enable updates.");
        QVERIFY(!updates.busy());
    }

    void feedRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        QTest::newRow("https between blanks") << "  https://feeds.example.org/velmora  " << true
                                              << "https://feeds.example.org/velmora";
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8000/f" << true << "http://127.0.0.1:8000/f";
        QTest::newRow("http ::1") << "http://[::1]/f" << true << "http://[::1]/f";
        // Scheme and host are matched without regard to case, yet the address is kept as it was
        // typed.
        QTest::newRow("http LOCALHOST") << "HTTP://LOCALHOST/f" << true << "HTTP://LOCALHOST/f";
        QTest::newRow("absolute folder") << "/srv/velmora/feed" << true << "/srv/velmora/feed";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("http other host") << "http://feeds.example.org/f" << false << "";
        // The host is local here, so it is the scheme alone that makes this address fail.
        QTest::newRow("ftp") << "ftp://127.0.0.1/f" << false << "";
        QTest::newRow("relative folder") << "feeds/stable" << false << "";
    }
    void feedRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        UpdateController updates(m_fixture->dataDir(), &m_fixture->app->controllerHost(), m_fixture->app.get());
        // With no settings file this is the default feed, which a rejected text must leave in
        // place.
        const QString before = updates.feed();
        QSignalSpy changed(&updates, &UpdateController::changed);
        // Removed so that a file found later can only have come from setFeed.
        QFile::remove(settingsPath());
        updates.setFeed(text);
        // A rejected feed is signalled once as well, because the status text changes even though
        // the feed does not.
        QCOMPARE(changed.size(), 1);
        if (accepted) {
            QCOMPARE(updates.feed(), stored);
            QCOMPARE(readJson(settingsPath()).value("feed").toString(), stored);
            QCOMPARE(updates.status(), stored.isEmpty() ? "No update feed configured." : "Ready to check for updates.");
            // The same value again: nothing saved, nothing reported.
            QFile::remove(settingsPath());
            // The stored form is passed, already trimmed, so it equals the current feed. The
            // signal count stays at 1 and the removed file is not written again.
            updates.setFeed(stored);
            QCOMPARE(changed.size(), 1);
            QVERIFY(!QFile::exists(settingsPath()));
        } else {
            QCOMPARE(updates.feed(), before);
            QCOMPARE(updates.status(), "Use an HTTPS update feed or an absolute local feed directory.");
            QVERIFY(!QFile::exists(settingsPath()));
        }
    }

    void checkDownloadAndInstallNow()
    {
        publish("0.11.0");
        UpdateController *updates = manualController();
        QVERIFY(updates->installed());
        QCOMPARE(updates->version(), "0.10.13");
        QCOMPARE(updates->status(), "Ready to check for updates.");
        QCOMPARE(updates->targetVersion(), QString());
        updates->check();
        // Status and busy change within the call itself, before the event loop runs. That is why
        // settle can be used right after check.
        QCOMPARE(updates->status(), "Checking for updates...");
        QVERIFY(updates->busy());
        // No feed change while the worker runs.
        updates->setFeed("/elsewhere");
        QCOMPARE(updates->feed(), m_feed->path());
        QVERIFY(settle(*updates));
        QCOMPARE(updates->status(), "Update available: 0.11.0");
        QCOMPARE(updates->targetVersion(), "0.11.0");
        QVERIFY(updates->notificationVisible());
        QVERIFY(!updates->downloaded());

        // Install before the download: the gate downloads, then asks to
        // close at once because the state is safe.
        QSignalSpy closeRequested(updates, &UpdateController::closeRequested);
        updates->install();
        QVERIFY(updates->installRequested());
        // Asking whether closing is allowed also sets the status to the reason when it is not,
        // which the next comparison reads.
        QVERIFY(!updates->canClose());
        QCOMPARE(updates->status(), "The update is not ready yet. Wait for the download, or cancel the scheduled "
                                    "update to close Velmora.");
        QVERIFY(settle(*updates));
        QVERIFY(updates->downloaded());
        // The close request may follow a moment after the controller turns idle, so it is waited
        // for and not compared directly.
        QTRY_COMPARE(closeRequested.size(), 1);
        QVERIFY(QFile::exists(rootFile("packages/velmora-0.11.0.pkg")));

        // A check while an install is requested does nothing.
        updates->check();
        QVERIFY(!updates->busy());

        QVERIFY(updates->canClose());
        // Hands the install over by writing apply.json, so the file is read only after this call.
        QVERIFY(updates->prepareClose());
        QCOMPARE(updates->status(), "Installing update and restarting\u2026");
        const QJsonObject apply = readJson(rootFile("packages/apply.json"));
        QCOMPARE(apply.value("version").toString(), "0.11.0");
        // Installing now reopens the program afterwards, unlike an install scheduled for closing.
        QCOMPARE(apply.value("restart").toBool(), true);
        // This test runs with the self-test switch among the arguments.
        QCOMPARE(apply.value("silent").toBool(), true);
        const QJsonArray arguments = apply.value("arguments").toArray();
        // The program's own name is left out of the arguments for the restart, hence one fewer
        // than the application has.
        QCOMPARE(arguments.size(), QCoreApplication::arguments().size() - 1);
        QCOMPARE(arguments.last().toString(), "self-test.ini");
        // Installing: closing is allowed from here on.
        QVERIFY(updates->canClose());
        delete updates;
    }

    void unsafeStatesKeepInstallWaiting_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("modal");
        QTest::newRow("new project view") << "newproject" << false;
        QTest::newRow("first-run view") << "firstrun" << false;
        // The view is the harmless "empty" one, so in this row the modal window alone blocks the
        // install.
        QTest::newRow("modal window") << "empty" << true;
    }
    void unsafeStatesKeepInstallWaiting()
    {
        QFETCH(QString, view);
        QFETCH(bool, modal);
        publish("0.11.0");
        UpdateController *updates = manualController();
        // Downloaded beforehand, so that what holds the install back is the state of the
        // application and not a missing package.
        checkAndDownload(*updates);
        m_fixture->app->showView(view);
        QWindow dialog;
        if (modal) {
            dialog.setModality(Qt::ApplicationModal);
            dialog.show();
            // The window counts as modal only once it is shown, so the test waits for that before
            // it requests the install.
            QTRY_VERIFY(QGuiApplication::modalWindow());
        }
        QSignalSpy closeRequested(updates, &UpdateController::closeRequested);
        updates->install();
        QCOMPARE(updates->status(), "Update downloaded. Waiting for a saved tune, disconnected ECU and completed "
                                    "operations before restarting.");
        // The call replaces the waiting text with advice for the user who tried to close, so the
        // order of these status comparisons matters.
        QVERIFY(!updates->canClose());
        QCOMPARE(updates->status(), "Save your tune, disconnect the ECU and finish active operations before updating. "
                                    "You can cancel the scheduled update to close without installing.");
        // A refused close must leave no apply.json behind, or the update would be handed over
        // while the state still forbids it.
        QVERIFY(!updates->prepareClose());
        QVERIFY(!QFile::exists(rootFile("packages/apply.json")));
        QCOMPARE(closeRequested.size(), 0);

        // Back to a safe state: the next gate run asks to close.
        dialog.hide();
        m_fixture->app->showView("empty");
        // install is not called again. The pending request is looked at repeatedly, and the close
        // request follows once the dialog is hidden and the view is back.
        QTRY_COMPARE_WITH_TIMEOUT(closeRequested.size(), 1, 5000);
        delete updates;
    }

    void scheduleOnCloseAndCancel()
    {
        publish("0.11.0");
        UpdateController *updates = manualController();
        checkAndDownload(*updates);
        QCOMPARE(updates->status(), "Update ready. Choose when to install.");
        updates->scheduleOnClose();
        QVERIFY(updates->installOnClose());
        QCOMPARE(updates->status(), "Update ready. It will install when you close Velmora, without reopening the app.");
        // Dismissing the notice also drops the scheduled install. The close that follows is
        // allowed but hands over no update.
        updates->dismissNotification();
        QVERIFY(!updates->installRequested());
        QVERIFY(!updates->notificationVisible());
        QCOMPARE(updates->status(), "Update ready. Choose when to install in Settings > Updates.");
        QVERIFY(updates->prepareClose());
        QVERIFY(!QFile::exists(rootFile("packages/apply.json")));

        // setAutoCheck(false) cancels a scheduled install and automatic download.
        updates->scheduleOnClose();
        // Switched on first, so that the next call has an automatic install to turn off together
        // with the scheduled one.
        updates->setAutoInstall(true);
        updates->setAutoCheck(false);
        QVERIFY(!updates->installRequested());
        QVERIFY(!updates->autoInstall());

        // The package is still downloaded after both cancellations, so it can be scheduled again
        // without another check.
        updates->scheduleOnClose();
        QVERIFY(updates->prepareClose());
        QCOMPARE(updates->status(), "Installing update as Velmora closes\u2026");
        // An install on closing leaves the program closed, as the status promised.
        QCOMPARE(readJson(rootFile("packages/apply.json")).value("restart").toBool(), false);
        delete updates;
    }

    // A new check that finds the same version forgets the download but remembers that the notice
    // was dismissed. A different version makes the notice visible again.
    void sameTargetKeepsDismissedButClearsDownload()
    {
        publish("0.11.0");
        UpdateController *updates = manualController();
        checkAndDownload(*updates);
        updates->dismissNotification();
        updates->check();
        QVERIFY(settle(*updates));
        QVERIFY(updates->available());
        // The earlier download no longer counts after a check, even for the same version, so it
        // would have to be fetched again.
        QVERIFY(!updates->downloaded());
        QVERIFY(!updates->notificationVisible());
        publish("0.12.0");
        updates->check();
        QVERIFY(settle(*updates));
        QCOMPARE(updates->targetVersion(), "0.12.0");
        QVERIFY(updates->notificationVisible());
        delete updates;
    }

    void tamperedDownloadFailsAndStopsTheGate()
    {
        // "0.11" and "9.99" have the same length, so the announced size is still right and the
        // checksum comparison alone must reject the package.
        publish("0.11.0", QByteArray(kPackage).replace("0.11", "9.99"));
        UpdateController *updates = manualController();
        updates->check();
        QVERIFY(settle(*updates));
        // The request starts the download itself, as nothing has been downloaded yet.
        updates->install();
        QVERIFY(settle(*updates));
        QVERIFY(!updates->downloaded());
        QVERIFY(updates->status().contains("does not match its checksum"));
        QVERIFY(!QFile::exists(rootFile("packages/velmora-0.11.0.pkg")));
        // Failed: the gate does not retry by itself.
        QTest::qWait(2300);
        QVERIFY(!updates->busy());
        QVERIFY(updates->status().contains("does not match its checksum"));
        delete updates;
    }

    void upToDate()
    {
        // The feed offers exactly the installed version, which is not an update, so no target
        // version is set.
        publish("0.10.13");
        UpdateController *updates = manualController();
        updates->check();
        QVERIFY(settle(*updates));
        QCOMPARE(updates->status(), "You are up to date.");
        QVERIFY(!updates->available());
        QCOMPARE(updates->targetVersion(), QString());
        delete updates;
    }

    // The server takes the request but sends no answer, so the check has to end by its own time
    // limit and report the feed in the status.
    void silentFeedEndsInTime()
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer silent;
        silent.silent = true;
        server.answer("/feed/releases.json", silent);
        installPackage();
        storeSettings({{"feed", server.url("/feed")}, {"autoCheck", false}, {"autoInstall", false},
                       {"automaticUpdates", 1}});
        auto *updates = new UpdateController(m_fixture->dataDir(), &m_fixture->app->controllerHost(), m_fixture->app.get());
        updates->check();
        // Waits 20 seconds instead of using settle with its 15, to leave room for the controller's
        // own limit.
        QVERIFY(QTest::qWaitFor([&] { return !updates->busy(); }, 20000));
        QVERIFY(!updates->available());
        QVERIFY(updates->status().startsWith("Update feed"));
        delete updates;
    }
};

// The program's arguments carry the self-test switch, as in a self-test
// run; the test's own arguments stay as they are.
int main(int argc, char **argv)
{
    // The added entries go into a copy, and qExec below receives the original arguments. The test
    // framework would otherwise meet options that it does not know.
    std::vector<char *> arguments(argv, argv + argc);
    // Writable arrays are used because argv holds pointers to non-const characters.
    char smoke[] = "--smoke";
    char ini[] = "self-test.ini";
    arguments.push_back(smoke);
    arguments.push_back(ini);
    // QGuiApplication keeps a reference to the count and uses the argument array, so both are
    // declared before it and outlive it.
    int count = int(arguments.size());
    QGuiApplication application(count, arguments.data());
    TestUpdateController test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_updatecontroller.moc"
