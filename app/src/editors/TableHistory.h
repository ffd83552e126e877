#pragma once

// The undo and redo history of one table editor. It belongs to the table the
// editor shows, not to the view: a view that is made anew (a dialog rebuilt
// by a change of a setting it shows) hands its editor's history to the
// editor of its successor, which finds the steps where they were left.

#include "editors/EditHistory.h"

#include "tableops/ValueGrid.h"

#include <optional>

struct TableHistory {
    EditHistory<vl::tableops::TableSnapshot> steps;
    // The table as its editor last read or wrote it. An editor that takes
    // the history over and finds the table otherwise sees a change its
    // editor did not write, and keeps its own: an undo never reverts
    // another writer.
    std::optional<vl::tableops::TableSnapshot> known;
};
