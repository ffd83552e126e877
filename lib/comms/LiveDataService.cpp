#include "comms/LiveDataService.h"

#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"

#include "expr/ExpressionEvaluator.h"
#include "ini/IniFile.h"
#include "tune/OutputChannelDecoder.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vl::comms {
namespace {

using Formula = expr::ExpressionEvaluator::Formula;

constexpr int kDefaultBlockSize = 100;
constexpr int kBlockTimeoutBaseMs = 300;
constexpr int kBlockTimeoutMinimumMs = 500;
constexpr int kMissesBeforeResync = 2;
constexpr int kWriteBudgetMs = 8;
constexpr qint64 kRateWindowMs = 999;

const QString kCriticalErrorChannel = QStringLiteral("hasCriticalError");

bool isComputed(const ini::IniField &field)
{
    return field.Expression.has_value() && !field.Expression->isEmpty();
}

// Names an expression uses that are output channels, in text order, a name
// as often as it occurs; never the channel itself.
QStringList channelDependencies(const QString &name, const QString &expression, const ini::IniFile &definition)
{
    static const QRegularExpression identifier(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QStringList out;
    QRegularExpressionMatchIterator it = identifier.globalMatch(expression);
    while (it.hasNext()) {
        const QString word = it.next().captured(0);
        if (word != name && definition.OutputChannels.find(word))
            out << word;
    }
    return out;
}

// Stores a value under a name the table may hold already. A table's
// insert() copies the name and drops the copy again when the name is there:
// for a name that is there this writes the value alone.
void store(LiveDataService::ValueTable &table, const QString &name, double value)
{
    const auto it = table.find(name);
    if (it != table.end())
        *it = value;
    else
        table.insert(name, value);
}

} // namespace

LiveDataService::LiveDataService(EcuCommandService *commands, CommsClock *clock)
    : m_commands(commands), m_clock(clock ? clock : &CommsClock::system())
{
    restart(m_rateTimer);
    restart(m_notifyTimer);
    restart(m_consoleTimer);
}

void LiveDataService::configure(const ini::IniFile *definition, expr::ExpressionEvaluator *evaluator)
{
    m_definition = definition;
    m_evaluator = evaluator;
    if (!definition)
        return;
    m_blockSize = definition->OchBlockSize < 1 ? kDefaultBlockSize : definition->OchBlockSize;
    m_maxRequestBytes = definition->BlockingFactor < 1 ? 3000 : definition->BlockingFactor;
    m_mergeGap = definition->MaxUnusedRuntimeRange;
    m_offsetRequests = definition->OchGetCommand.contains(QStringLiteral("%2o"));
    if (m_offsetRequests && isDralvexFirmware(*definition)) {
        m_maxRequestBytes = m_blockSize;
        m_mergeGap = qMin(m_mergeGap, 136);
    }
    m_realtimeBlock = QByteArray(m_blockSize, '\0');
    buildChannelTables();
    m_bigEndian = definition->Endianness.compare(QStringLiteral("big"), Qt::CaseInsensitive) == 0;
    {
        QMutexLocker lock(&m_valuesLock);
        m_values = ValueTable();
        m_refusals.clear();
        m_refusalReasons.clear();
        m_haveValues = false;
    }
    m_building = ValueTable();
    m_missCount = 0;
    restart(m_lastGoodData);
    m_pollCount = 0;
    m_updatesPerSecond.store(0, std::memory_order_relaxed);
    m_criticalError = false;
    m_pageRefreshState.clear();
    restart(m_rateTimer);
    m_streamRanges.clear();
    m_streamBytes = 0;
    m_streamActive = false;
    m_streamState = StreamOff;
    m_streamFailures = 0;
    buildRequestPlan({});
    m_lastDemand = -1;
}

void LiveDataService::buildChannelTables()
{
    m_channels.clear();
    m_computed.clear();
    m_dependencies.clear();
    m_criticalErrorIndex = -1;
    for (const auto &[name, field] : m_definition->OutputChannels) {
        if (isComputed(field)) {
            m_computed.push_back(
                {name, *field.Expression, m_evaluator ? m_evaluator->formulaOf(*field.Expression) : Formula()});
            m_dependencies.insert(name, channelDependencies(name, *field.Expression, *m_definition));
            continue;
        }
        if (name == kCriticalErrorChannel)
            m_criticalErrorIndex = int(m_channels.size());
        m_channels.push_back({name, &field});
    }
    m_decoded.assign(m_channels.size(), 0.0);
    orderComputedChannels();
}

// Every computed channel after the computed channels it reads, so that a
// poll evaluates each once and each reads the others' values of the same
// poll. Channels that read each other in a ring keep their order; the
// evaluator finds that they read themselves.
void LiveDataService::orderComputedChannels()
{
    QHash<QString, qsizetype> byName;
    for (qsizetype i = 0; i < qsizetype(m_computed.size()); ++i)
        byName.insert(m_computed[size_t(i)].name, i);
    std::vector<ComputedChannel> ordered;
    ordered.reserve(m_computed.size());
    std::vector<char> state(m_computed.size(), 0); // 0 unseen, 1 on the walk, 2 placed
    for (qsizetype start = 0; start < qsizetype(m_computed.size()); ++start) {
        if (state[size_t(start)])
            continue;
        QList<std::pair<qsizetype, qsizetype>> walk{{start, 0}}; // channel, next dependency
        state[size_t(start)] = 1;
        while (!walk.isEmpty()) {
            auto &[channel, next] = walk.last();
            const QStringList &reads = m_dependencies[m_computed[size_t(channel)].name];
            if (next < reads.size()) {
                const auto found = byName.constFind(reads.at(next++));
                if (found != byName.constEnd() && !state[size_t(*found)]) {
                    state[size_t(*found)] = 1;
                    walk.append({*found, 0});
                }
                continue;
            }
            state[size_t(channel)] = 2;
            ordered.push_back(m_computed[size_t(channel)]);
            walk.removeLast();
        }
    }
    m_computed.swap(ordered);
    m_computedIndex.clear();
    for (qsizetype i = 0; i < qsizetype(m_computed.size()); ++i)
        m_computedIndex.insert(m_computed[size_t(i)].name, i);
}

int LiveDataService::poll(EcuConnection *connection)
{
    if (!m_definition || m_requests.empty() || !m_commands || !m_commands->isConnected())
        return 0;
    EcuConnection *link = connection ? connection : m_commands->connection();
    if (link && link->supportsStreaming() && m_streamState != StreamUnavailable) {
        refreshRequestPlan();
        if (!m_streamRanges.isEmpty())
            return pollChannelStream(link);
    }
    sendQueuedWrites(kWriteBudgetMs);
    sendQueuedTextCommands();
    pollConsole();
    refreshRequestPlan();
    int result = 0;
    if (!readBlocks(connection, result))
        return result;
    processData();
    return PollNewData;
}

// Sends every request of the plan; false (with the poll's result) when one
// of them came back short.
bool LiveDataService::readBlocks(EcuConnection *connection, int &result)
{
    for (const BlockRequest &request : m_requests) {
        const int timeout = EcuCommandService::scaleTimeout(request.size, kBlockTimeoutBaseMs, kBlockTimeoutMinimumMs);
        const int count = m_commands->sendToBuffer(request.request, m_realtimeBlock, request.offset, request.size,
                                                   timeout);
        if (count >= request.size) {
            m_missCount = 0;
            restart(m_lastGoodData);
            continue;
        }
        ++m_missCount;
        EcuConnection *link = connection ? connection : m_commands->connection();
        if (!link || link->status() != ConnectionStatus::Connected) {
            result = PollLinkLost;
            return false;
        }
        if (m_missCount > kMissesBeforeResync) {
            const bool recovered = m_commands->resynchronize();
            m_missCount = 0;
            if (!recovered && m_lastGoodData.isValid() && elapsed(m_lastGoodData) >= lostLinkMs) {
                result = PollLinkLost;
                return false;
            }
        }
        result = 0;
        return false;
    }
    return true;
}

void LiveDataService::applyStreamFrame(const QByteArray &block, int frames)
{
    if (!m_definition)
        return;
    const qsizetype count = qMin(block.size(), m_realtimeBlock.size());
    std::copy_n(block.constData(), count, m_realtimeBlock.data());
    m_missCount = 0;
    restart(m_lastGoodData);
    m_pollIncrement = qMax(frames, 1);
    processData();
    m_pollIncrement = 1;
}

void LiveDataService::processData()
{
    for (size_t i = 0; i < m_channels.size(); ++i)
        m_decoded[i] = decodeOutputChannelValue(m_realtimeBlock, *m_channels[i].field, m_bigEndian);
    // This thread alone changes the tables: the poll's table is built, and
    // the computed channels evaluated over it, without the lock the readers
    // take; it is then published whole, in one step.
    ValueTable next = takeTableToBuild();
    for (size_t i = 0; i < m_channels.size(); ++i)
        store(next, m_channels[i].name, m_decoded[i]);
    evaluateComputedChannels(next);
    {
        QMutexLocker lock(&m_valuesLock);
        m_values.swap(next);
        m_haveValues = true;
    }
    // The table published before is the one the next poll is built in.
    m_building.swap(next);
    updateRate();
    checkCriticalError();
    checkPageRefreshTriggers();
    notifyValuesUpdated();
}

// The table a poll is built in, holding the last poll's values: the table
// published before the last one, given the last values of the computed
// channels (a poll writes every regular channel again), so that a poll
// neither copies the whole table nor frees one. While it does not hold every
// channel yet, a copy of the last table.
LiveDataService::ValueTable LiveDataService::takeTableToBuild()
{
    ValueTable next;
    next.swap(m_building);
    if (next.size() != m_values.size()) {
        next = m_values;
        if (!m_haveValues)
            next.reserve(qsizetype(m_channels.size() + m_computed.size()));
        return next;
    }
    for (const ComputedChannel &channel : m_computed)
        store(next, channel.name, m_values.value(channel.name, 0.0));
    return next;
}

// After every regular channel of the poll was stored in values; a computed
// channel reads the computed channels it reads as evaluated before it in
// this poll.
void LiveDataService::evaluateComputedChannels(ValueTable &values)
{
    if (!m_evaluator)
        return;
    qsizetype current = 0;
    // One that has no value (it reads itself, or met a bound) is not read
    // as its number by the others: they read it as it is, as offline.
    m_refused.assign(m_computed.size(), 0);
    m_refusalReasons.resize(m_computed.size());
    // The last poll's sentences, changed only where a channel's reason did
    // (this thread alone writes them).
    QHash<QString, QString> refusals = m_refusals;
    // The poll's values are set: every named formula is worked out once for
    // all the channels, a ring found once for all its members.
    struct Sharing {
        expr::ExpressionEvaluator &evaluator;
        explicit Sharing(expr::ExpressionEvaluator &e) : evaluator(e) { evaluator.shareNamedValues(); }
        ~Sharing() { evaluator.forgetNamedValues(); }
    } sharing(*m_evaluator);
    const expr::SymbolResolver resolver = [&values](const QString &symbol) { return values.value(symbol, 0.0); };
    const expr::NamePredicate evaluated = [this, &current](const QString &symbol) {
        const auto found = m_computedIndex.constFind(symbol);
        return found != m_computedIndex.constEnd() && *found < current && !m_refused[size_t(*found)];
    };
    for (; current < qsizetype(m_computed.size()); ++current) {
        const ComputedChannel &channel = m_computed[size_t(current)];
        store(values, channel.name, m_evaluator->evaluateNamedWith(channel.name, channel.formula, resolver, evaluated));
        m_refused[size_t(current)] = m_evaluator->refused() ? 1 : 0;
        noteRefusal(refusals, current);
    }
    QMutexLocker lock(&m_valuesLock);
    m_refusals.swap(refusals);
}

// The sentence of a channel the evaluation just refused is made where it
// was not refused at the last poll, or for another reason.
void LiveDataService::noteRefusal(QHash<QString, QString> &refusals, qsizetype channel)
{
    using Refusal = expr::ExpressionEvaluator::Refusal;
    Refusal &last = m_refusalReasons[size_t(channel)];
    const QString &name = m_computed[size_t(channel)].name;
    if (!m_refused[size_t(channel)]) {
        if (last != Refusal())
            refusals.remove(name);
        last = Refusal();
        return;
    }
    Refusal why = m_evaluator->lastRefusal();
    if (why == last)
        return;
    refusals.insert(name, expr::ExpressionEvaluator::sentenceOf(why));
    last = std::move(why);
}

void LiveDataService::updateRate()
{
    m_pollCount += m_pollIncrement;
    const qint64 spent = elapsed(m_rateTimer);
    if (spent > kRateWindowMs) {
        m_updatesPerSecond.store(double(m_pollCount) * 1000.0 / double(spent), std::memory_order_relaxed);
        m_pollCount = 0;
        restart(m_rateTimer);
    }
}

void LiveDataService::checkCriticalError()
{
    bool state = false;
    if (m_criticalErrorIndex >= 0) {
        const double v = m_decoded[size_t(m_criticalErrorIndex)];
        state = v != 0 || std::isnan(v);
    }
    if (state == m_criticalError)
        return;
    m_criticalError = state;
    if (onCriticalErrorChanged)
        onCriticalErrorChanged(state);
}

// A page refresh fires when its condition turns true. A page with several
// entries is active while any of its conditions holds, so that entries that
// disagree do not fire the page on every decode. A condition is a channel
// name; a timed refresh names no channel and never fires.
void LiveDataService::checkPageRefreshTriggers()
{
    // Each page once, in the order the definition first names it, with
    // whether one of its conditions holds; the list keeps its room between
    // polls.
    m_refreshPages.clear();
    {
        QMutexLocker lock(&m_valuesLock);
        for (const ini::IniPageRefresh &refresh : m_definition->TriggeredPageRefreshes) {
            const auto it = m_values.constFind(refresh.Condition);
            const bool holds = it != m_values.constEnd() && *it != 0;
            const auto page = std::find_if(m_refreshPages.begin(), m_refreshPages.end(),
                                           [&refresh](const auto &entry) { return entry.first == refresh.PageNumber; });
            if (page == m_refreshPages.end())
                m_refreshPages.emplace_back(refresh.PageNumber, holds);
            else
                page->second = page->second || holds;
        }
    }
    // By index, each entry copied: a listener may start another decode.
    for (size_t i = 0; i < m_refreshPages.size(); ++i) {
        const auto [page, now] = m_refreshPages[i];
        const bool before = m_pageRefreshState.value(page, false);
        m_pageRefreshState.insert(page, now);
        if (now && !before && onPageRefreshTriggered)
            onPageRefreshTriggered(page);
    }
}

void LiveDataService::notifyValuesUpdated()
{
    if (!onValuesUpdated)
        return;
    if (notifyIntervalMs > 0 && m_notifyTimer.isValid() && elapsed(m_notifyTimer) < notifyIntervalMs)
        return;
    restart(m_notifyTimer);
    onValuesUpdated();
}

LiveDataService::ValueTable LiveDataService::snapshot() const
{
    QMutexLocker lock(&m_valuesLock);
    if (m_overridesActive)
        return m_overrides;
    return m_haveValues ? m_values : ValueTable();
}

QString LiveDataService::refusal(const QString &name) const
{
    QMutexLocker lock(&m_valuesLock);
    return m_refusals.value(name);
}

QHash<QString, QString> LiveDataService::refusals() const
{
    QMutexLocker lock(&m_valuesLock);
    return m_refusals;
}

bool LiveDataService::hasValues() const
{
    QMutexLocker lock(&m_valuesLock);
    return m_haveValues || m_overridesActive;
}

double LiveDataService::value(const QString &name)
{
    QMutexLocker lock(&m_valuesLock);
    if (m_overridesActive) {
        const auto it = m_overrides.constFind(name);
        if (it != m_overrides.constEnd())
            return *it;
    }
    const auto asked = m_asked.find(name);
    if (asked == m_asked.end()) {
        m_asked.insert(name, nowMs());
        m_askedChanged = true;
    } else {
        *asked = nowMs();
    }
    return m_haveValues ? m_values.value(name, 0.0) : 0.0;
}

void LiveDataService::setValueOverrides(const ValueTable &table)
{
    {
        QMutexLocker lock(&m_valuesLock);
        m_overrides = table;
        m_overridesActive = true;
    }
    if (onValuesUpdated)
        onValuesUpdated();
}

void LiveDataService::clearValueOverrides()
{
    QMutexLocker lock(&m_valuesLock);
    m_overrides = ValueTable();
    m_overridesActive = false;
}

void LiveDataService::setDemand(int bits, bool on)
{
    if (on)
        m_demand.fetch_or(bits);
    else
        m_demand.fetch_and(~bits);
}

QList<LiveDataService::ChunkWrite> LiveDataService::clearQueues()
{
    QList<ChunkWrite> dropped = takeChunkWrites();
    {
        QMutexLocker lock(&m_textQueueLock);
        m_textQueue.clear();
    }
    m_definition = nullptr;
    m_evaluator = nullptr;
    m_requests.clear();
    m_channels.clear();
    m_computed.clear();
    m_computedIndex.clear();
    m_decoded.clear();
    m_criticalErrorIndex = -1;
    m_updatesPerSecond.store(0, std::memory_order_relaxed);
    {
        QMutexLocker lock(&m_valuesLock);
        m_values = ValueTable();
        m_refusals.clear();
        m_refusalReasons.clear();
        m_haveValues = false;
    }
    m_building = ValueTable();
    return dropped;
}

} // namespace vl::comms
