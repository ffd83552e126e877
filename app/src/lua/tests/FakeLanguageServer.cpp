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
//   lua       answers from the document and the API library instead of
//             the fixed texts below (the self-test's editor run)
// Diagnostics: every "bad" in the text is reported as an error, every "warn"
// as a warning, with the document's version. Completion answers a fixed
// list (300 items in mode "many"); hover and signature help answer fixed
// texts.
//
// Mode "lua" reads the API library that the configuration file
// (--configpath) lists under "workspace.library": its "function name(args)"
// declarations and the "---" lines above them. Completion offers the
// document's locals and functions, the library's functions and a few
// standard globals, or the members of math, string and table after
// "math." and so on, filtered by the word before the cursor. Hover names
// the library function under the cursor with its signature and text. The
// one syntax check: "local" not followed by a name is an error.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// Bytes received but not yet handled; consume() leaves an incomplete frame here until the rest
// arrives.
QByteArray g_input;
QString g_mode;
// Set by didOpen and used again for the diagnostics after each didChange.
QString g_uri;
// The latest document text. diagnosticsFor() stores it, and offsetAt(), luaCompletionItems() and
// luaHover() read it, so their answers follow the last open or change notice.
QString g_text;

struct ApiFunction {
    QString signature;
    QString documentation;
};
// Keyed by function name and filled by loadLibrary() in mode "lua" only.
QMap<QString, ApiFunction> g_api;

// The most bytes read from one file, be it the configuration or a library; what lies beyond is
// ignored.
constexpr qint64 kLibraryLimit = 1024 * 1024;

bool luaMode()
{
    return g_mode == QLatin1String("lua");
}

// A file that cannot be opened reads as empty, so a missing configuration or library leaves g_api
// without entries instead of ending the server.
QByteArray readLimited(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kLibraryLimit);
}

// The library files named by --configpath=<file>.
void loadLibrary(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String("--configpath=")))
            continue;
        const QJsonObject config =
            QJsonDocument::fromJson(readLimited(argument.mid(int(qstrlen("--configpath="))))).object();
        for (const QJsonValue &library : config.value(QStringLiteral("workspace.library")).toArray()) {
            // Collects the comment lines directly above a declaration. "--- Reads a sensor."
            // followed by "function getSensor(id)" stores the signature "getSensor(id)" and the
            // text "Reads a sensor." under "getSensor".
            QStringList documentation;
            const QStringList lines = QString::fromUtf8(readLimited(library.toString())).split(QLatin1Char('\n'));
            // Anchored at the line start and applied to single lines: an indented declaration, or
            // one whose argument list closes on a later line, is not found.
            static const QRegularExpression declaration(QStringLiteral("^function\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(\\([^)]*\\))"));
            for (const QString &line : lines) {
                if (line.startsWith(QLatin1String("---"))) {
                    // Annotation lines are left out of the text but do not break the comment block
                    // around them.
                    if (!line.startsWith(QLatin1String("---@")))
                        documentation << line.mid(3).trimmed();
                    continue;
                }
                const QRegularExpressionMatch match = declaration.match(line);
                if (match.hasMatch())
                    g_api.insert(match.captured(1), {match.captured(1) + match.captured(2), documentation.join(QLatin1Char(' '))});
                // Any line that is not a "---" line ends the block, so a comment followed by a
                // blank line does not stick to a later function.
                documentation.clear();
            }
        }
    }
}

