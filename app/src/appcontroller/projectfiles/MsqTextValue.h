#pragma once

#include "tune/MsqEntryValue.h"

using vl::tune::holdsText;
