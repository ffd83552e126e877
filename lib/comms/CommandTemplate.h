#pragma once

// Command templates of the ECU definition: texts such as "R%2i%2o%2c" that
// expand to the bytes of a page read, chunk write, burn or CRC request.
//
// "$tsCanId" (also written "\$tsCanId") stands for the CAN-id character;
// "\xHH" is one byte; "%Ni" is the page identifier padded in front with zero
// bytes to N bytes, "%No" the offset and "%Nc" the count as N-byte integers
// in the definition's byte order, "%v" the data. Any other "%" letter emits
// nothing, and a template that ends after "%" or inside its digits ends the
// command there. Every other character is its low 8 bits.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vl::comms {

// A query text with its escapes and CAN id resolved; "%" is an ordinary
// character here. An empty text gives no bytes.
QByteArray decodeCommand(const QString &text, char canId = 0);

// A plain text as bytes, without escapes: characters below U+0080 as they
// are, others as "?".
QByteArray asciiBytes(const QString &text);

// The page identifier as bytes, padded in front with zero bytes to width.
QByteArray encodePageIdentifier(const QString &identifier, int width, char canId = 0);

// True when the definition's byte order text means little-endian.
bool isLittleEndianText(const QString &endianness);

// The bytes of one command: template, page identifier text, offset, count,
// optional data, the definition's byte order text and the CAN-id character.
QByteArray expandCommandTemplate(const QString &commandTemplate, const QString &identifier, int offset, int count,
                                 const std::optional<QByteArray> &data, const QString &endianness,
                                 char canId = 0);

// value as an n-byte integer: low byte first for little-endian, last for
// big-endian; bytes beyond the fourth carry the sign.
QByteArray encodeTemplateInteger(qint32 value, int width, bool littleEndian);

// "\$tsCanId" and "$tsCanId" replaced by the CAN-id character.
QString replaceCanId(QString text, char canId);

// Reads "\xHH" at position, when at least four characters remain from it and
// the two after "x" convert as a base-16 number; the byte, or nothing.
std::optional<char> hexEscapeAt(const QString &text, qsizetype position);

} // namespace vl::comms
