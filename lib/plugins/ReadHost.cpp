/*
 * Answers read requests that arrive through a session's signals and pushes events back on a timer.
 * A request waits in its session's pending table until a zero-delay timer takes it to dispatch,
 * which checks it and hands it to one operation. Samples enter through pushSnapshot into a bounded
 * history shared by all sessions, and pumpEvents turns that history into subscription events.
 * Project and live changes go out as events of their own, ahead of channel data. The project
 * generation and the session number tie requests, handles and queued work to the state they were
 * made for, so older ones are refused or dropped. Call setProject before pushing samples, because
 * without a project key they are dropped.
 */
#include "plugins/ReadHost.h"

#include "base/FileIo.h"
#include "plugins/PluginManager.h"
#include "plugins/ReadReply.h"
#include "plugins/StateFile.h"
#include "plugins/WireChecks.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <cmath>
#include <limits>

namespace vl::plugins {

namespace {

// Size in bytes of the value as compact JSON, used to keep pages and events within kPageBytes. A
// value that is neither an object nor an array counts as an empty array, 2 bytes.
qsizetype compactSize(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).size();
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).size();
}

// The limit counts UTF-8 bytes, not characters, so a text of 200 two-byte letters needs 400. An
// empty string passes; callers that need a name check for that themselves.
bool boundedText(const QJsonValue &value, qsizetype maxBytes)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    return !text.contains(QChar(0)) && text.toUtf8().size() <= maxBytes;
}

bool isSettingKey(const QString &key)
{
    // The pattern has no slash, which QSettings would take as a group separator, so a key can't
    // reach into another group.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,63}$"));
    return pattern.match(key).hasMatch();
}

qint64 steadyNowMs()
{
    static QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return steady.msecsSinceReference();
}

} // namespace

// Returns 0 for numbers outside 1 to 39 and for the gaps at 14 to 19 and 29 to 39. The dispatcher
// relies on that 0 to tell an unsupported op from a missing capability.
quint64 readOpCapability(quint32 op)
{
    // Indexed by op minus one, so op 12 reads entry 11, the settings bit. Entries are 16 bits
    // wide: a capability bit above bit 15 would be cut off by the cast and needs a wider type
    // here.
    static const quint16 table[39] = {
        quint16(VL_CAP_PROJECT_READ),  quint16(VL_CAP_CHANNELS_READ), quint16(VL_CAP_CHANNELS_READ),
        quint16(VL_CAP_CHANNELS_READ), quint16(VL_CAP_CHANNELS_READ), quint16(VL_CAP_CHANNELS_READ),
        quint16(VL_CAP_CHANNELS_READ), quint16(VL_CAP_DATALOG_READ),  quint16(VL_CAP_DATALOG_READ),
        quint16(VL_CAP_DATALOG_READ),  quint16(VL_CAP_SETTINGS),      quint16(VL_CAP_SETTINGS),
        quint16(VL_CAP_DATALOG_READ),  0, 0, 0, 0, 0, 0,
        quint16(VL_CAP_TUNE_READ),     quint16(VL_CAP_TUNE_READ),     quint16(VL_CAP_TUNE_PROPOSE),
        quint16(VL_CAP_TUNE_APPLY),    quint16(VL_CAP_TUNE_APPLY),    quint16(VL_CAP_TUNE_APPLY),
        quint16(VL_CAP_TUNE_READ),     quint16(VL_CAP_TUNE_BURN),     quint16(VL_CAP_TUNE_PROPOSE),
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return op >= 1 && op <= 39 ? table[op - 1] : 0;
}

QJsonObject handleObject(quint64 session, quint64 project, quint32 slot, quint32 generation, quint32 kind)
{
    vl_handle handle{};
    handle.session = session;
    handle.project = project;
    handle.slot = slot;
    handle.generation = generation;
    handle.kind = kind;
    return handleToJson(handle);
}

// The settings file is examined in the initializer list, before any read or write opens it through
// QSettings. A null manager is accepted; sessions then come in through attachSession alone.
ReadHost::ReadHost(PluginManager *manager, const QString &settingsPath, QObject *parent)
    : QObject(parent)
    , settingsPath_(settingsPath)
    , settingsSetAside_(setAsideUnreadableState(settingsPath, QStringLiteral("The plug-in settings file")))
    , manager_(manager)
{
    if (manager)
        connect(manager, &PluginManager::sessionAdded, this, &ReadHost::attachSession);
    connect(&timer_, &QTimer::timeout, this, &ReadHost::pumpEvents);
    timer_.start(kPumpIntervalMs);
}

ReadHost::~ReadHost() = default;

// Registers the session and wires its signals. Attach a session once: a second call would replace
// its read state and connect the handlers twice.
void ReadHost::attachSession(PluginSession *session)
{
    if (!session)
        return;
    sessions_.insert(session, ReadSession{});
    guards_.insert(session, session);
    // By this time the object is being destroyed, so the pointer serves only as a hash key and is
    // not dereferenced.
    connect(session, &QObject::destroyed, this, [this, session] {
        sessions_.remove(session);
        guards_.remove(session);
    });
    connect(session, &PluginSession::stateChanged, this,
            [this, session](PluginSession::State state) { onSessionState(session, state); });
    connect(session, &PluginSession::readRequest, this,
            [this, session](quint32 request, const QJsonObject &body) { onReadRequest(session, request, body); });
    connect(session, &PluginSession::readCancel, this,
            [this, session](quint32 request) { onReadCancel(session, request); });
    connect(session, &PluginSession::readAck, this,
            [this, session](quint32 sequence) { onReadAck(session, sequence); });
    // A session that is already running gets its number now.
    if (session->state() == PluginSession::Starting || session->state() == PluginSession::Ready)
        sessions_[session].number = ++sessionCounter_;
}

// Forgets what belonged to the previous run. Pending requests are dropped without a reply, and
// number 0 makes serve timers still queued for the old run miss.
void ReadHost::resetSession(ReadSession &state)
{
    state.pending.clear();
    state.subscriptions.clear();
    state.derived.clear();
    state.number = 0;
    state.slotCounter = 0;
    state.cursor = 0;
    state.eventCounter = 0;
    state.outstanding = 0;
    // Makes the project context the first event once the session is ready.
    state.projectChanged = true;
}

void ReadHost::onSessionState(PluginSession *session, PluginSession::State state)
{
    // Ready changes nothing on purpose: requests are already served while Starting, so a reset
    // here would lose subscriptions and channels made during start-up. Other states clear the read
    // state, and Starting also hands out a fresh number.
    const auto it = sessions_.find(session);
    if (it == sessions_.end() || state == PluginSession::Ready)
        return;
    resetSession(*it);
    if (state == PluginSession::Starting)
        it->number = ++sessionCounter_;
}

void ReadHost::onReadRequest(PluginSession *session, quint32 request, const QJsonObject &body)
{
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) {
        session->sendReadResult(request, readReply(VL_ERROR_STATE));
        return;
    }
    // With 32 requests waiting, the next one is refused at once and nothing is queued for it.
    if (it->pending.size() >= kMaxPending) {
        session->sendReadResult(request, readReply(VL_ERROR_LIMIT));
        return;
    }
    it->pending.insert(request, body);
    const QPointer<PluginSession> guard(session);
    const quint64 number = it->number;
    // The timer carries the run's number and a guarded pointer, since the session may restart or
    // be deleted before it fires.
    QTimer::singleShot(0, this, [this, guard, request, number] { serveQueued(guard, request, number); });
}

