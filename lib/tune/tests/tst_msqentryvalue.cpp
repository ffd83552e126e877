/*
 * Judges entries of a document against the values a tune holds, first one entry at a time and then
 * as a whole import. Small builders make the entries and tune values, while decisions() and
 * decisionTune() supply a definition and a tune that must use the same field names. Single entries
 * go through msqEntryDiffers and msqEntryValue; the import tests fill an MsqDocument, hand it to
 * planMsqImport and read the changed, selected, note and preview parts of the plan. Many expected
 * results follow from the raw number a value is stored as, value / scale - translate, rounded, so
 * scales and held values have to be changed together.
 */
#include "DefinitionBuilder.h"
#include "TestTuneValues.h"

#include "tune/MsqEntryValue.h"
#include "tune/MsqImportPlan.h"

#include <QTest>

#include <cmath>

using namespace vl::tune;
using namespace testdef;

namespace {

// Fills both forms of a number. QString::number keeps six significant digits, so stringValue can
// be rounded while numericValue stays exact; the rows about very small differences need the exact
// one.
MsqConstant numberEntry(const QString &name, double value)
{
    MsqConstant entry;
    entry.name = name;
    entry.isNumeric = true;
    entry.numericValue = value;
    entry.stringValue = QString::number(value);
    return entry;
}

// Leaves isNumeric as the type sets it, even for text such as "3", so a row can offer the same
// number once as a number and once as text.
MsqConstant textEntry(const QString &name, const QString &text)
{
    MsqConstant entry;
    entry.name = name;
    entry.stringValue = text;
    return entry;
}

// Makes one row of as many columns as there are values. The size is read before the list is moved
// into the entry, because a moved-from list no longer has a dependable size.
MsqConstant arrayEntry(const QString &name, QList<double> values)
{
    MsqConstant entry;
    entry.name = name;
    entry.isArray = true;
    entry.cols = int(values.size());
    entry.rows = 1;
    entry.arrayValues = std::move(values);
    return entry;
}

TuneValue text(const QString &value)
{
    TuneValue v;
    v.stringValue = value;
    return v;
}

// One field of every kind the decisions below need.
IniFile decisions()
{
    IniFile definition;
    // Clearing the data type leaves this PC variable without a stored form to round to, so its
    // comparison falls back on a distance of 0.0001. rpmWarn keeps its type and is compared by the
    // byte it would give.
    IniField untyped = pcVariable(scalar("loose", "", 0));
    untyped.DataType.clear();
    // Several ranges matter to the rows below: mode has two bits and three labels, so its value 3
    // has no name; divider gives values 2 and 3 the same label; spare has three bits, 0 to 7, and
    // no labels at all.
    addPage(definition, 1, 64,
            {scalar("cltF", "U08", 0, 1.8, -22.23, 1), scalar("cltC", "S16", 2, 0.01, 0, 1),
             bits("mode", "U08", 4, 0, 1, {"Off", "On", "Auto"}), string("name", 8, {8}), array("cells", "U08", 16, {4}),
             pcVariable(scalar("rpmWarn", "U08", 0, 0.1, 0, 1)), untyped,
             bits("divider", "U08", 5, 0, 1, {"Normal", "Half", "INVALID", "INVALID"}), bits("spare", "U08", 5, 4, 6)});
    return definition;
}

Tune decisionTune()
{
    Tune tune;
    // 67.986 / 1.8 + 22.23 is exactly 60, so the field holds byte 60. The entry 68.0 comes to
    // 60.008 and keeps that byte, while 69.8 comes to 61.008 and moves to the next one.
    tune.fields.findOrInsert("cltF") = number(67.986);
    tune.fields.findOrInsert("cltC") = number(20.0);
    tune.fields.findOrInsert("mode") = rawBits(2);
    // This text is ten characters long with CR LF and nine with LF alone, both longer than the
    // field's eight.
    tune.fields.findOrInsert("name") = text("a()\r\nb()cd");
    tune.fields.findOrInsert("cells") = numbers({1, 2, 3, 4});
    tune.fields.findOrInsert("rpmWarn") = number(14.7);
    tune.fields.findOrInsert("loose") = number(14.7);
    tune.fields.findOrInsert("divider") = rawBits(3);
    tune.fields.findOrInsert("spare") = rawBits(5);
    return tune;
}

} // namespace

