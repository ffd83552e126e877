#pragma once

// The worker's read service: the C face of the plug-in read operations. A
// read is checked, sent as "read" and answered later through its completion;
// pushed "read_event"s reach the one listener. Five service tables share this
// proxy; each table's context limits the operations asked through it.
//
// Thread: the dispatcher thread only; slots refuse other threads.

#include "Outbox.h"

#include <velmora/plugin.h>

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>

namespace vl::plugins {

class ReadProxy
{
public:
    // One table's context: the proxy and the capabilities its ops may use.
    struct Context {
        ReadProxy *proxy;
        quint64 mask;
    };
    enum class Delivery { Delivered, Malformed, CallbackFailed };

    ReadProxy(Outbox &outbox, quint64 granted);

    Context *context(quint32 serviceId);
    static void fillTable(vl_read_service *table, Context *context);

    vl_result read(const Context &context, const vl_read_request *request, vl_read_fn complete, void *user,
                   uint64_t *requestOut);
    vl_result cancel(uint64_t request);
    vl_result listen(vl_read_fn listener, void *user);

    // A "read_result" under request r; Malformed also when nothing is pending.
    Delivery handleResult(quint32 request, const QJsonObject &body);
    // A "read_event"; the caller acknowledges when it was delivered.
    Delivery handleEvent(const QJsonObject &body);
    // Completes every pending read with VL_ERROR_CANCELLED; false when a
    // completion failed.
    bool stop();
    bool hasTimedOut() const;

    static Delivery decodeReadReply(const QJsonObject &body, quint32 request, vl_read_fn fn, void *user);
    static QJsonObject cancelledReadReply(quint32 code);

private:
    struct Pending {
        vl_read_fn complete;
        void *user;
        qint64 startedAt;
        bool cancelRequested;
    };

    Outbox &outbox_;
    const quint64 granted_;
    Context project_, channels_, datalog_, settings_, tune_;
    QHash<quint32, Pending> pending_;
    QElapsedTimer clock_;
    quint32 lastRequest_ = 0;
    int windowCount_ = 0;
    qint64 windowStart_ = 0;
    bool stopped_ = false;
    vl_read_fn listener_ = nullptr;
    void *listenerUser_ = nullptr;
};

// The capability an op needs (0 for ops that have none).
quint64 readOpCapability(quint32 op);

} // namespace vl::plugins
