#include "selftest/autotune/AutoTuneLiveSmoke.h"

#include "appcontroller/AppController.h"
#include "autotune/AutoTuneController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

namespace {

constexpr int kDefaultPort = 29002;
constexpr qint64 kConnectLimitMs = 30000;
// Waited after each connection or rate change before the message rate is read, so that the reading
// reflects the new rate and not the change.
constexpr int kSettleMs = 3000;
constexpr double kStreamMaxRateFloor = 1000;

HelperSet liveHelpers()
{
    HelperSet set = standardHelpers("autotune");
    set.waitSleepMs = 2;
    set.settleMs = 0;
    return set;
}

// An unset variable, text that is not a number and a port outside 1 to 65535 all give the default:
// "70000" leads to 29002.
int portFrom(const char *variable)
{
    bool ok = false;
    const int port = qEnvironmentVariable(variable).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : kDefaultPort;
}

// Six significant digits keep the table files short: 14.70 is written as 14.7.
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// Waits while answering a pending tune sync with the ECU's tune, until the
// link is connected and settled (and, when asked, on the fast link).
bool connectTo(AppController &app, const UiDriver &driver, bool fastLink)
{
    // Does work as well as testing: a sync that turns up at any poll is answered at once, and the
    // link counts as ready only when none is pending afterwards.
    const auto ready = [&] {
        if (app.syncPending())
            app.resolveSync(0);
        return isConnected(app) && !app.syncPending() && (!fastLink || app.fastLinkActive());
    };
    QElapsedTimer timer;
    timer.start();
    while (!ready() && timer.elapsed() < kConnectLimitMs)
        driver.waitMs(0);
    // Asks once more after the limit, so a link that came up during the last wait is accepted.
    return ready();
}

class LiveRun
{
public:
    explicit LiveRun(AppController &app) : m_app(app), m_tune(*app.autoTune()), m_driver(liveHelpers()) {}

    bool run()
    {
        readVariables();
        if (!QDir().mkpath(m_out))
            return fail(QStringLiteral("write ") + m_out);
        if (!openOrCreate() || !connect() || !configure() || !findTable())
            return false;
        // The first table is written before AutoTune can start, so that it shows the starting
        // point.
        if (!writeTableCsv(QStringLiteral("ve-before.csv")))
            return false;
        printSetup();
        m_app.showView(QStringLiteral("autotune"));
        if (qEnvironmentVariableIsSet("VL_AUTOTUNE_RESET"))
            m_tune.reset();
        // In observe mode AutoTune is not started and the run only records what the ECU reports.
        if (!m_observe) {
            m_tune.start();
            if (!m_tune.active())
                return fail(QStringLiteral("start: ") + m_tune.status());
        }
        bool completed = false;
        if (!record(completed))
            return false;
        // Taken before stop(), which may replace the text; if the run ended early, this is the
        // reason printed at the end.
        const QString status = m_tune.status();
        m_tune.stop();
        // Also written after an early end, so the files show what was changed up to then. Only a
        // failed write skips the remaining steps.
        if (!writeTableCsv(QStringLiteral("ve-after.csv")))
            return false;
        grabPage();
        // Burning is opt-in and follows stop(), so the table no longer changes under it; the wait
        // gives the ECU time to finish before the project is saved.
        if (qEnvironmentVariableIsSet("VL_AUTOTUNE_BURN")) {
            m_app.burn();
            m_driver.waitMs(3000);
        }
        m_tune.save();
        m_app.saveProject();
        const QVariantMap state = m_tune.state();
        std::fprintf(stderr, "autotune-live: %s after %.0f s, %d cells written, %d writes\n",
                     (completed ? QStringLiteral("done") : status).toLocal8Bit().constData(), m_recordedSeconds,
                     state.value(QStringLiteral("CellsModified")).toInt(), m_tune.engine().totalCorrections);
        return completed;
    }

private:
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }

