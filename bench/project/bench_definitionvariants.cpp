// The declarations the other setting choices give the fields, which an
// import preview reads to convert a tune written under another choice:
// reading them after a switch of one option, for a definition of `groups`
// setting groups of five options, each option declaring `lines` constants
// in its branch of the group's #if chain (so four fifths of them are left
// out). The goal: "us_per_left_out_line" about the same over every row, the
// largest being as many groups and left-out lines as a definition may
// hold. The parse ("Parse/<groups>/<lines>") the same per byte (goal: over
// 50 MB/s on every row), where 256 and 20,000 groups (141 KB and 11 MB)
// are refused at the 65th group, once the file's lines are read.
//
// SharedOptionName/<groups>/<options>/<conditions>/<lines>: at most as many
// groups and options as a definition may hold, every group's chosen option
// named DEFAULT (the first group that offers a name decides what it stands
// for), and at most as many left-out lines as a definition may keep, each
// under as many conditions as a line may stand under: DEFAULT, and at the
// last one option of one group. A switch of a group can change the meaning
// of its own options only: the goal is about the same time per left-out
// line on every row, not a time that grows with the groups and options.
// SharedOptionNameUnits: the units step of an import preview of a file
// that gives every field in the units the other option declares, on a new
// project: the declarations read, then each field converted through them.

#include "ini/IniParser.h"
#include "project/MsqUnits.h"
#include "project/ProjectManager.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kOptions = 5;

QByteArray groupsDefinition(int groups, int lines)
{
    QByteArray text = "[MegaTune]\n   signature = \"variants bench\"\n[SettingGroups]\n";
    for (int g = 0; g < groups; ++g) {
        text += "   settingGroup = g" + QByteArray::number(g) + ", \"Group\"\n";
        for (int o = 0; o < kOptions; ++o)
            text += "   settingOption = g" + QByteArray::number(g) + "o" + QByteArray::number(o) + ", \"Option\"\n";
    }
    text += "[Constants]\n   nPages = 1\n   pageSize = " + QByteArray::number(groups * lines) + "\npage = 1\n";
    for (int g = 0; g < groups; ++g) {
        for (int o = 0; o < kOptions; ++o) {
            text += (o == 0 ? "#if g" : "#elif g") + QByteArray::number(g) + "o" + QByteArray::number(o) + "\n";
            for (int l = 0; l < lines; ++l) {
                const int field = g * lines + l;
                text += "   f" + QByteArray::number(field) + " = scalar, U08, " + QByteArray::number(field) + ", \"u"
                        + QByteArray::number(o) + "\", 1, 0, 0, 255, 0\n";
            }
        }
        text += "#endif\n";
    }
    return text;
}

void BM_VariantsAfterASwitch(benchmark::State &state)
{
    const int groups = int(state.range(0));
    const int lines = int(state.range(1));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("groups.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(groupsDefinition(groups, lines)) < 0) {
        state.SkipWithError("cannot write the definition");
        return;
    }
    file.close();
    vl::project::IniSettings settings;
    settings.settingGroupSelections.insertOrAssign(QStringLiteral("g0"), QStringLiteral("g0o1"));
    vl::project::ProjectManager manager;
    manager.createProject(QStringLiteral("Variants"), ini, dir.path(), settings);
    if (!manager.project) {
        state.SkipWithError("no project");
        return;
    }
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.reparseDefinition(); // a switch reads the definition again
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(manager.definitionVariants().size());
        ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }
    const double leftOut = double(manager.definition->LeftOutLines.size());
    state.counters["left_out_lines"] = leftOut;
    state.counters["file_kib"] = double(QFileInfo(ini).size()) / 1024.0;
    state.counters["us_per_left_out_line"] = ns / 1000.0 / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) / leftOut;
}
BENCHMARK(BM_VariantsAfterASwitch)
    ->Args({4, 64})
    ->Args({16, 64})
    ->Args({64, 16})
    ->Args({64, 48})
    ->Unit(benchmark::kMillisecond);

