// The tool windows' data paths: a keystroke in a 64 KiB Lua script with
// 1000 problems marked, their underlines cleared (goal < 16 ms), with and
// without a laid-out document, in the editor's font; a
// console reply appended to a full 100,000-character transcript (< 8 ms);
// the memory map of the real definition's pages (< 50 ms).

#include "appcontroller/AppController.h"
#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaHighlighter.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString script64k()
{
    const QString lines[] = {
        QStringLiteral("local rpm = getSensor(\"RPM\") -- engine speed\n"),
        QStringLiteral("if rpm > 3000 then setTimingAdd(2.5) else setTimingAdd(0) end\n"),
        QStringLiteral("t = [[ a long\nstring ]] .. 'x' .. 0x1F\n"),
        QStringLiteral("function onTick() txCan(1, 0x100, 0, {1, 2, 3}) end\n")};
    QString text;
    for (int i = 0; text.size() < 64 * 1024; ++i)
        text += lines[i % 4];
    return text;
}

void BM_LuaKeystroke(benchmark::State &state)
{
    QTextDocument document;
    // The editor's font: a monospaced face that skips text shaping.
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setPlainText(script64k());
    if (state.range(0))
        document.documentLayout();
    LuaHighlighter highlighter(&document);
    QVariantList problems;
    for (int i = 0; i < 1000; ++i)
        problems.append(QVariantMap{{QStringLiteral("start"), i * 60},
                                    {QStringLiteral("end"), i * 60 + 5},
                                    {QStringLiteral("severity"), 1 + i % 2}});
    QTextCursor cursor(&document);
    for (auto _ : state) {
        state.PauseTiming();
        highlighter.replaceDiagnostics(problems);
        state.ResumeTiming();
        cursor.setPosition(int(document.characterCount() / 2));
        cursor.insertText(QStringLiteral("x"));
        // The editor drops the problems of the old text at once.
        highlighter.replaceDiagnostics({});
    }
}
BENCHMARK(BM_LuaKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConsoleAppend(benchmark::State &state)
{
    DiagnosticsController diagnostics;
    while (diagnostics.consoleText().size() < 99000)
        diagnostics.consoleReceived(QStringLiteral("rpm=2500 map=98 clt=85 iat=30 afr=14.7 tps=12 advance=24"));
    for (auto _ : state)
        diagnostics.consoleReceived(QStringLiteral("ok: rpm`value 2500\r\n"));
}
BENCHMARK(BM_ConsoleAppend)->Unit(benchmark::kMicrosecond);

void BM_MemoryMap(benchmark::State &state)
{
    QTemporaryDir home;
    QTemporaryDir projects;
    AppController app(home.filePath(QStringLiteral("Velmora")));
    // VL_DEFINITION names another copy of the definition (a worktree's
    // relative path may not reach the shared one).
    const QString definition = qEnvironmentVariableIsSet("VL_DEFINITION") ? qEnvironmentVariable("VL_DEFINITION")
                                                                          : QStringLiteral(VL_REAL_DEFINITION);
    if (!app.createProject(QStringLiteral("Bench"), projects.path(), {}, definition,
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}})) {
        state.SkipWithError("the real definition did not open");
        return;
    }
    app.setWorkOffline(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(app.memoryMap());
}
BENCHMARK(BM_MemoryMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
