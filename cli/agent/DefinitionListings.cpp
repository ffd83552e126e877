// list-tables, list-curves, list-scalars, list-fields, list-channels and
// list-commands: what the project's definition declares.

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/DefinitionRecords.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vl::cli {

namespace {

// The listing result: the count, then the entries under their name.
json::JsonValue listing(const char *key, json::JsonValue entries)
{
    // Counted while the entries are still here, since the next line moves them into the result. A
    // definition that declares nothing gives a count of 0 and an empty array, not a failure.
    const qint64 count = qint64(entries.array().size());
    return ResultObject().add("count", count).add(key, std::move(entries)).take();
}

// Pointers to the map's entries, stably sorted by the given key.
template <typename Map, typename Key>
std::vector<const typename Map::Entry *> sortedEntries(const Map &map, Key key)
{
    // The pointers reach into the map itself, so it must stay alive and unchanged while the list
    // is used. The callers here pass maps of the loader's definition, which lives until the answer
    // is built.
    std::vector<const typename Map::Entry *> entries;
    for (const auto &entry : map)
        entries.push_back(&entry);
    // Entries with equal keys, such as two tables of the same title, keep the order the map gives
    // them, so the listing stays repeatable. The comparison is by case: "Zeta" comes before "afr",
    // and an empty title comes before both.
    std::stable_sort(entries.begin(), entries.end(), [&key](const auto *a, const auto *b) {
        return QString::compare(key(*a), key(*b), Qt::CaseSensitive) < 0;
    });
    return entries;
}

// Every listing runs through here: the project is loaded without Pushes::Yes, so no second copy of
// the tune is kept, and a missing definition throws before build is called. That is why the build
// bodies use manager.definition without a check. The tune is not checked here; a listing that
// needs one asks for it itself.
template <typename Build>
int runListing(const char *command, const AgentOptions &options, Build build)
{
    return runHandler(QString::fromLatin1(command), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        loader.requireDefinition();
        return build(loader);
    });
}

// A number the definition gives as a plain figure or as a formula. A
// formula's number is what it reads on the tune now, the one a write is
// held at, with the formula's text beside it under formulaKey; a formula
// that gives no number now, or one with no tune to read, lists its text
// alone.
void addFigure(ResultObject &entry, const char *key, const char *formulaKey, const std::optional<QString> &formula,
               double value, bool tuneRead)
{
    // A formula that is present but empty counts as no formula, so the plain number is listed and
    // formulaKey is left out.
    const bool isFormula = formula && !formula->isEmpty();
    // A plain number is listed with or without a tune. With a formula for max that reads 12 on the
    // tune, the entry holds max 12 and maxFormula; if it reads NaN, or no tune is loaded, only
    // maxFormula appears.
    if (!isFormula || (tuneRead && std::isfinite(value)))
        entry.add(key, jsonNumber(value));
    if (isFormula)
        entry.add(formulaKey, *formula);
}

// Builds one entry of list-fields. The number of the page is passed in by the caller, which walks
// the pages, and the four figures go through addFigure, so that each follows the same rule for
// formulas.
json::JsonValue fieldEntry(project::ProjectManager &manager, const ini::IniField &field, int page)
{
    // The scaleOf, translateOf, minimumOf and maximumOf calls below run whatever this says; it
    // decides only whether the number they give for a formula is listed.
    const bool tuneRead = manager.tune && manager.definition;
    ResultObject entry;
    entry.add("name", field.Name)
        .add("type", fieldKindName(field.Type))
        .add("dataType", field.DataType)
        .add("page", page)
        .add("offset", field.Offset)
        .add("units", field.Units);
    addFigure(entry, "scale", "scaleFormula", field.ScaleExpression, manager.scaleOf(field), tuneRead);
    addFigure(entry, "translate", "translateFormula", field.TranslateExpression, manager.translateOf(field), tuneRead);
    addFigure(entry, "min", "minFormula", field.MinExpression, manager.minimumOf(field), tuneRead);
    addFigure(entry, "max", "maxFormula", field.MaxExpression, manager.maximumOf(field), tuneRead);
    // A field without dimensions gets no shape key at all, so a reader can tell it from an array
    // by the key alone. The dimensions keep the definition's order.
    if (!field.Shape.empty()) {
        json::JsonValue shape = json::JsonValue::makeArray();
        for (qint32 dimension : field.Shape)
            shape.append(dimension);
        entry.add("shape", std::move(shape));
    }
    return entry.take();
}

} // namespace

// Works without a tune, in which case figures given by formulas show their text alone. Unlike the
// other listings this one is not sorted: fields come in the order of the pages and of the fields
// within each page.
int listFields(const AgentOptions &options)
{
    return runListing("list-fields", options, [&](CliProjectLoader &loader) {
        // Whether a page was asked for is kept apart from its number, because the default of 0
        // could also be a page someone asks for. Without this flag, leaving out the option would
        // list page 0 alone.
        const bool filtered = options.values.contains(QStringLiteral("page"));
        const int wanted = optionInt(options, QStringLiteral("page"), 0);
        json::JsonValue fields = json::JsonValue::makeArray();
        for (const auto &[number, page] : loader.manager.definition->Pages) {
            // The page's own PageNumber is compared and listed, not the key of the map. A number
            // that no page carries gives an empty listing rather than an error.
            if (filtered && page.PageNumber != wanted)
                continue;
            for (const ini::IniField &field : page.Fields)
                fields.append(fieldEntry(loader.manager, field, page.PageNumber));
        }
        return listing("fields", std::move(fields));
    });
}

