#pragma once

// Lets one outside tuning program share this program's ECU link: listens on
// a TCP port, accepts one client at a time, forwards the client's bytes to
// the ECU connection and the ECU's bytes back unchanged, and meanwhile cuts
// both directions into frames for a packet list.
//
// The listener is bound to 127.0.0.1, and any program on this computer may
// use the ECU through it unscreened. With allowLan it listens on every IPv4
// address, but a peer from another host is served only when its address is
// on this session's allow-list, and such a peer is read-only unless
// allowRemoteEcuChanges is set too: only its requests that read (see
// ReadRequests) reach the ECU, and every other one (writes, burns, console
// and controller commands, unknown letters) is answered "unrecognized
// command". Only whole frames with a good CRC pass from such a peer: its
// unframed bytes and frames with an impossible length or a wrong CRC are
// dropped unanswered. Its answers go out in the order of its requests: a
// refusal waits (and the peer's later requests with it) until the ECU's
// answers to the requests passed before it have gone out. The ECU answers
// every framed request with one reply frame; when it leaves one unanswered
// for kAnswerWaitMs while a refusal waits, or sends bytes that are no reply
// frame, the answers can no longer be kept in order and the peer is cut off.
//
// A peer that goes may still be owed answers, and an ECU may send an answer
// twice, late, or bytes that answer nothing; none of it may reach the next
// peer. So once a peer's bytes reached the ECU (or the ECU sent bytes
// unasked), the link counts as out of step, and the next peer waits: before
// its first request passes, the proxy sends the ECU the definition's own
// signature query (its query command; "Q" and then "S", as the program's
// own connect asks, when it gives none), framed when that request is a
// frame and plain otherwise, and throws away everything the ECU sends up to
// the answer, which it knows by the definition's signature, and for
// kRepeatWaitMs after it, where an answer the ECU sends again (or its answer
// to the second query) would come. A request frame the ECU holds unfinished is first
// ended with a CRC that fails, so that the ECU discards it rather than take
// the query for part of it; after a plain request whose end the bytes do
// not show (any but a read of fixed length) the query waits for the ECU to
// answer, and without an answer in kAnswerWaitMs the peer is served without
// one. The wait is bounded in total by kStepWaitMs from the query: a peer
// whose link is not back in step by then is cut off, and the state says
// why: the ECU answered with another signature, or did not answer. With a
// definition that gives no signature the answer cannot be known, and such
// a peer is cut off at once. A query left unanswered stays owed, and the
// next peer waits for its answer first, until the ECU has sent nothing for
// kQueryLostMs since it; one peer's wait sends one query.

#include "comms/ReadRequests.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <optional>

class QTcpServer;
class QTcpSocket;

namespace vl::ini {
struct IniFile;
}

namespace vl::comms {

class EcuConnection;

class TcpPacketSniffer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxPackets = 512;
    static constexpr qint64 kMaxCapturedBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxClientBacklog = 1024 * 1024;
    static constexpr qint64 kClientReadBuffer = 1024 * 1024;
    static constexpr int kClientChunk = 4096;
    static constexpr int kEcuChunk = 65536;
    // How long a refusal for a read-only peer waits with the ECU silent.
    static constexpr int kAnswerWaitMs = 2000;
    // The longest a client waits for the answer to the proxy's signature
    // query: past the program's own longest wait for an answer (a burn's
    // 3 s) and a few answers still owed to the last client.
    static constexpr int kStepWaitMs = 10000;
    // How long the ECU must have sent nothing since the proxy's query before
    // the query counts as lost and the next client's wait sends another.
    static constexpr int kQueryLostMs = 10000;
    // How long after its answer to the signature query the ECU's bytes are
    // still thrown away, as an answer it sends again.
    static constexpr int kRepeatWaitMs = 1000;

    explicit TcpPacketSniffer(QObject *parent = nullptr);
    ~TcpPacketSniffer() override;

    bool start(EcuConnection *connection, const ini::IniFile *definition, quint16 port, bool allowLan);
    void stop();

    // Peers from other hosts that this session accepts (confirmed by the
    // user); cleared by stop.
    void setAllowedPeers(const QList<QHostAddress> &peers) { m_allowedPeers = peers; }
    const QList<QHostAddress> &allowedPeers() const { return m_allowedPeers; }
    // Lets allowed peers from other hosts write, burn and use the console.
    void setAllowRemoteEcuChanges(bool allow) { m_allowRemoteEcuChanges = allow; }

