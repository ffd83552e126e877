#pragma once

// Why a file chosen as a raw firmware image cannot be one: it holds text (a
// log, a table, a definition picked by mistake), told by what it is before
// its bytes are compared with any definition. Empty for any other file,
// and for an Intel HEX image, which is text by its kind.

#include <QString>

QString textImageRefusal(const QString &path);
