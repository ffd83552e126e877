/*
 * Keeps a local socket connection to the Discord client and publishes the current project state
 * over it. Connecting leads to a handshake, the READY reply opens the way for activity commands,
 * and replies set the status shown to the user. Changes arriving earlier are just stored, and
 * READY sends the latest state. Three single-shot timers drive the rest: one retries the
 * connection, one spaces out updates and one limits the wait for a reply. The started and enabled
 * flags together decide whether a lost connection is tried again.
 */
#include "services/DiscordPresence.h"

#include "services/IpcFrameReader.h"

#include "base/FileIo.h"
#include "base/UnreadableFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <sys/socket.h>
#include <unistd.h>

// The application identifier the handshake names; a build setting.
#ifndef VL_PRESENCE_APP_ID
#define VL_PRESENCE_APP_ID "0000000000000000000"
#endif

namespace {

constexpr int kResponseMs = 10000;
// The long pause, used after a full round of ten socket names, after a lost connection and after a
// missing reply. kNextNameMs is the short step between names within a round.
constexpr int kCycleWaitMs = 15000;
constexpr int kNextNameMs = 250;
constexpr qint64 kSpacingMs = 15000;
constexpr qsizetype kNameBytes = 100;

constexpr qint32 kOpHandshake = 0;
constexpr qint32 kOpFrame = 1;
constexpr qint32 kOpClose = 2;
constexpr qint32 kOpPing = 3;
constexpr qint32 kOpPong = 4;

const QString kWaiting = QStringLiteral("Waiting for Discord");
const QString kDisabled = QStringLiteral("Discord presence disabled");
const QString kSharing = QStringLiteral("Sharing project on Discord");
const QString kRejected = QStringLiteral("Discord rejected presence");

// Written back whole by the next change: a file that does not read is kept aside.
bool readEnabled(const QString &path, QString *note)
{
    // A result without a boolean "enabled" counts as on, so a first run without a stored choice
    // starts enabled.
    const QJsonValue value = vl::readJsonObjectOrSetAside(path, 64 * 1024, QStringLiteral("The Discord presence settings file"),
                                                          QStringLiteral("presence is on, as it is by default"), note,
                                                          vl::JsonKinds({{"enabled", vl::JsonBool}}))
                                 .value(QLatin1String("enabled"));
    return value.isBool() ? value.toBool() : true;
}

// The limit counts UTF-8 bytes, not characters: a name of 60 two-byte letters is 120 bytes and is
// shortened, while 100 plain ASCII letters pass unchanged.
QString cutToBytes(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.size() <= kNameBytes)
        return name;
    return QString::fromUtf8(utf8.left(kNameBytes));
}

} // namespace

DiscordPresence::DiscordPresence(const QString &dataDir, QObject *parent, const QString &socketPathOverride)
    : QObject(parent), m_file(QDir(dataDir).filePath(QStringLiteral("discord.json")), QStringLiteral("The Discord presence setting")),
      m_socketOverride(socketPathOverride), m_socket(new QLocalSocket(this)), m_reconnectTimer(new QTimer(this)),
      m_sendTimer(new QTimer(this)), m_responseTimer(new QTimer(this))
{
    m_enabled = readEnabled(m_file.path(), &m_setAsideNote);
    m_status = m_enabled ? kWaiting : kDisabled;
    // The object names let findChild tell the three timers apart.
    m_reconnectTimer->setObjectName(QStringLiteral("reconnectTimer"));
    m_sendTimer->setObjectName(QStringLiteral("sendTimer"));
    m_responseTimer->setObjectName(QStringLiteral("responseTimer"));
    for (QTimer *timer : {m_reconnectTimer, m_sendTimer, m_responseTimer})
        timer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &DiscordPresence::connectSocket);
    connect(m_sendTimer, &QTimer::timeout, this, [this] { sendPresence(false); });
    connect(m_responseTimer, &QTimer::timeout, this, &DiscordPresence::onResponseTimeout);
    connect(m_socket, &QLocalSocket::connected, this, &DiscordPresence::onConnected);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &DiscordPresence::onSocketError);
    connect(m_socket, &QLocalSocket::disconnected, this, &DiscordPresence::onDisconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &DiscordPresence::readFrames);
}

DiscordPresence::~DiscordPresence()
{
    shutdown();
    // The socket is a child and is deleted by the QObject base after this class's members are
    // gone, so its signals must be cut off first.
    m_socket->disconnect(this);
}

void DiscordPresence::setStatus(const QString &status)
{
    m_status = status;
    emit changed();
}

