/*
 * Builds the tune service's JSON requests and hands them to the read host. Every body starts from
 * tuneRequest(), and the context's methods overwrite only the members their operation needs before
 * send() dispatches it and returns the reply. The reply to propose() supplies the handle that
 * append() and apply() pass on.
 */
#include "selftest/plugins/PluginTuneRequests.h"

#include "plugins/PluginTuneAdapter.h"
#include "plugins/ReadHost.h"

#include <QJsonArray>

QJsonObject tuneRequest(const vl::plugins::ReadHost &host, const PluginTuneAdapter &adapter, int op)
{
    // The generation travels as decimal text, which keeps every digit; the schema is a JSON
    // double, exact for integers up to 2^53.
    return {{QStringLiteral("op"), op},
            {QStringLiteral("generation"), QString::number(host.generation())},
            {QStringLiteral("handle"), QJsonObject()},
            {QStringLiteral("offset"), 0},
            {QStringLiteral("count"), 32},
            {QStringLiteral("flags"), 0},
            {QStringLiteral("schema"), double(adapter.schema())},
            {QStringLiteral("id"), adapter.definitionDigest()},
            {QStringLiteral("text"), QString()},
            {QStringLiteral("channels"), QJsonArray()},
            {QStringLiteral("value"), 0},
            {QStringLiteral("timestamp"), 0}};
}

QString stagedFuelText(const std::function<double(int)> &currentFuel, int first, int end, double value)
{
    // With first 2 and end 4 the text has lines for 2 and 3; when first is not below end, it is
    // just "staged".
    QString text = QStringLiteral("staged");
    for (int i = first; i < end; ++i) {
        text += QStringLiteral("\nfuel\t%1\t%2\t%3")
                    .arg(i)
                    .arg(QString::number(currentFuel(i), 'g', 17), QString::number(value, 'g', 6));
    }
    return text;
}

int replyCode(const QJsonObject &reply)
{
    // A missing code reads as -1, so it cannot pass for code 0.
    return reply.value(QLatin1String("code")).toInt(-1);
}

quint32 replyFlags(const QJsonObject &reply)
{
    // Read as a double because toInt() would turn 2147483648 and above into 0.
    return quint32(reply.value(QLatin1String("flags")).toDouble());
}

TuneRequestContext::TuneRequestContext(vl::plugins::ReadHost &host, PluginTuneAdapter &adapter,
                                       vl::plugins::PluginSession *session)
    : m_host(host), m_adapter(adapter), m_session(session)
{
}

QJsonObject TuneRequestContext::request(int op) const
{
    // Reads the generation at each call; a body kept from earlier still carries the old one.
    return tuneRequest(m_host, m_adapter, op);
}

QJsonObject TuneRequestContext::send(const QJsonObject &request) const
{
    return m_host.dispatch(m_session, request);
}

QJsonObject TuneRequestContext::propose(const QString &text) const
{
    QJsonObject body = request(22);
    body[QStringLiteral("text")] = text;
    return send(body);
}

QJsonObject TuneRequestContext::append(const QJsonObject &open, const QString &text) const
{
    QJsonObject body = request(22);
    body[QStringLiteral("text")] = text;
    body[QStringLiteral("handle")] = open.value(QLatin1String("handle"));
    body[QStringLiteral("flags")] = 1;
    return send(body);
}

// Builds without sending, so a caller can alter the body first.
QJsonObject TuneRequestContext::applyRequest(const QJsonObject &proposal) const
{
    QJsonObject body = request(23);
    body[QStringLiteral("handle")] = proposal.value(QLatin1String("handle"));
    return body;
}

QJsonObject TuneRequestContext::apply(const QJsonObject &proposal) const
{
    return send(applyRequest(proposal));
}
