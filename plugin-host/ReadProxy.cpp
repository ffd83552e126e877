/*
 * Carries the plug-in's read requests to the host and the host's replies back to the plug-in's
 * callbacks. read checks a request, enters it in pending_ under a new number and sends it;
 * handleResult finds the entry by that number and decodes the reply for its callback. Events take
 * the same decoder to the one listener. Five contexts share one proxy, each limiting what its own
 * service table may ask. After stop, no call from the plug-in is accepted.
 */
#include "ReadProxy.h"

#include "plugins/ReadReply.h"
#include "plugins/WireChecks.h"

#include <QJsonArray>

#include <cmath>
#include <vector>

namespace vl::plugins {
namespace {

constexpr qint64 kReadTimeoutMs = 3000;
constexpr int kMaxPendingReads = 32;
constexpr int kMaxReadsPerWindow = 100;

bool handleIsValid(const vl_handle &h)
{
    return h.generation != 0 && h.session != 0 && h.reserved == 0 && h.kind >= 1 && h.kind <= 7;
}

vl_result readSlot(void *context, const vl_read_request *request, vl_read_fn complete, void *user,
                   uint64_t *requestOut)
{
    auto *c = static_cast<ReadProxy::Context *>(context);
    return c ? c->proxy->read(*c, request, complete, user, requestOut) : VL_ERROR_ARGUMENT;
}

vl_result cancelSlot(void *context, uint64_t request)
{
    auto *c = static_cast<ReadProxy::Context *>(context);
    return c ? c->proxy->cancel(request) : VL_ERROR_ARGUMENT;
}

vl_result listenSlot(void *context, vl_read_fn listener, void *user)
{
    auto *c = static_cast<ReadProxy::Context *>(context);
    return c ? c->proxy->listen(listener, user) : VL_ERROR_ARGUMENT;
}

// The limit counts UTF-8 bytes, not characters: a text of 2049 two-byte letters has 4098 bytes and
// fails a limit of 4096.
bool textWithin(const QJsonValue &value, qsizetype limit)
{
    return value.isString() && value.toString().toUtf8().size() <= limit;
}

} // namespace

// Maps an operation to the one capability it needs. 0 stands for an unknown operation, which read
// refuses, so a new operation works only after it is added here.
quint64 readOpCapability(quint32 op)
{
    if (op == 1)
        return VL_CAP_PROJECT_READ;
    if (op >= 2 && op <= 7)
        return VL_CAP_CHANNELS_READ;
    if ((op >= 8 && op <= 10) || op == 13)
        return VL_CAP_DATALOG_READ;
    if (op == 11 || op == 12)
        return VL_CAP_SETTINGS;
    switch (op) {
    case 20: case 21: case 26: return VL_CAP_TUNE_READ;
    case 22: case 28: return VL_CAP_TUNE_PROPOSE;
    case 23: case 24: case 25: return VL_CAP_TUNE_APPLY;
    case 27: return VL_CAP_TUNE_BURN;
    default: return 0;
    }
}

// The contexts store this object's address, and the filled tables point at the contexts, so the
// proxy must stay in place while the plug-in holds a table.
ReadProxy::ReadProxy(Outbox &outbox, quint64 granted)
    : outbox_(outbox), granted_(granted), project_{this, VL_CAP_PROJECT_READ}, channels_{this, VL_CAP_CHANNELS_READ},
      datalog_{this, VL_CAP_DATALOG_READ}, settings_{this, VL_CAP_SETTINGS},
      tune_{this, VL_CAP_TUNE_READ | VL_CAP_TUNE_PROPOSE | VL_CAP_TUNE_APPLY | VL_CAP_TUNE_BURN}
{
    clock_.start();
}

ReadProxy::Context *ReadProxy::context(quint32 serviceId)
{
    switch (serviceId) {
    case VL_SERVICE_PROJECT: return &project_;
    case VL_SERVICE_CHANNELS: return &channels_;
    case VL_SERVICE_DATALOG: return &datalog_;
    case VL_SERVICE_SETTINGS: return &settings_;
    case VL_SERVICE_TUNE: return &tune_;
    default: return nullptr;
    }
}

void ReadProxy::fillTable(vl_read_service *table, Context *context)
{
    table->struct_size = sizeof(vl_read_service);
    table->version = VL_SERVICE_VERSION;
    table->context = context;
    table->read = readSlot;
    table->cancel = cancelSlot;
    table->listen = listenSlot;
}

// Nothing is recorded or sent until every check has passed, and requestOut is written only on
// success. The callback is not called for a request that read itself refuses.
vl_result ReadProxy::read(const Context &context, const vl_read_request *r, vl_read_fn complete, void *user,
                          uint64_t *requestOut)
{
    if (stopped_ || !outbox_.onDispatcherThread())
        return VL_ERROR_STATE;
    // A handle with slot 0 means that none is given and is not examined further. NaN and infinity
    // are refused because JSON has no numbers for them.
    if (!r || r->struct_size < sizeof(vl_read_request) || r->reserved != 0 || !complete || !requestOut
        || !isCleanText(r->id, r->id_len) || !isCleanText(r->text, r->text_len) || r->channel_count > 16
        || (r->channel_count > 0 && !r->channels) || (r->handle.slot != 0 && !handleIsValid(r->handle))
        || !std::isfinite(r->value) || !std::isfinite(r->timestamp))
        return VL_ERROR_ARGUMENT;
    const quint64 needed = r->op >= 1 && r->op <= 39 ? readOpCapability(r->op) : 0;
    // The capability must belong to the table used and also be granted. Operation 2 needs the
    // channels capability, so it fails through the project table even for a plug-in that may read
    // channels.
    if (needed == 0 || !(context.mask & needed) || !(granted_ & needed))
        return VL_ERROR_CAPABILITY;
    QJsonArray channels;
    for (quint32 i = 0; i < r->channel_count; ++i) {
        const vl_read_channel &channel = r->channels[i];
        // Names have a tighter limit than the 4096 bytes that isCleanText allows.
        if (channel.length > 256 || !isCleanText(channel.name, channel.length))
            return VL_ERROR_ARGUMENT;
        channels.append(textOf(channel.name, channel.length));
    }
    const qint64 now = clock_.elapsed();
    // A window opened at 0 ms still counts at 999 and is replaced at 1000. It starts with the
    // first read after the old one ran out, not on a fixed beat.
    if (now - windowStart_ > 999) {
        windowStart_ = now;
        windowCount_ = 0;
    }
    // With 99 reads counted in the window the 100th passes, and the next is refused; likewise 31
    // pending reads leave room for one more. Stopping at the highest number keeps the counter from
    // wrapping to 0, which handleEvent uses for events.
    if (pending_.size() > kMaxPendingReads - 1 || windowCount_ > kMaxReadsPerWindow - 1 || lastRequest_ == 0xFFFFFFFFu
        || !outbox_.mayCallHost())
        return VL_ERROR_LIMIT;
    const quint32 number = ++lastRequest_;
    ++windowCount_;
    // The generation goes as text because a JSON number held as a double is exact only up to 2^53.
    // The 32-bit fields fit a double without loss.
    const QJsonObject body{{QStringLiteral("op"), double(r->op)},
                           {QStringLiteral("generation"), QString::number(r->generation)},
                           {QStringLiteral("handle"), r->handle.slot == 0 ? QJsonObject{} : handleToJson(r->handle)},
                           {QStringLiteral("offset"), double(r->offset)},
                           {QStringLiteral("count"), double(r->count)},
                           {QStringLiteral("flags"), double(r->flags)},
                           {QStringLiteral("schema"), double(r->schema)},
                           {QStringLiteral("id"), textOf(r->id, r->id_len)},
                           {QStringLiteral("text"), textOf(r->text, r->text_len)},
                           {QStringLiteral("channels"), channels},
                           {QStringLiteral("value"), r->value},
                           {QStringLiteral("timestamp"), r->timestamp}};
    // Entered before sending, so the entry is already there for any reply. If sending fails it is
    // taken out again, but the number and the place in the window stay used.
    pending_.insert(number, Pending{complete, user, clock_.elapsed(), false});
    if (!outbox_.send(QStringLiteral("read"), body, number)) {
        pending_.remove(number);
        return VL_ERROR_STATE;
    }
    *requestOut = number;
    return VL_OK;
}

// Asks the host to cancel but leaves the entry pending. The callback still runs, with the host's
// reply or at stop, and the entry still counts towards the limit and the time-out.
vl_result ReadProxy::cancel(uint64_t request)
{
    if (stopped_ || !outbox_.onDispatcherThread())
        return VL_ERROR_STATE;
    // The range is checked before narrowing; otherwise 0x100000001 would be taken for request 1.
    if (request > 0xFFFFFFFFu || !pending_.contains(quint32(request)))
        return VL_ERROR_STALE;
    Pending &entry = pending_[quint32(request)];
    // A repeated cancel succeeds without sending a second message.
    if (entry.cancelRequested)
        return VL_OK;
    entry.cancelRequested = true;
    if (!outbox_.mayCallHost() || !outbox_.send(QStringLiteral("read_cancel"), {}, quint32(request)))
        return VL_ERROR_STATE;
    return VL_OK;
}

// A new listener replaces the old one, and a null one ends listening. Events are then still
// checked for form, but nobody is called.
vl_result ReadProxy::listen(vl_read_fn listener, void *user)
{
    if (stopped_ || !outbox_.onDispatcherThread())
        return VL_ERROR_STATE;
    listener_ = listener;
    listenerUser_ = user;
    return VL_OK;
}

// A number that is not pending makes the message malformed, so a second reply to the same request
// is an error too.
ReadProxy::Delivery ReadProxy::handleResult(quint32 request, const QJsonObject &body)
{
    const auto it = pending_.find(request);
    if (it == pending_.end())
        return Delivery::Malformed;
    // Copied and erased before the callback runs, because the callback may call read or cancel,
    // which use the same table.
    const Pending entry = it.value();
    pending_.erase(it);
    return decodeReadReply(body, request, entry.complete, entry.user);
}

ReadProxy::Delivery ReadProxy::handleEvent(const QJsonObject &body)
{
    return decodeReadReply(body, 0, listener_, listenerUser_);
}

// Ends each pending read with a cancelled reply, so the plug-in can release what its user pointers
// refer to. Returns at the first callback that fails, without calling those left.
bool ReadProxy::stop()
{
    // Set before the callbacks run, so none of them can start a new read. The table is emptied up
    // front for the same reason: the loop walks a private copy.
    stopped_ = true;
    listener_ = nullptr;
    listenerUser_ = nullptr;
    const QHash<quint32, Pending> taken = std::exchange(pending_, {});
    const QJsonObject cancelled = cancelledReadReply(VL_ERROR_CANCELLED);
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        if (decodeReadReply(cancelled, it.key(), it.value().complete, it.value().user) != Delivery::Delivered)
            return false;
    }
    return true;
}

