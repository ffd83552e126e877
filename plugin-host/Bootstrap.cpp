/*
 * Turns one line of JSON into a Bootstrap and returns false at the first broken rule. The form of
 * the line and its exact set of keys are checked before the manifest is read, and id and
 * capabilities must then agree with that manifest.
 */
#include "Bootstrap.h"

#include "plugins/WireChecks.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vl::plugins {

bool parseBootstrap(const QByteArray &line, Bootstrap *out)
{
    if (line.isEmpty() || line.size() > kMaxBootstrapLine || !line.endsWith('\n') || !isCleanUtf8(line))
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonObject o = document.object();
    if (!hasExactKeys(o, {QStringLiteral("server"), QStringLiteral("session"), QStringLiteral("token"),
                          QStringLiteral("parentPid"), QStringLiteral("manifest"), QStringLiteral("id"),
                          QStringLiteral("capabilities")}))
        return false;
    // The output is filled while checking goes on, so after false it may be partly written and
    // must not be used.
    out->token = o.value(QLatin1String("token")).toString();
    out->session = o.value(QLatin1String("session")).toString();
    if (out->token.size() != 64 || out->session.size() != 36)
        return false;
    QString manifestError;
    if (!readRuntimeManifest(o.value(QLatin1String("manifest")).toString(), &out->manifest, &manifestError))
        return false;
    if (o.value(QLatin1String("id")) != QJsonValue(out->manifest.id)
        || !o.value(QLatin1String("capabilities")).isDouble()
        || o.value(QLatin1String("capabilities")).toDouble() != double(out->manifest.capabilities))
        return false;
    out->server = o.value(QLatin1String("server")).toString();
    bool ok = false;
    // The process id travels as decimal text. Text that is no number gives 0 and does not reject
    // the line.
    const qint64 pid = o.value(QLatin1String("parentPid")).toString().toLongLong(&ok, 10);
    out->parentPid = ok ? pid : 0;
    return true;
}

} // namespace vl::plugins
