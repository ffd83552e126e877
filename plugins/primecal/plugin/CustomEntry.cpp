// The custom part of a wizard list: the page's form values as a parts.json
// entry, so that the catalogue's own check validates it.

#include "plugin/Wizard.h"

#include "plugin/CurveText.h"

#include <algorithm>

namespace vl::primecal {

namespace {

// Pairs the curve's x as temperature with its y as resistance. It indexes both vectors by the
// length of x, which relies on parseCurveText filling them equally.
json::Value tempPoints(Curve const &curve)
{
    std::vector<json::Value> points;
    for (std::size_t i = 0; i < curve.x.size(); ++i) {
        json::Object point;
        point["c"] = json::Value(curve.x[i]);
        point["ohm"] = json::Value(curve.y[i]);
        points.emplace_back(std::move(point));
    }
    return json::Value(std::move(points));
}

} // namespace

// Builds the entry from the form values of one list. Problems are appended to whatever the
// caller's vector already holds. When a curve cannot be used the result is a default json::Value
// instead of a partly filled entry; the numbers themselves are not range-checked here.
json::Value Wizard::customEntry(List list, std::vector<std::string> &problems) const
{
    json::Object entry;
    entry["id"] = json::Value("custom");
    entry["name"] = json::Value(customName(list));
    entry["version"] = json::Value("1.0.0");
    auto const put = [&](char const *key, char const *formKey) { entry[key] = json::Value(number(formKey)); };
    // Parses one curve field and passes its error on to problems, so the cases below only have to
    // return when it yields nothing.
    auto const curveOf = [&](char const *formKey, std::string const &name) -> std::optional<Curve> {
        std::string error;
        auto curve = parseCurveText(text(formKey), name, error);
        if (!curve)
            problems.push_back(error);
        return curve;
    };
    std::string const name = customName(list);
    // There is no default case: a value outside the enumeration yields an entry with just the id,
    // name and version.
    switch (list) {
    case List::Engine:
        entry["make"] = json::Value("Custom");
        put("displacementCc", "engine.cc");
        put("cylinders", "engine.cylinders");
        put("compressionRatio", "engine.cr");
        entry["firingOrder"] = json::Value(text("engine.firing"));
        break;
    case List::Throttle: {
        // Choice 0, or a negative one, means a cable throttle. The three PID values are read and
        // written only for the other type, so a cable entry has no such keys.
        bool const driveByWire = choice("throttle.type") > 0;
        entry["type"] = json::Value(driveByWire ? "dbw" : "cable");
        put("boreMm", "throttle.bore");
        if (driveByWire) {
            put("etbP", "throttle.etbP");
            put("etbI", "throttle.etbI");
            put("etbD", "throttle.etbD");
        }
        break;
    }
    case List::MapSensor:
        entry["inputType"] = json::Value("analog");
        put("lowV", "map.lowV");
        put("lowKpa", "map.lowKpa");
        put("highV", "map.highV");
        put("highKpa", "map.highKpa");
        break;
    case List::Injector: {
        put("flowCcMin", "injector.flow");
        put("ratedPressureKpa", "injector.rated");
        // The suffix goes in front of the parser's message, so the user sees which field of the
        // part is meant.
        auto const deadTime = curveOf("injector.deadTime", name + " dead time");
        if (!deadTime)
            return json::Value();
        entry["deadTime"] = curveJson(*deadTime);
        break;
    }
    case List::Coil: {
        static char const *const types[]{"cop", "wasted", "distributor"};
        // The clamp keeps the index inside the three names: a choice of -1 gives "cop" and 5 gives
        // "distributor".
        entry["type"] = json::Value(types[std::clamp(choice("coil.type"), 0, 2)]);
        auto const dwell = curveOf("coil.dwell", name + " dwell");
        if (!dwell)
            return json::Value();
        entry["dwell"] = curveJson(*dwell);
        break;
    }
    case List::Trigger:
        entry["pattern"] = json::Value("toothed");
        put("totalTeeth", "trigger.total");
        put("missingTeeth", "trigger.missing");
        put("offsetDeg", "trigger.offset");
        break;
    case List::CoolantSensor:
    case List::AirSensor: {
        // Both sensor lists build the same kind of entry and differ only in the form field they
        // read.
        auto const points = curveOf(list == List::CoolantSensor ? "clt.points" : "iat.points", name);
        if (!points)
            return json::Value();
        // The parser accepts any number of points from one up, so the count is enforced here:
        // "0:5000, 25:2000" parses but is refused with two points.
        if (points->x.size() != 3) {
            problems.push_back(name + ": enter exactly three temperature:ohm pairs");
            return json::Value();
        }
        entry["points"] = tempPoints(*points);
        break;
    }
    }
    return json::Value(std::move(entry));
}

} // namespace vl::primecal
