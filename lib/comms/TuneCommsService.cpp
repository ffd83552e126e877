#include "comms/TuneCommsService.h"

#include "comms/CommandTemplate.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"

#include "ini/IniFile.h"

#include <stdexcept>

namespace vl::comms {
namespace {

constexpr int kQueryPauseMs = 50;
constexpr int kQueryWaitMs = 500;
constexpr int kQueryCollect = 16;
constexpr int kQueryIdleMs = 20;
constexpr int kForceCollect = 64;
constexpr int kForceSettleMs = 100;
constexpr int kReadAttempts = 3;
constexpr int kRetryPauseMs = 50;
constexpr int kLegacyIdlePauseMs = 50;
constexpr int kLegacyIdleReads = 10;
constexpr int kTextQueryAttempts = 2;
constexpr int kTextQueryPauseMs = 100;
constexpr int kTextReplyLimit = 1024;
constexpr int kConfigErrorLimit = 2048;
constexpr int kVersionTimeoutMs = 1000;
constexpr int kConfigErrorTimeoutMs = 2000;
constexpr int kBurnTimeoutMs = 3000;
constexpr int kCrcTimeoutMs = 2000;
constexpr int kLegacyChunkPauseMs = 10;
constexpr int kLegacyPagePauseMs = 20;
constexpr int kLegacyBurnPauseMs = 100;
constexpr int kDefaultReadChunk = 256;
constexpr int kMaxReadChunk = 32767;
constexpr int kDefaultWriteChunk = 128;
constexpr int kMaxWriteChunk = 4096;

QString listAt(const QStringList &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

std::optional<qint32> pageSizeAt(const ini::IniFile &definition, int index)
{
    if (index < 0 || size_t(index) >= definition.PageSizes.size())
        return std::nullopt;
    return definition.PageSizes[size_t(index)];
}

// Bytes as text (0x80 and above as "?") without trailing NUL, LF and CR.
QString replyText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes)
        text.append(quint8(c) < 0x80 ? QChar(quint8(c)) : QChar(u'?'));
    while (!text.isEmpty() && (text.back() == u'\0' || text.back() == u'\n' || text.back() == u'\r'))
        text.chop(1);
    return text;
}

// Printable ASCII, tab, LF, CR or NUL throughout, with at least one printable byte.
bool looksLikeText(const QByteArray &bytes)
{
    bool printable = false;
    for (const char c : bytes) {
        const quint8 byte = quint8(c);
        if (byte >= 32 && byte <= 126)
            printable = true;
        else if (byte != '\t' && byte != '\n' && byte != '\r' && byte != 0)
            return false;
    }
    return printable;
}

quint32 bigEndian32(const QByteArray &bytes)
{
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
        | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
}

int readChunkSize(int blockingFactor)
{
    if (blockingFactor <= 0)
        return kDefaultReadChunk;
    return qMin(blockingFactor, kMaxReadChunk);
}

int writeChunkSize(int blockingFactor)
{
    if (blockingFactor < 1)
        return kDefaultWriteChunk;
    return qMin(blockingFactor, kMaxWriteChunk);
}

int transferTimeout(qint64 bytes)
{
    return EcuCommandService::scaleTimeout(int(qMin<qint64>(bytes, 1 << 24)), 300, 500);
}

bool writeWhole(EcuConnection *connection, const QByteArray &bytes)
{
    return connection->write(bytes) == bytes.size();
}

// A framed write or burn: the ECU must carry it out. The command layer counts
// status 0x83 as a success, but here it means the ECU did not know the
// command and took nothing.
EcuCommandResult requireCarriedOut(EcuCommandResult result)
{
    if (result.success && !result.carriedOut()) {
        result.success = false;
        result.errorMessage = QStringLiteral("Unknown command (status 0x83)");
    }
    return result;
}

} // namespace

TuneCommsService::TuneCommsService(EcuCommandService *commands) : m_commands(commands) {}

void TuneCommsService::sleep(int ms)
{
    m_commands->clock().sleepMs(ms);
}

