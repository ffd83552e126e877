#pragma once

// CRC-32 of IEEE 802.3 (as in ZIP and PNG): reflected polynomial, register
// preset to 0xFFFFFFFF, result complemented.

#include <QByteArray>
#include <QtGlobal>

namespace vl {

// Finished CRC of the bytes; a count below 1 gives 0 without reading.
quint32 crc32(const void *data, qint64 count);
quint32 crc32(const QByteArray &bytes);

// Streaming form: preset the register to 0xFFFFFFFF, update once per piece,
// complement after the last piece.
void crc32Update(quint32 &reg, const void *data, qint64 count);

} // namespace vl
