#pragma once

// The number a write stores for a field, and whether its storage held it.
//
// A bits field keeps the nearest integer its bits can hold (0 … 2^width − 1);
// any other field's number becomes its raw number ((value / scale) −
// translate), which an integer type rounds to the nearest integer (ties to
// even) and holds to its range, and F32 takes as the nearest single (one
// beyond the float range stores 0); it is then read back ((raw + translate)
// × scale). With a scale of 0 the number is stored as it is. A PC variable,
// which has no bytes in the ECU, keeps the step of its type but no range: a
// U08 load maximum holds 511.
//
// The storage held a number when its nearest step (ties to even) lies
// outside what the storage holds: rounding to a step it holds is no hold,
// but a number half-way past its last step (511 where the steps of 2 end at
// 510) is held.
//
// A write held to the field's limits first stores the step nearest to what
// they let through, unless that step reads past one of them (a maximum of
// 255 over steps of 4: 255 rounds to 256): then the nearest step inside
// them (252). Where none lies inside (limits closer than one step), the
// nearest is kept and said to lie outside.

#include "ini/IniField.h"

#include <limits>
#include <optional>

namespace vl::tune {

// The bound of the storage that held a number: the number nearest to it
// that the storage holds.
struct StorageHold {
    double bound = 0;
    bool above = false; // the number asked for lay above what the storage holds
};

struct StoredNumber {
    double value = 0; // the number as stored and read back; 0 for a number that is not finite
    std::optional<StorageHold> held;
    // Held to limits (storedWithin): no step of the storage lies within
    // them, so the nearest, past one of them, was kept.
    bool outsideLimits = false;
};

StoredNumber storedNumber(const ini::IniField &field, double value, double scale, double translate);

// The limits a write is held to: a side without one is an infinity.
struct NumberLimits {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
};

// The number stored for a value the limits let through already: the
// nearest step, or where it reads past a limit the nearest step inside.
// A number the storage's range held, or one held to limits that cross, is
// left as storedNumber gives it.
StoredNumber storedWithin(const ini::IniField &field, double value, double scale, double translate,
                          NumberLimits limits);

} // namespace vl::tune
