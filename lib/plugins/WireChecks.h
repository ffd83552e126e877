#pragma once

// The small checks and helpers that both ends of the plug-in protocol share:
// strict JSON member sets and numbers, clean UTF-8, the platform tag, the
// peer-credential check and the session token. Checks answer yes or no; the
// caller words the failure.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class QLocalSocket;

namespace vl::plugins {

// The object has exactly the listed members, no more and no fewer.
bool hasExactKeys(const QJsonObject &object, const QStringList &keys);

// A finite, whole JSON number in 0..4294967295; stored through out when given.
bool toUInt32(const QJsonValue &value, quint32 *out = nullptr);

// A JSON number equal to the given value (1 and 1.0 alike).
inline bool isNumber(const QJsonValue &value, double expected)
{
    return value.isDouble() && value.toDouble() == expected;
}

// Strict UTF-8 (no invalid or cut-off sequence) without U+0000; empty is clean.
bool isCleanUtf8(const QByteArray &bytes);

// A canonical unsigned 64-bit decimal text ("0", no sign, no leading zero).
bool parseCanonicalU64(const QString &text, quint64 *out);

// "linux-x64" in this build.
QString hostPlatform();
// ".so" in this build.
QString librarySuffix();

// The peer of the connected socket is process pid under our effective user.
bool checkPeer(QLocalSocket *socket, qint64 pid);

// 64 lowercase hex digits from the system's secure random source.
QString makeToken();

// Compares two texts in time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace vl::plugins
