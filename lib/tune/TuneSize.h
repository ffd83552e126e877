#pragma once

// The bound on the values one tune holds. Every value of a tune is written
// to its tune file as a number of its own (at most about 40 bytes with its
// line), and the file is read back within a size limit; a definition whose
// fields would hold more values than that limit lets through is refused as
// a definition, before any tune is built on it, so that nothing is made
// that cannot be opened again.

#include "ini/IniFile.h"

namespace vl::tune {

inline constexpr qint64 kMaxTuneValues = 4LL * 1024 * 1024;

// The values a tune of the definition holds: one per scalar, bits or
// string field and one per array element of the fields a tune keeps (page
// fields whose bytes lie inside their page, and PC variables), each field
// name counted once (the largest of its declarations).
qint64 tuneValueCount(const ini::IniFile &definition);

// Throws std::runtime_error ("Tune: ...") for a definition past the bound.
void checkTuneSize(const ini::IniFile &definition);

} // namespace vl::tune
