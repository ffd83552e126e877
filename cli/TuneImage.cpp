#include "TuneImage.h"

#include "DumpOutput.h"

#include "base/FileIo.h"
#include "ini/IniParser.h"

#include <QFile>
#include <QFileInfo>

namespace vl::cli {

bool requireFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    reportError(QStringLiteral("no such file: ") + path);
    return false;
}

bool loadDefinition(const QString &path, ini::IniFile &definition)
{
    ini::IniParser parser;
    definition = parser.parse(path);
    if (parser.readError().isEmpty())
        return true;
    reportError(parser.readError());
    return false;
}

bool sliceTuneImage(const ini::IniFile &definition, const QString &imagePath, tune::PageImages &pages)
{
    const FileReadResult read = readFileLimited(imagePath);
    if (read.refusal == FileRefusal::CannotOpen) {
        reportError(QStringLiteral("cannot read ") + imagePath);
        return false;
    }
    if (!read.ok) {
        reportError(read.error);
        return false;
    }
    const QByteArray &image = read.bytes;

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
        if (image.size() < offset + size) {
            reportError(QStringLiteral("image too short: page %1 needs %2 bytes at %3, image is %4")
                            .arg(i + 1).arg(size).arg(offset).arg(image.size()));
            return false;
        }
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
