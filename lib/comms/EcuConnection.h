#pragma once

// The abstract transport to one ECU. Every byte the program exchanges with an
// ECU passes through one of these; the command layer, the tune transfer and
// the live-data service see only this interface.

#include "comms/ConnectionStatus.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace vl::comms {

class EcuConnection : public QObject
{
    Q_OBJECT

public:
    explicit EcuConnection(QObject *parent = nullptr);
    ~EcuConnection() override;

    // Stable identifier of the link ("SERIAL:ttyACM0", "TCP:host:port", ...).
    virtual QString connectionId() const = 0;
    // Text for the user.
    virtual QString displayName() const = 0;
    virtual ConnectionStatus status() const = 0;
    // True when the link is usable.
    virtual bool open() = 0;
    // Safe in every state; a closed connection can be opened again.
    virtual void close() = 0;
    // Count of bytes accepted; anything but the full length is a failure.
    virtual qint64 write(const QByteArray &data) = 0;
    // At most maxLength bytes; empty when nothing arrived or not connected.
    virtual QByteArray read(qint64 maxLength) = 0;

    // Received bytes that read can return at once.
    virtual qint64 bytesAvailable() const;
    // Factor the command layer applies to every response deadline.
    virtual int timeoutMultiplier() const;
    // True when the transport delivers unsolicited output-channel frames.
    virtual bool supportsStreaming() const;
    // Stream frames received so far, waiting at most waitMs for the first.
    virtual QList<QByteArray> takeStreamFrames(int waitMs);

signals:
    void statusChanged(vl::comms::ConnectionStatus status);
    void dataReceived(const QByteArray &data);
    void errorOccurred(const QString &message);
};

} // namespace vl::comms
