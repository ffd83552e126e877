// The firmware controller: reporting, catalogue and downloads over loopback
// HTTPS, inspection, scans, preflight, the run folder and flash results.

#include "AppFixture.h"
#include "FirmwareFixtures.h"
#include "FixtureMachine.h"
#include "LoopbackHttpsServer.h"
#include "ScriptedBootloader.h"

#include "comms/ConnectionProvider.h"
#include "comms/EcuConnection.h"
#include "firmware/BoardCatalogue.h"
#include "firmware/FirmwareFiles.h"
#include "firmware/FirmwareTestHook.h"
#include <fenkflash/Image.h>
#include <fenkflash/Util.h>
#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaEditorController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>

using vl::firmware::FlashResult;

namespace {

// Both folders are compile definitions set by the build. The first holds the certificate and key
// of the loopback server, the second the definition that the project tests open.
const QString kTls = QStringLiteral(VL_FIRMWARE_TLS_DIR);
const QString kAppFixtures = QStringLiteral(VL_APP_FIXTURE_DIR);
// The signature that verifiedFlashInstallsTheIni puts into the flashed INI and then expects the
// project to carry.
const QString kFlashedSignature = QStringLiteral("rusEFI master.2024.05.01.testboard.77");

// Without an argument the definition comes back byte for byte, which the tune backup test compares
// with before.ini. With one, only the quoted signature is replaced and the rest stays the same.
QByteArray appDefinition(const QString &signature = {})
{
    QFile file(kAppFixtures + "/app-ecu.ini");
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();
    if (!signature.isEmpty())
        text.replace("\"velmora app 1.0\"", "\"" + signature.toUtf8() + "\"");
    return text;
}

// Serial ports that never answer: the detection finds nothing.
class SilentProvider : public vl::comms::ConnectionProvider
{
public:
    QString displayName() const override { return QStringLiteral("Serial Port"); }
    QStringList availablePorts() const override { return {}; }
    std::unique_ptr<vl::comms::EcuConnection> createConnection(const QString &, int,
                                                               vl::comms::EcuCommsMonitor *) const override
    {
        // With no connection to talk through, no port can answer the signature request, which is
        // why serialScan expects the "no answer" label.
        return nullptr;
    }
};

// An entry with the keys a DFU scan leaves in the device list. The path is what start() is later
// given to pick the device, and the chip is the short family name, such as F4 or F7.
QVariantMap device(const QString &path, const QString &chip)
{
    return {{"path", path}, {"serial", "S"}, {"chip", chip}, {"label", "STM32 BOOTLOADER \u00B7 S"}};
}

// A serial port entry. An empty signature means the port did not answer; usbBoard is then the only
// hint at the board, taken from the USB product name.
QVariantMap port(const QString &name, const QString &signature, const QString &usbBoard = {})
{
    return {{"port", name}, {"baudRate", 115200}, {"signature", signature}, {"product", ""}, {"usbBoard", usbBoard},
            {"label", name}};
}

// A catalogue entry whose path is built from its parts: board alpha with source rusEFI gives
// latest/rusefi_bundle_alpha.zip.
QVariantMap bundle(const QString &board, const QString &source)
{
    return {{"board", board}, {"source", source}, {"path", "latest/" + source.toLower() + "_bundle_" + board + ".zip"},
            {"date", ""}, {"label", board + "  \u00B7  " + source}};
}

} // namespace

// The Lua editor and the packet proxy as a firmware update finds them while
// an upload runs or the proxy's port is being opened.
struct LuaEditorTestHook {
    static void hold(LuaEditorController &editor)
    {
        // Only the mark is set and announced; no upload is started. Preflight has to refuse on the
        // mark alone.
        editor.m_busy = true;
        emit editor.stateChanged();
    }
};

struct DiagnosticsTestHook {
    static void holdPort(DiagnosticsController &diagnostics)
    {
        // The pending mark is enough to count as a proxy in use, before any port is actually open.
        diagnostics.m_proxyPending = true;
        emit diagnostics.proxyChanged();
    }
};

// Qt Test calls init() and cleanup() around every test function and every data row, so each one
// gets a new application, server and USB tree. Only the folder behind files lasts for the whole
// run; tests that reuse a name such as fw.ini overwrite it there.
class FirmwareControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    std::unique_ptr<LoopbackHttpsServer> server;
    std::unique_ptr<flashtest::FixtureMachine> machine;
    QTemporaryDir files;
    // Borrowed from the application inside fixture, and valid only between init() and cleanup().
    FirmwareController *fw = nullptr;

    // Runs the event loop until the controller is idle, for at most ten seconds. It also returns
    // true at once when nothing was started, so callers check the status or the package
    // afterwards. Steps that move more data wait with a longer limit of their own.
    bool waitIdle() { return QTest::qWaitFor([&] { return !fw->busy(); }, 10000); }

    // Writes an image with its matching INI and loads them as a user would, the image as a file
    // URL and the INI as a plain path, so both spellings are covered. A failing QVERIFY leaves
    // only this helper: the calling test carries on with the failure recorded.
    void loadPackage(const QByteArray &image = fwtest::makeImage())
    {
        fwtest::writeBytes(files.filePath("fw.bin"), image);
        fwtest::writeBytes(files.filePath("fw.ini"), fwtest::makeIni());
        fw->loadFiles(QUrl::fromLocalFile(files.filePath("fw.bin")).toString(), files.filePath("fw.ini"));
        QVERIFY(waitIdle());
        QVERIFY2(fw->prepared(), qPrintable(fw->status()));
    }

