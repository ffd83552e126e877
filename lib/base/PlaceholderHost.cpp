/*
 * Compares whole labels after lower-casing: "a.Invalid." matches, "notinvalid" does not.
 */
#include "base/PlaceholderHost.h"

namespace vl {

bool isPlaceholderHost(const QUrl &url)
{
    QString host = url.host().toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

} // namespace vl
