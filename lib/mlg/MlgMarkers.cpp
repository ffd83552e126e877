/*
 * Stores marker blocks nearly as they are in the file and decodes one each time it is asked for.
 * append and the read methods share one slot layout, the block's bytes after the type byte and
 * then the time, and fromStored decodes both stored slots and blocks still in the parser's buffer.
 */
#include "mlg/MlgMarkers.h"

#include "mlg/MlgFormat.h"

#include <cstring>

namespace vl::mlg {
namespace {

// The time follows the block's bytes after its type byte.
constexpr int kTimeOffset = format::kMarkerBlockSize - 1;

// The marker of the block's bytes after its type byte.
MlgMarker fromStored(const uchar *stored, double time)
{
    MlgMarker marker;
    marker.counter = stored[0];
    marker.timestamp = format::readU16(stored + 1);
    marker.time = time;
    marker.text = format::readFixedText(stored + format::kBlockHeadSize - 1, format::kMarkerTextWidth);
    return marker;
}

} // namespace

// The header spells the 53 out as a number; this ties it to the block size of the format.
static_assert(MlgMarkers::kStride == format::kMarkerBlockSize - 1 + int(sizeof(double)));

MlgMarkers &MlgMarkers::operator=(const MlgMarkers &other)
{
    if (this == &other)
        return *this;
    // The copy is built aside, so a failed allocation leaves this store as it was.
    std::vector<std::unique_ptr<uchar[]>> chunks;
    chunks.reserve(other.m_chunks.size());
    for (const auto &chunk : other.m_chunks) {
        chunks.push_back(std::make_unique_for_overwrite<uchar[]>(size_t(kChunkMarkers) * kStride));
        std::memcpy(chunks.back().get(), chunk.get(), size_t(kChunkMarkers) * kStride);
    }
    m_chunks = std::move(chunks);
    m_size = other.m_size;
    return *this;
}

MlgMarker MlgMarkers::at(qsizetype index) const
{
    return fromStored(bytesOf(index), time(index));
}

MlgMarker MlgMarkers::decode(const uchar *block, double time)
{
    return fromStored(block + 1, time);
}

double MlgMarkers::time(qsizetype index) const
{
    double time = 0;
    // Slots are 61 bytes apart, so the time is usually unaligned and has to be copied out.
    std::memcpy(&time, bytesOf(index) + kTimeOffset, sizeof time);
    return time;
}

void MlgMarkers::append(const uchar *block, double time)
{
    // A multiple of 1024 means no chunk yet or a full last one: marker 1024 opens the second chunk
    // at slot 0.
    if (m_size % kChunkMarkers == 0)
        m_chunks.push_back(std::make_unique_for_overwrite<uchar[]>(size_t(kChunkMarkers) * kStride));
    uchar *bytes = m_chunks.back().get() + size_t(m_size % kChunkMarkers) * kStride;
    std::memcpy(bytes, block + 1, format::kMarkerBlockSize - 1);
    std::memcpy(bytes + kTimeOffset, &time, sizeof time);
    ++m_size;
}

} // namespace vl::mlg
