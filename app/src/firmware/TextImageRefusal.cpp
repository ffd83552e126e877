#include "firmware/TextImageRefusal.h"

#include <fenkflash/Image.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The first bytes looked at: a raw image begins with its vector table,
// whose stack address holds zero bytes within the first four.
constexpr qint64 kLookedAt = 4096;

bool isTextByte(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c >= 0x20;
}

// The words for what the file is, by its name where the name tells it.
QString textKind(const QString &suffix)
{
    if (suffix == QLatin1String("csv"))
        return QStringLiteral("a CSV text file");
    if (suffix == QLatin1String("ini"))
        return QStringLiteral("an ECU definition (text)");
    if (suffix == QLatin1String("msq"))
        return QStringLiteral("a tune file (text)");
    return QStringLiteral("a text file");
}

} // namespace

QString textImageRefusal(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.read(kLookedAt);
    if (start.isEmpty() || !std::all_of(start.begin(), start.end(), [](char c) { return isTextByte(static_cast<unsigned char>(c)); }))
        return {};
    // Intel HEX is text too, and an image whatever its name.
    if (fenkflash::looksLikeIntelHex(std::string_view(start.constData(), size_t(start.size()))))
        return {};
    return QStringLiteral("%1 is %2, not a firmware image; flash the .hex or .bin build instead")
        .arg(info.absoluteFilePath(), textKind(suffix));
}
