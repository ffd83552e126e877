#include "project/ProjectDocument.h"
#include "project/ProjectManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vl::project;

namespace {

const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/option-variants.ini");

// The page as a tuner's ECU might hold it: warm-up temperatures of -40, 0,
// 40 and 80 °C (120 is 176 °F), 47 psi, mode 2, a board word 0x1234, a label
// index 7, an AFR target of 13.0 and a stoichiometric ratio of 14.7.
QByteArray ecuPage()
{
    QByteArray page(32, '\0');
    const int bytes[] = {120, 0, 40, 80, 120, 47, 2, 0, 0x34, 0x12, 7, 130, 147};
    for (int i = 0; i < int(std::size(bytes)); ++i)
        page[i] = char(bytes[i]);
    return page;
}

vl::ini::OrderedMap<QString, QString> pairs(const QString &text)
{
    vl::ini::OrderedMap<QString, QString> result;
    for (const QString &pair : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(u'=');
        result.insertOrAssign(parts.value(0), parts.value(1));
    }
    return result;
}

IniSettings startingOptions(const QString &text)
{
    IniSettings options;
    options.settingGroupSelections = pairs(text);
    return options;
}

// A project on the fixture under the options whose page holds ecuPage().
void openOnEcuPage(ProjectManager &manager, const QString &folder, const IniSettings &options)
{
    manager.createProject(QStringLiteral("Variants"), kDefinition, folder, options);
    vl::tune::PageImages images;
    images.insert(1, ecuPage());
    const vl::tune::Tune decoded = manager.codec.decodePages(images, *manager.definition);
    for (const auto &[name, value] : decoded.fields)
        manager.tune->fields.insertOrAssign(name, value);
    manager.notifyTuneChanged();
}

bool expressionScalesEvaluate(ProjectManager &manager)
{
    return std::fabs(manager.codec.evaluateFieldExpression(QStringLiteral("{ 0.1 / stoich }"), *manager.tune,
                                                           *manager.definition)
                     - 0.1 / 14.7)
           < 1e-9;
}

// "name[index]=number" or "name=label"; the field must read so.
void checkReads(ProjectManager &manager, const QString &checks)
{
    for (const QString &check : checks.split(u';', Qt::SkipEmptyParts)) {
        const QString target = check.section(u'=', 0, 0);
        const QString expected = check.section(u'=', 1);
        const QString name = target.section(u'[', 0, 0);
        const int index = target.contains(u'[') ? target.section(u'[', 1).chopped(1).toInt() : 0;
        bool isNumber = false;
        const double number = expected.toDouble(&isNumber);
        if (isNumber)
            QVERIFY2(std::fabs(manager.value(name, index) - number) < 0.02,
                     qPrintable(QStringLiteral("%1 reads %2, not %3").arg(target).arg(manager.value(name, index)).arg(expected)));
        else
            QCOMPARE(manager.valueText(name, index), expected);
    }
}

} // namespace

class DefinitionOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void optionSwitchKeepsThePageBytes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("needsExpressionScales");
        QTest::newRow("Fahrenheit to Celsius")
            << "" << "temperatureDisplay=CELSIUS" << "taperMin=176;warmupBins[3]=176;warmupBins[0]=-40"
            << "taperMin=80;warmupBins[3]=80;warmupBins[1]=0;warmupBins[0]=-40" << false;
        QTest::newRow("Celsius to Fahrenheit")
            << "temperatureDisplay=CELSIUS" << "temperatureDisplay=FAHRENHEIT" << "taperMin=80;warmupBins[2]=40"
            << "taperMin=176;warmupBins[1]=32;warmupBins[2]=104" << false;
        QTest::newRow("PSI to BAR") << "" << "pressure_units=pressure_bar" << "fuelPressureMax=47"
                                    << "fuelPressureMax=3.2806" << false;
        QTest::newRow("BAR to PSI") << "pressure_units=pressure_bar" << "pressure_units=DEFAULT"
                                    << "fuelPressureMax=3.2806" << "fuelPressureMax=47" << false;
        QTest::newRow("AFR to Lambda") << "" << "lambdaDisplay=LAMBDA" << "afrTarget=13;stoich=14.7"
                                       << "afrTarget=0.8844;stoich=14.7" << true;
        QTest::newRow("Lambda to AFR") << "lambdaDisplay=LAMBDA" << "lambdaDisplay=AFR" << "stoich=14.7"
                                       << "afrTarget=13" << false;
        QTest::newRow("small to big board")
            << "" << "mcu=mcu_big" << "mode=Auto;pinLayout=52;pinSpare=18;spare=7"
            << "mode=Automatic;pinLayout=4660;extra=H;taperMin=176" << false;
        QTest::newRow("big to small board") << "mcu=mcu_big" << "mcu=DEFAULT" << "mode=Automatic;pinLayout=4660"
                                            << "mode=Auto;pinLayout=52;pinSpare=18;spare=7" << false;
    }

    void optionSwitchKeepsThePageBytes()
    {
        QFETCH(QString, start);
        QFETCH(QString, request);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, needsExpressionScales);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcuPage(manager, dir.path(), startingOptions(start));
        const vl::tune::PageImages held = manager.pageImages();
        QCOMPARE(held.value(1), ecuPage());
        checkReads(manager, before);
        // An unburned change stays what it is.
        manager.setValue(QStringLiteral("stoich"), 0, 14.7);
        QVERIFY(manager.isBurnPending());

        int written = 0;
        manager.fieldWritten = [&written](const ProjectManager::FieldWrite &) { ++written; };
        manager.applySettingGroupSelections(pairs(request));

        QCOMPARE(manager.pageImages(), held);
        QCOMPARE(written, 0);
        QVERIFY(manager.isBurnPending());
        if (needsExpressionScales && !expressionScalesEvaluate(manager))
            QSKIP("arithmetic scale expressions do not evaluate in this build");
        checkReads(manager, after);

        // The page bytes come back from the project files as they are.
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.pageImages(), held);
    }

    // The options changed in the project file outside the window (another
    // copy of the program, a synced folder, a hand edit): the open reads
    // the values from their bytes, as the window's switch does, and says
    // so; no byte differs from what the ECU was seen to hold, so nothing
    // counts as chosen, and nothing is held at its storage.
    void optionsChangedInTheFileReadFromTheBytes_data() { optionSwitchKeepsThePageBytes_data(); }

    void optionsChangedInTheFileReadFromTheBytes()
    {
        QFETCH(QString, start);
        QFETCH(QString, request);
        QFETCH(QString, after);
        QFETCH(bool, needsExpressionScales);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcuPage(manager, dir.path(), startingOptions(start));
        const vl::tune::PageImages held = manager.pageImages();
        manager.holdPageBytes(held);
        manager.save();
        Project edited = *manager.project;
        edited.iniSettings = resolveSettingGroupSelections(manager.settingGroups(), pairs(request), edited.iniSettings);
        saveProjectFile(manager.projectPath, edited);

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.pageImages(), held);
        QVERIFY(reopened.ecuRecord());
        QCOMPARE(*reopened.ecuRecord(), held);
        QCOMPARE(reopened.storageHoldNote, QString());
        QCOMPARE(reopened.tunePagesNote, QString());
        QVERIFY2(reopened.optionsReadNote.startsWith("The values in Variants.vltune were stored under other options ("),
                 qPrintable(reopened.optionsReadNote));
        QVERIFY(reopened.optionsReadNote.endsWith(
            "they were read from their bytes under the project's, as a change in Project Settings reads them: no "
            "byte changed."));
        if (needsExpressionScales && !expressionScalesEvaluate(reopened))
            QSKIP("arithmetic scale expressions do not evaluate in this build");
        checkReads(reopened, after);

        // Saved again, the values are those of the options they are stored
        // under: the next open reads them as they are.
        reopened.save();
        ProjectManager again;
        again.openProject(manager.projectPath);
        QCOMPARE(again.optionsReadNote, QString());
        QCOMPARE(again.pageImages(), held);
        checkReads(again, after);
    }

    // A number the storage under the options a tune file was stored under
    // cannot hold is named in the open's note as the user names it: a
    // table's cell by its row and column, a one-row array's by its index.
    void numbersHeldUnderStoredOptionsAreNamedByRowAndColumn()
    {
        QTemporaryDir dir;
        const QString definitionPath = dir.filePath(QStringLiteral("grid.ini"));
        {
            QFile definition(definitionPath);
            QVERIFY(definition.open(QIODevice::WriteOnly));
            definition.write("[MegaTune]\n   signature = \"held grid 1.0\"\n"
                             "[Constants]\n   nPages = 1\n   pageSize = 16\n   endianness = little\npage = 1\n"
                             "#if CELSIUS\n"
                             "   grid = array, U08, 0, [3x2], \"C\", 1.0, -40, -40, 215, 0\n"
                             "   bins = array, U08, 6, [4], \"C\", 1.0, -40, -40, 215, 0\n"
                             "#else\n"
                             "   grid = array, U08, 0, [3x2], \"F\", 1.8, -22.23, -40, 419, 0\n"
                             "   bins = array, U08, 6, [4], \"F\", 1.8, -22.23, -40, 419, 0\n"
                             "#endif\n");
        }
        ProjectManager manager;
        manager.createProject(QStringLiteral("Grid"), definitionPath, dir.filePath(QStringLiteral("project")),
                              startingOptions("temperatureDisplay=CELSIUS"));
        manager.tune->fields.find(QStringLiteral("grid"))->arrayValues = QList<double>{10, 20, 30, 300, 50, 60};
        manager.tune->fields.find(QStringLiteral("bins"))->arrayValues = QList<double>{0, 0, 400, 0};
        manager.save();
        Project edited = *manager.project;
        edited.iniSettings = IniSettings();
        saveProjectFile(manager.projectPath, edited);

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QVERIFY2(reopened.optionsReadNote.endsWith(
                     "could not hold 2 number(s), which were held and which nobody chose; a burn does not write "
                     "them: grid[row 1, col 0]: 300 held at 418.986, bins[2]: 400 held at 418.986."),
                 qPrintable(reopened.optionsReadNote));
    }

    void switchingBackGivesTheSameTune()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcuPage(manager, dir.path(), IniSettings());
        const vl::tune::Tune first = *manager.tune;
        manager.applySettingGroupSelections(pairs("temperatureDisplay=CELSIUS;pressure_units=pressure_bar;mcu=mcu_big"));
        manager.applySettingGroupSelections(pairs("temperatureDisplay=FAHRENHEIT;pressure_units=DEFAULT;mcu=DEFAULT"));
        for (const auto &[name, value] : first.fields)
            QVERIFY2(*manager.tune->fields.find(name) == value, qPrintable(name));
    }

    void pcVariablesKeepTheirRawNumber()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcuPage(manager, dir.path(), IniSettings());
        manager.setValue(QStringLiteral("wueAFR"), 0, -2.0);
        manager.setValue(QStringLiteral("boardNote"), 0, 9);
        manager.setValue(QStringLiteral("viewStyle"), 0, 1);

        // Another storage type or a variable the other board adds starts at
        // its default; a label list that stays keeps its choice.
        manager.applySettingGroupSelections(pairs("mcu=mcu_big"));
        checkReads(manager, "wueAFR[0]=-2;boardNote=0;boardOnly=0;viewStyle=Framed");
        QVERIFY(manager.tune->fields.find("boardOnly"));

        manager.applySettingGroupSelections(pairs("lambdaDisplay=LAMBDA"));
        if (!expressionScalesEvaluate(manager))
            QSKIP("arithmetic scale expressions do not evaluate in this build");
        checkReads(manager, "wueAFR[0]=-0.136;viewStyle=Framed");
        manager.applySettingGroupSelections(pairs("lambdaDisplay=AFR"));
        checkReads(manager, "wueAFR[0]=-2");
    }

    // A PC variable has no bytes: a switch of the display options, in the
    // window or in the project file before an open, keeps its number where
    // its storage type could not hold it (a U08 load maximum of 511), and
    // keeps the number it holds where a scale on either side gives none (a
    // lambda scale over a stoichiometric ratio set to 0), rather than
    // falling back to its default or to no number. Each row switches (or
    // writes a field: "set name=number") and switches back; after every
    // step the variables read as the row says.
    void pcVariablesSurviveEveryOptionSwitch_data()
    {
        QTest::addColumn<double>("stoich");
        QTest::addColumn<QString>("switches"); // "group=option;…|reads" per switch, '/' between switches
        QTest::newRow("temperature switched, load maximum past its storage")
            << 14.7
            << "temperatureDisplay=CELSIUS|wueAFR[0]=-3;loadMax=511/temperatureDisplay=FAHRENHEIT|wueAFR[0]=-3;loadMax=511";
        QTest::newRow("lambda and back, ratio set")
            << 14.7
            << "lambdaDisplay=LAMBDA|wueAFR[0]=-0.204;wueAFR[1]=-0.102;loadMax=511/lambdaDisplay=AFR|wueAFR[0]=-3;wueAFR[1]=-1.5;"
               "wueAFR[2]=-1;loadMax=511";
        QTest::newRow("lambda and back, ratio still 0")
            << 0.0 << "lambdaDisplay=LAMBDA|loadMax=511/lambdaDisplay=AFR|wueAFR[0]=-3;wueAFR[1]=-1.5;wueAFR[2]=-1;loadMax=511";
        QTest::newRow("ratio set to 0 under lambda")
            << 14.7 << "lambdaDisplay=LAMBDA|wueAFR[0]=-0.204/set stoich=0|wueAFR[0]=-0.204;loadMax=511/"
                       "lambdaDisplay=AFR|wueAFR[0]=-0.204;wueAFR[1]=-0.102;loadMax=511";
        QTest::newRow("both groups, ratio still 0")
            << 0.0
            << "lambdaDisplay=LAMBDA;temperatureDisplay=CELSIUS|loadMax=511/temperatureDisplay=FAHRENHEIT|loadMax=511/"
               "lambdaDisplay=AFR|wueAFR[0]=-3;wueAFR[1]=-1.5;loadMax=511";
    }

    void pcVariablesSurviveEveryOptionSwitch()
    {
        QFETCH(double, stoich);
        QFETCH(QString, switches);
        const QString definition = QStringLiteral(VL_FIXTURE_DIR "/pc-variables-across-options.ini");
        for (const bool throughTheFile : {false, true}) {
            QTemporaryDir dir;
            ProjectManager manager;
            manager.createProject(QStringLiteral("Options"), definition, dir.path(), IniSettings());
            manager.setValue(QStringLiteral("stoich"), 0, stoich);
            // The user's own number, not the definition's default.
            manager.setValue(QStringLiteral("wueAFR"), 0, -3.0);
            checkReads(manager, "loadMax=511;wueAFR[0]=-3;wueAFR[1]=-1.5");
            if (QTest::currentTestFailed())
                return;
            manager.save();
            ProjectManager reopened;
            ProjectManager *current = &manager;
            for (const QString &step : switches.split(u'/')) {
                const auto request = pairs(step.section(u'|', 0, 0));
                if (step.startsWith(QLatin1String("set "))) {
                    // A write of a field, not a switch.
                    const QString write = step.section(u'|', 0, 0).mid(4);
                    current->setValue(write.section(u'=', 0, 0), 0, write.section(u'=', 1).toDouble());
                } else if (throughTheFile) {
                    Project edited = *current->project;
                    edited.iniSettings =
                        resolveSettingGroupSelections(current->settingGroups(), request, edited.iniSettings);
                    const QString path = current->projectPath;
                    saveProjectFile(path, edited);
                    reopened.openProject(path);
                    current = &reopened;
                } else {
                    manager.applySettingGroupSelections(request);
                }
                for (const char *name : {"wueAFR", "loadMax"}) {
                    const vl::tune::TuneValue *value = current->tune->fields.find(QString::fromLatin1(name));
                    QVERIFY(value);
                    for (double number : value->arrayValues.value_or(QList<double>{value->scalarValue.value_or(0)}))
                        QVERIFY2(std::isfinite(number), qPrintable(QStringLiteral("%1 after %2 (%3): %4")
                                                                       .arg(QLatin1String(name), step)
                                                                       .arg(throughTheFile ? "reopened" : "in place")
                                                                       .arg(number)));
                }
                checkReads(*current, step.section(u'|', 1));
                if (QTest::currentTestFailed()) {
                    qWarning("after %s (%s)", qPrintable(step), throughTheFile ? "reopened" : "in place");
                    return;
                }
                if (throughTheFile)
                    current->save();
            }
        }
    }

    void replacedDefinitionKeepsValuesByName()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcuPage(manager, dir.path(), IniSettings());
        manager.project->iniSettings = startingOptions("temperatureDisplay=CELSIUS");
        manager.reloadDefinition();
        checkReads(manager, "taperMin=176");
    }
};

QTEST_GUILESS_MAIN(DefinitionOptionsTest)
#include "tst_definitionoptions.moc"