void ReadHost::serveQueued(const QPointer<PluginSession> &session, quint32 request, quint64 number)
{
    if (!session)
        return;
    const auto it = sessions_.find(session.data());
    // Drops work from an earlier run and requests that were cancelled meanwhile; onReadCancel has
    // already answered the latter.
    if (it == sessions_.end() || it->number != number || !it->pending.contains(request))
        return;
    // Taken out before dispatch, so a cancel that comes in while the request is being served finds
    // nothing and no second reply is sent.
    const QJsonObject body = it->pending.take(request);
    const QJsonObject reply = dispatch(session.data(), body);
    // The pointer is tested again because dispatch can call installed handlers, and the session
    // may be gone when they return.
    if (session)
        session->sendReadResult(request, reply);
}

// Only a request still waiting can be cancelled. One already served, or an unknown number, is
// ignored.
void ReadHost::onReadCancel(PluginSession *session, quint32 request)
{
    const auto it = sessions_.find(session);
    if (it != sessions_.end() && it->pending.remove(request))
        session->sendReadResult(request, readReply(VL_ERROR_CANCELLED));
}

void ReadHost::onReadAck(PluginSession *session, quint32 sequence)
{
    const auto it = sessions_.find(session);
    // Only the acknowledgement of the event in flight opens the way for the next one. Event
    // numbers start at 1, which leaves 0 free to mean that nothing is outstanding.
    if (it != sessions_.end() && it->outstanding != 0 && it->outstanding == sequence)
        it->outstanding = 0;
}

int ReadHost::subscriptionCount() const
{
    int count = 0;
    for (const ReadSession &state : sessions_)
        count += int(state.subscriptions.size());
    return count;
}

// A sample aged exactly 500 ms still counts as fresh; at 501 ms it is stale. Without a live
// connection or any history the answer is stale whatever the clock says.
bool ReadHost::isStale() const
{
    return !live_ || history_.empty() || clock_.elapsed() - lastSnapshotMs_ > kStaleMs;
}

