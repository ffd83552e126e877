/*
 * Holds the proxy's running and pending flags and a packet model, and answers the remaining
 * getters with constants. The slots accept what is delivered to them and discard it, so the flags
 * change only through setProxyState().
 */
#pragma once

// Stand-in until the diagnostics views are built: the initial state and the
// signals and slots the comms wiring connects. It shows nothing.

#include "standin/PacketLogModel.h"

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
    Q_PROPERTY(int proxyPort READ proxyPort NOTIFY proxyChanged)
    Q_PROPERTY(QString proxyStatus READ proxyStatus NOTIFY proxyChanged)

public:
    // The model is created as a QObject child, so it is deleted together with the controller.
    explicit DiagnosticsController(QObject *parent) : QObject(parent), m_packets(new PacketLogModel(this)) {}

    QString consoleText() const { return {}; }
    QStringList commandHistory() const { return {}; }
    PacketLogModel *packetModel() const { return m_packets; }
    bool proxyRunning() const { return m_proxyRunning; }
    // Has no property of its own, so QML bindings cannot read it; C++ callers can.
    bool proxyPending() const { return m_proxyPending; }
    // Stores both flags before the one signal, so a handler reading either of them sees the new
    // pair. The signal goes out even when neither flag changed.
    void setProxyState(bool running, bool pending)
    {
        m_proxyRunning = running;
        m_proxyPending = pending;
        emit proxyChanged();
    }
    bool proxyClient() const { return false; }
    int proxyPort() const { return 29001; }
    QString proxyStatus() const { return QStringLiteral("Stopped"); }

public slots:
    void consoleReceived(const QString &) {}
    void commandResult(const QString &, bool, const QString &) {}
    // Leaves the stored flags alone despite the similar name; setProxyState() is the setter.
    void proxyState(bool, bool, int, const QString &) {}
    void appendPackets(const QVariantList &, qlonglong, qlonglong, int) {}

signals:
    void consoleChanged();
    void historyChanged();
    void proxyChanged();
    void packetStatsChanged();
    void consoleOpenRequested(bool open);
    void commandRequested(const QString &command);
    void proxyStartRequested(int port, bool allowLan);
    void proxyStopRequested();

private:
    // Never reassigned after construction, which the CONSTANT property relies on.
    PacketLogModel *m_packets;
    bool m_proxyRunning = false;
    bool m_proxyPending = false;
};
