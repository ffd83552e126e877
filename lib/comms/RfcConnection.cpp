/*
 * Wraps another EcuConnection and, once handleHelloReply() has brought the link up, carries
 * command frames as numbered packets. write() unpacks the frames and sends each payload as a
 * request; pump() reads the inner connection, splits the bytes at zero delimiters and hands the
 * packets to their handlers. Replies are framed again into m_replyBuffer, from which read() serves
 * the caller, and stream frames wait in m_frames. There is no thread or timer here: the link is
 * serviced while a caller reads, asks for available bytes or waits. Without a link, reads and
 * writes go straight to the inner connection.
 */
#include "comms/RfcConnection.h"

namespace vl::comms {
namespace {

// Reply statuses the wrapper answers with itself.
constexpr quint8 kStatusOutOfRange = 0x84;  // request longer than the ECU takes
constexpr quint8 kStatusCrcFailure = 0x82;  // the ECU rejected the request packet

// A command frame: 2-byte length, payload, 4-byte CRC.
constexpr int kFrameOverhead = 6;
constexpr int kStreamControlSize = 5;
// The answer is read up to byte 8, so a shorter one cannot be used.
constexpr int kStreamAnswerSize = 9;

// Packet fields have the low byte first, unlike the length of a command frame in write(). The
// bytes 34 12 give 0x1234.
quint16 readLe16(const QByteArray &bytes, int position)
{
    return quint16(quint8(bytes[position]) | (quint8(bytes[position + 1]) << 8));
}

// A rate of 300 becomes 2C 01 and three zero bytes. A rate of 0 is what stopStream() sends.
QByteArray streamControlPayload(int rateHz)
{
    QByteArray payload(kStreamControlSize, '\0');
    payload[0] = char(rateHz & 0xFF);
    payload[1] = char((rateHz >> 8) & 0xFF);
    return payload;
}

} // namespace

RfcConnection::RfcConnection(std::unique_ptr<EcuConnection> inner, QObject *parent, CommsClock *clock)
    : EcuConnection(parent), m_inner(std::move(inner)), m_clock(clock ? clock : &CommsClock::system())
{
    // Passing the signals on lets observers connect to the wrapper alone.
    connect(m_inner.get(), &EcuConnection::statusChanged, this, &EcuConnection::statusChanged);
    connect(m_inner.get(), &EcuConnection::errorOccurred, this, &EcuConnection::errorOccurred);
    connect(m_inner.get(), &EcuConnection::dataReceived, this, &EcuConnection::dataReceived);
}

RfcConnection::~RfcConnection()
{
    // A transport that reports its own teardown must not reach the
    // wrapper's observers through a half-destroyed wrapper.
    m_inner->disconnect(this);
}

QString RfcConnection::connectionId() const
{
    return m_inner->connectionId();
}

QString RfcConnection::displayName() const
{
    return m_inner->displayName();
}

ConnectionStatus RfcConnection::status() const
{
    return m_inner->status();
}

bool RfcConnection::open()
{
    return m_inner->open();
}

bool RfcConnection::innerConnected() const
{
    return m_inner->status() == ConnectionStatus::Connected;
}

qint64 RfcConnection::elapsedMs(qint64 sinceMs) const
{
    return m_clock->nowMs() - sinceMs;
}

QByteArray RfcConnection::helloPacket()
{
    return rfc::kHelloMagic + char(rfc::kProtocolVersion);
}

// The answer holds the version, the largest payload (low byte first) and the window. After the
// version, 00 04 03 means payloads up to 1024 bytes and three unanswered requests. A short answer
// or another version changes nothing, so traffic stays unwrapped.
bool RfcConnection::handleHelloReply(const QByteArray &data)
{
    if (data.size() < 4 || quint8(data[0]) != rfc::kProtocolVersion)
        return false;
    m_peerMaxPayload = readLe16(data, 1);
    // A window of 0 would make waitForWindow() refuse every request.
    m_window = qMax(1, int(quint8(data[3])));
    m_linkUp = true;
    m_streaming = false;
    // Leftovers of an earlier link must not be taken for answers on this one. m_sequence is not
    // reset, so the numbering runs on.
    m_outstanding.clear();
    m_receiveBuffer.clear();
    m_replyBuffer.clear();
    m_frames.clear();
    m_haveTimestamp = false;
    m_errorCount = 0;
    m_lostSinceQueued = 0;
    m_timeSumUs = 0;
    m_lastSentMs = m_clock->nowMs();
    m_lastStreamMs = m_lastSentMs;
    return true;
}

// A negative seq takes the next number. The returned value is the 16-bit number that replies are
// matched by.
quint16 RfcConnection::sendPacket(quint8 type, const QByteArray &payload, int seq)
{
    if (seq < 0)
        seq = ++m_sequence;
    m_inner->write(rfc::buildPacket(type, quint16(seq), payload));
    // Any packet sent puts off the next keepalive.
    m_lastSentMs = m_clock->nowMs();
    return quint16(seq);
}

// Walks the whole command frames in data; each becomes one request packet.
// Bytes after the last whole frame are dropped.
qint64 RfcConnection::write(const QByteArray &data)
{
    if (!m_linkUp)
        return m_inner->write(data);

    qsizetype position = 0;
    // A frame with a 5-byte payload takes 11 bytes. Its length and CRC stay behind, as the payload
    // alone goes into the packet.
    while (data.size() - position >= kFrameOverhead) {
        const int length = (quint8(data[position]) << 8) | quint8(data[position + 1]);
        if (length == 0 || kFrameOverhead + length > data.size() - position)
            break;
        const QByteArray payload = data.mid(position + 2, length);
        position += kFrameOverhead + length;
        // Answered here without sending anything: the caller still gets a reply frame, and no
        // place in the window is used.
        if (length > m_peerMaxPayload) {
            m_replyBuffer.append(rfc::frameReply(QByteArray(1, char(kStatusOutOfRange))));
            continue;
        }
        // A return of 0 can come after earlier frames of the same data have already gone out.
        if (!waitForWindow())
            return 0;
        sendRequest(payload);
    }
    if (position == 0) {
        // No whole frame (the one-byte query of a resynchronisation, say): a
        // single zero byte ends any partial packet at the ECU.
        m_inner->write(QByteArray(1, '\0'));
        m_lastSentMs = m_clock->nowMs();
    }
    return innerConnected() ? data.size() : 0;
}

// True when a request may go out: fewer than `window` unanswered.
bool RfcConnection::waitForWindow()
{
    if (m_outstanding.size() < m_window)
        return true;
    const CommsDeadline deadline(*m_clock, kWindowWaitMs);
    // Pumping is what handles replies and so shortens m_outstanding; sleeping instead would never
    // free a place.
    while (m_outstanding.size() >= m_window) {
        if (deadline.hasExpired() || !innerConnected())
            return false;
        pump(true);
    }
    return true;
}

// Numbers are appended in sending order, oldest first, which retireThrough() depends on.
void RfcConnection::sendRequest(const QByteArray &payload)
{
    m_outstanding.append(sendPacket(rfc::Request, payload));
}

// Pumps at most once, so the result may be empty even though a reply is still on its way.
QByteArray RfcConnection::read(qint64 maxLength)
{
    if (!m_linkUp)
        return m_inner->read(maxLength);
    if (m_replyBuffer.isEmpty())
        pump(true);
    // A negative maxLength counts as 0.
    const qint64 count = qBound<qint64>(0, maxLength, m_replyBuffer.size());
    const QByteArray out = m_replyBuffer.left(count);
    m_replyBuffer.remove(0, count);
    return out;
}

qint64 RfcConnection::bytesAvailable() const
{
    if (!m_linkUp)
        return m_inner->bytesAvailable();
    // The base interface declares this const, but asking for waiting bytes
    // is when the link gets serviced; the wrapper is never a const object.
    const_cast<RfcConnection *>(this)->pump(false);
    return m_replyBuffer.size();
}

// Services the link once. With block set it reads even when no bytes are waiting, leaving any wait
// to the inner connection; otherwise it returns if there is nothing to read.
void RfcConnection::pump(bool block)
{
    if (!m_linkUp)
        return;
    // Comes before the early return, so that polling an idle link still keeps it alive.
    if (elapsedMs(m_lastSentMs) > kKeepaliveIdleMs)
        sendPacket(rfc::Keepalive, {});
    const qint64 available = m_inner->bytesAvailable();
    if (!block && available < 1)
        return;

    const QByteArray bytes = m_inner->read(qMax(available, kReadChunk));
    m_bytesReceived += bytes.size();
    m_receiveBuffer.append(bytes);

    // Bytes up to the last zero form whole packets; the rest waits for a later pump. If two
    // packets and their zeros arrive with the start of a third, two are handled and the start
    // stays in the buffer.
    const qsizetype lastDelimiter = m_receiveBuffer.lastIndexOf('\0');
    if (lastDelimiter >= 0) {
        const QByteArray complete = m_receiveBuffer.left(lastDelimiter);
        m_receiveBuffer.remove(0, lastDelimiter + 1);
        qsizetype start = 0;
        while (start <= complete.size()) {
            qsizetype end = complete.indexOf('\0', start);
            if (end < 0)
                end = complete.size();
            // Neighbouring zeros enclose nothing and are skipped, so they do not count as errors.
            if (end > start)
                handlePacket(complete.mid(start, end - start));
            start = end + 1;
        }
    }
    // So much data without a delimiter holds no usable packet. The errors added are enough for
    // streamStalled() to report a stall.
    if (m_receiveBuffer.size() > kMaxReceiveBuffer) {
        m_receiveBuffer.clear();
        m_errorCount += kStallErrorCount;
    }
}

void RfcConnection::handlePacket(const QByteArray &stuffed)
{
    const std::optional<RfcPacket> packet = rfc::parsePacket(stuffed);
    if (!packet) {
        // Replies and accepted stream traffic set the count back to 0, so it measures errors since
        // the link last worked.
        ++m_errorCount;
        return;
    }
    switch (packet->type) {
    case rfc::Reply:
        handleReply(*packet);
        break;
    case rfc::Close:
        m_closeAcknowledged = true;
        break;
    case rfc::Reject:
        handleReject(*packet);
        break;
    case rfc::StreamControl:
        handleStreamAnswer(*packet);
        break;
    case rfc::StreamFrame:
        handleStreamFrame(*packet);
        break;
    default:
        break;
    }
}

// A reply retires its request and every older one still waiting.
void RfcConnection::retireThrough(quint16 seq)
{
    // With 5, 6 and 7 waiting, a reply to 6 leaves just 7. Callers check first that seq is in the
    // list; an unknown number would empty it.
    while (!m_outstanding.isEmpty()) {
        if (m_outstanding.takeFirst() == seq)
            break;
    }
}

void RfcConnection::handleReply(const RfcPacket &packet)
{
    // Even a reply that nobody waits for shows that the link works, so this comes before the
    // check.
    m_errorCount = 0;
    // Keeps a repeated or late reply out of m_replyBuffer, where it would be read as the answer to
    // another request.
    if (!m_outstanding.contains(packet.seq))
        return;
    retireThrough(packet.seq);
    // A request without a reply still frees its place in the window, but gives the caller no
    // bytes.
    if ((packet.flags & rfc::kFlagNoReplyOrKeyFrame) == 0 && !packet.payload.isEmpty())
        m_replyBuffer.append(rfc::frameReply(packet.payload));
}

void RfcConnection::handleReject(const RfcPacket &packet)
{
    ++m_errorCount;
    if (!m_outstanding.contains(packet.seq))
        return;
    retireThrough(packet.seq);
    // Gives the waiting caller an error status to read in place of silence.
    m_replyBuffer.append(rfc::frameReply(QByteArray(1, char(kStatusCrcFailure))));
}

void RfcConnection::handleStreamAnswer(const RfcPacket &packet)
{
    // Only the answer to the pending startStream() counts; answers to stopStream() find no pending
    // number and are ignored.
    if (m_pendingStreamSeq < 0 || packet.seq != m_pendingStreamSeq)
        return;
    // Set before the payload is checked, so that startStream() can tell an unusable answer from
    // none at all.
    m_streamAnswered = true;
    m_pendingStreamSeq = -1;
    m_streamInfo = RfcStreamInfo{};
    const QByteArray &p = packet.payload;
    if (p.size() < kStreamAnswerSize)
        return;
    const int rate = readLe16(p, 0);
    const int blockSize = readLe16(p, 2);
    if (rate == 0 || blockSize == 0 || quint8(p[4]) != rfc::kStreamChunkSize)
        return;
    m_streamInfo = RfcStreamInfo{rate, blockSize, rfc::kStreamChunkSize, readLe16(p, 5), readLe16(p, 7), true};
    // The decoder gets the new block size before m_streaming lets frames through to it.
    m_decoder.reset(blockSize);
    m_lostSinceQueued = 0;
    // A new stream may count its time stamps from anywhere (the simulated
    // ECU starts again at 0); the frame time continues from where it was.
    m_haveTimestamp = false;
    m_streaming = true;
}

void RfcConnection::handleStreamFrame(const RfcPacket &packet)
{
    // Frames still arriving after stopStream() are dropped here.
    if (!m_streaming)
        return;
    m_errorCount = 0;
    m_lastStreamMs = m_clock->nowMs();
    const int result = m_decoder.accept(packet.flags, packet.seq, packet.payload);
    // Moves the decoder's count over and clears it, so that no loss is counted twice.
    m_lostSinceQueued += m_decoder.lost;
    m_decoder.lost = 0;
    if (result == RfcStreamDecoder::Applied) {
        queueFrame();
        return;
    }
    // A frame that could not be applied is itself a loss.
    ++m_lostSinceQueued;
    if (result == RfcStreamDecoder::KeyFrameNeeded)
        sendPacket(rfc::KeyFrameWanted, {});
}

void RfcConnection::queueFrame()
{
    // The unsigned 32-bit difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 is
    // 32. The first frame after a start has nothing to compare with and adds no time.
    if (m_haveTimestamp)
        m_timeSumUs += quint32(m_decoder.timestamp - m_lastTimestamp);
    m_lastTimestamp = m_decoder.timestamp;
    m_haveTimestamp = true;
    // When the queue is full the oldest frame goes, and its loss is reported with the frame
    // appended next.
    if (m_frames.size() >= kMaxQueuedFrames) {
        m_frames.removeFirst();
        ++m_lostSinceQueued;
    }
    // The block shares the decoder's storage until the next frame changes it.
    m_frames.append(RfcStreamFrame{m_timeSumUs, m_lostSinceQueued, m_decoder.image});
    m_lostSinceQueued = 0;
}

// Sends the wanted rate and pumps until the answer arrives, the time runs out or the connection
// drops. The caller has to check accepted in the result, since failure returns a default
// RfcStreamInfo.
RfcStreamInfo RfcConnection::startStream(int rateHz)
{
    if (!m_linkUp)
        return {};
    // The lower bound matters because 0 means stop; the upper one is what two bytes can hold.
    const int rate = qBound(1, rateHz, 65535);
    m_pendingStreamSeq = sendPacket(rfc::StreamControl, streamControlPayload(rate));
    m_streamAnswered = false;
    m_streamInfo.accepted = false;
    const CommsDeadline deadline(*m_clock, kStreamStartWaitMs);
    while (!m_streamAnswered && !deadline.hasExpired() && innerConnected())
        pump(true);
    // After a timeout, this makes handleStreamAnswer() ignore an answer that comes late.
    m_pendingStreamSeq = -1;
    if (m_streamAnswered && m_streamInfo.accepted) {
        // Starts the stall time afresh, so the wait for the first frame is measured from here.
        m_lastStreamMs = m_clock->nowMs();
        return m_streamInfo;
    }
    // An answer came but cannot be used, so the ECU is told to stop in case it has begun to send.
    if (m_streamAnswered)
        stopStream();
    return {};
}

// Does not wait for an answer, and discards frames that were queued but not yet taken.
void RfcConnection::stopStream()
{
    if (!m_linkUp)
        return;
    sendPacket(rfc::StreamControl, streamControlPayload(0));
    m_streaming = false;
    m_frames.clear();
}

QList<RfcStreamFrame> RfcConnection::takeStreamFrames()
{
    QList<RfcStreamFrame> frames;
    // The swap hands the queued frames to the caller and leaves the queue empty.
    frames.swap(m_frames);
    return frames;
}

bool RfcConnection::streamStalled() const
{
    if (!m_linkUp)
        return false;
    // Enough errors in a row count as a stall even when no stream is running.
    if (m_errorCount >= kStallErrorCount)
        return true;
    return m_streaming && elapsedMs(m_lastStreamMs) > kStreamStallMs;
}

void RfcConnection::closeLink()
{
    if (!m_linkUp)
        return;
    // Cleared before sending, or the acknowledgement of an earlier close would end the wait at
    // once.
    m_closeAcknowledged = false;
    sendPacket(rfc::Close, {});
    const CommsDeadline deadline(*m_clock, kCloseWaitMs);
    // The link state is dropped afterwards whether or not the ECU acknowledged.
    while (!m_closeAcknowledged && !deadline.hasExpired() && innerConnected())
        pump(true);
    dropLinkState();
}

void RfcConnection::close()
{
    if (m_linkUp && innerConnected())
        closeLink();
    // Needed when the inner connection was already gone and closeLink() was skipped; a second call
    // changes nothing.
    dropLinkState();
    m_inner->close();
}

// Later calls bypass the packet layer until a new hello succeeds. Bytes and frames not yet read
// are lost.
void RfcConnection::dropLinkState()
{
    m_linkUp = false;
    m_streaming = false;
    m_outstanding.clear();
    m_receiveBuffer.clear();
    m_replyBuffer.clear();
    m_frames.clear();
}

} // namespace vl::comms
