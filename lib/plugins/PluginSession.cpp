/*
 * Runs one plug-in in a worker process and speaks with it over a private local socket. A start
 * passes the connection details and a one-time token through the worker's standard input, accepts
 * one connection, and waits for "hello" and then "ready". From there numbered messages pass both
 * ways, while a periodic tick sends pings and enforces the time limits. Any breach of the protocol
 * ends in fail(), which kills the worker; an orderly stop needs both the "stopped" message and a
 * clean exit. A detached session replaces process and socket with a sink function but shares the
 * message handling.
 */
#include "plugins/PluginSession.h"

#include "plugins/Endpoint.h"
#include "plugins/ReadReply.h"
#include "plugins/WireChecks.h"
#include "plugins/WorkerServerName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QProcessEnvironment>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vl::plugins {
namespace {

// Shared text for each authenticated message that no branch accepts, be it an unknown type, a
// repeated number or a missing capability.
const QString kUnexpected = QStringLiteral("Unexpected worker message or stale request");

// Every descriptor above the standard three becomes close-on-exec, so the
// worker inherits nothing else.
void markDescriptorsCloseOnExec()
{
#ifdef SYS_close_range
    // Marking instead of closing keeps the descriptors usable until exec, which QProcess needs to
    // report a failed exec to the parent. Where the kernel refuses the call, the loop below does
    // the same one by one.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    // The cap bounds the loop where the descriptor limit is huge. F_GETFD fails for numbers that
    // are not open, and those are skipped.
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// The worker runs PluginSession::kWorkerNiceIncrement nice levels below the
// program (19, the lowest level, at most), so that on a busy processor a
// plug-in yields to the program's own threads, the live-data poll first. A
// worker without the privilege to raise priorities cannot undo it.
void lowerPriority()
{
    // A nice level of -1 is a valid result as well as the error value, so only errno, cleared
    // beforehand, tells them apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, 0, std::min(nice + PluginSession::kWorkerNiceIncrement, 19));
}

// Runs in the forked child before exec.
void prepareWorker()
{
    // After the fork only the calling thread exists in the child, and a lock held by another
    // thread would never be released. Code added here must therefore keep to plain system calls,
    // without allocation or Qt.
    lowerPriority();
    markDescriptorsCloseOnExec();
}

bool isEmptyBody(const QJsonObject &body)
{
    return body.isEmpty();
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

// Worker output goes to the null device, so it can neither mix with the program's output nor fill
// a pipe that nobody reads. The tick runs for the whole life of the object and finds nothing to do
// while no worker is active.
PluginSession::PluginSession(QObject *parent) : QObject(parent)
{
    clock_.start();
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.setChildProcessModifier(prepareWorker);
    connect(&server_, &QLocalServer::newConnection, this, &PluginSession::acceptWorker);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is handled here because QProcess sends no finished signal for it; a
        // crash arrives through processFinished as well.
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("Worker could not start"));
    });
    connect(&process_, &QProcess::finished, this, &PluginSession::processFinished);
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, &PluginSession::supervise);
    tick_.start();
}

