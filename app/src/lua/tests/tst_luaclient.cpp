// The language-server client against a stand-in server: framing, the
// document's versions, completion and help answers, diagnostics, and the
// server's states from missing to ready, failed, timed out and ended.

#include "lua/LuaEditorController.h"
#include "lua/LuaLanguageClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kReady = QStringLiteral("LuaLS ready · Lua 5.4");
const QString kInvalid = QStringLiteral("Invalid language server response");

// The length counts the bytes of the body, and an empty line ends the header. The header name is a
// parameter so that a framing row can send it in lower case.
QByteArray frame(const QByteArray &body, const QByteArray &header = "Content-Length")
{
    return header + ": " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The server's log: argument line, then one message body per line.
class ServerLog
{
public:
    // A child process takes over the environment at its start, so a test creates the log before it
    // opens the editor.
    ServerLog() { qputenv("FAKE_LUALS_LOG", path().toLocal8Bit()); }
    // The variable is cleared before m_dir removes the folder, so a server started by a later test
    // is not pointed at a path that is gone.
    ~ServerLog() { qunsetenv("FAKE_LUALS_LOG"); }
    QString path() const { return m_dir.filePath(QStringLiteral("server.log")); }

    // Reads the file anew on each call, so tests can poll it while the server is still writing. A
    // file that does not exist yet gives an empty list, not an error.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // The test for '{' leaves out the argument line and the empty piece after the last line
        // break. A line that is only half written parses to an empty object, which of() then drops
        // because it has no method.
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith('{'))
                out.append(QJsonDocument::fromJson(line).object());
        return out;
    }

    // Keeps the order of the log. Answers carry no "method", so they compare as an empty string
    // and never match a real method name; startUp finds them by id instead.
    QList<QJsonObject> of(const QString &method) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : messages())
            if (m.value(QStringLiteral("method")).toString() == method)
                out.append(m);
        return out;
    }

private:
    QTemporaryDir m_dir;
};

struct Mode {
    explicit Mode(const char *mode) { qputenv("FAKE_LUALS_MODE", mode); }
    ~Mode() { qunsetenv("FAKE_LUALS_MODE"); }
};

// Runs the event loop while it waits, which the server's output needs in order to arrive. It
// returns at once if the editor is already ready, so after a restart it proves something only
// because restartLanguageServer() has dropped the ready state before returning.
bool waitReady(LuaEditorController &editor)
{
    return QTest::qWaitFor([&] { return editor.languageReady(); }, 10000);
}

} // namespace

