/*
 * Keeps a plug-in registry as one JSON document on disk. A change loads the document, edits copies
 * of its nested arrays and objects, puts them back from the inside out and saves the whole.
 * Nothing of it is cached between calls, so a serving process sees what another run of the tool
 * has saved. A refused change throws before save() and leaves registry.json as it was. For
 * readers, signedCatalog() builds the published view of the document and has it signed, and
 * packageFile() returns the stored package bytes.
 */
#include "RegistryState.h"

#include "CatalogSigner.h"

#include "base/FileIo.h"
#include "plugins/IdentityRules.h"
#include "plugins/PackageArchive.h"
#include "plugins/PackageSignature.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

constexpr qint64 kMaxStateBytes = 4 * 1024 * 1024;
const QString kStateFile = QStringLiteral("registry.json");

[[noreturn]] void refuse(const QString &what)
{
    throw std::runtime_error(("registry: " + what).toStdString());
}

// The index of the member of array whose "id" is id; -1 when none.
qsizetype indexOf(const QJsonArray &array, const QString &id)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(QLatin1String("id")).toString() == id)
            return i;
    }
    return -1;
}

// Returns the average in tenths so that it stays an integer: 5, 4 and 4 stars give 13 * 10 / 3 =
// 43.3, stored as 43 for 4.3. Without ratings both members are 0, which also avoids a division by
// zero.
QJsonObject ratingSummary(const QJsonObject &ratings)
{
    qint64 total = 0;
    for (auto it = ratings.begin(); it != ratings.end(); ++it)
        total += it.value().toInteger();
    const qint64 count = ratings.size();
    const qint64 average10 = count == 0 ? 0 : qint64(std::lround(double(total) * 10.0 / double(count)));
    return {{QStringLiteral("average10"), average10}, {QStringLiteral("count"), count}};
}

} // namespace

RegistryState::RegistryState(const QString &root) : m_root(root)
{
    // An empty path is refused on its own because QDir would take it for the current folder.
    // mkpath() also succeeds when the folder is already there.
    if (root.isEmpty() || !QDir().mkpath(root))
        refuse(QStringLiteral("the root folder cannot be made"));
}

QJsonObject RegistryState::load() const
{
    const QString path = QDir(m_root).filePath(kStateFile);
    // A registry that was never saved reads as an empty one with sequence 0, so the first change
    // needs no separate setup.
    if (!QFileInfo::exists(path))
        return {{QStringLiteral("sequence"), 0}, {QStringLiteral("publishers"), QJsonArray()},
                {QStringLiteral("plugins"), QJsonArray()}};
    const vl::FileReadResult read = vl::readFileLimited(path, kMaxStateBytes);
    if (!read.ok)
        refuse(read.error);
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes);
    if (!document.isObject())
        refuse(QStringLiteral("registry.json is not a JSON object"));
    return document.object();
}

// Raises the sequence by one with each write, so a saved change gives the catalog a higher number:
// the first addPublisher() in an empty folder saves 1. The state comes by value, so the caller's
// copy keeps the old number, and saving that copy again would write the same number twice.
void RegistryState::save(QJsonObject state) const
{
    state.insert(QStringLiteral("sequence"), state.value(QLatin1String("sequence")).toInteger() + 1);
    QString error;
    if (!vl::writeFileAtomically(QDir(m_root).filePath(kStateFile), QJsonDocument(state).toJson(), &error))
        refuse(error);
}

void RegistryState::addPublisher(const QString &id, const QString &name)
{
    // Publisher ids follow the rule for plug-in ids. The name is trimmed just for the test of
    // emptiness and is stored as given.
    if (!vl::plugins::isValidPluginId(id) || name.trimmed().isEmpty())
        refuse(QStringLiteral("a publisher needs a valid id and a name"));
    QJsonObject state = load();
    QJsonArray publishers = state.value(QLatin1String("publishers")).toArray();
    if (indexOf(publishers, id) >= 0)
        refuse(QStringLiteral("publisher %1 already exists").arg(id));
    publishers.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name},
                                  {QStringLiteral("keys"), QJsonArray()}});
    state.insert(QStringLiteral("publishers"), publishers);
    save(state);
}

