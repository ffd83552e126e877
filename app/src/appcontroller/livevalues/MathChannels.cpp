// The project's math channels as the views see them: listing, defaults,
// the names the expression editor offers, checking a draft, saving and
// removing. A change rebuilds the definition while the ECU session is
// paused, so a new channel is polled at once without reconnecting.

#include "appcontroller/AppController.h"

#include "session/CommsController.h"

#include "base/JsonValue.h"
#include "expr/ExpressionEvaluator.h"
#include "project/ProjectDocument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cmath>
#include <exception>

namespace {

const QString kOk = QStringLiteral("ok");
const QString kError = QStringLiteral("error");

// The shape the editor gets back on refusal: "ok" false and the message under "error". Success
// results use the same "ok" key, so a caller tests that key before it reads anything else.
QVariantMap failure(const QString &message)
{
    return {{kOk, false}, {kError, message}};
}

// Goes through the project's own JSON form, so the map's keys are the JSON names and
// channelFromMap can read the same map back. Numbers come out as doubles, since JSON has one
// number type.
QVariantMap channelToMap(const vl::project::MathChannel &channel)
{
    const QByteArray text = vl::json::toJson(vl::project::mathChannelToJson(channel));
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

vl::project::MathChannel channelFromMap(const QVariantMap &map)
{
    return vl::project::mathChannelFromJson(QJsonObject::fromVariantMap(map));
}

// The expression with every run from a double quote to the next one removed.
QString withoutQuotedRuns(const QString &expression)
{
    // Static so the pattern is compiled once. An unpaired last quote matches nothing and stays in
    // the text, which is why checkParentheses counts the quotes separately.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    QString text = expression;
    text.remove(quoted);
    return text;
}

// Returns an empty text when the expression balances, otherwise the message. Brackets inside
// quotes don't count: "(" + (a) is reduced to + (a) before the depth is followed.
QString checkParentheses(const QString &expression)
{
    int depth = 0;
    for (const QChar c : withoutQuotedRuns(expression)) {
        // The depth may not fall below zero even if the total evens out: ")(" drops to -1 at its
        // first character and is refused there, while "((a)" runs to the end and leaves 1.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            return QStringLiteral("Unbalanced parentheses.");
    }
    // The quotes are counted in the original expression, because the paired ones are already gone
    // from the stripped text. An odd count means one was left open.
    if (depth != 0 || expression.count(QLatin1Char('"')) % 2 != 0)
        return QStringLiteral("Unbalanced parentheses or quotes.");
    return {};
}

// Gathers what a formula may name without calling it: output channels, page fields and the
// definition's four text maps. The draft's own name is put in first, so an expression that
// mentions it passes the name check even before the channel is saved.
QSet<QString> knownNames(const vl::ini::IniFile &definition, const QString &ownName)
{
    QSet<QString> names{ownName};
    for (const auto &[name, field] : definition.OutputChannels)
        names.insert(name);
    for (const auto &[number, page] : definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields)
            names.insert(field.Name);
    }
    for (const vl::ini::TextMap *map : {&definition.ExpressionDefinitions, &definition.Defines,
                                        &definition.Constants, &definition.PcVariableExpressions}) {
        for (const auto &[name, text] : *map)
            names.insert(name);
    }
    return names;
}

// Checks each identifier outside quotes and returns the message for the first unknown one, or an
// empty text. An identifier followed by "(" must be a function, any other must be in the known
// set.
QString checkNames(const QString &expression, const QSet<QString> &known)
{
    static const QRegularExpression identifier(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    static const QSet<QString> functions = [] {
        const QStringList list = vl::expr::ExpressionEvaluator::functionNames();
        return QSet<QString>(list.begin(), list.end());
    }();
    const QString text = withoutQuotedRuns(expression);
    for (auto it = identifier.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        if (start > 0 && text.at(start - 1).isDigit())
            continue; // the letters of a number such as 1e5 or 0x1F
        const QString name = match.captured();
        qsizetype next = match.capturedEnd();
        // Spaces before the bracket are skipped, so "sin (x)" counts as a call just as "sin(x)"
        // does.
        while (next < text.size() && text.at(next).isSpace())
            ++next;
        const bool call = next < text.size() && text.at(next) == QLatin1Char('(');
        // Function names are looked up in lower case, so the case typed doesn't matter. Channel
        // and parameter names below must match exactly.
        if (call && !functions.contains(name.toLower()))
            return QStringLiteral("Unknown %1: %2").arg(QStringLiteral("function"), name);
        if (!call && !known.contains(name))
            return QStringLiteral("Unknown %1: %2").arg(QStringLiteral("channel or parameter"), name);
    }
    return {};
}

// Only exact duplicates are dropped. Names that differ in case alone both stay and compare as
// equal, so their order between themselves is not fixed.
QStringList sortedCaseless(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Reads a number, a numeric text counting too.
std::optional<double> numberIn(const QVariantMap &map, const QString &key)
{
    if (!map.contains(key))
        return std::nullopt;
    bool ok = false;
    // A stored number also passes through its text form, so 2.5 and " 2.5 " give the same result.
    // The conversion expects a decimal point whatever the system language; "2,5" yields no number.
    const double value = map.value(key).toString().trimmed().toDouble(&ok);
    if (ok)
        return value;
    const QVariant raw = map.value(key);
    if (raw.typeId() == QMetaType::Double || raw.typeId() == QMetaType::Int || raw.typeId() == QMetaType::LongLong)
        return raw.toDouble();
    return std::nullopt;
}

// Turns the texts the wizard typed into numbers, or gives the message.
QString normaliseNumbers(QVariantMap &draft)
{
    for (const char *key : {"digits", "gaugeDecimalPlaces", "logDecimalPlaces"}) {
        const QString name = QString::fromLatin1(key);
        const std::optional<double> value = numberIn(draft, name);
        // The range test is written as a negation so that NaN fails it too. "3" and "3.0" both
        // become 3, while "2.5" is refused because its floor is 2.
        if (!value || !(*value >= 0 && *value <= 6) || std::floor(*value) != *value)
            return QStringLiteral("Decimal places must be an integer from 0 to 6.");
        draft.insert(name, int(*value));
    }
    for (const char *key : {"gaugeMin", "gaugeMax", "gaugeLowCritical", "gaugeLowWarning", "gaugeHighWarning",
                            "gaugeHighCritical"}) {
        const QString name = QString::fromLatin1(key);
        const std::optional<double> value = numberIn(draft, name);
        // The isfinite test is needed because the texts "inf" and "nan" convert successfully.
        if (!value || !std::isfinite(*value))
            return QStringLiteral("Gauge ranges and thresholds must be valid numbers.");
        draft.insert(name, *value);
    }
    // The range matters only when a gauge is wanted. Both ends are numbers by now, and equal ends
    // such as 0 and 0 are refused as well.
    if (draft.value(QStringLiteral("addGauge")).toBool()
        && !(draft.value(QStringLiteral("gaugeMin")).toDouble() < draft.value(QStringLiteral("gaugeMax")).toDouble()))
        return QStringLiteral("Gauge maximum must be greater than minimum.");
    return {};
}

} // namespace

QVariantList AppController::customChannels() const
{
    QVariantList list;
    if (!m_project.project)
        return list;
    for (const vl::project::MathChannel &channel : m_project.project->mathChannels)
        list.append(channelToMap(channel));
    return list;
}

// The values of a freshly constructed record, in the same map form as customChannels, so the
// editor can start a new draft from them.
QVariantMap AppController::customChannelDefaults() const
{
    return channelToMap(vl::project::MathChannel{});
}

// The names the editor can offer. A field name found on several pages is listed once. With no
// definition the two name lists are empty, but the functions are still given.
QVariantMap AppController::customChannelSymbols() const
{
    QStringList channels;
    QStringList parameters;
    if (const vl::ini::IniFile *definition = m_project.definition.get()) {
        for (const auto &[name, field] : definition->OutputChannels)
            channels.append(name);
        for (const auto &[number, page] : definition->Pages) {
            for (const vl::ini::IniField &field : page.Fields)
                parameters.append(field.Name);
        }
    }
    return {{QStringLiteral("channels"), sortedCaseless(channels)},
            {QStringLiteral("parameters"), sortedCaseless(parameters)},
            {QStringLiteral("functions"), vl::expr::ExpressionEvaluator::functionNames()}};
}

// Checks a draft without changing the project. An empty originalName means a new channel;
// otherwise it names the stored channel being edited. The first failed check decides the message,
// and success adds a preview value.
QVariantMap AppController::validateCustomChannel(const QString &originalName, const QVariantMap &draft)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition || !m_project.project)
        return failure(QStringLiteral("Open a project first."));
    const QString name = draft.value(QStringLiteral("name")).toString().trimmed();
    const QString expression = draft.value(QStringLiteral("expression")).toString().trimmed();

