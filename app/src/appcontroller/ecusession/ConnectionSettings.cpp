// The project's connection block as the views edit it, the serial ports and
// J2534 drivers the pickers offer, and the serial ECU detection.

#include "appcontroller/AppController.h"

#include "comms/DeviceDetectionService.h"
#include "comms/EcuConnection.h"
#include "comms/SerialConnectionProvider.h"
#include "project/Project.h"
#include "comms/J2534Driver.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <mutex>
#include <thread>

// Shared by the controller and its detection threads. The controller clears
// owner when it is destroyed; a thread posts only while holding the lock and
// seeing the owner still there, so it never reaches a destroyed controller.
// probeLock lets one probe run at a time: a second call waits for the first.
struct AppController::DetectionGuard {
    std::mutex lock;
    AppController *owner = nullptr;
    std::mutex probeLock;

    // Runs call on the controller's thread rather than the caller's: it is queued with the
    // controller as its context, so Qt drops it if the controller goes before its event loop gets
    // there. Once owner is null, call is discarded without notice.
    template<typename Call>
    void post(Call call)
    {
        // Held only while the event is queued, not while call runs, so whatever reacts to the
        // signal never runs under this lock.
        const std::lock_guard<std::mutex> hold(lock);
        if (owner)
            QMetaObject::invokeMethod(
                owner, [app = owner, call = std::move(call)] { call(app); }, Qt::QueuedConnection);
    }
};

namespace {

// These keys are the contract with the views: connectionSettings() writes them and
// applyConnectionSettings() reads the same ones back.
const QString kProtocol = QStringLiteral("protocol");
const QString kPort = QStringLiteral("port");
const QString kBaudRate = QStringLiteral("baudRate");
const QString kHost = QStringLiteral("host");
const QString kTcpPort = QStringLiteral("tcpPort");
const QString kRequestRate = QStringLiteral("requestRateHz");
const QString kVerifyOnBurn = QStringLiteral("verifyOnBurn");
const QString kFastLink = QStringLiteral("fastLink");
const QString kFastLinkTcp = QStringLiteral("fastLinkTcp");
const QString kJ2534Device = QStringLiteral("j2534Device");

// The fallback serves only an absent key. One that is present but empty is returned as it is, so
// an empty baudRate converts to 0, not to 115200.
QVariant valueOr(const QVariantMap &map, const QString &key, const QVariant &fallback)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? fallback : it.value();
}

// Lists the ports of another provider without the one port the ECU session
// may hold open, so that a probe never disturbs the session.
class PortExcludingProvider : public vl::comms::ConnectionProvider
{
public:
    PortExcludingProvider(std::unique_ptr<vl::comms::ConnectionProvider> inner, QString excluded)
        : m_inner(std::move(inner)), m_excluded(std::move(excluded))
    {
    }
    QString displayName() const override { return m_inner->displayName(); }
    QStringList availablePorts() const override
    {
        QStringList ports = m_inner->availablePorts();
        // An empty name means that no port is held back, and the list passes through whole.
        if (!m_excluded.isEmpty())
            ports.removeAll(m_excluded);
        return ports;
    }
    std::unique_ptr<vl::comms::EcuConnection> createConnection(const QString &portName, int baudRate,
                                                               vl::comms::EcuCommsMonitor *monitor) const override
    {
        return m_inner->createConnection(portName, baudRate, monitor);
    }

private:
    std::unique_ptr<vl::comms::ConnectionProvider> m_inner;
    QString m_excluded;
};

// Uses the keys of the settings map for the connection values, plus a signature, which the
// settings block does not have.
QVariantMap detectionRecord(const vl::comms::DetectedDevice &device)
{
    return {{kProtocol, device.protocol}, {kPort, device.port},         {kBaudRate, device.baudRate},
            {QStringLiteral("signature"), device.signature},       {kHost, device.host},
            {kTcpPort, device.tcpPort}};
}

} // namespace

// With no project open the map still has every key, filled from a default-constructed block.
QVariantMap AppController::connectionSettings() const
{
    const vl::project::ConnectionSettings settings =
        m_project.project ? m_project.project->connection : vl::project::ConnectionSettings{};
    return {{kProtocol, settings.protocol},         {kPort, settings.port},
            {kBaudRate, int(settings.baudRate)},    {kHost, settings.host},
            {kTcpPort, int(settings.tcpPort)},      {kRequestRate, int(settings.requestRateHz)},
            {kVerifyOnBurn, settings.verifyOnBurn}, {kFastLink, settings.fastLink},
            {kFastLinkTcp, settings.fastLinkTcp},   {kJ2534Device, settings.j2534Device}};
}

