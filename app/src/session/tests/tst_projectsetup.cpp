/*
 * Drives the project setup controller from reading an ECU's signature to a matching definition
 * file in the local cache. Each test builds a Setup with its own temporary folders, starts an
 * operation and waits until busy() is false before it checks the status text, the path and the
 * files on disk. A search tries the cache first, then the other program's folder, then the
 * candidate addresses; a download is a separate second step. Loopback servers and a simulated ECU
 * process replace the network and the hardware. Counts of the changed signal show that an
 * abandoned operation reports nothing later.
 */
#include "session/ProjectSetupController.h"

#include "LoopbackHttpServer.h"
#include "LoopbackHttpsServer.h"
#include "TestSupport.h"

#include "ini/DefinitionCache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Taken from the controller, so the tests on either side of the limit follow it when it changes.
constexpr qint64 kLimit = ProjectSetupController::kMaxDefinitionSize;
const QString kSignature = QStringLiteral("session 1.0");
// Folder given by the build that holds the certificate and key of the loopback HTTPS server.
const QString kTls = QStringLiteral(VL_DOWNLOAD_TLS_DIR);

// The session test definition with another signature, padded with comment
// lines to size bytes when size is given.
QByteArray definitionText(const QString &signature, qint64 size = -1)
{
    // The quotes are part of the replaced text, so only the quoted signature changes and not the
    // same words elsewhere in the file. Without a size, or with one not above the natural length,
    // the text is returned unpadded.
    QByteArray text = readFixture(QStringLiteral("session-ecu.ini"));
    text.replace("\"session 1.0\"", "\"" + signature.toUtf8() + "\"");
    if (size > text.size()) {
        const qint64 missing = size - text.size();
        QByteArray padding(missing, 'x');
        // A line break every 4096 bytes keeps the lines short even in a 16 MiB file. std::min puts
        // the last break on the final byte when the last block is incomplete: with 5000 bytes
        // missing, the blocks start at 0 and 4096 and end at 4095 and 4999.
        for (qint64 at = 0; at < missing; at += 4096) {
            padding[at] = ';';
            padding[std::min(at + 4095, missing - 1)] = '\n';
        }
        // Starts the padding on a new line, so that it cannot run on from the last line of the
        // fixture.
        padding[0] = '\n';
        text += padding;
        text[text.size() - 1] = '\n';
    }
    return text;
}

// Creates the folders on the way and returns the path, so a call can be used directly as an
// argument. A failed or short write aborts the whole run, because every check that depends on the
// file would be meaningless.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Asks the cache itself for the file name, so the tests do not carry a second copy of its naming
// rule.
QString cachedName(const QString &signature)
{
    return vl::ini::DefinitionCache::fileNameFor(signature);
}

// Lets the pool finish its jobs and delivers their results.
void settle()
{
    // Waiting for the pool does not run this thread's event loop, so results that the jobs posted
    // are still queued afterwards. They are delivered by the next call, and the short wait covers
    // what those deliveries start in turn.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTest::qWait(50);
}

// One controller with its own folders. The order of the members matters: the paths need root, and
// the controller needs the paths, so it comes last. In the reverse order of destruction the
// controller goes first, while its folders still exist.
struct Setup {
    QTemporaryDir root;
    // Only a path: neither this folder nor the external one is created here. Tests write files
    // into them when they need them to exist.
    QString cache = root.filePath(QStringLiteral("inis"));
    QString external = root.filePath(QStringLiteral("ecuDef"));
    QStringList candidates;
    // The lambda replaces the lookup of download addresses and ignores the signature it is given.
    // It reads candidates when it is called, so a test can fill the list after construction.
    // Because it holds this, a Setup has to stay where it was built.
    ProjectSetupController controller{cache, nullptr, [this](const QString &) { return candidates; }, external};
};

#ifdef VL_SIM_ECU
// The simulated ECU with a signature, on TCP or a pseudo-terminal; the first
// line it prints is the port or the terminal path.
struct SimEcu {
    QProcess process;
    QString address;

    // Starts the simulator and blocks until it has printed something, because the port or terminal
    // is not known before that. If it does not start within ten seconds the address stays empty,
    // which the tests can check.
    SimEcu(const QString &signature, bool pty)
    {
        QStringList arguments{fixturePath(QStringLiteral("session-ecu.ini")), QStringLiteral("--signature"), signature};
        if (pty)
            arguments << QStringLiteral("--pty");
        process.start(QStringLiteral(VL_SIM_ECU), arguments);
        process.waitForReadyRead(10000);
        address = QString::fromUtf8(process.readLine().trimmed());
    }
    // Waiting after the kill makes sure that the process has ended before its QProcess object is
    // destroyed.
    ~SimEcu()
    {
        process.kill();
        process.waitForFinished();
    }
    // Builds the same kind of map that identify() takes for a real connection. The TCP port is
    // passed as the text the simulator printed, so this also covers a port given as a string.
    QVariantMap connection(bool pty) const
    {
        if (pty)
            return {{"protocol", "Serial"}, {"port", address}, {"baudRate", 115200}};
        return {{"protocol", "TcpBridge"}, {"host", "127.0.0.1"}, {"tcpPort", address}};
    }
};
#endif

} // namespace

