// The "comms" thread and the ECU session object on it: creation, the
// connections between the session and the controllers on the GUI thread,
// the queued calls that drive it, the connection generation and the chunked
// path of tune edits to the ECU.

#include "appcontroller/AppController.h"

#include "session/CommsController.h"
#include "autotune/AutoTuneController.h"
#include "dashboard/AlarmWaits.h"
#include "datalog/DatalogController.h"
#include "diagnostics/DiagnosticsController.h"
#include "dyno/DynoController.h"
#include "firmware/FirmwareController.h"
#include "lua/LuaEditorController.h"
#include "toothlogger/ToothLoggerController.h"

#include "comms/TuneCommsService.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

constexpr int kLiveStatsIntervalMs = 1000;
constexpr int kMaxChunkBytes = 128;

const QString kConnected = QStringLiteral("Connected");

// The ECU session's reports that tell of a state, by their title, and the
// changes that end that state. Every other report tells of something that
// happened and stays until the next status text.
StatusLine::Changes endOfEcuReport(const QString &title)
{
    using Change = StatusLine::Change;
    static const QHash<QString, StatusLine::Changes> states{
        {QStringLiteral("ECU Communication Error"), Change::Connected | Change::WentOffline},
        {QStringLiteral("Sync failed"), Change::Connected | Change::WentOffline},
        {QStringLiteral("Changes not burned"), Change::Connected | Change::WentOnline},
        {QStringLiteral("ECU write skipped"), Change::Connected},
        {QStringLiteral("ECU write paused"), Change::ProxyStopped},
        {QStringLiteral("Critical ECU Error"), Change::ConfigErrorCleared},
    };
    return states.value(title);
}

} // namespace

void AppController::startCommsThread()
{
    m_commsThread = new QThread(this);
    m_commsThread->setObjectName(QStringLiteral("comms"));
    m_comms = new CommsController();
    m_comms->moveToThread(m_commsThread);
    qRegisterMetaType<vl::ini::IniLoggerDefinition>();
    connectCommsSignals();

    m_liveStatsTimer = new QTimer(this);
    m_liveStatsTimer->setInterval(kLiveStatsIntervalMs);
    connect(m_liveStatsTimer, &QTimer::timeout, this, [this] {
        if (m_connectionStatus == kConnected)
            emit liveStatsChanged();
    });
    m_liveStatsTimer->start();

    m_liveTickTimer = new QTimer(this);
    m_liveTickTimer->setSingleShot(true);
    m_liveTickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_liveTickTimer, &QTimer::timeout, this, &AppController::onDataTick);

    m_commsThread->start(QThread::InheritPriority);
}

