#pragma once

// The ECU link over a serial port (8 data bits, no parity, 1 stop bit, no
// flow control, the given baud rate for both directions).

#include "comms/EcuConnection.h"

class QSerialPort;

namespace vl::comms {

class EcuCommsMonitor;

class SerialEcuConnection : public EcuConnection
{
    Q_OBJECT

public:
    SerialEcuConnection(const QString &portName, int baudRate, EcuCommsMonitor *monitor = nullptr,
                        QObject *parent = nullptr);
    ~SerialEcuConnection() override;

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    QByteArray read(qint64 maxLength) override;
    qint64 bytesAvailable() const override;

    QString portName() const { return m_portName; }
    int baudRate() const { return m_baudRate; }

private:
    void setStatus(ConnectionStatus status);
    bool isUsable() const;

    QSerialPort *m_port = nullptr;
    QString m_portName;
    int m_baudRate = 0;
    EcuCommsMonitor *m_monitor = nullptr;
    ConnectionStatus m_status = ConnectionStatus::Disconnected;
};

} // namespace vl::comms
