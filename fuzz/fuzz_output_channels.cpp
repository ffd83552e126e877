// Output-channel decoding: a field of any storage type, offset, bit range,
// scale and translate read from a block of any length.

#include "FuzzInput.h"

#include "ini/IniField.h"
#include "tune/OutputChannelDecoder.h"

#include <cstring>

// Spends the input front to back on a field description, then hands whatever is left to the
// decoder as the block. The decoded value is not compared with anything.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const char *const types[] = {"U08", "S08", "U16", "S16", "U32", "S32", "F32", "F64", "S64", "X"};
    fuzz::InputReader input(data, size);
    vl::ini::IniField field;
    field.Name = QStringLiteral("channel");
    field.DataType = QString::fromLatin1(types[input.byte() % 10]);
    field.Type = vl::ini::IniFieldKind(input.byte() % 4);
    // The offset may fall before the block: a word of 0 gives -256. In the same way a byte of 3
    // gives bit position -5.
    field.Offset = qint32(input.word()) - 256;
    field.BitStart = qint32(input.byte()) - 8;
    field.BitEnd = qint32(input.byte()) - 8;
    const QByteArray numbers = input.take(16);
    double scale = 1;
    double translate = 0;
    // Too short an input keeps 1 and 0. Otherwise the bits are taken as they are, NaN and infinity
    // included.
    if (numbers.size() == 16) {
        std::memcpy(&scale, numbers.constData(), 8);
        std::memcpy(&translate, numbers.constData() + 8, 8);
    }
    field.Scale = scale;
    field.Translate = translate;
    const bool bigEndian = input.flag();
    vl::comms::decodeOutputChannelValue(input.rest(), field, bigEndian);
    return 0;
}
