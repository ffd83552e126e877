// The Lua script field: choosing it, validating the text against it,
// applying it to the tune without a forwarded write, uploading it through
// the ECU session, and importing and exporting script files.

#include "AppFixture.h"
#include "SpecialFiles.h"

#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaEditorController.h"

#include <QSignalSpy>

#include <sys/xattr.h>

namespace {

// One application with a project made from a fixture, and its Lua editor. A test checks ok first
// where the project itself is in question; the editor reference is valid as long as this object
// lives.
class LuaProject
{
public:
    explicit LuaProject(const QString &fixture = QStringLiteral("lua-ecu.ini"), bool connect = false)
    {
        QVariantMap connection = AppFixture::mockConnection();
        // An empty fixture name means that no project is wanted: the left side is true,
        // createProject() is not called and ok still becomes true.
        ok = fixture.isEmpty()
             || app.app->createProject(QStringLiteral("lua"), app.projects.path(), QString(), fixturePath(fixture),
                                       connection);
        // Tests that do not upload work offline, so no session to the simulated ECU can interfere
        // with the tune.
        if (ok && !fixture.isEmpty() && !connect)
            app.app->setWorkOffline(true);
        // Runs without a project too, which gives the editor its status for a missing field.
        editor().reload();
    }

    LuaEditorController &editor() { return *app.app->luaEditor(); }
    // Reads the tune and not the editor, so a test can tell applied text from text that was merely
    // typed. The field name comes from the editor and follows the fixture's choice.
    QString tuneScript() { return app.app->projectManager().valueText(editor().fieldName(), 0); }

