// The DFU and serial-port scans of the firmware controller, and the two
// queries the preflight asks of them.

#include "firmware/FirmwareController.h"

#include "appcontroller/ControllerHost.h"
#include "comms/DeviceDetectionService.h"
#include "comms/SerialConnectionProvider.h"

#include <QPointer>
#include <QSerialPortInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Looks for ECUs on USB and on serial ports without blocking the interface. Each scan sets m_busy,
// collects its entries on a worker and stores them on the controller's thread, so scans and
// firmware runs exclude each other. The serial scan goes on to the DFU scan when the target board
// is still unknown, and either may end by fetching the board catalog. The stored lists and
// m_serialIndex are what the preflight queries read.
struct Scan {
    QVariantList devices;
    QString error;
};

const QString kSeparator = QStringLiteral("  \u00B7  ");

// Derives a board name from a USB product text. After an accepted first word, "Alpha X4" gives
// "alpha_x4"; a single word or another first word gives an empty string, which callers treat as
// unknown.
QString usbBoardOf(const QString &product)
{
    const QStringList words = product.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return {};
    if (words.first().compare(QLatin1String("rusEFI"), Qt::CaseInsensitive) != 0
        && words.first().compare(QLatin1String("Dralvex"), Qt::CaseInsensitive) != 0)
        return {};
    return words.mid(1).join(QLatin1Char('_')).toLower();
}

} // namespace

// Working offline counts as not connected, even if the status still says "Connected".
bool FirmwareController::isProjectEcuConnected() const
{
    return m_app->hasProject() && m_app->connectionStatus() == QLatin1String("Connected") && !m_app->workOffline();
}

// Returns the chosen port only if it answered with a signature. An index out of range or a silent
// port gives an empty map, so a port selected merely for display can never be rebooted.
QVariantMap FirmwareController::selectedSerialEcu() const
{
    if (m_serialIndex < 0 || m_serialIndex >= m_serialPorts.size())
        return {};
    const QVariantMap entry = m_serialPorts.at(m_serialIndex).toMap();
    return entry.value(QStringLiteral("signature")).toString().isEmpty() ? QVariantMap() : entry;
}

// The caller owns the provider. A factory, when set, replaces the real serial ports;
// serialPortLister does the same for the port list below.
std::unique_ptr<vl::comms::ConnectionProvider> FirmwareController::connectionProvider() const
{
    return connectionProviderFactory ? connectionProviderFactory()
                                     : std::make_unique<vl::comms::SerialConnectionProvider>();
}

QList<QPair<QString, QString>> FirmwareController::listSerialPorts() const
{
    if (serialPortLister)
        return serialPortLister();
    QList<QPair<QString, QString>> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description()});
    return ports;
}

void FirmwareController::scanDevices()
{
    if (m_busy)
        return;
    m_busy = true;
    report(QStringLiteral("USB DFU"), QStringLiteral("Scanning STM32 bootloaders\u2026"), 0);
    auto *watcher = new QFutureWatcher<Scan>(this);
    // Runs on the controller's thread. A failed scan stores an empty list, so an earlier device
    // cannot remain selectable for a flash.
    connect(watcher, &QFutureWatcher<Scan>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Scan scan = watcher->result();
        m_devices = scan.devices;
        m_busy = false;
        const QString found =
            QStringLiteral("%1 DFU device(s) found. Connect only the target ECU.").arg(m_devices.size());
        QString message = found;
        // An error comes before everything else. The catalog summary replaces the count only when
        // the chip is known, the board is not, and the catalog is loaded; if it is not loaded, it
        // is fetched after the report.
        if (!scan.error.isEmpty())
            message = scan.error;
        else if (targetBoard().isEmpty() && !dfuChip().isEmpty() && !m_boards.isEmpty())
            message = catalogSummary();
        report(QStringLiteral("USB DFU"), message, 1);
        if (!dfuChip().isEmpty() && targetBoard().isEmpty() && m_boards.isEmpty())
            fetchCatalog();
    });
    // The lambda captures nothing, so the worker cannot touch the controller while the scan runs.
    watcher->setFuture(QtConcurrent::run([] {
        Scan scan;
        try {
            scan.devices = vl::firmware::dfuDeviceEntries();
        } catch (const std::exception &error) {
            scan.devices.clear();
            scan.error = QString::fromUtf8(error.what());
        }
        return scan;
    }));
}

