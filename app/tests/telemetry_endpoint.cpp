// A usage-telemetry endpoint on 127.0.0.1 for the telemetry self-test:
//
//   telemetry-endpoint STATUS -- COMMAND [ARG]...
//
// Serves POST /telemetry with the HTTP status given, runs the command with
// VL_TELEMETRY_SMOKE_URL pointing at it (its output passed through), then
// prints "telemetry endpoint: N event(s) received, M with schema 1" and
// exits with the command's exit code.

#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool statusOk = false;
    const int status = arguments.size() > 1 ? arguments.at(1).toInt(&statusOk) : 0;
    if (arguments.size() < 4 || !statusOk || arguments.at(2) != QLatin1String("--")) {
        std::fprintf(stderr, "usage: telemetry-endpoint STATUS -- COMMAND [ARG]...\n");
        return 2;
    }
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer answer;
    answer.status = status;
    server.answer(QStringLiteral("/telemetry"), answer);

    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VL_TELEMETRY_SMOKE_URL"), server.url(QStringLiteral("/telemetry")));
    command.setProcessEnvironment(environment);
    int exitCode = 1;
    QObject::connect(&command, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus how) {
        exitCode = how == QProcess::NormalExit ? code : 1;
        app.quit();
    });
    QObject::connect(&command, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "telemetry-endpoint: cannot start %s\n", qPrintable(arguments.at(3)));
            app.exit(2);
        }
    });
    command.start(arguments.at(3), arguments.mid(4));
    if (app.exec() == 2)
        return 2;

    int schemaOne = 0;
    for (const QByteArray &body : server.bodies()) {
        if (QJsonDocument::fromJson(body).object().value(QStringLiteral("schema")).toInt() == 1)
            ++schemaOne;
    }
    std::printf("telemetry endpoint: %lld event(s) received, %d with schema 1\n",
                static_cast<long long>(server.bodies().size()), schemaOne);
    return exitCode;
}
