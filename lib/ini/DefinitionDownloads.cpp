/*
 * Builds the candidate addresses by filling the parts of a parsed signature into path patterns
 * under the configured bases. A Speeduino signature leads to one service and returns early; any
 * other gets addresses at two services, in a fixed order. Each base is checked before it is used,
 * so a rejected one adds nothing to the list.
 */
#include "ini/DefinitionDownloads.h"

#include <QUrl>

namespace vl::ini {
namespace {

bool isAllowedBase(const QString &base)
{
    const QUrl url(base);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1StringView("https"))
        return true;
    // QUrl gives the host in lower case and an IPv6 host without brackets, which is why "::1" is
    // compared bare.
    const QString host = url.host();
    return url.scheme() == QLatin1StringView("http")
           && (host == QLatin1StringView("localhost") || host == QLatin1StringView("127.0.0.1")
               || host == QLatin1StringView("::1"));
}

QString join(const QString &base, const QString &path)
{
    return base.endsWith(u'/') ? base + path : base + u'/' + path;
}

// Puts back the leading zero lost when parsing to a number: 5 gives "05".
QString twoDigits(qint32 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

DefinitionServices defaultDefinitionServices()
{
    return {QStringLiteral("https://speeduino.com"), QStringLiteral("https://content.dralvex.com"),
            QStringLiteral("https://rusefi.com")};
}

QStringList definitionDownloadUrls(const FirmwareSignature &signature, const DefinitionServices &services)
{
    QStringList urls;
    if (signature.IsSpeeduino) {
        if (!isAllowedBase(services.SpeeduinoFirmware))
            return urls;
        const QString &version = signature.SpeeduinoVersion;
        if (!version.isEmpty() && version.contains(u'.')) {
            urls.append(join(services.SpeeduinoFirmware, QStringLiteral("fw/%1.ini").arg(version)));
            return urls;
        }
        // Without a dot the release number is unknown, so 20 are offered: "202305" gives
        // fw/202305.1.ini to fw/202305.20.ini.
        for (int i = 1; i <= 20; ++i)
            urls.append(join(services.SpeeduinoFirmware, QStringLiteral("fw/%1.%2.ini").arg(version, QString::number(i))));
        return urls;
    }
    // Every part is filled in one pass, so no part is read as a placeholder.
    const QString parts = QStringLiteral("%1/%2/%3/%4/%5/%6.ini")
                              .arg(signature.Branch, QString::number(signature.Year), twoDigits(signature.Month),
                                   twoDigits(signature.Day), signature.Board, signature.Build);
    if (isAllowedBase(services.DralvexDefinitions))
        urls.append(join(services.DralvexDefinitions, QStringLiteral("firmware/ini/") + parts));
    if (isAllowedBase(services.RusefiOnline))
        urls.append(join(services.RusefiOnline, QStringLiteral("online/ini/rusefi/") + parts));
    return urls;
}

} // namespace vl::ini
