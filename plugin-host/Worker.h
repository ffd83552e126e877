#pragma once

// The worker side of one plug-in: it loads the library after the host's
// welcome, calls its query and start callbacks, offers it the host interface
// and the services, carries host messages to the plug-in's callbacks and
// supervises time-outs with a 10 ms watchdog. Every failure after the
// connection goes through reportError: one "error" message, then exit code 1
// 20 ms later.
//
// Sending budget: the plug-in's own messages (logs, reads, UI calls) go only
// while fewer than 150 envelopes went out in the last second, so the worker
// never reaches the host's limit of 200; answers (results, pongs, read_acks)
// are never refused.
//
// Thread: the dispatcher thread (the one that built it) for everything but
// job functions.

#include "CustomWindow.h"
#include "Jobs.h"
#include "Outbox.h"
#include "ReadProxy.h"
#include "UiProxy.h"

#include "plugins/PluginManifest.h"

#include <velmora/plugin.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <thread>

class QLocalSocket;

namespace vl::plugins {

class Endpoint;

class Worker : public QObject, public Outbox
{
    Q_OBJECT

public:
    static constexpr int kOwnMessageBudget = 150;
    static constexpr int kLogsPerSecond = 100;

    // exit is called with the process's exit code; the caller ends its event
    // loop with it.
    Worker(const PluginManifest &manifest, Endpoint *endpoint, QLocalSocket *socket, quint64 jobSession,
           std::function<void(int)> exit);
    ~Worker() override;

    void handleMessage(const QString &type, const QJsonObject &body, quint32 request);
    void watchdog();
    void customWindowFrame();
    void resetLogCounter() { logCounter_ = 0; }
    bool isStarted() const { return started_; }

    void reportError(int code, const QString &text);

    // Outbox
    bool onDispatcherThread() const override;
    bool mayCallHost() override;
    bool send(const QString &type, const QJsonObject &body, quint32 request) override;
    void noteDiagnostic(int code, const QString &text) override;

    // Host interface entry points.
    vl_result log(int32_t level, const char *text, uint64_t length);
    vl_result getService(uint32_t id, uint32_t version, void *table, uint32_t tableSize, vl_diagnostic *diagnostic);
    vl_result limits(vl_limits *out);
    vl_result serviceInfo(const char *name, uint64_t nameLen, vl_service_info *out);

private:
    void loadPlugin();
    void beginStop();
    void finishStop();
    void handleEvent(const QJsonObject &body, quint32 request);

    PluginManifest manifest_;
    QPointer<Endpoint> endpoint_;
    QPointer<QLocalSocket> socket_;
    std::function<void(int)> exit_;
    const std::thread::id dispatcher_;
    const quint64 granted_;
    ReadProxy reads_;
    UiProxy ui_;
    Jobs jobs_;
    CustomWindow window_;
    vl_host_api host_{};
    vl_plugin_table table_{};
    void *instance_ = nullptr;
    bool welcomed_ = false;
    bool started_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    bool finishing_ = false;
    quint32 lastHostRequest_ = 0;
    quint32 logCounter_ = 0;
    QString lastDiagnostic_;
};

} // namespace vl::plugins