void TuneCommsService::resetProtocolCache()
{
    m_cachedConnection = nullptr;
    m_framedProtocol = false;
    m_protocolKnown = false;
}

bool TuneCommsService::usesCrcProtocol(EcuConnection *connection)
{
    if (m_protocolKnown && m_cachedConnection == connection)
        return m_framedProtocol;
    m_cachedConnection = connection;
    m_framedProtocol = queryCrcProtocol(connection);
    m_protocolKnown = true;
    return m_framedProtocol;
}

bool TuneCommsService::queryCrcProtocol(EcuConnection *connection)
{
    if (!connection || connection->write(QByteArrayLiteral("F")) != 1)
        return false;
    sleep(kQueryPauseMs);
    const CommsDeadline deadline(m_commands->clock(), kQueryWaitMs);
    QByteArray answer;
    while (answer.size() < 3) {
        if (deadline.hasExpired())
            return false;
        const QByteArray chunk = connection->read(kQueryCollect - answer.size());
        if (chunk.isEmpty())
            sleep(kQueryIdleMs);
        else
            answer.append(chunk);
    }
    return replyText(answer.left(3)) == QStringLiteral("001");
}

void TuneCommsService::forceCrcProtocol(EcuConnection *connection)
{
    m_commands->setConnection(connection);
    if (connection && connection->write(QByteArrayLiteral("F")) == 1) {
        sleep(kQueryPauseMs);
        const CommsDeadline deadline(m_commands->clock(), kQueryWaitMs);
        qint64 collected = 0;
        while (collected < kForceCollect && !deadline.hasExpired()) {
            QByteArray chunk = connection->read(kForceCollect - collected);
            if (chunk.isEmpty()) {
                sleep(kForceSettleMs / 2);
                chunk = connection->read(kForceCollect - collected);
                if (chunk.isEmpty())
                    break;
            }
            collected += chunk.size();
        }
    }
    sleep(kForceSettleMs);
    m_commands->drainInput();
    m_cachedConnection = connection;
    m_framedProtocol = true;
    m_protocolKnown = true;
}

QByteArray TuneCommsService::decodeCommand(const QString &text, char canId)
{
    return comms::decodeCommand(text, canId);
}

std::optional<QByteArray> TuneCommsService::buildChunkWriteCommand(const ini::IniFile &definition, int pageIndex,
                                                                   int offset, const QByteArray &data)
{
    const QString chunkWrite = listAt(definition.PageChunkWriteCommands, pageIndex);
    if (chunkWrite.isEmpty())
        return std::nullopt;
    const QByteArray payload = expandCommandTemplate(chunkWrite, listAt(definition.PageIdentifiers, pageIndex),
                                                     offset, int(data.size()), data, definition.Endianness, 0);
    if (payload.size() > EcuCommandService::kMaxRequestPayload)
        return std::nullopt;
    return EcuCommandService::frameCommand(payload);
}

std::optional<QString> TuneCommsService::sendConsoleCommand(EcuConnection *connection, const QString &text,
                                                            int timeoutMs)
{
    m_commands->setConnection(connection);
    return m_commands->sendTextCommand(text, timeoutMs);
}

// One text query: a framed command, or the bare request written and the
// reply read after an optional pause. Empty when nothing usable came back.
QByteArray TuneCommsService::exchangeText(EcuConnection *connection, bool framed, const QByteArray &request,
                                          int timeoutMs, int replyLimit, int pauseMs)
{
    if (framed) {
        const EcuCommandResult result = m_commands->sendCommand(request, 0, timeoutMs);
        return result.success ? result.data : QByteArray();
    }
    if (!connection || !writeWhole(connection, request))
        return {};
    if (pauseMs > 0)
        sleep(pauseMs);
    return connection->read(replyLimit);
}

