/*
 * Reads a log front to back from a byte source: magic, header, field descriptors, info text, then
 * the blocks. Each stage uses what earlier ones put into m_file, above all the version and the
 * record length. Blocks are cut out of large reads and go either into the log's own stores or,
 * decoded, to a visitor. The wrap count, the last time and the record count carry over from block
 * to block. Damage before the blocks throws, while a cut block at the end is only noted in the
 * log.
 */
#include "mlg/MlgParser.h"

#include <stdexcept>

namespace vl::mlg::detail {
namespace {

// A block is at most 5 + 65535 bytes; a read of the block loop holds many.
constexpr qint64 kFileReadChunk = 4 * 1024 * 1024;

} // namespace

QByteArrayView MemorySource::read(qint64 offset, qint64 count)
{
    if (offset >= m_bytes.size() || count <= 0)
        return {};
    return QByteArrayView(m_bytes).sliced(offset, qMin(count, m_bytes.size() - offset));
}

QByteArrayView FileSource::read(qint64 offset, qint64 count)
{
    // An offset past the end makes count negative, which the next test turns into an empty view.
    count = qMin(count, m_size - offset);
    if (count <= 0 || !m_file.seek(offset))
        return {};
    // The buffer is reused, so a view from an earlier read must not be used after this.
    m_buffer.resize(count);
    const qint64 got = m_file.read(m_buffer.data(), count);
    if (got < 0)
        throw std::runtime_error(
            ("Cannot read MLG file: " + m_file.fileName() + ": " + m_file.errorString()).toStdString());
    // May be shorter than asked for: need treats that as an error, the block loop as the end of
    // the file.
    return QByteArrayView(m_buffer.constData(), got);
}

qint64 FileSource::blockReadSize(qint64 remaining) const
{
    return qMin(remaining, kFileReadChunk);
}

void MlgParser::unexpectedEnd()
{
    throw std::runtime_error("Unexpected end of MLG file");
}

// Returns count readable bytes at offset or throws. With a FileSource the pointer holds only until
// the next read.
const uchar *MlgParser::need(qint64 offset, qint64 count)
{
    // The length check comes before any read, so that no size taken from the
    // file can make the reader allocate more than the file holds.
    if (offset < 0 || count > m_source.size() - offset)
        unexpectedEnd();
    const QByteArrayView view = m_source.read(offset, count);
    if (view.size() < count)
        unexpectedEnd();
    return reinterpret_cast<const uchar *>(view.data());
}

MlgFile MlgParser::run()
{
    readMagic();
    readHeader();
    readDescriptors();
    readInfo();
    // Needs the descriptors and must be set before the first block, since addRecord picks its time
    // source by it; -1 means there is no such field.
    m_timeField = m_file.fieldIndex(QStringLiteral("Time"));
    if (m_visitor)
        m_visitor->begin(m_file, recordCapacity());
    readBlocks();
    finishRecords();
    // The result is moved out of the member, so a parser is good for one run.
    return std::move(m_file);
}

void MlgParser::readMagic()
{
    const uchar *p = need(0, format::kMagicSize);
    QString magic;
    for (int i = 0; i < format::kMagicSize && p[i] != 0; ++i)
        magic.append(p[i] < 128 ? QChar(p[i]) : QChar(u'?'));
    // The sixth byte may hold anything: six non-zero bytes give five characters.
    magic.truncate(5);
    if (magic != QLatin1StringView(format::kMagic))
        throw std::runtime_error(
            QStringLiteral("Invalid MLG file format. Expected 'MLVLG', got '%1'").arg(magic).toStdString());
}

void MlgParser::readHeader()
{
    using namespace format;
    // The version is read by itself first because it decides whether the header has 22 or 24
    // bytes.
    m_file.version = readU16(need(6, 2));
    const uchar *p = need(0, headerSize(m_file.version));
    m_file.timestamp = readU32(p + 8);
    if (isVersion1(m_file.version)) {
        // The info offset has 16 bits here and 32 in version 2, so all later header fields sit two
        // bytes earlier.
        m_file.infoOffset = readU16(p + 12);
        m_file.dataOffset = readU32(p + 14);
        m_file.recordLength = readU16(p + 18);
        m_file.fieldCount = readU16(p + 20);
    } else {
        m_file.infoOffset = readU32(p + 12);
        m_file.dataOffset = readU32(p + 16);
        m_file.recordLength = readU16(p + 20);
        m_file.fieldCount = readU16(p + 22);
    }
}

void MlgParser::readDescriptors()
{
    using namespace format;
    const int size = descriptorSize(m_file.version);
    const bool withCategory = !isVersion1(m_file.version);
    const qint64 start = headerSize(m_file.version);
    // One read covers the whole table, so p stays valid through the loop; nothing in the loop may
    // read from the source.
    const uchar *p = need(start, qint64(size) * m_file.fieldCount);
    m_file.fields.reserve(m_file.fieldCount);
    qint32 offset = 0;
    for (int i = 0; i < m_file.fieldCount; ++i, p += size) {
        MlgField field;
        field.dataType = p[0];
        field.name = readFixedText(p + 1, kNameWidth);
        field.units = readFixedText(p + 35, kUnitsWidth);
        field.displayStyle = p[45];
        // Bytes 46 to 54 have two meanings, chosen by the type code. Bit fields get scale 1 and
        // transform 0, so userValue returns their raw value.
        if (isBitFieldType(field.dataType)) {
            field.bitFieldStyle = p[46];
            field.bitFieldIndex = readU32(p + 47);
            field.bitCount = p[51];
            field.scale = 1.0f;
            field.transform = 0.0f;
            field.digits = 0;
        } else {
            field.scale = readFloat(p + 46);
            field.transform = readFloat(p + 50);
            field.digits = qint8(p[54]);
        }
        if (withCategory)
            field.category = readFixedText(p + 55, kCategoryWidth);
        // Fields are packed without gaps: type codes 2, 7 and 0 give the offsets 0, 2 and 6.
        field.recordOffset = offset;
        offset += typeWidth(field.dataType);
        m_file.fields.append(std::move(field));
    }
    m_layout = MlgRecordLayout(m_file.fields, m_file.recordLength);
}

void MlgParser::readInfo()
{
    if (m_file.infoOffset == 0)
        return;
    const qint64 offset = m_file.infoOffset;
    if (offset >= m_source.size())
        unexpectedEnd();
    const QByteArrayView view = m_source.read(offset, format::kInfoReadLimit);
    const qsizetype end = view.indexOf('\0');
    // A text without a zero byte is accepted, cut at 1024 bytes, if that many could be read; if
    // the source ends sooner, the log is rejected.
    if (end < 0 && view.size() < format::kInfoReadLimit)
        unexpectedEnd();
    m_file.info = QString::fromLatin1(view.first(end < 0 ? view.size() : end));
}

// The most data blocks the rest of the file can hold.
qint64 MlgParser::recordCapacity() const
{
    const qint64 size = m_source.size();
    const qint64 position = m_file.dataOffset;
    if (position >= size)
        return 0;
    // An upper bound, as markers and stray bytes take room too. With 1000 bytes left and a record
    // length of 15 a block takes 4 + 15 + 1 = 20 bytes, which gives 50.
    return (size - position) / (format::kBlockHeadSize + m_file.recordLength + 1);
}

void MlgParser::readBlocks()
{
    const qint64 size = m_source.size();
    qint64 position = m_file.dataOffset;
    // Room for the records the file can hold: their stored bytes are fewer
    // than the file's, whatever its blocks claim.
    if (!m_visitor)
        m_file.records = MlgRecords(m_layout, m_file.recordLength, recordCapacity());
    while (position < size && !m_ended) {
        const qint64 wanted = m_source.blockReadSize(size - position);
        const QByteArrayView view = m_source.read(position, wanted);
        if (view.isEmpty())
            break; // the file got shorter while it was read
        // A read shorter than asked for also counts as the end, so a file that shrinks meanwhile
        // finishes as a truncated log instead of looping.
        const bool atEnd = view.size() < wanted || position + view.size() >= size;
        const qint64 used = readBlocksFrom(reinterpret_cast<const uchar *>(view.data()), view.size(),
                                           position, atEnd);
        if (used == 0 && !atEnd)
            break; // cannot happen: a read holds at least one whole block
        // Only whole blocks count as used, so a block that crosses the end of this read is read
        // again from its first byte.
        position += used;
        if (atEnd)
            break;
    }
}

// Reads the blocks that lie wholly in data, which starts at the file offset
// base; returns the bytes used. At the end of the file a block cut short
// ends the log as a truncated tail.
qint64 MlgParser::readBlocksFrom(const uchar *data, qint64 size, qint64 base, bool atEnd)
{
    const qint64 dataBlockSize = format::kBlockHeadSize + m_file.recordLength + 1;
    qint64 pos = 0;
    while (pos < size && !m_ended) {
        const uchar type = data[pos];
        qint64 blockSize = 0;
        if (type == format::kDataBlock)
            blockSize = dataBlockSize;
        else if (type == format::kMarkerBlock)
            blockSize = format::kMarkerBlockSize;
        else {
            ++pos; // a stray byte between blocks
            continue;
        }
        if (blockSize > size - pos) {
            if (atEnd)
                keepTruncatedTail(base + pos);
            // At the end everything counts as used; otherwise the caller gets the start of the
            // incomplete block.
            return atEnd ? size : pos;
        }
        if (type == format::kDataBlock)
            addRecord(data + pos);
        else
            addMarker(data + pos);
        pos += blockSize;
    }
    return pos;
}

void MlgParser::keepTruncatedTail(qint64 offset)
{
    m_file.truncated = true;
    m_file.truncatedOffset = offset;
    m_file.truncatedBytes = m_source.size() - offset;
    m_ended = true;
}

void MlgParser::addRecord(const uchar *block)
{
    const quint8 counter = block[1];
    const quint16 timestamp = format::readU16(block + 2);
    // A block with counter and timestamp 0 after the first record ends the log.
    if (counter == 0 && timestamp == 0 && m_recordCount > 0) {
        m_ended = true;
        return;
    }
    const uchar *values = block + format::kBlockHeadSize;
    // From 65530 to 4 the fall is 65526 and counts as a wrap, so the time becomes (65536 + 4) x
    // 0.00001 = 0.6554 s. A small step back, such as 600 to 500, does not count.
    if (m_previousTimestamp - timestamp > format::kWrapThreshold)
        ++m_wraps;
    m_previousTimestamp = timestamp;
    double time = 0;
    // A field named Time takes precedence over the block timestamps.
    if (m_timeField >= 0)
        time = m_file.fields[m_timeField].userValue(m_layout.value(values, m_timeField));
    else
        time = double(m_wraps * 65536 + timestamp) * format::kTimestampUnit;
    // Markers that follow take this time, as their own timestamp does not give one.
    m_lastTime = time;
    ++m_recordCount;
    deliver(block, counter, timestamp, time);
}

void MlgParser::deliver(const uchar *block, quint8 counter, quint16 timestamp, double time)
{
    // Without a visitor the block is stored undecoded.
    if (!m_visitor) {
        m_file.records.append(block, time);
        return;
    }
    MlgRecord record;
    record.counter = counter;
    record.timestamp = timestamp;
    record.time = time;
    // reserve allocates exactly; a plain resize would round the block up.
    record.values.reserve(m_layout.insideCount());
    record.values.resize(m_layout.insideCount());
    m_layout.decode(block + format::kBlockHeadSize, record.values.data());
    record.checksum = block[format::kBlockHeadSize + m_file.recordLength];
    // The count already includes this record. The first one waits for the second, because only
    // their comparison tells whether it is to be dropped.
    if (m_recordCount == 1) {
        m_heldFirst = std::move(record);
        return;
    }
    if (m_heldFirst) {
        // With a Time field, a first record later than the second is dropped: 812.4 followed by
        // 0.01 leaves the visitor with only the second. Timestamp-based times are not checked.
        if (!(m_timeField >= 0 && m_heldFirst->time > record.time))
            handOut(*m_heldFirst);
        m_heldFirst.reset();
    }
    handOut(record);
}

void MlgParser::finishRecords()
{
    if (!m_visitor) {
        auto &records = m_file.records;
        // The same rule as in deliver, applied afterwards because the store already holds both
        // records. Only the first pair is compared.
        if (m_timeField >= 0 && records.size() >= 2 && records.time(0) > records.time(1))
            records.removeFirst();
        return;
    }
    // Still held only when the log has a single record, which has nothing to be compared with.
    if (m_heldFirst) {
        handOut(*m_heldFirst);
        m_heldFirst.reset();
    }
}

void MlgParser::handOut(const MlgRecord &record)
{
    // Counted here and not on reading, so a dropped first record is left out of the number that
    // truncationNote reports.
    ++m_file.visitedRecords;
    m_visitor->record(record);
}

void MlgParser::addMarker(const uchar *block)
{
    // The visitor is asked first; the log stores the marker only if there is no visitor or it
    // returns false.
    if (m_visitor && m_visitor->marker(MlgMarkers::decode(block, m_lastTime)))
        return;
    m_file.markers.append(block, m_lastTime);
}

} // namespace vl::mlg::detail
