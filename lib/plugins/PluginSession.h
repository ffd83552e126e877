#pragma once

// One native plug-in running in one velmora-plugin-host worker process: the
// program's end of the plug-in protocol. The session starts the worker with
// a fresh session id and token, accepts exactly one connection from exactly
// that process, authenticates its "hello", and turns the worker's messages
// into signals for the manager, the UI host and the read host; their answers
// go back through the send operations. A 100 ms tick enforces the start,
// stop, heartbeat and event time-outs. Any breach ends the run in Failed with
// one error text; the session never retries. The worker runs at a lower
// scheduling priority than the program, so that a busy plug-in yields the
// processor to the program's own threads.
//
// Thread: the GUI thread only.

#include "plugins/PluginManifest.h"

#include <velmora/plugin.h>

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <functional>

class QLocalSocket;

namespace vl::plugins {

class Endpoint;

class PluginSession : public QObject
{
    Q_OBJECT

public:
    enum State { Stopped = 0, Starting = 1, Ready = 2, Stopping = 3, Failed = 4 };
    Q_ENUM(State)

    // Time-outs of the supervision tick, in milliseconds. The stop wait is
    // longer than the worker's own 1000 ms job drain, so a worker that drains
    // its jobs still reaches "stopped" in time.
    static constexpr qint64 kStartTimeoutMs = 3000;
    static constexpr qint64 kStopTimeoutMs = 2000;
    // How long a start waits for a failed worker, already killed, to end.
    static constexpr int kReapTimeoutMs = 2000;
    static constexpr qint64 kHeartbeatTimeoutMs = 3000;
    static constexpr qint64 kPingIntervalMs = 500;
    static constexpr qint64 kEventTimeoutMs = 3000;
    static constexpr int kMaxPendingEvents = 32;
    // Unsolicited envelopes (events pushed to the plug-in) go only while the
    // session sent fewer than this many envelopes in the last second: with
    // the worker's own budget of 150 requests (each answered once) and a few
    // pings, the worker never receives 200 envelopes within one second.
    static constexpr int kUnsolicitedBudget = 46;
    // How many nice levels below the program the worker process runs.
    static constexpr int kWorkerNiceIncrement = 10;

    explicit PluginSession(QObject *parent = nullptr);
    ~PluginSession() override;

    bool start(const QString &workerPath, const QString &manifestPath, bool developmentMode, bool safeMode);
    void stop();

    quint32 sendEvent(const QString &text);
    void sendUiResult(quint32 request, const QJsonObject &body);
    bool sendUiEvent(const QJsonObject &body);
    void sendReadResult(quint32 request, const QJsonObject &body);
    bool sendReadEvent(quint32 request, const QJsonObject &body);

    QString pluginRoot() const;

    State state() const { return state_; }
    QString error() const { return error_; }
    const PluginManifest &manifest() const { return manifest_; }
    qint64 processId() const;
    // True once the stored token was wiped after authentication (tests).
    bool tokenCleared() const { return token_.isEmpty(); }
    // The id of the current run, new at every start.
    QString sessionId() const { return sessionId_; }

    // Test seam: a session without a worker. startDetached puts it into
    // Ready with the given manifest; what it sends goes to the sink, which
    // answers whether it took the envelope (false stands for a spent send
    // budget); receive hands it a message as if an authenticated worker had
    // sent it.
    using Sink = std::function<bool(const QString &type, const QJsonObject &body, quint32 request)>;
    void startDetached(const PluginManifest &manifest, Sink sink);
    void setDetachedState(State state);
    void receive(const QString &type, const QJsonObject &body, quint32 request);

signals:
    void stateChanged(vl::plugins::PluginSession::State state);
    void logMessage(quint32 level, const QString &message);
    void operationFinished(quint32 request, vl_result result);
    void workerExited();
    void uiRequest(quint32 request, const QJsonObject &body);
    void readRequest(quint32 request, const QJsonObject &body);
    void readCancel(quint32 request);
    void readAck(quint32 sequence);

private:
    void setState(State state);
    void fail(const QString &message);
    void cancelPending();
    void finishStopped();
    void acceptWorker();
    void handleMessage(const QString &type, const QJsonObject &body, quint32 request);
    void handleAuthenticated(const QString &type, const QJsonObject &body, quint32 request);
    void supervise();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void discardConnection();
    bool sendUnsolicited(const QString &type, const QJsonObject &body, quint32 request);
    bool post(const QString &type, const QJsonObject &body, quint32 request);

    QProcess process_;
    QLocalServer server_;
    QPointer<QLocalSocket> socket_;
    QPointer<Endpoint> endpoint_;
    Sink sink_;
    QTimer tick_;
    QElapsedTimer phase_;
    QElapsedTimer heartbeat_;
    // Since the outstanding ping went out.
    QElapsedTimer pingSent_;
    QElapsedTimer clock_;
    QHash<quint32, qint64> pendingEvents_;
    PluginManifest manifest_;
    State state_ = Stopped;
    QString error_;
    QString sessionId_;
    QString token_;
    quint32 requestCounter_ = 0;
    quint32 highestUi_ = 0;
    quint32 highestRead_ = 0;
    quint32 outstandingPing_ = 0;
    bool authenticated_ = false;
    bool stoppedReceived_ = false;
    bool workerExited_ = false;
    bool cleanExit_ = false;
};

} // namespace vl::plugins
