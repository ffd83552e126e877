#pragma once

// Usage telemetry: one session event per run of the program, kept in a
// persistent queue (telemetry.json in the data directory) until the service
// acknowledges it, and posted one event at a time with exponential back-off
// after a failed delivery. No project names, paths, tune values or logs
// enter an event.
//
// Everything runs on the GUI thread's event loop; at most one POST is in
// flight. Events are posted only to an https endpoint, or to plain http on
// exactly 127.0.0.1; an endpoint whose host lies under ".invalid" (the
// built-in default until a build names the service) is never looked up:
// events stay queued and the status says so.

#include "base/SettingsFile.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;

class TelemetryController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString installationId READ installationId CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    TelemetryController(const QString &dataDir, QObject *parent, const QUrl &endpoint);
    ~TelemetryController() override;

    QString installationId() const { return m_installationId; }
    QString status() const { return m_status; }
    int pendingCount() const { return int(m_pending.size()); }

    // The open (or last) session event and the queue, as they would be sent.
    QJsonObject session() const { return m_session; }
    QJsonArray pending() const { return m_pending; }

    // For the user, when the settings file did not read and was kept aside
    // at construction: which file, why and where. Empty otherwise.
    const QString &setAsideNote() const { return m_setAsideNote; }
    // Who tells the user when the settings file could not be saved, and
    // who when it was saved without keeping all it carried (SettingsFile.h).
    void setSaveTeller(std::function<void(const QString &)> tell, std::function<void(const QString &)> tellNotKept = {})
    {
        m_file.setTeller(std::move(tell), std::move(tellNotKept));
    }

public slots:
    void startSession();
    void endSession();
    void tickActivity();
    void setActive(bool active);
    void recordFeature(const QString &feature);
    void recordEcu(const QString &brand, const QString &serial, const QString &firmware);
    void flush();
    void queueSession();
    void sendNext();
    void save();

signals:
    void changed();

private:
    void load();
    bool endpointAllowed() const;
    void finishDelivery(QNetworkReply *reply, const QJsonObject &sent);
    void setStatus(const QString &status);

    vl::SettingsFile m_file; // telemetry.json in the data folder
    QString m_setAsideNote;
    QString m_installationId;
    QString m_status;
    QUrl m_endpoint;
    QJsonObject m_session;
    QJsonArray m_pending;
    QNetworkAccessManager m_network;
    QTimer *m_activityTimer;
    QTimer *m_flushTimer;
    QTimer *m_retryTimer; // named "retryTimer": its interval is the back-off
    QElapsedTimer m_tickClock;
    bool m_sessionOpen = false;
    bool m_active = false;
    bool m_sending = false;
    qint32 m_retryCount = 0;
};