// No test relies on another's files, since each one creates its own Setup. Tests that come in
// pairs take their rows from the function ending in _data.
class ProjectSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void identificationFailures_data()
    {
        QTest::addColumn<QVariantMap>("connection");
        QTest::addColumn<QString>("status");
        const QString hostAndPort = QStringLiteral("Enter a host and a TCP port between 1 and 65535.");
        const QString serial = QStringLiteral("Select a serial port and baud rate.");
        const QString couldNot = QStringLiteral("Could not connect. Check the address or serial port and try again.");
        // Gets a port on which nobody listens: the system assigns one, its number is noted and the
        // server is closed again. The connection attempt in the row further down is then refused.
        QTcpServer closed;
        closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        const int closedPort = closed.serverPort();
        closed.close();

        QTest::newRow("Mock") << QVariantMap{{"protocol", "Mock"}}
                              << QStringLiteral("Select serial or TCP/IP to identify an ECU.");
        // Protocol names are compared exactly, so the lower-case spelling gets the same answer as
        // an unsupported protocol.
        QTest::newRow("protocol case") << QVariantMap{{"protocol", "tcpbridge"}}
                                       << QStringLiteral("Select serial or TCP/IP to identify an ECU.");
        QTest::newRow("TCP port 0") << QVariantMap{{"protocol", "TcpBridge"}, {"host", "127.0.0.1"}, {"tcpPort", 0}}
                                    << hostAndPort;
        QTest::newRow("TCP port 65536")
            << QVariantMap{{"protocol", "TcpBridge"}, {"host", "127.0.0.1"}, {"tcpPort", 65536}} << hostAndPort;
        // Text that is no number gets the same message as a number outside the range.
        QTest::newRow("TCP port not a number")
            << QVariantMap{{"protocol", "TcpBridge"}, {"host", "127.0.0.1"}, {"tcpPort", "abc"}} << hostAndPort;
        // The port in this row is valid, so the message can only come from the host, whose blanks
        // do not count as a name.
        QTest::newRow("TCP host of blanks") << QVariantMap{{"protocol", "TcpBridge"}, {"host", "  "}, {"tcpPort", 29001}}
                                            << hostAndPort;
        QTest::newRow("serial rate 0") << QVariantMap{{"protocol", "Serial"}, {"port", "/dev/null"}, {"baudRate", 0}}
                                       << serial;
        QTest::newRow("serial without port") << QVariantMap{{"protocol", "Serial"}, {"port", " "}, {"baudRate", 115200}}
                                             << serial;
        // The last two rows pass the checks of their input and fail only when the connection is
        // opened. They share a message that fits both kinds of link.
        QTest::newRow("TCP nobody listening")
            << QVariantMap{{"protocol", "TcpBridge"}, {"host", "127.0.0.1"}, {"tcpPort", closedPort}} << couldNot;
        QTest::newRow("serial port missing")
            << QVariantMap{{"protocol", "Serial"}, {"port", "/nonexistent/ttyVelmora"}, {"baudRate", 115200}}
            << couldNot;
    }

    void identificationFailures()
    {
        QFETCH(QVariantMap, connection);
        QFETCH(QString, status);
        Setup setup;
        QSignalSpy changed(&setup.controller, &ProjectSetupController::changed);
        setup.controller.identify(connection);
        // Even input that is refused without opening anything makes the controller busy first. The
        // result always comes later through the event loop, so a caller has one sequence to
        // handle.
        QVERIFY(setup.controller.busy());
        QCOMPARE(setup.controller.status(), QStringLiteral("Connecting and reading the ECU firmware signature…"));
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 15000);
        QCOMPARE(setup.controller.status(), status);
        QCOMPARE(setup.controller.signature(), QString());
        // identify() itself accounts for two signals and the end of the operation for the third,
        // the same number as for a successful identification.
        QCOMPARE(changed.size(), 3);
    }

    // J2534 loads only the driver that J2534_LIBRARY names (else an installed
    // one), never the map's text; the transport's first message is shown.
    void j2534UsesTheResolvedDriverOnly()
    {
        Setup setup;
        // Has to be set before identify(), since the driver is looked up during the operation. A
        // path that does not exist keeps the test away from any driver installed on the machine.
        qputenv("J2534_LIBRARY", "/nonexistent/velmora-test-j2534.so");
        setup.controller.identify({{"protocol", "J2534"}, {"j2534Device", "/tmp/chosen-by-the-project.so"}});
        QCOMPARE(setup.controller.status(), QStringLiteral("Scanning the CAN bus for an ECU…"));
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 15000);
        // Cleared only after the operation has ended, as it may read the variable until then, and
        // before the checks, because a failing check leaves the function at once.
        qunsetenv("J2534_LIBRARY");
        QVERIFY2(setup.controller.status().contains(QStringLiteral("/nonexistent/velmora-test-j2534.so")),
                 qPrintable(setup.controller.status()));
        QVERIFY(!setup.controller.status().contains(QStringLiteral("chosen-by-the-project")));
    }

    void identifiesSimulatedEcu_data()
    {
        QTest::addColumn<bool>("pty");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("status");
        for (const bool pty : {false, true}) {
            // The suffix gives the two passes of the loop different row names, which the test
            // output needs to tell them apart.
            const QByteArray over = pty ? " over a pty" : " over TCP";
            QTest::newRow(("identified" + over).constData())
                << pty << QStringLiteral("speeduino 202504") << QStringLiteral("ECU identified: speeduino 202504");
        }
        // A reply this short is treated as no signature at all, so it gets the message for a
        // missing one.
        QTest::newRow("two characters") << false << QStringLiteral("ab")
                                        << QStringLiteral("The ECU did not return a firmware signature. Check the "
                                                          "connection and try again.");
        // This one is long enough but contains a tab, so it is rejected as invalid and not as
        // missing.
        QTest::newRow("control character") << false << QStringLiteral("abc\tdef")
                                           << QStringLiteral("The ECU returned an invalid firmware signature.");
    }

    void identifiesSimulatedEcu()
    {
#ifndef VL_SIM_ECU
        // Without the simulator program there is nothing to connect to; the test is reported as
        // skipped instead of passed.
        QSKIP("velmora-sim-ecu is not built");
#else
        QFETCH(bool, pty);
        QFETCH(QString, signature);
        QFETCH(QString, status);
        SimEcu ecu(signature, pty);
        // Stops here when the simulator did not start; otherwise the failure would show up later
        // as a connection problem of the controller.
        QVERIFY(!ecu.address.isEmpty());
        Setup setup;
        QSignalSpy changed(&setup.controller, &ProjectSetupController::changed);
        setup.controller.identify(ecu.connection(pty));
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        QCOMPARE(setup.controller.status(), status);
        // The signature is kept only on success. After the two refused replies it has to be empty,
        // so that no unusable text takes part in a later search.
        QCOMPARE(setup.controller.signature(), status.startsWith(QStringLiteral("ECU identified")) ? signature : QString());
        QCOMPARE(changed.size(), 3);
#endif
    }

    // reset during a probe ends the operation at once; the probe's result
    // changes nothing later. identify while busy does nothing.
    void resetDuringProbe()
    {
#ifndef VL_SIM_ECU
        QSKIP("velmora-sim-ecu is not built");
#else
        SimEcu ecu(kSignature, false);
        Setup setup;
        QSignalSpy changed(&setup.controller, &ProjectSetupController::changed);
        setup.controller.identify(ecu.connection(false));
        // The second call would end with the message for an unsupported protocol if it were
        // accepted. The count of two below belongs to the first call alone.
        setup.controller.identify({{"protocol", "Mock"}});
        QCOMPARE(changed.size(), 2);
        setup.controller.reset();
        QVERIFY(!setup.controller.busy());
        QCOMPARE(changed.size(), 3);
        // Lets the abandoned probe run to its end. The simulator is able to answer it with a valid
        // signature, so the unchanged count and the empty signature show that the late result was
        // dropped.
        settle();
        QCOMPARE(changed.size(), 3);
        QCOMPARE(setup.controller.signature(), QString());
        QCOMPARE(setup.controller.status(), QString());
#endif
    }

    void cancelAndSetSignature()
    {
        Setup setup;
        QSignalSpy changed(&setup.controller, &ProjectSetupController::changed);
        // Cancelling while nothing runs is silent; the count of zero is checked before
        // setSignature() adds its own signals.
        setup.controller.cancel();
        QCOMPARE(changed.size(), 0);
        // Blanks and the tab at both ends are removed before the signature is stored, so pasted
        // text compares equal to what the ECU reports.
        setup.controller.setSignature(QStringLiteral("  session 1.0 \t"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(setup.controller.signature(), kSignature);
    }

    void matchesDefinition_data()
    {
        QTest::addColumn<QString>("ecu");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<bool>("matches");
        QTest::newRow("no ECU signature: anything") << QString() << QStringLiteral("whatever") << true;
        // The definition's signature is trimmed as well, but blanks inside it are part of the
        // comparison.
        QTest::newRow("exact") << kSignature << QStringLiteral(" session 1.0 ") << true;
        QTest::newRow("case differs") << kSignature << QStringLiteral("Session 1.0") << false;
        // The firmware's 2025.04.2 becomes 202504 when the patch number and the dot are left out,
        // which equals the definition's version.
        QTest::newRow("year-month definition serves dotted firmware")
            << QStringLiteral("speeduino 2025.04.2") << QStringLiteral("speeduino 202504") << true;
        QTest::newRow("year-month of another month") << QStringLiteral("speeduino 2025.04.2")
                                                     << QStringLiteral("speeduino 202505") << false;
        // A definition that names a patch is held to it: 2025.04.1 does not serve 2025.04.2,
        // although year and month agree.
        QTest::newRow("dotted definition of another patch") << QStringLiteral("speeduino 2025.04.2")
                                                            << QStringLiteral("speeduino 2025.04.1") << false;
        // The pair of the accepted row with its sides exchanged: a firmware that reports only year
        // and month does not match a definition for one particular patch.
        QTest::newRow("not symmetric") << QStringLiteral("speeduino 202504") << QStringLiteral("speeduino 2025.04.2")
                                       << false;
        QTest::newRow("unparsed") << kSignature << QStringLiteral("session 2.0") << false;
    }

    void matchesDefinition()
    {
        QFETCH(QString, ecu);
        QFETCH(QString, definition);
        QFETCH(bool, matches);
        Setup setup;
        setup.controller.setSignature(ecu);
        QCOMPARE(setup.controller.matchesDefinition(definition), matches);
    }

    void cacheHitIsSynchronous()
    {
        Setup setup;
        // The file is placed under the name that the cache derives from the signature; any other
        // name would not be looked up.
        writeFile(QDir(setup.cache).filePath(cachedName(kSignature)), definitionText(kSignature));
        setup.controller.setSignature(kSignature);
        // Created after setSignature(), whose own signals would otherwise be counted with the one
        // from the search.
        QSignalSpy changed(&setup.controller, &ProjectSetupController::changed);
        setup.controller.findDefinition();
        // No event loop runs between the call and these checks, so the result must have been set
        // before findDefinition() returned.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!setup.controller.busy());
        QCOMPARE(setup.controller.status(), QStringLiteral("Matching definition found in the local cache."));
        QCOMPARE(setup.controller.definitionPath(), QDir(setup.cache).filePath(cachedName(kSignature)));
        // The cached copy itself caches to nothing.
        QCOMPARE(setup.controller.cacheDefinition(setup.controller.definitionPath()), QString());
    }

    void externalSearch_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("signatureInside");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("found");
        // Name matching ignores case and the number of blanks, and the search goes down into
        // subfolders.
        QTest::newRow("case and blanks, in a subfolder") << QStringLiteral("a/b/SESSION  1.0.INI") << kSignature << false
                                                        << true;
        // A matching name is not enough: the signature inside the file decides whether it is used.
        QTest::newRow("right name, other signature") << QStringLiteral("session 1.0.ini")
                                                     << QStringLiteral("session 1.1") << false << false;
        // The reverse case: the file's name selects what gets looked at, so a fitting file under
        // another name is not found.
        QTest::newRow("other name, right signature") << QStringLiteral("other.ini") << kSignature << false << false;
        QTest::newRow("symbolic link only") << QStringLiteral("session 1.0.ini") << kSignature << true << false;
    }

    void externalSearch()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, signatureInside);
        QFETCH(bool, link);
        QFETCH(bool, found);
        Setup setup;
        const QString path = QDir(setup.external).filePath(fileName);
        if (link) {
            // The link's target lies outside the searched folder and would fit in name and
            // content, so the only reason not to find it is that links are not followed.
            const QString real = writeFile(setup.root.filePath(QStringLiteral("elsewhere/session 1.0.ini")),
                                           definitionText(signatureInside));
            QDir().mkpath(setup.external);
            QVERIFY(QFile::link(real, path));
        } else {
            writeFile(path, definitionText(signatureInside));
        }
        // A truncated cached file falls through to the search and stays.
        const QString cached = writeFile(QDir(setup.cache).filePath(cachedName(kSignature)), {});
        // The candidate list of this Setup is empty, so when the folder yields nothing the search
        // ends without a download.
        setup.controller.setSignature(kSignature);
        setup.controller.findDefinition();
        QVERIFY(setup.controller.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 10000);
        if (found) {
            QCOMPARE(setup.controller.status(), QStringLiteral("Matching definition copied to Velmora's local cache."));
            QCOMPARE(setup.controller.definitionPath(), cached);
            // The cached file started out empty. Its full size now shows that the copy replaced it
            // instead of being skipped because the name was taken.
            QCOMPARE(QFileInfo(cached).size(), definitionText(kSignature).size());
        } else {
            QCOMPARE(setup.controller.status(),
                     QStringLiteral("No matching download is available. Choose the INI supplied with this ECU "
                                    "firmware."));
            QVERIFY(QFileInfo::exists(cached));
            QCOMPARE(setup.controller.definitionPath(), QString());
        }
    }

    // 16,777,216 bytes pass and 16,777,217 are refused on every path: a
    // chosen file, the cache, the other program's folder and a download.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        // The exact limit is still accepted; one byte more is the smallest size that is refused.
        QTest::newRow("16 MiB") << kLimit << true;
        QTest::newRow("16 MiB + 1") << kLimit + 1 << false;
    }

    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        const QByteArray text = definitionText(kSignature, size);
        QCOMPARE(text.size(), size);

        Setup chosen;
        chosen.controller.setSignature(kSignature);
        const QString file = writeFile(chosen.root.filePath(QStringLiteral("chosen.ini")), text);
        // cacheDefinition() returns an error text, and an empty string means success.
        QCOMPARE(chosen.controller.cacheDefinition(file),
                 accepted ? QString() : QStringLiteral("The selected INI is missing or too large."));

        Setup cache;
        writeFile(QDir(cache.cache).filePath(cachedName(kSignature)), text);
        cache.controller.setSignature(kSignature);
        cache.controller.findDefinition();
        // A usable cached file ends the search at once. One that is too large is passed over and
        // the search goes on in the background, so busy() tells the two apart without waiting; the
        // cancel below ends that search.
        QCOMPARE(cache.controller.busy(), !accepted);
        cache.controller.cancel();

        Setup external;
        writeFile(QDir(external.external).filePath(QStringLiteral("session 1.0.ini")), text);
        external.controller.setSignature(kSignature);
        external.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!external.controller.busy(), 20000);
        QCOMPARE(!external.controller.definitionPath().isEmpty(), accepted);

        LoopbackHttpServer server;
        LoopbackHttpServer::Answer answer;
        answer.body = text;
        server.answer(QStringLiteral("/big.ini"), answer);
        Setup download;
        download.candidates = {server.url(QStringLiteral("/big.ini"))};
        download.controller.setSignature(kSignature);
        download.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!download.controller.busy(), 20000);
        QCOMPARE(download.controller.downloadAvailable(), accepted); // HEAD announces the size
        // The HEAD answer now claims 10 bytes while the body keeps its real size. The availability
        // check therefore passes in both rows, and the limit has to be enforced on the bytes that
        // arrive during the download itself.
        answer.headLength = 10;
        server.answer(QStringLiteral("/big.ini"), answer);
        download.controller.setSignature(kSignature);
        download.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!download.controller.busy(), 20000);
        QVERIFY(download.controller.downloadAvailable());
        download.controller.downloadDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!download.controller.busy(), 30000);
        QCOMPARE(download.controller.status(),
                 accepted ? QStringLiteral("Matching definition downloaded and verified.")
                          : QStringLiteral("Download failed or did not match the ECU. Choose a matching INI or retry."));
        // A failed download stays on offer, so the user can retry; a successful one is no longer
        // needed.
        QCOMPARE(download.controller.downloadAvailable(), !accepted);
        // Counts every file in the cache folder, so a partial download left behind would be
        // noticed too.
        QCOMPARE(QDir(download.cache).entryList(QDir::Files).size(), accepted ? 1 : 0);
    }

    void availabilityChecks_data()
    {
        QTest::addColumn<QStringList>("paths"); // "other:" marks an address to another host
        QTest::addColumn<QString>("available"); // the path that became the download, empty for none
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("plain HTTP to another host skipped unrequested")
            << QStringList{"other:/a.ini", "/a.ini"} << QStringLiteral("/a.ini") << QStringList{"HEAD /a.ini"};
        // A server that does not support HEAD may still serve the file with GET, so status 405
        // does not rule the address out.
        QTest::newRow("405 without length is available")
            << QStringList{"/no-head.ini"} << QStringLiteral("/no-head.ini") << QStringList{"HEAD /no-head.ini"};
        QTest::newRow("404 moves on") << QStringList{"/missing.ini", "/a.ini"} << QStringLiteral("/a.ini")
                                      << QStringList{"HEAD /missing.ini", "HEAD /a.ini"};
        QTest::newRow("announced size over the limit moves on")
            << QStringList{"/huge.ini", "/a.ini"} << QStringLiteral("/a.ini")
            << QStringList{"HEAD /huge.ini", "HEAD /a.ini"};
        // The column names the target and not the first address, because the download goes
        // straight to where the check ended up.
        QTest::newRow("redirect on loopback followed")
            << QStringList{"/moved.ini"} << QStringLiteral("/a.ini") << QStringList{"HEAD /moved.ini", "HEAD /a.ini"};
        // The only candidate fails, so the search ends with nothing, and the log shows that the
        // target was never requested.
        QTest::newRow("redirect to plain HTTP off loopback refused")
            << QStringList{"/away.ini"} << QString() << QStringList{"HEAD /away.ini"};
        QTest::newRow("no candidates") << QStringList{} << QString() << QStringList{};
    }

    void availabilityChecks()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, available);
        QFETCH(QStringList, requests);
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer ok;
        ok.body = definitionText(kSignature);
        server.answer(QStringLiteral("/a.ini"), ok);
        LoopbackHttpServer::Answer noHead = ok;
        noHead.headStatus = 405;
        noHead.headContentLength = false;
        server.answer(QStringLiteral("/no-head.ini"), noHead);
        LoopbackHttpServer::Answer huge = ok;
        huge.headLength = kLimit + 1;
        server.answer(QStringLiteral("/huge.ini"), huge);
        LoopbackHttpServer::Answer moved;
        moved.status = 302;
        moved.headers = {{"Location", server.url(QStringLiteral("/a.ini")).toUtf8()}};
        server.answer(QStringLiteral("/moved.ini"), moved);
        LoopbackHttpServer::Answer away = moved;
        // The name localhost counts as another host here, in contrast to the address that
        // server.url() gives. Using the server's own port keeps the test independent of outside
        // machines.
        away.headers = {{"Location", QStringLiteral("http://localhost:%1/a.ini").arg(server.port()).toUtf8()}};
        server.answer(QStringLiteral("/away.ini"), away);

        Setup setup;
        for (const QString &path : paths) {
            // mid(6) removes the six characters of "other:" and leaves the path, so "other:/a.ini"
            // becomes an address on localhost ending in "/a.ini".
            setup.candidates << (path.startsWith(QStringLiteral("other:"))
                                     ? QStringLiteral("http://localhost:%1%2").arg(server.port()).arg(path.mid(6))
                                     : server.url(path));
        }
        setup.controller.setSignature(kSignature);
        setup.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        // The complete log is compared, which covers the order of the requests and rules out one
        // that should have been skipped.
        QCOMPARE(server.log(), requests);
        QCOMPARE(setup.controller.downloadAvailable(), !available.isEmpty());
        QCOMPARE(setup.controller.status(),
                 available.isEmpty()
                     ? QStringLiteral("No matching download is available. Choose the INI supplied with this ECU "
                                      "firmware.")
                     : QStringLiteral("A definition download is available for this ECU firmware."));
        if (available.isEmpty())
            return;
        setup.controller.downloadDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        // Only the last entry matters here, since the log still holds the HEAD requests of the
        // search.
        QCOMPARE(server.log().last(), QStringLiteral("GET ") + available);
        QCOMPARE(setup.controller.status(), QStringLiteral("Matching definition downloaded and verified."));
        QCOMPARE(setup.controller.definitionPath(), QDir(setup.cache).filePath(cachedName(kSignature)));
    }

    // A download that starts on HTTPS stays on HTTPS: a redirect to plain HTTP
    // is refused even on loopback (plain HTTP is followed only from a local
    // plain-HTTP address, above).
    void httpsRedirects_data()
    {
        QTest::addColumn<bool>("toHttps");
        QTest::newRow("to HTTPS followed") << true;
        QTest::newRow("to plain HTTP on loopback refused") << false;
    }
    void httpsRedirects()
    {
        QFETCH(bool, toHttps);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The loopback server's certificate is not signed by a known authority, so it is added as
        // a trusted one for this process. This has to happen before the controller sends its first
        // request.
        tls.addCaCertificates(kTls + QStringLiteral("/download.pem"));
        QSslConfiguration::setDefaultConfiguration(tls);
        LoopbackHttpServer plain;
        LoopbackHttpServer::Answer ok;
        ok.body = definitionText(kSignature);
        // The plain server offers a valid definition too. A refusal can then only come from the
        // change of protocol and not from a missing file.
        plain.answer(QStringLiteral("/a.ini"), ok);
        LoopbackHttpsServer secure(kTls + QStringLiteral("/download.pem"), kTls + QStringLiteral("/download.key"));
        secure.answer("/a.ini", {200, ok.body});
        LoopbackHttpsServer::Answer moved{302, {}};
        const QString target = toHttps ? secure.url(QStringLiteral("/a.ini")) : plain.url(QStringLiteral("/a.ini"));
        moved.headers = {{"Location", target.toUtf8()}};
        secure.answer("/moved.ini", moved);

        Setup setup;
        setup.candidates = {secure.url(QStringLiteral("/moved.ini"))};
        setup.controller.setSignature(kSignature);
        setup.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        // Holds for both rows: the plain server must not receive even a HEAD request.
        QCOMPARE(plain.log(), QStringList());
        QCOMPARE(setup.controller.downloadAvailable(), toHttps);
        if (!toHttps)
            return;
        setup.controller.downloadDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        QCOMPARE(setup.controller.status(), QStringLiteral("Matching definition downloaded and verified."));
        QStringList requests;
        for (const LoopbackHttpsServer::Request &request : secure.requests())
            requests << QString::fromLatin1(request.method + ' ' + request.path);
        // The download asks for "/a.ini" directly. The redirect is resolved once, during the
        // search, and not followed a second time.
        QCOMPARE(requests, (QStringList{"HEAD /moved.ini", "HEAD /a.ini", "GET /a.ini"}));
    }

    // A body counts only where its end is told: a Content-Length that all
    // arrived, or a chunked body's last chunk. A body that the closing
    // connection ends, one shorter than its length and chunks without the
    // last one are neither used nor cached, even though what came is a valid
    // definition; the next search does not find them in the cache.
    void cutDownloadIsNotCached_data()
    {
        using Framing = LoopbackHttpsServer::Answer::Framing;
        // The enum travels as an int, a type the test tables know without registration, and is
        // cast back in the test.
        QTest::addColumn<int>("framing");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("status");
        const QString whole = QStringLiteral("Matching definition downloaded and verified.");
        const QString lengthMissing = QStringLiteral(
            "Definition download is incomplete: the server did not send its length. Choose a matching INI or retry.");
        // The numbers come from the test itself: the body has 60000 bytes and the server stops
        // after 20000.
        const QString shorter = QStringLiteral(
            "Definition download is incomplete: 20000 of 60000 bytes arrived. Choose a matching INI or retry.");
        const QString chunksCut = QStringLiteral(
            "Definition download is incomplete: the server did not send its last chunk. Choose a matching INI or "
            "retry.");
        QTest::newRow("whole, with its length") << int(Framing::Length) << false << whole;
        QTest::newRow("whole, chunked") << int(Framing::Chunked) << false << whole;
        // All bytes arrive in this row, yet it is refused like the cut one below, because nothing
        // in the answer tells the two cases apart.
        QTest::newRow("no length, ended by the connection closing") << int(Framing::Close) << false << lengthMissing;
        QTest::newRow("no length, cut") << int(Framing::Close) << true << lengthMissing;
        QTest::newRow("a length with a shorter body") << int(Framing::Length) << true << shorter;
        QTest::newRow("chunked without its end") << int(Framing::Chunked) << true << chunksCut;
    }
    void cutDownloadIsNotCached()
    {
        using Framing = LoopbackHttpsServer::Answer::Framing;
        QFETCH(int, framing);
        QFETCH(bool, cut);
        QFETCH(QString, status);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(kTls + QStringLiteral("/download.pem"));
        QSslConfiguration::setDefaultConfiguration(tls);
        LoopbackHttpsServer server(kTls + QStringLiteral("/download.pem"), kTls + QStringLiteral("/download.key"));
        LoopbackHttpsServer::Answer answer;
        // The first 20000 bytes are a valid definition of their own.
        answer.body = definitionText(kSignature, 60000);
        // Makes sure that the unpadded definition fits into the part sent before the cut. If the
        // fixture grew past 20000 bytes, the cut rows would fail for being invalid and no longer
        // test completeness.
        QVERIFY(definitionText(kSignature).size() < 20000);
        answer.framing = Framing(framing);
        // A value of -1 stands for no cut, so the whole body is sent.
        answer.cutAt = cut ? 20000 : -1;
        server.answer("/a.ini", answer);

        Setup setup;
        setup.candidates = {server.url(QStringLiteral("/a.ini"))};
        setup.controller.setSignature(kSignature);
        setup.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        // All rows pass the search; the differences in framing only matter once the body is
        // fetched.
        QVERIFY(setup.controller.downloadAvailable());
        setup.controller.downloadDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        QCOMPARE(setup.controller.status(), status);
        QCOMPARE(server.requests().last().method, QByteArray("GET"));
        // Asks for the body without compression. Otherwise the announced length could count
        // compressed bytes, which cannot be compared with the bytes of the definition.
        QCOMPARE(server.requests().last().header("accept-encoding"), QByteArray("identity"));
        const bool accepted = status.startsWith(QStringLiteral("Matching"));
        QCOMPARE(setup.controller.downloadAvailable(), !accepted);
        QCOMPARE(setup.controller.definitionPath().isEmpty(), !accepted);
        QCOMPARE(QDir(setup.cache).entryList(QDir::Files),
                 accepted ? QStringList{cachedName(kSignature)} : QStringList());
        if (accepted) {
            // Compares the content as well, so chunk markers or other framing bytes that ended up
            // in the file would be noticed.
            QFile cached(setup.controller.definitionPath());
            QVERIFY(cached.open(QIODevice::ReadOnly));
            QCOMPARE(cached.readAll(), answer.body);
        }
    }

    // A valid definition of other firmware is not cached, and the temporary
    // download file is gone.
    void downloadOfOtherFirmware()
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer other;
        // The search cannot see this signature, since HEAD brings no body. The file is therefore
        // offered, and the mismatch comes out only after the download.
        other.body = definitionText(QStringLiteral("session 2.0"));
        server.answer(QStringLiteral("/other.ini"), other);
        Setup setup;
        setup.candidates = {server.url(QStringLiteral("/other.ini"))};
        setup.controller.setSignature(kSignature);
        setup.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(setup.controller.downloadAvailable() && !setup.controller.busy(), 20000);
        setup.controller.downloadDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(!setup.controller.busy(), 20000);
        QCOMPARE(setup.controller.status(),
                 QStringLiteral("Download failed or did not match the ECU. Choose a matching INI or retry."));
        QVERIFY(setup.controller.downloadAvailable());
        QCOMPARE(QDir(setup.cache).entryList(QDir::Files), QStringList());
    }

    void resetDuringDownload()
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Answer ok;
        ok.body = definitionText(kSignature);
        server.answer(QStringLiteral("/a.ini"), ok);
        Setup setup;
        setup.candidates = {server.url(QStringLiteral("/a.ini"))};
        setup.controller.setSignature(kSignature);
        setup.controller.findDefinition();
        QTRY_VERIFY_WITH_TIMEOUT(setup.controller.downloadAvailable() && !setup.controller.busy(), 20000);
        // Created after the search has ended, so it counts only the signals of the download and
        // the reset.
        QSignalSpy changed(&setup.controller, &ProjectSetupController::changed);
        setup.controller.downloadDefinition();
        // No event loop runs between the two calls, so the transfer cannot have finished before it
        // is abandoned.
        setup.controller.reset();
        QVERIFY(!setup.controller.busy());
        // Gives a late answer time to arrive. It must neither add a signal nor leave a file in the
        // cache.
        QTest::qWait(500);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(QDir(setup.cache).entryList(QDir::Files), QStringList());
    }

    void cacheDefinitionRefusals()
    {
        Setup setup;
        setup.controller.setSignature(kSignature);
        QCOMPARE(setup.controller.cacheDefinition(setup.root.filePath(QStringLiteral("none.ini"))),
                 QStringLiteral("The selected INI is missing or too large."));
        const QString other = writeFile(setup.root.filePath(QStringLiteral("other.ini")),
                                        definitionText(QStringLiteral("session 2.0")));
        QCOMPARE(setup.controller.cacheDefinition(other),
                 QStringLiteral("The selected INI is invalid or does not match the connected ECU."));
        // A file that is no definition gets the same message as one for other firmware, so the
        // user sees one reason for both.
        const QString notIni = writeFile(setup.root.filePath(QStringLiteral("text.ini")), "hello");
        QCOMPARE(setup.controller.cacheDefinition(notIni),
                 QStringLiteral("The selected INI is invalid or does not match the connected ECU."));
        QCOMPARE(QDir(setup.cache).entryList(QDir::Files), QStringList());

        // Without an ECU signature any valid definition is cached under its own.
        Setup any;
        // The file refused above is accepted here, which shows that the refusal was due to the
        // signature and not to the file itself.
        QCOMPARE(any.controller.cacheDefinition(other), QString());
        QVERIFY(QFileInfo::exists(QDir(any.cache).filePath(cachedName(QStringLiteral("session 2.0")))));
    }
};

// Signals, timers and sockets work with a core application, so the tests also run on a machine
// without a display.
QTEST_GUILESS_MAIN(ProjectSetupTest)
#include "tst_projectsetup.moc"
