// velmora-cli ended by a signal while it writes: at whatever moment a
// SIGTERM, SIGINT or SIGHUP comes, nothing it was writing is left under a
// temporary name beside the project, every file it wrote is whole, and the
// signal still ends it.
//
// The moments are drawn from fixed seeds: half of the runs signal the tool
// as the n-th new entry appears in the project folder (a temporary file,
// when the tool writes one), a few microseconds after it, the others at a
// time drawn over the length of a run left alone, measured beside them.
// VL_SIGNAL_RUNS sets the number of runs of each command (VL_SEEDS the
// seeds).

#include "AgentRunner.h"
#include "TestSeeds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <chrono>
#include <limits>
#include <csignal>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 100;
// A bound only a hang reaches.
constexpr int kRunBoundMs = 60000;

int runsPerCommand()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("VL_SIGNAL_RUNS", &ok);
    return ok && runs > 0 ? runs : kDefaultRuns;
}

// When the signal is sent: at the n-th new entry of the watched folder and
// a delay after it, or (entry 0) a delay after the start.
struct Moment {
    int entry = 0;
    std::chrono::microseconds delay{0};
    int signal = SIGTERM;
};

struct SignalledRun {
    bool sent = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    int entries = 0; // new entries seen in the folder until the signal or the end
};

// Counts the entries made in the folder since the last call.
int newEntries(int watch)
{
    alignas(inotify_event) char buffer[8192];
    int entries = 0;
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got <= 0)
            return entries;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_CREATE)
                ++entries;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void spinFor(std::chrono::microseconds delay)
{
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
    }
}

SignalledRun runSignalled(const QStringList &arguments, const QString &folder, const Moment &moment)
{
    SignalledRun run;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
        qWarning("cannot watch %s", qPrintable(folder));
        if (watch >= 0)
            ::close(watch);
        return run;
    }
    QProcess process;
    process.start(QStringLiteral(VL_CLI_PATH), arguments);
    if (!process.waitForStarted(kRunBoundMs)) {
        ::close(watch);
        return run;
    }
    const auto start = Clock::now();
    const auto bound = start + std::chrono::milliseconds(kRunBoundMs);
    int entries = 0;
    while (!run.sent && Clock::now() < bound) {
        if (moment.entry == 0 && Clock::now() >= start + moment.delay) {
            run.sent = ::kill(pid_t(process.processId()), moment.signal) == 0;
            break;
        }
        pollfd wait{watch, POLLIN, 0};
        ::poll(&wait, 1, moment.entry == 0 ? 0 : 1);
        entries += newEntries(watch);
        if (moment.entry > 0 && entries >= moment.entry) {
            spinFor(moment.delay);
            run.sent = ::kill(pid_t(process.processId()), moment.signal) == 0;
            break;
        }
        // Not yet reaped until this reports it, so the signal above never
        // reaches another process.
        if (process.waitForFinished(0))
            break;
    }
    process.waitForFinished(kRunBoundMs);
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.entries = entries + newEntries(watch);
    ::close(watch);
    return run;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The JSON object the file holds; empty (with why) when it is not whole.
QJsonObject wholeObject(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 does not open").arg(path);
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = QStringLiteral("%1 is not whole: %2").arg(path, error.errorString());
        return {};
    }
    return document.object();
}

double reqFuelIn(const QJsonObject &tune)
{
    return tune.value("fields").toObject().value("reqFuel").toObject().value("scalarValue").toDouble(-1);
}

// What a run left amiss in the folder, empty where nothing is: an entry
// that a run left alone does not leave, a project or tune file not whole,
// or (where the run set reqFuel to asked) a tune holding neither the value
// held before nor the one asked for.
QString whatIsAmiss(const QString &folder, const QStringList &left, bool setsReqFuel, double *held, double asked)
{
    const QStringList entries = entriesOf(folder);
    for (const QString &entry : entries) {
        if (!left.contains(entry))
            return QStringLiteral("left %1 in %2").arg(entry, folder);
    }
    for (const QString &entry : entries) {
        if (!entry.endsWith(QLatin1String(".vlproj")) && !entry.endsWith(QLatin1String(".vltune")))
            continue;
        QString why;
        const QJsonObject object = wholeObject(QDir(folder).filePath(entry), &why);
        if (object.isEmpty())
            return why;
        if (setsReqFuel && entry.endsWith(QLatin1String(".vltune"))) {
            const double value = reqFuelIn(object);
            if (value != *held && value != asked)
                return QStringLiteral("reqFuel %1, neither %2 nor %3").arg(value).arg(*held).arg(asked);
            *held = value;
        }
    }
    return {};
}