// Lets a test table carry MsqConstant as a column value. The macro has to stand outside every
// namespace, which is why the type is written with its full name.
Q_DECLARE_METATYPE(vl::tune::MsqConstant)

class MsqEntryValueTest : public QObject
{
    Q_OBJECT

private slots:
    // A constant differs from the tune exactly where writing it would change
    // the field's bytes.
    void entryDiffers_data()
    {
        QTest::addColumn<MsqConstant>("entry");
        QTest::addColumn<bool>("differs");
        QTest::newRow("translated number, the same byte") << numberEntry("cltF", 68.0) << false;
        QTest::newRow("translated number, the next byte") << numberEntry("cltF", 69.8) << true;
        // At a scale of 0.01 the held 20.0 is raw 2000. 20.04 becomes 2004 and differs, although
        // one decimal would show both as 20.0; 20.004 becomes 2000.4, which rounds back to 2000.
        QTest::newRow("a step finer than the digits") << numberEntry("cltC", 20.04) << true;
        QTest::newRow("within the step") << numberEntry("cltC", 20.004) << false;
        // A number names the value no option names; any other number names
        // nothing the field offers.
        QTest::newRow("bits number of the unnamed value") << numberEntry("mode", 3) << true;
        // The field holds 2, yet the number 2 still counts as different: value 2 has the label
        // "Auto", and a bare number stands for a value only where no label names it.
        QTest::newRow("bits number of a labelled value") << numberEntry("mode", 2) << true;
        QTest::newRow("bits number between values") << numberEntry("mode", 2.5) << true;
        QTest::newRow("bits number past its bits") << numberEntry("mode", 9) << true;
        QTest::newRow("label of the held option") << textEntry("mode", " auto ") << false;
        QTest::newRow("label of another option") << textEntry("mode", "On") << true;
        QTest::newRow("label of no option") << textEntry("mode", "Bogus") << true;
        // The held value is 3, and values 2 and 3 are both labelled "INVALID". The label has to be
        // matched with the held value first; taking the first match would give 2 and report a
        // change.
        QTest::newRow("label the held option shares") << textEntry("divider", "INVALID") << false;
        QTest::newRow("label of another option") << textEntry("divider", "Half") << true;
        QTest::newRow("number of an unnamed value, held") << textEntry("spare", "5") << false;
        QTest::newRow("number of an unnamed value, other") << textEntry("spare", "6") << true;
        // 12 does not fit three bits, whose largest value is 7, so it cannot stand for the held 5.
        QTest::newRow("number of an unnamed value, clamped") << textEntry("spare", "12") << true;
        QTest::newRow("text, LF against CR LF") << textEntry("name", "a()\nb()cd") << false;
        QTest::newRow("text, cut to its length") << textEntry("name", "a()\nb()cXYZ") << false;
        // With LF the final d is the eighth character, where the held text has c, so it lies
        // inside the field. Were the line end counted as CR LF, the d would be ninth and cut off,
        // and the texts would look equal.
        QTest::newRow("text, within its length") << textEntry("name", "a()\nb()d") << true;
        QTest::newRow("array, the same count and bytes") << arrayEntry("cells", {1, 2, 3.4, 4}) << false;
        QTest::newRow("array of another count") << arrayEntry("cells", {1, 2, 3}) << true;
        QTest::newRow("typed PC variable, the same byte") << numberEntry("rpmWarn", 14.72) << false;
        QTest::newRow("typed PC variable, the next byte") << numberEntry("rpmWarn", 14.8) << true;
        QTest::newRow("untyped PC variable within 0.0001") << numberEntry("loose", 14.70005) << false;
        QTest::newRow("untyped PC variable beyond 0.0001") << numberEntry("loose", 14.7002) << true;
        // Without a held value there is nothing to compare with, so the entry is not reported as a
        // change.
        QTest::newRow("a name the tune lacks") << numberEntry("unknown", 1) << false;
    }

