// Installed versions: the signed echo package written into a new version
// directory, then tampered with in the ways a disk or another program can.

#include "plugins/InstalledVersion.h"
#include "plugins/PackageArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace vl::plugins;

namespace {

// The folder comes from the build as a macro and holds both trust.json and the signed
// echo.vlplugin that the tests start from.
const QString kPlugins = QStringLiteral(VL_TEST_PLUGIN_DIR);
const QString kLibrary = QStringLiteral("payload/linux-x64/plugin-echo.so");

// Parent folders are created first, because tampering rows write into folders the package does not
// have, such as assets. An existing file is emptied before the write, so a shorter text leaves no
// old tail. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

using Tamper = std::function<void(const QDir &)>;

// A named pipe in place of the file.
Tamper pipeAt(const QString &relative)
{
    // The path is captured by value because the returned function runs long after pipeAt has
    // returned. The remove comes first since mkfifo fails on a path that exists; where nothing is
    // there, as with the runtime manifest, the remove simply has no effect.
    return [relative](const QDir &d) {
        QFile::remove(d.filePath(relative));
        mkfifo(QFile::encodeName(d.filePath(relative)).constData(), 0600);
    };
}

// If the check has not returned after a long wait, opens every named pipe
// below the folder for writing once, so that a reader stuck in open() gets
// end of file and the test fails instead of hanging.
class PipeWatchdog
{
public:
    // The folder is copied into the thread, so the thread does not depend on the caller's string
    // staying alive.
    explicit PipeWatchdog(const QString &folder)
        : thread([this, folder] {
              std::unique_lock lock(mutex);
              // The predicate form returns the value of done: true when finish() was called within
              // ten seconds, false on timeout. It also looks at done before sleeping, so a
              // finish() that comes before the thread starts waiting is not missed.
              if (wake.wait_for(lock, std::chrono::seconds(10), [this] { return done; }))
                  return;
              // The mutex is still held here, so a finish() called during the walk waits until the
              // pipes have been handled.
              fired = true;
              // Pipes are listed only with the System filter, and names that start with a dot only
              // with Hidden.
              QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                              QDirIterator::Subdirectories);
              while (it.hasNext()) {
                  const QByteArray path = QFile::encodeName(it.next());
                  struct stat status {};
                  // lstat looks at the entry itself, so a symbolic link that leads to a pipe is
                  // passed over.
                  if (lstat(path.constData(), &status) == 0 && S_ISFIFO(status.st_mode)) {
                      // With O_NONBLOCK, opening a pipe for writing fails at once if nobody is
                      // reading, so the watchdog cannot get stuck itself. If a reader is waiting,
                      // the open succeeds, and the close that follows gives that reader end of
                      // file.
                      const int fd = open(path.constData(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0)
                          close(fd);
                  }
              }
          })
    {
    }
    // Covers a test that leaves early: destroying a std::thread that is still joinable would end
    // the process.
    ~PipeWatchdog() { finish(); }

    // True when the watchdog had to release a reader.
    bool finish()
    {
        {
            // The inner block drops the lock before the join. Joining with it held would deadlock,
            // because the thread needs the mutex to come out of its wait.
            const std::lock_guard lock(mutex);
            done = true;
        }
        wake.notify_all();
        // After the first join the thread is no longer joinable, so the destructor may call
        // finish() again after the test has done so.
        if (thread.joinable())
            thread.join();
        // Reading fired without the lock is fine here, since the thread that writes it has already
        // been joined.
        return fired;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool fired = false;
    std::thread thread; // last: it starts once everything above exists
};

} // namespace

// Lets QtTest carry the function as a column value in addColumn and QFETCH.
Q_DECLARE_METATYPE(Tamper)

class TestInstalledVersion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeThenVerify();
    void tampering_data();
    void tampering();
    void writeRefusesExistingPath();

private:
    QString freshVersion();

    // Filled once by initTestCase and then used as the source for every version directory the
    // tests write.
    PackageInfo m_package;
    QTemporaryDir m_dir;
    QString m_trust = kPlugins + "/trust.json";
    int m_count = 0;
};

