#pragma once

// The live channel that gives a curve's current X position: the channel
// named on its xBins line, else the channel of the gauge its gauge line
// names; empty when neither gives one.

#include "ini/IniFile.h"

namespace vl::viewdata {

inline QString curveInputChannel(const vl::ini::IniFile &definition, const vl::ini::IniCurve &curve)
{
    if (!curve.XBinChannel.isEmpty())
        return curve.XBinChannel;
    const vl::ini::IniGauge *gauge = curve.Gauge.isEmpty() ? nullptr : definition.Gauges.find(curve.Gauge);
    return gauge ? gauge->Channel : QString();
}

} // namespace vl::viewdata
