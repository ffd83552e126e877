// The widget list dialog's search over 2000 list sources: one keystroke,
// from the new search text to a drawn frame that shows the filtered list,
// offscreen with the software renderer. The goal is under 16 ms.
//
//   build/bench/bench_widgetlistfilter

#include "DashboardDialogTestApp.h"
#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

// Channels, tables and curves with names that share prefixes, as a large
// definition has them.
QVariantList sources(int count)
{
    static const char *const stems[] = {"rpm", "map", "tps", "clt", "iat", "afr", "ego", "baro"};
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1Value%2").arg(QLatin1String(stems[i % 8])).arg(i);
        const QString kind = i % 10 == 0 ? QStringLiteral("Table") : i % 10 == 1 ? QStringLiteral("Curve")
                                                                                  : QStringLiteral("Channel");
        const QString key = kind == QLatin1String("Channel") ? QStringLiteral("channel:") + name
                                                             : kind.toLower() + QLatin1Char(':') + name;
        QVariantMap source{{"key", key}, {"kind", kind}, {"displayName", QStringLiteral("Display %1").arg(name)},
                           {"channelName", name}, {"fieldName", name}, {"units", "u"}, {"decimalPlaces", 1},
                           {"digits", 1}, {"warningLow", -1.79e308}, {"warningHigh", 1.79e308}};
        if (kind != QLatin1String("Channel"))
            source.insert("tableOrCurveId", key);
        list << source;
    }
    return list;
}

void BM_WidgetListFilterKeystroke(benchmark::State &state)
{
    DashboardDialogTestApp app;
    app.channelSources = sources(2000);
    app.dashboard()->widgets.insert("l1", {{"id", "l1"}, {"widgetType", 7}});
    QQmlEngine engine;
    // The program's root objects (the theme among them), with the test
    // application object in place of the program's.
    QTemporaryDir home;
    ProgramServices services{bench::viewOptions(home)};
    services.exposeTo(engine.rootContext());
    engine.rootContext()->setContextProperty(QStringLiteral("App"), &app);
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    QString error;
    if (!bench::placeScene(engine, "import QtQuick\nimport Velmora.App\nItem { WidgetListDialog { objectName: \"d\" } }",
                           QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Bench.qml")), window, {1280, 800}, root,
                           &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QObject *dialog = root->findChild<QObject *>(QStringLiteral("d"));
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QStringLiteral("l1")));
    bench::waitForUpdatedFrame(&window);
    bench::waitForUpdatedFrame(&window);
    // The popup's items hang in the visual tree, not below its object.
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
        if (at->objectName() == QLatin1String("widgetListSearch"))
            return at;
        for (QQuickItem *child : at->childItems()) {
            if (QQuickItem *found = find(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem *search = find(window.contentItem());
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    // Typing "rpmvalue1" one key at a time, then clearing, over and over.
    const QString word = QStringLiteral("rpmvalue1");
    int typed = 0;
    for (auto _ : state) {
        typed = typed % (word.size() + 1) + 1;
        const QString text = typed > word.size() ? QString() : word.left(typed);
        // Grabbing draws the window at once: the filter, the list's new
        // rows and the frame, without waiting for the next frame tick.
        QElapsedTimer timer;
        timer.start();
        search->setProperty("text", text);
        const QImage frame = window.grabWindow();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (frame.isNull())
            state.SkipWithError("no frame");
    }
}

} // namespace

BENCHMARK(BM_WidgetListFilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}
