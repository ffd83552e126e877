#pragma once

// The file a path names as it stands: its path, device, inode, size, and
// modification and status-change times. A file changed in place, or another
// put in its place, has another key; a write or a time set back changes the
// status-change time, which no program can set. What was derived from a
// file is used again only under the key it was derived under.

#include <QString>

namespace vl {

// Of the regular file at the path; empty when there is none.
QString fileKeyOf(const QString &path);
// Of the regular file open on the descriptor, named by the path; empty when
// it is none.
QString fileKeyOf(const QString &path, int descriptor);

} // namespace vl
