#pragma once

// Keeps the ECU's live values current: each poll reads the output-channel
// block (only the byte ranges somebody asked for lately, or all of it when a
// consumer needs every channel), decodes every channel into a table of name
// to value, evaluates the computed channels, keeps an update rate, watches
// the critical-error channel and reports pages whose refresh condition
// turned true. Between polls it carries the queued tune chunk
// writes, the queued console text commands and the console text poll.
//
// On transports that push frames by themselves (supportsStreaming), the
// service asks the ECU once to stream the needed byte ranges and afterwards
// only copies the pushed frames into its block, falling back to block reads
// when the ECU refuses the stream or stops sending.
//
// The owner drives it from its comms thread (configure, poll, the queues,
// clearQueues). Other threads only read values (snapshot, value,
// updatesPerSecond), set demand bits, inject overrides and append queued
// writes and text commands. The values table is implicitly shared: a reader
// gets a copy under the values lock, and each poll's table is built, its
// computed channels evaluated, outside that lock in a table apart from the
// published one (the one published before it, copied only while a reader
// still holds it) and published in one swap, so a copy never changes and a
// reader never waits on a formula. No callback runs while one of the
// service's locks is held.

#include "comms/CommsClock.h"

#include "expr/ExpressionEvaluator.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace vl::ini {
struct IniFile;
struct IniField;
}

namespace vl::comms {

class EcuCommandService;
class EcuConnection;

class LiveDataService
{
public:
    using ValueTable = QHash<QString, double>;

    enum PollResult { PollNewData = 1, PollLinkLost = 256 };
    enum Demand { DemandRecording = 1, DemandApplication = 2, DemandPlugins = 4 };
    enum StreamState { StreamOff = 0, StreamActive = 1, StreamUnavailable = 2 };

    struct ChannelSlot {
        QString name;
        const ini::IniField *field = nullptr;
    };
    // A computed channel and its formula's compiled form, found once when
    // the channel list is built, from this very expression.
    struct ComputedChannel {
        QString name;
        QString expression;
        expr::ExpressionEvaluator::Formula formula;
    };
    struct BlockRequest {
        QByteArray request; // the complete frame
        int offset = 0;     // where the reply's data goes in the block
        int size = 0;       // bytes asked for
    };
    struct StreamRange {
        int offset = 0;
        int length = 0;
        friend bool operator==(const StreamRange &, const StreamRange &) = default;
    };
    struct ChunkWrite {
        QByteArray wrappedCommand; // the request frame exactly as written to the link
        int pageIndex = -1;
        int offset = 0;
        QByteArray data;
        int failures = 0; // failed sends so far; the write stays queued
    };

    // Time source of every timer of the service.
    explicit LiveDataService(EcuCommandService *commands, CommsClock *clock = &CommsClock::system());
    LiveDataService(const LiveDataService &) = delete;
    LiveDataService &operator=(const LiveDataService &) = delete;

    // Settings the owner writes (comms thread).
    int streamRate = 60;
    int notifyIntervalMs = 1;
    int lostLinkMs = 10000;

    // Reports; installed once by the owner, each may stay empty.
    std::function<void()> onValuesUpdated;
    std::function<void(const QString &)> onConsoleText;
    std::function<void(bool)> onCriticalErrorChanged;
    std::function<void(int)> onPageRefreshTriggered;
    std::function<void(int, int, const QByteArray &)> onChunkWritten;
    // A queued chunk write that the ECU did not acknowledge; it stays at the
    // head of the queue and is sent again on the next service of the queue.
    std::function<void(const ChunkWrite &, const QString &)> onChunkWriteFailed;

    // Binds a definition (and an evaluator for computed channels, may be
    // null) and resets all live state.
    void configure(const ini::IniFile *definition, expr::ExpressionEvaluator *evaluator);
    // One poll cycle; a combination of PollResult bits, 0 when nothing new.
    int poll(EcuConnection *connection);
    // A whole output-channel block delivered by a stream instead of a poll;
    // frames is how many frames it stands for in the update rate.
    void applyStreamFrame(const QByteArray &block, int frames);

