#pragma once

// The tune difference scenario (VL_TUNE_DIFF_ONLY): on the simulated ECU,
// the sync decision after an offline table edit, the restore-point and MSQ
// import previews, the restore of one table from a restore point and the
// Compare Tunes window, each checked on the VE table's changed cells.

#include "selftest/SmokeScenario.h"

#include <QString>

namespace vl::project {
class TuneCompareModel;
}

bool tuneDiffSmoke(SmokeContext &context);

// Whether the comparison is ready and shows "veTable" with that many
// changed cells and that change of its first cell (b − a, within 1e-6);
// on success target names the menu item whose grids hold it.
bool checkVeTableComparison(QString &target, const vl::project::TuneCompareModel *model, int changedCells,
                            double firstCellChange);
