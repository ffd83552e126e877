/*
 * Drives the firmware window and its controller through a fixed chain of steps; the first step
 * that fails prints its reason and the rest are skipped. Order matters because the steps hand
 * results on: the backup step records the definition path and signature, the package step derives
 * a new signature and definition from them, the failed flash fills the job that the in-memory
 * flash reuses, and that flash's result is what the adoption step delivers. Background work is
 * awaited by polling with a time limit while the driver settles the user interface.
 */
#include "selftest/firmware/FirmwareSmoke.h"

#include "appcontroller/AppController.h"
#include "fenkflash/DfuSession.h"
#include "fenkflash/MemoryLayout.h"
#include "firmware/FirmwareController.h"
#include "firmware/FirmwareFiles.h"
#include "firmware/FirmwareTestHook.h"
#include "firmware/FlashRun.h"
#include "ini/DefinitionCache.h"
#include "project/ProjectManager.h"
#include "selftest/firmware/FirmwareFixtures.h"
#include "session/ProjectSetupController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

constexpr qint64 kFileLimit = 64 * 1024 * 1024;
constexpr int kConnectMs = 20000;
constexpr int kBusyMs = 20000;
constexpr int kLongBusyMs = 45000;
constexpr int kDownloadMs = 120000;
constexpr int kRuleCommandMs = 5000;
const QString kRulesPath = QStringLiteral("/etc/udev/rules.d/70-velmora-stm32-dfu.rules");
const QByteArray kExpectedRule = R"(SUBSYSTEM=="usb", ATTR{idVendor}=="0483", ATTR{idProduct}=="df11", MODE="0660", GROUP="plugdev", TAG+="uaccess")";
const char kDfuLayout[] = "@Internal Flash /0x08000000/04*016Kg,01*064Kg,07*128Kg";
// Must equal the sum of the sectors in the layout string: 4*16 + 1*64 + 7*128 = 1024 KiB, which is
// 1048576 bytes.
constexpr std::size_t kFlashBytes = 1048576;
// Differs from the 0x55 filler of the test image, so flash that was never programmed does not
// compare equal to the image.
constexpr std::uint8_t kFlashFill = 0x37;
constexpr std::uint16_t kTransferSize = 1024;

// The file's bytes, or empty when it cannot be read.
QByteArray readOrEmpty(const QString &path)
{
    try {
        return vl::firmware::readFileLimited(path, kFileLimit);
    } catch (const std::exception &) {
        // Callers compare the result with expected bytes, so an unreadable file shows up as a
        // mismatch with its own failure line instead of an exception that ends the program.
        return {};
    }
}

// One pass through the scenario. The members carry results from step to step, so an object is
// meant for a single run() and the steps cannot be reordered freely.
class FirmwareRun
{
public:
    // The application's firmware controller must exist, because it is dereferenced here once and
    // the reference serves the whole run, including after the project is reopened or closed.
    explicit FirmwareRun(AppController &app)
        : m_app(app), m_firmware(*app.firmware()), m_driver(firmwareHelpers())
    {
    }

    bool run();

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }
    // Tests before the first wait, so a condition that already holds costs no time. The limit is
    // checked between rounds: a round begun just before it still settles and tests once more, so
    // the call can last slightly longer than the limit.
    bool poll(const std::function<bool()> &test, int limitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        bool passed = test();
        while (!passed && timer.elapsed() <= limitMs) {
            m_driver.settle();
            passed = test();
        }
        return passed;
    }
    // More than a query: a pending sync decision is answered with choice 0 on the way, since
    // nobody is there to answer it. Polling this therefore also moves the connection forward.
    bool connected() const
    {
        if (m_app.syncPending())
            m_app.resolveSync(0);
        return m_app.connectionStatus() == QLatin1String("Connected");
    }
    bool pollConnected() const
    {
        // The poll's own result is dropped and the state is asked for again, so the answer
        // describes the connection at the moment of return.
        poll([this] { return connected(); }, kConnectMs);
        return connected();
    }
    // Passes at once when the controller is not busy, so it waits only for work that was marked
    // busy before the call. Idle does not mean success; callers check the status text or the
    // loaded package as well.
    bool pollIdle(int limitMs) const
    {
        return poll([this] { return !m_firmware.busy(); }, limitMs);
    }
    // Resolves the project's definition entry against the project file's folder; an absolute entry
    // stays as it is. It is worked out anew on each call so that a changed entry is noticed when
    // compared with m_iniPath.
    QString iniFilePath() const
    {
        const vl::project::ProjectManager &project = m_app.projectManager();
        return QFileInfo(project.projectPath).absoluteDir().absoluteFilePath(project.project->iniFilePath);
    }

    bool connect();
    bool openWindow();
    bool checkRule();
    bool backupTune();
    bool loadPackage();
    bool refuseMock();
    bool failedFlash();
    bool fakeFlash();
    bool adopt();
    void evidence();
    bool reopen();
    bool onlinePackage();

    AppController &m_app;
    FirmwareController &m_firmware;
    UiDriver m_driver;
    QQuickWindow *m_window = nullptr;
    // Holds the update files and the flash backup, and is deleted together with this object.
    QTemporaryDir m_package;
    QString m_iniPath;
    QString m_signature;
    QString m_newSignature;
    // The exact bytes that the project's definition, the cached one and the stored copy must all
    // equal after the verified flash.
    QByteArray m_newIni;
    // Filled by failedFlash() and run unchanged by fakeFlash().
    vl::firmware::FlashJob m_job;
    vl::firmware::FlashResult m_result;
    QString m_evidence;
};

