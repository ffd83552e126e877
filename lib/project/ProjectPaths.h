#pragma once

// Path rules of a project folder: names that become file names, the stored
// definition reference, and same-file tests.

#include <QString>

namespace vl::project {

// The file name of a stored path: the text after its last "/" or "\"
// (projects made on Windows store backslashes).
QString storedFileName(const QString &storedPath);

// A project name made safe to be one file name inside the project folder:
// path separators, control characters and characters that are not allowed
// in file names elsewhere become "_", surrounding blanks and dots are
// dropped, and an empty result becomes "Project".
QString sanitizeFileName(const QString &name);

// True when both paths name the same existing file once symbolic links and
// relative parts are resolved.
bool isSameFile(const QString &a, const QString &b);

// Throws "<refusal>: <path> is a symbolic link" when a symbolic link stands
// at the path (also one whose target is missing). The files of a project
// folder are written only as regular files there, never through a link to a
// file elsewhere.
void refuseSymbolicLink(const QString &path, const QString &refusal);

// True when the path names an existing file directly inside the folder
// (both resolved; subfolders do not count).
bool isInsideFolder(const QString &path, const QString &folder);

} // namespace vl::project
