#pragma once

// Whole-file reads that never wait: the file is opened without blocking (a
// named pipe without a writer does not hold the open), optionally without
// following a link in its last component, and checked with fstat to be a
// regular file within the limit before a byte is read. Devices, pipes and
// sockets are refused like a missing file.

#include <QByteArray>
#include <QString>

namespace vl::plugins {

enum class LastLink { Refuse, Follow };

// The file's bytes; false (bytes unchanged) when it cannot be opened, is no
// regular file, a link refused, larger than limit bytes or unreadable.
bool readRegularFile(const QString &path, qint64 limit, LastLink links, QByteArray *bytes);

// True when the entry at path itself (a link is not followed) is a regular
// file.
bool isRegularFileEntry(const QString &path);

} // namespace vl::plugins
