#pragma once

// The whole state of a local plug-in registry under its root folder:
// registry.json (publishers with their keys, published plug-ins with their
// package files, feature flags and ratings), the packages under files/ and
// the catalog signing key keys/registry.pem. Every change is written through
// a save-file, so a stopped tool never leaves half a state behind. Errors
// are thrown as std::runtime_error whose text begins with "registry: ".

#include <QJsonObject>
#include <QString>

class RegistryState
{
public:
    explicit RegistryState(const QString &root);

    void addPublisher(const QString &id, const QString &name);
    void addKey(const QString &publisher, const QString &keyId, const QString &publicKeyHex);
    // Verifies the package against the publisher's registered keys, checks
    // that it names that publisher and stores a copy under files/.
    void publish(const QString &packagePath, const QString &publisher);
    void setFeatured(const QString &pluginId, bool featured);
    // One rating per installation; a second one replaces the first. The
    // plug-in's rating summary ({"average10", "count"}) comes back.
    QJsonObject rate(const QString &pluginId, const QString &installId, int stars);

    // The signed catalog document {"catalog", "signature"}.
    QJsonObject signedCatalog() const;
    // The bytes of a published package file named in the catalog
    // ("files/<name>"); empty when there is none.
    QByteArray packageFile(const QString &catalogPath) const;

private:
    QJsonObject load() const;
    void save(QJsonObject state) const;
    QString trustStorePath() const;

    QString m_root;
};
