// Logger frames: a layout of any kind, lengths and fields (checked as the
// application checks a definition's layout) decodes a frame of any bytes.

#include "FuzzInput.h"

#include "toothlog/LoggerFrameDecoding.h"
#include "toothlog/LoggerLayout.h"

// The input's leading bytes are spent in a fixed order on the layout and what remains becomes the
// frame, so adding, dropping or moving a read changes what every saved input means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vl::toothlog;
    static const char *const kinds[] = {"composite", "tooth", "trigger", "csv", "other"};
    fuzz::InputReader input(data, size);
    LoggerLayout layout;
    layout.id = QStringLiteral("fuzz");
    layout.type = QString::fromLatin1(kinds[input.byte() % 5]);
    layout.headerLength = input.byte() % 32;
    layout.footerLength = input.byte() % 16;
    layout.recordLength = input.byte() % 32;
    // The count is 0 to 5 and the names alternate with i, so three fields already repeat one:
    // ringPosition, timeUnit, ringPosition.
    for (int i = input.byte() % 6; i > 0; --i) {
        LoggerHeaderField header;
        header.name = i % 2 ? QStringLiteral("ringPosition") : QStringLiteral("timeUnit");
        // A start bit reaches 255 while the longest header, 31 bytes, has 248 bits, so fields may
        // begin past its end; widths run from 0 to 39.
        header.startBit = input.byte();
        header.bitCount = input.byte() % 40;
        layout.headerFields.append(header);
    }
    static const char *const names[] = {"time", "toothTime", "priLevel", "secLevel", "trigger", "sync", "refTime"};
    for (int i = input.byte() % 8; i > 0; --i) {
        ScaledField field;
        field.name = QString::fromLatin1(names[input.byte() % 7]);
        field.label = field.name;
        field.startBit = input.byte();
        field.bitCount = input.byte() % 40;
        field.scale = input.flag() ? 0.001 : 1.0;
        layout.recordFields.append({field, input.flag()});
    }
    // The formula divides by a field that the record may lack or hold as zero.
    if (input.flag())
        layout.calcFields.append({QStringLiteral("rpm"), QStringLiteral("RPM"), QString(),
                                  QStringLiteral("60000000 / toothTime"), false});
    // An empty answer means the layout is accepted; only then is a frame decoded.
    if (!validateLoggerLayout(layout).isEmpty())
        return 0;
    QString error;
    // The frame's size is not matched to the layout's lengths, so it may be empty or cut inside a
    // record.
    LoggerFrame frame = decodeLoggerFrame(layout, input.rest(), &error);
    if (error.isEmpty())
        completeFrame(layout, frame);
    return 0;
}
