#pragma once

// The one live conversation with an ECU. The application controller creates
// this object without a parent, moves it onto a thread named "comms" and
// from then on reaches it only through queued slot invocations; every signal
// crosses back to the GUI thread through queued connections.
//
// On the comms thread it opens the configured transport (serial port, TCP
// bridge, J2534 cable or the in-process simulated ECU "Mock"), offers the
// fast link, checks the ECU's signature against the project's definition,
// reads the ECU's tune and settles any difference with the project's copy,
// polls live channels through vl::comms::LiveDataService, queues tune writes
// and burns with a check of every burned page's CRC.
//
// Threads: every slot, timer and live-data callback runs on the comms
// thread, and the members are touched only there. The exceptions, safe from
// any thread: messagesPerSecond() and fastLinkRatio() (atomic doubles),
// liveData()'s values, demand bits and queues (the service's own locks),
// sampleQueue (its mutex), abortConnectionAttempt(), announceWorkOffline()
// and announceSentNotBurned() (atomic flags).
//
// Answers that may arrive late at the GUI thread after the project changed
// (signatureMismatch, useEcuTune, ecuPageRefreshed, burnFinished,
// configErrorDetected) carry the connection generation that the last
// configureProject gave, so that the receiver can drop those of an earlier
// set-up.

#include "session/AbortableClock.h"
#include "datalog/DatalogRecorder.h"
#include "datalog/DatalogStreamBatch.h"

#include "comms/CommsClock.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuCommsMonitor.h"
#include "comms/LiveDataService.h"
#include "comms/TuneCommsService.h"
#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "ini/IniFile.h"
#include "ini/IniLoggerDefinition.h"
#include "project/Project.h"
#include "tune/Tune.h"
#include "tune/TuneDifference.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace vl::comms {
class EcuConnection;
class RfcConnection;
class SimEcuConnection;
class TcpPacketSniffer;
}

Q_DECLARE_METATYPE(std::shared_ptr<vl::tune::Tune>)

// The comms side's bounded queue of live samples, drained by readers on
// other threads under its mutex.
struct LiveSampleQueue {
    static constexpr int kMaxSamples = 128;
    static constexpr int kMaxPollIntervals = 10000;

    struct Sample {
        quint64 sequence = 0; // 1 for the first sample
        double time = 0;      // seconds since the epoch
        vl::comms::LiveDataService::ValueTable values;
        qint64 steadyMs = 0;
    };

    QMutex mutex;
    std::deque<Sample> samples;
    quint64 sequence = 0;
    // The poll-interval record: the time between successive successful
    // live-data polls, in milliseconds on the steady clock, so that a step
    // of the wall clock never shows as a negative or huge interval.
    // lastPollSeconds is steady-clock seconds, meaningful only while
    // hasLastPoll is set; the first poll after a reset starts the series.
    QList<double> pollIntervalsMs;
    double lastPollSeconds = 0;
    bool hasLastPoll = false;

    void push(const vl::comms::LiveDataService::ValueTable &snapshot, double timeSeconds);
    // Moves every queued sample out, leaving the queue empty.
    std::vector<Sample> takeAll();
    // One successful poll at the given steady-clock time.
    void notePoll(double steadySeconds);
    // Moves the intervals out and forgets the last poll.
    QList<double> takePollIntervals();
};

class CommsController : public QObject
{
    Q_OBJECT

public:
    // Expression host over the comms thread's tune snapshot.
    class TuneSnapshotHost : public vl::expr::ExpressionHost
    {
    public:
        explicit TuneSnapshotHost(const CommsController *owner) : m_owner(owner) {}
        double value(const QString &name) const override;
        const vl::ini::IniFile *definition() const override;
        bool isOnline() const override;

    private:
        const CommsController *m_owner;
    };

    // Builds the simulated ECU of the "Mock" protocol; tests may install
    // their own before the object is moved to its thread.
    using SimulatorFactory =
        std::function<std::unique_ptr<vl::comms::SimEcuConnection>(const vl::ini::IniFile *, vl::comms::PageImages)>;

    explicit CommsController(QObject *parent = nullptr);
    ~CommsController() override;

