/*
 * Walks a mapping's constants and values, fetches the FieldInfo of the fields they name through
 * the lookup, and appends an Issue where kind, row count, bin count or option text does not fit.
 * checkMapping drives a Checker, which routes constants to checkConstant and mapped values to
 * checkEntry; the latter picks its tests by the generic key's kind. Field names are resolved in
 * field(), which reports a missing one, so callers just return on an empty result. optionValue
 * stands apart: it turns an option text into a number while values are being resolved.
 */
#include "mappings/MappingCheck.h"

#include "catalog/Issue.h"
#include "mappings/GenericKeys.h"

#include <algorithm>

namespace vl::primecal {

namespace {

// These repeat the numbers documented at FieldInfo::kind, so the two have to change together.
constexpr std::int32_t Scalar = 0;
constexpr std::int32_t Bits = 1;
constexpr std::int32_t Array = 2;

// Holds references to the caller's lookup and issue list, so it must not outlive either.
class Checker
{
public:
    Checker(FieldInfoLookup const &lookup, std::vector<Issue> &issues) : m_lookup(lookup), m_issues(issues) {}

    void report(std::string const &where, std::string const &what) { m_issues.push_back({where, what}); }

    std::optional<FieldInfo> field(std::string const &where, std::string const &name)
    {
        auto info = m_lookup(name);
        if (!info)
            report(where, "INI has no field " + inQuotes(name));
        return info;
    }

    void checkOption(std::string const &where, FieldInfo const &field, std::string const &name,
                     std::string const &text)
    {
        if (std::find(field.options.begin(), field.options.end(), text) == field.options.end())
            report(where, inQuotes(text) + " is not an option of " + inQuotes(name));
    }

    // An axis must be a one-row array with as many columns as the field has positions along it: 16
    // bins for a field needing 8 is reported. With needed below 1 the length is not compared.
    void checkAxis(std::string const &where, std::string const &axis, std::int32_t needed)
    {
        auto const info = field(where, axis);
        if (!info)
            return;
        if (info->kind != Array || info->rows != 1)
            report(where, inQuotes(axis) + " is not a 1-D array");
        else if (needed >= 1 && info->columns != needed)
            report(where, inQuotes(axis) + " has " + std::to_string(info->columns) + " bins, the field needs "
                              + std::to_string(needed));
    }

    void checkConstant(std::string const &where, MapConstant const &constant)
    {
        auto const info = field(where, constant.field);
        if (!info)
            return;
        if (auto const *text = std::get_if<std::string>(&constant.value)) {
            if (info->kind != Bits)
                report(where, inQuotes(constant.field) + " is not an option field");
            else
                checkOption(where, *info, constant.field, *text);
        } else if (info->kind != Scalar) {
            report(where, inQuotes(constant.field) + " is not a scalar");
        }
    }

    // The curve's axis must match the side it runs along: in a field of 16 columns and 8 rows,
    // along "x" needs 16 bins and "y" needs 8.
    void checkCurve(std::string const &where, MapEntry const &entry, FieldInfo const &info)
    {
        if (info.rows == 1) {
            if (!entry.along.empty())
                report(where + ".along", inQuotes(entry.field) + " is 1-D, along does not apply");
            checkAxis(where + ".x", entry.x, info.columns);
        } else if (entry.along.empty()) {
            // Without a direction the expected bin count is unknown, so the axis is not checked
            // here.
            report(where + ".along", inQuotes(entry.field) + " is 2-D, say which axis the curve runs along");
        } else {
            checkAxis(where + ".x", entry.x, entry.along == "x" ? info.columns : info.rows);
        }
    }

    void checkEntry(std::string const &where, GenericKey::Kind kind, MapEntry const &entry)
    {
        auto const info = field(where, entry.field);
        if (!info)
            return;
        std::string const &name = entry.field;
        switch (kind) {
        case GenericKey::Kind::Number:
            if (info->kind != Scalar)
                report(where, inQuotes(name) + " is not a scalar");
            break;
        case GenericKey::Kind::Label:
            if (info->kind != Bits) {
                report(where, inQuotes(name) + " is not an option field");
                // Stops before the labels; otherwise one wrong kind could add a further issue per
                // label.
                break;
            }
            for (auto const &[word, text] : entry.labels)
                checkOption(where + ".labels." + word, *info, name, text);
            break;
        case GenericKey::Kind::Curve:
            if (info->kind != Array)
                report(where, inQuotes(name) + " is not an array");
            else
                checkCurve(where, entry, *info);
            break;
        case GenericKey::Kind::Table:
            // One row is not enough for a table: x is matched to the columns and y to the rows.
            if (info->kind != Array || info->rows <= 1) {
                report(where, inQuotes(name) + " is not a 2-D array");
                break;
            }
            checkAxis(where + ".x", entry.x, info->columns);
            checkAxis(where + ".y", entry.y, info->rows);
            break;
        }
    }

private:
    FieldInfoLookup const &m_lookup;
    std::vector<Issue> &m_issues;
};

} // namespace

void checkMapping(Mapping const &mapping, FieldInfoLookup const &lookup, std::vector<Issue> &issues)
{
    Checker checker(lookup, issues);
    std::string const base = "mappings/" + mapping.id + ".json";
    for (std::size_t i = 0; i < mapping.constants.size(); ++i)
        checker.checkConstant(base + ": constants[" + std::to_string(i) + "]", mapping.constants[i]);
    for (auto const &[key, entry] : mapping.values) {
        GenericKey const *generic = findGenericKey(key);
        // A null entry is a deliberate "no field" and has nothing to check; the kind that selects
        // the checks comes from the generic key.
        if (entry && generic)
            checker.checkEntry(base + ": values." + key, generic->kind, *entry);
    }
}

std::optional<double> optionValue(FieldInfo const &field, std::string const &text)
{
    // The match is exact, including case, and the first of equal texts wins. With options A, B, C
    // and optionValues 0, 4, B gives 4 and C, having no value, gives its position 2.
    auto const found = std::find(field.options.begin(), field.options.end(), text);
    if (found == field.options.end())
        return std::nullopt;
    std::size_t const i = std::size_t(found - field.options.begin());
    return i < field.optionValues.size() ? double(field.optionValues[i]) : double(i);
}

} // namespace vl::primecal