// Builds the common base of most replies and of the pushed events; operations then overwrite the
// members they own. Being built from current state, it carries the current generation.
QJsonObject ReadHost::projectReply() const
{
    QJsonObject reply = readReply(VL_OK);
    const bool open = !projectKey_.isEmpty();
    reply.insert(QStringLiteral("generation"), QString::number(generation_));
    // Cut to 256 UTF-16 units, so a long project text doesn't use up the reply.
    reply.insert(QStringLiteral("text"), projectText_.left(256));
    reply.insert(QStringLiteral("flags"), live_ ? 4 : 0);
    reply.insert(QStringLiteral("total"), open ? 1 : 0);
    if (open && !signature_.isEmpty())
        reply.insert(QStringLiteral("items"),
                     QJsonArray{readItem(QStringLiteral("iniSignature"), signature_.left(256), QString(), 0, 0, 0, 0)});
    return reply;
}

// Ends a page at the count, at the end of the list or at the byte limit, whichever comes first.
// The caller continues from offset plus the items received, not plus the count it asked for, or it
// would skip the items cut off by size.
QJsonObject ReadHost::pageItems(const QJsonObject &base, const QJsonArray &list, quint32 offset, quint32 count) const
{
    QJsonObject reply = base;
    QJsonArray page;
    qint64 bytes = 0;
    // Added in 64 bits, so an offset near the top of 32 bits can't wrap. With offset 30, count 32
    // and 40 entries, the end is 40 and at most 10 items follow; an offset past the end gives an
    // empty page with the true total.
    const qint64 end = qMin<qint64>(qint64(offset) + qint64(count), list.size());
    for (qint64 index = offset; index < end; ++index) {
        const qsizetype size = compactSize(list.at(index));
        if (bytes + size > kPageBytes)
            break;
        bytes += size;
        page.append(list.at(index));
    }
    reply.insert(QStringLiteral("items"), page);
    reply.insert(QStringLiteral("total"), double(list.size()));
    reply.insert(QStringLiteral("offset"), double(offset));
    return reply;
}

// Looks through all sessions, so one plug-in can read or build on a channel defined by another.
// The pointer leads into a session's hash and holds only until that hash changes.
const DerivedChannel *ReadHost::findDerived(const QString &id) const
{
    for (const ReadSession &state : sessions_) {
        const auto found = state.derived.constFind(id);
        if (found != state.derived.cend())
            return &found.value();
    }
    return nullptr;
}

bool ReadHost::isKnownChannel(const QString &name) const
{
    return findDerived(name) || catalogUnits_.contains(name);
}

// A derived value counts for one sample only: published at sequence 40, it is invalid against
// sample 41 until it is published again. Its inputs are followed down to catalog channels, which
// must have finite values in the same snapshot.
bool ReadHost::derivedValid(const DerivedChannel &channel, const LiveSnapshot &snapshot, int depth) const
{
    // The depth limit matches the one in defineChannel and also bounds the recursion.
    if (depth > 31 || !channel.valid || channel.sequence != snapshot.sequence)
        return false;
    for (const QString &input : channel.inputs) {
        if (const DerivedChannel *inner = findDerived(input)) {
            if (!derivedValid(*inner, snapshot, depth + 1))
                return false;
        } else {
            const auto value = snapshot.values.constFind(input);
            if (value == snapshot.values.cend() || !std::isfinite(*value))
                return false;
        }
    }
    return true;
}

// Gives one item per name, in the order asked for. Flag bits are 1 for valid, 2 for stale and 8
// for derived. A name missing from the snapshot still gets an item, with value 0 and the valid bit
// clear.
QJsonArray ReadHost::channelItems(const QStringList &names, const LiveSnapshot &snapshot) const
{
    const bool stale = isStale();
    QJsonArray items;
    for (const QString &name : names) {
        quint32 flags = 0;
        double value = 0;
        double timestamp = snapshot.timestamp;
        QString units;
        if (const DerivedChannel *derived = findDerived(name)) {
            value = derived->value;
            timestamp = derived->timestamp;
            units = derived->units;
            flags = 8 | (derivedValid(*derived, snapshot, 0) ? 1 : 0);
        } else {
            const auto found = snapshot.values.constFind(name);
            if (found != snapshot.values.cend()) {
                value = *found;
                flags = std::isfinite(value) ? 1 : 0;
            }
            units = catalogUnits_.value(name);
        }
        // Stale data is not reported as valid: a valid derived channel has flags 9, which become
        // 10 here.
        if (stale)
            flags = (flags & ~1u) | 2u;
        items.append(readItem(name, QString(), units, snapshot.sequence, flags, value, timestamp));
    }
    return items;
}

QJsonArray ReadHost::channelCatalog() const
{
    QJsonArray list = catalog_;
    // Collected in a sorted map because QHash has no dependable order, and a client reading the
    // catalog page by page needs a steady one.
    QMap<QString, const DerivedChannel *> derived;
    for (const ReadSession &state : sessions_) {
        for (auto it = state.derived.cbegin(); it != state.derived.cend(); ++it)
            derived.insert(it.key(), &it.value());
    }
    for (auto it = derived.cbegin(); it != derived.cend(); ++it)
        list.append(readItem(it.key(), (*it)->inputs.join(QLatin1Char(',')), (*it)->units, 0, 8, 0, 0));
    return list;
}

