// Firmware bundles: a mutated ZIP is unpacked and its pairs inspected, or
// refused with a message; every file goes into a temporary folder that is
// removed after each input.

#include "FuzzInput.h"

#include "firmware/FirmwarePackage.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("bundle.zip"));
    {
        QFile file(zip);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(fuzz::bytesOf(data, size));
    }
    try {
        vl::firmware::unpackBundle(zip, dir.filePath(QStringLiteral("out")), QString());
    } catch (const std::runtime_error &) {
    }
    return 0;
}
