// A test-only front end: serves the simulated ECU of a definition on
// 127.0.0.1 at an ephemeral port (or the one given with --port), as a TCP
// bridge would serve a real one. Prints the port on the first line of
// standard output, then serves one client at a time until it is killed.
// With --pty it serves the ECU on a pseudo-terminal instead, as a USB
// serial adapter would, and prints the terminal's path. On the fast link
// it pushes the output-channel stream by itself, as a bench ECU does, at up
// to 2000 frames a second. Every output channel moves on each step as the
// simulator writes it, in the definition's own layout and scaling.
//
// A burn writes a page to the simulator's flash; SIGUSR1 switches it off
// and on: its working memory holds the flash again (what was written and not
// burned is gone) and the client's link drops, as an ECU's does.
//
// A test can make the link drop at a command: with --drop-at, or a line
// "drop <command> [<n>]" on standard input, the n-th next command of that
// kind (1, the next one, when not given) is lost on the way and the
// client's link drops there. It is told on standard error, as is a drop
// asked on standard input once it is set.
//
//   velmora-sim-ecu <definition.ini> [--signature <text>] [--port <n>] [--pty] [--drop-at <command>[:<n>]]

#include "comms/SimEcuConnection.h"
#include "ini/IniParser.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char *kUsage = "usage: velmora-sim-ecu <definition.ini> [--signature <text>] [--port <n>] [--pty] "
                               "[--drop-at <command>[:<n>]]\n";
constexpr const char *kUsageDetails =
    "Serves the simulated ECU of the definition on 127.0.0.1 and prints the port on the first line.\n"
    "\n"
    "  --signature <text>  the signature the ECU answers with, instead of the definition's\n"
    "  --port <n>          serve on that port (1 to 65535) instead of one the system picks\n"
    "  --pty               serve on a pseudo-terminal, as a USB serial adapter would, and print its path\n"
    "  --drop-at <c>[:<n>] drop the client's link at the n-th (1 when not given) command c of the ECU:\n"
    "                      burn, write, read, crc or channels; the command is lost on the way\n"
    "  -h, --help          print this help and exit\n"
    "\n"
    "SIGUSR1 switches the ECU off and on: its working memory holds its flash again, and the link drops.\n"
    "A line \"drop <command> [<n>]\" on standard input asks the same as --drop-at.\n";

// Written to by the signal handler, read by the event loop.
int powerCyclePipe[2] = {-1, -1};

void askPowerCycle(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(powerCyclePipe[1], &byte, 1);
}

// SIGUSR1 runs `cycle` on the event loop; the notifier lives as long as the
// program.
void watchPowerCycle(QObject *owner, const std::function<void()> &cycle)
{
    if (::pipe(powerCyclePipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(powerCyclePipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [cycle]() {
        char bytes[16];
        [[maybe_unused]] const ssize_t read = ::read(powerCyclePipe[0], bytes, sizeof bytes);
        cycle();
        std::fputs("switched off and on: the working memory holds the flash again\n", stderr);
    });
    struct sigaction action {};
    action.sa_handler = askPowerCycle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// Where the link is to drop: at the `left`-th next command of the kind.
struct DropAt {
    char kind = 0; // none
    int left = 0;
    bool dropNow = false; // the command just lost: the link drops
};

char commandKind(const QString &word)
{
    static const std::pair<const char *, char> kinds[] = {
        {"burn", 'b'}, {"write", 'w'}, {"read", 'r'}, {"crc", 'c'}, {"channels", 'o'}};
    for (const auto &[name, kind] : kinds) {
        if (word == QLatin1StringView(name))
            return kind;
    }
    return 0;
}

// "burn", "burn:2" or "burn 2": the drop, or none where it is no such text.
std::optional<DropAt> dropOf(const QString &text)
{
    const QStringList words = text.trimmed().split(QRegularExpression(QStringLiteral("[: ]+")));
    if (words.isEmpty() || words.size() > 2)
        return std::nullopt;
    DropAt drop;
    drop.kind = commandKind(words.at(0));
    bool ok = true;
    drop.left = words.size() == 2 ? words.at(1).toInt(&ok) : 1;
    if (drop.kind == 0 || !ok || drop.left < 1)
        return std::nullopt;
    return drop;
}

// The simulator loses the command the drop waits for.
void watchDrops(vl::comms::SimEcuConnection &ecu, DropAt &drop)
{
    ecu.losesCommand = [&drop](char kind) {
        if (drop.kind != kind || --drop.left > 0)
            return false;
        drop.kind = 0;
        drop.dropNow = true;
        return true;
    };
}

// Lines of standard input that ask for a drop; the notifier lives as long
// as the program.
void readDropsAsked(QObject *owner, DropAt &drop)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, pending, &drop]() {
        char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(bytes, qsizetype(n));
        qsizetype end = 0;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(pending->left(end));
            pending->remove(0, end + 1);
            if (!line.startsWith(QLatin1StringView("drop "))) {
                std::fputs("unknown request on standard input\n", stderr);
                continue;
            }
            if (const std::optional<DropAt> asked = dropOf(line.mid(5))) {
                drop = *asked;
                std::fprintf(stderr, "the link drops at command %c %d\n", drop.kind, drop.left);
            } else {
                std::fputs("unknown drop on standard input\n", stderr);
            }
        }
    });
}

