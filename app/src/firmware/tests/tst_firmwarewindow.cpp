// The firmware update window offscreen on the real App: targets, enabling,
// the captured confirmation, the board box following the suggestion,
// closing during a run, the last row reached by scrolling at the largest
// interface size, and grabs.

#include "FixtureMachine.h"
#include "QmlViewFixture.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include "comms/ConnectionProvider.h"
#include "comms/EcuConnection.h"
#include "firmware/BoardCatalogue.h"
#include "firmware/FirmwareTestHook.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace {

// Offers no ports and hands back null for each connection asked for, so no test here opens real
// hardware. A run that has to reboot an ECU over serial therefore ends with the "Cannot open"
// message, which capturedConfirmation() counts on.
class SilentProvider : public vl::comms::ConnectionProvider
{
public:
    QString displayName() const override { return QStringLiteral("Serial Port"); }
    QStringList availablePorts() const override { return {}; }
    std::unique_ptr<vl::comms::EcuConnection> createConnection(const QString &, int,
                                                               vl::comms::EcuCommsMonitor *) const override
    {
        return nullptr;
    }
};

// Builds one row of the serial port list in the shape setLists() takes. An empty signature stands
// for a port that did not answer: port("ttyACM0", "") is labelled with "no answer" as its last
// part. usbBoard is the board told by the USB name, which the window falls back on when there is
// no signature.
QVariantMap port(const QString &name, const QString &signature, const QString &usbBoard = {})
{
    // The parentheses around the conditional matter: + binds tighter than ?:, so without them the
    // whole concatenation up to there would become the condition.
    return {{"port", name}, {"baudRate", 115200}, {"signature", signature}, {"product", "rusEFI Proteus"},
            {"usbBoard", usbBoard}, {"label", name + "  \u00B7  rusEFI Proteus  \u00B7  " + (signature.isEmpty() ? "no answer" : signature)}};
}

// Builds one row of the DFU device list. The chip is given without its family prefix, so "F4"
// reads as STM32F4 in the label. The serial is the same for each device made here, so two devices
// in one list differ by their path.
QVariantMap device(const QString &path, const QString &chip)
{
    return {{"path", path}, {"serial", "3276384E3034"}, {"chip", chip},
            {"label", "STM32 BOOTLOADER \u00B7 3276384E3034  \u00B7  STM32" + chip}};
}

// Builds one row of the downloadable bundle list. The source is put in lower case for the path and
// kept as written in the label: bundle("proteus_f4", "rusEFI") gets the path
// latest/rusefi_bundle_proteus_f4.zip.
QVariantMap bundle(const QString &board, const QString &source)
{
    return {{"board", board}, {"source", source}, {"path", "latest/" + source.toLower() + "_bundle_" + board + ".zip"},
            {"date", "2024-05-01"}, {"label", board + "  \u00B7  " + source + "  \u00B7  2024-05-01"}};
}

// A package as it would stand after a successful inspection, with a signature that names the same
// board as the board field. The tests do not create the files it points to: the fields are enough
// to enable the flash button, while a started run stops in its preflight.
vl::firmware::FirmwarePackage package()
{
    vl::firmware::FirmwarePackage p;
    p.signature = QStringLiteral("rusEFI master.2024.05.01.proteus_f4.77");
    p.board = QStringLiteral("proteus_f4");
    p.imagePath = QStringLiteral("/tmp/rusefi.hex");
    p.iniPath = QStringLiteral("/tmp/rusefi_proteus_f4.ini");
    // A SHA-256 digest takes 64 hexadecimal digits, so the filler has the right length without
    // being the digest of a file.
    p.imageSha256 = QString(64, 'a');
    p.imageSize = 1048576;
    return p;
}

} // namespace

// Each test gets its own machine, fixture, controller and hidden window from init(), and cleanup()
// takes them down again. Showing the window starts a serial scan unless the controller is busy, so
// many tests set busy around show() and clear it afterwards; they then begin with an empty log and
// lists they fill themselves through FirmwareTestHook.
class FirmwareWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<flashtest::FixtureMachine> machine;
    // Declared after the machine so that implicit destruction, which runs in reverse order, also
    // ends the fixture first, as cleanup() does.
    std::unique_ptr<QmlViewFixture> fixture;
    // Borrowed, like fw below: both are obtained through the fixture and are not deleted here.
    // Neither may be used once the fixture has been reset.
    QQuickWindow *window = nullptr;
    FirmwareController *fw = nullptr;

    // item() starts from the content item and gives a visual item, for geometry and visibility.
    // object() starts from the window and gives a plain QObject, which is enough to read
    // properties and call QML functions.
    QQuickItem *item(const char *name) const { return QmlViewFixture::findItem(window->contentItem(), name); }
    QObject *object(const char *name) const { return QmlViewFixture::find(window, name); }
    // A name that is not found reads as disabled instead of dereferencing null, so it takes a
    // positive check to show that the item exists.
    bool enabled(const char *name) const { return item(name) && item(name)->isEnabled(); }
    // The question mark keeps a missing object apart from one whose text is empty, and shows up in
    // the failure message of a comparison.
    QString text(const char *name) const { return object(name) ? object(name)->property("text").toString() : "?"; }

