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

// Pages and fields.
json::JsonValue writeIniFieldJson(const ini::IniField &field);
json::JsonValue writeIniPagesJson(const ini::IniFile &definition);

// Constant extensions, setting groups and setting flags.
json::JsonValue writeIniConstantExtensionsJson(const ini::IniFile &definition);
json::JsonValue writeIniSettingGroupsJson(const ini::IniFile &definition);
json::JsonValue writeIniSettingFlagsJson(const ini::IniFile &definition);

// The "constants" preset of dump-ini: header, pages, constants and settings.
json::JsonValue writeIniSectionJson(const ini::IniFile &definition);

} // namespace vl::cli
