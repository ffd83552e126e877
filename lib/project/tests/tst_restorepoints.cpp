/*
 * Drives a RestorePointService through a real ProjectManager and checks both what it reports and
 * what lies on disk. Before each test the project folder is emptied and a project is created from
 * a small fixture definition, with both clocks fixed, so file names and dates can be compared
 * exactly. Tests then change the tune, the settings or the folder's contents, call create, list,
 * load, prune or remove, and compare the results. Because the service is built last and on top of
 * the other two objects, a test may alter settings or project afterwards and expect the next call
 * to see it.
 */
#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "project/RestorePoints.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::project;

// Qt Test runs the private slots as tests, except init, which runs before each test and each data
// row, and a slot ending in _data, which supplies the rows for its namesake.
class RestorePointsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    QTemporaryDir m_folder;
    std::unique_ptr<AppSettingsService> m_settings;
    std::unique_ptr<ProjectManager> m_manager;
    // Declared after the settings and the manager it is built on, so it is destroyed before them.
    std::unique_ptr<RestorePointService> m_service;
    QDateTime m_now;

    // Reads the disk directly, so that list() is not checked against itself. A missing folder also
    // gives an empty list.
    QStringList fileNames() const
    {
        return QDir(m_folder.filePath("restorepoints")).entryList({"*.msq"}, QDir::Files, QDir::Name);
    }

    // The folder must exist already, as opening a file for writing does not make it. A failed
    // QVERIFY leaves only this helper, not the test that called it.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_service->folder()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void init()
    {
        // A restore point left by the previous test would hold the name the fixed clock gives, and
        // the next one would move on a second.
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
        m_settings = std::make_unique<AppSettingsService>(m_data.path());
        // m_data outlives each test, so the settings are put back to their defaults here.
        m_settings->settings = AppSettings();
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Turbo build", VL_FIXTURE_DIR "/small-ecu.ini", m_folder.path(), IniSettings());
        m_service = std::make_unique<RestorePointService>(*m_manager, *m_settings);
        // The single-digit month, day and minute show the zero padding in names, and second 59
        // makes the next second carry into the minute.
        m_now = QDateTime(QDate(2025, 3, 7), QTime(18, 4, 59));
        // Reads m_now at each call, so a test moves time on by assigning to it.
        m_service->clock = [this] { return m_now; };
    }

    void createAndList()
    {
        // The line break is stored in the project as a character reference and must come back in
        // the notes as a real newline.
        m_manager->project->tuneComments = "line one&#10;line two";
        QVERIFY(m_service->create("Manual"));
        QCOMPARE(fileNames(), QStringList({"Turbo build_2025-03-07_18.04.59.msq"}));
        const auto points = m_service->list();
        QCOMPARE(points.size(), size_t(1));
        QCOMPARE(points[0].reason, QString("Manual"));
        QCOMPARE(points[0].projectName, QString("Turbo build"));
        QCOMPARE(points[0].signature, QString("small 1.0"));
        QCOMPARE(points[0].notes, QString("line one\nline two"));
        QCOMPARE(points[0].timestamp, m_now);
        const auto document = m_service->load(points[0].filePath);
        QVERIFY(document);
        // Comes from the service's clock; the manager's would give January 1.
        QCOMPARE(document->writeDate, QString("Fri Mar 07 18:04:59 2025"));
        QCOMPARE(document->author, QString("Velmora"));
    }

    void sameSecondMovesOn()
    {
        // The tune does not change between the two calls, so the second would otherwise be
        // skipped.
        m_settings->settings.RestorePointSkipNoChanges = false;
        QVERIFY(m_service->create("a"));
        QVERIFY(m_service->create("b"));
        QCOMPARE(fileNames(), QStringList({"Turbo build_2025-03-07_18.04.59.msq", "Turbo build_2025-03-07_18.05.00.msq"}));
        const auto points = m_service->list();
        QCOMPARE(points[0].reason, QString("b")); // newest first
        // The document is dated by the moved time, 18:05:00, although the clock still says
        // 18:04:59, so name and content agree.
        QCOMPARE(m_service->load(points[0].filePath)->writeDate, QString("Fri Mar 07 18:05:00 2025"));
    }

    void skipsUnchangedTune()
    {
        QVERIFY(m_service->create("first"));
        m_now = m_now.addSecs(10);
        QVERIFY(!m_service->create("same"));
        // A comment, units or digits are not a change of the tune; a cell value, set below, is.
        m_manager->project->tuneComments = "only the comment changed";
        m_manager->tune->fields.find("limit")->units = "other units";
        m_manager->tune->fields.find("limit")->digits = 3;
        QVERIFY(!m_service->create("same"));
        m_manager->setValue("ve", 5, 9);
        QVERIFY(m_service->create("changed"));
        QCOMPARE(fileNames().size(), 2);

        // A new service writes its first restore point whatever came before.
        RestorePointService fresh(*m_manager, *m_settings);
        fresh.clock = m_service->clock;
        // The tune is the same as in "changed", so this passes only because the comparison is with
        // what this service itself wrote, not with files on disk.
        QVERIFY(fresh.create("fresh"));
    }

    // A write that fails is no restore point: the next attempt still writes.
    void failedWriteDoesNotBlockNextAttempt()
    {
        const QString folder = m_service->folder();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        blocker.close();
        // The tune stays the same until "works". Had this failure been remembered as written, that
        // call would be skipped as unchanged.
        QVERIFY(!m_service->create("fails"));
        QVERIFY(QFile::remove(folder));
        QVERIFY(m_service->create("works"));
    }

    void pruneKeepsNewest()
    {
        m_settings->settings.RestorePointSkipNoChanges = false;
        m_settings->settings.RestorePointMaxCount = 3;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(m_service->create(QString::number(i)));
            m_now = m_now.addSecs(60);
        }
        // Nothing here called prune(): create() does it. Of reasons 0 to 4, a maximum of 3 leaves
        // 4, 3 and 2.
        const auto points = m_service->list();
        QCOMPARE(points.size(), size_t(3));
        QCOMPARE(points[0].reason, QString("4"));
        QCOMPARE(points[2].reason, QString("2"));

        m_settings->settings.RestorePointMaxCount = -3; // never removes anything
        m_service->prune();
        QCOMPARE(fileNames().size(), 3);
        m_settings->settings.RestorePointMaxCount = 0;
        // With a maximum of 0 create() still reports success, though its own file is pruned at
        // once.
        QVERIFY(m_service->create("kept nowhere"));
        QVERIFY(fileNames().isEmpty());
    }

    void foreignFiles()
    {
        writeFile("notes.msq", "this is not XML");
        QVERIFY(m_service->create("Manual - with dash"));
        // Names sort by case, so "Turbo build…" comes before "copy.msq" and "notes.msq", and index
        // 0 is the created file in both copies.
        QVERIFY(QFile::copy(QDir(m_service->folder()).filePath(fileNames()[0]),
                            QDir(m_service->folder()).filePath("copy.msq")));
        QVERIFY(QFile::copy(QDir(m_service->folder()).filePath(fileNames()[0]),
                            QDir(m_service->folder()).filePath("x2020-03-07_18.04.59.msq")));
        const auto points = m_service->list();
        QStringList names;
        for (const auto &point : points)
            names << point.fileName;
        QCOMPARE(names.size(), 3);
        QVERIFY(!names.contains("notes.msq"));
        QCOMPARE(names.last(), QString("x2020-03-07_18.04.59.msq")); // dated by its name
        // All three listed files hold the same bytes, so this holds whichever comes first.
        QCOMPARE(points[0].reason, QString("Manual"));               // cut before the first " - "
        // A name that is nothing but the time stamp gives no date; "x2020-…" above shows that one
        // character before it is enough.
        QCOMPARE(RestorePointService::timestampOf(QFileInfo("/x/2025-03-07_18.04.59.msq")).isValid(), false);
    }

    void sanitisedNamesAndSafeRemoval()
    {
        m_manager->project->name = "../../escape";
        QVERIFY(m_service->create("Manual"));
        // Slashes become underscores and the leading dots go, so the name cannot climb out of the
        // folder.
        QCOMPARE(fileNames(), QStringList({"_.._escape_2025-03-07_18.04.59.msq"}));
        QCOMPARE(QDir(m_folder.path()).entryList({"*.msq"}), QStringList());

        QFile outside(m_folder.filePath("keep.msq"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        QVERIFY(!m_service->remove(m_folder.filePath("keep.msq")));
        // The path begins with the restore point folder but leads out of it, so comparing the
        // beginning of the text would not be enough.
        QVERIFY(!m_service->remove(m_service->folder() + "/../keep.msq"));
        QVERIFY(QFile::exists(m_folder.filePath("keep.msq")));
        QVERIFY(m_service->remove(m_service->list()[0].filePath));
        QVERIFY(fileNames().isEmpty());
    }

    // A "restorepoints" that links elsewhere: nothing there is written,
    // pruned or removed.
    void linkedFolderIsLeftAlone()
    {
        QTemporaryDir elsewhere;
        const QString foreign = elsewhere.filePath("foreign.msq");
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(m_folder.filePath("restorepoints")).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), m_folder.filePath("restorepoints")));
        // The strictest limit: a prune that followed the link would delete foreign.msq.
        m_settings->settings.RestorePointMaxCount = 0;
        QVERIFY(!m_service->create("Manual"));
        m_service->prune();
        QVERIFY(!m_service->remove(m_folder.filePath("restorepoints/foreign.msq")));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList({"foreign.msq"}));
    }

    // A link that stands where the next restore point would go, even one
    // whose target is missing, is passed over like an existing file.
    void danglingLinkIsNotWrittenThrough()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("target.msq");
        QVERIFY(QFile::link(target, QDir(m_service->folder()).filePath("Turbo build_2025-03-07_18.04.59.msq")));
        QVERIFY(m_service->create("Manual"));
        // exists() follows links, so it would be true had the write gone through the link.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(QDir(m_service->folder()).filePath("Turbo build_2025-03-07_18.05.00.msq")).isFile());
    }

    void withoutProject()
    {
        m_manager->close();
        // Removed so that the last check shows create() makes no folder when no project is open.
        QDir(m_folder.filePath("restorepoints")).removeRecursively();
        QVERIFY(m_service->list().empty());
        QVERIFY(!m_service->create("x"));
        QVERIFY(!QFileInfo::exists(m_folder.filePath("restorepoints")));
    }

    void loadNeedsDefinition()
    {
        QVERIFY(m_service->create("x"));
        const QString path = m_service->list()[0].filePath;
        // The path is taken first; the file is still there, and only the missing definition makes
        // load() fail.
        m_manager->definition.reset();
        QVERIFY(!m_service->load(path));
    }

    // A restore point written before scale arithmetic was evaluated holds a
    // lambda field over "0.1 / stoich" as its raw number: it loads with the
    // value those bytes mean. A current one, or another program's file,
    // loads as written.
    void olderRestorePointKeepsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<double>("lambda");
        QTest::addColumn<double>("cell");
        // With stoich at 9.8 one raw step is about 0.0102, so raw 80 reads about 0.816 and raw 147
        // reads 1.5.
        const double step = 0.1 / 9.8;
        // Author Velmora without a valueForm marks the older form. With valueForm 2, or another
        // author, the numbers stay 80 and 147.
        QTest::newRow("older") << QByteArray("<bibliography author=\"Velmora\" /><versionInfo signature=\"stoich 1.0\" />")
                               << 80 * step << 147 * step;
        QTest::newRow("current")
            << QByteArray("<bibliography author=\"Velmora\" /><versionInfo signature=\"stoich 1.0\" valueForm=\"2\" />")
            << 80.0 << 147.0;
        QTest::newRow("another program") << QByteArray("<bibliography author=\"Other\" /><versionInfo />") << 80.0
                                         << 147.0;
    }

    void olderRestorePointKeepsItsBytes()
    {
        QFETCH(QByteArray, header);
        QFETCH(double, lambda);
        QFETCH(double, cell);
        m_manager->createProject("Lambda", VL_FIXTURE_DIR "/stoich-lambda.ini", m_folder.filePath("lambda"), IniSettings());
        // The project just created has its own folder, and writeFile() needs the restore point
        // folder in it to exist.
        QDir().mkpath(m_service->folder());
        writeFile("Lambda_2025-01-01_00.00.00.msq",
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<msq xmlns=\"http://www.msefi.com/:msq\">" + header
                      + "<page number=\"0\" size=\"24\">"
                        "<constant name=\"stoich\" digits=\"1\">9.8</constant>"
                        "<constant name=\"ego_min_lambda\" digits=\"3\">80.000</constant>"
                        "<constant name=\"lambdaTable\" cols=\"4\" rows=\"4\" digits=\"3\">147.000 147.000</constant>"
                        "<constant name=\"afrTable\" cols=\"4\" rows=\"4\" digits=\"1\">14.7 14.7</constant>"
                        "</page></msq>");
        const auto document = m_service->load(QDir(m_service->folder()).filePath("Lambda_2025-01-01_00.00.00.msq"));
        QVERIFY(document);
        QCOMPARE(document->fields.find("ego_min_lambda")->numericValue, lambda);
        QCOMPARE(document->fields.find("lambdaTable")->arrayValues->at(1), cell);
        // Fields whose scale does not depend on stoich, and stoich itself, load as written in all
        // three rows.
        QCOMPARE(document->fields.find("afrTable")->arrayValues->at(1), 14.7);
        QCOMPARE(document->fields.find("stoich")->numericValue, 9.8);
    }
};

// No widgets are used, so this runs without a display. The include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(RestorePointsTest)
#include "tst_restorepoints.moc"
