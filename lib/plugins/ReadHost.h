#pragma once

// The program's server of the plug-in read operations: project context,
// live channels (reads, subscriptions, derived channels), datalogs and the
// tune through the adapters' handlers, and each plug-in's own settings. It
// checks every request against the session's granted capabilities itself,
// serves one queued read per event-loop turn, and every 20 ms pushes at most
// one "read_event" per session, waiting for the worker's "read_ack".
//
// Sessions are held by guarded pointer; a deleted session's read state goes
// with it.
//
// Thread: the GUI thread only.

#include "plugins/HostClock.h"
#include "plugins/PluginSession.h"

#include <velmora/plugin.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace vl::plugins {

class PluginManager;

enum class ReadOp : quint32 {
    ProjectContext = 1, ChannelList, ChannelRead, ChannelSubscribe, ChannelUnsubscribe, ChannelDefine,
    ChannelPublish, DatalogList, DatalogFields, DatalogRows, SettingGet, SettingPut, DatalogShow,
    TuneCatalog = 20, TuneRead, TunePropose, TuneCommit, TuneUndo, TuneRedo, TuneStatus, TuneBurn, TuneDiscard
};

// The capability bit an op needs; 0 for an op that does not exist.
quint64 readOpCapability(quint32 op);

// One live-data sample as the read adapter hands it over.
struct LiveSnapshot {
    quint64 sequence = 0;
    double timestamp = 0;
    QHash<QString, double> values; // shared, never changed after the push
    qint64 captureMs = 0;          // steady-clock milliseconds, 0 when unknown
};

struct ReadSubscription {
    vl_handle handle{};
    QStringList channels;
    quint64 lastSequence = 0;
    bool latestOnly = false;
    bool staleSent = false;
};

struct DerivedChannel {
    QStringList inputs;
    QString units;
    double value = 0;
    double timestamp = 0;
    quint64 sequence = 0;
    bool valid = false;
};

struct ReadSession {
    QHash<quint32, QJsonObject> pending;
    QMap<quint32, ReadSubscription> subscriptions;
    QHash<QString, DerivedChannel> derived;
    quint64 number = 0;
    quint32 slotCounter = 0;
    quint32 cursor = 0;
    quint32 eventCounter = 0;
    quint32 outstanding = 0;
    bool projectChanged = true;
};

// The JSON form of a handle.
QJsonObject handleObject(quint64 session, quint64 project, quint32 slot, quint32 generation, quint32 kind);

class ReadHost : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxPending = 32;
    static constexpr int kMaxSubscriptions = 64;
    static constexpr int kMaxDerived = 16;
    static constexpr int kMaxHistory = 128;
    static constexpr int kMaxSettingKeys = 64;
    static constexpr qint64 kPageBytes = 48000;
    static constexpr qint64 kStaleMs = 500;
    static constexpr int kPumpIntervalMs = 20;

    ReadHost(PluginManager *manager, const QString &settingsPath, QObject *parent = nullptr);
    ~ReadHost() override;

    // Installed by the read adapter and the tune adapter.
    std::function<QJsonArray()> datalogCatalog;
    std::function<QJsonObject(const QJsonObject &)> datalogHandler;
    std::function<QJsonObject(PluginSession *, const QJsonObject &)> tuneHandler;

    // Serves one request body and returns the reply body.
    QJsonObject dispatch(PluginSession *session, const QJsonObject &body);

    void setProject(const QString &key, const QString &text, const QJsonArray &catalog, const QString &signature);
    void setLive(bool on);
    void pushSnapshot(const LiveSnapshot &snapshot);
    // The adapter's names for the three calls above.
    void setContext(const QString &key, const QString &text, const QJsonArray &catalog, const QString &signature)
    {
        setProject(key, text, catalog, signature);
    }
    void setConnected(bool on) { setLive(on); }
    void pushSample(const LiveSnapshot &snapshot) { pushSnapshot(snapshot); }

    int subscriptionCount() const;
    qint64 lastChannelReadMs() const { return lastChannelReadMs_; }
    qint64 clockMs() const { return clock_.elapsed(); }
    quint64 generation() const { return generation_; }
    bool live() const { return live_; }
    // For the user, when the plug-in settings file did not read whole and
    // was kept aside (StateFile.h) at construction. Empty otherwise.
    const QString &settingsSetAside() const { return settingsSetAside_; }

    void attachSession(PluginSession *session);
    // Tests drive the host clock and the pump.
    void setClock(std::function<qint64()> source) { clock_.setSource(std::move(source)); }
    void pumpEvents();

signals:
    void delivered(const QString &plugin, const QJsonObject &event);

private:
    void onSessionState(PluginSession *session, PluginSession::State state);
    void onReadRequest(PluginSession *session, quint32 request, const QJsonObject &body);
    void onReadCancel(PluginSession *session, quint32 request);
    void onReadAck(PluginSession *session, quint32 sequence);
    void serveQueued(const QPointer<PluginSession> &session, quint32 request, quint64 number);
    void resetSession(ReadSession &state);

    QJsonObject projectReply() const;
    QJsonObject pageItems(const QJsonObject &base, const QJsonArray &list, quint32 offset, quint32 count) const;
    QJsonArray channelItems(const QStringList &names, const LiveSnapshot &snapshot) const;
    QJsonArray channelCatalog() const;
    const DerivedChannel *findDerived(const QString &id) const;
    bool isKnownChannel(const QString &name) const;
    bool derivedValid(const DerivedChannel &channel, const LiveSnapshot &snapshot, int depth) const;
    bool isStale() const;
    QJsonObject subscribe(ReadSession &state, const QJsonObject &body, QJsonObject reply);
    QJsonObject unsubscribe(ReadSession &state, const QJsonObject &body, QJsonObject reply);
    QJsonObject defineChannel(PluginSession *session, ReadSession &state, const QJsonObject &body,
                              QJsonObject reply);
    QJsonObject publishChannel(ReadSession &state, const QJsonObject &body, QJsonObject reply);
    QJsonObject settingGet(PluginSession *session, const QJsonObject &body, QJsonObject reply);
    QJsonObject settingPut(PluginSession *session, const QJsonObject &body, QJsonObject reply);
    QString settingsGroup(PluginSession *session, quint32 flags) const;
    bool pumpSession(PluginSession *session, ReadSession &state);

    QHash<PluginSession *, ReadSession> sessions_;
    QHash<PluginSession *, QPointer<PluginSession>> guards_;
    QString settingsPath_;
    QString settingsSetAside_;
    QString projectKey_;
    QString projectText_;
    QString signature_;
    QPointer<PluginManager> manager_;
    QJsonArray catalog_;
    QHash<QString, QString> catalogUnits_;
    std::deque<LiveSnapshot> history_;
    quint64 generation_ = 1;
    quint64 sessionCounter_ = 0;
    bool live_ = false;
    HostClock clock_;
    qint64 lastSnapshotMs_ = 0;
    qint64 lastChannelReadMs_ = -1;
    QTimer timer_;
};

} // namespace vl::plugins
