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
    const double kept = (pcVariableRaw(type, raw) + translate) * scale;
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
    const double kept = (stored + translate) * scale;
    if (type == StorageType::F32 && std::isinf(stored)) {
        // Beyond the float range: the largest single of the number's sign
        // is the most the storage could have held.
        const double largest = std::copysign(double(std::numeric_limits<float>::max()), raw);
        return StoredNumber{0, StorageHold{(largest + translate) * scale, value > 0}};
    }
    if (!std::isfinite(kept))
        return {};
    if (type != StorageType::F32 && type != StorageType::Other && roundHalfEven(raw) != stored)
        return heldAt(kept, value);
    return StoredNumber{kept, std::nullopt};
}

} // namespace vl::tune
