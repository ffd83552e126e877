/*
 * Answers ECU commands in memory: write collects bytes and turns complete requests into replies
 * before it returns, and read hands the replies out. In plain mode each request is tried as a
 * hello, then as a built-in command, then against patterns which the constructor compiles from the
 * definition's templates and which act on the pages, the flash and the output block. While the
 * fast link is active, write passes the collected bytes to takePackets instead. Looking for bytes,
 * through read or bytesAvailable, also produces due stream frames.
 */
#include "comms/SimEcuConnection.h"

#include "comms/CommandTemplate.h"
#include "comms/EcuCommandService.h"

#include "base/Crc32.h"
#include "ini/IniFile.h"
#include "toothlog/SyntheticStreams.h"

namespace vl::comms {
namespace {

constexpr quint8 kStatusOk = 0x00;
constexpr quint8 kStatusBurnOk = 0x04;
constexpr quint8 kStatusUnknown = 0x83;
constexpr quint8 kStatusOutOfRange = 0x84;
constexpr int kMaxFramedPayload = 32768;
constexpr int kShortQueryLimit = 8;
constexpr qint64 kCompositeSpanUs = 60000;
constexpr qint64 kLoggerPauseMs = 60;

const QByteArray kVersionText("Velmora Simulated ECU 1.0");

// Needs four bytes from at onwards; takeRequests checks the size first. Each byte passes through
// quint8 because a negative char would spread its sign bit over the higher bytes.
quint32 bigEndian32At(const QByteArray &bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
        | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// An unsigned field of the request; of a field wider than 4 bytes only its
// 4 lowest bytes count.
qint64 readField(const QByteArray &request, int position, int width, bool littleEndian)
{
    // A big-endian field has its low bytes at the end: width 6 at position 2 is read from bytes 4
    // to 7, a little-endian one from bytes 2 to 5. The bytes 01 02 give 258 big-endian and 513
    // little-endian. The size check in matchPattern keeps the field inside the request.
    const int used = qMin(width, 4);
    const int first = littleEndian ? position : position + width - used;
    quint32 value = 0;
    for (int i = 0; i < used; ++i) {
        const quint8 byte = quint8(request[first + i]);
        value |= littleEndian ? quint32(byte) << (8 * i) : quint32(byte) << (8 * (used - 1 - i));
    }
    return qint64(value);
}

// Covers lists shorter than the page count: buildPatterns takes an empty template as no such
// command for that page.
QString listAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

// The template scanned into fixed bytes and placeholders; the page
// identifier becomes fixed bytes.
SimEcuConnection::CommandPattern buildPattern(const QString &commandTemplate, const QString &identifier,
                                              int pageNumber, char kind, bool littleEndian)
{
    SimEcuConnection::CommandPattern pattern;
    pattern.pageNumber = pageNumber;
    pattern.kind = kind;
    pattern.littleEndian = littleEndian;
    const QString text = replaceCanId(commandTemplate, 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<char> byte = hexEscapeAt(text, i)) {
            pattern.bytes.append(*byte);
            // An escape spans four characters: three are skipped here and the loop's own step
            // takes the fourth.
            i += 3;
            continue;
        }
        if (text.at(i) != u'%') {
            pattern.bytes.append(char(text.at(i).unicode() & 0xFF));
            continue;
        }
        qsizetype next = i + 1;
        int width = 0;
        while (next < text.size() && text.at(next).unicode() >= '0' && text.at(next).unicode() <= '9') {
            // The cap of 65536 keeps a long run of digits from overflowing the int or asking for a
            // huge array.
            width = qMin(width * 10 + (text.at(next).unicode() - '0'), 1 << 16);
            ++next;
        }
        if (next >= text.size())
            break;
        const char16_t letter = text.at(next).unicode();
        if (letter == u'c' || letter == u'o' || letter == u'v') {
            // The zeros keep later positions equal to offsets in the request. "w%2o%2c%v" gives
            // five bytes, with 'o' at 1, 'c' at 3 and 'v' at 5; a 'v' without digits has width 0
            // and adds none.
            pattern.placeholders.append({int(pattern.bytes.size()), width, char(letter)});
            pattern.bytes.append(QByteArray(width, '\0'));
        } else if (letter == u'i') {
            pattern.bytes.append(encodePageIdentifier(identifier, width, 0));
        }
        i = next;
    }
    return pattern;
}

} // namespace

SimEcuConnection::SimEcuConnection(const ini::IniFile *definition, PageImages initialPages, QObject *parent)
    : EcuConnection(parent), pages(std::move(initialPages)), m_definition(definition)
{
    m_bigEndian = definition->Endianness.compare(QStringLiteral("big"), Qt::CaseInsensitive) == 0;
    // Pages are numbered from 1 while the definition's lists start at 0. A short or absent image
    // is filled up with zeros; a longer one keeps its length.
    for (int index = 0; index < definition->NPages; ++index) {
        QByteArray &image = pages[index + 1];
        const qint64 size = size_t(index) < definition->PageSizes.size() ? definition->PageSizes[size_t(index)] : 0;
        if (image.size() < size)
            image.append(QByteArray(size - image.size(), '\0'));
    }
    // Copied after the padding, so that flash and working memory start out identical.
    flash = pages;
    m_outputBlock = QByteArray(qMax(1, definition->OchBlockSize), '\0');
    buildPatterns();
}

// Writes that were not burned are lost: a byte changed from 3 to 5 reads 3 again unless its page
// was burned in between. Listeners see Disconnected and then Connected.
void SimEcuConnection::powerCycle()
{
    close();
    for (auto it = flash.begin(); it != flash.end(); ++it)
        pages.insert(it.key(), it.value());
    open();
}

// The order matters because answerRequest takes the first pattern that fits: output channels come
// first, then page by page read, write, burn and CRC. m_bigEndian has to be set before this runs.
void SimEcuConnection::buildPatterns()
{
    if (!m_definition->OchGetCommand.isEmpty())
        m_patterns.append(buildPattern(m_definition->OchGetCommand, QString(), 0, 'o', !m_bigEndian));
    const struct {
        const QStringList &templates;
        char kind;
    } kinds[] = {
        {m_definition->PageReadCommands, 'r'},
        {m_definition->PageChunkWriteCommands, 'w'},
        {m_definition->BurnCommands, 'b'},
        {m_definition->Crc32CheckCommands, 'c'},
    };
    for (int index = 0; index < m_definition->NPages; ++index) {
        const QString identifier = listAt(m_definition->PageIdentifiers, index);
        for (const auto &kind : kinds) {
            const QString commandTemplate = listAt(kind.templates, index);
            if (!commandTemplate.isEmpty())
                m_patterns.append(buildPattern(commandTemplate, identifier, index + 1, kind.kind, !m_bigEndian));
        }
    }
}

QString SimEcuConnection::connectionId() const
{
    return QStringLiteral("SIM:demo");
}

QString SimEcuConnection::displayName() const
{
    return QStringLiteral("Simulated ECU (demo)");
}

ConnectionStatus SimEcuConnection::status() const
{
    return m_status;
}

bool SimEcuConnection::open()
{
    m_status = ConnectionStatus::Connected;
    emit statusChanged(m_status);
    return true;
}

void SimEcuConnection::close()
{
    // The next open therefore starts in plain mode with empty buffers. Page images, console lines
    // and counters survive.
    m_toothLogActive = false;
    m_fastLinkActive = false;
    m_streamRateHz = 0;
    m_status = ConnectionStatus::Disconnected;
    m_replyBuffer.clear();
    m_requestBuffer.clear();
    emit statusChanged(m_status);
}

qint64 SimEcuConnection::write(const QByteArray &data)
{
    if (m_status != ConnectionStatus::Connected)
        return 0;
    m_requestBuffer.append(data);
    if (m_fastLinkActive)
        takePackets();
    else
        takeRequests();
    // The full size is reported even when the bytes are still waiting for the rest of a frame or
    // the command was lost.
    return data.size();
}

QByteArray SimEcuConnection::read(qint64 maxLength)
{
    // Runs before the count is taken, so that frames due now can go out with this read.
    produceStreamFrames();
    const qint64 count = qBound<qint64>(0, maxLength, m_replyBuffer.size());
    const QByteArray out = m_replyBuffer.left(count);
    m_replyBuffer.remove(0, count);
    if (!out.isEmpty())
        emit dataReceived(out);
    return out;
}

qint64 SimEcuConnection::bytesAvailable() const
{
    // The stream is produced lazily whenever the reader looks for bytes.
    const_cast<SimEcuConnection *>(this)->produceStreamFrames();
    return m_replyBuffer.size();
}

// Splits the buffered bytes into requests: complete frames with a good CRC
// are framed requests; anything else is taken whole as one unframed request,
// except a partial frame, which waits for the rest.
void SimEcuConnection::takeRequests()
{
    while (!m_requestBuffer.isEmpty()) {
        // A single byte cannot hold a length, so it is handled at once as an unframed request.
        if (m_requestBuffer.size() < 2)
            break;
        const int length = (quint8(m_requestBuffer[0]) << 8) | quint8(m_requestBuffer[1]);
        if (length >= 1 && length <= kMaxFramedPayload) {
            // A frame is two length bytes, the payload and a four-byte CRC, so a 3-byte payload
            // takes 9 bytes. On a CRC mismatch the whole buffer falls through to the unframed
            // path.
            if (m_requestBuffer.size() >= length + 6) {
                const QByteArray payload = m_requestBuffer.mid(2, length);
                if (bigEndian32At(m_requestBuffer, 2 + length) == crc32(payload)) {
                    m_requestBuffer.remove(0, length + 6);
                    handleRequest(payload, true);
                    continue;
                }
                break;
            }
            // A query letter can pass for the high byte of a length: 'S' followed by 0x00 reads as
            // 21248. A short buffer that starts with one of these letters is therefore answered
            // now instead of waiting for a frame of that size.
            const char first = m_requestBuffer.at(0);
            const bool shortQuery = first == 'F' || first == 'G' || first == 'Q' || first == 'S' || first == 'V';
            if (m_requestBuffer.size() <= kShortQueryLimit && shortQuery)
                break;
            return; // wait for the rest of the frame
        }
        break;
    }
    if (m_requestBuffer.isEmpty())
        return;
    const QByteArray whole = m_requestBuffer;
    m_requestBuffer.clear();
    handleRequest(whole, false);
}

void SimEcuConnection::handleRequest(const QByteArray &request, bool framed)
{
    if (const std::optional<Answer> hello = answerHello(request, framed)) {
        // Bytes buffered behind the hello are dropped, which also ends the loop in takeRequests.
        m_requestBuffer.clear();
        m_replyBuffer.append(EcuCommandService::frameCommand(char(hello->status) + hello->data));
        return;
    }
    Answer answer = answerRequest(request);
    if (answer.lost)
        return;
    // An unknown framed request gets an error status, an unknown unframed one gets silence. A lost
    // command is silent in both forms.
    if (!answer.present) {
        if (!framed)
            return;
        answer = {true, kStatusUnknown, {}};
    }
    // Only a framed reply has room for the status byte; an unframed caller sees the bare data,
    // which is empty for a refused write.
    if (framed)
        m_replyBuffer.append(EcuCommandService::frameCommand(char(answer.status) + answer.data));
    else
        m_replyBuffer.append(answer.data);
}

// Fixed commands are tried before the definition's patterns and win when both fit. The default
// Answer at the end has present unset, which tells handleRequest that nothing matched.
SimEcuConnection::Answer SimEcuConnection::answerRequest(const QByteArray &request)
{
    if (request.size() == 2 && request.at(0) == 'l')
        return answerLogger(quint8(request.at(1)));
    if (request == "F")
        return {true, kStatusOk, QByteArrayLiteral("001")};
    const QByteArray query = decodeCommand(m_definition->QueryCommand, 0);
    if ((!query.isEmpty() && request == query) || request == "Q" || request == "S")
        return {true, kStatusOk, m_definition->Signature.toLatin1()};
    const QByteArray version = decodeCommand(m_definition->VersionInfo, 0);
    if ((!version.isEmpty() && request == version) || request == "V")
        return {true, kStatusOk, kVersionText};
    const QByteArray configError = decodeCommand(m_definition->RetrieveConfigErrorCommand, 0);
    if (!configError.isEmpty() && request == configError)
        return {true, kStatusOk, QByteArrayLiteral("0")};
    if (request == "G")
        return {true, kStatusOk, m_consoleLines.isEmpty() ? QByteArray() : m_consoleLines.takeFirst().toLatin1()};
    // "Eabc" queues the line "ok: abc"; each "G" takes the oldest line, or gets an empty answer
    // when none is left.
    if (request.startsWith('E')) {
        m_consoleLines.append(QStringLiteral("ok: ") + QString::fromLatin1(request.mid(1)));
        return {true, kStatusOk, {}};
    }
    // Byte 1 is the CAN id, and an id without a name goes on to the patterns. The last byte is the
    // length wanted: a 5-byte name asked for with 20 gets 15 zeros behind it, and a longer name is
    // cut.
    if (request.size() == 7 && request.at(0) == 'r' && request.at(2) == 0x0F
        && canDeviceNames.contains(quint8(request.at(1)))) {
        const qsizetype count = quint8(request.at(6));
        return {true, kStatusOk, canDeviceNames.value(quint8(request.at(1))).leftJustified(count, '\0', true)};
    }
    for (const CommandPattern &pattern : std::as_const(m_patterns)) {
        if (const std::optional<Match> match = matchPattern(pattern, request))
            return answerPattern(pattern, *match);
    }
    return {};
}

SimEcuConnection::Answer SimEcuConnection::answerLogger(quint8 subCommand)
{
    switch (subCommand) {
    case 1:
    case 2:
        m_toothLogActive = subCommand == 1;
        // Makes the first log after a start or stop command available without a pause.
        m_toothLogReadyAt = 0;
        return {true, kStatusOk, {}};
    case 3:
    case 7:
    case 8:
    case 9:
    case 10: {
        const qint64 now = m_clock->wallMs();
        // After a log handed out at 1000 ms, reads are refused until 1060 ms.
        if (!m_toothLogActive || now < m_toothLogReadyAt)
            return {true, kStatusOutOfRange, {}};
        QByteArray log;
        switch (subCommand) {
        case 3:
            // The logger's clock is 32 bits wide and wraps; the time base
            // itself keeps counting.
            log = toothlog::synthesizeCompositeLog(qint32(quint32(quint64(m_compositeTimeBase) & 0xFFFFFFFFU)));
            break;
        case 7: log = toothlog::synthesizeToothLog(0); break;
        case 8: log = toothlog::synthesizeToothLog(1); break;
        case 9: log = toothlog::synthesizeToothLog(6); break;
        default: log = toothlog::synthesizeToothLog(7); break;
        }
        // Tooth logs move the time base on too, although only sub-command 3 passes it to its log.
        m_compositeTimeBase += kCompositeSpanUs;
        m_toothLogReadyAt = now + kLoggerPauseMs;
        return {true, kStatusOk, log};
    }
    default:
        return {true, kStatusUnknown, {}};
    }
}

// The first 'v' starts free data; before it each byte must equal the pattern's unless an 'o' or
// 'c' field covers it. For little-endian "w%2o%2c%v", the request 'w' 10 00 02 00 AA BB (hex)
// gives offset 16, count 2 and data AA BB.
std::optional<SimEcuConnection::Match> SimEcuConnection::matchPattern(const CommandPattern &pattern,
                                                                       const QByteArray &request)
{
    int dataPosition = -1;
    for (const CommandPattern::Placeholder &placeholder : pattern.placeholders) {
        if (placeholder.letter == 'v' && dataPosition < 0)
            dataPosition = placeholder.position;
    }
    // With a 'v' the request may be longer than the pattern, without one the sizes must be equal.
    // This also guards the indexing below.
    if (dataPosition >= 0 ? request.size() < pattern.bytes.size() : request.size() != pattern.bytes.size())
        return std::nullopt;
    for (qsizetype i = 0; i < pattern.bytes.size(); ++i) {
        if (dataPosition >= 0 && i >= dataPosition)
            break;
        bool variable = false;
        for (const CommandPattern::Placeholder &placeholder : pattern.placeholders) {
            if (placeholder.letter != 'v' && i >= placeholder.position && i < placeholder.position + placeholder.width)
                variable = true;
        }
        if (!variable && request.at(i) != pattern.bytes.at(i))
            return std::nullopt;
    }
    Match match;
    bool haveOffset = false;
    bool haveCount = false;
    for (const CommandPattern::Placeholder &placeholder : pattern.placeholders) {
        if (placeholder.letter == 'o' && !haveOffset) {
            match.offset = readField(request, placeholder.position, placeholder.width, pattern.littleEndian);
            haveOffset = true;
        } else if (placeholder.letter == 'c' && !haveCount) {
            match.count = readField(request, placeholder.position, placeholder.width, pattern.littleEndian);
            haveCount = true;
        }
    }
    if (dataPosition >= 0)
        match.data = request.mid(dataPosition);
    return match;
}

SimEcuConnection::Answer SimEcuConnection::answerPattern(const CommandPattern &pattern, const Match &match)
{
    // Asked before anything changes, so a lost output-channel read does not advance the simulation
    // either.
    if (losesCommand && losesCommand(pattern.kind))
        return {false, 0, {}, true};
    if (pattern.kind == 'o') {
        simulationStep();
        // A template without a count leaves it at 0, which selects the whole block. mid shortens a
        // range that runs past the end.
        const QByteArray block = match.count < 1 ? m_outputBlock : m_outputBlock.mid(match.offset, match.count);
        return {true, kStatusOk, block};
    }
    QByteArray &page = pages[pattern.pageNumber];
    switch (pattern.kind) {
    case 'r':
        return {true, kStatusOk, match.count < 1 ? page : page.mid(match.offset, match.count)};
    case 'w': {
        // The end follows from the data received, not from match.count. Eight bytes at offset 1020
        // end at 1028, so a 1024-byte page first grows by 4 zeros and the replacement then swaps
        // equal lengths.
        const qint64 end = match.offset + match.data.size();
        // A page that is already larger than kMaxPageBytes stays writable up to its own size.
        if (end > qMax<qint64>(kMaxPageBytes, page.size()))
            return {true, kStatusOutOfRange, {}};
        if (page.size() < end)
            page.append(QByteArray(end - page.size(), '\0'));
        page.replace(match.offset, match.data.size(), match.data);
        return {true, kStatusBurnOk, {}};
    }
    case 'b':
        ++m_burnCount;
        // Only this page reaches the flash; unburned changes to other pages stay in working
        // memory.
        flash.insert(pattern.pageNumber, page);
        return {true, kStatusBurnOk, {}};
    case 'c': {
        const QByteArray covered = match.count <= 0 ? page : page.mid(match.offset, match.count);
        const quint32 crc = crc32(covered) ^ crcCorruption.load();
        QByteArray answer;
        // The CRC goes out high byte first whatever the definition's byte order: 0x12345678 is
        // sent as 12 34 56 78.
        for (int shift = 24; shift >= 0; shift -= 8)
            answer.append(char((crc >> shift) & 0xFF));
        return {true, kStatusOk, answer};
    }
    default:
        return {};
    }
}

void SimEcuConnection::simulationStep()
{
    updateToothLogReadyBit();
    // Counted before the values are written, so the count is already 1 during the first write.
    ++m_stepCount;
    writeSimulatedValues();
}

} // namespace vl::comms
