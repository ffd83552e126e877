// Live channel values for the views: single reads, the shared LiveExpression
// objects refreshed on every live tick, and the expression evaluations over
// live and tune values.

#include "appcontroller/AppController.h"

#include "appcontroller/livevalues/LiveExpression.h"
#include "session/CommsController.h"
#include "datalog/DatalogController.h"
#include "tune/OutputChannelDecoder.h"

#include <QJSEngine>

#include <cmath>
#include <limits>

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
    if (isFormulaChannel(*definition, channelName)) {
        try {
            return m_evaluator->evaluateWith(channelName, [this, definition](const QString &name) {
                return isPlainOutputChannel(*definition, name) ? restingValue(name) : 0.0;
            });
        } catch (...) {
            return std::numeric_limits<double>::quiet_NaN();
        }
    }
    static const QByteArray zeros(8, '\0');
    vl::ini::IniField atStart = *field;
    atStart.Offset = 0;
    return vl::comms::decodeOutputChannelValue(zeros, atStart, false);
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
        return m_evaluator->evaluateWith(expression, [this](const QString &name) { return liveValue(name); });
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
        });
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
    const bool running = engineRunning();
    if (running != m_engineOn) {
        m_engineOn = running;
        emit engineOnChanged();
    }
}
