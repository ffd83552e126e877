#pragma once

// The maker's board rows: board ids by STM32 family, the variant fold and
// the INI-name exception. None are published for this build, so every list
// is empty; fill them in the same shape when rows exist.

#include "firmware/BoardCatalogue.h"

namespace vl::firmware::data {

inline BoardCatalogue boardCatalogueRows()
{
    BoardCatalogue rows;
    rows.f4 = {};
    rows.f7 = {};
    rows.h7 = {};
    rows.variants = {};
    rows.foldBase = {};
    rows.iniUnderscoreBoard = {};
    return rows;
}

} // namespace vl::firmware::data
