#pragma once

// What importing an MSQ document into a tune would change, shaped for the
// import and restore preview: the constants whose bytes differ from the
// tune's, which of them are ticked at first, what the user should know
// about the others, and the tune as the import of every changed constant
// would leave it.
//
// An import writes first the chosen constants that other fields' scale,
// translate or limits read (a stoichiometric ratio, say), then decides
// every other constant by the bytes its file value means under the file's
// own values of the fields its scale reads (see msqInTuneReading), compared
// with the bytes held: a lambda of the file is the lambda it means under
// the file's own ratio, whether the ratio is written or not. The preview
// follows the same rule for the constants ticked.
//
// Two constants over the same bytes (one table in two units, say) are one
// write: when the file's values agree in bytes, the second finds its bytes
// held and writes nothing; when they disagree, neither is ticked and a note
// says so. A label that names none of a bits field's options is listed,
// noted and not ticked.

#include "ini/IniFile.h"
#include "tune/FieldsByName.h"
#include "tune/MsqReader.h"
#include "tune/ScaleReaders.h"
#include "tune/Tune.h"

#include <QSet>
#include <QStringList>

namespace vl::tune {

class StorageOverlaps;

struct MsqImportPlan {
    QStringList changed;  // in document order
    QStringList selected; // the changed constants ticked at first
    QStringList notes;    // one text per constant or pair left out, but for:
    QStringList optionNotes; // the labels that name none of a bits field's options
    Tune preview;
};

// `ticked`, when given, are the constants the user leaves ticked: of the
// constants other scales read only those are taken to be written when the
// others are decided. Without it every changed one is. `readers` is the
// definition's index of fields other expressions read, built once for it;
// without it the index is built for the one plan; so is `overlaps`, the
// definition's index of shared storage.
MsqImportPlan planMsqImport(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                            const ScaleReaders &readers, const QSet<QString> *ticked = nullptr,
                            const StorageOverlaps *overlaps = nullptr);
MsqImportPlan planMsqImport(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition,
                            const QSet<QString> *ticked = nullptr);

// The order an import writes the names in: first the fields other fields'
// scale, translate, limits or digits read, then the rest, each part in the
// order of the definition's pages and fields; names of no field last, in
// their given order.
QStringList msqWriteOrder(const QStringList &names, const ini::IniFile &definition, const ScaleReaders &readers);
QStringList msqWriteOrder(const QStringList &names, const ini::IniFile &definition);

// Whether writing the constant changes the bytes `held` gives its field,
// the file's value encoded under `tune` (the tune as it is when the
// constant's turn comes). A field without held bytes (a PC variable, a
// page without an image) is compared with its value in the tune. `fields`
// is the definition's index, built once for a pass over many constants.
bool msqEntryChangesHeld(const MsqConstant &entry, const Tune &tune, const PageImages &held,
                         const ini::IniFile &definition, const FieldsByName &fields);

} // namespace vl::tune
