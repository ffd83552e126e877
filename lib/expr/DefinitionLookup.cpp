/*
 * Answers the evaluator's questions about a loaded definition. The named expression and the array
 * defaults are handed out as a pointer and a view into the definition, so they must not outlive it
 * or a change to it. The channel index is instead built from copies in one pass.
 */
#include "expr/DefinitionLookup.h"

#include "ini/IniFile.h"

namespace vl::expr {

const QString *namedExpression(const ini::IniFile &definition, const QString &name)
{
    return definition.ExpressionDefinitions.find(name);
}

bool isOutputChannel(const ini::IniFile &definition, const QString &name)
{
    return definition.OutputChannels.contains(name);
}

std::span<const double> defaultArrayValues(const ini::IniFile &definition, const QString &arrayName)
{
    for (const ini::IniConstantExtension &extension : definition.ConstantExtensions) {
        if (extension.ExtensionType == ini::IniExtensionType::DefaultValue
            && !extension.ArrayValues.empty()
            && extension.ConstantName.compare(arrayName, Qt::CaseInsensitive) == 0)
            return extension.ArrayValues;
    }
    return {};
}

QHash<std::int32_t, OffsetChannel> outputChannelsByOffset(const ini::IniFile &definition)
{
    QHash<std::int32_t, OffsetChannel> index;
    index.reserve(definition.OutputChannels.size());
    for (const auto &[name, channel] : definition.OutputChannels) {
        // insert() would replace an entry that is already there, so this test is what makes the
        // first channel win.
        if (index.contains(channel.Offset))
            continue;
        index.insert(channel.Offset, OffsetChannel{channel.Name, channel.Scale, channel.Translate,
                                                   double(channel.Digits), channel.Min, channel.Max});
    }
    return index;
}

} // namespace vl::expr
