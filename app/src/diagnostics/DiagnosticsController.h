#pragma once

// The GUI side of the ECU text console and of the TCP packet proxy: the
// console transcript and command history, the proxy's state as last
// reported and the packet list. It does no ECU I/O: the requests go to the
// ECU session through signals and its answers come back to the slots.

#include "diagnostics/PacketLogModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class DiagnosticsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString consoleText READ consoleText NOTIFY consoleChanged)
    Q_PROPERTY(QStringList commandHistory READ commandHistory NOTIFY historyChanged)
    Q_PROPERTY(PacketLogModel *packetModel READ packetModel CONSTANT)
    Q_PROPERTY(bool proxyRunning READ proxyRunning NOTIFY proxyChanged)
    Q_PROPERTY(bool proxyClient READ proxyClient NOTIFY proxyChanged)
    Q_PROPERTY(bool proxyPending READ proxyPending NOTIFY proxyChanged)
    Q_PROPERTY(int proxyPort READ proxyPort NOTIFY proxyChanged)
    Q_PROPERTY(QString proxyStatus READ proxyStatus NOTIFY proxyChanged)
    Q_PROPERTY(QString packetStats READ packetStats NOTIFY packetStatsChanged)
    Q_PROPERTY(QString refusedPeer READ refusedPeer NOTIFY proxyChanged)

public:
    static constexpr int kTranscriptLimit = 100000;
    static constexpr int kTranscriptKept = 80000;
    static constexpr int kHistoryLimit = 100;
    static constexpr int kCommandLimit = 4096;

    explicit DiagnosticsController(QObject *parent = nullptr);

    QString consoleText() const { return m_consoleText; }
    QStringList commandHistory() const { return m_commandHistory; }
    PacketLogModel *packetModel() const { return m_packets; }
    bool proxyRunning() const { return m_proxyRunning; }
    bool proxyClient() const { return m_proxyClient; }
    bool proxyPending() const { return m_proxyPending; }
    int proxyPort() const { return m_proxyPort; }
    QString proxyStatus() const { return m_proxyStatus; }
    QString packetStats() const;
    // The last peer from another host the proxy turned away; empty once
    // allowed or when the proxy stops.
    QString refusedPeer() const { return m_refusedPeer; }
    // The ECU counts as reserved by the proxy while this holds.
    bool proxyReserved() const { return m_proxyRunning || m_proxyPending; }

    Q_INVOKABLE void setConsoleOpen(bool open) { emit consoleOpenRequested(open); }
    Q_INVOKABLE void sendCommand(const QString &command);
    Q_INVOKABLE void clearConsole();
    Q_INVOKABLE void startProxy(int port, bool allowLan);
    Q_INVOKABLE void stopProxy();
    Q_INVOKABLE void clearPackets();
    Q_INVOKABLE bool saveConsole(const QString &url);
    Q_INVOKABLE bool savePackets(const QString &url);
    // Lets a refused peer from another host connect until the proxy stops;
    // it may read only, or with allowChanges also write, burn and use the
    // console.
    Q_INVOKABLE void allowProxyPeer(const QString &address, bool allowChanges);

public slots:
    void consoleReceived(const QString &text);
    void commandResult(const QString &command, bool ok, const QString &error);
    void proxyState(bool running, bool client, int port, const QString &message);
    void appendPackets(const QVariantList &packets, qlonglong tx, qlonglong rx, int discarded);
    void peerRefused(const QString &address);

signals:
    void consoleChanged();
    void historyChanged();
    void proxyChanged();
    void packetStatsChanged();
    void consoleOpenRequested(bool open);
    void commandRequested(const QString &command);
    void proxyStartRequested(int port, bool allowLan);
    void proxyStopRequested();
    void proxyPeerAllowed(const QString &address, bool allowChanges);

private:
    // Lets other features' tests hold the proxy's port without a listener.
    friend struct DiagnosticsTestHook;

    bool saveBytes(const QString &url, const QByteArray &bytes);

    QString m_consoleText;
    QString m_proxyStatus = QStringLiteral("Stopped");
    QString m_refusedPeer;
    QStringList m_commandHistory;
    PacketLogModel *m_packets;
    bool m_proxyRunning = false;
    bool m_proxyClient = false;
    bool m_proxyPending = false;
    int m_proxyPort = 29001;
    int m_proxyDiscarded = 0;
    qint64 m_txBytes = 0;
    qint64 m_rxBytes = 0;
};
