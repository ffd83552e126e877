/*
 * Builds scripted reply frames and renders recorded traffic as JSON. Both frame builders put the
 * status byte before the data, prefix the length and append a checksum; they differ only in what
 * the checksum covers and in its byte order.
 */
#include "TraceFrames.h"

#include "comms/EcuCommandResult.h"
#include "comms/ScriptedEcuConnection.h"

#include "base/Crc32.h"

#include <algorithm>

namespace vl::cli {
namespace {

// Keeps the low 16 bits, high byte first: 300 gives 01 2C. Lengths above 65535 lose their upper
// bits.
QByteArray lengthBytes(qint64 length)
{
    QByteArray header;
    header.append(char((length >> 8) & 0xFF));
    header.append(char(length & 0xFF));
    return header;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
    return out;
}

quint32 modeCrc(const QByteArray &header, const QByteArray &body, char mode)
{
    switch (mode) {
    case 'A':
        return crc32(body);
    case 'B':
        // The body starts with the status byte, so mid(1) leaves the data alone.
        return body.size() < 2 ? 0 : crc32(body.mid(1));
    case 'C':
    case 'D': {
        if (mode == 'D' && body.size() < 2)
            return 0;
        const QByteArray covered = mode == 'C' ? body : body.mid(1);
        // Runs one CRC over two separate buffers without joining them. The register starts at all
        // ones and is inverted once at the end, after both updates; inverting between them would
        // give a different checksum.
        quint32 reg = 0xFFFFFFFFU;
        crc32Update(reg, header.constData(), header.size());
        crc32Update(reg, covered.constData(), covered.size());
        return ~reg;
    }
    default:
        return 0;
    }
}

} // namespace

QByteArray buildReplyFrame(quint8 status, const QByteArray &data)
{
    const QByteArray body = char(status) + data;
    return lengthBytes(body.size()) + body + bigEndian32(crc32(body));
}

QByteArray buildModeReplyFrame(quint8 status, const QByteArray &data, char mode, bool littleEndian)
{
    const QByteArray body = char(status) + data;
    const QByteArray header = lengthBytes(body.size());
    QByteArray crcBytes = bigEndian32(modeCrc(header, body, mode));
    // Only the checksum is reversed. The length bytes stay big-endian in every mode.
    if (littleEndian)
        std::reverse(crcBytes.begin(), crcBytes.end());
    return header + body + crcBytes;
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

json::JsonValue writesJson(const comms::ScriptedEcuConnection &connection)
{
    json::JsonValue array = json::JsonValue::makeArray();
    for (const QByteArray &written : connection.writes)
        array.append(hexText(written));
    return array;
}

json::JsonValue commandResultJson(const comms::EcuCommandResult &result)
{
    json::JsonValue record = json::JsonValue::makeObject();
    record.insert(QStringLiteral("success"), result.success);
    record.insert(QStringLiteral("status"), int(result.status));
    record.insert(QStringLiteral("data"), hexText(result.data));
    // Tests for null, not for empty, so a message that is empty but not null is still written as a
    // string.
    record.insert(QStringLiteral("errorMessage"),
                  result.errorMessage.isNull() ? json::JsonValue() : json::JsonValue(result.errorMessage));
    return record;
}

} // namespace vl::cli
