/*
 * Turns the JSON object of one catalogue part into its typed record and reports what is wrong with
 * it on the way. The part readers begin with readPartInfo for the shared fields, go on to their
 * own fields, and then compare those that depend on one another. A problem does not stop the
 * reading, so one pass can report several and still return a record. Curves and temperature points
 * go through a nested ObjectReader that writes to the same issue list under a longer location.
 */
#include "catalog/PartReaders.h"

#include "catalog/Utf8Text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <set>

namespace vl::primecal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Three groups of 1 to 6 digits joined by single '.'.
bool isVersionText(std::string const &text)
{
    int groups = 0;
    std::size_t digits = 0;
    for (char const c : text) {
        if (isDigit(c)) {
            if (++digits > 6)
                return false;
        } else if (c == '.' && digits > 0) {
            ++groups;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0 && groups == 2;
}

// All or nothing: one element of the wrong type or with bad text empties the whole list, and the
// first one found draws the single report.
std::vector<std::string> readPartNumbers(ObjectReader &reader)
{
    json::Value const *value = reader.member("partNumbers", false);
    if (!value)
        return {};
    std::vector<std::string> numbers;
    bool good = value->type() == json::Type::Array;
    if (good) {
        for (auto const &element : value->asArray()) {
            if (element.type() != json::Type::String) {
                good = false;
                break;
            }
            numbers.push_back(element.asString());
        }
    }
    if (!good) {
        reader.report("partNumbers", "expected an array of strings");
        return {};
    }
    for (auto const &number : numbers) {
        if (!isCleanUtf8(number)) {
            reader.report("partNumbers", "expected UTF-8 text without NUL characters");
            return {};
        }
    }
    return numbers;
}

// One piece of a firing order as a strtol-like base-10 reading would take it:
// leading white space and '+' allowed, digits to the end, 32-bit range.
std::optional<std::int64_t> firingPiece(std::string_view piece)
{
    // from_chars accepts neither leading white space nor '+', so both are stripped first. " +3"
    // gives 3, while "+ 3" and "++3" give nothing because just one sign is taken and no space
    // after it.
    while (!piece.empty() && (piece.front() == ' ' || (piece.front() >= '\t' && piece.front() <= '\r')))
        piece.remove_prefix(1);
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return std::nullopt;
    // from_chars stops without an error at the first character it cannot use and would read "3x"
    // as 3, hence this test of the whole piece.
    for (char const c : piece) {
        if (!isDigit(c))
            return std::nullopt;
    }
    std::int64_t value = 0;
    auto const [stop, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number too big for 64 bits comes back as an error; one that fits there but not in 32 bits
    // is caught by the comparison.
    if (error != std::errc() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value;
}

// With repeats and numbers outside 1 to cylinders ruled out, having as many distinct numbers as
// cylinders proves that none is left out. For 4 cylinders "1-3-4-2" passes, "1-3-4" leaves seen at
// 3, and "1-3-3-2" fails on the repeat. cylinders must be positive.
bool firingOrderLists(std::string const &order, int cylinders)
{
    std::string_view text = order;
    // One closing '-' is forgiven, so "1-2-" reads as "1-2". A second one, or a doubled '-'
    // inside, leaves an empty piece, which firingPiece refuses.
    if (text.ends_with('-'))
        text.remove_suffix(1);
    std::set<std::int64_t> seen;
    bool bad = false;
    std::size_t start = 0;
    while (true) {
        std::size_t const dash = text.find('-', start);
        // After the last dash the count is npos and the piece runs to the end. start may then
        // equal the size of the text, for which substr still returns an empty piece.
        std::string_view const piece = text.substr(start, dash == std::string_view::npos ? dash : dash - start);
        auto const value = firingPiece(piece);
        if (!value || *value < 1 || *value > cylinders || !seen.insert(*value).second)
            bad = true;
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    return !bad && seen.size() == std::size_t(cylinders);
}

// Makes one report at most. The size limits are tested when the lengths agree, so looking at x
// covers y as well.
void checkCurveShape(ObjectReader &reader, Curve const &curve)
{
    if (curve.x.size() != curve.y.size())
        reader.report({}, "x and y need the same number of points");
    else if (curve.x.size() < 2 || curve.x.size() > 64)
        reader.report({}, "needs 2 to 64 points");
}

} // namespace

void checkIncreasing(ObjectReader &reader, std::string const &key, std::vector<double> const &bins)
{
    // Starting at 1 lets a list of no bins or one bin pass. The negated '>' refuses equal
    // neighbours and also NaN, which a plain '<=' would let through.
    for (std::size_t i = 1; i < bins.size(); ++i) {
        if (!(bins[i] > bins[i - 1])) {
            reader.report(key, "must be strictly increasing");
            return;
        }
    }
}

// Fills the fields shared by the part records, which are passed as their PartInfo base. The form
// checks of id and version skip an empty text, so the empty default of a missing key draws no
// second report from them. name is checked through isPresent instead, which tells an empty text
// from an absent key.
void readPartInfo(ObjectReader &reader, PartInfo &info)
{
    info.id = reader.readString("id", true);
    if (!info.id.empty() && !isValidId(info.id))
        reader.report("id", "use lowercase letters, digits, '-' and '.', up to 64 characters");
    info.name = reader.readString("name", true);
    if (reader.isPresent("name") && info.name.empty())
        reader.report("name", "must not be empty");
    info.version = reader.readString("version", true);
    if (!info.version.empty() && !isVersionText(info.version))
        reader.report("version", "expected three numbers, e.g. 1.0.0");
    info.description = reader.readString("description", false);
    if (json::Value const *old = reader.member("old", false)) {
        if (old->type() == json::Type::Bool)
            info.old = old->asBool();
        else
            reader.report("old", "expected true or false");
    }
    info.manufacturer = reader.readString("manufacturer", false);
    info.partNumbers = readPartNumbers(reader);
}

Engine readEngine(ObjectReader &reader)
{
    Engine engine;
    readPartInfo(reader, engine);
    engine.make = reader.readString("make", true);
    engine.family = reader.readString("family", false);
    engine.code = reader.readString("code", false);
    engine.years = reader.readString("years", false);
    engine.generation = reader.readString("generation", false);
    engine.blockMaterial = reader.readString("blockMaterial", false);
    engine.displacementCc = reader.readNumber("displacementCc", 50, 20000);
    engine.cylinders = reader.readWholeNumber("cylinders", 1, 16, true);
    engine.compressionRatio = reader.readNumber("compressionRatio", 5, 25);
    engine.firingOrder = reader.readString("firingOrder", true);
    // The order can be judged only against a usable count, so cylinders is read before this point
    // and the check is skipped when it is not positive. That also keeps firingOrderLists from
    // converting a negative count to a huge size.
    if (!engine.firingOrder.empty() && engine.cylinders > 0
        && !firingOrderLists(engine.firingOrder, engine.cylinders))
        reader.report("firingOrder", "must list each of the " + std::to_string(engine.cylinders)
                                         + " cylinders once, separated by '-'");
    engine.tables = reader.readString("tables", false);
    return engine;
}

Throttle readThrottle(ObjectReader &reader)
{
    Throttle throttle;
    readPartInfo(reader, throttle);
    throttle.type = reader.readWord("type", {"cable", "dbw"}, true);
    throttle.boreMm = reader.readNumber("boreMm", 10, 200);
    throttle.etbP = reader.readOptionalNumber("etbP");
    throttle.etbI = reader.readOptionalNumber("etbI");
    throttle.etbD = reader.readOptionalNumber("etbD");
    // The optionals are tested for holding a value, not for what it is, so a PID value of 0 counts
    // too.
    if (throttle.type == "cable" && (throttle.etbP || throttle.etbI || throttle.etbD))
        reader.report("type", "a cable throttle has no ETB PID values");
    return throttle;
}

MapSensor readMapSensor(ObjectReader &reader)
{
    MapSensor sensor;
    readPartInfo(reader, sensor);
    sensor.inputType = reader.readWord("inputType", {"analog", "onboard"}, true);
    sensor.subType = reader.readString("subType", false);
    sensor.lowV = reader.readNumber("lowV", 0, 5);
    sensor.lowKpa = reader.readNumber("lowKpa", 0, 1000);
    sensor.highV = reader.readNumber("highV", 0, 5);
    sensor.highKpa = reader.readNumber("highKpa", 0, 1000);
    // The voltages must rise but the pressures need only differ, so a sensor whose pressure falls
    // passes, such as 0.5 V at 100 kPa with 4.5 V at 20 kPa.
    if (!(sensor.lowV < sensor.highV))
        reader.report("highV", "must be above lowV");
    if (sensor.lowKpa == sensor.highKpa)
        reader.report("highKpa", "must differ from lowKpa");
    return sensor;
}

Injector readInjector(ObjectReader &reader)
{
    Injector injector;
    readPartInfo(reader, injector);
    injector.flowCcMin = reader.readNumber("flowCcMin", 10, 5000);
    injector.ratedPressureKpa = reader.readNumber("ratedPressureKpa", 100, 1000);
    // The four limits are the x range and then the y range: bins from 4 to 20, values from 0 to
    // 10.
    injector.deadTime = readCurve(reader, "deadTime", 4, 20, 0, 10);
    injector.impedance = reader.readWord("impedance", {"high", "low"}, false);
    injector.lengthMm = reader.readOptionalNumber("lengthMm");
    injector.oRingMm = reader.readOptionalNumber("oRingMm");
    return injector;
}

Coil readCoil(ObjectReader &reader)
{
    Coil coil;
    readPartInfo(reader, coil);
    coil.type = reader.readWord("type", {"cop", "wasted", "distributor"}, true);
    coil.dwell = readCurve(reader, "dwell", 4, 20, 0.3, 15);
    return coil;
}

Trigger readTrigger(ObjectReader &reader)
{
    Trigger trigger;
    readPartInfo(reader, trigger);
    trigger.pattern = reader.readString("pattern", true);
    if (!trigger.pattern.empty() && !isValidId(trigger.pattern))
        reader.report("pattern", "use lowercase letters, digits, '-' and '.'");
    // The pattern decides whether the tooth counts are required, so it has to be read before them.
    bool const toothed = trigger.pattern == "toothed";
    trigger.totalTeeth = reader.readWholeNumber("totalTeeth", 2, 300, toothed);
    trigger.missingTeeth = reader.readWholeNumber("missingTeeth", 0, 299, toothed);
    // 36 teeth with 1 missing pass, 36 with 36 missing do not: at least one tooth must remain.
    if (toothed && trigger.missingTeeth >= trigger.totalTeeth)
        reader.report("missingTeeth", "must be fewer than totalTeeth");
    // Presence is asked for rather than a nonzero count, so a given missingTeeth of 0 is reported
    // for other patterns as well.
    if (!toothed && (reader.isPresent("totalTeeth") || reader.isPresent("missingTeeth")))
        reader.report("pattern", "tooth counts apply only to the \"toothed\" pattern");
    trigger.offsetDeg = reader.readNumber("offsetDeg", -720, 720);
    return trigger;
}

TempSensor readTempSensor(ObjectReader &reader)
{
    TempSensor sensor;
    readPartInfo(reader, sensor);
    json::Value const *points = reader.member("points", true);
    if (!points)
        return sensor;
    // The exact size is settled here because the loops below index three elements of both the JSON
    // array and sensor.points.
    if (points->type() != json::Type::Array || points->asArray().size() != 3) {
        reader.report("points", "expected exactly three {\"c\", \"ohm\"} points");
        return sensor;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        ObjectReader point(points->asArray()[i], reader.location() + ".points[" + std::to_string(i) + "]",
                           reader.issues());
        // A point that is not an object keeps c and ohm at 0 and still takes part in the
        // comparison of temperatures below.
        if (!point.hasObject())
            continue;
        sensor.points[i].c = point.readNumber("c", -60, 250);
        sensor.points[i].ohm = point.readNumber("ohm", 1, 10000000);
        // The caller reports unknown keys of the part object alone, so those of a nested point
        // have to be reported here.
        point.reportUnknownKeys();
    }
    for (std::size_t i = 1; i < 3; ++i) {
        if (!(sensor.points[i].c > sensor.points[i - 1].c))
            reader.report("points", "temperatures must be strictly increasing");
    }
    return sensor;
}

// Reads the required member key as an object with the lists x and y. The limits apply to the
// single numbers of each list; x must also increase, while y may go up and down.
Curve readCurve(ObjectReader &reader, std::string const &key, double xLow, double xHigh, double yLow,
                double yHigh)
{
    Curve curve;
    json::Value const *value = reader.member(key, true);
    if (!value)
        return curve;
    ObjectReader nested(*value, reader.location() + "." + key, reader.issues());
    if (!nested.hasObject())
        return curve;
    if (json::Value const *x = nested.member("x", true))
        curve.x = nested.readNumberArray(*x, "x");
    if (json::Value const *y = nested.member("y", true))
        curve.y = nested.readNumberArray(*y, "y");
    nested.reportUnknownKeys();
    // These checks all run whatever the earlier ones found, so a curve with lists of different
    // lengths still gets its order and ranges checked. The curve is returned as read.
    checkCurveShape(nested, curve);
    checkIncreasing(nested, "x", curve.x);
    nested.checkRanges("x", curve.x, xLow, xHigh);
    nested.checkRanges("y", curve.y, yLow, yHigh);
    return curve;
}

} // namespace vl::primecal
