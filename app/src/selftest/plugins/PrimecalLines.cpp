/*
 * Builds the primecal scenarios' helper set and the reporting and waiting that go with it:
 * verdicts pass through the one line printer, and the stopping of workers uses the same bounded
 * wait as the scenarios' own conditions.
 */
#include "selftest/plugins/PrimecalLines.h"

#include "plugins/PluginManager.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kPollMs = 20;
constexpr qint64 kDrainWaitMs = 14999;

} // namespace

HelperSet primecalHelpers()
{
    HelperSet set = standardHelpers("primecal");
    set.waitSliceMs = kPollMs;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    return set;
}

void printPrimecalLine(const QString &text)
{
    std::fprintf(stderr, "primecal: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool primecalVerdict(bool passed, const char *check)
{
    printPrimecalLine(
        QStringLiteral("%1 %2").arg(passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"), QLatin1String(check)));
    return passed;
}

bool waitPrimecal(const UiDriver &driver, const std::function<bool()> &condition, qint64 boundMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first slice and again after the loop, so one that holds
    // is evaluated twice and must give the same answer both times.
    while (!condition() && timer.elapsed() <= boundMs)
        driver.waitMs(kPollMs);
    return condition();
}

void stopWorkersUnlessPassed(bool passed, vl::plugins::PluginManager &manager, const UiDriver &driver)
{
    if (passed || manager.isIdle())
        return;
    manager.stopAll();
    waitPrimecal(driver, [&manager] { return manager.isIdle(); }, kDrainWaitMs);
}
