#pragma once

// Whole-file reads with a size limit and whole-file writes that commit by
// rename, so a reader never sees half a file and a failed write leaves the
// old file in place.

#include <QByteArray>
#include <QString>

namespace vl {

// Default limit for files the program reads whole.
inline constexpr qint64 kDefaultReadLimit = 64LL * 1024 * 1024;

struct FileReadResult {
    bool ok = false;
    QByteArray bytes;
    QString error; // a sentence naming the path when ok is false
};

// Reads the whole file; refuses files larger than the limit.
FileReadResult readFileLimited(const QString &path, qint64 limit = kDefaultReadLimit);

// Writes the bytes through a save-file; false (with a reason) when the file
// could not be written completely. The old file is then unchanged.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace vl
