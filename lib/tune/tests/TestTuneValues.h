#pragma once

// Tune values built in code for the tune library's tests.

#include "tune/Tune.h"

#include <QList>

namespace testdef {

inline vl::tune::TuneValue number(double value)
{
    vl::tune::TuneValue v;
    v.scalarValue = value;
    return v;
}

inline vl::tune::TuneValue rawBits(int value)
{
    vl::tune::TuneValue v;
    v.bitsRawValue = value;
    return v;
}

inline vl::tune::TuneValue numbers(QList<double> values)
{
    vl::tune::TuneValue v;
    v.arrayValues = std::move(values);
    return v;
}

} // namespace testdef
