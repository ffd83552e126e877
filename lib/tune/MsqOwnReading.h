#pragma once

// The numbers of an MSQ document mean the bytes they give under the
// document's own values of the fields their scales and translates read:
// its own load source, its own stoichiometric ratio. Against a tune that
// reads those bytes otherwise (another load source, another ratio), each
// such number is re-expressed as the number the same bytes read as under
// the tune. A constant is then decided, and written, by the bytes the
// document meant, whether or not the fields its scale reads are written too.

#include "ini/IniFile.h"
#include "tune/FieldsByName.h"
#include "tune/MsqReader.h"
#include "tune/ScaleReaders.h"
#include "tune/Tune.h"

namespace vl::tune {

// The document with the numbers of every constant that no other field's
// expressions read re-expressed under `tune`; the document itself when its
// own values of the fields the scales read are the tune's. A constant
// whose scale gives no finite number on either side, or an array of
// another count than the field's, keeps its numbers.
MsqDocument msqInTuneReading(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                             const FieldsByName &fields, const ScaleReaders &readers);

} // namespace vl::tune
