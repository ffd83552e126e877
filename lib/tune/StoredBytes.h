#pragma once

// Whether two values of one field would leave different bytes in the ECU.
// Every comparison of tune values (the connect sync, the difference report,
// the comparison grids, the MSQ import and restore) asks this one question:
// two values differ exactly where their bytes do.
//
// Each side is encoded as a write encodes it: through the field's storage
// type, with the scale and translate evaluated on that side's own tune, the
// write's rounding, clamped to the storage range (a field's limits play no
// part). A bits value stores its bits, a text its characters cut to the
// declared length, with CR LF line ends read as LF: a text that differs
// only in its line ends is the same text. Arrays of different element
// counts always differ. A field whose type the codec never writes (an
// untyped PC variable, say) has no bytes: its numbers differ when they are
// more than 0.0001 apart. A typed numeric PC variable, never written to the
// ECU either, compares its numbers at the step of its type without the
// type's range (511 and 255 differ in a U08 one).

#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <optional>
#include <utility>
#include <vector>

namespace vl::tune {

// One side of a comparison: a value and the tune it belongs to, whose
// settings give the field's scale and translate. A caller that has worked
// out the field's scale and translate on that tune already gives them.
struct StoredSide {
    const TuneValue &value;
    const Tune &tune;
    std::optional<std::pair<double, double>> scaling = std::nullopt;
};

bool storesDifferently(const ini::IniField &field, const StoredSide &a, const StoredSide &b,
                       const ini::IniFile &definition);

// For each element that both sides' arrays hold and the field declares,
// whether its bytes differ. Empty when either side holds no array.
std::vector<bool> differingElements(const ini::IniField &field, const StoredSide &a, const StoredSide &b,
                                    const ini::IniFile &definition);

// Whether two values hold the same content: the same numbers to the last
// bit, texts and bits (names, units and digits aside). A field encodes two
// such values alike under one scale and translate, and what a file's value
// makes of either is the same.
bool sameContent(const TuneValue &a, const TuneValue &b);

// The bits value a write stores for a number: rounded to the nearest integer
// (ties to even) and clamped to what the field's bits can hold.
int storedBits(const ini::IniField &field, double value);

// The text as the comparison reads it: CR LF line ends as LF.
QString comparedText(const QString &text);

// The text as the program's own MSQ file gives it back: without the
// characters XML cannot carry (NUL and the other control characters but
// tab and line ends, unpaired surrogates), every line end (CR LF, a lone
// CR) as LF. A text of an MSQ file that equals a held text read so is the
// held text: the file could not have said otherwise.
QString msqCarriedText(const QString &text);

} // namespace vl::tune
