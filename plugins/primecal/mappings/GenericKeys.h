#pragma once

// The generic keys: the firmware-neutral names of the values a base
// calibration sets ("engine.cylinders", "table.ve", ...), in one fixed
// order that mapping writers and the resolution follow.

#include <cstdint>
#include <string>
#include <vector>

namespace vl::primecal {

struct GenericKey
{
    // The positions of number, text, Curve and Table in a generic value.
    enum class Kind : std::int32_t { Number = 0, Label = 1, Curve = 2, Table = 3 };

    std::string key;
    Kind kind;
    // Descriptive only: a unit, a value form, the words of a label, or the
    // axes of a curve or table.
    std::string units;
};

// The 41 keys in their fixed order; built once, shared read-only.
std::vector<GenericKey> const &genericKeys();

GenericKey const *findGenericKey(std::string const &key);

} // namespace vl::primecal
