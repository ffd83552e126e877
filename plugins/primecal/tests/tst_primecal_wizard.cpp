#include "PrimecalTestSupport.h"

#include "catalog/DataFiles.h"
#include "plugin/CurveText.h"
#include "plugin/KeyTitles.h"
#include "plugin/ListText.h"
#include "plugin/Wizard.h"
#include "plugin/WizardPanel.h"
#include "json/JsonWriter.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::primecal;
using primecaltest::linesText;

namespace {

// The complete fixture catalogue with its engine tables.
DataSet catalogue()
{
    std::vector<Issue> issues;
    return loadDataSet(FileMap{{"parts.json", primecaltest::fixtureText("parts-complete.json")},
                               {"tables/k20a2.json", primecaltest::fixtureText("tables-complete.json")}},
                       issues);
}

Engine engineNamed(std::string const &id, std::string const &name, bool old = false)
{
    Engine engine;
    engine.id = id;
    engine.name = name;
    engine.old = old;
    engine.displacementCc = 1600;
    engine.compressionRatio = 9.5;
    engine.cylinders = 4;
    engine.firingOrder = "1-3-4-2";
    return engine;
}

// Picks the first catalogue row of every list.
void pickEverything(Wizard &wizard)
{
    for (int list = 0; list < 8; ++list)
        wizard.select(List(list), 1);
}

QString problemsOf(Wizard const &wizard, Page page) { return linesText(wizard.pageProblems(page)); }

} // namespace

class PrimecalWizardTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyCatalogueOffersCustomRows()
    {
        Wizard wizard{DataSet()};
        QCOMPARE(wizard.rowCount(List::Coil), 1);
        QCOMPARE(wizard.selectedRow(List::Coil), -1);
        QCOMPARE(QString::fromStdString(wizard.rows(List::Engine)), "Custom engine\t\t\t\t\t\t\t");
        QVERIFY(!wizard.truncated(List::Engine));
        QVERIFY(wizard.info(List::Engine).empty());
        wizard.select(List::Coil, 0);
        QCOMPARE(wizard.selectedRow(List::Coil), 0);
        QCOMPARE(QString::fromStdString(wizard.info(List::Coil)), "Custom coil\n\nEnter its values below");
        wizard.select(List::Coil, 1);
        QCOMPARE(wizard.selectedRow(List::Coil), -1);
        QCOMPARE(wizard.partCount(List(9)), 0);
        // The first page says once why every list holds only its Custom row.
        QVERIFY(catalogIsEmpty(wizard));
        QVERIFY(!catalogIsEmpty(Wizard{catalogue()}));
    }

    void formDefaults()
    {
        Wizard wizard{DataSet()};
        QCOMPARE(wizard.number("engine.cylinders"), 4.0);
        QCOMPARE(wizard.number("map.highV"), 4.5);
        QCOMPARE(wizard.number("fuel.basePressure"), 300.0);
        QCOMPARE(wizard.text("engine.firing"), std::string("1-3-4-2"));
        QCOMPARE(wizard.choice("throttle.type"), 1);
        QCOMPARE(wizard.number("unknown"), 0.0);
        QCOMPARE(wizard.text("unknown"), std::string());
        wizard.setNumber("new.key", 2.5);
        QCOMPARE(wizard.number("new.key"), 2.5);
    }

    void oldPartsAreHiddenUnlessChosen()
    {
        DataSet data;
        data.parts.engines = {engineNamed("a", "A"), engineNamed("b", "B", true), engineNamed("c", "C")};
        Wizard wizard(std::move(data));
        QCOMPARE(wizard.rowCount(List::Engine), 3);
        wizard.setShowOld(true);
        QCOMPARE(wizard.rowCount(List::Engine), 4);
        wizard.select(List::Engine, 2);
        QCOMPARE(wizard.selectedRow(List::Engine), 2);
        wizard.setShowOld(false);
        QCOMPARE(wizard.rowCount(List::Engine), 4);
        wizard.select(List::Engine, 1);
        QCOMPARE(wizard.rowCount(List::Engine), 4); // selecting never rebuilds
        wizard.rebuild(List::Engine);
        QCOMPARE(wizard.rowCount(List::Engine), 3);
    }

    void sensorListsChooseApart()
    {
        DataSet data;
        TempSensor oldSensor;
        oldSensor.id = "old";
        oldSensor.old = true;
        TempSensor current;
        current.id = "new";
        data.parts.tempSensors = {oldSensor, current};
        Wizard wizard(std::move(data));
        wizard.setShowOld(true);
        wizard.select(List::CoolantSensor, 1);
        wizard.select(List::AirSensor, 2);
        QCOMPARE(wizard.selectedRow(List::CoolantSensor), 1);
        wizard.setShowOld(false);
        QCOMPARE(wizard.rowCount(List::CoolantSensor), 3);
        QCOMPARE(wizard.rowCount(List::AirSensor), 2);
        QCOMPARE(wizard.selectedRow(List::AirSensor), 1);
    }

    void pickingAnEngineFillsTheForm()
    {
        Wizard wizard(catalogue());
        wizard.setNumber("engine.cc", 1);
        wizard.setText("engine.firing", "1-2");
        wizard.select(List::Engine, 1);
        QCOMPARE(wizard.number("engine.cc"), 1998.0);
        QCOMPARE(wizard.number("engine.cr"), 11.0);
        QCOMPARE(wizard.number("engine.cylinders"), 4.0);
        QCOMPARE(wizard.text("engine.firing"), std::string("1-3-4-2"));
        wizard.select(List::Engine, 0);
        QCOMPARE(wizard.number("engine.cc"), 1998.0);
    }

    void partCalledCustomReadsAsTheCustomRow()
    {
        DataSet data;
        data.parts.engines = {engineNamed("custom", "Looks custom")};
        Wizard wizard(std::move(data));
        wizard.select(List::Engine, 1);
        QCOMPARE(wizard.selectedRow(List::Engine), 0);
    }

    void pagesAndNames()
    {
        QCOMPARE(pageList(Page::Review), List::CoolantSensor);
        QCOMPARE(pageList(Page::Sensors), List::CoolantSensor);
        QCOMPARE(pageList(Page::AirSystem), List::Throttle);
        QCOMPARE(pageList(Page::Engine), List::Engine);
        QCOMPARE(QString(pageTitle(Page(8))), QString());
        QCOMPARE(QString(pageTitle(Page::Sensors)), "Coolant and air temperature sensors");
        QCOMPARE(QString(customName(List(12))), "Custom");
        QCOMPARE(QString(regulatorOptions()), "MAP referenced regulator\nReturnless (atmosphere referenced)\nRail pressure sensor");
    }

    void listTexts()
    {
        Wizard wizard(catalogue());
        QCOMPARE(QString::fromStdString(wizard.headings(List::Injector)),
                 "Name\nFlow (cc/min)\nRated at (kPa)\nManufacturer\nPart #");
        QCOMPARE(QString::fromStdString(wizard.rows(List::Engine)),
                 "Custom engine\t\t\t\t\t\t\t\nK20A2\tHonda\tK20A2\t2002-2006\t1\t1998\t11.0\taluminium");
        QCOMPARE(QString::fromStdString(wizard.rows(List::Throttle)),
                 "Custom throttle\t\t\t\nDBW 60 mm\tDrive by wire\t60\t\nCable 52 mm\tCable\t52\tBosch");
        QCOMPARE(QString::fromStdString(wizard.rows(List::MapSensor)),
                 "Custom MAP sensor\t\t\t\nMAP 2.5 bar\tbosch\t10 to 250\t0261230119");
        QCOMPARE(QString::fromStdString(wizard.rows(List::Trigger)),
                 "Custom trigger wheel\t\t\n60-2 wheel\t60-2 toothed\t80\nGM 7X\tgm-7x\t-45");
        QCOMPARE(QString::fromStdString(wizard.rows(List::Coil)), "Custom coil\t\t\t\nCOP A\tCoil on plug\t\t");
    }

    void cellsUnderCommaLocale()
    {
        primecaltest::CommaLocale locale;
        DataSet data;
        data.parts.engines = {engineNamed("a", "A")};
        data.parts.engines[0].displacementCc = 1998.4;
        data.parts.engines[0].compressionRatio = 10.5;
        MapSensor sensor;
        sensor.lowKpa = 10.5;
        sensor.highKpa = 1234567;
        data.parts.mapSensors = {sensor};
        Wizard wizard(std::move(data));
        QCOMPARE(wizard.cells(List::Engine, 0)[5], std::string("1998"));
        QCOMPARE(wizard.cells(List::Engine, 0)[6], std::string("10.5"));
        QCOMPARE(wizard.cells(List::MapSensor, 0)[2], std::string("10.5 to 1.23457e+06"));
    }

    void lineBreaksInCells()
    {
        DataSet data;
        data.parts.engines = {engineNamed("a", "Tab\there\nand\rthere")};
        Wizard wizard(std::move(data));
        QString const rows = QString::fromStdString(wizard.rows(List::Engine));
        QCOMPARE(rows.split(u'\n').size(), 2);
        QCOMPARE(rows.split(u'\n')[1].split(u'\t').size(), 8);
        QVERIFY(rows.contains("Tab here and there"));
    }

    void listTextLimit_data()
    {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<bool>("cut");
        // "Custom coil\t\t\t" is 14 bytes; each part line is "\n" + name + "\tCoil on plug\t\t".
        // Two lines of 2041 bytes fill exactly 4096 bytes.
        QTest::newRow("exactly 4096 bytes") << 2041 - 16 << false;
        QTest::newRow("one byte over") << 2041 - 15 << true;
    }

    void listTextLimit()
    {
        QFETCH(int, nameLength);
        QFETCH(bool, cut);
        DataSet data;
        for (int i = 0; i < 2; ++i) {
            Coil coil;
            coil.id = std::to_string(i);
            coil.name = std::string(std::size_t(nameLength), 'n');
            coil.type = "cop";
            data.parts.coils.push_back(coil);
        }
        Coil shortOne;
        shortOne.id = "s";
        shortOne.name = "S";
        data.parts.coils.push_back(shortOne);
        Wizard wizard(std::move(data));
        std::string const rows = wizard.rows(List::Coil);
        QVERIFY(rows.size() <= 4096);
        QCOMPARE(wizard.truncated(List::Coil), true); // the short third line never fits after a cut
        QCOMPARE(rows.size() == 4096, !cut);
        QCOMPARE(QString::fromStdString(rows).count(u'\n'), cut ? 1 : 2);
    }

    void information()
    {
        Wizard wizard(catalogue());
        wizard.select(List::Injector, 1);
        QCOMPARE(QString::fromStdString(wizard.info(List::Injector)),
                 "Injector 440\nSetup version 1.2.0\n\nPart numbers: 0280158117, EV14");
        wizard.select(List::Coil, 1);
        QCOMPARE(QString::fromStdString(wizard.info(List::Coil)), "COP A\nSetup version 1.0.0");
        wizard.select(List::Engine, 1);
        QCOMPARE(QString::fromStdString(wizard.info(List::Engine)),
                 "K20A2\nSetup version 1.0.0\n\nHonda K20A2, 2.0 l\n\nPart numbers: K20A2");
    }

    void textHelpers()
    {
        QCOMPARE(joinTabs({}), std::string());
        QCOMPARE(joinTabs({"a"}), std::string("a"));
        QCOMPARE(joinTabs({"a", "", "b"}), std::string("a\t\tb"));
        FieldInfo info;
        info.columns = 16;
        info.rows = 12;
        QCOMPARE(shapeText(info), std::string("16 x 12 table"));
        info.rows = 1;
        QCOMPARE(shapeText(info), std::string("16 values"));
    }

    void curveTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("three points") << "8:1.6, 12:0.9, 16:0.6" << "8 12 16 / 1.6 0.9 0.6";
        QTest::newRow("doubled and trailing commas") << "8:1.6,,12:0.9," << "8 12 / 1.6 0.9";
        QTest::newRow("blank after colon") << "8: 1.6\t" << "8 / 1.6";
        QTest::newRow("exponent, sign and hex") << "+1e1:-2, 0x10:0x1p-1" << "10 16 / -2 0.5";
        QTest::newRow("empty") << "" << "N: enter the points as x:y pairs separated by commas";
        QTest::newRow("blank") << " \t , " << "N: enter the points as x:y pairs separated by commas";
        QTest::newRow("no colon") << "8-1.6" << "N: \"8-1.6\" needs the form x:y";
        QTest::newRow("word") << "8:abc" << "N: \"8:abc\" is not a pair of numbers";
        QTest::newRow("tail") << "8:1.6x" << "N: \"8:1.6x\" is not a pair of numbers";
        QTest::newRow("no x") << ":1" << "N: \":1\" is not a pair of numbers";
        QTest::newRow("two colons") << "1:2:3" << "N: \"1:2:3\" is not a pair of numbers";
        QTest::newRow("blank before colon") << "8 :1.6" << "N: \"8 :1.6\" is not a pair of numbers";
        QTest::newRow("out of range") << "1e999:1" << "N: \"1e999:1\" is not a pair of numbers";
        QTest::newRow("infinity") << "inf:1" << "N: \"inf:1\" is not a pair of numbers";
        QTest::newRow("decimal comma") << "8:1,6" << "N: \"6\" needs the form x:y";
        QTest::newRow("first bad piece ends") << "8:1, x, y:z" << "N: \"x\" needs the form x:y";
    }

    void curveTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        for (bool const comma : {false, true}) {
            std::optional<primecaltest::CommaLocale> locale;
            if (comma)
                locale.emplace();
            std::string error;
            auto const curve = parseCurveText(text.toStdString(), "N", error);
            QString found = QString::fromStdString(error);
            if (curve) {
                QStringList xs, ys;
                for (double const x : curve->x)
                    xs << QString::number(x);
                for (double const y : curve->y)
                    ys << QString::number(y);
                found = xs.join(u' ') + " / " + ys.join(u' ');
            }
            QCOMPARE(found, result);
        }
    }

    void issueWording()
    {
        QCOMPARE(fieldLabel({"mapSensors.highV", ""}), std::string("high voltage"));
        QCOMPARE(fieldLabel({"tempSensors.points[1].c", ""}), std::string("resistance points"));
        QCOMPARE(fieldLabel({"injectors.deadTime.x", ""}), std::string("dead time"));
        QCOMPARE(fieldLabel({"engines", ""}), std::string("engines"));
        QCOMPARE(fieldLabel({"engines.", ""}), std::string());
        QCOMPARE(fieldLabel({"coils.colour", ""}), std::string("colour"));
        QCOMPARE(plainWords("must be above lowV"), std::string("must be above low voltage"));
        QCOMPARE(plainWords("must differ from lowKpa, lowKpa"), std::string("must differ from low pressure, low pressure"));
    }

    void customEntries()
    {
        Wizard wizard{DataSet()};
        std::vector<std::string> problems;
        wizard.setChoice("throttle.type", 0);
        wizard.setNumber("throttle.etbP", 3);
        QCOMPARE(json::serialize(wizard.customEntry(List::Throttle, problems)),
                 std::string("{\n  \"id\": \"custom\",\n  \"name\": \"Custom throttle\",\n  \"version\": \"1.0.0\",\n"
                             "  \"type\": \"cable\",\n  \"boreMm\": 0\n}\n"));
        wizard.setChoice("throttle.type", 1);
        json::Value const dbw = wizard.customEntry(List::Throttle, problems);
        QCOMPARE(dbw.asObject().find("etbP")->asNumber(), 3.0);
        QVERIFY(dbw.asObject().find("etbD"));
        for (auto [choice, type] : {std::pair{5, "distributor"}, std::pair{-1, "cop"}}) {
            wizard.setChoice("coil.type", choice);
            wizard.setText("coil.dwell", "8:4, 16:2");
            QCOMPARE(wizard.customEntry(List::Coil, problems).asObject().find("type")->asString(), std::string(type));
        }
        QVERIFY(problems.empty());
        QCOMPARE(int(wizard.customEntry(List::Injector, problems).type()), 0);
        QCOMPARE(linesText(problems), "Custom injector dead time: enter the points as x:y pairs separated by commas");
    }

    void customSensorPoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("three") << "-20:28680, 20:3520, 80:332" << "";
        QTest::newRow("two") << "-20:28680, 20:3520" << "Custom air temperature sensor: enter exactly three temperature:ohm pairs";
        QTest::newRow("four") << "1:1,2:2,3:3,4:4" << "Custom air temperature sensor: enter exactly three temperature:ohm pairs";
        QTest::newRow("bad") << "x" << "Custom air temperature sensor: \"x\" needs the form x:y";
    }

    void customSensorPoints()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        Wizard wizard{DataSet()};
        wizard.setText("iat.points", text.toStdString());
        std::vector<std::string> problems;
        json::Value const entry = wizard.customEntry(List::AirSensor, problems);
        QCOMPARE(linesText(problems), problem);
        if (problem.isEmpty())
            QCOMPARE(entry.asObject().find("points")->asArray()[2].asObject().find("ohm")->asNumber(), 332.0);
    }

    void keyTitles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("table") << "table.ve" << "VE table";
        QTest::newRow("constant") << "constant" << "Required setting";
        QTest::newRow("air sensor") << "iat.t1C" << "Air temperature sensor temperature 1";
        QTest::newRow("coolant resistance") << "clt.r3Ohm" << "Coolant sensor resistance 3";
        QTest::newRow("made-up sensor key") << "clt.x9" << "Coolant sensor resistance 9";
        QTest::newRow("four characters") << "clt." << "clt.";
        QTest::newRow("other key") << "fuel.other" << "fuel.other";
    }

    void keyTitles()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(keyTitle(key.toStdString())), title);
    }

    void fieldsToRead()
    {
        Mapping mapping;
        mapping.constants = {{"zeta", 1.0}, {"alpha", std::string("x")}, {"zeta", 2.0}};
        QCOMPARE(fieldsNeeded({}, mapping), (std::vector<std::string>{"alpha", "zeta"}));
        MapEntry ve;
        ve.field = "veTable";
        ve.x = "rpmBins";
        ve.y = "loadBins";
        MapEntry ignition = ve;
        ignition.field = "ignitionTable";
        mapping.values = {{"table.ve", ve}, {"table.ignition", ignition}, {"coil.type", std::nullopt}};
        GenericValues const values{{"table.ve", Table()}, {"table.ignition", Table()}, {"coil.type", std::string("cop")},
                                   {"map.lowV", 1.0}};
        QCOMPARE(fieldsNeeded(values, mapping),
                 (std::vector<std::string>{"alpha", "ignitionTable", "loadBins", "rpmBins", "veTable", "zeta"}));
    }

    void freshWizardListsEveryPick()
    {
        Wizard wizard{DataSet()};
        std::vector<std::string> problems;
        Selection const selection = wizard.selection(problems);
        QCOMPARE(linesText(problems),
                 "Pick an engine, or Custom engine.\nPick a throttle body, or Custom throttle.\n"
                 "Pick a MAP sensor, or Custom MAP sensor.\nPick an injector, or Custom injector.\n"
                 "Pick an ignition coil, or Custom coil.\nPick a trigger wheel, or Custom trigger wheel.\n"
                 "Pick a coolant temperature sensor.\nPick an air temperature sensor.");
        QVERIFY(!selection.engine && !selection.airSensor && selection.aspiration.empty());
    }

    void basePressureProblem_data()
    {
        QTest::addColumn<double>("pressure");
        QTest::addColumn<bool>("problem");
        QTest::newRow("99.9") << 99.9 << true;
        QTest::newRow("100") << 100.0 << false;
        QTest::newRow("1000") << 1000.0 << false;
        QTest::newRow("1000.1") << 1000.1 << true;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << true;
    }

    void basePressureProblem()
    {
        QFETCH(double, pressure);
        QFETCH(bool, problem);
        Wizard wizard{DataSet()};
        wizard.setNumber("fuel.basePressure", pressure);
        QString const expected = (problem ? QString("Base fuel pressure must be 100 to 1000 kPa.\n") : QString())
                                 + "Pick an injector, or Custom injector.";
        QCOMPARE(problemsOf(wizard, Page::FuelSystem), expected);
    }

    void engineFormLimits()
    {
        Wizard wizard(catalogue());
        wizard.select(List::Engine, 1);
        QCOMPARE(problemsOf(wizard, Page::Engine), QString());
        wizard.setNumber("engine.cc", 20001);
        wizard.setNumber("engine.cr", 30);
        QCOMPARE(problemsOf(wizard, Page::Engine), "Engine capacity must be 50 to 20000 cc.");
        wizard.setNumber("engine.cc", 2000);
        QCOMPARE(problemsOf(wizard, Page::Engine), "Compression ratio must be 5 to 25.");
    }

    void customPartProblems()
    {
        Wizard wizard{DataSet()};
        wizard.select(List::MapSensor, 0);
        wizard.setNumber("map.lowV", 4.5);
        wizard.setNumber("map.highV", 0.5);
        wizard.setNumber("map.highKpa", 250);
        QCOMPARE(problemsOf(wizard, Page::MapSensor), "Custom MAP sensor: high voltage must be above low voltage");
        wizard.select(List::Injector, 0);
        wizard.setText("injector.deadTime", "8:1.6, 16:0.6");
        QCOMPARE(problemsOf(wizard, Page::FuelSystem), "Custom injector: flow value 0 outside 10 to 5000");
        wizard.select(List::CoolantSensor, 0);
        wizard.select(List::AirSensor, 0);
        wizard.setText("iat.points", "-20:28680, 20:3520, 80:332");
        QCOMPARE(problemsOf(wizard, Page::Sensors),
                 "Custom coolant sensor: enter the points as x:y pairs separated by commas");
    }

    void completeSelection()
    {
        Wizard wizard(catalogue());
        pickEverything(wizard);
        wizard.setChoice("air.aspiration", 7);
        wizard.setChoice("fuel.regulator", -1);
        std::vector<std::string> problems;
        Selection const selection = wizard.selection(problems);
        QCOMPARE(linesText(problems), QString());
        QCOMPARE(selection.engine->id, std::string("k20a2"));
        QCOMPARE(selection.aspiration, std::string("supercharger"));
        QCOMPARE(selection.regulator, std::string("mapReferenced"));
        QCOMPARE(selection.basePressureKpa, 300.0);
        QCOMPARE(selection.throttle->id, std::string("dbw-60"));
        QCOMPARE(selection.coolantSensor->id, std::string("gm-clt"));
        QCOMPARE(selection.airSensor->id, std::string("gm-clt"));
        QVERIFY(selection.engineTables == &wizard.data().tables.at("k20a2"));
    }

    void selectionWithCustomParts()
    {
        Wizard wizard(catalogue());
        pickEverything(wizard);
        wizard.select(List::Engine, 0);
        wizard.setNumber("engine.cc", 1600);
        wizard.setNumber("engine.cr", 9.5);
        wizard.select(List::Coil, 0);
        wizard.setChoice("coil.type", 1);
        wizard.setText("coil.dwell", "8:4.5, 16:2.5");
        std::vector<std::string> problems;
        Selection const selection = wizard.selection(problems);
        QCOMPARE(linesText(problems), QString());
        QCOMPARE(selection.engine->name, std::string("Custom engine"));
        QCOMPARE(selection.engine->displacementCc, 1600.0);
        QVERIFY(!selection.engineTables);
        QCOMPARE(selection.coil->type, std::string("wasted"));
        QCOMPARE(selection.coil->dwell.y, (std::vector<double>{4.5, 2.5}));
    }

    void engineWithoutTablesInTheDataSet()
    {
        DataSet data = catalogue();
        data.tables.clear();
        Wizard wizard(std::move(data));
        pickEverything(wizard);
        std::vector<std::string> problems;
        Selection const selection = wizard.selection(problems);
        QVERIFY(problems.empty());
        QVERIFY(selection.engine && !selection.engineTables);
    }

    void chosenPartGoneFromTheLists()
    {
        Wizard wizard(catalogue());
        wizard.select(List::Engine, 1);
        wizard.setShowOld(true);
        wizard.select(List::Engine, 2); // the old engine
        wizard.setShowOld(false);
        QCOMPARE(wizard.selectedRow(List::Engine), 2);
        std::vector<std::string> problems;
        QVERIFY(wizard.engine(problems));
    }
};

QTEST_GUILESS_MAIN(PrimecalWizardTest)
#include "tst_primecal_wizard.moc"