void writeRaw(const QByteArray &bytes)
{
    if (g_mode == QLatin1String("split")) {
        // With one byte per write the client can meet a frame cut at any point, in the header as
        // well as in the body.
        for (char c : bytes) {
            ::write(1, &c, 1);
            ::fsync(1);
        }
        return;
    }
    // write() may take only part of the bytes, so the loop goes on from what was taken. It gives
    // up on an error, such as a reader that has gone away.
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
    // Serialised before the header is built, because Content-Length is the size of the body in
    // bytes.
    const QByteArray body = QJsonDocument(m).toJson(QJsonDocument::Compact);
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void logBody(const QByteArray &body)
{
    const QString path = qEnvironmentVariable("FAKE_LUALS_LOG");
    if (path.isEmpty())
        return;
    // Opened and closed for each body, so a line is in the file before handle() acts on the
    // message, even when that message ends the process.
    QFile log(path);
    if (log.open(QIODevice::Append))
        log.write(body + '\n');
}

QJsonObject position(int line, int character)
{
    return {{QStringLiteral("line"), line}, {QStringLiteral("character"), character}};
}

// "local" followed by anything but a name (or a function) is an error.
QJsonArray syntaxErrors(const QString &text)
{
    QJsonArray list;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression badLocal(QStringLiteral("\\blocal\\b\\s*(?![A-Za-z_])"));
    for (int l = 0; l < lines.size(); ++l) {
        for (auto it = badLocal.globalMatch(lines[l]); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int at = int(match.capturedEnd());
            list.append(QJsonObject{
                {QStringLiteral("range"), QJsonObject{{QStringLiteral("start"), position(l, at)},
                                                      {QStringLiteral("end"), position(l, at + 1)}}},
                {QStringLiteral("message"), QStringLiteral("<name> expected.")},
                {QStringLiteral("severity"), 1}});
        }
    }
    return list;
}

QJsonObject diagnosticsFor(const QString &text, int version)
{
    // Stored here for both didOpen and didChange; later completion and hover requests work on this
    // copy.
    g_text = text;
    QJsonArray list = luaMode() ? syntaxErrors(text) : QJsonArray();
    // Left empty in mode "lua", so the word search below runs only in the other modes.
    const QStringList lines = luaMode() ? QStringList() : text.split(QLatin1Char('\n'));
    for (int l = 0; l < lines.size(); ++l) {
        for (const auto &[word, severity] : {std::pair{QStringLiteral("bad"), 1}, std::pair{QStringLiteral("warn"), 2}}) {
            // Goes on one character after each hit, so "bad bad" gives columns 0 and 4. Parts of
            // words count too: "badge" is reported as well.
            for (qsizetype at = lines[l].indexOf(word); at >= 0; at = lines[l].indexOf(word, at + 1)) {
                list.append(QJsonObject{
                    {QStringLiteral("range"), QJsonObject{{QStringLiteral("start"), position(l, int(at))},
                                                          {QStringLiteral("end"), position(l, int(at + word.size()))}}},
                    {QStringLiteral("message"), QStringLiteral("found %1").arg(word)},
                    {QStringLiteral("severity"), severity}});
            }
        }
    }
    // The version is sent back as received, which tells the client which state of the text the
    // list belongs to.
    return {{QStringLiteral("method"), QStringLiteral("textDocument/publishDiagnostics")},
            {QStringLiteral("params"), QJsonObject{{QStringLiteral("uri"), g_uri},
                                                   {QStringLiteral("version"), version},
                                                   {QStringLiteral("diagnostics"), list}}}};
}

// The offset of an LSP position in the document.
int offsetAt(const QJsonObject &params)
{
    const QJsonObject at = params.value(QStringLiteral("position")).toObject();
    int offset = 0;
    for (int line = at.value(QStringLiteral("line")).toInt(); line > 0; --line) {
        const qsizetype next = g_text.indexOf(QLatin1Char('\n'), offset);
        if (next < 0)
            return int(g_text.size());
        offset = int(next) + 1;
    }
    // Clamped to the text, so the callers can index back from the result without a check of their
    // own.
    return int(qBound(qsizetype(0), qsizetype(offset) + at.value(QStringLiteral("character")).toInt(), g_text.size()));
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Finds the word before the cursor and then its owner, if a dot stands in front. For "x = math.fl"
// with the cursor at 11, the word starts at 9, the prefix is "fl", the dot is at 8 and the owner
// is "math", which leaves "floor".
QJsonValue luaCompletionItems(int cursor)
{
    int start = cursor;
    while (start > 0 && isWordChar(g_text.at(start - 1)))
        --start;
    const QString prefix = g_text.mid(start, cursor - start);
    QStringList labels;
    // This is -1 when the word starts the text, hence the check before at().
    int owner = start - 1;
    if (owner >= 0 && g_text.at(owner) == QLatin1Char('.')) {
        int ownerStart = owner;
        while (ownerStart > 0 && isWordChar(g_text.at(ownerStart - 1)))
            --ownerStart;
        static const QMap<QString, QStringList> members{
            {QStringLiteral("math"), {"abs", "ceil", "floor", "huge", "max", "min", "pi", "sqrt", "tointeger"}},
            {QStringLiteral("string"), {"byte", "char", "find", "format", "len", "lower", "rep", "sub", "upper"}},
            {QStringLiteral("table"), {"concat", "insert", "remove", "sort", "unpack"}}};
        // An owner that is not in the table gives no labels, so the answer is an empty list.
        labels = members.value(g_text.mid(ownerStart, owner - ownerStart));
    } else {
        static const QRegularExpression declared(QStringLiteral("\\b(?:local|function)\\s+([A-Za-z_][A-Za-z0-9_]*)"));
        for (auto it = declared.globalMatch(g_text); it.hasNext();)
            labels << it.next().captured(1);
        labels << g_api.keys();
        labels << QStringList{"ipairs", "math", "pairs", "print", "string", "table", "tonumber", "tostring"};
    }
    QJsonArray items;
    QStringList seen;
    for (const QString &label : labels) {
        // The first of equal labels wins. Case is ignored for the prefix, so "MA" still offers
        // "math", but a label already typed in full is left out, as it would add nothing.
        if (seen.contains(label) || !label.startsWith(prefix, Qt::CaseInsensitive) || label == prefix)
            continue;
        seen << label;
        QJsonObject item{{QStringLiteral("label"), label}};
        // Only names found in the library carry a signature; the others have just a label.
        if (const auto api = g_api.constFind(label); api != g_api.cend())
            item.insert(QStringLiteral("detail"), api->signature);
        items.append(item);
    }
    return QJsonObject{{QStringLiteral("isIncomplete"), false}, {QStringLiteral("items"), items}};
}

// The library function whose name the cursor is on, with its signature
// and text; null elsewhere.
QJsonValue luaHover(int cursor)
{
    // Grows the word in both directions, so the cursor may stand at its start, inside it or right
    // after its last character. Between two non-word characters the word is empty and finds no
    // entry.
    int start = cursor;
    while (start > 0 && isWordChar(g_text.at(start - 1)))
        --start;
    int end = cursor;
    while (end < g_text.size() && isWordChar(g_text.at(end)))
        ++end;
    const auto api = g_api.constFind(g_text.mid(start, end - start));
    if (api == g_api.cend())
        return QJsonValue::Null;
    // Both values go into one arg() call, which fills the places in a single pass: a "%1" or "%2"
    // inside the signature or documentation stays as it is.
    return QJsonObject{{QStringLiteral("contents"),
                        QJsonObject{{QStringLiteral("kind"), QStringLiteral("markdown")},
                                    {QStringLiteral("value"), QStringLiteral("```lua\nfunction %1\n```\n\n%2")
                                                                  .arg(api->signature, api->documentation)}}}};
}

QJsonValue completionItems()
{
    QJsonArray items;
    // This list comes as an object with "items", while the fixed one below is a bare array. The
    // protocol allows both shapes, so the client meets each of them.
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
    // Format 2 marks a snippet in the protocol, although the client declares that it does not
    // support them.
    items.append(QJsonObject{{QStringLiteral("label"), QStringLiteral("getSnippet")},
                             {QStringLiteral("insertTextFormat"), 2}});
    return items;
}

// Each known method is answered in its own branch. Anything else, such as the initialized notice
// or the client's answer to the configuration request, has been logged by consume() and is dropped
// here.
void handle(const QJsonObject &message)
{
    const QString method = message.value(QStringLiteral("method")).toString();
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    if (method == QLatin1String("initialize")) {
        // Ends at once with code 3, with no answer and without returning to the event loop.
        if (g_mode == QLatin1String("exit"))
            ::_exit(3);
        if (g_mode == QLatin1String("noinit"))
            return;
        // Only two body bytes follow, so the client has to judge the header by itself: waiting for
        // the announced body would never end.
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
        // The answer and the server's own request are joined and handed to writeRaw() together, so
        // one read on the client's side can hold two frames. The request's id is a string, which
        // the client must send back unchanged.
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
        // Must be set before diagnosticsFor(), which puts the address into its notice.
        g_uri = document.value(QStringLiteral("uri")).toString();
        writeRaw(frame(diagnosticsFor(document.value(QStringLiteral("text")).toString(),
                                      document.value(QStringLiteral("version")).toInt())));
        return;
    }
    if (method == QLatin1String("textDocument/didChange")) {
        const QJsonObject document = params.value(QStringLiteral("textDocument")).toObject();
        // Takes the first change as the whole new text. This fits a client that sends full
        // documents; a change with a range would not be applied.
        const QString text = params.value(QStringLiteral("contentChanges")).toArray().first().toObject()
                                 .value(QStringLiteral("text")).toString();
        writeRaw(frame(diagnosticsFor(text, document.value(QStringLiteral("version")).toInt())));
        return;
    }
    // The "lua" branches stand before the fixed answers for the same methods, which would
    // otherwise be reached first.
    if (luaMode() && method == QLatin1String("textDocument/completion")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), luaCompletionItems(offsetAt(params))}}));
        return;
    }
    if (luaMode() && method == QLatin1String("textDocument/hover")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), luaHover(offsetAt(params))}}));
        return;
    }
    if (luaMode() && method == QLatin1String("textDocument/signatureHelp")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), QJsonValue::Null}}));
        return;
    }
    if (method == QLatin1String("textDocument/completion")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), completionItems()}}));
        return;
    }
    if (method == QLatin1String("textDocument/hover")) {
        // The contents mix a plain string with a language and value pair, two forms that a reader
        // of hover answers has to handle in one array.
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
    // Only answers; the process keeps running until exit arrives or its input ends.
    if (method == QLatin1String("shutdown")) {
        writeRaw(frame({{QStringLiteral("id"), id}, {QStringLiteral("result"), QJsonValue::Null}}));
        return;
    }
    // Asks the event loop to end. Frames already in g_input are still handled, because consume()
    // finishes its loop first.
    if (method == QLatin1String("exit"))
        QCoreApplication::exit(0);
}

