/*
 * Keeps a language server running as a child process and turns its framed byte stream into
 * signals. start() fills the workspace, launches the program and sends initialize; until that is
 * answered m_ready stays false and syncDocument() sends nothing. Output runs through readOutput(),
 * feed(), consume() and handle() to handleResponse(), which matches an answer with its m_pending
 * entry by id. stop() uses the same reading path while it waits for the shutdown answer, and
 * m_stopping tells the handlers that the end is expected.
 */
#include "lua/LuaLanguageClient.h"

#include "base/FileIo.h"
#include "base/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace lua {

QJsonObject positionOf(const QString &text, int offset)
{
    const int at = qBound(0, offset, int(text.size()));
    const QStringView before = QStringView(text).left(at);
    const int line = int(before.count(QLatin1Char('\n')));
    const int lastBreak = int(before.lastIndexOf(QLatin1Char('\n')));
    return {{QStringLiteral("line"), line}, {QStringLiteral("character"), at - lastBreak - 1}};
}

int offsetOf(const QString &text, const QJsonObject &position)
{
    int offset = 0;
    const int lines = position.value(QStringLiteral("line")).toInt();
    for (int i = 0; i < lines; ++i) {
        const qsizetype next = text.indexOf(QLatin1Char('\n'), offset);
        // A line past the last one maps to the end of the text.
        if (next < 0)
            return int(text.size());
        offset = int(next) + 1;
    }
    // Summed in 64 bits, because a large character value from the server could overflow an int
    // before it is clamped.
    const qint64 at = qint64(offset) + position.value(QStringLiteral("character")).toInt();
    return int(qBound<qint64>(0, at, text.size()));
}

} // namespace lua

namespace {

const QString kInvalid = QStringLiteral("Invalid language server response");

QString programIn(const QString &folder)
{
    return folder + QStringLiteral("/bin/lua-language-server");
}

} // namespace

LuaLanguageClient::LuaLanguageClient(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kInitializeTimeoutMs);
    // The status is set after stop(), because the process ending inside stop() makes the finished
    // handler write its own text first.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        stop();
        setStatus(QStringLiteral("Language server timed out; click Restart language server"));
    });
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &LuaLanguageClient::readOutput);
    // Read and dropped, so that error output does not pile up in QProcess's buffer.
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] { m_process.readAllStandardError(); });
    connect(&m_process, &QProcess::finished, this, [this] {
        m_ready = false;
        m_timeout.stop();
        setStatus(QStringLiteral("Language server stopped; click Restart language server"));
    });
    // A program that fails to start emits this signal but not finished, so the state is reset here
    // too. The kill() in stop() is reported as a crash; m_stopping keeps that expected end out of
    // the status.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::Crashed && m_stopping)
            return;
        m_ready = false;
        m_timeout.stop();
        setStatus(QStringLiteral("Language server: ") + m_process.errorString());
    });
}

LuaLanguageClient::~LuaLanguageClient()
{
    // Disconnected first, so that the ending process changes no status and emits nothing during
    // destruction. stop() still gets the shutdown answer because it calls readOutput() itself.
    m_process.disconnect(this);
    stop();
}

void LuaLanguageClient::setStatus(const QString &status)
{
    m_status = status;
    emit statusChanged();
}

