#pragma once

// The path of one of the definition tests' fixture files.

#include <QString>

inline QString fixture(const char *name)
{
    return QStringLiteral(VL_FIXTURE_DIR "/") + QString::fromUtf8(name);
}