    void readVariables()
    {
        // The absolute path matters because openOrCreate() splits it into a name and a parent
        // folder.
        m_projectFolder = QDir(qEnvironmentVariable("VL_AUTOTUNE_PROJECT")).absolutePath();
        m_ini = qEnvironmentVariable("VL_AUTOTUNE_INI");
        m_out = qEnvironmentVariable("VL_AUTOTUNE_OUT");
        if (m_out.isEmpty())
            m_out = QDir::currentPath();
        m_port = portFrom("VL_AUTOTUNE_PORT");
        bool ok = false;
        const double seconds = qEnvironmentVariable("VL_AUTOTUNE_SECONDS").toDouble(&ok);
        // Qt also parses "inf" and "nan" as numbers, and an infinite time would keep record()
        // running for ever, so both fall back to 300 s. Zero or less records no rows.
        m_seconds = ok && std::isfinite(seconds) ? seconds : 300;
        // Being set is what counts, so even the value 0 turns observing on.
        m_observe = qEnvironmentVariableIsSet("VL_AUTOTUNE_OBSERVE");
    }

    // Reuses the project of an earlier run if the folder has one. With several, the last by name
    // is opened, and the INI variable plays no part then.
    bool openOrCreate()
    {
        const QDir folder(m_projectFolder);
        const QStringList projects = folder.entryList({QStringLiteral("*.vlproj")}, QDir::Files, QDir::Name);
        if (!projects.isEmpty()) {
            const QString path = folder.filePath(projects.last());
            if (!m_app.openProject(path))
                return fail(QStringLiteral("open ") + path);
            return true;
        }
        // The last path part becomes the project name and the rest its location: /tmp/run gives
        // "run" in /tmp.
        const QFileInfo info(m_projectFolder);
        const QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                     {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                     {QStringLiteral("tcpPort"), m_port},
                                     {QStringLiteral("workOffline"), true}};
        if (!m_app.createProject(info.fileName(), info.absolutePath(), QStringLiteral("AutoTune on the engine simulator"),
                                 m_ini, connection, {}))
            return fail(QStringLiteral("create project in ") + qEnvironmentVariable("VL_AUTOTUNE_PROJECT"));
        return true;
    }