bool FirmwareRun::connect()
{
    m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                   {QStringLiteral("requestRateHz"), 50}});
    // Offline mode ends only after the Mock protocol is set, so the link that comes up is the
    // simulated one that refuseMock() later depends on.
    m_app.setWorkOffline(false);
    return pollConnected() || fail(QStringLiteral("Mock connection"));
}

bool FirmwareRun::openWindow()
{
    m_app.runCommand(QStringLiteral("firmware-update"));
    m_driver.settle();
    QWindow *found = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("firmwareUpdateWindow"))
            found = window;
    }
    // The cast gives null both when no window had the name and when the match is not a Quick
    // window, so the check below covers either case.
    m_window = qobject_cast<QQuickWindow *>(found);
    return (m_window && m_window->isVisible()) || fail(QStringLiteral("firmware menu/window"));
}

// The rule is written into a file of the test's own: the path goes to the
// shell as an argument, never into the command text.
bool FirmwareRun::checkRule()
{
    const QString command = m_firmware.usbAccessCommand();
    QByteArray written;
    {
        // The folder is deleted at the end of this block, so the rule has to be read before the
        // block closes.
        const QTemporaryDir folder;
        const QString ruleFile = QDir(folder.path()).filePath(QStringLiteral("rule"));
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), localRuleArguments(localRuleCommand(command, kRulesPath), ruleFile));
        shell.waitForFinished(kRuleCommandMs);
        // A shell still running after five seconds is killed, and the second wait lets it end
        // before its folder goes away. A shell that never started lands in the rule comparison
        // below, with no file to read.
        if (shell.state() != QProcess::NotRunning) {
            shell.kill();
            shell.waitForFinished(kRuleCommandMs);
        }
        written = readOrEmpty(ruleFile).trimmed();
    }
    // The command shown to the user must name the real rules path; the comparison alone proves the
    // content of the rule but not its destination.
    if (!command.contains(kRulesPath) || written != kExpectedRule)
        return fail(QStringLiteral("udev command: ") + command);
    return true;
}

bool FirmwareRun::backupTune()
{
    // Path and signature are taken before any flash step, as the baseline for proving that a
    // failed flash changes nothing and a verified one changes the signature but not the path.
    m_iniPath = iniFilePath();
    m_signature = m_firmware.currentSignature();
    // Lets earlier controller work finish so that it does not collide with the backup. A timeout
    // is not reported here; the check after start() has to catch it.
    pollIdle(kLongBusyMs);
    m_firmware.start(true, false, true, true, QString());
    if (!pollIdle(kBusyMs) || !m_firmware.status().contains(QLatin1String("backup saved")))
        return fail(QStringLiteral("tune-only backup: ") + m_firmware.status());
    const QDir backups(m_firmware.backupDirectory());
    for (const char *name : {"before.vlproj", "before.ini", "local-tune.vltune", "ecu-tune.vltune", "ecu-tune.msq"}) {
        if (!QFileInfo::exists(backups.filePath(QString::fromLatin1(name))))
            return fail(QStringLiteral("missing backup: ") + QString::fromLatin1(name));
    }
    // The link must be back before the next steps, since refuseMock() needs a live simulated
    // connection to be refused for.
    return pollConnected() || fail(QStringLiteral("backup reconnect"));
}