void RegistryState::addKey(const QString &publisher, const QString &keyId, const QString &publicKeyHex)
{
    // Decoding serves as the test of the key, but the hexadecimal text is what gets stored;
    // publish() decodes it again for its comparison.
    if (!vl::plugins::isValidPluginId(keyId) || vl::plugins::publicKeyFromHex(publicKeyHex).isEmpty())
        refuse(QStringLiteral("a key needs a valid key id and 64 lowercase hexadecimal digits"));
    QJsonObject state = load();
    QJsonArray publishers = state.value(QLatin1String("publishers")).toArray();
    const qsizetype at = indexOf(publishers, publisher);
    if (at < 0)
        refuse(QStringLiteral("no publisher %1").arg(publisher));
    QJsonObject entry = publishers.at(at).toObject();
    QJsonArray keys = entry.value(QLatin1String("keys")).toArray();
    // Key ids are unique within one publisher; the keys of other publishers are not compared.
    for (const QJsonValue &key : std::as_const(keys)) {
        if (key.toObject().value(QLatin1String("keyId")).toString() == keyId)
            refuse(QStringLiteral("key %1 already exists").arg(keyId));
    }
    keys.append(QJsonObject{{QStringLiteral("keyId"), keyId}, {QStringLiteral("publicKey"), publicKeyHex}});
    entry.insert(QStringLiteral("keys"), keys);
    // The arrays and objects taken from state are copies, so each level has to be put back into
    // its parent. Without this replace() the new key would be missing from what save() writes.
    publishers.replace(at, entry);
    state.insert(QStringLiteral("publishers"), publishers);
    save(state);
}

QString RegistryState::trustStorePath() const
{
    return QDir(m_root).filePath(QStringLiteral("trust.json"));
}

// Works in a fixed order: write the publisher's keys to trust.json, verify the package with that
// file, check who signed it, store its bytes, and record the version in registry.json last.
void RegistryState::publish(const QString &packagePath, const QString &publisher)
{
    QJsonObject state = load();
    const QJsonArray publishers = state.value(QLatin1String("publishers")).toArray();
    const qsizetype owner = indexOf(publishers, publisher);
    if (owner < 0)
        refuse(QStringLiteral("no publisher %1").arg(publisher));
    // The package is checked the way the program checks it, against the
    // keys registered here.
    QJsonArray trusted;
    // trust.json is rewritten for each call and lists the keys of this one publisher, so a key
    // registered for somebody else is not found in it.
    for (const QJsonValue &key : publishers.at(owner).toObject().value(QLatin1String("keys")).toArray()) {
        const QJsonObject entry = key.toObject();
        trusted.append(QJsonObject{{QStringLiteral("publisher"), publisher},
                                   {QStringLiteral("keyId"), entry.value(QLatin1String("keyId"))},
                                   {QStringLiteral("publicKey"), entry.value(QLatin1String("publicKey"))},
                                   {QStringLiteral("revoked"), false}});
    }
    QString error;
    if (!vl::writeFileAtomically(trustStorePath(),
                                 QJsonDocument(QJsonObject{{QStringLiteral("schema"), 1},
                                                           {QStringLiteral("keys"), trusted}})
                                     .toJson(),
                                 &error))
        refuse(error);
    QByteArray bytes;
    vl::plugins::PackageInfo info;
    // The package is read once, and the same bytes are verified, stored, measured and hashed. The
    // size and sha256 in the catalog therefore describe what was verified, even if the file at
    // packagePath changes meanwhile.
    if (!vl::plugins::readPackageBytes(packagePath, &bytes, &error)
        || !vl::plugins::readPackageData(bytes, trustStorePath(), vl::plugins::hostPlatform(), &info, &error))
        refuse(QStringLiteral("the package does not verify: ") + error);
    if (info.publisher != publisher)
        refuse(QStringLiteral("the package is signed for %1, not for %2").arg(info.publisher, publisher));
    // Verification alone does not show that the key came from trust.json: the tests expect the
    // bundled package to get past it while the publisher has no key at all. So the key is looked
    // up among the registered ones, by id and by decoded bytes, since an equal id could still name
    // a different key.
    const bool registered = std::any_of(trusted.cbegin(), trusted.cend(), [&](const QJsonValue &key) {
        const QJsonObject entry = key.toObject();
        return entry.value(QLatin1String("keyId")).toString() == info.keyId
               && vl::plugins::publicKeyFromHex(entry.value(QLatin1String("publicKey")).toString()) == info.publicKey;
    });
    if (!registered)
        refuse(QStringLiteral("key %1 of the package is not registered for %2").arg(info.keyId, publisher));

    // Gives names such as org.velmora.examples.background-1.0.0.vlplugin. The file is in place
    // before save() records it; the other way round, a failed write would leave the catalog naming
    // a file that is not there.
    const QString fileName = info.id + u'-' + info.version + QStringLiteral(".vlplugin");
    if (!QDir(m_root).mkpath(QStringLiteral("files"))
        || !vl::writeFileAtomically(QDir(m_root).filePath(QStringLiteral("files/") + fileName), bytes, &error))
        refuse(error);
    const QJsonObject version{
        {QStringLiteral("version"), info.version},
        {QStringLiteral("capabilities"), info.manifest.value(QLatin1String("capabilities")).toArray()},
        {QStringLiteral("file"), QStringLiteral("files/") + fileName},
        {QStringLiteral("bytes"), qint64(bytes.size())},
        {QStringLiteral("sha256"), vl::plugins::sha256Hex(bytes)}};
    QJsonArray plugins = state.value(QLatin1String("plugins")).toArray();
    const qsizetype at = indexOf(plugins, info.id);
    // An existing entry is extended, not rebuilt, so its ratings and featured flag outlive a new
    // version. Name and description come from the manifest published last.
    QJsonObject plugin = at >= 0 ? plugins.at(at).toObject() : QJsonObject{{QStringLiteral("id"), info.id}};
    if (at >= 0 && plugin.value(QLatin1String("publisher")).toString() != publisher)
        refuse(QStringLiteral("%1 belongs to another publisher").arg(info.id));
    plugin.insert(QStringLiteral("name"), info.manifest.value(QLatin1String("name")));
    plugin.insert(QStringLiteral("description"), info.manifest.value(QLatin1String("description")));
    plugin.insert(QStringLiteral("publisher"), publisher);
    QJsonArray versions = plugin.value(QLatin1String("versions")).toArray();
    // Publishing a version again replaces its entry. The loop runs backwards so that removeAt()
    // does not shift entries still to be visited. The new entry goes to the front, which orders
    // the list by time of publishing and not by number: 1.0 published again after 1.1 gives 1.0,
    // 1.1.
    for (qsizetype i = versions.size() - 1; i >= 0; --i) {
        if (versions.at(i).toObject().value(QLatin1String("version")).toString() == info.version)
            versions.removeAt(i);
    }
    versions.prepend(version);
    plugin.insert(QStringLiteral("versions"), versions);
    if (at >= 0)
        plugins.replace(at, plugin);
    else
        plugins.append(plugin);
    state.insert(QStringLiteral("plugins"), plugins);
    save(state);
}