    // The rows that syncRequired carries: at most limit, one per difference.
    static QVariantList buildSyncRows(const std::vector<vl::tune::TuneDifference> &differences, int limit);

    // Any thread.
    double messagesPerSecond() const { return m_liveData.updatesPerSecond(); }
    double fastLinkRatio() const { return m_fastLinkRatio.load(std::memory_order_relaxed); }
    vl::comms::LiveDataService &liveData() { return m_liveData; }
    LiveSampleQueue &sampleQueue() { return m_sampleQueue; }
    // Asks a running connection attempt to give up after its current command
    // wait or sleep; the next configureProject clears the request.
    void abortConnectionAttempt() { m_clock.requestAbort(); }
    // The project's offline flag as the GUI thread has just set it, ahead of
    // the queued updateSettings that carries it: once offline, a running
    // connection attempt gives up after its current wait and no new one
    // starts.
    void announceWorkOffline(bool offline) { m_clock.setOffline(offline); }
    // Whether the project holds choices the ECU took into its working
    // memory and has not burned, sent by this link or an earlier one: a
    // link that ends tells of them.
    void announceSentNotBurned(bool held) { m_projectSentNotBurned.store(held, std::memory_order_relaxed); }

    // Before moveToThread only.
    void setSimulatorFactory(SimulatorFactory factory) { m_simulatorFactory = std::move(factory); }
    // Comms thread only: the simulated ECU of the current connection, if any.
    vl::comms::SimEcuConnection *simulatedEcu() const;
    // Comms thread only: the live-data poll's pause in milliseconds, 0 for none.
    int pollIntervalMs() const;
    // Comms thread only, for the self-test: puts an opened simulated ECU in
    // place of the current one, deleting it, with the command service
    // following at once. False, nothing changed, unless the connection is a
    // simulated ECU without a wrapper.
    bool replaceSimulatedEcu(std::unique_ptr<vl::comms::SimEcuConnection> replacement);
    // Comms thread only: the generation of the project configuration in force.
    quint64 generation() const { return m_generation; }

signals:
    void pluginTuneVerified(quint64 token, bool matches, const QString &detail);
    void firmwarePrepared(bool ok, const QString &message);
    void luaTransferFinished(bool ok, const QString &message);
    void luaTransferProgress(int completed, int total);
    void consoleCommandResult(const QString &command, bool ok, const QString &error);
    void packetSnifferState(bool running, bool client, int port, const QString &message);
    void packetSnifferBatch(const QVariantList &packets, qlonglong tx, qlonglong rx, int discarded);
    void packetSnifferPeerRefused(const QString &address);
    void toothFrame(const QString &loggerId, const QByteArray &data);
    void toothCaptureChanged(bool active, const QString &message);
    void loggedBatch(const DatalogStreamBatch &batch);
    void loggingChanged(bool active, const QString &path, qlonglong samples, double seconds, const QString &error);
    void statusChanged(const QString &status);
    void progressChanged(int percent, const QString &message, bool visible);
    void ecuInfoChanged(const QString &firmware);
    void telemetryEcu(const QString &brand, const QString &serial, const QString &firmware);
    void syncRequired(int diffCount, const QVariantList &diffSummary, std::shared_ptr<vl::tune::Tune> local,
                      std::shared_ptr<vl::tune::Tune> remote);
    void useEcuTune(std::shared_ptr<vl::tune::Tune> remoteTune, quint64 generation);
    void ecuPageRefreshed(int pageNumber, const QByteArray &bytes, quint64 generation);
    // The pages the ECU holds once a connection is in sync with the project
    // (read at connect, or read back after the project's tune was sent).
    void ecuPagesRead(const QMap<int, QByteArray> &pages, quint64 generation);
    // The ECU acknowledged the whole of the project's tune, written at the
    // user's word ("Send Velmora Settings").
    void projectTuneSent(quint64 generation);
    // Bytes the ECU acknowledged writing to a page (page numbers from 1).
    void ecuBytesTaken(int pageNumber, int offset, const QByteArray &bytes, quint64 generation);
    void ecuError(const QString &title, const QString &message);
    void rtcRead(bool ok, const QDateTime &time, const QString &error);
    void rtcSetDone(bool ok, const QString &error);
    void signatureMismatch(const QString &expected, const QString &actual, quint64 generation);
    void configErrorDetected(const QString &message, quint64 generation);
    void dataTick();
    void autoTuneSample(const QHash<QString, double> &values, double timestamp);
    void consoleText(const QString &text);
    void burnFinished(bool ok, const QString &message, quint64 generation);
    void burnPendingChanged(bool pending);
    void canScanFinished(const QVariantList &devices);
    void fastLinkOffered();
    void fastLinkChanged(bool active);

public slots:
    void verifyPluginTune(quint64 token, const QMap<int, QByteArray> &expected);
    void prepareFirmwareUpdate(const QString &backupDir, bool backupTune, bool reboot);
    void uploadLuaScript(int pageIndex, int offset, const QByteArray &bytes);
    void setConsoleOpen(bool open);
    void sendConsoleCommand(const QString &command);
    void startPacketSniffer(int port, bool allowLan);
    void stopPacketSniffer();
    void allowProxyPeer(const QString &address, bool allowChanges);
    void startToothCapture(const vl::ini::IniLoggerDefinition &definition, int readRateMs = 1000);
    void stopToothCapture();
    void startLogging(const QString &path, int rate, const QStringList &channels);
    void stopLogging();
    void addLogMarker(const QString &text);
    void configureProject(const vl::ini::IniFile *ini, std::shared_ptr<vl::tune::Tune> tune,
                          const vl::project::ConnectionSettings &settings, bool workOffline,
                          quint64 generation = 0);
    void updateTuneSnapshot(std::shared_ptr<vl::tune::Tune> tune);
    void updateSettings(const vl::project::ConnectionSettings &settings, bool workOffline);
    void shutdown();
    // Like shutdown, for a re-read of the definition that the next
    // configureProject follows: the ECU was not touched, so what it holds
    // unburned stays pending (no "Changes not burned") and the simulated
    // ECU keeps its pages, until the next connection has read the ECU.
    void suspendForDefinitionReread();
    void pauseDefinitionUpdates();
    void resumeDefinitionUpdates();
    void requestBurn();
    void requestSendCommand(const QString &commandName);
    void requestRtcRead();
    void requestRtcSet(const QDateTime &time);
    void requestCanScan();
    void queueChunkWrite(const QByteArray &wrappedCommand, int pageIndex = -1, int offset = 0,
                         const QByteArray &data = {});
    void queueTextCommand(const QString &command);
    void setConsolePollEnabled(bool enabled);
    void resolveSync(int decision);
    void retryFastLink();

private slots:
    void consoleTick();
    void toothCaptureTick();
    void monitorTick();
    void pollTick();
    void canScanStep();

private:
    friend class TuneSnapshotHost;

