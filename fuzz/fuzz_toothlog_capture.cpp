// Trigger capture files: any text read as a capture of a composite logger
// (eight channels, a time field, a delta column) or of a tooth logger, and
// as a file a later capture would add its frames to.

#include "FuzzInput.h"

#include "toothlog/CaptureFile.h"

#include <QBuffer>

#include <algorithm>

namespace {

vl::toothlog::LoggerLayout layoutFor(bool composite)
{
    using namespace vl::toothlog;
    LoggerLayout layout;
    layout.id = QStringLiteral("fuzz");
    layout.label = QStringLiteral("Fuzz Logger");
    layout.type = composite ? QStringLiteral("composite") : QStringLiteral("tooth");
    layout.recordLength = composite ? 5 : 4;
    if (composite) {
        for (int bit = 0; bit < 8; ++bit) {
            ScaledField flag;
            flag.name = QStringLiteral("bit%1").arg(bit);
            flag.label = bit == 0 ? QStringLiteral("PriLevel") : bit == 1 ? QStringLiteral("SecLevel") : flag.name;
            flag.units = QStringLiteral("Flag");
            flag.startBit = bit;
            flag.bitCount = 1;
            layout.recordFields.append({flag, false});
        }
    }
    ScaledField time;
    time.name = composite ? QStringLiteral("time") : QStringLiteral("toothTime");
    time.label = composite ? QStringLiteral("Time") : QStringLiteral("ToothTime");
    time.units = QStringLiteral("us");
    time.startBit = composite ? 8 : 0;
    time.bitCount = 32;
    layout.recordFields.append({time, false});
    if (composite)
        layout.calcFields.append({QStringLiteral("toothTime"), QStringLiteral("ToothTime"), QStringLiteral("us"),
                                  QStringLiteral("{ time - pastValue(time, 1) }"), false});
    return layout;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray text = fuzz::bytesOf(data, size);
    const bool composite = text.startsWith("#Firmware: ") ? text.contains("PriLevel") : size % 2 == 0;
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    const vl::toothlog::LoggerLayout layout = layoutFor(composite);
    QString error;
    const QList<vl::toothlog::RowTable> frames = vl::toothlog::readCaptureFrames(buffer, layout, &error);
    // What was read writes back as a capture.
    for (qsizetype i = 0; i < frames.size() && i < 4; ++i)
        vl::toothlog::captureFrame(layout, frames.at(i), int(i));
    // The same text as a file a capture would be written on to.
    const QByteArray header = vl::toothlog::captureHeader(QStringLiteral("fuzz"), layout);
    const QByteArray file = size % 3 == 0 ? header + text : text;
    vl::toothlog::captureContinuation(header, QByteArrayView(file).first(std::min(file.size(), header.size())),
                                      QByteArrayView(file).last(std::min<qsizetype>(file.size(), vl::toothlog::kCaptureTailBytes)),
                                      file.size());
    // What a capture adding to the file reads of its end, read as it is.
    vl::toothlog::CaptureLook look =
        vl::toothlog::lookAtCaptureEnd(header, file.size(), [&file](qint64 from, qint64 count) { return file.mid(from, count); });
    QBuffer end(&look.text);
    end.open(QIODevice::ReadOnly);
    vl::toothlog::readCaptureFrames(end, layout, [](vl::toothlog::RowTable &&) {}, &error, look.endLines);
    return 0;
}
