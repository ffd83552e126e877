// Live channel values for the views: single reads, the shared LiveExpression
// objects refreshed on every live tick, and the expression evaluations over
// live and tune values.

#include "appcontroller/AppController.h"

#include "appcontroller/livevalues/LiveExpression.h"
#include "session/CommsController.h"
#include "datalog/DatalogController.h"
#include "tune/OutputChannelDecoder.h"

#include <QDateTime>
#include <QJSEngine>

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr QChar kChannelKeyMark(0x0001);

bool isFormulaChannel(const vl::ini::IniFile &definition, const QString &name)
{
    return definition.ExpressionDefinitions.contains(name);
}

bool isPlainOutputChannel(const vl::ini::IniFile &definition, const QString &name)
{
    return definition.OutputChannels.contains(name) && !isFormulaChannel(definition, name);
}

} // namespace

double AppController::liveValue(const QString &channelName) const
{
    if (m_datalog->dashboardPlayback())
        return m_playbackValues.value(channelName, 0.0);
    // A math channel of the project that is not evaluated reads no number.
    if (!m_project.refusedMathChannels.isEmpty() && m_project.refusedMathChannels.contains(channelName))
        return std::numeric_limits<double>::quiet_NaN();
    if (m_comms) {
        // Asked even without values: the session reads what is asked for.
        const double value = m_comms->liveData().value(channelName);
        if (m_comms->liveData().hasValues())
            return value;
    }
    return restingValue(channelName);
}

// Before the ECU sends anything, and while offline, a channel reads what
// a block of zero bytes gives through its definition, as a formula over
// those bytes does: a sensor sent as a byte offset by 40 reads -40 whether
// the offset is the channel's own or a formula's, in every view alike.
double AppController::restingValue(const QString &channelName) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    const vl::ini::IniField *field = definition ? definition->OutputChannels.find(channelName) : nullptr;
    if (!field)
        return 0.0;
    if (isFormulaChannel(*definition, channelName))
        return derivedRestingValue(channelName, *definition);
    static const QByteArray zeros(8, '\0');
    vl::ini::IniField atStart = *field;
    atStart.Offset = 0;
    return vl::comms::decodeOutputChannelValue(zeros, atStart, false);
}

// A computed channel's resting value is worked out once and kept with what
// its formula read from the project (tune constants and arrays, whether a
// project is open): it holds while the definition is the same one and each
// of those reads alike, however the tune changed since (an edit, an undo, a
// read from the ECU, a reload). It is the value of a first record: no
// history, a running sum at its first step, the log's clock at its start,
// so the same however often and by however many views it is read. A
// formula that read the wall clock holds within that second.
double AppController::derivedRestingValue(const QString &channelName, const vl::ini::IniFile &definition) const
{
    if (m_restingDefinition != &definition) {
        m_restingValues.clear();
        m_restingDefinition = &definition;
    }
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (const auto kept = m_restingValues.constFind(channelName); kept != m_restingValues.constEnd()
        && (kept->wallClockSecond < 0 || kept->wallClockSecond == second) && m_host->readsAlike(kept->reads))
        return kept->value;

    RestingEntry entry;
    vl::expr::EvaluationState firstRecord;
    m_restingEvaluator->state = &firstRecord;
    ManagerHost::Reads *const outer = std::exchange(m_host->noting, &entry.reads);
    try {
        entry.value = m_restingEvaluator->evaluateWith(channelName, [this, &definition](const QString &name) {
            return isPlainOutputChannel(definition, name) ? restingValue(name) : 0.0;
        });
        entry.why = m_restingEvaluator->refusal();
    } catch (...) {
        entry.value = std::numeric_limits<double>::quiet_NaN();
    }
    m_host->noting = outer;
    m_restingEvaluator->state = nullptr;
    entry.reads.values = {}; // needed only while noting
    entry.reads.arrays = {};
    if (firstRecord.wallClockRead)
        entry.wallClockSecond = second;
    const double value = entry.value;
    m_restingValues.insert(channelName, std::move(entry));
    return value;
}

QString AppController::liveValueNote(const QString &channelName) const
{
    if (m_datalog->dashboardPlayback())
        return {};
    if (const auto refused = m_project.refusedMathChannels.constFind(channelName);
        refused != m_project.refusedMathChannels.constEnd())
        return *refused;
    if (m_comms && m_comms->liveData().hasValues())
        return m_comms->liveData().refusal(channelName);
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition || !isFormulaChannel(*definition, channelName))
        return {};
    restingValue(channelName);
    return m_restingValues.value(channelName).why;
}

