#pragma once

// The records of a log in their stored form: each record is the bytes of its
// data block after the type byte (counter, timestamp, values, checksum) and
// its reconstructed time. Values are decoded when they are read, so a log
// in memory takes little more than its file.

#include "mlg/MlgRecord.h"
#include "mlg/MlgRecordLayout.h"

#include "mlg/StoreIterator.h"

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <vector>

namespace vl::mlg {

class MlgRecords
{
public:
    // Bytes a record keeps besides its values: counter, timestamp and checksum.
    static constexpr int kRecordExtraBytes = 4;
    // Memory of one record beyond its stored bytes: the time.
    static constexpr int kRecordTimeBytes = sizeof(double);

    using const_iterator = StoreIterator<MlgRecords, MlgRecord>;

    MlgRecords() = default;
    // An empty store for records of recordLength value bytes, with room for
    // capacity of them. The room is only reserved: memory is used as records come.
    MlgRecords(MlgRecordLayout layout, int recordLength, qint64 capacity);

    qsizetype size() const { return qsizetype(m_times.size()); }
    bool isEmpty() const { return m_times.empty(); }
    // Record index decoded; index must be within size().
    MlgRecord at(qsizetype index) const;
    MlgRecord operator[](qsizetype index) const { return at(index); }
    MlgRecord first() const { return at(0); }
    MlgRecord last() const { return at(size() - 1); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    double time(qsizetype index) const { return m_times[size_t(index)]; }
    // The raw value of one field of record index; 0 for a field it lacks.
    double value(qsizetype index, int field) const { return m_layout.value(valuesOf(index), field); }

    // Bytes the store holds for its records, reserved room included.
    qint64 memoryBytes() const { return qint64(m_bytes.capacity() + m_times.capacity() * sizeof(double)); }

    // Keeps a record: block points at its type byte, and the record's bytes follow.
    void append(const uchar *block, double time);
    void removeFirst();

private:
    const uchar *bytesOf(qsizetype index) const { return m_bytes.data() + size_t(index) * m_stride; }
    const uchar *valuesOf(qsizetype index) const { return bytesOf(index) + 3; }

    MlgRecordLayout m_layout;
    int m_recordLength = 0;
    size_t m_stride = kRecordExtraBytes;
    std::vector<uchar> m_bytes;
    std::vector<double> m_times;
};

} // namespace vl::mlg
