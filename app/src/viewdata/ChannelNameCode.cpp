/*
 * Feeds the name's UTF-8 bytes, high bit first, through a 16-bit shift register; an empty name
 * gives 0xFFFF.
 */
#include "viewdata/ChannelNameCode.h"

namespace vl::viewdata {

quint16 channelNameCode(const QString &name)
{
    quint16 crc = 0xFFFF;
    for (const char byte : name.toUtf8()) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

} // namespace vl::viewdata
