/*
 * Holds a log by shared pointer together with its graph slots, axis options, view window and
 * cursors.
 */
#pragma once

// The state of one log while another tab is current.

#include "datalog/DatalogData.h"

#include <QVariantMap>

#include <array>
#include <memory>

inline constexpr int kDatalogGraphSlots = 16;

struct DatalogTab {
    std::shared_ptr<DatalogData> log;
    // Each -1 is written out, because entries left off would start at 0.
    std::array<int, kDatalogGraphSlots> graphSlots{-1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<QVariantMap, kDatalogGraphSlots> axisOptions;
    double viewStart = 0;
    double viewEnd = 1;
    double cursorA = 0;
    double cursorB = 0;
    bool followLive = false;
};
