#pragma once

// One end of the plug-in protocol over a connected local socket: framed JSON
// envelopes {wire, session, seq, request, generation, type, body}. Both the
// program's sessions and the worker use it.
//
// Thread: the one that owns the socket; nothing is locked. The endpoint
// fails once, on the first broken rule in either direction, and neither
// sends nor receives afterwards; its owner replaces it. It does not own the
// socket and does not watch its disconnection.

#include "plugins/Frame.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QLocalSocket;
class QTimer;

namespace vl::plugins {

inline constexpr qint64 kMaxQueuedBytes = 262144;
inline constexpr int kMaxEnvelopesPerWindow = 200;

class Endpoint : public QObject
{
    Q_OBJECT

public:
    Endpoint(QLocalSocket *socket, const QString &session, QObject *parent = nullptr);

    // Sends one envelope; true when the whole frame went to the socket.
    bool send(const QString &type, const QJsonObject &body, quint32 request);

    // Envelopes this endpoint sent during the last 1000 ms (a sliding
    // window), for senders that keep below the peer's receive limit.
    int sentInLastSecond();

    bool hasFailed() const { return failed_; }

    // Takes in at once what the transport already holds, for an owner that
    // is about to judge a time-out: a reply that arrived while this thread
    // was busy was on time.
    void takeArrived();

signals:
    void message(const QString &type, const QJsonObject &body, quint32 request);
    void failed(const QString &reason);

private:
    void receive();
    void fail(const QString &reason);
    bool acceptEnvelope(const QJsonObject &envelope);

    QPointer<QLocalSocket> socket_;
    QString session_;
    FrameDecoder decoder_;
    quint32 outgoing_ = 0;
    quint32 incoming_ = 0;
    int windowCount_ = 0;
    bool failed_ = false;
    bool receiveScheduled_ = false;
    QTimer *windowTimer_ = nullptr;
    QElapsedTimer clock_;
    std::deque<qint64> sentTimes_;
};

} // namespace vl::plugins