// Runs at every start, so the API library and the configuration are written anew even when the
// workspace folder is kept.
void LuaLanguageClient::prepareWorkspace()
{
    const QDir dir(m_workspace->path());
    const QString library = dir.filePath(QStringLiteral("ecu.lua"));
    QFile resource(QStringLiteral(":/lua/ecu.lua"));
    if (resource.open(QIODevice::ReadOnly))
        vl::writeFileAtomically(library, resource.readAll());
    // start() passes both folders on the command line. The configuration lists them under
    // ignoreDir, which keeps the server's own files out of the workspace it analyses.
    dir.mkpath(QStringLiteral("logs"));
    dir.mkpath(QStringLiteral("meta"));
    const QJsonObject config{
        {QStringLiteral("runtime.version"), QStringLiteral("Lua 5.4")},
        {QStringLiteral("runtime.path"), QJsonArray{QStringLiteral("?.lua")}},
        {QStringLiteral("workspace.checkThirdParty"), false},
        {QStringLiteral("workspace.library"), QJsonArray{library}},
        {QStringLiteral("workspace.ignoreDir"), QJsonArray{QStringLiteral("logs"), QStringLiteral("meta")}},
        {QStringLiteral("telemetry.enable"), false},
        {QStringLiteral("completion.callSnippet"), QStringLiteral("Disable")},
        {QStringLiteral("completion.keywordSnippet"), QStringLiteral("Disable")},
        {QStringLiteral("diagnostics.globals"), QJsonArray{QStringLiteral("onTick"), QStringLiteral("onCanRx")}},
        {QStringLiteral("diagnostics.libraryFiles"), QStringLiteral("Disable")}};
    vl::writeFileAtomically(dir.filePath(QStringLiteral(".luarc.json")), QJsonDocument(config).toJson());
}

