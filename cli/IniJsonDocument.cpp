// The canonical definition documents of dump-ini: the whole document and
// its "constants" and "ui-defs" presets, with the records that only the
// whole document writes.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

namespace {

// Turns a parsed definition into one JSON value in three sizes: the full document, a constants
// subset and a UI subset. The entry points fill an object key by key and hand lists and maps to
// shared writers, passing a per-record function such as this one as the callback. Small record
// functions stay private here, while larger ones come from the sibling files. Nothing is cached or
// shared between calls, and the definition is read through const references. The subsets repeat
// key names and writers by hand, so a key that appears in several documents must be changed in
// each of them.
JsonValue helpTopicJson(const ini::IniHelpTopic &topic)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), topic.Name);
    object.insert(QStringLiteral("Title"), topic.Title);
    object.insert(QStringLiteral("TextLines"), writeStringListJson(topic.TextLines));
    object.insert(QStringLiteral("WebHelp"), topic.WebHelp);
    return object;
}

// Writes the menu's name and passes its top-level items to writeIniMenuItemJson, which descends
// into nested items by itself. No depth handling is needed here.
JsonValue menuJson(const ini::IniMenu &menu)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), menu.Name);
    object.insert(QStringLiteral("Items"), writeRecordListJson(menu.Items, writeIniMenuItemJson));
    return object;
}

// Channels holds channel names as plain strings. The channel definitions are not expanded here;
// the full document carries them under OutputChannels.
JsonValue liveGraphJson(const ini::IniLiveGraph &graph)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), graph.Name);
    object.insert(QStringLiteral("Title"), graph.Title);
    object.insert(QStringLiteral("Position"), graph.Position);
    object.insert(QStringLiteral("Channels"), writeStringListJson(graph.Channels));
    return object;
}

// Condition is copied as text and not evaluated, so a field is written whether or not its
// condition would hold at run time.
JsonValue displayOnlyFieldJson(const ini::IniDisplayOnlyField &field)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Label"), field.Label);
    object.insert(QStringLiteral("FieldName"), field.FieldName);
    object.insert(QStringLiteral("Condition"), field.Condition);
    return object;
}

// Pairs a page number with the condition text. The number is written as stored, with no check
// against NPages or shift between zero-based and one-based counting.
JsonValue pageRefreshJson(const ini::IniPageRefresh &refresh)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("PageNumber"), refresh.PageNumber);
    object.insert(QStringLiteral("Condition"), refresh.Condition);
    return object;
}

// Key and Modifiers stay separate values here, whereas a key action carries a single
// KeyCombination. A consumer that handles both records has to treat them differently.
JsonValue userShortcutJson(const ini::IniUserShortcut &shortcut)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Id"), shortcut.Id);
    object.insert(QStringLiteral("Name"), shortcut.Name);
    object.insert(QStringLiteral("Key"), shortcut.Key);
    object.insert(QStringLiteral("Modifiers"), shortcut.Modifiers);
    object.insert(QStringLiteral("Target"), shortcut.Target);
    object.insert(QStringLiteral("TargetType"), shortcut.TargetType);
    object.insert(QStringLiteral("IsToggle"), shortcut.IsToggle);
    object.insert(QStringLiteral("Condition"), shortcut.Condition);
    return object;
}

// Table and channel references are written as names, not as nested records. LambdaTargetTableName
// and the LambdaTargetTables list are both written as they stand; neither is derived from the
// other here.
JsonValue veAnalyzeJson(const ini::IniVeAnalyze &analyze)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("VeTableName"), analyze.VeTableName);
    object.insert(QStringLiteral("LambdaTargetTableName"), analyze.LambdaTargetTableName);
    object.insert(QStringLiteral("LambdaChannelName"), analyze.LambdaChannelName);
    object.insert(QStringLiteral("EgoCorrectionChannelName"), analyze.EgoCorrectionChannelName);
    object.insert(QStringLiteral("ActiveCondition"), analyze.ActiveCondition);
    object.insert(QStringLiteral("LambdaTargetTables"), writeStringListJson(analyze.LambdaTargetTables));
    // Uses the same filter writer as the WUE record below, so a change to the filter's keys shows
    // up in both analyzers.
    object.insert(QStringLiteral("Filters"), writeRecordListJson(analyze.Filters, writeIniAnalyzerFilterJson));
    return object;
}

