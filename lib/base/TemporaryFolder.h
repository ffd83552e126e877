#pragma once

// The program's temporary folders. Where TMPDIR names no folder, the
// toolkit's own temporary folders land at the root of the file system or
// in the folder the program was started from; these are made only inside
// the system's temporary folder, or not at all.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vl {

// The system's temporary folder (TMPDIR, else /tmp) as an absolute path
// to a folder; empty where it names none.
QString systemTemporaryFolder();

// A new private folder inside it, removed with everything in it when the
// object goes; null where it could not be made, with the reason, a
// sentence naming the folder, in error.
std::unique_ptr<QTemporaryDir> makeTemporaryFolder(QString *error = nullptr);

// The template for a temporary file or folder of that name pattern
// ("velmora-definition-XXXXXX.ini") inside the system's temporary folder;
// empty where there is none.
QString temporaryTemplate(const QString &pattern);

} // namespace vl
