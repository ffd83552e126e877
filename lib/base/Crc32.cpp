#include "base/Crc32.h"

#include <zlib.h>

namespace vl {
namespace {

// zlib's crc32 takes and gives finished CRCs: the register complemented.
quint32 advance(quint32 reg, const void *data, qint64 count)
{
    return ~quint32(::crc32_z(~reg, static_cast<const Bytef *>(data), size_t(count)));
}

} // namespace

quint32 crc32(const void *data, qint64 count)
{
    if (count < 1)
        return 0;
    return ~advance(0xFFFFFFFFU, data, count);
}

quint32 crc32(const QByteArray &bytes)
{
    return crc32(bytes.constData(), bytes.size());
}

void crc32Update(quint32 &reg, const void *data, qint64 count)
{
    if (count > 0)
        reg = advance(reg, data, count);
}

} // namespace vl
