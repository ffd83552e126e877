// Display options and units as a tuner meets them: switching how numbers
// read while connected leaves the ECU's bytes alone, and tune files written
// in other units come in converted.

#include "AppFixture.h"
#include "project/ProjectDocument.h"
#include "project/TuneCompareModel.h"

#include <QProcess>

#include <algorithm>

#include <cmath>

namespace {

// Checks that switching display units re-reads the same tune bytes instead of changing them, and
// that values from files in other units are converted before they reach the bytes. Tests create a
// project from this definition, set values, snapshot the page images, switch an option, then
// compare both the bytes and the displayed number. The tests that connect run a simulated ECU in a
// child process, so a reconnect can show that project and ECU still agree. The import and restore
// tests feed in small tune files that carry a units attribute for each constant.
const QString kDefinition = QStringLiteral("units-ecu.ini");

// The simulated ECU of the test definition on 127.0.0.1; its memory lasts
// while the process runs, across connections.
class SimulatedEcuServer
{
public:
    // The child process prints its port as its first output line. Text that is not a number
    // becomes 0 in toInt and counts as a failed start, so port is usable only after this returned
    // true.
    bool start()
    {
        process.start(QStringLiteral(VL_SIM_ECU), {fixturePath(kDefinition)});
        // Waiting for the process to start is not enough, since the port is known only once the
        // first output arrives.
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        port = QString::fromLatin1(process.readLine()).trimmed().toInt();
        return port > 0;
    }
    // Waiting after the kill lets the child end before the QProcess member is destroyed. The tests
    // declare the server before the fixture, so the application goes first and the ECU outlives
    // its connection.
    ~SimulatedEcuServer()
    {
        process.kill();
        process.waitForFinished();
    }

    QProcess process;
    int port = 0;
};

// Turns "a=1;b=2" into a map with two entries. An empty text gives an empty map, and a key given
// twice keeps its last value.
QVariantMap pairs(const QString &text)
{
    QVariantMap result;
    // Section 0 is the key and everything after the first equals sign is the value, so a value may
    // itself contain one.
    for (const QString &pair : text.split(u';', Qt::SkipEmptyParts))
        result.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return result;
}

// With an empty configuration the definition's own defaults decide the units, which here means
// Fahrenheit and psi.
bool createUnitsProject(AppFixture &fixture, const QVariantMap &connection, const QVariantMap &configuration = {})
{
    return fixture.app->createProject(QStringLiteral("Units"), fixture.projects.path(), QString(),
                                      fixturePath(kDefinition), connection, configuration);
}

// The project created on the simulated ECU behind the bridge and connected,
// its first sync answered by taking the ECU's tune.
bool connectUnitsProject(AppFixture &fixture, const SimulatedEcuServer &server)
{
    // The server must already be started, because its port becomes part of the stored connection.
    if (!createUnitsProject(fixture, {{QStringLiteral("protocol"), QStringLiteral("TcpBridge")},
                                      {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                      {QStringLiteral("tcpPort"), server.port}})
        || !fixture.waitForSettledSession())
        return false;
    // A sync is pending only when there is something to decide. Left unanswered it would hold back
    // the Connected status awaited below.
    if (fixture.app->syncPending())
        fixture.app->resolveSync(1);
    return fixture.waitForStatus(QStringLiteral("Connected"));
}

double value(AppFixture &fixture, const QString &name, int index = 0)
{
    return fixture.app->projectManager().value(name, index);
}

// The tolerance absorbs the rounding of a stored byte: 176 °F reads back as 175.986, which is
// 0.014 away and passes.
bool near(double a, double b)
{
    return std::fabs(a - b) < 0.02;
}

// Creates missing parent folders, so a name such as "import/celsius.msq" works. The QFile closes
// on return, so callers get the path of a completely written file, or an empty path when it could
// not be opened.
QString writeFile(AppFixture &fixture, const QString &name, const QByteArray &bytes)
{
    const QString path = fixture.projects.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// Wraps the given constants in a minimal tune file, so test cases differ only in their constants
// and units.
QByteArray msqWith(const QString &constants)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<msq xmlns=\"http://www.msefi.com/:msq\">\n"
                          "<versionInfo signature=\"velmora units 1.0\" nPages=\"2\"/>\n<page number=\"0\">\n%1\n"
                          "</page>\n</msq>\n")
        .arg(constants)
        .toUtf8();
}

// A warm-up curve of -40 … 80 °C, 47 psi and a knock step of 3 s as
// another program wrote them under Celsius.
const QString kCelsiusTune = QStringLiteral(
    "<constant name=\"taperMin\" units=\"C\">80.0</constant>\n"
    "<constant name=\"warmupBins\" units=\"C\" rows=\"4\" cols=\"1\">\n-40.0\n0.0\n40.0\n80.0\n</constant>\n"
    "<constant name=\"fuelPressureMax\" units=\"PSI\">47</constant>\n"
    "<constant name=\"knockStep\" units=\"Sec\">3</constant>\n");

} // namespace

