#pragma once

// Legacy XML comes from outside: a document type declaration (and with it
// every entity declaration) is refused before anything it declares is used,
// and so is a start tag with more attributes than a legacy document ever
// needs, before the XML reader compares each of them with all the others.

#include <QByteArray>
#include <QXmlStreamReader>

namespace vl::dash {

inline constexpr int kMaxAttributesPerElement = 64;

// Reads the next token; a DTD token raises an error on the reader instead.
QXmlStreamReader::TokenType readNextSafely(QXmlStreamReader &reader);

// True when a start tag holds more than kMaxAttributesPerElement
// attributes, in the text as the XML reader decodes the bytes. Tags after a
// document type declaration are not counted: the reading stops there.
bool hasCrowdedElement(const QByteArray &bytes);

} // namespace vl::dash
