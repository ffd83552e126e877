/*
 * Carries the command layer's byte stream over a J2534 cable and splits incoming messages into
 * replies and stream frames. open acquires driver, device, channel and filter in that order, and
 * two flags record what close has to release. read and takeStreamFrames both pull through
 * readOneMessage, which fills m_receive or m_streamFrames, so either call may collect data for the
 * other. A driver error outside the timeout and empty-buffer cases goes through fail, which closes
 * the link; callers therefore check m_status again after reading.
 */
#include "comms/J2534CanConnection.h"

#include "comms/EcuCommsMonitor.h"

#include "base/Crc32.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstring>
#include <optional>

namespace vl::comms {
namespace {

using j2534::ulong64;

constexpr ulong64 kIso15765 = 6;
constexpr ulong64 kCan29BitId = 0x100;
constexpr ulong64 kIso15765FramePad = 0x40;
constexpr ulong64 kFlowControlFilter = 3;
constexpr ulong64 kReadVbatt = 3;
constexpr ulong64 kClearTxBuffer = 7;
constexpr ulong64 kClearRxBuffer = 8;
constexpr ulong64 kRxStatusIgnored = 0x0B; // TX_MSG_TYPE, START_OF_MESSAGE, TX_INDICATION
constexpr int kReadTimeoutMs = 100;
constexpr int kReadAttempts = 16;

// Indexed directly by the driver's return code in errorText, so the order of the names must not
// change.
const char *const kStatusNames[] = {
    "STATUS_NOERROR",         "ERR_NOT_SUPPORTED",     "ERR_INVALID_CHANNEL_ID", "ERR_INVALID_PROTOCOL_ID",
    "ERR_NULL_PARAMETER",     "ERR_INVALID_IOCTL_VALUE", "ERR_INVALID_FLAGS",    "ERR_FAILED",
    "ERR_DEVICE_NOT_CONNECTED", "ERR_TIMEOUT",         "ERR_INVALID_MSG",        "ERR_INVALID_TIME_INTERVAL",
    "ERR_EXCEEDED_LIMIT",     "ERR_INVALID_MSG_ID",    "ERR_DEVICE_IN_USE",      "ERR_INVALID_IOCTL_ID",
    "ERR_BUFFER_EMPTY",       "ERR_BUFFER_FULL",       "ERR_BUFFER_OVERFLOW",    "ERR_PIN_INVALID",
    "ERR_CHANNEL_IN_USE",     "ERR_MSG_PROTOCOL_ID",   "ERR_INVALID_FILTER_ID",  "ERR_NO_FLOW_CONTROL",
    "ERR_NOT_UNIQUE",         "ERR_INVALID_BAUDRATE",  "ERR_INVALID_DEVICE_ID",
};

// An unsigned number with C base rules, within 1..maximum.
std::optional<int> environmentNumber(const char *name, quint32 maximum)
{
    const QString text = qEnvironmentVariable(name).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Base 0 takes the base from the prefix: "0x710" is 1808, but "0710" is octal and gives 456.
    const qulonglong value = text.toULongLong(&ok, 0);
    if (!ok || value < 1 || value > maximum)
        return std::nullopt;
    return int(value);
}

QString canIdText(int id)
{
    // Three digits are a minimum, so 0x710 gives "710" and a longer identifier keeps all its
    // digits.
    return QStringLiteral("%1").arg(quint32(id), 3, 16, QLatin1Char('0'));
}

void putBigEndian32(unsigned char *out, quint32 value)
{
    out[0] = uchar(value >> 24);
    out[1] = uchar(value >> 16);
    out[2] = uchar(value >> 8);
    out[3] = uchar(value);
}

quint32 bigEndian32(const unsigned char *in)
{
    return (quint32(in[0]) << 24) | (quint32(in[1]) << 16) | (quint32(in[2]) << 8) | quint32(in[3]);
}

} // namespace

J2534CanSettings J2534CanSettings::fromEnvironment()
{
    J2534CanSettings settings;
    if (const auto bitrate = environmentNumber("VELMORA_CAN_BITRATE", 1000000))
        settings.bitrate = *bitrate;
    if (const auto tx = environmentNumber("VELMORA_CAN_TX_ID", 0x1FFFFFFF))
        settings.txId = *tx;
    if (const auto rx = environmentNumber("VELMORA_CAN_RX_ID", 0x1FFFFFFF))
        settings.rxId = *rx;
    return settings;
}

J2534CanConnection::J2534CanConnection(const J2534CanSettings &settings, EcuCommsMonitor *monitor, QObject *parent)
    : EcuConnection(parent), m_settings(settings), m_monitor(monitor), m_message(std::make_unique<j2534::PassThruMsg>())
{
    // The path may still be empty after this; open reports that case to the user.
    if (m_settings.driverPath.isEmpty())
        m_settings.driverPath = j2534::defaultDriverPath();
}

J2534CanConnection::~J2534CanConnection()
{
    // The handles are released without calling close, so no statusChanged signal leaves a
    // half-destroyed object. The channel goes before the device it was opened on.
    if (m_driver) {
        if (m_channelOpen)
            m_driver->disconnect(m_channelId);
        if (m_deviceOpen)
            m_driver->close(m_deviceId);
    }
}

QString J2534CanConnection::connectionId() const
{
    // With the default settings this gives "J2534:500000:710:720".
    return QStringLiteral("J2534:%1:%2:%3").arg(m_settings.bitrate).arg(canIdText(m_settings.txId), canIdText(m_settings.rxId));
}

QString J2534CanConnection::displayName() const
{
    return QStringLiteral("J2534 CAN (%1 kbit/s, tx %2, rx %3)")
        .arg(m_settings.bitrate / 1000)
        .arg(canIdText(m_settings.txId), canIdText(m_settings.rxId));
}

ConnectionStatus J2534CanConnection::status() const
{
    return m_status;
}

qint64 J2534CanConnection::bytesAvailable() const
{
    return m_receive.size();
}

int J2534CanConnection::timeoutMultiplier() const
{
    return 8;
}

bool J2534CanConnection::supportsStreaming() const
{
    return true;
}

void J2534CanConnection::setStatus(ConnectionStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void J2534CanConnection::fail(const QString &message)
{
    // close sets Disconnected, so Error has to be set after it to be the final status. Callers
    // build the message as an argument, before the close, so the driver's last error in it still
    // belongs to the failed call.
    close();
    setStatus(ConnectionStatus::Error);
    emit errorOccurred(message);
}

QString J2534CanConnection::errorText(const QString &step, ulong64 code)
{
    // Codes beyond the table, such as vendor-specific ones, keep their number in the text and get
    // a generic name.
    const QString name = code < std::size(kStatusNames) ? QLatin1StringView(kStatusNames[code]).toString()
                                                        : QStringLiteral("unknown error");
    QString text = QStringLiteral("%1: %2 (0x%3)").arg(step, name).arg(code, 2, 16, QLatin1Char('0'));
    const QString detail = m_driver ? m_driver->lastError() : QString();
    if (!detail.isEmpty())
        text += QStringLiteral(", ") + detail;
    return text;
}

void J2534CanConnection::fillMessage(ulong64 txFlags, quint32 id, const QByteArray &payload)
{
    j2534::PassThruMsg &message = *m_message;
    // Resetting the whole message removes what an earlier read or write left in the shared buffer.
    // The data then starts with the 4-byte identifier, which dataSize includes: a 10-byte payload
    // gives 14. The copy relies on the caller limiting the payload, as write does with kMaxPiece.
    message = j2534::PassThruMsg();
    message.protocolId = kIso15765;
    message.txFlags = txFlags;
    putBigEndian32(message.data, id);
    std::memcpy(message.data + 4, payload.constData(), size_t(payload.size()));
    message.dataSize = ulong64(payload.size() + 4);
}

bool J2534CanConnection::open()
{
    if (m_status == ConnectionStatus::Connected)
        return true;
    setStatus(ConnectionStatus::Connecting);
    // The driver stays loaded after close, so reopening skips this block and changed settings for
    // path or mode would not matter.
    if (!m_driver) {
        if (m_settings.driverPath.isEmpty()) {
            fail(QStringLiteral("No J2534 driver is installed. Install the driver that came with the cable, "
                                "or set $J2534_LIBRARY to the driver file."));
            return false;
        }
        if (!QFileInfo::exists(m_settings.driverPath)) {
            fail(QStringLiteral("J2534 driver not found at %1. Set $J2534_LIBRARY to the driver file.")
                     .arg(QDir::toNativeSeparators(m_settings.driverPath)));
            return false;
        }
        // Any mode other than 1 or 2 falls back to 0, the automatic choice.
        const int mode = m_settings.driverMode == 1 || m_settings.driverMode == 2 ? m_settings.driverMode : 0;
        QString error;
        m_driver = j2534::loadDriver(m_settings.driverPath, mode, m_settings.bridgePath, &error);
        if (!m_driver) {
            fail(error);
            return false;
        }
        ++m_driverLoads;
    }
    ulong64 code = m_driver->open(&m_deviceId);
    if (code != 0) {
        fail(errorText(QStringLiteral("Cannot open the J2534 cable"), code)
             + QStringLiteral(". Is it plugged in, and is another program using it?"));
        return false;
    }
    // Set as soon as the device is open, so that fail releases it if one of the next steps goes
    // wrong; m_channelOpen does the same for the channel.
    m_deviceOpen = true;
    // Standard identifiers have 11 bits, up to 0x7FF. One identifier above that switches the
    // channel and its filter to 29-bit identifiers.
    const bool wide = quint32(m_settings.txId) > 0x7FF || quint32(m_settings.rxId) > 0x7FF;
    const ulong64 flags = wide ? kCan29BitId : 0;
    code = m_driver->connect(m_deviceId, kIso15765, flags, ulong64(m_settings.bitrate), &m_channelId);
    if (code != 0) {
        fail(errorText(QStringLiteral("Cannot open the ISO15765 channel at %1 bit/s").arg(m_settings.bitrate), code));
        return false;
    }
    m_channelOpen = true;

    j2534::PassThruMsg mask;
    j2534::PassThruMsg pattern;
    j2534::PassThruMsg flowControl;
    for (j2534::PassThruMsg *message : {&mask, &pattern, &flowControl}) {
        message->protocolId = kIso15765;
        message->txFlags = flags;
        message->dataSize = 4;
    }
    // All mask bits are set, so a message passes only when its complete identifier equals rxId.
    // The third message gives the driver the identifier for the flow-control frames it sends while
    // receiving a long message.
    putBigEndian32(mask.data, 0xFFFFFFFFU);
    putBigEndian32(pattern.data, quint32(m_settings.rxId));
    putBigEndian32(flowControl.data, quint32(m_settings.txId));
    ulong64 filterId = 0;
    code = m_driver->startMsgFilter(m_channelId, kFlowControlFilter, &mask, &pattern, &flowControl, &filterId);
    if (code != 0) {
        fail(errorText(QStringLiteral("Cannot set the flow control filter"), code));
        return false;
    }
    // Messages left over from before must not be taken for the answer to the first command. The
    // results of both calls are ignored, so a driver that refuses them can still connect.
    m_driver->ioctl(m_channelId, kClearTxBuffer, nullptr);
    m_driver->ioctl(m_channelId, kClearRxBuffer, nullptr);
    m_receive.clear();
    setStatus(ConnectionStatus::Connected);
    return true;
}

void J2534CanConnection::close()
{
    // Only what the flags mark as open is released, channel first. Clearing the flags afterwards
    // makes a repeated close harmless, also after an open that stopped halfway.
    if (m_driver) {
        if (m_channelOpen)
            m_driver->disconnect(m_channelId);
        if (m_deviceOpen)
            m_driver->close(m_deviceId);
    }
    m_channelOpen = false;
    m_deviceOpen = false;
    m_receive.clear();
    setStatus(ConnectionStatus::Disconnected);
}

qint64 J2534CanConnection::write(const QByteArray &data)
{
    if (m_status != ConnectionStatus::Connected || data.isEmpty())
        return 0;
    if (m_monitor)
        m_monitor->log(0, data, QStringLiteral("CAN Tx"));
    const ulong64 flags = kIso15765FramePad | (quint32(m_settings.txId) >= 0x800 ? kCan29BitId : 0);
    qint64 sent = 0;
    while (sent < data.size()) {
        // Data beyond one message's limit is split: 5000 bytes go out as 4095 and then 905. The
        // receiver sees separate messages.
        const QByteArray piece = data.mid(sent, kMaxPiece);
        fillMessage(flags, quint32(m_settings.txId), piece);
        ulong64 count = 1;
        // Up to 7 bytes fit a single CAN frame; longer pieces need a flow-control exchange with
        // the ECU and get the longer timeout, in milliseconds.
        const ulong64 timeout = data.size() - sent < 8 ? 2000 : 8000;
        const ulong64 code = m_driver->writeMsgs(m_channelId, m_message.get(), &count, timeout);
        if (code != 0) {
            const QString text = errorText(QStringLiteral("CAN write failed"), code);
            emit errorOccurred(text);
            // A timeout leaves the link open so the caller can retry; any other code closes it. In
            // both cases the loop ends and the count returned falls short of the full length,
            // which tells the caller of the failure.
            if (code != j2534::kErrTimeout)
                fail(QStringLiteral("J2534 cable lost"));
            break;
        }
        sent += piece.size();
    }
    return sent;
}

J2534CanConnection::ReadResult J2534CanConnection::readOneMessage(int timeoutMs)
{
    j2534::PassThruMsg &message = *m_message;
    ulong64 count = 1;
    const ulong64 code = m_driver->readMsgs(m_channelId, &message, &count, ulong64(qMax(0, timeoutMs)));
    // Silence on the bus is a normal outcome and must not close the link.
    if (code == j2534::kErrBufferEmpty || code == j2534::kErrTimeout)
        return ReadResult::Nothing;
    if (code != 0) {
        fail(errorText(QStringLiteral("CAN read failed"), code));
        return ReadResult::Nothing;
    }
    if (count == 0)
        return ReadResult::Nothing;
    // The size reported by the driver is limited to the buffer before it is used as a copy length.
    const qsizetype size = qsizetype(qMin<ulong64>(message.dataSize, j2534::kMaxDataSize));
    // Transmit echoes, start indications, messages without payload and foreign identifiers are
    // discarded. They still count as Message, so the caller's loop goes on to the next one instead
    // of stopping.
    if ((message.rxStatus & kRxStatusIgnored) != 0 || size <= 4
        || bigEndian32(message.data) != quint32(m_settings.rxId))
        return ReadResult::Message;
    const QByteArray payload(reinterpret_cast<const char *>(message.data + 4), size - 4);
    // A stream frame must arrive as one complete message: 2 length bytes, the body starting with
    // 'P' and a 4-byte CRC. A length of 8 thus needs a payload of 14 bytes. While m_receive holds
    // bytes, a message may be the continuation of a reply, so it is not examined. Whatever fails a
    // check is kept as reply data.
    if (payload.size() > 7 && payload.at(2) == 'P' && m_receive.isEmpty()) {
        const int length = (quint8(payload[0]) << 8) | quint8(payload[1]);
        if (length + 6 == payload.size()) {
            const QByteArray body = payload.mid(2, length);
            if (bigEndian32(reinterpret_cast<const unsigned char *>(payload.constData()) + 2 + length) == crc32(body)) {
                // The 'P' is cut off here. Beyond 64 frames the oldest go first, so a slow
                // consumer gets the newest data.
                m_streamFrames.append(body.mid(1));
                while (m_streamFrames.size() > kMaxStreamFrames)
                    m_streamFrames.removeFirst();
                return ReadResult::Message;
            }
        }
    }
    m_receive.append(payload);
    return ReadResult::Message;
}

QByteArray J2534CanConnection::read(qint64 maxLength)
{
    if (m_status != ConnectionStatus::Connected || maxLength <= 0)
        return {};
    // Buffered bytes are returned without touching the driver. Otherwise stream frames and
    // discarded messages each use up an attempt, and the first silent interval ends the loop; with
    // 16 attempts of 100 ms the waiting stays near 1.6 seconds at most.
    for (int attempt = 0; m_receive.isEmpty() && attempt < kReadAttempts; ++attempt) {
        if (readOneMessage(kReadTimeoutMs) == ReadResult::Nothing)
            break;
    }
    // readOneMessage may have closed the link through fail, and nothing is delivered or logged
    // then.
    if (m_status != ConnectionStatus::Connected)
        return {};
    const QByteArray out = m_receive.left(maxLength);
    // Bytes beyond maxLength stay buffered for the next read, so message boundaries are not
    // visible to the caller.
    m_receive.remove(0, out.size());
    if (!out.isEmpty() && m_monitor)
        m_monitor->log(1, out, QStringLiteral("CAN Rx"));
    return out;
}

QList<QByteArray> J2534CanConnection::takeStreamFrames(int waitMs)
{
    if (m_status != ConnectionStatus::Connected)
        return {};
    QElapsedTimer timer;
    timer.start();
    // Without a frame the loop still ends after twice the wait, so that
    // replies that keep arriving cannot hold it forever.
    const qint64 hardLimit = 2 * qint64(qMax(waitMs, 1)) + kReadTimeoutMs;
    while (m_status == ConnectionStatus::Connected) {
        // For a wait of 50 ms the hard limit is 200 ms. Once a frame is queued, the loop only
        // drains what is already there, until the driver is silent or the wait is over. Replies
        // met on the way land in m_receive for the next read.
        const qint64 left = waitMs - timer.elapsed();
        if (!m_streamFrames.isEmpty() && left <= 0)
            break;
        if (timer.elapsed() > hardLimit)
            break;
        // With a frame in hand the driver is polled for 1 ms, so the caller is not delayed for
        // further frames; otherwise the rest of the wait is used, never less than 1 ms.
        const int timeout = (!m_streamFrames.isEmpty() || left < 2) ? 1 : int(left);
        if (readOneMessage(timeout) == ReadResult::Nothing)
            break;
    }
    QList<QByteArray> frames;
    // The swap hands over all frames and leaves the queue empty, so no frame is delivered twice.
    frames.swap(m_streamFrames);
    return frames;
}

double J2534CanConnection::batteryVoltage()
{
    if (!m_driver || !m_deviceOpen)
        return -1.0;
    ulong64 millivolts = 0;
    // The voltage is asked of the device, not the channel, and arrives in millivolts: 12600
    // becomes 12.6.
    if (m_driver->ioctl(m_deviceId, kReadVbatt, &millivolts) != 0)
        return -1.0;
    return double(millivolts) / 1000.0;
}

QString J2534CanConnection::driverVersions()
{
    if (!m_driver || !m_deviceOpen)
        return {};
    QString firmware, driver, api;
    // Needs only an open device; a failed query gives an empty string and leaves the connection
    // status alone.
    if (m_driver->readVersion(m_deviceId, &firmware, &driver, &api) != 0)
        return {};
    return QStringLiteral("%1 / %2 / %3").arg(firmware, driver, api);
}

} // namespace vl::comms
