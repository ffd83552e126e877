// The update framework stand-in: the package marker, the feed rules, the
// newest-release check, the checked download, and the apply that only
// records itself until the next start-up step.

#include "updatefw/Velopack.h"

#include "LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the message into a fixed buffer. The conversion stops at the first zero byte, so it relies
// on the call leaving terminated text there.
QString lastError()
{
    char buffer[512];
    vpkc_get_last_error(buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// A failing QVERIFY returns from this helper only: the test is marked failed, yet the calling test
// body goes on. The file is closed when the helper ends, so the content is on disk before a
// manager reads it.
void writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
}

// A file that is absent or not JSON gives an empty object, so the caller's comparison fails on a
// missing value.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Size and checksum are computed from the bytes passed in, not from the file in the feed folder.
// Passing other bytes than m_package therefore makes an entry that its package cannot satisfy.
QJsonObject release(const QString &version, const QString &file, const QByteArray &bytes)
{
    return {{"version", version},
            {"file", file},
            {"size", double(bytes.size())},
            {"sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}};
}

// Holds one manager handle for a scope, so a QVERIFY that returns early still frees it. After a
// refused open the destructor passes on a null handle.
struct Manager {
    vpkc_update_manager_t *handle = nullptr;
    bool open(const QString &feed) { return vpkc_new_update_manager(feed.toUtf8().constData(), nullptr, nullptr, &handle); }
    ~Manager() { vpkc_free_update_manager(handle); }
};

} // namespace

// Each row starts from an application root without a marker. A test then calls install() and,
// where it needs a feed, publish() before it opens a Manager, because the framework works from
// those files on disk.
class TestVelopack : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Unlike m_root, this folder is not emptied between rows. A releases.json from an earlier test
    // stays until the next one overwrites it, so a test that checks for updates must write its own
    // first.
    QTemporaryDir m_feed;
    const QByteArray m_package = QByteArray("package bytes of 0.11.0");

    void install(const QString &version)
    {
        writeJson(QDir(m_root.path()).filePath("velmora-package.json"), {{"id", "velmora"}, {"version", version}});
    }
    void publish(const QJsonArray &releases)
    {
        writeJson(QDir(m_feed.path()).filePath("releases.json"), {{"releases", releases}});
    }

private slots:
    // Qt Test runs this before every test function and again for every data row.
    void init()
    {
        // Drops the marker, the downloaded packages and any apply.json of the previous row. The
        // removal takes the folder itself too, so it has to be created again before anything is
        // written into it.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
        qputenv("VPKC_APP_ROOT", m_root.path().toUtf8());
        // The package in the feed folder is always m_package. Tests that want a mismatch change
        // the entry in releases.json instead.
        QFile package(QDir(m_feed.path()).filePath("velmora-0.11.0.pkg"));
        QVERIFY(package.open(QIODevice::WriteOnly));
        package.write(m_package);
    }

    // No install() here, and the feed is an acceptable absolute folder, so the missing marker is
    // what makes opening fail. The message has to name the root that was looked at.
    void notInstalledFailsWithText()
    {
        Manager manager;
        QVERIFY(!manager.open(m_feed.path()));
        QVERIFY(!manager.handle);
        QVERIFY(lastError().contains(m_root.path()));
    }

    void feedRules_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("accepted");
        // The test does not create this folder: opening judges the form of the address, not
        // whether a feed is there.
        QTest::newRow("absolute folder") << QStringLiteral("/srv/feed") << true;
        QTest::newRow("http 127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/feed") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/feed") << true;
        QTest::newRow("http ::1") << QStringLiteral("http://[::1]:9/feed") << true;
        QTest::newRow("http other host") << QStringLiteral("http://example.com/feed") << false;
        QTest::newRow("https (no transport here)") << QStringLiteral("https://example.com/feed") << false;
        // The host is a permitted one, so this row fails on the scheme alone.
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/feed") << false;
        QTest::newRow("relative folder") << QStringLiteral("feed/stable") << false;
    }
    void feedRules()
    {
        QFETCH(QString, feed);
        QFETCH(bool, accepted);
        // The marker must be present, or the refused rows would fail for want of an installation
        // and prove nothing about the feed.
        install("0.10.13");
        Manager manager;
        QCOMPARE(manager.open(feed), accepted);
        if (!accepted)
            QVERIFY(!lastError().isEmpty());
    }

    void currentVersionReportsLengthFirst()
    {
        install("0.10.13");
        Manager manager;
        QVERIFY(manager.open(m_feed.path()));
        // A null buffer of size 0 asks for the length alone. "0.10.13" has 7 characters and the
        // terminator is not counted, hence the 8 bytes below.
        QCOMPARE(vpkc_get_current_version(manager.handle, nullptr, 0), size_t(7));
        char buffer[8];
        vpkc_get_current_version(manager.handle, buffer, sizeof buffer);
        QCOMPARE(QByteArray(buffer), QByteArray("0.10.13"));
    }

    void checkPicksNewestAboveInstalled_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("target");
        // The newest stands in the middle, so taking the first or the last entry of the list would
        // fail.
        QTest::newRow("newest of several") << QStringList{"0.10.14", "0.11.0", "0.10.2"} << 0 << "0.11.0";
        // Compared as text, "0.9.0" would sort above "0.10.13"; the row holds only if the parts
        // are compared as numbers, 9 below 10. The equal version must not count as an update
        // either.
        QTest::newRow("only older or equal") << QStringList{"0.10.13", "0.9.0"} << 1 << "";
        // An empty list is a valid feed with nothing to offer: the answer is 1, not the -1 of a
        // broken feed.
        QTest::newRow("none") << QStringList{} << 1 << "";
    }
    void checkPicksNewestAboveInstalled()
    {
        QFETCH(QStringList, versions);
        QFETCH(int, answer);
        QFETCH(QString, target);
        install("0.10.13");
        QJsonArray releases;
        for (const QString &version : versions)
            releases.append(release(version, "velmora-" + version + ".pkg", m_package));
        publish(releases);
        Manager manager;
        QVERIFY(manager.open(m_feed.path()));
        vpkc_update_info_t info{};
        QCOMPARE(int(vpkc_check_for_updates(manager.handle, &info)), answer);
        // The target is read only after answer 0, which reports an update; the info is freed after
        // either answer.
        if (answer == 0)
            QCOMPARE(QString::fromUtf8(info.TargetFullRelease->Version), target);
        vpkc_free_update_info(&info);
    }

    void malformedReleasesAreAnError_data()
    {
        QTest::addColumn<QByteArray>("releases");
        QTest::newRow("not JSON") << QByteArray("<html>");
        // Valid JSON whose key is "release" instead of "releases", so parsing succeeds and the
        // missing list must be noticed.
        QTest::newRow("no list") << QByteArray(R"({"release": []})");
        // The other fields are filled in, leaving the path in the file name as the reason for
        // refusal. Such a name would lead out of the folder it is joined to.
        QTest::newRow("file with a path") << QByteArray(R"({"releases": [{"version": "1.0.0", "file": "../x",
            "size": 1, "sha256": "0000000000000000000000000000000000000000000000000000000000000000"}]})");
        QTest::newRow("no checksum") << QByteArray(R"({"releases": [{"version": "1.0.0", "file": "x", "size": 1}]})");
    }
    void malformedReleasesAreAnError()
    {
        QFETCH(QByteArray, releases);
        install("0.10.13");
        QFile file(QDir(m_feed.path()).filePath("releases.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(releases);
        // Closed by hand because the file object lives on to the end of the test, while the check
        // below has to read the complete content.
        file.close();
        Manager manager;
        // Opening does not depend on the list being readable; a broken one shows up at the check.
        QVERIFY(manager.open(m_feed.path()));
        vpkc_update_info_t info{};
        QCOMPARE(int(vpkc_check_for_updates(manager.handle, &info)), -1);
        QVERIFY(lastError().startsWith("Update feed"));
    }

    void downloadChecksSizeAndHash_data()
    {
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<bool>("ok");
        QTest::newRow("matching") << m_package << true;
        // Both zeros change, giving "package bytes of 9.11.9". The length stays at 23 bytes, so
        // only the checksum can reveal the difference.
        QTest::newRow("tampered byte") << QByteArray(m_package).replace('0', '9') << false;
        // The entry announces 24 bytes while the feed's file has 23.
        QTest::newRow("longer file") << m_package + "!" << false;
    }
    void downloadChecksSizeAndHash()
    {
        QFETCH(QByteArray, published);
        QFETCH(bool, ok);
        install("0.10.13");
        publish({release("0.11.0", "velmora-0.11.0.pkg", published)});
        Manager manager;
        QVERIFY(manager.open(m_feed.path()));
        vpkc_update_info_t info{};
        // The check still finds the update, since the entry is well formed; a mismatch can only
        // appear once the package is fetched.
        QCOMPARE(int(vpkc_check_for_updates(manager.handle, &info)), 0);
        QCOMPARE(vpkc_download_updates(manager.handle, &info, nullptr, nullptr), ok);
        const QString downloaded = QDir(m_root.path()).filePath("packages/velmora-0.11.0.pkg");
        // A refused download must not leave a file under the package's final name.
        QCOMPARE(QFile::exists(downloaded), ok);
        if (!ok)
            QVERIFY(lastError().contains("velmora-0.11.0.pkg"));
        vpkc_free_update_info(&info);
    }

    void applyRecordsAndNextStartMovesMarker_data()
    {
        QTest::addColumn<bool>("tamperAfterApply");
        QTest::newRow("untouched") << false;
        QTest::newRow("changed after apply") << true;
    }
    void applyRecordsAndNextStartMovesMarker()
    {
        QFETCH(bool, tamperAfterApply);
        install("0.10.13");
        publish({release("0.11.0", "velmora-0.11.0.pkg", m_package)});
        {
            // The inner scope frees the manager before the start-up step below, as if the first
            // program run had ended.
            Manager manager;
            QVERIFY(manager.open(m_feed.path()));
            vpkc_update_info_t info{};
            QCOMPARE(int(vpkc_check_for_updates(manager.handle, &info)), 0);
            QVERIFY(vpkc_download_updates(manager.handle, &info, nullptr, nullptr));
            // The argument array only points into these two byte arrays, so they must live until
            // the call has returned.
            QByteArray a = "--smoke", b = "x.ini";
            char *arguments[] = {a.data(), b.data()};
            QVERIFY(vpkc_wait_exit_then_apply_updates(manager.handle, info.TargetFullRelease, true, true, arguments, 2));
            vpkc_free_update_info(&info);
        }
        const QString applyPath = QDir(m_root.path()).filePath("packages/apply.json");
        const QJsonObject apply = readJson(applyPath);
        QCOMPARE(apply.value("version").toString(), "0.11.0");
        QCOMPARE(apply.value("silent").toBool(), true);
        QCOMPARE(apply.value("restart").toBool(), true);
        QCOMPARE(apply.value("arguments").toArray(), (QJsonArray{"--smoke", "x.ini"}));
        // Still the old version until the next start-up step.
        QCOMPARE(readJson(QDir(m_root.path()).filePath("velmora-package.json")).value("version").toString(), "0.10.13");
        if (tamperAfterApply) {
            // The package passed its check when it was downloaded. The added byte changes its size
            // and checksum afterwards, so only a second check at start-up can notice it.
            QFile package(QDir(m_root.path()).filePath("packages/velmora-0.11.0.pkg"));
            QVERIFY(package.open(QIODevice::Append));
            package.write("x");
        }
        // With automatic applying turned off, the recorded apply must still be carried out,
        // because it was asked for explicitly.
        vpkc_app_set_auto_apply_on_startup(false);
        vpkc_app_run(nullptr);
        QCOMPARE(readJson(QDir(m_root.path()).filePath("velmora-package.json")).value("version").toString(),
                 tamperAfterApply ? "0.10.13" : "0.11.0");
        // The record goes in both rows, so a refused package is not tried again at each start.
        QVERIFY(!QFile::exists(applyPath));
    }

    // A feed file counts only with its end told by its length: one that the
    // closing connection ends may be cut short and is refused.
    void loopbackFeed_data()
    {
        QTest::addColumn<bool>("releasesLength");
        QTest::addColumn<bool>("packageLength");
        QTest::addColumn<QString>("error");
        QTest::newRow("lengths") << true << true << QString();
        QTest::newRow("feed ended by the connection closing")
            << false << true
            << QStringLiteral("Update feed: the download of releases.json is incomplete: the server did not send its "
                              "length");
        QTest::newRow("package ended by the connection closing")
            << true << false
            << QStringLiteral("Update feed: the download of v.pkg is incomplete: the server did not send its length");
    }

    void loopbackFeed()
    {
        QFETCH(bool, releasesLength);
        QFETCH(bool, packageLength);
        QFETCH(QString, error);
        install("0.10.13");
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer releases;
        releases.body = QJsonDocument(QJsonObject{{"releases", QJsonArray{release("0.11.0", "v.pkg", m_package)}}})
                            .toJson();
        releases.contentLength = releasesLength;
        server.answer("/feed/releases.json", releases);
        LoopbackHttpServer::Answer package;
        package.body = m_package;
        package.contentLength = packageLength;
        server.answer("/feed/v.pkg", package);
        // The transfers run on a worker thread with their own event loop,
        // as the program runs them; this thread serves.
        bool downloaded = false;
        QString failure;
        QThread *worker = QThread::create([&] {
            Manager manager;
            // If opening fails, both results keep their initial values. No row expects a failure
            // with an empty message, so the test cannot pass by accident.
            if (!manager.open(server.url("/feed")))
                return;
            vpkc_update_info_t info{};
            if (vpkc_check_for_updates(manager.handle, &info) == 0)
                downloaded = vpkc_download_updates(manager.handle, &info, nullptr, nullptr);
            // Read on the worker, right after the failing call and before anything else is called
            // on the framework.
            if (!downloaded)
                failure = lastError();
            vpkc_free_update_info(&info);
        });
        worker->start();
        // This wait keeps the event loop running, which the server needs to answer. A blocking
        // wait on the worker would leave its requests unanswered. The results are read only after
        // the thread has finished.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QCOMPARE(downloaded, error.isEmpty());
        QCOMPARE(failure, error);
        // Once the list is refused, the package must not even be requested.
        QCOMPARE(server.log(), releasesLength ? QStringList({"GET /feed/releases.json", "GET /feed/v.pkg"})
                                              : QStringList({"GET /feed/releases.json"}));
    }
};

QTEST_GUILESS_MAIN(TestVelopack)
#include "tst_velopack.moc"