// An override is used for each attempt. Otherwise the attempt number picks the name: attempts 0 to
// 9 give discord-ipc-0 to discord-ipc-9, and attempt 10 starts again at 0.
QString DiscordPresence::socketPath() const
{
    if (!m_socketOverride.isEmpty())
        return m_socketOverride;
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariableIsSet("TMPDIR") ? qEnvironmentVariable("TMPDIR") : QStringLiteral("/tmp");
    return QDir(dir).filePath(QStringLiteral("discord-ipc-%1").arg(m_attempt % 10));
}

void DiscordPresence::start()
{
    // Remembered even when presence is off, so that switching it on later connects without another
    // start().
    m_started = true;
    if (m_enabled)
        connectSocket();
}

void DiscordPresence::connectSocket()
{
    if (!m_started || !m_enabled)
        return;
    m_socket->abort();
    // Aborting a live connection schedules a reconnection; this attempt
    // replaces it.
    m_reconnectTimer->stop();
    m_ready = false;
    m_buffer.clear();
    // A connection that fails at once runs onSocketError() inside this call, which starts the
    // reconnect timer. Stopping that timer after this line would therefore cancel the retry.
    m_socket->connectToServer(socketPath(), QIODevice::ReadWrite);
    // A missing socket file fails at once, through the error path.
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_responseTimer->start(kResponseMs);
}

// Asks the kernel for the user id of the process at the other end. A descriptor that is not valid
// or a failed query counts as a different user.
bool DiscordPresence::peerIsThisUser() const
{
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}

void DiscordPresence::onConnected()
{
    if (!peerIsThisUser()) {
        // Another user's socket: nothing is written, and it counts as a
        // socket error so that the next name is tried.
        m_socket->abort();
        // Called after the abort on purpose: the abort may already have scheduled the long wait
        // through onDisconnected(), and this restarts the timer with the delay for the next name.
        onSocketError();
        return;
    }
    m_buffer.clear();
    // Restarts the limit, so the handshake reply gets its full 10 s however long connecting took.
    m_responseTimer->start(kResponseMs);
    const QJsonObject handshake{{QStringLiteral("v"), 1},
                                {QStringLiteral("client_id"), QStringLiteral(VL_PRESENCE_APP_ID)}};
    writeFrame(kOpHandshake, QJsonDocument(handshake).toJson(QJsonDocument::Compact));
}

void DiscordPresence::onSocketError()
{
    m_ready = false;
    m_responseTimer->stop();
    setStatus(kWaiting);
    if (m_started && m_enabled) {
        // Moves on to the next name. Failures one to nine wait 250 ms; the tenth brings the
        // counter to 10, a multiple of ten, and waits 15 s before the round begins again.
        ++m_attempt;
        m_reconnectTimer->start(m_attempt % 10 == 0 ? kCycleWaitMs : kNextNameMs);
    }
}

// The attempt number stays as it is, so the name that had worked is tried first after the wait.
void DiscordPresence::onDisconnected()
{
    m_ready = false;
    m_responseTimer->stop();
    if (m_started && m_enabled) {
        setStatus(kWaiting);
        m_reconnectTimer->start(kCycleWaitMs);
    }
}

// Reached when connecting, the handshake or an activity command got no reply in time. The
// connection is dropped and the same name is tried again later.
void DiscordPresence::onResponseTimeout()
{
    m_socket->abort();
    m_ready = false;
    if (m_started && m_enabled)
        m_reconnectTimer->start(kCycleWaitMs);
}

void DiscordPresence::writeFrame(quint32 opcode, const QByteArray &payload)
{
    m_socket->write(presence::encodeFrame(qint32(opcode), payload));
    m_socket->flush();
}

// One read may bring several frames or part of one, so bytes collect in m_buffer and the loop
// takes frames until more data is needed. An oversized buffer, an invalid frame or a close request
// ends the connection, and connectSocket() empties the buffer before the next one.
void DiscordPresence::readFrames()
{
    m_buffer += m_socket->readAll();
    if (m_buffer.size() > presence::kMaxBuffered) {
        m_socket->abort();
        return;
    }
    for (;;) {
        presence::IpcFrame frame = presence::takeFrame(m_buffer);
        if (frame.result == presence::IpcFrame::Result::NeedMore)
            return;
        if (frame.result == presence::IpcFrame::Result::Invalid) {
            m_socket->abort();
            return;
        }
        switch (frame.opcode) {
        case kOpPing:
            // The reply carries the ping's payload back unchanged.
            writeFrame(kOpPong, frame.payload);
            break;
        case kOpClose:
            m_socket->abort();
            return;
        case kOpFrame:
            handleCommand(frame.payload);
            break;
        default:
            break;
        }
    }
}

