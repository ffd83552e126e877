/*
 * Finds ECUs on serial ports and TCP hosts by sending short queries and judging whether the reply
 * reads like a signature. The serial search opens each port at one baud rate after another until a
 * plausible answer comes. The TCP search probes a given host directly, or else first sifts each
 * /24 network for reachable addresses in parallel and then probes those one by one. Both collect
 * bytes with readReply and turn them into text with signatureText. The searches block their
 * caller, and the callbacks run on the caller's thread.
 */
#include "comms/DeviceDetectionService.h"

#include "comms/ConnectionProvider.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/TcpBridgeConnection.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <exception>
#include <future>

namespace vl::comms {
namespace {

constexpr int kReplyLimit = 256;
constexpr int kSerialDeadlineMs = 1000;
constexpr int kSerialIdleMs = 500;
constexpr int kTcpDeadlineMs = 800;
constexpr int kTcpIdleMs = 200;
constexpr int kPauseAfterFoundMs = 500;
constexpr int kTcpSettleMs = 50;
constexpr int kReachWaitMs = 500;
constexpr int kBatchSize = 30;
constexpr int kLastHost = 254;

// NUL counts as space here, which QString::trimmed() would leave in place, so a terminating zero
// does not stay in the signature.
bool isSignatureSpace(QChar c)
{
    const char16_t code = c.unicode();
    return code == 0 || code == 9 || code == 10 || code == 13 || code == 32;
}

QString signatureTrim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSignatureSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSignatureSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString asciiText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.append(quint8(byte) < 0x80 ? QChar(char16_t(quint8(byte))) : QChar(u'?'));
    return text;
}

// A private (RFC 1918) or link-local IPv4 address: one of the local network.
bool isLocalNetworkAddress(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 ip = address.toIPv4Address();
    return (ip >> 24) == 10 || (ip >> 20) == ((172U << 4) | 1) || (ip >> 16) == ((192U << 8) | 168)
        || (ip >> 16) == ((169U << 8) | 254);
}

bool codesInRange(const QString &text)
{
    // An empty text passes, so callers test for emptiness or length themselves. A tab or a NUL
    // inside the text fails.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 10 && c.unicode() <= 126; });
}

// Reads until the deadline, a full buffer, a trailing NUL or a pause of
// idleMs after the first bytes.
QByteArray readReply(EcuConnection *connection, int deadlineMs, int idleMs)
{
    QByteArray buffer;
    QElapsedTimer overall;
    overall.start();
    QElapsedTimer idle;
    idle.start();
    while (overall.elapsed() < deadlineMs && buffer.size() < kReplyLimit) {
        // Asking for no more than the room left keeps the reply within the limit across several
        // reads.
        const QByteArray bytes = connection->read(kReplyLimit - buffer.size());
        if (!bytes.isEmpty()) {
            buffer.append(bytes);
            idle.restart();
            if (buffer.endsWith('\0'))
                break;
        } else if (!buffer.isEmpty() && idle.elapsed() > idleMs) {
            break;
        } else if (connection->status() != ConnectionStatus::Connected) {
            // The link state is looked at only after a read that brought nothing, so bytes that
            // arrived before a disconnect are still collected.
            break;
        }
    }
    return buffer;
}

// True when a plain TCP connection to one of the ports succeeds.
bool hostReachable(const QString &host, const std::vector<int> &ports)
{
    for (const int port : ports) {
        // A fresh socket for each port, created on the thread that uses it; the blocking wait
        // needs no event loop there. A port that does not answer costs up to 500 ms.
        QTcpSocket socket;
        socket.connectToHost(host, quint16(port));
        const bool connected = socket.waitForConnected(kReachWaitMs);
        socket.abort();
        if (connected)
            return true;
    }
    return false;
}

} // namespace

DeviceDetectionService::DeviceDetectionService(ConnectionProvider *provider) : m_provider(provider) {}

void DeviceDetectionService::progress(const QString &line) const
{
    if (onProgress)
        onProgress(line);
}

void DeviceDetectionService::found(const DetectedDevice &device) const
{
    if (onDeviceFound)
        onDeviceFound(device);
}

