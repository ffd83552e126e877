// The package for sharing and its import: the round trip, the naming rules,
// the datalog list, and crafted archives (unsafe names, lying sizes, bombs,
// bad checksums, ZIP64, the 512 MiB limit, two definitions).

#include "AppFixture.h"

#include "base/ZipReader.h"
#include "viewdata/SharedPackage.h"

#include "ZipBuilder.h"

#include <QSignalSpy>

namespace {

// A file that cannot be read gives empty bytes, so callers compare with content that is not empty
// and a missing file fails the comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folders on the way, so callers can name a file in a folder that does not exist yet.
// The file closes as the function returns, so its bytes are written out before the caller uses the
// path. A failure ends the program: QVERIFY only fits functions that return nothing.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A tune of the test definition with one value set, as an MSQ file.
QByteArray tuneMsq()
{
    // Built once, by the first caller, since it takes a whole project to make. The later archives
    // get the same bytes, which the size sums in the archive tests rely on: they subtract
    // tuneMsq().size() and then pack the same tune.
    static const QByteArray bytes = [] {
        AppFixture fixture;
        if (!fixture.createProject(QStringLiteral("Source")))
            qFatal("no source project");
        fixture.app->projectManager().setValue(QStringLiteral("rpmLimit"), 0, 6500);
        const QString path = fixture.home.filePath(QStringLiteral("tune.msq"));
        if (!fixture.app->exportMsqFile(path))
            qFatal("no tune export");
        return fileBytes(path);
    }();
    return bytes;
}

// A complete package, with one tune and one definition, and the extra entries after them. A test
// adds just the entry it is about, so that entry alone decides the outcome. The tune's file name
// gives the project its name: Car.msq becomes the project Car.
testzip::Archive packageWith(QList<testzip::Entry> extra, const QByteArray &tuneName = "Car.msq")
{
    testzip::Archive archive;
    archive.entries << testzip::file(tuneName, tuneMsq())
                    << testzip::file("mainController.ini", readFixture(QStringLiteral("app-ecu.ini")));
    archive.entries << extra;
    return archive;
}

// One import in a program of its own. The error keeps the text of the first message reported and
// stays empty when none was.
struct Importer {
    AppFixture fixture;
    QString error;

    bool run(const QByteArray &archive, const QString &projectsDir = {})
    {
        const QString path = writeFile(fixture.home.filePath(QStringLiteral("in.zip")), archive);
        // Attached before the import starts, since the error can be reported while the call is
        // still running.
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        // Only a null folder means the fixture's own; any other text, such as the relative path of
        // a later test, reaches the import as it is.
        const bool ok = fixture.app->importSharedProject(QUrl::fromLocalFile(path).toString(),
                                                        projectsDir.isNull() ? fixture.projects.path() : projectsDir);
        if (!errors.isEmpty()) {
            if (errors.first().at(0).toString() != QLatin1String("Cannot import shared project"))
                qWarning("unexpected title %s", qPrintable(errors.first().at(0).toString()));
            error = errors.first().at(1).toString();
        }
        return ok;
    }
};

// Names in the order the reader lists them, so a comparison also checks the order of the entries.
QStringList entryNames(const QString &zip)
{
    vl::ZipReader reader(zip);
    QStringList names;
    for (const vl::ZipEntry &entry : reader.entries())
        names << entry.name;
    return names;
}

} // namespace

class SharedProjectTest : public QObject
{
    Q_OBJECT

private slots:
    void exportThenImport()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        // The same manager serves the whole test: up to the import it holds Track car, after it
        // the imported project.
        auto &manager = fixture.app->projectManager();
        manager.setValue(QStringLiteral("rpmLimit"), 0, 6500);
        const QDir projectDir = QFileInfo(manager.projectPath).absoluteDir();
        // The two logs lie in different folders under names that differ only in case. The package
        // puts both in one folder, where they would collide on a file system that ignores case, so
        // the second is packed as Run (2).mlg.
        const QString first = writeFile(projectDir.filePath("a/run.mlg"), "first log");
        const QString second = writeFile(projectDir.filePath("b/Run.mlg"), "second log");

