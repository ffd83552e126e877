/*
 * Stores markers in fixed-size blocks and rebuilds their text on request. append() spreads the
 * UTF-8 bytes over the text blocks and records the running byte total as the marker's end. text()
 * starts where the previous marker ended, so neither a start nor a length is stored. Readers do
 * not check the index, which must lie below size().
 */
#include "datalog/DatalogMarkers.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

double DatalogMarkers::time(qsizetype index) const
{
    return chunkOf(index).times[index % kChunkMarkers];
}

QString DatalogMarkers::text(qsizetype index) const
{
    qint64 at = index == 0 ? 0 : endOf(index - 1);
    const qint64 end = endOf(index);
    QByteArray bytes;
    bytes.reserve(end - at);
    while (at < end) {
        const qint64 inBlock = at % kTextBlock;
        // A text may straddle blocks: bytes 65530 to 65546 come as 6 from block 0 and 10 from
        // block 1.
        const qint64 count = std::min(end - at, kTextBlock - inBlock);
        bytes.append(m_textBlocks[size_t(at / kTextBlock)].get() + inBlock, count);
        at += count;
    }
    return QString::fromUtf8(bytes);
}

QVariantMap DatalogMarkers::map(qsizetype index) const
{
    return {{QStringLiteral("time"), time(index)}, {QStringLiteral("text"), text(index)}};
}

void DatalogMarkers::append(double time, const QString &text)
{
    if (m_size % kChunkMarkers == 0)
        m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
    const QByteArray bytes = text.toUtf8();
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 inBlock = m_textSize % kTextBlock;
        if (inBlock == 0 && size_t(m_textSize / kTextBlock) == m_textBlocks.size())
            m_textBlocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(kTextBlock)));
        const qint64 count = std::min(bytes.size() - done, kTextBlock - inBlock);
        std::memcpy(m_textBlocks[size_t(m_textSize / kTextBlock)].get() + inBlock, bytes.constData() + done,
                    size_t(count));
        done += count;
        m_textSize += count;
    }
    Chunk &chunk = *m_chunks.back();
    chunk.times[m_size % kChunkMarkers] = time;
    // Taken after the copy, so it includes this text; an empty text repeats the previous end and
    // reads back empty.
    chunk.ends[m_size % kChunkMarkers] = m_textSize;
    ++m_size;
}

qint64 DatalogMarkers::memoryBytes() const
{
    return qint64(m_chunks.size()) * qint64(sizeof(Chunk)) + qint64(m_textBlocks.size()) * kTextBlock;
}
