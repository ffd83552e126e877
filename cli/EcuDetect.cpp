/*
 * Looks for ECUs over serial ports, TCP or a J2534 cable and prints what answered. Both probing
 * paths fill one list of DeviceLine records, which a single function prints and whose emptiness
 * decides the exit code. Progress goes to stderr and results to stdout, so the two can be
 * redirected separately. Text that came from a device passes through escapeDeviceText before it is
 * printed.
 */
#include "EcuDetect.h"

#include "comms/DeviceDetectionService.h"
#include "comms/EcuCommandService.h"
#include "comms/J2534CanConnection.h"
#include "comms/TuneCommsService.h"
#include "comms/SerialConnectionProvider.h"

#include <QTextStream>

#include <cstdio>
#include <optional>
#include <vector>

namespace vl::cli {
namespace {

// A common shape for both probing paths. A baudRate of 0 means the link has none, and the speed is
// then left out of the printed line.
struct DeviceLine {
    QString kind;
    QString port;
    int baudRate = 0;
    QString signature;
};

// Flushed after each message so progress shows up while a scan is still running.
void detectLog(const QString &text)
{
    std::fprintf(stderr, "[detect] %s\n", escapeDeviceText(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

void printDevices(const std::vector<DeviceLine> &devices)
{
    for (const DeviceLine &device : devices) {
        QString line = device.kind + u' ' + escapeDeviceText(device.port);
        if (device.baudRate > 0)
            line += QStringLiteral(" @ %1").arg(device.baudRate);
        line += QStringLiteral(" -> \"") + escapeDeviceText(device.signature) + QStringLiteral("\"\n");
        std::fputs(line.toLocal8Bit().constData(), stdout);
    }
    std::printf("%d device(s) found\n", int(devices.size()));
    std::fflush(stdout);
}

void j2534Log(const QString &text)
{
    std::fprintf(stderr, "[j2534] %s\n", escapeDeviceText(text).toLocal8Bit().constData());
}

// The J2534 cable probe; a value when the command ends early with it.
std::optional<int> detectJ2534(std::vector<DeviceLine> &devices)
{
    comms::J2534CanConnection connection(comms::J2534CanSettings::fromEnvironment());
    QObject::connect(&connection, &comms::EcuConnection::errorOccurred, j2534Log);
    // A cable that cannot be opened ends the command with 1 at once, without the device list or
    // count.
    if (!connection.open())
        return 1;
    QString cable;
    QTextStream(&cable) << "cable " << connection.driverVersions() << ", " << connection.batteryVoltage() << " V, "
                        << connection.displayName();
    j2534Log(cable);
    std::fflush(stderr);
    comms::EcuCommandService commands;
    comms::TuneCommsService service(&commands);
    const std::optional<QString> signature = service.readSignature(&connection);
    // A missing or blank signature adds no device. The function still returns nullopt, so the
    // caller prints a count of 0 and returns 1.
    if (signature && !signature->trimmed().isEmpty())
        devices.push_back({QStringLiteral("J2534"), connection.connectionId(), 0, signature->trimmed()});
    connection.close();
    return std::nullopt;
}

} // namespace

// The backslash is escaped as well, so a real line feed and a literal backslash followed by n stay
// distinguishable. Codes below 0x20 and from 0x7F to 0x9F become two hex digits, for example 0x1B
// gives \x1b, while characters from 0xA0 upwards pass unchanged.
QString escapeDeviceText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n')
            out += QStringLiteral("\\n");
        else if (code == u'\r')
            out += QStringLiteral("\\r");
        else if (code == u'\t')
            out += QStringLiteral("\\t");
        else if (code == u'\\')
            out += QStringLiteral("\\\\");
        else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0))
            out += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

int ecuDetect(const QStringList &args)
{
    // value() gives an empty string for a missing argument, and an empty mode leads to the serial
    // scan. The host is used only in tcp mode.
    const QString mode = args.value(0);
    const QString host = args.value(1);
    if (!mode.isEmpty() && mode != u"serial" && mode != u"tcp" && mode != u"j2534") {
        std::fprintf(stderr, "ecu-detect: unknown mode '%s' (use serial, tcp or j2534)\n",
                     escapeDeviceText(mode).toLocal8Bit().constData());
        return 2;
    }
    std::vector<DeviceLine> devices;
    if (mode == u"j2534") {
        const std::optional<int> early = detectJ2534(devices);
        if (early)
            return *early;
    } else {
        comms::SerialConnectionProvider provider;
        comms::DeviceDetectionService detection(&provider);
        detection.onProgress = detectLog;
        const std::vector<comms::DetectedDevice> found =
            mode == u"tcp" ? detection.detectTcpDevices(host, QString()) : detection.detectSerialDevices();
        for (const comms::DetectedDevice &device : found)
            devices.push_back({device.protocol, device.port, device.baudRate, device.signature});
    }
    printDevices(devices);
    return devices.empty() ? 1 : 0;
}

} // namespace vl::cli
