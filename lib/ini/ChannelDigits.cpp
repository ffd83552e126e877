/*
 * Searches the front-page gauges, then all gauges, then the output channels, and the first match
 * decides.
 */
#include "ini/ChannelDigits.h"

#include "ini/IniFile.h"

namespace vl::ini {

int channelDigits(const IniFile &definition, const QString &channel, int fallback)
{
    for (const QString &name : definition.FrontPage.GaugeRefs) {
        // The name may belong to no gauge, so the result is tested before use.
        const IniGauge *gauge = definition.Gauges.find(name);
        if (gauge && gauge->Channel == channel)
            return gauge->ValueDigits;
    }
    for (const auto &[name, gauge] : definition.Gauges) {
        if (gauge.Channel == channel)
            return gauge.ValueDigits;
    }
    if (const IniField *output = definition.OutputChannels.find(channel))
        return output->Digits;
    return fallback;
}

} // namespace vl::ini
