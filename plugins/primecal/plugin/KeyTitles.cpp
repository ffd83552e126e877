/*
 * Supplies readable titles for generic keys and collects the definition fields to read for a set
 * of values. Titles come from a fixed table first, then from a rule for thermistor points, and
 * otherwise the key stands for itself. The field list joins the mapping's constants with the
 * fields of those values the mapping can place.
 */
#include "plugin/KeyTitles.h"

#include <map>
#include <set>

namespace vl::primecal {

std::string keyTitle(std::string const &key)
{
    static std::map<std::string, std::string> const titles{
        {"engine.displacementCc", "Engine capacity"},
        {"engine.cylinders", "Cylinders"},
        {"engine.compressionRatio", "Compression ratio"},
        {"engine.firingOrder", "Firing order"},
        {"air.aspiration", "Aspiration"},
        {"throttle.type", "Throttle type"},
        {"throttle.boreMm", "Throttle bore"},
        {"throttle.etbP", "Throttle PID P"},
        {"throttle.etbI", "Throttle PID I"},
        {"throttle.etbD", "Throttle PID D"},
        {"map.inputType", "MAP input type"},
        {"map.lowV", "MAP low voltage"},
        {"map.lowKpa", "MAP low pressure"},
        {"map.highV", "MAP high voltage"},
        {"map.highKpa", "MAP high pressure"},
        {"fuel.regulator", "Fuel pressure regulator"},
        {"fuel.basePressureKpa", "Base fuel pressure"},
        {"injector.flowCcMin", "Injector flow"},
        {"injector.deadTime", "Injector dead time"},
        {"coil.type", "Ignition mode"},
        {"coil.dwell", "Dwell"},
        {"trigger.pattern", "Trigger pattern"},
        {"trigger.totalTeeth", "Trigger total teeth"},
        {"trigger.missingTeeth", "Trigger missing teeth"},
        {"trigger.offsetDeg", "Trigger offset"},
        {"table.ve", "VE table"},
        {"table.ignition", "Ignition table"},
        {"table.lambda", "Target lambda table"},
        {"curve.idleRpm", "Idle target RPM"},
        {"constant", "Required setting"},
    };
    auto const found = titles.find(key);
    if (found != titles.end())
        return found->second;
    // The thermistor points: "clt.t2C", "iat.r3Ohm".
    if (key.size() > 5 && (key.starts_with("clt.") || key.starts_with("iat."))) {
        // The length check above makes characters 4 and 5 readable. In "iat.r3Ohm" they are 'r'
        // and '3', giving "Air temperature sensor resistance 3". Any letter other than 't' reads
        // as resistance.
        std::string title = key.starts_with("clt.") ? "Coolant sensor" : "Air temperature sensor";
        title += key[4] == 't' ? " temperature " : " resistance ";
        title += key[5];
        return title;
    }
    return key;
}

std::vector<std::string> fieldsNeeded(GenericValues const &values, Mapping const &mapping)
{
    // The set gives the sorted order and drops repeats, as when two tables share an axis field.
    std::set<std::string> fields;
    // Constants are needed whatever values were chosen, so they go in before the values are looked
    // at.
    for (auto const &constant : mapping.constants)
        fields.insert(constant.field);
    for (auto const &[key, value] : values) {
        auto const found = mapping.values.find(key);
        // A key the mapping lacks, or lists without an entry, has no field to read.
        if (found == mapping.values.end() || !found->second)
            continue;
        MapEntry const &entry = *found->second;
        fields.insert(entry.field);
        // An empty axis name means the entry has no such axis; inserting it would ask for a field
        // with an empty name.
        if (!entry.x.empty())
            fields.insert(entry.x);
        if (!entry.y.empty())
            fields.insert(entry.y);
    }
    return {fields.begin(), fields.end()};
}

} // namespace vl::primecal
