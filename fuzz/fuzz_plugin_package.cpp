// Plug-in packages: the archive reader on any bytes, followed (for archives
// that pass) by the package manifest check; no trust store, so nothing
// verifies past the signature step.

#include "FuzzInput.h"

#include "plugins/PackageArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vl::plugins::PackageInfo info;
    QString error;
    vl::plugins::readPackageData(fuzz::bytesOf(data, size), QString(), QStringLiteral("linux-x64"), &info, &error);
    return 0;
}