// The flag belongs to the plug-in and not to one version. save() raises the sequence even when the
// flag already had this value.
void RegistryState::setFeatured(const QString &pluginId, bool featured)
{
    QJsonObject state = load();
    QJsonArray plugins = state.value(QLatin1String("plugins")).toArray();
    const qsizetype at = indexOf(plugins, pluginId);
    if (at < 0)
        refuse(QStringLiteral("no plug-in %1").arg(pluginId));
    QJsonObject plugin = plugins.at(at).toObject();
    plugin.insert(QStringLiteral("featured"), featured);
    plugins.replace(at, plugin);
    state.insert(QStringLiteral("plugins"), plugins);
    save(state);
}

QJsonObject RegistryState::rate(const QString &pluginId, const QString &installId, int stars)
{
    static const QRegularExpression installIdForm(QStringLiteral("^[0-9a-f]{32}$"));
    // Checked ahead of load(), so a malformed rating request is turned away without reading the
    // state file.
    if (stars < 1 || stars > 5 || !installIdForm.match(installId).hasMatch())
        refuse(QStringLiteral("a rating needs 1 to 5 stars and an installation id"));
    QJsonObject state = load();
    QJsonArray plugins = state.value(QLatin1String("plugins")).toArray();
    const qsizetype at = indexOf(plugins, pluginId);
    if (at < 0)
        refuse(QStringLiteral("no plug-in %1").arg(pluginId));
    QJsonObject plugin = plugins.at(at).toObject();
    QJsonObject ratings = plugin.value(QLatin1String("ratings")).toObject();
    // Keyed by installation id: 3 and later 5 stars from one installation count as a single rating
    // of 5.
    ratings.insert(installId, stars);
    plugin.insert(QStringLiteral("ratings"), ratings);
    plugins.replace(at, plugin);
    state.insert(QStringLiteral("plugins"), plugins);
    save(state);
    return ratingSummary(ratings);
}

