// velmora-cli dump-expr: the vector scripts against their goldens, and the
// bad lines and missing inputs that must leave no output.

#include "CliRunner.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Runs dump-expr on definitions and scripts it writes or takes from the fixtures, then reads the
// JSON output file. The command's exit codes divide the cases: 0 where the script ran, even if an
// expression was refused; 2 where an input or the output path is at fault; 1 with the usage text
// where the argument count is wrong. A test with a _data slot runs once for each row, and the rows
// share one temporary folder.
class DumpExprTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves all tests and rows of the run and goes with the object. A file left by one
    // row is still there for the next, so a test that expects no output must use a name that no
    // successful run writes.
    QTemporaryDir m_dir;

    static QString fixture(const QString &name) { return QStringLiteral(VL_FIXTURE_DIR "/expr/") + name; }
    static QString definition() { return fixture(QStringLiteral("expr-vectors.ini")); }

    // Also writes definitions and older outputs. Opening for writing empties an existing file, so
    // rows may reuse a name such as rings.ini. The path comes back even when the file could not be
    // opened.
    QString writeScript(const QString &name, const QByteArray &text) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    // A file that cannot be opened reads as empty bytes, so a missing output fails a comparison
    // with text that is not empty.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // A ring of computed channels has no value at any length, and a text
    // that makes more calls than one text may is refused: each record says
    // why; at the bound the text reads its sum.
    void boundsAreRefusedWithASentence_data()
    {
        QTest::addColumn<int>("ring");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value"); // "NaN" or the number written
        QTest::addColumn<QString>("sentence");
        // Joins count copies with plus signs: calls("abs(1)", 3) gives abs(1)+abs(1)+abs(1). With
        // calls that are worth 1, the sum equals the number of calls.
        const auto calls = [](const QString &call, int count) {
            QStringList list;
            for (int i = 0; i < count; ++i)
                list << call;
            return list.join(u'+');
        };
        // Reads the ring in two ways: through c, which stands outside it, and through a
        // conditional in the text itself. The sentence need only contain the word formula, so the
        // rows do not depend on the exact wording of the refusal.
        for (const int ring : {1, 63, 64, 200}) {
            QTest::addRow("reader of a ring of %d", ring) << ring << "c + 0" << "NaN" << "formula";
            QTest::addRow("ring of %d behind a branch taken", ring) << ring << "one ? r0 : 5" << "NaN" << "formula";
        }
        // The bound itself is still allowed: 6400 times abs(1) reads 6400, and one call more has
        // no value. These rows never read the ring of 2 that the definition carries.
        QTest::newRow("6,400 calls") << 2 << calls("abs(1)", 6400) << "6400" << "";
        QTest::newRow("6,401 calls") << 2 << calls("abs(1)", 6401) << "NaN" << "6400 function calls";
        QTest::newRow("12,800 calls") << 2 << calls("abs(1)", 12800) << "NaN" << "6400 function calls";
        // A plain number in front does not save the text. With rpm at 4000 each min(rpm, 1) is 1,
        // so without the bound the value would be 7401.
        QTest::newRow("after a number") << 2 << "1000 + " + calls("min(rpm, 1)", 6401) << "NaN" << "6400 function calls";
    }

    void boundsAreRefusedWithASentence()
    {
        QFETCH(int, ring);
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(QString, sentence);
        QByteArray ini = "[MegaTune]\nsignature = \"rings\"\n[OutputChannels]\nochBlockSize = 4\n"
                         "rpm = scalar, U16, 0, \"rpm\", 1, 0\n";
        // r0 reads the last channel, which closes the ring. For a ring of 3, r0 reads r2, r1 reads
        // r0 and r2 reads r1; for a ring of 1, r0 reads itself.
        ini += QStringLiteral("r0 = { r%1 + 1 }\n").arg(ring - 1).toUtf8();
        for (int i = 1; i < ring; ++i)
            ini += QStringLiteral("r%1 = { r%2 + 1 }\n").arg(i).arg(i - 1).toUtf8();
        // c reads into the ring but is not read by it, so it has to be refused for what it depends
        // on.
        ini += "c = { r0 + 0 }\n";
        const QString definition = writeScript(QStringLiteral("rings.ini"), ini);
        // Setting one to 1 makes the conditional rows take the branch to r0; at 0 they would read
        // 5 and never meet the ring.
        const QString script = writeScript(QStringLiteral("bounds.txt"), "set rpm 4000\nset one 1\nexpr " + text.toUtf8() + "\n");
        const QString out = m_dir.filePath(QStringLiteral("bounds.json"));
        const CliRun run = runCli({"dump-expr", definition, script, out});
        // A refused expression is a result and not a failure of the command, so the exit code
        // stays 0.
        QCOMPARE(run.exitCode, 0);
        // The set lines leave no record, so the record of the expr line is the first.
        const QJsonObject record = QJsonDocument::fromJson(readAll(out)).array().at(0).toObject();
        const QJsonValue read = record.value("Value");
        // Value is a JSON string, "NaN", where there is no number, and a JSON number otherwise.
        // Both are turned into text to fit the one column.
        QCOMPARE(read.isString() ? read.toString() : QString::number(read.toDouble()), value);
        // The key must be absent when the expression has a value, not merely empty.
        if (sentence.isEmpty())
            QVERIFY(!record.contains("Refused"));
        else
            QVERIFY2(record.value("Refused").toString().contains(sentence), qPrintable(record.value("Refused").toString()));
    }

    // A chain of named formulas that keep a history, each read through a
    // conditional, nests two levels for each: a chain of 30 reads its
    // number, one of 31 meets the bound of nesting, told with the one
    // sentence every path gives for it.
    void aHistoryChainMeetsTheNestingBound_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("refused");
        // A shorter chain read before in the frame is worked out already:
        // the longer one still nests as deep.
        QTest::addColumn<int>("readBefore");
        // The lengths stand close on both sides of the bound, 30 being the last that reads its
        // number, and then far beyond it.
        for (const int length : {29, 30, 31, 64, 100})
            QTest::addRow("%d", length) << length << (length > 30) << 0;
        QTest::newRow("31 after 30") << 31 << true << 30;
        QTest::newRow("64 after 30") << 64 << true << 30;
        QTest::newRow("30 after 29") << 30 << false << 29;
    }

    void aHistoryChainMeetsTheNestingBound()
    {
        QFETCH(int, length);
        QFETCH(bool, refused);
        QFETCH(int, readBefore);
        QByteArray ini = "[MegaTune]\nsignature = \"h\"\n[OutputChannels]\nochBlockSize = 4\n"
                         "rpm = scalar, U16, 0, \"rpm\", 1, 0\nh0 = { accumulate(1) }\n";
        // For length 2 this writes h1, which reads h0, and h2, which reads h1. Each passes the
        // value of the one below it on unchanged.
        for (int i = 1; i <= length; ++i)
            ini += QStringLiteral("h%1 = { rpm > 1 ? h%2 : 0 }\n").arg(i).arg(i - 1).toUtf8();
        const QString definition = writeScript(QStringLiteral("chain.ini"), ini);
        // rpm must be above 1, or each formula would take its 0 branch and the chain would not be
        // followed down.
        QByteArray lines = "set rpm 5\n";
        // The shorter chain is read after the set line and directly before the longer one. A set
        // or cycle line between the two would end the frame, and the row would no longer show a
        // chain that is partly worked out.
        if (readBefore > 0)
            lines += "expr h" + QByteArray::number(readBefore) + "\n";
        const QString script = writeScript(QStringLiteral("chain.txt"), lines + "expr h" + QByteArray::number(length) + "\n");
        const QString out = m_dir.filePath(QStringLiteral("chain.json"));
        QCOMPARE(runCli({"dump-expr", definition, script, out}).exitCode, 0);
        const QJsonArray records = QJsonDocument::fromJson(readAll(out)).array();
        if (readBefore > 0)
            QCOMPARE(records.at(0).toObject().value("Value").toDouble(), 1.0);
        // The chain under test is read last, so this finds its record with or without an earlier
        // read.
        const QJsonObject record = records.last().toObject();
        if (!refused) {
            // accumulate(1) has advanced once in this first frame, so h0 is 1 and so is every
            // formula above it.
            QCOMPARE(record.value("Value").toDouble(), 1.0);
            return;
        }
        QCOMPARE(record.value("Value").toString(), QStringLiteral("NaN"));
        QCOMPARE(record.value("Refused").toString(),
                 QStringLiteral("The formula nests deeper than 64 levels (conditionals, function arguments, and named "
                                "formulas read through a conditional, each of those two levels): it has no value."));
    }

    // A named formula that keeps a history advances it once for the
    // evaluations of one frame, however often they read it: as the live
    // values advance it once a poll. A frame ends where something they read
    // changes (a cycle, a value set or recorded).
    void aHistoryAdvancesOncePerFrame()
    {
        const QByteArray ini = "[MegaTune]\nsignature = \"relay\"\n[OutputChannels]\nochBlockSize = 4\n"
                               "rpm = scalar, U16, 0, \"rpm\", 1, 0\nrelayC = { accumulate(1000) }\n"
                               "twice = { relayC + relayC }\n";
        const QString definition = writeScript(QStringLiteral("relay.ini"), ini);
        const QString script = writeScript(QStringLiteral("relay.txt"),
                                           "expr relayC\nexpr relayC + relayC\nexpr twice\ncycle\n"
                                           "expr relayC + relayC\nexpr relayC\nset rpm 5\nexpr twice\n"
                                           "lookup relayC\nexpr relayC\n");
        const QString out = m_dir.filePath(QStringLiteral("relay.json"));
        const CliRun run = runCli({"dump-expr", definition, script, out});
        QCOMPARE(run.exitCode, 0);
        QStringList values;
        for (const QJsonValue record : QJsonDocument::fromJson(readAll(out)).array())
            values << QString::number(record.toObject().value("Value").toDouble());
        // In the first frame relayC is 1000, so the sums read 2000. After cycle it is 2000 and its
        // sum 4000; after set it is 3000 and twice reads 6000. The lookup then gives 4000 and the
        // expr after it 5000, one step further each, though no line between them sets a value.
        QCOMPARE(values, (QStringList{"1000", "2000", "2000", "4000", "2000", "6000", "4000", "5000"}));
    }

    void scriptsMatchGoldens_data()
    {
        QTest::addColumn<QString>("script");
        // Each name stands for a script, expr/name.txt, and its golden, expr/name.json; all of
        // them run on the one definition expr-vectors.ini.
        for (const char *name : {"language", "functions", "history", "hosts", "empty"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void scriptsMatchGoldens()
    {
        QFETCH(QString, script);
        const QString out = m_dir.filePath(script + ".json");
        const CliRun run = runCli({"dump-expr", definition(), fixture(script + ".txt"), out});
        // Compared before the exit code, so that a failing run shows its error message in the test
        // log.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        const QByteArray text = readAll(out);
        QCOMPARE(text, readGolden("expr/" + script + ".json"));
        // The text equals its golden by now, so this binds the goldens too: a raw tab, carriage
        // return or UTF-8 byte fails even where the golden has the same.
        for (const char c : text)
            QVERIFY2((c >= 32 && c < 127) || c == '\n', "only printable ASCII and line feeds");
    }

    void badLines_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("message");
        // The number in the message counts from 1 and includes blank lines, so the bad line here
        // is the third.
        QTest::newRow("set without value")
            << QByteArray("expr 1\n\nset x\n") << QByteArray("ERROR: bad vector script line 3: set x\n");
        QTest::newRow("record without name and value")
            << QByteArray("record\n") << QByteArray("ERROR: bad vector script line 1: record\n");
        // The blank and the carriage return at the end are cut before the line is judged and
        // quoted, which leaves lset without a value.
        QTest::newRow("lset with trailing blank")
            << QByteArray("lset y \r\n") << QByteArray("ERROR: bad vector script line 1: lset y\n");
        QTest::newRow("verb in capitals")
            << QByteArray("EXPR 1\n") << QByteArray("ERROR: bad vector script line 1: EXPR 1\n");
        // Only a space ends the verb. The tab stays within the line and is quoted as it is.
        QTest::newRow("tab after the verb")
            << QByteArray("expr\t1\n") << QByteArray("ERROR: bad vector script line 1: expr\t1\n");
        // Comment lines, indented ones too, count as lines but are skipped, and cond is a known
        // verb, so the first bad line is the sixth.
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
        // Some rows have good lines before the bad one, and even then no file may appear: output
        // must wait until the whole script is accepted.
        QVERIFY(!QFile::exists(out));
    }

    void badLineKeepsAnOldOutput()
    {
        const QString out = m_dir.filePath(QStringLiteral("kept.json"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        // Closing puts the bytes into the file before the command runs.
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

        // Both inputs are missing here, and the message names the definition, which is therefore
        // looked for first.
        CliRun run = runCli({"dump-expr", missingIni, missingScript, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: no such file: " + missingIni.toUtf8() + "\n");

        run = runCli({"dump-expr", definition(), missingScript, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: no such file: " + missingScript.toUtf8() + "\n");

        // A folder given as the script does exist, so the message speaks of reading and not of a
        // missing file.
        run = runCli({"dump-expr", definition(), m_dir.path(), out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: cannot read " + m_dir.path().toUtf8() + "\n");
        // The three runs above share this output path, so one check covers them all.
        QVERIFY(!QFile::exists(out));

        // The command does not create the folder. Both inputs are good here, so only the output
        // path can cause the error.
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
        // The file is made one byte longer than the limit, 16777216 + 1. It begins with a valid
        // section header, so its size is the only thing against it.
        QTest::newRow("over the size limit") << "large"
                                             << QByteArray("INI: file is too large (the limit is 16777216 bytes): ");
    }

    void unreadableDefinitionEndsTheCommand()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reason);
        // Each kind gets a path of its own, since a pipe, socket or folder left by one row could
        // not simply be overwritten by the next.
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
        // The script opens with a UTF-8 byte order mark, which must be skipped or the first verb
        // would not be known as set.
        const QString script = writeScript(QStringLiteral("plain.txt"), "\xEF\xBB\xBFset x 5\nlset y 2\nlookup x + y\n");
        const QString out = m_dir.filePath(QStringLiteral("plain.json"));
        const CliRun run = runCli({"dump-expr", ini, script, out});
        QCOMPARE(run.exitCode, 0);
        // set and lset both supply symbols: 5 + 2 gives 7. Neither leaves a record, and the plus
        // sign is written as an escape in Expr.
        QCOMPARE(readAll(out), QByteArray("[\n  {\n    \"Kind\": \"lookup\",\n    \"Expr\": \"x \\u002B y\",\n"
                                          "    \"Value\": 7\n  }\n]\n"));
    }

    void wrongArgumentCountIsUsage()
    {
        // The output path is left out. Exit code 1 tells this from a bad input, which gives 2.
        const CliRun run = runCli({"dump-expr", definition(), fixture(QStringLiteral("empty.txt"))});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, readGolden("usage.txt"));
    }
};

QTEST_GUILESS_MAIN(DumpExprTest)
#include "tst_dumpexpr.moc"