// Text that is not a JSON object gives an empty message, which matches no branch and is ignored.
void DiscordPresence::handleCommand(const QByteArray &payload)
{
    const QJsonObject message = QJsonDocument::fromJson(payload).object();
    const QString event = message.value(QLatin1String("evt")).toString();
    if (event == QLatin1String("READY")) {
        m_ready = true;
        m_responseTimer->stop();
        // Sends what update() stored while there was no connection, without the spacing wait.
        sendPresence(false);
    } else if (event == QLatin1String("ERROR")) {
        // Tested before the command name, so an error reply that also names SET_ACTIVITY is shown
        // as rejected. m_ready stays set, and later changes are still sent.
        m_responseTimer->stop();
        setStatus(kRejected);
    } else if (message.value(QLatin1String("cmd")).toString() == QLatin1String("SET_ACTIVITY")) {
        m_responseTimer->stop();
        setStatus(kSharing);
    }
}

void DiscordPresence::sendPresence(bool clear)
{
    // A clearing command needs just a ready connection, because shutdown() has already reset
    // m_started when it asks for one.
    if (!m_ready || (!clear && !(m_enabled && m_started)))
        return;
    if (m_startTime == 0)
        m_startTime = QDateTime::currentSecsSinceEpoch();
    // Stays null for a clearing command, which removes the shown activity.
    QJsonValue activity = QJsonValue::Null;
    if (!clear) {
        const bool open = !m_projectName.isEmpty();
        const QString state = !open ? QStringLiteral("Exploring Velmora")
                              : m_online ? QStringLiteral("Connected to ECU")
                                         : QStringLiteral("Working offline");
        activity = QJsonObject{
            {QStringLiteral("details"),
             open ? QStringLiteral("Project: ") + m_projectName : QStringLiteral("No project loaded")},
            {QStringLiteral("state"), state},
            {QStringLiteral("timestamps"), QJsonObject{{QStringLiteral("start"), double(m_startTime)}}},
            {QStringLiteral("assets"), QJsonObject{{QStringLiteral("large_image"), QStringLiteral("vllogo")},
                                                   {QStringLiteral("large_text"), QStringLiteral("Velmora")}}},
        };
    }
    const QJsonObject command{
        {QStringLiteral("cmd"), QStringLiteral("SET_ACTIVITY")},
        {QStringLiteral("args"), QJsonObject{{QStringLiteral("pid"), double(QCoreApplication::applicationPid())},
                                             {QStringLiteral("activity"), activity}}},
        {QStringLiteral("nonce"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
    };
    writeFrame(kOpFrame, QJsonDocument(command).toJson(QJsonDocument::Compact));
    m_lastSend.restart();
    // No reply is awaited after clearing, since shutdown() closes the connection right after it.
    if (!clear)
        m_responseTimer->start(kResponseMs);
}

// A changed name restarts the shown time, while a change of the online flag alone keeps it. Names
// are compared after cutting, so two that share their first 100 bytes count as the same.
void DiscordPresence::update(const QString &projectName, bool online)
{
    const QString name = cutToBytes(projectName);
    if (name != m_projectName)
        m_startTime = QDateTime::currentSecsSinceEpoch();
    else if (online == m_online)
        return;
    m_projectName = name;
    m_online = online;
    if (!m_ready)
        return;
    qint64 remaining = 0;
    if (m_lastSend.isValid()) {
        const qint64 since = m_lastSend.elapsed();
        // With the last send 6 s ago the timer gets 9000 ms. Further changes within that time
        // restart it with what is left, and one command then carries the newest state.
        remaining = since >= kSpacingMs ? 0 : kSpacingMs - since;
    }
    m_sendTimer->start(int(remaining));
}

void DiscordPresence::shutdown()
{
    // Reset first, so that the disconnection this leads to does not schedule a new attempt.
    m_started = false;
    m_reconnectTimer->stop();
    m_sendTimer->stop();
    m_responseTimer->stop();
    if (m_ready)
        sendPresence(true);
    m_socket->flush();
    m_socket->disconnectFromServer();
    m_ready = false;
}

void DiscordPresence::setEnabled(bool value)
{
    if (value == m_enabled)
        return;
    // shutdown() resets m_started, so the value is kept and put back below; without that,
    // switching on again would not connect. A late disconnect signal still starts no retry,
    // because m_enabled is false by then.
    const bool wasStarted = m_started;
    if (!value)
        shutdown();
    m_enabled = value;
    const QJsonObject settings{{QStringLiteral("enabled"), value}};
    m_file.write(QJsonDocument(settings).toJson(QJsonDocument::Indented));
    m_started = wasStarted;
    setStatus(value ? kWaiting : kDisabled);
    if (value && m_started)
        connectSocket();
}
