#include "tune/StoredNumber.h"

#include "tune/StorageType.h"
#include "tune/StoredBytes.h"

#include <cmath>
#include <limits>

namespace vl::tune {
namespace {

StoredNumber heldAt(double kept, double asked)
{
    return StoredNumber{kept, StorageHold{kept, asked > kept}};
}

// The storage held the number when it keeps another step than the nearest.
StoredNumber storedBitsNumber(const ini::IniField &field, double value)
{
    const double kept = storedBits(field, value);
    if (roundHalfEven(value) != kept)
        return heldAt(kept, value);
    return StoredNumber{kept, std::nullopt};
}

// A PC variable has no bytes in the ECU: its type gives the step of its
// numbers (a whole raw number for an integer type), never a range.
StoredNumber pcVariableNumber(StorageType type, double raw, double scale, double translate)
{
    const double kept = rawReading(pcVariableRaw(type, raw), scale, translate);
    if (!std::isfinite(kept))
        return {};
    return StoredNumber{kept, std::nullopt};
}

} // namespace

StoredNumber storedNumber(const ini::IniField &field, double value, double scale, double translate)
{
    if (!std::isfinite(value))
        return {};
    if (field.Type == ini::IniFieldKind::Bits)
        return storedBitsNumber(field, value);
    if (scale == 0)
        return StoredNumber{value, std::nullopt};
    const StorageType type = storageTypeOf(field.DataType);
    const double raw = value / scale - translate;
    if (field.IsPcVariable)
        return pcVariableNumber(type, raw, scale, translate);
    const double stored = storedRaw(type, raw);
    const double kept = rawReading(stored, scale, translate);
    if (type == StorageType::F32 && std::isinf(stored)) {
        // Beyond the float range: the largest single of the number's sign
        // is the most the storage could have held.
        const double largest = std::copysign(double(std::numeric_limits<float>::max()), raw);
        return StoredNumber{0, StorageHold{rawReading(largest, scale, translate), value > 0}};
    }
    if (!std::isfinite(kept))
        return {};
    if (type != StorageType::F32 && type != StorageType::Other && roundHalfEven(raw) != stored)
        return heldAt(kept, value);
    return StoredNumber{kept, std::nullopt};
}

namespace {

// The raw number the storage keeps for a value, with the scale and
// translate it is read under (a bits field: its own number).
struct StoredRaw {
    double raw = 0;
    double scale = 1;
    double translate = 0;
    bool f32 = false;
};

std::optional<StoredRaw> storedRawOf(const ini::IniField &field, double value, double scale, double translate)
{
    if (field.Type == ini::IniFieldKind::Bits)
        return StoredRaw{double(storedBits(field, value)), 1, 0, false};
    const StorageType type = storageTypeOf(field.DataType);
    if (scale == 0 || type == StorageType::Other)
        return std::nullopt;
    const double raw = value / scale - translate;
    return StoredRaw{field.IsPcVariable ? pcVariableRaw(type, raw) : storedRaw(type, raw), scale, translate,
                     type == StorageType::F32};
}

// Whether the storage holds this raw number as it is.
bool storageHolds(const ini::IniField &field, double raw)
{
    if (field.Type == ini::IniFieldKind::Bits)
        return double(storedBits(field, raw)) == raw;
    const StorageType type = storageTypeOf(field.DataType);
    return (field.IsPcVariable ? pcVariableRaw(type, raw) : storedRaw(type, raw)) == raw;
}

} // namespace

StoredNumber storedWithin(const ini::IniField &field, double value, double scale, double translate,
                          NumberLimits limits)
{
    StoredNumber nearest = storedNumber(field, value, scale, translate);
    // Limits that cross (a maximum that moved below the minimum) leave no
    // number between them to look for: the clamp's number stays as it is.
    if (!std::isfinite(value) || nearest.held || limits.low > limits.high)
        return nearest;
    const std::optional<StoredRaw> stored = storedRawOf(field, value, scale, translate);
    if (!stored)
        return nearest;
    // A reading that lies past a bound by what the arithmetic of scale and
    // translate leaves (3 × 0.1 against 0.3) reads the bound: an integer
    // step is far wider, a single's nearest never that near.
    const auto past = [&](double reading, double bound) {
        const double slack = stored->f32 ? std::abs(bound) * 1e-12 : std::abs(stored->scale) * 1e-9;
        return std::abs(reading - bound) > slack;
    };
    const bool aboveHigh = nearest.value > limits.high && past(nearest.value, limits.high);
    const bool belowLow = nearest.value < limits.low && past(nearest.value, limits.low);
    if (!aboveHigh && !belowLow)
        return nearest;
    // The next step toward the limits: a raw number one lower reads lower
    // under a positive scale, higher under a negative one.
    const bool rawUp = belowLow == (stored->scale > 0);
    double raw = 0;
    if (stored->f32)
        raw = double(std::nextafter(float(stored->raw), rawUp ? std::numeric_limits<float>::infinity()
                                                                : -std::numeric_limits<float>::infinity()));
    else
        raw = stored->raw + (rawUp ? 1 : -1);
    const double reading = rawReading(raw, stored->scale, stored->translate);
    const bool inside = std::isfinite(reading) && !(reading > limits.high && past(reading, limits.high))
                        && !(reading < limits.low && past(reading, limits.low));
    if (storageHolds(field, raw) && inside)
        return StoredNumber{reading, std::nullopt};
    nearest.outsideLimits = true;
    return nearest;
}

} // namespace vl::tune
