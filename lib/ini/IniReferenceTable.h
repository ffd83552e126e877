#pragma once

// Reference tables of the [ReferenceTables] section: lookup tables indexed
// by the counts of an analogue-to-digital converter.

#include "ini/OrderedMap.h"

#include <QString>

#include <array>
#include <vector>

namespace vl::ini {

struct IniTableGenerator {
    QString Type; // the generator kind as written
    QString Label;
    QString XUnits;
    QString YUnits;
    double XLow = 0.0;
    double XHigh = 0.0;
    double YLow = 0.0;
    double YHigh = 0.0;
};

// A thermistor preset: a bias resistor and three temperature and resistance points.
struct IniThermOption {
    QString Name;
    double ResistorBias = 0.0;
    double TempPoint1 = 0.0;
    double ResPoint1 = 0.0;
    double TempPoint2 = 0.0;
    double ResPoint2 = 0.0;
    double TempPoint3 = 0.0;
    double ResPoint3 = 0.0;
};

// A braced expression (IsGenerator false) or the bare name of a generator.
struct IniSolution {
    QString Name;
    QString Expression;
    bool IsGenerator = false;
};

struct IniReferenceTable {
    QString Name; // the key in IniFile::ReferenceTables
    QString Title;
    QString TopicHelp;
    OrderedMap<qint32, QString> TableIdentifiers;             // identifier number -> label
    OrderedMap<qint32, std::array<double, 3>> TableLimits;    // identifier number -> limits as written
    qint32 AdcCount = 0;
    qint32 BytesPerAdc = 0;
    double Scale = 1.0;
    qint32 TableStartOffset = 0;
    std::vector<IniTableGenerator> TableGenerators;
    std::vector<IniThermOption> ThermOptions;
    std::vector<IniSolution> Solutions;
    QString SolutionsLabel;
};

} // namespace vl::ini
