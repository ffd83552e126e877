#pragma once

#include <string>
#include <vector>

namespace vl::primecal {

// One problem found in plug-in data: where it is, then what it is. Readers
// and checks only ever append to the list they are given.
struct Issue
{
    std::string where;
    std::string what;

    bool operator==(Issue const &) const = default;
};

// A name as issue texts quote it: "name".
inline std::string inQuotes(std::string const &text) { return "\"" + text + "\""; }

} // namespace vl::primecal
