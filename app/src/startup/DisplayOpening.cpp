/*
 * Keeps one process-wide flag set while a DisplayOpening lives, and builds and prints the sentence
 * that ends a start without a display.
 */
#include "startup/DisplayOpening.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// A flag, not a count: of two overlapping objects, the first destroyed clears it.
std::atomic<bool> opening{false};

} // namespace

DisplayOpening::DisplayOpening()
{
    opening = true;
}

DisplayOpening::~DisplayOpening()
{
    opening = false;
}

bool DisplayOpening::inProgress()
{
    return opening;
}

QString noDisplaySentence()
{
    // An empty value counts as unset: DISPLAY=:0 gives DISPLAY ":0", DISPLAY= gives DISPLAY unset.
    const auto shown = [](const char *name) {
        const QString value = qEnvironmentVariable(name);
        return QStringLiteral("%1 %2").arg(QLatin1String(name), value.isEmpty() ? QStringLiteral("unset")
                                                                                 : QStringLiteral("\"%1\"").arg(value));
    };
    return QStringLiteral("velmora: no window can be shown: no display could be opened (%1, %2). Start it within a "
                          "desktop session; --help, --version and the self-test (--smoke <ini path>) need no "
                          "display.\n")
        .arg(shown("DISPLAY"), shown("WAYLAND_DISPLAY"));
}

void exitForNoDisplay()
{
    std::fputs(noDisplaySentence().toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Runs no static destructors or exit handlers and may not flush streams, hence the flush
    // before.
    std::_Exit(1);
}
