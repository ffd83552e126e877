/*
 * Supplies the defaults of a transport that neither buffers nor streams, so such a transport
 * overrides only the pure virtual methods.
 */
#include "comms/EcuConnection.h"

#include "comms/CommsLogEntry.h"

namespace vl::comms {

void registerCommsMetaTypes()
{
    // Queued signal connections look argument types up by name, hence the fully qualified names
    // used in the signal declarations.
    qRegisterMetaType<ConnectionStatus>("vl::comms::ConnectionStatus");
    qRegisterMetaType<CommsLogEntry>("vl::comms::CommsLogEntry");
}

EcuConnection::EcuConnection(QObject *parent) : QObject(parent)
{
    registerCommsMetaTypes();
}

EcuConnection::~EcuConnection() = default;

qint64 EcuConnection::bytesAvailable() const
{
    return 0;
}

int EcuConnection::timeoutMultiplier() const
{
    return 1;
}

bool EcuConnection::supportsStreaming() const
{
    return false;
}

QList<QByteArray> EcuConnection::takeStreamFrames(int waitMs)
{
    Q_UNUSED(waitMs);
    return {};
}

} // namespace vl::comms
