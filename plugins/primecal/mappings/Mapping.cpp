/*
 * Reads mapping files into Mapping structures, writes them back as JSON, and finds the mapping for
 * a firmware signature. loadMappings parses each file and passes the document to mappingFromJson,
 * whose MappingReader fills in what it can and reports the rest as issues instead of throwing. A
 * mapping with issues is therefore still returned, and callers have to look at the issues to judge
 * it. Later, findMapping chooses by signature prefix and scaleFor gives the scaling of an entry
 * for a field's units.
 */
#include "mappings/Mapping.h"

#include "catalog/FileIssues.h"
#include "catalog/Issue.h"
#include "catalog/Utf8Text.h"
#include "mappings/GenericKeys.h"

#include <algorithm>
#include <set>

namespace vl::primecal {

namespace {

using json::Type;

// Tests the type first, since asString throws BadAccess for another kind. An empty string passes.
bool isCleanString(json::Value const &value)
{
    return value.type() == Type::String && isCleanUtf8(value.asString());
}

bool isNonEmptyString(json::Value const &value) { return isCleanString(value) && !value.asString().empty(); }

std::string const AlongMessage = "only a curve takes along, and it must be \"x\" or \"y\"";

// Reads the sections of one document into a Mapping. A faulty element is reported with its path
// and skipped while its neighbours are still read, so one pass can show several faults;
// failedEnough limits how many a bad file can pile up.
class MappingReader
{
public:
    MappingReader(std::string const &where, std::vector<Issue> &issues) : m_where(where), m_issues(issues) {}

    void report(std::string const &where, std::string const &what) { m_issues.push_back({where, what}); }
    std::string top(std::string const &key) const { return m_where + ": " + key; }
    // Loops over the file's entries stop here.
    bool failedEnough() const { return primecal::failedEnough(m_issues); }

    void readPrefixes(json::Object const &object, Mapping &mapping)
    {
        json::Value const *prefixes = object.find("signaturePrefixes");
        if (!prefixes || prefixes->type() != Type::Array || prefixes->asArray().empty()) {
            report(top("signaturePrefixes"), "expected a non-empty array of strings");
            return;
        }
        // Good prefixes are kept even when others in the same array are refused.
        for (auto const &prefix : prefixes->asArray()) {
            if (failedEnough())
                return;
            if (isNonEmptyString(prefix))
                mapping.signaturePrefixes.push_back(prefix.asString());
            else
                report(top("signaturePrefixes"), "expected non-empty strings");
        }
    }

    void readConstants(json::Object const &object, Mapping &mapping)
    {
        json::Value const *constants = object.find("constants");
        if (!constants)
            return;
        if (constants->type() != Type::Array) {
            report(top("constants"), "expected an array");
            return;
        }
        auto const &elements = constants->asArray();
        // The index in the message counts from 0 and is that of the file. It may differ from the
        // position in mapping.constants, because refused elements are not stored.
        for (std::size_t i = 0; i < elements.size() && !failedEnough(); ++i) {
            if (auto constant = readConstant(elements[i]))
                mapping.constants.push_back(std::move(*constant));
            else
                report(top("constants[" + std::to_string(i) + "]"),
                       "expected {\"field\": string, \"value\": string or number}");
        }
    }

    // A key ends up in one of three states: absent from the map when the file does not name it,
    // present without an entry when the file says null, or present with its entry. mappingToJson
    // keeps the three apart.
    void readValues(json::Object const &object, Mapping &mapping)
    {
        json::Value const *values = object.find("values");
        if (!values || values->type() != Type::Object) {
            report(top("values"), "expected an object");
            return;
        }
        for (auto const &[key, value] : values->asObject().members) {
            if (failedEnough())
                return;
            std::string const location = top("values." + key);
            GenericKey const *generic = findGenericKey(key);
            // An unknown key is not stored, so mapping.values holds generic keys only, and the
            // kind is at hand for checking the entry.
            if (!generic) {
                report(location, "not a primecal value (see FORMAT.md)");
                continue;
            }
            if (value.type() == Type::Null)
                mapping.values[key] = std::nullopt;
            else
                mapping.values[key] = readMapEntry(*generic, value, location);
        }
    }

private:
    static std::optional<MapConstant> readConstant(json::Value const &element)
    {
        // Exactly two members, of which field and value must both be found, leaves no room for a
        // further key.
        if (element.type() != Type::Object || element.asObject().members.size() != 2)
            return std::nullopt;
        json::Object const &object = element.asObject();
        json::Value const *field = object.find("field");
        json::Value const *value = object.find("value");
        if (!field || !value || !isCleanString(*field))
            return std::nullopt;
        if (value->type() == Type::Number)
            return MapConstant{field->asString(), value->asNumber()};
        if (isCleanString(*value))
            return MapConstant{field->asString(), value->asString()};
        return std::nullopt;
    }