// Expects no running process, since QProcess does not start a second one. Each early return leaves
// its reason in the status.
void LuaLanguageClient::start()
{
    const QString program = programIn(m_folder);
    if (!QFileInfo(program).isFile()) {
        setStatus(QStringLiteral("No Lua language server (not shipped): put lua-language-server in luals/bin/ "
                                 "beside the program, then click Restart language server."));
        return;
    }
    // An empty pattern leaves m_workspace unset, and the check below reports that in the same way
    // as a folder that could not be made.
    if (!m_workspace) {
        const QString pattern = vl::temporaryTemplate(QStringLiteral("velmora-lua-XXXXXX"));
        if (!pattern.isEmpty()) {
            m_workspace.emplace(pattern);
            vl::removeAtExit(*m_workspace);
        }
    }
    if (!m_workspace || !m_workspace->isValid()) {
        m_workspace.reset(); // tried again at the next start
        setStatus(QStringLiteral("Cannot create language server workspace"));
        return;
    }
    prepareWorkspace();
    const QDir dir(m_workspace->path());
    m_documentUri = QUrl::fromLocalFile(dir.filePath(QStringLiteral("script.lua"))).toString();
    // A new process knows no document and shares no bytes with the last one: clearing
    // m_documentOpen makes the next syncDocument() send didOpen, and clearing m_frames keeps an
    // old partial frame from being joined to new output.
    m_ready = false;
    m_documentOpen = false;
    m_stopping = false;
    m_frames.clear();
    setStatus(QStringLiteral("Starting bundled LuaLS…"));
    m_process.setWorkingDirectory(m_folder);
    m_process.start(program, {QStringLiteral("--configpath=") + dir.filePath(QStringLiteral(".luarc.json")),
                              QStringLiteral("--logpath=") + dir.filePath(QStringLiteral("logs")),
                              QStringLiteral("--metapath=") + dir.filePath(QStringLiteral("meta"))});
    // A program that cannot run has reported its error by now.
    if (!m_process.waitForStarted())
        return;
    // UTF-16 positions match QString's code units, so positionOf() and offsetOf() need no
    // conversion.
    const QJsonObject capabilities{
        {QStringLiteral("general"), QJsonObject{{QStringLiteral("positionEncodings"), QJsonArray{QStringLiteral("utf-16")}}}},
        {QStringLiteral("textDocument"),
         QJsonObject{
             {QStringLiteral("completion"),
              QJsonObject{{QStringLiteral("completionItem"),
                           QJsonObject{{QStringLiteral("snippetSupport"), false},
                                       {QStringLiteral("documentationFormat"), QJsonArray{QStringLiteral("plaintext")}}}}}},
             {QStringLiteral("hover"),
              QJsonObject{{QStringLiteral("contentFormat"), QJsonArray{QStringLiteral("plaintext")}}}},
             {QStringLiteral("signatureHelp"),
              QJsonObject{{QStringLiteral("signatureInformation"),
                           QJsonObject{{QStringLiteral("documentationFormat"),
                                        QJsonArray{QStringLiteral("plaintext")}}}}}}}}};
    // Version 0 and cursor -1 are only fillers here: handleResponse() deals with this answer
    // itself and does not pass it to answered().
    request(QStringLiteral("initialize"),
            {{QStringLiteral("processId"), qint64(QCoreApplication::applicationPid())},
             {QStringLiteral("rootUri"), QUrl::fromLocalFile(m_workspace->path()).toString()},
             {QStringLiteral("capabilities"), capabilities},
             {QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Velmora")}}}},
            0, -1);
    m_timeout.start();
}

// Asks for shutdown and waits about a second for the answer, then sends exit and closes the input.
// A process that is still there a second later is killed. The call blocks its thread meanwhile.
void LuaLanguageClient::stop()
{
    m_timeout.stop();
    m_ready = false;
    // A malformed frame read while waiting for the shutdown answer must not
    // stop again, nor be read again.
    const bool nested = m_stopping;
    m_stopping = true;
    m_frames.clear();
    if (!nested && m_process.state() == QProcess::Running) {
        const int id = request(QStringLiteral("shutdown"), {}, 0, -1);
        QElapsedTimer waited;
        waited.start();
        // handleResponse() removes the id for a result and for an error alike, which ends the
        // wait. The 50 ms slices let the loop notice the time limit and a process that has ended.
        while (m_pending.contains(id) && waited.elapsed() <= 999 && m_process.state() == QProcess::Running) {
            if (m_process.waitForReadyRead(50))
                readOutput();
        }
        notify(QStringLiteral("exit"));
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(1000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    // Nothing will answer these any more. As ids keep growing, a later process cannot be matched
    // with an old entry.
    m_pending.clear();
    m_frames.clear();
    m_documentOpen = false;
    m_sentVersion = -1;
    // Only the outermost call lifts the guard; a nested one would lift it while the outer call is
    // still waiting.
    if (!nested)
        m_stopping = false;
}

void LuaLanguageClient::writeMessage(QJsonObject message)
{
    message.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    // The header counts the bytes of the UTF-8 body, not characters: a degree sign in the script
    // adds two.
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (m_process.state() != QProcess::Running)
        return;
    m_process.write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void LuaLanguageClient::notify(const QString &method, const QJsonObject &params)
{
    writeMessage({{QStringLiteral("method"), method}, {QStringLiteral("params"), params}});
}

int LuaLanguageClient::request(const QString &method, const QJsonObject &params, int version, int cursor)
{
    // The first id is 1. An answer whose id is missing or is a string reads as 0 in
    // handleResponse() and so matches no entry.
    const int id = ++m_nextRequestId;
    m_pending.insert(id, {method, version, cursor});
    writeMessage({{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}});
    return id;
}

void LuaLanguageClient::forget(const QString &method)
{
    m_pending.removeIf([&method](const QHash<int, Pending>::iterator it) { return it->method == method; });
}

// Compares versions, not texts: a changed text must come with a new version or it is not sent.
void LuaLanguageClient::syncDocument(const QString &text, int version)
{
    if (!m_ready)
        return;
    if (!m_documentOpen) {
        notify(QStringLiteral("textDocument/didOpen"),
               {{QStringLiteral("textDocument"),
                 QJsonObject{{QStringLiteral("uri"), m_documentUri},
                             {QStringLiteral("languageId"), QStringLiteral("lua")},
                             {QStringLiteral("version"), version},
                             {QStringLiteral("text"), text}}}});
        m_documentOpen = true;
        m_sentVersion = version;
    } else if (version != m_sentVersion) {
        // A change without a range replaces the whole document, so no edit positions are worked
        // out.
        notify(QStringLiteral("textDocument/didChange"),
               {{QStringLiteral("textDocument"),
                 QJsonObject{{QStringLiteral("uri"), m_documentUri}, {QStringLiteral("version"), version}}},
                {QStringLiteral("contentChanges"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}});
        m_sentVersion = version;
    }
}

void LuaLanguageClient::readOutput()
{
    feed(m_process.readAllStandardOutput());
}

void LuaLanguageClient::feed(const QByteArray &bytes)
{
    m_frames.append(bytes);
    consume();
}

void LuaLanguageClient::invalidResponse()
{
    m_frames.clear();
    if (m_stopping)
        return;
    // stop() comes first, as its finished signal would otherwise overwrite this status.
    stop();
    setStatus(kInvalid);
}

void LuaLanguageClient::consume()
{
    QByteArray body;
    // A read may end inside a frame or carry several, so frames are taken until more bytes are
    // needed.
    for (;;) {
        switch (m_frames.next(&body)) {
        case vl::ContentLengthFrames::Next::NeedMore:
            return;
        case vl::ContentLengthFrames::Next::Invalid:
            invalidResponse();
            return;
        case vl::ContentLengthFrames::Next::Body:
            // A body that is not a JSON object becomes an empty object, which handle() ignores.
            handle(QJsonDocument::fromJson(body).object());
            break;
        }
    }
}

// Method and id together are a request from the server, a method alone is a notice, and an id
// alone is an answer to one of our requests.
void LuaLanguageClient::handle(const QJsonObject &message)
{
    const QString method = message.value(QStringLiteral("method")).toString();
    const bool hasId = message.contains(QStringLiteral("id"));
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    if (!method.isEmpty() && hasId) {
        // Requests of other kinds get null, so the server is not left waiting for an answer.
        QJsonValue result = QJsonValue::Null;
        if (method == QLatin1String("workspace/configuration")) {
            QJsonArray answers;
            const QJsonArray items = params.value(QStringLiteral("items")).toArray();
            // The answer needs one entry per requested item, in order: two items give [{},{}].
            for (qsizetype i = 0; i < items.size(); ++i)
                answers.append(QJsonObject());
            result = answers;
        }
        // The id goes back as the raw JSON value, because the server may use strings.
        writeMessage({{QStringLiteral("id"), message.value(QStringLiteral("id"))}, {QStringLiteral("result"), result}});
        return;
    }
    if (method == QLatin1String("textDocument/publishDiagnostics")) {
        emit diagnosticsPublished(params);
        return;
    }
    if (!method.isEmpty() || !hasId)
        return;
    handleResponse(message);
}

void LuaLanguageClient::handleResponse(const QJsonObject &message)
{
    const int id = message.value(QStringLiteral("id")).toInt();
    const auto it = m_pending.constFind(id);
    if (it == m_pending.cend())
        return;
    // Copied before the erase, which ends the iterator's validity.
    const Pending pending = *it;
    m_pending.erase(it);
    const bool initialize = pending.method == QLatin1String("initialize");
    if (message.contains(QStringLiteral("error"))) {
        // A failed request of another kind ends here without a signal; only a failed initialize
        // changes the status.
        if (initialize) {
            m_timeout.stop();
            setStatus(QStringLiteral("LuaLS initialization failed: ")
                      + message.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
        }
        return;
    }
    if (initialize) {
        m_timeout.stop();
        // Ready is set and initialized is sent before the signal, so a slot of becameReady() can
        // call syncDocument() at once and its didOpen follows in the right order.
        m_ready = true;
        m_status = QStringLiteral("LuaLS ready · Lua 5.4");
        notify(QStringLiteral("initialized"));
        emit becameReady();
        emit statusChanged();
        return;
    }
    emit answered(pending.method, pending.version, pending.cursor, message.value(QStringLiteral("result")));
}