// Each test builds its own fixture and shares no members with the others. A slot ending in _data
// supplies the rows, and the slot of the same name runs once per row.
class UnitChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    // The temperature option changed in the project file outside the window:
    // the open reads the values from their bytes, as the window's switch
    // does, and the status line says so.
    void optionsChangedInTheFileAreReadFromTheBytes()
    {
        AppFixture fixture;
        QVERIFY(createUnitsProject(fixture, {{QStringLiteral("protocol"), QStringLiteral("Serial")}}));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        project.setValue(QStringLiteral("taperMin"), 0, 176.0); // 80 °C
        // Taken before saving, as the reference for the bytes after the reopen.
        const QMap<int, QByteArray> bytes = project.pageImages();
        fixture.app->saveProject();
        const QString path = project.projectPath;
        // The project is closed before its file is edited, so that the later open has to load the
        // changed option from disk.
        fixture.app->closeProject();
        vl::project::Project document = vl::project::loadProjectFile(path);
        document.iniSettings.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"),
                                                                   QStringLiteral("CELSIUS"));
        vl::project::saveProjectFile(path, document);

        QVERIFY(fixture.app->openProject(path));
        // No option was chosen when the project was created, so the message describes the old side
        // as what the definition sets.
        QVERIFY2(fixture.app->statusMessage().contains(
                     QStringLiteral("were stored under other options (Temperature Display as the definition sets it, "
                                    "now Celsius); they were read from their bytes")),
                 qPrintable(fixture.app->statusMessage()));
        // The byte that read 176 under Fahrenheit now reads 80. Had the stored number been kept
        // instead, the field would show 176 °C.
        QVERIFY(near(value(fixture, QStringLiteral("taperMin")), 80.0));
        QCOMPARE(fixture.app->projectManager().pageImages(), bytes);
    }

    void switchWhileConnectedLeavesTheEcuAlone_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("reads");
        QTest::newRow("Temperature Display to Celsius") << "temperatureDisplay=CELSIUS" << "taperMin" << 80.0;
        // 47 steps of 0.0698 give 3.2806. An exact conversion of 47 psi is about 3.24 bar, which
        // misses the tolerance, so this row shows that the definition's own scale is used.
        QTest::newRow("Pressure Display to BAR") << "pressure_units=pressure_bar" << "fuelPressureMax" << 3.2806;
    }

    // Puts two known values into the ECU, switches one option and then checks three things: the
    // page bytes are the same, the field reads in the new unit, and the reconnect finds no
    // difference to sync.
    void switchWhileConnectedLeavesTheEcuAlone()
    {
        QFETCH(QString, request);
        QFETCH(QString, field);
        QFETCH(double, reads);
        SimulatedEcuServer server;
        QVERIFY(server.start());
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(connectUnitsProject(fixture, server));

        // The tune goes to the ECU through the sync of the next connection.
        app.setWorkOffline(true);
        // Going offline takes effect later, so the edits wait until the connection is really down.
        // Otherwise they could reach the ECU directly instead of through the sync.
        QTRY_VERIFY_WITH_TIMEOUT(app.connectionStatus() != QStringLiteral("Connected"), kSessionTimeoutMs);
        QVERIFY(app.setTuneFieldValue(QStringLiteral("taperMin"), 176));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("fuelPressureMax"), 47));
        app.setWorkOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(app.syncPending(), kSessionTimeoutMs);
        // One difference for each of the two fields edited offline.
        QCOMPARE(app.syncDiffCount(), 2);
        app.resolveSync(1);
        QVERIFY(fixture.waitForStatus(QStringLiteral("Connected")));
        vl::project::ProjectManager &project = app.projectManager();
        const vl::tune::PageImages held = project.pageImages();
        // The taper temperature sits at offset 5 of page 1. 80 °C is stored as 120, that is 80 +
        // 40.
        QCOMPARE(quint8(held.value(1).at(5)), quint8(120));

        // An empty string means the switch succeeded; otherwise the text tells what failed.
        QCOMPARE(app.applyConfigurationSettings(pairs(request)), QString());
        QCOMPARE(project.pageImages(), held);
        QVERIFY(near(value(fixture, field), reads));
        // Reconnected, the ECU holds what the project holds.
        QVERIFY(fixture.waitForSettledSession());
        // A sync would be pending if the ECU's bytes differed from the project's, so its absence
        // shows that the switch wrote nothing different to the ECU.
        QVERIFY(!app.syncPending());
        QCOMPARE(app.connectionStatus(), QStringLiteral("Connected"));
    }

    // The reconnect a switch makes reads the ECU that still holds the
    // unburned edit: nothing was lost, and the burn stays due.
    void switchKeepsAnUnburnedEditPending()
    {
        SimulatedEcuServer server;
        QVERIFY(server.start());
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(connectUnitsProject(fixture, server));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("taperMin"), 176));
        // The burn becomes due some time after the edit, so the switch must wait for it, or there
        // would be no unburned edit to keep.
        QTRY_VERIFY_WITH_TIMEOUT(app.burnPending(), kSessionTimeoutMs);

        // Messages are recorded from here on, just before the switch, so those of the first
        // connection do not count.
        QStringList shown;
        QObject::connect(&app, &AppController::statusMessageChanged, &app, [&] { shown << app.statusMessage(); });
        QStringList statuses;
        QObject::connect(&app, &AppController::connectionChanged, &app, [&] { statuses << app.connectionStatus(); });
        QCOMPARE(app.applyConfigurationSettings(pairs("temperatureDisplay=CELSIUS")), QString());
        // Connected again after the drop that the re-read made.
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(QStringLiteral("Disconnected")) && statuses.last() == u"Connected",
                                 kSessionTimeoutMs);
        QVERIFY(!app.syncPending());
        QVERIFY(near(value(fixture, QStringLiteral("taperMin")), 80));
        QVERIFY(app.burnPending());
        for (const QString &text : std::as_const(shown))
            QVERIFY2(!text.contains(QStringLiteral("Changes not burned")), qPrintable(text));

        // Going offline afterwards still tells of what is unburned, and the
        // burn stays due: the project keeps the edit for the next burn.
        app.setWorkOffline(true);
        // The recorder still runs, so the message that had to be absent during the switch must now
        // appear in the same list.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(shown.cbegin(), shown.cend(),
                                             [](const QString &text) {
                                                 return text.contains(QStringLiteral("Changes not burned"));
                                             }),
                                 kSessionTimeoutMs);
        QVERIFY(app.burnPending());
    }

    // A switch whose save fails is put back as it came: by the page bytes.
    void failedSwitchIsPutBackByTheBytes()
    {
        // The project file and its tune file are saved separately, and only the second is made to
        // fail here.
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(createUnitsProject(fixture, AppFixture::mockConnection()));
        vl::project::ProjectManager &project = app.projectManager();
        project.setValue(QStringLiteral("taperMin"), 0, 176);
        const vl::tune::PageImages held = project.pageImages();
        const vl::project::IniSettings before = project.project->iniSettings;
        const QString tuneFile = vl::project::changeSuffix(project.projectPath, QStringLiteral(".vltune"));
        // A folder now takes the tune file's name, so writing the file must fail. The checked
        // removal also proves that the path was the right one.
        QVERIFY(QFile::remove(tuneFile));
        QVERIFY(QDir().mkpath(tuneFile));

        QVERIFY(!app.applyConfigurationSettings(pairs("temperatureDisplay=CELSIUS")).isEmpty());
        // The options, the units shown and the bytes must all return together. Bytes restored
        // under Celsius would read 80 instead of 176.
        QCOMPARE(project.project->iniSettings, before);
        QCOMPARE(project.unitsOf(*project.findField(QStringLiteral("taperMin")).field), QStringLiteral("F"));
        QCOMPARE(project.pageImages(), held);
        QVERIFY(near(value(fixture, QStringLiteral("taperMin")), 176));
    }

    void importConvertsWhatItCan_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("constants");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("reads");
        QTest::addColumn<int>("byte");
        // 80 °C becomes 176 °F and is stored as byte 120, which reads back as 175.986 because of
        // the byte's scale.
        QTest::newRow("Celsius file into a Fahrenheit project")
            << "" << kCelsiusTune << "taperMin" << 175.986 << 120;
        QTest::newRow("Fahrenheit file into a Celsius project")
            << "temperatureDisplay=CELSIUS"
            << "<constant name=\"taperMin\" units=\"F\">176.0</constant>\n"
               "<constant name=\"knockStep\" units=\"Sec\">3</constant>\n"
            << "taperMin" << 80.0 << 120;
        // The file gives 47 PSI and the byte is 47 as well, so the display option changes only the
        // reading.
        QTest::newRow("psi file into a BAR project by the definition's own step")
            << "pressure_units=pressure_bar" << kCelsiusTune << "fuelPressureMax" << 3.2806 << 47;
    }

    // Previews a file, applies just the fields the preview selected, and checks the reading as
    // well as the raw byte behind it.
    void importConvertsWhatItCan()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, constants);
        QFETCH(QString, field);
        QFETCH(double, reads);
        QFETCH(int, byte);
        AppFixture fixture;
        QVERIFY(createUnitsProject(fixture, AppFixture::mockConnection(), pairs(configuration)));
        const QString path = writeFile(fixture, QStringLiteral("import/celsius.msq"), msqWith(constants));

        const QVariantMap preview = fixture.app->previewMsqImport(path);
        QVERIFY(preview.value(QStringLiteral("ok")).toBool());
        const QStringList chosen = preview.value(QStringLiteral("fields")).toStringList();
        QVERIFY(chosen.contains(field));
        // Seconds against milliseconds is not converted, so the preview leaves the field out
        // instead of taking the 3 as 3 ms.
        QVERIFY(!chosen.contains(QStringLiteral("knockStep")));
        const QVariantList differences = preview.value(QStringLiteral("unitDifferences")).toList();
        // Only the field that could not be converted is reported. Temperature and pressure also
        // differ in units in some rows, but are converted without a note.
        QCOMPARE(differences.size(), 1);
        QCOMPARE(differences.front().toMap(),
                 QVariantMap({{"field", "knockStep"}, {"fileUnits", "Sec"}, {"projectUnits", "ms"}}));
        QCOMPARE(preview.value(QStringLiteral("unitNote")).toString(),
                 QStringLiteral("In other units, not selected: knockStep (file \"Sec\", project \"ms\")"));
        // Not being selected does not hide the field: the comparison still lists it as changed.
        QVERIFY(fixture.app->importCompare()->changedFields().contains(QStringLiteral("knockStep")));

        QVERIFY(fixture.app->applyMsqImport(path, chosen, false));
        QVERIFY2(near(value(fixture, field), reads), qPrintable(QString::number(value(fixture, field))));
        const vl::ini::IniField *declared = fixture.app->projectManager().findField(field).field;
        // The offset comes from the definition, so the byte is found for whichever field the row
        // names.
        QCOMPARE(quint8(fixture.app->projectManager().pageImages().value(1).at(declared->Offset)), quint8(byte));
        QCOMPARE(value(fixture, QStringLiteral("knockStep")), 0.0);
    }

    void restoreAndCompareAcrossASwitch()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(createUnitsProject(fixture, AppFixture::mockConnection()));
        vl::project::ProjectManager &project = app.projectManager();
        project.setValue(QStringLiteral("taperMin"), 0, 176);
        project.setValue(QStringLiteral("fuelPressureMax"), 0, 47);
        QVERIFY(app.createRestorePoint(QStringLiteral("Fahrenheit")));
        const QString point = app.restorePoints().first().toMap().value(QStringLiteral("filePath")).toString();
        const vl::tune::PageImages saved = project.pageImages();

        QCOMPARE(app.applyConfigurationSettings(pairs("temperatureDisplay=CELSIUS;pressure_units=pressure_bar")),
                 QString());
        // The restore point was made under Fahrenheit and psi and the project now shows Celsius
        // and BAR. Equal bytes must still compare as equal, with no changed fields and no note.
        QCOMPARE(app.compareTuneSources(point, QStringLiteral("current")), QString());
        QCOMPARE(app.tuneCompare()->changedFields(), QStringList());
        QCOMPARE(app.compareUnitNote(), QString());

        // This 20 is in Celsius, the unit now in force. It changes one field, hence the count of 1
        // in the restore message.
        project.setValue(QStringLiteral("taperMin"), 0, 20);
        QVERIFY(app.restoreFromPoint(point));
        QCOMPARE(app.statusMessage(), QStringLiteral("Tune restored (1 field(s) changed)"));
        QVERIFY(near(value(fixture, QStringLiteral("taperMin")), 80));
        QCOMPARE(project.pageImages(), saved);

        // What cannot be converted is named by the restore and the comparison.
        const QString other = writeFile(fixture, QStringLiteral("other.msq"), msqWith(kCelsiusTune));
        QCOMPARE(app.compareTuneSources(QStringLiteral("current"), other), QString());
        // B is the second source passed to the comparison, here the file. Its 47 PSI is converted
        // for the BAR project and so is not named.
        QCOMPARE(app.compareUnitNote(), QStringLiteral("In other units than the project's, compared as written: "
                                                       "B: knockStep (file \"Sec\", project \"ms\")"));
        QVERIFY(app.restoreFromPoint(other));
        QVERIFY(app.statusMessage().endsWith(
            QStringLiteral("; in other units, not restored: knockStep (file \"Sec\", project \"ms\")")));
        QCOMPARE(value(fixture, QStringLiteral("knockStep")), 0.0);
        // Index 3 is the last of the four curve points, 80.0 in the file, so the convertible
        // fields were restored although one was left out.
        QVERIFY(near(value(fixture, QStringLiteral("warmupBins"), 3), 80));
    }
};

QTEST_MAIN(UnitChoicesTest)
#include "tst_unitchoices.moc"
