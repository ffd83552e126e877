/*
 * Packs each appended block into one byte vector at a fixed stride and its time into a second
 * vector at the same index; append and removeFirst change both together, because at pairs them by
 * index.
 */
#include "mlg/MlgRecords.h"

#include "mlg/MlgFormat.h"

namespace vl::mlg {

MlgRecords::MlgRecords(MlgRecordLayout layout, int recordLength, qint64 capacity)
    : m_layout(std::move(layout)), m_recordLength(recordLength), m_stride(size_t(recordLength) + kRecordExtraBytes)
{
    if (capacity > 0) {
        m_bytes.reserve(size_t(capacity) * m_stride);
        m_times.reserve(size_t(capacity));
    }
}

MlgRecord MlgRecords::at(qsizetype index) const
{
    const uchar *bytes = bytesOf(index);
    MlgRecord record;
    record.counter = bytes[0];
    record.timestamp = format::readU16(bytes + 1);
    record.time = m_times[size_t(index)];
    // reserve allocates exactly; a plain resize would round the block up.
    record.values.reserve(m_layout.insideCount());
    record.values.resize(m_layout.insideCount());
    m_layout.decode(bytes + 3, record.values.data());
    record.checksum = bytes[3 + m_recordLength];
    return record;
}

void MlgRecords::append(const uchar *block, double time)
{
    // The stride is the record length plus 4, so a block with 84 value bytes keeps 88: all but its
    // type byte.
    m_bytes.insert(m_bytes.end(), block + 1, block + 1 + m_stride);
    m_times.push_back(time);
}

void MlgRecords::removeFirst()
{
    if (m_times.empty())
        return;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(m_stride));
    m_times.erase(m_times.begin());
}

} // namespace vl::mlg