    bool isListening() const;
    quint16 serverPort() const;

signals:
    void stateChanged(bool running, bool client, int port, const QString &message);
    // A peer from another host was turned away; just before the state
    // report that says so. The address as QHostAddress::toString gives it.
    void peerRefused(const QString &address);
    void packets(const QVariantList &packets, qlonglong txBytes, qlonglong rxBytes, int discarded);

protected:
    // True for a peer on another host.
    virtual bool isRemotePeer(const QHostAddress &peer) const;
    // The longest wait for the link to come back in step (kStepWaitMs
    // unless set).
    void setStepWait(int ms) { m_stepWaitMs = ms; }

public:
    // Where the answer to the signature query ends in bytes (framed: a reply
    // frame of status 0 with the signature; plain: the signature text, not
    // inside such a frame), at most a few terminating NUL, space or line-end
    // bytes included; -1 while it is not whole there. keepFrom: where an
    // answer not yet whole may begin (the size of bytes when none may).
    static qsizetype findSignatureAnswer(const QByteArray &bytes, const QByteArray &signature, bool framed,
                                         qsizetype *keepFrom);
    // The bytes that end an unfinished request frame so that its CRC fails;
    // none of them is a letter.
    static QByteArray failingRest(const QByteArray &begun);
    // The ECU's answer to the first of the given number of signature queries
    // sent in a row, among the answers in bytes that read as a signature
    // (framed: a whole reply frame of status 0 whose payload is printable
    // text; plain: a run of printable text, the last one whole), at least 4
    // and at most 64 characters, without its terminating bytes: with an
    // answer to each query, the one that many from the end (a version text
    // answers the second query); with fewer, the last. Empty when there is
    // none.
    static QByteArray signatureQueryAnswer(const QByteArray &bytes, bool framed, int queries = 1);

private:
    // Answers owed to a peer, followed through the ECU's reply frames.
    struct AnswersDue {
        qint64 count = 0;  // requests whose reply frame has not wholly come
        QByteArray header; // the length bytes of the reply under way read so far
        qint64 left = 0;   // bytes of the reply under way still to come
        bool lost = false; // the ECU sent bytes that are no reply frame
    };

    void emitState(const QString &message);
    void acceptClients();
    void onClientDisconnected();
    void pump();
    void captureChunk(const QByteArray &chunk, bool fromEcu);
    void capturePacket(const QVariantMap &record);
    void flushPartialFrames();
    void dropClient(const QString &message);
    void flushPackets();
    bool peerAllowed(const QTcpSocket *socket) const;
    bool screensRequests() const;
    QByteArray screenRemoteRequests();
    static qsizetype followAnswers(AnswersDue &answers, const QByteArray &bytes);
    bool followRequestsWritten(const QByteArray &written);
    void markOutOfStep();
    std::optional<bool> firstRequestFramed() const;
    QList<QByteArray> signatureQueries() const;
    QByteArray expectedSignature() const;
    void queueSignatureQuery(bool framed);
    void forgetLostQueries();
    bool settling() const;
    QString stepFailure() const;
    bool writeProxyBytes();
    void readEcuWhileOutOfStep();
    bool bringInStep();
    void resetStep();
    void clearGate();
    void recordProxyBytes(const QByteArray &bytes, const QString &summary);
    void recordBlocked(const QByteArray &bytes, const QString &what);

    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QTimer m_pumpTimer;
    QTimer m_flushTimer;
    EcuConnection *m_connection = nullptr;
    const ini::IniFile *m_definition = nullptr;
    QByteArray m_toEcu;
    QByteArray m_clientToEcuBuffer;
    QByteArray m_ecuToClientBuffer;
    QVariantList m_packets;
    qint64 m_txBytes = 0;
    qint64 m_rxBytes = 0;
    qint64 m_capturedBytes = 0;
    int m_discarded = 0;
    bool m_rawProbeMode = false;
    bool m_pumping = false;

    QList<QHostAddress> m_allowedPeers;
    bool m_allowRemoteEcuChanges = false;
    bool m_clientIsRemote = false;
    QByteArray m_remoteGate; // a remote peer's bytes not yet screened
    ReadRequests m_readRequests; // what a read-only peer may send
    // The answers still due to a read-only peer: its passed frames whose
    // reply frame has not wholly gone out.
    AnswersDue m_answers;
    QElapsedTimer m_answerWait;    // since the ECU last sent a byte while a refusal waits
    bool m_refusalWaiting = false; // the frame at the front of the gate waits for them
    bool m_clientReachedEcu = false; // the client's bytes were written to the ECU

    // The link to the ECU: whether it may be out of step; the proxy's
    // signature queries whose answer has not come, oldest first (true:
    // framed); its own bytes not yet written, piece by piece; the ECU's bytes searched for
    // the answer; how many the ECU sent since the link went out of step;
    // the bytes of a request frame written to the ECU and not yet whole.
    bool m_outOfStep = false;
    QList<bool> m_queriesOwed;
    QList<QByteArray> m_proxyToEcu;
    QByteArray m_stepBuffer;
    qint64 m_thrownAway = 0;
    QByteArray m_ecuRequest;
    // A client's plain request that may be unfinished has had no answer
    // yet; since when.
    bool m_plainUnanswered = false;
    QElapsedTimer m_plainWritten;
    // The client waits for the link; since when (from the query, or from
    // its arrival while a query was under way); since when the ECU sent
    // nothing while a query is under way.
    bool m_clientWaits = false;
    QElapsedTimer m_stepWait;
    QElapsedTimer m_ecuSilence;
    int m_stepWaitMs = kStepWaitMs;
    // Since the ECU answered the last query, while a peer waits for what it
    // may still send again; how the last query went out, and the last bytes
    // the ECU sent since, to tell why a wait failed.
    QElapsedTimer m_inStepSince;
    bool m_lastQueryFramed = false;
    QByteArray m_sinceQuery;
};

} // namespace vl::comms
