// Tuning-view XML: the import, the firmware signature and the preview image
// each give a result or throw their runtime error.

#include "FuzzInput.h"

#include "dash/TuningViewXml.h"

#include <QStringList>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QStringList notes;
    try {
        vl::dash::importTuningView(bytes, QStringLiteral("fuzz"), &notes);
    } catch (const std::runtime_error &) {
    }
    try {
        vl::dash::readFirmwareSignature(bytes);
        vl::dash::previewImage(bytes);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
