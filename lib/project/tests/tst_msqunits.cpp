/*
 * Checks how numbers from an MSQ tune file come to read in the units of the project that loads
 * them. The tests build a small MSQ text, parse it into a document, let convertMsqUnits rewrite
 * that document against a ProjectManager, then compare the numbers, the unit texts and the report.
 * Some conversions are exact formulas between physical units; others go through the byte that
 * another declaration of the same field would store. Further tests check the definition variants
 * behind that second way, and a full round trip of saved bytes. A project has to be created, and
 * its deciding values set, before a document is converted.
 */
#include "project/MsqUnits.h"
#include "project/ProjectManager.h"

#include "tune/MsqReader.h"
#include "tune/MsqWriter.h"

#include "ini/IniParser.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vl::project;

namespace {

// Field names, units and scales in the data rows depend on this fixture, so a change there can
// shift expected numbers here. The test of switched declarations writes a definition of its own
// instead.
const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/option-variants.ini");

// Reads pairs such as "units=SHARED;board=BIG" into two group selections. Empty text gives no
// selections, which leaves the project on its defaults, and a group named twice keeps its last
// option.
IniSettings options(const QString &text)
{
    IniSettings settings;
    for (const QString &pair : text.split(u';', Qt::SkipEmptyParts))
        settings.settingGroupSelections.insertOrAssign(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return settings;
}

// The constants go in as raw XML without escaping. A data row relies on this to close page 0 and
// open a second page from within its own text.
QByteArray msqWith(const QString &constants)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<msq xmlns=\"http://www.msefi.com/:msq\">\n"
                          "<versionInfo signature=\"variants 1.0\" nPages=\"1\"/>\n<page number=\"0\">\n%1\n</page>\n</msq>\n")
        .arg(constants)
        .toUtf8();
}

// A single number is written as a scalar; several become an array of one column, so "50 100" gives
// rows="2" with a number on each line. The name and units are filled in by one call, which leaves
// the higher place markers for the calls that follow.
QString constant(const QString &name, const QString &units, const QString &numbers)
{
    const QStringList values = numbers.split(u' ', Qt::SkipEmptyParts);
    if (values.size() == 1)
        return QStringLiteral("<constant name=\"%1\" units=\"%2\">%3</constant>").arg(name, units, values[0]);
    return QStringLiteral("<constant name=\"%1\" units=\"%2\" rows=\"%3\" cols=\"1\">\n%4\n</constant>")
        .arg(name, units)
        .arg(values.size())
        .arg(values.join(u'\n'));
}

// Gives a scalar as a list of one, so that callers compare scalars and arrays alike. An array
// without values gives an empty list, which then fails the callers' size check instead of being
// read.
QList<double> numbersOf(const vl::tune::MsqConstant &entry)
{
    return entry.isArray ? entry.arrayValues.value_or(QList<double>()) : QList<double>{entry.numericValue};
}

// Tells whether a scale written as arithmetic over a tune value evaluates. Call it after stoich is
// set to 14.7: the result must then be 0.1 / 14.7, about 0.0068. It dereferences the tune and the
// definition, so the project must exist.
bool scalesByExpression(ProjectManager &manager)
{
    return std::fabs(manager.codec.evaluateFieldExpression(QStringLiteral("{ 0.1 / stoich }"), *manager.tune,
                                                           *manager.definition)
                     - 0.1 / 14.7)
           < 1e-9;
}

} // namespace