    void setStatus(const QString &text);
    std::unique_ptr<vl::comms::EcuConnection> attemptConnect();
    std::unique_ptr<vl::comms::EcuConnection> wrapFastLink(std::unique_ptr<vl::comms::EcuConnection> transport,
                                                           bool allowed);
    void negotiateFastLink();
    void startPolling();
    void stopPolling();
    int effectiveStreamRate() const;
    void applyRequestRate();
    int unpacedPollIntervalMs() const;
    void fallBackFromFastLink();
    void dropConnection();
    void stopSession();

    void connectAndSync();
    bool identityMatches() const;
    void handleSignatureFailure();
    void abandonAttempt();
    // Ends the hold of unburned changes across a definition re-read when the
    // connect after it fails; they are then told not burned.
    void endUnburnedHold();
    // As a link ends, by whatever way (the user going offline, a reconnect,
    // the session stopped, the link lost by itself), "Changes not burned"
    // when this link wrote what it did not burn or, for a link that read
    // the ECU, when the project holds choices sent and not burned; told
    // once for each link. This link's burn is then no longer due.
    void tellNotBurnedAsLinkEnds();
    void checkConfigError();
    QString readEcuSerialNumber(const vl::ini::IniFile &ini, const vl::tune::Tune &ecuTune) const;
    void reportReadProgress(qint64 done, qint64 total);
    void checkAbort() const;
    void pauseFor(int ms);
    std::unique_ptr<vl::comms::EcuConnection> buildJ2534();
    std::unique_ptr<vl::comms::EcuConnection> buildSimulator();

