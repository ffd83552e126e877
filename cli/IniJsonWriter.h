#pragma once

// The canonical JSON form of a parsed definition: one writer per model
// record, each appending its members in a fixed order and always writing
// every member (absent optional texts as null). Entries of every named
// collection follow the definition's order.

#include "base/JsonValue.h"
#include "ini/IniFile.h"

#include <optional>
#include <vector>

namespace vl::cli {

// Shared value writers.
json::JsonValue writeOptionalStringJson(const std::optional<QString> &text);
json::JsonValue writeStringListJson(const QStringList &texts);
json::JsonValue writeStringMapJson(const ini::OrderedMap<QString, QString> &map);
json::JsonValue writeIntListJson(const std::vector<qint32> &numbers);

// Tables, scalars and reference tables.
json::JsonValue writeIniTableJson(const ini::IniTable &table);
json::JsonValue writeIniScalarJson(const ini::IniScalar &scalar);
json::JsonValue writeIniReferenceTableJson(const ini::IniReferenceTable &table);

// Menus, dialogs and indicators.
json::JsonValue writeIniMenuItemJson(const ini::IniMenuItem &item);
json::JsonValue writeIniDialogJson(const ini::IniDialog &dialog);
json::JsonValue writeIniIndicatorJson(const ini::IniIndicator &indicator);
json::JsonValue writeIniIndicatorPanelJson(const ini::IniIndicatorPanel &panel);
json::JsonValue writeIniFrontPageJson(const ini::IniFrontPage &frontPage);

// Analyzer filters, datalog entries and logger fields.
json::JsonValue writeIniAnalyzerFilterJson(const ini::IniAnalyzerFilter &filter);
json::JsonValue writeIniDatalogEntryJson(const ini::IniDatalogEntry &entry);
json::JsonValue writeIniLoggerFieldJson(const ini::IniLoggerField &field);

// Pages and fields.
json::JsonValue writeIniFieldJson(const ini::IniField &field);
json::JsonValue writeIniPagesJson(const ini::IniFile &definition);

// Gauges, curves and readout panels.
json::JsonValue writeIniGaugeJson(const ini::IniGauge &gauge);
json::JsonValue writeIniCurveJson(const ini::IniCurve &curve);
json::JsonValue writeIniReadoutPanelJson(const ini::IniReadoutPanel &panel);

// Logger definitions and the port editor.
json::JsonValue writeIniLoggerJson(const ini::IniLoggerDefinition &logger);
json::JsonValue writeIniPortEditorJson(const ini::IniPortEditor &editor);

// Constant extensions, setting groups and setting flags.
json::JsonValue writeIniConstantExtensionsJson(const ini::IniFile &definition);
json::JsonValue writeIniSettingGroupsJson(const ini::IniFile &definition);
json::JsonValue writeIniSettingFlagsJson(const ini::IniFile &definition);

// Every record of an ordered map under its key, in map order.
template <typename Value, typename Writer>
json::JsonValue writeKeyedRecordsJson(const ini::OrderedMap<QString, Value> &map, Writer writer)
{
    json::JsonValue object = json::JsonValue::makeObject();
    for (const auto &[key, value] : map)
        object.insert(key, writer(value));
    return object;
}

// Every element of a list as a record, in list order.
template <typename Value, typename Writer>
json::JsonValue writeRecordListJson(const std::vector<Value> &list, Writer writer)
{
    json::JsonValue array = json::JsonValue::makeArray();
    for (const Value &value : list)
        array.append(writer(value));
    return array;
}

// The whole document (63 members) and its two presets.
json::JsonValue writeIniJson(const ini::IniFile &definition);
json::JsonValue writeIniSectionJson(const ini::IniFile &definition); // "constants"
json::JsonValue writeIniUiDefsJson(const ini::IniFile &definition);  // "ui-defs"

} // namespace vl::cli
