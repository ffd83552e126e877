#include "session/CommsController.h"

#include "comms/EcuConnection.h"
#include "comms/J2534CanConnection.h"
#include "comms/J2534Driver.h"
#include "comms/RfcConnection.h"
#include "comms/SerialEcuConnection.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpBridgeConnection.h"
#include "comms/TcpPacketSniffer.h"
#include "tune/TuneCodec.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <utility>

using vl::comms::ConnectionStatus;

namespace {

const QString kDisconnected = QStringLiteral("Disconnected");
const QString kError = QStringLiteral("Error");
const QString kNoJ2534Driver = QStringLiteral("No J2534 driver is installed. Install the driver that came with the "
                                              "cable, or set $J2534_LIBRARY to the driver file.");

constexpr int kMonitorIntervalMs = 1000;
constexpr int kConsoleIntervalMs = 200;
constexpr int kDefaultStreamRate = 60;
constexpr int kUnlimitedStreamRate = 65535;
constexpr int kFastLinkHoldOffMs = 3500;
constexpr int kHelloTimeoutMs = 500;
constexpr int kMaxFastLinkFailures = 2;
constexpr int kLiveTickIntervalMs = 16; // live values reach the GUI at most this often
// The simulated ECU answers inside write, so polling it "as fast as it
// answers" would never wait for anything and keep a core busy. Without a
// request rate it is polled like an ECU at the fastest listed rate.
constexpr int kSimulatedEcuPollMs = 2;

bool isListedRequestRate(int rate)
{
    return rate == 10 || rate == 25 || rate == 50 || rate == 100 || rate == 250 || rate == 500;
}

bool declaresConstant(const vl::ini::IniFile &ini, const QString &name)
{
    for (const auto &entry : ini.Pages)
        for (const vl::ini::IniField &field : entry.second.Fields)
            if (field.Name == name)
                return true;
    return false;
}

// Whether the project's device setting names one of the installed drivers;
// the setting may only choose among them.
bool namesInstalledDriver(const QString &deviceSetting)
{
    for (const vl::comms::j2534::DriverInfo &driver : vl::comms::j2534::installedDrivers())
        if (deviceSetting == driver.library || deviceSetting == driver.name || deviceSetting == driver.label())
            return true;
    return false;
}

void registerSessionTypes()
{
    qRegisterMetaType<std::shared_ptr<vl::tune::Tune>>("std::shared_ptr<vl::tune::Tune>");
    qRegisterMetaType<vl::project::ConnectionSettings>("vl::project::ConnectionSettings");
    qRegisterMetaType<QMap<int, QByteArray>>("QMap<int,QByteArray>");
    qRegisterMetaType<DatalogStreamBatch>("DatalogStreamBatch");
    qRegisterMetaType<vl::ini::IniLoggerDefinition>("vl::ini::IniLoggerDefinition");
}

} // namespace

CommsController::CommsController(QObject *parent)
    : QObject(parent),
      m_monitor(this),
      m_commands(nullptr, &m_clock),
      m_tuneComms(&m_commands),
      m_liveData(&m_commands, &m_clock),
      m_snapshotHost(this),
      m_evaluator(&m_snapshotHost)
{
    registerSessionTypes();

    m_monitorTimer = new QTimer(this);
    m_monitorTimer->setInterval(kMonitorIntervalMs);
    connect(m_monitorTimer, &QTimer::timeout, this, &CommsController::monitorTick);
    connect(this, &CommsController::progressChanged, this,
            [this](int, const QString &, bool visible) { m_progressShown = visible; });

    m_pollTimer = new QTimer(this);
    m_consoleTimer = new QTimer(this);
    m_consoleTimer->setInterval(kConsoleIntervalMs);
    connect(m_consoleTimer, &QTimer::timeout, this, &CommsController::consoleTick);

    m_packetProxy = new vl::comms::TcpPacketSniffer(this);
    connect(m_packetProxy, &vl::comms::TcpPacketSniffer::stateChanged, this, &CommsController::packetSnifferState);
    connect(m_packetProxy, &vl::comms::TcpPacketSniffer::packets, this, &CommsController::packetSnifferBatch);
    connect(m_packetProxy, &vl::comms::TcpPacketSniffer::peerRefused, this, &CommsController::packetSnifferPeerRefused);

    m_captureTimer = new QTimer(this);
    m_captureTimer->setSingleShot(true);
    connect(m_captureTimer, &QTimer::timeout, this, &CommsController::toothCaptureTick);

    m_pollTimer->setTimerType(Qt::PreciseTimer);
    m_pollTimer->setInterval(0);
    connect(m_pollTimer, &QTimer::timeout, this, &CommsController::pollTick);

    m_liveData.notifyIntervalMs = kLiveTickIntervalMs;
    // Values set from another thread (the self-tests' overrides) are
    // published on this controller's thread, like polled ones.
    m_liveData.onValuesUpdated = [this] {
        if (QThread::currentThread() == thread())
            publishLiveSample();
        else
            QMetaObject::invokeMethod(this, &CommsController::publishLiveSample, Qt::QueuedConnection);
    };
    m_liveData.onConsoleText = [this](const QString &text) { emit consoleText(text); };
    m_liveData.onCriticalErrorChanged = [this](bool active) { onCriticalErrorChanged(active); };
    m_liveData.onPageRefreshTriggered = [this](int pageNumber) { requestPageRefresh(pageNumber); };
    m_liveData.onChunkWritten = [this](int pageIndex, int offset, const QByteArray &data) {
        applyChunkWrite(pageIndex, offset, data);
    };
    m_liveData.onChunkWriteFailed = [this](const vl::comms::LiveDataService::ChunkWrite &write,
                                           const QString &error) { reportChunkWriteFailure(write, error); };
}

