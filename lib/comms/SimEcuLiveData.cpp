// The live side of the simulated ECU: output-channel values that move with
// simulated time, the tooth-logger ready bit, the fast-link packet mode
// entered after a fast-link hello, and the output-channel stream produced in
// that mode.

#include "comms/SimEcuConnection.h"

#include "comms/EcuCommandService.h"
#include "comms/FastLinkCodec.h"

#include "ini/IniFile.h"
#include "tune/OutputChannelDecoder.h"

#include <bit>
#include <cmath>

namespace vl::comms {
namespace {

constexpr double kStepSeconds = 0.002;
constexpr int kMaxFramesPerRead = 50;
constexpr qint64 kKeyFrameIntervalUs = 999999;
constexpr quint16 kMaxRequestPayload = 126;
constexpr quint8 kWindow = 8;
constexpr quint16 kStreamReserved = 4096;

int valueElementSize(const QString &dataType)
{
    if (dataType == u"U08" || dataType == u"S08")
        return 1;
    if (dataType == u"U16" || dataType == u"S16")
        return 2;
    if (dataType == u"U32" || dataType == u"S32" || dataType == u"F32")
        return 4;
    if (dataType == u"F64" || dataType == u"S64" || dataType == u"U64")
        return 8;
    return 1;
}

// A stable 32-bit hash of a name (FNV-1a over its UTF-16 units).
quint32 nameHash(const QString &name)
{
    quint32 h = 2166136261U;
    for (const QChar c : name) {
        h ^= c.unicode();
        h *= 16777619U;
    }
    return h;
}

void appendLe16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// The value before limits; second is false for the rules that ignore them.
std::pair<double, bool> unlimitedValue(const QString &n, const QString &u, const QString &name, double t)
{
    const auto has = [&n](const char *part) { return n.contains(QLatin1String(part)); };
    if (has("error") || has("fatal") || has("warning"))
        return {0, false};
    if (n == u"seconds")
        return {t + 1, false};
    if (has("lambda"))
        return {std::sin(0.7 * t) * 0.08 + 1, true};
    if (u == u"ms" || u == u"msec")
        return {std::sin(0.4 * t) * 0.8 + 3, true};
    if (has("advance") || has("timing"))
        return {std::sin(0.3 * t) * 10 + 18, true};
    if (has("duty"))
        return {std::sin(0.3 * t) * 15 + 25, true};
    if (has("correction"))
        return {u.contains(u'%') ? std::sin(0.2 * t) * 4 + 100 : std::sin(0.2 * t) * 0.04 + 1, true};
    if (has("rpm"))
        return {qMax(0.0, std::sin(0.3 * t) * 4000 + 4000), true};
    if (has("coolant") || has("clt"))
        return {std::sin(0.1 * t) * 10 + 85, true};
    if (has("tps") || has("throttle"))
        return {qMax(0.0, std::sin(1.5 * t) * 25 + 25), true};
    if (has("map"))
        return {std::sin(0.8 * t) * 30 + 60, true};
    if (has("afr"))
        return {std::sin(0.7 * t) * 1.5 + 14.7, true};
    if (has("batt") || has("vbat"))
        return {std::sin(0.3 * t) * 0.3 + 13.8, true};
    const quint32 h = nameHash(name);
    return {std::sin((double(h % 50) / 100.0 + 0.3) * t + double(h % 100) / 10.0) * 40 + 50, true};
}

} // namespace

double SimEcuConnection::simulatedValue(const ini::IniField &channel, double t)
{
    const auto [value, limited] = unlimitedValue(channel.Name.toLower(), channel.Units.toLower(), channel.Name, t);
    if (!limited)
        return value;
    double v = value;
    if (channel.HasMin && v < channel.Min)
        v = channel.Min;
    if (channel.HasMax && v > channel.Max)
        v = channel.Max;
    return v;
}

// The "toothLogReady" output channel's bit: set while tooth logging is on
// and the next logger buffer may be fetched.
void SimEcuConnection::updateToothLogReadyBit()
{
    const ini::IniField *channel = m_definition->OutputChannels.find(QStringLiteral("toothLogReady"));
    if (!channel)
        return;
    const int size = valueElementSize(channel->DataType);
    const qint64 offset = channel->Offset;
    const int bit = channel->BitStart;
    if (offset < 0 || offset + size > m_outputBlock.size() || bit < 0 || bit / 8 >= size)
        return;
    const qint64 at = m_bigEndian ? offset + (size - bit / 8 - 1) : offset + bit / 8;
    const bool ready = m_toothLogActive && m_clock->wallMs() >= m_toothLogReadyAt;
    const char mask = char(1 << (bit % 8));
    m_outputBlock[at] = ready ? char(m_outputBlock[at] | mask) : char(m_outputBlock[at] & ~mask);
}

void SimEcuConnection::writeChannelValue(const ini::IniField &channel, double v)
{
    const int size = valueElementSize(channel.DataType);
    const qint64 offset = channel.Offset;
    if (offset < 0 || offset + size > m_outputBlock.size())
        return;
    const double scale = channel.Scale == 0 ? 1.0 : channel.Scale;
    const double raw = v / scale - channel.Translate;
    quint64 bits = 0;
    if (channel.DataType == u"F32") {
        bits = std::bit_cast<quint32>(float(raw));
    } else if (channel.DataType == u"F64") {
        bits = std::bit_cast<quint64>(raw);
    } else if (std::isfinite(raw)) {
        // Clamped into the 64-bit range first: a huge value must not make
        // the conversion undefined.
        const double bounded = qBound(-9.2e18, raw, 9.2e18);
        bits = quint64(std::llround(bounded));
    }
    char *out = m_outputBlock.data() + offset;
    for (int i = 0; i < size; ++i) {
        const char byte = char((bits >> (8 * i)) & 0xFF);
        out[m_bigEndian ? size - 1 - i : i] = byte;
    }
}

void SimEcuConnection::writeSimulatedValues()
{
    const double t = double(m_stepCount) * kStepSeconds;
    for (const auto &entry : m_definition->OutputChannels) {
        const ini::IniField &channel = entry.second;
        if (channel.Type != ini::IniFieldKind::Scalar || channel.ScaleExpression.has_value()
            || (channel.Expression.has_value() && !channel.Expression->isEmpty()))
            continue;
        writeChannelValue(channel, simulatedValue(channel, t));
    }
}

bool SimEcuConnection::fastLinkAllowed() const
{
    for (const auto &entry : m_definition->Pages) {
        for (const ini::IniField &field : entry.second.Fields) {
            if (field.Name != u"fenkRfcEnable")
                continue;
            const double v = decodeOutputChannelValue(pages.value(entry.first), field, m_bigEndian);
            return v != 0 || std::isnan(v);
        }
    }
    return false;
}

std::optional<SimEcuConnection::Answer> SimEcuConnection::answerHello(const QByteArray &request, bool framed)
{
    if (!framed || request != rfc::kHelloMagic + char(rfc::kProtocolVersion) || !fastLinkAllowed())
        return std::nullopt;
    m_fastLinkActive = true;
    m_streamRateHz = 0;
    QByteArray data;
    data.append(char(rfc::kProtocolVersion));
    appendLe16(data, kMaxRequestPayload);
    data.append(char(kWindow));
    data.append(2, '\0');
    return Answer{true, 0, data};
}

// Every stretch that ends with a 0x00 delimiter is one packet; the bytes
// after the last delimiter wait for the rest.
void SimEcuConnection::takePackets()
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_requestBuffer.indexOf('\0', start);
        if (end < 0)
            break;
        if (end > start)
            handlePacket(m_requestBuffer.mid(start, end - start));
        start = end + 1;
    }
    m_requestBuffer.remove(0, start);
}