void TestInstalledVersion::initTestCase()
{
    QString error;
    // A failure here stops QtTest from running the other test functions, which would have no
    // package to write.
    QVERIFY2(verifyPackageFile(kPlugins + "/echo.vlplugin", m_trust, &m_package, &error), qPrintable(error));
}

QString TestInstalledVersion::freshVersion()
{
    // The counter gives a new path per call: v1/versions/1.0.0, then v2/versions/1.0.0. Nothing is
    // created here, so writePackagePayload has to make the parent folders as well.
    const QString path = m_dir.filePath(QStringLiteral("v%1/versions/1.0.0").arg(++m_count));
    QString error;
    // QVERIFY returns without a value, so it does not fit a function that returns a QString. A
    // failed write is logged, and the path is returned all the same.
    if (!writePackagePayload(m_package, path, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

void TestInstalledVersion::writeThenVerify()
{
    const QString path = freshVersion();
    QVERIFY(QFile::exists(path + "/plugin.json"));
    QVERIFY(QFile::exists(path + "/signature.json"));
    PackageInfo info;
    // Starts with text so that the check below proves a successful verification clears the
    // message.
    QString error = "stale";
    QVERIFY2(verifyInstalledVersion(path, m_trust, &info, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(info.id, QStringLiteral("dev.velmora.echo"));
    QCOMPARE(info.entry, kLibrary);
    // The installed result lists the payload alone. After verifyPackageFile the same map also
    // holds plugin.json and signature.json.
    QCOMPARE(info.files->keys(), (QStringList{"licenses/LICENSE", kLibrary}));
    QCOMPARE(info.files->value(kLibrary), m_package.files->value(kLibrary));
}

void TestInstalledVersion::tampering_data()
{
    QTest::addColumn<Tamper>("tamper");
    // An empty error means that the change must be accepted.
    QTest::addColumn<QString>("error");
    // This text is for things on disk that the inventory does not account for; the next one is for
    // inventory files that are absent or are not plain files.
    const QString unexpected = QStringLiteral("Unexpected or linked installed file");
    const QString linked = QStringLiteral("Installed payload missing or linked");

    QTest::newRow("runtime manifest") << Tamper([](const QDir &d) {
        writeFile(d.filePath("payload/linux-x64/runtime.json"), "{}");
    }) << QString();
    // A folder without files in it is tolerated, although the inventory does not mention it.
    QTest::newRow("empty folder") << Tamper([](const QDir &d) { d.mkpath("assets/empty"); }) << QString();
    QTest::newRow("deleted") << Tamper([](const QDir &d) { QDir(d).removeRecursively(); })
                             << "Installed version directory missing";
    // 65537 bytes is one more than 64 KiB. An oversized file is reported with the same text as a
    // missing one.
    QTest::newRow("oversized signature") << Tamper([](const QDir &d) {
        writeFile(d.filePath("signature.json"), QByteArray(65537, ' '));
    }) << "Installed package metadata missing";
    QTest::newRow("manifest not an object") << Tamper([](const QDir &d) { writeFile(d.filePath("plugin.json"), "[]"); })
                                            << "Installed manifest is invalid";
    // Editing the manifest also breaks its signature, yet the expected text is about the path, so
    // the path has to be refused before the signature is judged.
    QTest::newRow("inventory path leaves the folder") << Tamper([](const QDir &d) {
        QFile file(d.filePath("plugin.json"));
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll().replace("\"licenses/LICENSE\"", "\"../LICENSE\"");
        file.close();
        writeFile(d.filePath("plugin.json"), bytes);
    }) << "Unsafe installed file path";
    QTest::newRow("missing licence") << Tamper([](const QDir &d) { QFile::remove(d.filePath("licenses/LICENSE")); })
                                     << linked;
    // The link leads to the library's own unchanged bytes inside the version directory. It is
    // still refused, so matching content does not excuse a link.
    QTest::newRow("library linked to a copy inside") << Tamper([](const QDir &d) {
        QFile::rename(d.filePath(kLibrary), d.filePath("licenses/copy.so"));
        QFile::link(d.filePath("licenses/copy.so"), d.filePath(kLibrary));
    }) << linked;
    QTest::newRow("hidden file") << Tamper([](const QDir &d) { writeFile(d.filePath("assets/.notes"), "x"); })
                                 << unexpected;
    QTest::newRow("library copy under another name") << Tamper([](const QDir &d) {
        QFile::copy(d.filePath(kLibrary), d.filePath("payload/linux-x64/other.so"));
    }) << unexpected;
    // The name runtime.json is not enough: the same file is accepted in payload/linux-x64 and
    // refused one folder higher.
    QTest::newRow("runtime manifest in another folder") << Tamper([](const QDir &d) {
        writeFile(d.filePath("payload/runtime.json"), "{}");
    }) << unexpected;
    QTest::newRow("fifo") << Tamper([](const QDir &d) {
        mkfifo(QFile::encodeName(d.filePath("pipe")).constData(), 0600);
    }) << unexpected;
    // A pipe in place of a file the check reads is refused without waiting
    // for a writer; one under the runtime manifest's name (which the check
    // does not read, but the manager and the worker do) is unexpected.
    QTest::newRow("fifo as plugin.json") << pipeAt("plugin.json") << "Installed package metadata missing";
    QTest::newRow("fifo as signature.json") << pipeAt("signature.json") << "Installed package metadata missing";
    QTest::newRow("fifo as licence") << pipeAt("licenses/LICENSE") << linked;
    // Same path as the accepted runtime manifest row, so what differs is the kind of file.
    QTest::newRow("fifo as runtime manifest") << pipeAt("payload/linux-x64/runtime.json") << unexpected;
    QTest::newRow("metadata linked to a copy inside") << Tamper([](const QDir &d) {
        QFile::rename(d.filePath("signature.json"), d.filePath("licenses/signature.json"));
        QFile::link(d.filePath("licenses/signature.json"), d.filePath("signature.json"));
    }) << "Installed package metadata missing";
    QTest::newRow("broken link") << Tamper([](const QDir &d) { QFile::link(d.filePath("nowhere"), d.filePath("gone")); })
                                 << unexpected;
    QTest::newRow("folder link") << Tamper([](const QDir &d) { QFile::link(d.filePath("payload"), d.filePath("more")); })
                                 << unexpected;
    QTest::newRow("changed library byte") << Tamper([](const QDir &d) {
        QFile file(d.filePath(kLibrary));
        file.open(QIODevice::ReadWrite);
        // One byte is overwritten in place and the length stays the same, which leaves the hash to
        // reveal the change.
        file.seek(100);
        file.write("x");
    }) << "Package payload hash or length mismatch";
}

void TestInstalledVersion::tampering()
{
    QFETCH(Tamper, tamper);
    QFETCH(QString, error);
    // Every row damages a directory of its own, so no row sees what another one did.
    const QString path = freshVersion();
    tamper(QDir(path));
    PackageInfo info;
    QString message = "stale";
    // Started after the tampering, so the pipes exist, and before the check that might block on
    // one.
    PipeWatchdog watchdog(path);
    const bool ok = verifyInstalledVersion(path, m_trust, &info, &message);
    // The watchdog is stopped before the results are compared, so a check that had to be released
    // is reported as waiting and not as a wrong message.
    QVERIFY2(!watchdog.finish(), "the check waited on a named pipe");
    QCOMPARE(message, error);
    QCOMPARE(ok, error.isEmpty());
    // The file map must be set on success and stay null on refusal, so a caller cannot pick up
    // files from a version that failed.
    QCOMPARE(bool(info.files), ok);
}

void TestInstalledVersion::writeRefusesExistingPath()
{
    // Even an empty directory counts as existing. The refused write must also leave it empty.
    const QString existing = m_dir.filePath("existing");
    QVERIFY(QDir().mkpath(existing));
    QString error;
    QVERIFY(!writePackagePayload(m_package, existing, &error));
    QCOMPARE(error, QStringLiteral("Cannot create new version directory"));
    QVERIFY(QDir(existing).isEmpty());

    // A plain file at the target path is refused with the same text as a directory.
    const QString file = m_dir.filePath("file");
    QVERIFY(writeFile(file, "x"));
    QVERIFY(!writePackagePayload(m_package, file, &error));
    QCOMPARE(error, QStringLiteral("Cannot create new version directory"));
}

QTEST_GUILESS_MAIN(TestInstalledVersion)
#include "tst_installedversion.moc"