private slots:
    // Moves Qt's standard data, settings and cache locations to test folders, so a run does not
    // touch the user's own. It has to happen before the first application is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // The machine is set up before the application and torn down after it, so the application
        // never runs without the fixture USB tree.
        machine = std::make_unique<flashtest::FixtureMachine>();
        fixture = std::make_unique<AppFixture>();
        server = std::make_unique<LoopbackHttpsServer>(kTls + "/firmware.pem", kTls + "/firmware.key");
        fw = fixture->app->firmware();
        // List and download requests are resolved against this address, so they reach the loopback
        // server and not a public one.
        fw->serverBase = QUrl(server->url(QString()));
        QFile pem(kTls + "/firmware.pem");
        QVERIFY(pem.open(QIODevice::ReadOnly));
        // The server's own certificate is handed over as the accepted authority; a handshake
        // checked against the system's authorities would not know it.
        fw->setCaCertificates(QSslCertificate::fromData(pem.readAll()));
        // By default there are no serial ports, and none would open, so results do not depend on
        // what is plugged into the computer running the tests. serialScan puts in its own list.
        fw->serialPortLister = [] { return QList<QPair<QString, QString>>{}; };
        fw->connectionProviderFactory = [] { return std::make_unique<SilentProvider>(); };
    }
    void cleanup()
    {
        // The pointer is cleared before its owner goes. The application is then destroyed ahead of
        // the server and the machine, since it may still hold a connection or a scan that uses
        // them.
        fw = nullptr;
        fixture.reset();
        server.reset();
        machine.reset();
    }

    void initialState()
    {
        QCOMPARE(fw->status(), QStringLiteral("Load a firmware bundle or an image with its matching INI."));
        QVERIFY(!fw->busy() && !fw->operationActive() && !fw->prepared());
        // -1 means that no port is selected.
        QCOMPARE(fw->serialIndex(), -1);
        QCOMPARE(fw->packageSummary(), QString());
        // A job nobody has filled in yet already asks for the flash backup, so leaving it out
        // takes an explicit choice.
        QCOMPARE(FirmwareTestHook::pendingJob(*fw).backupFlash, true);
    }

    void reportingKeepsOneLinePerRepeat()
    {
        QSignalSpy changed(fw, &FirmwareController::changed);
        FirmwareTestHook::report(*fw, "Stage", "same", 0.5);
        FirmwareTestHook::report(*fw, "Stage", "same", 0.5);
        // Every report is announced, since the progress may have moved, but a line equal to the
        // one before it is logged only once.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(fw->log(), QStringLiteral("Stage: same\n"));
        QCOMPARE(fw->progress(), 0.5);
        const QString longLine(60000, 'x');
        FirmwareTestHook::report(*fw, "A", longLine, 0);
        FirmwareTestHook::report(*fw, "B", longLine, 0);
        // The log keeps its newest 80000 characters. The first line takes 12, and each long one
        // 60000 plus a three-character prefix and a line end, 60004; that makes 120020, so the
        // oldest 40020 are dropped and the last line stays whole.
        QCOMPARE(fw->log().size(), 80000);
        QVERIFY(fw->log().endsWith("B: " + longLine + "\n"));
    }

    void catalogue()
    {
        // Three entries, of which "x" is no bundle path and is skipped, so two boards are
        // expected.
        server->answer("/firmware/list.php",
                       {200, R"(["latest/rusefi_bundle_testboard.zip","latest/dralvex_bundle_testboard.zip","x"])"});
        fw->fetchCatalog();
        // The busy mark is already set when fetchCatalog() returns, before any reply can arrive; a
        // second call made at once is therefore refused.
        QVERIFY(fw->busy());
        QVERIFY(waitIdle());
        QCOMPARE(fw->boards().size(), 2);
        QCOMPARE(fw->stage(), QStringLiteral("Firmware feed"));
        // With no ECU known there is nothing to narrow the list by, so the status asks for one
        // instead of offering a board.
        QCOMPARE(fw->status(), QStringLiteral("Pick the ECU's serial port, put the ECU in DFU mode, or open its "
                                              "project, to see the firmware for it."));
        QCOMPARE(server->requests().last().method, QByteArray("GET"));
        // Too large a list, a refused redirect to plain HTTP and a body that
        // is no list all keep the catalogue.
        for (const LoopbackHttpsServer::Answer &answer :
             {LoopbackHttpsServer::Answer{200, QByteArray(4 * 1024 * 1024 + 1, ' ')},
              LoopbackHttpsServer::Answer{302, "", false, {{"Location", "http://127.0.0.1:9/firmware/list.php"}}},
              LoopbackHttpsServer::Answer{200, "{}"}}) {
            // Each reply replaces the previous one for the same path. The first is 4194305 bytes,
            // one more than 4 MiB; the second points from HTTPS to HTTP; the third is valid JSON,
            // but an object where an array is expected. The two boards of the first fetch must
            // survive all three.
            server->answer("/firmware/list.php", answer);
            fw->fetchCatalog();
            QVERIFY(waitIdle());
            QCOMPARE(fw->boards().size(), 2);
            QCOMPARE(fw->progress(), 0.0);
            QVERIFY(!fw->status().isEmpty());
        }
        // The loop ends with the "{}" reply, so this is the sentence for a body of the wrong
        // shape.
        QCOMPARE(fw->status(), QStringLiteral("Firmware server did not return a bundle list."));
        // A list that only the closing connection ends may be cut short: it
        // keeps the catalogue too.
        LoopbackHttpsServer::Answer unended{200, R"(["latest/rusefi_bundle_otherboard.zip"])"};
        // The body is sent with neither a length nor chunks. It is a valid list of one board, so a
        // count that stays at two shows it was discarded and not parsed.
        unended.framing = LoopbackHttpsServer::Answer::Framing::Close;
        server->answer("/firmware/list.php", unended);
        fw->fetchCatalog();
        QVERIFY(waitIdle());
        QCOMPARE(fw->boards().size(), 2);
        QCOMPARE(fw->status(), QStringLiteral("Firmware list is incomplete: the server did not send its length."));
        // Without this header Qt asks for compression by itself and unpacks the body, and the
        // bytes received could no longer be counted against the announced length.
        QCOMPARE(server->requests().last().header("accept-encoding"), QByteArray("identity"));
        // Nothing starts while busy.
        FirmwareTestHook::setBusy(*fw, true);
        // The spy is created after setBusy(), which emits changed itself and would otherwise be
        // counted.
        QSignalSpy changed(fw, &FirmwareController::changed);
        const int requests = int(server->requests().size());
        fw->fetchCatalog();
        fw->downloadBundle(0);
        fw->loadBundle("x.zip");
        fw->loadFiles("a", "b");
        fw->scanDevices();
        fw->scanSerialPorts();
        // Gives a request or a queued signal that should not exist time to show up before the
        // counts are compared.
        QTest::qWait(50);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(server->requests().size(), requests);
    }

    void downloadAndInspect()
    {
        // Replaces the board list until the end of the scope, so the test does not depend on the
        // list the program ships.
        vl::firmware::ScopedBoardCatalogue rows({{}, {}, {}, {}, {}, "test-board"});
        // The bundle name carries a date and an upper-case source, both of which have to be parsed
        // before a download path can be formed.
        server->answer("/firmware/list.php", {200, R"(["latest/2024-01-02-DRALVEX_BUNDLE_test-board.zip"])"});
        fw->fetchCatalog();
        QVERIFY(waitIdle());
        // The image and the INI are fetched as single files from inside the bundle. For board
        // test-board the folder is dralvex.snapshot.test-board with the source in lower case,
        // while the INI name turns the hyphen into an underscore: dralvex_test_board.ini.
        const QString prefix = "/firmware/fw.php/latest/2024-01-02-DRALVEX_BUNDLE_test-board.zip/dralvex.snapshot.test-board/";
        const QByteArray image = fwtest::makeImage();
        server->answer((prefix + "dralvex.bin").toUtf8(), {200, image});
        server->answer((prefix + "dralvex_test_board.ini").toUtf8(), {200, fwtest::makeIni()});
        // The list holds one bundle, so 0 is the only valid index. The values just below and just
        // above it are ignored without the controller becoming busy.
        fw->downloadBundle(-1);
        fw->downloadBundle(1);
        QVERIFY(!fw->busy());
        fw->downloadBundle(0);
        QVERIFY(waitIdle());
        QVERIFY2(fw->prepared(), qPrintable(fw->log()));
        QCOMPARE(fw->stage(), QStringLiteral("Package"));
        QCOMPARE(fw->status(), QStringLiteral("Firmware and INI match. Ready to select backup options and target ECU."));
        // The summary is made from what arrived: the signature, the name and size of the image,
        // and the hash of exactly the bytes served.
        QCOMPARE(fw->packageSummary(),
                 QStringLiteral("%1\nImage: dralvex.bin \u00B7 %2 bytes\nINI: dralvex_test_board.ini\nSHA256: %3")
                     .arg(fwtest::kSignature)
                     .arg(image.size())
                     .arg(vl::firmware::sha256Hex(image)));
        // Looked for in the log, because later stages have replaced the status by now.
        QVERIFY(fw->log().contains("Download: Downloading dralvex.bin\n"));

        // An image one byte over 64 MiB: refused, no file, the package gone.
        server->answer((prefix + "dralvex.bin").toUtf8(), {200, QByteArray(64 * 1024 * 1024 + 1, 'x')});
        // The earlier package is dropped as soon as a new download starts, before any reply. A
        // failed download can therefore never leave the old image ready to flash under the new
        // choice.
        fw->downloadBundle(0);
        QVERIFY(!fw->prepared());
        // More than 64 MiB travel through TLS here, which may take longer than the ten seconds of
        // waitIdle().
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 60000));
        QCOMPARE(fw->status(), QStringLiteral("Firmware download exceeds size limit."));
        QCOMPARE(fw->progress(), 0.0);
    }

    // A download counts only when the reply told where it ends: a body that
    // just stops when the server closes may be cut short.
    // Where the system's temporary folder cannot be used, nothing is
    // downloaded or unpacked, least of all into the folder the program was
    // started from; the status says why.
    void noTemporaryFolderNoFiles()
    {
        vl::firmware::ScopedBoardCatalogue rows({{}, {}, {}, {}, {}, "test-board"});
        server->answer("/firmware/list.php", {200, R"(["latest/2024-01-02-DRALVEX_BUNDLE_test-board.zip"])"});
        // The list is fetched while the temporary folder still works, so that the refusal below
        // comes from the download and not from an empty catalogue.
        fw->fetchCatalog();
        QVERIFY(waitIdle());
        // Created before TMPDIR is changed, since QTemporaryDir itself relies on it. It becomes
        // the current folder, where stray files would show.
        QTemporaryDir started;
        const QString before = QDir::currentPath();
        const QByteArray temporary = qgetenv("TMPDIR");
        // Unset and empty both read as an empty value, so whether the variable existed is
        // remembered separately to restore it exactly.
        const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
        // Runs even when a failing check returns early, so later tests do not inherit the broken
        // environment. Being declared after the temporary folder, it runs before that folder is
        // deleted, and the process has left it by then.
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(before);
            if (hadTemporary)
                qputenv("TMPDIR", temporary);
            else
                qunsetenv("TMPDIR");
        });
        QVERIFY(QDir::setCurrent(started.path()));
        const QString missing = files.filePath("no such folder");
        qputenv("TMPDIR", QFile::encodeName(missing));
        // Taken after the catalogue fetch; an unchanged count later proves that the download was
        // refused before the server was asked for a file.
        const qsizetype requests = server->requests().size();
        const QString told = QStringLiteral("Cannot create a temporary folder: the system's temporary folder (TMPDIR) "
                                            "is not a folder.");

        fw->downloadBundle(0);
        QVERIFY(waitIdle());
        QCOMPARE(fw->status(), told);
        QCOMPARE(server->requests().size(), requests);
        // The content is no archive either. Getting the sentence about the temporary folder shows
        // that the folder is checked before the bundle is unpacked.
        fwtest::writeBytes(files.filePath("bundle.zip"), "PK not a bundle");
        fw->loadBundle(QUrl::fromLocalFile(files.filePath("bundle.zip")).toString());
        QVERIFY(waitIdle());
        QCOMPARE(fw->status(), told);
        QVERIFY(!fw->prepared());
        // Hidden entries are listed too, so a temporary file with a leading dot would not go
        // unnoticed.
        QCOMPARE(QDir(started.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // The missing folder must not be created as a way out either.
        QVERIFY(!QFileInfo::exists(missing));
    }

    void downloadNeedsItsEnd_data()
    {
        using Framing = LoopbackHttpsServer::Answer::Framing;
        // The framing travels as an int, because the enum is not registered as a type that test
        // data can carry; the test casts it back.
        QTest::addColumn<int>("imageFraming");
        QTest::addColumn<int>("iniFraming");
        QTest::addColumn<QString>("status");
        const QString whole = QStringLiteral("Firmware and INI match. Ready to select backup options and target ECU.");
        const QString cut = QStringLiteral("Firmware download is incomplete: the server did not send its length.");
        // A length and chunked transfer both tell where the body ends, so both lead to a prepared
        // package.
        QTest::newRow("lengths") << int(Framing::Length) << int(Framing::Length) << whole;
        QTest::newRow("chunked") << int(Framing::Chunked) << int(Framing::Chunked) << whole;
        // One file without a known end is enough to refuse the pair, whichever of the two it is.
        QTest::newRow("image ends with the connection") << int(Framing::Close) << int(Framing::Length) << cut;
        QTest::newRow("INI ends with the connection") << int(Framing::Length) << int(Framing::Close) << cut;
    }
    void downloadNeedsItsEnd()
    {
        using Framing = LoopbackHttpsServer::Answer::Framing;
        QFETCH(int, imageFraming);
        QFETCH(int, iniFraming);
        QFETCH(QString, status);
        vl::firmware::ScopedBoardCatalogue rows({{}, {}, {}, {}, {}, "test-board"});
        server->answer("/firmware/list.php", {200, R"(["latest/2024-01-02-DRALVEX_BUNDLE_test-board.zip"])"});
        fw->fetchCatalog();
        QVERIFY(waitIdle());
        const QByteArray prefix = "/firmware/fw.php/latest/2024-01-02-DRALVEX_BUNDLE_test-board.zip/dralvex.snapshot.test-board/";
        // The body is sent in full in every row. A refused row is refused for its framing alone,
        // not for missing bytes.
        LoopbackHttpsServer::Answer image{200, fwtest::makeImage(fwtest::ImageSpec{.size = 64 * 1024})};
        image.framing = Framing(imageFraming);
        LoopbackHttpsServer::Answer ini{200, fwtest::makeIni()};
        ini.framing = Framing(iniFraming);
        server->answer(prefix + "dralvex.bin", image);
        server->answer(prefix + "dralvex_test_board.ini", ini);
        fw->downloadBundle(0);
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 20000));
        QCOMPARE(fw->status(), status);
        // Only the accepted rows have a status that begins this way, so the package must be ready
        // in those and absent in the others.
        QCOMPARE(fw->prepared(), status.startsWith("Firmware and INI match"));
        // Asked for as stored, so that the count is of the bytes the length counts.
        QCOMPARE(server->requests().at(1).path, prefix + "dralvex.bin");
        QCOMPARE(server->requests().at(1).header("accept-encoding"), QByteArray("identity"));
    }

    void inspectionAgainstTheEcuBoard()
    {
        // The selected port answered with a signature for otherboard, while the generated INI
        // names testboard.
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM0", "rusEFI master.2024.05.01.otherboard.1")}, 0);
        fwtest::writeBytes(files.filePath("a.bin"), fwtest::makeImage());
        fwtest::writeBytes(files.filePath("a.ini"), fwtest::makeIni());
        fw->loadFiles(files.filePath("a.bin"), files.filePath("a.ini"));
        QVERIFY(waitIdle());
        QVERIFY(!fw->prepared());
        // The inspection ran to its end, so the progress is full; the comparison with the ECU's
        // board is what keeps the package from being accepted.
        QCOMPARE(fw->progress(), 1.0);
        QCOMPARE(fw->status(), QStringLiteral("This firmware is for testboard, but the ECU is otherboard hardware."));
        QCOMPARE(fw->packageSummary(), QString());
    }

    void boardChoicesAndSuggestion()
    {
        // The first list holds the F4 boards and the second the F7 ones. alpha-2 stands apart as a
        // variant of alpha, so it goes with alpha when the board is known but is not found by
        // chip.
        vl::firmware::ScopedBoardCatalogue rows({{"alpha", "beta"}, {"gamma"}, {}, {"alpha-2"}, "alpha", {}});
        const QVariantList boards{bundle("alpha", "Dralvex"), bundle("alpha-2", "rusEFI"), bundle("alpha", "rusEFI"),
                                  bundle("beta", "rusEFI"), bundle("gamma", "rusEFI")};
        // One F4 chip in DFU, no board known: every F4 bundle, nothing suggested.
        FirmwareTestHook::setLists(*fw, boards, {device("/dev/bus/usb/001/009", "F4")}, {}, -1);
        QCOMPARE(fw->dfuChip(), QStringLiteral("F4"));
        QVariantList choices = fw->boardChoices();
        QCOMPARE(choices.size(), 3); // a variant id has no family of its own
        // The index value is the place in the full bundle list, not in the choices. For F4 the
        // choices are bundles 0, 2 and 3: both alpha bundles and beta.
        QCOMPARE(choices.at(2).toMap().value("index").toInt(), 3);
        QCOMPARE(fw->suggestedBoard(), -1);
        // A serial ECU naming alpha with rusEFI: the variant is listed but the
        // exact name with the same source is suggested.
        FirmwareTestHook::setLists(*fw, boards, {}, {port("ttyACM0", "rusEFI master.2024.05.01.Alpha.1")}, 0);
        choices = fw->boardChoices();
        // Bundles 0, 1 and 2 remain: alpha from either source, and the variant. The signature
        // writes Alpha, so the comparison ignores case.
        QCOMPARE(choices.size(), 3);
        QCOMPARE(fw->targetSource(), QStringLiteral("rusEFI"));
        // suggestedBoard() counts within the choices, so the result is looked up there and
        // translated to the full list, where alpha from rusEFI is entry 2.
        QCOMPARE(choices.at(fw->suggestedBoard()).toMap().value("index").toInt(), 2);
        // A port without an answer names its board from the USB product.
        FirmwareTestHook::setLists(*fw, boards, {}, {port("ttyACM0", ""), port("ttyACM1", "", "gamma")}, 1);
        // Port 1 is the selected one. It sent no signature, so its board comes from the USB name
        // alone.
        QCOMPARE(fw->targetBoard(), QStringLiteral("gamma"));
        QCOMPARE(fw->currentSignature(), QString());
        // A position among the narrowed choices again: the gamma bundle is first there although it
        // is entry 4 of the full list.
        QCOMPARE(fw->suggestedBoard(), 0);
    }

    void serialScan_data()
    {
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("usbBoard");
        QTest::addColumn<QString>("message");
        // With no ports at all the selection is -1, not 0.
        QTest::newRow("none") << QStringList{} << -1 << ""
                              << "No serial ports found. Plug in the ECU's USB cable and scan again.";
        // The double space, the trailing space and the capitals are part of the case: "RUSEFI
        // Proteus_F4 " has to become proteus_f4. The second port is selected because it is the one
        // that names a board.
        QTest::newRow("board from the USB name") << QStringList{"USB Serial", "RUSEFI  Proteus_F4 "} << 1 << "proteus_f4"
                                                 << "2 serial port(s), none answered the signature request. An ECU "
                                                    "already in DFU mode shows under USB DFU instead.";
        // The bare name rusEFI has no board after it, so neither port gives one and the selection
        // falls to the first.
        QTest::newRow("no board") << QStringList{"rusEFI", ""} << 0 << ""
                                  << "2 serial port(s), none answered the signature request. An ECU already in DFU mode "
                                     "shows under USB DFU instead.";
    }
    void serialScan()
    {
        QFETCH(QStringList, descriptions);
        QFETCH(int, index);
        QFETCH(QString, usbBoard);
        QFETCH(QString, message);
        // Each description becomes one port named by its position, so two descriptions give
        // ttyACM0 and ttyACM1.
        fw->serialPortLister = [descriptions] {
            QList<QPair<QString, QString>> ports;
            for (int i = 0; i < descriptions.size(); ++i)
                ports.append({QStringLiteral("ttyACM%1").arg(i), descriptions.at(i)});
            return ports;
        };
        fw->scanSerialPorts();
        // Waits for the line in the log and not for the status, because a DFU scan may follow at
        // once and replace the status.
        QVERIFY(QTest::qWaitFor([&] { return fw->log().contains("Serial ports: " + message + "\n"); }, 10000));
        QCOMPARE(fw->serialIndex(), index);
        QCOMPARE(fw->serialPorts().size(), descriptions.size());
        if (index >= 0) {
            const QVariantMap entry = fw->serialPorts().at(index).toMap();
            QCOMPARE(entry.value("usbBoard").toString(), usbBoard);
            QVERIFY(entry.value("label").toString().endsWith("  \u00B7  no answer"));
        }
        // Without a board the DFU scan follows on the fixture USB tree (empty).
        QVERIFY(waitIdle());
        // Applies to the rows "none" and "no board". When the USB name gives the board, this line
        // is not looked for.
        if (usbBoard.isEmpty())
            QVERIFY(fw->log().contains("USB DFU: 0 DFU device(s) found. Connect only the target ECU."));
        QSignalSpy changed(fw, &FirmwareController::changed);
        // Choosing the port that is already selected is no change and must stay silent; in the row
        // without ports that is -1 again.
        fw->selectSerialPort(fw->serialIndex());
        QCOMPARE(changed.size(), 0);
    }

    void dfuScanFetchesTheCatalogueForALoneChip()
    {
        machine->plugDfuDevice();
        // An empty list is a valid reply, so the fetch can end without adding any boards.
        server->answer("/firmware/list.php", {200, "[]"});
        fw->scanDevices();
        // Either line will do. The second is waited for only when the first has not come within
        // ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return fw->log().contains("Firmware feed: No online"); }, 10000)
                || QTest::qWaitFor([&] { return fw->log().contains("USB DFU: 1 DFU device(s)"); }, 10000));
        QVERIFY(waitIdle());
        QCOMPARE(fw->devices().size(), 1);
    }

    // The setup column is a comma-separated list of conditions that the test body puts in place.
    // The args follow start(): tune backup, flash backup, backup only, reboot into DFU, device
    // path and, where a sixth is given, the confirmed chip.
    void preflightRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("message");
        // A plain flash with a flash backup on a device that is already in DFU mode, and with no
        // chip confirmed.
        const QVariantList flashDfu{false, true, false, false, "/dev/bus/usb/001/009"};
        QTest::newRow("no package") << "" << flashDfu << "Load a matching firmware/INI pair first.";
        // Backup only, so the missing package is no obstacle and the check for a backup type is
        // the one that answers.
        QTest::newRow("no backup type") << "" << QVariantList{false, false, true, true, ""}
                                        << "Select at least one backup type.";
        // The port answered the signature request, which would do for a reboot, but reading a tune
        // needs the connected project.
        QTest::newRow("tune without ECU") << "serial" << QVariantList{true, false, true, true, ""}
                                          << "Tune backup needs a connected project ECU.";
        QTest::newRow("reboot without ECU") << "" << QVariantList{false, true, true, true, ""}
                                            << "Connect the project ECU, or pick a serial port that answered the "
                                               "signature request, to reboot into DFU.";
        // The mismatch is found from the serial signature before the reboot, while the ECU is
        // still running its own firmware.
        QTest::newRow("other board") << "package,otherserial" << QVariantList{false, true, false, true, ""}
                                     << "The loaded firmware is for testboard, but the ECU is otherboard hardware. "
                                        "Load firmware for this ECU before flashing.";
        // The board list has testboard under F7, so a device reporting F4 is refused although its
        // board name is unknown.
        QTest::newRow("other chip") << "package,f4" << flashDfu
                                    << "The loaded firmware is for testboard, an STM32F7 board, but the ECU in DFU mode "
                                       "has an STM32F4 chip. Load firmware for this ECU before flashing.";
        QTest::newRow("proxy") << "package,one,proxy" << flashDfu << "Stop the packet proxy before firmware operations.";
        QTest::newRow("lua") << "package,one,lua" << flashDfu << "Wait for the Lua upload to finish.";
        // Two devices are refused even though the path names one of them: the target has to be the
        // only one connected.
        QTest::newRow("two devices") << "package,two" << flashDfu << "Scan and select exactly one STM32 DFU device.";
        QTest::newRow("no device path") << "package,one" << QVariantList{false, true, false, false, ""}
                                        << "Scan and select exactly one STM32 DFU device.";
        // Without an entry in the board list the program cannot compare chips, so it asks for a
        // confirmation and does not guess.
        QTest::newRow("chip of an unlisted board") << "package,one,unlisted" << flashDfu
                                                   << "The board list does not tell which chip testboard firmware is "
                                                      "built for; the ECU in DFU mode has an STM32F7 chip. Confirm that "
                                                      "the firmware is built for it before flashing.";
        // A confirmation counts only for the chip the device reports. F4 was confirmed and F7 is
        // present, so the question is put again.
        QTest::newRow("chip of an unlisted board, other chip confirmed")
            << "package,one,unlisted" << QVariantList{false, true, false, false, "/dev/bus/usb/001/009", "F4"}
            << "The board list does not tell which chip testboard firmware is built for; the ECU in DFU mode has an "
               "STM32F7 chip. Confirm that the firmware is built for it before flashing.";
        // Before the reboot there is no DFU device to read the chip from, hence the other wording.
        // This is the state for which chipToConfirm() returns "unknown".
        QTest::newRow("chip of an unlisted board before the reboot")
            << "package,serial,unlisted" << QVariantList{false, true, false, true, ""}
            << "The board list does not tell which chip testboard firmware is built for, and the ECU's chip is not "
               "known yet. Confirm that the firmware is built for this ECU's chip before flashing.";
        // One semicolon added to the INI after loading is enough, because the files are compared
        // with what was inspected.
        QTest::newRow("changed image") << "package,one,edit" << flashDfu
                                       << "Firmware or INI changed after inspection. Load the package again before flashing.";
    }
    void preflightRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QVariantList, args);
        QFETCH(QString, message);
        const QStringList steps = setup.split(',', Qt::SkipEmptyParts);
        // testboard counts as an F7 board unless the row asks for it to be unlisted, in which case
        // the whole list is empty.
        vl::firmware::ScopedBoardCatalogue rows(steps.contains("unlisted") ? vl::firmware::BoardCatalogue{}
                                                                           : vl::firmware::BoardCatalogue{{}, {"testboard"}, {}, {}, {}, {}});
        // Loaded before the lists are set. With the otherboard port already selected, the
        // inspection itself would refuse the package and the preflight check would never be
        // reached.
        if (steps.contains("package"))
            loadPackage();
        QVariantList devices;
        // The steps one and f4 both plug a single device and differ only in its chip.
        if (steps.contains("one") || steps.contains("f4"))
            devices << device("/dev/bus/usb/001/009", steps.contains("f4") ? "F4" : "F7");
        if (steps.contains("two"))
            devices << device("/dev/bus/usb/001/009", "F7") << device("/dev/bus/usb/001/010", "F7");
        QVariantList ports;
        if (steps.contains("serial"))
            ports << port("ttyACM0", fwtest::kSignature);
        if (steps.contains("otherserial"))
            ports << port("ttyACM0", "rusEFI master.2024.05.01.otherboard.1");
        // The first port is selected when there is one; otherwise nothing is.
        FirmwareTestHook::setLists(*fw, {}, devices, ports, ports.isEmpty() ? -1 : 0);
        if (steps.contains("proxy"))
            DiagnosticsTestHook::holdPort(*fixture->app->diagnostics());
        if (steps.contains("lua"))
            LuaEditorTestHook::hold(*fixture->app->luaEditor());
        // Has to come after the loading, since the check is about a change made after inspection.
        if (steps.contains("edit"))
            fwtest::writeBytes(files.filePath("fw.ini"), fwtest::makeIni() + ";");
        QSignalSpy prepare(fw, &FirmwareController::prepareRequested);
        // value(5) gives an empty chip for the rows with five arguments, where indexing would run
        // past the end of the list.
        fw->start(args[0].toBool(), args[1].toBool(), args[2].toBool(), args[3].toBool(), args[4].toString(),
                  args.value(5).toString());
        QCOMPARE(fw->stage(), QStringLiteral("Preflight"));
        QCOMPARE(fw->status(), message);
        QCOMPARE(fw->progress(), 0.0);
        QVERIFY(!fw->busy());
        // A refusal comes before anything is done: no run folder is named and the ECU session is
        // not asked to prepare.
        QCOMPARE(fw->backupDirectory(), QString());
        QCOMPARE(prepare.size(), 0);
    }

    void runFolderAndPreparation()
    {
        loadPackage();
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F4")}, {}, -1);
        // The ECU session is left out; its answer comes from the test.
        disconnect(fw, &FirmwareController::prepareRequested, nullptr, nullptr);
        // Connected only after the disconnect above, which drops every receiver of the signal and
        // would take the spy with it.
        QSignalSpy prepare(fw, &FirmwareController::prepareRequested);
        // The board list is empty: the user confirmed the chip the device reports.
        QCOMPARE(fw->chipToConfirm(false, false), QStringLiteral("F4"));
        // A backup writes no firmware, so there is no chip to confirm.
        QCOMPARE(fw->chipToConfirm(true, false), QString());
        // When the ECU still has to reboot into DFU, its chip cannot be read yet, and "unknown" is
        // the value to confirm.
        QCOMPARE(fw->chipToConfirm(false, true), QStringLiteral("unknown"));
        fw->start(false, true, false, false, "/dev/bus/usb/001/009", "F4");
        QVERIFY(fw->busy());
        QVERIFY(fw->operationActive());
        QCOMPARE(fw->stage(), QStringLiteral("Preparing"));
        const QString dir = fw->backupDirectory();
        // Without a project the run goes under VelmoraBackups. The name holds the date, the time,
        // the milliseconds and six hex digits, so two runs started in the same second get separate
        // folders.
        QVERIFY2(QRegularExpression("/VelmoraBackups/firmware-\\d{8}-\\d{6}-\\d{3}-[0-9a-f]{6}$").match(dir).hasMatch(),
                 qPrintable(dir));
        // Exactly one request goes out, and it already carries the folder, which must therefore
        // exist by then.
        QCOMPARE(prepare.size(), 1);
        QCOMPARE(prepare.first(), (QVariantList{dir, false, false}));
        // The INI of the new firmware and the record of the run are on disk before the ECU is
        // touched, so a run that breaks off later still leaves them.
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"session.json", "target.ini"}));
        QFile session(dir + "/session.json");
        QVERIFY(session.open(QIODevice::ReadOnly));
        // Compared as exact text: keys in alphabetical order, four spaces of indentation and a
        // final line end. beforeSignature and serialPort are empty because the target was found in
        // DFU mode and no port is selected.
        const QByteArray expected = QStringLiteral(
            "{\n    \"backupFlash\": true,\n    \"backupOnly\": false,\n    \"backupTune\": false,\n"
            "    \"beforeSignature\": \"\",\n    \"imageSha256\": \"%1\",\n    \"iniSha256\": \"%2\",\n"
            "    \"serialPort\": \"\",\n    \"targetSignature\": \"%3\"\n}\n")
                                        .arg(vl::firmware::sha256Hex(fwtest::makeImage()),
                                             vl::firmware::sha256Hex(fwtest::makeIni()), fwtest::kSignature)
                                        .toUtf8();
        QCOMPARE(session.readAll(), expected);
        QCOMPARE(FirmwareTestHook::pendingJob(*fw).devicePath, QStringLiteral("/dev/bus/usb/001/009"));

        fw->preparedForFlash(false, "Stop the packet proxy first.");
        QCOMPARE(fw->stage(), QStringLiteral("Preparation failed"));
        // The device was found in DFU mode: it is left there, and said so.
        QVERIFY2(fw->status().startsWith(QStringLiteral("Stop the packet proxy first.\nNothing was erased. The ECU is "
                                                        "left in its bootloader")),
                 qPrintable(fw->status()));
        QVERIFY(!fw->busy() && !fw->operationActive());
        // A late second answer changes nothing.
        QSignalSpy changed(fw, &FirmwareController::changed);
        // The first answer ended the run. If this one were accepted, flashing would begin after
        // the user had been told that preparation failed.
        fw->preparedForFlash(true, "late");
        QCOMPARE(changed.size(), 0);
        QVERIFY(!fw->operationActive());
    }

    // As a tuner runs it, on an ECU in its bootloader (the scripted one):
    // the files are loaded and inspected, the run is started and prepared,
    // and the flash job runs. A good image flashes and verifies, HEX text
    // whatever its name; the program's own backup of an ECU whose boot
    // sector is read-only goes back after a failed write and names the
    // sector; files that are not images are refused at inspection with their
    // sentence, nothing erased.
    void flashesThroughTheBootloader_data()
    {
        // The memory map as the bootloader reports it: groups of sector count, size and a letter,
        // where a means readable only and g means readable, erasable and writable.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("preload"); // the flash from its start; 0x37 after
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("status");    // %1 is the image path when refused, else the run folder
        // 4 x 16 + 64 + 7 x 128 KiB makes 1024 KiB, the 0x100000 bytes of the scripted flash. The
        // other layouts add up to the same size.
        const QString f4 = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg";
        const QString readOnlyBoot = "@Internal Flash  /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg";
        const QByteArray app = fwtest::makeImage({.size = 0x10000});
        // The test fills %1 with the run folder. In the refused rows the same marker takes the
        // image path.
        const QString verified = "Firmware verified. ECU is restarting. Create a project using target.ini in %1";
        QTest::newRow("HEX image") << f4 << "fw.hex" << fwtest::toIntelHex(app) << QByteArray() << "Firmware verified" << verified;
        // The same text as in the row before under a raw image's name: the content decides how the
        // file is read.
        QTest::newRow("HEX text named .bin") << f4 << "fw.bin" << fwtest::toIntelHex(app) << QByteArray() << "Firmware verified" << verified;
        // A full 1 MiB dump, with the program at its start and 0x5A in the rest.
        QByteArray backup = app + QByteArray(0x100000 - app.size(), '\x5A');
        QByteArray failed = backup;
        // The flash as a failed write leaves it: everything from 0x4000 on is erased, and the
        // read-only first 16 KiB still hold the image's bytes. That match is what allows the
        // sector to be skipped.
        failed.replace(0x4000, failed.size() - 0x4000, QByteArray(failed.size() - 0x4000, '\xFF'));
        QTest::newRow("own backup over a read-only boot sector") << readOnlyBoot << "internal-flash.bin" << backup << failed
            << "Firmware verified"
            << verified + "\nLeft 0x08000000-0x08004000 as the ECU holds it: the sector cannot be erased or written, and "
                          "holds the image's bytes already.";
        // Builds the closing sentence for a skipped range; the end address is exclusive.
        const auto left = [](const char *range) {
            return QStringLiteral("\nLeft %1 as the ECU holds it: the sector cannot be erased or written, and holds the "
                                  "image's bytes already.").arg(QLatin1String(range));
        };
        // Two writable sectors of 16 KiB come first, so the read-only third one covers 0x8000 to
        // 0xC000. The two replacements below erase what lies before and after it.
        const QString readOnlyMiddle = "@Internal Flash  /0x08000000/02*016Kg,01*016Ka,01*016Kg,01*064Kg,07*128Kg";
        failed = backup;
        failed.replace(0, 0x8000, QByteArray(0x8000, '\xFF'));
        failed.replace(0xC000, failed.size() - 0xC000, QByteArray(failed.size() - 0xC000, '\xFF'));
        QTest::newRow("own backup over a read-only middle sector") << readOnlyMiddle << "internal-flash.bin" << backup << failed
            << "Firmware verified" << verified + left("0x08008000-0x0800C000");
        // 4 x 16 + 64 + 6 x 128 KiB is 896 KiB, so the read-only last sector starts at 0xE0000.
        const QString readOnlyLast = "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,06*128Kg,01*128Ka";
        failed = backup;
        failed.replace(0, 0xE0000, QByteArray(0xE0000, '\xFF'));
        QTest::newRow("own backup over a read-only last sector") << readOnlyLast << "internal-flash.bin" << backup << failed
            << "Firmware verified" << verified + left("0x080E0000-0x08100000");
        QByteArray ccm = app;
        // Read in little-endian order the first word is 0x1000FFF0, a stack address in the F4's
        // core-coupled RAM and not in its main RAM. The inspection must accept that region too.
        ccm.replace(0, 4, QByteArray::fromHex("f0ff0010"));
        QTest::newRow("stack in CCM RAM") << f4 << "ccm.bin" << ccm << QByteArray() << "Firmware verified" << verified;
        QTest::newRow("stack in CCM RAM, HEX") << f4 << "ccm.hex" << fwtest::toIntelHex(ccm) << QByteArray() << "Firmware verified"
                                               << verified;
        const QString keptFirst32K = "@Internal Flash  /0x08000000/01*032Ka,03*032Kg,01*128Kg,03*256Kg";
        const QByteArray boot = fwtest::makeImage({.size = 0x8000});
        // chopped(12) removes the end record, eleven characters and a line end, so that the second
        // span can follow in the same file. That span has 3808 bytes (0xEE0) from 0x080FF120,
        // which ends exactly at 0x08100000. The preloaded first 32 KiB equal the image, so the
        // read-only sector can be left alone.
        QTest::newRow("kept first 32 KiB, a span off the block grid to the flash end") << keptFirst32K << "fw.hex"
            << fwtest::toIntelHex(boot).chopped(12) + fwtest::toIntelHex(QByteArray(3808, char(0xC3)), 0x080FF120) << boot
            << "Firmware verified" << verified + left("0x08000000-0x08008000");
        QTest::newRow("HEX text after a byte-order mark") << f4 << "fw.hex" << "\xEF\xBB\xBF" + fwtest::toIntelHex(app) << QByteArray()
                                                        << "Firmware verified" << verified;
        QTest::newRow("HEX text after a byte-order mark, named .bin") << f4 << "fw.bin" << "\xEF\xBB\xBF" + fwtest::toIntelHex(app)
                                                                      << QByteArray() << "Firmware verified" << verified;
        // These are twelve bytes; the four of the checksum added below bring the suffix to 16, the
        // length its last byte here states.
        QByteArray suffixed = fwtest::toIntelHex(app) + QByteArray::fromHex("ffff11df83041a01") + "UFD" + char(16);
        // The checksum covers the text and the twelve suffix bytes already appended, so it has to
        // be taken before its own bytes are added, lowest first.
        const quint32 crc = ~fenkflash::crc32(reinterpret_cast<const std::uint8_t *>(suffixed.constData()), std::size_t(suffixed.size()));
        for (int i = 0; i < 4; ++i)
            suffixed += char(crc >> (8 * i));
        // An empty stage marks a row that is refused at inspection, so no run is started for it.
        QTest::newRow("HEX text with a DFU suffix") << f4 << "fw.hex" << suffixed << QByteArray() << ""
            << "%1 is a DFU file (it ends in a DFU suffix), not a raw firmware image; flash the .hex or .bin build instead";
        // The length is given because the signature contains zero bytes, which would end a plain
        // string. It is split after \xFD since the 7 would otherwise be read as another hex digit.
        QTest::newRow("xz archive named .bin") << f4 << "fw.bin" << QByteArray("\xFD" "7zXZ\0\0\x04", 8) + app << QByteArray()
            << "" << "%1 is an xz archive, not a raw firmware image; flash the .hex or .bin build instead";
        // Four bytes hold the stack address but no reset address, so the vector table is
        // incomplete even though the HEX text is well formed.
        QTest::newRow("HEX image of four bytes") << f4 << "fw.hex" << fwtest::toIntelHex(app.left(4)) << QByteArray()
            << "" << "Image is not a supported STM32 Internal Flash image at 0x08000000.";
    }
    void flashesThroughTheBootloader()
    {
        QFETCH(QString, layout);
        QFETCH(QString, name);
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, preload);
        QFETCH(QString, stage);
        QFETCH(QString, status);
        machine->plugDfuDevice();
        auto bootloader = std::make_shared<fenkflash::testing::ScriptedBootloader>();
        bootloader->layoutString = layout.toStdString();
        // Filled with a value that is neither erased flash nor the filler of the backup image, so
        // untouched bytes can be told from written ones. The preload then covers the start.
        bootloader->flash.assign(0x100000, 0x37);
        std::copy(preload.begin(), preload.end(), bootloader->flash.begin());
        const std::vector<std::uint8_t> before = bootloader->flash;
        // Puts the scripted device in place for as long as this object lives, so it has to stay in
        // scope until the flash job is done.
        fenkflash::testing::ScopedScriptedDevice scripted(bootloader);
        const QString imagePath = files.filePath(name);
        fwtest::writeBytes(imagePath, image);
        fwtest::writeBytes(files.filePath("fw.ini"), fwtest::makeIni());
        fw->loadFiles(QUrl::fromLocalFile(imagePath).toString(), files.filePath("fw.ini"));
        QVERIFY(waitIdle());
        if (stage.isEmpty()) {
            QCOMPARE(fw->status(), QString(status).arg(QFileInfo(imagePath).absoluteFilePath()));
            QVERIFY(!fw->prepared());
            // A refused file leaves every byte of the flash as it was, and no mass erase was
            // requested.
            QVERIFY(bootloader->flash == before);
            QCOMPARE(bootloader->massErases, 0);
            return;
        }
        QVERIFY2(fw->prepared(), qPrintable(fw->status()));
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F4")}, {}, -1);
        // No ECU session answers here; the test gives that answer itself below, and a second one
        // would compete with it.
        disconnect(fw, &FirmwareController::prepareRequested, nullptr, nullptr);
        fw->start(false, true, false, false, "/dev/bus/usb/001/009", "F4");
        QCOMPARE(fw->stage(), QStringLiteral("Preparing"));
        // This answer moves the run from preparing to flashing, and the job then works on the
        // scripted bootloader.
        fw->preparedForFlash(true, "ECU communications released.");
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 60000));
        QCOMPARE(fw->stage(), stage);
        const QString runFolder = fw->backupDirectory();
        QCOMPARE(fw->status(), QString(status).arg(runFolder));
        // What the flash holds now: the image's bytes where it has them.
        for (const fenkflash::ImageSpan &span : fenkflash::loadImage(imagePath.toStdString(), 0x08000000).spans)
            QVERIFY(std::equal(span.data.begin(), span.data.end(), bootloader->flash.begin() + (span.address - 0x08000000)));
        // The run saved the whole 1 MiB before writing, whatever the size of the new image.
        QCOMPARE(QFileInfo(runFolder + "/internal-flash.bin").size(), 0x100000);
        // The run folder lies outside the test's own temporary folder and would stay behind
        // otherwise.
        QDir(runFolder).removeRecursively();
    }

    void backupOnlyWithoutPackage()
    {
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F4")}, {}, -1);
        disconnect(fw, &FirmwareController::prepareRequested, nullptr, nullptr);
        // Neither a package nor a confirmed chip is needed, because nothing will be written to the
        // ECU.
        fw->start(false, true, true, false, "/dev/bus/usb/001/009");
        QVERIFY(fw->operationActive());
        const QString dir = fw->backupDirectory();
        // There is no target.ini, since no new firmware is involved.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"session.json"});
        QFile session(dir + "/session.json");
        QVERIFY(session.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(session.readAll()).object();
        QCOMPARE(record.value("targetSignature").toString(), QString());
        QVERIFY(record.value("backupOnly").toBool());
    }

    // A project on the "Mock" connection: a tune-only backup goes through the
    // ECU session and reconnects; a verified flash installs its INI.
    void tuneOnlyBackupOfTheProjectEcu()
    {
        QVERIFY(fixture->app->createProject("Fw", fixture->projects.path(), QString(), kAppFixtures + "/app-ecu.ini",
                                            AppFixture::mockConnection()));
        QVERIFY(fixture->waitForSettledSession());
        // A pending comparison is answered first, so that the session can settle as connected.
        if (fixture->app->syncPending())
            fixture->app->resolveSync(0);
        QVERIFY(fixture->waitForStatus("Connected"));
        // With the flash backup a Mock link names no physical ECU.
        fw->start(true, true, true, true, QString());
        QCOMPARE(fw->status(), QStringLiteral("Mock connections cannot select a physical ECU. Use a real ECU "
                                              "connection or select an already-DFU device."));
        // The ECU session may still be synchronising: ask until it agrees.
        for (int attempt = 0; attempt < 40; ++attempt) {
            // Every attempt must pass the preflight, which is what the check below asks for; only
            // the preparation after it may fail and be tried again. Up to 40 attempts are made,
            // 250 ms apart.
            fw->start(true, false, true, true, QString());
            QVERIFY2(fw->operationActive(), qPrintable(fw->status()));
            QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 15000));
            if (fw->stage() == QLatin1String("Backup complete"))
                break;
            QTest::qWait(250);
        }
        QCOMPARE(fw->stage(), QStringLiteral("Backup complete"));
        QCOMPARE(fw->status(), "Tune backup saved to " + fw->backupDirectory());
        const QString projectDir = QFileInfo(fixture->app->projectManager().projectPath).absolutePath();
        // With a project open the run folder goes into that project's Backups, not into the
        // general one.
        QVERIFY2(fw->backupDirectory().startsWith(projectDir + "/Backups/firmware-"), qPrintable(fw->backupDirectory()));
        QCOMPARE(QDir(fw->backupDirectory()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"before.ini", "before.vlproj", "ecu-tune.msq", "ecu-tune.vltune", "local-tune.vltune",
                              "session.json"}));
        QFile before(fw->backupDirectory() + "/before.ini");
        QVERIFY(before.open(QIODevice::ReadOnly));
        // before.ini is the definition the project used, unchanged to the byte, so the old state
        // can be rebuilt from the folder.
        QCOMPARE(before.readAll(), appDefinition());
        // The session released the link and the project reconnects.
        QVERIFY(fixture->waitForSettledSession());
        // Releasing the link for the run must not leave the project switched to offline work.
        QVERIFY(!fixture->app->workOffline());
    }

    void verifiedFlashInstallsTheIni_data()
    {
        QTest::addColumn<bool>("verified");
        QTest::newRow("verified") << true;
        QTest::newRow("not verified") << false;
    }
    void verifiedFlashInstallsTheIni()
    {
        QFETCH(bool, verified);
        QVERIFY(fixture->app->createProject("Fw", fixture->projects.path(), QString(), kAppFixtures + "/app-ecu.ini",
                                            AppFixture::mockConnection()));
        vl::firmware::FlashJob job;
        // The job carries the project's own definition with only the signature changed, so the INI
        // can be installed while the new signature still shows which one is in use.
        job.package.iniData = appDefinition(kFlashedSignature);
        job.package.signature = kFlashedSignature;
        FirmwareTestHook::setPendingJob(*fw, job);
        FirmwareTestHook::setBackupDirectory(*fw, "RUN");
        // Puts the controller in the state in which a result is expected, with busy set, so that
        // clearing it can be checked.
        FirmwareTestHook::setFlashing(*fw);
        FirmwareTestHook::deliverFlashResult(*fw, FlashResult{true, verified, {}, {}, {}});
        QVERIFY(!fw->busy());
        // Read straight after the delivery, without waiting: the INI is installed by the time the
        // result has been handled.
        const QString signature = fixture->app->projectManager().definition->Signature;
        // Success without verification is not enough to touch the project, which keeps its old
        // signature.
        if (!verified) {
            QCOMPARE(fw->stage(), QStringLiteral("Project update failed"));
            QCOMPARE(signature, QStringLiteral("velmora app 1.0"));
            return;
        }
        QCOMPARE(fw->stage(), QStringLiteral("Firmware verified"));
        QCOMPARE(fw->status(), QStringLiteral("Firmware verified and matching INI installed. Reconnecting for tune "
                                              "comparison; choose ECU defaults or review the saved tune before restoring it."));
        QCOMPARE(signature, kFlashedSignature);
        const QString projectDir = QFileInfo(fixture->app->projectManager().projectPath).absolutePath();
        // The installed INI gets a folder of its own inside the project.
        QVERIFY(QDir(projectDir + "/firmware").exists());
        // The project already carries the new signature, so the restarted ECU must not raise a
        // mismatch question.
        QVERIFY(!fixture->app->signatureMismatchPending());
        QVERIFY(fixture->waitForSettledSession());
    }

    void flashResults_data()
    {
        QTest::addColumn<bool>("backupOnly");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("usbMissing");
        // The sentence shown when Linux refuses access. The original error is kept after it as
        // details.
        const QString denied = "Linux did not let Velmora open the ECU in DFU mode. Nothing was erased. Press Set up "
                               "USB access, then flash again.\nDetails: ";
        // 13 is EACCES on Linux, the usual answer when no udev rule grants the device.
        QTest::newRow("errno=13") << false << false << false << "cannot open (errno=13)" << "Flash stopped"
                                  << denied + "cannot open (errno=13)" << 0.0 << true;
        // 1 is EPERM. The closing bracket matters: "errno=1" alone is also the beginning of
        // "errno=13".
        QTest::newRow("errno=1)") << false << false << false << "claim refused (errno=1)" << "Flash stopped"
                                  << denied + "claim refused (errno=1)" << 0.0 << true;
        // A failure that is not about access keeps its own text and must not send the user to the
        // USB setup.
        QTest::newRow("other failure") << false << false << false << "verify mismatch at 0x08000000" << "Flash stopped"
                                       << "verify mismatch at 0x08000000\nBackup and trace folder: RUN\nThe project INI "
                                          "was not changed. Recover in DFU and retry."
                                       << 0.0 << false;
        // A backup has nothing to verify, so verified stays false and the run still counts as
        // complete.
        QTest::newRow("backup") << true << true << false << "" << "Backup complete" << "Backup saved. ECU is restarting."
                                << 1.0 << false;
        // An error text on a successful run is added as a report and does not turn it into a
        // failure.
        QTest::newRow("backup with a report") << true << true << false << "Cannot save x" << "Backup complete"
                                              << "Backup saved. ECU is restarting.\nReport: Cannot save x" << 1.0 << false;
        // The firmware is written but not confirmed, so the progress is full while the INI stays
        // unchanged and the user is pointed to target.ini.
        QTest::newRow("not verified") << false << true << false << "" << "Project update failed"
                                      << "Firmware verification did not complete; INI was not changed.\nFirmware is "
                                         "flashed. Matching target.ini is in RUN. Reopen/recover the project before "
                                         "reconnecting."
                                      << 1.0 << false;
        // There is no project to install the INI into, so the status tells where to find it
        // instead.
        QTest::newRow("verified, no project") << false << true << true << "" << "Firmware verified"
                                              << "Firmware verified. ECU is restarting. Create a project using "
                                                 "target.ini in RUN"
                                              << 1.0 << false;
    }
    void flashResults()
    {
        QFETCH(bool, backupOnly);
        QFETCH(bool, success);
        QFETCH(bool, verified);
        QFETCH(QString, error);
        QFETCH(QString, stage);
        QFETCH(QString, status);
        QFETCH(double, progress);
        QFETCH(bool, usbMissing);
        // A rule is installed, so only the result can mark access missing.
        QTemporaryDir rules;
        // The rule names both ids in one file, which is what refreshUsbAccess() looks for.
        fwtest::writeBytes(rules.filePath("70-dfu.rules"), "ATTR{idVendor}==\"0483\", ATTR{idProduct}==\"df11\"\n");
        // Replaces the system's rule folders, so rules installed on the computer running the tests
        // have no influence.
        fw->udevRuleFolders = {rules.path()};
        FirmwareTestHook::refreshUsbAccess(*fw);
        QVERIFY(!fw->usbAccessMissing());
        vl::firmware::FlashJob job;
        job.backupOnly = backupOnly;
        fwtest::writeBytes(files.filePath("fw.ini"), fwtest::makeIni());
        job.package.iniData = fwtest::makeIni();
        job.package.signature = fwtest::kSignature;
        FirmwareTestHook::setPendingJob(*fw, job);
        // The folder is only quoted in the messages here, so a plain word makes the expected text
        // fixed.
        FirmwareTestHook::setBackupDirectory(*fw, "RUN");
        FirmwareTestHook::setFlashing(*fw);
        FirmwareTestHook::deliverFlashResult(*fw, FlashResult{success, verified, error, {}, {}});
        QCOMPARE(fw->stage(), stage);
        QCOMPARE(fw->status(), status);
        QCOMPARE(fw->progress(), progress);
        // For the two access errors the flag is set although a matching rule is present: what the
        // device answered outweighs the rule files.
        QCOMPARE(fw->usbAccessMissing(), usbMissing);
        QVERIFY(!fw->busy() && !fw->operationActive());
    }
};

// Creates the application object whose event loop the waits above depend on. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(FirmwareControllerTest)
#include "tst_firmwarecontroller.moc"
