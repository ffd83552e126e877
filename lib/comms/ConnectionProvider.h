#pragma once

// Abstract factory of ECU connections for one kind of port.

#include <QString>
#include <QStringList>

#include <memory>

namespace vl::comms {

class EcuCommsMonitor;
class EcuConnection;

class ConnectionProvider
{
public:
    virtual ~ConnectionProvider() = default;

    // The kind of port offered ("Serial Port").
    virtual QString displayName() const = 0;
    // Names of the ports present now, in the order the platform lists them.
    virtual QStringList availablePorts() const = 0;
    // A new, closed connection owned by the caller.
    virtual std::unique_ptr<EcuConnection> createConnection(const QString &portName, int baudRate,
                                                            EcuCommsMonitor *monitor) const = 0;
};

} // namespace vl::comms
