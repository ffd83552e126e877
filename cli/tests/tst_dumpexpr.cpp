// velmora-cli dump-expr: the vector scripts against their goldens, and the
// bad lines and missing inputs that must leave no output.

#include "CliRunner.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class DumpExprTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QString fixture(const QString &name) { return QStringLiteral(VL_FIXTURE_DIR "/expr/") + name; }
    static QString definition() { return fixture(QStringLiteral("expr-vectors.ini")); }

    QString writeScript(const QString &name, const QByteArray &text) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void scriptsMatchGoldens_data()
    {
        QTest::addColumn<QString>("script");
        for (const char *name : {"language", "functions", "history", "hosts", "empty"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void scriptsMatchGoldens()
    {
        QFETCH(QString, script);
        const QString out = m_dir.filePath(script + ".json");
        const CliRun run = runCli({"dump-expr", definition(), fixture(script + ".txt"), out});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        const QByteArray text = readAll(out);
        QCOMPARE(text, readGolden("expr/" + script + ".json"));
        for (const char c : text)
            QVERIFY2((c >= 32 && c < 127) || c == '\n', "only printable ASCII and line feeds");
    }

    void badLines_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("set without value")
            << QByteArray("expr 1\n\nset x\n") << QByteArray("ERROR: bad vector script line 3: set x\n");
        QTest::newRow("record without name and value")
            << QByteArray("record\n") << QByteArray("ERROR: bad vector script line 1: record\n");
        QTest::newRow("lset with trailing blank")
            << QByteArray("lset y \r\n") << QByteArray("ERROR: bad vector script line 1: lset y\n");
        QTest::newRow("verb in capitals")
            << QByteArray("EXPR 1\n") << QByteArray("ERROR: bad vector script line 1: EXPR 1\n");
        QTest::newRow("tab after the verb")
            << QByteArray("expr\t1\n") << QByteArray("ERROR: bad vector script line 1: expr\t1\n");
        QTest::newRow("unknown verb after comments")
            << QByteArray("# one\n  # two\n\nexpr 1\ncond 1\nfrobnicate x\n")
            << QByteArray("ERROR: bad vector script line 6: frobnicate x\n");
    }

    void badLines()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, message);
        const QString path = writeScript(QStringLiteral("bad.txt"), script);
        const QString out = m_dir.filePath(QStringLiteral("bad.json"));
        const CliRun run = runCli({"dump-expr", definition(), path, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, message);
        QVERIFY(!QFile::exists(out));
    }

    void badLineKeepsAnOldOutput()
    {
        const QString out = m_dir.filePath(QStringLiteral("kept.json"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        const QString path = writeScript(QStringLiteral("kept.txt"), "expr 1\nnope\n");
        QCOMPARE(runCli({"dump-expr", definition(), path, out}).exitCode, 2);
        QCOMPARE(readAll(out), QByteArray("old"));
    }

    void missingInputs()
    {
        const QString script = fixture(QStringLiteral("empty.txt"));
        const QString missingIni = m_dir.filePath(QStringLiteral("none.ini"));
        const QString missingScript = m_dir.filePath(QStringLiteral("none.txt"));
        const QString out = m_dir.filePath(QStringLiteral("missing.json"));

        CliRun run = runCli({"dump-expr", missingIni, missingScript, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: no such file: " + missingIni.toUtf8() + "\n");

        run = runCli({"dump-expr", definition(), missingScript, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: no such file: " + missingScript.toUtf8() + "\n");

        run = runCli({"dump-expr", definition(), m_dir.path(), out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: cannot read " + m_dir.path().toUtf8() + "\n");
        QVERIFY(!QFile::exists(out));

        const QString unwritable = m_dir.filePath(QStringLiteral("no-folder/out.json"));
        run = runCli({"dump-expr", definition(), script, unwritable});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: cannot write " + unwritable.toUtf8() + ": its folder " + QFileInfo(unwritable).absolutePath().toUtf8() + " does not exist\n");
    }

    // A definition that cannot be read ends the command with the parser's
    // reason: the script would otherwise run without the definition's
    // expressions and give other values. An older output stays as it was.
    void unreadableDefinitionEndsTheCommand_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("named pipe") << "pipe" << QByteArray("INI: not a regular file: ");
        QTest::newRow("link to /dev/zero") << "zero" << QByteArray("INI: not a regular file: ");
        QTest::newRow("socket") << "socket" << QByteArray("INI: cannot open file: ");
        QTest::newRow("folder") << "folder" << QByteArray("INI: cannot open file: ");
        QTest::newRow("over the size limit") << "large"
                                             << QByteArray("INI: file is too large (the limit is 16777216 bytes): ");
    }

    void unreadableDefinitionEndsTheCommand()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reason);
        const QString ini = m_dir.filePath(kind + QStringLiteral(".ini"));
        if (kind == u"pipe")
            QVERIFY(makeSpecialFile(ini, SpecialFile::Pipe));
        else if (kind == u"zero")
            QVERIFY(makeSpecialFile(ini, SpecialFile::LinkToZero));
        else if (kind == u"socket")
            QVERIFY(makeSpecialFile(ini, SpecialFile::Socket));
        else if (kind == u"folder")
            QVERIFY(QDir(m_dir.path()).mkdir(kind + QStringLiteral(".ini")));
        else
            QVERIFY(QFile::resize(writeScript(kind + QStringLiteral(".ini"), "[MegaTune]\n"), 16777217));
        const QString out = writeScript(QStringLiteral("kept-") + kind + QStringLiteral(".json"), "old");
        const CliRun run = runCli({"dump-expr", ini, fixture(QStringLiteral("functions.txt")), out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: " + reason + ini.toUtf8() + "\n");
        QCOMPARE(readAll(out), QByteArray("old"));
    }

    void definitionIsOptionalForPlainScripts()
    {
        // A definition without expressions still runs a script; symbols then
        // come from the value table alone.
        const QString ini = writeScript(QStringLiteral("blank.ini"), "; nothing\n");
        const QString script = writeScript(QStringLiteral("plain.txt"), "\xEF\xBB\xBFset x 5\nlset y 2\nlookup x + y\n");
        const QString out = m_dir.filePath(QStringLiteral("plain.json"));
        const CliRun run = runCli({"dump-expr", ini, script, out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(out), QByteArray("[\n  {\n    \"Kind\": \"lookup\",\n    \"Expr\": \"x \\u002B y\",\n"
                                          "    \"Value\": 7\n  }\n]\n"));
    }

    void wrongArgumentCountIsUsage()
    {
        const CliRun run = runCli({"dump-expr", definition(), fixture(QStringLiteral("empty.txt"))});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, readGolden("usage.txt"));
    }
};

QTEST_GUILESS_MAIN(DumpExprTest)
#include "tst_dumpexpr.moc"