// Builds the public view member by member instead of passing the stored objects on. That way the
// single ratings, which carry installation ids, stay out of the catalog and appear as a summary.
// State and signing key are read anew on each call, so a missing key shows up here and not when
// the server starts.
QJsonObject RegistryState::signedCatalog() const
{
    const QJsonObject state = load();
    QJsonArray publishers;
    for (const QJsonValue &value : state.value(QLatin1String("publishers")).toArray()) {
        const QJsonObject publisher = value.toObject();
        publishers.append(QJsonObject{{QStringLiteral("id"), publisher.value(QLatin1String("id"))},
                                      {QStringLiteral("name"), publisher.value(QLatin1String("name"))},
                                      {QStringLiteral("keys"), publisher.value(QLatin1String("keys"))}});
    }
    QJsonArray plugins;
    for (const QJsonValue &value : state.value(QLatin1String("plugins")).toArray()) {
        const QJsonObject plugin = value.toObject();
        QJsonArray versions;
        for (const QJsonValue &item : plugin.value(QLatin1String("versions")).toArray()) {
            const QJsonObject version = item.toObject();
            const QJsonObject file{{QStringLiteral("path"), version.value(QLatin1String("file"))},
                                   {QStringLiteral("bytes"), version.value(QLatin1String("bytes"))},
                                   {QStringLiteral("sha256"), version.value(QLatin1String("sha256"))}};
            // The stored entry has no platform, so each version is listed under the platform of
            // the machine that builds the catalog.
            versions.append(QJsonObject{{QStringLiteral("version"), version.value(QLatin1String("version"))},
                                        {QStringLiteral("capabilities"), version.value(QLatin1String("capabilities"))},
                                        {QStringLiteral("files"), QJsonObject{{vl::plugins::hostPlatform(), file}}}});
        }
        plugins.append(QJsonObject{
            {QStringLiteral("id"), plugin.value(QLatin1String("id"))},
            {QStringLiteral("name"), plugin.value(QLatin1String("name"))},
            {QStringLiteral("description"), plugin.value(QLatin1String("description"))},
            {QStringLiteral("publisher"), plugin.value(QLatin1String("publisher"))},
            {QStringLiteral("featured"), plugin.value(QLatin1String("featured")).toBool(false)},
            {QStringLiteral("downloads"), 0},
            {QStringLiteral("rating"), ratingSummary(plugin.value(QLatin1String("ratings")).toObject())},
            {QStringLiteral("versions"), versions}});
    }
    const QJsonObject catalog{{QStringLiteral("schema"), 1},
                              {QStringLiteral("sequence"), state.value(QLatin1String("sequence")).toInteger()},
                              {QStringLiteral("publishers"), publishers},
                              {QStringLiteral("plugins"), plugins}};
    // The signature covers the prefix line followed by the canonical form of the catalog, not the
    // text the server sends. A verifier has to rebuild exactly these bytes. The prefix ties the
    // signature to this use, so it does not fit other data signed with the same key.
    const QByteArray signature =
        signWithPemKey(QDir(m_root).filePath(QStringLiteral("keys/registry.pem")),
                       QByteArrayLiteral("VelmoraPluginCatalog/v1\n") + vl::plugins::canonicalJson(catalog));
    // Base64url without padding turns the 64 signature bytes into 86 characters.
    return {{QStringLiteral("catalog"), catalog},
            {QStringLiteral("signature"),
             QString::fromLatin1(signature.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}};
}

QByteArray RegistryState::packageFile(const QString &catalogPath) const
{
    static const QRegularExpression form(QStringLiteral("^files/[A-Za-z0-9][A-Za-z0-9._-]*\\.vlplugin$"));
    // The name must begin with a letter or digit and cannot contain a slash, so
    // "files/../registry.json" does not match. The second test also turns away
    // "files/a..b.vlplugin", which the pattern alone would accept.
    if (!form.match(catalogPath).hasMatch() || catalogPath.contains(QStringLiteral("..")))
        return {};
    const vl::FileReadResult read =
        vl::readFileLimited(QDir(m_root).filePath(catalogPath), vl::plugins::kMaxPackageBytes);
    // A failed read looks the same as a refused path, and the server answers both with 404.
    // registry.json is not consulted here.
    return read.ok ? read.bytes : QByteArray();
}
