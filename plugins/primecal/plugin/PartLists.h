#pragma once

// The part vector of the data set behind each wizard list (both sensor lists
// show the temperature sensors) and the catalogue category it belongs to.

#include "catalog/Parts.h"
#include "plugin/Wizard.h"

namespace vl::primecal {

inline bool isListValue(List list) { return int(list) >= 0 && int(list) <= 7; }

// Calls visit with the list's part vector; nothing for a value outside the
// enumeration.
template<typename Visit>
void withPartList(Parts const &parts, List list, Visit &&visit)
{
    switch (list) {
    case List::Engine: visit(parts.engines); break;
    case List::Throttle: visit(parts.throttles); break;
    case List::MapSensor: visit(parts.mapSensors); break;
    case List::Injector: visit(parts.injectors); break;
    case List::Coil: visit(parts.coils); break;
    case List::Trigger: visit(parts.triggers); break;
    case List::CoolantSensor:
    case List::AirSensor: visit(parts.tempSensors); break;
    }
}

// The list of a catalogue that holds records of type T.
template<typename T>
std::vector<T> const &recordsOf(Parts const &parts)
{
    if constexpr (std::is_same_v<T, Engine>)
        return parts.engines;
    else if constexpr (std::is_same_v<T, Throttle>)
        return parts.throttles;
    else if constexpr (std::is_same_v<T, MapSensor>)
        return parts.mapSensors;
    else if constexpr (std::is_same_v<T, Injector>)
        return parts.injectors;
    else if constexpr (std::is_same_v<T, Coil>)
        return parts.coils;
    else if constexpr (std::is_same_v<T, Trigger>)
        return parts.triggers;
    else
        return parts.tempSensors;
}

} // namespace vl::primecal
