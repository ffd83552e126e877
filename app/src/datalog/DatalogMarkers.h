#pragma once

// The markers of a datalog held compactly: a time and the UTF-8 bytes of the
// text each, the texts end to end. Both are kept in blocks of a fixed size,
// so that a marker costs little more than its text and growing never copies
// or frees what is held. The "time" and "text" map of a marker is made only
// when it is read.

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <memory>
#include <vector>

class DatalogMarkers
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    double time(qsizetype index) const;
    QString text(qsizetype index) const;
    // The marker as the views see it: "time" (seconds) and "text".
    QVariantMap map(qsizetype index) const;

    void append(double time, const QString &text);

    // Bytes held for the markers, the room of the last blocks included.
    qint64 memoryBytes() const;

private:
    static constexpr qsizetype kChunkMarkers = 1024;
    static constexpr qint64 kTextBlock = 64 * 1024;

    struct Chunk {
        double times[kChunkMarkers];
        qint64 ends[kChunkMarkers]; // where each text ends among the text bytes
    };

    const Chunk &chunkOf(qsizetype index) const { return *m_chunks[size_t(index / kChunkMarkers)]; }
    qint64 endOf(qsizetype index) const { return chunkOf(index).ends[index % kChunkMarkers]; }

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<std::unique_ptr<char[]>> m_textBlocks;
    qint64 m_textSize = 0;
    qsizetype m_size = 0;
};
