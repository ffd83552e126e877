/*
 * Reads and writes JSON documents and takes typed values out of them. Failures of files and of
 * parsing are thrown as std::runtime_error with a message fit to show, while the value readers
 * don't throw and answer a missing or mistyped value with a fallback, an empty object or nullopt.
 * Text from readJsonFile goes to parseJsonObject, whose object the value readers then query. The
 * writers return a sentence about saves that savedWithoutKeeping has something to say of, empty
 * when there is none.
 */
#include "project/JsonReading.h"

#include "base/DiskFingerprint.h"
#include "base/FileIo.h"
#include "base/JsonErrorPlace.h"
#include "base/JsonRepeatedKeys.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QStringList>
#include <QJsonParseError>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace vl::project {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

} // namespace

QByteArray readJsonFile(const QString &path, const char *kind, DiskFingerprint *read, BytesRead keep)
{
    FileReadResult file;
    // The fingerprint comes from the same read that fills the bytes, so the two describe one state
    // of the file.
    if (read)
        *read = DiskFingerprint::ofRead(path, kDocumentReadLimit, file, keep);
    else
        file = readFileLimited(path, kDocumentReadLimit);
    if (!file.ok)
        fail(QStringLiteral("Cannot open %1: %2 (%3)").arg(QLatin1StringView(kind), path, file.reason));
    return file.bytes;
}

void refuseReadOnlyFile(const QString &path, const char *kind)
{
    // A save puts a new file in its place: one made read-only stays.
    if (isReadOnlyFile(path))
        fail(QStringLiteral("Cannot write %1: %2 is read-only; it was left as it is. Make it writable, or save "
                            "elsewhere.")
                 .arg(QLatin1StringView(kind), path));
}

QString writeJsonFile(const QString &path, const QByteArray &text, const char *kind)
{
    refuseReadOnlyFile(path, kind);
    QString reason;
    QString notKept;
    if (!writeFileAtomically(path, text, &reason, &notKept))
        fail(QStringLiteral("Cannot write %1: %2 (%3)").arg(QLatin1StringView(kind), path, reason));
    return savedWithoutKeeping(QFileInfo(path).fileName(), notKept);
}

// Writes several files in two phases: each one's text is written out and finished before the first
// is committed, so a failure while preparing leaves them all as they were. The count goes through
// `committed` because a failed commit throws, and the caller can still read there how many files
// were replaced.
QString writeJsonFiles(const std::vector<JsonFileWrite> &files, int *committed)
{
    *committed = 0;
    QStringList notKept;
    for (const JsonFileWrite &file : files)
        refuseReadOnlyFile(file.path, file.kind);
    std::vector<std::unique_ptr<SaveFileWriter>> writers;
    for (const JsonFileWrite &file : files) {
        auto writer = std::make_unique<SaveFileWriter>(file.path);
        QString reason;
        // A failed open isn't answered here; the result of finish decides.
        if (writer->open(&reason))
            writer->write(file.text);
        if (!writer->finish(&reason))
            fail(QStringLiteral("Cannot write %1: %2 (%3)").arg(QLatin1StringView(file.kind), file.path, reason));
        writers.push_back(std::move(writer));
    }
    // Commits run in the order given and are not rolled back, so a failure partway leaves the
    // earlier files new and the later ones old.
    for (size_t i = 0; i < files.size(); ++i) {
        QString reason;
        if (writers[i]->commit(&reason)) {
            ++*committed;
            const QString sentence = savedWithoutKeeping(QFileInfo(files[i].path).fileName(), writers[i]->notKept());
            if (!sentence.isEmpty())
                notKept.append(sentence);
            continue;
        }
        QString message = QStringLiteral("Cannot write %1: %2 (%3)")
                              .arg(QLatin1StringView(files[i].kind), files[i].path, reason);
        // Says which files are new and which old. If the second of a, b and c fails, this adds "a
        // was written; b, c were left as they were."
        if (i > 0) {
            QStringList written;
            for (size_t k = 0; k < i; ++k)
                written.append(QFileInfo(files[k].path).fileName());
            QStringList left;
            // Starts at i, as the file whose commit failed counts among those left.
            for (size_t k = i; k < files.size(); ++k)
                left.append(QFileInfo(files[k].path).fileName());
            message += QStringLiteral(". %1 %2 written; %3 %4 left as %5.")
                           .arg(written.join(QStringLiteral(", ")),
                                written.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                                left.join(QStringLiteral(", ")),
                                left.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                                left.size() == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
            // The throw replaces the return value, so sentences gathered for the files already
            // written must travel in the message.
            if (!notKept.isEmpty())
                message += QLatin1Char(' ') + notKept.join(QLatin1Char(' '));
        }
        fail(message);
    }
    return notKept.join(QLatin1Char(' '));
}

QJsonObject parseJsonObject(const QByteArray &text, const char *kind, const JsonKinds &kinds)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("Failed to parse %1: %2 at %3")
                 .arg(QLatin1StringView(kind), error.errorString(), jsonPlaceAt(text, error.offset)));
    if (!document.isObject())
        fail(QStringLiteral("Failed to parse %1: not a JSON object").arg(QLatin1StringView(kind)));
    // The parsed object holds one value for a repeated key, so repeats have to be looked for with
    // the raw text at hand. Kinds are checked only once no key repeats.
    QString mismatch = repeatedJsonKey(text, document);
    if (mismatch.isEmpty())
        mismatch = kinds.mismatch(document.object());
    if (!mismatch.isEmpty())
        fail(QStringLiteral("Failed to parse %1: %2").arg(QLatin1StringView(kind), mismatch));
    return document.object();
}

