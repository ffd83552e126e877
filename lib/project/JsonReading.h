#pragma once

// The lenient readers shared by the project's JSON documents and the
// application settings: a member that is missing or of the wrong JSON type
// takes the caller's fallback. Also the file and parse steps, which throw
// std::runtime_error with a message that names the document kind.

#include "base/DiskFingerprint.h"
#include "base/JsonKinds.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace vl::project {

// Largest document read whole into memory.
inline constexpr qint64 kDocumentReadLimit = 256LL * 1024 * 1024;

// The whole file; "Cannot open <kind>: <path> (<why>)" when it cannot be
// read: the system's reason, or what the entry is, or its size past the
// limit.
// Where `read` is given, it is the fingerprint of exactly the bytes returned
// (DiskFingerprint::ofRead, keeping of the bytes what `keep` says): the file
// is read once.
QByteArray readJsonFile(const QString &path, const char *kind, DiskFingerprint *read = nullptr,
                        BytesRead keep = BytesRead::Digested);
// Replaces the file through a save-file, so a failed write leaves the old
// file; "Cannot write <kind>: <path> (<the system's reason>)" when the file
// could not be written completely. A file made read-only is refused and left as it is.
// What the new file could not keep of the one it replaced, as a sentence
// naming the file ("P.vlsettings was saved without keeping …"); empty when
// it kept all.
QString writeJsonFile(const QString &path, const QByteArray &text, const char *kind);
// One document of a save that writes several.
struct JsonFileWrite {
    QString path;
    QByteArray text;
    const char *kind = "";
};
// Writes the documents as one save: each is refused while read-only, then
// all are written beside their files and put on the disk, and only then
// each takes its name, in order; so a full disk, a folder in a file's place
// or any other failure to write leaves every file as it was. A failure as
// a file takes its name, after others did, says which were written and
// which were not. committed counts the files that took their names.
// Returns what the files written could not keep of those they replaced
// (their owner, group, access control list, …): a sentence for each,
// "<file name> was saved without keeping <what> (<the system's reason>).",
// joined by spaces; empty when they kept everything. A failure after
// others were written names that too.
QString writeJsonFiles(const std::vector<JsonFileWrite> &files, int *committed);
// Throws "Cannot write <kind>: <path> is read-only; …" for a file made
// read-only: for a save of several files to refuse before writing any.
void refuseReadOnlyFile(const QString &path, const char *kind);
// The top-level object; "Failed to parse <kind>: <reason>" otherwise, also
// when an object of the text names a key twice (JsonRepeatedKeys.h) or a
// member holds a kind that kinds does not allow for it.
QJsonObject parseJsonObject(const QByteArray &text, const char *kind, const JsonKinds &kinds = {});
// The same of the text's first bytes, up to `end`, read as an object closed
// there: the byte at `end` is made a '}' while they are read, and is then
// given back. Nothing where they do not read so, or where the byte at `end`
// is a comma and no member comes before it (the caller then reads the text
// whole, for the reason it gives).
std::optional<QJsonObject> parseJsonObjectEndingAt(QByteArray &text, qsizetype end, const char *kind);

bool readJsonBool(const QJsonObject &object, const char *key, bool fallback = false);
// Whole numbers within the signed 32-bit range only.
qint32 readJsonInt(const QJsonObject &object, const char *key, qint32 fallback);
qint32 readJsonInt(const QJsonValue &value, qint32 fallback);
QString readJsonString(const QJsonObject &object, const char *key, const QString &fallback);
std::optional<QString> readJsonOptionalString(const QJsonObject &object, const char *key);
// Numbers, and the strings "NaN", "Infinity" and "-Infinity".
double readJsonNumber(const QJsonValue &value, double fallback);
// The same, or nothing for a value that is neither.
std::optional<double> jsonNumber(const QJsonValue &value);

// A member read as an object (an empty one when it is not an object).
QJsonObject readJsonObject(const QJsonObject &object, const char *key);

} // namespace vl::project
