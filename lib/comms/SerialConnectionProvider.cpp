/*
 * Turns the system's current serial ports into plain names and builds a connection for a chosen
 * name; the caller owns the result and has to open it.
 */
#include "comms/SerialConnectionProvider.h"

#include "comms/SerialEcuConnection.h"

#include <QSerialPortInfo>

namespace vl::comms {

QString SerialConnectionProvider::displayName() const
{
    return QStringLiteral("Serial Port");
}

QStringList SerialConnectionProvider::availablePorts() const
{
    QStringList names;
    // Held in a const local so that the range loop does not detach the list.
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());
    return names;
}

std::unique_ptr<EcuConnection> SerialConnectionProvider::createConnection(const QString &portName, int baudRate,
                                                                          EcuCommsMonitor *monitor) const
{
    return std::make_unique<SerialEcuConnection>(portName, baudRate, monitor);
}

} // namespace vl::comms
