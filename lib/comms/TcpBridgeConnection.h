#pragma once

// The ECU link over a TCP stream to a network bridge that carries the same
// byte stream as the serial port.

#include "comms/EcuConnection.h"

class QTcpSocket;

namespace vl::comms {

class EcuCommsMonitor;

class TcpBridgeConnection : public EcuConnection
{
    Q_OBJECT

public:
    static constexpr int kDefaultPort = 29001;
    static constexpr int kConnectTimeoutMs = 3000;

    TcpBridgeConnection(const QString &host, int port, EcuCommsMonitor *monitor = nullptr,
                        QObject *parent = nullptr);
    ~TcpBridgeConnection() override;

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    QByteArray read(qint64 maxLength) override;
    qint64 bytesAvailable() const override;

    QString host() const { return m_host; }
    int port() const { return m_port; }

private:
    void setStatus(ConnectionStatus status);
    void onSocketDisconnected();
    void teardown();

    QTcpSocket *m_socket = nullptr;
    QString m_host;
    int m_port = 0;
    EcuCommsMonitor *m_monitor = nullptr;
    ConnectionStatus m_status = ConnectionStatus::Disconnected;
    // Set while a notification of the socket runs, so that a close from a
    // receiver of errorOccurred does not delete the socket under itself.
    bool m_inSocketNotification = false;
};

} // namespace vl::comms
