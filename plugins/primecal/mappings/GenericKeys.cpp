/*
 * Builds the ordered list of generic keys on first use and looks names up in it. Mapping files are
 * checked against this list when read and written in its order, so a change here alters both which
 * keys they may hold and how they are laid out.
 */
#include "mappings/GenericKeys.h"

namespace vl::primecal {

namespace {

std::vector<GenericKey> buildKeys()
{
    using K = GenericKey::Kind;
    // The names must match, letter for letter, those that genericValues fills in.
    std::vector<GenericKey> keys{
        {"engine.displacementCc", K::Number, "cc"},
        {"engine.cylinders", K::Number, ""},
        {"engine.compressionRatio", K::Number, ":1"},
        {"engine.firingOrder", K::Label, "1-2-3-..."},
        {"air.aspiration", K::Label, "na | turbo | supercharger"},
        {"throttle.type", K::Label, "cable | dbw"},
        {"throttle.boreMm", K::Number, "mm"},
        {"throttle.etbP", K::Number, ""},
        {"throttle.etbI", K::Number, ""},
        {"throttle.etbD", K::Number, ""},
        {"map.inputType", K::Label, "analog | onboard"},
        {"map.lowV", K::Number, "V"},
        {"map.lowKpa", K::Number, "kPa abs"},
        {"map.highV", K::Number, "V"},
        {"map.highKpa", K::Number, "kPa abs"},
        {"fuel.regulator", K::Label, "mapReferenced | returnless | sensed"},
        {"fuel.basePressureKpa", K::Number, "kPa gauge"},
        {"injector.flowCcMin", K::Number, "cc/min at base pressure"},
        {"injector.deadTime", K::Curve, "V -> ms"},
        {"coil.type", K::Label, "cop | wasted | distributor"},
        {"coil.dwell", K::Curve, "V -> ms"},
        {"trigger.pattern", K::Label, "toothed | named pattern"},
        {"trigger.totalTeeth", K::Number, ""},
        {"trigger.missingTeeth", K::Number, ""},
        {"trigger.offsetDeg", K::Number, "deg"},
    };
    // Adds twelve keys, the temperatures of a sensor before its resistances: clt.t1C, clt.t2C,
    // clt.t3C, clt.r1Ohm and so on, then the same for iat.
    for (char const *sensor : {"clt", "iat"}) {
        for (char const *point : {"1", "2", "3"})
            keys.push_back({std::string(sensor) + ".t" + point + "C", K::Number, "deg C"});
        for (char const *point : {"1", "2", "3"})
            keys.push_back({std::string(sensor) + ".r" + point + "Ohm", K::Number, "ohm"});
    }
    keys.push_back({"table.ve", K::Table, "RPM x kPa -> %"});
    keys.push_back({"table.ignition", K::Table, "RPM x kPa -> deg"});
    keys.push_back({"table.lambda", K::Table, "RPM x kPa -> lambda"});
    keys.push_back({"curve.idleRpm", K::Curve, "deg C -> RPM"});
    return keys;
}

} // namespace

// The list is never changed after it is built, so pointers into it stay valid while the program
// runs.
std::vector<GenericKey> const &genericKeys()
{
    static std::vector<GenericKey> const keys = buildKeys();
    return keys;
}

// Compares exactly, case included, and returns null for an unknown name. The linear search is
// enough for a list this short.
GenericKey const *findGenericKey(std::string const &key)
{
    for (auto const &entry : genericKeys()) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

} // namespace vl::primecal
