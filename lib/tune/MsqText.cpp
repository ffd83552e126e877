#include "tune/MsqText.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace vl::tune {
namespace {

QString decodeUtf16(QByteArray bytes, QStringDecoder::Encoding encoding)
{
    if (bytes.size() % 2 != 0)
        bytes.chop(1);
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QString declaredMsqEncoding(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(256);
    const qsizetype start = head.indexOf("<?xml");
    if (start < 0)
        return {};
    qsizetype end = head.indexOf("?>", start);
    if (end < 0)
        end = head.size();
    static const QRegularExpression pattern(QStringLiteral(R"(encoding\s*=\s*["']([^"']+)["'])"));
    const QRegularExpressionMatch match =
        pattern.match(QString::fromLatin1(head.constData() + start, end - start));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

std::optional<QString> decodeMsqText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(bytes.mid(2), QStringDecoder::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(bytes.mid(2), QStringDecoder::Utf16BE);

    const QString encoding = declaredMsqEncoding(bytes);
    if (encoding.isEmpty() || encoding == u"utf-8" || encoding == u"ascii" || encoding == u"us-ascii")
        return QString::fromUtf8(bytes);
    if (encoding == u"latin1" || encoding == u"latin-1" || encoding == u"iso8859-1" || encoding == u"iso-8859-1")
        return QString::fromLatin1(bytes);
    return std::nullopt;
}

QString protectLineEnds(const QString &text)
{
    enum class State { Text, Tag, Value };
    QString out;
    out.reserve(text.size() + text.size() / 8);
    State state = State::Text;
    bool endTag = false;
    QChar quote;
    int depth = 0;

    // Copies a construct that runs from i to the end of its terminator (or
    // the end of the text) unchanged, and returns the index after it.
    const auto copyThrough = [&](qsizetype i, QStringView terminator, qsizetype skip) {
        const qsizetype found = text.indexOf(terminator, i + skip);
        const qsizetype end = found < 0 ? text.size() : found + terminator.size();
        out += QStringView(text).mid(i, end - i);
        return end;
    };

    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        switch (state) {
        case State::Text: {
            if (c == u'<') {
                const QStringView rest = QStringView(text).mid(i + 1);
                if (rest.startsWith(u"!--")) {
                    i = copyThrough(i, u"-->", 4);
                } else if (rest.startsWith(u"![CDATA[")) {
                    i = copyThrough(i, u"]]>", 9);
                } else if (rest.startsWith(u'!')) {
                    i = copyThrough(i, u">", 2);
                } else if (rest.startsWith(u'?')) {
                    i = copyThrough(i, u"?>", 2);
                } else {
                    state = State::Tag;
                    endTag = rest.startsWith(u'/');
                    out += c;
                    ++i;
                }
                continue;
            }
            if (depth >= 1 && c == u'\r')
                out += QStringLiteral("&#xD;");
            else if (depth >= 1 && c == u'\n')
                out += QStringLiteral("&#xA;");
            else
                out += c;
            break;
        }
        case State::Tag:
            if (c == u'"' || c == u'\'') {
                state = State::Value;
                quote = c;
            } else if (c == u'>') {
                if (endTag)
                    --depth;
                else if (i == 0 || text.at(i - 1) != u'/')
                    ++depth;
                state = State::Text;
            }
            out += c;
            break;
        case State::Value:
            if (c == quote)
                state = State::Tag;
            if (c == u'\r')
                out += QStringLiteral("&#xD;");
            else if (c == u'\n')
                out += QStringLiteral("&#xA;");
            else if (c == u'\t')
                out += QStringLiteral("&#x9;");
            else
                out += c;
            break;
        }
        ++i;
    }
    return out;
}

} // namespace vl::tune
