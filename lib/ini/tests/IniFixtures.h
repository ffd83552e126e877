#pragma once

// The path of one of the definition tests' fixture files.

#include "TestSupport.h"

inline QString fixture(const char *name)
{
    return fixturePath(QString::fromUtf8(name));
}