// Tries the text up to `end` as a whole object by putting a closing brace at that place for the
// time of the parse. With {"a":1,"b" and end 6, the comma becomes the brace and {"a":1} is parsed.
// A prefix that doesn't parse gives nullopt, not an exception.
std::optional<QJsonObject> parseJsonObjectEndingAt(QByteArray &text, qsizetype end, const char *kind)
{
    if (end < 0 || end >= text.size())
        return std::nullopt;
    // data() detaches a shared array, so other copies of the text don't see the changed byte.
    char *bytes = text.data();
    const char kept = bytes[end];
    bytes[end] = '}';
    // Puts the byte back on every way out, so the caller's text reads as before and can be tried
    // at another place.
    const auto giveBack = qScopeGuard([&] { bytes[end] = kept; });
    try {
        // The raw view avoids copying the prefix; it must not outlive `text`.
        QJsonObject object = parseJsonObject(QByteArray::fromRawData(bytes, end + 1), kind);
        // A comma ends a member: one after the opening brace is no JSON.
        if (kept == ',' && object.isEmpty())
            return std::nullopt;
        return object;
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
}

bool readJsonBool(const QJsonObject &object, const char *key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isBool() ? value.toBool() : fallback;
}

qint32 readJsonInt(const QJsonObject &object, const char *key, qint32 fallback)
{
    return readJsonInt(object.value(QLatin1StringView(key)), fallback);
}

qint32 readJsonInt(const QJsonValue &value, qint32 fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is checked before the cast, since converting a double that doesn't fit is
    // undefined. So 3.0 gives 3, while 3.5 and 2147483648 give the fallback.
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<qint32>::min())
        || number > double(std::numeric_limits<qint32>::max()))
        return fallback;
    return qint32(number);
}

QString readJsonString(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isString() ? value.toString() : fallback;
}

// Unlike readJsonString, this lets a caller tell an empty string from a key that is missing or
// holds another type.
std::optional<QString> readJsonOptionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> jsonNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    // JSON has no number for these three, so they are taken as strings in this exact spelling;
    // other text, "1.5" included, is no number.
    if (value.isString()) {
        const QString text = value.toString();
        if (text == QLatin1StringView("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        if (text == QLatin1StringView("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (text == QLatin1StringView("-Infinity"))
            return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

double readJsonNumber(const QJsonValue &value, double fallback)
{
    // The string "NaN" counts as a value here, so it gives NaN and not the fallback.
    return jsonNumber(value).value_or(fallback);
}

QJsonObject readJsonObject(const QJsonObject &object, const char *key)
{
    // A missing key or a value that is no object gives an empty object, so lookups can be chained
    // without checks.
    return object.value(QLatin1StringView(key)).toObject();
}

} // namespace vl::project
