#pragma once

// The 16-bit code by which an output port names the channel it compares:
// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no
// reflection, no final XOR) over the UTF-8 bytes of the channel name.

#include <QString>

namespace vl::viewdata {

quint16 channelNameCode(const QString &name);

} // namespace vl::viewdata
