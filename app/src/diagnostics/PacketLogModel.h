#pragma once

// The packets the TCP proxy reported, kept as they arrived and bounded in
// count and in frame bytes; the packet sniffer's list and the source of the
// packet capture file.

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class PacketLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kMaxRecords = 2000;
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kPreviewBytes = 128;

    enum Role {
        StampRole = Qt::UserRole + 1,
        DirectionRole,
        PacketNameRole,
        SummaryRole,
        CrcRole,
        HexPreviewRole,
    };

    explicit PacketLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The full text of one packet: stamp, direction, name, summary, CRC and
    // the whole frame in hex; empty for a row outside the list.
    Q_INVOKABLE QString details(int row) const;

    // Appends a batch (one insertion), then drops the oldest records until
    // the list is within its limits (one removal).
    void append(const QVariantList &packets);
    void clear();

    qint64 retainedBytes() const { return m_retainedBytes; }
    int discardedCount() const { return m_discardedCount; }
    // The capture file: one compact JSON object per record, oldest first.
    QByteArray captureJsonLines() const;

private:
    QList<QVariantMap> m_records;
    qint64 m_retainedBytes = 0;
    int m_discardedCount = 0;
};
