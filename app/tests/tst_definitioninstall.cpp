// Replacing the project's definition (backups, put-back when the new file
// does not load or the put-back itself fails), saving tuning views, setting
// groups and the check of a picked definition file.

#include "AppFixture.h"

#include "firmware/FirmwareTestHook.h"
#include "dashboard/DashboardController.h"
#include "dashboard/TuningViewEditorController.h"

#include <QSignalSpy>

#include <stdexcept>

namespace {

// Runs an app fixture through definition changes and checks three things: the text returned, the
// files on disk and the project in memory. The helpers in the unnamed namespace build variants of
// one fixture definition, write and read files, and make reloads throw. The tests pass those
// variants to the app controller, where an empty string means success and other text is the
// refusal shown to the user. Tests share no state, since each one builds its own AppFixture. Where
// reloads must fail, the failure is armed after the project exists and just before the call under
// test.
QByteArray appDefinition()
{
    return readFixture(QStringLiteral("app-ecu.ini"));
}

// The test definition with one more constant: a different file with the
// same signature.
QByteArray extendedDefinition()
{
    // The new line goes in front of the launchMode constant, which serves as the anchor. If the
    // fixture stops containing that exact text, spaces included, replace() changes nothing and the
    // result equals appDefinition().
    QByteArray text = appDefinition();
    text.replace("   launchMode = bits,", "   idleStep   = scalar, U08, 5, \"rpm\", 1, 0, 0, 255, 0\n   launchMode = bits,");
    return text;
}

// The test definition with a setting group that decides whether one
// constant exists.
QByteArray groupedDefinition()
{
    // The group offers DEFAULT and ECU_B, and modelB sits inside #if ECU_B. The constant is
    // therefore present only while ECU_B is the chosen option, which lets a test see from
    // findField() which option the loaded definition was read with.
    QByteArray text = appDefinition();
    text.prepend("[SettingGroups]\n   settingGroup = ecuModel, \"ECU Model\"\n"
                 "   settingOption = DEFAULT, \"Model A\"\n   settingOption = ECU_B, \"Model B\"\n");
    text.replace("   launchMode = bits,", "#if ECU_B\n   modelB     = scalar, U08, 5, \"\", 1, 0, 0, 255, 0\n#endif\n"
                                           "   launchMode = bits,");
    return text;
}

// Creates missing parent folders, replaces a file already there and returns the path so calls can
// be nested in an argument. A failure aborts the whole run through qFatal, because the QVERIFY
// family returns without a value and cannot be used in a function that returns one.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons
// therefore need non-empty expected bytes to prove that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is derived from the manager's current projectPath on each call, so a test that
// changes that path would look elsewhere. A Backups folder that does not exist gives an empty
// list, which the refusal tests rely on.
QStringList backupFolders(const AppFixture &fixture)
{
    const QDir projectDir = QFileInfo(fixture.app->projectManager().projectPath).absoluteDir();
    return QDir(projectDir.filePath(QStringLiteral("Backups"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Makes the next `count` definition reloads fail as a broken definition
// would: the project manager ends a reload with projectOpened, and the
// failure is raised once the controller has seen the new definition.
void failNextReloads(AppFixture &fixture, int count)
{
    // The wrapper stays installed after its failures are used up and then only forwards to the
    // previous handler. With count 2 the first two calls throw and the third passes. Arm it after
    // the project has been created, or opening the project could use up a failure.
    auto &manager = fixture.app->projectManager();
    auto previous = manager.projectOpened;
    // The counter is shared because the handler may be copied when it is stored or called. Copies
    // then count down together, and the lambda can change the number without being mutable.
    auto remaining = std::make_shared<int>(count);
    manager.projectOpened = [previous, remaining] {
        // The earlier handler runs first, so the controller has already taken in the new
        // definition when the exception is raised. Throwing before this call would test a
        // different, easier case.
        previous();
        if (*remaining > 0) {
            --*remaining;
            throw std::runtime_error("The definition does not load.");
        }
    };
}

// A definition of exactly `size` bytes: the test definition padded with a
// comment line.
QByteArray definitionOfSize(qint64 size)
{
    // For a fixture of N bytes the text is N + 2 after the newline and semicolon, the padding adds
    // size - N - 3, and the last newline brings it to exactly size. The size must be at least N +
    // 3; below that the padding is empty and the result comes out too long.
    QByteArray text = appDefinition();
    text.append("\n;");
    text.append(QByteArray(size - text.size() - 1, 'x'));
    text.append('\n');
    return text;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first to fill the rows
// for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the slot at once, so
// later steps can rely on the earlier ones having held.
class DefinitionInstallTest : public QObject
{
    Q_OBJECT

private slots:
    void installWritesBackupAndFirmwareCopy()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Install")));
        auto &manager = fixture.app->projectManager();
        // A changed value is saved before the install, so it has to appear in the backed-up tune
        // and also survive the move to the new definition.
        manager.setValue(QStringLiteral("rpmLimit"), 0, 6500);
        manager.save();
        const QDir projectDir = QFileInfo(manager.projectPath).absoluteDir();
        // Read before the install, because the same path holds the new definition afterwards.
        const QByteArray before = fileBytes(projectDir.filePath("mainController.ini"));
        const QString next = writeFile(fixture.home.filePath("next/ecu.ini"), extendedDefinition());

        QCOMPARE(fixture.app->changeProjectDefinition(next), QString());
        QCOMPARE(fileBytes(projectDir.filePath("mainController.ini")), extendedDefinition());
        // The project keeps pointing to its own mainController.ini and not to the picked file, so
        // the picked file can later be moved or deleted.
        QCOMPARE(manager.project->iniFilePath, projectDir.filePath("mainController.ini"));
        // idleStep exists only in the extended definition, so finding it shows that the new file
        // was loaded and not merely copied.
        QVERIFY(manager.findField(QStringLiteral("idleStep")).field);
        QCOMPARE(manager.value(QStringLiteral("rpmLimit"), 0), 6500.0);
        QCOMPARE(fixture.app->viewKind(), QStringLiteral("dashboard"));

        const QStringList backups = backupFolders(fixture);
        QCOMPARE(backups.size(), 1);
        // The name must match from start to end: three groups of eight, six and three digits, then
        // six lowercase hex digits. The exact value differs between runs, so only its shape is
        // checked.
        QVERIFY(QRegularExpression(QStringLiteral("^definition-\\d{8}-\\d{6}-\\d{3}-[0-9a-f]{6}$"))
                    .match(backups.first())
                    .hasMatch());
        const QDir backup(projectDir.filePath("Backups/" + backups.first()));
        QVERIFY(fixture.app->statusMessage().endsWith(backup.path()));
        QCOMPARE(fileBytes(backup.filePath("before.ini")), before);
        const QJsonObject project = QJsonDocument::fromJson(fileBytes(backup.filePath("before.vlproj"))).object();
        // The backed-up project names its definition by a relative path, which makes it refer to
        // the copy beside it and not to the live mainController.ini.
        QCOMPARE(project.value("iniFilePath").toString(), QStringLiteral("before.ini"));
        QCOMPARE(project.value("workOffline").toBool(), true);
        QVERIFY(fileBytes(backup.filePath("before.vltune")).contains("rpmLimit"));

        // The firmware folder is named after the first 16 hex characters of the SHA-256 of the
        // definition, which is 8 of its 32 bytes. The file inside keeps the name it was picked
        // under, here ecu.ini.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(extendedDefinition(), QCryptographicHash::Sha256).toHex().left(16));
        QCOMPARE(fileBytes(projectDir.filePath("firmware/" + hash + "/ecu.ini")), extendedDefinition());

        // The same file again: the firmware copy is overwritten, a second
        // backup folder is made.
        QCOMPARE(fixture.app->changeProjectDefinition(next), QString());
        QCOMPARE(backupFolders(fixture).size(), 2);
        // Equal content gives an equal hash, so two installs share one firmware folder while each
        // gets its own backup folder.
        QCOMPARE(QDir(projectDir.filePath("firmware")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    void installRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // 16 MiB is 16 * 1024 * 1024 = 16777216 bytes, so this row is one byte over. The file is
        // otherwise a valid definition, which leaves its size as the only reason to refuse it.
        QTest::newRow("over 16 MiB") << definitionOfSize(16777217)
                                     << QStringLiteral("The selected INI is missing or too large.");
        QTest::newRow("not a definition") << QByteArray("hello\n")
                                          << QStringLiteral("The selected INI is invalid or does not match the connected ECU.");
    }
    void installRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Refused")));
        const QString path = writeFile(fixture.home.filePath("candidate.ini"), content);
        QCOMPARE(fixture.app->changeProjectDefinition(path), error);
        // A refused file must leave no trace, so the check has to come before the backup folder is
        // made.
        QVERIFY(backupFolders(fixture).isEmpty());
    }

    // The other side of the limit in installRefusals: 16777216 bytes are still accepted, and the
    // project's copy must have the full size, with nothing cut off.
    void installAtExactly16MiB()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Limit")));
        const QString path = writeFile(fixture.home.filePath("big.ini"), definitionOfSize(16777216));
        QCOMPARE(fixture.app->changeProjectDefinition(path), QString());
        QCOMPARE(QFileInfo(QFileInfo(fixture.app->projectManager().projectPath).absoluteDir().filePath(
                               "mainController.ini"))
                     .size(),
                 16777216);
    }

    // Goes through the refusals in order: no mismatch is pending, then one is pending without a
    // detected signature, then the detected signature differs from the one in the picked file.
    // Each step sets just one more condition, so each message can be tied to its cause.
    void wrongSignatureForMismatch()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Mismatch")));
        QCOMPARE(fixture.app->replaceMismatchedDefinition(fixturePath("app-ecu.ini")),
                 QStringLiteral("This project no longer needs a replacement definition."));
        fixture.app->setSignatureMismatchPending(true);
        QCOMPARE(fixture.app->replaceMismatchedDefinition(fixturePath("app-ecu.ini")),
                 QStringLiteral("The ECU did not return a readable signature. Work offline and retry the connection."));
        fixture.app->setDetectedSignature(QStringLiteral("another ecu 2.0"));
        QCOMPARE(fixture.app->replaceMismatchedDefinition(fixturePath("app-ecu.ini")),
                 QStringLiteral("The selected INI is invalid or does not match the connected ECU."));
        QVERIFY(fixture.app->workOffline());
        QVERIFY(backupFolders(fixture).isEmpty());
    }

    void foldersThatCannotBeMade()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Blocked")));
        const QDir projectDir = QFileInfo(fixture.app->projectManager().projectPath).absoluteDir();
        // An ordinary file takes the name the firmware folder needs, so creating that folder fails
        // on every platform without changing permissions.
        writeFile(projectDir.filePath("firmware"), "not a folder");
        QCOMPARE(fixture.app->changeProjectDefinition(fixturePath("app-ecu.ini")),
                 QStringLiteral("Cannot create definition backup folders."));
    }

    void missingCurrentDefinition()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Missing")));
        auto &manager = fixture.app->projectManager();
        const QString current = manager.project->iniFilePath;
        QVERIFY(QFile::remove(current));
        QCOMPARE(fixture.app->changeProjectDefinition(fixturePath("app-ecu.ini")),
                 QStringLiteral("Cannot read definition: ") + current);
        // This failure comes before anything has been replaced, so the project is not switched to
        // offline. Compare putBackWhenTheReloadFails, where a failed reload does leave it offline.
        QVERIFY(!manager.project->workOffline);
    }

    // A written definition that does not reload puts file, project and tune
    // back and leaves the project offline; a put-back whose own reload and
    // save fail still restores what it can and reports the first error.
    void putBackWhenTheReloadFails_data()
    {
        QTest::addColumn<int>("failingReloads");
        QTest::addColumn<bool>("saveFails");
        // With one failure the new definition's reload throws and the put-back's reload works.
        // With two, the put-back's reload throws as well.
        QTest::newRow("reload fails") << 1 << false;
        QTest::newRow("the put-back's reload fails too") << 2 << false;
        QTest::newRow("reload and every save fail") << 2 << true;
    }
    void putBackWhenTheReloadFails()
    {
        QFETCH(int, failingReloads);
        QFETCH(bool, saveFails);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Put back")));
        auto &manager = fixture.app->projectManager();
        manager.setValue(QStringLiteral("idleTarget"), 0, 850);
        manager.save();
        const QString definitionPath = manager.project->iniFilePath;
        const QByteArray before = fileBytes(definitionPath);
        // A copy by value, since the manager's project object may be replaced or changed during
        // the install and a reference would then compare it with itself.
        const vl::project::Project projectBefore = *manager.project;
        const QString next = writeFile(fixture.home.filePath("next.ini"), extendedDefinition());
        // The path is moved into a folder that was never created, so later saves have nowhere to
        // write. This must come after manager.save() above, which still needs the real path.
        if (saveFails)
            manager.projectPath = fixture.home.filePath("gone/Put back.vlproj");
        failNextReloads(fixture, failingReloads);

        // The error of the first reload is returned in all three rows; trouble during the put-back
        // does not replace it.
        QCOMPARE(fixture.app->changeProjectDefinition(next), QStringLiteral("The definition does not load."));
        QCOMPARE(fileBytes(definitionPath), before);
        QVERIFY(manager.project);
        QCOMPARE(manager.project->iniFilePath, projectBefore.iniFilePath);
        QCOMPARE(manager.project->name, projectBefore.name);
        QVERIFY(manager.project->workOffline);
        QCOMPARE(manager.value(QStringLiteral("idleTarget"), 0), 850.0);
        // Only a put-back whose own reload succeeds is expected to have the old fields in memory
        // again. With two failures the file, the project and the tune value are checked, but not
        // the field list.
        if (failingReloads == 1)
            QVERIFY(!manager.findField(QStringLiteral("idleStep")).field);
    }

    void busyRefusal_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("change definition") << QStringLiteral("change");
        QTest::newRow("replace mismatched definition") << QStringLiteral("replace");
        QTest::newRow("save tuning views") << QStringLiteral("views");
        QTest::newRow("apply configuration") << QStringLiteral("configuration");
    }
    void busyRefusal()
    {
        QFETCH(QString, operation);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Busy")));
        // The mismatch is pending and the detected signature equals the fixture's own, so the
        // replace row would get past the refusals tested in wrongSignatureForMismatch. The busy
        // message can then only come from the active operation.
        fixture.app->setSignatureMismatchPending(true);
        fixture.app->setDetectedSignature(QStringLiteral("velmora app 1.0"));
        // Marks the firmware controller as busy through a test hook, so no real operation has to
        // run or be waited for.
        FirmwareTestHook::setOperationActive(*fixture.app->firmware(), true);
        const QByteArray before = fileBytes(fixture.app->projectManager().project->iniFilePath);
        QString result;
        if (operation == QLatin1String("change"))
            result = fixture.app->changeProjectDefinition(fixturePath("app-ecu.ini"));
        else if (operation == QLatin1String("replace"))
            result = fixture.app->replaceMismatchedDefinition(fixturePath("app-ecu.ini"));
        else if (operation == QLatin1String("views"))
            result = fixture.app->saveTuningViews();
        else
            result = fixture.app->applyConfigurationSettings({{"ecuModel", "ECU_B"}});
        QCOMPARE(result, QStringLiteral("Wait for the current operation to finish."));
        // All four operations must refuse before they touch the disk: no backup folder appears and
        // the definition keeps its bytes.
        QVERIFY(backupFolders(fixture).isEmpty());
        QCOMPARE(fileBytes(fixture.app->projectManager().project->iniFilePath), before);
    }

    void tuningViews()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Views")));
        auto &manager = fixture.app->projectManager();
        const QString target = manager.project->iniFilePath;
        const QByteArray before = fileBytes(target);
        TuningViewEditorController *editor = fixture.app->tuningViewEditor();
        QCOMPARE(editor->load(), QString());
        // The id comes from the dashboard's first page, so the test does not depend on how page
        // ids are formed.
        const QString pageId = fixture.app->dashboard()->pages().first().toMap().value("id").toString();
        QCOMPARE(editor->addFromPage(pageId), QString());

        // An empty title has to be refused before writing, which the unchanged file bytes confirm.
        editor->setTitle(0, QString());
        QCOMPARE(fixture.app->saveTuningViews(), QStringLiteral("Every tuning view needs a tab title."));
        QCOMPARE(fileBytes(target), before);

        editor->setTitle(0, QStringLiteral("Main view"));
        // One failure is enough here: the edited definition's reload throws, and the reload after
        // the put-back succeeds.
        failNextReloads(fixture, 1);
        QCOMPARE(fixture.app->saveTuningViews(),
                 QStringLiteral("The edited definition did not load, so it was put back: The definition does not load."));
        QCOMPARE(fileBytes(target), before);
        QCOMPARE(editor->rows().size(), 0); // reloaded from the file as it is

        // The view has to be added again because the failed save reloaded the editor and dropped
        // its row. The title typed earlier went with it, so the saved line below reads "Main",
        // taken from the page, and not "Main view".
        QCOMPARE(editor->addFromPage(pageId), QString());
        QCOMPARE(fixture.app->saveTuningViews(), QString());
        QVERIFY(fileBytes(target).contains("tuningView = tvMain, \"Main\""));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tuning views saved to mainController.ini"));
        QVERIFY(!editor->modified());
        QCOMPARE(editor->rows().size(), 1);
        // The manager's IniTuningViews setting has to list the new view too, which shows that the
        // saved file was read again after writing.
        QVERIFY(manager.setting(QStringLiteral("IniTuningViews")).startsWith(QStringLiteral("tvMain:")));

        // A definition outside the project folder is not the editor's.
        manager.project->iniFilePath = fixturePath("app-ecu.ini");
        // The path now points to the fixture file outside the project. Saving must refuse here, or
        // it would overwrite a definition that the project does not own.
        QCOMPARE(fixture.app->saveTuningViews(),
                 QStringLiteral("Open a project with a local ECU definition first."));
    }

