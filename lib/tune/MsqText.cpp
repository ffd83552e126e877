/*
 * Decodes raw file bytes to a QString, then rewrites that text so that XML parsing does not
 * normalise its line ends. decodeMsqText looks for a byte-order mark first and asks
 * declaredMsqEncoding only when there is none. protectLineEnds works on the decoded text and runs
 * only when the plain reader has declined it. It makes one pass as a small state machine, and the
 * figures it counts on the way let the caller refuse costly markup before an XML reader is built.
 * No state is kept between calls.
 */
#include "tune/MsqText.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace vl::tune {
namespace {

QString decodeUtf16(QByteArray bytes, QStringDecoder::Encoding encoding)
{
    // A UTF-16 unit takes two bytes, so a stray last byte is dropped: 5 bytes decode as 4, giving
    // two units.
    if (bytes.size() % 2 != 0)
        bytes.chop(1);
    // The caller has already cut off the mark, so this flag keeps a further U+FEFF at the start as
    // text instead of swallowing it.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// The index after the document type declaration that starts at i: its end
// is the first ">" outside quoted literals, comments, processing
// instructions and the bracketed internal subset (or the end of the text).
qsizetype doctypeEnd(const QString &text, qsizetype i)
{
    int brackets = 0;
    QChar quote;
    // Starts behind "<!" so that the declaration's own opening is not examined as nested markup.
    for (i += 2; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        // Comments and instructions are skipped before quotes are looked at; otherwise the
        // apostrophe in a comment such as "don't" would open a literal and hide the real end.
        const QStringView rest = QStringView(text).sliced(i);
        const QStringView terminator = rest.startsWith(u"<!--") ? QStringView(u"-->")
                                       : rest.startsWith(u"<?") ? QStringView(u"?>")
                                                                : QStringView();
        if (!terminator.isEmpty()) {
            const qsizetype found = text.indexOf(terminator, i + 2);
            if (found < 0)
                return text.size();
            // Stops on the terminator's last character because the loop's own increment steps past
            // it.
            i = found + terminator.size() - 1;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']') {
            --brackets;
        } else if (c == u'>' && brackets <= 0) {
            // In "<!DOCTYPE a [<!ELEMENT a ANY>]>" the first ">" is met with brackets at 1 and
            // passed over; the last one, at 0, ends the declaration.
            return i + 1;
        }
    }
    return text.size();
}

// True when the attribute name that starts at i declares a namespace.
bool isNamespaceDeclaration(const QString &text, qsizetype i)
{
    const QStringView name = QStringView(text).sliced(i);
    // The view runs on to the end of the text, so the character after "xmlns" must be checked:
    // "xmlns:a" and "xmlns =" count, "xmlnsa" does not.
    return name.startsWith(u"xmlns") && name.size() > 5
           && (name.at(5) == u':' || name.at(5) == u'=' || name.at(5).isSpace());
}

} // namespace

QString declaredMsqEncoding(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(256);
    const qsizetype start = head.indexOf("<?xml");
    if (start < 0)
        return {};
    qsizetype end = head.indexOf("?>", start);
    // A declaration cut off by the 256-byte window is still searched as far as it goes.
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
    // The caller turns this into an error that names the declared encoding.
    return std::nullopt;
}

QString protectLineEnds(const QString &text, MsqMarkupFigures *figures)
{
    enum class State { Text, Tag, Value };
    QString out;
    out.reserve(text.size() + text.size() / 8);
    State state = State::Text;
    bool endTag = false;
    QChar quote;
    int depth = 0;
    int attributes = 0;       // in the present tag
    qsizetype nameStart = -1; // of the attribute name being read in a tag
    MsqMarkupFigures counted;

    // Characters are copied in runs: a run ends where a character is
    // written as a reference instead.
    qsizetype runStart = 0;
    // Copies the pending run up to i, then the reference, and restarts the run behind the replaced
    // character. In "<a>x\r\ny</a>" the first call copies "<a>x" and the second an empty run,
    // giving "<a>x&#xD;&#xA;y</a>".
    const auto replace = [&](qsizetype i, QStringView reference) {
        out.append(text.constData() + runStart, i - runStart);
        out += reference;
        runStart = i + 1;
    };
    // The index after the terminator of a construct copied unchanged (or
    // the end of the text).
    const auto endOf = [&](qsizetype i, QStringView terminator, qsizetype skip) {
        const qsizetype found = text.indexOf(terminator, i + skip);
        return found < 0 ? text.size() : found + terminator.size();
    };

    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        switch (state) {
        case State::Text: {
            if (c == u'<') {
                const QStringView rest = QStringView(text).sliced(i + 1);
                if (rest.startsWith(u"!--")) {
                    // Only i jumps ahead while runStart stays, so the skipped construct is copied
                    // with the run around it. References are not recognised inside comments or
                    // CDATA, so writing them there would change the content.
                    i = endOf(i, u"-->", 4);
                } else if (rest.startsWith(u"![CDATA[")) {
                    i = endOf(i, u"]]>", 9);
                } else if (rest.startsWith(u"!DOCTYPE")) {
                    i = doctypeEnd(text, i);
                } else if (rest.startsWith(u'!')) {
                    i = endOf(i, u">", 2);
                } else if (rest.startsWith(u'?')) {
                    i = endOf(i, u"?>", 2);
                } else {
                    state = State::Tag;
                    endTag = rest.startsWith(u'/');
                    attributes = 0;
                    nameStart = -1;
                    ++i;
                }
                continue;
            }
            // Outside the root element XML allows white space but no character references, so line
            // ends there must stay as they are.
            if (depth >= 1 && c == u'\r')
                replace(i, u"&#xD;");
            else if (depth >= 1 && c == u'\n')
                replace(i, u"&#xA;");
            break;
        }
        case State::Tag:
            if (c == u'"' || c == u'\'') {
                state = State::Value;
                quote = c;
                // An opening quote stands for one attribute, which makes the count independent of
                // spacing around "=".
                counted.mostAttributes = std::max(counted.mostAttributes, ++attributes);
                if (nameStart >= 0 && isNamespaceDeclaration(text, nameStart))
                    ++counted.namespaceDeclarations;
                nameStart = -1;
            } else if (!c.isSpace() && c != u'=' && c != u'>' && text.at(i - 1).isSpace()) {
                nameStart = i;
            } else if (c == u'>') {
                // "<a>" raises the depth and "</a>" lowers it, while "<a/>" leaves it alone. A
                // slash inside a value cannot be mistaken for the latter, since the closing quote
                // comes between it and ">".
                if (endTag)
                    --depth;
                else if (text.at(i - 1) != u'/')
                    ++depth;
                state = State::Text;
            }
            break;
        case State::Value:
            if (c == quote)
                state = State::Tag;
            else if (c == u'\r')
                replace(i, u"&#xD;");
            else if (c == u'\n')
                replace(i, u"&#xA;");
            else if (c == u'\t')
                replace(i, u"&#x9;");
            break;
        }
        ++i;
    }
    // Copies what follows the last replacement, or the entire text when nothing was replaced.
    out.append(text.constData() + runStart, text.size() - runStart);
    if (figures)
        *figures = counted;
    return out;
}

} // namespace vl::tune
