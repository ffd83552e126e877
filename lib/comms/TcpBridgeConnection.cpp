#include "comms/TcpBridgeConnection.h"

#include "comms/CommsClock.h"
#include "comms/EcuCommsMonitor.h"
#include "comms/LinkTiming.h"

#include <QTcpSocket>

namespace vl::comms {
namespace {

constexpr int kReadWaitMs = 100;
constexpr int kDisconnectWaitMs = 500;

} // namespace

TcpBridgeConnection::TcpBridgeConnection(const QString &host, int port, EcuCommsMonitor *monitor, QObject *parent)
    : EcuConnection(parent), m_host(host), m_port(port), m_monitor(monitor)
{
}

TcpBridgeConnection::~TcpBridgeConnection()
{
    m_status = ConnectionStatus::Disconnected;
    teardown();
}

QString TcpBridgeConnection::connectionId() const
{
    return QStringLiteral("TCP:%1:%2").arg(m_host, QString::number(m_port));
}

QString TcpBridgeConnection::displayName() const
{
    return QStringLiteral("TCP Bridge (%1:%2)").arg(m_host, QString::number(m_port));
}

ConnectionStatus TcpBridgeConnection::status() const
{
    return m_status;
}

void TcpBridgeConnection::setStatus(ConnectionStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

bool TcpBridgeConnection::open()
{
    if (m_status == ConnectionStatus::Connecting || m_status == ConnectionStatus::Connected)
        return true;
    setStatus(ConnectionStatus::Connecting);
    teardown();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpBridgeConnection::onSocketDisconnected);

    m_socket->connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (m_socket->waitForConnected(kConnectTimeoutMs)) {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->readAll();
        setStatus(ConnectionStatus::Connected);
        return true;
    }
    const QAbstractSocket::SocketError error = m_socket->error();
    const QString errorText = m_socket->errorString();
    setStatus(ConnectionStatus::Error);
    if (error == QAbstractSocket::SocketTimeoutError)
        emit errorOccurred(QStringLiteral("TCP Bridge connection attempt timed out."));
    else
        emit errorOccurred(QStringLiteral("Failed to connect to %1:%2: %3").arg(m_host, QString::number(m_port), errorText));
    teardown();
    return false;
}

void TcpBridgeConnection::onSocketDisconnected()
{
    if (m_status != ConnectionStatus::Connected)
        return;
    m_inSocketNotification = true;
    emit errorOccurred(QStringLiteral("TCP connection lost: peer disconnected"));
    setStatus(ConnectionStatus::Disconnected);
    m_inSocketNotification = false;
}

void TcpBridgeConnection::teardown()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(kDisconnectWaitMs);
    }
    if (m_inSocketNotification)
        socket->deleteLater();
    else
        delete socket;
}

void TcpBridgeConnection::close()
{
    if (m_status == ConnectionStatus::Disconnected)
        return;
    setStatus(ConnectionStatus::Disconnected);
    teardown();
}

qint64 TcpBridgeConnection::write(const QByteArray &data)
{
    if (m_status != ConnectionStatus::Connected || !m_socket
        || m_socket->state() != QAbstractSocket::ConnectedState || data.isEmpty())
        return 0;
    if (m_monitor)
        m_monitor->log(0, data, QStringLiteral("TCP Tx"));
    const qint64 written = m_socket->write(data);
    if (written >= 0) {
        const CommsDeadline deadline(CommsClock::system(), writeDeadlineMs(data.size(), kNominalLinkBaud));
        while (m_socket && m_socket->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!m_socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingMs()))))
                break;
        }
        if (m_socket && m_socket->bytesToWrite() == 0) {
            m_socket->flush();
            return written;
        }
    }
    emit errorOccurred(QStringLiteral("Write error: %1")
                           .arg(m_socket ? m_socket->errorString() : QStringLiteral("connection closed")));
    close();
    return 0;
}

QByteArray TcpBridgeConnection::read(qint64 maxLength)
{
    if (m_status != ConnectionStatus::Connected || !m_socket)
        return {};
    if (m_socket->bytesAvailable() > 0 || m_socket->waitForReadyRead(kReadWaitMs)
        || (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)) {
        if (!m_socket)
            return {};
        const QByteArray data = m_socket->read(qMax<qint64>(0, maxLength));
        if (m_monitor && !data.isEmpty())
            m_monitor->log(1, data, QStringLiteral("TCP Rx"));
        return data;
    }
    if (m_status != ConnectionStatus::Disconnected) {
        emit errorOccurred(QStringLiteral("TCP connection lost: %1").arg(m_socket->errorString()));
        setStatus(ConnectionStatus::Disconnected);
    }
    return {};
}

qint64 TcpBridgeConnection::bytesAvailable() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

} // namespace vl::comms
