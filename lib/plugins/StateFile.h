#pragma once

// The INI files the hosts keep plug-in state in (panel states, plug-in
// settings). Each is read and written back whole through QSettings, which
// drops what it cannot read: a file that does not read whole is set aside
// before it is used (base/UnreadableFile.h), so the next write makes a new
// file and the old one stays as it was.

#include <QString>

namespace vl::plugins {

// Largest state file read.
inline constexpr qint64 kMaxStateFileBytes = 16LL * 1024 * 1024;

// Why the state file at path does not read whole, or empty when it does or
// is not there: it cannot be read within the limit, is not UTF-8 text, or
// holds a line that is neither blank, a comment, a [section] nor a
// key = value setting (with its continuation lines).
QString stateFileFault(const QString &path);

// Sets the file aside when it does not read whole; what names it for the
// user. For the user, which file, why and where it is kept; empty when the
// file reads (or is not there).
QString setAsideUnreadableState(const QString &path, const QString &what);

} // namespace vl::plugins
