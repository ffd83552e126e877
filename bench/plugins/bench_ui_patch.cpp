// One accepted patch on an open 4096-node panel (node check of the whole
// panel, bindings, panel state store), as a plug-in sends it.

#include "DetachedSession.h"

#include "plugins/UiHost.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vl::plugins;

namespace {

QJsonObject node(const QString &id, int type, const QJsonObject &props, const QString &parent)
{
    return QJsonObject{{"id", id}, {"parent", parent}, {"type", type}, {"props", props}};
}

// range(0): 4 for a persistent panel, whose state the host keeps on every
// accepted patch (the settings file is written in the background); 0 for
// one whose state is not kept.
void acceptedPatch(benchmark::State &state)
{
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qint64 now = 0;
    UiHost host(nullptr, dir.filePath(QStringLiteral("panels.ini")));
    host.setClock([&now] { return now; });
    DetachedSession plugin(QStringLiteral("dev.bench"), VL_CAP_UI);
    host.attachSession(&plugin.session);

    // A column of 1365 rows, each a row holding a slider and a label that
    // follows it; every tenth slider keeps its value with the panel.
    QJsonArray nodes{node("root", 1, {}, "")};
    for (int row = 0; nodes.size() < 4096; ++row) {
        const QString r = QStringLiteral("r%1").arg(row, 4, 10, QLatin1Char('0'));
        nodes.append(node(r, 2, {}, "root"));
        nodes.append(node(r + "s", 15, {{"title", "Gain"}, {"persist", row % 10 == 0}}, r));
        if (nodes.size() < 4096)
            nodes.append(node(r + "l", 11, {{"bindValue", r + "s"}, {"readOnly", true}}, r));
    }
    const QJsonObject panel{{"id", "dev.bench.big"}, {"title", "Big"}, {"menu", ""},      {"flags", double(state.range(0))},
                            {"placements", 1},      {"schema", 1},    {"width", 800},    {"height", 600},
                            {"minWidth", 200},      {"minHeight", 150}, {"nodes", nodes}};
    host.handleUiRequest(&plugin.session, 1, {{"op", "define"}, {"panel", panel}});
    plugin.sent.clear();
    const QJsonObject opened = [&] {
        host.handleUiRequest(&plugin.session, 2,
                             {{"op", "open"}, {"definition", "dev.bench.big"}, {"instance", ""}, {"placement", 0}});
        return plugin.take(QStringLiteral("ui_result")).value(0).body;
    }();
    if (opened.value("code").toInt() != 0) {
        state.SkipWithError("panel did not open");
        return;
    }
    const QJsonObject handle = opened.value("handle").toObject();
    double revision = opened.value("revision").toDouble();
    quint32 request = 2;
    int value = 0;
    for (auto _ : state) {
        now += 1000;
        const QJsonArray patches{QJsonObject{{"node", "r0500s"}, {"props", QJsonObject{{"value", double(++value % 100)}}}}};
        host.handleUiRequest(&plugin.session, ++request,
                             {{"op", "patch"}, {"handle", handle}, {"patches", patches}, {"revision", revision}, {"origin", 0}});
        const QJsonObject result = plugin.take(QStringLiteral("ui_result")).value(0).body;
        if (result.value("code").toInt() != 0) {
            state.SkipWithError(qPrintable(result.value("detail").toString()));
            return;
        }
        revision = result.value("revision").toDouble();
    }
}

} // namespace

BENCHMARK(acceptedPatch)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
