#pragma once

// The primecal plug-in's wizard end to end without a user: a project on the
// simulator definition named by VL_PRIMECAL_INI (of the rusEFI shape, or of
// the FOME shape when VL_PRIMECAL_SHAPE is "fome"), worked offline; the
// compiled plug-in loaded as a development plug-in (VL_PRIMECAL_MANIFEST);
// its eight wizard pages walked by input events sent straight to the
// panel's nodes with fixed values (the custom engine, or the first engine of
// the data folder VL_PRIMECAL_DATA_DIR when that is non-empty); the review
// page's summary, change list and table preview; Apply with the written
// tune values checked; one Undo that puts every value back; the worker
// stopped. Lines "primecal: PASS <check>" / "primecal: FAIL <check>" and
// the plug-in's log on standard error; window grabs go to
// VL_PRIMECAL_EVIDENCE when it is non-empty. A failing run stops the
// workers it started.

#include "selftest/SmokeScenario.h"

#include <QString>

#include <functional>

bool primecalSmoke(SmokeContext &context);

// When VL_PRIMECAL_EVIDENCE is non-empty: creates that folder, waits 250 ms
// and saves a grab of the first visible Qt Quick window wider than 600
// pixels as <folder>/<name>.png. Nothing otherwise; a failed save is not
// reported.
void savePrimecalEvidence(const QString &name);

// The dead time the wizard's curve "8:1.6, 12:0.9, 16:0.6" gives at a
// battery voltage: linear between the points, held beyond the ends.
double expectedBatteryLag(double volts);

// The two definition shapes the scenario runs on. The FOME shape keeps the
// cylinder count from the firing order, has its injector lag as a curve of
// its own and no dwell over battery voltage.
enum class PrimecalShape { Rusefi, Fome };

// The checks of the tune after Apply, in order, on a reader of element
// values (field, index; 0 for a missing field): the label of the first value
// that is not what the wizard's inputs give, or an empty text when all are.
QString firstPrimecalMismatch(const std::function<double(const QString &, int)> &value,
                              PrimecalShape shape = PrimecalShape::Rusefi);