// Accepts framed and plain replies alike. The result is not yet judged: noise comes back as text
// too, and callers pass it to isPlausibleSignature.
QString DeviceDetectionService::signatureText(const QByteArray &reply)
{
    std::optional<QString> candidate;
    if (reply.size() >= 7) {
        // A frame is a big-endian length, the payload and four more bytes: 00 14 announces 20
        // characters and needs 26 bytes in all. A plain reply rarely passes for one, because two
        // letters make a huge length: "sp" reads as 29552, far beyond the 256 bytes that readReply
        // collects.
        const int length = (quint8(reply[0]) << 8) | quint8(reply[1]);
        if (length != 0 && reply.size() >= length + 6)
            candidate = signatureTrim(asciiText(reply.mid(2, length)));
    }
    // When the supposed payload is blank or holds codes outside the text range, the whole reply is
    // taken as plain text instead.
    if (!candidate || candidate->trimmed().isEmpty() || !codesInRange(*candidate))
        return signatureTrim(asciiText(reply));
    return *candidate;
}

bool DeviceDetectionService::isPlausibleSignature(const QString &signature)
{
    return signature.size() >= 3 && codesInRange(signature);
}

// The preferred rate comes first, then 115200, 38400 and the others, without repeats. With 9600,
// 38400 and 115200 in the list and 9600 preferred, the order is 9600, 115200, 38400. The order
// matters for speed, since a silent rate costs about a second.
std::vector<int> DeviceDetectionService::baudRateOrder(int preferred) const
{
    std::vector<int> order;
    if (preferred > 0)
        order.push_back(preferred);
    std::vector<int> sorted = baudRates;
    const auto rank = [](int rate) { return rate == 115200 ? 0 : rate == 38400 ? 1 : 2; };
    // The sort is stable, so rates of equal rank keep the order of the configured list.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return rank(a) < rank(b); });
    for (const int rate : sorted) {
        if (std::find(order.begin(), order.end(), rate) == order.end())
            order.push_back(rate);
    }
    return order;
}

std::optional<QString> DeviceDetectionService::querySerialSignature(EcuConnection *connection)
{
    connection->write(QByteArrayLiteral("Q"));
    const QByteArray reply = readReply(connection, kSerialDeadlineMs, kSerialIdleMs);
    if (reply.isEmpty())
        return std::nullopt;
    return signatureText(reply);
}

// Returns the first rate that gives a plausible signature. At a wrong rate an ECU may stay silent
// or send noise, and both lead on to the next rate.
std::optional<DetectedDevice> DeviceDetectionService::probeSerialPort(const QString &port,
                                                                      const std::vector<int> &rates)
{
    for (const int rate : rates) {
        std::unique_ptr<EcuConnection> connection = m_provider->createConnection(port, rate, nullptr);
        if (!connection || !connection->open())
            continue;
        const std::optional<QString> signature = querySerialSignature(connection.get());
        // Closed before the next rate is tried, since that opens the same port through a new
        // connection.
        connection->close();
        if (signature && isPlausibleSignature(*signature))
            return DetectedDevice{port, rate, *signature, QString(), 0, QStringLiteral("Serial")};
    }
    return std::nullopt;
}

std::vector<DetectedDevice> DeviceDetectionService::detectSerialDevices()
{
    std::vector<DetectedDevice> devices;
    const QStringList ports = m_provider ? m_provider->availablePorts() : QStringList();
    if (ports.isEmpty()) {
        progress(QStringLiteral("No COM ports found."));
        return devices;
    }
    // Zero stands for no preferred rate.
    const std::vector<int> rates = baudRateOrder(0);
    for (const QString &port : ports) {
        progress(QStringLiteral("Scanning %1...").arg(port));
        if (const std::optional<DetectedDevice> device = probeSerialPort(port, rates)) {
            devices.push_back(*device);
            found(*device);
            progress(QStringLiteral("FOUND: %1").arg(device->signature));
            QThread::msleep(kPauseAfterFoundMs);
        }
    }
    if (devices.empty())
        progress(QStringLiteral("Serial scan complete. No ECUs found on COM ports."));
    else
        progress(QStringLiteral("Serial scan complete. Found %1 device(s).").arg(devices.size()));
    return devices;
}

