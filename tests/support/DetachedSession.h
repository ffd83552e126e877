#pragma once

// A plug-in session in Ready without a worker, for host tests: it records
// what it sends, can refuse sends (a spent send budget), and receives
// messages as if its worker had sent them.

#include "plugins/PluginSession.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct SentEnvelope {
    QString type;
    QJsonObject body;
    quint32 request = 0;
};

class DetachedSession
{
public:
    DetachedSession(const QString &id, quint64 capabilities, const QString &entryDir = QString())
    {
        vl::plugins::PluginManifest manifest;
        manifest.id = id;
        manifest.capabilities = capabilities;
        manifest.entryPath = (entryDir.isEmpty() ? QStringLiteral("/nonexistent") : entryDir) + QStringLiteral("/lib.so");
        session.startDetached(manifest, [this](const QString &type, const QJsonObject &body, quint32 request) {
            if (!accept)
                return false;
            sent.append({type, body, request});
            return true;
        });
    }

    // The sent envelopes of one type, and forgets all sent ones.
    QList<SentEnvelope> take(const QString &type)
    {
        QList<SentEnvelope> matching;
        for (const SentEnvelope &envelope : std::as_const(sent)) {
            if (envelope.type == type)
                matching.append(envelope);
        }
        sent.clear();
        return matching;
    }

    vl::plugins::PluginSession session;
    QList<SentEnvelope> sent;
    bool accept = true;
};