    static const QRegularExpression nameRule(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!nameRule.match(name).hasMatch())
        return failure(QStringLiteral("Use a channel name starting with a letter or underscore, followed by "
                                      "letters, digits or underscores."));
    bool editedFound = false;
    for (const vl::project::MathChannel &channel : m_project.project->mathChannels) {
        // The channel under edit is passed over, so keeping its name is no clash. Renaming "a" to
        // "b" while another channel "b" exists is refused.
        if (channel.name == originalName)
            editedFound = true;
        else if (channel.name == name)
            return failure(QStringLiteral("That channel name is already in use."));
    }
    if (!originalName.isEmpty() && !editedFound)
        return failure(QStringLiteral("The channel being edited no longer exists."));
    // An unchanged name skips this test, because the definition may already hold the edited
    // channel from an earlier save.
    if (name != originalName && definition->OutputChannels.contains(name))
        return failure(QStringLiteral("That name belongs to an existing ECU channel."));
    if (expression.isEmpty())
        return failure(QStringLiteral("Enter an expression."));
    if (expression.size() > vl::expr::ExpressionEvaluator::kMaxUserFormulaLength)
        return failure(QStringLiteral("Shorten the expression: it may hold at most %1 characters.")
                           .arg(vl::expr::ExpressionEvaluator::kMaxUserFormulaLength));
    if (const QString problem = checkParentheses(expression); !problem.isEmpty())
        return failure(problem);
    if (const QString problem = checkNames(expression, knownNames(*definition, name)); !problem.isEmpty())
        return failure(problem);

