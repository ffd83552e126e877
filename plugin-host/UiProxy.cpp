/*
 * Turns calls on the C panel service table into JSON "ui" requests and brings host results and
 * events back to plug-in callbacks. The slot functions unwrap the context. The proxy methods check
 * and encode the arguments, and checkCall applies the limits, records the call as pending and
 * sends it. handleResult finds the pending call by its wire number and runs its completion.
 * handleEvent calls the listener, and matching patches made inside it form a chain that is sent
 * one at a time, each based on the revision the last one produced. State is unsynchronised, so
 * entry points refuse other threads before using it.
 */
#include "UiProxy.h"

#include "plugins/ReadReply.h"
#include "plugins/WireChecks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace vl::plugins {
namespace {

// Position matters: property ID n is spelled by entry n - 1, so inserting or reordering names
// changes the meaning of every later ID. New names go at the end, together with the count below
// and the bound in uiPropertyName.
const char *const kPropertyNames[] = {
    "title",    "value",          "enabled",    "visible",         "minimum",   "maximum",   "step",
    "decimals", "units",          "options",    "tooltip",         "error",     "bindValue", "bindEnabled",
    "bindVisible", "twoWay",      "persist",    "minWidth",        "preferredWidth", "maxWidth", "fill",
    "columns",  "data",           "source",     "help",            "readOnly",  "minHeight", "preferredHeight",
    "maxHeight", "stretch",       "target",     "xBins",           "yBins",     "columnLayout"};
// Ties the table to the literal 34 in uiPropertyName, so a name added or dropped without adjusting
// the bound stops the build.
static_assert(sizeof(kPropertyNames) / sizeof(kPropertyNames[0]) == 34);

// Copies the bytes instead of casting the pointer, because the value storage is a plain byte array
// and a cast would break the aliasing rules and could read a misaligned address.
template <typename T>
T load(const unsigned char *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The JSON value of a property; false when the C form is refused.
bool propertyValue(const vl_ui_property &p, QJsonValue *out)
{
    // The switch looks only at the value's own form. Whether the type suits the property, such as
    // a number for "title", is not decided here.
    switch (p.value_type) {
    case VL_VALUE_NONE:
        *out = QJsonValue(QJsonValue::Null);
        return true;
    case VL_VALUE_BOOL: {
        // The whole eight bytes are read, so a caller that sets one byte and leaves noise in the
        // others is refused instead of being read as true.
        const quint64 v = load<quint64>(p.value);
        if (v > 1)
            return false;
        *out = v == 1;
        return true;
    }
    case VL_VALUE_NUMBER: {
        const double v = load<double>(p.value);
        // JSON has no spelling for infinity or NaN, so these are refused here and not lost in the
        // conversion.
        if (!std::isfinite(v))
            return false;
        *out = v;
        return true;
    }
    case VL_VALUE_TEXT: {
        // Text is laid out as a pointer at byte 0, a 32-bit length at byte 8 and a word at byte 12
        // that must be zero. The pointer is turned into a QString only after isCleanText has
        // accepted it with its length.
        const char *text = load<const char *>(p.value);
        const quint32 length = load<quint32>(p.value + 8);
        if (load<quint32>(p.value + 12) != 0 || !isCleanText(text, length))
            return false;
        *out = textOf(text, length);
        return true;
    }
    default:
        return false;
    }
}

// Adds the properties to the object under their wire names and stops at the first bad one. On
// failure the object may already hold earlier properties, so callers discard it and use only the
// error text.
bool encodeProperties(const vl_ui_property *props, quint32 count, QJsonObject *object, QString *error)
{
    // Null storage is accepted only with a count of 0, which yields an empty property object.
    if (count > 31 || (count != 0 && !props)) {
        *error = QStringLiteral("invalid property count or storage");
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        const vl_ui_property &p = props[i];
        const QString name = uiPropertyName(p.id);
        QJsonValue value;
        // The object itself serves as the duplicate check: with IDs 1, 2, 1 the third entry finds
        // "title" already present and is refused. An unknown ID shows up as an empty name.
        if (p.reserved0 != 0 || p.reserved1 != 0 || name.isEmpty() || object->contains(name)
            || !propertyValue(p, &value)) {
            *error = QStringLiteral("property %1 ('%2'): unknown ID, duplicate, reserved field or invalid value")
                         .arg(p.id)
                         .arg(name);
            // As a property, 9 means "units". The hint is added to any refusal of that ID, for
            // callers who passed the event constant where a property ID belongs.
            if (p.id == 9)
                *error += QStringLiteral("; VL_UI_SELECTED is an event; use VL_UI_SELECTED_INDEX / VL_UI_VALUE");
            return false;
        }
        object->insert(name, value);
    }
    return true;
}

// A usable handle has every identifying field set, so a zero-initialised vl_handle fails at once.
// Applied both to handles from the plug-in and to those arriving in events.
bool panelHandleIsValid(const vl_handle &h)
{
    return h.session != 0 && h.slot != 0 && h.generation != 0 && h.reserved == 0 && h.kind >= 1 && h.kind <= 7;
}

// The slots are the plain functions whose addresses go into the C table. The context comes back as
// an untyped pointer and must be the one fillTable stored; null is answered with
// VL_ERROR_ARGUMENT.
vl_result listenSlot(void *c, vl_ui_event_fn listener, void *user)
{
    return c ? static_cast<UiProxy *>(c)->listen(listener, user) : VL_ERROR_ARGUMENT;
}
vl_result defineSlot(void *c, const vl_ui_panel *panel, const vl_async_options *options)
{
    return c ? static_cast<UiProxy *>(c)->define(panel, options) : VL_ERROR_ARGUMENT;
}
vl_result openSlot(void *c, const char *d, uint64_t dl, const char *i, uint64_t il, uint32_t placement,
                   const vl_async_options *options)
{
    return c ? static_cast<UiProxy *>(c)->open(d, dl, i, il, placement, options) : VL_ERROR_ARGUMENT;
}
vl_result patchSlot(void *c, vl_handle panel, const vl_ui_patch *patches, uint32_t count, uint32_t revision,
                    uint32_t origin, const vl_async_options *options)
{
    return c ? static_cast<UiProxy *>(c)->patch(panel, patches, count, revision, origin, options) : VL_ERROR_ARGUMENT;
}
vl_result actionSlot(void *c, vl_handle panel, uint32_t action, uint32_t origin, const vl_async_options *options)
{
    return c ? static_cast<UiProxy *>(c)->action(panel, action, origin, options) : VL_ERROR_ARGUMENT;
}

} // namespace

// IDs start at 1, so ID 2 reads entry 1, "value". For 0 or 35 the result is an empty string, which
// encodeProperties takes as unknown.
QString uiPropertyName(quint32 id)
{
    return id >= 1 && id <= 34 ? QString::fromLatin1(kPropertyNames[id - 1]) : QString();
}

UiProxy::UiProxy(Outbox &outbox) : outbox_(outbox)
{
    // Rate window and timeouts are both measured in milliseconds on this clock, so it has to run
    // before the first call.
    clock_.start();
}

// The table keeps a bare pointer to the proxy, so the proxy must outlive every use of the table.
void UiProxy::fillTable(vl_ui_service *table, UiProxy *proxy)
{
    table->struct_size = sizeof(vl_ui_service);
    table->version = VL_SERVICE_VERSION;
    table->context = proxy;
    table->listen = listenSlot;
    table->define = defineSlot;
    table->open = openSlot;
    table->patch = patchSlot;
    table->action = actionSlot;
}

// Passes the code through so that a check can refuse and explain in one return statement. From
// another thread the caller still gets the code, but no diagnostic is noted, since the outbox is
// left alone there.
vl_result UiProxy::refuse(int code, const QString &text)
{
    if (!text.isEmpty() && outbox_.onDispatcherThread())
        outbox_.noteDiagnostic(code, text);
    return code;
}

// There is one listener at a time: a new one replaces the old, and null removes it, after which
// valid events are accepted without being delivered.
vl_result UiProxy::listen(vl_ui_event_fn listener, void *user)
{
    if (!outbox_.onDispatcherThread())
        return VL_ERROR_STATE;
    listener_ = listener;
    listenerUser_ = user;
    return VL_OK;
}

// Checks and encodes the complete panel before anything is sent, so one bad node refuses the whole
// definition and uses up no request number or rate allowance.
vl_result UiProxy::define(const vl_ui_panel *panel, const vl_async_options *options)
{
    if (!panel || panel->struct_size < sizeof(vl_ui_panel) || panel->reserved != 0
        || !isCleanText(panel->id, panel->id_len) || !isCleanText(panel->title, panel->title_len)
        || !isCleanText(panel->menu, panel->menu_len) || panel->node_count < 1 || panel->node_count > 4096
        || !panel->nodes)
        return refuse(VL_ERROR_ARGUMENT, QStringLiteral("ui.define: invalid panel structure, text or nodes"));
    QJsonArray nodes;
    for (quint32 i = 0; i < panel->node_count; ++i) {
        const vl_ui_node &node = panel->nodes[i];
        // Kept apart from the combined check because the error text may quote the ID only if it is
        // clean.
        const bool idClean = isCleanText(node.id, node.id_len);
        QString propertyError;
        QJsonObject props;
        if (node.struct_size < sizeof(vl_ui_node) || node.reserved != 0 || !idClean
            || !isCleanText(node.parent, node.parent_len)
            || !encodeProperties(node.props, node.prop_count, &props, &propertyError)) {
            return refuse(VL_ERROR_ARGUMENT,
                          QStringLiteral("ui.define panel '%1', node #%2 '%3': %4")
                              .arg(textOf(panel->id, panel->id_len))
                              .arg(i)
                              .arg(idClean ? textOf(node.id, node.id_len) : QStringLiteral("invalid ID"),
                                   propertyError.isEmpty() ? QStringLiteral("invalid node structure") : propertyError));
        }
        // Numbers go into JSON as double, which holds every 32-bit unsigned value exactly.
        nodes.append(QJsonObject{{QStringLiteral("id"), textOf(node.id, node.id_len)},
                                 {QStringLiteral("parent"), textOf(node.parent, node.parent_len)},
                                 {QStringLiteral("type"), double(node.type)},
                                 {QStringLiteral("props"), props}});
    }
    const QJsonObject definition{{QStringLiteral("id"), textOf(panel->id, panel->id_len)},
                                 {QStringLiteral("title"), textOf(panel->title, panel->title_len)},
                                 {QStringLiteral("menu"), textOf(panel->menu, panel->menu_len)},
                                 {QStringLiteral("flags"), double(panel->flags)},
                                 {QStringLiteral("placements"), double(panel->placements)},
                                 {QStringLiteral("schema"), double(panel->schema)},
                                 {QStringLiteral("width"), double(panel->width)},
                                 {QStringLiteral("height"), double(panel->height)},
                                 {QStringLiteral("minWidth"), double(panel->min_width)},
                                 {QStringLiteral("minHeight"), double(panel->min_height)},
                                 {QStringLiteral("nodes"), nodes}};
    return checkCall({{QStringLiteral("op"), QStringLiteral("define")}, {QStringLiteral("panel"), definition}},
                     options);
}

vl_result UiProxy::open(const char *definition, uint64_t definitionLen, const char *instance, uint64_t instanceLen,
                        uint32_t placement, const vl_async_options *options)
{
    if (!isCleanText(definition, definitionLen) || !isCleanText(instance, instanceLen))
        return VL_ERROR_ARGUMENT;
    return checkCall({{QStringLiteral("op"), QStringLiteral("open")},
                      {QStringLiteral("definition"), textOf(definition, definitionLen)},
                      {QStringLiteral("instance"), textOf(instance, instanceLen)},
                      {QStringLiteral("placement"), double(placement)}},
                     options);
}

// Each patch entry carries exactly one property. Duplicates are therefore detected only within an
// entry, and two entries may name the same node and property. The revision is the one the caller
// bases the change on; checkCall may later have it replaced for chained patches.
vl_result UiProxy::patch(const vl_handle &panel, const vl_ui_patch *patches, uint32_t count, uint32_t revision,
                         uint32_t origin, const vl_async_options *options)
{
    if (!panelHandleIsValid(panel) || count < 1 || count > 4096 || !patches)
        return refuse(VL_ERROR_ARGUMENT, QStringLiteral("ui.patch: invalid panel handle or patch count/storage"));
    QJsonArray list;
    for (quint32 i = 0; i < count; ++i) {
        const vl_ui_patch &p = patches[i];
        const bool idClean = isCleanText(p.node, p.node_len);
        QString propertyError;
        QJsonObject props;
        if (!idClean || !encodeProperties(&p.property, 1, &props, &propertyError))
            return refuse(VL_ERROR_ARGUMENT,
                          QStringLiteral("ui.patch node '%1': %2")
                              .arg(idClean ? textOf(p.node, p.node_len) : QStringLiteral("invalid ID"), propertyError));
        list.append(QJsonObject{{QStringLiteral("node"), textOf(p.node, p.node_len)}, {QStringLiteral("props"), props}});
    }
    return checkCall({{QStringLiteral("op"), QStringLiteral("patch")},
                      {QStringLiteral("handle"), handleToJson(panel)},
                      {QStringLiteral("patches"), list},
                      {QStringLiteral("revision"), double(revision)},
                      {QStringLiteral("origin"), double(origin)}},
                     options);
}

vl_result UiProxy::action(const vl_handle &panel, uint32_t action, uint32_t origin, const vl_async_options *options)
{
    if (!panelHandleIsValid(panel))
        return VL_ERROR_ARGUMENT;
    return checkCall({{QStringLiteral("op"), QStringLiteral("action")},
                      {QStringLiteral("handle"), handleToJson(panel)},
                      {QStringLiteral("action"), double(action)},
                      {QStringLiteral("origin"), double(origin)}},
                     options);
}

// The common gate for all four operations. Refusals leave the counters and pending calls as they
// were; only an accepted call takes a request number. VL_OK means accepted, not carried out: the
// outcome comes through the completion, if options supplied one.
vl_result UiProxy::checkCall(const QJsonObject &request, const vl_async_options *options)
{
    const QString op = request.value(QLatin1String("op")).toString();
    // Has to come first, because everything after it reads or changes members that belong to the
    // dispatcher thread.
    if (!outbox_.onDispatcherThread() || stopped_)
        return refuse(VL_ERROR_STATE, QStringLiteral("ui.%1: service stopped or not on dispatcher").arg(op));
    if (options
        && (options->struct_size < sizeof(vl_async_options) || options->reserved0 != 0 || options->reserved1 != 0
            || options->timeout_ms < 1 || options->timeout_ms > 3000))
        return refuse(VL_ERROR_ARGUMENT,
                      QStringLiteral("ui.%1: invalid completion options (initialize struct_size and timeout_ms)").arg(op));
    const qint64 now = clock_.elapsed();
    // A fixed window, not a sliding one. With a start of 0, a call at 999 ms still counts in it,
    // while one at 1000 ms resets the count and starts the next window there.
    if (now - windowStart_ >= 1000) {
        callsInWindow_ = 0;
        windowStart_ = now;
    }
    // The counter check keeps request numbers from wrapping round to values already given out.
    if (pending_.size() >= kMaxPending || callsInWindow_ >= kMaxCallsPerWindow || requestCounter_ == 0xFFFFFFFFu
        || !outbox_.mayCallHost())
        return refuse(VL_ERROR_LIMIT, QStringLiteral("ui.%1: limit exceeded; pending=%2/%3 calls=%4/%5 per second. "
                                                     "Coalesce updates and wait for completions.")
                                          .arg(op)
                                          .arg(pending_.size())
                                          .arg(kMaxPending)
                                          .arg(callsInWindow_)
                                          .arg(kMaxCallsPerWindow));
    if (QJsonDocument(request).toJson(QJsonDocument::Compact).size() > kRequestBudget)
        return refuse(VL_ERROR_LIMIT,
                      QStringLiteral("ui.%1: request exceeds frame size budget; reduce the batch size").arg(op));
    // From here the call counts against the rate, even if sending fails below.
    ++callsInWindow_;
    const quint32 accepted = ++requestCounter_;
    PendingCall call;
    if (options) {
        call.timeoutMs = options->timeout_ms;
        call.user = options->user;
        call.complete = options->complete;
    }
    call.acceptedAt = now;
    call.isPatch = op == QLatin1String("patch");
    call.request = request;
    // A patch joins the chain only when made while the listener is running, for the event's panel
    // and revision, with origin 0 or the event's own. Example: an event at revision 7 makes the
    // listener send patches A and B, both at 7. A goes out at once; if its result reports revision
    // 8, B is then sent with 8 instead of the outdated 7.
    if (call.isPatch && currentChain_
        && request.value(QLatin1String("handle")).toObject() == currentChain_->handle
        && request.value(QLatin1String("revision")).toDouble() == currentChain_->revision
        && (request.value(QLatin1String("origin")).toDouble() == 0
            || request.value(QLatin1String("origin")).toDouble() == currentChain_->origin))
        call.chain = currentChain_;
    const auto chain = call.chain;
    pending_.insert(accepted, call);
    // The head of the queue is the patch in flight. Any later one is only stored, and complete
    // sends it when its turn comes. Its timeout already runs from acceptance, so waiting time
    // counts.
    if (chain) {
        chain->queue.append(accepted);
        if (chain->queue.size() > 1)
            return VL_OK;
    }
    // On failure the caller gets an error code and no completion, so the call must leave both the
    // pending table and its chain, where it is the sole entry. Its request number stays used.
    if (!sendNow(accepted, request)) {
        pending_.remove(accepted);
        if (chain && !chain->queue.isEmpty())
            chain->queue.removeFirst();
        return VL_ERROR_STATE;
    }
    return VL_OK;
}

// Wire numbers follow the order of sending, request numbers the order of acceptance, and queued
// patches make them differ. If both counters stand at 4 and requests 5 and 6 are chained patches
// and 7 is an open, then 5 travels as 5, 7 as 6, and 6 later as 7.
bool UiProxy::sendNow(quint32 accepted, const QJsonObject &request)
{
    if (wireCounter_ == 0xFFFFFFFFu)
        return false;
    const quint32 wire = wireCounter_ + 1;
    if (!outbox_.send(QStringLiteral("ui"), request, wire))
        return false;
    // Advanced only after a successful send, so a failed attempt leaves no gap in the wire
    // numbers.
    wireCounter_ = wire;
    wireToAccepted_.insert(wire, accepted);
    return true;
}

// Returns false for an unknown wire number, a malformed body or a queued successor that could not
// be sent. A throwing completion is reported separately through completionThrew, with a return of
// true.
bool UiProxy::handleResult(quint32 wireRequest, const QJsonObject &body, bool *completionThrew)
{
    *completionThrew = false;
    const auto it = wireToAccepted_.constFind(wireRequest);
    if (it == wireToAccepted_.cend() || !pending_.contains(it.value()))
        return false;
    quint32 code = 0;
    const QJsonValue detail = body.value(QLatin1String("detail"));
    // The body is checked in full before any state changes, so a malformed result leaves its call
    // pending. complete relies on this and converts the fields without further checks.
    if (!hasExactKeys(body, {QStringLiteral("code"), QStringLiteral("detail"), QStringLiteral("handle"),
                             QStringLiteral("revision")})
        || !toUInt32(body.value(QLatin1String("code")), &code) || code > VL_RESULT_LAST || !detail.isString()
        || detail.toString().size() > 512 || !toUInt32(body.value(QLatin1String("revision")))
        || !body.value(QLatin1String("handle")).isObject())
        return false;
    // Copied out first, because removing the entry invalidates the iterator.
    const quint32 accepted = it.value();
    wireToAccepted_.remove(wireRequest);
    completionThrew_ = false;
    const bool ok = complete(accepted, body);
    *completionThrew = completionThrew_;
    return ok;
}

// Finishes one call, then moves its chain on: success sends the next patch, failure cancels it
// through a recursive call. handleResult passes a checked host body, the recursion one built here.
bool UiProxy::complete(quint32 accepted, const QJsonObject &body)
{
    // Taken out before the callback runs, so the completion can start new calls and no longer
    // finds this one occupying a pending place.
    const PendingCall call = pending_.take(accepted);
    if (call.chain && !call.chain->queue.isEmpty())
        call.chain->queue.removeFirst();
    const quint32 code = quint32(body.value(QLatin1String("code")).toDouble());
    const quint32 revision = quint32(body.value(QLatin1String("revision")).toDouble());
    const QString detail = body.value(QLatin1String("detail")).toString();
    if (call.complete) {
        const QByteArray text = detail.toUtf8();
        vl_async_result result{};
        result.struct_size = sizeof(vl_async_result);
        result.code = vl_result(code);
        result.request = accepted;
        // A patch reports the resulting revision, other operations the panel handle. If the handle
        // has slot 0, value_type keeps its zero from the initialisation.
        if (call.isPatch) {
            result.value_type = VL_VALUE_UINT;
            const quint64 value = revision;
            std::memcpy(result.value, &value, sizeof(value));
        } else {
            const vl_handle handle = handleFromJson(body.value(QLatin1String("handle")).toObject());
            if (handle.slot != 0) {
                result.value_type = VL_VALUE_HANDLE;
                std::memcpy(result.value, &handle, sizeof(handle));
            }
        }
        // Points into a local buffer, so the completion must copy the text if it wants to keep it.
        result.text = text.constData();
        result.text_len = quint32(text.size());
        try {
            call.complete(call.user, &result);
        } catch (...) {
            completionThrew_ = true;
            return true;
        }
    }
    // Tested after the callback on purpose: once stop has run, pending calls are gone and queued
    // numbers lead nowhere.
    if (!call.chain || stopped_ || call.chain->queue.isEmpty())
        return true;
    const quint32 next = call.chain->queue.first();
    // Successors build on a change that did not happen, so they are cancelled in order. With A, B,
    // C queued and A failing, B is cancelled naming A, then C naming B. Each message contains the
    // previous one, and the cut at 512 keeps it within the limit for result details.
    if (code != 0) {
        const QString message = QStringLiteral("ui.patch request=%1 cancelled: predecessor request=%2 failed. %3")
                                    .arg(next)
                                    .arg(accepted)
                                    .arg(detail)
                                    .left(512);
        outbox_.noteDiagnostic(VL_ERROR_CANCELLED, message);
        return complete(next, {{QStringLiteral("code"), VL_ERROR_CANCELLED},
                               {QStringLiteral("detail"), message},
                               {QStringLiteral("handle"), call.chain->handle},
                               {QStringLiteral("revision"), double(revision)}});
    }
    // Rebases the waiting patch on the revision just reached. The stored copy is updated too, so
    // it matches what is sent.
    QJsonObject request = pending_.value(next).request;
    request.insert(QStringLiteral("revision"), double(revision));
    pending_[next].request = request;
    return sendNow(next, request);
}

// Checks the event, hands it to the listener and collects the patches made meanwhile. Malformed
// events are refused even when nobody listens. A value that is neither boolean, number nor string
// is delivered with value_type left at zero.
UiProxy::EventResult UiProxy::handleEvent(const QJsonObject &body)
{
    quint32 type = 0;
    quint32 revision = 0;
    quint32 origin = 0;
    if (!hasExactKeys(body, {QStringLiteral("type"), QStringLiteral("handle"), QStringLiteral("definition"),
                             QStringLiteral("instance"), QStringLiteral("node"), QStringLiteral("value"),
                             QStringLiteral("revision"), QStringLiteral("origin")})
        || !toUInt32(body.value(QLatin1String("type")), &type) || type < 1 || type > 9
        || !body.value(QLatin1String("definition")).isString() || !body.value(QLatin1String("instance")).isString()
        || !body.value(QLatin1String("node")).isString() || !toUInt32(body.value(QLatin1String("revision")), &revision)
        || !toUInt32(body.value(QLatin1String("origin")), &origin))
        return EventResult::Refused;
    const QJsonObject handleObject = body.value(QLatin1String("handle")).toObject();
    const vl_handle handle = handleFromJson(handleObject);
    if (!panelHandleIsValid(handle))
        return EventResult::Refused;
    const vl_ui_event_fn listener = listener_;
    void *const user = listenerUser_;
    if (!listener)
        return EventResult::Accepted;
    const QByteArray definition = body.value(QLatin1String("definition")).toString().toUtf8();
    const QByteArray instance = body.value(QLatin1String("instance")).toString().toUtf8();
    const QByteArray node = body.value(QLatin1String("node")).toString().toUtf8();
    // Declared at this level so that the bytes a text value points to live until the listener
    // returns. All text in the event is borrowed in this way and ends with the call.
    QByteArray valueText;
    vl_ui_event event{};
    event.struct_size = sizeof(vl_ui_event);
    event.type = type;
    event.handle = handle;
    event.definition = definition.constData();
    event.definition_len = quint32(definition.size());
    event.instance = instance.constData();
    event.instance_len = quint32(instance.size());
    event.node = node.constData();
    event.node_len = quint32(node.size());
    const QJsonValue value = body.value(QLatin1String("value"));
    if (value.isBool()) {
        event.value_type = VL_VALUE_BOOL;
        const quint64 v = value.toBool() ? 1 : 0;
        std::memcpy(event.value, &v, sizeof(v));
    } else if (value.isDouble()) {
        event.value_type = VL_VALUE_NUMBER;
        const double v = value.toDouble();
        std::memcpy(event.value, &v, sizeof(v));
    } else if (value.isString()) {
        event.value_type = VL_VALUE_TEXT;
        valueText = value.toString().toUtf8();
        const char *p = valueText.constData();
        const quint32 length = quint32(valueText.size());
        // Same layout as propertyValue reads: pointer at byte 0, length at byte 8, and the zeroed
        // event supplies the rest.
        std::memcpy(event.value, &p, sizeof(p));
        std::memcpy(event.value + 8, &length, sizeof(length));
    }
    event.revision = revision;
    event.origin = origin;
    auto chain = std::make_shared<PatchChain>();
    chain->handle = handleObject;
    chain->revision = revision;
    chain->origin = origin;
    // The earlier chain is saved and put back afterwards, also when the listener throws, so
    // patches made outside the listener never join this event's chain. Calls already queued keep
    // the chain alive through their shared pointer.
    auto remembered = std::exchange(currentChain_, chain);
    int result = 0;
    bool threw = false;
    try {
        result = listener(user, &event);
    } catch (...) {
        threw = true;
    }
    currentChain_ = std::move(remembered);
    return threw || result != 0 ? EventResult::CallbackFailed : EventResult::Accepted;
}

// Ends the service and completes outstanding calls with VL_ERROR_CANCELLED. The first completion
// that throws ends the loop and makes the result false.
bool UiProxy::stop()
{
    // Set before any completion runs, so a completion that tries a new call gets VL_ERROR_STATE
    // from checkCall.
    stopped_ = true;
    listener_ = nullptr;
    listenerUser_ = nullptr;
    // Moved into a local container so that the loop does not depend on the member while foreign
    // code runs.
    const auto taken = std::exchange(pending_, {});
    wireToAccepted_.clear();
    bool ok = true;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        if (!it.value().complete)
            continue;
        vl_async_result result{};
        result.struct_size = sizeof(vl_async_result);
        result.code = VL_ERROR_CANCELLED;
        result.request = it.key();
        try {
            it.value().complete(it.value().user, &result);
        } catch (...) {
            ok = false;
            break;
        }
    }
    return ok;
}

// Reports one overdue call without removing or completing it; the outputs are written only on
// true. A call accepted at 200 with a timeout of 300 counts as overdue from 500 on, whether it was
// sent or still waits in a chain.
bool UiProxy::findTimedOut(quint32 *request, QString *op, quint32 *timeoutMs) const
{
    const qint64 now = clock_.elapsed();
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
        if (now - it.value().acceptedAt >= it.value().timeoutMs) {
            *request = it.key();
            *op = it.value().request.value(QLatin1String("op")).toString();
            *timeoutMs = it.value().timeoutMs;
            return true;
        }
    }
    return false;
}

} // namespace vl::plugins
