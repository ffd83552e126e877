/*
 * Turns command texts into the bytes that go to the ECU. Both decodeCommand and
 * expandCommandTemplate first put the CAN-id character into the whole text and then walk it once
 * from left to right; the second also interprets "%" fields, which the first leaves as plain
 * characters. An "%i" field runs through decodeCommand in turn, so a page identifier may carry
 * escapes and a CAN id of its own. No state is kept between calls.
 */
#include "comms/CommandTemplate.h"

#include <algorithm>

namespace vl::comms {

QString replaceCanId(QString text, char canId)
{
    const QString id{QChar(quint8(canId))};
    // The form with the backslash goes first: the shorter name is contained in it, and replacing
    // that one first would leave a stray backslash before the id.
    text.replace(QStringLiteral("\\$tsCanId"), id);
    text.replace(QStringLiteral("$tsCanId"), id);
    return text;
}

std::optional<char> hexEscapeAt(const QString &text, qsizetype position)
{
    // position must be a valid index, since it is read before the length is checked.
    if (text.at(position) != u'\\' || position + 3 >= text.size() || text.at(position + 1) != u'x')
        return std::nullopt;
    bool ok = false;
    const int value = text.mid(position + 2, 2).toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return char(value & 0xFF);
}

namespace {

// Escapes and plain characters; "%" is not special.
QByteArray decodeResolved(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<char> byte = hexEscapeAt(text, i)) {
            out.append(*byte);
            // Three here and one from the loop pass the four characters of the escape.
            i += 3;
            continue;
        }
        out.append(char(text.at(i).unicode() & 0xFF));
    }
    return out;
}

} // namespace

QByteArray decodeCommand(const QString &text, char canId)
{
    if (text.isEmpty())
        return {};
    return decodeResolved(replaceCanId(text, canId));
}

QByteArray asciiBytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    return out;
}

QByteArray encodePageIdentifier(const QString &identifier, int width, char canId)
{
    QByteArray bytes = decodeCommand(identifier, canId);
    // An identifier longer than width is kept whole, not cut. The padding ignores the byte order:
    // "\x01" at width 2 gives 00 01 either way.
    if (bytes.size() < width)
        bytes.prepend(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

bool isLittleEndianText(const QString &endianness)
{
    return endianness.toLower() == QStringLiteral("little");
}

QByteArray encodeTemplateInteger(qint32 value, int width, bool littleEndian)
{
    QByteArray out;
    out.reserve(qMax(0, width));
    qint32 rest = value;
    // Built low byte first and reversed for big-endian: 300 at width 2 gives 2C 01, then 01 2C. A
    // width of 0, as in a bare "%o", gives no bytes.
    for (int i = 0; i < width; ++i) {
        out.append(char(rest & 0xFF));
        rest >>= 8;
    }
    if (!littleEndian)
        std::reverse(out.begin(), out.end());
    return out;
}

QByteArray expandCommandTemplate(const QString &commandTemplate, const QString &identifier, int offset, int count,
                                 const std::optional<QByteArray> &data, const QString &endianness, char canId)
{
    const bool littleEndian = isLittleEndianText(endianness);
    const QString text = replaceCanId(commandTemplate, canId);
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<char> byte = hexEscapeAt(text, i)) {
            out.append(*byte);
            i += 3;
            continue;
        }
        if (text.at(i) != u'%') {
            out.append(char(text.at(i).unicode() & 0xFF));
            continue;
        }
        qsizetype next = i + 1;
        int width = 0;
        while (next < text.size() && text.at(next).isDigit() && text.at(next).unicode() < 0x80) {
            // The cap keeps a long run of digits from overflowing the int.
            width = qMin(width * 10 + (text.at(next).unicode() - '0'), 1 << 16);
            ++next;
        }
        if (next >= text.size())
            return out;
        switch (text.at(next).unicode()) {
        case 'i':
            out.append(encodePageIdentifier(identifier, width, canId));
            break;
        case 'o':
            out.append(encodeTemplateInteger(offset, width, littleEndian));
            break;
        case 'c':
            out.append(encodeTemplateInteger(count, width, littleEndian));
            break;
        case 'v':
            if (data)
                out.append(*data);
            break;
        default:
            break;
        }
        // Digits and letter are consumed together, even when the letter emitted nothing.
        i = next;
    }
    return out;
}

} // namespace vl::comms