class LuaClientTest : public QObject
{
    Q_OBJECT

private slots:
    void positions_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("character");
        QTest::newRow("start") << 0 << 0 << 0;
        QTest::newRow("first line") << 2 << 0 << 2;
        QTest::newRow("after break") << 4 << 1 << 0;
        QTest::newRow("clamped") << 99 << 2 << 2;
        QTest::newRow("negative") << -5 << 0 << 0;
    }

    void positions()
    {
        QFETCH(int, offset);
        QFETCH(int, line);
        QFETCH(int, character);
        const QString text = QStringLiteral("abc\nd\nef");
        const QJsonObject position = lua::positionOf(text, offset);
        QCOMPARE(position.value(QStringLiteral("line")).toInt(), line);
        QCOMPARE(position.value(QStringLiteral("character")).toInt(), character);
        // The way back gives the clamped offset, not the one put in: 99 returns as 8 and -5 as 0.
        QCOMPARE(lua::offsetOf(text, position), qBound(0, offset, 8));
        // A line past the end of the text maps to the text's length instead of failing.
        QCOMPARE(lua::offsetOf(text, {{QStringLiteral("line"), 7}, {QStringLiteral("character"), 0}}), 8);
    }

    // Frames fed as output chunks: split, merged, lower-case headers; bad
    // lengths and endless headers stop the reader.
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("diagnostics");
        QTest::addColumn<QString>("status");
        // The notice names no version, and the rows expect it to be published all the same.
        const QByteArray notice = R"({"method":"textDocument/publishDiagnostics","params":{"uri":"x","diagnostics":[]}})";
        const QByteArray both = frame(notice) + frame(notice);
        QList<QByteArray> bytewise;
        // One chunk per byte puts a break inside the header name, the number, the empty line and
        // the body, so the reader must keep what it has between calls.
        for (char c : frame(notice))
            bytewise.append(QByteArray(1, c));
        QTest::newRow("whole") << QList<QByteArray>{frame(notice)} << 1 << QString();
        QTest::newRow("byte by byte") << bytewise << 1 << QString();
        QTest::newRow("merged") << QList<QByteArray>{both} << 2 << QString();
        QTest::newRow("lower case") << QList<QByteArray>{frame(notice, "content-length")} << 1 << QString();
        // A body that is valid JSON but no object is skipped, and the reader goes on: the frame
        // after it still counts.
        QTest::newRow("not an object") << QList<QByteArray>{frame("[1]"), frame(notice)} << 1 << QString();
        // 16 * 1024 * 1024 = 16777216 is the largest length accepted. With one byte of the body
        // there, the client has neither a message nor a reason to fail.
        QTest::newRow("16 MiB announced, waits")
            << QList<QByteArray>{"Content-Length: 16777216\r\n\r\n{"} << 0 << QString();
        // One byte more is refused on the header alone. The complete notice behind it must not be
        // published, hence the count of 0.
        QTest::newRow("16 MiB + 1") << QList<QByteArray>{"Content-Length: 16777217\r\n\r\n" + notice} << 0 << kInvalid;
        QTest::newRow("no length") << QList<QByteArray>{"Content-Type: a\r\n\r\n" + notice} << 0 << kInvalid;
        QTest::newRow("negative") << QList<QByteArray>{"Content-Length: -1\r\n\r\n" + notice} << 0 << kInvalid;
        // No line break ever comes, so the size of the collected header is what stops the reader,
        // here at one byte over 64 KiB.
        QTest::newRow("endless header") << QList<QByteArray>{QByteArray(64 * 1024 + 1, 'x')} << 0 << kInvalid;
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, diagnostics);
        QFETCH(QString, status);
        // No server is asked to run: feed() takes the bytes directly, which makes the chunk
        // borders exact and the results immediate.
        LuaLanguageClient client(QStringLiteral("/nonexistent"));
        QSignalSpy published(&client, &LuaLanguageClient::diagnosticsPublished);
        for (const QByteArray &chunk : chunks)
            client.feed(chunk);
        QCOMPARE(published.size(), diagnostics);
        // An empty status in a row means that no failure is expected. The client was never
        // started, so it then still shows its stopped text.
        QCOMPARE(client.status(), status.isEmpty() ? QStringLiteral("Language server stopped") : status);
    }

    // The workspace folder is made when a server first starts, not before
    // (a program that never runs one leaves none behind), and is kept
    // across restarts.
    void missingThenRestored()
    {
        // The folder is empty, so the first open() finds no program under bin/.
        QTemporaryDir folder;
        LuaEditorController editor(nullptr, nullptr, folder.path());
        QVERIFY(editor.languageClient()->workspacePath().isEmpty());
        editor.open();
        QCOMPARE(editor.languageStatus(),
                 QStringLiteral("No Lua language server (not shipped): put lua-language-server in luals/bin/ "
                                "beside the program, then click Restart language server."));
        QVERIFY(!editor.languageReady());
        QVERIFY(editor.languageClient()->workspacePath().isEmpty());
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("bin")));
        // The bin folder has to exist first, as QFile::copy creates none. The copy keeps the
        // file's permissions and so can be run.
        QVERIFY(QFile::copy(QStringLiteral(VL_FAKE_LUALS "/bin/lua-language-server"),
                            folder.filePath(QStringLiteral("bin/lua-language-server"))));
        editor.restartLanguageServer();
        QVERIFY(waitReady(editor));
        QCOMPARE(editor.languageStatus(), kReady);
        const QString workspace = editor.languageClient()->workspacePath();
        QVERIFY(QFileInfo(workspace).isDir());
        editor.restartLanguageServer();
        QVERIFY(waitReady(editor));
        QCOMPARE(editor.languageClient()->workspacePath(), workspace);
    }

    // Start-up: arguments, workspace files, the configuration answer and
    // the document opened once the server is ready.
    void startUp()
    {
        ServerLog log;
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        // The text is set before open(), so it has to reach the server with didOpen and not as a
        // change.
        editor.setText(QStringLiteral("x = bad"));
        QSignalSpy language(&editor, &LuaEditorController::languageChanged);
        editor.open();
        // This is compared before the event loop runs again, so the server cannot have answered
        // yet.
        QCOMPARE(editor.languageStatus(), QStringLiteral("Starting bundled LuaLS…"));
        QVERIFY(waitReady(editor));
        QTRY_COMPARE(editor.diagnostics().size(), 1);
        const QVariantMap problem = editor.diagnostics().first().toMap();
        // In "x = bad" the word covers offsets 4 to 7, the end being exclusive. Line and column
        // count from 1 for display, so the column is 5 where the start is 4.
        QCOMPARE(problem.value(QStringLiteral("line")).toInt(), 1);
        QCOMPARE(problem.value(QStringLiteral("column")).toInt(), 5);
        QCOMPARE(problem.value(QStringLiteral("start")).toInt(), 4);
        QCOMPARE(problem.value(QStringLiteral("end")).toInt(), 7);
        QCOMPARE(problem.value(QStringLiteral("severity")).toInt(), 1);

        const QString workspace = editor.languageClient()->workspacePath();
        QVERIFY(QFile::exists(workspace + QStringLiteral("/ecu.lua")));
        QFile config(workspace + QStringLiteral("/.luarc.json"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QJsonObject luarc = QJsonDocument::fromJson(config.readAll()).object();
        // Pins the number of settings: adding or removing one in the generated file means changing
        // this number as well.
        QCOMPARE(luarc.size(), 10);
        // The setting is one flat key with a dot in its name, not a nested object, and the
        // comparison includes the order of the names.
        QCOMPARE(luarc.value(QStringLiteral("diagnostics.globals")).toArray(),
                 (QJsonArray{QStringLiteral("onTick"), QStringLiteral("onCanRx")}));

        QTRY_VERIFY(!log.of(QStringLiteral("textDocument/didOpen")).isEmpty());
        const QList<QJsonObject> messages = log.messages();
        QCOMPARE(messages.first().value(QStringLiteral("method")).toString(), QStringLiteral("initialize"));
        QCOMPARE(messages.first()
                     .value(QStringLiteral("params")).toObject()
                     .value(QStringLiteral("clientInfo")).toObject()
                     .value(QStringLiteral("name")).toString(),
                 QStringLiteral("Velmora"));
        // The configuration request is answered with one object per item.
        QTRY_VERIFY(([&] {
            // The server's own request has a text id, so the client's answer is found by "cfg-1"
            // and not by a method. Polling is needed because the log is written by another
            // process.
            for (const QJsonObject &m : log.messages())
                if (m.value(QStringLiteral("id")).toString() == QLatin1String("cfg-1"))
                    return m.value(QStringLiteral("result")).toArray() == QJsonArray{QJsonObject(), QJsonObject()};
            return false;
        }()));
        const QJsonObject opened = log.of(QStringLiteral("textDocument/didOpen")).first();
        // The two versions agree because the text has not been edited since open().
        QCOMPARE(opened.value(QStringLiteral("params")).toObject().value(QStringLiteral("textDocument")).toObject()
                     .value(QStringLiteral("version")).toInt(),
                 editor.documentVersion());
        QFile args(log.path());
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The argument line is the first line of the log, so a single readLine() is enough.
        QVERIFY(args.readLine().contains("--configpath=" + workspace.toLocal8Bit() + "/.luarc.json"));
    }

    // Three keystrokes make one didChange with the last version; a request
    // flushes first; stale diagnostics are dropped.
    void documentSync()
    {
        ServerLog log;
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        editor.open();
        QVERIFY(waitReady(editor));
        // Waiting for didOpen makes sure that the edits below are changes to a document the server
        // already has.
        QTRY_COMPARE(log.of(QStringLiteral("textDocument/didOpen")).size(), 1);
        const int before = editor.documentVersion();
        // The event loop does not run between the three edits, so no timer can send a change in
        // the middle.
        for (const char *text : {"w", "wa", "war"})
            editor.setText(QString::fromLatin1(text));
        // A fixed wait, because the point is that no second message follows; polling would stop at
        // the first one.
        QTest::qWait(400);
        QList<QJsonObject> changes = log.of(QStringLiteral("textDocument/didChange"));
        QCOMPARE(changes.size(), 1);
        // Each edit raises the version by one though just the last is sent: from 1 the server goes
        // straight to 4.
        QCOMPARE(changes.first()["params"].toObject()["textDocument"].toObject()["version"].toInt(), before + 3);

        editor.setText(QStringLiteral("warn"));
        // Asked for right after the edit, with no pause, so the request itself has to push the
        // waiting change out.
        editor.requestCompletion(4);
        QTRY_VERIFY(!editor.completions().isEmpty());
        const QList<QJsonObject> all = log.messages();
        qsizetype change = -1, completion = -1;
        // Keeps the last position of each method, so a change sent after the completion request
        // fails the comparison below.
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString method = all[i].value(QStringLiteral("method")).toString();
            if (method == QLatin1String("textDocument/didChange"))
                change = i;
            if (method == QLatin1String("textDocument/completion"))
                completion = i;
        }
        QVERIFY(change >= 0 && change < completion);
        QTRY_COMPARE(editor.diagnostics().size(), 1);
        QCOMPARE(editor.diagnostics().first().toMap().value(QStringLiteral("severity")).toInt(), 2);

        // A notice about an older version changes nothing.
        QJsonObject stale{{QStringLiteral("uri"), editor.languageClient()->documentUri()},
                          {QStringLiteral("version"), editor.documentVersion() - 1},
                          {QStringLiteral("diagnostics"), QJsonArray()}};
        // The notice has the right address and an empty list, so its version alone speaks against
        // it; if accepted, it would clear the one entry. feed() works at once, so no waiting is
        // needed.
        editor.languageClient()->feed(frame(QJsonDocument(QJsonObject{
            {QStringLiteral("method"), QStringLiteral("textDocument/publishDiagnostics")},
            {QStringLiteral("params"), stale}}).toJson(QJsonDocument::Compact)));
        QCOMPARE(editor.diagnostics().size(), 1);
    }

    // With the cursor after "get": prefix matches first, server order kept;
    // snippets never appear.
    void completionOrder()
    {
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        editor.open();
        QVERIFY(waitReady(editor));
        editor.setText(QStringLiteral("x = get"));
        editor.requestCompletion(7);
        QTRY_VERIFY(!editor.completions().isEmpty());
        QStringList labels;
        for (const QVariant &entry : editor.completions())
            labels << entry.toMap().value(QStringLiteral("label")).toString();
        // The match ignores case, which puts "GetTime" in the first group. "target" contains "get"
        // but does not begin with it, so it stays behind.
        QCOMPARE(labels, (QStringList{"getSensor", "GetTime", "setFuelAdd", "target"}));
        const QVariantMap first = editor.completionEdit(0);
        // The range covers the typed "get", so applying the entry replaces the word instead of
        // adding to it.
        QCOMPARE(first.value(QStringLiteral("start")).toInt(), 4);
        QCOMPARE(first.value(QStringLiteral("end")).toInt(), 7);
        QCOMPARE(first.value(QStringLiteral("documentation")).toString(), QStringLiteral("doc of getSensor"));
        // An edit drops the list, whose ranges were counted in the older text.
        editor.setText(QStringLiteral("x = ge"));
        QVERIFY(editor.completions().isEmpty());
    }

    void completionCap()
    {
        Mode mode("many");
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        editor.open();
        QVERIFY(waitReady(editor));
        editor.requestCompletion(0);
        // The list is cut at 150 entries. The last label shows that the first ones are kept:
        // counting from item0, the 150th is item149.
        QTRY_COMPARE(editor.completions().size(), 150);
        QCOMPARE(editor.completions().last().toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("item149"));
    }

    // Applying an entry is one undo step on the editor's document.
    void applyCompletion()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // A QQuickTextDocument comes with a text item, so a bare TextEdit is created to get one.
        component.setData("import QtQuick\nTextEdit {}", QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY(item);
        QQuickTextDocument *document = item->property("textDocument").value<QQuickTextDocument *>();
        QVERIFY(document);
        QTextDocument *text = document->textDocument();
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        // This is how changes made in the document reach the editor. With the editor as context,
        // the connection ends when it is destroyed, which happens before the item goes.
        connect(text, &QTextDocument::contentsChanged, &editor, [&] { editor.setText(text->toPlainText()); });
        // setPlainText() also clears the undo history, so the completion is the one step that
        // undo() can take back below.
        text->setPlainText(QStringLiteral("x = get"));
        editor.attachDocument(document);
        QCOMPARE(editor.applyCompletion(0), -1); // no list
        editor.open();
        QVERIFY(waitReady(editor));
        editor.requestCompletion(7);
        QTRY_VERIFY(!editor.completions().isEmpty());
        // Returns the new cursor position: start 4 plus the 9 characters of "getSensor" is 13.
        // Without a list it returned -1.
        QCOMPARE(editor.applyCompletion(0), 13);
        QCOMPARE(editor.text(), QStringLiteral("x = getSensor"));
        QVERIFY(editor.completions().isEmpty());
        // If removing "get" and inserting the entry were two steps, one undo would leave "x = ".
        text->undo();
        QCOMPARE(text->toPlainText(), QStringLiteral("x = get"));
    }

    void help()
    {
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        editor.open();
        QVERIFY(waitReady(editor));
        editor.setText(QStringLiteral("f(1)"));
        editor.requestHelp(2);
        // Polls until the complete text is there, so it does not matter whether the answer is
        // filled in by steps.
        QTRY_COMPARE(editor.help(), QStringLiteral("f(x)\n\nhover text\nfunction f(x)\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("status");
        QTest::newRow("bad length") << QByteArray("badlength") << kInvalid;
        QTest::newRow("no header") << QByteArray("noheader") << kInvalid;
        QTest::newRow("initialize error") << QByteArray("initerror")
                                          << QStringLiteral("LuaLS initialization failed: no workspace");
        QTest::newRow("exit") << QByteArray("exit")
                              << QStringLiteral("Language server stopped; click Restart language server");
        QTest::newRow("no answer") << QByteArray("noinit")
                                   << QStringLiteral("Language server timed out; click Restart language server");
    }

    void failures()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, status);
        // A named object, because a temporary would clear the variable before open() starts the
        // server.
        Mode cue(mode.constData());
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        // Set before open(), which starts the server, so that the "no answer" row ends after half
        // a second. The limit holds for the other rows too.
        editor.languageClient()->setInitializeTimeout(500);
        editor.open();
        QTRY_COMPARE_WITH_TIMEOUT(editor.languageStatus(), status, 10000);
        QVERIFY(!editor.languageReady());
    }

    // Request ids keep growing across restarts.
    void idsAcrossRestarts()
    {
        ServerLog log;
        LuaEditorController editor(nullptr, nullptr, QStringLiteral(VL_FAKE_LUALS));
        editor.open();
        QVERIFY(waitReady(editor));
        editor.restartLanguageServer();
        QVERIFY(waitReady(editor));
        // Both servers append to the same log, so the two starts can be compared here.
        const QList<QJsonObject> starts = log.of(QStringLiteral("initialize"));
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts.at(0).value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(starts.at(1).value(QStringLiteral("id")).toInt(), 3); // 2 was shutdown
        QCOMPARE(log.of(QStringLiteral("shutdown")).size(), 1);
        // "exit" is a notification and takes no id, which is why the second initialize has 3 and
        // not 4. The second server is still running, so each farewell appears once.
        QCOMPARE(log.of(QStringLiteral("exit")).size(), 1);
        QTRY_COMPARE(log.of(QStringLiteral("textDocument/didOpen")).size(), 2);
    }
};

// The class with Q_OBJECT is defined in this source file, so the output of moc has to be included
// after it.
QTEST_MAIN(LuaClientTest)
#include "tst_luaclient.moc"
