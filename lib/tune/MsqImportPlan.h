#pragma once

// What importing an MSQ document into a tune would change, shaped for the
// import and restore preview: the constants whose bytes differ from the
// tune's, which of them are ticked at first, what the user should know
// about the others, and the tune as the import of every changed constant
// would leave it.
//
// Two constants over the same bytes (one table in two units, say) are one
// write: when the file's values agree in bytes, the second finds its bytes
// held and writes nothing; when they disagree, neither is ticked and a note
// says so. A label that names none of a bits field's options is listed,
// noted and not ticked.

#include "ini/IniFile.h"
#include "tune/MsqReader.h"
#include "tune/Tune.h"

#include <QStringList>

namespace vl::tune {

struct MsqImportPlan {
    QStringList changed;  // in document order
    QStringList selected; // the changed constants ticked at first
    QStringList notes;    // one text per constant or pair left out
    Tune preview;
};

MsqImportPlan planMsqImport(const MsqDocument &document, const Tune &tune, const ini::IniFile &definition);

} // namespace vl::tune
