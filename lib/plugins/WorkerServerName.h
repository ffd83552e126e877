#pragma once

// The name a plug-in session's private local server listens under, so that
// a worker starts whatever TMPDIR the user has: a local socket's path holds
// at most kMaxSocketPath bytes.
//
// Thread: any.

#include <QString>

namespace vl::plugins {

// The longest path a local socket can be bound and reached under: Qt's
// local server binds at most 106 bytes, one less than a sockaddr_un holds
// with its closing NUL (tst_pluginsession binds at the edge and one over).
inline constexpr qsizetype kMaxSocketPath = 106;

// "vl-plugin-" and the session id: in the temporary folder when the path
// fits there, otherwise the same file name, as a full path, in a short
// folder only this user can enter (XDG_RUNTIME_DIR when it is such a
// folder, else one made for the program under /tmp, kept until it ends).
// Empty when no such folder can be had.
QString workerServerName(const QString &sessionId);

} // namespace vl::plugins
