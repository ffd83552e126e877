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
// author is exactly one the earlier builds wrote ("Velmora", or "Velmora
// GOLDEN" from the command-line tool's dump) and nothing in it marks a
// value form (no valueForm anywhere, one versionInfo).
bool isEarlierOwnMsq(const MsqDocument &document);

// A sentence naming a value form marker that is there but not one this
// version writes (a form that is not "2", a second versionInfo, the
// attribute on another element); empty when there is none or it is sound.
// Such a document is read as written, never as an earlier one.
QString valueFormProblem(const MsqDocument &document);

// The same for the values of an MSQ document (only the marker's problem is
// noted for any document isEarlierOwnMsq does not hold for); expressions
// are evaluated on the document's own values. A number of `held`'s value
// written as the earlier writer wrote it (its digits) that gives the file's
// number is the held value: what the earlier text cut changes nothing.
void adoptEarlierValueForm(MsqDocument &document, const ini::IniFile &definition, const Tune *held = nullptr);

// Reads an MSQ file (see readMsqFile) whose values are to go into a tune of
// the definition (`held`, when given): an earlier document of this program
// comes in today's value form.
MsqDocument readMsqFile(const QString &path, const ini::IniFile &definition, const Tune *held = nullptr);

} // namespace vl::tune
