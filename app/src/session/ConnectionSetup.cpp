// The connection monitor: when to connect, one connection attempt with its
// signature check, tune read and comparison, and the user's sync decision.

#include "session/CommsController.h"

#include "comms/EcuConnection.h"
#include "comms/RfcConnection.h"
#include "tune/TuneCodec.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>
#include <stdexcept>

using vl::comms::ConnectionStatus;

namespace {

const QString kDisconnected = QStringLiteral("Disconnected");
const QString kConnecting = QStringLiteral("Connecting");
const QString kConnected = QStringLiteral("Connected");
const QString kError = QStringLiteral("Error");

constexpr int kStallAfterMs = 5000;
constexpr int kStallTicks = 2;
constexpr int kPortSettleMs = 500;
constexpr int kPortSettleMoreMs = 300;
constexpr int kSignatureTries = 3;
constexpr int kSignatureRetryPauseMs = 150;
constexpr int kSyncRowLimit = 500;
constexpr qint64 kDrainReadBytes = 4096;

// Thrown when another thread asked the attempt to give up.
struct AttemptAborted {
};

enum SyncDecision { UseEcuTune = 0, SendProjectTune = 1, GoOffline = 2 };

QString telemetryBrand(const QString &firmware)
{
    if (firmware.startsWith(QLatin1String("Dralvex "), Qt::CaseInsensitive))
        return QStringLiteral("Dralvex");
    if (firmware.startsWith(QLatin1String("rusEFI "), Qt::CaseInsensitive))
        return QStringLiteral("rusEFI");
    return {};
}

bool usableSerialField(const vl::ini::IniField &field)
{
    return field.Type == vl::ini::IniFieldKind::Scalar && !field.IsPcVariable
           && field.DataType.toUpper() == QLatin1String("U32") && field.Scale == 1.0 && field.Translate == 0.0
           && !field.ScaleExpression && !field.TranslateExpression;
}

QString byteCountDetail(qint64 done, qint64 total)
{
    if (total < 1024)
        return QStringLiteral("%1 / %2 bytes").arg(done).arg(total);
    return QStringLiteral("%1 / %2 KiB").arg(double(done) / 1024.0, 0, 'f', 1).arg(double(total) / 1024.0, 0, 'f', 1);
}

} // namespace

void CommsController::monitorTick()
{
    const bool bridgeWithoutHost = m_settings.protocol == QLatin1String("TcpBridge") && m_settings.host.isEmpty();
    if (!m_active || m_workOffline || m_clock.offline() || bridgeWithoutHost) {
        if (m_connection) {
            dropConnection();
            setStatus(kDisconnected);
        }
        return;
    }
    if (m_fastLink && !m_polling)
        m_fastLink->pump(false);
    if (m_syncPending)
        return;
    if (m_connection) {
        if (m_connection->status() == ConnectionStatus::Connected && m_synced && m_polling) {
            if (m_liveData.updatesPerSecond() > 0) {
                m_pollStallCount = 0;
            } else if (m_pollStartedAt > 0 && QDateTime::currentMSecsSinceEpoch() - m_pollStartedAt > kStallAfterMs) {
                if (m_pollStallCount + 1 > kStallTicks) {
                    m_pollStallCount = 0;
                    dropConnection();
                    setStatus(kError);
                    return;
                }
                ++m_pollStallCount;
            }
        }
        if (!identityMatches())
            dropConnection();
    }
    if (QDateTime::currentMSecsSinceEpoch() >= m_reconnectNotBefore
        && (!m_connection || m_connection->status() != ConnectionStatus::Connected)) {
        connectAndSync();
        // The next attempt comes a full interval after this one ended, never
        // at a tick that fell due during it: in between the progress stays
        // hidden and the status shows how the attempt ended.
        if (m_monitorTimer->isActive())
            m_monitorTimer->start();
    }
}

