#pragma once

// A tune carried across a re-parse of its own definition file under other
// option choices (setting groups, flags). The choices change how the ECU's
// bytes read, never the bytes: the page images stay byte for byte and every
// page field of the new parse is read from them, with its own storage, scale,
// translate and labels. A PC variable, which has no bytes, keeps its raw
// number (the step of its type, never its range) when its kind, storage
// type and shape stay, and the numbers it holds where the scale on either
// side gives no number; any other takes the default it is given.

#include "ini/IniFile.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <functional>

namespace vl::project {

using FieldDefault = std::function<tune::TuneValue(const ini::IniField &)>;

// The tune under next, from the page images the tune had under previous.
// Values of names that next no longer declares stay as they are. The tune
// holds the images (at next's page sizes) as its page bytes.
tune::Tune carryTuneByPageBytes(const tune::Tune &tune, const tune::PageImages &images,
                                const ini::IniFile &previous, const ini::IniFile &next,
                                const tune::TuneCodec &codec, const FieldDefault &defaultOf);

// True when both definitions declare the same pages at the same sizes with
// the same fields in the same places and storage: bytes held under one
// mean the same under the other.
bool samePageLayout(const ini::IniFile &previous, const ini::IniFile &next);

// A short text that two definitions share exactly when samePageLayout holds
// between them (a digest of their pages, sizes and fields' places and
// storage): kept with bytes, it tells whether they read the same later.
QString pageLayoutFingerprint(const ini::IniFile &definition);

} // namespace vl::project