void FirmwareController::scanSerialPorts()
{
    if (m_busy)
        return;
    if (isProjectEcuConnected()) {
        report(QStringLiteral("Serial ports"),
               QStringLiteral("The project ECU is connected. Disconnect it to pick a port here."), 0);
        return;
    }
    m_busy = true;
    // Emptied before the scan, so that selectedSerialEcu() offers no port from an earlier one in
    // the meantime.
    m_serialPorts.clear();
    m_serialIndex = -1;
    report(QStringLiteral("Serial ports"), QStringLiteral("Sending a signature request to each serial port\u2026"), 0);

    QPointer<FirmwareController> self(this);
    auto provider = std::shared_ptr<vl::comms::ConnectionProvider>(connectionProvider());
    const QList<QPair<QString, QString>> ports = listSerialPorts();
    auto *watcher = new QFutureWatcher<QVariantList>(this);
    connect(watcher, &QFutureWatcher<QVariantList>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_serialPorts = watcher->result();
        m_busy = false;
        m_serialIndex = -1;
        // Two passes over the list: an answered signature wins over a USB board name, wherever it
        // stands. If port 0 has only a board name and port 1 a signature, port 1 is selected.
        for (const QString &key : {QStringLiteral("signature"), QStringLiteral("usbBoard")}) {
            for (int i = 0; i < m_serialPorts.size() && m_serialIndex < 0; ++i) {
                if (!m_serialPorts.at(i).toMap().value(key).toString().isEmpty())
                    m_serialIndex = i;
            }
        }
        // The first port is shown as selected when nothing identifies an ECU, but without a
        // signature it still does not count for a reboot.
        if (m_serialIndex < 0 && !m_serialPorts.isEmpty())
            m_serialIndex = 0;
        int answered = 0;
        for (const QVariant &entry : std::as_const(m_serialPorts))
            answered += entry.toMap().value(QStringLiteral("signature")).toString().isEmpty() ? 0 : 1;
        const int total = int(m_serialPorts.size());
        QString message;
        if (total == 0)
            message = QStringLiteral("No serial ports found. Plug in the ECU's USB cable and scan again.");
        else if (answered > 0)
            message = QStringLiteral("%1 of %2 serial port(s) answered with an ECU signature.").arg(answered).arg(total);
        else
            message = QStringLiteral("%1 serial port(s), none answered the signature request. An ECU already in DFU "
                                     "mode shows under USB DFU instead.")
                          .arg(total);
        report(QStringLiteral("Serial ports"), message, 1);
        // Possible only because m_busy is already cleared; scanDevices() would return at once
        // otherwise.
        if (targetBoard().isEmpty())
            scanDevices();
        else if (m_boards.isEmpty())
            fetchCatalog();
    });
    // The worker holds the provider through its shared pointer, since the detection service is
    // given only a raw one.
    watcher->setFuture(QtConcurrent::run([self, provider, ports] {
        vl::comms::DeviceDetectionService detection(provider.get());
        detection.onProgress = [self](const QString &text) {
            // Progress comes from the worker and is queued to the controller's thread, as m_status
            // may be written only there.
            QMetaObject::invokeMethod(
                self.data(),
                [self, text] {
                    if (!self)
                        return;
                    self->m_status = text;
                    emit self->changed();
                },
                Qt::QueuedConnection);
        };
        const std::vector<vl::comms::DetectedDevice> found = detection.detectSerialDevices();
        QVariantList entries;
        // Starts from the listed ports and not from the detected devices, so silent ports appear
        // too, with an empty signature and 115200 baud.
        for (const auto &[name, description] : ports) {
            // Brings the description into the form usbBoardOf() splits: "A__B" becomes "A B".
            QString product = description;
            product.replace(QLatin1Char('_'), QLatin1Char(' '));
            product = product.simplified();
            int baudRate = 115200;
            QString signature;
            for (const vl::comms::DetectedDevice &device : found) {
                if (device.port == name) {
                    baudRate = device.baudRate;
                    signature = device.signature;
                }
            }
            QString label = name;
            if (!product.isEmpty())
                label += kSeparator + product;
            label += kSeparator + (signature.isEmpty() ? QStringLiteral("no answer") : signature);
            entries.append(QVariantMap{{QStringLiteral("port"), name},
                                       {QStringLiteral("baudRate"), baudRate},
                                       {QStringLiteral("signature"), signature},
                                       {QStringLiteral("product"), product},
                                       {QStringLiteral("usbBoard"), usbBoardOf(product)},
                                       {QStringLiteral("label"), label}});
        }
        return entries;
    }));
}

// Ignored while busy, because a scan is about to replace the list. The index is not checked
// against the list here; selectedSerialEcu() does that.
void FirmwareController::selectSerialPort(int index)
{
    if (m_busy || index == m_serialIndex)
        return;
    m_serialIndex = index;
    emit changed();
}
