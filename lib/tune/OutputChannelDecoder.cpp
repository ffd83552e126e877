#include "tune/OutputChannelDecoder.h"

#include "tune/StorageType.h"

#include <bit>

namespace vl::comms {
namespace {

// Width of a channel's raw value from the end of its type text.
int channelElementSize(const QString &dataType)
{
    if (dataType.size() < 2)
        return 1;
    if (dataType.back() == u'8')
        return 1;
    const QStringView lastTwo = QStringView(dataType).right(2);
    if (lastTwo == u"16")
        return 2;
    if (lastTwo == u"32")
        return 4;
    return 1;
}

// Bits start … end of the raw value. A range that starts outside the value
// or ends before it starts gives 0; one that reaches past the value keeps
// every bit from the start on.
quint64 extractBits(quint64 word, int start, int end)
{
    if (start < 0 || start >= 64 || end < start)
        return 0;
    const int width = end - start + 1;
    const quint64 shifted = word >> start;
    return width >= 64 ? shifted : shifted & ((quint64(1) << width) - 1);
}

} // namespace

double decodeOutputChannelValue(const QByteArray &block, const ini::IniField &field, bool bigEndian)
{
    if (block.isEmpty())
        return 0;
    const int size = channelElementSize(field.DataType);
    if (!tune::spanFits(field.Offset, size, block.size()))
        return 0;
    const char *bytes = block.constData() + field.Offset;

    double raw = 0;
    if (field.Type == ini::IniFieldKind::Bits) {
        raw = double(extractBits(tune::readUnsigned(bytes, size, bigEndian), field.BitStart, field.BitEnd));
    } else {
        switch (tune::storageTypeOf(field.DataType)) {
        case tune::StorageType::U08: raw = quint8(bytes[0]); break;
        case tune::StorageType::S08: raw = qint8(bytes[0]); break;
        case tune::StorageType::U16: raw = quint16(tune::readUnsigned(bytes, 2, bigEndian)); break;
        case tune::StorageType::S16: raw = qint16(quint16(tune::readUnsigned(bytes, 2, bigEndian))); break;
        case tune::StorageType::U32: raw = quint32(tune::readUnsigned(bytes, 4, bigEndian)); break;
        case tune::StorageType::S32: raw = qint32(quint32(tune::readUnsigned(bytes, 4, bigEndian))); break;
        case tune::StorageType::F32:
            raw = std::bit_cast<float>(quint32(tune::readUnsigned(bytes, 4, bigEndian)));
            break;
        case tune::StorageType::Other: raw = quint8(bytes[0]); break;
        }
    }
    return (raw + field.Translate) * field.Scale;
}

} // namespace vl::comms