    // Writes to scale and offset only when the member is present and valid, so the caller's
    // starting values serve as defaults. Zero is refused as a scale because importing a curve or
    // table divides by it. Other members are passed over, which lets the same function read a
    // whole entry and a single byUnits member.
    void readScaleOffset(json::Object const &object, double &scale, double &offset, std::string const &location)
    {
        for (auto const &[key, value] : object.members) {
            if (key == "scale") {
                if (value.type() == Type::Number && value.asNumber() != 0)
                    scale = value.asNumber();
                else
                    report(location + ".scale", "expected a non-zero number");
            } else if (key == "offset") {
                if (value.type() == Type::Number)
                    offset = value.asNumber();
                else
                    report(location + ".offset", "expected a number");
            }
        }
    }

    // On a fault the target keeps its old value, which for a new entry is empty. An empty string
    // is accepted here; whether a text is required is decided by the caller.
    void readText(json::Value const &value, std::string &target, std::string const &location)
    {
        if (value.type() != Type::String)
            report(location, "expected a string");
        else if (!isCleanUtf8(value.asString()))
            report(location, "expected UTF-8 text without NUL characters");
        else
            target = value.asString();
    }

    void readByUnits(json::Value const &byUnits, MapEntry &entry, std::string const &location)
    {
        if (byUnits.type() != Type::Object) {
            report(location, "expected an object");
            return;
        }
        for (auto const &[units, value] : byUnits.asObject().members) {
            if (failedEnough())
                return;
            if (value.type() != Type::Object) {
                report(location + "." + units, "expected an object");
                continue;
            }
            // Starts from UnitScale's own defaults and not from the entry's scale and offset: a
            // unit that gives just an offset does not inherit the entry's scale.
            UnitScale scale;
            readScaleOffset(value.asObject(), scale.scale, scale.offset, location + "." + units);
            // Stored in lower case because scaleFor looks up in lower case. Two spellings such as
            // RPM and rpm share one slot, and the later one wins.
            entry.byUnits[lowerAscii(units)] = scale;
        }
    }

    void readLabels(json::Value const &labels, MapEntry &entry, std::string const &location)
    {
        if (labels.type() != Type::Object) {
            report(location, "expected an object");
            return;
        }
        for (auto const &[word, text] : labels.asObject().members) {
            if (failedEnough())
                return;
            // Words are stored as written, with their case, unlike the units of byUnits.
            if (isCleanString(text))
                entry.labels[word] = text.asString();
            else
                report(location + "." + word, "expected a string");
        }
    }

    // Checks which members suit the kind of the generic key, so it must run after the entry has
    // been filled. It reports but does not change the entry.
    void applyKindRules(GenericKey::Kind kind, json::Object const &object, MapEntry const &entry,
                        std::string const &location)
    {
        using K = GenericKey::Kind;
        if (kind == K::Label) {
            // Looks at the JSON object and not at the entry, where an absent scale can't be told
            // from one given with the default value.
            if (object.find("scale") || object.find("offset") || object.find("byUnits"))
                report(location, "a label value takes no scale, offset or byUnits");
        } else if (!entry.labels.empty()) {
            report(location + ".labels", "only label values take labels");
        }
        if (kind == K::Curve) {
            if (entry.x.empty())
                report(location + ".x", "missing axis field");
            if (!entry.y.empty())
                report(location + ".y", "a curve has one axis field, x");
            if (!entry.along.empty() && entry.along != "x" && entry.along != "y")
                report(location + ".along", AlongMessage);
            // Leaves before the final check, which refuses along for the other kinds.
            return;
        }
        if (kind == K::Table) {
            if (entry.x.empty())
                report(location + ".x", "missing axis field");
            if (entry.y.empty())
                report(location + ".y", "missing axis field");
        } else if (!entry.x.empty() || !entry.y.empty()) {
            report(location, "x and y apply only to curves and tables");
        }
        if (!entry.along.empty())
            report(location + ".along", AlongMessage);
    }

