/*
 * Gives callers one Driver interface over two ways of running a J2534 library. loadDriver picks
 * the way: InProcessDriver resolves the library's functions in this process and calls them
 * directly, while BridgeDriver starts a helper program and turns each call into a request and a
 * reply on a socket. A bridge must pass its greeting before it is handed out, and after the first
 * failed exchange it stays stopped and answers with a not-connected status. The remaining
 * functions read a library's architecture from its file header and decide which library path to
 * use.
 */
#include "comms/J2534Driver.h"

#include "base/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vl::comms::j2534 {
namespace {

constexpr char kStandardDriver[] = "/usr/local/lib/j2534.so";
constexpr char kBridgeName[] = "velmora-j2534-bridge";
constexpr int kTextBuffer = 256;

// The exported PassThru functions of a driver library.
using OpenFn = long (*)(void *, ulong64 *);
using CloseFn = long (*)(ulong64);
using ConnectFn = long (*)(ulong64, ulong64, ulong64, ulong64, ulong64 *);
using DisconnectFn = long (*)(ulong64);
using ReadMsgsFn = long (*)(ulong64, PassThruMsg *, ulong64 *, ulong64);
using WriteMsgsFn = long (*)(ulong64, const PassThruMsg *, ulong64 *, ulong64);
using StartFilterFn = long (*)(ulong64, ulong64, const PassThruMsg *, const PassThruMsg *, const PassThruMsg *,
                               ulong64 *);
using ReadVersionFn = long (*)(ulong64, char *, char *, char *);
using LastErrorFn = long (*)(char *);
using IoctlFn = long (*)(ulong64, ulong64, void *, void *);

// The order must match the functions array in InProcessDriver::load, which pairs names and
// pointers by index. A name moved here alone would put one function's address behind another
// function's signature.
const char *const kFunctionNames[] = {"PassThruOpen",        "PassThruClose",          "PassThruConnect",
                                      "PassThruDisconnect",  "PassThruReadMsgs",       "PassThruWriteMsgs",
                                      "PassThruStartMsgFilter", "PassThruReadVersion", "PassThruGetLastError",
                                      "PassThruIoctl"};

QString bufferText(char *buffer)
{
    // The last byte is forced to zero so that strlen stops inside the buffer even when the driver
    // filled it without a terminator.
    buffer[kTextBuffer - 1] = '\0';
    return QString::fromLatin1(buffer, qsizetype(std::strlen(buffer)));
}

// Keeps the low 32 bits of the driver's long and widens them without sign, so a returned -1
// becomes 0xFFFFFFFF and not sixty-four set bits. BridgeDriver::exchange cuts its status the same
// way, so both drivers give comparable codes.
ulong64 status(long code)
{
    return ulong64(std::uint32_t(code));
}

// Calls the library through untyped pointers that are cast back to their PassThru signatures at
// each call. The calls do not check the pointers, so load must have returned true before any of
// them is used.
class InProcessDriver : public Driver
{
public:
    bool load(const QString &path, QString *error)
    {
        m_library.setFileName(path);
        if (!m_library.load()) {
            *error = QStringLiteral("Cannot load the J2534 driver %1: %2").arg(path, m_library.errorString());
            return false;
        }
        QFunctionPointer *functions[] = {&m_open, &m_close, &m_connect, &m_disconnect, &m_read,
                                     &m_write, &m_filter, &m_version, &m_lastError, &m_ioctl};
        // One missing function rejects the whole library, because every method here relies on its
        // pointer being set.
        for (size_t i = 0; i < std::size(kFunctionNames); ++i) {
            *functions[i] = m_library.resolve(kFunctionNames[i]);
            if (!*functions[i]) {
                *error = QStringLiteral("%1 is not a J2534 driver: no %2").arg(path, QLatin1StringView(kFunctionNames[i]));
                m_library.unload();
                return false;
            }
        }
        return true;
    }

    // QLibrary does not unload in its own destructor, so it is done here. The resolved pointers
    // are dead from then on.
    ~InProcessDriver() override { m_library.unload(); }