    AppFixture app;
    bool ok = false;
};

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with bytes that are not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds its own LuaProject, so edits, uploads and tune values do not carry over from
// one slot or row to the next.
class LuaEditorControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void fieldChoice_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("status");
        // The field's name decides here and not its position: the fixture has another lua field
        // before it. The next row shows the fallback to the first one when no field has that name.
        QTest::newRow("luaScript wins over an earlier lua field")
            << QStringLiteral("lua-ecu.ini") << QStringLiteral("luaScript") << 256
            << QStringLiteral("Loaded script from current tune");
        QTest::newRow("first lua field otherwise") << QStringLiteral("lua-other.ini") << QStringLiteral("luaNotes")
                                                   << 16 << QStringLiteral("Loaded script from current tune");
        QTest::newRow("no project") << QString() << QString() << 0
                                    << QStringLiteral("No Lua script field in this ECU definition");
    }

    void fieldChoice()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, field);
        QFETCH(int, capacity);
        QFETCH(QString, status);
        LuaProject project(fixture);
        QVERIFY(project.ok);
        QCOMPARE(project.editor().fieldName(), field);
        QCOMPARE(project.editor().capacity(), capacity);
        // Availability follows from the capacity, so the row without a project expects false from
        // its 0.
        QCOMPARE(project.editor().available(), capacity > 0);
        QCOMPARE(project.editor().status(), status);
        if (capacity == 0) {
            // Without a field the count is held at 0. Reserving a byte for the terminator would
            // otherwise give 0 - 1 = -1, which looks like a script that is too long.
            QCOMPARE(project.editor().remainingBytes(), 0);
            QCOMPARE(project.editor().validationError(),
                     QStringLiteral("This ECU definition has no Lua script storage field."));
        }
    }

    void validation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("error");
        const QString ascii = QStringLiteral(
            "The ECU field is ASCII: remove non-ASCII characters and NUL bytes before sending.");
        // The field holds 256 bytes and one is kept for the terminating NUL, so 255 characters fit
        // exactly and the next row is over by 1.
        QTest::newRow("255") << QString(255, QLatin1Char('a')) << 0 << QString();
        QTest::newRow("256") << QString(256, QLatin1Char('a')) << -1
                             << QStringLiteral("Script exceeds ECU capacity by 1 bytes.");
        // Tab and line break are control characters but allowed. Three characters leave 255 - 3 =
        // 252.
        QTest::newRow("tab, line break, tilde") << QStringLiteral("\t\n~") << 252 << QString();
        // The accented letter counts as one here, 255 - 1 = 254, although it takes two bytes in
        // UTF-8. The text is refused anyway.
        QTest::newRow("accent") << QStringLiteral("é") << 254 << ascii;
        // The NUL is counted like any other character, 255 - 2 = 253, and is refused although it
        // is below 128.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) << 253 << ascii;
    }

    void validation()
    {
        QFETCH(QString, text);
        QFETCH(int, remaining);
        QFETCH(QString, error);
        LuaProject project;
        LuaEditorController &editor = project.editor();
        editor.setText(text);
        QCOMPARE(editor.remainingBytes(), remaining);
        QCOMPARE(editor.validationError(), error);
        // Called for invalid text as well: saveToTune() has to refuse by itself, show the
        // validation message as its status and leave the tune's empty script alone.
        editor.saveToTune();
        if (!error.isEmpty()) {
            QCOMPARE(editor.status(), error);
            QCOMPARE(project.tuneScript(), QString());
        } else {
            QCOMPARE(project.tuneScript(), text);
        }
    }

    void textSetterCountsVersions()
    {
        LuaProject project;
        LuaEditorController &editor = project.editor();
        QSignalSpy changed(&editor, &LuaEditorController::textChanged);
        const int version = editor.documentVersion();
        editor.setText(QStringLiteral("x = 1"));
        // Setting the same text again must neither emit the signal nor raise the version, so both
        // counts below stay at one step.
        editor.setText(QStringLiteral("x = 1"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(editor.documentVersion(), version + 1);
        QCOMPARE(editor.status(), QStringLiteral("Edited script · apply to tune or send to ECU"));
        QVERIFY(editor.modified());
    }

    // Applying goes to the tune only: nothing is forwarded to the ECU, the
    // forwarder is back afterwards, and the tune waits for a burn.
    void applyForwardsNoWrite()
    {
        LuaProject project;
        vl::project::ProjectManager &manager = project.app.app->projectManager();
        int forwarded = 0;
        // Puts a counter in place of the handler, so a write that would be forwarded shows up as a
        // number.
        manager.fieldWritten = [&forwarded](const vl::project::ProjectManager::FieldWrite &) { ++forwarded; };
        project.editor().setText(QStringLiteral("print(1)"));
        project.editor().saveToTune();
        QCOMPARE(forwarded, 0);
        // Applying may switch the handler off while it writes, but must not leave it empty.
        QVERIFY(manager.fieldWritten);
        QCOMPARE(project.tuneScript(), QStringLiteral("print(1)"));
        QVERIFY(!project.editor().modified());
        QCOMPARE(project.editor().status(),
                 QStringLiteral("Applied to local tune. Save project to keep it on disk; Send to ECU to upload."));
        // An ordinary write to another field reaches the counter. This shows that the very handler
        // set above is back, and not just some handler.
        manager.setValueText(QStringLiteral("idleTarget"), QStringLiteral("900"), 0);
        QCOMPARE(forwarded, 1);
    }

    // On the simulated ECU: the whole field padded with NUL bytes goes out,
    // is written and read back, and the sent text reaches the tune.
    void uploadThroughSession()
    {
        LuaProject project(QStringLiteral("lua-ecu.ini"), true);
        // An upload needs a finished synchronization, so the test waits for the session to settle
        // before it edits anything.
        QVERIFY(project.app.waitForSettledSession());
        QCOMPARE(project.app.app->connectionStatus(), QStringLiteral("Connected"));
        LuaEditorController &editor = project.editor();
        QSignalSpy requested(&editor, &LuaEditorController::uploadRequested);
        editor.setText(QStringLiteral("print(123)"));
        editor.sendToEcu();
        // sendToEcu() returns with the upload still running, so the busy state and the request's
        // arguments can be checked before the event loop goes on.
        QVERIFY(editor.busy());
        QCOMPARE(editor.status(), QStringLiteral("Sending Lua script…"));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toInt(), 1);
        QCOMPARE(requested.at(0).at(1).toInt(), 32);
        // The 10 bytes of the script and 246 NUL bytes make up the full capacity of 256, so no
        // rest of a longer, older script stays behind it.
        QCOMPARE(requested.at(0).at(2).toByteArray(), QByteArray("print(123)") + QByteArray(246, '\0'));
        // Edited again while the upload runs: the sent text is committed.
        editor.setText(QStringLiteral("print(4)"));
        QTRY_VERIFY_WITH_TIMEOUT(!editor.busy(), kSessionTimeoutMs);
        QCOMPARE(editor.status(),
                 QStringLiteral("Lua uploaded and verified; luareset acknowledged. Burn to retain it after power-off."));
        // The tune gets the text that was verified on the ECU. The editor already holds
        // "print(4)", so it still counts as modified.
        QCOMPARE(project.tuneScript(), QStringLiteral("print(123)"));
        QVERIFY(editor.modified());
    }

    void sendRefusals()
    {
        LuaProject project(QStringLiteral("lua-ecu.ini"), true);
        QVERIFY(project.app.waitForSettledSession());
        LuaEditorController &editor = project.editor();
        QSignalSpy requested(&editor, &LuaEditorController::uploadRequested);
        editor.setText(QStringLiteral("x"));
        // The session has settled, so the proxy is the one obstacle left. sendToEcu() follows with
        // no event loop in between, so a requested proxy must block as well as a running one.
        project.app.app->diagnostics()->startProxy(29001, false); // pending
        editor.sendToEcu();
        QCOMPARE(editor.status(),
                 QStringLiteral("Connect and finish tune synchronization; stop the packet proxy before uploading."));
        // A refusal must not leave the editor busy, since no answer would come to end that state.
        QVERIFY(!editor.busy());
        QCOMPARE(requested.size(), 0);
    }

    // Answers of uploads that a project change forgot never finish a newer
    // one, nor touch the tune.
    void staleFinish()
    {
        LuaProject project(QStringLiteral("lua-ecu.ini"), true);
        QVERIFY(project.app.waitForSettledSession());
        LuaEditorController &editor = project.editor();
        // Cuts the request off from the session, so no real answer arrives and the test can play
        // the answers itself.
        QObject::disconnect(&editor, &LuaEditorController::uploadRequested, nullptr, nullptr);
        editor.setText(QStringLiteral("old()"));
        editor.sendToEcu();
        QVERIFY(editor.busy());
        // The reset ends the busy state, but the answer to the first request is still owed and has
        // to be told apart from the next one.
        editor.resetForProject();
        QVERIFY(!editor.busy());
        editor.setText(QStringLiteral("new()"));
        editor.sendToEcu();
        QVERIFY(editor.busy());
        editor.transferProgress(128, 256); // the forgotten upload's
        QCOMPARE(editor.status(), QStringLiteral("Sending Lua script…"));
        // Answers carry no id and are matched by order. The first one belongs to "old()", so it is
        // used up without ending the new upload or writing to the tune; the second one finishes
        // "new()".
        editor.transferFinished(true, QStringLiteral("old answer"));
        QVERIFY(editor.busy());
        QCOMPARE(project.tuneScript(), QString());
        editor.transferFinished(true, QStringLiteral("new answer"));
        QVERIFY(!editor.busy());
        QCOMPARE(editor.status(), QStringLiteral("new answer"));
        QCOMPARE(project.tuneScript(), QStringLiteral("new()"));
        // With no request open, an answer is ignored, even one that reports success.
        editor.transferFinished(true, QStringLiteral("nothing out"));
        QCOMPARE(editor.status(), QStringLiteral("new answer"));
    }

    void import_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // The byte order mark is dropped, and both CR LF and a lone CR become a single line break.
        QTest::newRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF" "a\r\nb\rc\n") << true << QStringLiteral("a\nb\nc\n");
        // The limit for import is separate from the field's capacity: a text far above 256 bytes
        // is loaded, and validation deals with its size later.
        QTest::newRow("1 MiB") << QByteArray(1024 * 1024, 'x') << true << QString(1024 * 1024, QLatin1Char('x'));
        // One byte over the limit refuses the whole file instead of cutting it, so the earlier
        // text stays.
        QTest::newRow("1 MiB + 1") << QByteArray(1024 * 1024 + 1, 'x') << false << QStringLiteral("kept");
    }

    void import()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        LuaProject project;
        LuaEditorController &editor = project.editor();
        editor.setText(QStringLiteral("kept"));
        const QString path = project.app.projects.filePath(QStringLiteral("in.lua"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffered bytes; without it loadFile() could see a shorter file.
        file.close();
        QCOMPARE(editor.loadFile(QUrl::fromLocalFile(path).toString()), ok);
        QCOMPARE(editor.text(), text);
        QCOMPARE(editor.status(), ok ? QStringLiteral("Imported ") + path : QStringLiteral("Lua file is larger than 1 MiB."));
        // A plain path is passed here and a file URL above. The failed load leaves the text as the
        // row before it set it.
        QVERIFY(!editor.loadFile(project.app.projects.filePath(QStringLiteral("missing.lua"))));
        QCOMPARE(editor.text(), text);
        // A named pipe is refused at once, not waited on.
        const QString pipe = project.app.projects.filePath(QStringLiteral("pipe.lua"));
        // Opening a pipe for reading blocks until someone writes, which would freeze the editor,
        // so the kind of file has to be checked first.
        QVERIFY(makeSpecialFile(pipe, SpecialFile::Pipe));
        QVERIFY(!editor.loadFile(QUrl::fromLocalFile(pipe).toString()));
        QCOMPARE(editor.status(), pipe + QStringLiteral(" is not a regular file."));
        QCOMPARE(editor.text(), text);
    }

    void exportFile()
    {
        LuaProject project;
        LuaEditorController &editor = project.editor();
        editor.setText(QStringLiteral("-- é\n"));
        const QString path = project.app.projects.filePath(QStringLiteral("out.lua"));
        QVERIFY(editor.saveFile(path));
        QCOMPARE(editor.status(), QStringLiteral("Exported Lua file"));
        // The export is UTF-8, so the accented letter becomes two bytes. Validation would refuse
        // this text for the ECU, but a file may hold it.
        QCOMPARE(fileBytes(path), QByteArray("-- \xC3\xA9\n"));
        // Missing folders are not created; the export returns false.
        QVERIFY(!editor.saveFile(project.app.projects.filePath(QStringLiteral("no/such/out.lua"))));
    }

    // An export over a file whose capabilities cannot go with new bytes
    // says what the new file does not keep.
    void exportSaysWhatTheReplacedFileDoesNotKeep()
    {
        LuaProject project;
        LuaEditorController &editor = project.editor();
        const QString path = project.app.projects.filePath(QStringLiteral("out.lua"));
        // The first export creates the file that the attribute is then attached to.
        QVERIFY(editor.saveFile(path));
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        // The size is passed explicitly because the value contains NUL bytes. Any failure to set
        // the attribute skips the test, since there would be nothing to lose in the export.
        if (::setxattr(QFile::encodeName(path).constData(), "security.capability", capability.constData(),
                       size_t(capability.size()), 0) != 0)
            QSKIP("only the superuser can give a file capabilities");
        editor.setText(QStringLiteral("-- new\n"));
        QVERIFY(editor.saveFile(path));
        // The export still succeeds, with the notice added to the usual status. The check of the
        // bytes below confirms that the new text was written.
        QCOMPARE(editor.status(),
                 QStringLiteral("Exported Lua file. %1 was saved without keeping its capabilities.").arg(path));
        QCOMPARE(fileBytes(path), QByteArray("-- new\n"));
    }

    // Opening reloads an editor without edits and leaves edits alone.
    void openReloadsOnlyWithoutEdits()
    {
        LuaProject project;
        LuaEditorController &editor = project.editor();
        // Writes to the tune past the editor, as another part of the program could.
        project.app.app->projectManager().setValueText(QStringLiteral("luaScript"), QStringLiteral("a()"), 0);
        QTRY_COMPARE(editor.text(), QStringLiteral("a()")); // through projectChanged or open
        editor.open();
        QCOMPARE(editor.text(), QStringLiteral("a()"));
        editor.setText(QStringLiteral("mine()"));
        // The tune now differs from the editor, which holds an edit of its own. open() must not
        // replace "mine()" with "b()", or unsaved work would be lost.
        project.app.app->projectManager().setValueText(QStringLiteral("luaScript"), QStringLiteral("b()"), 0);
        editor.open();
        QCOMPARE(editor.text(), QStringLiteral("mine()"));
    }

    // remainingBytes keeps one byte for the terminating NUL.
    void capacityEdges()
    {
        LuaProject project(QStringLiteral("lua-other.ini"));
        LuaEditorController &editor = project.editor();
        QCOMPARE(editor.capacity(), 16);
        editor.setText(QString(15, QLatin1Char('a')));
        // 16 - 1 - 15 = 0: a full field is still valid. One more character gives -1, the first
        // value that means too long.
        QCOMPARE(editor.remainingBytes(), 0);
        editor.setText(QString(16, QLatin1Char('a')));
        QCOMPARE(editor.remainingBytes(), -1);
    }
};

// The moc output is included at the end because the Q_OBJECT class above is defined in this source
// file and not in a header.
QTEST_MAIN(LuaEditorControllerTest)
#include "tst_luaeditorcontroller.moc"