    // Returns the entry even if parts of it were reported; only a value that is no object gives
    // nothing.
    std::optional<MapEntry> readMapEntry(GenericKey const &generic, json::Value const &value,
                                         std::string const &location)
    {
        if (value.type() != Type::Object) {
            report(location, "expected an object or null");
            return std::nullopt;
        }
        static std::set<std::string> const entryKeys{"field", "scale", "offset", "byUnits",
                                                     "labels", "x", "y", "along"};
        MapEntry entry;
        json::Object const &object = value.asObject();
        // Reads the text members and reports unknown keys. scale, offset, byUnits and labels are
        // known but have no branch here, because they are read after the loop.
        for (auto const &[key, member] : object.members) {
            if (failedEnough())
                break;
            if (!entryKeys.contains(key))
                report(location + "." + key, "unknown key");
            else if (key == "field")
                readText(member, entry.field, location + ".field");
            else if (key == "x")
                readText(member, entry.x, location + ".x");
            else if (key == "y")
                readText(member, entry.y, location + ".y");
            else if (key == "along")
                readText(member, entry.along, location + ".along");
        }
        readScaleOffset(object, entry.scale, entry.offset, location);
        // Comes after the loop so that an absent, an empty and an unreadable field are all caught
        // by one test.
        if (entry.field.empty())
            report(location + ".field", "missing");
        if (json::Value const *byUnits = object.find("byUnits"))
            readByUnits(*byUnits, entry, location + ".byUnits");
        if (json::Value const *labels = object.find("labels"))
            readLabels(*labels, entry, location + ".labels");
        applyKindRules(generic.kind, object, entry, location);
        return entry;
    }

