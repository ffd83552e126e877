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

} // namespace

// The first rule that a channel's name (in lower case) or units meet.
SimEcuConnection::ChannelMotion SimEcuConnection::motionOf(const ini::IniField &channel)
{
    const QString n = channel.Name.toLower();
    const QString u = channel.Units.toLower();
    const auto has = [&n](const char *part) { return n.contains(QLatin1String(part)); };
    ChannelMotion motion{channel.Name, channel.Units, Motion::Hashed, 0};
    if (has("error") || has("fatal") || has("warning"))
        motion.kind = Motion::Still;
    else if (n == u"seconds")
        motion.kind = Motion::Seconds;
    else if (has("lambda"))
        motion.kind = Motion::Lambda;
    else if (u == u"ms" || u == u"msec")
        motion.kind = Motion::PulseWidth;
    else if (has("advance") || has("timing"))
        motion.kind = Motion::Advance;
    else if (has("duty"))
        motion.kind = Motion::Duty;
    else if (has("correction"))
        motion.kind = u.contains(u'%') ? Motion::PercentCorrection : Motion::Correction;
    else if (has("rpm"))
        motion.kind = Motion::Rpm;
    else if (has("coolant") || has("clt"))
        motion.kind = Motion::Coolant;
    else if (has("tps") || has("throttle"))
        motion.kind = Motion::Throttle;
    else if (has("map"))
        motion.kind = Motion::Map;
    else if (has("afr"))
        motion.kind = Motion::Afr;
    else if (has("batt") || has("vbat"))
        motion.kind = Motion::Battery;
    else
        motion.hash = nameHash(channel.Name);
    return motion;
}

// The value at t seconds; every rule but Still and Seconds within the
// channel's limits.
double SimEcuConnection::motionValue(const ChannelMotion &motion, const ini::IniField &channel, double t)
{
    double v = 0;
    switch (motion.kind) {
    case Motion::Still: return 0;
    case Motion::Seconds: return t + 1;
    case Motion::Lambda: v = std::sin(0.7 * t) * 0.08 + 1; break;
    case Motion::PulseWidth: v = std::sin(0.4 * t) * 0.8 + 3; break;
    case Motion::Advance: v = std::sin(0.3 * t) * 10 + 18; break;
    case Motion::Duty: v = std::sin(0.3 * t) * 15 + 25; break;
    case Motion::PercentCorrection: v = std::sin(0.2 * t) * 4 + 100; break;
    case Motion::Correction: v = std::sin(0.2 * t) * 0.04 + 1; break;
    case Motion::Rpm: v = qMax(0.0, std::sin(0.3 * t) * 4000 + 4000); break;
    case Motion::Coolant: v = std::sin(0.1 * t) * 10 + 85; break;
    case Motion::Throttle: v = qMax(0.0, std::sin(1.5 * t) * 25 + 25); break;
    case Motion::Map: v = std::sin(0.8 * t) * 30 + 60; break;
    case Motion::Afr: v = std::sin(0.7 * t) * 1.5 + 14.7; break;
    case Motion::Battery: v = std::sin(0.3 * t) * 0.3 + 13.8; break;
    case Motion::Hashed: {
        const quint32 h = motion.hash;
        v = std::sin((double(h % 50) / 100.0 + 0.3) * t + double(h % 100) / 10.0) * 40 + 50;
        break;
    }
    }
    if (channel.HasMin && v < channel.Min)
        v = channel.Min;
    if (channel.HasMax && v > channel.Max)
        v = channel.Max;
    return v;
}

double SimEcuConnection::simulatedValue(const ini::IniField &channel, double t)
{
    return motionValue(motionOf(channel), channel, t);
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
    size_t written = 0;
    for (const auto &entry : m_definition->OutputChannels) {
        const ini::IniField &channel = entry.second;
        if (channel.Type != ini::IniFieldKind::Scalar || channel.ScaleExpression.has_value()
            || (channel.Expression.has_value() && !channel.Expression->isEmpty()))
            continue;
        writeChannelValue(channel, motionValue(motionAt(written++, channel), channel, t));
    }
}

// The motion of the written channel at this place, found once for the name
// and units it has: a step reads no name again.
const SimEcuConnection::ChannelMotion &SimEcuConnection::motionAt(size_t place, const ini::IniField &channel)
{
    if (place == m_motions.size())
        m_motions.push_back(motionOf(channel));
    else if (m_motions[place].name != channel.Name || m_motions[place].units != channel.Units)
        m_motions[place] = motionOf(channel);
    return m_motions[place];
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
