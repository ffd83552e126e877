/*
 * Carries bytes over a QSerialPort with blocking calls: write waits until the port has sent
 * everything or a deadline passes, and read waits briefly when nothing has arrived yet. Both need
 * a successful open first; without it write returns 0 and read returns nothing. Status changes
 * after construction go through setStatus, which signals them, and a failed write closes the
 * connection itself.
 */
#include "comms/SerialEcuConnection.h"

#include "comms/CommsClock.h"
#include "comms/EcuCommsMonitor.h"
#include "comms/LinkTiming.h"

#include <QSerialPort>

namespace vl::comms {
namespace {

constexpr int kReadWaitMs = 100;

} // namespace

SerialEcuConnection::SerialEcuConnection(const QString &portName, int baudRate, EcuCommsMonitor *monitor,
                                         QObject *parent)
    : EcuConnection(parent),
      m_port(new QSerialPort(portName, this)),
      m_portName(portName),
      m_baudRate(baudRate),
      m_monitor(monitor)
{
    m_port->setBaudRate(baudRate, QSerialPort::AllDirections);
}

SerialEcuConnection::~SerialEcuConnection()
{
    // Set directly instead of through setStatus, so that destruction emits no statusChanged.
    m_status = ConnectionStatus::Disconnected;
    if (m_port->isOpen())
        m_port->close();
}

QString SerialEcuConnection::connectionId() const
{
    return QStringLiteral("SERIAL:%1").arg(m_portName);
}

QString SerialEcuConnection::displayName() const
{
    return QStringLiteral("Serial Connection (%1)").arg(m_portName);
}

ConnectionStatus SerialEcuConnection::status() const
{
    return m_status;
}

void SerialEcuConnection::setStatus(ConnectionStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

bool SerialEcuConnection::isUsable() const
{
    return m_status == ConnectionStatus::Connected && m_port->isOpen();
}

bool SerialEcuConnection::open()
{
    if (m_status == ConnectionStatus::Connected)
        return true;
    setStatus(ConnectionStatus::Connecting);
    if (!m_port->open(QIODevice::ReadWrite)) {
        setStatus(ConnectionStatus::Error);
        emit errorOccurred(QStringLiteral("Failed to open port: %1").arg(m_port->errorString()));
        return false;
    }
    // Many adapters reset or wake the ECU on DTR and RTS. Lines that cannot
    // be set (a pseudo-terminal, some bridges) are no reason to fail the link.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    // Clears an error left by a refused DTR or RTS line and discards stale bytes before listeners
    // hear of the connection.
    m_port->clearError();
    m_port->clear(QSerialPort::AllDirections);
    setStatus(ConnectionStatus::Connected);
    return true;
}

void SerialEcuConnection::close()
{
    // After a failed open the status is Error, so close still runs on and ends in Disconnected.
    if (m_status == ConnectionStatus::Disconnected)
        return;
    if (m_port->isOpen()) {
        m_port->clear(QSerialPort::AllDirections);
        m_port->close();
    }
    setStatus(ConnectionStatus::Disconnected);
}

qint64 SerialEcuConnection::write(const QByteArray &data)
{
    if (!isUsable() || data.isEmpty())
        return 0;
    // Logged before sending, so the monitor also shows data whose write then fails.
    if (m_monitor)
        m_monitor->log(0, data, QStringLiteral("Serial Tx"));
    const qint64 written = m_port->write(data);
    if (written < 0) {
        emit errorOccurred(QStringLiteral("Write error: %1").arg(m_port->errorString()));
        close();
        return 0;
    }
    // waitForBytesWritten may return after only part of the data, hence the loop. The wait is kept
    // at 1 ms or more because Qt takes -1 as no time limit.
    const CommsDeadline deadline(CommsClock::system(), writeDeadlineMs(data.size(), m_baudRate));
    while (m_port->bytesToWrite() > 0 && !deadline.hasExpired())
        m_port->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingMs())));
    // On a timeout the result is 0 even if some bytes have already left, and the port stays open.
    if (m_port->bytesToWrite() > 0) {
        emit errorOccurred(QStringLiteral("Write timeout on %1").arg(m_portName));
        return 0;
    }
    return written;
}

QByteArray SerialEcuConnection::read(qint64 maxLength)
{
    if (!isUsable() || maxLength <= 0)
        return {};
    // Waits only when nothing is buffered, so the result may be shorter than maxLength.
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(kReadWaitMs);
    const QByteArray data = m_port->read(maxLength);
    if (m_monitor && !data.isEmpty())
        m_monitor->log(1, data, QStringLiteral("Serial Rx"));
    return data;
}

qint64 SerialEcuConnection::bytesAvailable() const
{
    return m_port->isOpen() ? m_port->bytesAvailable() : 0;
}

} // namespace vl::comms