private slots:
    // The controller's outside contacts are replaced before the window is loaded, because showing
    // the window starts a scan at once and that scan must already see the replacements.
    void init()
    {
        machine = std::make_unique<flashtest::FixtureMachine>();
        fixture = std::make_unique<QmlViewFixture>();
        fw = fixture->services.app.firmware();
        // With no ports to list, a scan ends quickly and gives the same result on a developer's
        // computer with serial devices attached as on one without.
        fw->serialPortLister = [] { return QList<QPair<QString, QString>>{}; };
        fw->connectionProviderFactory = [] { return std::make_unique<SilentProvider>(); };
        // A loopback address keeps requests to the firmware server on this machine.
        // emptyListSaysWhetherItLoads() replaces it to reach the case of a build without a server.
        fw->serverBase = QUrl(QStringLiteral("https://127.0.0.1:9"));
        window = qobject_cast<QQuickWindow *>(fixture->load(QStringLiteral("FirmwareUpdateWindow")));
        // The cast gives null when loading failed or the root is not a window. Failing here makes
        // Qt Test skip the test function, which would otherwise use the null pointer.
        QVERIFY(window);
        // A fixed size makes the layout and the saved pictures independent of the height the
        // window picks for itself. fitsTheScreen() needs that own height and so loads another
        // window.
        window->resize(1280, 800);
    }
    void cleanup()
    {
        // The window is null when loading failed in init().
        if (window)
            window->hide();
        // Work still running gets up to five seconds to finish before the fixture, and the
        // controller with it, is destroyed.
        QTest::qWaitFor([&] { return !fw->busy(); }, 5000);
        // The warnings live in the fixture, so they are checked before it is reset. This makes a
        // QML warning, such as a binding loop, fail the test that caused it even when its own
        // checks passed.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
        window = nullptr;
        // Taken down in the reverse of the order in init(), so the machine outlasts the
        // application set up on top of it.
        fixture.reset();
        machine.reset();
    }

    // One of the tests that let the scan on showing run. The log must already hold the scan's
    // opening line once the window is exposed, and the target line is read after the scan has
    // ended, when no port was found.
    void showingStartsTheSerialScan()
    {
        QCOMPARE(window->title(), QStringLiteral("ECU Firmware Update"));
        QCOMPARE(window->minimumSize(), QSize(780, 650));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(fw->log().startsWith("Serial ports: Sending a signature request"));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QCOMPARE(text("firmwareTarget"),
                 QStringLiteral("No project open. Pick the ECU's serial port below, or put the ECU in DFU mode and scan USB DFU."));
        // Shown again while busy: nothing starts.
        window->hide();
        // Sets the flag without starting any work, so a new line in the log after showing could
        // come from nothing but a second scan.
        FirmwareTestHook::setBusy(*fw, true);
        const QString log = fw->log();
        window->show();
        // Lets the event loop turn, so that a scan started by a deferred handler would have
        // written to the log before the comparison.
        QTest::qWait(20);
        QCOMPARE(fw->log(), log);
        // Busy has to be cleared again, or cleanup() would sit out its full five seconds.
        FirmwareTestHook::setBusy(*fw, false);
    }

    // The window opens no taller than the screen leaves a framed window
    // (the offscreen screen is 800 pixels high, as a 1280 x 800 one), and its
    // bottom row lies inside both the window and that room.
    void fitsTheScreen()
    {
        // The window from init() cannot be used here: it was resized to 1280 x 800, which hides
        // the height the window opens with.
        auto *fresh = qobject_cast<QQuickWindow *>(fixture->load(QStringLiteral("FirmwareUpdateWindow")));
        QVERIFY(fresh);
        // The 48 pixels are kept back for the window's frame: with 800 pixels available the room
        // is 752.
        const int room = fresh->screen()->availableSize().height() - 48;
        QVERIFY2(fresh->height() <= room, qPrintable(QString::number(fresh->height())));
        QVERIFY(fresh->minimumHeight() <= fresh->height());
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        for (const char *name : {"firmwareReconnect", "firmwareFlash", "firmwareBackupFolder"}) {
            QQuickItem *bottom = QmlViewFixture::findItem(fresh->contentItem(), QString::fromLatin1(name));
            QVERIFY2(bottom, name);
            // Maps the item to window coordinates, since its own y is relative to its parent. The
            // half pixel allowed in the check absorbs rounding of fractional layout positions.
            const QRectF shown = bottom->mapRectToScene(QRectF(0, 0, bottom->width(), bottom->height()));
            // Inside the window and inside the room a framed window has on
            // this screen, so the row is seen whatever the window's height.
            QVERIFY2(shown.bottom() <= std::min(fresh->height(), room) + 0.5, name);
        }
        fresh->hide();
    }

    // Walks the flash button through the lists it depends on. It needs an inspected image and one
    // clear target: either a selected port that answered, which can be rebooted into DFU, or
    // exactly one DFU device. A silent port with no device or with two leaves it off. The last
    // argument of setLists() is the index of the selected port, with -1 for none.
    void enabling()
    {
        FirmwareTestHook::setBusy(*fw, true); // no scan on showing
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        // Without a loaded image the flash button would stay off whatever the lists hold, and the
        // checks below would say nothing about the target.
        FirmwareTestHook::setLoadedPackage(*fw, package());
        // A port that answered: reboot box checked and named after it.
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM0", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        QVERIFY(object("firmwareReboot")->property("checked").toBool());
        QCOMPARE(text("firmwareReboot"), QStringLiteral("Reboot the ECU on ttyACM0 into USB DFU"));
        QVERIFY(enabled("firmwareFlash"));
        QVERIFY(!enabled("firmwareTuneBackup"));
        QCOMPARE(text("firmwareTarget"), QStringLiteral("ECU on ttyACM0: rusEFI firmware on proteus_f4 hardware (rusEFI master.2024.05.01.proteus_f4.77)"));
        // A port without an answer: no reboot target, no flash without one DFU device.
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM0", "", "proteus_f4")}, 0);
        QVERIFY(!object("firmwareReboot")->property("checked").toBool());
        QVERIFY(!enabled("firmwareReboot"));
        QVERIFY(!enabled("firmwareFlash"));
        QVERIFY(text("firmwareTarget").startsWith("Board from the USB name: proteus_f4."));
        // The port is still silent, so it is the single DFU device that enables the buttons here.
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F4")}, {port("ttyACM0", "")}, 0);
        QVERIFY(enabled("firmwareFlash"));
        QVERIFY(enabled("firmwareBackup")); // the flash backup box is checked
        // Two devices of the same chip leave it open which one is meant, so both the flash and the
        // backup are refused.
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F4"), device("/dev/bus/usb/001/010", "F4")},
                                   {port("ttyACM0", "")}, 0);
        QVERIFY(!enabled("firmwareFlash"));
        QVERIFY(!enabled("firmwareBackup"));
        // Busy disables what starts work, not the command copy.
        FirmwareTestHook::setBusy(*fw, true);
        for (const char *name : {"firmwareScanSerial", "firmwareScanDfu", "firmwareInspect", "firmwareSetupUsb",
                                 "firmwareReconnect", "firmwareSerialPort"})
            QVERIFY2(!enabled(name), name);
        QVERIFY(item("firmwareCopyCommand")->isEnabled());
        // Busy without a known fraction shows a moving bar; the report of 0.4 below turns it into
        // a measured one.
        QVERIFY(object("firmwareProgress")->property("indeterminate").toBool());
        FirmwareTestHook::report(*fw, "Program", "Programming", 0.4);
        QVERIFY(!object("firmwareProgress")->property("indeterminate").toBool());
        FirmwareTestHook::setBusy(*fw, false);
    }

    // The confirmation holds the choices as they were when prepare() ran. The target stays ttyACM3
    // in the open dialog although the list moves on to ttyACM9, rejecting starts nothing, and a
    // second prepare() takes the new state.
    void capturedConfirmation()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        FirmwareTestHook::setLoadedPackage(*fw, package());
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM3", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        // The argument tells a backup alone from a flash: false asks "Flash this ECU?", true asks
        // "Back up this ECU?".
        QVERIFY(QMetaObject::invokeMethod(window, "prepare", Q_ARG(QVariant, false)));
        QObject *confirm = object("firmwareConfirm");
        // The dialog may count as opened only after its opening transition, so the state is
        // checked at once and then waited for.
        QVERIFY(confirm->property("opened").toBool() || QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 2000));
        QCOMPARE(text("firmwareConfirmChoices"),
                 QStringLiteral("ECU tune backup: No\nFull Internal Flash backup: Yes\nTarget: ECU on ttyACM3 \u2192 USB DFU"));
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Flash this ECU?"));
        // A change in the window now does not alter what start receives.
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM9", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        QVERIFY(text("firmwareConfirmChoices").endsWith("ECU on ttyACM3 \u2192 USB DFU"));
        // Taken after the list has changed, so the comparison sees only what rejecting the dialog
        // does.
        const QString log = fw->log();
        QMetaObject::invokeMethod(confirm, "reject");
        QCOMPARE(fw->log(), log);
        QVERIFY(QMetaObject::invokeMethod(window, "prepare", Q_ARG(QVariant, true)));
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Back up this ECU?"));
        QMetaObject::invokeMethod(confirm, "accept");
        // The run starts; the controller's own selection is rebooted, and
        // that port cannot be opened here.
        QCOMPARE(fw->stage(), QStringLiteral("Preparing"));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QCOMPARE(fw->status(), QStringLiteral("Cannot open ttyACM9. Close other programs using it and scan again."));
    }

    // The open confirmation, its title and lines wrapping anew in a narrow
    // window at every interface size, takes each new height without a
    // binding loop (the warnings are checked after every test).
    void confirmationFollowsTheInterfaceSize()
    {
        // A failed QVERIFY returns from the function at once, so the interface size is put back by
        // a guard and not by a last line.
        const auto reset = qScopeGuard([this] { fixture->services.theme.setUiScale(1.0); });
        FirmwareTestHook::setBusy(*fw, true);
        window->resize(420, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        FirmwareTestHook::setLoadedPackage(*fw, package());
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM3", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        QVERIFY(QMetaObject::invokeMethod(window, "prepare", Q_ARG(QVariant, false)));
        QObject *confirm = object("firmwareConfirm");
        QVERIFY(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 2000));
        // The sizes go both up and down, with the largest jump taken from 2.0 to 0.75, so the
        // dialog has to shrink as well as grow while it is open.
        for (const double size : {2.0, 0.75, 1.25, 2.0, 0.75, 1.0}) {
            fixture->services.theme.setUiScale(size);
            // The spy is set up before the update is requested, so the frame cannot slip by
            // unseen. Waiting for a drawn frame ensures the new size has been laid out before the
            // next one is set.
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(5000));
        }
        QMetaObject::invokeMethod(confirm, "reject");
    }

    // The board list cannot tell the firmware's chip: the flash waits for the
    // user to confirm the chip the DFU device reports.
    void chipConfirmation()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        FirmwareTestHook::setLoadedPackage(*fw, package());
        // No port and one F7 device, so the device is the target and its chip is the one to
        // confirm.
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F7")}, {}, -1);
        QObject *confirm = object("firmwareConfirm");
        QObject *box = object("firmwareChipBox");
        const QString refusal =
            QStringLiteral("The board list does not tell which chip proteus_f4 firmware is built for; the ECU in DFU "
                           "mode has an STM32F7 chip. Confirm that the firmware is built for it before flashing.");
        // The first round leaves the box unticked and expects the refusal, the second ticks it and
        // must get past it. Each opening has to begin with the box clear and the OK button off.
        for (const bool ticked : {false, true}) {
            QVERIFY(QMetaObject::invokeMethod(window, "prepare", Q_ARG(QVariant, false)));
            QVERIFY(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 2000));
            QVERIFY(item("firmwareChipConfirm")->isVisible());
            QCOMPARE(box->property("checked").toBool(), false);
            QVERIFY(!enabled("firmwareConfirmOk"));
            box->setProperty("checked", ticked);
            QCOMPARE(enabled("firmwareConfirmOk"), ticked);
            // Calling accept() directly goes round the disabled OK button. The unticked round
            // thereby shows that the controller refuses by itself and does not depend on the
            // button.
            QMetaObject::invokeMethod(confirm, "accept");
            // The dialog has to be fully closed before the next round, or the wait for it to open
            // could be met by the old opening.
            QTRY_VERIFY(!confirm->property("opened").toBool());
            // Past the chip, the test package's files (which are not
            // there) end the preflight.
            QCOMPARE(fw->stage(), QStringLiteral("Preflight"));
            // The ticked run still fails, on the package's absent files. The check is therefore
            // that the reason is a different one, not that the run succeeds.
            if (ticked)
                QVERIFY2(fw->status() != refusal, qPrintable(fw->status()));
            else
                QCOMPARE(fw->status(), refusal);
        }
        // The dialog with the confirmation, in both themes.
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("test-artifacts/firmware");
        QDir().mkpath(folder);
        QVERIFY(QMetaObject::invokeMethod(window, "prepare", Q_ARG(QVariant, false)));
        QVERIFY(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 2000));
        for (const char *theme : {"Dark", "Light"}) {
            fixture->services.theme.setProperty("themeName", QString::fromLatin1(theme));
            // The picture is taken after a new frame, so that it shows the theme just set and not
            // the one before.
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->requestUpdate();
            QVERIFY(frames.wait(5000));
            QVERIFY(window->grabWindow().save(
                QDir(folder).filePath(QStringLiteral("confirm-chip-%1.png").arg(QString::fromLatin1(theme).toLower()))));
        }
        QMetaObject::invokeMethod(confirm, "reject");
        QTRY_VERIFY(!confirm->property("opened").toBool());

        // A board the list knows needs no confirmation.
        vl::firmware::ScopedBoardCatalogue rows({{}, {"proteus_f4"}, {}, {}, {}, {}});
        // The board now stands in the second group of the catalogue, which goes with the F7
        // device; the tests with an F4 device put it in the first. With chip and board in
        // agreement, the confirmation row stays hidden and OK is enabled straight away.
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F7")}, {}, -1);
        QVERIFY(QMetaObject::invokeMethod(window, "prepare", Q_ARG(QVariant, false)));
        QVERIFY(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 2000));
        QVERIFY(!item("firmwareChipConfirm")->isVisible());
        QVERIFY(enabled("firmwareConfirmOk"));
        QMetaObject::invokeMethod(confirm, "reject");
    }

    void followsTheSuggestedBoard()
    {
        // Both boards are listed in the F4 group, so an F4 device alone cannot tell them apart.
        // The replacement catalogue lasts until the end of the test.
        vl::firmware::ScopedBoardCatalogue rows({{"proteus_f4", "other_f4"}, {}, {}, {}, {}, {}});
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        QObject *box = object("firmwareBoard");
        // The order gives the indexes expected below. All three remain for an F4 chip; for an ECU
        // on proteus_f4 the first drops out, two remain, and the rusEFI one moves from index 2 to
        // index 1.
        const QVariantList boards{bundle("other_f4", "rusEFI"), bundle("proteus_f4", "Dralvex"),
                                  bundle("proteus_f4", "rusEFI")};
        // DFU chip only: every F4 bundle, no suggestion.
        FirmwareTestHook::setLists(*fw, boards, {device("/dev/bus/usb/001/009", "F4")}, {}, -1);
        QCOMPARE(box->property("count").toInt(), 3);
        // Retried because the box may settle its index after the list has changed. An index of -1
        // means nothing is picked, which also keeps the download button off.
        QTRY_COMPARE(box->property("currentIndex").toInt(), -1);
        QCOMPARE(box->property("displayText").toString(), QStringLiteral("Pick the board (3 for STM32F4)"));
        QVERIFY(!enabled("firmwareDownload"));
        // A serial ECU on proteus_f4 with rusEFI firmware: its bundle is chosen.
        FirmwareTestHook::setLists(*fw, boards, {}, {port("ttyACM0", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        QCOMPARE(box->property("count").toInt(), 2);
        QTRY_COMPARE(box->property("currentIndex").toInt(), 1);
        QVERIFY(enabled("firmwareDownload"));
        // The user's pick survives signals that keep the same suggestion.
        box->setProperty("currentIndex", 0);
        // A report makes the controller signal a change without touching the lists. A box that
        // simply followed each signal would jump back to index 1 here.
        FirmwareTestHook::report(*fw, "X", "y", 0);
        QCOMPARE(box->property("currentIndex").toInt(), 0);
        // An empty list shows the placeholder.
        FirmwareTestHook::setLists(*fw, {}, {}, {}, -1);
        QCOMPARE(box->property("placeholderText").toString(), QStringLiteral("Pick the ECU first"));
    }

    // A signature that names no board (Speeduino's) reads without an empty
    // board in the target line.
    void targetWithoutABoard()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        // Compare the target line in enabling(), which reads "on proteus_f4 hardware": that part
        // is left out when the signature names no board.
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyUSB0", "speeduino 202504-dev")}, 0);
        QCOMPARE(text("firmwareTarget"), QStringLiteral("ECU on ttyUSB0: Speeduino firmware (speeduino 202504-dev)"));
    }

    // The empty board list says it is loading only while the firmware list
    // is fetched; a fetch that cannot start, as without a server in this
    // build, or that failed, leaves it saying that no list is loaded.
    void emptyListSaysWhetherItLoads()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        QObject *box = object("firmwareBoard");
        const QString loading = QStringLiteral("Loading the firmware list\u2026");
        // An ECU that answered but no bundles: without an ECU the box would say "Pick the ECU
        // first" and the loading text could not be told from the idle one.
        FirmwareTestHook::setLists(*fw, {}, {}, {port("ttyACM0", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        FirmwareTestHook::setBusy(*fw, true);
        // The loading text takes both the busy state and this stage name. Busy is cleared before
        // the failure is reported below, and a scan with another stage name does not count either.
        FirmwareTestHook::report(*fw, "Firmware feed", "Loading available board bundles\u2026", 0);
        QCOMPARE(box->property("placeholderText").toString(), loading);
        FirmwareTestHook::setBusy(*fw, false);
        FirmwareTestHook::report(*fw, "Firmware feed", "Connection refused", 0);
        QCOMPARE(box->property("placeholderText").toString(), QStringLiteral("No firmware list loaded"));

        // The .invalid domain is reserved and never resolves. The fetch is turned down before any
        // work starts, which is why the status and the busy state are checked straight after the
        // call, without waiting.
        fw->serverBase = QUrl(QStringLiteral("https://firmware.invalid"));
        fw->fetchCatalog();
        QCOMPARE(fw->status(), QStringLiteral("No firmware server is set up in this build."));
        QVERIFY(!fw->busy());
        QCOMPARE(box->property("placeholderText").toString(), QStringLiteral("No firmware list loaded"));
        // A serial scan on the way: not the list.
        FirmwareTestHook::setBusy(*fw, true);
        FirmwareTestHook::report(*fw, "Serial ports", "Scanning", 0);
        QCOMPARE(box->property("placeholderText").toString(), QStringLiteral("No firmware list loaded"));
        FirmwareTestHook::setBusy(*fw, false);
        // Puts the feed's message back after the pretended scan, so the pictures show the window
        // as it stands without a server.
        FirmwareTestHook::report(*fw, "Firmware feed", QStringLiteral("No firmware server is set up in this build."), 0);

        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("test-artifacts/firmware");
        QDir().mkpath(folder);
        for (const char *theme : {"Dark", "Light"}) {
            fixture->services.theme.setProperty("themeName", QString::fromLatin1(theme));
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->requestUpdate();
            QVERIFY(frames.wait(5000));
            QVERIFY(window->grabWindow().save(
                QDir(folder).filePath(QStringLiteral("window-no-server-%1.png").arg(QString::fromLatin1(theme).toLower()))));
        }
    }

    // Choosing a ZIP starts its inspection at once, since it is a bundle; a single image waits for
    // its INI file and the inspect button. The choice goes by the name alone, so neither file
    // needs to exist.
    void imageChoice()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        QTemporaryDir dir;
        QMetaObject::invokeMethod(window, "chooseImage", Q_ARG(QVariant, QUrl::fromLocalFile(dir.filePath("fw.hex")).toString()));
        // This can be an exact comparison with an empty log because the scan on showing was held
        // back.
        QCOMPARE(fw->log(), QString());
        QVERIFY(!enabled("firmwareInspect"));
        // The suffix in capitals shows that its case does not matter. The file is absent, so the
        // inspection that starts ends with the message that the ZIP cannot be opened.
        QMetaObject::invokeMethod(window, "chooseImage", Q_ARG(QVariant, QUrl::fromLocalFile(dir.filePath("FW.ZIP")).toString()));
        QVERIFY(fw->log().startsWith("Inspecting: "));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QCOMPARE(fw->status(), QStringLiteral("Cannot open firmware bundle ZIP."));
    }

    // A file chosen after an image was inspected takes its place: the image
    // inspected before is no longer offered to flash, and a .dfu file
    // chosen so never reaches a flash.
    void aNewChoiceDropsTheInspectedImage()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        FirmwareTestHook::setLoadedPackage(*fw, package());
        // A silent port with one DFU device gives a valid target, so the flash button now hangs on
        // the loaded package alone.
        FirmwareTestHook::setLists(*fw, {}, {device("/dev/bus/usb/001/009", "F4")}, {port("ttyACM0", "")}, 0);
        QVERIFY(enabled("firmwareFlash"));
        QTemporaryDir dir;
        // The file does not exist and is not inspected: the choice itself must already drop the
        // earlier image.
        QMetaObject::invokeMethod(window, "chooseImage",
                                  Q_ARG(QVariant, QUrl::fromLocalFile(dir.filePath("rusefi.dfu")).toString()));
        QVERIFY(!fw->prepared());
        QVERIFY(!enabled("firmwareFlash"));
    }

    // A DfuSe file picked with "All files (*)" is refused by its kind when
    // it is inspected: nothing is prepared and no flash can start.
    void dfuseFileFromTheChooser()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QObject *chooser = nullptr;
        // The file dialog is recognised by its name filters. Both are required, so that another
        // chooser which also offers all files is not taken for it.
        for (QObject *child : window->findChildren<QObject *>())
            if (child->property("nameFilters").toStringList().contains(QStringLiteral("All files (*)"))
                && child->property("nameFilters").toStringList().contains(QStringLiteral("Firmware bundle or image (*.zip *.hex *.bin)")))
                chooser = child;
        QVERIFY(chooser);
        QTemporaryDir dir;
        QByteArray image(4096, char(0x5A));
        image.replace(0, 8, QByteArray::fromHex("000002200101000008"));
        const QByteArray identity = "rusEFI master.2024.05.01.proteus_f4.77";
        // Replaces as many bytes as it inserts, the terminating zero included, so the image keeps
        // its length. With a matching signature inside, the file cannot be refused for lacking
        // one.
        image.replace(0x200, identity.size() + 1, identity + '\0');
        const QString dfu = dir.filePath("rusefi.dfu");
        QFile file(dfu);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The DfuSe signature ahead of the image marks the kind of file, apart from its suffix.
        file.write("DfuSe\x01" + QByteArray(5, '\0') + char(1) + "Target" + image);
        // Closing flushes the buffered data; the inspection opens the file by its path and would
        // otherwise find it incomplete.
        file.close();
        const QString ini = dir.filePath("rusefi.ini");
        QFile iniFile(ini);
        QVERIFY(iniFile.open(QIODevice::WriteOnly));
        // The signature equals the one in the image, so a mismatch cannot be the reason for the
        // refusal expected below.
        iniFile.write("[MegaTune]\nsignature = \"rusEFI master.2024.05.01.proteus_f4.77\"\n\n[Constants]\nnPages = 1\n"
                      "pageSize = 16\npage = 1\nrpmLimit = scalar, U16, 0, \"rpm\", 1, 0, 0, 9000, 0\n");
        iniFile.close();
        // What the dialog does on acceptance, with the file it was given.
        chooser->setProperty("selectedFile", QUrl::fromLocalFile(dfu));
        QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
        QCOMPARE(window->property("imagePath").toString(), QUrl::fromLocalFile(dfu).toString());
        // Set directly as a property, in the same file address form the chooser gives. The inspect
        // button needs both an image and an INI file.
        window->setProperty("iniPath", QUrl::fromLocalFile(ini).toString());
        QQuickItem *inspect = item("firmwareInspect");
        QVERIFY(QmlViewFixture::waitUntilClickable(window, inspect));
        // A real click at the middle of the button, mapped to window coordinates, so the button's
        // own handler is tested as well as the function behind it.
        QTest::mouseClick(window, Qt::LeftButton, {}, inspect->mapToScene(QPointF(inspect->width() / 2, inspect->height() / 2)).toPoint());
        // Waits first for the start and then for the end: the controller may not be busy yet right
        // after the click, and waiting for idle alone could pass before the inspection began.
        QVERIFY(QTest::qWaitFor([&] { return fw->log().contains("Inspecting"); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QCOMPARE(fw->status(), QFileInfo(dfu).absoluteFilePath()
                                   + " is a DfuSe file (.dfu), not a raw firmware image; flash the .hex or .bin build instead");
        QVERIFY(!fw->prepared());
        QVERIFY(!enabled("firmwareFlash"));
    }

    // A text file picked as an image is told by what it is when it is
    // inspected, not as a signature that does not match; the window shows
    // the chosen file as a path, not as a file address.
    void aTextChosenAsAnImageIsToldByItsKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Both rows get the same text as content, so the differing words must come from the name:
        // the .csv suffix gives the narrower kind, and a name without a suffix falls back on "a
        // text file".
        QTest::newRow("CSV") << "trigger log.csv" << "a CSV text file";
        QTest::newRow("no suffix") << "notes" << "a text file";
    }
    void aTextChosenAsAnImageIsToldByItsKind()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QTemporaryDir dir;
        // This local hides the member function text(), which is why the label's property is read
        // through item() below.
        const QString text = dir.filePath(name);
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("time,tooth\n0.001,1\n0.002,2\n");
        file.close();
        const QString ini = dir.filePath("rusefi.ini");
        QFile iniFile(ini);
        QVERIFY(iniFile.open(QIODevice::WriteOnly));
        iniFile.write("[MegaTune]\nsignature = \"rusEFI master.2024.05.01.proteus_f4.77\"\n\n[Constants]\nnPages = 1\n"
                      "pageSize = 16\npage = 1\nrpmLimit = scalar, U16, 0, \"rpm\", 1, 0, 0, 9000, 0\n");
        iniFile.close();
        QMetaObject::invokeMethod(window, "chooseImage", Q_ARG(QVariant, QUrl::fromLocalFile(text).toString()));
        // The choice goes in as a file address and must come out as the plain path, with the space
        // in "trigger log.csv" intact.
        QCOMPARE(item("firmwareImageName")->property("text").toString(), text);
        window->setProperty("iniPath", QUrl::fromLocalFile(ini).toString());
        QQuickItem *inspect = item("firmwareInspect");
        QVERIFY(QmlViewFixture::waitUntilClickable(window, inspect));
        QTest::mouseClick(window, Qt::LeftButton, {}, inspect->mapToScene(QPointF(inspect->width() / 2, inspect->height() / 2)).toPoint());
        QVERIFY(QTest::qWaitFor([&] { return fw->log().contains("Inspecting"); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !fw->busy(); }, 5000));
        QCOMPARE(fw->status(), QFileInfo(text).absoluteFilePath() + " is " + kind
                                   + ", not a firmware image; flash the .hex or .bin build instead");
        QVERIFY(!fw->prepared());
    }

    // A close request is refused while an operation is active and granted once it has ended. Busy
    // is cleared before the first attempt, so it is the operation flag that keeps the window open.
    void closingDuringARun()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        FirmwareTestHook::setOperationActive(*fw, true);
        window->close();
        QVERIFY(window->isVisible());
        FirmwareTestHook::setOperationActive(*fw, false);
        window->close();
        QVERIFY(!window->isVisible());
    }

    // Saves pictures of a filled window in both themes for people to look at. Beyond the grab
    // being saved, nothing about their content is checked.
    void grabs()
    {
        FirmwareTestHook::setBusy(*fw, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        FirmwareTestHook::setBusy(*fw, false);
        vl::firmware::ScopedBoardCatalogue rows({{"proteus_f4"}, {}, {}, {}, {}, {}});
        FirmwareTestHook::setLoadedPackage(*fw, package());
        FirmwareTestHook::setLists(*fw, {bundle("proteus_f4", "rusEFI"), bundle("proteus_f4", "Dralvex")},
                                   {device("/dev/bus/usb/001/009", "F4")},
                                   {port("ttyACM0", "rusEFI master.2024.05.01.proteus_f4.77")}, 0);
        FirmwareTestHook::setBackupDirectory(*fw, "/home/user/Velmora/Backups/firmware-20240501-101500-123-a1b2c3");
        // Each line is split at its first ": " into stage and message: the first one gives "Serial
        // ports" and "1 of 1 serial port(s) answered with an ECU signature." Reporting them in
        // turn fills the log.
        for (const char *line : {"Serial ports: 1 of 1 serial port(s) answered with an ECU signature.",
                                 "Firmware feed: 2 firmware bundle(s) for proteus_f4 hardware. Pick one and download it.",
                                 "Package: Firmware and INI match. Ready to select backup options and target ECU."})
            FirmwareTestHook::report(*fw, QString::fromLatin1(line).section(": ", 0, 0),
                                     QString::fromLatin1(line).section(": ", 1), 1);
        // Reported last, so the status and the bar, at 45 percent, show a flash under way.
        FirmwareTestHook::report(*fw, "Program", "Programming 512 KiB", 0.45);
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("test-artifacts/firmware");
        QDir().mkpath(folder);
        for (const char *theme : {"Dark", "Light"}) {
            fixture->services.theme.setProperty("themeName", QString::fromLatin1(theme));
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->requestUpdate();
            QVERIFY(frames.wait(5000));
            QVERIFY(window->grabWindow().save(QDir(folder).filePath(QStringLiteral("window-%1.png").arg(QString::fromLatin1(theme).toLower()))));
        }
    }

    // At the largest interface size in a window as low as a small screen
    // allows, the firmware window's last row is reached by scrolling.
    void firmwareWindowScrollsToItsLastRow()
    {
        fixture->services.theme.setUiScale(1.5);
        // The window's own minimum is 780 x 650, which would not let it go down to a height of
        // 600.
        window->setMinimumSize(QSize(0, 0));
        window->resize(1000, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *last = item("firmwareReconnect");
        QVERIFY(last);
        // Climbs from the last row to the scrolling area around it. The loop also ends at the top
        // of the tree, with a null page that fails the check below.
        QQuickItem *page = last->parentItem();
        while (page && !page->inherits("QQuickFlickable"))
            page = page->parentItem();
        // Content taller than the window proves that scrolling is needed, without which the rest
        // of the test would show nothing. Retried because the layout follows the new interface
        // size with a delay.
        QTRY_VERIFY(page && page->property("contentHeight").toDouble() > window->height());
        // The content item is the part that moves when scrolling, so a position measured against
        // it does not depend on how far the page is scrolled.
        QQuickItem *content = page->property("contentItem").value<QQuickItem *>();
        const QRectF shown = last->mapRectToItem(content, QRectF(0, 0, last->width(), last->height()));
        QVERIFY2(shown.bottom() <= page->property("contentHeight").toDouble() + 0.5,
                 qPrintable(QStringLiteral("ends at %1").arg(shown.bottom())));
        // The furthest scroll position: content 900 high in a view of 600 could move by 300.
        page->setProperty("contentY", page->property("contentHeight").toDouble() - page->height());
        // A function and not a stored value, because QTRY_VERIFY2 has to measure the row again on
        // each attempt.
        const auto inWindow = [&] { return last->mapRectToScene(QRectF(0, 0, last->width(), last->height())); };
        QTRY_VERIFY2(inWindow().top() >= 0 && inWindow().bottom() <= window->height() + 0.5,
                     qPrintable(QStringLiteral("%1 … %2").arg(inWindow().top()).arg(inWindow().bottom())));
        fixture->services.theme.setUiScale(1.0);
    }
};

// Supplies main() with the application object the window needs. The moc output is included below
// it because a Q_OBJECT class defined in a .cpp file has no header through which it could be
// built.
QTEST_MAIN(FirmwareWindowTest)
#include "tst_firmwarewindow.moc"
