/*
 * Collects the values that a Selection supplies into a map by generic key. Each part is optional:
 * a part not chosen leaves its keys out, so a missing key means no choice and not zero. Injector
 * flow is the one value calculated from two choices, and it adds an issue when a pressure it needs
 * is not there.
 */
#include "mappings/GenericValues.h"

#include <cmath>

namespace vl::primecal {

namespace {

void putEngine(GenericValues &values, Engine const &engine)
{
    values["engine.displacementCc"] = engine.displacementCc;
    // The cast is needed for an integer count, because the variant does not accept a narrowing
    // conversion to double.
    values["engine.cylinders"] = double(engine.cylinders);
    values["engine.compressionRatio"] = engine.compressionRatio;
    values["engine.firingOrder"] = engine.firingOrder;
}

void putThrottle(GenericValues &values, Throttle const &throttle)
{
    values["throttle.type"] = throttle.type;
    values["throttle.boreMm"] = throttle.boreMm;
    // The gains are optional one by one; an unset gain leaves its key out, so it cannot be taken
    // for a gain of 0.
    if (throttle.etbP)
        values["throttle.etbP"] = *throttle.etbP;
    if (throttle.etbI)
        values["throttle.etbI"] = *throttle.etbI;
    if (throttle.etbD)
        values["throttle.etbD"] = *throttle.etbD;
}

void putMapSensor(GenericValues &values, MapSensor const &sensor)
{
    values["map.inputType"] = sensor.inputType;
    values["map.lowV"] = sensor.lowV;
    values["map.lowKpa"] = sensor.lowKpa;
    values["map.highV"] = sensor.highV;
    values["map.highKpa"] = sensor.highKpa;
}

void putTrigger(GenericValues &values, Trigger const &trigger)
{
    values["trigger.pattern"] = trigger.pattern;
    // Tooth counts go out only with the toothed pattern; for a named pattern the two keys stay
    // absent.
    if (trigger.pattern == "toothed") {
        values["trigger.totalTeeth"] = double(trigger.totalTeeth);
        values["trigger.missingTeeth"] = double(trigger.missingTeeth);
    }
    values["trigger.offsetDeg"] = trigger.offsetDeg;
}

void putTempSensorPoints(GenericValues &values, std::string const &prefix, std::optional<TempSensor> const &sensor)
{
    if (!sensor)
        return;
    for (std::size_t i = 0; i < sensor->points.size(); ++i) {
        // Points count from 0 here and from 1 in the keys: points[0] of clt becomes clt.t1C and
        // clt.r1Ohm.
        std::string const point = std::to_string(i + 1);
        values[prefix + ".t" + point + "C"] = sensor->points[i].c;
        values[prefix + ".r" + point + "Ohm"] = sensor->points[i].ohm;
    }
}

void putEngineTables(GenericValues &values, EngineTables const &tables)
{
    // The kind is the tail of the key, so ve ends up as table.ve. It is not checked against the
    // generic keys here.
    for (auto const &[kind, table] : tables.tables)
        values["table." + kind] = table;
    for (auto const &[kind, curve] : tables.curves)
        values["curve." + kind] = curve;
}

} // namespace

GenericValues genericValues(Selection const &selection, std::vector<Issue> &issues)
{
    GenericValues values;
    if (selection.engine)
        putEngine(values, *selection.engine);
    if (!selection.aspiration.empty())
        values["air.aspiration"] = selection.aspiration;
    if (selection.throttle)
        putThrottle(values, *selection.throttle);
    if (selection.mapSensor)
        putMapSensor(values, *selection.mapSensor);
    if (!selection.regulator.empty())
        values["fuel.regulator"] = selection.regulator;
    double const basePressure = selection.basePressureKpa;
    if (basePressure > 0)
        values["fuel.basePressureKpa"] = basePressure;
    if (auto const &injector = selection.injector) {
        // Flow grows with the square root of pressure: 500 cc/min rated at 300 kPa gives 550 at
        // 363 kPa, as the root of 1.21 is 1.1. The negated tests catch NaN as well as zero and
        // below, before either pressure reaches the division or the root.
        if (!(basePressure > 0))
            issues.push_back({"fuel.basePressureKpa", "base fuel pressure is needed to set injector flow"});
        else if (!(injector->ratedPressureKpa > 0)) // a catalogue record kept with its problems
            issues.push_back({"injector.flowCcMin", "the injector's rated pressure is needed to set injector flow"});
        else
            values["injector.flowCcMin"] = injector->flowCcMin * std::sqrt(basePressure / injector->ratedPressureKpa);
        // Dead time does not depend on the pressures, so it is set even when the flow could not
        // be.
        values["injector.deadTime"] = injector->deadTime;
    }
    if (selection.coil) {
        values["coil.type"] = selection.coil->type;
        values["coil.dwell"] = selection.coil->dwell;
    }
    if (selection.trigger)
        putTrigger(values, *selection.trigger);
    putTempSensorPoints(values, "clt", selection.coolantSensor);
    putTempSensorPoints(values, "iat", selection.airSensor);
    if (selection.engineTables)
        putEngineTables(values, *selection.engineTables);
    return values;
}

} // namespace vl::primecal
