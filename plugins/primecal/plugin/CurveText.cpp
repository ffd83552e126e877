/*
 * Turns typed x:y text into a curve and then into JSON, and rewords catalogue field keys for the
 * user. Parsing cuts the text at commas, trims each piece and splits it at its first colon, and
 * stops with a message at the first bad piece. The two wording functions are separate from that
 * path: one translates the field path of an issue, the other the keys inside its message, each
 * with its own table.
 */
#include "plugin/CurveText.h"

#include "catalog/NumberText.h"

#include <map>
#include <string_view>
#include <utility>

namespace vl::primecal {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Removes spaces and tabs only; a line break stays in the piece. The result points into the
// caller's text.
std::string_view trimmed(std::string_view piece)
{
    while (!piece.empty() && isBlank(piece.front()))
        piece.remove_prefix(1);
    while (!piece.empty() && isBlank(piece.back()))
        piece.remove_suffix(1);
    return piece;
}

json::Value numbers(std::vector<double> const &values)
{
    std::vector<json::Value> elements;
    for (double const value : values)
        elements.emplace_back(value);
    return json::Value(std::move(elements));
}

} // namespace

// Both vectors grow together, so x and y have equal length. "8:1.6, 12:0.9" gives x = {8, 12} and
// y = {1.6, 0.9}. The text "8:1,6" is cut into "8:1" and "6", and the second is refused for lack
// of a colon.
std::optional<Curve> parseCurveText(std::string const &text, std::string const &name, std::string &error)
{
    Curve curve;
    std::string_view rest = text;
    while (true) {
        std::size_t const comma = rest.find(',');
        // Without a further comma the count is npos, and substr takes the whole remainder.
        std::string_view const piece = trimmed(rest.substr(0, comma));
        // Blank pieces are skipped, so a trailing or doubled comma is accepted.
        if (!piece.empty()) {
            std::size_t const colon = piece.find(':');
            if (colon == std::string_view::npos) {
                error = name + ": \"" + std::string(piece) + "\" needs the form x:y";
                return std::nullopt;
            }
            auto const x = parseNumberText(piece.substr(0, colon));
            auto const y = parseNumberText(piece.substr(colon + 1));
            if (!x || !y) {
                error = name + ": \"" + std::string(piece) + "\" is not a pair of numbers";
                return std::nullopt;
            }
            curve.x.push_back(*x);
            curve.y.push_back(*y);
        }
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Reached with no points when the text is empty or holds only blanks and commas.
    if (curve.x.empty()) {
        error = name + ": enter the points as x:y pairs separated by commas";
        return std::nullopt;
    }
    return curve;
}

json::Value curveJson(Curve const &curve)
{
    json::Object object;
    object["x"] = numbers(curve.x);
    object["y"] = numbers(curve.y);
    return json::Value(std::move(object));
}

std::string fieldLabel(Issue const &issue)
{
    static std::map<std::string, std::string> const labels{
        {"displacementCc", "capacity"},    {"cylinders", "cylinders"},
        {"compressionRatio", "compression ratio"}, {"firingOrder", "firing order"},
        {"boreMm", "bore"},                {"lowV", "low voltage"},
        {"lowKpa", "low pressure"},        {"highV", "high voltage"},
        {"highKpa", "high pressure"},      {"flowCcMin", "flow"},
        {"ratedPressureKpa", "rated pressure"}, {"deadTime", "dead time"},
        {"dwell", "dwell"},                {"totalTeeth", "total teeth"},
        {"missingTeeth", "missing teeth"}, {"offsetDeg", "offset"},
        {"points", "resistance points"},   {"type", "type"},
    };
    // Drops everything up to the first dot, then cuts at the next bracket or dot:
    // "coils[2].dwell[0]" becomes "dwell[0]" and then "dwell". A path without a dot is used from
    // its start, and an unknown key is returned as it is.
    std::string key = issue.where;
    std::size_t const dot = key.find('.');
    if (dot != std::string::npos)
        key = key.substr(dot + 1);
    key = key.substr(0, key.find_first_of("[."));
    auto const found = labels.find(key);
    return found == labels.end() ? key : found->second;
}

std::string plainWords(std::string message)
{
    static std::pair<std::string_view, std::string_view> const words[]{
        {"lowKpa", "low pressure"},         {"highKpa", "high pressure"}, {"lowV", "low voltage"},
        {"highV", "high voltage"},          {"totalTeeth", "total teeth"}, {"missingTeeth", "missing teeth"},
        {"ratedPressureKpa", "rated pressure"},
    };
    // Matches are plain substrings and case counts, so a new key that contains another one has to
    // come before it.
    for (auto const &[key, plain] : words) {
        std::size_t at = 0;
        while ((at = message.find(key, at)) != std::string::npos) {
            message.replace(at, key.size(), plain);
            // Continues behind the inserted words, so they are not searched again for the same
            // key.
            at += plain.size();
        }
    }
    return message;
}

} // namespace vl::primecal
