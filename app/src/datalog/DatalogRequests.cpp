// Calculated channels over a log's fields, the recording requests to the ECU
// session with the state that comes back, and the viewer's preferences.

#include "datalog/DatalogController.h"

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "expr/ExpressionLanguage.h"
#include "project/ProjectManager.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

namespace {

// What the worker hands back. The range starts inverted, so minimum above maximum means that no
// finite value was found; a set error means that the values are not used.
struct MathResult {
    QList<double> values;
    QString error;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
};

// Field keys "f<n>" of one record of a log; every other name gives 0.
class Host : public vl::expr::ExpressionHost
{
public:
    explicit Host(const DatalogData &log) : m_log(log) {}
    double value(const QString &name) const override
    {
        static const QRegularExpression key(QStringLiteral("^f(\\d+)$"));
        const QRegularExpressionMatch match = key.match(name);
        if (!match.hasMatch())
            return 0;
        // Digits too large for an int fail the conversion and give 0 like an unknown name.
        bool ok = false;
        const int field = match.captured(1).toInt(&ok);
        if (!ok || field < 0 || field >= m_log.values.size())
            return 0;
        return m_log.valueAt(field, record);
    }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return false; }

    // Set before each evaluation; value() reads all fields at this record.
    qsizetype record = 0;

private:
    const DatalogData &m_log;
};

// Runs on a pool thread and evaluates the expression once per record. The shared pointer keeps the
// log alive until the pass ends, and exceptions come back as error text instead of leaving the
// worker.
MathResult computeMathChannel(std::shared_ptr<DatalogData> log, const QString &expression)
{
    MathResult result;
    try {
        Host host(*log);
        vl::expr::ExpressionEvaluator evaluator(&host);
        vl::expr::EvaluationState state;
        // One state spans the whole pass and is advanced once per record, in record order.
        evaluator.state = &state;
        const qsizetype count = log->times.size();
        result.values.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            state.nextCycle();
            host.record = i;
            const double value =
                evaluator.evaluateWith(expression, [&host](const QString &name) { return host.value(name); });
            // A text past a bound of the evaluation has no value at any record.
            if (const QString refusal = evaluator.refusal(); !refusal.isEmpty()) {
                result.error = refusal;
                return result;
            }
            // Values that are not finite are stored too, so the column keeps one entry per record;
            // they are just left out of the range.
            result.values.append(value);
            if (std::isfinite(value)) {
                result.minimum = qMin(result.minimum, value);
                result.maximum = qMax(result.maximum, value);
            }
        }
    } catch (const std::exception &error) {
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}

// Accepts a file URL or a plain path. A Windows path such as C:/logs/a.mlg parses as a URL with
// scheme "c", is no local file and so comes back unchanged.
QString localPath(const QString &path)
{
    const QUrl url(path);
    return url.isLocalFile() ? url.toLocalFile() : path;
}

} // namespace

// Checks the request, computes the column on a worker and appends it to the log back on this
// object's thread. m_busy lets one calculation run at a time.
void DatalogController::addMathChannel(const QString &name, const QString &expression, const QString &units)
{
    if (!hasLog() || m_busy)
        return;
    // The column gets one value per record present when it is computed, so it would fall short of
    // a log that still grows.
    if (liveLog() && m_recording) {
        setError(QStringLiteral("Stop recording before adding a calculated overlay."));
        return;
    }
    if (name.trimmed().isEmpty() || expression.trimmed().isEmpty()) {
        setError(QStringLiteral("Enter a name and expression using the field keys (f0, f1, \u2026)."));
        return;
    }
    if (expression.size() > vl::expr::ExpressionEvaluator::kMaxUserFormulaLength) {
        setError(QStringLiteral("Shorten the expression: it may hold at most %1 characters.")
                     .arg(vl::expr::ExpressionEvaluator::kMaxUserFormulaLength));
        return;
    }
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]"));
    static const QRegularExpression fieldKey(QStringLiteral("^f(\\d+)$"));
    const QStringList functions = vl::expr::ExpressionEvaluator::functionNames();
    // Unknown names are refused here because the evaluation would quietly read them as 0.
    for (const QString &token : vl::expr::tokenize(expression)) {
        // A number as the language reads one ("nan" and "infinity" in any
        // letter case among them) is no key.
        double number = 0;
        if (vl::expr::parseNumber(token, &number) || !identifier.match(token).hasMatch())
            continue;
        const QRegularExpressionMatch key = fieldKey.match(token);
        if (key.hasMatch()) {
            bool ok = false;
            const int field = key.captured(1).toInt(&ok);
            // With three fields f2 passes, while f3 goes on to the function check and is then
            // reported.
            if ((ok ? field : 0) < m_log->fields.size())
                continue;
        }
        if (functions.contains(token, Qt::CaseInsensitive))
            continue;
        setError(QStringLiteral("Unknown expression key: ") + token
                 + QStringLiteral(". Use the f-number shown beside a channel."));
        return;
    }
    // The worker and the handler below hold this log itself, so a change of m_log meanwhile cannot
    // send the column to another log.
    const std::shared_ptr<DatalogData> log = m_log;
    m_busy = true;
    const int generation = m_generation;
    setError(QString());
    emit dataChanged();
    auto *watcher = new QFutureWatcher<MathResult>(this);
    connect(watcher, &QFutureWatcher<MathResult>::finished, this,
            [this, watcher, generation, log, name = name.trimmed(), units] {
                watcher->deleteLater();
                // A result from an earlier generation is dropped whole: neither the log nor m_busy
                // is touched.
                if (generation != m_generation)
                    return;
                m_busy = false;
                const MathResult result = watcher->result();
                if (!result.error.isEmpty()) {
                    setError(result.error);
                } else {
                    vl::mlg::MlgField field;
                    field.name = name;
                    field.units = units;
                    field.category = QStringLiteral("Math");
                    field.digits = 2;
                    // Taken before the append, so it is the new field's own index: after three
                    // fields the channel becomes f3. Fields and values must grow together, as both
                    // are read by that index.
                    const int index = int(log->fields.size());
                    log->fields.append(field);
                    log->values.append(result.values);
                    log->extendRange(index, result.minimum);
                    log->extendRange(index, result.maximum);
                    emit fieldsChanged();
                    emit selectionChanged();
                }
                emit dataChanged();
            });
    // The future is set after the connection is made, so a calculation that finishes at once is
    // still noticed.
    watcher->setFuture(QtConcurrent::run(computeMathChannel, log, expression));
}

