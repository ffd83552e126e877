#pragma once

// Desktop presence: the open project's name and whether the program talks
// to an ECU, shown as the user's rich presence through the desktop chat
// client's local IPC socket. A handshake names the application; then one
// SET_ACTIVITY command after the handshake and after each change of the
// shown state (at least 15 s apart), and a clearing command on quit or when
// switched off. The switch is stored in discord.json in the data directory.
//
// The socket lives in a folder other users may share (/tmp is the last
// fallback): a socket whose peer runs as another user gets no byte and
// counts as a socket error.
//
// One thread, the GUI thread: the socket, the timers and the callers all
// run on its event loop.

#include "base/SettingsFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DiscordPresence : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    DiscordPresence(const QString &dataDir, QObject *parent, const QString &socketPathOverride);
    ~DiscordPresence() override;

    bool enabled() const { return m_enabled; }
    QString status() const { return m_status; }
    void setEnabled(bool value);

    // The project name as it is shown (cut to 100 bytes of UTF-8) and the
    // start time of the shown activity, in seconds since the epoch.
    QString projectName() const { return m_projectName; }
    qint64 startTime() const { return m_startTime; }
    // The socket path the next attempt uses.
    QString socketPath() const;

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
    void start();
    void update(const QString &projectName, bool online);
    void shutdown();
    void connectSocket();
    void sendPresence(bool clear);
    void writeFrame(quint32 opcode, const QByteArray &payload);
    void readFrames();

signals:
    void changed();

private:
    void onConnected();
    void onSocketError();
    void onDisconnected();
    void onResponseTimeout();
    bool peerIsThisUser() const;
    void handleCommand(const QByteArray &payload);
    void setStatus(const QString &status);

    vl::SettingsFile m_file; // discord.json in the data folder
    QString m_setAsideNote;
    QString m_socketOverride;
    QString m_projectName;
    QString m_status;
    QLocalSocket *m_socket;
    QTimer *m_reconnectTimer;
    QTimer *m_sendTimer;
    QTimer *m_responseTimer;
    QElapsedTimer m_lastSend;
    QByteArray m_buffer;
    bool m_enabled = true;
    bool m_started = false;
    bool m_ready = false;
    bool m_online = false;
    qint32 m_attempt = 0;
    qint64 m_startTime = 0;
};
