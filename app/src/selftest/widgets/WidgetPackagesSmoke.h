#pragma once

// Dashboard artwork and sound picked by a user become project assets and
// travel with dashboard packages: a page "Portable page" authored through
// the properties form and the controller (two same-named pictures of
// different content, a sound, a project-relative name with a blank, "#" and
// a non-ASCII letter), legacy absolute paths made portable in both stored
// layouts, exports of all pages, one page and a layout JSON file through the
// transfer dialog, imports into a second project "Destination" in every
// combination of tuning or Dash layout, all pages or one, append or replace,
// page-tab transfers, a package written by another ZIP writer, a move of
// the project folder after which every picture loads and the sound decodes,
// and a package with an escaping entry refused as a whole. Evidence
// "moved-widgets.png", "dashboard-import.png" and "qt-export.vldash" into
// VL_WIDGET_EVIDENCE_DIR when set. Ends with "widget packages: ... passed"
// or one "widget packages: <reason>". Needs an audio output device.

#include "selftest/SmokeScenario.h"

bool widgetPackagesSmoke(SmokeContext &context);
