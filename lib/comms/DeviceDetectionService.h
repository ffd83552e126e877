#pragma once

// Finds ECUs on the serial ports of the computer or on a TCP subnet: every
// candidate is asked for its signature, and each one that answers with a
// plausible signature becomes a DetectedDevice. Every operation is a
// blocking call that runs the whole scan on the caller's thread and reports
// through the two callback members.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vl::comms {

class ConnectionProvider;
class EcuConnection;

struct DetectedDevice {
    QString port;        // the serial port name, or "TCP:host:port"
    int baudRate = 0;    // 0 for TCP
    QString signature;
    QString host;        // empty for serial
    int tcpPort = 0;     // 0 for serial
    QString protocol;    // "Serial" or "TcpBridge"
};

// One network interface of the computer as the subnet choice sees it.
struct LocalInterface {
    bool up = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

class DeviceDetectionService
{
public:
    std::function<void(const QString &)> onProgress;
    std::function<void(const DetectedDevice &)> onDeviceFound;

    // The provider lists serial ports and builds their connections; it must
    // outlive the service.
    explicit DeviceDetectionService(ConnectionProvider *provider);

    std::vector<int> baudRates{115200, 57600, 38400, 9600};
    std::vector<int> tcpPorts{29001, 29002};

    std::vector<DetectedDevice> detectSerialDevices();
    // One host when host is not blank, else every host of the chosen /24
    // subnets (subnet text, else the local network's subnets of the
    // computer's interfaces).
    std::vector<DetectedDevice> detectTcpDevices(const QString &host, const QString &subnet);
    std::optional<DetectedDevice> findSerialDevice(const QString &signature, int preferredBaudRate,
                                                   const QString &preferredPort);

    // The text of a signature reply (framed or raw), trimmed of NUL, tab,
    // line feed, carriage return and space.
    static QString signatureText(const QByteArray &reply);
    static bool isPlausibleSignature(const QString &signature);
    std::vector<int> baudRateOrder(int preferred) const;
    // The /24 prefixes ("192.168.7") a blank-host scan covers: the subnet
    // text's, else one for each private (10/8, 172.16/12, 192.168/16) or
    // link-local (169.254/16) IPv4 address of the interfaces that are up and
    // not loopback. A public address is never the base of a scan.
    static QStringList subnetPrefixes(const QString &subnet, const QList<LocalInterface> &interfaces);
    // The same over the computer's interfaces.
    static QStringList subnetPrefixes(const QString &subnet);

private:
    std::optional<QString> querySerialSignature(EcuConnection *connection);
    std::optional<DetectedDevice> probeSerialPort(const QString &port, const std::vector<int> &rates);
    std::optional<QString> queryTcpSignature(EcuConnection *connection, const QByteArray &request);
    std::optional<DetectedDevice> probeTcpHost(const QString &host);
    static QList<LocalInterface> localInterfaces();
    static QStringList localIPv4Addresses(const QList<LocalInterface> &interfaces);
    void progress(const QString &line) const;
    void found(const DetectedDevice &device) const;

    ConnectionProvider *m_provider = nullptr;
};

} // namespace vl::comms
