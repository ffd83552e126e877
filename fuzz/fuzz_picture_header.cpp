// Dashboard pictures as the picture header reader measures them: any bytes
// (an icon, a cursor, a GIF or anything else) give an answer within the
// sides a header may claim, and a sentence when it cannot be shown.

#include "FuzzInput.h"

#include "dash/PictureHeader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<vl::dash::DecodedPicture> decoded = vl::dash::readPictureHeader(bytes);
    if (!decoded)
        return 0;
    if (decoded->size.width() > (1 << 20) || decoded->size.height() > (1 << 20) || decoded->frames < 1
        || decoded->allFramesBytes() < decoded->bytes())
        std::abort();
    vl::dash::pictureRefusal(*decoded, 128LL * 1024 * 1024);
    return 0;
}
