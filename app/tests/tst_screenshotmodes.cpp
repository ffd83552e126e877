// The screenshot modes' pure helpers: the window size they read from
// VL_DIALOG_SHOTS_SIZE and the names they accept as image file stems; and
// a review project that is opened only as a copy.

#include "selftest/ScreenshotModes.h"

#include "appcontroller/AppController.h"
#include "appcontroller/ProgramServices.h"
#include "project/ProjectManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file below the folder with a digest of its content.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    // Keyed by the path below the folder and sorted by it, so two snapshots compare equal whatever
    // order the iterator walks the files in. A file that cannot be opened gets no entry, so losing
    // read access between two snapshots also shows as a difference.
    QMap<QString, QByteArray> contents;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            contents.insert(QDir(folder).relativeFilePath(path),
                            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return contents;
}

// The variable is set for the whole process, so a test that calls this unsets the name again
// before it can return.
void setEnvironment(const char *name, const QString &value)
{
    qputenv(name, value.toLocal8Bit());
}

} // namespace

class TstScreenshotModes : public QObject
{
    Q_OBJECT

private slots:
    // A default QSize is invalid (-1 by -1), and the test reads that as "must be refused".
    void shotSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size"); // invalid: no size, the window keeps its own
        QTest::newRow("width x height") << "1200x800" << QSize(1200, 800);
        QTest::newRow("one by one") << "1x1" << QSize(1, 1);
        QTest::newRow("empty") << "" << QSize();
        QTest::newRow("empty height") << "1200x" << QSize();
        QTest::newRow("empty width") << "x800" << QSize();
        QTest::newRow("three parts") << "1200x800x2" << QSize();
        // QSize(0, 800) counts as valid in Qt, so the parser has to refuse a zero itself;
        // QSize::isValid would let it through.
        QTest::newRow("zero width") << "0x800" << QSize();
        QTest::newRow("negative height") << "1200x-800" << QSize();
        QTest::newRow("upper-case separator") << "1200X800" << QSize();
        // Taken as a hexadecimal 0x10, an x and 20, this could pass for a size; split at each x it
        // is 0, 10 and 20. Neither reading may give one.
        QTest::newRow("hexadecimal") << "0x10x20" << QSize();
        QTest::newRow("not a number") << "widexhigh" << QSize();
        QTest::newRow("fraction") << "1200.5x800" << QSize();
    }

    void shotSize()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const std::optional<QSize> parsed = parseShotSize(text);
        // Whether there is a size is compared first, so a wrongly refused text fails here and the
        // optional is read only when it holds a value.
        QCOMPARE(parsed.has_value(), size.isValid());
        if (parsed)
            QCOMPARE(*parsed, size);
    }

    void plainShotNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("dialog") << "engineSettings" << true;
        QTest::newRow("dots inside") << "a.b" << true;
        QTest::newRow("slash") << "sub/dialog" << false;
        QTest::newRow("absolute") << "/tmp/dialog" << false;
        QTest::newRow("backslash") << "sub\\dialog" << false;
        QTest::newRow("parent") << ".." << false;
        // Two periods in a row are refused anywhere in the name, even where they lead to no parent
        // folder; a single one, as in a.b, is fine.
        QTest::newRow("parent inside") << "a..b" << false;
    }

    void plainShotNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainShotName(name), plain);
    }

    // The dialog mode with no targets opens the review project, changes
    // the preferences it always changes, and closes the project again: the
    // project's own folder is left exactly as it was.
    void aReviewProjectIsOpenedAsACopy()
    {
        QTemporaryDir home;
        QTemporaryDir projects;
        QTemporaryDir evidence;
        ProgramOptions options;
        options.dataDir = QDir(home.path()).filePath(QStringLiteral("Velmora"));
        options.applicationDir = QCoreApplication::applicationDirPath();
        options.telemetryEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/telemetry"));
        options.selfTest = true;
        ProgramServices services(options);
        int warnings = 0;
        SmokeContext context = smokeContext(services, warnings, QStringLiteral(VL_DEMO_INI));
        AppController &app = services.app;
        QVERIFY(app.createProject(QStringLiteral("Review"), projects.path(), QString(), QStringLiteral(VL_DEMO_INI),
                                  {}, {}));
        const QString projectFile = app.projectManager().projectPath;
        QVERIFY(QFileInfo(projectFile).isFile());
        // Closed before the snapshot, so whatever closing writes is already in it and is not taken
        // for a change made by the mode.
        app.closeProject();
        const QString folder = QFileInfo(projectFile).absolutePath();
        const QMap<QString, QByteArray> before = folderContents(folder);
        // Two empty maps would compare equal at the end and prove nothing.
        QVERIFY(!before.isEmpty());

        setEnvironment("VL_LAYOUT_EVIDENCE_DIR", evidence.path());
        setEnvironment("VL_DIALOG_SHOTS_PROJECT", projectFile);
        // Only separators: the list has no name in it, so the mode opens and closes the project
        // without a target.
        setEnvironment("VL_DIALOG_SHOTS", QStringLiteral(",,"));
        QString openedPath;
        // The path is noted only while a project is open, so a signal sent after the close cannot
        // overwrite it with an empty one.
        const QMetaObject::Connection watch = connect(&app, &AppController::projectChanged, this, [&] {
            if (app.hasProject())
                openedPath = app.projectManager().projectPath;
        });
        const bool passed = dialogShots(context);
        // The lambda writes to openedPath, which is destroyed before services is; a signal during
        // the shutdown of the app must not reach it.
        disconnect(watch);
        // Unset before the checks below, because a failing QVERIFY returns at once and would leave
        // the variables to the tests that follow.
        qunsetenv("VL_LAYOUT_EVIDENCE_DIR");
        qunsetenv("VL_DIALOG_SHOTS_PROJECT");
        qunsetenv("VL_DIALOG_SHOTS");

        QVERIFY(passed);
        QVERIFY(!openedPath.isEmpty());
        QVERIFY(!openedPath.startsWith(folder));
        QVERIFY(!QFileInfo::exists(openedPath)); // the copy is gone with its folder
        QVERIFY(!app.hasProject());
        QVERIFY(!app.usePopoutsOnly());
        QCOMPARE(folderContents(folder), before);
    }
};

QTEST_MAIN(TstScreenshotModes)
#include "tst_screenshotmodes.moc"
