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
// object goes, or as the process ends (removeAtExit); null where it could
// not be made, with the reason, a sentence naming the folder, in error.
std::unique_ptr<QTemporaryDir> makeTemporaryFolder(QString *error = nullptr);

// Makes a temporary folder of the program go, with everything in it, also
// where the process ends by exit() while the object that removes it still
// stands: the display's library ends the program so when the display goes
// away, and leaves every object on the stack as it is. A folder already
// gone by then is passed over. Every temporary folder the program keeps
// while it runs is marked so.
void removeAtExit(const QTemporaryDir &folder);

// The template for a temporary file or folder of that name pattern
// ("velmora-definition-XXXXXX.ini") inside the system's temporary folder;
// empty where there is none.
QString temporaryTemplate(const QString &pattern);

} // namespace vl