std::optional<QString> TuneCommsService::querySignature(EcuConnection *connection, const QString &query)
{
    m_commands->setConnection(connection);
    const bool framed = usesCrcProtocol(connection);
    const QByteArray request = asciiBytes(query);
    for (int attempt = 0; attempt < kTextQueryAttempts; ++attempt) {
        const QByteArray answer =
            exchangeText(connection, framed, request, kVersionTimeoutMs, kTextReplyLimit, kTextQueryPauseMs);
        if (answer.size() > 3)
            return replyText(answer);
        sleep(kTextQueryPauseMs);
    }
    return std::nullopt;
}

std::optional<QString> TuneCommsService::readSignature(EcuConnection *connection)
{
    const std::optional<QString> q = querySignature(connection, QStringLiteral("Q"));
    const std::optional<QString> s = querySignature(connection, QStringLiteral("S"));
    if (s && !s->isEmpty() && s->startsWith(QStringLiteral("Speeduino"), Qt::CaseInsensitive))
        return s;
    if (q && !q->isEmpty())
        return q;
    return s;
}

bool TuneCommsService::verifySignature(EcuConnection *connection, const ini::IniFile &definition)
{
    const QString expected = definition.Signature.trimmed();
    const std::optional<QString> q = querySignature(connection, QStringLiteral("Q"));
    if (q && !q->isEmpty() && q->trimmed() == expected)
        return true;
    const std::optional<QString> s = querySignature(connection, QStringLiteral("S"));
    return s && !s->isEmpty() && s->trimmed() == expected;
}

QString TuneCommsService::readVersionInfo(EcuConnection *connection, const ini::IniFile &definition)
{
    m_commands->setConnection(connection);
    const bool framed = usesCrcProtocol(connection);
    const QString query = definition.VersionInfo.isEmpty() ? QStringLiteral("V") : definition.VersionInfo;
    const QByteArray request = comms::decodeCommand(query, 0);
    return replyText(exchangeText(connection, framed, request, kVersionTimeoutMs, kTextReplyLimit));
}

std::optional<QString> TuneCommsService::readConfigError(EcuConnection *connection, const ini::IniFile &definition)
{
    m_commands->setConnection(connection);
    const bool framed = usesCrcProtocol(connection);
    const QString query =
        definition.RetrieveConfigErrorCommand.isEmpty() ? QStringLiteral("e") : definition.RetrieveConfigErrorCommand;
    const QByteArray request = asciiBytes(query);
    const QByteArray answer =
        exchangeText(connection, framed, request, kConfigErrorTimeoutMs, kConfigErrorLimit);
    if (answer.isEmpty() || !looksLikeText(answer))
        return std::nullopt;
    const QString text = replyText(answer);
    if (text.trimmed().isEmpty() || text == QStringLiteral("0"))
        return std::nullopt;
    return text;
}

// One page read request and its answer: framed through the command layer in
// its current binding with up to three attempts, or unframed on the given
// connection until exactly count bytes came.
std::optional<QByteArray> TuneCommsService::queryTemplate(EcuConnection *connection, bool framed,
                                                          const QByteArray &request, int count)
{
    if (framed) {
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            if (attempt > 0) {
                sleep(kRetryPauseMs);
                m_commands->drainInput();
            }
            const EcuCommandResult result = m_commands->sendCommand(request, count, transferTimeout(count));
            if (result.success)
                return result.data;
        }
        return std::nullopt;
    }
    if (!connection || !writeWhole(connection, request) || count < 1)
        return std::nullopt;
    QByteArray answer;
    int idleReads = 0;
    while (answer.size() < count) {
        const QByteArray chunk = connection->read(count - answer.size());
        if (!chunk.isEmpty()) {
            answer.append(chunk);
            idleReads = 0;
            continue;
        }
        sleep(kLegacyIdlePauseMs);
        if (++idleReads >= kLegacyIdleReads)
            return std::nullopt;
    }
    if (answer.size() != count)
        return std::nullopt;
    return answer;
}

