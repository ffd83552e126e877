// The first opening of a menu of the main window's menu bar, whose rows are
// made as the menu first opens, against the first opening of the same menu
// in a bar that made its rows with the menus: from open() to the frame that
// shows the menu, on the real definition's largest menu, round by round
// with the two bars taking turns. The cost the rows add at the first
// opening is held against a bound: past the bar that made its rows at once
// plus an allowance, the label says PAST.

#include "appcontroller/ProgramServices.h"
#include "ViewBench.h"

#include <benchmark/benchmark.h>

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

// The most the rows may add to a menu's first opening: about a frame and a
// half of a display at 60 Hz.
constexpr double kFirstOpenAllowanceMs = 25;

int entryCount(const QVariantList &items)
{
    int count = 0;
    for (const QVariant &item : items) {
        const QVariantMap entry = item.toMap();
        count += 1 + entryCount(entry.value(QStringLiteral("submenu")).toList());
    }
    return count;
}

QObject *topMenuOf(QObject *bar, int index)
{
    const QVariantList menus = bar->property("allMenus").toList();
    return index < menus.size() ? menus.at(index).value<QObject *>() : nullptr;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Scene : bench::ViewScene {
    bool open()
    {
        if (!services.app.createProject(QStringLiteral("Bench"), projects.path(), {}, QStringLiteral(VL_REAL_DEFINITION),
                                        {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                         {QStringLiteral("workOffline"), true}})) {
            error = QStringLiteral("cannot open a project of the definition");
            return false;
        }
        return showScene("import QtQuick\nimport Velmora.App\nItem {\n"
                         "    AppMenuBar { objectName: \"atOnce\"; width: parent.width }\n"
                         "    AppMenuBar { objectName: \"late\"; y: 40; width: parent.width; rowsWhenOpened: true }\n}\n",
                         QUrl(QStringLiteral("qrc:/bench/MenuScene.qml")), {1600, 1000});
    }
    QObject *bar(const char *name) const { return view()->findChild<QObject *>(QString::fromLatin1(name)); }

    // Both bars make their menus anew, the late one's rows waiting again.
    bool remake()
    {
        for (QObject *each : {bar("atOnce"), bar("late")}) {
            each->setProperty("builtShape", QString());
            each->setProperty("builtAppShape", QString());
            if (!QMetaObject::invokeMethod(each, "rebuild"))
                return false;
        }
        return bench::waitForUpdatedFrame(&window);
    }

    // Opens the menu and waits for the frame that shows it; the time it took
    // in milliseconds, or a negative value.
    double openOnce(QObject *menu)
    {
        const auto started = std::chrono::steady_clock::now();
        if (!QMetaObject::invokeMethod(menu, "open") || !bench::waitForUpdatedFrame(&window))
            return -1;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        QMetaObject::invokeMethod(menu, "close");
        return bench::waitForUpdatedFrame(&window) ? ms : -1;
    }
};

void BM_FirstOpenOfTheLargestMenu(benchmark::State &state)
{
    Scene scene;
    if (!scene.open()) {
        state.SkipWithError(qPrintable(scene.error));
        return;
    }
    const QVariantList menus = scene.services.app.mainMenu();
    int largest = 0;
    int most = 0;
    for (int i = 0; i < menus.size(); ++i) {
        const int count = entryCount(menus.at(i).toMap().value(QStringLiteral("items")).toList());
        if (count > most) {
            most = count;
            largest = i;
        }
    }
    std::vector<double> atOnce;
    std::vector<double> late;
    int round = 0;
    for (auto _ : state) {
        if (!scene.remake()) {
            state.SkipWithError("the bars were not made anew");
            return;
        }
        QObject *made = topMenuOf(scene.bar("atOnce"), largest);
        QObject *waiting = topMenuOf(scene.bar("late"), largest);
        if (!made || !waiting || waiting->property("count").toInt() != 0) {
            state.SkipWithError("the menus are not as the rows wait for them");
            return;
        }
        const bool lateFirst = round++ % 2 == 1;
        const double first = scene.openOnce(lateFirst ? waiting : made);
        const double second = scene.openOnce(lateFirst ? made : waiting);
        if (first < 0 || second < 0) {
            state.SkipWithError("no frame after a menu opened");
            return;
        }
        const double lateMs = lateFirst ? first : second;
        atOnce.push_back(lateFirst ? second : first);
        late.push_back(lateMs);
        state.SetIterationTime(lateMs / 1000);
    }
    const double control = median(atOnce);
    const double measured = median(late);
    state.counters["entries"] = most;
    state.counters["rows_at_once_median_ms"] = control;
    state.counters["rows_when_opened_median_ms"] = measured;
    state.SetLabel(measured > control + kFirstOpenAllowanceMs
                       ? "PAST: first opening " + std::to_string(measured) + " ms, made at once "
                             + std::to_string(control) + " ms plus " + std::to_string(kFirstOpenAllowanceMs)
                       : std::string("within the menu made at once plus the allowance"));
}
BENCHMARK(BM_FirstOpenOfTheLargestMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return bench::runViewBenchmarks(argc, argv, bench::Drawing::Software);
}
