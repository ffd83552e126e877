#pragma once

// What the worker's services need of the worker: the dispatcher-thread test,
// sending to the host and noting a diagnostic. The worker implements it; unit
// tests give the services a recording fake.

#include <QJsonObject>
#include <QString>

namespace vl::plugins {

class Outbox
{
public:
    virtual ~Outbox() = default;
    virtual bool onDispatcherThread() const = 0;
    // Whether the plug-in's own messages may go now (the send budget); replies
    // never ask.
    virtual bool mayCallHost() = 0;
    // False when no connection exists or the endpoint refused.
    virtual bool send(const QString &type, const QJsonObject &body, quint32 request) = 0;
    virtual void noteDiagnostic(int code, const QString &text) = 0;
};

// Strict UTF-8 without zero bytes, at most 4096 bytes; a null pointer only
// with length 0.
bool isCleanText(const char *text, quint64 length);

// The UTF-8 range as text (empty for a null pointer).
QString textOf(const char *text, quint64 length);

} // namespace vl::plugins