std::optional<QByteArray> TuneCommsService::readPage(EcuConnection *connection, const ini::IniFile &definition,
                                                     int pageIndex, const Progress &progress)
{
    const std::optional<qint32> size = pageSizeAt(definition, pageIndex);
    const QString readCommand = listAt(definition.PageReadCommands, pageIndex);
    if (!size || *size <= 0 || readCommand.isEmpty())
        return std::nullopt;
    const bool framed = usesCrcProtocol(connection);
    const int chunk = readChunkSize(definition.BlockingFactor);
    const QString identifier = listAt(definition.PageIdentifiers, pageIndex);

    QByteArray page(*size, '\0');
    for (qint32 offset = 0; offset < *size; offset += qMin(chunk, *size - offset)) {
        const int count = qMin(chunk, *size - offset);
        const QByteArray request =
            expandCommandTemplate(readCommand, identifier, offset, count, std::nullopt, definition.Endianness, 0);
        const std::optional<QByteArray> answer = queryTemplate(connection, framed, request, count);
        if (!answer || answer->size() != count) {
            throw std::runtime_error(
                QStringLiteral("Failed to read page %1 at offset %2").arg(pageIndex + 1).arg(offset).toStdString());
        }
        page.replace(offset, count, *answer);
        if (progress)
            progress(offset + count, *size);
    }
    return page;
}

PageImages TuneCommsService::readPages(EcuConnection *connection, const ini::IniFile &definition,
                                       const Progress &progress)
{
    qint64 total = 0;
    for (int index = 0; index < definition.NPages; ++index) {
        const std::optional<qint32> size = pageSizeAt(definition, index);
        if (size && !listAt(definition.PageReadCommands, index).isEmpty())
            total += *size;
    }
    if (progress)
        progress(0, total);

    PageImages pages;
    qint64 before = 0;
    for (int index = 0; index < definition.NPages; ++index) {
        const Progress pageProgress = progress ? Progress([&](qint64 done, qint64) { progress(before + done, total); })
                                               : Progress();
        const std::optional<QByteArray> page = readPage(connection, definition, index, pageProgress);
        if (page && !page->isEmpty()) {
            pages.insert(index + 1, *page);
            before += page->size();
        }
    }
    return pages;
}

bool TuneCommsService::writeChunk(EcuConnection *connection, const ini::IniFile &definition, int pageIndex,
                                  int offset, const QByteArray &data)
{
    m_commands->setConnection(connection);
    const QString chunkWrite = listAt(definition.PageChunkWriteCommands, pageIndex);
    if (chunkWrite.isEmpty())
        return false;
    const bool framed = usesCrcProtocol(connection);
    const QByteArray command = expandCommandTemplate(chunkWrite, listAt(definition.PageIdentifiers, pageIndex),
                                                     offset, int(data.size()), data, definition.Endianness, 0);
    if (framed)
        return requireCarriedOut(m_commands->sendCommand(command, 0, transferTimeout(command.size()))).success;
    if (!connection || !writeWhole(connection, command))
        return false;
    sleep(kLegacyChunkPauseMs);
    return true;
}

