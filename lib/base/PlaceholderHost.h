#pragma once

// The one rule for outside services whose address a build leaves unset: their
// built-in addresses lie under the reserved top-level domain "invalid", which
// never resolves. A URL naming such a host is never looked up or contacted;
// the plug-in registry, the firmware list and downloads, the update feed and
// the usage telemetry all ask here before any request.

#include <QUrl>

namespace vl {

// True when the URL's host is "invalid" or ends in ".invalid" (any case, a
// final dot ignored).
bool isPlaceholderHost(const QUrl &url);

} // namespace vl