// The signals are cut first, since killing and waiting would otherwise call slots of an object
// that is being destroyed. The wait for the killed worker blocks for one second at most.
PluginSession::~PluginSession()
{
    disconnect(&process_, nullptr, this, nullptr);
    disconnect(&server_, nullptr, this, nullptr);
    if (endpoint_)
        disconnect(endpoint_, nullptr, this, nullptr);
    if (socket_)
        disconnect(socket_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

qint64 PluginSession::processId() const
{
    return process_.state() == QProcess::NotRunning ? 0 : process_.processId();
}

// Listeners hear real changes only. The signal comes last, so a slot that calls back into the
// session already sees the new state.
void PluginSession::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

// Disconnecting before abort() keeps the old socket's disconnected signal from failing the next
// run. Deletion is deferred because this can be reached from a signal of these very objects.
void PluginSession::discardConnection()
{
    if (endpoint_) {
        disconnect(endpoint_, nullptr, this, nullptr);
        endpoint_->deleteLater();
        endpoint_.clear();
    }
    if (socket_) {
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
        socket_->deleteLater();
        socket_.clear();
    }
    server_.close();
}

bool PluginSession::start(const QString &workerPath, const QString &manifestPath, bool developmentMode,
                          bool safeMode)
{
    // A worker that failed has been killed, but its end may not have been
    // collected yet when the user restarts it at once.
    if (state_ == Failed && process_.state() != QProcess::NotRunning)
        process_.waitForFinished(kReapTimeoutMs);
    // A refusal here leaves state and error untouched, unlike the later ones, which go through
    // fail(). It also covers a killed worker that has not ended within the wait above.
    if (process_.state() != QProcess::NotRunning || state_ == Starting || state_ == Ready || state_ == Stopping)
        return false;
    discardConnection();
    sink_ = nullptr;
    error_.clear();
    // Set without a signal: fail() ignores a session that is already Failed, so a restart that
    // fails again could not report its new error without this reset.
    state_ = Stopped;
    if (!developmentMode || safeMode) {
        fail(QStringLiteral("Unsigned plugins require explicit development mode; safe mode disables all plugins"));
        return false;
    }
    QString manifestError;
    if (!readRuntimeManifest(manifestPath, &manifest_, &manifestError)) {
        fail(manifestError);
        return false;
    }
    const QFileInfo worker(workerPath);
    if (workerPath.isEmpty() || worker.isRelative() || !worker.isFile() || !worker.isExecutable()) {
        fail(QStringLiteral("Worker path must name an existing absolute executable"));
        return false;
    }
    // Each run gets its own identity and token. The high-water marks return to 0 because the new
    // worker numbers its requests afresh and each must exceed the last.
    sessionId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    token_ = makeToken();
    requestCounter_ = 0;
    highestUi_ = 0;
    highestRead_ = 0;
    outstandingPing_ = 0;
    authenticated_ = false;
    stoppedReceived_ = false;
    workerExited_ = false;
    cleanExit_ = false;
    pendingEvents_.clear();

    // The access option limits the socket to the current user and takes effect only when set
    // before listen(). The server listens before the process starts, so the worker finds it at
    // once.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(1);
    server_.setListenBacklogSize(1);
    const QString serverName = workerServerName(sessionId_);
    if (serverName.isEmpty() || !server_.listen(serverName)) {
        fail(QStringLiteral("Cannot create private worker endpoint"));
        return false;
    }
    process_.setProgram(worker.canonicalFilePath());
    process_.setArguments({});
    process_.setWorkingDirectory(worker.canonicalPath());
    // These variables would make the dynamic loader bring libraries from the program's environment
    // into the worker.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "DYLD_LIBRARY_PATH"})
        environment.remove(QLatin1String(name));
    process_.setProcessEnvironment(environment);

    // The state changes before the process starts, so that a start error or an early connection is
    // judged as part of this run.
    setState(Starting);
    phase_.restart();
    process_.start(QIODevice::WriteOnly);
    // The details travel through standard input because command-line arguments can be read by
    // other processes, and the token must not be. The capability mask goes as a double, which is
    // exact up to 2^53.
    const QJsonObject bootstrap{{QStringLiteral("server"), server_.fullServerName()},
                                {QStringLiteral("session"), sessionId_},
                                {QStringLiteral("token"), token_},
                                {QStringLiteral("parentPid"), QString::number(QCoreApplication::applicationPid())},
                                {QStringLiteral("manifest"), QFileInfo(manifestPath).absoluteFilePath()},
                                {QStringLiteral("id"), manifest_.id},
                                {QStringLiteral("capabilities"), double(manifest_.capabilities)}};
    // A start that failed at once has already left Starting. Otherwise the newline ends the
    // message, and closing the channel gives the worker an end of input once the data is written.
    if (state_ == Starting) {
        process_.write(QJsonDocument(bootstrap).toJson(QJsonDocument::Compact) + '\n');
        process_.closeWriteChannel();
    }
    // True means that a launch was attempted, not that the plug-in runs; readiness or a later
    // failure is told by stateChanged.
    return true;
}

// The first failure wins, and later ones keep its message. The state is set before anything is
// torn down, so the disconnect and the exit that follow are not taken for new failures. Killing
// does not wait for the process to end; a quick restart does that in start().
void PluginSession::fail(const QString &message)
{
    if (state_ == Failed)
        return;
    error_ = message;
    state_ = Failed;
    cancelPending();
    server_.close();
    if (socket_)
        socket_->abort();
    if (process_.state() != QProcess::NotRunning)
        process_.kill();
    emit stateChanged(Failed);
}

// The table is emptied before the first signal, so a slot that calls back meets no entry about to
// be cancelled and the loop runs over its own copy.
void PluginSession::cancelPending()
{
    const QList<quint32> requests = pendingEvents_.keys();
    pendingEvents_.clear();
    for (quint32 request : requests)
        emit operationFinished(request, VL_ERROR_CANCELLED);
}

void PluginSession::finishStopped()
{
    server_.close();
    cancelPending();
    setState(Stopped);
}

void PluginSession::acceptWorker()
{
    while (server_.hasPendingConnections()) {
        QLocalSocket *socket = server_.nextPendingConnection();
        if (!socket)
            break;
        // Only the first connection during startup counts, and checkPeer tests it against the
        // process id of the worker just launched. Others are dropped and the loop goes on.
        if (state_ != Starting || socket_ || !checkPeer(socket, process_.processId())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket_ = socket;
        // A pending socket belongs to the server; the new parent ties its life to the session
        // instead.
        socket->setParent(this);
        endpoint_ = new Endpoint(socket, sessionId_, this);
        connect(endpoint_, &Endpoint::failed, this, &PluginSession::fail);
        connect(endpoint_, &Endpoint::message, this, &PluginSession::handleMessage);
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            // While stopping, a disconnect is the expected end of the worker and no failure.
            if (state_ == Starting || state_ == Ready)
                fail(QStringLiteral("Worker transport disconnected"));
        });
        // One worker is all a run needs, so the endpoint closes with the first accepted
        // connection.
        server_.close();
    }
}

// An exit with code 0 is still a failure unless a stop was asked for. In a stop, the exit can be
// seen before the "stopped" message is read; the session then stays Stopping until the message
// arrives or the stop limit passes.
void PluginSession::processFinished(int exitCode, QProcess::ExitStatus status)
{
    workerExited_ = true;
    cleanExit_ = status == QProcess::NormalExit && exitCode == 0;
    if (state_ == Stopping && cleanExit_) {
        if (stoppedReceived_)
            finishStopped();
    } else if (state_ != Failed) {
        fail(QStringLiteral("Worker exited unexpectedly (code %1)").arg(exitCode));
    }
    emit workerExited();
}

// A worker that is still starting is killed and the session ends as Failed, while a ready one is
// asked to leave. In other states the call does nothing, so a second stop cannot extend the time
// limit.
void PluginSession::stop()
{
    if (state_ == Starting) {
        fail(QStringLiteral("Startup cancelled"));
    } else if (state_ == Ready) {
        setState(Stopping);
        phase_.restart();
        if (endpoint_)
            endpoint_->send(QStringLiteral("stop"), {}, 0);
    }
}

void PluginSession::handleMessage(const QString &type, const QJsonObject &body, quint32 request)
{
    if (state_ == Stopped || state_ == Failed)
        return;
    if (authenticated_) {
        handleAuthenticated(type, body, request);
        return;
    }
    // Until the worker has proved itself, the only message accepted is "hello" with number 0, the
    // token and the expected plug-in id. Comparing in constant time keeps the reply time from
    // telling how much of a token matched.
    const bool valid = type == QLatin1String("hello") && request == 0
        && hasExactKeys(body, {QStringLiteral("token"), QStringLiteral("id")})
        && body.value(QLatin1String("token")).isString() && !token_.isEmpty()
        && constantTimeEquals(utf8(body.value(QLatin1String("token")).toString()), utf8(token_))
        && body.value(QLatin1String("id")) == QJsonValue(manifest_.id);
    if (!valid) {
        fail(QStringLiteral("Worker authentication failed"));
        return;
    }
    // The token admits a single hello. A second one goes to handleAuthenticated, which has no
    // branch for it and fails the session.
    token_.fill(QChar(0));
    token_.clear();
    token_.squeeze();
    authenticated_ = true;
    if (endpoint_)
        endpoint_->send(QStringLiteral("welcome"), {{QStringLiteral("capabilities"), double(manifest_.capabilities)}},
                        0);
}

// Each branch tests type, number, state and capability together and returns. A message that misses
// one condition is not ignored: it falls through to the fail at the end, so a new message type
// needs its own branch above that.
void PluginSession::handleAuthenticated(const QString &type, const QJsonObject &body, quint32 request)
{
    const quint64 mask = manifest_.capabilities;
    // Numbers must rise but may skip: after 7, both 8 and 12 are accepted, while 7 or 5 ends the
    // session.
    if (type == QLatin1String("read") && request > highestRead_) {
        highestRead_ = request;
        if (state_ == Stopping)
            return;
        // With no listener nobody would ever answer, so the worker gets an "unsupported" reply
        // instead of waiting.
        if (isSignalConnected(QMetaMethod::fromSignal(&PluginSession::readRequest)))
            emit readRequest(request, body);
        else
            sendReadResult(request, readReply(VL_ERROR_UNSUPPORTED));
        return;
    }
    // A cancel must name a number already seen. Whether that read is still open is not tracked
    // here, so the receiver of readCancel has to cope with one that is finished.
    if (type == QLatin1String("read_cancel") && request != 0 && request <= highestRead_ && isEmptyBody(body)) {
        if (state_ != Stopping)
            emit readCancel(request);
        return;
    }
    if (type == QLatin1String("read_ack") && request != 0 && isEmptyBody(body)) {
        if (state_ != Stopping)
            emit readAck(request);
        return;
    }
    if (type == QLatin1String("ui") && request > highestUi_ && (mask & VL_CAP_UI)
        && (state_ == Starting || state_ == Ready || state_ == Stopping)) {
        highestUi_ = request;
        // The number is recorded even though the request goes unanswered during a stop, so a
        // repeat of it still counts as stale.
        if (state_ == Stopping)
            return;
        if (isSignalConnected(QMetaMethod::fromSignal(&PluginSession::uiRequest)))
            emit uiRequest(request, body);
        else
            sendUiResult(request, {{QStringLiteral("code"), VL_ERROR_UNSUPPORTED},
                                   {QStringLiteral("detail"), QStringLiteral("No UI host attached")},
                                   {QStringLiteral("handle"), QJsonObject{}},
                                   {QStringLiteral("revision"), 0}});
        return;
    }
    if (type == QLatin1String("log") && request == 0 && (mask & VL_CAP_LOG)) {
        quint32 level = 0;
        const QJsonValue text = body.value(QLatin1String("text"));
        // The limit counts UTF-8 bytes, not characters: 4096 ASCII letters pass, but 2049 two-byte
        // letters make 4098 bytes and fail the session.
        if (!hasExactKeys(body, {QStringLiteral("level"), QStringLiteral("text")})
            || !toUInt32(body.value(QLatin1String("level")), &level) || level < 1 || level > 3 || !text.isString()
            || text.toString().contains(QChar(0)) || text.toString().toUtf8().size() > 4096) {
            fail(QStringLiteral("Invalid log message"));
            return;
        }
        emit logMessage(level, text.toString());
        return;
    }
    if (type == QLatin1String("ready") && request == 0 && isEmptyBody(body) && state_ == Starting) {
        // The heartbeat starts with readiness, so the first ping is due one full interval from
        // now.
        heartbeat_.restart();
        setState(Ready);
        return;
    }
    // Accepted while stopping too, because a ping may have gone out just before the stop. Clearing
    // the number makes a second pong for the same ping an unexpected message.
    if (type == QLatin1String("pong") && isEmptyBody(body) && (state_ == Ready || state_ == Stopping)
        && request != 0 && request == outstandingPing_) {
        outstandingPing_ = 0;
        heartbeat_.restart();
        return;
    }
    if (type == QLatin1String("result") && hasExactKeys(body, {QStringLiteral("code")})
        && pendingEvents_.contains(request)) {
        quint32 code = 0;
        // The request is still pending at this point, so an invalid code lets fail() report it as
        // cancelled and its sender is not left waiting.
        if (!toUInt32(body.value(QLatin1String("code")), &code) || code > VL_RESULT_LAST) {
            fail(QStringLiteral("Invalid result code"));
            return;
        }
        pendingEvents_.remove(request);
        emit operationFinished(request, vl_result(code));
        return;
    }
    // The message and the process exit can come in either order; whichever is second completes the
    // stop, here or in processFinished.
    if (type == QLatin1String("stopped") && request == 0 && isEmptyBody(body) && state_ == Stopping) {
        stoppedReceived_ = true;
        if (workerExited_ && cleanExit_)
            finishStopped();
        return;
    }
    // A well-formed error supplies the failure text; one with an empty or overlong detail gets the
    // general text below. The session fails either way.
    if (type == QLatin1String("error") && request == 0) {
        quint32 code = 0;
        const QJsonValue detail = body.value(QLatin1String("detail"));
        if (hasExactKeys(body, {QStringLiteral("code"), QStringLiteral("detail")})
            && toUInt32(body.value(QLatin1String("code")), &code) && code >= 1 && code <= VL_RESULT_LAST
            && detail.isString() && !detail.toString().isEmpty() && !detail.toString().contains(QChar(0))
            && detail.toString().size() <= 512) {
            fail(QStringLiteral("Worker error %1: %2").arg(code).arg(detail.toString()));
            return;
        }
    }
    fail(kUnexpected);
}

void PluginSession::supervise()
{
    // What the worker sent while this thread was busy is taken in before any
    // time-out is judged.
    if (endpoint_ && (state_ == Starting || state_ == Ready || state_ == Stopping)) {
        // Handling the arrived messages can run slots that delete this session, hence the guard.
        // The state is read again afterwards because those messages may have changed it.
        const QPointer<PluginSession> self(this);
        endpoint_->takeArrived();
        if (!self)
            return;
    }
    if (state_ == Starting) {
        if (phase_.elapsed() > kStartTimeoutMs)
            fail(QStringLiteral("Worker startup timeout"));
        return;
    }
    if (state_ == Stopping) {
        if (phase_.elapsed() > kStopTimeoutMs)
            fail(QStringLiteral("Worker shutdown timeout"));
        return;
    }
    if (state_ != Ready)
        return;
    // A worker is late only with a ping to answer: after a stall of this
    // thread, when no ping went out in time, the next one is sent now and the
    // worker has the time it would have had from the ping interval on.
    if (outstandingPing_ != 0 && heartbeat_.elapsed() > kHeartbeatTimeoutMs
        && pingSent_.elapsed() > kHeartbeatTimeoutMs - kPingIntervalMs) {
        fail(QStringLiteral("Worker heartbeat timeout"));
        return;
    }
    // Pending events hold their send time on clock_, which is never restarted, so the difference
    // is the age of each one.
    const qint64 now = clock_.elapsed();
    for (auto it = pendingEvents_.cbegin(); it != pendingEvents_.cend(); ++it) {
        if (now - it.value() > kEventTimeoutMs) {
            fail(QStringLiteral("Worker operation timeout"));
            // Leaving at once matters: fail() has emptied the table this loop was walking.
            return;
        }
    }
    if (outstandingPing_ == 0 && heartbeat_.elapsed() >= kPingIntervalMs) {
        // Pings and events draw on one counter, so a number is never used twice in a run. Wrapping
        // would produce 0, which stands for "no ping" here and "not sent" in sendEvent.
        if (requestCounter_ == 0xFFFFFFFFu) {
            fail(QStringLiteral("Request sequence exhausted"));
            return;
        }
        outstandingPing_ = ++requestCounter_;
        pingSent_.start();
        if (endpoint_)
            endpoint_->send(QStringLiteral("ping"), {}, outstandingPing_);
    }
}

// Returns the request number that operationFinished will carry later, or 0 when the event was not
// sent and no signal will follow.
quint32 PluginSession::sendEvent(const QString &text)
{
    if (state_ != Ready || !(manifest_.capabilities & VL_CAP_EVENTS) || !endpoint_)
        return 0;
    if (text.toUtf8().size() > 4096 || text.contains(QChar(0)) || pendingEvents_.size() >= kMaxPendingEvents
        || requestCounter_ == 0xFFFFFFFFu)
        return 0;
    if (endpoint_->sentInLastSecond() >= kUnsolicitedBudget)
        return 0;
    const quint32 request = ++requestCounter_;
    // Entered before sending so the time limit covers the send itself. If the endpoint refuses,
    // the entry is removed, but its number stays used.
    pendingEvents_.insert(request, clock_.elapsed());
    if (!endpoint_->send(QStringLiteral("event"), {{QStringLiteral("type"), 1}, {QStringLiteral("text"), text}},
                         request)) {
        pendingEvents_.remove(request);
        return 0;
    }
    return request;
}

void PluginSession::sendUiResult(quint32 request, const QJsonObject &body)
{
    // Replies are dropped once a stop has begun. They go through post() without the per-second
    // budget, since each one answers a request of the worker.
    if (state_ == Starting || state_ == Ready)
        post(QStringLiteral("ui_result"), body, request);
}

bool PluginSession::sendUiEvent(const QJsonObject &body)
{
    return state_ == Ready && sendUnsolicited(QStringLiteral("ui_event"), body, 0);
}

void PluginSession::sendReadResult(quint32 request, const QJsonObject &body)
{
    if (state_ == Starting || state_ == Ready)
        post(QStringLiteral("read_result"), body, request);
}

bool PluginSession::sendReadEvent(quint32 request, const QJsonObject &body)
{
    return state_ == Ready && sendUnsolicited(QStringLiteral("read_event"), body, request);
}

// For messages the worker did not ask for: they are refused, not queued, once the last second's
// budget is used up. A sink takes them without that limit.
bool PluginSession::sendUnsolicited(const QString &type, const QJsonObject &body, quint32 request)
{
    if (sink_)
        return sink_(type, body, request);
    if (!endpoint_ || endpoint_->sentInLastSecond() >= kUnsolicitedBudget)
        return false;
    return endpoint_->send(type, body, request);
}

bool PluginSession::post(const QString &type, const QJsonObject &body, quint32 request)
{
    if (sink_)
        return sink_(type, body, request);
    return endpoint_ && endpoint_->send(type, body, request);
}

// Goes through Starting to Ready, so listeners see the same sequence as with a real worker. There
// is no hello to wait for, so the session counts as authenticated from the beginning.
void PluginSession::startDetached(const PluginManifest &manifest, Sink sink)
{
    discardConnection();
    manifest_ = manifest;
    sink_ = std::move(sink);
    sessionId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    error_.clear();
    highestUi_ = 0;
    highestRead_ = 0;
    authenticated_ = true;
    setState(Starting);
    setState(Ready);
}

void PluginSession::setDetachedState(State state)
{
    if (!sink_)
        return;
    // Starting stands for a new run, so it gets a new session id and accepts request numbers from
    // 1 again.
    if (state == Starting) {
        sessionId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        highestUi_ = 0;
        highestRead_ = 0;
    }
    setState(state);
}

void PluginSession::receive(const QString &type, const QJsonObject &body, quint32 request)
{
    // Messages enter this way only in a detached session and then meet the same checks as those
    // from a socket.
    if (sink_ && authenticated_)
        handleAuthenticated(type, body, request);
}

QString PluginSession::pluginRoot() const
{
    const QFileInfo library(manifest_.entryPath);
    const QDir libraryDir = library.absoluteDir();
    QDir versionDir = libraryDir;
    // An installed library lies two folders below its version folder: for /p/1.2/a/b/x.so the
    // marker is looked for at /p/1.2/plugin.json. Without that file, the library's own folder is
    // the root.
    if (versionDir.cdUp() && versionDir.cdUp()) {
        const QFileInfo marker(versionDir.filePath(QStringLiteral("plugin.json")));
        if (marker.isFile())
            return versionDir.canonicalPath();
    }
    return libraryDir.absolutePath();
}

} // namespace vl::plugins
