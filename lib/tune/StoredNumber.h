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

#include "ini/IniField.h"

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
};

StoredNumber storedNumber(const ini::IniField &field, double value, double scale, double translate);

} // namespace vl::tune
