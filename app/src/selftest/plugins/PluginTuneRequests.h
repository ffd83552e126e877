#pragma once

// The tune requests with which the plug-in tune self-test speaks for a
// plug-in's session: a request of the tune service built at the read host's
// current generation and the tune adapter's schema and definition identity,
// sent straight to the read host's dispatch (never over a worker's wire), and
// the staged proposal texts. GUI thread only.

#include <QJsonObject>
#include <QString>

#include <functional>

class PluginTuneAdapter;
namespace vl::plugins {
class PluginSession;
class ReadHost;
}

// The request of an operation: the 12 members "op", "generation", "handle"
// ({}), "offset" (0), "count" (32), "flags" (0), "schema", "id", "text"
// (""), "channels" ([]), "value" (0) and "timestamp" (0).
QJsonObject tuneRequest(const vl::plugins::ReadHost &host, const PluginTuneAdapter &adapter, int op);

// "staged", then one line "fuel\t<i>\t<current>\t<value>" per index from
// first to end - 1; the current value printed with 17 significant digits so
// that it reads back exactly, the new one with 6.
QString stagedFuelText(const std::function<double(int)> &currentFuel, int first, int end, double value);

int replyCode(const QJsonObject &reply);
quint32 replyFlags(const QJsonObject &reply);

// Who sends and who answers: the read host, the tune adapter and the
// sending session.
class TuneRequestContext
{
public:
    TuneRequestContext(vl::plugins::ReadHost &host, PluginTuneAdapter &adapter, vl::plugins::PluginSession *session);

    QJsonObject request(int op) const;
    QJsonObject send(const QJsonObject &request) const;
    QJsonObject send(int op) const { return send(request(op)); }
    // Operation 22 with the text.
    QJsonObject propose(const QString &text) const;
    // Operation 22 with the text, the open proposal's handle and flag 1.
    QJsonObject append(const QJsonObject &open, const QString &text) const;
    // Operation 23 with the proposal's handle.
    QJsonObject apply(const QJsonObject &proposal) const;
    QJsonObject applyRequest(const QJsonObject &proposal) const;

private:
    vl::plugins::ReadHost &m_host;
    PluginTuneAdapter &m_adapter;
    vl::plugins::PluginSession *m_session;
};
