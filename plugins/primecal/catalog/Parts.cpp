/*
 * Holds the fixed key lists of the catalogue and the test for identifiers.
 */
#include "catalog/Parts.h"

namespace vl::primecal {

namespace {

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

} // namespace

std::vector<std::string> const &tableKinds()
{
    static std::vector<std::string> const kinds{"ve", "ignition", "lambda"};
    return kinds;
}

std::vector<std::string> const &curveKinds()
{
    static std::vector<std::string> const kinds{"idleRpm"};
    return kinds;
}

std::vector<std::string> const &partCategories()
{
    // partsFromJson reports a top-level key that is not listed here as unknown, so a new category
    // needs an entry here as well as a readCategory call there.
    static std::vector<std::string> const categories{"engines", "throttles", "mapSensors", "injectors",
                                                     "coils",   "triggers",  "tempSensors"};
    return categories;
}

bool isValidId(std::string const &text)
{
    // The empty test must come first, since front() needs a character.
    if (text.empty() || text.size() > 64 || !isLowerOrDigit(text.front()))
        return false;
    for (char const c : text) {
        if (!isLowerOrDigit(c) && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace vl::primecal
