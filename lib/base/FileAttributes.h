#pragma once

// What a file carries besides its bytes, carried over to the new file that
// replaces it by rename: its owner and group, its permissions, its access
// control list and its other extended attributes. A save by rename makes a
// new file, which would otherwise start with the saving user's owner, group
// and umask and with none of the old file's attributes: a user given access
// by an access control list would lose it.

#include <QString>

namespace vl {

// Gives the open file fd what the regular file at replaced carries now, as
// far as the system lets this process (an owner other than the saving user
// only for the superuser; a group only one the user belongs to). Returns
// what could not be kept, for the user, as a list of clauses with the
// system's reason ("its owner (Operation not permitted) and its extended
// attribute user.origin (No space left on device)"); empty when everything
// was kept or nothing is at replaced (a link there is replaced, not copied).
// A file's capabilities (security.capability) are never carried over: they
// belong to the bytes they were given for, and the system drops them on any
// write as well; a file that had them names them as not kept.
QString keepFileAttributes(int fd, const QString &replaced);

} // namespace vl
