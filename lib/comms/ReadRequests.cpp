/*
 * Builds a list of byte patterns from the definition's read commands and tests payloads against
 * it. The constructor feeds the command texts through addCommand(), which turns each into a Shape
 * of fixed and free bytes. For a kind of read that yielded no shape, a protocol letter goes into
 * m_usualLetters instead, and that letter lets any payload starting with it through. allows()
 * consults letters and shapes, while isWholeRead() consults the shapes alone.
 */
#include "comms/ReadRequests.h"

#include "comms/CommandTemplate.h"

#include "ini/IniFile.h"

#include <algorithm>

namespace vl::comms {
namespace {

// Capping at 65536 after each digit keeps a long run of digits from overflowing the int.
constexpr int kMaxShapeFieldWidth = 1 << 16;

// A template without an identifier of its own gets an empty string.
QString identifierAt(const QStringList &identifiers, qsizetype index)
{
    return index >= 0 && index < identifiers.size() ? identifiers.at(index) : QString();
}

// The length of a CAN-id placeholder at position, or 0.
qsizetype canIdAt(const QString &text, qsizetype position)
{
    for (const QLatin1StringView token : {QLatin1StringView("\\$tsCanId"), QLatin1StringView("$tsCanId")}) {
        if (QStringView(text).sliced(position).startsWith(token))
            return token.size();
    }
    return 0;
}

} // namespace

ReadRequests::ReadRequests(const ini::IniFile *definition)
{
    for (const char *query : {"Q", "S", "F", "V"})
        m_shapes.append({QByteArray(query), QByteArray(1, '\0'), false});
    if (!definition) {
        m_usualLetters = "RrkAOl";
        return;
    }
    addCommand(definition->QueryCommand, QString(), true);
    addCommand(definition->VersionInfo, QString(), true);
    if (!addPageCommands(definition->PageReadCommands, definition->PageIdentifiers))
        m_usualLetters += "Rr";
    // A table CRC reads the CRC of any part of a page; one template serves
    // every page.
    QStringList tableCrcs = definition->tableCrcCommands();
    // Repeats the single template so that each copy meets the identifier at its own index. At
    // least one copy remains when the definition lists no identifiers.
    if (tableCrcs.size() == 1)
        tableCrcs = QStringList(qMax<qsizetype>(1, definition->PageIdentifiers.size()), tableCrcs.first());
    // Kept in a variable so that both lists of CRC commands are added; the letter is needed only
    // if neither gave a shape.
    const bool pageCrcs = addPageCommands(definition->Crc32CheckCommands, definition->PageIdentifiers);
    if (!addPageCommands(tableCrcs, definition->PageIdentifiers) && !pageCrcs)
        m_usualLetters += 'k';

    // Empty commands add no shape, so an unchanged size means the definition names none of this
    // kind.
    const qsizetype before = m_shapes.size();
    addCommand(definition->OchGetCommand, QString(), false);
    if (definition->ScatteredOchGetCommand)
        addCommand(*definition->ScatteredOchGetCommand, QString(), false);
    if (m_shapes.size() == before)
        m_usualLetters += "AO";

    const qsizetype beforeLoggers = m_shapes.size();
    for (const auto &[name, logger] : definition->LoggerDefinitions) {
        for (const QString *command : {&logger.StartCommand, &logger.DataReadCommand, &logger.StopCommand})
            addCommand(*command, QString(), true);
    }
    if (m_shapes.size() == beforeLoggers)
        m_usualLetters += 'l';
}

bool ReadRequests::addPageCommands(const QStringList &templates, const QStringList &identifiers)
{
    const qsizetype before = m_shapes.size();
    for (qsizetype index = 0; index < templates.size(); ++index)
        addCommand(templates.at(index), identifierAt(identifiers, index), false);
    return m_shapes.size() != before;
}

// Scans the command the way it is expanded for sending: escapes and plain
// characters are fixed bytes, the page identifier is the page's own, and the
// CAN id, offsets and counts become positions that hold any byte.
void ReadRequests::addCommand(const QString &text, const QString &identifier, bool percentIsPlain)
{
    Shape shape;
    // Both helpers lengthen bytes and any together; matches() relies on the two having the same
    // size.
    const auto fixed = [&shape](const QByteArray &bytes) {
        shape.bytes += bytes;
        shape.any += QByteArray(bytes.size(), '\0');
    };
    const auto anyBytes = [&shape](int count) {
        shape.bytes += QByteArray(count, '\0');
        shape.any += QByteArray(count, '\1');
    };
    // An open end stops the scan, so text after it has no part in the shape.
    for (qsizetype i = 0; i < text.size() && !shape.openEnd; ++i) {
        if (const qsizetype canId = canIdAt(text, i)) {
            anyBytes(1);
            // One less than the token's length, because the loop adds 1 itself; the same holds for
            // the escape below.
            i += canId - 1;
            continue;
        }
        if (const std::optional<char> byte = hexEscapeAt(text, i)) {
            fixed(QByteArray(1, *byte));
            i += 3;
            continue;
        }
        if (percentIsPlain || text.at(i) != u'%') {
            fixed(QByteArray(1, char(text.at(i).unicode() & 0xFF)));
            continue;
        }
        // Reads the digits of a placeholder: "%2o" gives width 2 and so two free bytes. Without
        // digits the width is 0.
        qsizetype next = i + 1;
        int width = 0;
        while (next < text.size() && text.at(next).unicode() >= '0' && text.at(next).unicode() <= '9') {
            width = qMin(width * 10 + (text.at(next).unicode() - '0'), kMaxShapeFieldWidth);
            ++next;
        }
        // A percent sign with no letter after it ends the scan, and the bytes gathered so far
        // still count.
        if (next >= text.size())
            break;
        switch (text.at(next).unicode()) {
        case 'i': fixed(encodePageIdentifier(identifier, width, 0)); break;
        case 'o':
        case 'c': anyBytes(width); break;
        case 'v': shape.openEnd = true; break;
        default: break;
        }
        i = next;
    }
    // An empty shape must not be stored: with an open end it would match every payload.
    if (!shape.bytes.isEmpty())
        m_shapes.append(shape);
}

// The length decides first: a shape of 7 bytes takes payloads of exactly 7, or of 7 and more if
// its end is open. After that the fixed positions have to agree.
bool ReadRequests::matches(const Shape &shape, const QByteArray &payload)
{
    if (payload.size() < shape.bytes.size() || (!shape.openEnd && payload.size() != shape.bytes.size()))
        return false;
    for (qsizetype i = 0; i < shape.bytes.size(); ++i) {
        if (!shape.any.at(i) && payload.at(i) != shape.bytes.at(i))
            return false;
    }
    return true;
}

bool ReadRequests::allows(const QByteArray &payload) const
{
    if (payload.isEmpty())
        return false;
    // A usual letter passes whatever follows it, with no check of length or content.
    if (m_usualLetters.contains(payload.at(0)))
        return true;
    for (const Shape &shape : m_shapes) {
        if (matches(shape, payload))
            return true;
    }
    return false;
}

bool ReadRequests::isWholeRead(const QByteArray &request) const
{
    return std::any_of(m_shapes.begin(), m_shapes.end(),
                       [&](const Shape &shape) { return !shape.openEnd && matches(shape, request); });
}

} // namespace vl::comms
