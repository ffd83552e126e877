// Firmware images: a mutated image, raw or Intel HEX by its first byte, is
// inspected against a fixed definition (identity scan, vector table) and
// accepted or refused with a message; the files live in a temporary folder
// removed after each input.

#include "FuzzInput.h"

#include "firmware/FirmwarePackage.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

const QByteArray kDefinition = "[MegaTune]\nsignature = \"rusEFI master.2024.05.01.testboard.77\"\n\n"
                               "[Constants]\nnPages = 1\npageSize = 16\npage = 1\n"
                               "rpmLimit = scalar, U16, 0, \"rpm\", 1, 0, 0, 9000, 0\n";

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    QTemporaryDir dir;
    const QString image = dir.filePath(data[0] & 1 ? QStringLiteral("fw.hex") : QStringLiteral("fw.bin"));
    const QString ini = dir.filePath(QStringLiteral("fw.ini"));
    if (!write(image, fuzz::bytesOf(data + 1, size - 1)) || !write(ini, kDefinition))
        return 0;
    try {
        vl::firmware::inspectFirmware(image, ini);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
