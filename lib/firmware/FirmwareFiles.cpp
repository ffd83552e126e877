#include "firmware/FirmwareFiles.h"

#include "base/FileIo.h"

#include <QFileInfo>

#include <openssl/sha.h>

#include <stdexcept>

namespace vl::firmware {

QByteArray readFileLimited(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    if (info.size() > limit)
        throw std::runtime_error(QStringLiteral("File exceeds size limit: %1").arg(path).toStdString());
    FileReadResult read = vl::readFileLimited(path, limit);
    if (!read.ok) {
        // The file grew past the limit between the check and the read.
        if (QFileInfo(path).size() > limit)
            throw std::runtime_error(QStringLiteral("File exceeds size limit: %1").arg(path).toStdString());
        throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
    }
    return read.bytes;
}

void saveFile(const QString &path, const QByteArray &data)
{
    QString error;
    if (!writeFileAtomically(path, data, &error))
        throw std::runtime_error(QStringLiteral("Cannot save %1: %2").arg(path, error).toStdString());
}

QString sha256Hex(const QByteArray &data)
{
    // The system's SHA-256 uses the processor's hash instructions: a 64 MiB
    // image hashes in a fraction of the time of a portable implementation.
    QByteArray digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char *>(digest.data()));
    return QString::fromLatin1(digest.toHex());
}

} // namespace vl::firmware