    // Any thread.
    ValueTable snapshot() const;
    // Evaluates the computed channels over a table that holds the regular
    // channels of one poll, as every poll and frame does: each after the
    // computed channels it reads, storing its value in the table.
    void evaluateComputedChannels(ValueTable &values);
    // Why each computed channel of the last poll that has no number has
    // none (a sentence the evaluator gives: a ring, a bound); empty for one
    // that read its number. Any thread.
    QString refusal(const QString &name) const;
    QHash<QString, QString> refusals() const;
    // Whether values came from the ECU (or were set in their place) since
    // the definition was set; value() reads 0 for every channel before.
    bool hasValues() const;
    double value(const QString &name);
    void setValueOverrides(const ValueTable &table);
    void clearValueOverrides();
    void setDemand(int bits, bool on);
    double updatesPerSecond() const { return m_updatesPerSecond.load(std::memory_order_relaxed); }
    void queueChunkWrite(const QByteArray &wrappedCommand, int pageIndex = -1, int offset = 0,
                         const QByteArray &data = {});
    void queueTextCommand(const QString &command);
    int pendingWriteCount() const;
    // Whether a chunk write for this page index is still queued.
    bool hasQueuedWrite(int pageIndex) const;
    // Takes chunk writes out of the queue, in order, leaving everything else
    // as it is: every one of them, or those of one page index.
    QList<ChunkWrite> takeChunkWrites();
    QList<ChunkWrite> takeChunkWrites(int pageIndex);

    // Comms thread.
    void serviceQueues();
    // Sends every queued write; stops at the first failure. True when the
    // queue is empty afterwards.
    bool flushAllWrites();
    void setConsolePolling(bool on);
    // On disconnect: unbinds the definition and empties both queues. The
    // chunk writes that were still queued are handed back, in order, so that
    // the owner can keep them for the next connection.
    QList<ChunkWrite> clearQueues();

    // Request plan (comms thread).
    void refreshRequestPlan();
    void buildRequestPlan(QStringList needed);
    static QByteArray expandOutputChannelCommand(const QString &commandTemplate, int offset, int count,
                                                 bool bigEndian);
    static QByteArray frameRequest(const QByteArray &payload);
    // Firmware that answers a whole merged range in one request.
    static bool isDralvexFirmware(const ini::IniFile &definition);

    // Channel streaming (comms thread). pollChannelStream is poll's cycle
    // while a stream runs; the result has the same bits as poll's.
    int pollChannelStream(EcuConnection *connection);
    bool startChannelStream();
    bool sendStreamKeepAlive();
    bool sendStreamCommand(const QByteArray &payload);
    // On disconnect, before clearQueues: ends a running channel stream.
    void stopFastLink();

    // Console text as the owner receives it: parts split at backticks and
    // line breaks, without empty parts, "msg" and "wave_chart" lines.
    void processConsoleText(const QString &text);

    // Read-only state for the owner and tests.
    bool isConfigured() const { return m_definition != nullptr; }
    int blockSize() const { return m_blockSize; }
    const QByteArray &realtimeBlock() const { return m_realtimeBlock; }
    const std::vector<BlockRequest> &requests() const { return m_requests; }
    const QList<StreamRange> &streamRanges() const { return m_streamRanges; }
    int streamBytes() const { return m_streamBytes; }
    bool streamActive() const { return m_streamActive; }
    StreamState streamState() const { return m_streamState; }
    int streamFailures() const { return m_streamFailures; }
    const std::vector<ChannelSlot> &channels() const { return m_channels; }
    const std::vector<ComputedChannel> &computedChannels() const { return m_computed; }
    const QHash<QString, QStringList> &dependencies() const { return m_dependencies; }
    int maxRequestBytes() const { return m_maxRequestBytes; }
    int mergeGap() const { return m_mergeGap; }
    bool offsetRequests() const { return m_offsetRequests; }
    int missCount() const { return m_missCount; }
    bool criticalError() const { return m_criticalError; }
    bool consolePolling() const { return m_consolePolling; }

private:
    // An elapsed-time timer on the service's clock; invalid until started.
    struct Timer {
        static constexpr qint64 kInvalid = std::numeric_limits<qint64>::min();
        qint64 startMs = kInvalid;
        bool isValid() const { return startMs != kInvalid; }
        void invalidate() { startMs = kInvalid; }
    };