bool FirmwareRun::loadPackage()
{
    if (!m_package.isValid())
        return fail(QStringLiteral("package folder: ") + m_package.errorString());
    m_newSignature = firmwareTestSignature(m_signature);
    const QDir folder(m_package.path());
    try {
        // Definition and image get the same new signature, so they form a matching pair that still
        // differs from the project's current build.
        m_newIni = firmwareTestDefinition(vl::firmware::readFileLimited(m_iniPath, kFileLimit), m_signature,
                                          m_newSignature);
        vl::firmware::saveFile(folder.filePath(QStringLiteral("update.ini")), m_newIni);
        vl::firmware::saveFile(folder.filePath(QStringLiteral("update.bin")), firmwareTestImage(m_newSignature));
    } catch (const std::exception &error) {
        return fail(QStringLiteral("package fixture: ") + QString::fromUtf8(error.what()));
    }
    m_firmware.loadFiles(folder.filePath(QStringLiteral("update.bin")), folder.filePath(QStringLiteral("update.ini")));
    if (!pollIdle(kBusyMs) || FirmwareTestHook::loadedPackage(m_firmware).signature.isEmpty())
        return fail(QStringLiteral("package inspection: ") + m_firmware.status());
    return true;
}

bool FirmwareRun::refuseMock()
{
    // The refusal has to be immediate: busy() is read straight after the call without polling, and
    // the status must give the simulated connection as the reason.
    m_firmware.start(true, true, false, true, QString());
    if (m_firmware.busy() || !m_firmware.status().contains(QLatin1String("Mock connections")))
        return fail(QStringLiteral("Mock could target physical ECU"));
    // The following flash steps start with the ECU link released; adopt() later expects it to come
    // back.
    m_app.stopComms();
    m_driver.settle();
    if (m_app.connectionStatus() == QLatin1String("Connected"))
        return fail(QStringLiteral("communications not released"));
    return true;
}

bool FirmwareRun::failedFlash()
{
    m_job = vl::firmware::FlashJob();
    m_job.package = FirmwareTestHook::loadedPackage(m_firmware);
    m_job.outputDir = QDir(m_package.path()).filePath(QStringLiteral("backup"));
    m_job.backupFlash = true;
    m_job.backupOnly = false;
    m_job.rebootConnected = false;
    FirmwareTestHook::setPendingJob(m_firmware, m_job);
    FirmwareTestHook::setBackupDirectory(m_firmware, m_job.outputDir);
    // Puts the controller in the state of a running flash, so the injected result is handled as
    // the end of one although no device was involved.
    FirmwareTestHook::setBusy(m_firmware, true);
    vl::firmware::FlashResult failed;
    failed.error = QStringLiteral("Simulated programming failure");
    FirmwareTestHook::deliverFlashResult(m_firmware, failed);
    // Both must still equal what backupTune() recorded: neither the definition path nor the
    // signature may change because of a flash that reported an error.
    if (iniFilePath() != m_iniPath || m_firmware.currentSignature() != m_signature)
        return fail(QStringLiteral("failed flash changed INI"));
    return true;
}

bool FirmwareRun::fakeFlash()
{
    fenkflash::FakeDfuSession device(fenkflash::parseDfuSeLayout(kDfuLayout),
                                     std::vector<std::uint8_t>(kFlashBytes, kFlashFill), kTransferSize);
    // Runs the session directly on the in-memory device, not through the controller, and keeps the
    // result so that adopt() can deliver it separately.
    m_result = vl::firmware::runSession(device, m_job, {});
    return (m_result.success && m_result.verified) || fail(m_result.error);
}

bool FirmwareRun::adopt()
{
    FirmwareTestHook::setBusy(m_firmware, true);
    FirmwareTestHook::deliverFlashResult(m_firmware, m_result);
    // The definition is replaced in place: the path stays the recorded one while the file's bytes
    // and the signature become those of the new build.
    if (m_firmware.currentSignature() != m_newSignature || iniFilePath() != m_iniPath
        || readOrEmpty(m_iniPath) != m_newIni)
        return fail(QStringLiteral("verified flash did not install matching INI: ") + m_firmware.status());
    const vl::ini::DefinitionCache cache(m_app.definitionRecovery()->cacheDirectory());
    const QString cached = cache.pathFor(m_newSignature);
    if (cached.isEmpty() || readOrEmpty(cached) != m_newIni)
        return fail(QStringLiteral("verified firmware INI not cached"));
    // Nothing in this step reopens the link that refuseMock() stopped; the handling of the
    // delivered result has to bring it back.
    if (!pollConnected())
        return fail(QStringLiteral("new INI reconnect"));
    // The copy's folder is named after the first 16 characters of the definition's hash. For a
    // project file in /p the path is /p/firmware/<16 characters>/ecu.ini.
    const QString copy = QFileInfo(m_app.projectManager().projectPath)
                             .absoluteDir()
                             .filePath(QStringLiteral("firmware/%1/ecu.ini")
                                           .arg(FirmwareTestHook::loadedPackage(m_firmware).iniSha256.left(16)));
    if (!QFileInfo::exists(copy) || readOrEmpty(copy) != m_newIni)
        return fail(QStringLiteral("verified INI copy missing: ") + copy);
    return true;
}

