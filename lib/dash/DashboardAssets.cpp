/*
 * Locates, reads and stores the files a layout refers to. Adoption walks the layout's path fields
 * and hands each one by reference to a callback that may rewrite it. A picked outside file passes
 * through the bounded read into the store, which names it by its hash and either writes it or
 * compares it with the file already there. Problems surface as exceptions, so a caller that gets a
 * result needs no further status check.
 */
#include "dash/DashboardAssets.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"
#include "base/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vl::dash::dashboardAssets {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Unset and empty both mean that there is no file. The visitor receives the field itself, so an
// assignment in it changes the layout.
void visitOptional(std::optional<QString> &field, const std::function<void(QString &)> &visitor)
{
    if (field && !field->isEmpty())
        visitor(*field);
}

void visitText(QString &field, const std::function<void(QString &)> &visitor)
{
    if (!field.isEmpty())
        visitor(field);
}

// True when the regular file at path holds exactly the bytes: the sizes are
// compared first, then the content piece by piece, never read whole.
bool holdsBytes(const QString &path, const QByteArray &bytes)
{
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, path, kMaxAssetSize);
    // Stored content over the limit counts as different, not as a read error, so the caller
    // reports a conflict.
    if (opened.refusal == FileRefusal::TooLarge)
        return false;
    if (!opened)
        fail(QStringLiteral("Cannot read asset: %1").arg(path));
    if (file.size() != bytes.size())
        return false;
    constexpr qint64 kPiece = 1024 * 1024;
    // The extra byte exposes growth: for 10 expected bytes the buffer holds 11, and a read of 11
    // exceeds what remains. It also keeps the buffer from being empty when no bytes are expected.
    QByteArray piece(qsizetype(std::min<qint64>(kPiece, bytes.size() + 1)), Qt::Uninitialized);
    qint64 at = 0;
    for (;;) {
        const qint64 count = file.read(piece.data(), piece.size());
        if (count < 0)
            fail(file.errorString());
        // End of file is a match only if every expected byte was compared; a file that shrank
        // meanwhile ends early and gives false.
        if (count == 0)
            return at == bytes.size();
        // A file that grew since its size was taken holds more.
        if (count > bytes.size() - at || std::memcmp(piece.constData(), bytes.constData() + at, size_t(count)) != 0)
            return false;
        at += count;
    }
}

} // namespace

QString localPath(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return url.isLocalFile() ? url.toLocalFile() : text;
}

QString cleanedExtension(const QString &nameSource)
{
    const QString name = QFileInfo(nameSource).fileName();
    // The folder part is already gone, so a dot in a folder name does not count. "a.tar.GZ" gives
    // "gz", and "name." gives an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]"));
    return name.mid(dot + 1).toLower().remove(outside);
}

bool isAudioExtension(const QString &cleaned)
{
    static const QSet<QString> audio{"wav", "mp3", "ogg", "flac", "m4a"};
    return audio.contains(cleaned);
}

bool isMediaExtension(const QString &cleaned)
{
    static const QSet<QString> pictures{"png", "jpg", "jpeg", "gif", "bmp", "svg"};
    return pictures.contains(cleaned) || isAudioExtension(cleaned);
}

bool hasParentSegment(const QString &text)
{
    // Backslashes count as separators too, so "a\..\b" is caught, while "a..b" is one piece and
    // passes.
    const QStringList pieces = QString(text).replace(u'\\', u'/').split(u'/');
    return pieces.contains(QStringLiteral(".."));
}

void forEachAssetPath(DashboardPage &page, const std::function<void(QString &)> &visitor)
{
    visitOptional(page.backgroundImagePath, visitor);
    // The loops run over the live lists, so a visitor may change the text it is given but must not
    // add or remove widgets or image states.
    for (DashboardWidget &widget : page.widgets) {
        visitText(widget.staticImagePath, visitor);
        visitText(widget.audioAlertPath, visitor);
        for (ImageState &state : widget.imageStates)
            visitText(state.imagePath, visitor);
        visitOptional(widget.gaugeBackgroundImagePath, visitor);
        visitOptional(widget.gaugeNeedleImagePath, visitor);
        visitOptional(widget.barBackgroundImagePath, visitor);
        visitOptional(widget.barEndImagePath, visitor);
    }
}

