#pragma once

#include <QByteArray>
#include <QString>

namespace vl::comms {

// The result of one framed command. success covers the statuses 0x00, 0x04
// and 0x83 (0x83: the ECU does not know the command; callers test it). A CRC
// mismatch carries 0x82 and every failure raised locally 0xFF.
struct EcuCommandResult {
    static constexpr quint8 kUnknownCommand = 0x83;

    bool success = false;
    quint8 status = 0;
    QByteArray data;      // the reply without its status byte; empty on failure
    QString errorMessage; // a null string on success

    // True when the ECU carried the command out: a success other than 0x83.
    // Writes and burns need this; a query may take 0x83 as "not supported".
    bool carriedOut() const { return success && status != kUnknownCommand; }
};

} // namespace vl::comms