int listTables(const AgentOptions &options)
{
    return runListing("list-tables", options, [](CliProjectLoader &loader) {
        json::JsonValue tables = json::JsonValue::makeArray();
        // Sorted by title for the reader, while id below is the map's key. Entries whose title is
        // empty come first, in the map's order.
        const auto key = [](const auto &entry) { return records::title(entry.second); };
        for (const auto *entry : sortedEntries(loader.manager.definition->Tables, key)) {
            // A bin variable the record does not carry still gets its key, with an empty text, so
            // each table entry has the same five keys.
            tables.append(ResultObject()
                              .add("id", entry->first)
                              .add("title", records::title(entry->second))
                              .add("xBinVariable", records::xBinVariable(entry->second))
                              .add("yBinVariable", records::yBinVariable(entry->second))
                              .add("zBinVariable", records::zBinVariable(entry->second))
                              .take());
        }
        return listing("tables", std::move(tables));
    });
}

// Built as the table listing is, without a zBinVariable, and needs no tune.
int listCurves(const AgentOptions &options)
{
    return runListing("list-curves", options, [](CliProjectLoader &loader) {
        json::JsonValue curves = json::JsonValue::makeArray();
        const auto key = [](const auto &entry) { return records::title(entry.second); };
        for (const auto *entry : sortedEntries(loader.manager.definition->Curves, key)) {
            curves.append(ResultObject()
                              .add("id", entry->first)
                              .add("title", records::title(entry->second))
                              .add("xBinVariable", records::xBinVariable(entry->second))
                              .add("yBinVariable", records::yBinVariable(entry->second))
                              .take());
        }
        return listing("curves", std::move(curves));
    });
}

int listScalars(const AgentOptions &options)
{
    return runListing("list-scalars", options, [](CliProjectLoader &loader) {
        // The one listing here that cannot do without a tune: it throws "Tune not loaded" before
        // anything is gathered, since the values come from there.
        const tune::Tune &tune = loader.requireTune();
        json::JsonValue scalars = json::JsonValue::makeArray();
        const auto key = [](const auto &entry) { return entry.second.Title; };
        for (const auto *entry : sortedEntries(loader.manager.definition->Scalars, key)) {
            const ini::IniScalar &scalar = entry->second;
            ResultObject item;
            item.add("name", scalar.Name).add("title", scalar.Title);
            // Looked up by the scalar's name; the pointer is null when the tune has no such field.
            // In that case, or when the field holds no single number, the entry is listed without
            // a value key.
            const tune::TuneValue *value = tune.fields.find(scalar.Name);
            if (value && value->scalarValue)
                item.add("value", jsonNumber(*value->scalarValue));
            // These limits are the numbers stored with the scalar; no formula is worked out or
            // listed here, as fieldEntry does for a field.
            item.add("units", scalar.Units)
                .add("min", jsonNumber(scalar.Min))
                .add("max", jsonNumber(scalar.Max))
                .add("digits", scalar.Digits);
            scalars.append(item.take());
        }
        return listing("scalars", std::move(scalars));
    });
}

int listChannels(const AgentOptions &options)
{
    return runListing("list-channels", options, [](CliProjectLoader &loader) {
        json::JsonValue channels = json::JsonValue::makeArray();
        // The map's key is both the sort key and the listed name, not the Name inside the
        // channel's own record.
        const auto key = [](const auto &entry) { return entry.first; };
        for (const auto *entry : sortedEntries(loader.manager.definition->OutputChannels, key)) {
            const ini::IniField &channel = entry->second;
            channels.append(ResultObject()
                                .add("name", entry->first)
                                .add("dataType", channel.DataType)
                                .add("units", channel.Units)
                                .add("offset", channel.Offset)
                                .add("scale", jsonNumber(channel.Scale))
                                .add("translate", jsonNumber(channel.Translate))
                                .take());
        }
        return listing("channels", std::move(channels));
    });
}

int listCommands(const AgentOptions &options)
{
    return runListing("list-commands", options, [](CliProjectLoader &loader) {
        std::vector<std::pair<QString, QString>> commands;
        for (const auto &[name, text] : loader.manager.definition->Commands) {
            // The prefix is matched without regard to case, but the sort below is by case, so
            // "CMD_b" is listed before "cmd_a". Commands without the prefix are left out here,
            // though send-command looks a name up without testing for it.
            if (name.startsWith(QLatin1String("cmd_"), Qt::CaseInsensitive))
                commands.emplace_back(name, text);
        }
        std::stable_sort(commands.begin(), commands.end(), [](const auto &a, const auto &b) {
            return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
        });
        json::JsonValue entries = json::JsonValue::makeArray();
        // The text is given as the definition writes it, with its escapes still in place;
        // send-command expands them before sending.
        for (const auto &[name, text] : commands)
            entries.append(ResultObject().add("name", name).add("raw", text).take());
        return listing("commands", std::move(entries));
    });
}

} // namespace vl::cli
