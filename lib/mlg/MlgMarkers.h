#pragma once

// The markers of a log in their stored form: each marker is the bytes of its
// block after the type byte (counter, timestamp, text) and its time, so a
// marker in memory takes little more than its block in the file. The store
// grows in fixed chunks, so growing never copies what it holds.

#include "mlg/MlgMarker.h"

#include "mlg/StoreIterator.h"

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace vl::mlg {

class MlgMarkers
{
public:
    // Bytes of one marker: its block without the type byte, then its time.
    static constexpr int kStride = 53 + int(sizeof(double));

    using const_iterator = StoreIterator<MlgMarkers, MlgMarker>;

    MlgMarkers() = default;
    MlgMarkers(const MlgMarkers &other) { *this = other; }
    MlgMarkers &operator=(const MlgMarkers &other);
    MlgMarkers(MlgMarkers &&) noexcept = default;
    MlgMarkers &operator=(MlgMarkers &&) noexcept = default;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Marker index decoded; index must be within size().
    MlgMarker at(qsizetype index) const;
    MlgMarker operator[](qsizetype index) const { return at(index); }
    MlgMarker first() const { return at(0); }
    MlgMarker last() const { return at(m_size - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

    double time(qsizetype index) const;

    // Bytes the store holds for its markers, the room of the last chunk included.
    qint64 memoryBytes() const { return qint64(m_chunks.size()) * kChunkMarkers * kStride; }

    // Keeps a marker: block points at its type byte, and the marker's bytes follow.
    void append(const uchar *block, double time);
    // The marker of the block at block (its type byte) with the given time.
    static MlgMarker decode(const uchar *block, double time);

private:
    static constexpr qsizetype kChunkMarkers = 1024;

    const uchar *bytesOf(qsizetype index) const
    {
        return m_chunks[size_t(index / kChunkMarkers)].get() + size_t(index % kChunkMarkers) * kStride;
    }

    std::vector<std::unique_ptr<uchar[]>> m_chunks;
    qsizetype m_size = 0;
};

} // namespace vl::mlg
