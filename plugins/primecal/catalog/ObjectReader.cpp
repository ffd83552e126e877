/*
 * Reads typed members from one JSON object and turns each misfit into an issue, so callers can
 * read on without testing every result. The typed reads go through member, which records the key
 * as asked for and reports a required one that is absent. They hand back a default on a wrong
 * type, but a number out of range is reported and still returned. reportUnknownKeys compares the
 * object's keys with the recorded ones, so it belongs after the last read.
 */
#include "catalog/ObjectReader.h"

#include "catalog/FileIssues.h"
#include "catalog/NumberText.h"
#include "catalog/Utf8Text.h"

#include <cmath>
#include <limits>

namespace vl::primecal {

namespace {

std::string joined(std::vector<std::string> const &words, char const *separator)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += separator;
        text += words[i];
    }
    return text;
}

bool isOneOf(std::string const &text, std::vector<std::string> const &words)
{
    for (auto const &word : words) {
        if (word == text)
            return true;
    }
    return false;
}

// Whole numbers beyond 32 bits are clamped; the range check reports them.
int clampedInt(double value)
{
    // Converting a double outside the range of int is undefined behaviour, so both ends are tested
    // first; 3e9 becomes 2147483647.
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}

} // namespace

std::string rangeMessage(double value, double low, double high)
{
    return "value " + numberText(value) + " outside " + numberText(low) + " to " + numberText(high);
}

// Keeps a pointer into value and a reference to issues, so both must outlive the reader. m_object
// stays null for a value that is not an object, which is what silences the later reads.
ObjectReader::ObjectReader(json::Value const &value, std::string location, std::vector<Issue> &issues)
    : m_location(std::move(location)), m_issues(issues)
{
    if (value.type() == json::Type::Object)
        m_object = &value.asObject();
    else
        report({}, "expected an object");
}

// Only looks: the key is not recorded as asked for, so a key that is merely tested here still
// counts as unknown.
bool ObjectReader::isPresent(std::string const &key) const
{
    return m_object && m_object->find(key);
}

void ObjectReader::report(std::string const &key, std::string const &message)
{
    m_issues.push_back({key.empty() ? m_location : m_location + "." + key, message});
}

json::Value const *ObjectReader::member(std::string const &key, bool required)
{
    // Recorded before the lookup and whatever its outcome, so an optional key needs to be asked
    // for just once to be known.
    m_askedKeys.insert(key);
    if (!m_object)
        return nullptr;
    json::Value const *value = m_object->find(key);
    if (!value && required)
        report(key, "missing");
    return value;
}

std::string ObjectReader::cleanText(std::string const &key, std::string const &text)
{
    if (isCleanUtf8(text))
        return text;
    report(key, "expected UTF-8 text without NUL characters");
    return {};
}

std::string ObjectReader::readString(std::string const &key, bool required)
{
    json::Value const *value = member(key, required);
    if (!value)
        return {};
    if (value->type() != json::Type::String) {
        report(key, "expected a string");
        return {};
    }
    return cleanText(key, value->asString());
}

std::string ObjectReader::readWord(std::string const &key, std::vector<std::string> const &words, bool required)
{
    std::string text = readString(key, required);
    // An optional word that is absent, empty or of the wrong type ends here, the last already
    // reported by readString.
    if (text.empty() && !required)
        return text;
    // isPresent keeps a missing required key to its one "missing" issue. A word outside the list
    // is reported and still returned.
    if (isPresent(key) && !isOneOf(text, words))
        report(key, "must be one of " + joined(words, ", "));
    return text;
}

double ObjectReader::readNumber(std::string const &key, double low, double high)
{
    json::Value const *value = member(key, true);
    if (!value)
        return 0;
    if (value->type() != json::Type::Number) {
        report(key, "expected a number");
        return 0;
    }
    checkRange(key, value->asNumber(), low, high);
    return value->asNumber();
}

int ObjectReader::readWholeNumber(std::string const &key, double low, double high, bool required)
{
    json::Value const *value = member(key, required);
    if (!value)
        return 0;
    // The floor test accepts 3.0 and refuses 2.5.
    if (value->type() != json::Type::Number || std::floor(value->asNumber()) != value->asNumber()) {
        report(key, "expected a whole number");
        return 0;
    }
    // Checks the double before it is clamped, so the message shows the number as the file has it.
    checkRange(key, value->asNumber(), low, high);
    return clampedInt(value->asNumber());
}

// Does no range check, unlike readNumber; a caller with limits has to call checkRange itself.
std::optional<double> ObjectReader::readOptionalNumber(std::string const &key)
{
    json::Value const *value = member(key, false);
    if (!value)
        return std::nullopt;
    if (value->type() != json::Type::Number) {
        report(key, "expected a number");
        return std::nullopt;
    }
    return value->asNumber();
}

// Yields either the whole array or nothing, with one issue however many elements are wrong. The
// key only names the place of that issue; the value comes from the caller and is not looked up.
std::vector<double> ObjectReader::readNumberArray(json::Value const &value, std::string const &key)
{
    std::vector<double> numbers;
    if (value.type() == json::Type::Array) {
        for (auto const &element : value.asArray()) {
            if (element.type() != json::Type::Number) {
                // Clearing makes the size comparison below fail: [1, "a", 3] leaves 0 numbers
                // against 3 elements and falls through to the report. An empty array has 0 on both
                // sides and is returned without an issue.
                numbers.clear();
                break;
            }
            numbers.push_back(element.asNumber());
        }
        if (numbers.size() == value.asArray().size())
            return numbers;
    }
    report(key, "expected an array of numbers");
    return {};
}

void ObjectReader::checkRange(std::string const &key, double value, double low, double high)
{
    // Both limits are allowed values. The negated form also catches NaN, for which every
    // comparison is false.
    if (!(low <= value && value <= high))
        report(key, rangeMessage(value, low, high));
}

void ObjectReader::checkRanges(std::string const &key, std::vector<double> const &values, double low, double high)
{
    for (double const value : values) {
        // The count covers everything in the list, not just this array, so issues from earlier
        // members use up the same allowance.
        if (failedEnough(m_issues))
            return;
        checkRange(key, value, low, high);
    }
}

void ObjectReader::reportUnknownKeys()
{
    if (!m_object)
        return;
    for (auto const &[key, value] : m_object->members) {
        if (failedEnough(m_issues))
            return;
        if (!m_askedKeys.contains(key))
            report(key, "unknown key");
    }
}

} // namespace vl::primecal