    void settingGroups()
    {
        AppFixture fixture;
        const QString grouped = writeFile(fixture.home.filePath("grouped.ini"), groupedDefinition());
        // The path is passed as a file URL here and as a plain path further down, so both forms
        // have to work. No project is open in this test.
        const QVariantList groups = fixture.app->configurationSettings(QUrl::fromLocalFile(grouped).toString());
        QCOMPARE(groups.size(), 1);
        const QVariantMap group = groups.first().toMap();
        QCOMPARE(group.value("name").toString(), QStringLiteral("ecuModel"));
        QCOMPARE(group.value("displayName").toString(), QStringLiteral("ECU Model"));
        QCOMPARE(group.value("selected").toString(), QStringLiteral("DEFAULT"));
        const QVariantList options = group.value("options").toList();
        QCOMPARE(options.size(), 2);
        // The label is the option's text with " (Default)" added for the DEFAULT option, so "Model
        // A" becomes "Model A (Default)". The other option keeps its text as written.
        QCOMPARE(options.at(0).toMap().value("label").toString(), QStringLiteral("Model A (Default)"));
        QCOMPARE(options.at(1).toMap().value("label").toString(), QStringLiteral("Model B"));

        QVERIFY(fixture.app->configurationSettings(fixturePath("app-ecu.ini")).isEmpty());
        // An unreadable definition gives an empty list just like one without groups, so a caller
        // cannot tell the two apart from this result.
        QVERIFY(fixture.app->configurationSettings(writeFile(fixture.home.filePath("x.ini"), "nonsense")).isEmpty());
        QVERIFY(fixture.app->configurationSettings().isEmpty());
        QCOMPARE(fixture.app->applyConfigurationSettings({{"ecuModel", "ECU_B"}}), QStringLiteral("Open a project first."));
    }

