// Constant extensions, setting groups and setting flags of the canonical
// definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {
namespace {

using json::JsonValue;

// Looks the name up by the enumerator's numeric value, so the table has to follow the enum's order
// exactly. Value 2 gives "RawValue" and value 11 gives "DisplayInHex", the last entry. An
// enumerator inserted in the middle of the enum needs its name at the same place here, or every
// later name shifts.
QString extensionTypeName(ini::IniExtensionType type)
{
    static const char *const kNames[] = {
        "RequiresPowerCycle", "DefaultValue", "RawValue", "ControllerPriority",
        "ReadOnly", "ReverseIndex", "OppositeEndian", "UseMappingTable",
        "MaintainConstantValue", "MaximumElements", "NoMsqSave", "DisplayInHex",
    };
    const qint32 number = qint32(type);
    // The table size is cast to a signed type so that both comparisons are signed. A value such as
    // -1 or 12 gives a null QString and never reaches the array access.
    if (number < 0 || number >= qint32(std::size(kNames)))
        return {};
    return QString::fromLatin1(kNames[number]);
}

} // namespace

// Produces an array and not an object keyed by constant, so several extensions of one constant
// each keep their own record.
JsonValue writeIniConstantExtensionsJson(const ini::IniFile &definition)
{
    JsonValue extensions = JsonValue::makeArray();
    for (const ini::IniConstantExtension &extension : definition.ConstantExtensions) {
        JsonValue object = JsonValue::makeObject();
        object.insert(QStringLiteral("ConstantName"), extension.ConstantName);
        object.insert(QStringLiteral("ExtensionType"), extensionTypeName(extension.ExtensionType));
        object.insert(QStringLiteral("Value"), extension.Value);
        // "ArrayValues" is written next to "Value" for every extension type, as [] when the
        // extension has no numbers.
        JsonValue numbers = JsonValue::makeArray();
        for (const double number : extension.ArrayValues)
            numbers.append(number);
        object.insert(QStringLiteral("ArrayValues"), std::move(numbers));
        extensions.append(std::move(object));
    }
    return extensions;
}

// Each group sits under its map key, and its own Name is written separately inside the record.
// Options form an array, which keeps their order.
JsonValue writeIniSettingGroupsJson(const ini::IniFile &definition)
{
    JsonValue groups = JsonValue::makeObject();
    for (const auto &[key, group] : definition.SettingGroups) {
        JsonValue object = JsonValue::makeObject();
        object.insert(QStringLiteral("Name"), group.Name);
        object.insert(QStringLiteral("DisplayName"), group.DisplayName);
        JsonValue options = JsonValue::makeArray();
        for (const ini::IniSettingOption &option : group.Options) {
            JsonValue record = JsonValue::makeObject();
            record.insert(QStringLiteral("Name"), option.Name);
            record.insert(QStringLiteral("DisplayName"), option.DisplayName);
            record.insert(QStringLiteral("IsDefault"), option.IsDefault);
            options.append(std::move(record));
        }
        object.insert(QStringLiteral("Options"), std::move(options));
        // Copied as stored: it is neither checked against the options just written nor derived
        // from their IsDefault flags.
        object.insert(QStringLiteral("SelectedOption"), group.SelectedOption);
        groups.insert(key, std::move(object));
    }
    return groups;
}

// Same layout as the groups: the map key names the member and the record repeats the flag's own
// Name. DefaultValue and IsActive are both written, so the current state does not hide the
// default.
JsonValue writeIniSettingFlagsJson(const ini::IniFile &definition)
{
    JsonValue flags = JsonValue::makeObject();
    for (const auto &[key, flag] : definition.SettingFlags) {
        JsonValue object = JsonValue::makeObject();
        object.insert(QStringLiteral("Name"), flag.Name);
        object.insert(QStringLiteral("DefaultValue"), flag.DefaultValue);
        object.insert(QStringLiteral("IsActive"), flag.IsActive);
        flags.insert(key, std::move(object));
    }
    return flags;
}

} // namespace vl::cli