        // One log is given as a plain path and the other as a file URL; both forms have to work.
        // The blanks and the line break around the notes are there to show that the text is packed
        // unchanged.
        const QVariantMap result =
            fixture.app->exportForDiscord(QStringLiteral("  help me  \n"), {first, QUrl::fromLocalFile(second).toString()});
        QVERIFY2(result.value("ok").toBool(), qPrintable(result.value("error").toString()));
        const QString zip = result.value("path").toString();
        // The stamp separates the time with dashes, as a colon is not allowed in a Windows file
        // name.
        QVERIFY(QRegularExpression(QStringLiteral("/exports/Track car-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.zip$"))
                    .match(zip)
                    .hasMatch());
        QCOMPARE(result.value("size").toLongLong(), QFileInfo(zip).size());
        QCOMPARE(result.value("overDiscordLimit").toBool(), false);
        QVERIFY(fixture.app->statusMessage().startsWith(
            QStringLiteral("Copied %1 to the clipboard (0.0 MB) - paste it into Discord").arg(QFileInfo(zip).fileName())));
        QCOMPARE(entryNames(zip), (QStringList{"Track car.msq", "mainController.ini", "notes.txt", "logs/run.mlg",
                                               "logs/Run (2).mlg"}));
        vl::ZipReader reader(zip);
        // The list just compared fixes the positions: entry 2 is the notes and entry 1 the
        // definition.
        QCOMPARE(reader.read(reader.entries().at(2)), QByteArray("  help me  \n"));
        QCOMPARE(reader.read(reader.entries().at(1)), readFixture(QStringLiteral("app-ecu.ini")));
        // Packages are never offered as datalogs.
        QVERIFY(!fixture.app->projectDatalogs().isEmpty());
        for (const QVariant &log : fixture.app->projectDatalogs())
            QVERIFY(!log.toMap().value("name").toString().startsWith("exports/"));