    bool connect()
    {
        // Applied even to a project just created with the same values, because a reopened one may
        // have been saved with another port.
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                       {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                       {QStringLiteral("tcpPort"), m_port}});
        m_app.setWorkOffline(false);
        if (!connectTo(m_app, m_driver, false))
            return fail(QStringLiteral("connect to 127.0.0.1:%1: %2").arg(m_port).arg(m_app.connectionStatus()));
        m_driver.waitMs(2000);
        // Comes after the connection, when the sync has settled which tune is in use, and before
        // configure(), whose settings would otherwise be laid over a state not yet loaded.
        m_tune.loadProject();
        return true;
    }

    // Takes a JSON object of setting names and values. An unset variable or text that is not an
    // object gives an empty one and leaves the loaded settings alone; a setting that is refused
    // ends the run with its name.
    bool configure()
    {
        const QJsonObject config =
            QJsonDocument::fromJson(qEnvironmentVariable("VL_AUTOTUNE_CONFIG").toUtf8()).object();
        for (auto it = config.begin(); it != config.end(); ++it) {
            if (!m_tune.setConfig(it.key(), it.value().toVariant()))
                return fail(QStringLiteral("setting ") + it.key() + QStringLiteral(": ") + m_tune.status());
        }
        return true;
    }

    // Returns an empty list without a tune or without the field, and a list of one for a scalar,
    // so callers can treat both kinds alike.
    QList<double> fieldValues(const QString &name) const
    {
        const auto &tune = m_app.projectManager().tune;
        const vl::tune::TuneValue *value = tune ? tune->fields.find(name) : nullptr;
        if (!value)
            return {};
        if (value->arrayValues)
            return *value->arrayValues;
        return value->scalarValue ? QList<double>{*value->scalarValue} : QList<double>{};
    }

    // Must follow configure(), which can change the table name. The bins are read once here, while
    // the cells are read anew for each file so that the two tables can differ.
    bool findTable()
    {
        const auto &definition = m_app.projectManager().definition;
        m_tableName = m_tune.config().value(QStringLiteral("VeTableName")).toString();
        const vl::ini::IniTable *table = definition ? definition->Tables.find(m_tableName) : nullptr;
        if (!table)
            return fail(QStringLiteral("no VE table"));
        m_veField = table->ZBinVariable;
        m_xBins = fieldValues(table->XBinVariable);
        m_yBins = fieldValues(table->YBinVariable);
        return true;
    }

    // The VE table as "load/rpm", the X bins, then one line per Y bin; a
    // cell beyond the array's end is 0.
    bool writeTableCsv(const QString &name) const
    {
        const QString path = m_out + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(QStringLiteral("write ") + path);
        QTextStream out(&file);
        out << "load/rpm";
        for (const double x : m_xBins)
            out << ',' << numberText(x);
        out << '\n';
        const QList<double> ve = fieldValues(m_veField);
        for (qsizetype j = 0; j < m_yBins.size(); ++j) {
            out << numberText(m_yBins.at(j));
            for (qsizetype i = 0; i < m_xBins.size(); ++i) {
                // Cells are stored row by row, one row per Y bin: with 16 X bins, row 2 and column
                // 3 is cell 35.
                const qsizetype index = j * m_xBins.size() + i;
                out << ',' << numberText(index < ve.size() ? ve.at(index) : 0.0);
            }
            out << '\n';
        }
        out.flush();
        // The stream and the file both buffer, so an error such as a full disk may appear only
        // when they are flushed.
        if (out.status() != QTextStream::Ok || !file.flush())
            return fail(QStringLiteral("write ") + path);
        return true;
    }

    void printSetup() const
    {
        std::fprintf(stderr, "autotune-live: table %s, rpm bins", m_tableName.toLocal8Bit().constData());
        for (const double x : m_xBins)
            std::fprintf(stderr, " %.0f", x);
        std::fprintf(stderr, "; load bins");
        for (const double y : m_yBins)
            std::fprintf(stderr, " %.0f", y);
        std::fprintf(stderr, "\nautotune-live: config %s\n",
                     QJsonDocument(QJsonObject::fromVariantMap(m_tune.config()))
                         .toJson(QJsonDocument::Compact)
                         .constData());
    }

    // Goes from a setting to the channel it names and then to the live value. A channel the ECU
    // does not offer gives NaN, which the log shows as such instead of a believable 0.
    double configuredLiveValue(const char *key) const
    {
        const QString channel = m_tune.config().value(QLatin1String(key)).toString();
        if (!m_app.outputChannelNames().contains(channel))
            return std::numeric_limits<double>::quiet_NaN();
        return m_app.liveValue(channel);
    }

    // Returns false only when the log cannot be written. Whether AutoTune lasted until the end
    // comes back in completed, so the caller can still save the results of a run that stopped
    // early.
    bool record(bool &completed)
    {
        const QString path = m_out + QStringLiteral("/live.csv");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(QStringLiteral("write ") + path);
        QTextStream out(&file);
        out << "time,rpm,load,tps,afr,target,ego,correction,status,cellsModified\n";
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < m_seconds * 1000) {
            // Tested before the wait, so if AutoTune stops during a wait, its status still gets a
            // row before the loop ends.
            if (!m_observe && !m_tune.active())
                break;
            m_driver.waitMs(250);
            QString status = m_tune.status();
            // The status is free text and may hold commas and quotes; it is written in quotes with
            // the inner ones doubled, as CSV requires.
            status.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QString::number(timer.elapsed() / 1000.0, 'f', 2);
            // The order must match the rpm, load, tps, afr, target and ego columns of the header
            // line.
            for (const char *key : {"RpmChannelName", "MapChannelName", "TpsChannelName", "AfrChannelName",
                                    "TargetAfrChannelName", "EgoCorrectionChannelName"})
                out << ',' << configuredLiveValue(key);
            out << ',' << QString::number(m_tune.engine().correctionPercent, 'f', 2) << ",\"" << status << "\","
                << m_tune.state().value(QStringLiteral("CellsModified")).toInt() << '\n';
            // Flushed row by row, so a run that is cut off leaves a readable log up to its last
            // quarter second.
            out.flush();
            if (out.status() != QTextStream::Ok || !file.flush())
                return fail(QStringLiteral("write ") + path);
        }
        m_recordedSeconds = timer.elapsed() / 1000.0;
        completed = m_observe || m_tune.active();
        return true;
    }

    // Sets a fixed size and grabs the page in modes 5 and 0, with a pause after each change for
    // the redraw. Windows without the AutoTune page are passed over.
    void grabPage()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !m_driver.findItem(quick->contentItem(), QStringLiteral("autoTuneView")))
                continue;
            quick->resize(1600, 1000);
            m_tune.setMode(5);
            m_driver.waitMs(500);
            UiDriver::grabPng(m_out, quick, QStringLiteral("autotune-change"));
            m_tune.setMode(0);
            m_driver.waitMs(500);
            UiDriver::grabPng(m_out, quick, QStringLiteral("autotune-ve"));
        }
    }

    AppController &m_app;
    AutoTuneController &m_tune;
    UiDriver m_driver;
    QString m_projectFolder;
    QString m_ini;
    QString m_out;
    int m_port = kDefaultPort;
    double m_seconds = 300;
    bool m_observe = false;
    QString m_tableName;
    QString m_veField;
    QList<double> m_xBins;
    QList<double> m_yBins;
    double m_recordedSeconds = 0;
};

