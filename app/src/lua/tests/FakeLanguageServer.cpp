// A stand-in Lua language server for the tests: it speaks the framed JSON-RPC
// over standard input and output, logs every message body it receives (one
// per line) to $FAKE_LUALS_LOG and misbehaves on cue through
// $FAKE_LUALS_MODE:
//   split     answers in one-byte writes
//   merged    answers initialize and a diagnostics notice in one write
//   badlength answers initialize with a header naming 16777217 bytes
//   noheader  answers initialize with a frame without Content-Length
//   noinit    never answers initialize
//   initerror answers initialize with an error
//   exit      ends right after reading initialize
// Diagnostics: every "bad" in the text is reported as an error, every "warn"
// as a warning, with the document's version. Completion answers a fixed
// list (300 items in mode "many"); hover and signature help answer fixed
// texts.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray g_input;
QString g_mode;
QString g_uri;

void writeRaw(const QByteArray &bytes)
{
    if (g_mode == QLatin1String("split")) {
        for (char c : bytes) {
            ::write(1, &c, 1);
            ::fsync(1);
        }
        return;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(1, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray frame(const QJsonObject &message)
{
    QJsonObject m = message;
    m.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    const QByteArray body = QJsonDocument(m).toJson(QJsonDocument::Compact);
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void logBody(const QByteArray &body)
{
    const QString path = qEnvironmentVariable("FAKE_LUALS_LOG");
    if (path.isEmpty())
        return;
    QFile log(path);
    if (log.open(QIODevice::Append))
        log.write(body + '\n');
}

QJsonObject position(int line, int character)
{
    return {{QStringLiteral("line"), line}, {QStringLiteral("character"), character}};
}

QJsonObject diagnosticsFor(const QString &text, int version)
{
    QJsonArray list;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int l = 0; l < lines.size(); ++l) {
        for (const auto &[word, severity] : {std::pair{QStringLiteral("bad"), 1}, std::pair{QStringLiteral("warn"), 2}}) {
            for (qsizetype at = lines[l].indexOf(word); at >= 0; at = lines[l].indexOf(word, at + 1)) {
                list.append(QJsonObject{
                    {QStringLiteral("range"), QJsonObject{{QStringLiteral("start"), position(l, int(at))},
                                                          {QStringLiteral("end"), position(l, int(at + word.size()))}}},
                    {QStringLiteral("message"), QStringLiteral("found %1").arg(word)},
                    {QStringLiteral("severity"), severity}});
            }
        }
    }
    return {{QStringLiteral("method"), QStringLiteral("textDocument/publishDiagnostics")},
            {QStringLiteral("params"), QJsonObject{{QStringLiteral("uri"), g_uri},
                                                   {QStringLiteral("version"), version},
                                                   {QStringLiteral("diagnostics"), list}}}};
}

QJsonValue completionItems()
{
    QJsonArray items;
    if (g_mode == QLatin1String("many")) {
        for (int i = 0; i < 300; ++i)
            items.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("item%1").arg(i)}});
        return QJsonObject{{QStringLiteral("isIncomplete"), false}, {QStringLiteral("items"), items}};
    }
    for (const char *label : {"setFuelAdd", "getSensor", "GetTime", "target"})
        items.append(QJsonObject{{QStringLiteral("label"), QString::fromLatin1(label)},
                                 {QStringLiteral("detail"), QStringLiteral("function")},
                                 {QStringLiteral("documentation"),
                                  QJsonObject{{QStringLiteral("kind"), QStringLiteral("plaintext")},
                                              {QStringLiteral("value"), QStringLiteral("doc of %1").arg(label)}}}});
    items.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("getSnippet")},
                             {QStringLiteral("insertTextFormat"), 2}});
    return items;
}

void handle(const QJsonObject &message)
{
    const QString method = message.value(QStringLiteral("method")).toString();
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    if (method == QLatin1String("initialize")) {
        if (g_mode == QLatin1String("exit"))
            ::_exit(3);
        if (g_mode == QLatin1String("noinit"))
            return;
        if (g_mode == QLatin1String("badlength")) {
            writeRaw("Content-Length: 16777217\r\n\r\n{}");
            return;
        }
        if (g_mode == QLatin1String("noheader")) {
            writeRaw("Content-Type: x\r\n\r\n{}");
            return;
        }
        if (g_mode == QLatin1String("initerror")) {
            writeRaw(frame({{QStringLiteral("id"), id},
                            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), -32603},
                                                                  {QStringLiteral("message"), QStringLiteral("no workspace")}}}}));
            return;
        }
        QByteArray out = frame({{QStringLiteral("id"), id},
                                {QStringLiteral("result"), QJsonObject{{QStringLiteral("capabilities"), QJsonObject()}}}});
        // A server request the client must answer.
        out += frame({{QStringLiteral("id"), QStringLiteral("cfg-1")},
                      {QStringLiteral("method"), QStringLiteral("workspace/configuration")},
                      {QStringLiteral("params"), QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject(), QJsonObject()}}}}});
        writeRaw(out);
        return;
    }
    if (method == QLatin1String("textDocument/didOpen")) {
        const QJsonObject document = params.value(QStringLiteral("textDocument")).toObject();
        g_uri = document.value(QStringLiteral("uri")).toString();
        writeRaw(frame(diagnosticsFor(document.value(QStringLiteral("text")).toString(),
                                      document.value(QStringLiteral("version")).toInt())));
        return;
    }
    if (method == QLatin1String("textDocument/didChange")) {
        const QJsonObject document = params.value(QStringLiteral("textDocument")).toObject();
        const QString text = params.value(QStringLiteral("contentChanges")).toArray().first().toObject()
                                 .value(QStringLiteral("text")).toString();
        writeRaw(frame(diagnosticsFor(text, document.value(QStringLiteral("version")).toInt())));
        return;
    }
    if (method == QLatin1String("textDocument/completion")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), completionItems()}}));
        return;
    }
    if (method == QLatin1String("textDocument/hover")) {
        writeRaw(frame({{QStringLiteral("id"), id},
                        {QStringLiteral("result"),
                         QJsonObject{{QStringLiteral("contents"),
                                      QJsonArray{QStringLiteral("hover text"),
                                                 QJsonObject{{QStringLiteral("language"), QStringLiteral("lua")},
                                                             {QStringLiteral("value"), QStringLiteral("function f(x)")}}}}}}}));
        return;
    }
    if (method == QLatin1String("textDocument/signatureHelp")) {
        writeRaw(frame({{QStringLiteral("id"), id},
                        {QStringLiteral("result"),
                         QJsonObject{{QStringLiteral("signatures"),
                                      QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("f(x)")}}}}}}}));
        return;
    }
    if (method == QLatin1String("shutdown")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), QJsonValue::Null}}));
        return;
    }
    if (method == QLatin1String("exit"))
        QCoreApplication::exit(0);
}

void consume()
{
    for (;;) {
        const qsizetype headerEnd = g_input.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray header = g_input.left(headerEnd);
        const qsizetype at = header.indexOf("Content-Length: ");
        const qsizetype length = header.mid(at + 16).trimmed().toLongLong();
        if (g_input.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = g_input.mid(headerEnd + 4, length);
        g_input.remove(0, headerEnd + 4 + length);
        logBody(body);
        handle(QJsonDocument::fromJson(body).object());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_mode = qEnvironmentVariable("FAKE_LUALS_MODE");
    logBody("argv " + QCoreApplication::arguments().join(QLatin1Char(' ')).toUtf8());
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        g_input.append(buffer, n);
        consume();
    });
    return app.exec();
}