std::optional<DetectedDevice> DeviceDetectionService::findSerialDevice(const QString &signature,
                                                                       int preferredBaudRate,
                                                                       const QString &preferredPort)
{
    if (signature.trimmed().isEmpty() || !m_provider)
        return std::nullopt;
    const QStringList listed = m_provider->availablePorts();
    QStringList ports;
    // The preferred port is tried first, but only when it is present now; the loop below leaves it
    // out so that it is not probed twice.
    if (!preferredPort.trimmed().isEmpty() && listed.contains(preferredPort))
        ports << preferredPort;
    for (const QString &port : listed) {
        if (port != preferredPort)
            ports << port;
    }
    const std::vector<int> rates = baudRateOrder(preferredBaudRate);
    const QString wanted = signatureTrim(signature);
    for (const QString &port : std::as_const(ports)) {
        const std::optional<DetectedDevice> device = probeSerialPort(port, rates);
        // Both sides are trimmed alike and must then match exactly, including case. A port that
        // answers with another signature is given up without trying its remaining rates.
        if (device && signatureTrim(device->signature) == wanted)
            return device;
    }
    return std::nullopt;
}

std::optional<QString> DeviceDetectionService::queryTcpSignature(EcuConnection *connection,
                                                                 const QByteArray &request)
{
    // Without a request on the wire there is no reply to wait for, so a failed write saves the 800
    // ms deadline.
    if (connection->write(request) <= 0)
        return std::nullopt;
    const QString signature = signatureText(readReply(connection, kTcpDeadlineMs, kTcpIdleMs));
    if (!isPlausibleSignature(signature) || signature.trimmed().isEmpty())
        return std::nullopt;
    return signature;
}

std::optional<DetectedDevice> DeviceDetectionService::probeTcpHost(const QString &host)
{
    const QByteArray framedQ = EcuCommandService::frameCommand(QByteArrayLiteral("Q"));
    const QByteArray framedS = EcuCommandService::frameCommand(QByteArrayLiteral("S"));
    for (const int port : tcpPorts) {
        TcpBridgeConnection connection(host, port);
        if (!connection.open())
            continue;
        QThread::msleep(kTcpSettleMs);
        std::optional<QString> signature;
        // The plain requests go before the framed ones, and the first plausible answer ends the
        // loop. The assignment inside the condition leaves signature empty when none succeeds.
        for (const QByteArray &request : {QByteArrayLiteral("Q"), QByteArrayLiteral("S"), framedQ, framedS}) {
            if ((signature = queryTcpSignature(&connection, request)))
                break;
        }
        if (!signature) {
            connection.write(QByteArrayLiteral("F"));
            QThread::msleep(kTcpSettleMs);
            // The answer to "F" is read and dropped; left in the stream it would be taken for the
            // start of the reply to the next request.
            connection.read(kReplyLimit);
            for (const QByteArray &request : {framedQ, framedS}) {
                if ((signature = queryTcpSignature(&connection, request)))
                    break;
            }
        }
        connection.close();
        if (signature) {
            progress(QStringLiteral("FOUND: %1 at %2:%3").arg(*signature, host).arg(port));
            // A device on TCP has no baud rate, so 0 is stored, and its port name is composed as
            // "TCP:host:port".
            return DetectedDevice{QStringLiteral("TCP:%1:%2").arg(host).arg(port), 0, *signature, host, port,
                                  QStringLiteral("TcpBridge")};
        }
    }
    return std::nullopt;
}

QList<LocalInterface> DeviceDetectionService::localInterfaces()
{
    QList<LocalInterface> result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        LocalInterface local;
        local.up = interface.flags().testFlag(QNetworkInterface::IsUp);
        local.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            local.addresses << entry.ip();
        result << local;
    }
    return result;
}

// The private and link-local IPv4 addresses of the interfaces that are up
// and not loopback, in their order. A scan of a public address's /24 would
// probe other people's hosts.
QStringList DeviceDetectionService::localIPv4Addresses(const QList<LocalInterface> &interfaces)
{
    QStringList addresses;
    for (const LocalInterface &interface : interfaces) {
        if (!interface.up || interface.loopback)
            continue;
        for (const QHostAddress &address : interface.addresses) {
            // Tests the address family as well, so IPv6 addresses drop out here.
            if (isLocalNetworkAddress(address))
                addresses << address.toString();
        }
    }
    return addresses;
}

QStringList DeviceDetectionService::subnetPrefixes(const QString &subnet)
{
    // The machine's interfaces are queried only when no subnet was given, as the other overload
    // ignores them otherwise.
    return subnetPrefixes(subnet, subnet.trimmed().isEmpty() ? localInterfaces() : QList<LocalInterface>());
}

