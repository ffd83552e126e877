#pragma once

// Whether a tune field holds a text of its own (a string field): the text an
// MSQ file gives such a field is compared with it and written to it exactly
// as the file holds it, also when it is empty or reads as a number, so that
// a restore point or an import gives back the tune's text byte for byte.

#include "tune/Tune.h"

inline bool holdsText(const vl::tune::TuneValue &value)
{
    return value.stringValue && !value.bitsRawValue && !value.enumValue && !value.scalarValue && !value.arrayValues;
}
