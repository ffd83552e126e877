#pragma once

// Raw tune images for the tune dumps: the definition's pages laid end to
// end, page 1 first, each exactly as long as its declared size.

#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QString>

namespace vl::cli {

// Cuts the image into the definition's pages. False, after an "ERROR: …"
// line on standard error, when the image cannot be read or does not hold
// exactly the declared pages.
bool sliceTuneImage(const ini::IniFile &definition, const QString &imagePath, tune::PageImages &pages);

} // namespace vl::cli
