/*
 * Two hash lookups settle an output channel; the constants are scanned linearly only when those
 * yield no label.
 */
#include "dash/BitOptionText.h"

namespace vl::dash {

QString bitOptionText(const DefinitionLabels *definition, const QString &name, int value)
{
    if (!definition || name.isEmpty())
        return {};
    const auto channel = definition->outputChannels.constFind(name);
    // A channel that lacks this value does not end the search: control falls through to the
    // constants.
    if (channel != definition->outputChannels.constEnd()) {
        const auto label = channel->constFind(value);
        if (label != channel->constEnd())
            return *label;
    }
    for (const DefinitionLabels::Constant &constant : definition->constants) {
        if (constant.name != name)
            continue;
        const auto label = constant.labels.constFind(value);
        if (label != constant.labels.constEnd())
            return *label;
    }
    return {};
}

} // namespace vl::dash
