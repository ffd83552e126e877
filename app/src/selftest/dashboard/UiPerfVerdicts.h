#pragma once

// The figures of one measured phase of the UI performance probe and the
// rules that turn figures into failures. Pure functions, so that each
// boundary can be tested without a window.

#include <QString>
#include <QStringList>

struct UiPhaseSample {
    int ticks = 0;          // live-data notifications seen
    int frames = 0;         // frames presented by the main window
    int hitches = 0;        // stall-timer gaps over kHitchMs
    qint64 maxStallMs = 0;  // longest stall-timer gap
    qint64 maxFrameMs = 0;  // longest interval between two frames
    double tickCostMs = 0;  // one notification on the GUI thread, measured after the phase
    double syncTotalMs = 0; // scene-graph synchronisation, summed
    double renderTotalMs = 0;
    double maxRenderMs = 0;
    int rendered = 0; // renders timed
};

namespace uiperf {

inline constexpr int kDefaultPhaseMs = 2000;
inline constexpr int kIdlePhaseMs = 1500;
inline constexpr qint64 kHitchMs = 33;
inline constexpr qint64 kMaxStallMs = 100;
inline constexpr int kMinTicksPerSecond = 20;
inline constexpr double kTickCostLimitMs = 6.0;
inline constexpr int kMaxFullRedraws = 60;

// The phase length from VL_UI_PERF_MS: the default when unset, not a
// number, zero or negative.
int phaseLength(bool set, const QString &text);

// A gap between two stall-timer ticks that counts as a hitch.
bool isHitch(qint64 gapMs);

// The reasons a measured phase fails, in the probe's order: too few
// notifications per second (integer arithmetic), a stall over the limit, a
// notification dearer than the limit (or not a number).
QStringList phaseFailures(const UiPhaseSample &sample, int lengthMs, double tickCostLimitMs = kTickCostLimitMs);

// A screen without live data that presents 10 frames a second or more.
bool rendersContinuously(int frames, int lengthMs = kIdlePhaseMs);

// The live graphs redrew their whole plots too often during one phase.
bool tooManyFullRedraws(int redraws);

// The two lines of a phase: the render line (empty when nothing was
// rendered) and the tick line.
QString renderLine(const QString &label, const UiPhaseSample &sample);
QString tickLine(const QString &label, const UiPhaseSample &sample, int lengthMs);

} // namespace uiperf
