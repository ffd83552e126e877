#pragma once

// The text layer of the MSQ reader: from file bytes to the text that the
// XML reader sees.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vl::tune {

// The encoding name of the XML declaration within the first 256 bytes,
// lower-cased; empty when there is none.
QString declaredMsqEncoding(const QByteArray &bytes);

// The file's text: a byte-order mark decides alone (UTF-8, UTF-16 LE or
// BE); otherwise the declared encoding (UTF-8 when none, ASCII or UTF-8,
// ISO-8859-1 for the Latin-1 names). Empty for any other encoding.
std::optional<QString> decodeMsqText(const QByteArray &bytes);

// Figures of the markup that the reader limits, counted while the text is
// copied, before the XML reader sees any of it.
struct MsqMarkupFigures {
    int mostAttributes = 0;        // attributes of the start tag that has the most
    int namespaceDeclarations = 0; // xmlns attributes in the whole text
};

// Writes carriage returns and line feeds inside elements, and tabs and line
// ends inside attribute values, as character references, so that the XML
// reader keeps them as written instead of normalising them. A document type
// declaration is copied whole, quoted literals and internal subset included.
QString protectLineEnds(const QString &text, MsqMarkupFigures *figures = nullptr);

} // namespace vl::tune