// Mirrors the VE record in its ActiveCondition and Filters keys but names its table and channel
// keys differently, so the two objects can't be read with one set of names.
JsonValue wueAnalyzeJson(const ini::IniWueAnalyze &analyze)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("WueTableName"), analyze.WueTableName);
    object.insert(QStringLiteral("TargetTableName"), analyze.TargetTableName);
    object.insert(QStringLiteral("ChannelName"), analyze.ChannelName);
    object.insert(QStringLiteral("ActiveCondition"), analyze.ActiveCondition);
    object.insert(QStringLiteral("Filters"), writeRecordListJson(analyze.Filters, writeIniAnalyzerFilterJson));
    return object;
}

// The records end up in a list rather than a keyed object, so several actions with the same
// KeyCombination can stand side by side.
JsonValue keyActionJson(const ini::IniKeyAction &action)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("ActionType"), action.ActionType);
    object.insert(QStringLiteral("KeyCombination"), action.KeyCombination);
    object.insert(QStringLiteral("TargetDialog"), action.TargetDialog);
    return object;
}

// GraphTraces is a string-to-string map and becomes a nested object through the shared map writer,
// not a list like the channels of a live graph.
JsonValue datalogViewJson(const ini::IniDatalogView &view)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), view.Name);
    object.insert(QStringLiteral("GraphTraces"), writeStringMapJson(view.GraphTraces));
    return object;
}

// Gives the output channels and the optional replay channels one common shape. Keeping both on
// this helper means a change to the field record can't make the two sections differ.
JsonValue channelsJson(const ini::OrderedMap<QString, ini::IniField> &channels)
{
    return writeKeyedRecordsJson(channels, writeIniFieldJson);
}

} // namespace

