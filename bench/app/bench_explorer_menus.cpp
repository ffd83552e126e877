// The project explorer and the menu bar on a real definition: one filter
// keystroke in the explorer (rebuild and merge into the shown rows) and one
// rebuild of the main menu.
//
//   VL_BENCH_INI=<definition.ini> build/bench/bench_explorer_menus
//
// Without VL_BENCH_INI the definition in the shared data folder is used.

#include "appcontroller/AppController.h"
#include "appcontroller/menus/ProjectTreeModel.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniParser.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

QString definitionPath()
{
    const QString path = qEnvironmentVariable("VL_BENCH_INI");
    return path.isEmpty() ? QStringLiteral(VL_REAL_DEFINITION) : path;
}

// Every symbol reads 0, as in a fresh tune.
class ZeroHost : public vl::expr::ExpressionHost
{
public:
    explicit ZeroHost(const vl::ini::IniFile *definition) : m_definition(definition) {}
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return m_definition; }
    bool isOnline() const override { return false; }

private:
    const vl::ini::IniFile *m_definition;
};

// Alternates between two filters of three and four characters, as when a
// user types and deletes the fourth one.
void BM_ExplorerFilterKeystroke(benchmark::State &state)
{
    vl::ini::IniParser parser;
    const vl::ini::IniFile definition = parser.parse(definitionPath());
    ZeroHost host(&definition);
    vl::expr::ExpressionEvaluator evaluator(&host);
    ProjectTreeModel model;
    model.setDefinition(&definition, &evaluator);
    const QString filters[] = {QStringLiteral("fue"), QStringLiteral("fuel")};
    int keystroke = 0;
    for (auto _ : state)
        model.setFilterText(filters[keystroke++ % 2]);
    state.counters["menus"] = double(definition.Menus.size());
}
BENCHMARK(BM_ExplorerFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_RebuildMenus(benchmark::State &state)
{
    QTemporaryDir home;
    QTemporaryDir projects;
    AppController app(home.filePath(QStringLiteral("Velmora")));
    if (!app.createProject(QStringLiteral("Bench"), projects.path(), {}, definitionPath(),
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}})) {
        state.SkipWithError("the definition did not open as a project");
        return;
    }
    for (auto _ : state)
        app.rebuildMenus();
    state.counters["topMenus"] = double(app.mainMenu().size());
    app.closeProject();
}
BENCHMARK(BM_RebuildMenus)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
