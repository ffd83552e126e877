#pragma once

// A file the program puts beside others for the user to find (the values a
// close could not save, for one): written whole under a name nobody holds,
// so that it never replaces a file that is there, its own kind among them.
// Nothing appears under the name until the file is complete, and a program
// ended before leaves nothing under the temporary name (UnfinishedFiles.h).

#include <QByteArray>
#include <QString>

namespace vl {

struct NewFileResult {
    QString path;  // where the file was put; empty when it was not written
    QString error; // the system's reason when it was not
};

// Writes the bytes to a new file at path or, while that name is taken, at
// "<name> (2)<suffix>", "<name> (3)<suffix>", … (suffix: the text from the
// last dot of the file name). A name taken meanwhile by another writer is
// passed over in the same step that takes it. The file's permission bits
// are those of permissionsOf where that names a file (a copy of a file
// made private stays private), else 0644 under the umask.
NewFileResult writeNewFile(const QString &path, const QByteArray &bytes, const QString &permissionsOf = {});

} // namespace vl
