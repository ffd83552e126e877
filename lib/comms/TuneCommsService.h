#pragma once

// Moves calibration pages between the program and an ECU using only what the
// ECU definition says about the ECU's protocol: the per-page command
// templates, the block size, the byte order, the page sizes, the delay after
// a burn and the query texts.
//
// The service holds no connection: every operation is given the connection
// to use and, except the page reads, binds the command layer to it first.
// It finds out once per connection whether the ECU speaks the framed
// protocol (answer "001" to the one-byte query "F") or the older unframed
// one, in which command bytes are written as they are.
//
// Writes and burns report every failure: a page whose chunks were not all
// acknowledged is not burned, and a failed burn leaves the page not burned.
// A framed chunk write or burn that the ECU answers with status 0x83 (it does
// not know the command) failed, although the command layer counts the status
// as a success.

#include "comms/EcuCommandResult.h"
#include "comms/PageImages.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace vl::ini {
struct IniFile;
}

namespace vl::tune {
struct Tune;
}

namespace vl::comms {

class EcuCommandService;
class EcuConnection;

// The outcome of writing one page (and burning it when asked).
struct PageWriteResult {
    bool written = false;  // every chunk was acknowledged; false when the page has no write command
    bool burned = false;   // the burn was acknowledged, or the page has no burn command
    QString errorMessage;  // the first failure; empty when none

    bool ok() const { return errorMessage.isEmpty(); }
};

// The outcome of writing several pages.
struct PagesWriteResult {
    QMap<int, PageWriteResult> pages; // by page number
    QString errorMessage;             // the first failure; empty when none

    bool ok() const { return errorMessage.isEmpty(); }
};

class TuneCommsService
{
public:
    // Bytes done and total of a transfer.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit TuneCommsService(EcuCommandService *commands);

    EcuCommandService *commands() const { return m_commands; }

    // Forgets which connection's protocol is known.
    void resetProtocolCache();
    // True when the ECU on this connection speaks the framed protocol; asked
    // once per connection.
    bool usesCrcProtocol(EcuConnection *connection);
    // Asks the ECU now, without the cache.
    bool queryCrcProtocol(EcuConnection *connection);
    // Makes the connection count as framed (after a query whose answer is
    // read away).
    void forceCrcProtocol(EcuConnection *connection);

    // A query text of the definition as bytes.
    static QByteArray decodeCommand(const QString &text, char canId = 0);
    // One complete framed chunk-write request; no value without a template.
    static std::optional<QByteArray> buildChunkWriteCommand(const ini::IniFile &definition, int pageIndex, int offset,
                                                            const QByteArray &data);

    std::optional<QString> sendConsoleCommand(EcuConnection *connection, const QString &text, int timeoutMs);
    std::optional<QString> readSignature(EcuConnection *connection);
    bool verifySignature(EcuConnection *connection, const ini::IniFile &definition);
    // Empty when nothing came.
    QString readVersionInfo(EcuConnection *connection, const ini::IniFile &definition);
    // The ECU's configuration-error message; none when there is no error.
    std::optional<QString> readConfigError(EcuConnection *connection, const ini::IniFile &definition);

    // The whole page at pageIndex (0 for page number 1); none when the page
    // has no size or no read command. Throws std::runtime_error "Failed to
    // read page %1 at offset %2" when a chunk cannot be read.
    std::optional<QByteArray> readPage(EcuConnection *connection, const ini::IniFile &definition, int pageIndex,
                                       const Progress &progress = {});
    // Every page that has a size and a read command, by page number. Throws
    // as readPage does.
    PageImages readPages(EcuConnection *connection, const ini::IniFile &definition, const Progress &progress = {});

    // Every page read and decoded into a tune that carries the definition's
    // signature and page count and the time of the read. The pages read go
    // to pagesOut when given (untouched when a page read throws).
    tune::Tune readTuneFromEcu(EcuConnection *connection, const ini::IniFile &definition,
                               PageImages *pagesOut = nullptr, const Progress &progress = {});

    bool writeChunk(EcuConnection *connection, const ini::IniFile &definition, int pageIndex, int offset,
                    const QByteArray &data);
    PageWriteResult writePage(EcuConnection *connection, const ini::IniFile &definition, int pageIndex,
                              const QByteArray &data, bool burn);
    // Each page in ascending page number order.
    PagesWriteResult writePages(EcuConnection *connection, const ini::IniFile &definition, const PageImages &pages,
                                bool burn);
    // The tune's pages (encoded from its field values, else its own page
    // images; nothing without either), each written and burned when asked.
    PagesWriteResult writeTune(EcuConnection *connection, const ini::IniFile &definition, const tune::Tune &tune,
                               bool burn);
    bool burnPage(EcuConnection *connection, const ini::IniFile &definition, int pageIndex);
    // The ECU's CRC-32 of the page; none when it cannot be asked.
    std::optional<quint32> readPageCrc(EcuConnection *connection, const ini::IniFile &definition, int pageIndex);

private:

    std::optional<QString> querySignature(EcuConnection *connection, const QString &query);
    QByteArray exchangeText(EcuConnection *connection, bool framed, const QByteArray &request, int timeoutMs,
                            int replyLimit, int pauseMs = 0);
    std::optional<QByteArray> queryTemplate(EcuConnection *connection, bool framed, const QByteArray &request,
                                            int count);
    EcuCommandResult burn(EcuConnection *connection, const ini::IniFile &definition, int pageIndex);
    void sleep(int ms);

    EcuCommandService *m_commands = nullptr;
    EcuConnection *m_cachedConnection = nullptr;
    bool m_framedProtocol = false;
    bool m_protocolKnown = false;
};

} // namespace vl::comms
