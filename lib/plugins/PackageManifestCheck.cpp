/*
 * Holds a manifest against the extracted files, where later checks build on the results of earlier
 * ones. The capability list becomes a bit mask that decides on required features and panels, and
 * the file records become an inventory in which targets and dependencies are looked up. The
 * inventory is matched both ways: each record needs its file and each file its record, and each
 * library record must be named by a target or a dependency. The first broken rule ends the check
 * with its message.
 */
#include "plugins/PackageInfo.h"

#include "plugins/Capabilities.h"
#include "plugins/IdentityRules.h"
#include "plugins/WireChecks.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace vl::plugins {
namespace {

constexpr qint64 kMaxFileBytes = 67108864;
constexpr qint64 kMaxTotalBytes = 268435456;

const QStringList kPlatforms{QStringLiteral("windows-x64"), QStringLiteral("linux-x64"), QStringLiteral("linux-arm64")};

// A missing member and one of another type both read as an empty string. The two helpers below
// give an empty object or array in the same way, so a check that must tell these cases apart looks
// at the raw value.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

QJsonObject object(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toObject();
}

QJsonArray array(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toArray();
}

// An element that is not a string would become an empty one, so callers pass arrays that
// isDistinctStringArray has accepted.
QStringList strings(const QJsonArray &a)
{
    QStringList list;
    for (const QJsonValue &v : a)
        list << v.toString();
    return list;
}

bool fail(QString *error, const char *message)
{
    *error = QString::fromLatin1(message);
    return false;
}

// What later checks need to know of a listed file. The platform stays a JSON value so that it can
// be compared directly with a dependency's, where a missing or non-string platform is never equal.
struct FileRecord {
    QString role;
    QJsonValue platform;
};

} // namespace