PageWriteResult TuneCommsService::writePage(EcuConnection *connection, const ini::IniFile &definition, int pageIndex,
                                            const QByteArray &data, bool burnAfter)
{
    PageWriteResult result;
    m_commands->setConnection(connection);
    const QString chunkWrite = listAt(definition.PageChunkWriteCommands, pageIndex);
    if (chunkWrite.isEmpty())
        return result; // nothing can be written to this page: neither written nor burned
    const std::optional<qint32> pageSize = pageSizeAt(definition, pageIndex);
    const qint64 length = pageSize ? qMin<qint64>(data.size(), qMax(0, *pageSize)) : data.size();
    const bool framed = usesCrcProtocol(connection);
    const QString identifier = listAt(definition.PageIdentifiers, pageIndex);

    // Every chunk is sent even after a failure, as the ECU expects whole
    // pages; the first failure is reported and keeps the page from a burn.
    result.written = true;
    const int chunk = writeChunkSize(definition.BlockingFactor);
    for (qint64 offset = 0; offset < length; offset += chunk) {
        const int count = int(qMin<qint64>(chunk, length - offset));
        const QByteArray command = expandCommandTemplate(chunkWrite, identifier, int(offset), count,
                                                         data.mid(offset, count), definition.Endianness, 0);
        QString failure;
        if (framed) {
            const EcuCommandResult sent =
                requireCarriedOut(m_commands->sendCommand(command, 0, transferTimeout(command.size())));
            if (!sent.success)
                failure = sent.errorMessage;
        } else if (!connection || !writeWhole(connection, command)) {
            failure = QStringLiteral("Command write failed");
        } else {
            sleep(kLegacyPagePauseMs);
        }
        if (!failure.isEmpty() && result.written) {
            result.written = false;
            result.errorMessage =
                QStringLiteral("Failed to write page %1 at offset %2: %3").arg(pageIndex + 1).arg(offset).arg(failure);
        }
    }
    if (!burnAfter || !result.written)
        return result;

    const EcuCommandResult burned = burn(connection, definition, pageIndex);
    result.burned = burned.success;
    if (!burned.success)
        result.errorMessage = QStringLiteral("Failed to burn page %1: %2").arg(pageIndex + 1).arg(burned.errorMessage);
    return result;
}

PagesWriteResult TuneCommsService::writePages(EcuConnection *connection, const ini::IniFile &definition,
                                              const PageImages &pages, bool burnAfter)
{
    PagesWriteResult result;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        const PageWriteResult page = writePage(connection, definition, it.key() - 1, it.value(), burnAfter);
        if (!page.ok() && result.errorMessage.isEmpty())
            result.errorMessage = page.errorMessage;
        result.pages.insert(it.key(), page);
    }
    return result;
}

bool TuneCommsService::burnPage(EcuConnection *connection, const ini::IniFile &definition, int pageIndex)
{
    m_commands->setConnection(connection);
    return burn(connection, definition, pageIndex).success;
}

// The burn of one page with the command layer already bound: acknowledged
// (status 0x00 or 0x04), or the failure. A page without a burn command
// counts as burned.
EcuCommandResult TuneCommsService::burn(EcuConnection *connection, const ini::IniFile &definition, int pageIndex)
{
    EcuCommandResult result;
    const QString burnCommand = listAt(definition.BurnCommands, pageIndex);
    if (burnCommand.isEmpty()) {
        result.success = true;
        return result;
    }
    const bool framed = usesCrcProtocol(connection);
    const QByteArray command = expandCommandTemplate(burnCommand, listAt(definition.PageIdentifiers, pageIndex), 0, 0,
                                                     std::nullopt, definition.Endianness, 0);
    if (framed) {
        result = requireCarriedOut(m_commands->sendCommand(command, 0, kBurnTimeoutMs));
        if (definition.PageActivationDelay > 0)
            sleep(definition.PageActivationDelay);
        return result;
    }
    if (!connection || !writeWhole(connection, command)) {
        result.status = 0xFF;
        result.errorMessage = QStringLiteral("Command write failed");
        return result;
    }
    sleep(qMax(definition.PageActivationDelay, kLegacyBurnPauseMs));
    result.success = true;
    return result;
}

std::optional<quint32> TuneCommsService::readPageCrc(EcuConnection *connection, const ini::IniFile &definition,
                                                     int pageIndex)
{
    m_commands->setConnection(connection);
    const std::optional<qint32> size = pageSizeAt(definition, pageIndex);
    const QString crcCommand = listAt(definition.Crc32CheckCommands, pageIndex);
    if (!size || *size <= 0 || crcCommand.isEmpty() || !usesCrcProtocol(connection))
        return std::nullopt;
    const QByteArray command = expandCommandTemplate(crcCommand, listAt(definition.PageIdentifiers, pageIndex), 0,
                                                     *size, std::nullopt, definition.Endianness, 0);
    const EcuCommandResult result = m_commands->sendCommand(command, 4, kCrcTimeoutMs);
    if (!result.success || result.data.size() < 4)
        return std::nullopt;
    return bigEndian32(result.data);
}

} // namespace vl::comms
