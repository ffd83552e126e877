#pragma once

// Stand-in until the Discord presence is built: the surface the start-up and
// the views use. It never opens a socket and shows nothing.

#include <QByteArray>
#include <QObject>
#include <QString>

class DiscordPresence : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    DiscordPresence(const QString &, QObject *parent, const QString &) : QObject(parent) {}

    bool enabled() const { return false; }
    QString status() const { return QStringLiteral("Discord presence disabled"); }
    void setEnabled(bool) {}

public slots:
    void start() {}
    void update(const QString &, bool) {}
    void shutdown() {}
    void connectSocket() {}
    void sendPresence(bool) {}
    void writeFrame(quint32, const QByteArray &) {}
    void readFrames() {}

signals:
    void changed();
};
