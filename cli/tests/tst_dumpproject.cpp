/*
 * Runs the command line tool as a separate process and judges its two dump commands by what a
 * caller sees: exit code, standard error and the JSON file. Successful dumps are compared with
 * golden files or searched for key lines; failed ones must exit with 2, report an error and leave
 * no output. Folder contents captured before and after a project dump show that the inputs stay
 * untouched. The tests share one temporary folder, so an output that must not appear needs a name
 * no successful run writes.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFixtures = QStringLiteral(VL_FIXTURE_DIR "/project");

// An unreadable file gives the same empty array as an empty one, so a dump that was never written
// shows up as a mismatch against its golden text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Maps each name to its bytes, so comparing two snapshots finds added, removed and changed files
// alike. Subfolders are not entered.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readAll(QDir(folder).filePath(name)));
    return files;
}

// Runs the tool with its temporary folder pointed at the given one.
CliRun runWithTemp(const QStringList &arguments, const QString &temp)
{
    QProcess process;
    // Setting a process environment replaces the inherited one as a whole, so this copy keeps the
    // system's other variables for the tool.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temp);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VL_CLI_PATH), arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

class DumpProjectTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void projectDumpMatchesGoldenAndChangesNothing()
    {
        const QString folder = kFixtures + "/folder";
        const auto before = snapshot(folder);
        const QString out = m_dir.filePath("sorted.json");
        const CliRun run = runCli({"dump-project", folder + "/Sorted.vlproj", out});
        // Compared first, so a failing run shows the tool's own message rather than just a wrong
        // exit code.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(out), readGolden("project/sorted.json"));
        QCOMPARE(snapshot(folder), before);
    }

    // A project whose tune holds only page images is upgraded in memory;
    // its files stay as they were.
    void legacyTuneIsNotWrittenBack()
    {
        QTemporaryDir project;
        QVERIFY(QFile::copy(kFixtures + "/legacy-ecu.ini", project.filePath("mainController.ini")));
        QFile tune(project.filePath("Old.vltune"));
        QVERIFY(tune.open(QIODevice::WriteOnly));
        // The tune gives the signature "x" and no fields, while the dump must show "legacy 2.0"
        // and five fields, so neither can have been copied from these entries.
        tune.write(R"({"fields": {}, "signature": "x", "nPages": 2, "pages": {"1": "6AN7AgoUHig=", "2": "YWJjAAAA"}})");
        tune.close();
        QFile document(project.filePath("Old.vlproj"));
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.write(R"({"name": "Old"})");
        document.close();
        // Taken once the written files are closed, since before that their text could still sit in
        // QFile's buffer.
        const auto before = snapshot(project.path());
        const QString out = m_dir.filePath("old.json");
        const CliRun run = runCli({"dump-project", project.filePath("Old.vlproj"), out});
        QCOMPARE(run.exitCode, 0);
        const QByteArray text = readAll(out);
        QVERIFY(text.contains("\"fieldCount\": 5,"));
        QVERIFY(text.contains("\"scalarValue\": 12.3,"));
        QVERIFY(text.contains("\"signature\": \"legacy 2.0\","));
        QCOMPARE(snapshot(project.path()), before);
    }

    void legacyFixtureMatchesGolden()
    {
        QTemporaryDir temp;
        const QString out1 = m_dir.filePath("legacy1.json");
        const QString out2 = m_dir.filePath("legacy2.json");
        const QStringList inputs = {kFixtures + "/legacy-ecu.ini", kFixtures + "/legacy-ecu.bin"};
        const CliRun first = runWithTemp(QStringList{"dump-project-legacy"} + inputs + QStringList{out1}, temp.path());
        QCOMPARE(first.err, QByteArray());
        QCOMPARE(first.exitCode, 0);
        // The same inputs go to a second output file, so that equal bytes show the dump does not
        // vary between runs.
        QCOMPARE(runWithTemp(QStringList{"dump-project-legacy"} + inputs + QStringList{out2}, temp.path()).exitCode, 0);
        QCOMPARE(readAll(out1), readGolden("project/legacy-ecu.json"));
        QCOMPARE(readAll(out2), readAll(out1));
        // Both runs had this as their temporary folder, and neither may leave files behind in it.
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void legacyImageErrors_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("message");
        const QByteArray full = readAll(kFixtures + "/legacy-ecu.bin");
        // Page 2 starts at 8 and takes 6 bytes, so a whole image has 8 + 6 = 14 bytes and 13 cuts
        // off the last one.
        QTest::newRow("one byte short") << full.left(13)
                                        << QByteArray("ERROR: image too short: page 2 needs 6 bytes at 8, image is 13\n");
        QTest::newRow("one byte more") << full + 'x'
                                       << QByteArray("ERROR: image has 1 trailing bytes beyond the declared pages\n");
    }

    void legacyImageErrors()
    {
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, message);
        const QString path = m_dir.filePath("image.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
        file.close();
        const QString out = m_dir.filePath("never.json");
        const CliRun run = runCli({"dump-project-legacy", kFixtures + "/legacy-ecu.ini", path, out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, message);
        QVERIFY(!QFile::exists(out));
    }

    // A definition that holds none (here 0 bytes, with the 0-byte image of
    // its no pages) gives no project to dump.
    void legacyFixtureOnNoDefinition()
    {
        const QString ini = m_dir.filePath("nothing.ini");
        const QString image = m_dir.filePath("nothing.bin");
        for (const QString &path : {ini, image}) {
            QFile file(path);
            // Opening for writing is enough to create the empty file.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString out = m_dir.filePath("never.json");
        const CliRun run = runCli({"dump-project-legacy", ini, image, out});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("ERROR: INI: not an ECU definition (no signature and no page): ")
                     && run.err.endsWith("/nothing.ini\n"),
                 run.err);
        QVERIFY(!QFile::exists(out));
    }

    void failures()
    {
        // Both runs name the same output, so the one check at the end covers them.
        const QString out = m_dir.filePath("none.json");
        CliRun run = runCli({"dump-project", m_dir.filePath("missing.vlproj"), out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: Project file not found: " + m_dir.filePath("missing.vlproj").toUtf8() + "\n");
        run = runCli({"dump-project-legacy", kFixtures + "/legacy-ecu.ini", m_dir.filePath("missing.bin"), out});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, "ERROR: cannot read " + m_dir.filePath("missing.bin").toUtf8() + "\n");
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(DumpProjectTest)
#include "tst_dumpproject.moc"
