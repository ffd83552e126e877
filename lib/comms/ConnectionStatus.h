#pragma once

// State of one ECU link, shared by every connection and its owners.

#include <QDataStream>
#include <QMetaType>

namespace vl::comms {

enum class ConnectionStatus : int {
    Disconnected = 0, // closed, or the peer went away
    Connecting = 1,   // open is under way
    Connected = 2,    // usable; the command layer sends only in this state
    Error = 3,        // the last open failed
};

// Registers ConnectionStatus and CommsLogEntry with the meta-type system so
// they travel in queued signals and variants; safe to call more than once.
void registerCommsMetaTypes();

inline QDataStream &operator<<(QDataStream &stream, ConnectionStatus status)
{
    return stream << qint32(status);
}

inline QDataStream &operator>>(QDataStream &stream, ConnectionStatus &status)
{
    qint32 value = 0;
    stream >> value;
    status = ConnectionStatus(value);
    return stream;
}

} // namespace vl::comms

Q_DECLARE_METATYPE(vl::comms::ConnectionStatus)
