#include "DefinitionBuilder.h"

#include "tune/TuneLookup.h"

#include <QTest>

using namespace vl::tune;
using namespace testdef;

namespace {

IniFile lookupDefinition()
{
    IniFile definition;
    addPage(definition, 0, 0,
            {pcVariable(bits("unitsList", "U08", 0, 0, 1, {"ms", "%", "deg"})),
             pcVariable(scalar("useKpa", "U08", 0))});
    addPage(definition, 1, 64,
            {array("veTable", "U08", 0, {4, 4}), scalar("Foo", "U08", 16), bits("mode", "U08", 17, 0, 1, {"Off", "On"}),
             string("fuelUnits", 18, {8}), scalar("unitsSel", "U08", 26)});
    addPage(definition, 2, 8, {scalar("foo", "U08", 0)});
    return definition;
}

Tune lookupTune()
{
    Tune tune;
    TuneValue table;
    table.arrayValues = QList<double>(16, 0.0);
    for (int i = 0; i < 16; ++i)
        (*table.arrayValues)[i] = i * 1.5;
    tune.fields.findOrInsert("veTable") = table;
    TuneValue foo;
    foo.scalarValue = 42;
    tune.fields.findOrInsert("Foo") = foo;
    TuneValue mode;
    mode.bitsRawValue = 1;
    mode.enumValue = QStringLiteral("On");
    tune.fields.findOrInsert("mode") = mode;
    TuneValue units;
    units.stringValue = QStringLiteral("kg/h");
    tune.fields.findOrInsert("fuelUnits") = units;
    TuneValue selection;
    selection.scalarValue = 2.7;
    tune.fields.findOrInsert("unitsSel") = selection;
    return tune;
}

} // namespace

class TuneLookupTest : public QObject
{
    Q_OBJECT

private slots:
    void findIgnoresCase()
    {
        const IniFile definition = lookupDefinition();
        const Tune tune = lookupTune();
        const TuneLookup lookup(definition, tune);
        QCOMPARE(lookup.find("VETABLE").field->Name, QStringLiteral("veTable"));
        QCOMPARE(lookup.find("VETABLE").page, 1);
        QVERIFY(!lookup.find("nosuchfield").field);
        QCOMPARE(lookup.find("nosuchfield").page, 0);
        for (const char *name : {"FOO", "foo", "Foo"}) {
            QCOMPARE(lookup.find(name).page, 1);
            QCOMPARE(lookup.find(name).field->Name, QStringLiteral("Foo"));
        }
        QCOMPARE(lookup.find("UNITSLIST").page, 0);
    }

    void values()
    {
        const IniFile definition = lookupDefinition();
        Tune tune = lookupTune();
        const TuneLookup lookup(definition, tune);
        QCOMPARE(lookup.value("vetable", 3), 4.5);
        QCOMPARE(lookup.value("veTable", 16), 0.0);
        QCOMPARE(lookup.value("veTable", -1), 0.0);
        QCOMPARE(lookup.value("fuelUnits", 0), 0.0);
        QCOMPARE(lookup.value("mode", 0), 1.0);
        QCOMPARE(lookup.value("FOO", 0), 42.0);
        QCOMPARE(lookup.value("useKpa", 0), 0.0);
        QCOMPARE(lookup.value("nothing", 0), 0.0);
        // Values are read at query time.
        tune.fields.find("Foo")->scalarValue = 7;
        QCOMPARE(lookup.value("foo", 0), 7.0);
    }

    void displayTexts()
    {
        const IniFile definition = lookupDefinition();
        Tune tune = lookupTune();
        const TuneLookup lookup(definition, tune);
        QCOMPARE(lookup.displayText("MODE", 0), QStringLiteral("On"));
        QCOMPARE(lookup.displayText("fuelunits", 0), QStringLiteral("kg/h"));
        QCOMPARE(lookup.displayText("Foo", 0), QString());
        QCOMPARE(lookup.displayText("nothing", 0), QString());
        // No label for the raw value: empty.
        tune.fields.find("mode")->enumValue.reset();
        tune.fields.find("mode")->bitsRawValue = 3;
        QCOMPARE(lookup.displayText("mode", 0), QString());
        // Absent from the tune: the label of option 0.
        tune.fields.remove("mode");
        QCOMPARE(lookup.displayText("mode", 0), QStringLiteral("Off"));
    }

    void textExpressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no braces") << "stringValue(fuelUnits)" << "stringValue(fuelUnits)";
        QTest::newRow("string value names its argument") << "{ stringValue(fuelUnits) }" << "fuelUnits";
        QTest::newRow("bit string value truncates") << "{ bitStringValue(unitsList, unitsSel) }" << "deg";
        QTest::newRow("bit string list ignores case") << "{bitStringValue( UNITSLIST , unitsSel )}" << "deg";
        QTest::newRow("unknown list") << "{ bitStringValue(nolist, unitsSel) }" << "nolist";
        QTest::newRow("unknown source") << "{ bitStringValue(unitsList, nothing) }" << "unitsList";
        QTest::newRow("list on another page") << "{ bitStringValue(mode, unitsSel) }" << "mode";
        QTest::newRow("choice, non-zero") << "{ Foo ? \"kPa\" : \"psi\" }" << "kPa";
        QTest::newRow("choice, zero") << "{ useKpa ? \"kPa\" : \"psi\" }" << "psi";
        QTest::newRow("choice, unknown") << "{ nothing ? \"kPa\" : \"psi\" }" << "psi";
        QTest::newRow("negated choice") << "{ !Foo ? \"kPa\" : \"psi\" }" << "psi";
        QTest::newRow("negated choice, zero") << "{!useKpa?\"kPa\":\"\"}" << "kPa";
        QTest::newRow("empty alternatives") << "{ Foo ? \"\" : \"x\" }" << "";
        QTest::newRow("trailing text") << "{ Foo ? \"kPa\" : \"psi\" extra }" << "{ Foo ? \"kPa\" : \"psi\" extra }";
        QTest::newRow("surrounding blanks kept when unchanged") << "  {x}  " << "  {x}  ";
    }

    void textExpressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        const IniFile definition = lookupDefinition();
        const Tune tune = lookupTune();
        QCOMPARE(TuneLookup(definition, tune).evaluateText(text), result);
    }
};

QTEST_GUILESS_MAIN(TuneLookupTest)
#include "tst_tunelookup.moc"
