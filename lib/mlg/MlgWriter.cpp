/*
 * Turns field descriptions and values into the bytes of an MLG log, all appended to one buffer.
 * The constructor fixes the record layout, writeHeader describes it, and appendRecord and
 * appendMarker refuse to run before that. Records and markers share one block counter through
 * appendBlockHead, while recordCount counts records only. Block positions are taken from the
 * buffer's current size, so a caller may empty it between blocks.
 */
#include "mlg/MlgWriter.h"

#include "base/FileIo.h"
#include "mlg/MlgFormat.h"

#include <limits>
#include <stdexcept>

namespace vl::mlg {

MlgWriter::MlgWriter(QList<MlgField> fieldList, quint16 formatVersion)
    : fields(std::move(fieldList)), version(formatVersion)
{
    using namespace format;
    // Fields lie back to back without padding. The sum is kept in 64 bits and clamped when stored,
    // so a huge field list cannot wrap round to a small length; writeHeader then rejects it.
    qint64 offset = 0;
    for (MlgField &field : fields) {
        field.recordOffset = qint32(qMin<qint64>(offset, std::numeric_limits<qint32>::max()));
        offset += typeWidth(field.dataType);
    }
    recordLength = qint32(qMin<qint64>(offset, std::numeric_limits<qint32>::max()));
}

void MlgWriter::writeHeader(quint32 timestamp, const QString &info)
{
    using namespace format;
    if (headerWritten)
        throw std::logic_error("Header has already been written");
    // The header holds both as 16-bit numbers: larger ones would give a file
    // that reads back as something else.
    if (fields.size() > 65535)
        throw std::invalid_argument("An MLG file holds at most 65535 fields");
    if (recordLength > 65535)
        throw std::invalid_argument("An MLG record holds at most 65535 bytes of values");

    const QByteArray infoText = singleByteText(info);
    // For version 1 with 26 fields the descriptors end at 22 + 26 * 55 = 1452. An 11-character
    // info text starts there, and with its zero byte the data starts at 1464.
    const qint64 descriptorsEnd = headerSize(version) + qint64(descriptorSize(version)) * fields.size();
    const qint64 infoOffset = infoText.isEmpty() ? 0 : descriptorsEnd;
    const qint64 dataOffset = infoText.isEmpty() ? descriptorsEnd : infoOffset + infoText.size() + 1;
    if ((isVersion1(version) && infoOffset > 65535) || dataOffset > 0xFFFFFFFFLL)
        throw std::invalid_argument("The MLG header cannot point at the info text or the data behind it");

    QByteArray out;
    out.reserve(dataOffset);
    out.append(kMagic, kMagicSize); // with its zero byte
    appendU16(out, version);
    appendU32(out, timestamp);
    if (isVersion1(version))
        appendU16(out, quint16(infoOffset));
    else
        appendU32(out, quint32(infoOffset));
    appendU32(out, quint32(dataOffset));
    appendU16(out, quint16(recordLength));
    appendU16(out, quint16(fields.size()));

    for (const MlgField &field : fields) {
        appendU8(out, field.dataType);
        appendFixedText(out, field.name, kNameWidth);
        appendFixedText(out, field.units, kUnitsWidth);
        appendU8(out, field.displayStyle);
        // Both branches write nine bytes, which keeps the descriptor size the same for every type:
        // 1 + 4 + 1 + 3 here, 4 + 4 + 1 for scale, transform and digits.
        if (isBitFieldType(field.dataType)) {
            appendU8(out, field.bitFieldStyle);
            appendU32(out, field.bitFieldIndex);
            appendU8(out, field.bitCount);
            out.append(3, '\0');
        } else {
            appendFloat(out, field.scale);
            appendFloat(out, field.transform);
            appendU8(out, quint8(field.digits));
        }
        if (!isVersion1(version))
            appendFixedText(out, field.category, kCategoryWidth);
    }
    if (!infoText.isEmpty()) {
        out.append(infoText);
        out.append('\0');
    }
    bytes.append(out);
    // Set last, so a header refused by one of the checks above leaves the buffer and this flag as
    // they were.
    headerWritten = true;
}

void MlgWriter::appendBlockHead(quint8 type, qint64 timestamp)
{
    using namespace format;
    appendU8(bytes, type);
    appendU8(bytes, counter);
    appendU16(bytes, quint16(timestamp & 0xFFFF));
    counter = quint8((counter + 1) % kCounterModulus);
}

void MlgWriter::appendRecord(qint64 timestamp, const QList<double> &values)
{
    using namespace format;
    if (!headerWritten)
        throw std::logic_error("Header must be written before data records");
    if (values.size() != fields.size())
        throw std::invalid_argument("Values array length must match field count");
    const qsizetype start = bytes.size();
    appendBlockHead(kDataBlock, timestamp);
    bytes.append(recordLength, '\0');
    // Taken after the append, which may move the buffer to new memory.
    uchar *buffer = reinterpret_cast<uchar *>(bytes.data()) + start + kBlockHeadSize;
    for (qsizetype i = 0; i < fields.size(); ++i)
        encodeValue(fields[i].dataType, values[i], buffer + fields[i].recordOffset);
    // The checksum covers the value bytes alone, not the block head, and keeps the low 8 bits of
    // their sum.
    quint32 sum = 0;
    for (qint32 i = 0; i < recordLength; ++i)
        sum += buffer[i];
    appendU8(bytes, quint8(sum & 0xFF));
    ++recordCount;
}

void MlgWriter::appendMarker(qint64 timestamp, const QString &text)
{
    using namespace format;
    if (!headerWritten)
        throw std::logic_error("Header must be written before markers");
    appendBlockHead(kMarkerBlock, timestamp);
    appendFixedText(bytes, text, kMarkerTextWidth);
}

void MlgWriter::save(const QString &path) const
{
    if (!writeFileAtomically(path, bytes))
        throw std::runtime_error(("Cannot write MLG file: " + path).toStdString());
}

} // namespace vl::mlg