// Takes every complete frame out of g_input. One read can bring several messages, and no new
// activation is certain to follow for those already buffered.
void consume()
{
    for (;;) {
        const qsizetype headerEnd = g_input.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray header = g_input.left(headerEnd);
        const qsizetype at = header.indexOf("Content-Length: ");
        // 16 is the length of "Content-Length: ", so the number starts right after it.
        const qsizetype length = header.mid(at + 16).trimmed().toLongLong();
        // The 4 stands for the blank line's "\r\n\r\n". With the header "Content-Length: 52" a
        // frame takes 18 + 4 + 52 = 74 bytes, and nothing is removed before all of them are there.
        if (g_input.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = g_input.mid(headerEnd + 4, length);
        // Removed before handle() runs; body is a copy of its own and stays valid.
        g_input.remove(0, headerEnd + 4 + length);
        logBody(body);
        handle(QJsonDocument::fromJson(body).object());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Read before anything else, since luaMode() and writeRaw() depend on it.
    g_mode = qEnvironmentVariable("FAKE_LUALS_MODE");
    if (luaMode())
        loadLibrary(QCoreApplication::arguments());
    // The log therefore starts with the command line, marked "argv", ahead of the message bodies.
    logBody("argv " + QCoreApplication::arguments().join(QLatin1Char(' ')).toUtf8());
    // Reads descriptor 0 directly rather than through stdio, whose buffer could hold bytes that
    // the notifier does not report.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        // End of input or a read error ends the server, so it does not outlive a client that
        // closed the channel without sending exit.
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        // Only the n bytes just read are added. A message larger than the buffer arrives over
        // several activations and is put together in g_input.
        g_input.append(buffer, n);
        consume();
    });
    return app.exec();
}