bool CommsController::identityMatches() const
{
    const QString id = m_connection->connectionId();
    const QString &protocol = m_settings.protocol;
    if (protocol == QLatin1String("Serial"))
        return id == QStringLiteral("SERIAL:%1").arg(m_settings.port);
    if (protocol == QLatin1String("TcpBridge"))
        return id == QStringLiteral("TCP:%1:%2").arg(m_settings.host).arg(m_settings.tcpPort);
    if (protocol == QLatin1String("Mock"))
        return id.startsWith(QLatin1String("SIM:"));
    if (protocol == QLatin1String("J2534"))
        return id.startsWith(QLatin1String("J2534:"));
    return true;
}

void CommsController::checkAbort() const
{
    if (m_clock.aborted())
        throw AttemptAborted{};
}

void CommsController::pauseFor(int ms)
{
    m_clock.sleepMs(ms);
    checkAbort();
}

void CommsController::connectAndSync()
{
    if (!m_ini || !m_tune)
        return;
    struct AttemptScope {
        AbortableClock &clock;
        explicit AttemptScope(AbortableClock &c) : clock(c) { clock.setAttempting(true); }
        ~AttemptScope() { clock.setAttempting(false); }
    } attempt(m_clock);
    setStatus(kConnecting);
    dropConnection();
    m_connection = attemptConnect();
    if (!m_connection) {
        m_fastLink = nullptr;
        m_simulator = nullptr;
        return;
    }
    const bool isSimulated = m_settings.protocol == QLatin1String("Mock");
    // The transport names why it could not open (a port that is not there,
    // a host that refuses); that reason reaches the user once, not on every
    // retry, until the settings change or an open succeeds.
    QString openError;
    const QMetaObject::Connection openWatch = connect(
        m_connection.get(), &vl::comms::EcuConnection::errorOccurred, this,
        [&openError](const QString &message) {
            if (openError.isEmpty())
                openError = message;
        },
        Qt::DirectConnection);
    const bool opened = m_connection->open();
    disconnect(openWatch);
    if (!opened) {
        if (openError.isEmpty())
            openError = QStringLiteral("Could not open %1").arg(m_connection->displayName());
        m_fastLink = nullptr;
        m_simulator = nullptr;
        m_connection.reset();
        endUnburnedHold();
        if (openError != m_openErrorShown) {
            m_openErrorShown = openError;
            emit ecuError(QStringLiteral("ECU Communication Error"), openError);
        }
        setStatus(kDisconnected);
        return;
    }
    m_openErrorShown.clear();
    m_commands.setConnection(m_connection.get());
    m_tuneComms.resetProtocolCache();
    try {
        checkAbort();
        m_tuneComms.forceCrcProtocol(m_connection.get());
        checkAbort();
        if (!isSimulated) {
            pauseFor(kPortSettleMs);
            pauseFor(kPortSettleMoreMs);
        }
        m_fastLinkOfferPending = false;
        negotiateFastLink();
        checkAbort();
        emit progressChanged(5, QStringLiteral("Verifying ECU signature..."), true);
        bool verified = false;
        for (int attempt = 1; attempt <= kSignatureTries && !verified; ++attempt) {
            verified = m_tuneComms.verifySignature(m_connection.get(), *m_ini);
            checkAbort();
            if (!verified && attempt < kSignatureTries) {
                pauseFor(kSignatureRetryPauseMs);
                while (m_connection->bytesAvailable() > 0 && !m_connection->read(kDrainReadBytes).isEmpty()) {
                }
            }
        }
        if (!verified) {
            handleSignatureFailure();
            return;
        }
        emit progressChanged(20, QStringLiteral("Reading tune from ECU..."), true);
        const vl::tune::Tune remote = m_tuneComms.readTuneFromEcu(
            m_connection.get(), *m_ini, &m_pageCache, [this](qint64 done, qint64 total) {
                checkAbort();
                reportReadProgress(done, total);
            });
        checkAbort();
        // The link is up again: from here on a drop loses what is unburned,
        // and its end tells of what the project holds sent and not burned.
        m_holdUnburned = false;
        m_linkUp = true;
        emit progressChanged(60, QStringLiteral("Comparing tune data..."), true);
        const std::vector<vl::tune::TuneDifference> differences = vl::tune::diffTunes(*m_tune, remote, *m_ini);
        const QString version = m_tuneComms.readVersionInfo(m_connection.get(), *m_ini);
        checkAbort();
        emit ecuInfoChanged(version.isEmpty() ? m_ini->Signature : version);
        if (!isSimulated) {
            const QString firmware = m_ini->Signature.trimmed();
            const QString brand = telemetryBrand(firmware);
            if (!brand.isEmpty())
                emit telemetryEcu(brand, readEcuSerialNumber(*m_ini, remote), firmware);
        }
        if (differences.empty()) {
            emit progressChanged(90, QStringLiteral("Tune in sync"), true);
            emit ecuPagesRead(m_pageCache, m_generation);
            markSynced();
            setStatus(kConnected);
            checkConfigError();
            emit progressChanged(100, kConnected, false);
            startPolling();
            if (m_fastLinkOfferPending)
                emit fastLinkOffered();
            return;
        }
        emit progressChanged(70, QStringLiteral("Tune differs from ECU - choose sync"), true);
        m_syncPending = true;
        m_heldEcuTune = std::make_shared<vl::tune::Tune>(remote);
        // Taken, the tune brings the bytes it was read from.
        m_heldEcuTune->pages = m_pageCache;
        const QVariantList rows = buildSyncRows(differences, kSyncRowLimit);
        emit syncRequired(int(differences.size()), rows, std::make_shared<vl::tune::Tune>(*m_tune), m_heldEcuTune);
        setStatus(kConnecting);
    } catch (const AttemptAborted &) {
        abandonAttempt();
    } catch (const std::exception &error) {
        // Waits cut short by an abort fail like time-outs; they are no
        // communication error.
        if (m_clock.aborted()) {
            abandonAttempt();
            return;
        }
        emit progressChanged(0, QString(), false);
        emit ecuError(QStringLiteral("ECU Communication Error"), QString::fromUtf8(error.what()));
        endUnburnedHold();
        dropConnection();
        setStatus(kError);
    }
}

