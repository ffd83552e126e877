#include "startup/ViewNetworkAccess.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace {

// The addresses a view may load: none of them reaches another machine.
bool isLocalAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

// A reply that is over before it starts: access denied, no data.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        // Opening clears the error text: open first.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(ContentAccessDenied, QStringLiteral("The views load nothing from the network: %1")
                                          .arg(request.url().toDisplayString(QUrl::RemoveUserInfo)));
        setFinished(true);
        // The caller connects to the reply after it is handed back.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(error());
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class LocalOnlyNetworkAccess : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override
    {
        if (isLocalAddress(request.url()))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        return new RefusedReply(operation, request, this);
    }
};

// Called by the engine from any of its threads; keeps no state.
class LocalOnlyFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override { return makeViewNetworkAccess(parent); }
};

} // namespace

QNetworkAccessManager *makeViewNetworkAccess(QObject *parent)
{
    return new LocalOnlyNetworkAccess(parent);
}

void refuseViewNetworkRequests(QQmlEngine &engine)
{
    // One factory for every engine of the process; the engine does not own it.
    static LocalOnlyFactory factory;
    if (engine.networkAccessManagerFactory() != &factory)
        engine.setNetworkAccessManagerFactory(&factory);
}
