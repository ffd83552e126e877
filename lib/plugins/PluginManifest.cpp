/*
 * Turns the JSON manifest of a plug-in into a PluginManifest and refuses anything that departs
 * from the one accepted form. The public reader parses into a local object and copies it out only
 * when the checks have passed, so a caller gets a complete manifest or a cleared one. The file's
 * bytes and JSON shape come first, then identity, ABI, platform and the library on disk. The word
 * lists come last, because features are weighed against the capabilities gathered from them.
 */
#include "plugins/PluginManifest.h"

#include "base/RegularFile.h"
#include "plugins/Capabilities.h"
#include "plugins/IdentityRules.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace vl::plugins {
namespace {

// Admits a bare file name only: with no slash and no leading dot, an entry such as "../x.so"
// cannot name another folder. The caller narrows the two suffixes to the host's own.
const QRegularExpression &entryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*\\.(dll|so)$"));
    return pattern;
}

// Decides the fate of an unknown word: in Capabilities and Required it fails the manifest, in
// Optional it is dropped silently.
enum class ArrayKind { Capabilities, Required, Optional };

bool readArray(const QJsonValue &value, ArrayKind kind, PluginManifest *m, QString *error)
{
    if (!value.isArray() || value.toArray().size() > 32) {
        *error = QStringLiteral("Invalid feature/capability array");
        return false;
    }
    QSet<QString> seen;
    for (const QJsonValue &element : value.toArray()) {
        const QString word = element.toString();
        if (!element.isString() || word.isEmpty() || word.size() > 128 || seen.contains(word)) {
            *error = QStringLiteral("Invalid or duplicate feature/capability");
            return false;
        }
        seen.insert(word);
        if (kind == ArrayKind::Capabilities) {
            const auto bit = capabilityBit(word);
            if (!bit) {
                *error = QStringLiteral("Unsupported capability: ") + word;
                return false;
            }
            // Capability words collapse into one bit mask; feature words are kept as text, and
            // only when known, which the later lookup of their needed capability relies on.
            m->capabilities |= *bit;
        } else if (featureCapability(word)) {
            m->features << word;
        } else if (kind == ArrayKind::Required) {
            *error = QStringLiteral("Unsupported required feature: ") + word;
            return false;
        }
    }
    return true;
}

bool check(const QString &path, PluginManifest *m, QString *error)
{
    QByteArray bytes;
    if (!readRegularFile(path, kMaxManifestBytes, LastLink::Follow, &bytes)) {
        *error = QStringLiteral("Manifest missing or oversized");
        return false;
    }
    if (!isCleanUtf8(bytes)) {
        *error = QStringLiteral("Manifest is not UTF-8");
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("Invalid manifest JSON");
        return false;
    }
    const QJsonObject o = document.object();
    // The key set must match exactly, so a misspelt optional field is an error too. A value of the
    // wrong type reads as empty below; a numeric "name", for example, fails the identity check.
    static const QStringList keys{QStringLiteral("schema"),          QStringLiteral("id"),
                                  QStringLiteral("name"),            QStringLiteral("version"),
                                  QStringLiteral("abi"),             QStringLiteral("platform"),
                                  QStringLiteral("entry"),           QStringLiteral("requiredFeatures"),
                                  QStringLiteral("optionalFeatures"), QStringLiteral("capabilities")};
    if (!hasExactKeys(o, keys)) {
        *error = QStringLiteral("Unknown or missing manifest field");
        return false;
    }
    if (!isNumber(o.value(QLatin1String("schema")), 1)) {
        *error = QStringLiteral("Unsupported manifest schema");
        return false;
    }
    m->id = o.value(QLatin1String("id")).toString();
    m->name = o.value(QLatin1String("name")).toString();
    m->version = o.value(QLatin1String("version")).toString();
    if (!isValidPluginId(m->id) || m->name.trimmed().isEmpty() || m->name.size() > 128
        || !isValidVersion(m->version)) {
        *error = QStringLiteral("Invalid plugin identity");
        return false;
    }
    // A value that is no object becomes an empty one and fails the key check. With major 1, a
    // minMinor of 0 or 1 passes and 2 is refused.
    const QJsonObject abi = o.value(QLatin1String("abi")).toObject();
    if (!hasExactKeys(abi, {QStringLiteral("major"), QStringLiteral("minMinor")})
        || !isNumber(abi.value(QLatin1String("major")), 1)
        || !toUInt32(abi.value(QLatin1String("minMinor")), &m->abiMinMinor) || m->abiMinMinor > 1) {
        *error = QStringLiteral("Unsupported plugin ABI");
        return false;
    }
    if (o.value(QLatin1String("platform")) != QJsonValue(hostPlatform())) {
        *error = QStringLiteral("Plugin platform does not match ") + hostPlatform();
        return false;
    }
    const QString entry = o.value(QLatin1String("entry")).toString();
    if (entry.size() > 128 || !entryPattern().match(entry).hasMatch() || !entry.endsWith(librarySuffix())) {
        *error = QStringLiteral("Entry must be an adjacent native library filename");
        return false;
    }
    // The path is made absolute without resolving links, so the library is looked for beside the
    // manifest path as given, not beside a link's target.
    const QFileInfo manifestInfo(QFileInfo(path).absoluteFilePath());
    const QFileInfo entryInfo(QDir(manifestInfo.absolutePath()).filePath(entry));
    if (!entryInfo.exists() || entryInfo.isSymLink() || !entryInfo.isFile()
        || QFileInfo(entryInfo.absolutePath()).canonicalFilePath()
            != QFileInfo(manifestInfo.absolutePath()).canonicalFilePath()) {
        *error = QStringLiteral("Entry missing or escapes manifest directory");
        return false;
    }
    m->entryPath = entryInfo.canonicalFilePath();
    if (!readArray(o.value(QLatin1String("capabilities")), ArrayKind::Capabilities, m, error)
        || !readArray(o.value(QLatin1String("requiredFeatures")), ArrayKind::Required, m, error)
        || !readArray(o.value(QLatin1String("optionalFeatures")), ArrayKind::Optional, m, error))
        return false;
    // Runs after all three arrays because it needs the finished mask. A needed value of 0 marks a
    // feature that depends on no capability.
    for (const QString &feature : m->features) {
        const quint64 needed = *featureCapability(feature);
        if (needed && !(m->capabilities & needed)) {
            *error = QStringLiteral("Feature requires a declared capability: ") + feature;
            return false;
        }
    }
    return true;
}

} // namespace

bool readRuntimeManifest(const QString &path, PluginManifest *out, QString *error)
{
    *out = PluginManifest{};
    // Parsing fills this copy field by field, so a late failure leaves no half-read values in out.
    // The error pointer may be null.
    PluginManifest parsed;
    QString message;
    if (!check(path, &parsed, &message)) {
        if (error)
            *error = message;
        return false;
    }
    *out = parsed;
    if (error)
        error->clear();
    return true;
}

} // namespace vl::plugins