// The checks run from cheap and general to specific: session state, message shape, capability,
// handle, flags, generation, then the rules of the op. Later steps convert fields without testing
// their types again, so a new field must be checked here too.
QJsonObject ReadHost::dispatch(PluginSession *session, const QJsonObject &body)
{
    const auto it = sessions_.find(session);
    if (!session || it == sessions_.end()
        || (session->state() != PluginSession::Starting && session->state() != PluginSession::Ready))
        return readReply(VL_ERROR_STATE);
    static const QStringList members{
        QStringLiteral("op"),     QStringLiteral("generation"), QStringLiteral("handle"),   QStringLiteral("offset"),
        QStringLiteral("count"),  QStringLiteral("flags"),      QStringLiteral("schema"),   QStringLiteral("id"),
        QStringLiteral("text"),   QStringLiteral("channels"),   QStringLiteral("value"),    QStringLiteral("timestamp")};
    quint32 op = 0, offset = 0, count = 0, flags = 0, schema = 0;
    quint64 generation = 0;
    // The body has the same twelve members for all ops, including those an op doesn't use. The
    // generation travels as a string because a JSON number read as a double can't hold every
    // 64-bit integer above 2^53.
    if (!hasExactKeys(body, members) || !toUInt32(body.value(QLatin1String("op")), &op)
        || !toUInt32(body.value(QLatin1String("offset")), &offset)
        || !toUInt32(body.value(QLatin1String("count")), &count)
        || !toUInt32(body.value(QLatin1String("flags")), &flags)
        || !toUInt32(body.value(QLatin1String("schema")), &schema)
        || !boundedText(body.value(QLatin1String("id")), 4096) || !boundedText(body.value(QLatin1String("text")), 4096)
        || !body.value(QLatin1String("generation")).isString()
        || !parseCanonicalU64(body.value(QLatin1String("generation")).toString(), &generation)
        || !body.value(QLatin1String("handle")).isObject() || !body.value(QLatin1String("channels")).isArray()
        || body.value(QLatin1String("channels")).toArray().size() > 16
        || !body.value(QLatin1String("value")).isDouble() || !body.value(QLatin1String("timestamp")).isDouble())
        return readReply(VL_ERROR_ARGUMENT);
    const quint64 capability = readOpCapability(op);
    if (capability == 0)
        return readReply(VL_ERROR_UNSUPPORTED);
    if (!(session->manifest().capabilities & capability))
        return readReply(VL_ERROR_CAPABILITY);
    const QJsonObject handle = body.value(QLatin1String("handle")).toObject();
    // An empty handle object means no handle and is allowed here; an op that needs one, such as
    // unsubscribe, refuses it later.
    if (!handle.isEmpty()) {
        const vl_handle decoded = handleFromJson(handle);
        if (decoded.session == 0 || decoded.slot == 0 || decoded.generation == 0 || decoded.kind < 1
            || decoded.kind > 7)
            return readReply(VL_ERROR_ARGUMENT);
    }
    ReadSession &state = *it;
    // Ops 4, 7 and 22 take bit 1 as an option. The settings ops take 0 for the user scope or 2 for
    // the project scope. The rest must send 0.
    const bool flagsAllowed = (op == 4 || op == 7 || op == 22) ? flags <= 1
                              : (op == 11 || op == 12)          ? (flags == 0 || flags == 2)
                                                                : flags == 0;
    if (!flagsAllowed)
        return readReply(VL_ERROR_ARGUMENT);
    // Op 1 is exempt because it is how a client learns the generation, and user-scope settings
    // don't depend on a project. For the rest, a request made under generation 4 is refused once
    // the host is at 5, and so is any request while no project is open.
    const bool needsGeneration = op != 1 && !((op == 11 || op == 12) && flags == 0);
    if (needsGeneration && (generation != generation_ || projectKey_.isEmpty()))
        return readReply(VL_ERROR_STALE);
    // Tune ops leave before the count range and the individual channel names are checked, so their
    // handler receives those as sent.
    if (op >= 20 && op <= 28)
        return tuneHandler ? tuneHandler(session, body) : readReply(VL_ERROR_UNSUPPORTED);
    const QJsonObject base = projectReply();
    if (op == 1)
        return base;
    // Applies to all the remaining ops, so even one that doesn't page, such as unsubscribe, must
    // send a count from 1 to 32.
    if (count < 1 || count > 32)
        return readReply(VL_ERROR_LIMIT);
    QStringList channels;
    for (const QJsonValue &value : body.value(QLatin1String("channels")).toArray()) {
        // Names must be unique and not empty. One bad name refuses the whole request.
        if (!boundedText(value, 256) || value.toString().isEmpty() || channels.contains(value.toString()))
            return readReply(VL_ERROR_ARGUMENT);
        channels.append(value.toString());
    }
    if (op == 3 || op == 4 || op == 6) {
        if (channels.isEmpty())
            return readReply(VL_ERROR_ARGUMENT);
        for (const QString &name : std::as_const(channels)) {
            if (!isKnownChannel(name))
                return readReply(VL_ERROR_NOT_FOUND);
        }
        // Also records subscribe and define requests that are refused further on, since it is set
        // as soon as the names are found.
        lastChannelReadMs_ = clock_.elapsed();
    }
    switch (op) {
    case 2:
        return pageItems(base, channelCatalog(), offset, count);
    case 3: {
        QJsonObject reply = base;
        // Before the first sample an empty snapshot stands in, so the known channels come back
        // with value 0 and marked stale instead of causing an error.
        reply.insert(QStringLiteral("items"), channelItems(channels, history_.empty() ? LiveSnapshot{} : history_.back()));
        return reply;
    }
    case 4:
        return subscribe(state, body, base);
    case 5:
        return unsubscribe(state, body, base);
    case 6:
        return defineChannel(session, state, body, base);
    case 7:
        return publishChannel(state, body, base);
    case 8:
        return pageItems(base, datalogCatalog ? datalogCatalog() : QJsonArray{}, offset, count);
    case 9:
    case 10:
    case 13: {
        if (!datalogHandler)
            return readReply(VL_ERROR_NOT_FOUND);
        QJsonObject reply = datalogHandler(body);
        // Overwrites whatever generation the handler filled in, so the client sees the host's own.
        reply.insert(QStringLiteral("generation"), QString::number(generation_));
        return reply;
    }
    case 11:
        return settingGet(session, body, base);
    case 12:
        return settingPut(session, body, base);
    default:
        return readReply(VL_ERROR_UNSUPPORTED);
    }
}