// A rate of 0 asks for the highest rate the link can give; measureStreamRates() reports it as MAX.
QVariantMap streamConnectionSettings(int port, int rate)
{
    return {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
            {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("tcpPort"), port},
            {QStringLiteral("requestRateHz"), rate},
            {QStringLiteral("fastLink"), true},
            {QStringLiteral("fastLinkTcp"), true}};
}

} // namespace

bool autotuneLiveSmoke(SmokeContext &context)
{
    // An exception becomes an ordinary failure with one line of output and does not end the
    // program.
    try {
        return LiveRun(context.app).run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "autotune: FAIL stopped by an error: %s\n", error.what());
    }
    return false;
}

namespace {

// Uses the fewest digits that still read back as the same value, so a rate just outside the limits
// is not rounded to look acceptable: 79.96 stays 79.96.
QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Measures MAX first, then lowers the rate on the open link without reconnecting, since the fast
// link has to survive such a change.
bool measureStreamRates(AppController &app, const UiDriver &driver, int port)
{
    app.applyConnectionSettings(streamConnectionSettings(port, 0));
    app.setWorkOffline(false);
    if (!connectTo(app, driver, true)) {
        driver.reportFailure(QStringLiteral("no fast link on 127.0.0.1:%1: %2").arg(port).arg(app.connectionStatus()));
        return false;
    }
    driver.waitMs(kSettleMs);
    const double maxRate = app.messagesPerSecond();
    std::fprintf(stderr, "streamrate: MAX %.0f msg/s\n", maxRate);
    for (const int rate : {100, 25}) {
        app.applyConnectionSettings(streamConnectionSettings(port, rate));
        driver.waitMs(kSettleMs);
        const double measured = app.messagesPerSecond();
        std::fprintf(stderr, "streamrate: %d Hz %.0f msg/s\n", rate, measured);
        if (!app.fastLinkActive()) {
            driver.reportFailure(QStringLiteral("the fast link dropped after the rate change to %1").arg(rate));
            return false;
        }
        // Allows 20 percent either way: 80 to 120 msg/s at 100 Hz, 20 to 30 at 25 Hz. The upper
        // limit catches a rate setting that has no effect.
        if (measured < 0.8 * rate || measured > 1.2 * rate) {
            driver.reportFailure(
                QStringLiteral("%1 msg/s at a %2 Hz request rate").arg(shortestNumber(measured)).arg(rate));
            return false;
        }
    }
    // Judged last, so a slow link still gets its two limited rates measured and printed.
    if (maxRate < kStreamMaxRateFloor) {
        driver.reportFailure(QStringLiteral("only %1 msg/s at MAX").arg(shortestNumber(maxRate)));
        return false;
    }
    return true;
}

} // namespace

bool streamRateSmoke(SmokeContext &context)
{
    AppController &app = context.app;
    const UiDriver driver(liveHelpers());
    const int port = portFrom("VL_STREAM_PORT");
    const QString ini = qEnvironmentVariable("VL_STREAM_INI");
    const QTemporaryDir folder;
    // The project starts offline with the same link settings; measureStreamRates() goes online
    // once it exists.
    QVariantMap offline = streamConnectionSettings(port, 0);
    offline.insert(QStringLiteral("workOffline"), true);
    if (!folder.isValid()
        || !app.createProject(QStringLiteral("streamrate"), folder.path(), QStringLiteral("Fast link rate check"), ini,
                              offline, {})) {
        driver.reportFailure(QStringLiteral("create project from ") + ini);
        return false;
    }
    const bool passed = measureStreamRates(app, driver, port);
    // The project lives in the temporary folder: it is closed before the
    // folder goes, so that nothing is saved into a removed folder.
    app.closeProject();
    return passed;
}
