#pragma once

// The parts catalogue (parts.json) and one engine's base tables
// (tables/<engine>.json) as plain records, the fixed kind lists and the
// identifier rule. Readers build these records, the writers turn them back
// into JSON, the wizard and the generic values read them.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::primecal {

// The fields every part shares; each part record derives from it.
struct PartInfo
{
    std::string id;
    std::string name;
    std::string version = "1.0.0";
    std::string description;
    bool old = false;
    std::string manufacturer;
    std::vector<std::string> partNumbers;
};

// A curve: bins x, one value y per bin. Records read with problems may hold
// lists of different lengths.
struct Curve
{
    std::vector<double> x;
    std::vector<double> y;

    bool operator==(Curve const &) const = default;
};

// A table: column bins x, row bins y, values z row after row (the value of
// row r, column c is z[r * x.size() + c]). Records read with problems may
// hold fewer or more values.
struct Table
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;

    bool operator==(Table const &) const = default;
};

struct Engine : PartInfo
{
    std::string make;
    std::string family;
    std::string code;
    std::string years;
    std::string generation;
    std::string blockMaterial;
    double displacementCc = 0;
    int cylinders = 0;
    double compressionRatio = 0;
    std::string firingOrder;
    std::string tables;
};

struct Throttle : PartInfo
{
    std::string type;
    double boreMm = 0;
    std::optional<double> etbP;
    std::optional<double> etbI;
    std::optional<double> etbD;
};

struct MapSensor : PartInfo
{
    std::string inputType;
    std::string subType;
    double lowV = 0;
    double lowKpa = 0;
    double highV = 0;
    double highKpa = 0;
};

struct Injector : PartInfo
{
    double flowCcMin = 0;
    double ratedPressureKpa = 0;
    Curve deadTime;
    std::string impedance;
    std::optional<double> lengthMm;
    std::optional<double> oRingMm;
};

struct Coil : PartInfo
{
    std::string type;
    Curve dwell;
};

struct Trigger : PartInfo
{
    std::string pattern;
    int totalTeeth = 0;
    int missingTeeth = 0;
    double offsetDeg = 0;
};

struct TempPoint
{
    double c = 0;
    double ohm = 0;
};

struct TempSensor : PartInfo
{
    std::array<TempPoint, 3> points{};
};

struct Parts
{
    std::vector<Engine> engines;
    std::vector<Throttle> throttles;
    std::vector<MapSensor> mapSensors;
    std::vector<Injector> injectors;
    std::vector<Coil> coils;
    std::vector<Trigger> triggers;
    std::vector<TempSensor> tempSensors;
};

struct EngineTables
{
    std::string id;
    std::string source;
    std::map<std::string, Table> tables;
    std::map<std::string, Curve> curves;
};

// "ve", "ignition", "lambda".
std::vector<std::string> const &tableKinds();
// "idleRpm".
std::vector<std::string> const &curveKinds();
// "engines", "throttles", "mapSensors", "injectors", "coils", "triggers",
// "tempSensors": the order of the lists of Parts.
std::vector<std::string> const &partCategories();

// 1 to 64 bytes of lowercase ASCII letters, digits, '-' and '.', the first a
// letter or digit.
bool isValidId(std::string const &text);

} // namespace vl::primecal
