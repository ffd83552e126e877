/*
 * Validates untrusted protocol values and peer identity, and makes session tokens. The checks hold
 * no state between calls and fail by returning false. Those with an out parameter write it only
 * after every rule has passed, so a refused value leaves the caller's variable as it was.
 */
#include "plugins/WireChecks.h"

#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>

namespace vl::plugins {

bool hasExactKeys(const QJsonObject &object, const QStringList &keys)
{
    if (object.size() != keys.size())
        return false;
    // Once the counts match, finding every key rules out extra members too. This relies on keys
    // holding no duplicates.
    for (const QString &key : keys) {
        if (!object.contains(key))
            return false;
    }
    return true;
}

bool toUInt32(const QJsonValue &value, quint32 *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested before the cast below, because converting an out-of-range double to
    // quint32 is undefined. 2.5 fails the floor comparison.
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0 || std::floor(number) != number)
        return false;
    if (out)
        *out = static_cast<quint32>(number);
    return true;
}

bool isCleanUtf8(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result becomes a QString, so hasError() means something
    // only after this line. Stateless turns a sequence cut off at the end into an error instead of
    // keeping it for a next call.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool parseCanonicalU64(const QString &text, quint64 *out)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    // Overflow clears ok, and printing the value back catches leading zeros: 007 parses to 7,
    // which prints as "7".
    if (!ok || QString::number(value) != text)
        return false;
    if (out)
        *out = value;
    return true;
}

QString hostPlatform()
{
    return QStringLiteral("linux-x64");
}

QString librarySuffix()
{
    return QStringLiteral(".so");
}

bool checkPeer(QLocalSocket *socket, qint64 pid)
{
    if (pid <= 0 || !socket)
        return false;
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return false;
    return credentials.pid == pid && credentials.uid == ::geteuid();
}

QString makeToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    token.reserve(64);
    // Padding keeps each word at eight digits, so 0x1f becomes 0000001f and eight words always
    // give 64.
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // A length mismatch is only recorded here; the loop still covers the whole common length
    // without an early exit.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace vl::plugins