    void applyingSettingGroups()
    {
        AppFixture fixture;
        const QString grouped = writeFile(fixture.home.filePath("grouped.ini"), groupedDefinition());
        // Creates the project through the controller directly, because the definition has to be
        // the grouped one.
        QVERIFY(fixture.app->createProject(QStringLiteral("Groups"), fixture.projects.path(), QString(), grouped,
                                           AppFixture::mockConnection()));
        auto &manager = fixture.app->projectManager();
        // DEFAULT is in force for a new project, so the #if ECU_B block is skipped and modelB does
        // not exist yet.
        QVERIFY(!manager.findField(QStringLiteral("modelB")).field);

        // The spy is attached after the project was created, so messages from that step are not
        // counted.
        QSignalSpy status(fixture.app.get(), &AppController::statusMessageChanged);
        // Choosing the option already in force, naming an unknown group or passing an empty option
        // changes nothing. Such calls report success and stay silent, which the count of 0 status
        // changes confirms.
        QCOMPARE(fixture.app->applyConfigurationSettings({{"ecuModel", "DEFAULT"}, {"unknown", "x"}}), QString());
        QCOMPARE(fixture.app->applyConfigurationSettings({{"ecuModel", ""}}), QString());
        QCOMPARE(status.count(), 0);

        // Both the reload with ECU_B and the reload that puts DEFAULT back are made to throw. The
        // selection must still return to DEFAULT.
        failNextReloads(fixture, 2);
        QCOMPARE(fixture.app->applyConfigurationSettings({{"ecuModel", "ECU_B"}}),
                 QStringLiteral("The definition does not load."));
        QCOMPARE(fixture.app->configurationSettings().first().toMap().value("selected").toString(),
                 QStringLiteral("DEFAULT"));

        // The same call now succeeds, which also shows that both armed failures were used up
        // above; one left over would have thrown here.
        QCOMPARE(fixture.app->applyConfigurationSettings({{"ecuModel", "ECU_B"}}), QString());
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Configuration settings saved"));
        QVERIFY(manager.findField(QStringLiteral("modelB")).field);
        QCOMPARE(fixture.app->configurationSettings().first().toMap().value("selected").toString(),
                 QStringLiteral("ECU_B"));
    }

