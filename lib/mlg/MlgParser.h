#pragma once

// The MLG reading rules in one pass over a byte source. The source is either
// a whole image in memory or a file read in chunks, so that loading a
// large log never holds the file's bytes and its decoded records at once.

#include "mlg/MlgFile.h"
#include "mlg/MlgFormat.h"
#include "mlg/MlgRecordLayout.h"

#include <QByteArrayView>
#include <QFile>

#include <optional>
#include <vector>

namespace vl::mlg::detail {

class MlgSource
{
public:
    virtual ~MlgSource() = default;
    virtual qint64 size() const = 0;
    // Up to count bytes from offset; fewer only where the data ends. The view
    // stays valid until the next read.
    virtual QByteArrayView read(qint64 offset, qint64 count) = 0;
    // Bytes that one block-loop read asks for.
    virtual qint64 blockReadSize(qint64 remaining) const = 0;
};

class MemorySource : public MlgSource
{
public:
    explicit MemorySource(const QByteArray &bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }
    QByteArrayView read(qint64 offset, qint64 count) override;
    qint64 blockReadSize(qint64 remaining) const override { return remaining; }

private:
    const QByteArray &m_bytes;
};

class FileSource : public MlgSource
{
public:
    FileSource(QFile &file, qint64 size) : m_file(file), m_size(size) {}
    qint64 size() const override { return m_size; }
    QByteArrayView read(qint64 offset, qint64 count) override;
    qint64 blockReadSize(qint64 remaining) const override;

private:
    QFile &m_file;
    qint64 m_size;
    QByteArray m_buffer;
};

class MlgParser
{
public:
    // Without a visitor the records are collected in the result; with one,
    // each record goes to the visitor and the result holds none.
    explicit MlgParser(MlgSource &source, MlgRecordVisitor *visitor = nullptr)
        : m_source(source), m_visitor(visitor)
    {
    }
    MlgFile run();

private:
    [[noreturn]] static void unexpectedEnd();
    const uchar *need(qint64 offset, qint64 count);
    void readMagic();
    void readHeader();
    void readDescriptors();
    void readInfo();
    qint64 recordCapacity() const;
    void readBlocks();
    qint64 readBlocksFrom(const uchar *data, qint64 size, qint64 base, bool atEnd);
    void addRecord(const uchar *block);
    void addMarker(const uchar *block);
    void keepTruncatedTail(qint64 offset);
    void deliver(const uchar *block, quint8 counter, quint16 timestamp, double time);
    void finishRecords();
    void handOut(const MlgRecord &record);

    MlgSource &m_source;
    MlgRecordVisitor *m_visitor = nullptr;
    MlgFile m_file;
    // A visitor gets the first record only once the second is known, since
    // a first record stamped later than the second is left out.
    std::optional<MlgRecord> m_heldFirst;
    qint64 m_recordCount = 0;
    MlgRecordLayout m_layout;
    int m_timeField = -1;
    quint16 m_previousTimestamp = 0;
    qint64 m_wraps = 0;
    double m_lastTime = 0;
    bool m_ended = false;
};

} // namespace vl::mlg::detail