CommsController::~CommsController()
{
    dropConnection();
}

vl::comms::SimEcuConnection *CommsController::simulatedEcu() const
{
    return m_simulator;
}

bool CommsController::replaceSimulatedEcu(std::unique_ptr<vl::comms::SimEcuConnection> replacement)
{
    if (!replacement || !m_simulator || m_connection.get() != m_simulator)
        return false;
    m_simulator = replacement.get();
    m_connection = std::move(replacement);
    m_commands.setConnection(m_connection.get());
    return true;
}

void CommsController::configureProject(const vl::ini::IniFile *ini, std::shared_ptr<vl::tune::Tune> tune,
                                       const vl::project::ConnectionSettings &settings, bool workOffline,
                                       quint64 generation)
{
    dropConnection();
    m_clock.clearAbort();
    m_ini = ini;
    m_tune = std::move(tune);
    m_settings = settings;
    m_workOffline = workOffline;
    m_clock.setOffline(workOffline);
    m_generation = generation;
    m_active = ini != nullptr;
    // The simulated ECU keeps its RAM across a re-read of the definition,
    // as a real one does.
    if (!m_holdUnburned)
        m_simulatorPages->clear();
    m_skipFastLinkOnce = false;
    m_fastLinkFailures = 0;
    m_reconnectNotBefore = 0;
    m_syncPending = false;
    m_heldEcuTune.reset();
    m_driverRefusalShown = false;
    m_openErrorShown.clear();
    m_writeSkippedReported = false;
    setStatus(kDisconnected);
    if (m_active)
        m_monitorTimer->start();
    else
        m_monitorTimer->stop();
}

void CommsController::updateTuneSnapshot(std::shared_ptr<vl::tune::Tune> tune)
{
    m_tune = std::move(tune);
}

void CommsController::updateSettings(const vl::project::ConnectionSettings &settings, bool workOffline)
{
    if (settings.j2534Device != m_settings.j2534Device)
        m_driverRefusalShown = false;
    m_openErrorShown.clear();
    m_settings = settings;
    m_workOffline = workOffline;
    m_clock.setOffline(workOffline);
    if (m_fastLink && m_fastLink->streaming()) {
        const vl::comms::RfcStreamInfo granted = m_fastLink->startStream(effectiveStreamRate());
        if (granted.accepted)
            m_pollTimer->setInterval(unpacedPollIntervalMs());
        else
            fallBackFromFastLink();
        return;
    }
    applyRequestRate();
}

void CommsController::applyRequestRate()
{
    const int rate = m_settings.requestRateHz;
    if (isListedRequestRate(rate)) {
        m_pollTimer->setInterval(1000 / rate);
        m_liveData.streamRate = qMin(rate, 255);
    } else {
        m_pollTimer->setInterval(unpacedPollIntervalMs());
        m_liveData.streamRate = kDefaultStreamRate;
    }
}

// A real link makes each poll wait for the ECU's answer; only the simulated
// ECU, which answers at once, needs a pause of its own.
int CommsController::unpacedPollIntervalMs() const
{
    return m_simulator ? kSimulatedEcuPollMs : 0;
}

int CommsController::pollIntervalMs() const
{
    return m_pollTimer->interval();
}

void CommsController::shutdown()
{
    m_holdUnburned = false;
    stopSession();
    m_simulatorPages->clear();
}

void CommsController::suspendForDefinitionReread()
{
    m_holdUnburned = true;
    stopSession();
}

void CommsController::stopSession()
{
    m_monitorTimer->stop();
    dropConnection();
    m_ini = nullptr;
    m_tune.reset();
    m_heldEcuTune.reset();
    m_active = false;
    m_syncPending = false;
    setStatus(kDisconnected);
}

