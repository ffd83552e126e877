/*
 * Moves JSON envelopes over a local socket in both directions and stops for good at the first
 * violation. Arriving bytes go through the frame decoder, then each envelope is checked for shape,
 * session and sequence before it is emitted as a message. Outgoing envelopes are numbered, framed
 * and written only while the socket's queue stays within its limit. Both paths end in one failure
 * routine, whose flag every later call tests first.
 */
#include "plugins/Endpoint.h"

#include "plugins/WireChecks.h"

#include <QLocalSocket>
#include <QTimer>

namespace vl::plugins {
namespace {

const QString kEnvelopeError = QStringLiteral("Invalid envelope, stale session, sequence, or rate limit");

} // namespace

Endpoint::Endpoint(QLocalSocket *socket, const QString &session, QObject *parent)
    : QObject(parent), socket_(socket), session_(session)
{
    clock_.start();
    // Unread input is held to one frame, 65540 bytes, which is also the largest chunk the decoder
    // takes.
    socket->setReadBufferSize(kMaxFrame);
    connect(socket, &QLocalSocket::readyRead, this, &Endpoint::receive);
    windowTimer_ = new QTimer(this);
    windowTimer_->setInterval(1000);
    connect(windowTimer_, &QTimer::timeout, this, [this] { windowCount_ = 0; });
    windowTimer_->start();
    receiveScheduled_ = true;
    // Bytes that came in before the connection above raise no new readyRead, so one receive is
    // queued. It runs from the event loop, which gives the creator time to connect to the signals.
    QTimer::singleShot(0, this, [this] {
        receiveScheduled_ = false;
        receive();
    });
}

int Endpoint::sentInLastSecond()
{
    const qint64 now = clock_.elapsed();
    // An envelope sent at 5000 still counts at 5999 and drops out at 6000.
    while (!sentTimes_.empty() && now - sentTimes_.front() >= 1000)
        sentTimes_.pop_front();
    return int(sentTimes_.size());
}

bool Endpoint::send(const QString &type, const QJsonObject &body, quint32 request)
{
    if (failed_ || !socket_ || socket_->state() != QLocalSocket::ConnectedState)
        return false;
    // Stopping here keeps the counter from wrapping to 0, a number the receiving side refuses.
    if (outgoing_ == 0xFFFFFFFFu) {
        fail(QStringLiteral("Sequence exhausted"));
        return false;
    }
    ++outgoing_;
    const QJsonObject envelope{{QStringLiteral("wire"), 1},
                               {QStringLiteral("session"), session_},
                               {QStringLiteral("seq"), double(outgoing_)},
                               {QStringLiteral("request"), double(request)},
                               {QStringLiteral("generation"), 0},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("body"), body}};
    const QByteArray frame = encodeFrame(envelope);
    // The limit covers bytes still waiting plus the new frame: with 210000 waiting, a frame of
    // 60000 makes 270000, over 262144, and the endpoint fails.
    if (frame.isEmpty() || socket_->bytesToWrite() + frame.size() > kMaxQueuedBytes) {
        fail(QStringLiteral("Outgoing queue limit"));
        return false;
    }
    if (socket_->write(frame) != frame.size()) {
        fail(QStringLiteral("Transport write failed"));
        return false;
    }
    // The frame leaves now, not when this thread next runs its event loop:
    // its time-outs count from here.
    socket_->flush();
    // Called for its pruning, so that the list does not grow when nobody asks for the count.
    sentInLastSecond();
    sentTimes_.push_back(clock_.elapsed());
    return true;
}

void Endpoint::fail(const QString &reason)
{
    if (failed_)
        return;
    // Set before the signal, so a handler that calls send() gets false and a second failure is not
    // reported.
    failed_ = true;
    emit failed(reason);
    if (socket_)
        socket_->abort();
}

bool Endpoint::acceptEnvelope(const QJsonObject &envelope)
{
    static const QStringList keys{QStringLiteral("wire"),       QStringLiteral("session"), QStringLiteral("seq"),
                                  QStringLiteral("request"),    QStringLiteral("generation"),
                                  QStringLiteral("type"),       QStringLiteral("body")};
    quint32 seq = 0;
    quint32 request = 0;
    // The sequence must rise by exactly 1 from a first value of 1, so a repeated or skipped
    // envelope is refused. The test for 0 also covers incoming_ + 1 wrapping around.
    if (!hasExactKeys(envelope, keys) || !isNumber(envelope.value(QLatin1String("wire")), 1)
        || envelope.value(QLatin1String("session")) != QJsonValue(session_)
        || !toUInt32(envelope.value(QLatin1String("seq")), &seq) || seq == 0 || seq != incoming_ + 1
        || !toUInt32(envelope.value(QLatin1String("request")), &request)
        || !isNumber(envelope.value(QLatin1String("generation")), 0)
        || !envelope.value(QLatin1String("type")).isString() || !envelope.value(QLatin1String("body")).isObject())
        return false;
    incoming_ = seq;
    return true;
}

void Endpoint::takeArrived()
{
    // Each round takes one chunk; what the peer may send in a window bounds
    // the rounds.
    const QPointer<Endpoint> self(this);
    while (self && !failed_ && socket_) {
        if (socket_->bytesAvailable() > 0)
            receive();
        else if (!socket_->waitForReadyRead(0))
            return;
    }
}

void Endpoint::receive()
{
    if (failed_ || !socket_ || socket_->bytesAvailable() <= 0)
        return;
    const QByteArray chunk = socket_->read(kMaxFrame);
    QList<QJsonObject> objects;
    QString error;
    if (!decoder_.feed(chunk, &objects, &error)) {
        fail(error);
        return;
    }
    const QPointer<Endpoint> self(this);
    for (const QJsonObject &envelope : objects) {
        // Counting comes first, so the 200th envelope of a window passes and the 201st fails
        // whatever it contains.
        if (++windowCount_ > kMaxEnvelopesPerWindow || !acceptEnvelope(envelope)) {
            fail(kEnvelopeError);
            return;
        }
        emit message(envelope.value(QLatin1String("type")).toString(),
                     envelope.value(QLatin1String("body")).toObject(),
                     quint32(envelope.value(QLatin1String("request")).toDouble()));
        if (!self || failed_)
            return;
    }
    // No further readyRead is due for bytes already buffered, so the rest is taken in a later
    // event loop turn. The flag keeps a single such call pending.
    if (socket_ && socket_->bytesAvailable() > 0 && !receiveScheduled_) {
        receiveScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            receiveScheduled_ = false;
            receive();
        });
    }
}

} // namespace vl::plugins
