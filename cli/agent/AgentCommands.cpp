/*
 * Runs the command named by the first word of the command line. runAgentCommand finds the word in
 * a fixed table, collects the remaining arguments into options, checks that the row's required
 * options are present, sets the output format and then calls the row's handler. The option names
 * in the table are the same keys the parser stores, without the leading dashes. optionInt,
 * requireInt and requireNumber later turn the stored texts into numbers, each with its own answer
 * to bad input.
 */
#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"

#include "base/NumberText.h"

#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vl::cli {

namespace {

const QString kProject = QStringLiteral("project");

// Puts the project option first, so it is the first one reported when several are missing.
QStringList projectAnd(std::initializer_list<const char *> more)
{
    QStringList names{kProject};
    for (const char *name : more)
        names.append(QString::fromLatin1(name));
    return names;
}

void argumentError(const QString &line)
{
    writeLine(stderr, line);
}

} // namespace

const std::vector<AgentCommand> &agentCommandTable()
{
    // Built once, on the first call, and kept for the life of the program, which is why a pointer
    // to a row stays valid. Each row holds the command word, its handler and its required options.
    // create-project is the only row that does not require a project.
    static const std::vector<AgentCommand> table{
        {"open-project", openProjectCommand, projectAnd({})},
        {"create-project", createProjectCommand, {"name", "ini", "folder"}},
        {"list-tables", listTables, projectAnd({})},
        {"list-curves", listCurves, projectAnd({})},
        {"list-scalars", listScalars, projectAnd({})},
        {"list-fields", listFields, projectAnd({})},
        {"list-channels", listChannels, projectAnd({})},
        {"list-commands", listCommands, projectAnd({})},
        {"get-table", getTable, projectAnd({"id"})},
        {"get-curve", getCurve, projectAnd({"id"})},
        {"get-scalar", getScalar, projectAnd({"name"})},
        {"get-field", getField, projectAnd({"name"})},
        {"set-scalar", setScalar, projectAnd({"name", "value"})},
        {"set-field", setField, projectAnd({"name", "value"})},
        {"set-table", setTable, projectAnd({"id", "values"})},
        {"set-table-cell", setTableCell, projectAnd({"id", "row", "col", "value"})},
        {"set-curve", setCurve, projectAnd({"id", "values"})},
        {"set-curve-point", setCurvePoint, projectAnd({"id", "index", "value"})},
        {"set-bits", setBits, projectAnd({"name", "value"})},
        {"save", saveProjectCommand, projectAnd({})},
        {"connect", connectCommand, projectAnd({})},
        {"sync", syncTune, projectAnd({})},
        {"burn", burnTune, projectAnd({})},
        {"read-tune", readTune, projectAnd({})},
        {"send-command", sendIniCommand, projectAnd({"name"})},
        {"get-signature", getSignature, projectAnd({})},
        {"get-firmware", getFirmware, projectAnd({})},
        {"get-config-error", getConfigError, projectAnd({})},
        {"send-console", sendConsole, projectAnd({"text"})},
        {"datalog", recordDatalog, projectAnd({"duration", "output"})},
        {"read-channels", readChannels, projectAnd({})},
    };
    return table;
}

// Returns nothing when there is no word or the word is not in the table, so the caller can tell
// "not one of these commands" from an exit code. Malformed options give 1; otherwise the handler's
// result is returned.
std::optional<int> runAgentCommand(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    const QString &word = arguments.at(1);
    const AgentCommand *command = nullptr;
    for (const AgentCommand &row : agentCommandTable()) {
        if (word == QLatin1String(row.name)) {
            command = &row;
            break;
        }
    }
    if (!command)
        return std::nullopt;

    AgentOptions options;
    // Starts at 2 because entry 0 is the program and entry 1 the command word.
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &entry = arguments.at(i);
        QString name;
        if (entry == QLatin1String("-p"))
            name = kProject;
        else if (entry == QLatin1String("-f"))
            name = QStringLiteral("format");
        else if (entry.startsWith(QLatin1String("--")))
            name = entry.mid(2);
        // The name stays empty for a bare word, an unknown short option or "--" alone. An unknown
        // long option passes this test and is stored like the others.
        if (name.isEmpty()) {
            argumentError(QStringLiteral("Unrecognized argument '%1' for command '%2'.").arg(entry, word));
            return 1;
        }
        // Options that take no value have to be handled before the value check below, or they
        // would swallow the next argument or fail at the end of the line.
        if (name == QLatin1String("offline")) {
            options.offline = true;
            continue;
        }
        if (name == QLatin1String("overwrite-changed")) {
            options.overwriteChanged = true;
            continue;
        }
        // A choice that takes no value: asked for by being named.
        if ((name == QLatin1String("overwrite") && word == QLatin1String("burn"))
            || (name == QLatin1String("replace") && word == QLatin1String("read-tune"))) {
            // "overwrite" stands alone only for burn and "replace" only for read-tune. With
            // another command the same name falls through and needs a value.
            options.values.insert(name, QStringLiteral("true"));
            continue;
        }
        if (i + 1 >= arguments.size()) {
            argumentError(QStringLiteral("Option '--%1' requires a value.").arg(name));
            return 1;
        }
        // Takes the next entry whatever it looks like, so a negative number such as -5 works as a
        // value. In "--name --value" the text "--value" becomes the name.
        options.values.insert(name, arguments.at(++i));
    }
    // Stops at the first missing option in table order: set-table-cell given only a project, id
    // and row reports "--col".
    for (const QString &required : command->requiredOptions) {
        if (!options.values.contains(required)) {
            argumentError(QStringLiteral("Option '--%1' is required.").arg(required));
            return 1;
        }
    }
    // Has to precede the handler, whose output depends on it. Exactly "text" selects text; any
    // other format leaves JSON.
    setTextOutput(options.values.value(QStringLiteral("format"), QStringLiteral("json")) == QLatin1String("text"));
    return command->handler(options);
}

// Lenient reading: an absent option gives the fallback, but a present one that is no decimal
// integer gives 0, not the fallback.
int optionInt(const AgentOptions &options, const QString &name, int fallback)
{
    const auto found = options.values.constFind(name);
    if (found == options.values.constEnd())
        return fallback;
    bool ok = false;
    const int number = found->toInt(&ok, 10);
    return ok ? number : 0;
}

// Strict counterpart of optionInt: the fallback still covers an absent option, while text such as
// "2.5" goes to fail with the option's name and the original text.
int requireInt(const AgentOptions &options, const QString &name, int fallback)
{
    const auto found = options.values.constFind(name);
    if (found == options.values.constEnd())
        return fallback;
    bool ok = false;
    const int number = found->trimmed().toInt(&ok, 10);
    if (!ok)
        fail(QStringLiteral("Option '--%1' must be a whole number, not '%2'").arg(name, *found));
    return number;
}

// Has no fallback: an absent option reads as empty text, which does not parse and is refused.
double requireNumber(const AgentOptions &options, const QString &name)
{
    const QString text = options.values.value(name);
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        fail(QStringLiteral("Option '--%1' must be a number, not '%2'").arg(name, text));
    return number;
}

} // namespace vl::cli
