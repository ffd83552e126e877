/*
 * Reads a raw image and cuts it into consecutive pages by the definition's sizes, keeping a
 * running offset. With sizes 128 and 64 the image must hold exactly 192 bytes; 200 bytes fail with
 * 8 trailing.
 */
#include "TuneImage.h"

#include "DumpOutput.h"
#include "InputFiles.h"

namespace vl::cli {

bool sliceTuneImage(const ini::IniFile &definition, const QString &imagePath, tune::PageImages &pages)
{
    QByteArray image;
    if (!readInputFile(imagePath, image))
        return false;

    // Pages past the end of the size list are empty; they hold no bytes and
    // need no entry.
    const qint64 sliced = std::min<qint64>(definition.NPages, qint64(definition.PageSizes.size()));
    qint64 offset = 0;
    for (qint64 i = 0; i < sliced; ++i) {
        const qint64 size = definition.PageSizes[size_t(i)];
        if (size < 0) {
            reportError(QStringLiteral("page %1 declares a negative size (%2 bytes)").arg(i + 1).arg(size));
            return false;
        }
        // Has to come before the cut, because mid() would return a shortened page without any
        // error.
        if (image.size() < offset + size) {
            reportError(QStringLiteral("image too short: page %1 needs %2 bytes at %3, image is %4")
                            .arg(i + 1).arg(size).arg(offset).arg(image.size()));
            return false;
        }
        // Pages are numbered from 1. Those inserted before a later failure stay in the caller's
        // map, so it is complete only when true is returned.
        pages.insert(int(i + 1), image.mid(offset, size));
        offset += size;
    }
    if (offset != image.size()) {
        reportError(QStringLiteral("image has %1 trailing bytes beyond the declared pages").arg(image.size() - offset));
        return false;
    }
    return true;
}

} // namespace vl::cli