    void inspection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // empty: inspected
        QTest::newRow("definition") << "ecu.ini" << appDefinition() << QString();
        // The suffix check must ignore case, so ECU.INI counts as a definition.
        QTest::newRow("suffix in capitals") << "ECU.INI" << appDefinition() << QString();
        QTest::newRow("exactly 16 MiB") << "big.ini" << definitionOfSize(16777216) << QString();
        QTest::newRow("one byte more") << "big.ini" << definitionOfSize(16777217)
                                       << QStringLiteral("This file is too large for an ECU definition.");
        QTest::newRow("other suffix") << "ecu.txt" << appDefinition()
                                      << QStringLiteral("Choose an existing ECU definition (.ini) file.");
        // A signature alone is not enough: this text has one but declares no tune pages.
        QTest::newRow("no pages") << "empty.ini" << QByteArray("[MegaTune]\n   signature = \"x\"\n")
                                  << QStringLiteral("This file does not contain an ECU signature and tune pages.");
    }
    void inspection()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        AppFixture fixture;
        const QString path = writeFile(fixture.home.filePath(name), content);
        const QVariantMap result = fixture.app->inspectProjectIni(path);
        // The ok flag and the error text must agree: a row without an expected error has to report
        // ok, and a row with one must not.
        QCOMPARE(result.value("ok").toBool(), error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(result.value("error").toString(), error);
            return;
        }
        QCOMPARE(result.value("signature").toString(), QStringLiteral("velmora app 1.0"));
        QCOMPARE(result.value("pages").toInt(), 2);
        QCOMPARE(result.value("tables").toInt(), 0);
        // The reported name is the file name without its folder and with its case kept, so ECU.INI
        // stays ECU.INI.
        QCOMPARE(result.value("name").toString(), name);
    }

    // What the wizard shows of a definition, each count in its own number.
    void inspectionTellsTheContents_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("contents");
        QTest::newRow("two pages") << appDefinition() << QStringLiteral("0 tables \u00b7 2 tune pages");
        QByteArray onePage = appDefinition();
        // The replaced text must match the fixture's spacing exactly. If it does not, nothing
        // changes and this row would still count two pages.
        onePage.replace("nPages            = 2", "nPages            = 1");
        // Each count picks its own word form: 0 gives "tables" and 1 gives "tune page", so a
        // single plural form for the whole line would fail here.
        QTest::newRow("one page") << onePage << QStringLiteral("0 tables \u00b7 1 tune page");
    }
    void inspectionTellsTheContents()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, contents);
        AppFixture fixture;
        const QVariantMap result = fixture.app->inspectProjectIni(writeFile(fixture.home.filePath("ecu.ini"), content));
        QVERIFY(result.value("ok").toBool());
        QCOMPARE(result.value("contents").toString(), contents);
    }

    void inspectingAFolderOrNothing()
    {
        AppFixture fixture;
        // A folder whose name ends in .ini shows that the suffix alone does not decide; the path
        // must lead to an actual file.
        QDir(fixture.home.path()).mkpath("folder.ini");
        QCOMPARE(fixture.app->inspectProjectIni(fixture.home.filePath("folder.ini")).value("error").toString(),
                 QStringLiteral("Choose an existing ECU definition (.ini) file."));
        QCOMPARE(fixture.app->inspectProjectIni(fixture.home.filePath("missing.ini")).value("ok").toBool(), false);
    }
};

// Supplies main() with the Qt application object and runs the slots of the class. The moc include
// after it is needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(DefinitionInstallTest)
#include "tst_definitioninstall.moc"
