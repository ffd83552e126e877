// Every way the running program is ended from outside — the termination,
// hang-up and interrupt signals, the session's end, the display gone —
// keeps the unsaved tune as a quit keeps it: in the project when the save
// works, else in a file of its own beside the project, named on the
// standard error and again at the next start.

#include "AppFixture.h"
#include "FirmwareFixtures.h"
#include "FixtureMachine.h"
#include "LeavingSteps.h"
#include "SaveBreaks.h"
#include "StderrCapture.h"
#include "TestSeeds.h"

#include "appcontroller/projectfiles/ProgramEndsWiring.h"
#include "comms/ConnectionProvider.h"
#include "comms/EcuConnection.h"
#include "firmware/FirmwareController.h"
#include "firmware/FirmwareTestHook.h"
#include "startup/ProgramEnds.h"

#include "RealDfuSession.h"
#include "ScriptedBootloader.h"
#include "UsbTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kTyped = 901;

// The program's ends as main wires them: the quit's save on aboutToQuit,
// and the object that turns the ends from outside into a quit.
// The process is not ended after a display loss met on another thread:
// the test counts the ends it would make.
struct WiredEnds {
    explicit WiredEnds(AppController &app)
        : owned(wireProgramEnds(app, [this] { ++processEnds; }))
        , ends(*owned)
    {
        quit = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &app,
                                &AppController::saveOnClose);
    }
    ~WiredEnds() { QObject::disconnect(quit); }

    int processEnds = 0;
    std::unique_ptr<ProgramEnds> owned;
    ProgramEnds &ends;
    QMetaObject::Connection quit;
};

// Runs the event loop until the end ends it; a bound only a hang reaches.
int runUntilEnded(const std::function<void()> &end)
{
    QTimer::singleShot(0, QCoreApplication::instance(), end);
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    hang.start(60000);
    return QCoreApplication::exec();
}

// Ends the program the way the row names.
void endBy(const QString &how, ProgramEnds &ends)
{
    if (how == QLatin1String("SIGTERM"))
        QCOMPARE(runUntilEnded([] { ::raise(SIGTERM); }), 0);
    else if (how == QLatin1String("SIGHUP"))
        QCOMPARE(runUntilEnded([] { ::raise(SIGHUP); }), 0);
    else if (how == QLatin1String("SIGINT"))
        QCOMPARE(runUntilEnded([] { ::raise(SIGINT); }), 0);
    else if (how == QLatin1String("session's end")) {
        // The session manager asks to save; the quit it asks for next
        // keeps nothing a second time.
        ends.sessionEnding();
        QTest::qWait(1100); // the quit comes in a later second
        QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
    } else if (how == QLatin1String("display gone")) {
        // What the window system's plug-in says before it ends the process.
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    } else {
        QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
    }
}

// What the program writes to standard error while it lives, through a
// pipe: a file there would itself meet the full file system.
class StderrPipe
{
public:
    StderrPipe()
    {
        std::fflush(stderr);
        if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
            return;
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StderrPipe() { text(); }

    QString text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            ::close(m_pipe[1]);
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
                m_text.append(buffer, got);
            ::close(m_pipe[0]);
        }
        return QString::fromLocal8Bit(m_text);
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    QByteArray m_text;
};

// Whether a thread of this process sleeps (waits on something), as the
// system shows it.
bool sleeps(pid_t task)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(1024);
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.mid(afterName + 1).trimmed().startsWith('S');
}

// A package of a shared project, made once by exporting a project.
QByteArray sharedPackage()
{
    static const QByteArray bytes = [] {
        AppFixture source;
        if (!source.createProject(QStringLiteral("Shared")))
            qFatal("no project to share");
        const QVariantMap exported = source.app->exportForDiscord(QString(), {});
        if (!exported.value(QStringLiteral("ok")).toBool())
            qFatal("no package: %s", qPrintable(exported.value(QStringLiteral("error")).toString()));
        return bytesOf(exported.value(QStringLiteral("path")).toString());
    }();
    return bytes;
}

// The entries of a folder with their bytes (a link by its target), to see
// what a step wrote.
QMap<QString, QByteArray> folderState(const QString &folder)
{
    QMap<QString, QByteArray> state;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    for (const QFileInfo &entry : entries)
        state.insert(entry.fileName(), entry.isSymLink() ? "link to " + QFile::encodeName(entry.symLinkTarget())
                                       : entry.isFile()  ? bytesOf(entry.filePath())
                                                         : QByteArray("folder"));
    return state;
}

// The words that name each cause in what the user is told.
QString causeWords(const QString &breakage)
{
    static const QMap<QString, QString> words{
        {QStringLiteral("project renamed"), QStringLiteral("no longer there")},
        {QStringLiteral("project deleted"), QStringLiteral("no longer there")},
        {QStringLiteral("folder moved"), QStringLiteral("no longer there")},
        {QStringLiteral("folder deleted"), QStringLiteral("no longer there")},
        {QStringLiteral("read-only tune"), QStringLiteral("read-only")},
        {QStringLiteral("read-only project"), QStringLiteral("read-only")},
        {QStringLiteral("read-only folder"), QStringLiteral("Permission denied")},
        {QStringLiteral("tune a link to a FIFO"), QStringLiteral("link")},
        {QStringLiteral("tune a link to a device"), QStringLiteral("link")},
        {QStringLiteral("full file system"), QStringLiteral("File too large")},
        {QStringLiteral("changed by another program"), QStringLiteral("changed by another program")},
    };
    return words.value(breakage);
}


// Where a flash is held until the test lets it go: at the backup's first
// read, at the erase, at the writing of the image's first block, or at the
// verify's first read after the write. (A run held in its preparation is
// held by the test itself, which answers the preparation.)
class FlashGate
{
public:
    explicit FlashGate(QString at) : m_at(std::move(at)) {}

    // Called on the flash job's thread before each request reaches the device.
    void pass(std::uint8_t type, std::uint8_t request, std::uint16_t value, const std::uint8_t *data,
              std::uint16_t length)
    {
        const bool download = type == 0x21 && request == 1 && length > 0;
        const bool upload = type == 0xA1 && request == 2 && value >= 2;
        if (download && value >= 2)
            m_written = true;
        const bool here = m_at == QLatin1String("backup")   ? upload && !m_erased
                          : m_at == QLatin1String("verify") ? upload && m_written
                          : m_at == QLatin1String("erase")  ? download && value == 0 && data[0] == 0x41
                          : m_at == QLatin1String("write")  ? download && value >= 2
                                                            : false;
        if (download && value == 0 && data[0] == 0x41)
            m_erased = true;
        if (here)
            hold();
    }
    // Held here until the gate is opened.
    void hold()
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool reached()
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    QString m_at;
    bool m_erased = false;  // on the job's thread only
    bool m_written = false; // likewise
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

class GatedTransport : public fenkflash::detail::UsbTransport
{
public:
    GatedTransport(std::shared_ptr<fenkflash::testing::ScriptedBootloader> device, std::shared_ptr<FlashGate> gate)
        : m_device(std::move(device)), m_gate(std::move(gate))
    {
    }
    int controlTransfer(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::uint8_t *data, std::uint16_t length, int) override
    {
        m_gate->pass(type, request, value, data, length);
        return m_device->controlTransfer(type, request, value, index, data, length);
    }
    void setAltSetting(std::uint8_t, std::uint8_t) override { ++m_device->altSettings; }
    void claimInterface(std::uint8_t) override { ++m_device->claims; }

private:
    std::shared_ptr<fenkflash::testing::ScriptedBootloader> m_device;
    std::shared_ptr<FlashGate> m_gate;
};

// The serial port of an ECU rebooted into its bootloader by the firmware
// run: its opening is held at the gate, then fails (nothing is sent).
class GatedPortProvider : public vl::comms::ConnectionProvider
{
public:
    explicit GatedPortProvider(std::shared_ptr<FlashGate> gate) : m_gate(std::move(gate)) {}
    QString displayName() const override { return QStringLiteral("Serial Port"); }
    QStringList availablePorts() const override { return {}; }
    std::unique_ptr<vl::comms::EcuConnection> createConnection(const QString &, int,
                                                               vl::comms::EcuCommsMonitor *) const override
    {
        m_gate->hold();
        return nullptr;
    }

private:
    std::shared_ptr<FlashGate> m_gate;
};

// A 256 KiB image flashed to the scripted bootloader of an F4 through the
// window's firmware controller, as a tuner starts it (no project open: the
// run folder goes to the documents folder of the fixture's home), held at
// the erase or the write until let go.
class FlashUnderWay
{
public:
    FlashUnderWay(AppFixture &fixture, const QString &at, bool writeFails)
        : gate(std::make_shared<FlashGate>(at))
        , m_fixture(fixture)
        , m_at(at)
        , m_writeFails(writeFails)
    {
        m_home = qgetenv("HOME");
        m_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(fixture.home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fixture.home.filePath(QStringLiteral(".config"))));
        // Rebooted over the serial port, the ECU is not yet in its bootloader.
        if (at != QLatin1String("reboot"))
            m_machine.plugDfuDevice();
        device->layoutString = fenkflash::testing::f4LayoutString;
        device->flash.assign(0x100000, 0x37);
        device->faults.writeErrorStatus = writeFails;
        fenkflash::detail::setUsbTransportFactory(
            [device = device, gate = gate](const std::string &) {
                return std::make_unique<GatedTransport>(device, gate);
            });
    }
    ~FlashUnderWay()
    {
        letGo();
        FirmwareController *fw = m_fixture.app ? m_fixture.app->firmware() : nullptr;
        if (fw)
            (void)QTest::qWaitFor([fw] { return !fw->busy(); }, 60000);
        fenkflash::detail::setUsbTransportFactory({});
        qputenv("HOME", m_home);
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }

