// The canonical definition documents of dump-ini.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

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
    document.insert(QStringLiteral("Pages"), writeIniPagesJson(definition));
    document.insert(QStringLiteral("Constants"), writeStringMapJson(definition.Constants));
    document.insert(QStringLiteral("Defines"), writeStringMapJson(definition.Defines));
    document.insert(QStringLiteral("PcVariableExpressions"), writeStringMapJson(definition.PcVariableExpressions));
    document.insert(QStringLiteral("ConstantExtensions"), writeIniConstantExtensionsJson(definition));
    document.insert(QStringLiteral("SettingGroups"), writeIniSettingGroupsJson(definition));
    document.insert(QStringLiteral("SettingFlags"), writeIniSettingFlagsJson(definition));
    return document;
}

} // namespace vl::cli