// Builds the full document in one pass. Optional sections keep their key and get a
// default-constructed value when absent, so the set of top-level keys doesn't depend on the
// definition. Keep that when adding a section: insert the key unconditionally and choose only the
// value.
JsonValue writeIniJson(const ini::IniFile &definition)
{
    // A short alias for the long list below. It is a reference, so the definition is not copied.
    const ini::IniFile &d = definition;
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("Signature"), d.Signature);
    document.insert(QStringLiteral("Endianness"), d.Endianness);
    document.insert(QStringLiteral("QueryCommand"), d.QueryCommand);
    document.insert(QStringLiteral("VersionInfo"), d.VersionInfo);
    document.insert(QStringLiteral("HelpGeneral"), d.HelpGeneral);
    document.insert(QStringLiteral("WebHelp"), d.WebHelp);
    document.insert(QStringLiteral("HelpText"), d.HelpText);
    document.insert(QStringLiteral("HelpDefinitions"), writeKeyedRecordsJson(d.HelpDefinitions, helpTopicJson));
    // The page count and the per-page lists are copied independently. Nothing here compares them,
    // so a count of 2 beside a PageSizes list of three entries would be written just like that.
    document.insert(QStringLiteral("NPages"), d.NPages);
    document.insert(QStringLiteral("PageSizes"), writeIntListJson(d.PageSizes));
    document.insert(QStringLiteral("PageIdentifiers"), writeStringListJson(d.PageIdentifiers));
    document.insert(QStringLiteral("PageReadCommands"), writeStringListJson(d.PageReadCommands));
    document.insert(QStringLiteral("BurnCommands"), writeStringListJson(d.BurnCommands));
    document.insert(QStringLiteral("PageValueWriteCommands"), writeStringListJson(d.PageValueWriteCommands));
    document.insert(QStringLiteral("PageChunkWriteCommands"), writeStringListJson(d.PageChunkWriteCommands));
    document.insert(QStringLiteral("Crc32CheckCommands"), writeStringListJson(d.Crc32CheckCommands));
    document.insert(QStringLiteral("RetrieveConfigErrorCommand"), d.RetrieveConfigErrorCommand);
    document.insert(QStringLiteral("BlockingFactor"), d.BlockingFactor);
    document.insert(QStringLiteral("PageActivationDelay"), d.PageActivationDelay);
    // Takes the whole definition rather than one member, as do the writers for the constant
    // extensions, setting groups and setting flags further down.
    document.insert(QStringLiteral("Pages"), writeIniPagesJson(d));
    document.insert(QStringLiteral("ContextHelp"), writeStringMapJson(d.ContextHelp));
    // Written as an empty object for any definition; no member is read for it. Lists and
    // GaugeDialogs below are treated the same way, so an empty object under these keys says
    // nothing about the definition.
    document.insert(QStringLiteral("BitValueLists"), JsonValue::makeObject());
    document.insert(QStringLiteral("Constants"), writeStringMapJson(d.Constants));
    document.insert(QStringLiteral("Defines"), writeStringMapJson(d.Defines));
    document.insert(QStringLiteral("PcVariableExpressions"), writeStringMapJson(d.PcVariableExpressions));
    document.insert(QStringLiteral("Lists"), JsonValue::makeObject());
    document.insert(QStringLiteral("Menus"), writeRecordListJson(d.Menus, menuJson));
    document.insert(QStringLiteral("Dialogs"), writeKeyedRecordsJson(d.Dialogs, writeIniDialogJson));
    document.insert(QStringLiteral("Tables"), writeKeyedRecordsJson(d.Tables, writeIniTableJson));
    document.insert(QStringLiteral("Curves"), writeKeyedRecordsJson(d.Curves, writeIniCurveJson));
    document.insert(QStringLiteral("Scalars"), writeKeyedRecordsJson(d.Scalars, writeIniScalarJson));
    document.insert(QStringLiteral("IndicatorPanels"),
                    writeKeyedRecordsJson(d.IndicatorPanels, writeIniIndicatorPanelJson));
    document.insert(QStringLiteral("ReadoutPanels"), writeKeyedRecordsJson(d.ReadoutPanels, writeIniReadoutPanelJson));
    document.insert(QStringLiteral("LiveGraphs"), writeKeyedRecordsJson(d.LiveGraphs, liveGraphJson));
    document.insert(QStringLiteral("GaugeDialogs"), JsonValue::makeObject());
    // The port editor is optional and is dereferenced only after the test. Without one the key
    // stays and holds a default-constructed JsonValue instead of an object.
    document.insert(QStringLiteral("PortEditor"), d.PortEditor ? writeIniPortEditorJson(*d.PortEditor) : JsonValue());
    document.insert(QStringLiteral("DisplayOnlyFields"), writeRecordListJson(d.DisplayOnlyFields, displayOnlyFieldJson));
    document.insert(QStringLiteral("Gauges"), writeKeyedRecordsJson(d.Gauges, writeIniGaugeJson));
    document.insert(QStringLiteral("FrontPage"), writeIniFrontPageJson(d.FrontPage));
    document.insert(QStringLiteral("Commands"), writeStringMapJson(d.Commands));
    // Copies the commands into a QStringList because the shared list writer is fed string lists.
    // The order in the output is the iteration order of the source container.
    document.insert(QStringLiteral("DisplayCommands"),
                    writeStringListJson(QStringList(d.DisplayCommands.begin(), d.DisplayCommands.end())));
    document.insert(QStringLiteral("ExpressionDefinitions"), writeStringMapJson(d.ExpressionDefinitions));
    document.insert(QStringLiteral("OchGetCommand"), d.OchGetCommand);
    document.insert(QStringLiteral("OchBlockSize"), d.OchBlockSize);
    // The three scattered-read settings go through the optional-string writer, while OchGetCommand
    // above is inserted directly. If one of these members changes between plain and optional, its
    // call here must change too.
    document.insert(QStringLiteral("ScatteredOffsetArray"), writeOptionalStringJson(d.ScatteredOffsetArray));
    document.insert(QStringLiteral("ScatteredOchGetCommand"), writeOptionalStringJson(d.ScatteredOchGetCommand));
    document.insert(QStringLiteral("ScatteredGetEnabled"), writeOptionalStringJson(d.ScatteredGetEnabled));
    document.insert(QStringLiteral("OutputChannels"), channelsJson(d.OutputChannels));
    // Absent replay channels and an empty set of them give different output: the first yields a
    // default-constructed value, the second goes through the same writer as OutputChannels.
    document.insert(QStringLiteral("ReplayChannels"), d.ReplayChannels ? channelsJson(*d.ReplayChannels) : JsonValue());
    // The command is raw bytes, which a JSON string can't carry directly, so it is written as
    // Base64. The bytes 01 02 03 become "AQID", and an empty command becomes an empty string.
    // Base64 text is pure ASCII, so the Latin-1 conversion loses nothing.
    document.insert(QStringLiteral("OutputChannelsCommand"),
                    QString::fromLatin1(d.outputChannelsCommand().toBase64()));
    document.insert(QStringLiteral("DatalogEntries"), writeRecordListJson(d.DatalogEntries, writeIniDatalogEntryJson));
    document.insert(QStringLiteral("TriggeredPageRefreshes"),
                    writeRecordListJson(d.TriggeredPageRefreshes, pageRefreshJson));
    document.insert(QStringLiteral("RequiresPowerCycleFields"), writeStringListJson(d.RequiresPowerCycleFields));
    document.insert(QStringLiteral("UserShortcuts"), writeKeyedRecordsJson(d.UserShortcuts, userShortcutJson));
    // The two analyzer records are plain members, not optionals, so both objects are written with
    // their full set of keys even when the definition left them at their initial values.
    document.insert(QStringLiteral("VeAnalyze"), veAnalyzeJson(d.VeAnalyze));
    document.insert(QStringLiteral("WueAnalyze"), wueAnalyzeJson(d.WueAnalyze));
    document.insert(QStringLiteral("LoggerDefinitions"), writeKeyedRecordsJson(d.LoggerDefinitions, writeIniLoggerJson));
    document.insert(QStringLiteral("ReferenceTables"),
                    writeKeyedRecordsJson(d.ReferenceTables, writeIniReferenceTableJson));
    document.insert(QStringLiteral("KeyActions"), writeRecordListJson(d.KeyActions, keyActionJson));
    document.insert(QStringLiteral("DatalogViews"), writeRecordListJson(d.DatalogViews, datalogViewJson));
    document.insert(QStringLiteral("ConstantExtensions"), writeIniConstantExtensionsJson(d));
    document.insert(QStringLiteral("SettingGroups"), writeIniSettingGroupsJson(d));
    document.insert(QStringLiteral("SettingFlags"), writeIniSettingFlagsJson(d));
    return document;
}

