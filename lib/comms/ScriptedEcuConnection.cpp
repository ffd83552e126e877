/*
 * Plays back a fixed script in place of an ECU: a write records its bytes and moves the next
 * queued reply, if there is one, into the read buffer, from which read takes bytes in order.
 * Neither write nor read looks at the connection status.
 */
#include "comms/ScriptedEcuConnection.h"

namespace vl::comms {

ScriptedEcuConnection::ScriptedEcuConnection(QObject *parent) : EcuConnection(parent) {}

QString ScriptedEcuConnection::connectionId() const
{
    return QStringLiteral("SCRIPTED");
}

QString ScriptedEcuConnection::displayName() const
{
    return QStringLiteral("Scripted Connection");
}

ConnectionStatus ScriptedEcuConnection::status() const
{
    return m_status;
}

bool ScriptedEcuConnection::open()
{
    m_status = ConnectionStatus::Connected;
    emit statusChanged(m_status);
    return true;
}

void ScriptedEcuConnection::close()
{
    m_status = ConnectionStatus::Disconnected;
    emit statusChanged(m_status);
}

qint64 ScriptedEcuConnection::write(const QByteArray &data)
{
    writes.append(data);
    if (writeResult >= 0)
        return writeResult;
    if (!replies.isEmpty())
        readBuffer.append(replies.dequeue());
    return data.size();
}

QByteArray ScriptedEcuConnection::read(qint64 maxLength)
{
    ++readCount;
    // A negative maxLength counts as 0; with 3 bytes buffered, asking for 10 returns those 3.
    const qint64 count = qBound<qint64>(0, maxLength, readBuffer.size());
    const QByteArray out = readBuffer.left(count);
    readBuffer.remove(0, count);
    return out;
}

qint64 ScriptedEcuConnection::bytesAvailable() const
{
    return readBuffer.size();
}

} // namespace vl::comms
