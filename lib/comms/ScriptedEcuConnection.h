#pragma once

// A connection that replays replies queued in advance and records everything
// written to it: each write releases the next queued reply into the read
// buffer. Tests and the trace dumps set its fields directly.

#include "comms/EcuConnection.h"

#include <QQueue>

namespace vl::comms {

class ScriptedEcuConnection : public EcuConnection
{
    Q_OBJECT

public:
    explicit ScriptedEcuConnection(QObject *parent = nullptr);

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    QByteArray read(qint64 maxLength) override;
    qint64 bytesAvailable() const override;

    // When 0 or more, every write returns this value and releases no reply.
    int writeResult = -1;
    int readCount = 0;
    QByteArray readBuffer;
    QQueue<QByteArray> replies;
    QList<QByteArray> writes;

private:
    ConnectionStatus m_status = ConnectionStatus::Disconnected;
};

} // namespace vl::comms
