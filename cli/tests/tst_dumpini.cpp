/*
 * Runs dump-ini on fixture definitions and compares the JSON it writes, byte for byte, with
 * goldens: the whole document, or the part that a --sections preset selects. Tests that write
 * output delete the file before each run, so that a run which writes nothing cannot pass on the
 * result of the one before. The error tests pin the exit code and the exact message: 1 for a
 * mistake in the arguments, 2 for a file that cannot be read or written.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VL_FIXTURE_DIR "/") + QString::fromUtf8(name);
}

// Gives empty bytes when the file is missing or cannot be opened, so callers must make sure that
// the golden they compare with is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DumpIniTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and rows, and removed with the object; files written by one row remain
    // for the next.
    QTemporaryDir m_dir;

private slots:
    void constantsPresetMatchesGolden_data()
    {
        // The definition is a name below the fixture folder and the golden a name for readGolden;
        // the two need not match.
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("golden");
        QTest::newRow("pages, settings and extensions") << "constants-preset.ini"
                                                        << "ini-sections/constants-preset.constants.json";
        QTest::newRow("empty definition") << "empty.ini" << "ini-sections/empty.constants.json";
        QTest::newRow("bare-name slots, #define comments, prefix-only macro names")
            << "older-firmware.ini" << "ini-sections/older-firmware.constants.json";
    }
    void constantsPresetMatchesGolden()
    {
        QFETCH(QString, definition);
        QFETCH(QString, golden);
        const QString in = QStringLiteral(VL_FIXTURE_DIR "/") + definition;
        const QString out = m_dir.filePath(QStringLiteral("preset.json"));
        const QByteArray expected = readGolden(golden);
        // An empty golden would equal the empty bytes that readAll gives for an output never
        // written, and the test would pass without a result.
        QVERIFY(!expected.isEmpty());
        // The option may stand before, between or after the two paths.
        const QList<QStringList> orders = {{"dump-ini", in, out, "--sections", "constants"},
                                           {"dump-ini", "--sections", "constants", in, out},
                                           {"dump-ini", in, "--sections", "constants", out},
                                           {"dump-ini", "--sections", "ui-defs", in, out, "--sections", "constants"}};
        for (const QStringList &arguments : orders) {
            QFile::remove(out);
            const CliRun run = runCli(arguments);
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.out.isEmpty());
            QVERIFY(run.err.isEmpty());
            QCOMPARE(readAll(out), expected);
        }
    }

    void wholeDocumentAndUiDefsMatchGoldens_data()
    {
        // The definition is a full path here, because one of the inputs lies outside the fixture
        // folder. The name picks both goldens: all-records stands for ini/all-records.json and
        // ini-sections/all-records.ui-defs.json.
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("name");
        QTest::newRow("one of every record") << fixture("all-records.ini") << "all-records";
        QTest::newRow("sections opened again")
            << QStringLiteral(VL_SOURCE_DIR "/lib/ini/tests/fixtures/composite-reopen.ini") << "composite-reopen";
        QTest::newRow("empty definition") << fixture("empty.ini") << "empty";
    }
    void wholeDocumentAndUiDefsMatchGoldens()
    {
        QFETCH(QString, definition);
        QFETCH(QString, name);
        const QString out = m_dir.filePath(QStringLiteral("document.json"));
        const QByteArray whole = readGolden(QStringLiteral("ini/%1.json").arg(name));
        const QByteArray uiDefs = readGolden(QStringLiteral("ini-sections/%1.ui-defs.json").arg(name));
        QVERIFY(!whole.isEmpty() && !uiDefs.isEmpty());

        // An empty preset name is no preset; the same input gives the same bytes every time.
        const QList<QStringList> wholeRuns = {{"dump-ini", definition, out},
                                              {"dump-ini", definition, out, "--sections", ""},
                                              {"dump-ini", definition, out}};
        for (const QStringList &arguments : wholeRuns) {
            QFile::remove(out);
            const CliRun run = runCli(arguments);
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.err.isEmpty());
            QCOMPARE(readAll(out), whole);
        }
        // The whole document from the last run is still at this path and has to go before the
        // preset writes there.
        QFile::remove(out);
        const CliRun run = runCli({"dump-ini", "--sections", "ui-defs", definition, out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(out), uiDefs);
    }

    void argumentErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        const QString in = fixture("constants-preset.ini");
        const QString out = m_dir.filePath(QStringLiteral("never-written.json"));
        QTest::newRow("option without name")
            << QStringList{in, out, "--sections"} << 1 << QByteArray("ERROR: --sections needs a preset name\n");
        // Preset names are compared with their case: Constants is not constants.
        QTest::newRow("unknown preset")
            << QStringList{in, out, "--sections", "Constants"} << 1
            << QByteArray("ERROR: unknown --sections preset 'Constants' (known: constants, ui-defs)\n");
        // Both the preset and the file are wrong, and the preset is reported, with exit code 1: it
        // is checked before the definition is looked for.
        QTest::newRow("unknown preset before a missing file")
            << QStringList{"/no/such/file.ini", out, "--sections", "tables"} << 1
            << QByteArray("ERROR: unknown --sections preset 'tables' (known: constants, ui-defs)\n");
        QTest::newRow("missing definition")
            << QStringList{"/no/such/file.ini", out, "--sections", "constants"} << 2
            << QByteArray("ERROR: no such file: /no/such/file.ini\n");
        // The fixture folder itself is given as the definition. It exists, so the command gets
        // past the missing-file check and fails on opening it.
        QTest::newRow("unreadable definition")
            << QStringList{QStringLiteral(VL_FIXTURE_DIR), out, "--sections", "constants"} << 2
            << QByteArray("ERROR: INI: cannot open file: " VL_FIXTURE_DIR "\n");
        // The definition and preset are good, so the command gets as far as the output; it does
        // not create the missing folder.
        QTest::newRow("unwritable output")
            << QStringList{in, "/no/such/folder/out.json", "--sections", "constants"} << 2
            << QByteArray("ERROR: cannot write /no/such/folder/out.json: its folder /no/such/folder does not exist\n");
    }
    void argumentErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        const CliRun run = runCli(QStringList{"dump-ini"} + arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err, message);
        QVERIFY(run.out.isEmpty());
        // All rows but the unwritable one name this file as their output. The folder outlives the
        // rows, so a file written by one row would fail the later ones as well.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("never-written.json"))));
    }

    void wrongPositionalCountPrintsUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The option and its value do not count as paths: three words follow the command, yet only
        // a.ini is one.
        QTest::newRow("one path") << QStringList{"dump-ini", "a.ini", "--sections", "constants"};
        QTest::newRow("three paths") << QStringList{"dump-ini", "a.ini", "b.json", "c.json"};
    }
    void wrongPositionalCountPrintsUsage()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = runCli(arguments);
        // The count is judged before any file is looked for: a missing definition would give 2 and
        // a message of its own instead of the usage text.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, readGolden("usage.txt"));
    }
};

QTEST_GUILESS_MAIN(DumpIniTest)
#include "tst_dumpini.moc"
