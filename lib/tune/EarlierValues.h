#pragma once

// Documents that the program wrote before it evaluated arithmetic in scale
// and translate expressions (such as "0.1 / stoich", then read as 1) hold
// the values of such fields as their raw numbers. Every tune document and
// MSQ file written now carries its value form; one without it that this
// program wrote is read so that the bytes it meant stay.

#include "ini/IniFile.h"
#include "tune/MsqReader.h"
#include "tune/Tune.h"

#include <QString>

namespace vl::tune {

// The value form of documents written now. Form 1 (documents without a
// form) evaluated arithmetic only inside the branches of a ternary.
inline constexpr int kValueForm = 2;

// Rewrites the values of a tune held in value form 1: each field whose
// scale or translate the earlier evaluation read differently takes the
// value that today's scaling gives the bytes its earlier value stored. Both
// scalings are evaluated on the tune as it was read.
void adoptEarlierValueForm(Tune &tune, const ini::IniFile &definition);

// True for an MSQ document that this program wrote in value form 1: its
// author begins with the program's name and it carries no value form.
bool isEarlierOwnMsq(const MsqDocument &document);

// The same for the values of an MSQ document (a no-op for any document
// isEarlierOwnMsq does not hold for); expressions are evaluated on the
// document's own values.
void adoptEarlierValueForm(MsqDocument &document, const ini::IniFile &definition);

// Reads an MSQ file (see readMsqFile) whose values are to go into a tune of
// the definition: an earlier document of this program comes in today's
// value form.
MsqDocument readMsqFile(const QString &path, const ini::IniFile &definition);

} // namespace vl::tune
