#pragma once

// What one MSQ constant would make of the tune field of its name when it is
// written as an import writes it: a number through the write's rounding (a
// bits field's number rounded ties to even and clamped to its bits), a
// label to the option it names, a text as it stands. Whether the constant
// changes the field is then a question of bytes (see StoredBytes): a
// constant whose bytes the tune already holds changes nothing.

#include "ini/IniFile.h"
#include "tune/MsqReader.h"
#include "tune/Tune.h"

#include <optional>

namespace vl::tune {

struct MsqEntryValue {
    // The field's value once the constant is written; empty when the
    // constant writes nothing the comparison can encode.
    std::optional<TuneValue> value;
    // A text that names none of the bits field's options: it cannot be
    // written.
    bool unknownOption = false;
};

// Whether a tune field holds a text of its own (a string field): the text an
// MSQ file gives such a field is compared with it and written to it exactly
// as the file holds it, also when it is empty or reads as a number, so that
// a restore point or an import gives back the tune's text byte for byte.
inline bool holdsText(const TuneValue &value)
{
    return value.stringValue && !value.bitsRawValue && !value.enumValue && !value.scalarValue && !value.arrayValues;
}

// Whether a text the constant writes is the held text as the program's own
// MSQ file gives that back (see msqCarriedText): what the file cannot carry
// (NUL, control characters, a lone CR) is then no change.
bool msqTextHeld(const ini::IniField &field, const TuneValue &held, const TuneValue &written);

// The first field of that exact name, in page order and then field order.
const ini::IniField *msqField(const ini::IniFile &definition, const QString &name);

// `field` may be null (a name the definition lacks).
MsqEntryValue msqEntryValue(const MsqConstant &entry, const ini::IniField *field, const TuneValue &current);

// Whether writing the constant would change what the tune holds: false for
// a name the tune does not hold. The constant's side is encoded on
// `fileTune` (the tune as the file would leave it), the current value on
// `tune`; without a definition, or for a name it lacks, numbers differ when
// more than 0.0001 apart and texts when they differ other than in what the
// program's MSQ file cannot carry (see msqCarriedText).
bool msqEntryDiffers(const MsqConstant &entry, const Tune &tune, const Tune &fileTune,
                     const ini::IniFile *definition);
// The same with the constant's field found already (msqField, or a
// FieldsByName of the definition); null for a name the definition lacks.
bool msqEntryDiffers(const MsqConstant &entry, const ini::IniField *field, const Tune &tune, const Tune &fileTune,
                     const ini::IniFile &definition);

// The tune with every constant of the document that it holds written in
// its place (constants that cannot be written are left out).
Tune msqDocumentTune(const MsqDocument &document, const Tune &tune, const ini::IniFile *definition);

} // namespace vl::tune
