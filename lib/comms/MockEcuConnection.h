#pragma once

// A connection that needs no ECU: it answers a handful of raw, unframed
// commands with canned or random data and delivers every answer through
// dataReceived during the write that asked for it.

#include "comms/EcuConnection.h"

#include <QMap>

namespace vl::comms {

class EcuCommsMonitor;

class MockEcuConnection : public EcuConnection
{
    Q_OBJECT

public:
    MockEcuConnection(const QString &signature, const QByteArray &outputChannelTemplate,
                      const QByteArray &outputChannelRequest, EcuCommsMonitor *monitor = nullptr,
                      QObject *parent = nullptr);

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    // Always empty: every reply goes out through dataReceived.
    QByteArray read(qint64 maxLength) override;

    // Replaces or adds a page image.
    void setPage(int pageNumber, const QByteArray &bytes);
    QByteArray page(int pageNumber) const { return m_pages.value(pageNumber); }

private:
    static QByteArray randomBytes(qint64 count);
    QByteArray pageReadReply(const QByteArray &request, QString *source);
    void deliver(const QByteArray &reply, const QString &source);

    ConnectionStatus m_status = ConnectionStatus::Disconnected;
    QByteArray m_signature;
    QMap<int, QByteArray> m_pages;
    QByteArray m_outputChannelRequest;
    QByteArray m_outputChannelTemplate;
    EcuCommsMonitor *m_monitor = nullptr;
};

} // namespace vl::comms