void AppController::connectCommsSignals()
{
    CommsController *comms = m_comms;
    connect(m_firmware, &FirmwareController::prepareRequested, comms, &CommsController::prepareFirmwareUpdate);
    connect(comms, &CommsController::firmwarePrepared, m_firmware, &FirmwareController::preparedForFlash);
    connect(m_luaEditor, &LuaEditorController::uploadRequested, comms, &CommsController::uploadLuaScript);
    connect(comms, &CommsController::luaTransferFinished, m_luaEditor, &LuaEditorController::transferFinished);
    connect(comms, &CommsController::luaTransferProgress, m_luaEditor, &LuaEditorController::transferProgress);
    connect(m_diagnostics, &DiagnosticsController::consoleOpenRequested, comms, &CommsController::setConsoleOpen);
    connect(m_diagnostics, &DiagnosticsController::commandRequested, comms, &CommsController::sendConsoleCommand);
    connect(m_diagnostics, &DiagnosticsController::proxyStartRequested, comms,
            &CommsController::startPacketSniffer);
    connect(m_diagnostics, &DiagnosticsController::proxyStopRequested, comms, &CommsController::stopPacketSniffer);
    connect(comms, &CommsController::consoleText, m_diagnostics, &DiagnosticsController::consoleReceived);
    connect(comms, &CommsController::consoleCommandResult, m_diagnostics, &DiagnosticsController::commandResult);
    connect(comms, &CommsController::packetSnifferState, m_diagnostics, &DiagnosticsController::proxyState);
    connect(comms, &CommsController::packetSnifferState, this, [this](bool running) {
        if (!running)
            statusStateChanged(StatusLine::Change::ProxyStopped);
    });
    connect(comms, &CommsController::packetSnifferBatch, m_diagnostics, &DiagnosticsController::appendPackets);
    connect(comms, &CommsController::packetSnifferPeerRefused, m_diagnostics, &DiagnosticsController::peerRefused);
    connect(m_diagnostics, &DiagnosticsController::proxyPeerAllowed, comms, &CommsController::allowProxyPeer);
    connect(m_datalog, &DatalogController::startRequested, comms, &CommsController::startLogging);
    connect(m_toothLogger, &ToothLoggerController::startRequested, comms, &CommsController::startToothCapture);
    connect(m_toothLogger, &ToothLoggerController::stopRequested, comms, &CommsController::stopToothCapture);
    connect(comms, &CommsController::toothCaptureChanged, m_toothLogger, &ToothLoggerController::captureState);
    connect(comms, &CommsController::toothFrame, m_toothLogger, &ToothLoggerController::receiveLoggerFrame);
    connect(m_datalog, &DatalogController::stopRequested, comms, &CommsController::stopLogging);
    connect(m_datalog, &DatalogController::markerRequested, comms, &CommsController::addLogMarker);
    connect(comms, &CommsController::loggingChanged, m_datalog, &DatalogController::setRecordingState);
    connect(comms, &CommsController::loggedBatch, m_datalog, &DatalogController::appendLiveBatch);
    // The result is tagged, on the comms thread, with the connection
    // generation it was found under, so one from before a project change
    // is dropped.
    connect(
        comms, &CommsController::canScanFinished, comms,
        [this, comms](const QVariantList &devices) {
            const quint64 generation = comms->generation();
            QMetaObject::invokeMethod(
                this, [this, devices, generation] { onCanScanFinished(devices, generation); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(m_commsThread, &QThread::finished, comms, &QObject::deleteLater);
    connect(comms, &CommsController::statusChanged, this, [this](const QString &status) {
        const bool reached = status == kConnected && m_connectionStatus != kConnected;
        m_connectionStatus = status;
        if (reached)
            statusStateChanged(StatusLine::Change::Connected);
        emit connectionChanged();
        emit ecuStateChanged();
    });
    connect(comms, &CommsController::telemetryEcu, this, &AppController::telemetryEcu);
    connect(comms, &CommsController::ecuInfoChanged, this, [this](const QString &firmware) {
        m_ecuVersion = firmware;
        emit connectionChanged();
    });
    connect(comms, &CommsController::progressChanged, this, [this](int percent, const QString &message, bool visible) {
        m_connectProgress = percent;
        m_connectMessage = message;
        // A project that works offline shows no attempt: a report that
        // was on its way when the tuner went offline is not shown.
        m_connectOverlayVisible = visible && !workOffline();
        emit connectProgressChanged();
    });
    connect(comms, &CommsController::syncRequired, this, &AppController::onSyncRequired);
    connect(comms, &CommsController::useEcuTune, this, &AppController::onUseEcuTune);
    connect(comms, &CommsController::ecuPageRefreshed, this, &AppController::onEcuPageRefreshed);
    connect(comms, &CommsController::ecuPagesRead, this, [this](const QMap<int, QByteArray> &pages, quint64 generation) {
        if (isCurrent(generation))
            m_project.holdPageBytes(pages);
        noteBurnDueMayChange();
    });
    // The ECU holds the whole of the project's tune: nothing of it is left
    // that no record of the user's choices tells. A project saved with no
    // edits waiting keeps that on disk; unsaved edits wait for the user's
    // save, which writes the record with them.
    connect(comms, &CommsController::projectTuneSent, this, [this](quint64 generation) {
        if (!isCurrent(generation) || !m_project.tune)
            return;
        // Written and burned: what was sent is the flash's now.
        m_project.ecuBurned();
        noteBurnDueMayChange();
        if (m_project.tune->chosenComplete) {
            saveEcuRecordSoon();
            return;
        }
        m_project.tune->chosenComplete = true;
        if (m_tuneModified || m_project.projectPath.isEmpty())
            return;
        try {
            m_project.saveTune();
        } catch (const vl::project::ChangedOnDiskError &changed) {
            setStatusMessage(QStringLiteral("The record that the ECU holds the project's tune was not saved: %1 Save "
                                            "Project asks which to keep.")
                                 .arg(QString::fromUtf8(changed.what())));
        } catch (const std::exception &error) {
            setStatusMessage(QStringLiteral("Could not save project: %1").arg(QString::fromUtf8(error.what())));
        }
    });
    connect(comms, &CommsController::ecuBytesTaken, this,
            [this](int pageNumber, int offset, const QByteArray &bytes, quint64 generation) {
                if (!isCurrent(generation))
                    return;
                m_project.holdEcuBytes(pageNumber, offset, bytes);
                noteBurnDueMayChange();
                saveEcuRecordSoon();
            });
    connect(comms, &CommsController::ecuError, this, [this](const QString &title, const QString &message) {
        const StatusLine::Changes endedBy = endOfEcuReport(title);
        // A failed attempt reported after the tuner went offline tells of
        // nothing that still holds.
        if (endedBy.testFlag(StatusLine::Change::WentOffline) && workOffline())
            return;
        showStateStatus(QStringLiteral("%1: %2").arg(title, message.section(QLatin1Char('\n'), 0, 0)), endedBy);
    });
    connect(comms, &CommsController::signatureMismatch, this, &AppController::onSignatureMismatch);
    connect(comms, &CommsController::configErrorDetected, this, &AppController::onConfigErrorDetected);
    connect(comms, &CommsController::fastLinkOffered, this, [this] {
        if (m_fastLinkOfferDismissed)
            return;
        m_fastLinkOffer = true;
        emit ecuStateChanged();
    });
    connect(comms, &CommsController::fastLinkChanged, this, [this](bool active) {
        m_fastLinkActive = active;
        if (active) {
            m_fastLinkOffer = false;
            showStateStatus(QStringLiteral("Fast link on: the ECU pushes every channel"),
                            StatusLine::Change::FastLinkStopped);
        } else {
            statusStateChanged(StatusLine::Change::FastLinkStopped);
        }
        emit ecuStateChanged();
    });
    connect(comms, &CommsController::autoTuneSample, this,
            [this](const QHash<QString, double> &values, double timestamp) {
                if (isOnline())
                    m_autoTune->liveSample(values, timestamp);
                if (isOnline())
                    m_dyno->liveSample(values, timestamp);
            });
    connect(this, &AppController::connectionChanged, m_dyno, [this] { m_dyno->setConnected(isOnline()); });
    connect(m_autoTune, &AutoTuneController::changed, this, [this] {
        if (m_comms)
            m_comms->liveData().setDemand(vl::comms::LiveDataService::DemandApplication, m_autoTune->active());
    });
    connect(comms, &CommsController::dataTick, this, &AppController::onDataTick);
    connect(comms, &CommsController::burnPendingChanged, this, [this](bool pending) {
        m_burnPending = pending;
        if (pending)
            statusStateChanged(StatusLine::Change::BurnPending);
        noteBurnDueMayChange();
    });
    connect(comms, &CommsController::rtcRead, this, [this](bool ok, const QDateTime &time, const QString &error) {
        emit controllerClockRead(ok, ok ? double(time.toMSecsSinceEpoch()) : 0.0, error);
    });
    connect(comms, &CommsController::rtcSetDone, this, &AppController::controllerClockSet);
    connect(comms, &CommsController::burnFinished, this, &AppController::onBurnFinished);
}

// A project saved with the values the ECU now takes (an import saves at
// once) keeps on disk what the ECU holds and which choices it holds only
// in its working memory: a program that ends before the next save leaves
// the record as it is. Unsaved values wait for the user's save, which writes
// the record with them.
void AppController::saveEcuRecordSoon()
{
    if (!m_ecuRecordSave) {
        m_ecuRecordSave = new QTimer(this);
        m_ecuRecordSave->setSingleShot(true);
        m_ecuRecordSave->setInterval(250);
        connect(m_ecuRecordSave, &QTimer::timeout, this, [this] {
            if (m_tuneModified || m_project.projectPath.isEmpty() || !m_project.tune)
                return;
            // The record is the tune's: the project file stays. A tune file
            // another program changed since is left as it is; the user's
            // save asks what to keep.
            try {
                m_project.saveTune();
            } catch (const vl::project::ChangedOnDiskError &changed) {
                setStatusMessage(QStringLiteral("The values the ECU took were not saved: %1 Save Project asks which "
                                                "to keep.")
                                     .arg(QString::fromUtf8(changed.what())));
            } catch (const std::exception &error) {
                setStatusMessage(QStringLiteral("Could not save project: %1").arg(QString::fromUtf8(error.what())));
            }
        });
    }
    if (!m_tuneModified)
        m_ecuRecordSave->start();
}

bool AppController::isOnline() const
{
    return m_connectionStatus == kConnected && !workOffline();
}

void AppController::stopComms(bool forDefinitionReread)
{
    ++m_connectionGeneration;
    if (m_canScanActive) {
        m_canScanActive = false;
        emit canDevicesChanged();
    }
    if (!m_comms || !m_commsThread || !m_commsThread->isRunning())
        return;
    // A connection attempt in progress gives up after its current wait, so
    // the shutdown below runs within about one command time-out.
    m_comms->abortConnectionAttempt();
    QMetaObject::invokeMethod(m_comms, forDefinitionReread ? "suspendForDefinitionReread" : "shutdown",
                              Qt::BlockingQueuedConnection);
}

void AppController::startConnection()
{
    if (!m_comms || !m_project.project || !m_project.definition || !m_project.tune)
        return;
    auto snapshot = std::make_shared<vl::tune::Tune>(*m_project.tune);
    const vl::project::ConnectionSettings settings = m_project.project->connection;
    const bool offline = m_project.project->workOffline;
    const quint64 generation = ++m_connectionGeneration;
    const vl::ini::IniFile *definition = m_project.definition.get();
    m_comms->announceWorkOffline(offline);
    QMetaObject::invokeMethod(m_comms, [comms = m_comms, definition, snapshot, settings, offline, generation] {
        comms->configureProject(definition, snapshot, settings, offline, generation);
    });
}

void AppController::pushConnectionSettings()
{
    if (!m_comms || !m_project.project)
        return;
    const vl::project::ConnectionSettings settings = m_project.project->connection;
    const bool offline = m_project.project->workOffline;
    // A connection attempt in progress ends now rather than after all its
    // waits: the tuner who goes offline is not held by it.
    m_comms->announceWorkOffline(offline);
    QMetaObject::invokeMethod(m_comms,
                              [comms = m_comms, settings, offline] { comms->updateSettings(settings, offline); });
}

void AppController::storeWorkOffline(bool value)
{
    // Stores the flag first; a failed save leaves it stored and throws.
    m_project.setWorkOffline(value);
}

void AppController::setWorkOffline(bool value)
{
    if (!m_project.project || (!value && m_signatureMismatchPending))
        return;
    const bool changed = value != m_project.project->workOffline;
    try {
        storeWorkOffline(value);
    } catch (const std::exception &error) {
        emit errorOccurred(QStringLiteral("Could not save offline preference"),
                           QStringLiteral("%1 Work Offline holds until the project is closed.")
                               .arg(QString::fromUtf8(error.what())));
    }
    if (value) {
        // Going offline, by any way, answers a waiting tune comparison as
        // Work Offline and ends the progress of the attempt, also when the
        // project already worked offline.
        if (m_syncPending && m_comms) {
            m_syncPending = false;
            emit syncStateChanged();
            QMetaObject::invokeMethod(m_comms, [comms = m_comms] { comms->resolveSync(2); }); // Work Offline
        }
        if (m_connectOverlayVisible) {
            m_connectOverlayVisible = false;
            emit connectProgressChanged();
        }
    }
    pushConnectionSettings();
    if (changed)
        statusStateChanged(value ? StatusLine::Change::WentOffline : StatusLine::Change::WentOnline);
    // The flag was saved; the tune file, left as it is, is told: always
    // when another program changed it, and for changes that wait for the
    // user's save unless the line tells of a state that still holds. The
    // latter tells of this step only: it goes when the link is in step with
    // the ECU again, the tune changes or the flag changes back.
    const QString &note = m_project.workOfflineNote();
    if (!note.isEmpty() && !m_project.hasUnsavedTuneChanges())
        setStatusMessage(note);
    else if (!note.isEmpty() && !m_statusLine.tellsState())
        showStateStatus(note, StatusLine::Change::Connected | StatusLine::Change::Edited
                                  | StatusLine::Change::WentOffline | StatusLine::Change::WentOnline);
    emit connectionChanged();
}

void AppController::watchBurnDue()
{
    m_burnDueCheck = new QTimer(this);
    m_burnDueCheck->setSingleShot(true);
    m_burnDueCheck->setInterval(0);
    connect(m_burnDueCheck, &QTimer::timeout, this, &AppController::followBurnDue);
    // What the views read at every notify of the property, whoever sent it.
    connect(this, &AppController::ecuStateChanged, this, [this] { m_burnDueShown = burnPending(); });
}

void AppController::noteBurnDueMayChange()
{
    followBurnDue();
    // A give-back of the record follows the writes of its step: the check
    // is made again once the step is over.
    m_burnDueCheck->start();
}

void AppController::followBurnDue()
{
    if (m_comms)
        m_comms->announceSentNotBurned(m_project.holdsSentNotBurned());
    if (burnPending() != m_burnDueShown)
        emit ecuStateChanged();
}

void AppController::sendFieldWrite(const vl::project::ProjectManager::FieldWrite &write)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!m_comms || m_connectionStatus != kConnected || workOffline() || !definition)
        return;
    const int factor = definition->BlockingFactor;
    const int chunk = factor >= 1 && factor <= kMaxChunkBytes ? factor : kMaxChunkBytes;
    for (qsizetype k = 0; k < write.bytes.size(); k += chunk) {
        const QByteArray piece = write.bytes.mid(k, chunk);
        const int offset = write.offset + int(k);
        const std::optional<QByteArray> command =
            vl::comms::TuneCommsService::buildChunkWriteCommand(*definition, write.page, offset, piece);
        if (!command)
            return;
        QMetaObject::invokeMethod(m_comms, [comms = m_comms, command = *command, page = write.page, offset, piece] {
            comms->queueChunkWrite(command, page, offset, piece);
        });
    }
}

double AppController::messagesPerSecond() const
{
    return m_comms ? m_comms->messagesPerSecond() : 0.0;
}

double AppController::fastLinkRatio() const
{
    return m_comms ? m_comms->fastLinkRatio() : 0.0;
}

void AppController::onDataTick()
{
    if (m_liveTickTimer->isActive())
        return; // a tick is already on its way
    const qint64 remainingNs = m_lastLiveTick.isValid() ? m_liveTickPace.waitNs(m_lastLiveTick.nsecsElapsed()) : 0;
    if (remainingNs <= 0)
        deliverLiveTick();
    else
        m_liveTickTimer->start(int((remainingNs + 999999) / 1000000));
}

void AppController::deliverLiveTick()
{
    m_liveTickPace.started(m_lastLiveTick.isValid() ? m_lastLiveTick.nsecsElapsed() : -1);
    m_lastLiveTick.start();
    if (m_comms) {
        const double seconds = m_comms->liveData().value(QStringLiteral("seconds"));
        if (seconds > 0) {
            if (m_powerCycleRequired && m_lastEcuSeconds > seconds)
                dismissPowerCycleWarning();
            m_lastEcuSeconds = seconds;
        }
    }
    alarmwaits::endDue(); // the alarms' turns due by now are drawn with these values
    emit liveDataChanged();
    m_liveTickPace.ended(m_lastLiveTick.nsecsElapsed());
}