        // Imported beside the original: the name is taken, so "Track car 2".
        QVERIFY(fixture.app->importSharedProject(QUrl::fromLocalFile(zip).toString(), fixture.projects.path()));
        QCOMPARE(manager.project->name, QStringLiteral("Track car 2"));
        QVERIFY(manager.project->workOffline);
        QCOMPARE(manager.project->description, QStringLiteral("  help me  \n"));
        QCOMPARE(manager.value(QStringLiteral("rpmLimit"), 0), 6500.0);
        const QDir imported = QFileInfo(manager.projectPath).absoluteDir();
        QCOMPARE(imported.dirName(), QStringLiteral("Track car 2"));
        // The log from folder a keeps its name and the one from folder b its numbered name;
        // comparing the contents shows that neither was written over the other.
        QCOMPARE(fileBytes(imported.filePath("logs/run.mlg")), QByteArray("first log"));
        QCOMPARE(fileBytes(imported.filePath("logs/Run (2).mlg")), QByteArray("second log"));
        QVERIFY2(fixture.app->statusMessage().startsWith(QStringLiteral("Imported shared project Track car 2 (")),
                 qPrintable(fixture.app->statusMessage()));
        QVERIFY(fixture.app->statusMessage().endsWith(QStringLiteral(" tune field(s), 2 datalog(s))")));
        // The import may not be the only restore point, so the whole list is searched for its
        // reason.
        bool restorePoint = false;
        for (const QVariant &point : fixture.app->restorePoints())
            restorePoint |= point.toMap().value("reason").toString() == QLatin1String("Imported shared project");
        QVERIFY(restorePoint);
    }

    // The project open when a shared project is imported is left as a
    // close leaves it: its unsaved tune is saved, or, where the save fails,
    // the window asks before anything of it is dropped.
    void importLeavesTheOpenProjectAsACloseDoes_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails, asked") << true;
    }

    // Both rows leave an unsaved 901 in project Left and then import a good package. If the save
    // works, the import goes through at once and the value is on disk. If it fails, run() returns
    // false, Left stays open with its value, and the import goes on only after the question is
    // answered.
    void importLeavesTheOpenProjectAsACloseDoes()
    {
        QFETCH(bool, saveFails);
        Importer importer;
        AppController &app = *importer.fixture.app;
        QVERIFY(importer.fixture.createProject(QStringLiteral("Left")));
        auto &manager = app.projectManager();
        const QString left = manager.projectPath;
        manager.setValue(QStringLiteral("idleTarget"), 0, 901);
        // With its file gone from the disk the open project can no longer be saved in place, which
        // makes the import stop and ask.
        if (saveFails)
            QVERIFY(QFile::remove(left));
        const bool imported = importer.run(packageWith({}).build());
        if (!saveFails) {
            QVERIFY2(imported, qPrintable(importer.error));
            QVERIFY(manager.projectPath != left);
            // A second manager reads the project from disk, so the check sees what was saved and
            // not what the first manager still has in memory.
            vl::project::ProjectManager reader;
            reader.openProject(left);
            QCOMPARE(reader.value(QStringLiteral("idleTarget"), 0), 901.0);
            return;
        }
        QVERIFY(!imported);
        QVERIFY(!app.unsavedAtClose().isEmpty());
        QCOMPARE(manager.projectPath, left);
        QCOMPARE(manager.value(QStringLiteral("idleTarget"), 0), 901.0);
        const QString elsewhere = importer.fixture.home.filePath(QStringLiteral("kept.msq"));
        // The answer gives the tune a new file. The import that was held back then finishes by
        // itself: 901 is in that file and the open project is Car, without a second call to run().
        app.answerUnsavedAtClose(0, elsewhere);
        QVERIFY(fileBytes(elsewhere).contains("901"));
        QVERIFY(manager.projectPath != left);
        QCOMPARE(manager.project->name, QStringLiteral("Car"));
    }

    void exportFailures()
    {
        AppFixture fixture;
        QCOMPARE(fixture.app->exportForDiscord({}, {}).value("error").toString(), QStringLiteral("No project loaded."));
        QVERIFY(fixture.createProject(QStringLiteral("Fails")));
        const QDir projectDir = QFileInfo(fixture.app->projectManager().projectPath).absoluteDir();
        const QString gone = projectDir.filePath("logs/gone.mlg");
        const QVariantMap missing = fixture.app->exportForDiscord(QStringLiteral(" \n "), {gone});
        QCOMPARE(missing.value("error").toString(), QStringLiteral("Cannot read ") + gone);
        // A missing folder lists as empty too, so this holds whether or not the failed export made
        // the exports folder; what counts is that no partial package stays behind.
        QVERIFY(QDir(projectDir.filePath("exports")).entryList(QDir::Files).isEmpty());

        // 4 GiB would need ZIP64: refused before anything is read.
        const QString huge = projectDir.filePath("logs/huge.mlg");
        QFile sparse(writeFile(huge, "x"));
        // Growing the file by its size alone writes no data, so on a file system with sparse files
        // the test does not need 4 GiB of disk.
        QVERIFY(sparse.resize(sharedpackage::kMaxZipSize));
        const QVariantMap tooLarge = fixture.app->exportForDiscord({}, {huge});
        QCOMPARE(tooLarge.value("error").toString(), QStringLiteral("Could not write the zip archive."));
        QVERIFY(QDir(projectDir.filePath("exports")).entryList(QDir::Files).isEmpty());
        QFile::remove(huge);

        // Notes of blanks only count as none, so the package has no notes.txt; notes with any text
        // keep their blanks, as the round trip shows.
        const QVariantMap plain = fixture.app->exportForDiscord(QStringLiteral(" \n "), {});
        QCOMPARE(entryNames(plain.value("path").toString()), (QStringList{"Fails.msq", "mainController.ini"}));
    }

    void exportSanitizesTheName()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Odd")));
        // Only the name in memory changes; the project was created as Odd, so its folder never
        // needs these characters. Each of the five reserved ones becomes one underscore and the
        // blank stays: A/B: "c"? gives A_B_ _c__, for the package and for the tune in it.
        fixture.app->projectManager().project->name = QStringLiteral("A/B: \"c\"?");
        const QVariantMap result = fixture.app->exportForDiscord({}, {});
        QVERIFY(result.value("ok").toBool());
        QVERIFY(QFileInfo(result.value("path").toString()).fileName().startsWith(QStringLiteral("A_B_ _c__-")));
        QCOMPARE(entryNames(result.value("path").toString()).first(), QStringLiteral("A_B_ _c__.msq"));
    }

    void datalogList()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->projectDatalogs().isEmpty());
        QVERIFY(fixture.createProject(QStringLiteral("Logs")));
        QVERIFY(fixture.app->projectDatalogs().isEmpty());
        const QDir dir = QFileInfo(fixture.app->projectManager().projectPath).absoluteDir();
        // Just three of these are datalogs to offer. The folder exports is left out by its exact
        // case, so Exports is listed; the suffix counts in any case but must come last, which
        // drops run1.mlg.bak; a hidden folder and a hidden file are both passed over.
        for (const char *name : {"exports/old.csv", "Exports/old.csv", "logs/deep/x.MSL", "RUN1.MLG", "run1.mlg.bak",
                                 ".hidden/a.mlg", "logs/.b.mlg"})
            writeFile(dir.filePath(name), "log");
        QStringList names;
        for (const QVariant &entry : fixture.app->projectDatalogs()) {
            const QVariantMap map = entry.toMap();
            names << map.value("name").toString();
            // Each file holds the three bytes of "log".
            QCOMPARE(map.value("size").toLongLong(), 3);
            QVERIFY(QFileInfo(map.value("path").toString()).isAbsolute());
            QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(map.value("date").toString()).hasMatch());
        }
        // Sorted here so that the test does not depend on the order of the list; capitals sort
        // before small letters.
        names.sort();
        QCOMPARE(names, (QStringList{"Exports/old.csv", "RUN1.MLG", "logs/deep/x.MSL"}));
    }

    void logEntryNames()
    {
        QSet<QString> taken;
        QStringList names;
        for (const char *file : {"run.mlg", "run.mlg", "RUN.MLG", "other.csv", "run (2).mlg"})
            names << sharedpackage::logEntryName(QString::fromLatin1(file), taken);
        // Names are compared without regard to case but keep their own. RUN.MLG meets run.mlg and
        // run (2).mlg and so takes number 3. The last file is itself called run (2).mlg, which is
        // taken by then, so it gets a number of its own after the one it has.
        QCOMPARE(names, (QStringList{"run.mlg", "run (2).mlg", "RUN (3).MLG", "other.csv", "run (2) (2).mlg"}));
    }

    void projectNames_data()
    {
        QTest::addColumn<QString>("tune");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Track car" << "Track car";
        // Only the exact lower-case tune is replaced by the general name; the next row keeps Tune
        // as a name somebody chose.
        QTest::newRow("tune") << "tune" << "Shared Project";
        QTest::newRow("Tune keeps its case") << "Tune" << "Tune";
        QTest::newRow("question mark") << "What?" << "What_";
        QTest::newRow("reserved characters") << "a<b>c:d\"e/f\\g|h*i" << "a_b_c_d_e_f_g_h_i";
        // Joined from two pieces because a hexadecimal escape takes in every hexadecimal digit
        // after it: written in one, the b would become part of the character's code.
        QTest::newRow("control character") << QStringLiteral("a\x01") + "b" << "a_b";
        QTest::newRow("blanks only") << "   " << "Shared Project";
        QTest::newRow("trimmed") << "  car  " << "car";
    }
    void projectNames()
    {
        QFETCH(QString, tune);
        QFETCH(QString, name);
        QCOMPARE(sharedpackage::importedProjectName(tune), name);
    }

    void entryNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::addColumn<bool>("datalog");
        QTest::newRow("log") << "logs/run.mlg" << false << true;
        QTest::newRow("capital suffix") << "RUN1.MLG" << false << true;
        QTest::newRow("msl") << "x.msl" << false << true;
        QTest::newRow("backup suffix") << "run1.mlg.bak" << false << false;
        QTest::newRow("parent folder") << "../evil.ini" << true << false;
        // Two periods are refused wherever they stand, so a harmless looking file name is turned
        // down as well.
        QTest::newRow("two periods in a name") << "Track..car.msq" << true << false;
        QTest::newRow("absolute") << "/etc/x" << true << false;
        // The two answers are independent: the suffix alone makes this a datalog, so being one
        // says nothing about whether the path may be used.
        QTest::newRow("backslash") << "a\\b.mlg" << true << true;
        // On Windows a letter and a colon name a drive, so such an entry could lead out of the
        // project's folder.
        QTest::newRow("colon") << "c:x" << true << false;
    }
    void entryNameRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, unsafe);
        QFETCH(bool, datalog);
        QCOMPARE(sharedpackage::isUnsafeEntryName(name), unsafe);
        QCOMPARE(sharedpackage::isDatalogFile(name), datalog);
    }

    void refusedArchives_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("error");
        const QString unreadable = QStringLiteral("This is not a readable zip file.");

        // The rest of the package is complete, so the name alone causes the refusal, and the
        // message repeats it as the archive spells it.
        for (const char *name : {"../evil.ini", "/etc/x", "a\\b.mlg", "c:x", "logs/Track..car.mlg"})
            QTest::addRow("unsafe %s", name) << packageWith({testzip::file(name, "x")}).build()
                                             << QStringLiteral("The zip contains an unsafe path: ") + name;
        QTest::newRow("two definitions") << packageWith({testzip::file("B.INI", "x")}).build()
                                         << QStringLiteral("The zip contains more than one .ini file.");
        QTest::newRow("two tunes") << packageWith({testzip::file("other.MSQ", "x")}).build()
                                   << QStringLiteral("The zip contains more than one .msq file.");
        testzip::Archive onlyLogs;
        onlyLogs.entries << testzip::file("logs/run.mlg", "log") << testzip::file("docs/extra.ini", "x");
        QTest::newRow("only datalogs") << onlyLogs.build()
                                       << QStringLiteral("The zip must contain a tune (.msq) and an ECU definition (.ini).");

        // Declares what is left of the limit after the tune and the definition, plus one, so the
        // package comes to exactly one byte too many. Only one byte is really stored: the sum of
        // the declared sizes must be enough to refuse it.
        testzip::Entry big = testzip::file("docs/big.bin", "x", 0);
        big.declaredSize = quint32(sharedpackage::kMaxUnpackedSize - tuneMsq().size()
                                   - readFixture(QStringLiteral("app-ecu.ini")).size() + 1);
        big.compressedSize = 1;
        QTest::newRow("one byte over 512 MiB") << packageWith({big}).build()
                                               << QStringLiteral("The zip is larger than 512 MB unpacked.");

        // Holds 1000 bytes but declares 10. The total passes the size limit, so the difference has
        // to be caught while this entry is unpacked.
        testzip::Entry lying = testzip::file("logs/run.mlg", QByteArray(1000, 'a'));
        lying.declaredSize = 10;
        QTest::newRow("entry longer than declared (bomb)") << packageWith({lying}).build()
                                                           << QStringLiteral("Cannot extract logs/run.mlg");
        testzip::Entry shortEntry = testzip::file("logs/run.mlg", QByteArray(10, 'a'));
        shortEntry.declaredSize = 1000;
        QTest::newRow("entry shorter than declared") << packageWith({shortEntry}).build()
                                                     << QStringLiteral("Cannot extract logs/run.mlg");
        // The sizes are right here, which leaves the checksum as the only thing that can give the
        // entry away.
        testzip::Entry badCrc = testzip::file("logs/run.mlg", "log data");
        badCrc.crc = 1234;
        QTest::newRow("bad CRC") << packageWith({badCrc}).build() << QStringLiteral("Cannot extract logs/run.mlg");
        testzip::Entry zip64 = testzip::file("logs/run.mlg", "log");
        // In a 32-bit size field this value means that the real size is in a ZIP64 record. The
        // archive is refused as unreadable, not as one over the size limit.
        zip64.declaredSize = 0xFFFFFFFFu;
        QTest::newRow("ZIP64 size marker") << packageWith({zip64}).build() << unreadable;
        QTest::newRow("not a zip") << QByteArray("PK but not really") << unreadable;

        // Put together by hand, because packageWith adds a good definition of its own and the
        // archive would then be refused for having two.
        testzip::Archive bigDefinition;
        testzip::Entry ini = testzip::file("mainController.ini", readFixture(QStringLiteral("app-ecu.ini")));
        // One byte over 16 MiB (16 * 1024 * 1024 + 1). That is far below the limit for the whole
        // package, so the refusal comes from the definition's own limit.
        ini.declaredSize = 16777217;
        bigDefinition.entries << testzip::file("Car.msq", tuneMsq()) << ini;
        QTest::newRow("definition over 16 MiB") << bigDefinition.build()
                                                << QStringLiteral("Cannot extract mainController.ini");
    }
    void refusedArchives()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, error);
        Importer importer;
        QVERIFY(!importer.run(archive));
        QCOMPARE(importer.error, error);
        // A refused archive leaves nothing behind: no project is open and the projects folder is
        // still empty. The archive itself was written to the home folder, so it does not count
        // here.
        QVERIFY(!importer.fixture.app->hasProject());
        QVERIFY(QDir(importer.fixture.projects.path()).isEmpty());
    }

    void acceptedArchives()
    {
        // The 20 bytes left free are the other entries: 3 for log, four times 3 for ign and 5 for
        // notes. The package therefore declares exactly the limit, which is still accepted. Its
        // single stored byte does not match the declared size, so the import also has to pass over
        // this entry without unpacking it.
        testzip::Entry big = testzip::file("docs/big.bin", "x", 0);
        big.declaredSize = quint32(sharedpackage::kMaxUnpackedSize - tuneMsq().size()
                                   - readFixture(QStringLiteral("app-ecu.ini")).size() - 20);
        big.compressedSize = 1;
        testzip::Entry described = testzip::file("logs/run.mlg", "log");
        // This flag says that the sizes and the checksum follow the data. The local header then
        // holds zeros, and the reader has to take them from the central directory.
        described.flags |= 0x0008;
        described.localSizesZero = true;
        // The entries with ign must all be passed over: a suffix that is no datalog's, a folder
        // below logs, Logs with a capital, and notes that are not at the top level. NOTES.TXT at
        // the top level is read as the notes whatever its case.
        testzip::Archive archive = packageWith(
            {big, described, testzip::file("logs/run.txt", "ign"), testzip::file("logs/sub/run.mlg", "ign"),
             testzip::file("Logs/run.mlg", "ign"), testzip::file("docs/notes.txt", "ign"),
             testzip::file("NOTES.TXT", "notes")},
            "tune.msq");
        Importer importer;
        QVERIFY2(importer.run(archive.build()), qPrintable(importer.error));
        auto &manager = importer.fixture.app->projectManager();
        QCOMPARE(manager.project->name, QStringLiteral("Shared Project"));
        QCOMPARE(manager.project->description, QStringLiteral("notes"));
        const QDir logs(QFileInfo(manager.projectPath).absoluteDir().filePath("logs"));
        // Comparing the whole list shows that run.mlg arrived and that no ignored entry was
        // written beside it.
        QCOMPARE(logs.entryList(QDir::Files), QStringList{"run.mlg"});
    }

    void relativeProjectsFolder()
    {
        Importer importer;
        QVERIFY(!importer.run(packageWith({}).build(), QStringLiteral("relative/folder")));
        QCOMPARE(importer.error, QStringLiteral("Choose a full path for the projects folder."));
    }

    void missingArchive()
    {
        AppFixture fixture;
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        const QString path = fixture.home.filePath("none.zip");
        // The archive is given as a plain path here, where the other imports pass a URL, and the
        // message names it as given.
        QVERIFY(!fixture.app->importSharedProject(path, fixture.projects.path()));
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Cannot open ") + path);
    }
};

QTEST_MAIN(SharedProjectTest)
#include "tst_sharedproject.moc"