// Only checks and asks; m_recording changes when setRecordingState() brings the answer.
void DatalogController::startRecording(QString path, int rate, const QStringList &channels)
{
    if (m_recording) {
        setError(QStringLiteral("A recording is already running."));
        return;
    }
    path = localPath(path);
    if (path.isEmpty()) {
        setError(QStringLiteral("Choose an MLG file."));
        return;
    }
    // Done before the existence check, so that "run1" is tested as "run1.mlg", the name really
    // written.
    if (!path.endsWith(QLatin1String(".mlg"), Qt::CaseInsensitive))
        path += QStringLiteral(".mlg");
    if (QFileInfo::exists(path)) {
        setError(QStringLiteral("That log already exists. Choose a new filename."));
        return;
    }
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        setError(QStringLiteral("Could not create the log folder."));
        return;
    }
    setError(QString());
    emit startRequested(path, rate, channels);
}

void DatalogController::stopRecording()
{
    emit stopRequested();
}

void DatalogController::addMarker(const QString &text)
{
    emit markerRequested(text);
}

// Takes over the state reported for the recording. An empty error leaves an earlier message
// standing, and tabsChanged is sent only when recording starts or ends, not on each progress
// report.
void DatalogController::setRecordingState(bool active, const QString &path, qint64 samples, double seconds,
                                          const QString &error)
{
    const bool was = m_recording;
    m_recording = active;
    m_recordingPath = path;
    m_recordedSamples = samples;
    m_recordedSeconds = seconds;
    rememberRecording(path);
    if (!error.isEmpty())
        setError(error);
    emit recordingChanged();
    if (was != m_recording)
        emit tabsChanged();
}

// The project keeps its last recording by a path relative to the project
// folder when the log lies inside it, so a moved project still finds it.
void DatalogController::rememberRecording(const QString &path)
{
    if (path.isEmpty() || !m_projects || !m_projects->project)
        return;
    const QDir folder = QFileInfo(m_projects->projectPath).absoluteDir();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString relative = folder.relativeFilePath(absolute);
    // For a project in /cars/a, the log /cars/a/logs/run.mlg is stored as "logs/run.mlg", while
    // /cars/b/run.mlg would be "../b/run.mlg" and is stored absolute.
    const QString stored = relative.startsWith(QLatin1String("..")) ? absolute : relative;
    // Progress reports repeat the same path, so the setting is written only when it differs.
    if (preference(QStringLiteral("lastRecording")).value(QStringLiteral("path")).toString() != stored)
        setPreference(QStringLiteral("lastRecording"), {{QStringLiteral("path"), stored}});
}

// The path reported in this session wins and is not checked; the project's stored one counts only
// while its file exists.
QString DatalogController::lastRecordingPath() const
{
    if (!m_recordingPath.isEmpty())
        return m_recordingPath;
    if (!m_projects || !m_projects->project)
        return {};
    const QString stored = preference(QStringLiteral("lastRecording")).value(QStringLiteral("path")).toString();
    if (stored.isEmpty())
        return {};
    // An absolute stored path passes through unchanged, so both stored forms resolve here.
    const QString path = QFileInfo(m_projects->projectPath).absoluteDir().absoluteFilePath(stored);
    return QFileInfo(path).isFile() ? path : QString();
}

// A missing setting, broken JSON or JSON that is no object gives an empty map, so callers can read
// keys without checks.
QVariantMap DatalogController::preference(const QString &key) const
{
    if (!m_projects)
        return {};
    const QJsonDocument document =
        QJsonDocument::fromJson(m_projects->setting(QStringLiteral("DatalogQt/") + key).toUtf8());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

// Replaces the whole map under the key, so keys absent from value are lost; without an open
// project nothing is stored.
void DatalogController::setPreference(const QString &key, const QVariantMap &value)
{
    if (!m_projects || !m_projects->project)
        return;
    m_projects->setSetting(QStringLiteral("DatalogQt/") + key,
                           QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value)).toJson(
                               QJsonDocument::Compact)));
}