    // A formula that can't be computed now is still a valid draft. An exception leaves the NaN in
    // place, and NaN or infinity shows as "Unavailable" instead of failing the check.
    double value = std::numeric_limits<double>::quiet_NaN();
    try {
        value = previewCustomExpression(expression);
    } catch (...) {
    }
    const QString preview =
        std::isfinite(value) ? QString::number(value, 'g', 8) : QStringLiteral("Unavailable");
    return {{kOk, true}, {kError, QString()}, {QStringLiteral("preview"), preview}};
}

// Validates again rather than relying on an earlier check, since the project may have changed
// meanwhile. A success here also guarantees that the project used below is open.
QVariantMap AppController::saveCustomChannel(const QString &originalName, const QVariantMap &draft)
{
    const QVariantMap checked = validateCustomChannel(originalName, draft);
    if (!checked.value(kOk).toBool())
        return checked;
    QVariantMap working = draft;
    if (const QString problem = normaliseNumbers(working); !problem.isEmpty())
        return failure(problem);
    vl::project::MathChannel record = channelFromMap(working);
    // Validation looked at trimmed copies, so the record is trimmed the same way to store exactly
    // what was checked.
    record.name = record.name.trimmed();
    record.expression = record.expression.trimmed();

    std::vector<vl::project::MathChannel> channels = m_project.project->mathChannels;
    const auto edited = std::find_if(channels.begin(), channels.end(), [&originalName](const auto &channel) {
        return channel.name == originalName;
    });
    // An edited channel keeps its place in the list, also under a new name; a new one goes to the
    // end.
    if (edited != channels.end())
        *edited = record;
    else
        channels.push_back(record);
    return commitMathChannels(std::move(channels));
}

QVariantMap AppController::removeCustomChannel(const QString &name)
{
    if (!m_project.project)
        return failure(QStringLiteral("Open a project first."));
    std::vector<vl::project::MathChannel> channels = m_project.project->mathChannels;
    // When nothing was erased the call ends here, so the session isn't paused and the definition
    // isn't rebuilt for an unchanged list.
    if (std::erase_if(channels, [&name](const auto &channel) { return channel.name == name; }) == 0)
        return failure(QStringLiteral("That custom channel no longer exists."));
    return commitMathChannels(std::move(channels));
}

// Sets the object that is paused and resumed around a change. It must offer pauseDefinitionUpdates
// and resumeDefinitionUpdates as invokable methods without arguments, as they are called by name.
// Null falls back to the comms controller.
void AppController::setDefinitionSession(QObject *session)
{
    m_definitionSession = session;
}

// The one path by which saving and removing reach the project: pause the session, swap the list,
// rebuild the definition, write the project, resume. A standard exception on the way puts the old
// list back and becomes the returned message.
QVariantMap AppController::commitMathChannels(std::vector<vl::project::MathChannel> channels)
{
    if (!m_project.project)
        return failure(QStringLiteral("Open a project first."));
    const std::vector<vl::project::MathChannel> kept = m_project.project->mathChannels;
    QObject *session = m_definitionSession ? m_definitionSession.data() : static_cast<QObject *>(m_comms);
    // A blocking call to an object of the same thread would deadlock, so there the slot is called
    // directly. Across threads the caller waits until the slot has run, which needs the session's
    // thread to be processing events and not waiting on this one.
    const bool crossThread = session && session->thread() != QThread::currentThread();
    const auto call = [session, crossThread](const char *slot) {
        if (session)
            QMetaObject::invokeMethod(session, slot,
                                      crossThread ? Qt::BlockingQueuedConnection : Qt::DirectConnection);
    };
    QVariantMap result{{kOk, true}};
    {
        // The call returns only after the session has handled the pause, so the definition is not
        // replaced before that.
        call("pauseDefinitionUpdates");
        // The session resumes on every way out, also when the rollback throws.
        struct Resume {
            std::function<void()> run;
            ~Resume() { run(); }
        } resume{[&call] { call("resumeDefinitionUpdates"); }};
        try {
            m_project.project->mathChannels = std::move(channels);
            // Applying comes before saving, so a list that can't be built into a definition is
            // never written to the project.
            m_project.applyMathChannels();
            m_project.save();
        } catch (const std::exception &error) {
            result = failure(QStringLiteral("Could not save custom channels: %1").arg(QString::fromUtf8(error.what())));
            // The old list must be back before applying again, because the rebuild works from the
            // project's current list.
            m_project.project->mathChannels = kept;
            try {
                m_project.applyMathChannels();
            } catch (...) {
                // The failure above stands; the session still resumes.
            }
        }
    }
    // Emitted after the inner block, so the session has resumed before listeners react. It is sent
    // on failure too, since the definition may have been rebuilt by the attempt and again by the
    // rollback.
    emit projectChanged();
    return result;
}
