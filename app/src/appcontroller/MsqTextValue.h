#pragma once

#include "project/MsqValues.h"

using vl::project::holdsText;
