/*
 * Screens XML in two places: hasCrowdedElement scans the whole input before any parsing, and
 * readNextSafely stands in for readNext while parsing. The scan decodes the bytes to text and
 * walks the markup once from left to right, counting quoted values tag by tag. If an XML
 * declaration names an encoding, what follows the declaration is decoded again in that encoding
 * and scanned a second time. Neither function keeps state between calls.
 */
#include "dash/XmlSafety.h"

#include <QRegularExpression>
#include <QStringConverter>

#include <optional>

namespace vl::dash {
namespace {

// Skips from `from` past the end marker; -1 when it never comes.
qsizetype after(QStringView text, QStringView marker, qsizetype from)
{
    const qsizetype found = text.indexOf(marker, from);
    return found < 0 ? -1 : found + marker.size();
}

// Works on plain text without checking that it is well formed. A construct that is never closed
// ends the scan with false.
bool crowded(QStringView text)
{
    qsizetype i = 0;
    while (i >= 0 && (i = text.indexOf(u'<', i)) >= 0) {
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(u"<!--")) {
            // The search starts behind the opening marker, so the dashes of "<!-->" do not also
            // close it.
            i = after(text, u"-->", i + 4);
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = after(text, u"]]>", i + 9);
        } else if (rest.startsWith(u"<?")) {
            i = after(text, u"?>", i + 2);
        } else if (rest.startsWith(u"<!")) {
            // Comments and CDATA sections also begin with "<!", so they have to be tested before
            // this branch.
            return false;
        } else {
            // A tag: every quoted value in it is one attribute's.
            int attributes = 0;
            for (++i; i < text.size() && text[i] != u'>'; ++i) {
                if (text[i] != u'"' && text[i] != u'\'')
                    continue;
                // Jumps to the matching quote of the same kind, so a '>' or the other quote inside
                // a value does not end the tag: a="x>'y" counts once.
                i = text.indexOf(text[i], i + 1);
                if (i < 0)
                    return false;
                if (++attributes > kMaxAttributesPerElement)
                    return true;
            }
        }
    }
    return false;
}

qsizetype byteOrderMarkLength(const QByteArray &bytes)
{
    // The four-byte marks come first because FF FE 00 00 also begins with the two-byte mark FF FE.
    // Their length is given explicitly as they contain zero bytes.
    for (const QByteArrayView mark : {QByteArrayView("\xEF\xBB\xBF"), QByteArrayView("\xFF\xFE\0\0", 4),
                                      QByteArrayView("\0\0\xFE\xFF", 4), QByteArrayView("\xFF\xFE"),
                                      QByteArrayView("\xFE\xFF")}) {
        if (bytes.startsWith(mark))
            return mark.size();
    }
    return 0;
}

} // namespace

QXmlStreamReader::TokenType readNextSafely(QXmlStreamReader &reader)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD) {
        // The error stays on the reader, so a loop that runs until atEnd() stops here.
        reader.raiseError(QStringLiteral("Documents with a document type declaration are not accepted."));
        return QXmlStreamReader::Invalid;
    }
    return token;
}

bool hasCrowdedElement(const QByteArray &bytes)
{
    // The XML reader decodes in the encoding the first bytes show (UTF-8
    // when they show none) and, after an XML declaration naming another
    // encoding, the rest in that one.
    const QStringConverter::Encoding detected =
        QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
    // The decoder drops a byte order mark, which is why its length is added back when the
    // declaration is measured in bytes below.
    QStringDecoder decoder(detected);
    const QString text = decoder(bytes);
    if (crowded(text))
        return true;
    if (!text.startsWith(u"<?xml"))
        return false;
    const qsizetype declarationEnd = after(text, u"?>", 5);
    if (declarationEnd < 0)
        return false;
    static const QRegularExpression encodingName(QStringLiteral("\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch named = encodingName.match(text.first(declarationEnd));
    if (!named.hasMatch())
        return false;
    QStringDecoder declared(named.captured(1).toLatin1().constData());
    if (!declared.isValid())
        return false;
    QStringEncoder encoder(detected);
    const QByteArray declaration = encoder(text.first(declarationEnd));
    // Malformed bytes can encode back to more bytes than they came from, so the length is capped
    // to keep the slice inside the input.
    const qsizetype declarationBytes = qMin(byteOrderMarkLength(bytes) + declaration.size(), bytes.size());
    const QString rest = declared(QByteArrayView(bytes).sliced(declarationBytes));
    return crowded(rest);
}

} // namespace vl::dash
