/*
 * Listens on a local socket, starts the worker process and plays the program's end of their
 * conversation. A test passes the result of bootstrap() to launch(); when the worker connects
 * back, the endpoint is created through which send() and the automatic answers go. Arriving
 * envelopes are appended to received, and waitFor(), waitForLog() and logs() look through that
 * list. Delivery depends on the Qt event loop, which the first two keep running while they wait.
 * Until the worker has connected, send() returns false.
 */
#pragma once

// A program-side stand-in for plug-in worker tests: a private local server
// and an Endpoint on the accepted connection. It launches the worker with a
// bootstrap line, records every envelope, and can answer reads and UI calls
// the way the program's hosts do (read replies; ui_result bodies).

#include "plugins/Endpoint.h"
#include "plugins/PluginManifest.h"
#include "plugins/ReadReply.h"
#include "plugins/WireChecks.h"
#include "plugins/WorkerServerName.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>

struct WireMessage {
    QString type;
    QJsonObject body;
    quint32 request = 0;
};

class FakePluginHost : public QObject
{
public:
    // Answers "welcome", reads and UI calls on its own unless told otherwise.
    bool autoWelcome = true;
    // Switch off to leave a read unanswered, or to answer it from the test with send() and the
    // recorded request number.
    bool answerReads = true;
    bool answerUi = true;
    // The body that answers a read; an empty result reply when unset.
    std::function<QJsonObject(const QJsonObject &)> readAnswer;

    explicit FakePluginHost(QString workerPath) : workerPath_(std::move(workerPath))
    {
        session_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        token_ = vl::plugins::makeToken();
        // The option counts only when set before listen(); it limits the socket to the current
        // user.
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        // Where the program's own worker server would listen, so that the
        // path fits a socket under any TMPDIR.
        server_.listen(vl::plugins::workerServerName(QStringLiteral("test-") + session_));
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            endpoint_ = std::make_unique<vl::plugins::Endpoint>(socket_, session_);
            connect(endpoint_.get(), &vl::plugins::Endpoint::message, this,
                    [this](const QString &type, const QJsonObject &body, quint32 request) {
                        // Stored first, so the envelope is already in received when readAnswer
                        // runs.
                        received.append({type, body, request});
                        answer(type, body, request);
                    });
        });
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
    }

    ~FakePluginHost() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    QJsonObject bootstrap(const QString &manifestPath) const
    {
        vl::plugins::PluginManifest manifest;
        QString error;
        vl::plugins::readRuntimeManifest(manifestPath, &manifest, &error);
        // The numbers differ in form: the process id travels as a string, capabilities as a JSON
        // double, which is exact up to 2^53.
        return {{QStringLiteral("server"), server_.fullServerName()},
                {QStringLiteral("session"), session_},
                {QStringLiteral("token"), token_},
                {QStringLiteral("parentPid"), QString::number(QCoreApplication::applicationPid())},
                {QStringLiteral("manifest"), manifestPath},
                {QStringLiteral("id"), manifest.id},
                {QStringLiteral("capabilities"), double(manifest.capabilities)}};
    }

    // Writes the bytes as they are, so a test can pass a malformed line; capabilities keeps its
    // earlier value, 0 at first.
    void launch(const QByteArray &line, const QStringList &arguments = {})
    {
        process_.start(workerPath_, arguments);
        process_.waitForStarted(3000);
        process_.write(line);
        // Ends the worker's input after the line, so that reading to the end does not wait for
        // more.
        process_.closeWriteChannel();
    }

    void launch(const QJsonObject &bootstrapLine)
    {
        // Stored before the start, because the answer to "hello" sends this same value back.
        capabilities = bootstrapLine.value(QLatin1String("capabilities")).toDouble();
        launch(QJsonDocument(bootstrapLine).toJson(QJsonDocument::Compact) + '\n');
    }

    bool send(const QString &type, const QJsonObject &body = {}, quint32 request = 0)
    {
        return endpoint_ && endpoint_->send(type, body, request);
    }

    // Waits until a message of that type arrived; its index, or -1.
    int waitFor(const QString &type, int timeoutMs = 3000, int from = 0)
    {
        // Messages stay in received, so an earlier one matches at once; to wait for the next, pass
        // the last index + 1 as from. With hello, log, log received, waitFor("log") gives 1, and
        // with from = 2 it gives 2.
        int found = -1;
        (void)QTest::qWaitFor(
            [&] {
                for (int i = from; i < received.size(); ++i) {
                    if (received[i].type == type) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    bool waitForLog(const QString &text, int timeoutMs = 3000)
    {
        return QTest::qWaitFor([&] { return logs().contains(text); }, timeoutMs);
    }

    QStringList logs() const
    {
        QStringList lines;
        for (const WireMessage &m : received) {
            if (m.type == QLatin1String("log"))
                lines << m.body.value(QLatin1String("text")).toString();
        }
        return lines;
    }

    // The worker's exit code, or -1 when it did not end in time.
    int exitCode(int timeoutMs = 5000)
    {
        // waitForFinished() returns false for a process that has already ended, hence the state
        // check first. The wait does not run this thread's event loop, so envelopes arriving
        // meanwhile are recorded and answered later.
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs))
            return -1;
        // A worker that crashed also gives -1.
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    void disconnectWorker()
    {
        if (socket_)
            socket_->disconnectFromServer();
    }

    QList<WireMessage> received;

private:
    void answer(const QString &type, const QJsonObject &body, quint32 request)
    {
        if (type == QLatin1String("hello") && autoWelcome) {
            send(QStringLiteral("welcome"), {{QStringLiteral("capabilities"), bootstrapCapabilities()}});
        } else if (type == QLatin1String("read") && answerReads) {
            // The request number goes back with the reply, so it can be matched to its read.
            send(QStringLiteral("read_result"), readAnswer ? readAnswer(body) : vl::plugins::readReply(0), request);
        } else if (type == QLatin1String("ui") && answerUi) {
            send(QStringLiteral("ui_result"),
                 {{QStringLiteral("code"), 0},
                  {QStringLiteral("detail"), QString()},
                  {QStringLiteral("handle"), QJsonObject{}},
                  {QStringLiteral("revision"), 0}},
                 request);
        }
    }

    double bootstrapCapabilities() const { return capabilities; }

public:
    double capabilities = 0;

private:
    QString workerPath_;
    QString session_;
    QString token_;
    QLocalServer server_;
    // Owned by server_, which created it. Members are destroyed in reverse order, so endpoint_
    // goes before server_ and the socket.
    QLocalSocket *socket_ = nullptr;
    std::unique_ptr<vl::plugins::Endpoint> endpoint_;
    QProcess process_;
};
