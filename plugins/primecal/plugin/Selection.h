#pragma once

// The wizard's finished choices: the chosen parts as full records (picked
// from the catalogue or entered as custom parts), the aspiration and
// regulator words, the base fuel pressure and the chosen engine's tables.

#include "catalog/Parts.h"

#include <optional>
#include <string>

namespace vl::primecal {

struct Selection
{
    std::optional<Engine> engine;
    // "na", "turbo" or "supercharger".
    std::string aspiration;
    std::optional<Throttle> throttle;
    std::optional<MapSensor> mapSensor;
    // "mapReferenced", "returnless" or "sensed".
    std::string regulator;
    double basePressureKpa = 0;
    std::optional<Injector> injector;
    std::optional<Coil> coil;
    std::optional<Trigger> trigger;
    std::optional<TempSensor> coolantSensor;
    std::optional<TempSensor> airSensor;
    // Points into the wizard's data set: valid while that wizard lives.
    EngineTables const *engineTables = nullptr;
};

} // namespace vl::primecal