void CommsController::pauseDefinitionUpdates()
{
    m_wasPolling = m_polling;
    m_wasMonitoring = m_monitorTimer->isActive();
    m_monitorTimer->stop();
    stopPolling();
}

void CommsController::resumeDefinitionUpdates()
{
    if (m_ini)
        m_liveData.configure(m_ini, &m_evaluator);
    if (m_wasPolling) {
        m_polling = true;
        m_pollTimer->start();
    }
    if (m_wasMonitoring)
        m_monitorTimer->start();
}

void CommsController::setStatus(const QString &text)
{
    // No progress outlives the attempt it tells of: an attempt that ends
    // without the link (a choice to work offline, a link lost or failed)
    // ends it too.
    if (m_progressShown && (text == kDisconnected || text == kError))
        emit progressChanged(0, QString(), false);
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

std::unique_ptr<vl::comms::EcuConnection> CommsController::attemptConnect()
{
    const QString &protocol = m_settings.protocol;
    if (protocol == QLatin1String("TcpBridge")) {
        auto transport = std::make_unique<vl::comms::TcpBridgeConnection>(m_settings.host, m_settings.tcpPort,
                                                                           &m_monitor);
        return wrapFastLink(std::move(transport), m_settings.fastLinkTcp);
    }
    if (protocol == QLatin1String("J2534"))
        return buildJ2534();
    if (protocol == QLatin1String("Mock"))
        return wrapFastLink(buildSimulator(), true);
    if (m_settings.port.isEmpty()) {
        setStatus(kDisconnected);
        return nullptr;
    }
    auto transport = std::make_unique<vl::comms::SerialEcuConnection>(m_settings.port, m_settings.baudRate,
                                                                      &m_monitor);
    return wrapFastLink(std::move(transport), true);
}

// The driver library comes from J2534_LIBRARY or from the drivers installed
// on this machine; a project file never names a library to load.
std::unique_ptr<vl::comms::EcuConnection> CommsController::buildJ2534()
{
    vl::comms::J2534CanSettings settings = vl::comms::J2534CanSettings::fromEnvironment();
    const bool fromEnvironment = !qEnvironmentVariableIsEmpty("J2534_LIBRARY");
    if (!fromEnvironment && !m_settings.j2534Device.isEmpty() && !namesInstalledDriver(m_settings.j2534Device)) {
        if (!m_driverRefusalShown) {
            m_driverRefusalShown = true;
            emit ecuError(QStringLiteral("ECU Communication Error"), kNoJ2534Driver);
        }
        setStatus(kDisconnected);
        return nullptr;
    }
    settings.driverPath = vl::comms::j2534::resolveDriverPath(m_settings.j2534Device);
    return std::make_unique<vl::comms::J2534CanConnection>(settings, &m_monitor);
}

std::unique_ptr<vl::comms::EcuConnection> CommsController::buildSimulator()
{
    vl::comms::PageImages pages;
    if (!m_simulatorPages->isEmpty())
        pages = *m_simulatorPages;
    else if (m_tune && m_ini)
        pages = vl::tune::TuneCodec().encodePages(*m_tune, *m_ini);
    std::unique_ptr<vl::comms::SimEcuConnection> simulator =
        m_simulatorFactory ? m_simulatorFactory(m_ini, pages)
                           : std::make_unique<vl::comms::SimEcuConnection>(m_ini, pages);
    m_simulator = simulator.get();
    return simulator;
}

std::unique_ptr<vl::comms::EcuConnection>
CommsController::wrapFastLink(std::unique_ptr<vl::comms::EcuConnection> transport, bool allowed)
{
    if (!transport)
        return transport;
    const bool eligible = allowed && m_ini && declaresConstant(*m_ini, QStringLiteral("fenkRfcEnable"))
                          && m_settings.fastLink && m_fastLinkFailures <= kMaxFastLinkFailures;
    if (!eligible)
        return transport;
    if (m_skipFastLinkOnce) {
        m_skipFastLinkOnce = false;
        return transport;
    }
    auto wrapper = std::make_unique<vl::comms::RfcConnection>(std::move(transport), nullptr, &m_clock);
    m_fastLink = wrapper.get();
    return wrapper;
}

void CommsController::negotiateFastLink()
{
    if (!m_fastLink || m_fastLink->linkUp() || !m_ini)
        return;
    const vl::comms::EcuCommandResult result =
        m_commands.sendCommand(vl::comms::RfcConnection::helloPacket(), 0, kHelloTimeoutMs);
    if (!result.success || result.status != 0) {
        m_fastLinkOfferPending = result.status == 0x83;
        return;
    }
    if (m_fastLink->handleHelloReply(result.data))
        emit fastLinkChanged(true);
    else
        m_fastLinkOfferPending = false;
}

void CommsController::retryFastLink()
{
    if (!m_fastLink || m_fastLink->linkUp() || !m_synced || !m_commands.isConnected())
        return;
    const bool wasPolling = m_polling;
    stopPolling();
    negotiateFastLink();
    if (!m_fastLink || !m_fastLink->linkUp())
        emit consoleText(QStringLiteral("The ECU still refused the fast link. Check that Allow fenk_rfc fast link is on."));
    if (wasPolling)
        startPolling();
}

void CommsController::startPolling()
{
    if (!m_ini)
        return;
    m_evaluator.state = &m_evaluationState;
    m_liveData.configure(m_ini, &m_evaluator);
    m_pollStartedAt = QDateTime::currentMSecsSinceEpoch();
    m_pollStallCount = 0;
    m_polling = true;
    applyRequestRate();
    if (m_fastLink && m_fastLink->linkUp()) {
        const vl::comms::RfcStreamInfo granted = m_fastLink->startStream(effectiveStreamRate());
        if (!granted.accepted) {
            fallBackFromFastLink();
            return;
        }
        m_pollTimer->setInterval(unpacedPollIntervalMs());
        emit consoleText(QStringLiteral("Fast link streaming at %1 Hz (ECU maximum %2 Hz)")
                             .arg(granted.rateHz)
                             .arg(granted.maxRateHz));
    }
    m_pollTimer->start();
}

void CommsController::stopPolling()
{
    m_polling = false;
    m_pollTimer->stop();
    if (m_fastLink && m_fastLink->streaming())
        m_fastLink->stopStream();
    m_ratioTimer.invalidate();
    m_fastLinkRatio.store(0);
}

int CommsController::effectiveStreamRate() const
{
    const int rate = isListedRequestRate(m_settings.requestRateHz) ? m_settings.requestRateHz : kUnlimitedStreamRate;
    return m_recorder.isOpen() ? qMax(rate, m_recorder.rate()) : rate;
}

void CommsController::fallBackFromFastLink()
{
    emit consoleText(QStringLiteral("The fast link stopped working. Reconnecting with standard polling."));
    ++m_fastLinkFailures;
    m_skipFastLinkOnce = true;
    dropConnection();
    m_reconnectNotBefore = QDateTime::currentMSecsSinceEpoch() + kFastLinkHoldOffMs;
    setStatus(kError);
}

void CommsController::tellNotBurnedAsLinkEnds()
{
    const bool linkWasUp = std::exchange(m_linkUp, false);
    if (!m_burnPending && !(linkWasUp && m_projectSentNotBurned.load(std::memory_order_relaxed)))
        return;
    // The ECU is not touched: it holds the writes in its working memory
    // until it is switched off, so they are told as not burned, not as lost.
    // The text stays while the project works offline, as the ECU may be
    // switched off and on: it says nothing of what the ECU holds now.
    emit ecuError(QStringLiteral("Changes not burned"),
                  QStringLiteral("The link to the ECU ended before all changes it was sent were burned. An ECU "
                                 "keeps changes that were not burned only until it is switched off; the project "
                                 "keeps them as your own changes and the next burn writes them."));
    setBurnPending(false);
}

void CommsController::dropConnection()
{
    if (m_packetProxy)
        m_packetProxy->stop();
    stopPolling();
    endRecordingWithLink();
    if (m_canScanIndex >= 0) {
        m_canScanIndex = -1;
        emit canScanFinished({});
    }
    // Across a re-read of the definition the ECU keeps what it was sent:
    // nothing is lost, and the burn stays due.
    if (!m_holdUnburned)
        tellNotBurnedAsLinkEnds();
    m_pageCache.clear();
    m_pagesToRefresh.clear();
    m_refreshWaitingSince.clear();
    // No write outlives the link it was queued for; every connect attempt
    // starts here with an empty queue.
    m_liveData.takeChunkWrites();
    if (!m_connection)
        return;
    if (m_simulator)
        *m_simulatorPages = m_simulator->pages;
    m_liveData.stopFastLink();
    m_commands.setConnection(nullptr);
    m_tuneComms.resetProtocolCache();
    m_liveData.clearQueues();
    const bool linkWasUp = m_fastLink && m_fastLink->linkUp();
    m_connection->close();
    m_connection.reset();
    m_fastLink = nullptr;
    m_simulator = nullptr;
    if (linkWasUp)
        emit fastLinkChanged(false);
    m_synced = false;
    m_pollStartedAt = 0;
    m_pollStallCount = 0;
}

void CommsController::setBurnPending(bool pending)
{
    if (m_burnPending == pending)
        return;
    m_burnPending = pending;
    emit burnPendingChanged(pending);
}

bool CommsController::proxyListening() const
{
    return m_packetProxy && m_packetProxy->isListening();
}

bool CommsController::linkConnected() const
{
    return m_connection && m_connection->status() == ConnectionStatus::Connected;
}