// A real ECU pushes its fast-link stream on its own clock, not only in
// answer to a request: the stream is taken from the simulator this often
// and sent on, whether or not the client wrote anything.
constexpr int kStreamPushIntervalMs = 1;
// A bench ECU streams faster than the in-process simulator grants, so that
// a client asking for the unlimited rate gets well over 1000 frames a second.
constexpr int kBenchMaxStreamRate = 2000;

// Serves the ECU on the controlling side of a pseudo-terminal. The terminal
// side stays open here too, so that a client closing it does not hang up
// the controlling side between two clients.
int servePseudoTerminal(QCoreApplication &app, vl::comms::SimEcuConnection &ecu)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios settings{};
    cfmakeraw(&settings);
    if (openpty(&master, &slave, name, &settings, nullptr) != 0) {
        std::fputs("cannot open a pseudo-terminal\n", stderr);
        return 1;
    }
    std::printf("%s\n", name);
    std::fflush(stdout);
    const auto answer = [&]() {
        const qint64 pending = ecu.bytesAvailable();
        if (pending > 0)
            writeAll(master, ecu.read(pending));
    };
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&]() {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        ecu.write(QByteArray(buffer, qsizetype(n)));
        answer();
    });
    QTimer streamPush;
    streamPush.setTimerType(Qt::PreciseTimer);
    QObject::connect(&streamPush, &QTimer::timeout, [&]() {
        if (ecu.fastLinkActive())
            answer();
    });
    streamPush.start(kStreamPushIntervalMs);
    const int result = app.exec();
    ::close(slave);
    ::close(master);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        std::fputs(kUsageDetails, stdout);
        return 0;
    }
    // The definition comes first: an option in its place is no file to serve.
    if (arguments.size() < 2 || arguments.at(1).startsWith(QLatin1Char('-'))) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    quint16 port = 0;
    if (const qsizetype portAt = arguments.indexOf(QStringLiteral("--port")); portAt > 0) {
        bool ok = false;
        const uint value = portAt + 1 < arguments.size() ? arguments.at(portAt + 1).toUInt(&ok) : 0;
        if (!ok || value == 0 || value > 65535) {
            std::fputs("--port needs a port number from 1 to 65535\n", stderr);
            return 1;
        }
        port = quint16(value);
    }
    vl::ini::IniParser parser;
    vl::ini::IniFile definition = parser.parse(arguments.at(1));
    if (!parser.readError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.readError()));
        return 1;
    }
    const qsizetype signatureAt = arguments.indexOf(QStringLiteral("--signature"));
    if (signatureAt > 0 && signatureAt + 1 < arguments.size())
        definition.Signature = arguments.at(signatureAt + 1);

    DropAt drop;
    if (const qsizetype dropAt = arguments.indexOf(QStringLiteral("--drop-at")); dropAt > 0) {
        const std::optional<DropAt> asked =
            dropAt + 1 < arguments.size() ? dropOf(arguments.at(dropAt + 1)) : std::nullopt;
        if (!asked) {
            std::fputs("--drop-at needs burn, write, read, crc or channels, and a count from 1 after ':'\n", stderr);
            return 1;
        }
        drop = *asked;
    }

    vl::comms::SimEcuConnection ecu(&definition, {});
    ecu.setMaxStreamRate(kBenchMaxStreamRate);
    ecu.open();
    watchDrops(ecu, drop);
    readDropsAsked(&app, drop);
    if (arguments.contains(QStringLiteral("--pty"))) {
        watchPowerCycle(&app, [&ecu]() { ecu.powerCycle(); });
        return servePseudoTerminal(app, ecu);
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    watchPowerCycle(&app, [&ecu, &server]() {
        for (QTcpSocket *client : server.findChildren<QTcpSocket *>())
            client->abort();
        ecu.powerCycle();
    });
    std::printf("%d\n", int(server.serverPort()));
    std::fflush(stdout);

    const auto answer = [&ecu](QTcpSocket *client) {
        const qint64 pending = ecu.bytesAvailable();
        if (pending > 0)
            client->write(ecu.read(pending));
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&]() {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            // Small packets go out at once, as from a bridge that forwards
            // bytes as they come, instead of waiting for acknowledgements.
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // A client that goes without closing the fast link leaves no
            // stream behind for the next one: the link starts over.
            QObject::connect(client, &QTcpSocket::disconnected, client, [&ecu]() {
                ecu.close();
                ecu.open();
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, &ecu, &drop, answer]() {
                ecu.write(client->readAll());
                if (drop.dropNow) {
                    drop.dropNow = false;
                    client->abort();
                    std::fputs("dropped the link at a command\n", stderr);
                    return;
                }
                answer(client);
            });
            auto *streamPush = new QTimer(client);
            streamPush->setTimerType(Qt::PreciseTimer);
            QObject::connect(streamPush, &QTimer::timeout, client, [client, &ecu, answer]() {
                if (ecu.fastLinkActive() && client->state() == QAbstractSocket::ConnectedState)
                    answer(client);
            });
            streamPush->start(kStreamPushIntervalMs);
        }
    });
    return app.exec();
}
