/*
 * Holds packet records as variant maps in order of arrival and serves them as list rows, as a
 * detail text and as JSON lines. append adds a whole batch and then drops records from the front
 * until both limits hold. m_retainedBytes follows the sizes of the "raw" values, so that checking
 * the byte limit needs no pass over the list. Readers look values up by key, and a missing key
 * gives an empty value rather than an error.
 */
#include "diagnostics/PacketLogModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

namespace {

QByteArray rawOf(const QVariantMap &record)
{
    return record.value(QStringLiteral("raw")).toByteArray();
}

QString hexPairs(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString hexPreview(const QByteArray &raw)
{
    // A frame of 128 bytes is shown whole; one of 129 gives 128 pairs and a note with the full
    // size.
    if (raw.size() <= PacketLogModel::kPreviewBytes)
        return hexPairs(raw);
    return hexPairs(raw.left(PacketLogModel::kPreviewBytes))
           + QStringLiteral(" … (%1 bytes; click for full packet)").arg(raw.size());
}

// The frame's bytes read as UTF-8 with replacement characters; null when
// there are none.
QJsonValue rawAsText(const QByteArray &raw)
{
    if (raw.isEmpty())
        return QJsonValue(QJsonValue::Null);
    // Each frame is decoded on its own, with no state carried to the next. The bytes 01 02 AB give
    // two control characters and one replacement character, since AB cannot begin a sequence.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return QJsonValue(QString(decoder(raw)));
}

} // namespace

PacketLogModel::PacketLogModel(QObject *parent) : QAbstractListModel(parent) {}

int PacketLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only under the invalid root index.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant PacketLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return {};
    const QVariantMap &record = m_records.at(index.row());
    switch (role) {
    case StampRole:
        return record.value(QStringLiteral("timestamp"));
    case DirectionRole:
        return record.value(QStringLiteral("direction"));
    case PacketNameRole:
        return record.value(QStringLiteral("name"));
    case SummaryRole:
        return record.value(QStringLiteral("summary"));
    case CrcRole:
        return record.value(QStringLiteral("crc"));
    case HexPreviewRole:
        return hexPreview(rawOf(record));
    default:
        return {};
    }
}

QHash<int, QByteArray> PacketLogModel::roleNames() const
{
    return {{StampRole, "stamp"},     {DirectionRole, "direction"}, {PacketNameRole, "packetName"},
            {SummaryRole, "summary"}, {CrcRole, "crc"},             {HexPreviewRole, "hexPreview"}};
}

QString PacketLogModel::details(int row) const
{
    if (row < 0 || row >= m_records.size())
        return {};
    const QVariantMap &record = m_records.at(row);
    const auto text = [&record](const char *key) { return record.value(QLatin1String(key)).toString(); };
    return text("timestamp") + QLatin1Char(' ') + text("direction") + QLatin1Char(' ') + text("name")
           + QStringLiteral(" · ") + text("summary") + QStringLiteral("\nCRC: ") + text("crc")
           + QStringLiteral("\n\n") + hexPairs(rawOf(record));
}

void PacketLogModel::append(const QVariantList &packets)
{
    if (packets.isEmpty())
        return;
    const int first = int(m_records.size());
    // The range is inclusive: 5 packets after 2000 rows are rows 2000 to 2004. An empty batch
    // would put the end before the start, hence the early return.
    beginInsertRows({}, first, first + int(packets.size()) - 1);
    for (const QVariant &packet : packets) {
        // An element that is no map becomes an empty record, so the number of rows still matches
        // the range announced.
        QVariantMap record = packet.toMap();
        m_retainedBytes += rawOf(record).size();
        m_records.append(std::move(record));
    }
    endInsertRows();

    if (m_records.size() <= kMaxRecords && m_retainedBytes <= kMaxBytes)
        return;
    int drop = 0;
    qint64 dropped = 0;
    // Counts first and removes afterwards, so views see one removal. A single 9 MiB frame exceeds
    // the byte limit alone and is dropped too, which leaves the list empty.
    while (drop < m_records.size()
           && (m_records.size() - drop > kMaxRecords || m_retainedBytes - dropped > kMaxBytes)) {
        dropped += rawOf(m_records.at(drop)).size();
        ++drop;
    }
    beginRemoveRows({}, 0, drop - 1);
    m_records.remove(0, drop);
    endRemoveRows();
    m_discardedCount += drop;
    m_retainedBytes -= dropped;
}

void PacketLogModel::clear()
{
    beginResetModel();
    m_records.clear();
    m_retainedBytes = 0;
    m_discardedCount = 0;
    endResetModel();
}

QByteArray PacketLogModel::captureJsonLines() const
{
    QByteArray out;
    for (const QVariantMap &record : m_records) {
        QJsonObject object = QJsonObject::fromVariantMap(record);
        const QByteArray raw = rawOf(record);
        // An empty "raw" is written as null, while a record without the key gets no "raw" at all;
        // "rawHex" is written in both cases.
        if (record.contains(QStringLiteral("raw")))
            object.insert(QStringLiteral("raw"), rawAsText(raw));
        object.insert(QStringLiteral("rawHex"), QString::fromLatin1(raw.toHex()));
        // JSON escapes line breaks inside strings, so a record cannot spread over several lines.
        out += QJsonDocument(object).toJson(QJsonDocument::Compact);
        out += '\n';
    }
    return out;
}
