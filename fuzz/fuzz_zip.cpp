// ZIP archives and raw deflate data: the directory is read or refused with a
// ZipError, every entry reads back or is refused, and no output passes the
// declared sizes, under strict and lenient options.

#include "FuzzInput.h"

#include "base/Deflate.h"
#include "base/ZipReader.h"

#include <cstdlib>

namespace {

void readAll(const QByteArray &bytes, const vl::ZipReadOptions &options)
{
    try {
        vl::ZipReader reader(bytes, options);
        for (const vl::ZipEntry &entry : reader.entries()) {
            try {
                qint64 seen = 0;
                reader.read(entry, [&](QByteArrayView piece) { seen += piece.size(); });
                if (seen != entry.uncompressedSize)
                    std::abort();
            } catch (const vl::ZipError &) {
            }
        }
    } catch (const vl::ZipError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    vl::ZipReadOptions strict;
    strict.maxEntrySize = 16 << 20;
    strict.maxTotalSize = 32 << 20;
    strict.maxExpansion = 100;
    readAll(bytes, strict);
    vl::ZipReadOptions lenient;
    lenient.checkCrc = false;
    lenient.allowDataDescriptor = true;
    lenient.maxEntrySize = 16 << 20;
    readAll(bytes, lenient);

    if (const auto inflated = vl::inflateRaw(bytes, 1 << 20); inflated && inflated->size() > (1 << 20))
        std::abort();
    return 0;
}