    void publishLiveSample();
    void applyChunkWrite(int pageIndex, int offset, const QByteArray &data);
    void reportChunkWriteFailure(const vl::comms::LiveDataService::ChunkWrite &write, const QString &error);
    void requestPageRefresh(int pageNumber);
    void onCriticalErrorChanged(bool active);
    bool pollStream();
    void refreshFlaggedPages();
    bool pageWritesSettled(int pageNumber);
    void markSynced();
    QString checkPageCrc(int pageIndex);
    void publishLoggingState(const QString &error);
    void endRecordingWithLink();
    void setBurnPending(bool pending);
    bool proxyListening() const;
    bool linkConnected() const;
    bool captureReady(qint64 nowMs);
    void readCaptureCommand();
    void readCapturePage();
    void deliverCaptureFrame(const QByteArray &data);

    DatalogRecorder m_recorder;
    LiveSampleQueue m_sampleQueue;
    qint64 m_lastLoggingReportMs = 0;
    vl::comms::RfcConnection *m_fastLink = nullptr;
    std::atomic<double> m_fastLinkRatio{0};
    QElapsedTimer m_ratioTimer;
    qint64 m_ratioPayloadBytes = 0;
    qint64 m_ratioLinkBytes = 0;
    bool m_skipFastLinkOnce = false;
    int m_fastLinkFailures = 0;
    bool m_fastLinkOfferPending = false;
    qint64 m_reconnectNotBefore = 0;
    QTimer *m_monitorTimer = nullptr;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_consoleTimer = nullptr;
    vl::comms::TcpPacketSniffer *m_packetProxy = nullptr;
    bool m_writePausedWarningShown = false;
    bool m_writeSkippedReported = false; // since the link was last in sync
    QTimer *m_captureTimer = nullptr;
    vl::ini::IniLoggerDefinition m_loggerDefinition;
    bool m_captureActive = false;
    int m_captureFailures = 0;
    int m_captureIntervalMs = 0;
    qint64 m_lastCaptureReadMs = 0;
    bool m_skipNextFrame = false;
    vl::comms::EcuCommsMonitor m_monitor;
    AbortableClock m_clock;
    vl::comms::EcuCommandService m_commands;
    vl::comms::TuneCommsService m_tuneComms;
    vl::comms::LiveDataService m_liveData;
    TuneSnapshotHost m_snapshotHost;
    vl::expr::ExpressionEvaluator m_evaluator;
    vl::expr::EvaluationState m_evaluationState;
    const vl::ini::IniFile *m_ini = nullptr;
    std::shared_ptr<vl::tune::Tune> m_tune;
    vl::project::ConnectionSettings m_settings;
    bool m_workOffline = false;
    bool m_progressShown = false; // the last progress report was shown
    quint64 m_generation = 0;
    bool m_active = false;
    std::unique_ptr<vl::comms::EcuConnection> m_connection;
    vl::comms::SimEcuConnection *m_simulator = nullptr; // inside m_connection when "Mock"
    bool m_driverRefusalShown = false;
    QString m_openErrorShown; // the last failed open's reason, once reported
    std::shared_ptr<QMap<int, QByteArray>> m_simulatorPages = std::make_shared<QMap<int, QByteArray>>();
    std::shared_ptr<vl::tune::Tune> m_heldEcuTune;
    QString m_status = QStringLiteral("Disconnected");
    bool m_synced = false;
    bool m_syncPending = false;
    QSet<int> m_pagesToRefresh;
    QHash<int, qint64> m_refreshWaitingSince; // page number -> clock ms of the first deferral
    QMap<int, QByteArray> m_pageCache;
    bool m_burnPending = false;
    bool m_holdUnburned = false; // set across a definition re-read until the ECU is read again
    bool m_linkUp = false;       // the link read the ECU, until its end is told
    std::atomic<bool> m_projectSentNotBurned{false};
    bool m_polling = false;
    bool m_wasPolling = false;
    int m_canScanIndex = -1;
    bool m_pollingBeforeScan = false;
    QVariantList m_canDevices;
    bool m_wasMonitoring = false;
    int m_pollStallCount = 0;
    qint64 m_pollStartedAt = 0;
    SimulatorFactory m_simulatorFactory;
};
