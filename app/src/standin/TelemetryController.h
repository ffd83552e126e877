#pragma once

// Stand-in until usage telemetry is built: the surface the start-up and the
// views use. It records nothing, stores nothing and sends nothing.

#include <QObject>
#include <QString>
#include <QUrl>

class TelemetryController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString installationId READ installationId CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    TelemetryController(const QString &, QObject *parent, const QUrl &) : QObject(parent) {}

    QString installationId() const { return {}; }
    QString status() const { return QStringLiteral("Telemetry is not built."); }
    int pendingCount() const { return 0; }

public slots:
    void startSession() {}
    void endSession() {}
    void tickActivity() {}
    void setActive(bool) {}
    void recordFeature(const QString &) {}
    void recordEcu(const QString &, const QString &, const QString &) {}
    void flush() {}
    void queueSession() {}
    void sendNext() {}
    void save() {}

signals:
    void changed();
};