    qint64 nowMs() const { return m_clock->nowMs(); }
    void restart(Timer &timer) const { timer.startMs = nowMs(); }
    qint64 elapsed(const Timer &timer) const { return nowMs() - timer.startMs; }

    void buildChannelTables();
    void processData();
    ValueTable takeTableToBuild();
    void orderComputedChannels();
    void noteRefusal(QHash<QString, QString> &refusals, qsizetype channel);
    void updateRate();
    void checkCriticalError();
    void checkPageRefreshTriggers();
    void notifyValuesUpdated();
    bool readBlocks(EcuConnection *connection, int &result);
    QStringList neededChannels();
    bool streamTrafficMustPass() const;
    void serviceTrafficWhileStreaming();
    bool applyStreamFrames(const QList<QByteArray> &frames);
    int noteStreamStall(EcuConnection *connection);

    // Queues and console.
    bool sendQueuedWrites(int budgetMs);
    void sendQueuedTextCommands();
    void pollConsole();

    EcuCommandService *m_commands;
    CommsClock *m_clock;
    const ini::IniFile *m_definition = nullptr;
    expr::ExpressionEvaluator *m_evaluator = nullptr;

    int m_blockSize = 100;
    QByteArray m_realtimeBlock;
    bool m_bigEndian = false;
    std::vector<ChannelSlot> m_channels;
    std::vector<ComputedChannel> m_computed;
    std::vector<double> m_decoded;
    int m_criticalErrorIndex = -1;

    mutable QMutex m_valuesLock;
    ValueTable m_values;
    bool m_haveValues = false;
    ValueTable m_building; // comms thread: the table the next poll is built in
    ValueTable m_overrides;
    bool m_overridesActive = false;
    QHash<QString, qint64> m_asked;
    bool m_askedChanged = false;

    int m_missCount = 0;
    Timer m_lastGoodData;
    int m_pollCount = 0;
    int m_pollIncrement = 1;
    Timer m_rateTimer;
    std::atomic<double> m_updatesPerSecond{0};
    bool m_criticalError = false;
    QHash<int, bool> m_pageRefreshState; // last state of each page's refresh condition
    std::vector<std::pair<int, bool>> m_refreshPages; // this decode's pages and whether they hold
    Timer m_notifyTimer;

    // Request plan.
    std::vector<BlockRequest> m_requests;
    int m_maxRequestBytes = 3000;
    int m_mergeGap = 50;
    bool m_offsetRequests = false;
    QHash<QString, QStringList> m_dependencies;
    // Each computed channel's place in m_computed.
    QHash<QString, qsizetype> m_computedIndex;
    // The computed channels of this poll that have no value.
    std::vector<char> m_refused;
    // Under m_valuesLock: the sentences of the last evaluation's refused
    // channels.
    QHash<QString, QString> m_refusals;
    // Why each computed channel (by its place in m_computed) had no value
    // at the last poll (nothing where it had one): a sentence is made again
    // only where that changed.
    std::vector<expr::ExpressionEvaluator::Refusal> m_refusalReasons;
    std::atomic<int> m_demand{0};
    int m_lastDemand = -1;
    Timer m_planTimer;
    QList<StreamRange> m_streamRanges;
    int m_streamBytes = 0;
    bool m_streamActive = false;
    StreamState m_streamState = StreamOff;
    int m_streamFailures = 0;       // consecutive failed starts or stalls
    Timer m_streamCommandTimer;     // since the last "j" command
    Timer m_lastFrameTimer;         // since the last valid frame or stream set-up

    // Queues and console.
    mutable QMutex m_writeQueueLock;
    QList<ChunkWrite> m_writeQueue;
    mutable QMutex m_textQueueLock;
    QStringList m_textQueue;
    bool m_consolePolling = false;
    bool m_drainPending = false;
    Timer m_consoleTimer;
};

} // namespace vl::comms
