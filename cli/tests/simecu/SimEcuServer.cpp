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
//   velmora-sim-ecu <definition.ini> [--signature <text>] [--port <n>] [--pty]

#include "comms/SimEcuConnection.h"
#include "ini/IniParser.h"

#include <QCoreApplication>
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

constexpr const char *kUsage = "usage: velmora-sim-ecu <definition.ini> [--signature <text>] [--port <n>] [--pty]\n";
constexpr const char *kUsageDetails =
    "Serves the simulated ECU of the definition on 127.0.0.1 and prints the port on the first line.\n"
    "\n"
    "  --signature <text>  the signature the ECU answers with, instead of the definition's\n"
    "  --port <n>          serve on that port (1 to 65535) instead of one the system picks\n"
    "  --pty               serve on a pseudo-terminal, as a USB serial adapter would, and print its path\n"
    "  -h, --help          print this help and exit\n"
    "\n"
    "SIGUSR1 switches the ECU off and on: its working memory holds its flash again, and the link drops.\n";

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

    vl::comms::SimEcuConnection ecu(&definition, {});
    ecu.setMaxStreamRate(kBenchMaxStreamRate);
    ecu.open();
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
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, &ecu, answer]() {
                ecu.write(client->readAll());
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
