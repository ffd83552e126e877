#pragma once

// One calibration memory page of a definition. Page 0 is the pseudo-page
// that holds the PC variables declared outside any page.

#include "ini/IniField.h"

#include <vector>

namespace vl::ini {

struct IniPage {
    qint32 PageNumber = 0;
    std::vector<IniField> Fields; // file order; a name may occur twice
    qint32 Size = 0;              // left 0 by the parser; declared sizes are in IniFile::PageSizes
};

} // namespace vl::ini
