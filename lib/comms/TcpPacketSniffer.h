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
// A peer that goes may still be owed answers, which must not reach the next
// one. Where its requests were whole frames (every read-only peer's, and any
// other peer's that sent nothing else) they are counted: the ECU's reply
// frames are followed, and the next peer is served only once that many have
// come and been thrown away, or once the ECU has been silent for
// kOwedSilenceMs, when they are given up and the state says so; the count is
// then over, and a peer is only ever served with nothing owed. An answer that
// came still later would reach the next peer as its own. For any other peer
// that sent the ECU anything the ECU's bytes are also thrown away until it
// has been quiet for kAnswerWaitMs, but at most kNextClientWaitMs from the
// moment the peer went; after that the next peer is served, and what the ECU
// still sends unasked (a stream, the rest of an answer that could not be
// followed) reaches it. The state says while it waits, and how its wait
// ended.

#include "comms/ReadRequests.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>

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
    // How long a refusal for a read-only peer waits with the ECU silent, and
    // how long the ECU must be silent before the uncounted answers a peer
    // that went may be owed are given up.
    static constexpr int kAnswerWaitMs = 2000;
    // The longest the next client waits after one went for the ECU to be
    // quiet.
    static constexpr int kNextClientWaitMs = 5000;
    // How long the ECU must be silent before the counted answers a peer that
    // went is owed are given up: well past the program's own longest wait
    // for an answer (a burn's 3 s), so that a slow ECU's answers are still
    // counted off, never handed to the next peer.
    static constexpr int kOwedSilenceMs = 8000;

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
    // The quiet that ends the wait for uncounted answers, the longest such
    // wait of the next client, and the silence that gives up counted ones
    // (kAnswerWaitMs, kNextClientWaitMs and kOwedSilenceMs unless set).
    void setNextClientWaits(int quietMs, int longestMs, int owedSilenceMs = kOwedSilenceMs);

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
    void takePassedFramesSent(qint64 written);
    void countRequestsSent(const QByteArray &sent);
    void keepAnswersOwed();
    QByteArray takeOwedOff(const QByteArray &bytes, bool *lost);
    void discardEcuBytes();
    bool nextClientWaits();
    void endNextClientWait();
    QString servedMessage();
    void endDiscarding();
    void clearGate();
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
    // The passed frames in the ECU queue not yet wholly written, front first
    // (the front one's size is what is left of it), and whether the front
    // one is under way.
    QList<qsizetype> m_unsentFrames;
    bool m_unsentFrontBegun = false;
    bool m_refusalWaiting = false; // the frame at the front of the gate waits for them
    QElapsedTimer m_answerWait;    // since the ECU last sent a byte while a refusal waits
    bool m_clientReachedEcu = false; // the client's bytes were written to the ECU
    // What an unscreened peer sent the ECU of a request frame not yet whole;
    // its answers are followed in m_answers while all it sent were frames.
    QByteArray m_requestSent;

    // After a peer went: the answers still owed to it, thrown away as they
    // come; how many were given up after the ECU's silence (for the state);
    // whether uncounted ones may still come (until the ECU is quiet); and
    // whether a client waits for either.
    AnswersDue m_owed;
    qint64 m_givenUp = 0;
    bool m_discardUntilQuiet = false;
    bool m_clientWaits = false;
    QElapsedTimer m_ecuQuiet;  // since the peer went or the ECU last sent a byte
    QElapsedTimer m_sincePeerWent; // bounds the next client's wait
    int m_quietMs = kAnswerWaitMs;
    int m_nextClientWaitMs = kNextClientWaitMs;
    int m_owedSilenceMs = kOwedSilenceMs;
};

} // namespace vl::comms