// Builds the constants subset: identity, page layout and commands, pages, constant maps and
// setting data. Help texts, menus, gauges and channels are left out, and so is the Scalars map.
// The keys here also occur in the full document, in the same relative order and with the same
// writers, which lets a reader compare the sections directly.
JsonValue writeIniSectionJson(const ini::IniFile &definition)
{
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("Signature"), definition.Signature);
    document.insert(QStringLiteral("Endianness"), definition.Endianness);
    document.insert(QStringLiteral("QueryCommand"), definition.QueryCommand);
    document.insert(QStringLiteral("VersionInfo"), definition.VersionInfo);
    document.insert(QStringLiteral("NPages"), definition.NPages);
    document.insert(QStringLiteral("PageSizes"), writeIntListJson(definition.PageSizes));
    document.insert(QStringLiteral("PageIdentifiers"), writeStringListJson(definition.PageIdentifiers));
    document.insert(QStringLiteral("PageReadCommands"), writeStringListJson(definition.PageReadCommands));
    document.insert(QStringLiteral("BurnCommands"), writeStringListJson(definition.BurnCommands));
    document.insert(QStringLiteral("PageValueWriteCommands"), writeStringListJson(definition.PageValueWriteCommands));
    document.insert(QStringLiteral("PageChunkWriteCommands"), writeStringListJson(definition.PageChunkWriteCommands));
    document.insert(QStringLiteral("Crc32CheckCommands"), writeStringListJson(definition.Crc32CheckCommands));
    document.insert(QStringLiteral("RetrieveConfigErrorCommand"), definition.RetrieveConfigErrorCommand);
    document.insert(QStringLiteral("BlockingFactor"), definition.BlockingFactor);
    document.insert(QStringLiteral("PageActivationDelay"), definition.PageActivationDelay);
    // The same page writer as in the full document, given the whole definition, so both outputs
    // describe pages identically.
    document.insert(QStringLiteral("Pages"), writeIniPagesJson(definition));
    document.insert(QStringLiteral("Constants"), writeStringMapJson(definition.Constants));
    document.insert(QStringLiteral("Defines"), writeStringMapJson(definition.Defines));
    document.insert(QStringLiteral("PcVariableExpressions"), writeStringMapJson(definition.PcVariableExpressions));
    document.insert(QStringLiteral("ConstantExtensions"), writeIniConstantExtensionsJson(definition));
    document.insert(QStringLiteral("SettingGroups"), writeIniSettingGroupsJson(definition));
    document.insert(QStringLiteral("SettingFlags"), writeIniSettingFlagsJson(definition));
    return document;
}

// Builds the UI subset from five sections of the definition. It carries no Signature, so the
// output alone doesn't tell which firmware definition it came from. Menus, dialogs and readout
// panels are not part of it.
JsonValue writeIniUiDefsJson(const ini::IniFile &definition)
{
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("Tables"), writeKeyedRecordsJson(definition.Tables, writeIniTableJson));
    document.insert(QStringLiteral("Curves"), writeKeyedRecordsJson(definition.Curves, writeIniCurveJson));
    document.insert(QStringLiteral("IndicatorPanels"),
                    writeKeyedRecordsJson(definition.IndicatorPanels, writeIniIndicatorPanelJson));
    document.insert(QStringLiteral("Gauges"), writeKeyedRecordsJson(definition.Gauges, writeIniGaugeJson));
    // The front page is a single record, so it is written directly, without the keyed-record
    // writer used for the maps above.
    document.insert(QStringLiteral("FrontPage"), writeIniFrontPageJson(definition.FrontPage));
    return document;
}

} // namespace vl::cli
