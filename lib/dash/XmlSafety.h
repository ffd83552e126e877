#pragma once

// Legacy XML comes from outside: a document type declaration (and with it
// every entity declaration) is refused before anything it declares is used.

#include <QXmlStreamReader>

namespace vl::dash {

// Reads the next token; a DTD token raises an error on the reader instead.
QXmlStreamReader::TokenType readNextSafely(QXmlStreamReader &reader);

} // namespace vl::dash
