#include "firmware/FirmwareFiles.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"

#include <QFileInfo>

#include <QFile>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vl::firmware {

namespace {

[[noreturn]] void cannotRead(const QString &path)
{
    throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
}

[[noreturn]] void exceedsLimit(const QString &path)
{
    throw std::runtime_error(QStringLiteral("File exceeds size limit: %1").arg(path).toStdString());
}

// Reads the file piece by piece through one buffer, handing each piece to
// take; a file that grew past the limit since it was checked fails.
constexpr qint64 kPiece = 1024 * 1024;

template <typename Take>
void readPieces(const QString &path, qint64 limit, Take take)
{
    // Opened without waiting and checked on the opened file: a name that
    // turns into a pipe after a check is never read.
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, path, limit);
    if (opened.refusal == FileRefusal::TooLarge)
        exceedsLimit(path);
    if (!opened)
        cannotRead(path);
    // A small file needs no piece of full size.
    const qint64 pieceSize = std::clamp<qint64>(file.size() + 1, 1, kPiece);
    const std::unique_ptr<char[]> piece(new char[size_t(pieceSize)]);
    qint64 total = 0;
    for (;;) {
        const qint64 read = file.read(piece.get(), pieceSize);
        if (read < 0)
            cannotRead(path);
        if (read == 0)
            break;
        total += read;
        if (total > limit)
            exceedsLimit(path);
        take(piece.get(), read);
    }
}

// The whole file in bytes (QByteArray or std::string), written once: a
// 64 MiB image is not zero-filled first.
// Asks the kernel to map the pages of a fresh buffer in one call. A large
// buffer otherwise takes one page fault per 4 KiB page as it is first
// written, which costs more than the read itself. Only a hint: where the
// kernel cannot, the pages fault in as before.
void prefault(char *data, qsizetype size)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto to = (std::uintptr_t(data) + std::uintptr_t(size)) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
}

template <typename Bytes>
Bytes readWhole(const QString &path, qint64 limit)
{
    Bytes bytes;
    bytes.reserve(std::min(QFileInfo(path).size(), limit));
    prefault(bytes.data(), qsizetype(bytes.capacity()));
    readPieces(path, limit, [&bytes](const char *data, qint64 length) { bytes.append(data, length); });
    return bytes;
}

QString hexOf(const unsigned char *digest, qsizetype length)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex());
}

} // namespace

QByteArray readFileLimited(const QString &path, qint64 limit)
{
    return readWhole<QByteArray>(path, limit);
}

std::string readFileLimitedText(const QString &path, qint64 limit)
{
    return readWhole<std::string>(path, limit);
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
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), digest);
    return hexOf(digest, SHA256_DIGEST_LENGTH);
}

QString sha256HexOfFile(const QString &path, qint64 limit)
{
    // Only the piece buffer is held: a 64 MiB image costs no 64 MiB of
    // fresh memory.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    readPieces(path, limit, [&context](const char *data, qint64 length) {
        EVP_DigestUpdate(context.get(), data, size_t(length));
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return hexOf(digest, qsizetype(length));
}

} // namespace vl::firmware
