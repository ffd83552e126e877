#pragma once

// The outside Lua language server as a child process: its workspace, the
// "Content-Length" framing over standard input and output, requests and
// their pending entries, the document's open and change notifications, and
// the server's state as one status text. What the answers mean for the
// editor is the Lua editor controller's business.
//
// The server's output is outside input: headers are capped, bodies are
// capped, and anything malformed stops the server with
// "Invalid language server response".

#include "base/ContentLengthFrames.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace lua {

// LSP positions count UTF-16 code units, as QString holds the text.
QJsonObject positionOf(const QString &text, int offset);
int offsetOf(const QString &text, const QJsonObject &position);

} // namespace lua

class LuaLanguageClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kInitializeTimeoutMs = 20000;

    // folder holds bin/lua-language-server; the program's own is
    // <application dir>/luals.
    explicit LuaLanguageClient(const QString &folder, QObject *parent = nullptr);
    ~LuaLanguageClient() override;

    QString status() const { return m_status; }
    bool ready() const { return m_ready; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QString documentUri() const { return m_documentUri; }
    // Empty until the first start makes the folder.
    QString workspacePath() const { return m_workspace ? m_workspace->path() : QString(); }

    void start();
    void stop();
    // Tests shorten the wait for the answer to initialize.
    void setInitializeTimeout(int ms) { m_timeout.setInterval(ms); }
    // Sends the whole text when the server has not seen this version yet:
    // didOpen the first time for a process, didChange afterwards.
    void syncDocument(const QString &text, int version);
    // The new request's id; ids only grow, also across restarts.
    int request(const QString &method, const QJsonObject &params, int version, int cursor);
    // Forgets every pending request of this method: its answer is dropped.
    void forget(const QString &method);
    // Takes server output as if read from the process; for the reader's
    // tests and fuzzing.
    void feed(const QByteArray &bytes);

signals:
    void statusChanged();
    // initialize answered with a result: the document may be sent.
    void becameReady();
    void answered(const QString &method, int version, int cursor, const QJsonValue &result);
    void diagnosticsPublished(const QJsonObject &params);

private:
    struct Pending {
        QString method;
        int version = 0;
        int cursor = -1;
    };

    void setStatus(const QString &status);
    void writeMessage(QJsonObject message);
    void notify(const QString &method, const QJsonObject &params = {});
    void readOutput();
    void consume();
    void handle(const QJsonObject &message);
    void handleResponse(const QJsonObject &message);
    void invalidResponse();
    void prepareWorkspace();

    QString m_folder;
    QString m_status = QStringLiteral("Language server stopped");
    QProcess m_process;
    QTimer m_timeout;
    // Made at the first start, kept across restarts: a program that never
    // edits a script makes no folder.
    std::optional<QTemporaryDir> m_workspace;
    QString m_documentUri;
    vl::ContentLengthFrames m_frames;
    QHash<int, Pending> m_pending;
    int m_nextRequestId = 0;
    int m_sentVersion = -1;
    bool m_documentOpen = false;
    bool m_ready = false;
    bool m_stopping = false;
};
