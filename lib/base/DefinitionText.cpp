/*
 * Decides from a definition's bytes how its text is encoded, and converts between bytes and
 * QString by that decision. definitionTextForm() judges the whole file; its result goes along with
 * each piece decoded or encoded later, since a single line could look like another form.
 * firstHighByte() is the quick ASCII scan behind both that decision and utf8BreakOf().
 */
#include "base/DefinitionText.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace vl {
namespace {

bool holdsHighByte(QByteArrayView bytes)
{
    return firstHighByte(bytes) < bytes.size();
}

// The decoder is new for each call, so a piece that ends in half a character leaves nothing behind
// for the next one.
QString decodeUtf16(QByteArrayView bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

} // namespace

// Looks at sixteen bytes at a time, then eight: a definition is read at
// every open, and its lines are looked through once more after its form.
qsizetype firstHighByte(QByteArrayView bytes)
{
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    const char *data = bytes.data();
    qsizetype i = 0;
    for (; i + 16 <= bytes.size(); i += 16) {
        quint64 words[2];
        std::memcpy(words, data + i, sizeof words);
        // This only tells that one of the sixteen bytes is high; the loops below find which. With
        // the first at 29 of 40 bytes, this loop stops at 16, the next at 24, and the last returns
        // 29.
        if ((words[0] | words[1]) & kHigh)
            break;
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & kHigh)
            break;
    }
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return i;
    }
    return bytes.size();
}

DefinitionTextForm definitionTextForm(QByteArrayView bytes)
{
    // Marks are tested first because their own bytes are above 0x7F: the UTF-8 mark would pass as
    // valid text and stay in it, and the UTF-16 ones would end up as Latin-1.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {DefinitionTextEncoding::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {DefinitionTextEncoding::Utf16LittleEndian, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {DefinitionTextEncoding::Utf16BigEndian, 2};
    if (!holdsHighByte(bytes))
        return {DefinitionTextEncoding::Utf8, 0, true};
    if (bytes.isValidUtf8())
        return {DefinitionTextEncoding::Utf8, 0};
    return {DefinitionTextEncoding::Latin1, 0};
}

QString decodeDefinitionPiece(QByteArrayView piece, DefinitionTextForm form)
{
    switch (form.encoding) {
    case DefinitionTextEncoding::Utf8:
        if (form.ascii)
            return QString::fromLatin1(piece);
        return QString::fromUtf8(piece);
    case DefinitionTextEncoding::Utf16LittleEndian:
        return decodeUtf16(piece, QStringDecoder::Utf16LE);
    case DefinitionTextEncoding::Utf16BigEndian:
        return decodeUtf16(piece, QStringDecoder::Utf16BE);
    case DefinitionTextEncoding::Latin1:
        break;
    }
    return QString::fromLatin1(piece);
}

namespace {

// The length of the UTF-8 character at i: 1 for plain ASCII, 2 to 4 for a
// whole and well-formed character of more bytes, 0 for a byte none holds.
qsizetype utf8CharacterAt(QByteArrayView bytes, qsizetype i)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and
    // leads above 0xF4 would pass U+10FFFF.
    const qsizetype length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                                            : 0;
    if (length == 0 || i + length > bytes.size())
        return 0;
    // The lead byte alone does not settle it: this also refuses wrong continuation bytes, overlong
    // forms such as E0 80 80 and surrogates.
    return bytes.sliced(i, length).isValidUtf8() ? length : 0;
}

} // namespace

// For the bytes B0 C2 B0 the lone B0 gives offset 0, and the pair after it gives utf8Offset 1 and
// utf8Length 2.
Utf8Break utf8BreakOf(QByteArrayView bytes)
{
    Utf8Break found;
    bool shown = false;
    for (qsizetype i = firstHighByte(bytes); i < bytes.size();) {
        const qsizetype length = utf8CharacterAt(bytes, i);
        if (length == 0 && found.offset < 0)
            found.offset = i;
        // A character whose bytes read as Latin-1 characters that show
        // (none of the control characters 0x80 to 0x9F) is the one told;
        // else the first.
        const QByteArrayView character = bytes.sliced(i, std::max<qsizetype>(length, 1));
        const bool shows = std::all_of(character.begin(), character.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0xA0; });
        // A first find that does not show, such as C3 9F, gives way to a later one that does, such
        // as C2 B0; after that nothing replaces it.
        if (length > 1 && (found.utf8Offset < 0 || (!shown && shows))) {
            found.utf8Offset = i;
            found.utf8Length = length;
            shown = shows;
        }
        if (found.offset >= 0 && shown)
            return found;
        i += std::max<qsizetype>(length, 1);
        // Jumps over plain ASCII; at the end the slice is empty and adds 0.
        i += firstHighByte(bytes.sliced(i));
    }
    // One half alone explains nothing, so wholly valid UTF-8 and plain Latin-1 both give the
    // default of -1 offsets.
    return found.offset >= 0 && found.utf8Offset >= 0 ? found : Utf8Break();
}

QString decodeDefinitionText(QByteArrayView bytes)
{
    const DefinitionTextForm form = definitionTextForm(bytes);
    return decodeDefinitionPiece(bytes.sliced(form.markSize), form);
}

// An empty text also gives empty bytes, but with fits = true, so only fits tells a failure apart.
QByteArray encodeDefinitionPiece(QStringView text, DefinitionTextForm form, bool *fits)
{
    const auto result = [fits](QByteArray bytes, bool ok) {
        if (fits)
            *fits = ok;
        return ok ? bytes : QByteArray();
    };
    switch (form.encoding) {
    case DefinitionTextEncoding::Utf8:
        return result(text.toUtf8(), true);
    case DefinitionTextEncoding::Latin1:
        // toLatin1() cannot keep characters above 0xFF, so its bytes are dropped if one occurs:
        // U+00B0 becomes B0, while U+20AC makes the whole piece fail.
        return result(text.toLatin1(),
                      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }));
    case DefinitionTextEncoding::Utf16LittleEndian:
    case DefinitionTextEncoding::Utf16BigEndian:
        break;
    }
    return result({}, false);
}

} // namespace vl
