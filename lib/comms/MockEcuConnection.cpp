/*
 * Plays the ECU in memory. write() picks an answer by the first byte of the data, and deliver()
 * logs it and emits dataReceived before write() returns, so a directly connected receiver runs
 * inside the write. Page images sit in one map shared by setPage() and the page reads, so a page
 * keeps its content from one read to the next. Nothing is answered until open() has set the status
 * to Connected.
 */
#include "comms/MockEcuConnection.h"

#include "comms/CommandTemplate.h"
#include "comms/EcuCommsMonitor.h"

#include <QRandomGenerator>

namespace vl::comms {
namespace {

constexpr qint64 kFirstPageSize = 1024;
constexpr qint64 kCreatedPageSize = 65536;

// The caller must make sure that at + 1 is inside bytes. The bytes 01 02 give 258.
int bigEndian16(const QByteArray &bytes, int at)
{
    return (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]);
}

} // namespace

MockEcuConnection::MockEcuConnection(const QString &signature, const QByteArray &outputChannelTemplate,
                                     const QByteArray &outputChannelRequest, EcuCommsMonitor *monitor,
                                     QObject *parent)
    : EcuConnection(parent),
      m_signature(asciiBytes(signature)),
      m_outputChannelRequest(outputChannelRequest),
      m_outputChannelTemplate(outputChannelTemplate),
      m_monitor(monitor)
{
    m_pages.insert(1, randomBytes(kFirstPageSize));
}

QString MockEcuConnection::connectionId() const
{
    return QStringLiteral("MOCK:ECU");
}

QString MockEcuConnection::displayName() const
{
    return QStringLiteral("Mock ECU Connection");
}

ConnectionStatus MockEcuConnection::status() const
{
    return m_status;
}

bool MockEcuConnection::open()
{
    m_status = ConnectionStatus::Connected;
    emit statusChanged(m_status);
    return true;
}

void MockEcuConnection::close()
{
    m_status = ConnectionStatus::Disconnected;
    emit statusChanged(m_status);
}

QByteArray MockEcuConnection::read(qint64 maxLength)
{
    Q_UNUSED(maxLength);
    return {};
}

void MockEcuConnection::setPage(int pageNumber, const QByteArray &bytes)
{
    m_pages.insert(pageNumber, bytes);
}

QByteArray MockEcuConnection::randomBytes(qint64 count)
{
    // Leaving the bytes uninitialized is fine because the loop writes each of them.
    QByteArray out(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        out[i] = char(QRandomGenerator::global()->generate() >> 24);
    return out;
}

qint64 MockEcuConnection::write(const QByteArray &data)
{
    if (m_status != ConnectionStatus::Connected)
        return 0;
    if (m_monitor)
        m_monitor->log(0, data, QStringLiteral("Mock ECU Rx"));
    // An empty write is logged but goes no further, since data.at(0) needs a byte.
    if (data.isEmpty())
        return 0;

    // The letters win over the output-channel request: one that starts with S, V or R never
    // reaches the default case.
    switch (data.at(0)) {
    case 'S':
        deliver(m_signature, QStringLiteral("Mock Signature Response"));
        break;
    case 'V':
        deliver(QByteArrayLiteral("Velmora-Mock-1.0"), QStringLiteral("Mock Version Response"));
        break;
    case 'R': {
        QString source;
        const QByteArray reply = pageReadReply(data, &source);
        // The source stays empty when the request was too short. A request for 0 bytes sets it, so
        // an empty reply is still delivered.
        if (!source.isEmpty())
            deliver(reply, source);
        break;
    }
    default:
        // The whole request has to match here, not just its first byte.
        if (data == m_outputChannelRequest)
            deliver(randomBytes(m_outputChannelTemplate.size()), QStringLiteral("Mock OCH Response"));
        break;
    }
    return data.size();
}

// "R", page, offset and count (both big-endian): count bytes of the page from
// offset on, zero-filled past its end. An unknown page is made up first.
QByteArray MockEcuConnection::pageReadReply(const QByteArray &request, QString *source)
{
    if (request.size() < 6)
        return {};
    const int page = quint8(request[1]);
    const int offset = bigEndian16(request, 2);
    const int count = bigEndian16(request, 4);
    auto it = m_pages.find(page);
    // Storing the made-up page lets later reads of it return the same bytes.
    if (it == m_pages.end())
        it = m_pages.insert(page, randomBytes(kCreatedPageSize));
    QByteArray reply(count, '\0');
    const QByteArray &image = it.value();
    // An offset past the end makes the difference negative, which is bounded to 0. With a
    // 1024-byte page, offset 1000 and count 100, 24 bytes are copied and the other 76 stay zero.
    const qint64 available = qBound<qint64>(0, image.size() - offset, qint64(count));
    for (qint64 i = 0; i < available; ++i)
        reply[i] = image[offset + i];
    *source = QStringLiteral("Mock Page Read Response (P%1 O%2 C%3)").arg(page).arg(offset).arg(count);
    return reply;
}

void MockEcuConnection::deliver(const QByteArray &reply, const QString &source)
{
    if (m_monitor)
        m_monitor->log(1, reply, source);
    emit dataReceived(reply);
}

} // namespace vl::comms
