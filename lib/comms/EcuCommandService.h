#pragma once

// The framed request/response protocol of the ECU over one connection.
//
// A request is a 2-byte big-endian payload length, the payload and the
// big-endian CRC-32 of the payload. A reply has the same shape; its first
// payload byte is the status, and its CRC follows one of four conventions
// (over the payload, the payload without the status, the length bytes and
// the payload, or the length bytes and the payload without the status) in
// either byte order. The layer learns the convention from the first good
// reply and keeps it until it is bound to a connection again.
//
// One request at a time: a second request started while one is in progress
// (from a nested event loop or a signal handler) is refused at once.

#include "comms/CommsClock.h"
#include "comms/EcuCommandResult.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vl::comms {

class EcuConnection;

class EcuCommandService
{
public:
    // Largest reply payload the layer accepts, and largest request payload.
    static constexpr int kMaxReplyPayload = 32768;
    static constexpr int kMaxRequestPayload = 65535;

    explicit EcuCommandService(EcuConnection *connection = nullptr,
                               CommsClock *clock = &CommsClock::system());

    // Binds another connection (or the same one again) and forgets the
    // detected reply convention; the busy flag is untouched.
    void setConnection(EcuConnection *connection);
    EcuConnection *connection() const { return m_connection; }
    bool isConnected() const;

    void setClock(CommsClock *clock) { m_clock = clock; }
    CommsClock &clock() const { return *m_clock; }

    // 0 until detected, then 1 to 4 for the conventions A to D.
    int crcMode() const { return m_crcMode; }
    bool crcLittleEndian() const { return m_crcLittleEndian; }
    bool isBusy() const { return m_busy; }

    // baseMs + bytes / 8, never below minimumMs.
    static int scaleTimeout(int bytes, int baseMs, int minimumMs);
    // Length, payload and CRC-32 of the payload, both numbers big-endian.
    static QByteArray frameCommand(const QByteArray &payload);

    // Frames the payload and runs sendFramed. expectedLength is only a hint.
    EcuCommandResult sendCommand(const QByteArray &payload, int expectedLength, int timeoutMs);
    // Sends a ready frame and reads its reply.
    EcuCommandResult sendFramed(const QByteArray &frame, int expectedLength, int timeoutMs);
    // Sends a frame and copies at most maxLength bytes of the reply's data into
    // out at offset; the count copied, or -1. out keeps its size.
    int sendToBuffer(const QByteArray &frame, QByteArray &out, int offset, int maxLength, int timeoutMs);
    // Frames and writes a request without waiting for any reply.
    void sendWithoutResponse(const QByteArray &payload);
    // Reads and discards whatever is waiting (at most ten reads).
    void drainInput();
    // Link recovery: drains, sends the one-byte query "F" and waits up to two
    // seconds for any answer. True when the ECU answered.
    bool resynchronize();
    // One line to the ECU's text console and its answer.
    std::optional<QString> sendTextCommand(const QString &text, int timeoutMs);
    // Asks the device with CAN identifier canId (0 to 14) for its name.
    std::optional<QString> probeCanDevice(int canId, int timeoutMs);

private:
    struct ExactRead {
        QByteArray bytes;
        bool timedOut = false;
    };
    struct RawReply {
        QString error;       // empty when header and body arrived
        bool timedOut = false;
        QByteArray header;
        QByteArray body;     // payload and CRC field
    };

    class BusyGuard;

    void purgeStaleInput();
    void drainAfterError();
    ExactRead readExact(qint64 count, const CommsDeadline &deadline);
    RawReply readRawReply(int timeoutMs);
    EcuCommandResult readResponse(int timeoutMs);
    bool checkReplyCrc(QByteArrayView header, QByteArrayView payload, QByteArrayView crcField);
    QString readConsoleText(const CommsDeadline &deadline);

    EcuConnection *m_connection = nullptr;
    CommsClock *m_clock = nullptr;
    int m_crcMode = 0;
    bool m_crcLittleEndian = false;
    bool m_busy = false;
};

} // namespace vl::comms