void FirmwareRun::evidence()
{
    m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    // Grabs are optional, and a missing confirmation dialog is skipped below without failing the
    // scenario.
    if (m_evidence.isEmpty())
        return;
    QDir().mkpath(m_evidence);
    m_driver.waitMs(300);
    UiDriver::grabPng(m_evidence, m_window, QStringLiteral("firmware-update"));
    if (QObject *confirm = m_window->findChild<QObject *>(QStringLiteral("firmwareConfirm"))) {
        UiDriver::invokeNamed(confirm, "open");
        m_driver.waitMs(400);
        UiDriver::grabPng(m_evidence, m_window, QStringLiteral("firmware-confirm"));
        UiDriver::invokeNamed(confirm, "close");
        m_driver.waitMs(300);
    }
}

bool FirmwareRun::reopen()
{
    // Offline mode is set first, so the signature checked after reopening comes from the stored
    // project rather than from a connected ECU; the mode itself must survive the reopening too.
    m_app.setWorkOffline(true);
    const QString projectFile = m_app.projectManager().projectPath;
    if (!m_app.openProject(projectFile) || m_firmware.currentSignature() != m_newSignature || !m_app.workOffline())
        return fail(QStringLiteral("firmware INI lost after reopening project"));
    return true;
}

// Against the real firmware catalog: only when VL_FIRMWARE_FEED_TEST is set.
bool FirmwareRun::onlinePackage()
{
    m_app.closeProject();
    m_firmware.fetchCatalog();
    if (!pollIdle(kLongBusyMs) || m_firmware.boards().isEmpty())
        return fail(QStringLiteral("online catalog: ") + m_firmware.status());
    // Stays -1 when no entry matches, because 0 is a valid index. With several matches the last
    // one is taken.
    int target = -1;
    const QVariantList boards = m_firmware.boards();
    for (int i = 0; i < boards.size(); ++i) {
        if (boards.at(i).toMap().value(QStringLiteral("board")).toString() == QLatin1String("fenkECUv1"))
            target = i;
    }
    if (target < 0)
        return fail(QStringLiteral("fenkECUv1 missing from feed"));
    m_firmware.downloadBundle(target);
    if (!pollIdle(kDownloadMs) || FirmwareTestHook::loadedPackage(m_firmware).signature.isEmpty())
        return fail(QStringLiteral("real firmware/INI download: ") + m_firmware.status());
    std::fprintf(stderr, "firmware: online package PASS %s\n", m_firmware.packageSummary().toLocal8Bit().constData());
    if (!m_evidence.isEmpty()) {
        m_driver.settle();
        UiDriver::grabPng(m_evidence, m_window, QStringLiteral("firmware-online"));
    }
    return true;
}

bool FirmwareRun::run()
{
    if (!connect() || !openWindow() || !checkRule() || !backupTune() || !loadPackage() || !refuseMock()
        || !failedFlash() || !fakeFlash() || !adopt())
        return false;
    evidence();
    // Comes after the grabs, so those show the window with the project still as adopt() left it.
    if (!reopen())
        return false;
    if (qEnvironmentVariableIsSet("VL_FIRMWARE_FEED_TEST") && !onlinePackage())
        return false;
    m_window->close();
    std::fprintf(stderr, "firmware: PASS native window, ECU/local tune backups, Mock hardware exclusion, failed-flash "
                         "INI preservation, fake DFU backup/erase/program/verify, matching INI "
                         "adoption/persistence, reconnect\n");
    return true;
}

} // namespace

HelperSet firmwareHelpers()
{
    HelperSet set;
    set.waitSleepMs = 3;
    set.settleMs = 50;
    set.failurePrefix = "firmware: FAIL ";
    return set;
}

bool firmwareSmoke(SmokeContext &context)
{
    FirmwareRun run(context.app);
    return run.run();
}