// `groups` groups of `options` options, the first of each named DEFAULT,
// and `lines` fields in one block per group: each declared under `depth`
// nested conditions, DEFAULT at every level but the last, which names the
// group's first other option, and declared again, in other units, in that
// last level's #else, which the settings keep.
QByteArray sharedNameDefinition(int groups, int options, int depth, int lines)
{
    QByteArray text = "[MegaTune]\n   signature = \"shared option name bench\"\n[SettingGroups]\n";
    for (int g = 0; g < groups; ++g) {
        text += "   settingGroup = g" + QByteArray::number(g) + ", \"Group\"\n   settingOption = DEFAULT, \"Default\"\n";
        for (int o = 1; o < options; ++o)
            text += "   settingOption = g" + QByteArray::number(g) + "o" + QByteArray::number(o) + ", \"Option\"\n";
    }
    text += "[Constants]\n   nPages = 1\n   pageSize = " + QByteArray::number(lines) + "\npage = 1\n";
    const int perGroup = lines / groups;
    for (int g = 0; g < groups; ++g) {
        text += QByteArray("#if DEFAULT\n").repeated(depth - 1) + "#if g" + QByteArray::number(g) + "o1\n";
        for (int branch = 1; branch >= 0; --branch) {
            if (branch == 0)
                text += "#else\n";
            for (int l = 0; l < perGroup; ++l) {
                const QByteArray field = QByteArray::number(g * perGroup + l);
                text += "   f" + field + " = scalar, U08, " + field + ", \"u" + QByteArray::number(branch) + "\", "
                        + QByteArray::number(branch + 1) + ", 0, 0, 255, 0\n";
            }
        }
        text += QByteArray("#endif\n").repeated(depth);
    }
    return text;
}

void BM_SharedOptionName(benchmark::State &state)
{
    const int groups = int(state.range(0));
    const int options = int(state.range(1));
    const int depth = int(state.range(2));
    const int lines = int(state.range(3));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("shared.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(sharedNameDefinition(groups, options, depth, lines)) < 0) {
        state.SkipWithError("cannot write the definition");
        return;
    }
    file.close();
    vl::project::ProjectManager manager;
    manager.createProject(QStringLiteral("Shared"), ini, dir.path(), vl::project::IniSettings());
    if (!manager.project || !manager.definition) {
        state.SkipWithError("no project");
        return;
    }
    double ns = 0;
    size_t variants = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.reparseDefinition();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        variants = manager.definitionVariants().size();
        ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }
    const double leftOut = double(manager.definition->LeftOutLines.size());
    state.counters["left_out_lines"] = leftOut;
    state.counters["variants"] = double(variants);
    state.counters["file_kib"] = double(QFileInfo(ini).size()) / 1024.0;
    state.counters["us_per_left_out_line"] =
        ns / 1000.0 / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) / leftOut;
}
BENCHMARK(BM_SharedOptionName)
    ->Args({2, 2, 32, 16384})
    ->Args({8, 8, 32, 16384})
    ->Args({64, 64, 2, 16384})
    ->Args({64, 64, 32, 16384})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SharedOptionNameUnits(benchmark::State &state)
{
    const int groups = int(state.range(0));
    const int lines = int(state.range(3));
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("shared.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(sharedNameDefinition(groups, int(state.range(1)), int(state.range(2)), lines)) < 0) {
        state.SkipWithError("cannot write the definition");
        return;
    }
    file.close();
    vl::tune::MsqDocument document;
    for (int i = 0; i < lines / groups * groups; ++i) {
        vl::tune::MsqConstant entry;
        entry.name = QStringLiteral("f%1").arg(i);
        entry.units = QStringLiteral("u1");
        entry.isNumeric = true;
        entry.numericValue = 4;
        document.fields.insertOrAssign(entry.name, entry);
    }
    qsizetype converted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        vl::project::ProjectManager manager;
        manager.createProject(QStringLiteral("Shared"), ini, folder.path(), vl::project::IniSettings());
        vl::tune::MsqDocument read = document;
        state.ResumeTiming();
        converted = vl::project::convertMsqUnits(read, manager).converted.size();
    }
    state.counters["fields"] = double(document.fields.size());
    state.counters["converted"] = double(converted);
}
BENCHMARK(BM_SharedOptionNameUnits)
    ->Args({8, 8, 32, 16384})
    ->Args({64, 64, 32, 16384})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_Parse(benchmark::State &state)
{
    const QByteArray text = groupsDefinition(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        vl::ini::IniParser parser;
        benchmark::DoNotOptimize(parser.parse(QStringLiteral("/nonexistent/groups.ini"), text).SettingGroups.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Parse)
    ->Args({4, 64})
    ->Args({16, 64})
    ->Args({64, 16})
    ->Args({64, 48})
    ->Args({256, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
