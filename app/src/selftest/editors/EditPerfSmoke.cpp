/*
 * Splits the cost of an action into two figures: the time until the call returns, and the longest
 * gap between timer ticks while the event loop then runs, which catches work the call left queued.
 * editPerfSmoke takes its inputs from the environment, lets the loop settle, then opens the dialog
 * and writes the values one after another. The writes build on one another, so the closing page
 * digests describe the tune after the last one.
 */
#include "selftest/editors/EditPerfSmoke.h"

#include "appcontroller/AppController.h"
#include "project/ProjectManager.h"
#include "selftest/SmokeProjectCopy.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTickMs = 5;
constexpr int kSettleMs = 1000;
constexpr int kAfterOpenMs = 1500;
constexpr int kAfterEditMs = 2000;

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString variableOr(const char *name, const QString &fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

QByteArray local(const QString &text) { return text.toLocal8Bit(); }

} // namespace

qint64 longestStallDuring(int ms)
{
    // The ticks run on the calling thread, so a handler that blocks it delays the next tick and
    // shows up as a gap: ticks at 5, 10, 250 and 255 ms give 240. An idle loop still reports about
    // the 5 ms interval, not 0.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    runEventLoopFor(ms);
    ticker.stop();
    return std::max(longest, clock.elapsed() - lastTick);
}

bool editPerfSmoke(SmokeContext &context)
{
    AppController &app = context.app;
    // Kept until the probe returns: the copy stays the open project.
    QTemporaryDir copyFolder;
    const QString named = qEnvironmentVariable("VL_EDIT_PERF_PROJECT");
    if (!named.isEmpty()) {
        const QString copy = copyFolder.isValid() ? offlineProjectCopy(named, copyFolder.path()) : QString();
        if (copy.isEmpty() || !app.openProject(copy)) {
            std::fprintf(stderr, "editperf: FAIL open project %s\n", local(named).constData());
            return false;
        }
    }
    app.setWorkOffline(true);
    const QString dialog = variableOr("VL_EDIT_PERF_DIALOG", QStringLiteral("engineChars"));
    const QString field = variableOr("VL_EDIT_PERF_FIELD", QStringLiteral("cylindersCount"));
    const QStringList values = variableOr("VL_EDIT_PERF_VALUES", QStringLiteral("6,4,6")).split(QLatin1Char(','));
    // Gives work left over from opening the project a second to drain, so that it does not count
    // towards the dialog's figures.
    runEventLoopFor(kSettleMs);

    QElapsedTimer clock;
    clock.start();
    app.navigate(dialog);
    qint64 sync = clock.elapsed();
    qint64 stall = longestStallDuring(kAfterOpenMs);
    std::fprintf(stderr, "editperf: open %s sync %lld ms, then stall %lld ms\n", local(dialog).constData(),
                 static_cast<long long>(sync), static_cast<long long>(stall));

    for (const QString &value : values) {
        clock.restart();
        const bool accepted = app.setTuneFieldValue(field, value.toDouble());
        sync = clock.elapsed();
        stall = longestStallDuring(kAfterEditMs);
        std::fprintf(stderr, "editperf: %s = %s (%s) sync %lld ms, then stall %lld ms\n", local(field).constData(),
                     local(value).constData(), accepted ? "ok" : "rejected", static_cast<long long>(sync),
                     static_cast<long long>(stall));
    }

    const QMap<int, QByteArray> pages = app.projectManager().pageImages();
    for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
        std::fprintf(stderr, "editperf: page %d sha1 %s\n", page.key(),
                     QCryptographicHash::hash(page.value(), QCryptographicHash::Sha1).toHex().constData());
    }
    return true;
}
