#pragma once

// The reader of one JSON object of a data file: typed member reads with
// presence and range checks, each problem appended to the caller's list at
// "<location>.<key>", and a report of the keys nobody asked for. A value
// that is not an object gives "expected an object" once; every later read
// then yields a default and reports nothing.
//
// Texts must be UTF-8 without NUL characters (the host shows them): any
// other text is reported and read as empty.

#include "catalog/Issue.h"
#include "json/JsonValue.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vl::primecal {

class ObjectReader
{
public:
    ObjectReader(json::Value const &value, std::string location, std::vector<Issue> &issues);

    bool hasObject() const { return m_object != nullptr; }
    std::string const &location() const { return m_location; }
    std::vector<Issue> &issues() const { return m_issues; }
    bool isPresent(std::string const &key) const;

    // key empty: the location alone.
    void report(std::string const &key, std::string const &message);
    json::Value const *member(std::string const &key, bool required);

    std::string readString(std::string const &key, bool required);
    std::string readWord(std::string const &key, std::vector<std::string> const &words, bool required);
    double readNumber(std::string const &key, double low, double high);
    int readWholeNumber(std::string const &key, double low, double high, bool required);
    std::optional<double> readOptionalNumber(std::string const &key);
    std::vector<double> readNumberArray(json::Value const &value, std::string const &key);
    void checkRange(std::string const &key, double value, double low, double high);
    // checkRange of each value in turn, until the list of issues holds
    // enough of them (failedEnough).
    void checkRanges(std::string const &key, std::vector<double> const &values, double low, double high);
    // A text value checked for clean UTF-8; reported at key and empty when not.
    std::string cleanText(std::string const &key, std::string const &text);

    // Each key nobody asked for, until the list holds enough issues.
    void reportUnknownKeys();

private:
    json::Object const *m_object = nullptr;
    std::string m_location;
    std::vector<Issue> &m_issues;
    std::set<std::string> m_askedKeys;
};

// "value 20 outside 1 to 16".
std::string rangeMessage(double value, double low, double high);

} // namespace vl::primecal
