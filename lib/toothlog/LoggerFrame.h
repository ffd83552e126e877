#pragma once

// One decoded logger frame. A tooth or trigger frame carries rows and
// intervals, a composite frame rows and entries, a csv frame rows only.

#include "toothlog/CompositeEntry.h"
#include "toothlog/RowTable.h"

#include <QList>

namespace vl::toothlog {

struct LoggerFrame {
    RowTable rows;
    QList<CompositeEntry> entries;
    QList<double> intervals; // microseconds
};

} // namespace vl::toothlog
