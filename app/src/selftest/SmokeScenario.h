#pragma once

// What every self-test scenario is handed, and the selector tables with
// which the dispatcher and the full run choose one: a scenario is chosen
// when one of its environment variables is set (an empty value counts), the
// first row that is set wins. A row whose scenario is not built yet fails
// loudly instead of passing.

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

class AppController;
class DiscordPresence;
class PluginTuneAdapter;
class ProgramServices;
class TelemetryController;
class ThemeController;
class UpdateController;
namespace vl::plugins {
class PluginManager;
class ReadHost;
class RegistryClient;
class UiHost;
}

// The program's root objects and main's QML-warning counter; all of them
// outlive the event loop in which the scenarios run.
struct SmokeContext {
    AppController &app;
    TelemetryController &telemetry;
    DiscordPresence &presence;
    int &qmlWarnings;
    ThemeController &theme;
    QString iniPath; // the definition given after --smoke
    vl::plugins::PluginManager &plugins;
    vl::plugins::ReadHost &readHost;
    vl::plugins::UiHost &pluginUi;
    vl::plugins::RegistryClient &registry;
    PluginTuneAdapter &pluginTune;
    UpdateController &updates;
};

SmokeContext smokeContext(ProgramServices &services, int &qmlWarnings, const QString &iniPath);

// A scenario: true when it passed. It prints its own findings.
using Scenario = std::function<bool(SmokeContext &)>;

// The exit code of a scenario that passed.
enum class PassCode {
    WarningRule, // 1 when a QML warning was counted, else 0
    Zero,
};

struct Selector {
    QStringList variables; // any one of them, set, selects the row
    Scenario scenario;     // empty while the scenario is not built yet
    PassCode passCode = PassCode::WarningRule;
    // A scenario that passes by handing the end of the program to the
    // program itself (File → Exit): the self-test then keeps its exit code
    // but does not end the event loop.
    bool programEndsItself = false;
};

// A row whose scenario is not built yet.
Selector notBuiltYet(std::initializer_list<const char *> variables, PassCode code = PassCode::WarningRule);

struct Selection {
    const Selector *selector = nullptr; // null when no row is set
    QString variable;                   // the variable that chose it
};

bool isSet(const QString &variable);
Selection firstSelected(const std::vector<Selector> &table);

// Runs the chosen scenario and gives the exit code: 1 when it fails or is
// not built yet ("smoke: <variable> is not built yet"), else its pass code.
int runSelected(const Selection &selection, SmokeContext &context);

int exitCodeAfterPass(PassCode code, int qmlWarnings);

// One line of the self-test on standard error: "smoke: " and the text.
void smokeLine(const QString &text);

// What a scenario that passes silently has done, for the test that judges
// it: when VL_SMOKE_RECORD names a file, the line is added to it (the file
// holds every line recorded so far, one a line); otherwise nothing happens.
// Nothing is printed either way.
void smokeRecord(const QString &line);