void AppController::applyConnectionSettings(const QVariantMap &map)
{
    if (!m_project.project)
        return;
    // Starting from the stored block keeps any member that the map has no key for.
    vl::project::ConnectionSettings settings = m_project.project->connection;
    // Absent keys fall into two groups: protocol, port, baud rate, host and TCP port return to
    // fixed defaults, while the ones from the request rate on keep the project's value. A map with
    // only a port thus also sets the protocol to Serial and the baud rate to 115200.
    settings.protocol = valueOr(map, kProtocol, QStringLiteral("Serial")).toString();
    settings.port = valueOr(map, kPort, QString()).toString();
    settings.baudRate = valueOr(map, kBaudRate, 115200).toInt();
    settings.host = valueOr(map, kHost, QString()).toString();
    settings.tcpPort = valueOr(map, kTcpPort, 29001).toInt();
    settings.requestRateHz = valueOr(map, kRequestRate, int(settings.requestRateHz)).toInt();
    settings.verifyOnBurn = valueOr(map, kVerifyOnBurn, settings.verifyOnBurn).toBool();
    settings.fastLink = valueOr(map, kFastLink, settings.fastLink).toBool();
    settings.fastLinkTcp = valueOr(map, kFastLinkTcp, settings.fastLinkTcp).toBool();
    settings.j2534Device = valueOr(map, kJ2534Device, settings.j2534Device).toString();
    // A rate that isAllowedRequestRate() refuses is stored as 0, as is text that does not convert
    // to a number.
    if (settings.requestRateHz == 0 || !vl::project::isAllowedRequestRate(settings.requestRateHz))
        settings.requestRateHz = 0;

    // The block is stored in the open project before the save, so the
    // session gets it even when the file could not be written; the failure
    // is reported, never thrown into the views.
    QString failure;
    try {
        m_project.setConnectionSettings(settings);
        m_project.save();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    pushConnectionSettings();
    if (failure.isEmpty()) {
        setStatusMessage(QStringLiteral("Connection settings saved"));
    } else {
        setStatusMessage(QStringLiteral("Could not save connection settings"));
        emit errorOccurred(QStringLiteral("Could not save connection settings"), failure);
    }
    emit connectionChanged();
}

QStringList AppController::availableSerialPorts() const
{
    try {
        // The provider lives for this one call. A null from the factory or an exception gives an
        // empty list, so the picker shows no ports instead of failing.
        const std::unique_ptr<vl::comms::ConnectionProvider> provider =
            serialProviderFactory ? serialProviderFactory() : std::make_unique<vl::comms::SerialConnectionProvider>();
        return provider ? provider->availablePorts() : QStringList();
    } catch (const std::exception &) {
        return {};
    }
}

QVariantList AppController::j2534Devices() const
{
    QVariantList devices;
    try {
        const std::vector<vl::comms::j2534::DriverInfo> drivers =
            j2534DriverList ? j2534DriverList() : vl::comms::j2534::installedDrivers();
        for (const vl::comms::j2534::DriverInfo &driver : drivers)
            devices.append(QVariantMap{{QStringLiteral("label"), driver.label()},
                                       {QStringLiteral("library"), driver.library},
                                       {QStringLiteral("iso15765"), driver.iso15765}});
    } catch (const std::exception &) {
        // Drops the entries gathered so far: the caller gets the full list or none.
        return {};
    }
    return devices;
}

// Starts the probe on its own thread and returns without waiting for it. Results arrive as
// ecuDetectionProgress signals and one closing ecuDetectionFinished.
void AppController::detectSerialEcus()
{
    // Created by the first detection and reused by later ones, so that they all share one
    // probeLock.
    if (!m_detection.guard) {
        m_detection.guard = std::make_shared<DetectionGuard>();
        m_detection.guard->owner = this;
    }
    std::unique_ptr<vl::comms::ConnectionProvider> provider;
    try {
        provider = serialProviderFactory ? serialProviderFactory()
                                         : std::make_unique<vl::comms::SerialConnectionProvider>();
    } catch (const std::exception &) {
    }
    // Reached when the factory threw or returned null. PortExcludingProvider calls its inner
    // provider unchecked, so there must be one.
    if (!provider)
        provider = std::make_unique<vl::comms::SerialConnectionProvider>();

    // The port the ECU session uses (or is about to open) is left alone.
    QString sessionPort;
    // Read here, on the calling thread, so that the detection thread never touches the project.
    // Offline, or with another protocol, the name stays empty and every port is probed.
    if (m_project.project && !m_project.project->workOffline
        && m_project.project->connection.protocol == QLatin1String("Serial"))
        sessionPort = m_project.project->connection.port;
    auto probeProvider = std::make_shared<PortExcludingProvider>(std::move(provider), sessionPort);

    // Captures shared pointers and not this, because the detached thread may outlive the
    // controller. Its copy of probeProvider also keeps alive the object behind the raw pointer
    // that the service gets.
    std::thread([guard = m_detection.guard, probeProvider] {
        QVariantList records;
        {
            // Taken on the detection thread, so a second call waits here and not in the caller.
            // Two quick calls give two full runs, each with its own ecuDetectionFinished.
            const std::lock_guard<std::mutex> oneAtATime(guard->probeLock);
            vl::comms::DeviceDetectionService service(probeProvider.get());
            service.onProgress = [guard](const QString &message) {
                guard->post([message](AppController *app) { emit app->ecuDetectionProgress(message); });
            };
            try {
                for (const vl::comms::DetectedDevice &device : service.detectSerialDevices())
                    records.append(detectionRecord(device));
            } catch (const std::exception &) {
            }
        }
        // Posted after an exception too, then with an empty list if the detection itself threw, so
        // a view waiting for the end is always told while the controller lives.
        guard->post([records](AppController *app) { emit app->ecuDetectionFinished(records); });
    }).detach();
}

// Waits for a post() in progress, then clears owner. A probe still running goes on to its end with
// its posts dropped, and the guard is freed with the last shared pointer to it. No guard means
// that no detection was ever started.
AppController::DetectionOwner::~DetectionOwner()
{
    if (!guard)
        return;
    const std::lock_guard<std::mutex> hold(guard->lock);
    guard->owner = nullptr;
}