// Digests are compared as text, so the lower-case digits that toHex gives are part of the contract
// with the manifest and signature.json.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool checkPackageManifest(const QJsonObject &m, const std::shared_ptr<const PackageFiles> &filesIn, PackageInfo *out,
                          QString *error, const QString &hostPlatform)
{
    // A null map counts as a package without files. It cannot pass, because at least one file
    // record is required and each must find its file.
    static const PackageFiles noFiles;
    const PackageFiles &files = filesIn ? *filesIn : noFiles;
    if (!hasOnlyKnownKeys(m,
                          {"schema", "id", "name", "description", "version", "publisher", "urls", "host", "abi",
                           "requiredFeatures", "optionalFeatures", "capabilities", "targets", "panels", "services",
                           "settingsSchema", "files", "dependencies"},
                          {}))
        return fail(error, "Invalid package manifest identity/schema");
    const QString id = text(m, "id");
    const QString name = text(m, "name");
    // Sizes are counted in UTF-16 units, and a name of white space alone counts as empty.
    if (!isNumber(m.value(QLatin1String("schema")), 1) || !isValidPluginId(id) || !isValidVersion(text(m, "version"))
        || name.trimmed().isEmpty() || name.size() > 128 || text(m, "description").size() > 4096)
        return fail(error, "Invalid package manifest identity/schema");

    const QJsonObject publisher = object(m, "publisher");
    const QJsonObject urls = object(m, "urls");
    const QJsonObject host = object(m, "host");
    const QJsonObject abi = object(m, "abi");
    if (!hasOnlyKnownKeys(publisher, {"id", "name", "keyId"}, {}) || !isValidPluginId(text(publisher, "id"))
        || !isValidPluginId(text(publisher, "keyId")) || text(publisher, "name").isEmpty()
        || !hasOnlyKnownKeys(urls, {"home", "help", "support"}, {})
        || !hasOnlyKnownKeys(host, {"minimum", "maximumExclusive"}, {}) || !isValidVersion(text(host, "minimum"))
        || !isValidVersion(text(host, "maximumExclusive")) || !hasOnlyKnownKeys(abi, {"major", "minMinor"}, {})
        || !isNumber(abi.value(QLatin1String("major")), 1) || !isBoundedWholeNumber(abi.value(QLatin1String("minMinor")), 1)
        || !isBoundedWholeNumber(m.value(QLatin1String("settingsSchema")), 65535))
        return fail(error, "Invalid publisher/compatibility metadata");
    for (const char *key : {"home", "help", "support"}) {
        const QString url = text(urls, key);
        if (!url.startsWith(QLatin1String("https://")) || url.size() > 2048)
            return fail(error, "Package URL must be HTTPS");
    }
    const QString minimum = text(host, "minimum");
    const QString maximum = text(host, "maximumExclusive");
    const QString api = QString::fromLatin1(kHostApiVersion);
    // The range includes its minimum and excludes its maximum. With the API at 0.1.0, a range from
    // 0.1.0 to 0.2.0 holds it, while one from 0.0.1 to 0.1.0 ends just before it.
    if (!(compareVersions(minimum, maximum) < 0 && compareVersions(minimum, api) <= 0 && compareVersions(api, maximum) < 0))
        return fail(error, "Incompatible host version");

    const QJsonValue required = m.value(QLatin1String("requiredFeatures"));
    const QJsonValue optional = m.value(QLatin1String("optionalFeatures"));
    const QJsonValue capabilities = m.value(QLatin1String("capabilities"));
    const QJsonValue services = m.value(QLatin1String("services"));
    // Must come before the lists are turned into strings below, since that conversion does not
    // report an element of the wrong type.
    if (!isDistinctStringArray(required, 32, false) || !isDistinctStringArray(optional, 32, false)
        || !isDistinctStringArray(capabilities, 32, false) || !isDistinctStringArray(services, 32, true))
        return fail(error, "Invalid feature or capability list");
    const QStringList requiredWords = strings(required.toArray());
    for (const QString &word : requiredWords) {
        // No value means that the feature is unknown. A value of 0 is a known feature that needs
        // no capability.
        if (!featureCapability(word))
            return fail(error, "Unsupported required feature");
    }
    // An unknown optional feature is accepted; the one thing refused here is a word that is also
    // required.
    for (const QString &word : strings(optional.toArray())) {
        if (requiredWords.contains(word))
            return fail(error, "Feature listed twice");
    }
    // Collects the bits of the declared capabilities. The feature check below and the panel check
    // near the end both read it, so it has to be complete before them.
    quint64 mask = 0;
    for (const QString &word : strings(capabilities.toArray())) {
        const auto bit = capabilityBit(word);
        if (!bit)
            return fail(error, "Unsupported capability");
        mask |= *bit;
    }
    for (const QString &word : requiredWords) {
        // The dereference is valid because the first loop over these words has refused the unknown
        // ones.
        const quint64 needed = *featureCapability(word);
        if (needed && !(mask & needed))
            return fail(error, "Required feature lacks capability");
    }
    for (const QString &service : strings(services.toArray())) {
        // The dot belongs to the prefix: for the id "org.demo" a service "org.demo.scan" passes
        // and "org.demoscan" does not.
        if (!service.startsWith(id + QLatin1Char('.')))
            return fail(error, "Service namespace mismatch");
    }

    const QJsonArray targets = array(m, "targets");
    const QJsonArray fileRecords = array(m, "files");
    const QJsonArray dependencies = array(m, "dependencies");
    const QJsonArray panels = array(m, "panels");
    // The raw values are tested with isArray because array() turns a missing member into an empty
    // array, which the size limits for dependencies and panels would accept.
    if (!m.value(QLatin1String("targets")).isArray() || targets.size() < 1 || targets.size() > 3
        || !m.value(QLatin1String("files")).isArray() || fileRecords.size() < 1 || fileRecords.size() > 4096
        || !m.value(QLatin1String("dependencies")).isArray() || dependencies.size() > 128
        || !m.value(QLatin1String("panels")).isArray() || panels.size() > 32)
        return fail(error, "Invalid package inventories");

    static const QRegularExpression digestPattern(QStringLiteral("^[a-f0-9]{64}$"));
    static const QStringList roles{QStringLiteral("entry"), QStringLiteral("dependency"), QStringLiteral("asset"),
                                   QStringLiteral("license")};
    // Lower-case forms of the paths seen so far, so that two paths differing only in case are
    // refused. The inventory keeps the exact spelling, which is what targets and dependencies must
    // use.
    QSet<QString> folded;
    QMap<QString, FileRecord> inventory;
    qint64 total = 0;
    for (const QJsonValue &element : fileRecords) {
        const QJsonObject f = element.toObject();
        const QString path = text(f, "path");
        const QString role = text(f, "role");
        const QJsonValue platform = f.value(QLatin1String("platform"));
        const QString platformText = platform.toString();
        if (!hasOnlyKnownKeys(f, {"path", "bytes", "sha256", "role", "platform"}, {}) || !isSafeRelativePath(path)
            || folded.contains(path.toLower()) || !isBoundedWholeNumber(f.value(QLatin1String("bytes")), kMaxFileBytes)
            || !digestPattern.match(text(f, "sha256")).hasMatch() || !roles.contains(role)
            || !(platformText == QLatin1String("any") || kPlatforms.contains(platformText)) || !platform.isString())
            return fail(error, "Invalid file inventory");
        // The value is a whole number of at most 67108864, which a double holds exactly, so the
        // conversion loses nothing.
        const qint64 bytes = qint64(f.value(QLatin1String("bytes")).toDouble());
        total += bytes;
        // Four files of the largest size add up to exactly 268435456 and still pass. The test runs
        // after each addition, so the sum stays far from overflowing.
        if (total > kMaxTotalBytes)
            return fail(error, "Expanded package limit");
        folded.insert(path.toLower());
        inventory.insert(path, FileRecord{role, platform});
        const auto file = files.constFind(path);
        // The length is compared first, so a file of the wrong size is refused without being
        // hashed.
        if (file == files.cend() || file->size() != bytes || sha256Hex(*file) != text(f, "sha256"))
            return fail(error, "Package payload hash or length mismatch");
        if (role == QLatin1String("entry") || role == QLatin1String("dependency")) {
            const QString folder = QStringLiteral("payload/") + platformText + QLatin1Char('/');
            // A plug-in library must lie directly in its platform folder: the
            // installed runtime manifest names it beside itself.
            const bool direct = !path.mid(folder.size()).contains(QLatin1Char('/'));
            // As an entry, "payload/linux-x64/libdemo.so" passes and
            // "payload/linux-x64/sub/libdemo.so" does not; a dependency may lie in the subfolder.
            // A library must name a real platform, so "any" is refused even where the path would
            // fit it.
            if (platformText == QLatin1String("any") || !path.startsWith(folder)
                || (role == QLatin1String("entry") && !direct))
                return fail(error, "Executable payload outside target directory");
        } else {
            // Just asset and license are left of the four roles here. Neither is tied to a
            // platform, so both must say "any".
            const QString folder = role == QLatin1String("asset") ? QStringLiteral("assets/") : QStringLiteral("licenses/");
            if (!path.startsWith(folder) || platformText != QLatin1String("any"))
                return fail(error, "Invalid asset/license path");
        }
    }
    // Each record has found its file and no path is listed twice, so equal counts mean equal sets.
    // Three files against two records leave one that nobody declared.
    if (files.size() != inventory.size())
        return fail(error, "Unlisted package payload");

    QSet<QString> targetPlatforms;
    QSet<QString> entries;
    QString hostEntry;
    for (const QJsonValue &element : targets) {
        const QJsonObject t = element.toObject();
        const QString platform = text(t, "platform");
        const QString entry = text(t, "entry");
        const auto record = inventory.constFind(entry);
        // The record's platform must equal the target's, so a target cannot name a library listed
        // for another platform. A platform may have one target at most.
        if (!hasOnlyKnownKeys(t, {"platform", "entry"}, {}) || !kPlatforms.contains(platform)
            || !t.value(QLatin1String("platform")).isString() || targetPlatforms.contains(platform)
            || record == inventory.cend() || record->role != QLatin1String("entry")
            || record->platform != QJsonValue(platform)
            || !entry.endsWith(platform == QLatin1String("windows-x64") ? QLatin1String(".dll") : QLatin1String(".so")))
            return fail(error, "Invalid target entry");
        targetPlatforms.insert(platform);
        entries.insert(entry);
        if (platform == hostPlatform) {
            // The contents are examined for the host's library alone; those of other platforms are
            // held to their path, suffix and record.
            if (!libraryMatchesPlatform(files.value(entry), platform))
                return fail(error, "Plugin target architecture mismatch");
            hostEntry = entry;
            // Written before the remaining checks, so out->entry can be set although the function
            // returns false later.
            out->entry = entry;
        }
    }
    if (hostEntry.isEmpty())
        return fail(error, "Package has no native target for this host");

    QSet<QString> dependencyPaths;
    for (const QJsonValue &element : dependencies) {
        const QJsonObject d = element.toObject();
        const QString path = text(d, "path");
        const auto record = inventory.constFind(path);
        // A dependency must repeat the platform of its file record, and one library cannot be
        // declared twice.
        if (!hasOnlyKnownKeys(d, {"name", "version", "license", "path", "platform"}, {})
            || dependencyPaths.contains(path) || record == inventory.cend() || record->role != QLatin1String("dependency")
            || record->platform != d.value(QLatin1String("platform")) || text(d, "name").isEmpty()
            || text(d, "license").isEmpty())
            return fail(error, "Invalid dependency inventory");
        dependencyPaths.insert(path);
    }
    // The opposite direction of the two loops above: a library record that no target or dependency
    // names is refused. A linux-arm64 entry in a package without a linux-arm64 target fails here.
    // With one target per platform, this also leaves one entry library per platform at most.
    for (auto it = inventory.cbegin(); it != inventory.cend(); ++it) {
        if ((it->role == QLatin1String("entry") && !entries.contains(it.key()))
            || (it->role == QLatin1String("dependency") && !dependencyPaths.contains(it.key())))
            return fail(error, "Undeclared executable payload");
    }

    static const QStringList placements{QStringLiteral("workspace"), QStringLiteral("floating"), QStringLiteral("modal")};
    QSet<QString> panelIds;
    for (const QJsonValue &element : panels) {
        const QJsonObject p = element.toObject();
        const QString panelId = text(p, "id");
        const QJsonValue stateSchema = p.value(QLatin1String("stateSchema"));
        // Panels need the UI capability in the mask, whatever features are listed. The bounded
        // number check does not rule out 0, hence the separate test that leaves 1 to 65535 for
        // stateSchema. Panel ids lie under the plug-in's id, as service names do.
        if (!hasOnlyKnownKeys(p, {"id", "title", "placements", "multipleInstances", "projectRequired", "stateSchema"}, {})
            || !isValidPluginId(panelId) || !panelId.startsWith(id + QLatin1Char('.')) || panelIds.contains(panelId)
            || !(mask & VL_CAP_UI) || !isBoundedWholeNumber(stateSchema, 65535) || stateSchema.toDouble() <= 0
            || text(p, "title").isEmpty() || !p.value(QLatin1String("multipleInstances")).isBool()
            || !p.value(QLatin1String("projectRequired")).isBool()
            || !isDistinctStringArray(p.value(QLatin1String("placements")), 3, false))
            return fail(error, "Invalid panel declaration");
        for (const QString &placement : strings(array(p, "placements"))) {
            if (!placements.contains(placement))
                return fail(error, "Invalid panel placement");
        }
        panelIds.insert(panelId);
    }

    // The identity is copied once nothing can fail any more. The signature check reads publisher
    // and keyId from here to choose its key.
    out->id = id;
    out->version = text(m, "version");
    out->publisher = text(publisher, "id");
    out->keyId = text(publisher, "keyId");
    out->manifest = m;
    return true;
}

} // namespace vl::plugins
