// The object, starting a run, the live path, one sample's processing, the VE
// write step, pausing and undo.

#include "autotune/AutoTuneController.h"

#include "appcontroller/ControllerHost.h"
#include "editors/TableEditorController.h"

#include "project/ProjectManager.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

#include <cmath>
#include <stdexcept>

using vl::autotune::AutoTuneCellChange;
using vl::autotune::AutoTuneSample;

namespace {

constexpr double kStaleSeconds = 1.5;
constexpr qint64 kChangeIntervalMs = 100;
const QString kReasonSeparator = QStringLiteral(" \u00B7 ");

double valueOr(const QHash<QString, double> &values, const QString &name, double fallback)
{
    const auto it = values.constFind(name);
    return it == values.constEnd() ? fallback : it.value();
}

} // namespace

AutoTuneController::AutoTuneController(ControllerHost &app, QObject *parent)
    : QObject(parent), m_app(app), m_project(app.projectManager()),
      m_editor(new TableEditorController(&app.projectManager(), &app.settingsStore(), this))
{
    readClipboard = [] {
        const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        return gui ? QGuiApplication::clipboard()->text(QClipboard::Clipboard) : QString();
    };
    writeClipboard = [](const QString &text) {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    };
    clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };

    m_gridTimer.setInterval(500);
    m_gridTimer.setSingleShot(true);
    connect(&m_gridTimer, &QTimer::timeout, this, &AutoTuneController::onGridTimer);
    connect(this, &AutoTuneController::changed, this, [this] {
        if (m_engine.state == Engine::Stopped)
            emit gridChanged();
        else if (!m_gridTimer.isActive())
            m_gridTimer.start();
    });
    m_autosaveTimer.setInterval(5000);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &AutoTuneController::onAutosaveTimer);
    m_liveTimeout.setInterval(1500);
    m_liveTimeout.setSingleShot(true);
    connect(&m_liveTimeout, &QTimer::timeout, this, &AutoTuneController::onLiveTimeout);
    app.onConnectionChanged(this, [this] { onConnectionChanged(); });
    app.onProjectChanged(this, [this] { onProjectChanged(); });
}

bool AutoTuneController::setStatus(const QString &text)
{
    m_status = text;
    emit changed();
    return false;
}

void AutoTuneController::stopWithStatus(const QString &text)
{
    stop();
    setStatus(text);
}

QString AutoTuneController::configText(const char *key) const
{
    return m_engine.config.value(QLatin1String(key)).toString();
}

bool AutoTuneController::hasDefinition() const
{
    return m_project.definition != nullptr;
}

QList<double> AutoTuneController::tuneValues(const QString &fieldName) const
{
    const auto &tune = m_project.tune;
    if (!tune)
        return {};
    const vl::tune::TuneValue *value = tune->fields.find(fieldName);
    if (!value || !value->arrayValues)
        return {};
    return *value->arrayValues;
}

void AutoTuneController::start()
{
    startSession(false, clock());
}

bool AutoTuneController::startSession(bool replay, double time)
{
    if (m_engine.state != Engine::Stopped)
        return false;
    const bool connected = m_app.connectionStatus() == QLatin1String("Connected");
    if (!replay && (m_app.workOffline() || !connected))
        return setStatus(QStringLiteral("Connect to the ECU before starting live tuning"));
    if (replay && (!m_app.workOffline() || connected))
        return setStatus(QStringLiteral("Go offline before applying a datalog"));
    if (!bindVeTable())
        return false;
    QString error;
    if (!Engine::validateConfig(m_engine.config, &error))
        return setStatus(error);

    AutoTuneRun run{m_veField, tuneValues(m_veField), {}, m_engine.toJson(),
                    m_project.recordOfChoices()};
    run.after = run.before;
    for (qsizetype i = 0; i < run.before.size(); ++i) {
        const double ve = run.before[i];
        if (!std::isfinite(ve) || ve <= 0)
            return setStatus(QStringLiteral("VE values must be positive before tuning"));
        if (i < m_engine.cells.size() && m_engine.cells[i].correctionCount != 0
            && std::fabs(m_engine.cells[i].currentVeValue - ve) > 1e-8)
            return setStatus(
                QStringLiteral("VE changed since the saved session. Reset statistics before starting another run"));
    }

    ++m_generation;
    m_replaying = replay;
    m_engine.start(run.before, time);
    m_lastWriteTime = time;
    m_runs.append(std::move(run));
    while (m_runs.size() > kMaxRuns)
        m_runs.removeFirst();
    if (replay) {
        m_status = QStringLiteral("Replaying datalog");
        m_autosaveTimer.start();
    } else {
        m_status = QStringLiteral("Learning");
        m_autosaveTimer.start();
        m_liveTimeout.start();
    }
    emit changed();
    return true;
}