QJsonObject ReadHost::subscribe(ReadSession &state, const QJsonObject &body, QJsonObject reply)
{
    // Stopping at the highest slot number keeps the counter from wrapping to 0, which dispatch
    // rejects in a handle and pumpSession uses to mean no slot.
    if (state.subscriptions.size() >= kMaxSubscriptions || state.slotCounter == 0xFFFFFFFFu)
        return readReply(VL_ERROR_LIMIT);
    ReadSubscription subscription;
    const quint32 slot = ++state.slotCounter;
    // Session number and project generation are part of the handle, so after a restart or a
    // project change an old handle no longer matches, even if its slot number is in use again.
    subscription.handle.session = state.number;
    subscription.handle.project = generation_;
    subscription.handle.slot = slot;
    subscription.handle.generation = 1;
    subscription.handle.kind = 4;
    for (const QJsonValue &value : body.value(QLatin1String("channels")).toArray())
        subscription.channels.append(value.toString());
    // Starts at the newest sample, so only later ones are delivered: subscribing at sequence 200
    // brings nothing up to and including 200.
    subscription.lastSequence = history_.empty() ? 0 : history_.back().sequence;
    subscription.latestOnly = body.value(QLatin1String("flags")).toDouble() == 1;
    state.subscriptions.insert(slot, subscription);
    reply.insert(QStringLiteral("handle"), handleToJson(subscription.handle));
    return reply;
}

QJsonObject ReadHost::unsubscribe(ReadSession &state, const QJsonObject &body, QJsonObject reply)
{
    const vl_handle handle = handleFromJson(body.value(QLatin1String("handle")).toObject());
    // The removal has to stay last in the condition. It runs only when all other parts match, so a
    // handle from another session or project can't remove a slot with the same number.
    if (handle.kind != 4 || handle.generation != 1 || handle.session != state.number || handle.project != generation_
        || !state.subscriptions.remove(handle.slot))
        return readReply(VL_ERROR_STALE);
    return reply;
}