bool ReadProxy::hasTimedOut() const
{
    const qint64 now = clock_.elapsed();
    for (const Pending &entry : pending_) {
        // Exactly 3000 ms is still in time; 3001 is not.
        if (now - entry.startedAt > kReadTimeoutMs)
            return true;
    }
    return false;
}

QJsonObject ReadProxy::cancelledReadReply(quint32 code)
{
    return readReply(code);
}

// Checks the whole message before the callback sees any of it, so the plug-in never gets half a
// reply. Malformed means that the message broke a rule, CallbackFailed that the plug-in did.
ReadProxy::Delivery ReadProxy::decodeReadReply(const QJsonObject &body, quint32 request, vl_read_fn fn, void *user)
{
    static const QStringList keys{QStringLiteral("code"),   QStringLiteral("generation"), QStringLiteral("handle"),
                                  QStringLiteral("total"),  QStringLiteral("offset"),     QStringLiteral("gaps"),
                                  QStringLiteral("schema"), QStringLiteral("flags"),      QStringLiteral("event"),
                                  QStringLiteral("text"),   QStringLiteral("items")};
    static const QStringList itemKeys{QStringLiteral("id"),       QStringLiteral("label"),
                                      QStringLiteral("units"),    QStringLiteral("value"),
                                      QStringLiteral("timestamp"), QStringLiteral("sequence"),
                                      QStringLiteral("flags")};
    if (!hasExactKeys(body, keys))
        return Delivery::Malformed;
    quint64 generation = 0;
    const QJsonValue generationValue = body.value(QLatin1String("generation"));
    if (!generationValue.isString() || !parseCanonicalU64(generationValue.toString(), &generation))
        return Delivery::Malformed;
    if (!textWithin(body.value(QLatin1String("text")), 4096) || !body.value(QLatin1String("items")).isArray())
        return Delivery::Malformed;
    const QJsonArray items = body.value(QLatin1String("items")).toArray();
    if (items.size() > 512)
        return Delivery::Malformed;
    // The positions in this array follow the names below it. The field assignments further down
    // use the same indexes, so a name may not be moved without changing them.
    quint32 numbers[7];
    const char *names[7] = {"code", "total", "offset", "gaps", "schema", "flags", "event"};
    for (int i = 0; i < 7; ++i) {
        if (!toUInt32(body.value(QLatin1String(names[i])), &numbers[i]))
            return Delivery::Malformed;
    }
    if (numbers[0] > VL_RESULT_LAST || numbers[6] > 2)
        return Delivery::Malformed;

    // Texts live in these buffers for the duration of the call.
    std::vector<QByteArray> texts;
    // Three texts per item and one for the reply itself: two items reserve 7 places.
    texts.reserve(size_t(items.size()) * 3 + 1);
    std::vector<vl_read_item> records(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue element = items.at(i);
        if (!element.isObject())
            return Delivery::Malformed;
        const QJsonObject item = element.toObject();
        quint64 sequence = 0;
        quint32 flags = 0;
        const QJsonValue sequenceValue = item.value(QLatin1String("sequence"));
        // The sequence is 64 bits wide and so comes as text, like the generation; value and
        // timestamp must be real JSON numbers.
        if (!hasExactKeys(item, itemKeys) || !sequenceValue.isString()
            || !parseCanonicalU64(sequenceValue.toString(), &sequence)
            || !toUInt32(item.value(QLatin1String("flags")), &flags) || !item.value(QLatin1String("value")).isDouble()
            || !item.value(QLatin1String("timestamp")).isDouble()
            || !textWithin(item.value(QLatin1String("id")), 4096)
            || !textWithin(item.value(QLatin1String("label")), 4096)
            || !textWithin(item.value(QLatin1String("units")), 4096))
            return Delivery::Malformed;
        vl_read_item &record = records[size_t(i)];
        texts.push_back(item.value(QLatin1String("id")).toString().toUtf8());
        record.id = texts.back().constData();
        record.id_len = quint64(texts.back().size());
        texts.push_back(item.value(QLatin1String("label")).toString().toUtf8());
        record.label = texts.back().constData();
        record.label_len = quint64(texts.back().size());
        texts.push_back(item.value(QLatin1String("units")).toString().toUtf8());
        record.units = texts.back().constData();
        record.units_len = quint64(texts.back().size());
        record.value = item.value(QLatin1String("value")).toDouble();
        record.timestamp = item.value(QLatin1String("timestamp")).toDouble();
        record.sequence = sequence;
        record.flags = flags;
        record.reserved = 0;
    }
    // Added last, so texts.back() further down is the reply's own text and not an item's.
    texts.push_back(body.value(QLatin1String("text")).toString().toUtf8());
    vl_read_reply reply{};
    reply.struct_size = sizeof(vl_read_reply);
    reply.code = vl_result(numbers[0]);
    reply.request = request;
    reply.generation = generation;
    reply.handle = handleFromJson(body.value(QLatin1String("handle")).toObject());
    reply.total = numbers[1];
    reply.offset = numbers[2];
    reply.gaps = numbers[3];
    reply.schema = numbers[4];
    reply.flags = numbers[5];
    reply.event = numbers[6];
    reply.text = texts.back().constData();
    reply.text_len = quint64(texts.back().size());
    // An empty list is passed as a null pointer with a count of 0.
    reply.items = records.empty() ? nullptr : records.data();
    reply.item_count = quint32(records.size());
    // Tested only here, so a reply without a callback still has to be well formed to count as
    // delivered.
    if (!fn)
        return Delivery::Delivered;
    try {
        // The reply and all it points to are locals of this function: the plug-in must copy what
        // it wants to keep before it returns. Any result but 0 counts as failure, as does an
        // exception.
        return fn(user, &reply) == 0 ? Delivery::Delivered : Delivery::CallbackFailed;
    } catch (...) {
        return Delivery::CallbackFailed;
    }
}

} // namespace vl::plugins
