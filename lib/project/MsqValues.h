#pragma once

// How a value an MSQ file gives a constant is held by a tune field.

#include "ini/IniField.h"
#include "tune/MsqReader.h"
#include "tune/Tune.h"

namespace vl::project {

// Whether a tune field holds a text of its own (a string field): the text an
// MSQ file gives such a field is compared with it and written to it exactly
// as the file holds it, also when it is empty or reads as a number, so that
// a restore point or an import gives back the tune's text byte for byte.
inline bool holdsText(const tune::TuneValue &value)
{
    return value.stringValue && !value.bitsRawValue && !value.enumValue && !value.scalarValue && !value.arrayValues;
}

// The field takes the file's value: an array its numbers, a number the
// scalar (and the bits value, rounded), a label the option of that exact
// label (definitionField gives the options; null keeps the bits value), a
// text the string.
void takeMsqValue(tune::TuneValue &field, const tune::MsqConstant &entry, const ini::IniField *definitionField);

} // namespace vl::project
