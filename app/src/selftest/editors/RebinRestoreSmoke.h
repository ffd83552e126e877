#pragma once

// Table rebinning end to end and the restoring of the last tuning view: one
// 4 x 4 table rebinned through the editor in all eight display orientations
// on ascending and descending axes (interpolation, edge clamping, bad
// breakpoints refused, axes only, undo and redo), then through the rebin
// dialog by pointer and keys, then saved and reopened with a table, a curve
// and a dialog view restored, the pop-outs preference honoured and a stale
// saved view ignored. Evidence "rebin-preview.png" into
// VL_WIDGET_EVIDENCE_DIR when set. Ends with "rebin/restore: ... PASS" or
// one "dialog types: <reason>" line.

#include "selftest/SmokeScenario.h"

bool rebinRestoreSmoke(SmokeContext &context);
