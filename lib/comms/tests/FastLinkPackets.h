#pragma once

// The fast-link packets in a stretch of written or received bytes, for the
// simulated ECU and fast-link connection tests.

#include "comms/FastLinkCodec.h"

#include <QByteArray>
#include <QList>

// Every valid packet in the bytes, in order; zero bytes outside packets and
// stretches that fail the check are skipped.
inline QList<vl::comms::RfcPacket> packetsIn(const QByteArray &bytes)
{
    QList<vl::comms::RfcPacket> packets;
    for (const QByteArray &part : bytes.split('\0')) {
        if (part.isEmpty())
            continue;
        if (const std::optional<vl::comms::RfcPacket> packet = vl::comms::rfc::parsePacket(part))
            packets << *packet;
    }
    return packets;
}
