// The main view's five file dialogs offscreen: their modes and filters, and
// what each does with the file it hands over. The platform choosers cannot be
// clicked offscreen, so each test picks a file and accepts as the chooser
// would; the files lie in a folder whose name needs escaping in a URL.

#include "QmlViewFixture.h"
#include "ViewProject.h"

#include <QFileInfo>

namespace {

struct Shell {
    Shell()
    {
        view = fixture.show("MainView { }", QSize(1280, 800));
        folder = QDir(fixture.home.path()).filePath(QStringLiteral("my tunes #1 %20"));
        QDir().mkpath(folder);
    }

    AppController &app() { return fixture.services.app; }
    QString file(const QString &name) const { return QDir(folder).filePath(name); }
    QObject *find(const QString &name) const
    {
        if (QObject *found = QmlViewFixture::find(view, name))
            return found;
        return QmlViewFixture::findItem(fixture.window->contentItem(), name);
    }

    // The chooser's answer: the file picked, then accepted.
    bool accept(const QString &dialog, const QString &path)
    {
        QObject *chooser = find(dialog);
        return chooser && chooser->setProperty("selectedFile", QUrl::fromLocalFile(path))
               && QMetaObject::invokeMethod(chooser, "accepted");
    }

    bool createProject(const QString &name)
    {
        return app().createProject(name, folder, QString(), fixturePath(QStringLiteral("app-ecu.ini")),
                                   {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
    }

    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
    QString folder;
};

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void choosersOfferTheirFiles_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("mode"); // 0 open, 2 save
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("project") << "openProjectDialog" << 0
                                 << QStringList{"Velmora projects (*.vlproj)", "All files (*)"} << "";
        QTest::newRow("MSQ import") << "importMsqDialog" << 0 << QStringList{"Tune files (*.msq)", "All files (*)"}
                                    << "";
        QTest::newRow("MSQ export") << "exportMsqDialog" << 2 << QStringList{"Tune files (*.msq)"} << "msq";
        QTest::newRow("shared project") << "importSharedDialog" << 0
                                        << QStringList{"Shared projects (*.zip)", "All files (*)"} << "";
        QTest::newRow("definition") << "replacementIniDialog" << 0 << QStringList{"ECU definitions (*.ini)"} << "";
    }

    void choosersOfferTheirFiles()
    {
        QFETCH(QString, dialog);
        QFETCH(int, mode);
        QFETCH(QStringList, filters);
        QFETCH(QString, suffix);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        QObject *chooser = shell.find(dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->property("fileMode").toInt(), mode);
        QCOMPARE(chooser->property("nameFilters").toStringList(), filters);
        QCOMPARE(chooser->property("defaultSuffix").toString(), suffix);
    }

    void projectChooserOpensTheProject()
    {
        Shell shell;
        QSignalSpy commands(&shell.app(), &AppController::uiCommandRequested);
        QVERIFY(shell.createProject(QStringLiteral("Chosen")));
        const QString path = shell.app().projectManager().projectPath;
        shell.app().closeProject();
        QVERIFY(!shell.app().hasProject());

        QVERIFY(shell.accept(QStringLiteral("openProjectDialog"), path));
        QVERIFY(shell.app().hasProject());
        QCOMPARE(shell.app().projectManager().projectPath, path);
        QCOMPARE(shell.app().viewKind(), QStringLiteral("dashboard"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void tuneChoosersExportAndPreview()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Tuned")));
        const QString tune = shell.file(QStringLiteral("tune copy #2.msq"));
        QVERIFY(shell.accept(QStringLiteral("exportMsqDialog"), tune));
        QVERIFY(QFileInfo(tune).size() > 0);
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to tune copy #2.msq"));

        QObject *import = shell.find(QStringLiteral("importTuneDialog"));
        QVERIFY(import && !import->property("opened").toBool());
        QVERIFY(shell.accept(QStringLiteral("importMsqDialog"), tune));
        QTRY_VERIFY(import->property("opened").toBool());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void sharedProjectChooserImportsTheArchive()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Shared")));
        const QVariantMap exported = shell.app().exportForDiscord(QStringLiteral("notes"), {});
        QVERIFY2(exported.value(QStringLiteral("ok")).toBool(), qPrintable(exported.value("error").toString()));
        const QString archive = shell.file(QStringLiteral("shared #3.zip"));
        QVERIFY(QFile::rename(exported.value(QStringLiteral("path")).toString(), archive));
        shell.app().closeProject();

        QVERIFY(shell.accept(QStringLiteral("importSharedDialog"), archive));
        QVERIFY2(shell.app().hasProject(), qPrintable(shell.app().statusMessage()));
        QVERIFY2(shell.app().statusMessage().startsWith(QLatin1String("Imported shared project ")),
                 qPrintable(shell.app().statusMessage()));
    }

    void definitionChooserStopsTheSearchAndFillsThePath()
    {
        Shell shell;
        AppController &app = shell.app();
        // As a mismatch reported by the ECU session leaves them.
        app.setDetectedSignature(QStringLiteral("rusEFI 2025.02"));
        app.definitionRecovery()->setSignature(QStringLiteral("rusEFI 2025.02"));
        app.setSignatureMismatchPending(true);
        QObject *dialog = shell.find(QStringLiteral("signatureMismatchDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(shell.find(QStringLiteral("selectMatchingDefinition")), "clicked"));
        QVERIFY(app.definitionRecovery()->busy());

        const QString definition = shell.file(QStringLiteral("ecu #4.ini"));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("app-ecu.ini")), definition));
        QVERIFY(shell.accept(QStringLiteral("replacementIniDialog"), definition));
        QVERIFY(!app.definitionRecovery()->busy());
        QObject *path = shell.find(QStringLiteral("replacementIniPath"));
        QCOMPARE(path->property("text").toString(), definition);
        // The stopped search never overwrites the choice.
        QTest::qWait(300);
        QCOMPARE(path->property("text").toString(), definition);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