    void entryDiffers()
    {
        QFETCH(MsqConstant, entry);
        QFETCH(bool, differs);
        const IniFile definition = decisions();
        const Tune tune = decisionTune();
        // The same tune is passed for both tune arguments, so no row here depends on the two sides
        // reading their scales from different values.
        QCOMPARE(msqEntryDiffers(entry, tune, tune, &definition), differs);
    }

    // The value the import writes for a bits field: the option a label or a
    // number names; a number that no label reads as is the value itself only
    // where no option names that value (the form it is written in). Any other
    // text names nothing the field offers and writes nothing.
    void bitsTextsNameTheirOption_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<MsqConstant>("entry");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("expected"); // -1: not one of its options
        QTest::newRow("a label") << "mode" << textEntry("mode", "auto") << 0 << 2;
        QTest::newRow("an unnamed value") << "mode" << numberEntry("mode", 3) << 0 << 3;
        QTest::newRow("an unnamed value as text") << "mode" << textEntry("mode", "3") << 0 << 3;
        QTest::newRow("a labelled value") << "mode" << numberEntry("mode", 2) << 0 << -1;
        QTest::newRow("between values") << "mode" << numberEntry("mode", 2.5) << 0 << -1;
        QTest::newRow("past its bits") << "mode" << numberEntry("mode", 9) << 0 << -1;
        QTest::newRow("not a label") << "mode" << textEntry("mode", "Bogus") << 0 << -1;
        // Labels that read as numbers win over raw values: 3 matches "3.0", which is option 6,
        // although raw value 3 exists and is labelled "1.5".
        QTest::newRow("the label that reads as the number") << "delay" << numberEntry("delay", 3) << 0 << 6;
        QTest::newRow("the same, as text") << "delay" << textEntry("delay", "3") << 0 << 6;
        QTest::newRow("the same, written alike") << "delay" << textEntry("delay", "1.50") << 0 << 3;
        // Both "0.0" at option 0 and "0" at option 7 read as zero. The entry's text is "0", so the
        // label spelled exactly that way is taken before one that is only equal as a number.
        QTest::newRow("the label as written") << "delay" << numberEntry("delay", 0) << 1 << 7;
        // "0.00" is spelled like neither zero label, so the held option decides: 7 stays 7. In the
        // next row the held 1 is not among the matches, and the first of them, 0, is taken.
        QTest::newRow("the held one of two such labels") << "delay" << textEntry("delay", "0.00") << 7 << 7;
        QTest::newRow("the first of two such labels") << "delay" << textEntry("delay", "0.00") << 1 << 0;
        QTest::newRow("a number no label reads as") << "delay" << numberEntry("delay", 5) << 0 << -1;
        // Value 63 is labelled "INVALID", so the number may not stand for it, and no pin label
        // reads as 63. The label itself, in the next row, picks 62, the first of the two options
        // that carry it.
        QTest::newRow("the value of INVALID") << "pin" << numberEntry("pin", 63) << 0 << -1;
        QTest::newRow("the label INVALID") << "pin" << textEntry("pin", "INVALID") << 0 << 62;
        QTest::newRow("a pin") << "pin" << textEntry("pin", "2") << 0 << 2;
        QTest::newRow("no labels at all") << "spare" << numberEntry("spare", 5) << 0 << 5;
    }

    void bitsTextsNameTheirOption()
    {
        QFETCH(QString, field);
        QFETCH(MsqConstant, entry);
        QFETCH(int, held);
        QFETCH(int, expected);
        IniFile definition = decisions();
        QStringList pins;
        // Six bits give 64 options: 0 to 61 are labelled with their own number, 62 and 63 both
        // with "INVALID".
        for (int pin = 0; pin < 64; ++pin)
            pins << (pin < 62 ? QString::number(pin) : QStringLiteral("INVALID"));
        IniField pin = bits("pin", "U08", 6, 0, 5);
        vl::ini::IniOptionListBuilder options;
        for (int value = 0; value < pins.size(); ++value)
            options.setPositional(value, pins[value]);
        pin.BitValues = options.build();
        addPage(definition, 2, 8,
                {bits("delay", "U08", 0, 0, 2, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "0"}), pin});
        const IniField *chosen = msqField(definition, field);
        QVERIFY(chosen);
        const MsqEntryValue written = msqEntryValue(entry, chosen, rawBits(held));
        // unknownOption and value exclude each other: an entry that names no option must leave
        // value empty, so that a caller has nothing to write.
        QCOMPARE(written.unknownOption, expected < 0);
        if (expected >= 0)
            QCOMPARE(written.value->bitsRawValue, expected);
        else
            QVERIFY(!written.value);
    }

    // Two fields over the same bytes: agreeing values are both ticked (the
    // second then finds its bytes held), disagreeing ones neither.
    void sharedBytes_data()
    {
        QTest::addColumn<double>("afr");
        QTest::addColumn<double>("lambda");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("notes");
        QTest::addColumn<double>("previewAfr");
        // Both tables start at byte 147. 15.0 / 0.1 and (150 / 147) × 147 both give 150, so the
        // first row agrees. In the second, 140 / 147 gives 140 against 150; neither is ticked, and
        // the preview shows 14.0, which is byte 140 read as afrTable.
        QTest::newRow("agreeing") << 15.0 << 150.0 / 147 << QStringList{"afrTable", "lambdaTable"} << 0 << 15.0;
        QTest::newRow("disagreeing") << 15.0 << 140.0 / 147 << QStringList{} << 1 << 14.0;
        // 14.7 is still byte 147, so afrTable is no change and cannot disagree. Its preview
        // nevertheless reads 15.0, because the byte written through lambdaTable is also its own.
        QTest::newRow("only one changed") << 14.7 << 150.0 / 147 << QStringList{"lambdaTable"} << 0 << 15.0;
    }

    void sharedBytes()
    {
        QFETCH(double, afr);
        QFETCH(double, lambda);
        QFETCH(QStringList, selected);
        QFETCH(int, notes);
        QFETCH(double, previewAfr);
        IniFile definition;
        addPage(definition, 1, 8,
                {array("afrTable", "U08", 0, {4}, 0.1, 0, 1), array("lambdaTable", "U08", 0, {4}, 1.0 / 147, 0, 2)});
        Tune tune;
        tune.fields.findOrInsert("afrTable") = numbers({14.7, 14.7, 14.7, 14.7});
        tune.fields.findOrInsert("lambdaTable") = numbers({1, 1, 1, 1});
        MsqDocument document;
        document.fields.insertOrAssign("afrTable", arrayEntry("afrTable", {afr, 14.7, 14.7, 14.7}));
        document.fields.insertOrAssign("lambdaTable", arrayEntry("lambdaTable", {lambda, 1, 1, 1}));
        const MsqImportPlan plan = planMsqImport(document, tune, definition);
        QCOMPARE(plan.selected, selected);
        QCOMPARE(plan.notes.size(), notes);
        if (notes > 0)
            QCOMPARE(plan.notes.front(), QStringLiteral("afrTable, lambdaTable disagree in the bytes they share; none "
                                                        "of them is selected"));
        QCOMPARE(plan.preview.fields.find("afrTable")->arrayValues->front(), previewAfr);
    }

    // A label of no option is listed, noted and not ticked.
    void unknownLabelIsLeftOut()
    {
        const IniFile definition = decisions();
        MsqDocument document;
        document.fields.insertOrAssign("mode", textEntry("mode", "Bogus"));
        document.fields.insertOrAssign("cltC", numberEntry("cltC", 21));
        const MsqImportPlan plan = planMsqImport(document, decisionTune(), definition);
        QCOMPARE(plan.changed, (QStringList{"mode", "cltC"}));
        QCOMPARE(plan.selected, QStringList{"cltC"});
        QCOMPARE(plan.optionNotes, QStringList{"mode: \"Bogus\" is not one of its options"});
        // The preview keeps the held option 2, as the refused label gives no value to put there.
        QCOMPARE(plan.preview.fields.find("mode")->bitsRawValue, 2);
    }

    // The file's own values give its side's scale.
    void fileSideScaleFromTheFile()
    {
        IniField scaled = scalar("v", "U08", 1, 0.1, 0, 2);
        scaled.ScaleExpression = QStringLiteral("{ mode == 1 ? 0.01 : 0.1 }");
        IniFile definition;
        addPage(definition, 1, 4, {scalar("mode", "U08", 0), scaled});
        Tune tune;
        tune.fields.findOrInsert("mode") = number(0);
        tune.fields.findOrInsert("v") = number(10.0);
        MsqDocument document;
        document.fields.insertOrAssign("mode", numberEntry("mode", 1));
        document.fields.insertOrAssign("v", numberEntry("v", 1.0));
        // The tune holds 10.0 at scale 0.1, byte 100. The file's mode of 1 makes its scale 0.01,
        // so its 1.0 is byte 100 too and v is no change. Read at the tune's own scale, 1.0 would
        // be byte 10 and v would be listed wrongly.
        QCOMPARE(planMsqImport(document, tune, definition).changed, QStringList{"mode"});
    }

    // A ratio other scales read is taken first: the lambdas are decided by
    // the bytes they give under the file's own ratio, ticked or not, and
    // read under the ratio as it is ticked; a lambda the file lacks reads
    // its held byte under the new ratio in the preview.
    void fieldsOtherScalesReadFirst_data()
    {
        QTest::addColumn<bool>("stoichTicked");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<double>("previewEgoMax");
        QTest::addColumn<double>("previewEgoMin");
        // With the ratio ticked, the held byte 104 of egoMax reads 104 × 0.1 / 14.7, and egoMin
        // shows the file's 0.8 as written.
        QTest::newRow("ratio ticked") << true << QStringList{"egoMin", "stoich"} << 10.4 / 14.7 << 0.8;
        // The file's 0.8 is still turned into byte 118 under the file's 14.7. With the ratio left
        // at 8.7 that byte reads 11.8 / 8.7, about 1.356, while egoMax keeps its 1.195 unrounded.
        QTest::newRow("ratio left out") << false << QStringList{"egoMin", "stoich"} << 1.195 << 11.8 / 8.7;
    }

    void fieldsOtherScalesReadFirst()
    {
        QFETCH(bool, stoichTicked);
        QFETCH(QStringList, changed);
        QFETCH(double, previewEgoMax);
        QFETCH(double, previewEgoMin);
        IniField egoMin = scalar("egoMin", "U08", 0, 1, 0, 3);
        egoMin.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
        IniField egoMax = scalar("egoMax", "U08", 1, 1, 0, 3);
        egoMax.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
        // A field whose scale reads no field written keeps its number.
        IniField other = scalar("other", "U08", 3, 0.5, 0, 2);
        other.ScaleExpression = QStringLiteral("{ 0.5 }");
        IniFile definition;
        addPage(definition, 1, 4, {egoMin, egoMax, scalar("stoich", "U08", 2, 0.1, 0, 1), other});
        const ScaleReaders readers(definition);
        for (const char *name : {"egoMin", "egoMax", "stoich", "other"})
            QCOMPARE(readers.isReadByAny(QString::fromLatin1(name)), QByteArray(name) == "stoich");
        // stoich comes first because the other scales read it. The rest follow the definition, not
        // the list passed in, so egoMin precedes egoMax, and a name the definition lacks goes
        // last.
        QCOMPARE(msqWriteOrder({"egoMax", "nothing", "egoMin", "stoich"}, definition),
                 (QStringList{"stoich", "egoMin", "egoMax", "nothing"}));
        Tune tune;
        tune.fields.findOrInsert("stoich") = number(8.7);
        tune.fields.findOrInsert("egoMin") = number(7.0 / 8.7);  // byte 70
        tune.fields.findOrInsert("egoMax") = number(1.195);      // byte 104
        tune.fields.findOrInsert("other") = number(1.23);        // byte 2
        MsqDocument document;
        // Under the tune's ratio this entry would give the byte already held and look unchanged.
        // It is listed only because the file's own ratio decides the byte.
        document.fields.insertOrAssign("egoMin", numberEntry("egoMin", 0.8)); // byte 70 at 8.7, 118 at 14.7
        document.fields.insertOrAssign("stoich", numberEntry("stoich", 14.7));
        QSet<QString> ticked{"egoMin"};
        if (stoichTicked)
            ticked.insert("stoich");
        // Passing the set makes the plan use these ticks; the other import tests leave the
        // argument out and look at the selection the plan makes itself.
        const MsqImportPlan plan = planMsqImport(document, tune, definition, &ticked);
        QCOMPARE(plan.changed, changed);
        QVERIFY(std::fabs(*plan.preview.fields.find("egoMax")->scalarValue - previewEgoMax) < 1e-9);
        QVERIFY(std::fabs(*plan.preview.fields.find("egoMin")->scalarValue - previewEgoMin) < 1e-9);
        // Byte 2 at a scale of 0.5 would read 1.0, so 1.23 survives only if the field is not
        // decoded again.
        QCOMPARE(*plan.preview.fields.find("other")->scalarValue, 1.23);
    }

    // The fields an import writes first: those read by the scale,
    // translate, limits or digits of another field, a PC variable among
    // the readers. Only scale and translate change how a field reads.
    void fieldsReadByOtherExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("pcReader");
        QTest::addColumn<bool>("scaleRead");
        QTest::addColumn<bool>("readByAny");
        QTest::newRow("scale") << "scale" << false << true << true;
        QTest::newRow("translate") << "translate" << false << true << true;
        QTest::newRow("minimum") << "min" << false << false << true;
        QTest::newRow("maximum") << "max" << false << false << true;
        QTest::newRow("digits") << "digits" << false << false << true;
        // A PC variable's scale affects the order of writing but not isRead, so the two answers
        // differ here as they do for limits and digits.
        QTest::newRow("scale of a PC variable") << "scale" << true << false << true;
        QTest::newRow("own name") << "self" << false << false << false;
    }

    void fieldsReadByOtherExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(bool, pcReader);
        QFETCH(bool, scaleRead);
        QFETCH(bool, readByAny);
        IniField reader = scalar("reader", "U08", 1, 0.1, 0, 1);
        const QString text = expression == "self" ? QStringLiteral("{ reader * 2 }") : QStringLiteral("{ ratio * 2 }");
        // Points at the one expression the row fills; "scale" and "self" both end at the scale. It
        // must be set before addPage below, since the definition receives a copy of reader.
        std::optional<QString> *slot = expression == "translate" ? &reader.TranslateExpression
                                       : expression == "min"     ? &reader.MinExpression
                                       : expression == "max"     ? &reader.MaxExpression
                                       : expression == "digits"  ? &reader.DigitsExpression
                                                                 : &reader.ScaleExpression;
        *slot = text;
        IniFile definition;
        addPage(definition, 1, 4, {pcReader ? pcVariable(reader) : reader, scalar("ratio", "U08", 0, 0.1, 0, 1)});
        const ScaleReaders readers(definition);
        const QString read = expression == "self" ? QStringLiteral("reader") : QStringLiteral("ratio");
        QCOMPARE(readers.isRead(read), scaleRead);
        QCOMPARE(readers.isReadByAny(read), readByAny);
        // reader stands before ratio in the definition, so ratio can come first only by being
        // read. In the "self" row nothing reads ratio, and the definition's order puts reader
        // first although the list passed in begins with ratio.
        QCOMPARE(msqWriteOrder({"ratio", "reader"}, definition, readers).first(),
                 readByAny ? QStringLiteral("ratio") : QStringLiteral("reader"));
    }

    // An array of another size than the field's is listed and left out
    // with its reason.
    void arrayOfAnotherSizeIsLeftOut()
    {
        IniFile definition;
        addPage(definition, 1, 8, {array("cells", "U08", 0, {4})});
        Tune tune;
        tune.fields.findOrInsert("cells") = numbers({1, 2, 3, 4});
        MsqDocument document;
        document.fields.insertOrAssign("cells", arrayEntry("cells", {1, 2, 3}));
        const MsqImportPlan plan = planMsqImport(document, tune, definition);
        // The first three values equal the held ones, so the count alone makes this a change. It
        // stays unticked because three values cannot fill a field of four.
        QCOMPARE(plan.changed, QStringList{"cells"});
        QCOMPARE(plan.selected, QStringList());
        QCOMPARE(plan.notes, QStringList{"cells: the file holds 3 values where the field has 4"});
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(MsqEntryValueTest)
#include "tst_msqentryvalue.moc"
