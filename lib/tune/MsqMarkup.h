#pragma once

// The two readers of decoded MSQ text. The plain reader takes the markup
// tune files are written in (elements, attributes, character data with the
// predefined and numeric references, comments and an XML declaration) and
// declines anything else; the XML reader takes any document. Where the
// plain reader gives a document, the XML reader gives the same one; it is
// the XML reader that reports every failure.

#include "tune/MsqReader.h"

#include <QString>

#include <optional>

namespace vl::tune {

// The document, or nothing when the text holds markup outside the plain
// form, is not well formed or goes beyond one of the reader's limits.
std::optional<MsqDocument> readPlainMsqMarkup(const QString &text);

// The document; throws "MSQ: …" as parseMsq does.
MsqDocument readMsqMarkup(const QString &text);

} // namespace vl::tune
