#pragma once

// Output helpers shared by every dump command.

#include "base/JsonValue.h"

#include <QByteArray>
#include <QString>

namespace vl::cli {

// Writes the document and one line feed through a save-file. Returns 0, or
// 2 after "ERROR: cannot write <path>" on standard error; the file is then
// complete or absent.
int writeJsonFile(const json::JsonValue &document, const QString &path);

// Writes bytes the same way; returns 0 or 2 with the same message.
int writeOutputFile(const QByteArray &bytes, const QString &path);

// "0x" and eight upper-case hexadecimal digits.
QString hex32(quint32 value);

// A CSV cell: quoted (quotes doubled) when it holds a comma, a quote or a line feed.
QByteArray csvField(const QString &text);

// "ERROR: <message>" on standard error; returns 2.
int reportError(const QString &message);

} // namespace vl::cli