QJsonObject ReadHost::defineChannel(PluginSession *session, ReadSession &state, const QJsonObject &body,
                                    QJsonObject reply)
{
    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,63}$"));
    const QString id = body.value(QLatin1String("id")).toString();
    const QString prefix = session->manifest().id + QLatin1Char(':');
    const QString units = body.value(QLatin1String("text")).toString();
    // A plug-in defines channels only under its own id: with manifest id demo, demo:avg is
    // accepted and avg is not.
    if (!id.startsWith(prefix) || !namePattern.match(id.mid(prefix.size())).hasMatch() || units.size() > 64)
        return readReply(VL_ERROR_ARGUMENT);
    // Also refuses to redefine the plug-in's own channel. This keeps a derived id unique across
    // sessions, on which findDerived depends.
    if (isKnownChannel(id))
        return readReply(VL_ERROR_CONFLICT);
    QStringList inputs;
    for (const QJsonValue &value : body.value(QLatin1String("channels")).toArray())
        inputs.append(value.toString());
    // The catalog lists the inputs as one joined text. Sixteen names of 256 bytes and 15 commas
    // make 4111 bytes, so names that each pass dispatch can still be too long together.
    if (state.derived.size() >= kMaxDerived || inputs.join(QLatin1Char(',')).toUtf8().size() > 4096)
        return readReply(VL_ERROR_LIMIT);
    QSet<QString> visited;
    // Follows the inputs down through derived channels and refuses a loop or a chain that is too
    // deep. The new id can already appear below: after a session restarts, another session's
    // channel may still list the lost id as an input, and defining it again could close a circle.
    std::function<bool(const QString &, int)> walk = [&](const QString &name, int depth) {
        if (name == id || depth > 31)
            return false;
        // A channel reached by two paths is walked once, which keeps shared inputs from
        // multiplying the work.
        if (visited.contains(name))
            return true;
        visited.insert(name);
        if (const DerivedChannel *inner = findDerived(name)) {
            for (const QString &input : inner->inputs) {
                if (!walk(input, depth + 1))
                    return false;
            }
        }
        return true;
    };
    for (const QString &input : std::as_const(inputs)) {
        if (!walk(input, 0))
            return readReply(VL_ERROR_ARGUMENT);
    }
    // The channel exists from here on but stays invalid until its first publish.
    DerivedChannel channel;
    channel.inputs = inputs;
    channel.units = units;
    state.derived.insert(id, channel);
    return reply;
}

QJsonObject ReadHost::publishChannel(ReadSession &state, const QJsonObject &body, QJsonObject reply)
{
    // Searches only the caller's own session, so a plug-in can't publish into another's channel.
    const auto found = state.derived.find(body.value(QLatin1String("id")).toString());
    if (found == state.derived.end())
        return readReply(VL_ERROR_NOT_FOUND);
    // The timestamp must equal that of the newest sample exactly. A value worked out from an
    // earlier sample is refused once a new one has come in, and the plug-in has to compute it
    // again.
    if (!live_ || history_.empty() || body.value(QLatin1String("timestamp")).toDouble() != history_.back().timestamp
        || clock_.elapsed() - lastSnapshotMs_ > kStaleMs)
        return readReply(VL_ERROR_STALE);
    const LiveSnapshot &newest = history_.back();
    bool valid = body.value(QLatin1String("flags")).toDouble() == 1;
    // The plug-in may declare its value invalid but can't make it valid alone: each input must
    // also have the valid bit at this moment. An invalid value is still stored, with its flag
    // down.
    if (valid) {
        const QJsonArray inputs = channelItems(found->inputs, newest);
        for (const QJsonValue &item : inputs)
            valid = valid && (quint32(item.toObject().value(QLatin1String("flags")).toDouble()) & 1u);
    }
    found->value = body.value(QLatin1String("value")).toDouble();
    found->timestamp = body.value(QLatin1String("timestamp")).toDouble();
    found->sequence = newest.sequence;
    found->valid = valid;
    return reply;
}

// Both parts are free of slashes and odd characters: the plug-in id becomes hex, and the project
// key a SHA-256 digest in hex. Each plug-in thus has a user group and one group per project.
// Changing either encoding would orphan settings already stored.
QString ReadHost::settingsGroup(PluginSession *session, quint32 flags) const
{
    const QString plugin = QString::fromLatin1(session->manifest().id.toUtf8().toHex());
    const QString scope =
        (flags & 2) ? QString::fromLatin1(
                          QCryptographicHash::hash(projectKey_.toUtf8(), QCryptographicHash::Sha256).toHex())
                    : QStringLiteral("user");
    return plugin + QLatin1Char('/') + scope;
}

// An entry saved under another schema is still returned, with its own schema number and a conflict
// code, so the plug-in can convert the old text. A missing or empty entry gives not found.
QJsonObject ReadHost::settingGet(PluginSession *session, const QJsonObject &body, QJsonObject reply)
{
    const QString key = body.value(QLatin1String("id")).toString();
    const quint32 schema = quint32(body.value(QLatin1String("schema")).toDouble());
    if (!isSettingKey(key) || schema == 0)
        return readReply(VL_ERROR_ARGUMENT);
    // Tested before QSettings is created, so a file that can't be opened is reported as an I/O
    // error and not as a missing key.
    if (!settingsFileOpens(settingsPath_))
        return readReply(VL_ERROR_IO);
    QSettings settings(settingsPath_, QSettings::IniFormat);
    settings.beginGroup(settingsGroup(session, quint32(body.value(QLatin1String("flags")).toDouble())));
    const QString stored = settings.value(key).toString();
    if (stored.isEmpty())
        return readReply(VL_ERROR_NOT_FOUND);
    const QJsonObject value = QJsonDocument::fromJson(stored.toUtf8()).object();
    const double storedSchema = value.value(QLatin1String("schema")).toDouble();
    reply.insert(QStringLiteral("schema"), storedSchema);
    reply.insert(QStringLiteral("text"), value.value(QLatin1String("text")).toString());
    if (storedSchema != double(schema))
        reply.insert(QStringLiteral("code"), double(VL_ERROR_CONFLICT));
    return reply;
}

