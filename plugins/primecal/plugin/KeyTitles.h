#pragma once

// The user's names of the generic keys, and the definition fields a plan
// needs read from the tune.

#include "mappings/GenericValues.h"
#include "mappings/Mapping.h"

#include <string>
#include <vector>

namespace vl::primecal {

// "VE table" for "table.ve", "Required setting" for "constant", "Coolant
// sensor temperature 2" for "clt.t2C"; any other key as it is.
std::string keyTitle(std::string const &key);

// The mapping's constant fields and the field and axis fields of every
// mapped value, sorted byte-wise, each once.
std::vector<std::string> fieldsNeeded(GenericValues const &values, Mapping const &mapping);

} // namespace vl::primecal