// A live channel that comes to have no number is told once in the status
// line, with why; told again only after it read a number in between.
void AppController::tellRefusals()
{
    QHash<QString, QString> refusals;
    if (m_comms && !m_datalog->dashboardPlayback())
        refusals = m_comms->liveData().refusals();
    if (refusals.isEmpty() && m_toldRefusals.isEmpty())
        return;
    QStringList fresh;
    for (auto it = refusals.constBegin(); it != refusals.constEnd(); ++it) {
        if (!m_toldRefusals.contains(it.key()))
            fresh << it.key();
    }
    m_toldRefusals = refusals;
    if (fresh.isEmpty())
        return;
    fresh.sort();
    const QString &first = fresh.constFirst();
    QString text = QStringLiteral("%1 has no value: %2").arg(first, refusals.value(first));
    if (fresh.size() > 1)
        text += QStringLiteral(" (%1 more channels have no value)").arg(fresh.size() - 1);
    setStatusMessage(text);
}

void AppController::forgetRestingValues()
{
    m_restingValues.clear();
    m_restingDefinition = nullptr;
}

QVariantList AppController::liveValues(const QStringList &channelNames) const
{
    QVariantList values;
    values.reserve(channelNames.size());
    for (const QString &name : channelNames)
        values.append(name.isEmpty() ? QVariant() : QVariant(liveValue(name)));
    return values;
}

// A channel a view reads by its name alone: a plain output channel, and
// while the dashboards play a log back every channel the log holds, so a
// formula channel shows its logged value rather than its formula over raw
// inputs the log lacks.
// A computed channel is evaluated once a poll, off the GUI thread, and
// published with the poll's table: a view reads it there by its name, as it
// reads a channel the ECU sends. A log played back holds only what it
// recorded, so there a computed channel it lacks is worked out from it.
bool AppController::readsByName(const QString &name) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return m_datalog->dashboardPlayback() && m_playbackValues.contains(name);
    if (m_datalog->dashboardPlayback())
        return m_playbackValues.contains(name) || isPlainOutputChannel(*definition, name);
    return definition->OutputChannels.contains(name);
}

bool AppController::isPlainChannel(const QString &name) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    return definition && isPlainOutputChannel(*definition, name.trimmed());
}

LiveExpression *AppController::sharedLiveObject(const QString &key, const QString &text,
                                                std::function<double(const QString &)> evaluator)
{
    if (LiveExpression *existing = m_liveObjects.value(key))
        return existing;
    auto *object = new LiveExpression(text, std::move(evaluator), this);
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    m_liveObjects.insert(key, object);
    return object;
}

QObject *AppController::liveChannel(const QString &channel)
{
    return sharedLiveObject(kChannelKeyMark + channel, channel,
                            [this](const QString &name) { return liveValue(name); });
}

QObject *AppController::liveExpression(const QString &expression)
{
    return sharedLiveObject(expression, expression,
                            [this](const QString &text) { return dialogExpression(text); });
}

double AppController::dialogExpression(const QString &expression) const
{
    if (expression.isEmpty())
        return 1.0;
    if (const QString trimmed = expression.trimmed(); readsByName(trimmed))
        return liveValue(trimmed);
    try {
        return m_evaluator->evaluateWith(
            expression, [this](const QString &name) { return liveValue(name); },
            [this](const QString &name) { return readsByName(name); });
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

bool AppController::engineRunning() const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return false;
    for (const char *name : {"RPMValue", "rpm", "RPM"}) {
        const QString channel = QString::fromLatin1(name);
        if (definition->OutputChannels.contains(channel))
            return liveValue(channel) > 0;
    }
    return true;
}

double AppController::displayNumber(const QString &expression)
{
    try {
        return m_evaluator->evaluateWith(expression, [this](const QString &name) {
            if (m_project.findField(name).field)
                return m_project.value(name, 0);
            const double value = liveValue(name);
            if (m_liveInputs)
                m_liveInputs->append({name, value});
            return value;
        }, [this](const QString &name) { return readsByName(name); });
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

double AppController::previewCustomExpression(const QString &expression)
{
    vl::expr::ExpressionEvaluator evaluator(m_host.get());
    return evaluator.evaluateWith(expression, [this](const QString &name) { return liveValue(name); });
}

void AppController::refreshDisplay(bool dropTextCache)
{
    if (dropTextCache)
        m_displayTexts.clear();
    ++m_displayRevision;
    refreshLiveExpressions();
    emit displayValuesChanged();
}

void AppController::refreshLiveExpressions()
{
    for (LiveExpression *object : std::as_const(m_liveObjects))
        object->refresh();
    tellRefusals();
    const bool running = engineRunning();
    if (running != m_engineOn) {
        m_engineOn = running;
        emit engineOnChanged();
    }
}