void SimEcuConnection::appendPacket(quint8 type, quint16 seq, const QByteArray &payload, quint8 flags)
{
    m_replyBuffer.append(rfc::buildPacket(type, seq, payload, flags));
}

void SimEcuConnection::handlePacket(const QByteArray &stuffed)
{
    const std::optional<RfcPacket> packet = rfc::parsePacket(stuffed);
    if (!packet) {
        appendPacket(rfc::Reject, 0, QByteArray(1, char(rfc::kRejectBadPacket)));
        return;
    }
    switch (packet->type) {
    case rfc::Request: {
        std::optional<Answer> answer = answerHello(packet->payload, true);
        if (!answer)
            answer = answerRequest(packet->payload);
        if (!answer->present)
            answer = Answer{true, 0x83, {}};
        appendPacket(rfc::Reply, packet->seq, char(answer->status) + answer->data);
        return;
    }
    case rfc::Close:
        m_fastLinkActive = false;
        m_streamRateHz = 0;
        appendPacket(rfc::Close, packet->seq, {});
        return;
    case rfc::Keepalive:
        appendPacket(rfc::KeepaliveAnswer, packet->seq, packet->payload);
        return;
    case rfc::StreamControl: {
        const QByteArray &p = packet->payload;
        const int asked = p.size() >= 2 ? (quint8(p[0]) | (quint8(p[1]) << 8)) : 0;
        m_streamRateHz = qMin(asked, m_maxStreamRate);
        m_framesDue = 0;
        m_keyFrameWanted = true;
        m_streamStartMs = m_clock->nowMs();
        QByteArray answer;
        appendLe16(answer, quint16(m_streamRateHz));
        appendLe16(answer, quint16(m_outputBlock.size()));
        answer.append(char(rfc::kStreamChunkSize));
        appendLe16(answer, kStreamReserved);
        appendLe16(answer, quint16(m_maxStreamRate));
        appendPacket(rfc::StreamControl, packet->seq, answer);
        return;
    }
    case rfc::KeyFrameWanted:
        m_keyFrameWanted = true;
        return;
    case 10:
        appendPacket(10, packet->seq, QByteArray(28, '\0'));
        return;
    default:
        appendPacket(rfc::Reject, packet->seq, QByteArray(1, char(rfc::kRejectUnknownType)));
        return;
    }
}

// The frames due since the stream started, at most 50 at a time; an older
// backlog is skipped rather than sent late.
void SimEcuConnection::produceStreamFrames()
{
    if (!m_fastLinkActive || m_streamRateHz <= 0)
        return;
    const qint64 elapsedUs = (m_clock->nowMs() - m_streamStartMs) * 1000;
    const qint64 due = qint64(m_streamRateHz) * elapsedUs / 1000000;
    qint64 count = due - m_framesDue + 1;
    if (count > kMaxFramesPerRead) {
        m_framesDue = due - (kMaxFramesPerRead - 1);
        count = kMaxFramesPerRead;
    }
    for (; count > 0; --count) {
        simulationStep();
        const qint64 timestampUs = m_framesDue * 1000000 / m_streamRateHz;
        const bool key = m_keyFrameWanted || timestampUs - m_lastKeyFrameUs > kKeyFrameIntervalUs;
        if (key) {
            m_keyFrameWanted = false;
            m_lastKeyFrameUs = timestampUs;
        }
        const QByteArray payload = rfc::encodeStreamFrame(m_previousImage, m_outputBlock, key,
                                                          quint32(quint64(timestampUs) & 0xFFFFFFFFU));
        appendPacket(rfc::StreamFrame, m_frameCounter, payload, key ? rfc::kFlagNoReplyOrKeyFrame : 0);
        ++m_frameCounter;
        ++m_framesDue;
    }
}

} // namespace vl::comms
