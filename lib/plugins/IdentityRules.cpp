/*
 * Judges single pieces of plug-in input by form alone, without touching the file system. Text
 * rules pair a length limit with a pattern that is compiled once on first use, and the path rule
 * adds checks for names that Windows treats specially. JSON rules test type before value, and the
 * library rule reads a few header fields after checking that they lie within the data. Functions
 * share no state beyond those constant patterns.
 */
#include "plugins/IdentityRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace vl::plugins {
namespace {

const QRegularExpression &pluginIdPattern()
{
    // At least one dot or hyphen group is required: "acme.tool" matches, "acme" and "acme..tool"
    // do not.
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9]*(?:[.-][a-z0-9]+)+$"));
    return pattern;
}

const QRegularExpression &versionPattern()
{
    // Leading zeros are refused, so a version has one spelling: "1.0.10" matches, "1.02.0" does
    // not.
    static const QRegularExpression pattern(
        QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
    return pattern;
}

const QRegularExpression &pathPartPattern()
{
    // A part cannot begin with a dot, which also keeps out hidden names.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    return pattern;
}

const QRegularExpression &deviceNamePattern()
{
    // An extension does not free a device name: "nul.txt" and "Com1" match, "console" does not.
    static const QRegularExpression pattern(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\..*)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The caller must make sure that four bytes exist from at. The casts to quint8 keep bytes above
// 0x7F from being sign-extended over the higher ones.
quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
        | quint32(quint8(bytes[at + 3])) << 24;
}

quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

} // namespace

bool isValidPluginId(const QString &text)
{
    return text.size() <= 128 && pluginIdPattern().match(text).hasMatch();
}

bool isValidVersion(const QString &text)
{
    return text.size() <= 32 && versionPattern().match(text).hasMatch();
}

std::array<quint64, 3> versionNumbers(const QString &version)
{
    std::array<quint64, 3> numbers{0, 0, 0};
    const QStringList pieces = version.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const quint64 value = pieces[i].toULongLong(&ok, 10);
        numbers[i] = ok ? value : 0;
    }
    return numbers;
}

// Numbers decide, not text: for "1.10.0" and "1.9.3" the second pair, 10 against 9, gives 1, where
// a text comparison would give the reverse order.
int compareVersions(const QString &a, const QString &b)
{
    const auto x = versionNumbers(a);
    const auto y = versionNumbers(b);
    for (int i = 0; i < 3; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

bool isBoundedWholeNumber(const QJsonValue &value, qint64 maximum)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The fixed bound applies even when maximum is larger. 3.0 passes as whole, 3.5 does not.
    return std::isfinite(number) && number >= 0 && number <= double(maximum) && number <= 2147483647.0
        && std::floor(number) == number;
}

bool isDistinctStringArray(const QJsonValue &value, int maximumCount, bool identifiers)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() > maximumCount)
        return false;
    QSet<QString> seen;
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return false;
        const QString text = element.toString();
        if (text.isEmpty() || text.size() > 128 || seen.contains(text))
            return false;
        if (identifiers && !isValidPluginId(text))
            return false;
        seen.insert(text);
    }
    return true;
}

bool hasOnlyKnownKeys(const QJsonObject &object, std::initializer_list<const char *> required,
                      std::initializer_list<const char *> optional)
{
    for (const char *name : required) {
        if (!object.contains(QLatin1String(name)))
            return false;
    }
    // The first loop finds missing names; this one finds surplus members by looking each key up in
    // both lists.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char *name : required)
            known = known || it.key() == QLatin1String(name);
        for (const char *name : optional)
            known = known || it.key() == QLatin1String(name);
        if (!known)
            return false;
    }
    return true;
}

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.size() > 240)
        return false;
    // Characters outside Latin-1 do not survive the round trip, so a path with them differs from
    // its copy and is refused.
    if (QString::fromLatin1(path.toLatin1()) != path)
        return false;
    if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    if (path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return false;
    // Empty parts are kept: "a//b" gives an empty middle part, which the part pattern refuses.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() > 8)
        return false;
    for (const QString &part : parts) {
        // Windows drops trailing dots and spaces, so such a name could reach a different file
        // there than the one listed.
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.endsWith(QLatin1Char('.'))
            || part.endsWith(QLatin1Char(' ')))
            return false;
        if (!pathPartPattern().match(part).hasMatch() || deviceNamePattern().match(part).hasMatch())
            return false;
    }
    return true;
}

bool libraryMatchesPlatform(const QByteArray &library, const QString &platform)
{
    if (platform == QLatin1String("windows-x64")) {
        if (library.size() < 64 || !library.startsWith("MZ"))
            return false;
        const quint64 at = le32(library, 60);
        // The header offset comes from the file itself. Held in 64 bits, the sum cannot wrap, and
        // 24 bytes cover the 4-byte signature and the 20-byte COFF header.
        if (quint64(library.size()) < at + 24)
            return false;
        const qsizetype offset = qsizetype(at);
        // The explicit length is needed because the signature contains zero bytes.
        return library.mid(offset, 4) == QByteArray("PE\0\0", 4) && le16(library, offset + 4) == 0x8664;
    }
    // The literal is split because E is a hex digit and would otherwise join the \x7F escape.
    // Bytes 4 and 5 must say 64-bit and little-endian; the 20 bytes reach the end of the machine
    // field at 18.
    if (library.size() < 20 || !library.startsWith("\x7F" "ELF") || library[4] != 2 || library[5] != 1)
        return false;
    const quint16 machine = le16(library, 18);
    // 183 is AArch64 and 62 is x86-64; a platform name other than the two tested here is held to
    // x86-64.
    return machine == (platform == QLatin1String("linux-arm64") ? 183 : 62);
}

QByteArray canonicalJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace vl::plugins
