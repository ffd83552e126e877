/*
 * Stores a trimmed ECU signature and announces each set or reset through the one signal that both
 * properties share. The folders and the connection factory are kept from construction, but no
 * method here reads them, so no connection is opened.
 */
#pragma once

// Stand-in until project setup and ECU identification are built: the
// surface the start-up and the application controller use. It identifies
// nothing and caches no definitions.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace vl::comms {
class EcuConnection;
}

class ProjectSetupController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString signature READ signature NOTIFY changed)

public:
    using ConnectionFactory = std::function<std::unique_ptr<vl::comms::EcuConnection>(const QVariantMap &)>;

    ProjectSetupController(const QString &cacheFolder, QObject *parent, ConnectionFactory factory,
                           const QString &externalFolder)
        : QObject(parent), m_cacheFolder(cacheFolder), m_factory(std::move(factory)), m_external(externalFolder)
    {
    }

    bool busy() const { return false; }
    QString signature() const { return m_signature; }

    // Surrounding whitespace is dropped, so "  abc " is stored as "abc" and a blank text leaves
    // the same empty signature as reset(). The signal is emitted even for an unchanged value.
    void setSignature(const QString &signature)
    {
        m_signature = signature.trimmed();
        emit changed();
    }
    Q_INVOKABLE void reset()
    {
        m_signature.clear();
        emit changed();
    }
    // The returned text is a failure message whatever the argument; nothing is written.
    Q_INVOKABLE QString cacheDefinition(const QString &) const
    {
        return QStringLiteral("Could not save the selected INI to Velmora's definition cache.");
    }

signals:
    void changed();

private:
    QString m_cacheFolder;
    ConnectionFactory m_factory;
    QString m_external;
    QString m_signature;
};
