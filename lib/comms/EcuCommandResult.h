#pragma once

#include <QByteArray>
#include <QString>

namespace vl::comms {

// The result of one framed command. success covers the statuses 0x00, 0x04
// and 0x83 (0x83: the ECU does not know the command; callers test it). A CRC
// mismatch carries 0x82 and every failure raised locally 0xFF.
struct EcuCommandResult {
    bool success = false;
    quint8 status = 0;
    QByteArray data;      // the reply without its status byte; empty on failure
    QString errorMessage; // a null string on success
};

} // namespace vl::comms