void forEachAssetPath(DashboardLayout &layout, const std::function<void(QString &)> &visitor)
{
    for (DashboardPage &page : layout.pages)
        forEachAssetPath(page, visitor);
}

bool openAsset(QFile &file, const QString &path)
{
    // Only regular files: a folder is refused, a device or FIFO never waited on.
    const RegularFileOpen opened = openRegularFile(file, path, kMaxAssetSize);
    // The specific refusals come before the general test, which would otherwise swallow them and
    // lose their messages.
    if (opened.refusal == FileRefusal::NotRegular)
        fail(QStringLiteral("Not a regular file: %1").arg(path));
    if (opened.refusal == FileRefusal::TooLarge)
        fail(QStringLiteral("Asset exceeds 256 MB: %1").arg(path));
    if (!opened)
        fail(QStringLiteral("Cannot read asset: %1").arg(path));
    return true;
}

QByteArray readAsset(const QString &path)
{
    QFile file;
    openAsset(file, path);
    return readOpenAsset(file, path);
}

QByteArray readOpenAsset(QFile &file, const QString &path)
{
    const qint64 size = file.size();
    if (size > kMaxAssetSize)
        fail(QStringLiteral("Asset exceeds 256 MB: %1").arg(path));
    // One byte past the size taken shows a file that grew; only then is the
    // rest read, up to the limit. Asking for the limit at once would make
    // every read allocate and copy 256 MB.
    QByteArray bytes = file.read(size + 1);
    // The total requested is one byte above the limit, so an oversized file is recognised without
    // reading the rest of it.
    if (bytes.size() > size && file.error() == QFileDevice::NoError)
        bytes += file.read(kMaxAssetSize + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    // A file that grew after its size was taken.
    if (bytes.size() > kMaxAssetSize)
        fail(QStringLiteral("Asset exceeds 256 MB: %1").arg(path));
    return bytes;
}

void writeAsset(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("Cannot create folder for %1").arg(path));
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        fail(QStringLiteral("Cannot save %1: %2").arg(path, error));
}

QString storeAsset(const QString &folder, const QString &nameSource, const QByteArray &bytes, const QString &sha256)
{
    const QString extension = cleanedExtension(nameSource);
    // A digest passed in goes into the name as given, without being compared with the bytes.
    const QString digest = sha256.isEmpty() ? QString::fromLatin1(Sha256::hexOf(bytes)) : sha256;
    const QString name = QStringLiteral("dashboard_assets/%1%2")
                             .arg(digest, extension.isEmpty() ? QString() : QStringLiteral(".") + extension);
    const QString target = QDir(folder).filePath(name);
    // Storing the same content again with the same extension writes nothing and returns the same
    // name.
    if (QFileInfo::exists(target)) {
        if (!holdsBytes(target, bytes))
            fail(QStringLiteral("An existing asset has conflicting content: %1").arg(target));
        return name;
    }
    writeAsset(target, bytes);
    return name;
}

void adopt(DashboardLayout &layout, const QString &projectFolder, const QSet<QString> &picked)
{
    if (projectFolder.isEmpty())
        return;
    const QDir project(projectFolder);
    forEachAssetPath(layout, [&](QString &path) {
        const QString local = localPath(path);
        const QString candidate = QDir::isAbsolutePath(local) ? local : project.filePath(local);
        const QFileInfo info(candidate);
        if (!info.exists() || !info.isFile())
            return;
        // Links are resolved first, so a link inside the project that leads elsewhere is judged by
        // its target.
        const QString canonical = info.canonicalFilePath();
        const QString rel = project.relativeFilePath(canonical);
        // With project /p, /p/img/a.png becomes "img/a.png" and /q/a.png becomes "../q/a.png",
        // which is outside. Testing for "../" and not just ".." keeps a file named "..a.png"
        // inside.
        if (QDir::isRelativePath(rel) && rel != QLatin1String("..") && !rel.startsWith(QLatin1String("../"))) {
            path = rel;
            return;
        }
        // Outside the project: taken in only when the user has just picked
        // this file; otherwise its text stays and nothing is read.
        if (!picked.contains(path))
            return;
        // The picked set is matched against the field's original text, so a file URL must be
        // listed there as that URL. The extension comes from the name given, the bytes from the
        // resolved file. A second field naming the same file ends up with the same stored name.
        path = storeAsset(projectFolder, local, readAsset(canonical));
    });
}

} // namespace vl::dash::dashboardAssets
