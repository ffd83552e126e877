#pragma once

// Constants of the MSQ tune file shared by its writer and reader.

#include <QString>

namespace vl::tune {

// The XML namespace of MSQ elements, the one other tuning programs write.
inline QString msqNamespaceUri()
{
    return QStringLiteral("http://www.msefi.com/:msq");
}

} // namespace vl::tune