void AutoTuneController::liveSample(const QHash<QString, double> &values, double timestamp)
{
    const double now = clock();
    if (now - timestamp > kStaleSeconds) {
        if (m_engine.state != Engine::Stopped && !m_replaying) {
            ++m_delayedSamples;
            setStatus(QStringLiteral("Skipping delayed live data"));
        }
        return;
    }
    m_lastSample = values;
    if (!m_replaying && m_engine.state != Engine::Stopped) {
        m_liveTimeout.start();
        applySample(values, timestamp);
    }
    if (m_mode < 2)
        m_editor->setTraceValues(valueOr(values, configText("RpmChannelName"), 0),
                                 valueOr(values, configText("MapChannelName"), 0));
    const qint64 nowMs = qint64(now * 1000);
    if (nowMs - m_lastChangeSignalMs < kChangeIntervalMs)
        return;
    m_lastChangeSignalMs = nowMs;
    emit changed();
}

bool AutoTuneController::identityHolds() const
{
    const auto &definition = m_project.definition;
    const vl::ini::IniTable *table = definition ? definition->Tables.find(configText("VeTableName")) : nullptr;
    if (!table || m_runs.isEmpty())
        return false;
    if (tuneValues(table->XBinVariable) != m_engine.columnAxis || tuneValues(table->YBinVariable) != m_engine.rowAxis)
        return false;
    return storedEqual(m_veField, tuneValues(m_veField), m_runs.last().after);
}

// Both sides as the tune stores them: a value read back may differ from the
// written one in its last bits. A NaN never equals.
bool AutoTuneController::storedEqual(const QString &fieldName, const QList<double> &a, const QList<double> &b) const
{
    if (a == b)
        return true;
    auto &manager = m_project;
    const vl::ini::IniField *field = manager.findField(fieldName).field;
    if (!field || a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!std::isfinite(a[i]) || !std::isfinite(b[i]) || manager.quantize(*field, a[i]) != manager.quantize(*field, b[i]))
            return false;
    }
    return true;
}