Moment drawMoment(QRandomGenerator &random, qint64 aloneUs, int entriesAlone)
{
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    Moment moment;
    moment.signal = kSignals[random.bounded(3)];
    if (random.bounded(2) == 0 && entriesAlone > 0) {
        moment.entry = 1 + int(random.bounded(entriesAlone));
        moment.delay = std::chrono::microseconds(random.bounded(300));
    } else {
        moment.delay = std::chrono::microseconds(random.bounded(qMax<qint64>(1, aloneUs + aloneUs / 4)));
    }
    return moment;
}

QString describe(const Moment &moment)
{
    return moment.entry > 0
        ? QStringLiteral("signal %1 %2 us after new entry %3")
              .arg(moment.signal)
              .arg(moment.delay.count())
              .arg(moment.entry)
        : QStringLiteral("signal %1 %2 us after the start").arg(moment.signal).arg(moment.delay.count());
}

} // namespace

class TestCliEndSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalledWriteLeavesNothingHalfDone_data();
    void signalledWriteLeavesNothingHalfDone();
};

void TestCliEndSignals::signalledWriteLeavesNothingHalfDone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : testSeeds<quint32>({1, 2})) {
        for (const char *command : {"set-scalar", "save", "create-project"}) {
            QTest::addRow("%s seed %u", command, seed) << QString::fromLatin1(command) << seed;
        }
    }
}

void TestCliEndSignals::signalledWriteLeavesNothingHalfDone()
{
    QFETCH(QString, command);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const bool creates = command == QLatin1String("create-project");
    const QString project = creates ? QString() : createAgentProject(dir);
    QVERIFY(creates || QFile::exists(project));
    const QString projectFolder = dir.filePath("project");

    // The folder a run writes into, and the command line of run i.
    int folderCount = 0;
    const auto nextFolder = [&] {
        if (!creates)
            return projectFolder;
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(++folderCount));
        QDir().mkpath(folder);
        return folder;
    };
    const auto argumentsFor = [&](const QString &folder, int i) {
        if (command == QLatin1String("set-scalar"))
            return QStringList{"set-scalar", "--name", "reqFuel", "--value", QString::number(1 + i % 9),
                               "--offline", "--project", project};
        if (command == QLatin1String("save"))
            return QStringList{"save", "--project", project};
        return QStringList{"create-project", "--name", "P", "--ini", agentFixture("agent-ecu.ini"), "--folder",
                           folder};
    };

    // A run left alone, beside the others: what it leaves and how long it takes.
    const QString aloneFolder = nextFolder();
    QElapsedTimer alone;
    alone.start();
    const SignalledRun untouched =
        runSignalled(argumentsFor(aloneFolder, 0), aloneFolder, {std::numeric_limits<int>::max()});
    const qint64 aloneUs = alone.nsecsElapsed() / 1000;
    QVERIFY(!untouched.sent);
    QCOMPARE(untouched.exitCode, 0);
    const QStringList left = entriesOf(aloneFolder);
    const int entriesAlone = untouched.entries;

    double held = 1;
    int signalled = 0;
    const int runs = runsPerCommand();
    for (int i = 1; i <= runs; ++i) {
        const QString folder = nextFolder();
        const Moment moment = drawMoment(random, aloneUs, entriesAlone);
        const SignalledRun run = runSignalled(argumentsFor(folder, i), folder, moment);
        const QString where = QStringLiteral("run %1 (%2)").arg(i).arg(describe(moment));
        // Ended by the very signal, or finished before it came.
        QVERIFY2(run.status == QProcess::CrashExit ? run.exitCode == moment.signal : run.exitCode == 0,
                 qPrintable(QStringLiteral("%1 ended with %2").arg(where).arg(run.exitCode)));
        if (run.status == QProcess::CrashExit)
            ++signalled;
        const QString fault = whatIsAmiss(folder, left, command == QLatin1String("set-scalar"), &held, 1 + i % 9);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(where, fault)));
    }
    // The draws reach the tool while it runs, not only after it.
    QVERIFY2(signalled > 0, "no run was ended by its signal");
}

QTEST_GUILESS_MAIN(TestCliEndSignals)
#include "tst_cliendsignals.moc"
