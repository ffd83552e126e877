#pragma once

// The numbers of an MSQ document mean the bytes they give under the
// document's own values of the fields their scales and translates read:
// its own load source, its own stoichiometric ratio. Against a tune that
// reads those bytes otherwise (another load source, another ratio), each
// such number is re-expressed as the number the same bytes read as under
// the tune. A constant is then decided, and written, by the bytes the
// document meant, whether or not the fields its scale reads are written too.

#include "ini/IniFile.h"
#include "tune/FieldTitles.h"
#include "tune/FieldsByName.h"
#include "tune/MsqReader.h"
#include "tune/ScaleReaders.h"
#include "tune/Tune.h"

#include <QStringList>

#include <vector>

namespace vl::tune {

// A number of the document that the field's storage could not hold under
// the document's own reading: the bytes keep the storage's bound, and the
// tune reads them as `kept`.
struct MsqReadingHold {
    QString field;
    qint32 index = 0;
    double requested = 0; // the document's number
    bool above = false;   // it lay above what the storage holds
    double kept = 0;      // the bound, as the tune reads it
    double bound = 0;     // the bound, as the document reads it
};

// The fields other scales read whose values in the document are not the
// tune's, in document order: "Stoichiometric ratio 13.0" as the document
// holds it, each field by its title, and "8.7" as the tune does, each
// number with its field's digits.
struct MsqOwnReaders {
    QStringList names;
    QStringList documentTexts; // "Stoichiometric ratio 13.0"
    QStringList tuneTexts;     // "8.7"
};
MsqOwnReaders msqOwnReaders(const MsqDocument &document, const Tune &tune, const FieldsByName &fields,
                            const ScaleReaders &readers, const FieldTitles &titles);

// The document with the numbers of every constant that no other field's
// expressions read re-expressed under `tune`; the document itself when its
// own values of the fields the scales read are the tune's. A constant
// whose scale gives no finite number on either side, or an array of
// another count than the field's, keeps its numbers. `held`, when given,
// receives each number re-expressed from a bound its storage held it to.
MsqDocument msqInTuneReading(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                             const FieldsByName &fields, const ScaleReaders &readers,
                             std::vector<MsqReadingHold> *held = nullptr);

} // namespace vl::tune
