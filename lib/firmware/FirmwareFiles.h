#pragma once

// The file helpers of the firmware update: a size-limited whole-file read,
// an atomic write and the SHA-256 of bytes or of a file as lower-case hex. Failures
// throw std::runtime_error with the text the user sees.

#include <QByteArray>
#include <QString>

#include <string>

namespace vl::firmware {

// "Cannot read <path>" or "File exceeds size limit: <path>" (checked before reading).
QByteArray readFileLimited(const QString &path, qint64 limit);
// The same into a std::string, for readers that take one (the HEX parser):
// no second copy of a large file.
std::string readFileLimitedText(const QString &path, qint64 limit);
// "Cannot save <path>: <reason>"; the old file stays on failure.
void saveFile(const QString &path, const QByteArray &data);
QString sha256Hex(const QByteArray &data);
// The SHA-256 of a file's bytes, read piece by piece without holding the
// whole file; fails as readFileLimited does.
QString sha256HexOfFile(const QString &path, qint64 limit);

} // namespace vl::firmware
