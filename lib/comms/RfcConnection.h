#pragma once

// The fast link: a packet layer between the framed command layer and a byte
// transport. The wrapper owns the transport and passes everything straight
// through until the ECU has accepted the link hello. Once the link is up,
// every command frame the command layer writes travels as one numbered
// request packet (at most `window` of them unanswered), replies come back as
// packets and are framed again for the command layer to read, and the ECU
// can push its output-channel block as a delta-coded stream of frames.
//
// Everything runs on the owner's thread. The wait loops poll the transport
// through pump(true) and never return to an event loop; how busy they are
// depends on whether the transport's read waits briefly for data.

#include "comms/CommsClock.h"
#include "comms/EcuConnection.h"
#include "comms/FastLinkCodec.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace vl::comms {

// What the ECU granted for the output-channel stream; all zero and not
// accepted when the stream was refused or not answered.
struct RfcStreamInfo {
    int rateHz = 0;
    int blockSize = 0;
    int chunkSize = 0; // always 128 when accepted
    int reserved = 0;  // kept, not used
    int maxRateHz = 0;
    bool accepted = false;
};

// One applied stream frame.
struct RfcStreamFrame {
    // Microseconds since the first frame applied after the link came up: the
    // sum of the wrap-around differences of the ECU's 32-bit time stamps.
    qint64 timeUs = 0;
    // Frames lost between the previously queued frame and this one.
    int lost = 0;
    // The whole output-channel block after this frame.
    QByteArray block;
};

class RfcConnection : public EcuConnection
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaxPayload = 126;
    static constexpr int kDefaultWindow = 8;
    static constexpr int kMaxQueuedFrames = 4096;
    static constexpr qint64 kMaxReceiveBuffer = 1024 * 1024;
    static constexpr qint64 kReadChunk = 65536;
    static constexpr int kKeepaliveIdleMs = 999;   // a keepalive goes out after more than this
    static constexpr int kWindowWaitMs = 1000;
    static constexpr int kStreamStartWaitMs = 500;
    static constexpr int kCloseWaitMs = 300;
    static constexpr int kStreamStallMs = 2000;
    static constexpr int kStallErrorCount = 3;

    // Takes sole ownership of inner; its status, error and traffic signals
    // become the wrapper's own. Every timer and deadline runs on clock.
    explicit RfcConnection(std::unique_ptr<EcuConnection> inner, QObject *parent = nullptr,
                           CommsClock *clock = &CommsClock::system());
    // Sends nothing; the inner connection goes with the wrapper.
    ~RfcConnection() override;

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    QByteArray read(qint64 maxLength) override;
    // While the link is up this services the link first (pump without
    // blocking) and so changes the wrapper's state despite being const.
    qint64 bytesAvailable() const override;

    // The base class's frame hand-over stays empty: the fast-link stream is
    // taken through the parameterless takeStreamFrames below.
    using EcuConnection::takeStreamFrames;

    // Payload of the link hello: "URFC" and protocol version 1, sent as an
    // ordinary framed command while the link is still down.
    static QByteArray helloPacket();
    // The data of the hello's reply (after the status byte); true when the
    // link came up.
    bool handleHelloReply(const QByteArray &data);

    // Services the link: keepalive, receiving and dispatching packets. Without
    // block it returns at once when the transport has nothing waiting.
    void pump(bool block);
    // Orderly close handshake; the wrapper is back in pass-through afterwards.
    void closeLink();

    RfcStreamInfo startStream(int rateHz);
    void stopStream();
    // The frames queued so far; the queue is emptied.
    QList<RfcStreamFrame> takeStreamFrames();
    // True while the link is up and either three errors came in a row or the
    // stream sent nothing for more than two seconds.
    bool streamStalled() const;

    bool linkUp() const { return m_linkUp; }
    bool streaming() const { return m_streaming; }
    // Every byte read from the transport while the link was up.
    qint64 bytesReceived() const { return m_bytesReceived; }

private:
    bool innerConnected() const;
    qint64 elapsedMs(qint64 sinceMs) const;
    // Sends one packet; seq < 0 takes the next number. The number used.
    quint16 sendPacket(quint8 type, const QByteArray &payload, int seq = -1);
    void handlePacket(const QByteArray &stuffed);
    void retireThrough(quint16 seq);
    bool waitForWindow();
    void sendRequest(const QByteArray &payload);
    void handleReply(const RfcPacket &packet);
    void handleReject(const RfcPacket &packet);
    void handleStreamAnswer(const RfcPacket &packet);
    void handleStreamFrame(const RfcPacket &packet);
    void queueFrame();
    void dropLinkState();

    std::unique_ptr<EcuConnection> m_inner;
    CommsClock *m_clock = nullptr;

    bool m_linkUp = false;
    bool m_streaming = false;
    int m_peerMaxPayload = kDefaultMaxPayload;
    int m_window = kDefaultWindow;
    quint16 m_sequence = 0;
    QList<quint16> m_outstanding;
    QByteArray m_receiveBuffer;
    QByteArray m_replyBuffer;

    int m_errorCount = 0;
    qint64 m_lastSentMs = 0;
    qint64 m_lastStreamMs = 0;

    int m_pendingStreamSeq = -1;
    bool m_streamAnswered = false;
    RfcStreamInfo m_streamInfo;
    bool m_closeAcknowledged = false;

    RfcStreamDecoder m_decoder;
    QList<RfcStreamFrame> m_frames;
    int m_lostSinceQueued = 0;
    qint64 m_timeSumUs = 0;
    quint32 m_lastTimestamp = 0;
    bool m_haveTimestamp = false;

    qint64 m_bytesReceived = 0;
};

} // namespace vl::comms
