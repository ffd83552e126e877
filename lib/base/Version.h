#pragma once

#include <QString>

namespace vl {

// The program's version text, shown by every program of the system.
inline QString versionString()
{
    return QStringLiteral("0.10.13");
}

} // namespace vl