    ulong64 open(ulong64 *deviceId) override { return status(OpenFn(m_open)(nullptr, deviceId)); }
    ulong64 close(ulong64 deviceId) override { return status(CloseFn(m_close)(deviceId)); }
    ulong64 connect(ulong64 deviceId, ulong64 protocolId, ulong64 flags, ulong64 bitRate, ulong64 *channelId) override
    {
        return status(ConnectFn(m_connect)(deviceId, protocolId, flags, bitRate, channelId));
    }
    ulong64 disconnect(ulong64 channelId) override { return status(DisconnectFn(m_disconnect)(channelId)); }
    ulong64 readMsgs(ulong64 channelId, PassThruMsg *messages, ulong64 *count, ulong64 timeoutMs) override
    {
        return status(ReadMsgsFn(m_read)(channelId, messages, count, timeoutMs));
    }
    ulong64 writeMsgs(ulong64 channelId, const PassThruMsg *message, ulong64 *count, ulong64 timeoutMs) override
    {
        return status(WriteMsgsFn(m_write)(channelId, message, count, timeoutMs));
    }
    ulong64 startMsgFilter(ulong64 channelId, ulong64 filterType, const PassThruMsg *mask, const PassThruMsg *pattern,
                           const PassThruMsg *flowControl, ulong64 *filterId) override
    {
        return status(StartFilterFn(m_filter)(channelId, filterType, mask, pattern, flowControl, filterId));
    }
    ulong64 readVersion(ulong64 deviceId, QString *firmware, QString *driver, QString *api) override
    {
        // Zeroed first, so a driver that fails without writing anything yields three empty
        // strings. The texts are copied out whatever the status is.
        char texts[3][kTextBuffer] = {};
        const long code = ReadVersionFn(m_version)(deviceId, texts[0], texts[1], texts[2]);
        *firmware = bufferText(texts[0]);
        *driver = bufferText(texts[1]);
        *api = bufferText(texts[2]);
        return status(code);
    }
    QString lastError() override
    {
        // A nonzero status from the error query itself gives an empty string, so callers can't
        // tell it from a driver that has no text to report.
        char text[kTextBuffer] = {};
        if (LastErrorFn(m_lastError)(text) != 0)
            return {};
        return bufferText(text).trimmed();
    }
    ulong64 ioctl(ulong64 handle, ulong64 ioctlId, ulong64 *value) override
    {
        // The input pointer is always null and value is the output pointer, so only requests that
        // take no input fit this method.
        return status(IoctlFn(m_ioctl)(handle, ioctlId, nullptr, value));
    }

private:
    QLibrary m_library;
    QFunctionPointer m_open = nullptr;
    QFunctionPointer m_close = nullptr;
    QFunctionPointer m_connect = nullptr;
    QFunctionPointer m_disconnect = nullptr;
    QFunctionPointer m_read = nullptr;
    QFunctionPointer m_write = nullptr;
    QFunctionPointer m_filter = nullptr;
    QFunctionPointer m_version = nullptr;
    QFunctionPointer m_lastError = nullptr;
    QFunctionPointer m_ioctl = nullptr;
};

// The driver run by the bridge program: each call is one request on the
// socket and its reply, in 64-bit little-endian words.
class BridgeDriver : public Driver
{
public:
    ~BridgeDriver() override { end(); }

