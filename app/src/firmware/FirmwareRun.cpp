// The road of a firmware run once a package is loaded and the ECU is known:
// preflight, run folder, preparation of the ECU, the flash job, its result,
// the installation of the verified INI and the reconnection.

#include "firmware/FirmwareController.h"

#include "appcontroller/ControllerHost.h"
#include "comms/ConnectionProvider.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/TuneCommsService.h"
#include "firmware/BoardNames.h"
#include "firmware/FirmwareFiles.h"
#include "project/ProjectDocument.h"
#include "project/TuneDocument.h"
#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaEditorController.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Carries one firmware or backup run from its checks to the reconnection, as steps that hand over
// to each other through the event loop. start() runs the preflight, fills the run folder and
// freezes the request in m_pendingJob; then a worker reboots the ECU or the preparation is
// requested at once. preparedForFlash() receives the outcome and starts the DFU job on another
// worker, whose result ends in handleFlashResult(). m_busy, m_preparing, m_flashJobRunning and
// m_runUnderWay mark how far a run has come. Each ending clears m_busy before its report, because
// reconnect() and tellIfRunEnded() do nothing while it is set.
const QString kPreflight = QStringLiteral("Preflight");

// Reboots the ECU on a serial port into its bootloader; an error text, or
// empty when the reboot was sent (or left to the ECU session).
QString rebootSerialEcu(const QVariantMap &entry, std::shared_ptr<vl::comms::ConnectionProvider> provider)
{
    // Runs on a worker thread, so an exception is turned into text here and travels back as an
    // ordinary result to rebootFinished().
    try {
        // Checked even when the entry is empty. With a bootloader already on USB, the one that
        // appears after the reboot could not be told from it, and the wrong ECU might be flashed.
        if (!vl::firmware::dfuDeviceEntries().isEmpty())
            return QStringLiteral("A DFU device is already connected. Select the already-DFU path or disconnect it "
                                  "before rebooting the live ECU.");
        // An empty entry means the project ECU is connected: its own session holds the port and
        // sends the reboot during the preparation, so nothing is opened here.
        if (entry.isEmpty())
            return {};
        const QString port = entry.value(QStringLiteral("port")).toString();
        const QString signature = entry.value(QStringLiteral("signature")).toString().trimmed();
        const int baud = entry.value(QStringLiteral("baudRate")).toInt();
        const std::unique_ptr<vl::comms::EcuConnection> connection = provider->createConnection(port, baud, nullptr);
        if (!connection || !connection->open())
            return QStringLiteral("Cannot open %1. Close other programs using it and scan again.").arg(port);
        vl::comms::EcuCommandService commands(connection.get());
        vl::comms::TuneCommsService tune(&commands);
        const std::optional<QString> answer = tune.readSignature(connection.get());
        // The port is asked again because another device may have been plugged in since the scan.
        // Only the signature recorded by that scan, compared without surrounding blanks, lets the
        // reboot command go out.
        if (answer && answer->trimmed() == signature) {
            commands.sendCommand(QByteArrayLiteral("Ereboot_dfu"), 0, 1000);
            connection->close();
            return {};
        }
        connection->close();
        return QStringLiteral("The ECU on %1 no longer answers with %2. Scan the serial ports again.").arg(port, signature);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

// Names what the user must confirm by hand: empty when nothing is needed, a chip family, or
// "unknown". A backup writes no firmware and a board with a listed family can be compared by
// preflight(), so neither asks. With a reboot the chip cannot be read beforehand, which gives
// "unknown" even if dfuChip() has a value.
QString FirmwareController::chipToConfirm(bool backupOnly, bool rebootConnected) const
{
    if (backupOnly || !prepared() || !vl::firmware::boardMcuFamily(m_loadedPackage.board).isEmpty())
        return {};
    const QString chip = rebootConnected ? QString() : dfuChip();
    return chip.isEmpty() ? QStringLiteral("unknown") : chip;
}

// Words the confirmation for the same answer that preflight() later demands, so text and check
// cannot drift apart. A chip of F7, for example, is shown as STM32F7.
QString FirmwareController::chipConfirmationText(bool backupOnly, bool rebootConnected) const
{
    const QString chip = chipToConfirm(backupOnly, rebootConnected);
    if (chip.isEmpty())
        return {};
    if (chip == QLatin1String("unknown"))
        return QStringLiteral("The board list does not tell which chip %1 firmware is built for, and the ECU's chip "
                              "is not known before it is in DFU mode. I have checked that this firmware is built for "
                              "this ECU's chip.")
            .arg(m_loadedPackage.board);
    return QStringLiteral("The board list does not tell which chip %1 firmware is built for. I have checked that it "
                          "is built for the STM32%2 chip of this ECU.")
        .arg(m_loadedPackage.board, chip);
}

// Returns the first reason to refuse the run, or an empty string when it may start. It changes no
// state, and start() calls it again with the same arguments before creating anything. The checks
// go from package and board to connections, then to the device and the confirmation, and end with
// the package files.
QString FirmwareController::preflight(bool backupTune, bool backupFlash, bool backupOnly, bool rebootConnected,
                                      const QString &devicePath, const QString &confirmedChip) const
{
    if (!backupOnly && !prepared())
        return QStringLiteral("Load a matching firmware/INI pair first.");
    const QString ecuBoard = vl::firmware::boardFromSignature(currentSignature());
    const QString packageFamily = vl::firmware::boardMcuFamily(m_loadedPackage.board);
    if (!backupOnly) {
        // An ECU board that cannot be read from the signature is let through here; the chip
        // comparison or the confirmation below then has to cover it.
        if (!ecuBoard.isEmpty() && !vl::firmware::sameBoard(ecuBoard, m_loadedPackage.board))
            return QStringLiteral("The loaded firmware is for %1, but the ECU is %2 hardware. Load firmware for this "
                                  "ECU before flashing.")
                .arg(m_loadedPackage.board, ecuBoard);
        const QString chip = dfuChip();
        // Compares only when both families are known. With a reboot it is skipped, since the chip
        // in dfuChip() comes from a device in DFU mode and not from the ECU that is still to be
        // rebooted.
        if (!rebootConnected && !chip.isEmpty() && !packageFamily.isEmpty() && chip != packageFamily)
            return QStringLiteral("The loaded firmware is for %1, an STM32%2 board, but the ECU in DFU mode has an "
                                  "STM32%3 chip. Load firmware for this ECU before flashing.")
                .arg(m_loadedPackage.board, packageFamily, chip);
    } else if (!backupTune && !backupFlash) {
        return QStringLiteral("Select at least one backup type.");
    }
    const bool connected = isProjectEcuConnected();
    // Without a project connection there is no session to read the tune from or to send the
    // reboot, so a tune backup is refused and a reboot needs a scanned port that gave a signature.
    if (!connected) {
        if (backupTune)
            return QStringLiteral("Tune backup needs a connected project ECU.");
        if (rebootConnected && selectedSerialEcu().isEmpty())
            return QStringLiteral("Connect the project ECU, or pick a serial port that answered the signature "
                                  "request, to reboot into DFU.");
    }
    if (m_app->diagnostics()->proxyRunning() || m_app->diagnostics()->proxyPending())
        return QStringLiteral("Stop the packet proxy before firmware operations.");
    if (m_app->luaEditor()->busy())
        return QStringLiteral("Wait for the Lua upload to finish.");

    bool packageCheck = !backupOnly;
    if (!rebootConnected) {
        // A backup of the tune alone never touches USB and needs no device. Any other run without
        // a reboot needs exactly one in the list: with zero or two entries it is refused, even if
        // a path was passed.
        if (backupFlash || !backupOnly) {
            if (m_devices.size() != 1 || devicePath.isEmpty())
                return QStringLiteral("Scan and select exactly one STM32 DFU device.");
        }
    } else if (connected && !(backupOnly && !backupFlash)) {
        if (m_app->connectionSettings().value(QStringLiteral("protocol")).toString() == QLatin1String("Mock"))
            return QStringLiteral("Mock connections cannot select a physical ECU. Use a real ECU connection or "
                                  "select an already-DFU device.");
    }
    // The confirmation must name the chip that is asked for now. One given for "unknown" no longer
    // counts once a DFU scan has found the chip, and one given for another family is refused as
    // well.
    if (const QString chip = chipToConfirm(backupOnly, rebootConnected); !chip.isEmpty() && confirmedChip != chip) {
        if (chip == QLatin1String("unknown"))
            return QStringLiteral("The board list does not tell which chip %1 firmware is built for, and the ECU's "
                                  "chip is not known yet. Confirm that the firmware is built for this ECU's chip "
                                  "before flashing.")
                .arg(m_loadedPackage.board);
        return QStringLiteral("The board list does not tell which chip %1 firmware is built for; the ECU in DFU mode "
                              "has an STM32%2 chip. Confirm that the firmware is built for it before flashing.")
            .arg(m_loadedPackage.board, chip);
    }
    // Comes last, so the package is checked close to its use and only when every other condition
    // holds. The thrown text becomes the refusal.
    if (packageCheck) {
        try {
            m_loadedPackage.verifyUnchanged();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }
    return {};
}

// Places run folders in Backups beside the project file, or in the documents folder when there is
// no saved project path.
QString FirmwareController::runFolderParent() const
{
    if (m_app->hasProject() && !m_app->projectManager().projectPath.isEmpty())
        return QFileInfo(m_app->projectManager().projectPath).absoluteDir().filePath(QStringLiteral("Backups"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("VelmoraBackups"));
}

// The files of the run folder; an error text, or empty.
QString FirmwareController::writeRunFolder(bool backupTune, bool backupOnly)
{
    try {
        const QDir dir(m_backupDirectory);
        const vl::project::ProjectManager &project = m_app->projectManager();
        if (m_app->hasProject() && project.project) {
            vl::firmware::saveFile(dir.filePath(QStringLiteral("before.vlproj")),
                                   vl::project::projectToJson(*project.project));
            // filePath() resolves a relative INI name against the project's folder and leaves an
            // absolute path as it is.
            const QString ini = QFileInfo(project.projectPath).absoluteDir().filePath(project.project->iniFilePath);
            vl::firmware::saveFile(dir.filePath(QStringLiteral("before.ini")),
                                   vl::firmware::readFileLimited(ini, vl::firmware::kIniReadLimit));
            // This is the tune held by the program; the one in the ECU is read later by the
            // preparation, which is given the same folder.
            if (backupTune && project.tune)
                vl::firmware::saveFile(dir.filePath(QStringLiteral("local-tune.vltune")),
                                       vl::project::tuneToJson(*project.tune));
        }
        // Written before flashing because the failure texts in handleFlashResult() send the user
        // to this file when the project could not be updated.
        if (!backupOnly)
            vl::firmware::saveFile(dir.filePath(QStringLiteral("target.ini")), m_loadedPackage.iniData);
        return {};
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// Begins a run, or reports why it cannot. Until m_busy is set further down, every failure simply
// returns, leaves the controller free and emits no end of a run. After that point the run must end
// through a step that clears m_busy.
void FirmwareController::start(bool backupTune, bool backupFlash, bool backupOnly, bool rebootConnected,
                               const QString &devicePath, const QString &confirmedChip)
{
    if (m_busy)
        return;
    if (const QString refusal =
            preflight(backupTune, backupFlash, backupOnly, rebootConnected, devicePath, confirmedChip);
        !refusal.isEmpty()) {
        report(kPreflight, refusal, 0);
        return;
    }
    // UTC with milliseconds keeps the folders in time order across clock changes, and six hex
    // digits of a fresh UUID keep two runs within the same millisecond apart. mkpath() also
    // succeeds on an existing folder, so the name itself has to be unique.
    const QString name = QStringLiteral("firmware-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
                         + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(6);
    m_backupDirectory = QDir(runFolderParent()).filePath(name);
    if (!QDir().mkpath(m_backupDirectory)) {
        report(kPreflight, QStringLiteral("Cannot create firmware backup directory."), 0);
        return;
    }
    const bool connected = isProjectEcuConnected();
    // Stays empty while the project ECU is connected. That emptiness later tells both the worker
    // and rebootFinished() that the session does the reboot.
    const QVariantMap serialEcu = connected ? QVariantMap() : selectedSerialEcu();
    if (QString error = writeRunFolder(backupTune, backupOnly); !error.isEmpty()) {
        report(kPreflight, error, 0);
        return;
    }
    const QJsonObject session{
        {QStringLiteral("backupFlash"), backupFlash},
        {QStringLiteral("backupOnly"), backupOnly},
        {QStringLiteral("backupTune"), backupTune},
        {QStringLiteral("beforeSignature"), currentSignature()},
        {QStringLiteral("imageSha256"), m_loadedPackage.imageSha256},
        {QStringLiteral("iniSha256"), m_loadedPackage.iniSha256},
        {QStringLiteral("serialPort"), serialEcu.value(QStringLiteral("port")).toString()},
        {QStringLiteral("targetSignature"), m_loadedPackage.signature}};
    try {
        vl::firmware::saveFile(QDir(m_backupDirectory).filePath(QStringLiteral("session.json")),
                               QJsonDocument(session).toJson(QJsonDocument::Indented));
    } catch (const std::exception &error) {
        report(kPreflight, QString::fromUtf8(error.what()), 0);
        return;
    }

    // Later steps read this copy and not the current choices, so loading another package or
    // selecting another device cannot change a run that has begun.
    m_pendingJob = {};
    m_pendingJob.package = m_loadedPackage;
    m_pendingJob.outputDir = m_backupDirectory;
    m_pendingJob.devicePath = devicePath;
    m_pendingJob.backupFlash = backupFlash;
    m_pendingJob.backupOnly = backupOnly;
    m_pendingJob.rebootConnected = rebootConnected;
    // These flags are set before the first report, so that no report within the run can be taken
    // for its end by tellIfRunEnded().
    m_preparing = true;
    m_busy = true;
    m_flashing = false;
    // From here the run touches the ECU (its tune read, its reboot into the
    // bootloader, the flash): an end of the program waits until it is over.
    m_runUnderWay = true;
    report(QStringLiteral("Preparing"),
           QStringLiteral("Backing up requested tune data and releasing ECU communications\u2026"), 0);

    // No reboot is wanted here: the device is in DFU mode already, or only the tune is saved. The
    // preparation is requested directly, and its last argument, false, leaves the ECU running as
    // it is.
    if (!rebootConnected || (backupOnly && !backupFlash)) {
        m_app->unloadEditors();
        emit prepareRequested(m_backupDirectory, backupTune, false);
        return;
    }
    const bool serialEntry = !serialEcu.isEmpty();
    // Shared ownership keeps the provider alive for as long as the worker uses it, whatever
    // becomes of the controller's own scope.
    auto provider = std::shared_ptr<vl::comms::ConnectionProvider>(connectionProvider());
    auto *watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture(), so that a very fast reboot cannot finish unheard.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, serialEntry, backupTune] {
        watcher->deleteLater();
        rebootFinished(watcher->result(), serialEntry, backupTune);
    });
    watcher->setFuture(QtConcurrent::run(rebootSerialEcu, serialEcu, provider));
}

// Continues on the controller's thread. An error ends the run with nothing sent to the bootloader
// step. A serial reboot needs no further preparation and goes straight on; there is no tune to
// save, as preflight() refuses a tune backup without a connection. Otherwise the session is asked
// to prepare and to reboot, by the argument true.
void FirmwareController::rebootFinished(const QString &error, bool serialEntry, bool backupTune)
{
    if (!error.isEmpty()) {
        m_preparing = false;
        m_busy = false;
        report(kPreflight, error, 0);
    } else if (serialEntry) {
        preparedForFlash(true, QStringLiteral("Reboot into DFU requested over the serial port."));
    } else {
        m_app->unloadEditors();
        emit prepareRequested(m_backupDirectory, backupTune, true);
    }
}

// Takes the outcome of the preparation, from the serial path above or from the receiver of
// prepareRequested. m_preparing lets one answer through per run, so a repeated or late one cannot
// start a second flash.
void FirmwareController::preparedForFlash(bool ok, const QString &message)
{
    if (!m_preparing)
        return;
    m_preparing = false;
    if (!ok) {
        m_busy = false;
        // A run on an ECU found in DFU mode leaves it there.
        const bool inBootloader =
            !m_pendingJob.rebootConnected && !(m_pendingJob.backupOnly && !m_pendingJob.backupFlash);
        report(QStringLiteral("Preparation failed"),
               inBootloader ? message
                                  + QStringLiteral("\nNothing was erased. The ECU is left in its bootloader (DFU "
                                                   "mode): flash it again once this is mended, or power the ECU off "
                                                   "and on to run the firmware it holds.")
                            : message,
               0);
        return;
    }
    // A tune-only backup is complete at this point and never reaches the DFU job. m_busy is
    // cleared first, otherwise reconnect() would return at once.
    if (m_pendingJob.backupOnly && !m_pendingJob.backupFlash) {
        m_busy = false;
        report(QStringLiteral("Backup complete"), QStringLiteral("Tune backup saved to ") + m_backupDirectory, 1);
        reconnect();
        return;
    }
    m_flashing = true;
    report(QStringLiteral("DFU"), QStringLiteral("ECU communications released. Starting USB operation\u2026"), 0);
    startFlashJob();
}

// Starts the DFU job on a worker with its own copy of m_pendingJob, so the two threads share no
// run data.
void FirmwareController::startFlashJob()
{
    QPointer<FirmwareController> self(this);
    // Called on the worker. The queued call moves the report to the controller's thread, where
    // self is tested again because the controller may be gone by the time it is delivered.
    auto progress = [self](const QString &stage, double fraction, const QString &message) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, stage, fraction, message] {
                // A report that comes after the result was taken is stale.
                if (self && self->m_flashJobRunning)
                    self->report(stage, message, fraction);
            },
            Qt::QueuedConnection);
    };
    // Set before the worker starts, so that its first progress report is not dropped as stale.
    m_flashJobRunning = true;
    m_flashWatcher.setFuture(
        QtConcurrent::run([job = m_pendingJob, progress] { return vl::firmware::runOnDfuDevice(job, progress); }));
}

// Tells why the program's end has to wait, or returns an empty string when no run is under way.
// During the DFU stage it gives "the ECU is being flashed (DFU)".
QString FirmwareController::endHeldBy() const
{
    if (!m_runUnderWay)
        return {};
    const QString what = m_flashJobRunning ? QStringLiteral("the ECU is being flashed")
                                           : QStringLiteral("the ECU is being prepared for a flash");
    return m_stage.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, m_stage);
}

void FirmwareController::tellIfRunEnded()
{
    // Every end of a run, whichever step it ends at, is told with busy
    // already cleared; every report within a run comes while it is busy.
    if (m_busy || !std::exchange(m_runUnderWay, false))
        return;
    emit flashEnded(toldOutcome());
}

// The exchange makes sure a result is handled once, even if finishFlashHere() took it already and
// the watcher's signal arrives afterwards.
void FirmwareController::takeFlashResult()
{
    if (!std::exchange(m_flashJobRunning, false))
        return;
    handleFlashResult(m_flashWatcher.result());
}

// Puts the last stage and status on one line: "Flash stopped" with a status of two lines becomes
// "Flash stopped: first second".
QString FirmwareController::toldOutcome() const
{
    return QStringLiteral("%1: %2").arg(m_stage, QString(m_status).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

// Ends the run without an event loop and returns its outcome, or an empty string if there is no
// run. A preparation is given up, while a flash that has begun is waited for, since breaking it
// off could leave the ECU with half a firmware.
QString FirmwareController::finishFlashHere()
{
    if (!m_runUnderWay)
        return {};
    if (!m_flashJobRunning) {
        // Still being prepared: what the preparation sends back needs the
        // event loop, which no longer runs. The flash is not begun, and
        // cannot be begun later in this run.
        m_preparing = false;
        m_busy = false;
        report(QStringLiteral("Flash not begun"),
               QStringLiteral("The program ended while the ECU was being prepared for the flash: nothing was erased "
                              "or written. If the ECU was in DFU mode, or its reboot into DFU had been sent, it is "
                              "left in its bootloader: start Velmora again and flash it, or power the ECU off and on "
                              "to run the firmware it holds.\nBackup and trace folder: ")
                   + m_backupDirectory,
               0);
        return toldOutcome();
    }
    // Blocks the calling thread until the worker is done; the result is then taken directly
    // instead of through the watcher's signal.
    m_flashWatcher.waitForFinished();
    takeFlashResult();
    return toldOutcome();
}

// Turns the result into the final report. m_busy stays set while the INI is installed and is
// cleared in each branch just before reporting.
void FirmwareController::handleFlashResult(const vl::firmware::FlashResult &result)
{
    m_flashing = false;
    refreshUsbAccess();
    if (!result.success) {
        m_busy = false;
        // On Linux 13 is EACCES and 1 is EPERM, both a refused access. The closing bracket in
        // "errno=1)" keeps a code such as "errno=16)" from matching.
        if (result.error.contains(QLatin1String("errno=13")) || result.error.contains(QLatin1String("errno=1)"))) {
            m_usbAccessMissing = true;
            report(QStringLiteral("Flash stopped"),
                   QStringLiteral("Linux did not let Velmora open the ECU in DFU mode. Nothing was erased. Press Set "
                                  "up USB access, then flash again.\nDetails: ")
                       + result.error,
                   0);
        } else {
            report(QStringLiteral("Flash stopped"),
                   result.error + QStringLiteral("\nBackup and trace folder: ") + m_backupDirectory
                       + QStringLiteral("\nThe project INI was not changed. Recover in DFU and retry."),
                   0);
        }
        return;
    }
    const bool backup = m_pendingJob.backupOnly;
    QString text;
    if (backup) {
        m_busy = false;
        text = QStringLiteral("Backup saved. ECU is restarting.");
    } else {
        try {
            // A flash without completed verification must not change the project. The exception
            // leads to the same report as a failed installation: new firmware in the ECU, old INI
            // in the project, and no reconnection with that pair.
            if (!result.verified)
                throw std::runtime_error("Firmware verification did not complete; INI was not changed.");
            installVerifiedIni();
        } catch (const std::exception &error) {
            m_busy = false;
            report(QStringLiteral("Project update failed"),
                   QString::fromUtf8(error.what()) + QStringLiteral("\nFirmware is flashed. Matching target.ini is in ")
                       + m_backupDirectory + QStringLiteral(". Reopen/recover the project before reconnecting."),
                   1);
            return;
        }
        m_busy = false;
        text = m_app->hasProject()
                   ? QStringLiteral("Firmware verified and matching INI installed. Reconnecting for tune comparison; "
                                    "choose ECU defaults or review the saved tune before restoring it.")
                   : QStringLiteral("Firmware verified. ECU is restarting. Create a project using target.ini in ")
                         + m_backupDirectory;
    }
    // Makes a sentence of each note: "trace saved" is added as "Trace saved." on its own line.
    for (const QString &note : result.notes)
        text += QStringLiteral("\n") + note.left(1).toUpper() + note.mid(1) + QLatin1Char('.');
    // An error text beside a successful result is only added to the message; the run still counts
    // as done.
    if (!result.error.isEmpty())
        text += QStringLiteral("\nReport: ") + result.error;
    report(backup ? QStringLiteral("Backup complete") : QStringLiteral("Firmware verified"), text, 1);
    reconnect();
}

// Gives the project the INI of the package that was flashed, from the bytes in m_pendingJob and
// not from a file that may have changed since. Failures are thrown for handleFlashResult() to
// report. The signature mismatch is cleared last, and without that reconnect() would refuse to
// connect.
void FirmwareController::installVerifiedIni()
{
    const QString temporary = temporaryPath();
    if (temporary.isEmpty())
        throw std::runtime_error(noTemporaryFolder().toStdString());
    const QString path = QDir(temporary).filePath(QStringLiteral("verified-target.ini"));
    vl::firmware::saveFile(path, m_pendingJob.package.iniData);
    m_app->installDefinition(path, m_pendingJob.package.signature);
    m_app->clearSignatureMismatch();
}

// Goes back online after a finished run. It does nothing while a run is busy, while a signature
// mismatch awaits an answer, or without a project. Offline mode must be left first, and if that
// fails no connection is started.
void FirmwareController::reconnect()
{
    if (m_busy || m_app->signatureMismatchPending() || !m_app->hasProject())
        return;
    try {
        m_app->projectManager().setWorkOffline(false);
    } catch (const std::exception &error) {
        report(QStringLiteral("Reconnect"), QString::fromUtf8(error.what()), 0);
        return;
    }
    m_app->startConnection();
    m_app->announceProjectAndConnection();
}