    // Both members are references: the location text and the issue list must outlive the reader.
    std::string const &m_where;
    std::vector<Issue> &m_issues;
};

// Leaves out a scale of 1 and an offset of 0. With both left out the result is an empty object,
// which entryToJson still writes under its unit, since a listed unit replaces the entry's own
// scaling.
json::Value scaleOffsetToJson(double scale, double offset)
{
    json::Object object;
    if (scale != 1)
        object["scale"] = json::Value(scale);
    if (offset != 0)
        object["offset"] = json::Value(offset);
    return json::Value(std::move(object));
}

// Writes members in a fixed order and leaves out those that are empty or neutral; field is written
// even when empty.
json::Value entryToJson(MapEntry const &entry)
{
    json::Object object;
    object["field"] = json::Value(entry.field);
    if (entry.scale != 1)
        object["scale"] = json::Value(entry.scale);
    if (entry.offset != 0)
        object["offset"] = json::Value(entry.offset);
    if (!entry.byUnits.empty()) {
        json::Object byUnits;
        for (auto const &[units, scale] : entry.byUnits)
            byUnits[units] = scaleOffsetToJson(scale.scale, scale.offset);
        object["byUnits"] = json::Value(std::move(byUnits));
    }
    if (!entry.labels.empty()) {
        json::Object labels;
        for (auto const &[word, text] : entry.labels)
            labels[word] = json::Value(text);
        object["labels"] = json::Value(std::move(labels));
    }
    if (!entry.x.empty())
        object["x"] = json::Value(entry.x);
    if (!entry.y.empty())
        object["y"] = json::Value(entry.y);
    if (!entry.along.empty())
        object["along"] = json::Value(entry.along);
    return json::Value(std::move(object));
}

// 14 is the length of the folder prefix (9) plus the extension (5), so a longer name has a stem
// that is not empty. loadMappings relies on this when it cuts the stem out.
bool isMappingName(std::string const &name)
{
    return name.size() > 14 && name.starts_with("mappings/") && name.ends_with(".json");
}

} // namespace

// Changes A to Z only, whatever the locale, so the bytes of non-ASCII UTF-8 characters stay as
// they are.
std::string lowerAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// The mapping comes back in every case, empty for a document that is no object and partly filled
// when members are faulty. where starts the location of the issues and is normally the file name.
Mapping mappingFromJson(json::Value const &document, std::string const &where, std::vector<Issue> &issues)
{
    Mapping mapping;
    MappingReader reader(where, issues);
    if (document.type() != Type::Object) {
        reader.report(where, "expected an object");
        return mapping;
    }
    json::Object const &object = document.asObject();
    static std::set<std::string> const topKeys{"schema", "id", "name", "signaturePrefixes", "constants", "values"};
    for (auto const &[key, value] : object.members) {
        if (reader.failedEnough())
            break;
        if (!topKeys.contains(key))
            reader.report(reader.top(key), "unknown key");
    }
    json::Value const *schema = object.find("schema");
    if (!schema || schema->type() != Type::Number || schema->asNumber() != 1)
        reader.report(reader.top("schema"), "expected schema 1");
    // id and name follow the same rule, so one loop handles both through a pointer to the member
    // to fill.
    for (auto [key, target] : {std::pair{"id", &mapping.id}, std::pair{"name", &mapping.name}}) {
        json::Value const *text = object.find(key);
        if (text && isNonEmptyString(*text))
            *target = text->asString();
        else
            reader.report(reader.top(key), "expected a non-empty string");
    }
    reader.readPrefixes(object, mapping);
    reader.readConstants(object, mapping);
    reader.readValues(object, mapping);
    return mapping;
}

json::Value mappingToJson(Mapping const &mapping)
{
    json::Object object;
    // Written as 1.0 because the integer 1 would be ambiguous between the bool and double
    // constructors.
    object["schema"] = json::Value(1.0);
    object["id"] = json::Value(mapping.id);
    object["name"] = json::Value(mapping.name);
    std::vector<json::Value> prefixes;
    for (auto const &prefix : mapping.signaturePrefixes)
        prefixes.emplace_back(prefix);
    object["signaturePrefixes"] = json::Value(std::move(prefixes));
    std::vector<json::Value> constants;
    for (auto const &constant : mapping.constants) {
        json::Object element;
        element["field"] = json::Value(constant.field);
        // The visitor gets the alternative held, so a number goes out as a JSON number and a text
        // as a JSON string.
        element["value"] = std::visit([](auto const &value) { return json::Value(value); }, constant.value);
        constants.emplace_back(std::move(element));
    }
    object["constants"] = json::Value(std::move(constants));
    json::Object values;
    // Goes by the generic key list and not by the map, which gives the file the list's order; a
    // key outside the list would not be written.
    for (auto const &generic : genericKeys()) {
        auto const found = mapping.values.find(generic.key);
        if (found != mapping.values.end())
            values[generic.key] = found->second ? entryToJson(*found->second) : json::Value();
    }
    object["values"] = json::Value(std::move(values));
    return json::Value(std::move(object));
}

// Issues of a file gather in found and are handed on together with its name. A prefix belongs to
// the first file that claims it; a repeat is reported, but both mappings keep it.
std::vector<Mapping> loadMappings(FileMap const &files, std::vector<Issue> &issues)
{
    std::set<std::string> seenPrefixes;
    std::vector<Mapping> mappings;
    for (auto const &[name, text] : files) {
        if (!isMappingName(name))
            continue;
        // For mappings/demo.json, 18 characters long, this takes 18 - 14 = 4 characters from
        // position 9: demo.
        std::string const stem = name.substr(9, name.size() - 14);
        std::vector<Issue> found;
        json::Value const document = parseJsonText(text, name, found);
        // A Null document gives no mapping; what was found so far is still passed on.
        if (document.type() == Type::Null) {
            appendFileIssues(issues, std::move(found), name);
            continue;
        }
        Mapping mapping = mappingFromJson(document, name, found);
        if (mapping.id != stem)
            found.push_back({name + ": id", "must match the file name " + inQuotes(stem)});
        for (auto const &prefix : mapping.signaturePrefixes) {
            // The insert stands first so that each prefix is recorded even when no more issues are
            // wanted; later files are then still compared with it.
            if (!seenPrefixes.insert(prefix).second && !failedEnough(found))
                found.push_back({name + ": signaturePrefixes",
                                 "prefix " + inQuotes(prefix) + " is used by another mapping"});
        }
        appendFileIssues(issues, std::move(found), name);
        mappings.push_back(std::move(mapping));
    }
    if (mappings.empty())
        issues.push_back({"mappings", "no mapping files"});
    return mappings;
}

std::vector<Mapping> loadMappings(std::filesystem::path const &dataDir, std::vector<Issue> &issues)
{
    return loadMappings(readDataDir(dataDir, issues), issues);
}

// The longest matching prefix wins, so a specific mapping beats a general one: with prefixes "abc"
// and "abc 2", the signature "abc 2024" takes the second. On equal length the earlier mapping
// stays, because the test is a strict greater-than. The result points into mappings, so it lasts
// no longer than that vector's elements; null means no match.
Mapping const *findMapping(std::vector<Mapping> const &mappings, std::string const &signature)
{
    Mapping const *best = nullptr;
    std::size_t bestLength = 0;
    for (auto const &mapping : mappings) {
        for (auto const &prefix : mapping.signaturePrefixes) {
            if (!prefix.empty() && prefix.size() > bestLength && signature.starts_with(prefix)) {
                best = &mapping;
                bestLength = prefix.size();
            }
        }
    }
    return best;
}

// A listed unit replaces scale and offset together, never just one of them. Units that are not
// listed get the entry's own pair.
UnitScale scaleFor(MapEntry const &entry, std::string const &units)
{
    auto const found = entry.byUnits.find(lowerAscii(units));
    if (found != entry.byUnits.end())
        return found->second;
    return {entry.scale, entry.offset};
}

} // namespace vl::primecal
