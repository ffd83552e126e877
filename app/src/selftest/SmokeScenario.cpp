/*
 * Holds the steps a self-test run is built from: gathering the context, finding the selected row,
 * running its scenario and deriving the exit code. Results go to stderr, and optionally to a
 * record file.
 */
#include "selftest/SmokeScenario.h"

#include "appcontroller/ProgramServices.h"
#include "base/FileIo.h"

#include <cstdio>

SmokeContext smokeContext(ProgramServices &services, int &qmlWarnings, const QString &iniPath)
{
    return {services.app,     services.telemetry, services.presence, qmlWarnings,
            services.theme,   iniPath,            services.plugins,  services.readHost,
            services.pluginUi, services.registry, services.pluginTune, services.updates};
}

Selector notBuiltYet(std::initializer_list<const char *> variables, PassCode code)
{
    // The scenario stays empty, which runSelected reports as not built, with exit code 1.
    Selector selector;
    for (const char *variable : variables)
        selector.variables << QString::fromLatin1(variable);
    selector.passCode = code;
    return selector;
}

bool isSet(const QString &variable)
{
    // A variable set to an empty value counts as set too.
    return qEnvironmentVariableIsSet(variable.toLocal8Bit().constData());
}

Selection firstSelected(const std::vector<Selector> &table)
{
    for (const Selector &row : table) {
        for (const QString &variable : row.variables) {
            if (isSet(variable))
                return {&row, variable};
        }
    }
    return {};
}

int exitCodeAfterPass(PassCode code, int qmlWarnings)
{
    if (code == PassCode::Zero)
        return 0;
    // A scenario that passed still ends with 1 here if there was a QML warning.
    return qmlWarnings > 0 ? 1 : 0;
}

int runSelected(const Selection &selection, SmokeContext &context)
{
    if (!selection.selector->scenario) {
        smokeLine(QStringLiteral("%1 is not built yet").arg(selection.variable));
        return 1;
    }
    if (!selection.selector->scenario(context))
        return 1;
    return exitCodeAfterPass(selection.selector->passCode, context.qmlWarnings);
}

void smokeLine(const QString &text)
{
    std::fprintf(stderr, "smoke: %s\n", text.toLocal8Bit().constData());
}

void smokeRecord(const QString &line)
{
    const QString path = qEnvironmentVariable("VL_SMOKE_RECORD");
    if (path.isEmpty())
        return;
    // Kept across calls, since each call rewrites the whole file: after "a" and "b" it holds both
    // lines.
    static QByteArray recorded;
    recorded += line.toUtf8() + '\n';
    QString error;
    if (!vl::writeFileAtomically(path, recorded, &error))
        smokeLine(QStringLiteral("cannot write the record %1: %2").arg(path, error));
}
