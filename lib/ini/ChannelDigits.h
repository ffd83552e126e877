#pragma once

// The decimals a live channel is shown with, the same wherever it is shown
// (readouts, channel lists, dialog gauges): the value digits of the gauge
// that shows it, a front-page gauge first, else the channel's own digits.

#include <QString>

namespace vl::ini {

struct IniFile;

// `fallback` for a name that no gauge shows and that is no output channel.
int channelDigits(const IniFile &definition, const QString &channel, int fallback);

} // namespace vl::ini
