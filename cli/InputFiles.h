#pragma once

// The input files of the dump commands, read the same way by every
// command: a definition through the definition parser, any other input whole
// within its size limit. A file that is missing, no regular file, too large
// or unreadable ends the command: each function writes one "ERROR: …" line
// to standard error and reports false, and the command then stops.

#include "base/FileIo.h"
#include "ini/IniFile.h"

#include <QByteArray>
#include <QString>

namespace vl::cli {

// "ERROR: no such file: <path>" unless the file exists.
bool requireFile(const QString &path);

// Parses a definition; false, after the parser's reason, when the file could
// not be read. A definition whose text was read otherwise than it seems to
// hold (UTF-8 with a byte UTF-8 does not allow, read as Latin-1) is told in
// a "Note: …" line on standard error.
bool loadDefinition(const QString &path, ini::IniFile &definition);

// Reads a file whole; false, after "ERROR: cannot read <path>" when it
// cannot be opened or the reader's reason when it is no regular file or
// larger than limit bytes.
bool readInputFile(const QString &path, QByteArray &bytes, qint64 limit = kDefaultReadLimit);

} // namespace vl::cli