// A connect attempt failed: what the ECU held unburned across a re-read of
// the definition is told lost as for any link that goes with unburned
// changes (the ECU may have been switched off meanwhile).
void CommsController::endUnburnedHold()
{
    if (!m_holdUnburned)
        return;
    m_holdUnburned = false;
    tellNotBurnedAsLinkEnds();
}

void CommsController::abandonAttempt()
{
    emit progressChanged(0, QString(), false);
    m_syncPending = false;
    m_heldEcuTune.reset();
    dropConnection();
    setStatus(kDisconnected);
}

void CommsController::handleSignatureFailure()
{
    const std::optional<QString> ecuSignature = m_tuneComms.readSignature(m_connection.get());
    checkAbort();
    endUnburnedHold();
    if (!ecuSignature || ecuSignature->trimmed().isEmpty() || ecuSignature->trimmed() == m_ini->Signature.trimmed()) {
        emit progressChanged(0, QString(), false);
        dropConnection();
        setStatus(kError);
        return;
    }
    const QString expected = m_ini->Signature;
    m_workOffline = true;
    emit progressChanged(0, QString(), false);
    emit ecuError(QStringLiteral("Signature mismatch"),
                  QStringLiteral("Expected '%1'\nGot '%2'\n\nCheck that the project INI matches the connected ECU "
                                 "firmware.")
                      .arg(expected, *ecuSignature));
    dropConnection();
    setStatus(kError);
    emit signatureMismatch(expected, *ecuSignature, m_generation);
}

