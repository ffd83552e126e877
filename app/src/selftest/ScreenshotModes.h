#pragma once

// The three screenshot modes of the self-test, for layout review: dialog
// pop-outs (VL_DIALOG_SHOTS, a comma-separated list of menu targets), the
// widget properties dialog of a new widget of every kind
// (VL_WIDGET_PROPS_SHOTS) and main views (VL_VIEW_SHOTS, a comma-separated
// list of view kinds, in a window of VL_VIEW_SHOTS_SIZE or 1360x900, then
// the menu targets of VL_VIEW_SHOTS_NAVIGATE as the main window opens them).
// Images go into VL_LAYOUT_EVIDENCE_DIR, in the theme VL_SHOTS_THEME names
// and at the interface size VL_SHOTS_SCALE gives when they are set. They check nothing about the content; they fail ("dialog
// layouts: ...") when they cannot set up, find their window or dialog,
// connect when asked to, or write an image.
//
// A project named by VL_DIALOG_SHOTS_PROJECT is copied into a temporary
// folder and only the copy is opened and closed again, so a review never
// changes the original. A target that could name a file outside the
// evidence folder ("/", "\" or "..") is refused with a line and skipped.

#include "selftest/SmokeScenario.h"

#include <QSize>

#include <optional>

// "WIDTHxHEIGHT" with a lower-case x and two decimal integers above 0;
// anything else gives no size.
std::optional<QSize> parseShotSize(const QString &text);

// A target or view kind usable as the stem of an evidence file name.
bool isPlainShotName(const QString &name);

bool dialogShots(SmokeContext &context);
bool widgetPropertyShots(SmokeContext &context);
bool viewShots(SmokeContext &context);
