// velmora-plugin-host: runs one native plug-in for the program that started
// it. No arguments; one bootstrap line on standard input; exit code 2 for
// anything wrong before the connection, 1 after a reported failure or a
// broken connection, 0 after an orderly stop.

#include "Bootstrap.h"
#include "Worker.h"

#include "plugins/Endpoint.h"
#include "plugins/WireChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTimer>

#include <clocale>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

QByteArray readBootstrapLine()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return {};
    QByteArray line;
    char c = 0;
    while (line.size() < vl::plugins::kMaxBootstrapLine && ::read(STDIN_FILENO, &c, 1) == 1) {
        line.append(c);
        if (c == '\n')
            break;
    }
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Plug-ins are C code whose printf and strtod write and read the
    // numbers they exchange; the application took the user's locale, under
    // which 7.5 would be written "7,5".
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 1)
        return 2;
    vl::plugins::Bootstrap bootstrap;
    if (!vl::plugins::parseBootstrap(readBootstrapLine(), &bootstrap))
        return 2;

    QLocalSocket socket;
    socket.connectToServer(bootstrap.server, QIODevice::ReadWrite);
    if (!socket.waitForConnected(3000) || !vl::plugins::checkPeer(&socket, bootstrap.parentPid))
        return 2;

    // Job threads may still run when the worker gives up: leave without
    // running static destructors under them.
    const auto leave = [&app](int code) {
        if (code == 0) {
            app.exit(0);
            return;
        }
        std::fflush(nullptr);
        ::_exit(code);
    };

    auto endpoint = std::make_unique<vl::plugins::Endpoint>(&socket, bootstrap.session);
    const quint64 jobSession = QRandomGenerator::system()->generate64() | 1;
    auto worker = std::make_unique<vl::plugins::Worker>(bootstrap.manifest, endpoint.get(), &socket, jobSession, leave);

    QObject::connect(endpoint.get(), &vl::plugins::Endpoint::failed, &app, [&leave] { leave(1); });
    QObject::connect(&socket, &QLocalSocket::disconnected, worker.get(),
                     [&leave, w = worker.get()] { leave(w->isStarted() ? 1 : 0); });
    QObject::connect(endpoint.get(), &vl::plugins::Endpoint::message, worker.get(), &vl::plugins::Worker::handleMessage);

    QTimer logTimer;
    QTimer watchdog;
    QTimer frameTimer;
    QObject::connect(&logTimer, &QTimer::timeout, worker.get(), &vl::plugins::Worker::resetLogCounter);
    QObject::connect(&watchdog, &QTimer::timeout, worker.get(), &vl::plugins::Worker::watchdog);
    QObject::connect(&frameTimer, &QTimer::timeout, worker.get(), &vl::plugins::Worker::customWindowFrame);
    logTimer.start(1000);
    watchdog.start(10);
    frameTimer.start(16);

    endpoint->send(QStringLiteral("hello"),
                   {{QStringLiteral("token"), bootstrap.token}, {QStringLiteral("id"), bootstrap.manifest.id}}, 0);
    bootstrap.token.fill(QChar(0));
    bootstrap.token.clear();

    const int code = app.exec();
    logTimer.stop();
    watchdog.stop();
    frameTimer.stop();
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    worker.reset();
    endpoint.reset();
    return code;
}