    // Loads the package and starts the run; true once the job is held.
    bool start()
    {
        FirmwareController &fw = *m_fixture.app->firmware();
        fwtest::writeBytes(m_files.filePath(QStringLiteral("fw.bin")), image);
        fwtest::writeBytes(m_files.filePath(QStringLiteral("fw.ini")), fwtest::makeIni());
        fw.loadFiles(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("fw.bin"))).toString(),
                     m_files.filePath(QStringLiteral("fw.ini")));
        if (!QTest::qWaitFor([&] { return !fw.busy(); }, 20000) || !fw.prepared()) {
            qWarning("not prepared: %s", qPrintable(fw.status()));
            return false;
        }
        FirmwareTestHook::setLists(fw, {}, {QVariantMap{{"path", kDevice}, {"serial", "S"}, {"chip", "F4"},
                                               {"label", "STM32 BOOTLOADER"}}},
                                   {}, -1);
        QObject::disconnect(&fw, &FirmwareController::prepareRequested, nullptr, nullptr);
        if (m_at == QLatin1String("reboot")) {
            FirmwareTestHook::setLists(fw, {}, {},
                                       {QVariantMap{{"port", "ttyACM0"}, {"baudRate", 115200},
                                                    {"signature", fwtest::kSignature}, {"label", "ttyACM0"}}},
                                       0);
            fw.connectionProviderFactory = [gate = gate] { return std::make_unique<GatedPortProvider>(gate); };
            fw.start(false, false, false, true, QString(), QStringLiteral("unknown"));
            if (!fw.operationActive())
                qWarning("the run did not start: %s: %s", qPrintable(fw.stage()), qPrintable(fw.status()));
            return fw.operationActive();
        }
        fw.start(false, m_at == QLatin1String("backup"), false, false, kDevice, QStringLiteral("F4"));
        if (m_at == QLatin1String("preparing"))
            return fw.operationActive();
        fw.preparedForFlash(true, QStringLiteral("ECU communications released."));
        if (!QTest::qWaitFor([&] { return gate->reached() || !fw.busy(); }, 60000) || !gate->reached()) {
            qWarning("the flash did not start: %s: %s", qPrintable(fw.stage()), qPrintable(fw.status()));
            return false;
        }
        return true;
    }

    // The run goes on: its preparation is answered as the ECU session
    // answers it (on the GUI thread), or the gate is opened.
    void letGo()
    {
        FirmwareController *fw = m_fixture.app ? m_fixture.app->firmware() : nullptr;
        if (m_at == QLatin1String("preparing") && fw && fw->operationActive() && !std::exchange(m_prepared, true))
            fw->preparedForFlash(!m_writeFails, m_writeFails ? QStringLiteral("Stop the packet proxy first.")
                                                             : QStringLiteral("ECU communications released."));
        gate->open();
    }

    // The device holds the image from the flash's start.
    bool holdsTheImage() const
    {
        return std::equal(image.begin(), image.end(), device->flash.begin(),
                          [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
    }

    static constexpr const char *kDevice = "/dev/bus/usb/001/009";
    const QByteArray image = fwtest::makeImage({.size = 0x40000});
    std::shared_ptr<fenkflash::testing::ScriptedBootloader> device =
        std::make_shared<fenkflash::testing::ScriptedBootloader>();
    std::shared_ptr<FlashGate> gate;

private:
    AppFixture &m_fixture;
    QString m_at;
    bool m_writeFails = false;
    bool m_prepared = false;
    flashtest::FixtureMachine m_machine;
    QTemporaryDir m_files;
    QByteArray m_home;
    QByteArray m_config;
};

// What the next start tells, in its dialogs.
QString toldAtNextStart(AppFixture &fixture)
{
    fixture.app.reset();
    fixture.app = std::make_unique<AppController>(fixture.dataDir());
    QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
    fixture.app->start();
    QString shown;
    for (const QList<QVariant> &error : errors)
        shown += error.at(1).toString() + QLatin1Char('\n');
    return shown;
}

QString stderrText(StderrCapture &capture)
{
    return capture.rawLines().join(QLatin1Char('\n'));
}

} // namespace

