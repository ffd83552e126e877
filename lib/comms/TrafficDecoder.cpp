#include "comms/TrafficDecoder.h"

#include "base/Crc32.h"
#include "ini/IniFile.h"

#include <QDateTime>

namespace vl::comms {
namespace {

quint32 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 8) | quint32(quint8(bytes[at + 1]));
}

quint32 ordered16(const QByteArray &bytes, qsizetype at, bool littleEndian)
{
    return littleEndian ? (quint32(quint8(bytes[at + 1])) << 8) | quint32(quint8(bytes[at]))
                        : bigEndian16(bytes, at);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return (bigEndian16(bytes, at) << 16) | bigEndian16(bytes, at + 2);
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

QString statusName(quint8 status)
{
    switch (status) {
    case 0x00: return QStringLiteral("OK");
    case 0x04: return QStringLiteral("BURN_OK");
    case 0x80: return QStringLiteral("UNDERRUN");
    case 0x81: return QStringLiteral("OVERRUN");
    case 0x82: return QStringLiteral("CRC_FAILURE");
    case 0x83: return QStringLiteral("UNRECOGNIZED_CMD");
    case 0x84: return QStringLiteral("OUT_OF_RANGE");
    case 0x8D: return QStringLiteral("FRAMING_ERROR");
    default: return QStringLiteral("Status_0x%1").arg(hex2(status)).toUpper();
    }
}

qint64 dataTypeSize(const QString &dataType)
{
    if (dataType.endsWith(u"16"))
        return 2;
    if (dataType.endsWith(u"32"))
        return 4;
    if (dataType.endsWith(u"64"))
        return 8;
    return 1;
}

// The first field of the page whose bytes contain offset; empty when none.
QString fieldAt(const ini::IniFile &definition, int page, qint64 offset)
{
    const ini::IniPage *iniPage = definition.Pages.find(page + 1);
    if (!iniPage)
        iniPage = definition.Pages.find(page);
    if (!iniPage)
        return {};
    for (const ini::IniField &field : iniPage->Fields) {
        qint64 length = dataTypeSize(field.DataType);
        for (const qint32 dimension : field.Shape)
            length *= qMax<qint64>(1, dimension);
        if (offset >= field.Offset && offset < field.Offset + length)
            return field.Name;
    }
    return {};
}

void describeResponse(QVariantMap &record, const QByteArray &payload)
{
    const quint8 status = quint8(payload.at(0));
    const QString name = statusName(status);
    const QByteArray data = payload.mid(1);
    record.insert(QStringLiteral("name"), QStringLiteral("Response"));
    record.insert(QStringLiteral("status"), int(status));
    if (status != 0x00 && status != 0x04) {
        record.insert(QStringLiteral("summary"), QStringLiteral("Error: ") + name);
        return;
    }
    bool printable = !data.isEmpty() && data.size() < 100;
    for (const char byte : data)
        printable = printable && quint8(byte) >= 0x20 && quint8(byte) <= 0x7E;
    if (printable)
        record.insert(QStringLiteral("summary"), name + QStringLiteral(": \"") + QString::fromLatin1(data) + u'"');
    else
        record.insert(QStringLiteral("summary"), QStringLiteral("%1 (%2 bytes)").arg(name).arg(payload.size() - 1));
}

void describePageCommand(QVariantMap &record, const QByteArray &payload, bool write, const ini::IniFile *definition)
{
    const QString name = write ? QStringLiteral("PageWrite") : QStringLiteral("PageRead");
    record.insert(QStringLiteral("name"), name);
    const qsizetype length = payload.size();
    if (length < 5) {
        record.insert(QStringLiteral("summary"), name + QStringLiteral(" (short payload)"));
        return;
    }
    const bool little = definition && definition->Endianness == u"little";
    quint32 page = 0;
    quint32 offset = 0;
    qint64 count = 0;
    if (length <= 6) {
        page = quint8(payload.at(1));
        offset = ordered16(payload, 2, little);
        count = write ? length - 4 : (length == 6 ? ordered16(payload, 4, little) : 0);
    } else {
        page = bigEndian16(payload, 1);
        offset = ordered16(payload, 3, little);
        count = ordered16(payload, 5, little);
    }
    record.insert(QStringLiteral("page"), int(page));
    record.insert(QStringLiteral("offset"), int(offset));
    record.insert(QStringLiteral("count"), int(count));
    QString summary = QStringLiteral("%1 page %2 @ %3 cnt %4")
                          .arg(write ? QStringLiteral("Write") : QStringLiteral("Read"))
                          .arg(page)
                          .arg(offset)
                          .arg(count);
    if (definition) {
        const QString field = fieldAt(*definition, int(page), offset);
        if (!field.isEmpty())
            summary += QStringLiteral(" (") + field + u')';
    }
    record.insert(QStringLiteral("summary"), summary);
}

void describeRequest(QVariantMap &record, const QByteArray &payload, const ini::IniFile *definition)
{
    const char letter = payload.at(0);
    const qsizetype length = payload.size();
    QString name;
    QString summary;
    switch (letter) {
    case 'A':
    case 'O':
        name = QStringLiteral("OutputChannels");
        summary = QStringLiteral("Get realtime data");
        if (length >= 5) {
            const bool little = definition != nullptr;
            const quint32 offset = ordered16(payload, 1, little);
            const quint32 count = ordered16(payload, 3, little);
            record.insert(QStringLiteral("offset"), int(offset));
            record.insert(QStringLiteral("count"), int(count));
            summary += QStringLiteral(" @ %1 cnt %2").arg(offset).arg(count);
        }
        break;
    case 'B':
    case 'b':
        name = QStringLiteral("Burn");
        if (length > 2)
            summary = QStringLiteral("Burn page %1").arg(bigEndian16(payload, 1));
        else if (length == 2)
            summary = QStringLiteral("Burn page %1").arg(quint8(payload.at(1)));
        else
            summary = QStringLiteral("Burn (all pages)");
        break;
    case 'C':
    case 'W':
    case 'w':
        describePageCommand(record, payload, true, definition);
        return;
    case 'R':
    case 'r':
        describePageCommand(record, payload, false, definition);
        return;
    case 'E':
        name = QStringLiteral("ConsoleSend");
        summary = QStringLiteral("Send: \"") + QString::fromLatin1(payload.mid(1)) + u'"';
        break;
    case 'F':
    case 'V':
        name = QStringLiteral("VersionInfo");
        summary = QStringLiteral("Request firmware version");
        break;
    case 'G':
        name = QStringLiteral("ConsoleGet");
        summary = QStringLiteral("Get console text");
        break;
    case 'Q':
    case 'S':
        name = QStringLiteral("Signature");
        summary = QStringLiteral("Request ECU signature");
        break;
    case 'e':
        name = QStringLiteral("ConfigError");
        summary = QStringLiteral("Get config error");
        break;
    case 'k':
        name = QStringLiteral("CrcCheck");
        summary = QStringLiteral("CRC check request");
        break;
    case 'l':
        name = QStringLiteral("Logger");
        summary = length == 1 ? QStringLiteral("Short logger command")
                              : QStringLiteral("Logger subcommand 0x%1").arg(hex2(quint8(payload.at(1))));
        break;
    default:
        name = QStringLiteral("Cmd_0x%1").arg(hex2(quint8(letter)));
        summary = QStringLiteral("Unknown command");
        break;
    }
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("summary"), summary);
}

} // namespace