QStringList DeviceDetectionService::subnetPrefixes(const QString &subnet, const QList<LocalInterface> &interfaces)
{
    QStringList prefixes;
    if (!subnet.trimmed().isEmpty()) {
        const QString first = subnet.split(u' ', Qt::SkipEmptyParts).value(0);
        const QStringList parts = first.section(u'/', 0, 0).split(u'.', Qt::SkipEmptyParts);
        if (parts.size() >= 3)
            prefixes << parts.mid(0, 3).join(u'.');
        return prefixes;
    }
    // An interface stands for the /24 around its address, whatever its real netmask is.
    for (const QString &address : localIPv4Addresses(interfaces)) {
        const QStringList parts = address.split(u'.');
        if (parts.size() == 4)
            prefixes << parts.mid(0, 3).join(u'.');
    }
    return prefixes;
}

std::vector<DetectedDevice> DeviceDetectionService::detectTcpDevices(const QString &host, const QString &subnet)
{
    std::vector<DetectedDevice> devices;
    // A given host takes precedence: the subnet is then not looked at, and the host is probed
    // without the reachability test.
    if (!host.trimmed().isEmpty()) {
        progress(QStringLiteral("Probing %1...").arg(host));
        if (const std::optional<DetectedDevice> device = probeTcpHost(host.trimmed())) {
            devices.push_back(*device);
            found(*device);
        }
    } else {
        const QStringList prefixes = subnetPrefixes(subnet);
        if (prefixes.isEmpty()) {
            progress(QStringLiteral("No subnets to scan."));
            return devices;
        }
        for (const QString &prefix : prefixes) {
            progress(QStringLiteral("TCP: Scanning subnet %1.0/24...").arg(prefix));
            QStringList reachable;
            // Hosts 1 to 254 go in nine batches: 1 to 30, 31 to 60 and so on, the last being 241
            // to 254. A batch is finished before the next starts, so no more than 30 connection
            // attempts run at once.
            for (int start = 1; start <= kLastHost; start += kBatchSize) {
                const int last = qMin(start + kBatchSize - 1, kLastHost);
                progress(QStringLiteral("TCP: Scanning %1.0/24... (%2/254)").arg(prefix).arg(last));
                std::vector<std::future<std::optional<QString>>> tasks;
                // The tasks capture a copy of the port list, so the worker threads do not touch
                // the service's members.
                const std::vector<int> ports = tcpPorts;
                for (int number = start; number <= last; ++number) {
                    const QString candidate = QStringLiteral("%1.%2").arg(prefix).arg(number);
                    // The explicit launch policy gives each host its own thread; the default
                    // policy may defer the work until get(), which would test the hosts one after
                    // another.
                    tasks.push_back(std::async(std::launch::async, [candidate, ports]() -> std::optional<QString> {
                        if (hostReachable(candidate, ports))
                            return candidate;
                        return std::nullopt;
                    }));
                }
                std::exception_ptr failure;
                // The results are taken in the order of the host numbers, not in the order of
                // completion, so reachable stays sorted within a prefix.
                for (auto &task : tasks) {
                    try {
                        if (const std::optional<QString> reached = task.get())
                            reachable << *reached;
                    } catch (...) {
                        // The first exception is kept while the remaining tasks are still
                        // collected, and it is rethrown once the batch has ended. It then leaves
                        // the whole scan, so the devices found so far reach the caller only
                        // through onDeviceFound.
                        if (!failure)
                            failure = std::current_exception();
                    }
                }
                if (failure)
                    std::rethrow_exception(failure);
            }
            if (reachable.isEmpty())
                continue;
            progress(QStringLiteral("TCP: Found %1 reachable host(s), probing for ECU...").arg(reachable.size()));
            // The probes run one at a time on the calling thread, which keeps the progress lines
            // and found callbacks in order and free of concurrent calls.
            for (const QString &candidate : std::as_const(reachable)) {
                if (const std::optional<DetectedDevice> device = probeTcpHost(candidate)) {
                    devices.push_back(*device);
                    found(*device);
                }
            }
        }
    }
    if (devices.empty())
        progress(QStringLiteral("TCP scan complete. No ECUs found."));
    else
        progress(QStringLiteral("TCP scan complete. Found %1 device(s).").arg(devices.size()));
    return devices;
}

} // namespace vl::comms