QJsonObject ReadHost::settingPut(PluginSession *session, const QJsonObject &body, QJsonObject reply)
{
    const QString key = body.value(QLatin1String("id")).toString();
    const quint32 schema = quint32(body.value(QLatin1String("schema")).toDouble());
    if (!isSettingKey(key) || schema == 0)
        return readReply(VL_ERROR_ARGUMENT);
    // A file that may not be replaced (read-only, or a link to a device or
    // a pipe) stays as it is, and is not read either (FileIo.h).
    if (!settingsFileRefusal(settingsPath_).isEmpty())
        return readReply(VL_ERROR_IO);
    QSettings settings(settingsPath_, QSettings::IniFormat);
    settings.beginGroup(settingsGroup(session, quint32(body.value(QLatin1String("flags")).toDouble())));
    const bool exists = settings.contains(key);
    const QJsonValue storedSchema =
        QJsonDocument::fromJson(settings.value(key).toString().toUtf8()).object().value(QLatin1String("schema"));
    const double current = storedSchema.isDouble() ? storedSchema.toDouble() : 0;
    // The offset member carries the schema the caller believes is stored, 0 for a new key. With
    // schema 2 stored, a put with offset 2 and schema 3 succeeds; a second put still sending
    // offset 2 then gets a conflict instead of overwriting.
    if (current != body.value(QLatin1String("offset")).toDouble())
        return readReply(VL_ERROR_CONFLICT);
    // Only a new key counts against the limit, so existing ones can be updated when the group is
    // full. The 64 keys are counted per plug-in and scope.
    if (!exists && settings.childKeys().size() >= kMaxSettingKeys)
        return readReply(VL_ERROR_LIMIT);
    const QJsonObject value{{QStringLiteral("schema"), double(schema)},
                            {QStringLiteral("text"), body.value(QLatin1String("text")).toString()}};
    settings.setValue(key, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
    settings.endGroup();
    // Writes now, because the status checked next would otherwise not yet reflect a failed write
    // and the plug-in would be told its setting was saved.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return readReply(VL_ERROR_IO);
    reply.insert(QStringLiteral("schema"), double(schema));
    return reply;
}

// Raises the generation on every call, even for the same key, so handles and project-bound
// requests from before go stale. Requests still queued are not removed; dispatch answers them by
// the new generation.
void ReadHost::setProject(const QString &key, const QString &text, const QJsonArray &catalog, const QString &signature)
{
    ++generation_;
    projectKey_ = key;
    projectText_ = text;
    catalog_ = catalog;
    signature_ = signature;
    catalogUnits_.clear();
    for (const QJsonValue &item : catalog) {
        const QString id = item.toObject().value(QLatin1String("id")).toString();
        // With duplicate ids in the catalog, the units of the first entry are kept.
        if (!catalogUnits_.contains(id))
            catalogUnits_.insert(id, item.toObject().value(QLatin1String("units")).toString());
    }
    // Samples of the old project must not reach the new one's subscribers. The host also leaves
    // the live state, so setLive has to follow before data counts as fresh.
    history_.clear();
    live_ = false;
    for (ReadSession &state : sessions_) {
        state.subscriptions.clear();
        state.derived.clear();
        state.projectChanged = true;
    }
}

// Repeating the current state does nothing, so no needless project event goes out. Going off
// clears samples and derived values, but unlike a project change it keeps subscriptions and
// channel definitions.
void ReadHost::setLive(bool on)
{
    if (on == live_)
        return;
    live_ = on;
    if (!on) {
        history_.clear();
        for (ReadSession &state : sessions_) {
            for (DerivedChannel &channel : state.derived)
                channel.valid = false;
        }
    }
    for (ReadSession &state : sessions_)
        state.projectChanged = true;
}

void ReadHost::pushSnapshot(const LiveSnapshot &snapshot)
{
    if (projectKey_.isEmpty() || !std::isfinite(snapshot.timestamp))
        return;
    // Repeated or older sequence numbers are dropped. The history therefore rises strictly, which
    // the gap count and each subscription's lastSequence depend on.
    if (!history_.empty() && snapshot.sequence <= history_.back().sequence)
        return;
    // At 128 samples the oldest gives way. A subscriber that hadn't received it yet sees the loss
    // as a gap.
    if (history_.size() >= size_t(kMaxHistory))
        history_.pop_front();
    const qint64 age = snapshot.captureMs != 0 ? qMax<qint64>(0, steadyNowMs() - snapshot.captureMs) : 0;
    history_.push_back(snapshot);
    lastSnapshotMs_ = clock_.elapsed() - age;
}

void ReadHost::pumpEvents()
{
    // Works on a copy of the keys, because sending may lead to sessions being added or deleted,
    // which would upset a loop over the hash itself. For the same reason guard and entry are
    // looked up again for each session.
    const QList<PluginSession *> sessions = sessions_.keys();
    for (PluginSession *session : sessions) {
        if (!guards_.value(session))
            continue;
        const auto it = sessions_.find(session);
        if (it != sessions_.end())
            pumpSession(session, *it);
    }
}

// Sends one event at most and returns whether it did. A pending project change goes first, so a
// client hears of a new project before it gets channel data from it.
bool ReadHost::pumpSession(PluginSession *session, ReadSession &state)
{
    if (session->state() != PluginSession::Ready || state.outstanding != 0
        || !(session->manifest().capabilities & (VL_CAP_PROJECT_READ | VL_CAP_CHANNELS_READ)))
        return false;
    QJsonObject body = projectReply();
    quint32 servedSlot = 0;
    ReadSubscription saved;
    if (state.projectChanged) {
        state.projectChanged = false;
        body.insert(QStringLiteral("event"), 1);
    } else {
        if (state.subscriptions.isEmpty() || history_.empty())
            return false;
        // Takes the next slot after the one served last, wrapping at the end: with slots 1, 3 and
        // 7 and the cursor at 3, slot 7 is next and then slot 1. It also works when the cursor's
        // slot has been removed. The cursor moves even if there is nothing to send, so an idle
        // subscription can't block the others.
        auto next = state.subscriptions.upperBound(state.cursor);
        if (next == state.subscriptions.end())
            next = state.subscriptions.begin();
        state.cursor = next.key();
        ReadSubscription &subscription = next.value();
        servedSlot = next.key();
        // Copied before lastSequence and staleSent change, so a refused send can be undone.
        saved = subscription;
        QJsonArray items;
        quint64 gaps = 0;
        if (history_.back().sequence > subscription.lastSequence) {
            quint64 expected = subscription.lastSequence + 1;
            qint64 bytes = 0;
            // Allows 32 samples per event: two channels give a limit of 64 items. Whole samples
            // are added, so a sample is not split between events.
            const qsizetype limit = 32 * subscription.channels.size();
            for (size_t index = 0; index < history_.size(); ++index) {
                const LiveSnapshot &snapshot = history_[index];
                // A latestOnly subscription skips all but the newest sample; those passed over are
                // counted as gaps below.
                if (snapshot.sequence <= subscription.lastSequence
                    || (subscription.latestOnly && index + 1 != history_.size()))
                    continue;
                const QJsonArray snapshotItems = channelItems(subscription.channels, snapshot);
                const qsizetype size = compactSize(snapshotItems);
                if (bytes + size > kPageBytes)
                    break;
                for (const QJsonValue &item : snapshotItems)
                    items.append(item);
                // Counts sequence numbers that were not delivered. After 10, the history holding
                // 12, 13 and 16 gives 1 for the missing 11 and 2 for 14 and 15, so 3 in all.
                if (snapshot.sequence > expected)
                    gaps += snapshot.sequence - expected;
                subscription.lastSequence = snapshot.sequence;
                subscription.staleSent = false;
                if (items.size() >= limit)
                    break;
                expected = snapshot.sequence + 1;
                bytes += size;
            }
        }
        if (items.isEmpty()) {
            // When samples stop, the last values are sent once more, now marked stale. staleSent
            // holds back repeats until a new sample is delivered.
            if (clock_.elapsed() - lastSnapshotMs_ <= kStaleMs || subscription.staleSent)
                return false;
            items = channelItems(subscription.channels, history_.back());
            subscription.staleSent = true;
        }
        body.insert(QStringLiteral("event"), 2);
        body.insert(QStringLiteral("items"), items);
        body.insert(QStringLiteral("handle"), handleToJson(subscription.handle));
        body.insert(QStringLiteral("gaps"), double(qMin<quint64>(gaps, 0xFFFFFFFFu)));
    }
    // The numbers can't wrap, since 0 means nothing outstanding, so the session is stopped when
    // they run out.
    if (state.eventCounter == 0xFFFFFFFFu) {
        session->stop();
        return false;
    }
    const quint32 number = ++state.eventCounter;
    // A send the session refuses (its send budget spent) leaves nothing
    // outstanding, so a later tick sends again instead of waiting forever
    // for an acknowledgement of an event that never went out.
    if (!session->sendReadEvent(number, body)) {
        // Slots start at 1, so 0 means the project event was refused and is marked as due again.
        // Otherwise the saved copy replaces the subscription, and the same samples are picked up
        // on a later turn.
        if (servedSlot == 0)
            state.projectChanged = true;
        else
            state.subscriptions.insert(servedSlot, saved);
        return false;
    }
    state.outstanding = number;
    emit delivered(session->manifest().id, body);
    return true;
}

} // namespace vl::plugins
