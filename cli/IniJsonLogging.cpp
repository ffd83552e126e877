// Analyzer filters, datalog entries, logger definitions and their fields of
// the canonical definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

// Converts the records around data logging into JSON: filters, datalog entries and logger
// definitions with their bit fields, calculated fields and markers. A logger is the root of its
// own small tree, and its four lists are filled by passing per-element functions to the shared
// list writer. The filter function serves both analyzers of the full document. Conditions,
// commands and expressions leave as stored text, nothing is evaluated, and no state is kept
// between calls.
JsonValue writeIniAnalyzerFilterJson(const ini::IniAnalyzerFilter &filter)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), filter.Name);
    object.insert(QStringLiteral("DisplayName"), filter.DisplayName);
    object.insert(QStringLiteral("ChannelName"), filter.ChannelName);
    object.insert(QStringLiteral("Operator"), filter.Operator);
    object.insert(QStringLiteral("DefaultValue"), filter.DefaultValue);
    object.insert(QStringLiteral("UserAdjustable"), filter.UserAdjustable);
    return object;
}

// Combines stored members with two flags computed from the entry. Format itself is written too, so
// a consumer can use the flags or interpret the text on its own.
JsonValue writeIniDatalogEntryJson(const ini::IniDatalogEntry &entry)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("ChannelName"), entry.ChannelName);
    object.insert(QStringLiteral("Label"), entry.Label);
    object.insert(QStringLiteral("Type"), entry.Type);
    object.insert(QStringLiteral("Format"), entry.Format);
    object.insert(QStringLiteral("Category"), entry.Category);
    object.insert(QStringLiteral("EnabledCondition"), entry.EnabledCondition);
    object.insert(QStringLiteral("Lag"), entry.Lag);
    // This and the next flag are method calls, not stored members. They are asked at the time of
    // writing, so they follow the entry's current state and there is nothing to keep in step by
    // hand.
    object.insert(QStringLiteral("IsBooleanFormat"), entry.IsBooleanFormat());
    object.insert(QStringLiteral("IsHexFormat"), entry.IsHexFormat());
    return object;
}

// Serves both the header and the record fields of a logger. StartBit and BitCount are written in
// bits and not converted to bytes: a field at StartBit 16 with BitCount 8 keeps those numbers,
// although it begins at byte 2.
JsonValue writeIniLoggerFieldJson(const ini::IniLoggerField &field)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), field.Name);
    object.insert(QStringLiteral("HeaderName"), field.HeaderName);
    object.insert(QStringLiteral("StartBit"), field.StartBit);
    object.insert(QStringLiteral("BitCount"), field.BitCount);
    object.insert(QStringLiteral("Scale"), field.Scale);
    object.insert(QStringLiteral("Translate"), field.Translate);
    object.insert(QStringLiteral("Units"), field.Units);
    object.insert(QStringLiteral("UpdateCondition"), field.UpdateCondition);
    object.insert(QStringLiteral("Hidden"), field.Hidden);
    return object;
}

namespace {

// A calculated field has an Expression where a logger field has its bit position, scale and
// translate. It therefore needs its own writer and its own list.
JsonValue calcFieldJson(const ini::IniLoggerCalcField &field)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), field.Name);
    object.insert(QStringLiteral("HeaderName"), field.HeaderName);
    object.insert(QStringLiteral("Units"), field.Units);
    object.insert(QStringLiteral("Expression"), field.Expression);
    object.insert(QStringLiteral("Hidden"), field.Hidden);
    return object;
}

// The marker refers to fields by name. Whether the logger has fields with those names is not
// checked here.
JsonValue markerJson(const ini::IniLoggerMarker &marker)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("YFieldName"), marker.YFieldName);
    object.insert(QStringLiteral("XFieldName"), marker.XFieldName);
    object.insert(QStringLiteral("Title"), marker.Title);
    object.insert(QStringLiteral("Position"), marker.Position);
    return object;
}

} // namespace

// Writes commands, lengths and flags first, then the four nested lists. The lengths are copied
// independently and not derived from the fields, so changing a field's bits does not alter
// RecordLength in the output.
JsonValue writeIniLoggerJson(const ini::IniLoggerDefinition &logger)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), logger.Name);
    object.insert(QStringLiteral("DisplayName"), logger.DisplayName);
    object.insert(QStringLiteral("Type"), logger.Type);
    object.insert(QStringLiteral("StartCommand"), logger.StartCommand);
    object.insert(QStringLiteral("StopCommand"), logger.StopCommand);
    object.insert(QStringLiteral("DataReadCommand"), logger.DataReadCommand);
    object.insert(QStringLiteral("DataReadyCondition"), logger.DataReadyCondition);
    object.insert(QStringLiteral("DataReadTimeout"), logger.DataReadTimeout);
    object.insert(QStringLiteral("ContinuousRead"), logger.ContinuousRead);
    object.insert(QStringLiteral("DataLength"), logger.DataLength);
    object.insert(QStringLiteral("HeaderLength"), logger.HeaderLength);
    object.insert(QStringLiteral("FooterLength"), logger.FooterLength);
    object.insert(QStringLiteral("RecordLength"), logger.RecordLength);
    object.insert(QStringLiteral("DefaultXAxis"), logger.DefaultXAxis);
    object.insert(QStringLiteral("OverlaidDatasetCount"), logger.OverlaidDatasetCount);
    object.insert(QStringLiteral("LogProcessorType"), logger.LogProcessorType);
    object.insert(QStringLiteral("SlavePort"), logger.SlavePort);
    object.insert(QStringLiteral("StopOnExit"), logger.StopOnExit);
    // Header and record fields share one element writer and differ only in the key they are stored
    // under, so a consumer must use that key to tell which part of the data a field describes.
    object.insert(QStringLiteral("HeaderFields"), writeRecordListJson(logger.HeaderFields, writeIniLoggerFieldJson));
    object.insert(QStringLiteral("RecordFields"), writeRecordListJson(logger.RecordFields, writeIniLoggerFieldJson));
    object.insert(QStringLiteral("CalcFields"), writeRecordListJson(logger.CalcFields, calcFieldJson));
    object.insert(QStringLiteral("VerticalMarkers"), writeRecordListJson(logger.VerticalMarkers, markerJson));
    return object;
}

} // namespace vl::cli