bool AutoTuneController::fillSample(const QHash<QString, double> &values, AutoTuneSample &sample)
{
    QStringList required;
    for (const char *key :
         {"AfrChannelName", "TargetAfrChannelName", "TpsChannelName", "MapChannelName", "RpmChannelName"})
        required.append(configText(key));
    const QString ego = configText("EgoCorrectionChannelName");
    if (!ego.isEmpty())
        required.append(ego);
    for (const QString &channel : std::as_const(required)) {
        const auto it = values.constFind(channel);
        if (it == values.constEnd() || !std::isfinite(it.value())) {
            stopWithStatus(QStringLiteral("Stopped: missing or invalid channel ") + channel);
            return false;
        }
    }

    sample.values = values;
    const QJsonArray filters = m_engine.config.value(QLatin1String("Filters")).toArray();
    for (const QJsonValue &element : filters) {
        const QJsonObject filter = element.toObject();
        const int op = filter.value(QLatin1String("Operator")).toInt(0);
        if (!filter.value(QLatin1String("IsEnabled")).toBool(true) || op == 8)
            continue;
        if (op == 7) {
            const QString expression = filter.value(QLatin1String("Expression")).toString().trimmed();
            if (!expression.isEmpty())
                sample.values.insert(QStringLiteral("@filter:") + filter.value(QLatin1String("Name")).toString(),
                                     m_app.evaluateWithValues(expression, values));
            continue;
        }
        const QString channel = filter.value(QLatin1String("ChannelName")).toString();
        const auto it = values.constFind(channel);
        if (it == values.constEnd() || !std::isfinite(it.value())) {
            stopWithStatus(QStringLiteral("Stopped: filter channel unavailable: ") + channel);
            return false;
        }
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    sample.afr = values.value(configText("AfrChannelName"));
    sample.targetAfr = values.value(configText("TargetAfrChannelName"));
    sample.tps = values.value(configText("TpsChannelName"));
    sample.map = values.value(configText("MapChannelName"));
    sample.rpm = values.value(configText("RpmChannelName"));
    sample.clt = valueOr(values, configText("CltChannelName"), nan);
    sample.ego = ego.isEmpty() ? nan : values.value(ego);
    return true;
}

void AutoTuneController::applySample(const QHash<QString, double> &values, double time)
{
    if (m_engine.state != Engine::Learning && m_engine.state != Engine::Filtered)
        return;
    m_lastSample = values;
    if (!identityHolds()) {
        stopWithStatus(QStringLiteral("Stopped: VE table or axes changed outside AutoTune"));
        return;
    }
    AutoTuneSample sample;
    sample.time = time;
    if (!fillSample(values, sample))
        return;
    m_engine.processSample(sample);

    const QString reasons = m_engine.reasons.join(kReasonSeparator);
    if (m_engine.state == Engine::Filtered)
        m_status = QStringLiteral("Filtered: ") + reasons;
    else
        m_status = reasons.isEmpty() ? QStringLiteral("Learning") : reasons;

    // A log's time base starts again when the ECU restarted while logging;
    // the write gate then counts from the earlier time.
    if (m_replaying && time < m_lastWriteTime)
        m_lastWriteTime = time;
    const double interval = 1 / m_engine.config.value(QLatin1String("UpdateRateHz")).toDouble();
    if (time - m_lastWriteTime < interval)
        return;
    m_lastWriteTime = time;
    writeStep(time);
}

void AutoTuneController::writeCells(const QList<AutoTuneCellChange> &changes, const QList<double> &current,
                                    bool &anyChanged)
{
    auto &manager = m_project;
    const vl::ini::IniField *field = manager.findField(m_veField).field;
    if (!field)
        throw std::runtime_error("VE field disappeared");
    for (const AutoTuneCellChange &change : changes) {
        const int index = change.row * m_engine.columns() + change.column;
        if (index < 0 || index >= current.size())
            continue;
        const double oldValue = current[index];
        const double newValue = manager.quantize(*field, change.value);
        if (newValue == oldValue)
            continue;
        manager.setValue(m_veField, index, newValue);
        m_engine.recordCorrection(index, oldValue, newValue);
        if (!m_runs.isEmpty() && index < m_runs.last().after.size())
            m_runs.last().after[index] = newValue;
        anyChanged = true;
    }
}

void AutoTuneController::writeStep(double time)
{
    const QList<double> current = tuneValues(m_veField);
    const QList<AutoTuneCellChange> changes = m_engine.pendingChanges(current);
    if (changes.isEmpty())
        return;
    auto &manager = m_project;
    m_writing = true;
    manager.beginEditGroup();
    try {
        bool anyChanged = false;
        writeCells(changes, current, anyChanged);
        manager.endEditGroup();
        // A replay judges every record against the table the log was
        // recorded with, so its writes leave the VE history alone.
        if (anyChanged && !m_replaying)
            m_engine.recordVeSnapshot(tuneValues(m_veField), time);
    } catch (const std::exception &error) {
        if (manager.isEditGroupOpen())
            manager.endEditGroup();
        m_writing = false;
        stopWithStatus(QStringLiteral("Stopped: ") + QString::fromUtf8(error.what()));
        return;
    }
    m_writing = false;
    m_editorReloadPending = true;
    if (!m_gridTimer.isActive())
        m_gridTimer.start();
}

void AutoTuneController::togglePause()
{
    if (m_replaying && m_engine.state != Engine::Stopped)
        return;
    if (m_engine.state == Engine::Learning || m_engine.state == Engine::Filtered) {
        m_engine.pause();
        m_status = QStringLiteral("Paused");
    } else if (m_engine.state == Engine::Paused) {
        m_engine.resume(clock());
        m_status = QStringLiteral("Learning");
    }
    emit changed();
}

void AutoTuneController::undo()
{
    if (!canUndo())
        return;
    const AutoTuneRun record = m_runs.last();
    if (!storedEqual(record.fieldName, tuneValues(record.fieldName), record.after)) {
        setStatus(QStringLiteral("VE table changed after AutoTune; undo would overwrite those edits"));
        return;
    }
    auto &manager = m_project;
    // The numbers from before the run come back as they were held.
    const vl::project::ProjectManager::Restoring restoring(manager);
    manager.beginEditGroup();
    try {
        for (qsizetype i = 0; i < record.before.size(); ++i)
            manager.setValue(record.fieldName, int(i), record.before[i]);
    } catch (const std::exception &) {
        // The group still closes; what was set stays set, as any edit.
    }
    if (manager.isEditGroupOpen())
        manager.endEditGroup();
    manager.giveBackChoices({record.fieldName}, record.chosenBefore);
    Engine::fromJson(record.engineSnapshot, m_engine);
    m_runs.removeLast();
    save();
    reloadEditor();
    m_status = QStringLiteral("AutoTune run undone");
    emit changed();
}

void AutoTuneController::onLiveTimeout()
{
    if (m_engine.state == Engine::Stopped)
        return;
    stopWithStatus(QStringLiteral("Stopped: live data timed out"));
}

void AutoTuneController::onConnectionChanged()
{
    if (m_engine.state == Engine::Stopped || m_replaying)
        return;
    if (!m_app.workOffline() && m_app.connectionStatus() == QLatin1String("Connected"))
        return;
    stopWithStatus(QStringLiteral("Stopped: ECU disconnected"));
}