class TestProgramEnds : public QObject
{
    Q_OBJECT

private slots:
    void everyEndKeepsTheUnsavedTune_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("cause"); // in the standard error and the next start's note
        const QStringList breakages{QStringLiteral("nothing"), QStringLiteral("project deleted"),
                                    QStringLiteral("read-only tune"), QStringLiteral("changed by another program")};
        const QList<std::pair<QString, QString>> ends{
            {QStringLiteral("SIGTERM"), QStringLiteral("ended by SIGTERM")},
            {QStringLiteral("SIGHUP"), QStringLiteral("ended by SIGHUP")},
            {QStringLiteral("SIGINT"), QStringLiteral("ended by SIGINT")},
            {QStringLiteral("session's end"), QStringLiteral("ended with the desktop session")},
            {QStringLiteral("display gone"), QStringLiteral("ended because the display went away")},
        };
        for (const auto &[end, cause] : ends)
            for (const QString &breakage : breakages)
                QTest::addRow("%s, %s", qPrintable(end), qPrintable(breakage)) << end << breakage << cause;
    }

    void everyEndKeepsTheUnsavedTune()
    {
        QFETCH(QString, end);
        QFETCH(QString, breakage);
        QFETCH(QString, cause);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Ends")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(breakage, projectFile);
        const QString folder = QFileInfo(projectFile).absolutePath();
        const QStringList before = QDir(folder).entryList(QDir::Files);

        StderrCapture capture;
        {
            WiredEnds wired(app);
            endBy(end, wired.ends);
        }
        const QString told = stderrText(capture);
        QVERIFY2(told.contains(QStringLiteral("Velmora: ") + cause), qPrintable(told));

        const QStringList kept = keptBeside(projectFile);
        if (breakage == QLatin1String("nothing")) {
            QVERIFY2(kept.isEmpty(), qPrintable(kept.join(u',')));
            QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), kTyped);
        } else {
            // One file, however many ends came, holding the typed value.
            QCOMPARE(kept.size(), 1);
            const QString keptPath = QDir(folder).filePath(kept.first());
            QVERIFY(bytesOf(keptPath).contains("901"));
            QVERIFY2(told.contains(keptPath), qPrintable(told));
            if (breakage == QLatin1String("changed by another program")) {
                QCOMPARE(valueOnDisk(projectFile, QStringLiteral("rpmLimit")), 4321.0);
                QVERIFY(valueOnDisk(projectFile, QStringLiteral("idleTarget")) != kTyped);
            }
            // Nothing else appeared beside the project.
            QStringList after = QDir(folder).entryList(QDir::Files);
            after.removeAll(kept.first());
            for (const QString &name : after)
                QVERIFY2(before.contains(name) || name.endsWith(QLatin1String(".vlsettings")), qPrintable(name));
        }

        // The next start tells how the last run ended, and where the tune is.
        fixture.app.reset();
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        fixture.app->start();
        QString shown;
        for (const QList<QVariant> &error : errors)
            shown += error.at(1).toString();
        QVERIFY2(shown.contains(cause), qPrintable(shown));
        if (!kept.isEmpty())
            QVERIFY2(shown.contains(kept.first()), qPrintable(shown));
        else
            QVERIFY2(shown.contains(QStringLiteral("project Ends was saved")), qPrintable(shown));
        // Told once: the start after that tells nothing of it.
        fixture.app.reset();
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        QSignalSpy later(fixture.app.get(), &AppController::errorOccurred);
        fixture.app->start();
        for (const QList<QVariant> &error : later)
            QVERIFY(!error.at(1).toString().contains(cause));
    }

    // Every way a project is left, crossed with every way its save can
    // fail: the unsaved value ends in a file the user is told of (the
    // project's own where the save still works), nothing else is written
    // over, and what is told names the real cause.
    void everyEndOfAProjectKeepsItsValues_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("breakage");
        const QStringList ends{QStringLiteral("close"),   QStringLiteral("open another"),
                               QStringLiteral("create another"), QStringLiteral("import a shared project"),
                               QStringLiteral("quit"),    QStringLiteral("SIGTERM"),
                               QStringLiteral("SIGHUP"),  QStringLiteral("SIGINT"),
                               QStringLiteral("session's end"), QStringLiteral("display gone")};
        const QStringList breakages{QStringLiteral("project renamed"),
                                    QStringLiteral("project deleted"),
                                    QStringLiteral("folder moved"),
                                    QStringLiteral("folder deleted"),
                                    QStringLiteral("read-only tune"),
                                    QStringLiteral("read-only project"),
                                    QStringLiteral("read-only folder"),
                                    QStringLiteral("tune a link to a FIFO"),
                                    QStringLiteral("tune a link to a device"),
                                    QStringLiteral("full file system"),
                                    QStringLiteral("changed by another program")};
        for (const QString &end : ends)
            for (const QString &breakage : breakages)
                QTest::addRow("%s, %s", qPrintable(end), qPrintable(breakage)) << end << breakage;
    }

    void everyEndOfAProjectKeepsItsValues()
    {
        QFETCH(QString, end);
        QFETCH(QString, breakage);
        AppFixture fixture;
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        const LeftBesideOther projects = openLeftBesideOther(fixture);
        QVERIFY(!projects.other.isEmpty() && !projects.left.isEmpty());
        const QString other = projects.other;
        const QString package = fixture.home.filePath(QStringLiteral("shared.zip"));
        QVERIFY(vl::writeFileAtomically(package, sharedPackage()));
        const QString projectFile = projects.left;
        const QString folder = QFileInfo(projectFile).absolutePath();
        project.setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(breakage, projectFile);
        if (QTest::currentTestFailed())
            return;
        const auto mended = qScopeGuard([&] { mendTheSystem(projectFile); });
        const QMap<QString, QByteArray> before = folderState(folder);
        const QMap<QString, QByteArray> dataBefore = folderState(fixture.dataDir());
        const QString elsewhere = fixture.home.filePath(QStringLiteral("elsewhere.msq"));
        const bool windowStep = end == QLatin1String("close") || end == QLatin1String("open another")
                                || end == QLatin1String("create another")
                                || end == QLatin1String("import a shared project");

        QSignalSpy errors(&app, &AppController::errorOccurred);
        StderrPipe stderrPipe;
        QString question;
        if (windowStep) {
            const auto step = [&] {
                if (!leaveByWindowStep(fixture, end, other))
                    app.importSharedProject(QUrl::fromLocalFile(package).toString(), fixture.projects.path());
            };
            step();
            question = app.unsavedAtClose();
            if (!question.isEmpty()) {
                // The user chooses Save Elsewhere…; where nothing can be
                // written the question stays until room is made.
                app.answerUnsavedAtClose(0, elsewhere);
                if (!app.unsavedAtClose().isEmpty()) {
                    mendTheSystem(projectFile);
                    app.answerUnsavedAtClose(0, elsewhere);
                }
                QCOMPARE(app.unsavedAtClose(), QString());
            }
            if (project.projectPath == projectFile) {
                // The step failed before it left the project (the package
                // could not be unpacked): the project stays open with its
                // values, and the failure is told with its cause.
                QCOMPARE(project.value(QStringLiteral("idleTarget"), 0), kTyped);
                QVERIFY(!errors.isEmpty());
                const QString failure = errors.last().at(1).toString();
                QVERIFY2(failure.contains(causeWords(breakage)), qPrintable(failure));
                QCOMPARE(folderState(folder), before);
                return;
            }
        } else {
            WiredEnds wired(app);
            endBy(end, wired.ends);
        }
        mendTheSystem(projectFile);
        QString told = stderrPipe.text() + QLatin1Char('\n') + question + QLatin1Char('\n') + app.statusMessage();
        for (const QList<QVariant> &error : errors)
            told += QLatin1Char('\n') + error.at(1).toString();

        // Where the value is now.
        QStringList holders;
        const QStringList keptHere = keptBeside(projectFile);
        for (const QString &name : keptHere)
            holders << QDir(folder).filePath(name);
        for (const QString &name : QDir(fixture.dataDir()).entryList({QStringLiteral("* unsaved *.msq")}, QDir::Files))
            holders << QDir(fixture.dataDir()).filePath(name);
        if (QFileInfo::exists(elsewhere))
            holders << elsewhere;
        bool savedInProject = false;
        try {
            savedInProject = QFileInfo(projectFile).isFile()
                             && valueOnDisk(projectFile, QStringLiteral("idleTarget")) == kTyped;
        } catch (const std::exception &) {
        }
        if (savedInProject) {
            QVERIFY2(holders.isEmpty(), qPrintable(holders.join(u',')));
        } else if (breakage == QLatin1String("full file system") && !windowStep) {
            // Nowhere could take it: that is told, with why.
            QVERIFY2(holders.isEmpty(), qPrintable(holders.join(u',')));
            QVERIFY2(told.contains(QStringLiteral("could not be kept")), qPrintable(told));
            QVERIFY2(told.contains(causeWords(breakage)), qPrintable(told));
        } else {
            QCOMPARE(holders.size(), 1);
            QVERIFY(bytesOf(holders.first()).contains("901"));
            QVERIFY2(told.contains(holders.first()), qPrintable(told));
            QVERIFY2(told.contains(causeWords(breakage)), qPrintable(told));
        }

        // Nothing that was there was written over unless the save worked,
        // and nothing else appeared beside the project or in the data folder.
        const QMap<QString, QByteArray> after = folderState(folder);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (savedInProject || it.key().endsWith(QLatin1String(".vlsettings")) || it.value() == "folder")
                continue;
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QVERIFY2(before.contains(it.key()) || keptHere.contains(it.key()) || it.key() == QLatin1String("restorepoints")
                         || it.key().endsWith(QLatin1String(".vlsettings")),
                     qPrintable(it.key()));
        const QStringList dataAllowed{QStringLiteral("settings.json"), QStringLiteral("recent_projects.txt"),
                                      QStringLiteral("last-end.txt"), QStringLiteral("inis")};
        for (const QString &name : folderState(fixture.dataDir()).keys())
            QVERIFY2(dataBefore.contains(name) || dataAllowed.contains(name) || holders.contains(QDir(fixture.dataDir()).filePath(name)),
                     qPrintable(name));
    }

    // Random steps against a small model of the rule: a value typed and not
    // saved is never lost unasked, and every end is told as the end it was.
    // The steps: typing, breaking the save in any of the ways it breaks,
    // the window's steps that leave the project (close, open, create,
    // import, the close box and the quit after it; each refused while the
    // ECU is being flashed), answered as the user might; the ends from outside (each signal, two signals, a
    // signal while the window's question is open, the session's end, the
    // display gone); a flash started and held, or let go. After each end
    // from outside the program is started again: the value is in the
    // project's own file, or in a file the user was told of, or its loss is
    // told with why (nothing could be written); the next start names that
    // end's cause, the file, and the outcome of a flash that was under way.
    void randomStepsNeverLoseAValueUnasked_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}))
            QTest::addRow("seed %u", seed) << seed;
    }

    void randomStepsNeverLoseAValueUnasked()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        AppFixture fixture;
        QStringList steps;
        QString projectFile;
        const auto failed = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning("seed %u, steps:\n  %s", seed, qPrintable(steps.join(QStringLiteral("\n  "))));
            mendTheSystem(projectFile);
        });
        const QString package = fixture.home.filePath(QStringLiteral("shared.zip"));
        QVERIFY(vl::writeFileAtomically(package, sharedPackage()));
        static const QStringList breakages{
            QStringLiteral("project renamed"),        QStringLiteral("project deleted"),
            QStringLiteral("folder moved"),           QStringLiteral("folder deleted"),
            QStringLiteral("read-only tune"),         QStringLiteral("read-only project"),
            QStringLiteral("read-only folder"),       QStringLiteral("tune a link to a FIFO"),
            QStringLiteral("tune a link to a device"), QStringLiteral("full file system"),
            QStringLiteral("changed by another program")};
        // The model: the project open, the value typed and not saved, how
        // its save was broken, and a flash under way.
        int projects = 0;
        std::optional<int> unsaved;
        QString broken;
        std::unique_ptr<FlashUnderWay> flash;
        const auto newProject = [&] {
            mendTheSystem(projectFile);
            const QString name = QStringLiteral("R%1").arg(++projects);
            QVERIFY2(fixture.createProject(name), qPrintable(fixture.app->statusMessage()));
            projectFile = fixture.app->projectManager().projectPath;
            unsaved.reset();
            broken.clear();
        };
        // Where the value must be once the project was left, told in told.
        const auto valueKept = [&](int value, const QString &told, bool fromOutside) {
            bool inProject = false;
            try {
                inProject = QFileInfo(projectFile).isFile()
                            && valueOnDisk(projectFile, QStringLiteral("idleTarget")) == double(value);
            } catch (const std::exception &) {
            }
            if (inProject)
                return;
            const QRegularExpression named(QStringLiteral("kept in (.+? unsaved [0-9_-]+(?: \\(\\d+\\))?\\.msq)"));
            const QRegularExpressionMatch match = named.match(told);
            if (!match.hasMatch() && fromOutside && broken == QLatin1String("full file system")) {
                // Nothing could be written anywhere: the loss is told, with why.
                QVERIFY2(told.contains(QStringLiteral("could not be kept")), qPrintable(told));
                QVERIFY2(told.contains(causeWords(broken)), qPrintable(told));
                return;
            }
            QVERIFY2(match.hasMatch(), qPrintable(told));
            QVERIFY2(bytesOf(match.captured(1)).contains(QByteArray::number(value) + ".0"),
                     qPrintable(match.captured(1)));
        };
        const auto startAgain = [&](const QString &cause, const QString &outcome, const QString &told) {
            mendTheSystem(projectFile);
            const QString shown = toldAtNextStart(fixture);
            if (broken == QLatin1String("full file system")) {
                // Not even the note could be written: the standard error
                // told what the next start would have.
                QVERIFY2(told.contains(QStringLiteral("what the next start would tell could not be kept")),
                         qPrintable(told));
                QVERIFY2(told.contains(QStringLiteral("The last run was ") + cause), qPrintable(told));
                flash.reset();
                newProject();
                return;
            }
            QVERIFY2(shown.contains(cause), qPrintable(QStringLiteral("wanted %1 in: %2").arg(cause, shown)));
            if (!outcome.isEmpty())
                QVERIFY2(shown.contains(outcome), qPrintable(shown));
            const QRegularExpressionMatch kept =
                QRegularExpression(QStringLiteral("kept in (.+? unsaved [0-9_-]+(?: \\(\\d+\\))?\\.msq)")).match(told);
            if (kept.hasMatch())
                QVERIFY2(shown.contains(kept.captured(1)), qPrintable(shown));
            flash.reset();
            newProject();
        };
        newProject();
        for (int i = 0; i < 40 && !QTest::currentTestFailed(); ++i) {
            AppController &app = *fixture.app;
            FirmwareController &fw = *app.firmware();
            const quint32 pick = random.bounded(17);
            if (pick < 4) {
                const int value = 1 + int(random.bounded(2999));
                steps << QStringLiteral("type %1").arg(value);
                app.projectManager().setValue(QStringLiteral("idleTarget"), 0, value);
                unsaved = value;
            } else if (pick < 9) {
                const QString how = breakages.at(int(random.bounded(breakages.size())));
                const QString folder = QFileInfo(projectFile).absolutePath();
                if (!broken.isEmpty() || !QFileInfo::exists(projectFile)
                    || (how == QLatin1String("folder moved") && QFileInfo::exists(folder + QStringLiteral(" moved"))))
                    continue;
                broken = how;
                steps << QStringLiteral("break: %1").arg(broken);
                breakTheSave(broken, projectFile);
            } else if (pick < 11) {
                if (flash) {
                    steps << QStringLiteral("the flash ends");
                    flash->gate->open();
                    QVERIFY(QTest::qWaitFor([&] { return !fw.busy(); }, 60000));
                    flash.reset();
                    continue;
                }
                if (!broken.isEmpty())
                    continue;
                steps << QStringLiteral("start a flash (its write fails)");
                flash = std::make_unique<FlashUnderWay>(fixture, QStringLiteral("erase"), true);
                if (!flash->start()) {
                    // Refused before anything is erased, with why (the
                    // project's files it backs up are no longer there).
                    QCOMPARE(fw.stage(), QStringLiteral("Preflight"));
                    QVERIFY(!fw.status().isEmpty());
                    flash.reset();
                }
            } else if (pick < 14) {
                static const QStringList windowSteps{QStringLiteral("close"), QStringLiteral("open another"),
                                                     QStringLiteral("create another"),
                                                     QStringLiteral("import a shared project"),
                                                     QStringLiteral("the close box")};
                const QString step = windowSteps.at(int(random.bounded(windowSteps.size())));
                const int answer = int(random.bounded(3));
                // The package is imported once beside the projects.
                if (step == QLatin1String("import a shared project")
                    && QFileInfo::exists(fixture.projects.filePath(QStringLiteral("Shared"))))
                    continue;
                steps << QStringLiteral("%1, answering %2").arg(step).arg(answer);
                if (flash) {
                    // Refused while the ECU is being flashed (the window
                    // stays at its close box): nothing changes.
                    if (step == QLatin1String("import a shared project"))
                        app.importSharedProject(QUrl::fromLocalFile(package).toString(), fixture.projects.path());
                    else if (step != QLatin1String("the close box"))
                        leaveByWindowStep(fixture, step, projectFile);
                    QVERIFY(fw.operationActive());
                    QCOMPARE(app.projectManager().projectPath, projectFile);
                    QCOMPARE(app.unsavedAtClose(), QString());
                    continue;
                }
                if (step == QLatin1String("the close box")) {
                    // As the window's close runs it: the save, the question
                    // where it fails and the tune would be lost, the answer,
                    // the close again; then the program quits.
                    QSignalSpy errors(&app, &AppController::errorOccurred);
                    const QString elsewhere = fixture.home.filePath(QStringLiteral("elsewhere %1.msq").arg(i));
                    bool closes = app.saveBeforeQuit();
                    const bool asked = !closes && !app.unsavedAtClose().isEmpty();
                    if (asked) {
                        app.answerUnsavedAtClose(answer, elsewhere);
                        if (answer == 0 && !app.unsavedAtClose().isEmpty()) {
                            mendTheSystem(projectFile);
                            app.answerUnsavedAtClose(0, elsewhere);
                        }
                        if (answer == 2) {
                            QCOMPARE(app.projectManager().projectPath, projectFile);
                            if (unsaved)
                                QCOMPARE(app.projectManager().value(QStringLiteral("idleTarget"), 0),
                                         double(*unsaved));
                            continue;
                        }
                        if (answer == 0 && unsaved)
                            QVERIFY(bytesOf(elsewhere).contains(QByteArray::number(*unsaved) + ".0"));
                    }
                    // The window stayed once to show what it told; it goes now.
                    if (!closes)
                        closes = app.saveBeforeQuit();
                    QVERIFY(closes);
                    StderrPipe stderrPipe;
                    {
                        WiredEnds wired(app);
                        QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
                    }
                    QString told = stderrPipe.text() + QLatin1Char(' ') + app.statusMessage();
                    for (const QList<QVariant> &error : errors)
                        told += QLatin1Char(' ') + error.at(1).toString();
                    // Unasked, the value is in the project or in a file told of.
                    if (unsaved && !asked)
                        valueKept(*unsaved, told, false);
                    mendTheSystem(projectFile);
                    // An ordinary quit is told as one, never as an end from outside.
                    const QString shown = toldAtNextStart(fixture);
                    QVERIFY2(!shown.contains(QStringLiteral("ended by")) && !shown.contains(QStringLiteral("ended with"))
                                 && !shown.contains(QStringLiteral("display went away")),
                             qPrintable(shown));
                    flash.reset();
                    newProject();
                    continue;
                }
                // The project to open: another one beside this.
                const QString other = QFileInfo(projectFile).absoluteDir().filePath(QStringLiteral("../R1/R1.vlproj"));
                QSignalSpy errors(&app, &AppController::errorOccurred);
                if (!leaveByWindowStep(fixture, step, QFileInfo::exists(other) ? other : projectFile))
                    app.importSharedProject(QUrl::fromLocalFile(package).toString(), fixture.projects.path());
                QString told = app.statusMessage();
                for (const QList<QVariant> &error : errors)
                    told += QLatin1Char(' ') + error.at(1).toString();
                if (!app.unsavedAtClose().isEmpty()) {
                    if (random.bounded(3) == 0) {
                        // A signal while the question is open: the quit keeps it.
                        static const int endSignals[] = {SIGTERM, SIGHUP, SIGINT};
                        const int signal = endSignals[random.bounded(3)];
                        steps << QStringLiteral("  signal %1 while asked").arg(signal);
                        StderrPipe stderrPipe;
                        {
                            WiredEnds wired(app);
                            QCOMPARE(runUntilEnded([signal] { ::raise(signal); }), 0);
                        }
                        const QString onStderr = stderrPipe.text();
                        if (unsaved)
                            valueKept(*unsaved, onStderr, true);
                        startAgain(ProgramEnds::signalCause(signal), {}, onStderr);
                        continue;
                    }
                    const QString elsewhere = fixture.home.filePath(QStringLiteral("elsewhere %1.msq").arg(i));
                    app.answerUnsavedAtClose(answer, elsewhere);
                    if (answer == 0 && !app.unsavedAtClose().isEmpty()) {
                        // Nothing can be written: room is made, and asked again.
                        mendTheSystem(projectFile);
                        app.answerUnsavedAtClose(0, elsewhere);
                    }
                    if (answer == 2) {
                        QCOMPARE(app.projectManager().projectPath, projectFile);
                        if (unsaved)
                            QCOMPARE(app.projectManager().value(QStringLiteral("idleTarget"), 0), double(*unsaved));
                        continue;
                    }
                    if (answer == 0 && unsaved)
                        QVERIFY(bytesOf(elsewhere).contains(QByteArray::number(*unsaved) + ".0"));
                } else if (app.projectManager().projectPath == projectFile) {
                    // The step opened this very project again, saved
                    // first: the value is in the window still, or (another
                    // program's change read again) in a file told of; it is
                    // saved where the save worked.
                    if (unsaved) {
                        if (app.projectManager().value(QStringLiteral("idleTarget"), 0) != double(*unsaved)) {
                            valueKept(*unsaved, told, false);
                            unsaved.reset();
                            broken.clear();
                        } else if (!app.projectManager().hasUnsavedTuneChanges()) {
                            unsaved.reset();
                        }
                    }
                    continue;
                } else if (unsaved) {
                    valueKept(*unsaved, told, false);
                }
                const QString left = app.projectManager().projectPath;
                mendTheSystem(projectFile);
                if (app.hasProject()) {
                    projectFile = left;
                    unsaved.reset();
                    broken.clear();
                } else {
                    newProject();
                }
            } else {
                // An end from outside, then the program started again.
                static const QStringList ends{QStringLiteral("SIGTERM"), QStringLiteral("SIGHUP"),
                                              QStringLiteral("SIGINT"), QStringLiteral("two signals"),
                                              QStringLiteral("session's end"), QStringLiteral("display gone")};
                const QString end = ends.at(int(random.bounded(ends.size())));
                static const int endSignals[] = {SIGTERM, SIGHUP, SIGINT};
                const int first = end == QLatin1String("SIGHUP") ? SIGHUP
                                  : end == QLatin1String("SIGINT") ? SIGINT
                                  : end == QLatin1String("two signals") ? endSignals[random.bounded(3)]
                                                                         : SIGTERM;
                const int second = endSignals[random.bounded(3)];
                QString cause = ProgramEnds::signalCause(first);
                if (end == QLatin1String("session's end"))
                    cause = QStringLiteral("ended with the desktop session");
                else if (end == QLatin1String("display gone"))
                    cause = QStringLiteral("ended because the display went away");
                steps << QStringLiteral("end: %1 (%2, then %3)%4")
                             .arg(end)
                             .arg(first)
                             .arg(second)
                             .arg(flash ? QStringLiteral(", flashing") : QString());
                StderrPipe stderrPipe;
                {
                    WiredEnds wired(app);
                    if (end == QLatin1String("session's end")) {
                        wired.ends.sessionEnding();
                        if (flash)
                            flash->gate->open();
                        QVERIFY(QTest::qWaitFor([&] { return !fw.busy(); }, 60000));
                        QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
                    } else if (end == QLatin1String("display gone")) {
                        std::thread letGo;
                        if (flash)
                            letGo = std::thread([gate = flash->gate] { gate->open(); });
                        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
                        if (letGo.joinable())
                            letGo.join();
                    } else {
                        // Two signals come one right after the other: the
                        // first names the end. A flash is let go once the
                        // window says it waits for it.
                        const bool twice = end == QLatin1String("two signals");
                        QTimer watch;
                        QObject::connect(&watch, &QTimer::timeout, [&] {
                            if (flash && app.statusMessage().contains(QLatin1String("once the flash has ended")))
                                flash->gate->open();
                        });
                        QCOMPARE(runUntilEnded([&] {
                                     ::raise(first);
                                     if (twice)
                                         ::raise(second);
                                     watch.start(5);
                                 }),
                                 0);
                    }
                    QVERIFY2(!fw.busy(), "the program ended while the ECU was being flashed");
                }
                const QString told = stderrPipe.text();
                QVERIFY2(told.contains(QStringLiteral("Velmora: ") + cause), qPrintable(told));
                if (unsaved)
                    valueKept(*unsaved, told, true);
                startAgain(cause, flash ? QStringLiteral("Flash stopped: ") : QString(), told);
            }
            if (fixture.app->hasProject() && unsaved)
                QCOMPARE(fixture.app->projectManager().value(QStringLiteral("idleTarget"), 0), double(*unsaved));
        }
        flash.reset();
        mendTheSystem(projectFile);
    }

    // An end that comes while the ECU is being flashed, at any step from
    // the run's preparation to the verify, never cuts the flash: a signal
    // leaves the window up, saying so, until the flash has ended (a second
    // signal too); the session's end keeps the project at once and waits;
    // the display gone holds the exit until the flash has ended. In every
    // case the flash's outcome is told on the standard error and at the
    // next start. The display gone while the run is still being prepared
    // cannot let it go on (the preparation needs the event loop): the
    // flash is not begun, and the words say where the ECU is left.
    void anEndDuringAFlashWaitsForIt_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QString>("cause");
        const QList<std::pair<QString, QString>> ends{
            {QStringLiteral("SIGTERM"), QStringLiteral("ended by SIGTERM")},
            {QStringLiteral("SIGHUP"), QStringLiteral("ended by SIGHUP")},
            {QStringLiteral("SIGINT"), QStringLiteral("ended by SIGINT")},
            {QStringLiteral("SIGTERM, then SIGINT"), QStringLiteral("ended by SIGTERM")},
            {QStringLiteral("session's end"), QStringLiteral("ended with the desktop session")},
            {QStringLiteral("display gone"), QStringLiteral("ended because the display went away")},
        };
        for (const auto &[end, cause] : ends)
            for (const QString &at : {QStringLiteral("reboot"), QStringLiteral("preparing"), QStringLiteral("backup"),
                                      QStringLiteral("erase"), QStringLiteral("write"), QStringLiteral("verify")})
                QTest::addRow("%s, during the %s", qPrintable(end), qPrintable(at)) << end << at << false << cause;
        QTest::newRow("SIGTERM, the write failing") << "SIGTERM" << "write" << true << "ended by SIGTERM";
        // At the preparation, "writeFails" is the preparation failing.
        QTest::newRow("SIGTERM, the preparation failing") << "SIGTERM" << "preparing" << true << "ended by SIGTERM";
        QTest::newRow("session's end, the preparation failing")
            << "session's end" << "preparing" << true << "ended with the desktop session";
        QTest::newRow("display gone, the write failing") << "display gone" << "write" << true
                                                         << "ended because the display went away";
    }

    void anEndDuringAFlashWaitsForIt()
    {
        QFETCH(QString, end);
        QFETCH(QString, at);
        QFETCH(bool, writeFails);
        QFETCH(QString, cause);
        AppFixture fixture;
        FlashUnderWay flash(fixture, at, writeFails);
        QVERIFY(flash.start());
        AppController &app = *fixture.app;
        FirmwareController &fw = *app.firmware();
        const bool rebooting = at == QLatin1String("reboot");
        const bool notBegun = (rebooting || at == QLatin1String("preparing")) && end == QLatin1String("display gone");
        const bool prepareFails = at == QLatin1String("preparing") && writeFails;
        const QString outcomeStage = notBegun       ? QStringLiteral("Flash not begun")
                                     : prepareFails ? QStringLiteral("Preparation failed")
                                     : rebooting    ? QStringLiteral("Preflight") // the port would not open
                                     : writeFails   ? QStringLiteral("Flash stopped")
                                                    : QStringLiteral("Firmware verified");
        StderrPipe stderrPipe;
        {
            WiredEnds wired(app);
            if (end.startsWith(QLatin1String("SIG"))) {
                const int first = end.startsWith(QLatin1String("SIGTERM")) ? SIGTERM
                                  : end == QLatin1String("SIGHUP")         ? SIGHUP
                                                                           : SIGINT;
                const bool twice = end.contains(QLatin1String("then"));
                // The window stays, saying so; the flash is let go only then.
                // A second signal while it waits cuts nothing either.
                bool second = !twice;
                QTimer watch;
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    if (!app.statusMessage().contains(QLatin1String("once the flash has ended")))
                        return;
                    if (!std::exchange(second, true)) {
                        ::raise(SIGINT);
                        return;
                    }
                    flash.letGo();
                });
                const int code = runUntilEnded([&, first] {
                    ::raise(first);
                    watch.start(5);
                });
                QCOMPARE(code, 0);
                QVERIFY2(!fw.busy(), "the program ended while the ECU was being flashed");
            } else if (end == QLatin1String("session's end")) {
                wired.ends.sessionEnding();
                flash.letGo();
                QVERIFY(QTest::qWaitFor([&] { return !fw.busy(); }, 60000));
                QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
            } else {
                // The display's loss ends the process once this returns:
                // not before the flash has ended and its result was taken.
                std::thread letGo([gate = flash.gate] { gate->open(); });
                qWarning("The X11 connection broke (error 1). Did the X11 server die?");
                letGo.join();
                QVERIFY2(!fw.busy(), "the exit after the display's loss would cut the flash");
            }
        }
        const QString told = stderrPipe.text();
        QVERIFY2(told.contains(QStringLiteral("Velmora: ") + cause), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Do not unplug the ECU")), qPrintable(told));
        QCOMPARE(fw.stage(), outcomeStage);
        QVERIFY2(told.contains(outcomeStage + QStringLiteral(": ")), qPrintable(told));
        // The run was on an ECU already in its bootloader.
        if (notBegun || prepareFails)
            QVERIFY2(told.contains(QStringLiteral("left in its bootloader")), qPrintable(told));
        QCOMPARE(flash.holdsTheImage(), !writeFails && !notBegun && !rebooting);
        const QString shown = toldAtNextStart(fixture);
        QVERIFY2(shown.contains(cause), qPrintable(shown));
        QVERIFY2(shown.contains(outcomeStage + QStringLiteral(": ")), qPrintable(shown));
    }

    // The event loop ended some other way while the ECU is being flashed:
    // the window's firmware controller, as it goes, says on the standard
    // error what it waits for, then what the flash ended with. The flash
    // is let go only once the wait was told.
    void aFlashLeftAtTheLoopsEndIsToldAsItIsWaitedFor_data()
    {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("the write works") << false;
        QTest::newRow("the write fails") << true;
    }

    void aFlashLeftAtTheLoopsEndIsToldAsItIsWaitedFor()
    {
        QFETCH(bool, writeFails);
        AppFixture fixture;
        FlashUnderWay flash(fixture, QStringLiteral("write"), writeFails);
        QVERIFY(flash.start());
        int pipe[2] = {-1, -1};
        QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(pipe[1], STDERR_FILENO);
        std::string told;
        std::thread reader([&] {
            bool opened = false;
            char buffer[4096];
            for (;;) {
                pollfd readable{pipe[0], POLLIN, 0};
                // A bound only a hang reaches: the flash is let go anyway.
                if (::poll(&readable, 1, 60000) <= 0) {
                    flash.gate->open();
                    opened = true;
                    continue;
                }
                const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
                if (got <= 0)
                    return;
                told.append(buffer, size_t(got));
                if (!opened && told.find("waits for the flash to end") != std::string::npos) {
                    flash.gate->open();
                    opened = true;
                }
            }
        });
        fixture.app.reset();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(pipe[1]);
        reader.join();
        ::close(pipe[0]);
        const QString text = QString::fromStdString(told);
        QVERIFY2(text.contains(QStringLiteral("Velmora: the ECU is being flashed (")), qPrintable(text));
        QVERIFY2(text.contains(writeFails ? QStringLiteral("Velmora: the flash stopped: ")
                                          : QStringLiteral("Velmora: the flash has ended, written and verified")),
                 qPrintable(text));
        QCOMPARE(flash.holdsTheImage(), !writeFails);
    }

    // While the ECU is being flashed the window's steps that leave the
    // project are refused before they save or ask anything.
    void theWindowsStepsWaitForAFlash_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *step : {"close", "open another", "create another", "import a shared project"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }

    void theWindowsStepsWaitForAFlash()
    {
        QFETCH(QString, step);
        AppFixture fixture;
        const QString package = fixture.home.filePath(QStringLiteral("shared.zip"));
        QVERIFY(vl::writeFileAtomically(package, sharedPackage()));
        const LeftBesideOther projects = openLeftBesideOther(fixture);
        AppController &app = *fixture.app;
        FlashUnderWay flash(fixture, QStringLiteral("write"), false);
        QVERIFY(flash.start());
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(QStringLiteral("read-only tune"), projects.left);
        if (!leaveByWindowStep(fixture, step, projects.other))
            QVERIFY(!app.importSharedProject(QUrl::fromLocalFile(package).toString(), fixture.projects.path()));
        QCOMPARE(app.projectManager().projectPath, projects.left);
        QCOMPARE(app.unsavedAtClose(), QString());
        QCOMPARE(app.projectManager().value(QStringLiteral("idleTarget"), 0), kTyped);
        QVERIFY(!QFileInfo::exists(fixture.projects.filePath(QStringLiteral("Shared"))));
    }

    // The display's loss met on a thread other than the GUI thread while
    // the GUI thread is busy for longer than that thread waits: the quit's
    // save runs once, on the GUI thread, when it is free again.
    void aDisplayLossOnAnotherThreadSavesOnTheGuiThread()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Busy")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(QStringLiteral("read-only tune"), projectFile);
        QList<QThread *> savedOn;
        QObject::connect(&app, &AppController::statusMessageChanged, &app,
                         [&] { savedOn.append(QThread::currentThread()); }, Qt::DirectConnection);
        StderrPipe stderrPipe;
        {
            WiredEnds wired(app);
            // The other thread waits for the end the GUI thread makes, which
            // the test only counts: it is left waiting.
            auto otherDone = std::make_shared<std::atomic<bool>>(false);
            runUntilEnded([&] {
                std::thread([ends = &wired.ends, otherDone] {
                    ends->displayGone(QStringLiteral("the connection to the X server broke"));
                    *otherDone = true;
                }).detach();
                // The GUI thread busy, using the processor, for longer than
                // the other thread would wait on a GUI thread standing still.
                QElapsedTimer busy;
                busy.start();
                while (busy.elapsed() < 2500 && !*otherDone) {
                }
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            });
            QCOMPARE(wired.processEnds, 1);
            QVERIFY(!*otherDone);
        }
        QVERIFY(!savedOn.isEmpty());
        for (QThread *thread : std::as_const(savedOn))
            QVERIFY2(thread == QCoreApplication::instance()->thread(), "the save ran on another thread");
        const QString told = stderrPipe.text();
        QCOMPARE(told.count(QStringLiteral("ended because the display went away")), 1);
        QCOMPARE(keptBeside(projectFile).size(), 1);
    }

    // The display's loss met on the GUI thread (the window system's plug-in
    // then ends the process) while another thread, which met it first while
    // the GUI thread stood still, keeps the tune: the GUI thread waits until
    // the keeping is over, so the process never ends in the middle of it.
    void aLossMetOnTheGuiThreadWhileAnotherKeepsWaitsForTheKeeping()
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool keeping = false;
        bool guiMeetsIt = false;
        std::atomic<bool> guiReturned = false;
        std::atomic<bool> kept = false;
        std::atomic<int> keeps = 0;
        const pid_t gui = ::gettid();
        ProgramEnds::Actions actions;
        actions.endProcess = [] { QFAIL("the process was ended where the caller ends it"); };
        actions.keepNow = [&] {
            ++keeps;
            std::unique_lock lock(mutex);
            keeping = true;
            changed.notify_all();
            changed.wait(lock, [&] { return guiMeetsIt; });
            lock.unlock();
            // Until the GUI thread waits inside its meeting of the loss, or
            // has come back from it.
            while (!guiReturned && !sleeps(gui))
                std::this_thread::yield();
            kept = true;
        };
        StderrPipe stderrPipe;
        {
            ProgramEnds ends(actions);
            std::thread other([&ends] { ends.displayGone(QStringLiteral("the connection to the X server broke")); });
            {
                // Standing still until the other thread keeps.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return keeping; });
                guiMeetsIt = true;
                changed.notify_all();
            }
            ends.displayGone(QStringLiteral("The X11 connection broke (error 1). Did the X11 server die?"));
            const bool keptBeforeTheEnd = kept;
            guiReturned = true;
            other.join();
            QVERIFY2(keptBeforeTheEnd, "the GUI thread went on to the end while the tune was being kept");
        }
        QCOMPARE(keeps.load(), 1);
        QCOMPARE(stderrPipe.text().count(QStringLiteral("ended because the display went away")), 1);
    }

    // The loss met again inside the keeping on a thread other than the GUI
    // thread (the save calls on the broken display): the keeping goes on.
    void theLossMetAgainInsideAnotherThreadsKeepingLetsItGoOn()
    {
        // Shared with the keeping thread, which outlives the test if it hangs.
        struct Keeping {
            std::mutex mutex;
            std::condition_variable changed;
            bool kept = false;
            ProgramEnds *ends = nullptr;
        };
        const auto keeping = std::make_shared<Keeping>();
        ProgramEnds::Actions actions;
        actions.keepNow = [keeping] {
            keeping->ends->displayGone(QStringLiteral("the connection to the X server broke"));
            std::lock_guard lock(keeping->mutex);
            keeping->kept = true;
            keeping->changed.notify_all();
        };
        StderrPipe stderrPipe;
        {
            ProgramEnds ends(actions);
            keeping->ends = &ends;
            std::thread([&ends] { ends.displayGone(QStringLiteral("the connection to the X server broke")); })
                .detach();
            // The GUI thread stands still, so that the other thread keeps;
            // a bound only a hang reaches.
            std::unique_lock lock(keeping->mutex);
            QVERIFY2(keeping->changed.wait_for(lock, std::chrono::seconds(60), [&] { return keeping->kept; }),
                     "the keeping waits for itself");
        }
        QCOMPARE(stderrPipe.text().count(QStringLiteral("ended because the display went away")), 1);
    }

    // After the session manager's save the session may go on: a later
    // quit from the menu is told as a quit, not as the session's end.
    void aQuitAfterTheSessionsSaveIsToldAsAQuit()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Later")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        StderrPipe stderrPipe;
        {
            WiredEnds wired(app);
            wired.ends.sessionEnding();
            QCOMPARE(valueOnDisk(projectFile, QStringLiteral("idleTarget")), kTyped);
            // The session went on; the user typed again, the save broke.
            app.projectManager().setValue(QStringLiteral("idleTarget"), 0, 902);
            breakTheSave(QStringLiteral("read-only tune"), projectFile);
            QCOMPARE(runUntilEnded([] { QCoreApplication::exit(0); }), 0);
        }
        stderrPipe.text();
        const QStringList kept = keptBeside(projectFile);
        QCOMPARE(kept.size(), 1);
        const QString shown = toldAtNextStart(fixture);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        const auto keptLine = std::find_if(lines.begin(), lines.end(),
                                           [&](const QString &line) { return line.contains(kept.first()); });
        QVERIFY2(keptLine != lines.end(), qPrintable(shown));
        QVERIFY2(keptLine->startsWith(QStringLiteral("At the last quit, project Later: ")), qPrintable(*keptLine));
    }

    // Where the next start's note cannot be kept, the standard error says
    // so with the note's words: it is not dropped without a word.
    void aNoteThatCannotBeKeptIsToldOnStandardError_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only data folder") << "read-only data folder";
        QTest::newRow("data folder a file") << "data folder a file";
        QTest::newRow("note a folder") << "note a folder";
        QTest::newRow("note not text") << "note not text";
    }

    void aNoteThatCannotBeKeptIsToldOnStandardError()
    {
        QFETCH(QString, how);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Noted")));
        AppController &app = *fixture.app;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        const QString data = fixture.dataDir();
        const QString note = QDir(data).filePath(QStringLiteral("last-end.txt"));
        const auto mended = qScopeGuard([&] {
            QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        if (how == QLatin1String("read-only data folder")) {
            QVERIFY(QDir().mkpath(data));
            QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (QFile probe(QDir(data).filePath(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("this user writes into a read-only folder");
            }
        } else if (how == QLatin1String("data folder a file")) {
            QVERIFY(QDir(data).removeRecursively());
            QVERIFY(vl::writeFileAtomically(data, "not a folder"));
        } else if (how == QLatin1String("note a folder")) {
            QVERIFY(QDir().mkpath(note));
        } else {
            QVERIFY(vl::writeFileAtomically(note, QByteArray("\xff\xfe\0binary", 9)));
        }
        StderrPipe stderrPipe;
        {
            WiredEnds wired(app);
            QCOMPARE(runUntilEnded([] { ::raise(SIGTERM); }), 0);
        }
        const QString told = stderrPipe.text();
        QVERIFY2(told.contains(QStringLiteral("next start")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("The last run was ended by SIGTERM")), qPrintable(told));
    }

    // The MSQ file a quit keeps beside the project has the tune's own
    // permissions: a private tune gives no one else a copy to read.
    void theKeptFileHasTheTunesPermissions_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<int>("mode");
        QTest::newRow("read-only tune, 0400") << "read-only tune" << 0400;
        QTest::newRow("read-only tune, 0440") << "read-only tune" << 0440;
        QTest::newRow("changed by another program, 0600") << "changed by another program" << 0600;
        QTest::newRow("changed by another program, 0664") << "changed by another program" << 0664;
    }

    void theKeptFileHasTheTunesPermissions()
    {
        QFETCH(QString, breakage);
        QFETCH(int, mode);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Private")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        const QString tuneFile = vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"));
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(breakage, projectFile);
        QCOMPARE(::chmod(QFile::encodeName(tuneFile).constData(), mode_t(mode)), 0);
        StderrPipe stderrPipe;
        {
            WiredEnds wired(app);
            QCOMPARE(runUntilEnded([] { ::raise(SIGTERM); }), 0);
        }
        stderrPipe.text();
        const QStringList kept = keptBeside(projectFile);
        QCOMPARE(kept.size(), 1);
        struct stat keptStat {};
        const QByteArray keptPath = QFile::encodeName(QFileInfo(projectFile).dir().filePath(kept.first()));
        QCOMPARE(::stat(keptPath.constData(), &keptStat), 0);
        QCOMPARE(int(keptStat.st_mode & 07777), mode);
    }

    // A new project made where one stood whose folder was removed: what that
    // project's settings file could not keep is not laid on the new one,
    // which opens whole; and a new project whose files cannot all be written
    // is not left half open: the window and the project agree on what is
    // open, and nothing holds the definition of the project it replaced.
    void aNewProjectIsMadeWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a removed project's settings failed") << "removed before";
        QTest::newRow("its files fail past the definition") << "files fail";
    }

    void aNewProjectIsMadeWholeOrNotAtAll()
    {
        QFETCH(QString, how);
        AppFixture fixture;
        AppController &app = *fixture.app;
        const auto create = [&](const QString &name) {
            return app.createProject(name, fixture.projects.path(), QString(), fixturePath(QStringLiteral("app-ecu.ini")),
                                     AppFixture::mockConnection());
        };
        QVERIFY(create(QStringLiteral("Before")));
        const QString before = app.projectManager().projectPath;
        const QString tuneFile = vl::project::changeSuffix(before, QStringLiteral(".vltune"));
        QSignalSpy errors(&app, &AppController::errorOccurred);
        bool made = false;
        if (how == QLatin1String("removed before")) {
            vl::project::SettingsWriter::shared().wait();
            QVERIFY(QDir(QFileInfo(before).absolutePath()).removeRecursively());
            app.projectManager().setSetting(QStringLiteral("view"), QStringLiteral("dashboard"));
            vl::project::SettingsWriter::shared().wait();
            app.closeProject();
            made = create(QStringLiteral("Before"));
            QVERIFY2(made, errors.isEmpty() ? "" : qPrintable(errors.last().at(1).toString()));
            QCOMPARE(app.projectManager().projectPath, before);
        } else {
            // Room for the definition's copy, none for the tune written after.
            const qint64 room = QFileInfo(fixturePath(QStringLiteral("app-ecu.ini"))).size() + 16;
            QVERIFY(QFileInfo(tuneFile).size() > room);
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit small {rlim_t(room), RLIM_INFINITY};
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            made = create(QStringLiteral("New"));
            mendTheSystem(before);
            QVERIFY(!made);
            QVERIFY(!errors.isEmpty());
            QVERIFY2(!app.hasProject() || app.projectManager().projectPath == before,
                     qPrintable(app.projectManager().projectPath));
        }
        // The window goes on: an edit, a close, another project, an edit.
        if (app.hasProject())
            app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        app.closeProject();
        QVERIFY(create(QStringLiteral("After")));
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        QCOMPARE(app.projectManager().value(QStringLiteral("idleTarget"), 0), kTyped);
    }

    // A quit from the menu over a save that fails names the kept file on
    // the standard error, in the status line and at the next start; the
    // other program's change stays.
    void aQuitOverAnotherProgramsChangeNamesTheKeptFile()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Changed")));
        AppController &app = *fixture.app;
        const QString projectFile = app.projectManager().projectPath;
        app.projectManager().setValue(QStringLiteral("idleTarget"), 0, kTyped);
        breakTheSave(QStringLiteral("changed by another program"), projectFile);
        StderrCapture capture;
        app.saveOnClose();
        const QString told = stderrText(capture);
        const QStringList kept = keptBeside(projectFile);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(told.contains(kept.first()), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("changed by another program")), qPrintable(told));
        QVERIFY2(app.statusMessage().contains(kept.first()), qPrintable(app.statusMessage()));
        fixture.app.reset();
        fixture.app = std::make_unique<AppController>(fixture.dataDir());
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        fixture.app->start();
        QVERIFY(!errors.isEmpty());
        QVERIFY2(errors.first().at(1).toString().startsWith(QStringLiteral("At the last quit, project Changed: ")),
                 qPrintable(errors.first().at(1).toString()));
        QVERIFY(errors.first().at(1).toString().contains(kept.first()));
    }

    // The handlers go with the object: the signal is the system's again.
    // A write to a connection whose other end went away (the display's,
    // after the X server ended) fails; it does not end the process
    // through SIGPIPE before anything is kept.
    void aWriteToAConnectionGoneFailsWithoutEndingTheProcess()
    {
        int sockets[2] = {-1, -1};
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        ::close(sockets[1]);
        const auto closeIt = qScopeGuard([&] { ::close(sockets[0]); });
        struct sigaction before {};
        ::sigaction(SIGPIPE, nullptr, &before);
        {
            ProgramEnds ends(ProgramEnds::Actions{});
            const char byte = 0;
            errno = 0;
            QCOMPARE(::write(sockets[0], &byte, 1), ssize_t(-1));
            QCOMPARE(errno, EPIPE);
        }
        struct sigaction after {};
        ::sigaction(SIGPIPE, nullptr, &after);
        QCOMPARE(reinterpret_cast<void *>(after.sa_handler), reinterpret_cast<void *>(before.sa_handler));
    }

    void theSignalsAreGivenBack()
    {
        struct sigaction before {};
        ::sigaction(SIGTERM, nullptr, &before);
        {
            ProgramEnds ends(ProgramEnds::Actions{});
            struct sigaction during {};
            ::sigaction(SIGTERM, nullptr, &during);
            QVERIFY(during.sa_handler != before.sa_handler);
        }
        struct sigaction after {};
        ::sigaction(SIGTERM, nullptr, &after);
        QCOMPARE(reinterpret_cast<void *>(after.sa_handler), reinterpret_cast<void *>(before.sa_handler));
    }
};

QTEST_MAIN(TestProgramEnds)
#include "tst_programends.moc"
