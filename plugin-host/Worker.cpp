#include "Worker.h"

#include "plugins/Endpoint.h"
#include "plugins/WireChecks.h"

#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include <dlfcn.h>

#include <cstring>

namespace vl::plugins {
namespace {

constexpr quint32 kLimitValues[VL_LIMIT_COUNT] = {65536, 262144, 32, 4096, 4096, 32, 32, 64, 64,
                                                  16,    30,     100, 100, 200,  3000, 3000, 500, 1000};

struct ServiceName {
    const char *name;
    quint64 capability;
};

constexpr ServiceName kServiceNames[] = {
    {"vl.context.v1", 0},
    {"vl.log.v1", VL_CAP_LOG},
    {"vl.events.v1", VL_CAP_EVENTS},
    {"vl.ui.v1", VL_CAP_UI},
    {"vl.prefabs.v1", VL_CAP_UI},
    {"vl.surface.v1", VL_CAP_UI},
    {"vl.project.v1", VL_CAP_PROJECT_READ},
    {"vl.channels.v1", VL_CAP_CHANNELS_READ},
    {"vl.datalog.v1", VL_CAP_DATALOG_READ},
    {"vl.settings.v1", VL_CAP_SETTINGS},
    {"vl.jobs.v1", VL_CAP_JOBS},
    {"vl.tune.v1", VL_CAP_TUNE_READ},
    {"vl.custom-window.v1", VL_CAP_CUSTOM_WINDOW},
};

struct ServiceTable {
    quint32 id;
    quint64 capability;
    quint32 size;
};

constexpr ServiceTable kTables[] = {
    {VL_SERVICE_UI, VL_CAP_UI, sizeof(vl_ui_service)},
    {VL_SERVICE_PROJECT, VL_CAP_PROJECT_READ, sizeof(vl_read_service)},
    {VL_SERVICE_CHANNELS, VL_CAP_CHANNELS_READ, sizeof(vl_read_service)},
    {VL_SERVICE_DATALOG, VL_CAP_DATALOG_READ, sizeof(vl_read_service)},
    {VL_SERVICE_SETTINGS, VL_CAP_SETTINGS, sizeof(vl_read_service)},
    {VL_SERVICE_JOBS, VL_CAP_JOBS, sizeof(vl_jobs_service)},
    {VL_SERVICE_TUNE, VL_CAP_TUNE_READ, sizeof(vl_read_service)},
    {VL_SERVICE_CUSTOM_WINDOW, VL_CAP_CUSTOM_WINDOW, sizeof(vl_custom_window_service)},
};

Worker *workerOf(void *context)
{
    return static_cast<Worker *>(static_cast<QObject *>(context));
}

vl_result logEntry(void *context, int32_t level, const char *text, uint64_t length)
{
    return context ? workerOf(context)->log(level, text, length) : VL_ERROR_ARGUMENT;
}

vl_result getServiceEntry(void *context, uint32_t id, uint32_t version, void *table, uint32_t tableSize,
                          vl_diagnostic *diagnostic)
{
    return context ? workerOf(context)->getService(id, version, table, tableSize, diagnostic) : VL_ERROR_ARGUMENT;
}

vl_result limitsEntry(void *context, vl_limits *out)
{
    return context ? workerOf(context)->limits(out) : VL_ERROR_ARGUMENT;
}

vl_result serviceInfoEntry(void *context, const char *name, uint64_t nameLen, vl_service_info *out)
{
    return context ? workerOf(context)->serviceInfo(name, nameLen, out) : VL_ERROR_ARGUMENT;
}

void writeDiagnostic(vl_diagnostic *diagnostic, vl_result code, const char *text)
{
    std::memset(diagnostic, 0, sizeof(vl_diagnostic));
    diagnostic->struct_size = sizeof(vl_diagnostic);
    diagnostic->code = code;
    if (text) {
        diagnostic->text_len = quint32(std::strlen(text));
        std::memcpy(diagnostic->text, text, diagnostic->text_len);
    }
}

} // namespace

Worker::Worker(const PluginManifest &manifest, Endpoint *endpoint, QLocalSocket *socket, quint64 jobSession,
               std::function<void(int)> exit)
    : manifest_(manifest), endpoint_(endpoint), socket_(socket), exit_(std::move(exit)),
      dispatcher_(std::this_thread::get_id()), granted_(manifest.capabilities), reads_(*this, granted_), ui_(*this),
      jobs_([this] { return onDispatcherThread(); }, jobSession), window_([this] { return onDispatcherThread(); })
{
    host_.struct_size = sizeof(vl_host_api);
    host_.abi_version = VL_ABI_VERSION;
    host_.capabilities = granted_;
    host_.context = static_cast<QObject *>(this);
    host_.log = logEntry;
    host_.get_service = getServiceEntry;
}

Worker::~Worker() = default;

bool Worker::onDispatcherThread() const
{
    return std::this_thread::get_id() == dispatcher_;
}

bool Worker::mayCallHost()
{
    return endpoint_ && endpoint_->sentInLastSecond() < kOwnMessageBudget;
}

bool Worker::send(const QString &type, const QJsonObject &body, quint32 request)
{
    return endpoint_ && endpoint_->send(type, body, request);
}

void Worker::noteDiagnostic(int code, const QString &text)
{
    lastDiagnostic_ = QStringLiteral("%1 (result %2)").arg(text).arg(code).left(512);
    if (endpoint_ && (granted_ & VL_CAP_LOG) && logCounter_ < kLogsPerSecond && mayCallHost()) {
        ++logCounter_;
        send(QStringLiteral("log"), {{QStringLiteral("level"), 2}, {QStringLiteral("text"), lastDiagnostic_}}, 0);
    }
}

void Worker::reportError(int code, const QString &text)
{
    if (failed_)
        return;
    failed_ = true;
    send(QStringLiteral("error"), {{QStringLiteral("code"), code}, {QStringLiteral("detail"), text.left(512)}}, 0);
    QTimer::singleShot(20, this, [this] { exit_(1); });
}

void Worker::handleMessage(const QString &type, const QJsonObject &body, quint32 request)
{
    if (failed_)
        return;
    if (!welcomed_) {
        if (type != QLatin1String("welcome") || request != 0 || !hasExactKeys(body, {QStringLiteral("capabilities")})
            || !isNumber(body.value(QLatin1String("capabilities")), double(granted_))) {
            reportError(VL_ERROR_PROTOCOL, QStringLiteral("Invalid welcome"));
            return;
        }
        welcomed_ = true;
        loadPlugin();
        return;
    }
    if (type == QLatin1String("read_result") && request != 0) {
        if (stopping_)
            return;
        switch (reads_.handleResult(request, body)) {
        case ReadProxy::Delivery::Delivered: return;
        case ReadProxy::Delivery::Malformed: reportError(VL_ERROR_PROTOCOL, QStringLiteral("Invalid read reply")); return;
        case ReadProxy::Delivery::CallbackFailed:
            reportError(VL_ERROR_CALLBACK, QStringLiteral("Read completion failed"));
            return;
        }
    }
    if (type == QLatin1String("read_event") && request != 0) {
        if (stopping_)
            return;
        switch (reads_.handleEvent(body)) {
        case ReadProxy::Delivery::Delivered:
            if (!send(QStringLiteral("read_ack"), {}, request))
                reportError(VL_ERROR_PROTOCOL, QStringLiteral("Invalid read event"));
            return;
        case ReadProxy::Delivery::Malformed: reportError(VL_ERROR_PROTOCOL, QStringLiteral("Invalid read event")); return;
        case ReadProxy::Delivery::CallbackFailed:
            reportError(VL_ERROR_CALLBACK, QStringLiteral("Read listener failed"));
            return;
        }
    }
    if (type == QLatin1String("ui_result") && request != 0 && (granted_ & VL_CAP_UI)) {
        if (stopping_)
            return;
        bool threw = false;
        if (!ui_.handleResult(request, body, &threw))
            reportError(VL_ERROR_PROTOCOL, QStringLiteral("Invalid UI reply"));
        else if (threw)
            reportError(VL_ERROR_CALLBACK, QStringLiteral("UI completion threw"));
        return;
    }
    if (type == QLatin1String("ui_event") && request == 0 && started_ && (granted_ & VL_CAP_UI)) {
        switch (ui_.handleEvent(body)) {
        case UiProxy::EventResult::Accepted: return;
        case UiProxy::EventResult::Refused: reportError(VL_ERROR_PROTOCOL, QStringLiteral("Invalid UI event")); return;
        case UiProxy::EventResult::CallbackFailed:
            reportError(VL_ERROR_CALLBACK, QStringLiteral("UI callback threw"));
            return;
        }
    }
    if (type == QLatin1String("ping") && body.isEmpty() && started_ && request > lastHostRequest_) {
        lastHostRequest_ = request;
        send(QStringLiteral("pong"), {}, request);
        return;
    }
    if (type == QLatin1String("event") && started_ && request > lastHostRequest_ && (granted_ & VL_CAP_EVENTS)
        && hasExactKeys(body, {QStringLiteral("type"), QStringLiteral("text")})
        && isNumber(body.value(QLatin1String("type")), 1) && body.value(QLatin1String("text")).isString()
        && !body.value(QLatin1String("text")).toString().contains(QChar(0))
        && body.value(QLatin1String("text")).toString().toUtf8().size() <= 4096) {
        lastHostRequest_ = request;
        handleEvent(body, request);
        return;
    }
    if (type == QLatin1String("stop") && request == 0 && body.isEmpty() && started_) {
        beginStop();
        return;
    }
    reportError(VL_ERROR_PROTOCOL, QStringLiteral("Unexpected host message"));
}

void Worker::handleEvent(const QJsonObject &body, quint32 request)
{
    const QByteArray text = body.value(QLatin1String("text")).toString().toUtf8();
    const vl_event event{sizeof(vl_event), 1, request, 0, text.constData(), quint64(text.size())};
    vl_result result = VL_OK;
    try {
        result = table_.on_event(instance_, &event);
    } catch (...) {
        result = VL_ERROR_CALLBACK;
    }
    if (quint32(result) > VL_RESULT_LAST)
        result = VL_ERROR_CALLBACK;
    send(QStringLiteral("result"), {{QStringLiteral("code"), result}}, request);
}

void Worker::loadPlugin()
{
    void *library = ::dlopen(QFile::encodeName(manifest_.entryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    auto *query = library ? reinterpret_cast<vl_plugin_query_fn>(::dlsym(library, "vl_plugin_query")) : nullptr;
    if (!query) {
        reportError(VL_ERROR_ABI, QStringLiteral("Library or entry point could not be loaded"));
        return;
    }
    const vl_host_info info{sizeof(vl_host_info), VL_ABI_VERSION, granted_};
    table_ = vl_plugin_table{};
    table_.struct_size = sizeof(vl_plugin_table);
    vl_result r = VL_OK;
    try {
        r = query(&info, &table_);
    } catch (...) {
        reportError(VL_ERROR_CALLBACK, QStringLiteral("Query callback threw"));
        return;
    }
    if (r != VL_OK) {
        reportError(r, QStringLiteral("Plugin query rejected"));
        return;
    }
    const QByteArray id = manifest_.id.toUtf8();
    const quint32 major = table_.abi_version >> 16;
    const quint32 minor = table_.abi_version & 0xFFFF;
    const bool valid = table_.struct_size >= sizeof(vl_plugin_table) && major == VL_ABI_MAJOR && minor <= 1
        && manifest_.abiMinMinor <= minor && (table_.capabilities & ~granted_) == 0 && table_.start && table_.stop
        && table_.id && table_.id_len <= 128 && QByteArray(table_.id, qsizetype(table_.id_len)) == id
        && (!(granted_ & VL_CAP_EVENTS) || table_.on_event);
    if (!valid) {
        reportError(VL_ERROR_ABI, QStringLiteral("Invalid plugin table, identity, or capabilities"));
        return;
    }
    void *instance = nullptr;
    try {
        r = table_.start(&host_, &instance);
    } catch (...) {
        reportError(VL_ERROR_CALLBACK, QStringLiteral("Start callback threw"));
        return;
    }
    if (failed_)
        return;
    if (r == VL_OK && !instance)
        r = VL_ERROR_STATE;
    if (r != VL_OK) {
        const QString detail = lastDiagnostic_.isEmpty()
            ? QStringLiteral("; no service failure was reported. Log the failing plugin step with Context::check.")
            : QStringLiteral(". Last diagnostic: ") + lastDiagnostic_;
        reportError(r, QStringLiteral("Plugin start failed (result %1)%2").arg(r).arg(detail));
        return;
    }
    instance_ = instance;
    started_ = true;
    send(QStringLiteral("ready"), {}, 0);
}

void Worker::beginStop()
{
    started_ = false;
    stopping_ = true;
    if (!window_.closeForStop()) {
        reportError(VL_ERROR_CALLBACK, QStringLiteral("Custom window close failed"));
        return;
    }
    if (!ui_.stop()) {
        reportError(VL_ERROR_CALLBACK, QStringLiteral("UI cancellation threw"));
        return;
    }
    if (!reads_.stop()) {
        reportError(VL_ERROR_CALLBACK, QStringLiteral("Read cancellation failed"));
        return;
    }
    jobs_.stop();
    if (jobs_.count() == 0)
        finishStop();
}

void Worker::finishStop()
{
    if (finishing_)
        return;
    finishing_ = true;
    vl_result r = VL_OK;
    try {
        r = table_.stop(instance_);
    } catch (...) {
        r = VL_ERROR_CALLBACK;
    }
    instance_ = nullptr;
    stopping_ = false;
    if (r != VL_OK) {
        reportError(r, QStringLiteral("Stop callback failed"));
        return;
    }
    send(QStringLiteral("stopped"), {}, 0);
    if (!socket_) {
        exit_(0);
        return;
    }
    socket_->flush();
    if (socket_->bytesToWrite() == 0) {
        exit_(0);
        return;
    }
    connect(socket_, &QLocalSocket::bytesWritten, this, [this] {
        if (socket_ && socket_->bytesToWrite() == 0)
            exit_(0);
    });
}

void Worker::watchdog()
{
    if (failed_ || (!started_ && !stopping_))
        return;
    quint32 request = 0;
    QString op;
    quint32 timeoutMs = 0;
    if (ui_.findTimedOut(&request, &op, &timeoutMs)) {
        noteDiagnostic(VL_ERROR_TIMEOUT,
                       QStringLiteral("ui.%1 request=%2 timed out after %3ms; worker will stop to prevent late writes")
                           .arg(op)
                           .arg(request)
                           .arg(timeoutMs));
        reportError(VL_ERROR_TIMEOUT, lastDiagnostic_);
        return;
    }
    if (reads_.hasTimedOut()) {
        reportError(VL_ERROR_TIMEOUT, QStringLiteral("Read operation timed out"));
        return;
    }
    if (!jobs_.poll()) {
        reportError(VL_ERROR_CALLBACK, QStringLiteral("Background task failed to drain or completion threw"));
        return;
    }
    if (stopping_ && jobs_.count() == 0)
        finishStop();
}

void Worker::customWindowFrame()
{
    if (!started_ || failed_ || !window_.isAttachedAndOpen())
        return;
    if (!window_.frame())
        reportError(VL_ERROR_CALLBACK, QStringLiteral("Custom window frame failed"));
}

vl_result Worker::log(int32_t level, const char *text, uint64_t length)
{
    if (!onDispatcherThread())
        return VL_ERROR_STATE;
    if (!(granted_ & VL_CAP_LOG))
        return VL_ERROR_CAPABILITY;
    if (length > 0xFFFFFFFFu)
        return VL_ERROR_ARGUMENT;
    if (!text && length != 0)
        return VL_ERROR_ARGUMENT;
    if (level < 1 || level > 3)
        return VL_ERROR_ARGUMENT;
    if (length > 4096)
        return VL_ERROR_LIMIT;
    if (!isCleanText(text, length))
        return VL_ERROR_ARGUMENT;
    if (logCounter_ >= kLogsPerSecond || !mayCallHost())
        return VL_ERROR_LIMIT;
    ++logCounter_;
    const QString message = textOf(text, length);
    if (level >= 2)
        lastDiagnostic_ = message.left(512);
    if (!send(QStringLiteral("log"), {{QStringLiteral("level"), level}, {QStringLiteral("text"), message}}, 0))
        return VL_ERROR_STATE;
    return VL_OK;
}

vl_result Worker::getService(uint32_t id, uint32_t version, void *table, uint32_t tableSize,
                             vl_diagnostic *diagnostic)
{
    if (!onDispatcherThread())
        return VL_ERROR_STATE;
    if (diagnostic && diagnostic->struct_size < sizeof(vl_diagnostic))
        return VL_ERROR_ARGUMENT;
    vl_result result = VL_OK;
    const char *text = nullptr;
    const ServiceTable *service = nullptr;
    for (const ServiceTable &entry : kTables) {
        if (entry.id == id)
            service = &entry;
    }
    if (service) {
        if (!(granted_ & service->capability))
            result = VL_ERROR_CAPABILITY;
        else if (version >> 16 != 1)
            result = VL_ERROR_ABI;
        else if (!table || tableSize < service->size)
            result = VL_ERROR_ARGUMENT;
        else if (id == VL_SERVICE_UI)
            UiProxy::fillTable(static_cast<vl_ui_service *>(table), &ui_);
        else if (id == VL_SERVICE_JOBS)
            Jobs::fillTable(static_cast<vl_jobs_service *>(table), &jobs_);
        else if (id == VL_SERVICE_CUSTOM_WINDOW)
            CustomWindow::fillTable(static_cast<vl_custom_window_service *>(table), &window_);
        else
            ReadProxy::fillTable(static_cast<vl_read_service *>(table), reads_.context(id));
        if (diagnostic)
            writeDiagnostic(diagnostic, result, nullptr);
    } else {
        if (id != VL_SERVICE_CONTEXT) {
            result = VL_ERROR_UNSUPPORTED;
            text = "Service is not implemented";
        } else if (version >> 16 != 1) {
            result = VL_ERROR_ABI;
            text = "Unsupported service major version";
        } else if (!table || tableSize < sizeof(vl_context_service)) {
            result = VL_ERROR_ARGUMENT;
            text = "Output table is missing or too small";
        } else {
            auto *context = static_cast<vl_context_service *>(table);
            context->struct_size = sizeof(vl_context_service);
            context->version = VL_SERVICE_VERSION;
            context->context = static_cast<QObject *>(this);
            context->limits = limitsEntry;
            context->service_info = serviceInfoEntry;
        }
        if (diagnostic)
            writeDiagnostic(diagnostic, result, text);
    }
    if (result != VL_OK) {
        const QString name = id == VL_SERVICE_JOBS ? QStringLiteral("vl.jobs.v1")
            : id == VL_SERVICE_UI                  ? QStringLiteral("vl.ui.v1")
                                                   : QStringLiteral("service");
        noteDiagnostic(result, QStringLiteral("get_service %1 (id %2, version %3)").arg(name).arg(id).arg(version));
    }
    return result;
}

vl_result Worker::limits(vl_limits *out)
{
    if (!out || out->struct_size < sizeof(vl_limits))
        return VL_ERROR_ARGUMENT;
    if (!onDispatcherThread())
        return VL_ERROR_STATE;
    out->struct_size = sizeof(vl_limits);
    out->version = 1;
    std::memcpy(out->values, kLimitValues, sizeof(kLimitValues));
    return VL_OK;
}

vl_result Worker::serviceInfo(const char *name, uint64_t nameLen, vl_service_info *out)
{
    if (nameLen > 4096 || (!name && nameLen != 0))
        return VL_ERROR_ARGUMENT;
    if (!isCleanText(name, nameLen))
        return VL_ERROR_ARGUMENT;
    if (!out || out->struct_size < sizeof(vl_service_info))
        return VL_ERROR_ARGUMENT;
    if (!onDispatcherThread())
        return VL_ERROR_STATE;
    const QByteArray wanted(name ? name : "", qsizetype(nameLen));
    for (const ServiceName &entry : kServiceNames) {
        if (wanted == entry.name) {
            out->struct_size = sizeof(vl_service_info);
            out->version = VL_SERVICE_VERSION;
            out->capability = entry.capability;
            out->available = (granted_ & entry.capability) == entry.capability ? 1 : 0;
            out->reserved = 0;
            return VL_OK;
        }
    }
    return VL_ERROR_UNSUPPORTED;
}

} // namespace vl::plugins
