#pragma once

// The worker's UI service: panel definitions, opens, patches and actions of
// the plug-in become "ui" requests; "ui_result"s reach the call's completion
// and "ui_event"s the one listener. Patches a listener issues against the
// event's panel and revision form a chain: only the first is sent at once,
// each later one when its predecessor succeeded (with the revision the host
// reported), and all later ones are cancelled when one fails.
//
// Request numbers: a call gets its number when it is accepted, and its
// completion and the chain texts use that number. On the wire every "ui"
// carries the next number of a separate counter taken when it is sent, so the
// host always sees increasing numbers even when a queued patch goes out
// after later calls.
//
// Thread: the dispatcher thread only.

#include "Outbox.h"

#include <velmora/plugin.h>

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace vl::plugins {

class UiProxy
{
public:
    static constexpr int kMaxPending = 32;
    static constexpr quint32 kMaxCallsPerWindow = 30;
    static constexpr qsizetype kRequestBudget = 65024;

    struct PatchChain {
        QJsonObject handle;
        quint32 revision = 0;
        quint32 origin = 0;
        QList<quint32> queue; // accepted numbers, front in flight
    };
    struct PendingCall {
        quint32 timeoutMs = 3000;
        void *user = nullptr;
        vl_async_fn complete = nullptr;
        qint64 acceptedAt = 0;
        bool isPatch = false;
        QJsonObject request;
        std::shared_ptr<PatchChain> chain;
    };
    enum class EventResult { Accepted, Refused, CallbackFailed };

    explicit UiProxy(Outbox &outbox);

    static void fillTable(vl_ui_service *table, UiProxy *proxy);

    vl_result listen(vl_ui_event_fn listener, void *user);
    vl_result define(const vl_ui_panel *panel, const vl_async_options *options);
    vl_result open(const char *definition, uint64_t definitionLen, const char *instance, uint64_t instanceLen,
                   uint32_t placement, const vl_async_options *options);
    vl_result patch(const vl_handle &panel, const vl_ui_patch *patches, uint32_t count, uint32_t revision,
                    uint32_t origin, const vl_async_options *options);
    vl_result action(const vl_handle &panel, uint32_t action, uint32_t origin, const vl_async_options *options);

    // A "ui_result" under its wire number; false refuses it. A completion that
    // throws sets completionThrew.
    bool handleResult(quint32 wireRequest, const QJsonObject &body, bool *completionThrew);
    EventResult handleEvent(const QJsonObject &body);
    // Completes every pending call with VL_ERROR_CANCELLED; false when a
    // completion threw.
    bool stop();

    // The first pending call past its time-out: its accepted number, op and
    // time-out; false when none.
    bool findTimedOut(quint32 *request, QString *op, quint32 *timeoutMs) const;
    int pendingCount() const { return int(pending_.size()); }

private:
    vl_result refuse(int code, const QString &text);
    vl_result checkCall(const QJsonObject &request, const vl_async_options *options);
    bool sendNow(quint32 accepted, const QJsonObject &request);
    bool complete(quint32 accepted, const QJsonObject &body);

    Outbox &outbox_;
    QHash<quint32, PendingCall> pending_;      // by accepted number
    QHash<quint32, quint32> wireToAccepted_;   // calls in flight
    std::shared_ptr<PatchChain> currentChain_;
    QElapsedTimer clock_;
    quint32 requestCounter_ = 0;
    quint32 wireCounter_ = 0;
    quint32 callsInWindow_ = 0;
    qint64 windowStart_ = 0;
    bool stopped_ = false;
    vl_ui_event_fn listener_ = nullptr;
    void *listenerUser_ = nullptr;
    bool completionThrew_ = false;
};

// The name of UI property 1..34; empty for any other number.
QString uiPropertyName(quint32 id);

} // namespace vl::plugins