QVariantMap decodeFrame(const QByteArray &bytes, bool fromEcu, const ini::IniFile *definition)
{
    const QDateTime now = QDateTime::currentDateTime();
    QVariantMap record;
    record.insert(QStringLiteral("timestamp"), now.toString(QStringLiteral("HH:mm:ss.zzz")));
    record.insert(QStringLiteral("utc"), now.toUTC().toString(Qt::ISODateWithMs));
    record.insert(QStringLiteral("direction"), fromEcu ? QStringLiteral("RX ← ECU") : QStringLiteral("TX → ECU"));
    record.insert(QStringLiteral("raw"), bytes);
    record.insert(QStringLiteral("name"), QStringLiteral("Incomplete"));
    record.insert(QStringLiteral("summary"), QStringLiteral("Incomplete frame (%1 bytes)").arg(bytes.size()));
    record.insert(QStringLiteral("crc"), QStringLiteral("—"));

    if (bytes.size() <= 5)
        return record;
    const qsizetype length = bigEndian16(bytes, 0);
    if (length < 1 || bytes.size() != length + 6)
        return record;
    const QByteArray payload = bytes.mid(2, length);
    const quint32 received = bigEndian32(bytes, 2 + length);
    const quint32 computed = crc32(payload);
    record.insert(QStringLiteral("crc"), received == computed ? QStringLiteral("OK") : QStringLiteral("BAD"));
    record.insert(QStringLiteral("receivedCrc"), received);
    record.insert(QStringLiteral("computedCrc"), computed);
    if (fromEcu)
        describeResponse(record, payload);
    else
        describeRequest(record, payload, definition);
    record.insert(QStringLiteral("payloadBytes"), int(length));
    return record;
}

QList<QVariantMap> decodeStream(QByteArray &pending, const QByteArray &chunk, bool fromEcu,
                                const ini::IniFile *definition)
{
    pending.append(chunk);
    QList<QVariantMap> records;
    while (pending.size() >= 2) {
        const quint32 length = bigEndian16(pending, 0);
        if (length == 0 || length > quint32(kMaxDecodedFrameLength)) {
            qsizetype p = 1;
            while (p < pending.size() - 1) {
                const quint32 candidate = bigEndian16(pending, p);
                if (candidate >= 1 && candidate <= quint32(kMaxDecodedFrameLength))
                    break;
                ++p;
            }
            QVariantMap record = decodeFrame(pending.left(p), fromEcu, definition);
            record.insert(QStringLiteral("name"), QStringLiteral("Raw"));
            record.insert(QStringLiteral("summary"), QStringLiteral("Unframed bytes / invalid length"));
            records.append(record);
            pending.remove(0, p);
            continue;
        }
        if (pending.size() < qsizetype(length) + 6)
            break;
        records.append(decodeFrame(pending.left(length + 6), fromEcu, definition));
        pending.remove(0, length + 6);
    }
    return records;
}

} // namespace vl::comms
