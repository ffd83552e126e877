/*
 * Builds a frame from a two-byte length, high byte first, the status and data it counts, and a
 * four-byte CRC.
 */
#pragma once

// Reply frames as an ECU sends them, in each of the reply CRC conventions.

#include "base/Crc32.h"

#include <QByteArray>

// What the CRC covers: Payload is status and data, Data leaves out the status, and the Header
// forms put the length bytes in front.
enum class ReplyCrc { Payload, Data, HeaderPayload, HeaderData };

inline QByteArray replyFrame(quint8 status, const QByteArray &data, ReplyCrc convention = ReplyCrc::Payload,
                             bool littleEndian = false)
{
    const QByteArray payload = char(status) + data;
    QByteArray header;
    header.append(char(payload.size() >> 8));
    header.append(char(payload.size() & 0xFF));
    const bool withoutStatus = convention == ReplyCrc::Data || convention == ReplyCrc::HeaderData;
    const bool withHeader = convention == ReplyCrc::HeaderPayload || convention == ReplyCrc::HeaderData;
    quint32 crc = 0;
    // With no data, the conventions that leave out the status send a CRC of 0, even HeaderData.
    if (!(withoutStatus && payload.size() < 2)) {
        quint32 reg = 0xFFFFFFFFU;
        if (withHeader)
            vl::crc32Update(reg, header.constData(), header.size());
        const QByteArray covered = withoutStatus ? payload.mid(1) : payload;
        vl::crc32Update(reg, covered.constData(), covered.size());
        crc = ~reg;
    }
    QByteArray crcBytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        crcBytes.append(char((crc >> shift) & 0xFF));
    // Turns only the CRC round; the length keeps its order.
    if (littleEndian)
        std::reverse(crcBytes.begin(), crcBytes.end());
    return header + payload + crcBytes;
}