void CommsController::reportReadProgress(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    const int percent = int(20 + (done * 40) / total);
    emit progressChanged(percent, QStringLiteral("Reading tune from ECU... %1").arg(byteCountDetail(done, total)),
                         true);
}

void CommsController::resolveSync(int decision)
{
    if (!m_syncPending)
        return;
    m_syncPending = false;
    if (!linkConnected() || !m_ini) {
        m_heldEcuTune.reset();
        if (m_progressShown)
            emit progressChanged(0, QString(), false);
        return;
    }
    try {
        if (decision == UseEcuTune) {
            // Nothing queued before the choice may change the tune the
            // project takes from the ECU.
            m_liveData.takeChunkWrites();
            if (m_heldEcuTune) {
                emit useEcuTune(m_heldEcuTune, m_generation);
                m_tune = m_heldEcuTune;
            }
        } else if (decision == SendProjectTune) {
            if (m_tune) {
                emit progressChanged(80, QStringLiteral("Writing tune to ECU..."), true);
                // The project's values go over the bytes just read: what no
                // value of it changes stays as the ECU holds it.
                const vl::comms::PagesWriteResult written = m_tuneComms.writePages(
                    m_connection.get(), *m_ini, vl::tune::TuneCodec().encodeOver(*m_tune, *m_ini, m_pageCache), true);
                if (!written.ok())
                    throw std::runtime_error(written.errorMessage.toStdString());
                for (int i = 0; i < m_ini->NPages; ++i) {
                    const std::optional<QByteArray> page = m_tuneComms.readPage(m_connection.get(), *m_ini, i);
                    if (page)
                        m_pageCache.insert(i + 1, *page);
                }
                emit ecuPagesRead(m_pageCache, m_generation);
                emit projectTuneSent(m_generation);
            }
        } else if (decision == GoOffline) {
            m_heldEcuTune.reset();
            dropConnection();
            setStatus(kDisconnected);
            return;
        }
        m_heldEcuTune.reset();
        markSynced();
        emit progressChanged(100, kConnected, false);
        setStatus(kConnected);
        checkConfigError();
        startPolling();
        if (m_fastLinkOfferPending)
            emit fastLinkOffered();
    } catch (const std::exception &error) {
        m_heldEcuTune.reset();
        // A decision cut short because the session is being stopped is no
        // failure to report.
        if (!m_clock.aborted())
            emit ecuError(QStringLiteral("Sync failed"), QString::fromUtf8(error.what()));
        dropConnection();
        setStatus(kError);
    }
}

// The ECU's RAM holds the project's tune from here on: edits go out again.
void CommsController::markSynced()
{
    m_synced = true;
    m_writeSkippedReported = false;
}

void CommsController::checkConfigError()
{
    if (!m_connection || !m_ini)
        return;
    try {
        const std::optional<QString> text = m_tuneComms.readConfigError(m_connection.get(), *m_ini);
        const QString message = text.value_or(QString());
        emit configErrorDetected(message, m_generation);
        if (!message.isEmpty())
            emit ecuError(QStringLiteral("Critical ECU Error"), QStringLiteral("%1\n\nFix then reboot ECU.").arg(message));
    } catch (const std::exception &) {
    }
}

QString CommsController::readEcuSerialNumber(const vl::ini::IniFile &ini, const vl::tune::Tune &ecuTune) const
{
    const QString name = QStringLiteral("ecuSerialNumber");
    int found = 0;
    for (const auto &entry : ini.Pages) {
        for (const vl::ini::IniField &field : entry.second.Fields) {
            if (field.Name != name)
                continue;
            if (!usableSerialField(field))
                return {};
            ++found;
        }
    }
    if (found != 1)
        return {};
    const vl::tune::TuneValue *value = ecuTune.fields.find(name);
    if (!value || !value->scalarValue)
        return {};
    const double number = *value->scalarValue;
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0 || number != std::floor(number))
        return {};
    return QString::number(quint64(number));
}
