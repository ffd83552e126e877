#pragma once

// The record readers of the part categories: each turns the object of an
// ObjectReader into a record, reporting every problem and storing fixed
// defaults for what is missing or of the wrong kind. They do not report the
// part object's unknown keys; the caller does, after them.

#include "catalog/ObjectReader.h"
#include "catalog/Parts.h"

namespace vl::primecal {

void readPartInfo(ObjectReader &reader, PartInfo &info);
Engine readEngine(ObjectReader &reader);
Throttle readThrottle(ObjectReader &reader);
MapSensor readMapSensor(ObjectReader &reader);
Injector readInjector(ObjectReader &reader);
Coil readCoil(ObjectReader &reader);
Trigger readTrigger(ObjectReader &reader);
TempSensor readTempSensor(ObjectReader &reader);
Curve readCurve(ObjectReader &reader, std::string const &key, double xLow, double xHigh, double yLow,
                double yHigh);

// The first bin that is not above the one before it draws "must be strictly
// increasing" at key.
void checkIncreasing(ObjectReader &reader, std::string const &key, std::vector<double> const &bins);

} // namespace vl::primecal
