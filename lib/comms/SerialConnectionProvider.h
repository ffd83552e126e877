#pragma once

#include "comms/ConnectionProvider.h"

namespace vl::comms {

// Lists the serial ports of the system and builds serial connections.
class SerialConnectionProvider : public ConnectionProvider
{
public:
    QString displayName() const override;
    QStringList availablePorts() const override;
    std::unique_ptr<EcuConnection> createConnection(const QString &portName, int baudRate,
                                                    EcuCommsMonitor *monitor) const override;
};

} // namespace vl::comms
