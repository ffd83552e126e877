#pragma once

// The data files the plug-in carries inside itself: an empty parts.json and
// the rusEFI, FOME and Dralvex mappings (the JSON texts of
// plugins/primecal/data, embedded at build time). Files of the user's data
// directory replace them by name and add to them.

#include "catalog/DataFiles.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vl::primecal {

// Built once, kept for the life of the library.
FileMap const &builtinFiles();

namespace detail {
std::vector<std::pair<char const *, std::string_view>> const &embeddedFiles();
}

} // namespace vl::primecal