// Holds no members: each test that needs a project makes its own manager in its own temporary
// directory, so the tests don't depend on their order.
class MsqUnitsTest : public QObject
{
    Q_OBJECT

private slots:
    void physicalPairs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // 80 * 1.8 + 32 = 176. The offset matters here as well as the factor, unlike in the
        // pressure rows.
        QTest::newRow("C to F") << "C" << "F" << 80.0 << 176.0;
        QTest::newRow("F to C") << "F" << "C" << -40.0 << -40.0;
        QTest::newRow("kPa to psi") << "kPa" << "psi" << 100.0 << 14.503773773;
        // The pressure rows also vary the case of the unit names, since files and definitions
        // spell them differently: "PSI", "psi", "BAR" and "Bar" must all be recognised.
        QTest::newRow("PSI to kpa") << "PSI" << "kpa" << 14.503773773 << 100.0;
        QTest::newRow("BAR to kPa") << "BAR" << "kPa" << 1.5 << 150.0;
        QTest::newRow("psi to Bar") << "psi" << "Bar" << 14.503773773 << 1.0;
    }

    void physicalPairs()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, value);
        QFETCH(double, expected);
        const std::optional<double> converted = convertPhysicalUnits(value, from, to);
        // The result is an optional, and this check returns from the test when it is empty, before
        // the value is read.
        QVERIFY(converted);
        QVERIFY2(std::fabs(*converted - expected) < 1e-6, qPrintable(QString::number(*converted, 'g', 12)));
    }

    // These pairs must give no value at all. Seconds and milliseconds measure the same thing and
    // still don't count, and "°C" is not taken for "C", so a caller can't expect a lenient match
    // on unit text.
    void otherPairsAreNotPhysical_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("temperature against pressure") << "C" << "kPa";
        QTest::newRow("AFR against Lambda") << "AFR" << "Lambda";
        QTest::newRow("Sec against ms") << "Sec" << "ms";
        QTest::newRow("degree sign") << "°C" << "F";
        QTest::newRow("empty") << "" << "C";
    }

    void otherPairsAreNotPhysical()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QVERIFY(!convertPhysicalUnits(1, from, to));
    }

    // The project column holds option text for the settings, empty for the defaults. The outcome
    // is "converted", "unconverted", or "same", which means the field appears in neither list of
    // the report.
    void fileValuesReadInTheProjectsUnits_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("constants");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("needsExpressionScales");
        // The exact formula would give -40, 32, 104 and 176. Going through the stored byte puts
        // each reading 0.014 lower, and the comparison is tight enough to tell the two ways apart.
        QTest::newRow("C into a Fahrenheit project")
            << "" << constant("warmupBins", "C", "-40 0 40 80") << "warmupBins"
            << "-40.014 31.986 103.986 175.986" << "converted" << false;
        QTest::newRow("F into a Celsius project") << "temperatureDisplay=CELSIUS" << constant("taperMin", "F", "176.0")
                                                  << "taperMin" << "80" << "converted" << false;
        // By formula 47 psi is about 3.2405 bar, but the byte that holds 47 in the psi declaration
        // reads 3.2806 in the bar one. The expected value is that reading.
        QTest::newRow("psi into a BAR project by its byte")
            << "pressure_units=pressure_bar" << constant("fuelPressureMax", "PSI", "47") << "fuelPressureMax"
            << "3.2806" << "converted" << false;
        // The way back shows the same: 3.28 bar is about 47.57 psi by formula, yet the expected
        // result is the whole 47 that the byte stands for.
        QTest::newRow("BAR into a psi project by its byte")
            << "" << constant("fuelPressureMax", "BAR", "3.28") << "fuelPressureMax" << "47" << "converted" << false;
        QTest::newRow("Bar spelling") << "" << constant("fuelPressureMax", "Bar", "3.28") << "fuelPressureMax" << "47"
                                      << "converted" << false;
        // The field offers no psi declaration to take a byte from, so the formula applies: 10 psi
        // is 68.9476 kPa.
        QTest::newRow("psi into a kPa-only field exactly")
            << "" << constant("boostLimit", "psi", "10") << "boostLimit" << "68.9476" << "converted" << false;
        QTest::newRow("F into a C-only field exactly")
            << "" << constant("iatLimit", "F", "212") << "iatLimit" << "100" << "converted" << false;
        QTest::newRow("same unit in other case and spacing")
            << "" << constant("boostLimit", " kpa ", "100") << "boostLimit" << "100" << "same" << false;
        // An unconverted value keeps its number as the file wrote it: 0.5 stays 0.5 and does not
        // become 500.
        QTest::newRow("Sec against ms") << "" << constant("knockStep", "Sec", "0.5") << "knockStep" << "0.5"
                                        << "unconverted" << false;
        QTest::newRow("unknown unit text") << "" << constant("boostLimit", "inHg", "10") << "boostLimit" << "10"
                                           << "unconverted" << false;
        // The units of loadBins depend on the algorithm. The file brings its own choice of it,
        // under which "% TPS" is already right, so nothing is converted. The next row leaves that
        // choice out, and the project's algorithm then makes the units differ.
        QTest::newRow("load bins follow the file's algorithm")
            << "" << constant("loadBins", "% TPS", "50 100") + "<constant name=\"algorithm\">\"Alpha-N\"</constant>"
            << "loadBins" << "50 100" << "same" << false;
        QTest::newRow("load bins against the project's algorithm")
            << "" << constant("loadBins", "% TPS", "50 100") << "loadBins" << "50 100" << "unconverted" << false;
        // 13.0 / 14.7 is about 0.8844. The Lambda scale is an expression over stoich, hence the
        // last column.
        QTest::newRow("AFR into a Lambda project by its byte")
            << "lambdaDisplay=LAMBDA" << constant("afrTarget", "AFR", "13.0") << "afrTarget" << "0.8844"
            << "converted" << true;
        // The constant has to land on the second page to be read as a PC variable. The expected
        // numbers are the file's divided by 14.7, such as -2 / 14.7 = -0.136.
        QTest::newRow("PC variable in AFR into a Lambda project")
            << "lambdaDisplay=LAMBDA" << "</page><page number=\"1\">" + constant("wueAFR", "AFR", "-2 -1 0 1")
            << "wueAFR" << "-0.136 -0.068 0 0.068" << "converted" << true;
    }

    void fileValuesReadInTheProjectsUnits()
    {
        QFETCH(QString, project);
        QFETCH(QString, constants);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QFETCH(QString, outcome);
        QFETCH(bool, needsExpressionScales);
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject(QStringLiteral("Units"), kDefinition, dir.path(), options(project));
        // Must come before both the scale check and the conversion, because the Lambda rows divide
        // by this value.
        manager.setValue(QStringLiteral("stoich"), 0, 14.7);
        if (needsExpressionScales && !scalesByExpression(manager))
            QSKIP("arithmetic scale expressions do not evaluate in this build");

        // PC variables are parsed into a map of their own. Merging them into the fields before the
        // conversion lets the lookups below serve both kinds.
        vl::tune::MsqDocument document = vl::tune::parseMsq(msqWith(constants));
        for (const auto &[name, entry] : document.pcVariables)
            document.fields.insertOrAssign(name, entry);
        // Copied before the conversion, which rewrites the units of an entry it converts.
        const QString fileUnits = document.fields.find(field)->units;
        const MsqUnitReport report = convertMsqUnits(document, manager);

        const vl::tune::MsqConstant &entry = *document.fields.find(field);
        const QList<double> numbers = numbersOf(entry);
        const QStringList wanted = expected.split(u' ');
        // Ends the test on a mismatch, so the loop never indexes past the shorter list.
        QCOMPARE(numbers.size(), wanted.size());
        for (qsizetype i = 0; i < numbers.size(); ++i)
            QVERIFY2(std::fabs(numbers[i] - wanted[i].toDouble()) < 0.001,
                     qPrintable(QStringLiteral("%1[%2] reads %3").arg(field).arg(i).arg(numbers[i])));
        // Both lists are checked for every outcome, so a "same" row fails if the field turns up in
        // either.
        QCOMPARE(report.converted.contains(field), outcome == QLatin1String("converted"));
        QCOMPARE(report.isUnconverted(field), outcome == QLatin1String("unconverted"));
        // A converted entry also takes over the project's unit text. Otherwise converting the
        // document again would scale its numbers twice.
        if (outcome == QLatin1String("converted"))
            QCOMPARE(entry.units, manager.unitsOf(*manager.findField(field).field));
        if (outcome == QLatin1String("unconverted")) {
            QCOMPARE(entry.units, fileUnits);
            QCOMPARE(report.unconverted.front().fileUnits, fileUnits);
            QCOMPARE(report.unconverted.front().fieldUnits, manager.unitsOf(*manager.findField(field).field));
        }
    }

    // The other choices come from the definition as it was read: with its
    // file gone, a value in the other display unit still converts by the
    // byte that choice's declaration gives it.
    void variantsNeedNoSecondRead()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("variants.ini"));
        // The test deletes the definition it loads, so it works on a copy and leaves the shared
        // fixture alone.
        QVERIFY(QFile::copy(kDefinition, copy));
        ProjectManager manager;
        manager.createProject(QStringLiteral("Units"), copy, dir.path(), IniSettings());
        QVERIFY(manager.project);
        // Both the file the project points to and the copy have to be gone. They may be one and
        // the same, which is why the copy is removed only if it still exists.
        QVERIFY(QFile::remove(manager.project->iniFilePath));
        if (QFile::exists(copy))
            QVERIFY(QFile::remove(copy));
        vl::tune::MsqDocument document = vl::tune::parseMsq(msqWith(constant("warmupBins", "C", "-40 0 40 80")));
        const MsqUnitReport report = convertMsqUnits(document, manager);
        QVERIFY(report.converted.contains(QStringLiteral("warmupBins")));
        const QList<double> numbers = numbersOf(*document.fields.find(QStringLiteral("warmupBins")));
        const QList<double> wanted{-40.014, 31.986, 103.986, 175.986};
        QCOMPARE(numbers.size(), wanted.size());
        for (qsizetype i = 0; i < numbers.size(); ++i)
            QVERIFY2(std::fabs(numbers[i] - wanted[i]) < 0.001, qPrintable(QString::number(numbers[i])));
        // One variant for each other choice that gives a field another
        // declaration: Celsius, BAR, the big board and Lambda.
        QCOMPARE(manager.definitionVariants().size(), size_t(4));
    }

    // Each other choice's variant holds the left-out declarations that hold
    // once only that choice is switched, as the settings with the switch
    // made read them: an option that an earlier group also offers is that
    // group's, a flag turns on its own, nested conditions and #elif chains
    // follow every level.
    void variantsAreTheDeclarationsOfEachSwitch_data()
    {
        // The boost column overrides the flag that the definition sets, and so decides which
        // nested declaration of b applies on the big board. The SHARED rows choose an option name
        // that both groups offer.
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("boost");
        QTest::newRow("defaults") << QString() << true;
        QTest::newRow("imperial") << QStringLiteral("units=IMPERIAL") << true;
        QTest::newRow("shared by the first group") << QStringLiteral("units=SHARED;board=BIG") << false;
        QTest::newRow("shared by the second group") << QStringLiteral("board=SHARED") << true;
        QTest::newRow("big board without boost") << QStringLiteral("board=BIG") << false;
    }

    void variantsAreTheDeclarationsOfEachSwitch()
    {
        QFETCH(QString, groups);
        QFETCH(bool, boost);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("switches.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Every declaration of a field differs from its siblings in units, so a wrong branch shows
        // up in the comparison. Field c has no #else: outside SMALL it isn't declared at all.
        file.write("[MegaTune]\n   signature = \"switches 1.0\"\n#set BOOST\n"
                   "[SettingGroups]\n"
                   "   settingGroup = units, \"Units\"\n   settingOption = DEFAULT, \"Metric\"\n"
                   "   settingOption = IMPERIAL, \"Imperial\"\n   settingOption = SHARED, \"Shared\"\n"
                   "   settingGroup = board, \"Board\"\n   settingOption = SMALL, \"Small\"\n"
                   "   settingOption = SHARED, \"Shared too\"\n   settingOption = BIG, \"Big\"\n"
                   "[Constants]\n   nPages = 1\n   pageSize = 16\npage = 1\n"
                   "#if IMPERIAL\n   a = scalar, U08, 0, \"F\", 1.8, 0, 0, 255, 0\n"
                   "#elif SHARED\n   a = scalar, U08, 0, \"K\", 1, 0, 0, 255, 0\n"
                   "#else\n   a = scalar, U08, 0, \"C\", 1, 0, 0, 255, 0\n#endif\n"
                   "#if BIG\n  #if BOOST\n   b = scalar, U16, 2, \"psi\", 1, 0, 0, 255, 0\n"
                   "  #else\n   b = scalar, U08, 2, \"kPa\", 1, 0, 0, 255, 0\n  #endif\n"
                   "#else\n   b = scalar, S08, 2, \"bar\", 1, 0, 0, 255, 0\n#endif\n"
                   "#if SMALL\n   c = scalar, U08, 4, \"ms\", 1, 0, 0, 255, 0\n#endif\n");
        // Flushes the text to disk before the project reads the file by its path.
        file.close();
        IniSettings settings = options(groups);
        settings.flagOverrides.insertOrAssign(QStringLiteral("BOOST"), boost);
        ProjectManager manager;
        manager.createProject(QStringLiteral("Switches"), path, dir.path(), settings);
        QVERIFY(manager.project);

        using Declarations = QMap<QString, QString>;
        // Reduces a variant to field name against units and data type, which makes it comparable
        // with the expected maps built below.
        const auto declarations = [](const DefinitionVariant &variant) {
            Declarations result;
            for (auto it = variant.fields.begin(); it != variant.fields.end(); ++it)
                result.insert(it.key(), it.value()->Units + u' ' + it.value()->DataType);
            return result;
        };
        // The settings with the switch made, searched anew for each line.
        QList<Declarations> wanted;
        const std::vector<vl::ini::IniAlternativeField> alternatives = vl::ini::readAlternativeFields(*manager.definition);
        for (const SettingGroupChoice &choice : manager.settingGroups()) {
            for (const vl::ini::IniSettingOption &option : choice.options) {
                // The option already selected is no switch and gives no variant.
                if (option.Name == choice.selected)
                    continue;
                // Copies just the groups and flags, which the conditions are tested against, then
                // changes one of them. Starting afresh for each option keeps one switch from
                // leaking into the next.
                vl::ini::IniFile switched;
                switched.SettingGroups = manager.definition->SettingGroups;
                switched.SettingFlags = manager.definition->SettingFlags;
                // A flag is offered as a choice too: the option that bears the flag's own name
                // turns it on, and any other turns it off.
                if (choice.isFlag)
                    switched.SettingFlags.find(choice.name)->IsActive = option.Name == choice.name;
                else
                    switched.SettingGroups.find(choice.name)->SelectedOption = option.Name;
                Declarations held;
                for (const vl::ini::IniAlternativeField &alternative : alternatives) {
                    if (vl::ini::conditionTermsHold(switched, alternative.When))
                        held.insert(alternative.Field.Name, alternative.Field.Units + u' ' + alternative.Field.DataType);
                }
                // A switch that brings in no left-out declaration has no variant, so an empty map
                // here would put the two lists out of step.
                if (!held.isEmpty())
                    wanted.append(held);
            }
        }
        QList<Declarations> variants;
        for (const DefinitionVariant &variant : manager.definitionVariants())
            variants.append(declarations(variant));
        // Compares the order as well: variants must follow the setting groups and, within each,
        // their options.
        QCOMPARE(variants, wanted);
        // Keeps the comparison from passing on two empty or nearly empty lists.
        QVERIFY(wanted.size() >= 3);
    }

    // The units follow the field's own number when the file names it by a
    // label that several numbers share.
    void sharedLabelKeepsTheFieldsNumber()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject(QStringLiteral("Units"), kDefinition, dir.path(), IniSettings());
        {
            // A number no option names, as an ECU may hold it.
            const ProjectManager::Restoring restoring(manager);
            // The surrounding block ends the restoring state before anything is converted; it is
            // needed for this one write.
            manager.setValue(QStringLiteral("algorithm"), 0, 3);
        }
        // Confirms that the number 3 was stored and decides the units, without which the rest
        // would prove nothing.
        QCOMPARE(manager.unitsOf(*manager.findField(QStringLiteral("loadBins")).field), QStringLiteral("bar"));
        vl::tune::MsqDocument document = vl::tune::parseMsq(
            msqWith(constant("loadBins", "bar", "2 4") + "<constant name=\"algorithm\">\"INVALID\"</constant>"));
        // The label alone can't tell which number is meant. With the project's 3 kept, loadBins is
        // in bar on both sides and must appear in neither list; another number behind the label
        // could give other units and a false report.
        const MsqUnitReport report = convertMsqUnits(document, manager);
        QVERIFY(report.converted.isEmpty());
        QVERIFY(report.unconverted.empty());
    }

    void unconvertedFieldsAreNamedWithBothUnits()
    {
        MsqUnitReport report;
        // Three fields against a limit of two: the first two are named and the third is counted as
        // "1 more". The leading space in " Sec" must not reach the message.
        report.unconverted = {{"knockStep", " Sec", "ms"}, {"a", "x", "y"}, {"b", "x", "y"}};
        QCOMPARE(report.unconvertedText(2), QStringLiteral("knockStep (file \"Sec\", project \"ms\"), a (file \"x\", "
                                                           "project \"y\") and 1 more"));
        QCOMPARE(MsqUnitReport().unconvertedText(), QString());
    }

    // A tune saved before a switch of the temperature display reads, once
    // converted, as the bytes it was saved from.
    void savedBeforeASwitchGivesItsBytesBack()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject(QStringLiteral("Units"), kDefinition, dir.path(), IniSettings());
        // These values are entered in the default units, Fahrenheit and psi; the pages and the MSQ
        // text are both taken before the switch.
        manager.setValue(QStringLiteral("taperMin"), 0, 176);
        const double bins[] = {-40, 32, 104, 176};
        for (int i = 0; i < 4; ++i)
            manager.setValue(QStringLiteral("warmupBins"), i, bins[i]);
        manager.setValue(QStringLiteral("fuelPressureMax"), 0, 47);
        const vl::tune::PageImages saved = manager.pageImages();
        const QByteArray msq = vl::tune::writeMsq(*manager.definition, *manager.tune, {});

        vl::ini::OrderedMap<QString, QString> request;
        request.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("CELSIUS"));
        request.insertOrAssign(QStringLiteral("pressure_units"), QStringLiteral("pressure_bar"));
        // Switches temperature and pressure together, so the saved text now disagrees with the
        // project in both.
        manager.applySettingGroupSelections(request);
        // Overwrites two fields so that the pages really differ from the saved ones. Without this,
        // the last comparison could pass even if writing the converted values did nothing.
        manager.setValue(QStringLiteral("taperMin"), 0, 20);
        manager.setValue(QStringLiteral("fuelPressureMax"), 0, 1);
        QVERIFY(manager.pageImages() != saved);

        vl::tune::MsqDocument document = vl::tune::parseMsq(msq);
        const MsqUnitReport report = convertMsqUnits(document, manager);
        QVERIFY(report.unconverted.empty());
        QVERIFY(report.converted.contains(QStringLiteral("taperMin")));
        for (const QString &name : {QStringLiteral("taperMin"), QStringLiteral("warmupBins"), QStringLiteral("fuelPressureMax")}) {
            const QList<double> numbers = numbersOf(*document.fields.find(name));
            // Writes the converted numbers back as ordinary edits. Where 176 was saved in
            // Fahrenheit, the Celsius reading 80 has to land on the same byte.
            for (qsizetype i = 0; i < numbers.size(); ++i)
                manager.setValue(name, int(i), numbers[i]);
        }
        // Compares whole pages, so a byte changed by the switch in any other field would fail the
        // test too.
        QCOMPARE(manager.pageImages(), saved);
    }
};

QTEST_GUILESS_MAIN(MsqUnitsTest)
#include "tst_msqunits.moc"
