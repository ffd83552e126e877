#pragma once

// The audio alert of a dashboard Image widget, end to end: authored through
// the widget properties dialog, a real PCM file ("alert #50% test.wav" in
// the project folder) decoded and played into the system's audio output,
// the one-shot and repeating rules at the threshold on "triggerSyncState",
// silence on hiding, design mode, page and view changes, project close and
// widget removal, the properties after saving and reopening, the error
// state of a missing file and recovery once the path is good again.
// Evidence "image-audio-properties.png" into VL_WIDGET_EVIDENCE_DIR when
// set. Ends with "widget audio: ... passed" or one "widget audio: <reason>".
// Needs an audio output device: without one it fails at the player.

#include "selftest/SmokeScenario.h"

bool widgetAudioSmoke(SmokeContext &context);