    bool start(const QString &program, const QString &driverPath, QString *error)
    {
        int pair[2] = {-1, -1};
        // Close-on-exec keeps the child from inheriting this process's end of the pair. If it held
        // a copy, shutting down our side would still reach it, but our final close would not
        // release the socket.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            *error = QStringLiteral("socketpair failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_socket = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets its end as both standard input and standard output. The duplicates made
        // by dup2 do not carry the close-on-exec flag, so they survive into the new program.
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        const QByteArray programBytes = program.toLocal8Bit();
        const QByteArray driverBytes = driverPath.toLocal8Bit();
        char *argv[] = {const_cast<char *>(programBytes.constData()), const_cast<char *>(driverBytes.constData()),
                        nullptr};
        pid_t pid = -1;
        const int result = ::posix_spawn(&pid, programBytes.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        // posix_spawn returns its error number and does not report it through errno, hence
        // strerror(result).
        if (result != 0) {
            ::close(m_socket);
            m_socket = -1;
            *error = QStringLiteral("Cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(result)));
            return false;
        }
        m_pid = pid;
        // From here the child is running. If the greeting fails, the caller drops this object and
        // the destructor's end() closes the socket and reaps the child.
        return greet(QDir::toNativeSeparators(program), driverPath, error);
    }

    // Takes a socket whose other end is the bridge.
    bool attach(int socket, const QString &bridgeName, const QString &driverPath, QString *error)
    {
        // Ownership passes before the greeting is checked, so the socket is closed with this
        // object even when attach returns false. m_pid stays -1, so end() has no process to wait
        // for.
        m_socket = socket;
        return greet(bridgeName, driverPath, error);
    }

    ulong64 open(ulong64 *deviceId) override
    {
        // The first word of a request selects the call, 1 for open up to 10 for ioctl, and must
        // agree with what the bridge expects. The last argument lists the outputs to zero if the
        // exchange breaks.
        return call({1}, [&] { return readWord(deviceId); }, {deviceId});
    }
    ulong64 close(ulong64 deviceId) override { return call({2, deviceId}, {}, {}); }
    ulong64 connect(ulong64 deviceId, ulong64 protocolId, ulong64 flags, ulong64 bitRate, ulong64 *channelId) override
    {
        return call({3, deviceId, protocolId, flags, bitRate}, [&] { return readWord(channelId); }, {channelId});
    }
    ulong64 disconnect(ulong64 channelId) override { return call({4, channelId}, {}, {}); }
    ulong64 readMsgs(ulong64 channelId, PassThruMsg *messages, ulong64 *count, ulong64 timeoutMs) override
    {
        // The caller's count is not sent. The reply holds a count and, when it is not zero, a
        // single message, so messages needs room for one. The count pointer must not be null,
        // since it is read back here.
        return call({5, channelId, timeoutMs}, [&] {
            if (!readWord(count))
                return false;
            return *count == 0 || readMessage(messages);
        }, {count});
    }
    ulong64 writeMsgs(ulong64 channelId, const PassThruMsg *message, ulong64 *count, ulong64 timeoutMs) override
    {
        // A message with 8 data bytes makes a request of 80 bytes: three request words (24), six
        // header words (48) and the data (8).
        QByteArray request = words({6, channelId, timeoutMs});
        request += messageBytes(*message);
        return exchange(request, [&] { return readWord(count); }, {count});
    }
    ulong64 startMsgFilter(ulong64 channelId, ulong64 filterType, const PassThruMsg *mask, const PassThruMsg *pattern,
                           const PassThruMsg *flowControl, ulong64 *filterId) override
    {
        QByteArray request = words({7, channelId, filterType});
        // The flag word tells the bridge whether a third message follows, as flowControl may be
        // null. The mask and pattern must not be.
        request += messageBytes(*mask) + messageBytes(*pattern) + words({flowControl ? 1U : 0U});
        if (flowControl)
            request += messageBytes(*flowControl);
        return exchange(request, [&] { return readWord(filterId); }, {filterId});
    }
    ulong64 readVersion(ulong64 deviceId, QString *firmware, QString *driver, QString *api) override
    {
        // Cleared up front because the zeroing of outputs covers only numbers. A stopped bridge
        // then leaves empty texts, not old ones.
        firmware->clear();
        driver->clear();
        api->clear();
        return call({8, deviceId}, [&] { return readText(firmware) && readText(driver) && readText(api); }, {});
    }
    QString lastError() override
    {
        if (m_stopped)
            return QStringLiteral("the J2534 bridge stopped");
        QString text;
        const ulong64 result = call({9}, [&] { return readText(&text); }, {});
        // Checked again because the request itself may be the one that finds the bridge gone, in
        // which case exchange has just set m_stopped.
        if (m_stopped)
            return QStringLiteral("the J2534 bridge stopped");
        return result == 0 ? text.trimmed() : QString();
    }
    ulong64 ioctl(ulong64 handle, ulong64 ioctlId, ulong64 *value) override
    {
        ulong64 ignored = 0;
        // The reply carries a value word even when the caller wants none. It has to be read into
        // something, or it would be taken for the status of the next reply.
        ulong64 *out = value ? value : &ignored;
        return call({10, handle, ioctlId, value ? 1U : 0U}, [&] { return readWord(out); }, {value});
    }

private:
    // The bridge's greeting: magic word, protocol version, whether it
    // loaded the driver, and its message.
    bool greet(const QString &bridgeName, const QString &driverPath, QString *error)
    {
        ulong64 magic = 0, version = 0, loaded = 0, length = 0;
        const bool header = readWord(&magic) && readWord(&version) && readWord(&loaded) && readWord(&length);
        QByteArray message;
        // The length and the magic word are tested before the message is read, so a stranger on
        // the socket can't cause a huge allocation or a wait for bytes that never come.
        if (!header || length > ulong64(kMaxTextLength) || magic != magicWord()
            || !readBytes(&message, qsizetype(length))) {
            *error = QStringLiteral("The J2534 bridge %1 did not start").arg(bridgeName);
            return false;
        }
        // Tested after the magic word, so that a program which is no bridge at all gets the
        // general message and not the one about versions.
        if (version != 1) {
            *error = QStringLiteral("The J2534 bridge %1 is from another Velmora version. Reinstall Velmora.")
                         .arg(bridgeName);
            return false;
        }
        if (loaded == 0) {
            *error = QStringLiteral("Cannot load the J2534 driver %1: %2")
                         .arg(QDir::toNativeSeparators(driverPath), QString::fromLatin1(message));
            return false;
        }
        return true;
    }

    static ulong64 magicWord()
    {
        ulong64 word = 0;
        // The copy keeps host byte order, which on a little-endian machine gives the same number
        // readWord builds from those bytes, 0x424A4C56.
        std::memcpy(&word, "VLJB\0\0\0\0", 8);
        return word;
    }

    // Writes each value lowest byte first whatever the host's order: 0x0102 becomes 02 01 followed
    // by six zero bytes. readWord is the inverse.
    static QByteArray words(std::initializer_list<ulong64> values)
    {
        QByteArray out;
        for (ulong64 value : values) {
            for (int i = 0; i < 8; ++i)
                out.append(char((value >> (8 * i)) & 0xFF));
        }
        return out;
    }

    static QByteArray messageBytes(const PassThruMsg &message)
    {
        // The limit keeps the copy inside data, and the limited size is also the one sent, so
        // header and payload agree. A dataSize of 5000 goes out as 4128 with 4128 bytes.
        const ulong64 size = qMin<ulong64>(message.dataSize, kMaxDataSize);
        QByteArray out = words({message.protocolId, message.rxStatus, message.txFlags, message.timestamp, size,
                                message.extraDataIndex});
        out.append(reinterpret_cast<const char *>(message.data), qsizetype(size));
        return out;
    }

    bool sendAll(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a bridge that has exited into an error return. Without
            // it SIGPIPE would by default end this process. A short send is normal and the loop
            // goes on from where it stopped.
            const ssize_t n = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    bool readRaw(char *out, size_t count)
    {
        size_t done = 0;
        while (done < count) {
            // A stream socket may deliver a word in pieces, so this reads until count bytes are
            // in. A return of 0 means the other end closed, which fails the read even if part of
            // the data arrived.
            const ssize_t n = ::recv(m_socket, out + done, count - done, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    bool readWord(ulong64 *value)
    {
        unsigned char bytes[8];
        if (!readRaw(reinterpret_cast<char *>(bytes), 8))
            return false;
        ulong64 word = 0;
        for (int i = 0; i < 8; ++i)
            word |= ulong64(bytes[i]) << (8 * i);
        if (value)
            *value = word;
        return true;
    }

    // Resizes before reading, so callers must check a count that came from the socket first, as
    // greet and readText do.
    bool readBytes(QByteArray *out, qsizetype count)
    {
        out->resize(count);
        return count == 0 || readRaw(out->data(), size_t(count));
    }

    bool readText(QString *text)
    {
        ulong64 length = 0;
        QByteArray bytes;
        if (!readWord(&length) || length > ulong64(kMaxTextLength) || !readBytes(&bytes, qsizetype(length)))
            return false;
        *text = QString::fromLatin1(bytes);
        return true;
    }

    bool readMessage(PassThruMsg *message)
    {
        ulong64 header[6] = {};
        for (ulong64 &word : header) {
            if (!readWord(&word))
                return false;
        }
        // The size comes from the other end and must be checked before readRaw writes into the
        // fixed array. Exactly 4128 is still accepted.
        if (header[4] > ulong64(kMaxDataSize))
            return false;
        message->protocolId = header[0];
        message->rxStatus = header[1];
        message->txFlags = header[2];
        message->timestamp = header[3];
        message->dataSize = header[4];
        message->extraDataIndex = header[5];
        // Bytes of data beyond dataSize keep their earlier contents. If this read fails the header
        // fields are already set, but exchange then zeroes the count, so the caller sees no
        // message.
        return header[4] == 0 || readRaw(reinterpret_cast<char *>(message->data), size_t(header[4]));
    }

    // Sends one request, then reads the status and whatever readRest expects. The rest is read
    // even when the status is an error, so the bridge must send it every time to keep the stream
    // in step. Any failure ends the bridge for good, because a half-read reply leaves no known
    // point to resume from.
    template <typename ReadRest>
    ulong64 exchange(const QByteArray &request, ReadRest readRest, std::initializer_list<ulong64 *> outputs)
    {
        if (m_stopped || m_socket < 0)
            return zeroed(outputs);
        ulong64 result = 0;
        if (!sendAll(request) || !readWord(&result) || !readRest()) {
            end();
            return zeroed(outputs);
        }
        return ulong64(std::uint32_t(result));
    }

    ulong64 call(std::initializer_list<ulong64> request, std::function<bool()> readRest,
                 std::initializer_list<ulong64 *> outputs)
    {
        // An empty std::function throws when called, so requests whose reply is only a status get
        // one that succeeds without reading.
        if (!readRest)
            readRest = [] { return true; };
        return exchange(words(request), readRest, outputs);
    }

    // Clears the outputs so that no caller goes on with a handle or count left over from an
    // earlier call or a partial reply. Null entries are allowed, as ioctl may pass one.
    static ulong64 zeroed(std::initializer_list<ulong64 *> outputs)
    {
        for (ulong64 *output : outputs) {
            if (output)
                *output = 0;
        }
        return kErrDeviceNotConnected;
    }

    // Lets the bridge leave at the end of its input, then makes sure it did.
    void end()
    {
        // Set first and never cleared, so later calls return through zeroed without touching the
        // socket. Running end() again, as the destructor does after a failed exchange, finds both
        // handles at -1 and does nothing.
        m_stopped = true;
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_WR);
        // The test matters beyond skipping work: with -1, waitpid would reap any child and kill
        // would signal every process it may reach.
        if (m_pid > 0) {
            bool ended = false;
            // Gives the bridge about 2 seconds, 200 rounds of 10 ms, to leave by itself. A waitpid
            // error other than EINTR also counts as ended, since there is then no child left to
            // wait for.
            for (int i = 0; i < 200 && !ended; ++i) {
                int statusCode = 0;
                const pid_t done = ::waitpid(m_pid, &statusCode, WNOHANG);
                ended = done == m_pid || (done < 0 && errno != EINTR);
                if (!ended)
                    QThread::msleep(10);
            }
            if (!ended) {
                ::kill(m_pid, SIGKILL);
                int statusCode = 0;
                // Waits without a limit after SIGKILL, so the child is reaped and does not stay
                // behind as a zombie.
                while (::waitpid(m_pid, &statusCode, 0) < 0 && errno == EINTR) {
                }
            }
            m_pid = -1;
        }
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }

    int m_socket = -1;
    pid_t m_pid = -1;
    bool m_stopped = false;
};

} // namespace

// The vendor is put in front unless the name already starts with it: vendor "Maker" and name
// "Cable" on x86 give "Maker Cable (32-bit)". resolveDriverPath matches settings against this
// text, so a change of wording stops saved labels from matching.
QString DriverInfo::label() const
{
    QString text = name;
    if (!vendor.isEmpty() && !name.startsWith(vendor))
        text = vendor + u' ' + name;
    if (architecture == u"x86")
        text += QStringLiteral(" (32-bit)");
    if (!iso15765)
        text += QStringLiteral(" (no CAN ISO15765)");
    return text;
}

QString binaryArchitecture(const QString &path)
{
    QFile file;
    if (!vl::openRegularFile(file, path, std::numeric_limits<qint64>::max()))
        return {};
    const QByteArray head = file.read(4096);
    // Reads two bytes, low byte first, so 3E 00 gives 62. It does no bounds check; the size tests
    // before each use provide it.
    const auto u16 = [&](qsizetype at) { return quint16(quint8(head[at]) | (quint8(head[at + 1]) << 8)); };
    if (head.size() >= 20 && head.startsWith("\x7f" "ELF")) {
        switch (u16(18)) {
        case 3: return QStringLiteral("x86");
        case 40: return QStringLiteral("arm");
        case 62: return QStringLiteral("x64");
        case 183: return QStringLiteral("arm64");
        default: return {};
        }
    }
    if (head.size() >= 64 && head.startsWith("MZ")) {
        const quint32 offset = quint32(u16(60)) | (quint32(u16(62)) << 16);
        // Six bytes are needed at the offset: the four-byte signature and the two-byte machine
        // field. The sum is done in 64 bits so that an offset near the 32-bit limit can't wrap,
        // and a header outside the first 4096 bytes counts as unknown.
        if (offset == 0 || qint64(offset) + 6 > head.size())
            return {};
        if (head.mid(offset, 4) != QByteArray("PE\0\0", 4))
            return {};
        switch (u16(offset + 4)) {
        case 0x014C: return QStringLiteral("x86");
        case 0x01C4: return QStringLiteral("arm");
        case 0x8664: return QStringLiteral("x64");
        case 0xAA64: return QStringLiteral("arm64");
        default: return {};
        }
    }
    return {};
}

QString hostArchitecture()
{
    // Must be spelled as binaryArchitecture spells it, since loadDriver compares the two strings.
    return QStringLiteral("x64");
}

std::unique_ptr<Driver> loadDriver(const QString &path, int mode, const QString &bridgePath, QString *error)
{
    QString ignored;
    QString &message = error ? *error : ignored;
    if (mode == 0) {
        const QString architecture = binaryArchitecture(path);
        // An unknown architecture is let through, and the load itself then decides. Only a
        // recognised mismatch stops here, with a clearer message than the loader would give.
        if (!architecture.isEmpty() && architecture != hostArchitecture()) {
            message = QStringLiteral("The J2534 driver %1 is built for %2, and Velmora here runs as %3. "
                                     "Install the cable maker's %3 driver.")
                          .arg(QDir::toNativeSeparators(path), architecture, hostArchitecture());
            return nullptr;
        }
    }
    if (mode == 2) {
        const QString program = bridgePath.isEmpty()
            ? QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(kBridgeName)
            : bridgePath;
        if (!QFileInfo::exists(program)) {
            message = QStringLiteral("The J2534 bridge %1 is missing, so this 32-bit driver cannot be used. "
                                     "Reinstall Velmora.")
                          .arg(QDir::toNativeSeparators(program));
            return nullptr;
        }
        auto bridge = std::make_unique<BridgeDriver>();
        if (!bridge->start(program, path, &message))
            return nullptr;
        return bridge;
    }
    auto driver = std::make_unique<InProcessDriver>();
    if (!driver->load(path, &message))
        return nullptr;
    return driver;
}

std::unique_ptr<Driver> bridgeDriverOnSocket(int socket, const QString &bridgeName, const QString &driverPath,
                                             QString *error)
{
    QString ignored;
    auto bridge = std::make_unique<BridgeDriver>();
    if (!bridge->attach(socket, bridgeName, driverPath, error ? error : &ignored))
        return nullptr;
    return bridge;
}

QString defaultDriverPath()
{
    const QString fromEnvironment = qEnvironmentVariable("J2534_LIBRARY");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(kStandardDriver) : fromEnvironment;
}

std::vector<DriverInfo> installedDrivers()
{
    std::vector<DriverInfo> drivers;
    const QString path = QString::fromLatin1(kStandardDriver);
    if (QFileInfo::exists(path))
        drivers.push_back({QStringLiteral("J2534 driver %1").arg(path), QString(), path, binaryArchitecture(path), true});
    return drivers;
}

QString resolveDriverPath(const QString &deviceSetting)
{
    const QString fromEnvironment = qEnvironmentVariable("J2534_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const std::vector<DriverInfo> drivers = installedDrivers();
    for (const DriverInfo &driver : drivers) {
        if (deviceSetting == driver.library || deviceSetting == driver.name || deviceSetting == driver.label())
            return driver.library;
    }
    // A setting that matches nothing falls back to the first installed driver. With none installed
    // the standard path is still returned, so that loadDriver has a file to name in its error.
    return drivers.empty() ? QString::fromLatin1(kStandardDriver) : drivers.front().library;
}

} // namespace vl::comms::j2534
