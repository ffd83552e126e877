#pragma once

// Starting tables computed from a few engine figures: a VE table and a
// target AFR table over engine speed (x) and load (y).

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vl::tableops {

enum class GeneratorKind { Ve, Afr };

struct GeneratorParameters {
    double idleRpm = 800;
    double peakRpm = 4000;
    double redline = 7000;
    double loadMin = 20;
    double loadMax = 100;
    double idleValue = 55;
    double peakValue = 95;
    double fullValue = 80;
    bool generateAxes = false;
};

// "veTableGenerator" or "afrTableGenerator"; nothing for any other text.
std::optional<GeneratorKind> generatorKind(const QString &name);

// The parameters of the view's map over the kind's defaults; a present key
// that does not convert counts as 0 (false).
GeneratorParameters generatorParameters(GeneratorKind kind, const QVariantMap &map);

struct GeneratorTarget {
    int rows = 0;
    int cols = 0;
    std::vector<double> xBins; // used without generateAxes
    std::vector<double> yBins;
    double low = -1e100;  // the target field's limits
    double high = 1e100;
};

struct GeneratedTable {
    QString error; // empty on success
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z; // row-major, rows x cols
};

GeneratedTable generateTable(GeneratorKind kind, const GeneratorParameters &parameters,
                             const GeneratorTarget &target);

} // namespace vl::tableops
