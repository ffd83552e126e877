/*
 * Checks diffTunes, which reports the fields whose stored bytes differ between a local and a
 * remote tune, together with the texts, previews and cell tables made for display. Most tests
 * describe one field, give each side a value or none, and send them through diffOne, which builds
 * both tunes and a definition with one page. Tests that depend on several fields or pages build
 * the definition themselves. The last tests call the rounding and formatting helpers directly and
 * follow a scale computed from another field.
 */
#include "DefinitionBuilder.h"
#include "TestTuneValues.h"

#include "tune/TuneDifference.h"

#include <QTest>

#include <limits>

using namespace vl::tune;
using namespace testdef;

// Lets TuneValue be a column type of the data-driven tests. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(vl::tune::TuneValue)

namespace {

TuneValue text(const QString &value)
{
    TuneValue v;
    v.stringValue = value;
    return v;
}

// A name given twice keeps its last value. The order of the list does not decide the order of a
// report; the definition does.
Tune tuneWith(std::initializer_list<std::pair<QString, TuneValue>> values)
{
    Tune tune;
    for (const auto &[name, value] : values)
        tune.fields.findOrInsert(name) = value;
    return tune;
}

// The page number shows up as the category "Page 1", and its size of 1024 bytes is the limit that
// arrayEdgeCases steps over.
IniFile oneField(const IniField &field)
{
    IniFile definition;
    addPage(definition, 1, 1024, {field});
    return definition;
}

// A null pointer leaves the field out of that side's tune, which is how the tests express a value
// present on one side only.
std::vector<TuneDifference> diffOne(const IniField &field, const TuneValue *local, const TuneValue *remote)
{
    Tune a;
    Tune b;
    if (local)
        a.fields.findOrInsert(field.Name) = *local;
    if (remote)
        b.fields.findOrInsert(field.Name) = *remote;
    return diffTunes(a, b, oneField(field));
}

// Counts up from 0, so the first cell equals what a missing side is taken to hold.
QList<double> sequence(int count)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values.append(i);
    return values;
}

} // namespace

class TuneDifferenceTest : public QObject
{
    Q_OBJECT

private slots:
    void equalTunesAgree()
    {
        IniFile definition;
        addPage(definition, 1, 32, {scalar("a", "U08", 0), array("t", "U08", 1, {2, 2}), string("s", 5, {4})});
        const Tune tune = tuneWith({{"a", number(3)}, {"t", numbers({1, 2, 3, 4})}, {"s", text("x")}});
        QVERIFY(diffTunes(tune, tune, definition).empty());
        // A field missing from both tunes is no difference either.
        QVERIFY(diffTunes(Tune(), Tune(), definition).empty());
    }

    void scalarRecords_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<double>("local");
        QTest::addColumn<double>("remote");
        QTest::addColumn<QString>("localText");
        QTest::addColumn<QString>("remoteText");
        QTest::addColumn<QString>("differenceText");
        QTest::addColumn<int>("direction");
        // The numbers after the offset are scale, translate and digits. With scale 0.1 the value
        // 10.04 is stored as 100 and 10.06 as 101, so they show as 10.0 and 10.1 and differ by
        // 0.10, not by 0.02.
        const IniField tenths = scalar("v", "U08", 0, 0.1, 0, 1);
        QTest::newRow("quantized texts") << tenths << 10.04 << 10.06 << "10.0" << "10.1" << "-0.10" << -1;
        QTest::newRow("positive") << tenths << 12.0 << 10.0 << "12.0" << "10.0" << "+2.00" << 1;
        QTest::newRow("negative digits use six decimals")
            << scalar("v", "F32", 0, 1, 0, -1) << 1.5 << 1.25 << "1.500000" << "1.250000" << "+0.25" << 1;
        // A U08 holds 255 at most: 300 becomes 255, and the difference is 255 - 200 = 55, not 100.
        QTest::newRow("clamped by the type") << scalar("v", "U08", 0) << 300.0 << 200.0 << "255" << "200" << "+55.00"
                                             << 1;
        QTest::newRow("NaN counts as 0") << scalar("v", "U08", 0) << std::numeric_limits<double>::quiet_NaN() << 4.0
                                         << "0" << "4" << "-4.00" << -1;
    }

    void scalarRecords()
    {
        QFETCH(IniField, field);
        QFETCH(double, local);
        QFETCH(double, remote);
        QFETCH(QString, localText);
        QFETCH(QString, remoteText);
        QFETCH(QString, differenceText);
        QFETCH(int, direction);
        const TuneValue l = number(local);
        const TuneValue r = number(remote);
        const auto report = diffOne(field, &l, &r);
        QCOMPARE(report.size(), size_t(1));
        const TuneDifference &d = report.front();
        QCOMPARE(d.fieldName, QStringLiteral("v"));
        QCOMPARE(d.category, QStringLiteral("Page 1"));
        QCOMPARE(d.localValue, localText);
        QCOMPARE(d.remoteValue, remoteText);
        QCOMPARE(d.scalarDifferenceText, differenceText);
        // The sign of local minus remote: 1 when the local value is larger, -1 when the remote one
        // is.
        QCOMPARE(d.scalarChangeDirection, direction);
        // The array members stay unset for a scalar, so a reader has to test isArray before using
        // them.
        QVERIFY(!d.isArray && d.shape.isEmpty() && !d.localArrayValues && !d.localTableRows);
        QVERIFY(d.localTablePreview.isEmpty());
    }

    // Two values are reported exactly when the bytes they store differ.
    void sameBytesDecide_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<TuneValue>("local");
        QTest::addColumn<TuneValue>("remote");
        QTest::addColumn<bool>("reported");
        // One stored step is 0.01, but the field shows one digit. 20.0 is stored as 2000, 20.01 as
        // 2001 and 20.04 as 2004, while 20.004 falls back to 2000.
        const IniField hundredths = scalar("v", "U16", 0, 0.01, 0, 1);
        QTest::newRow("one step finer than the digits") << hundredths << number(20.0) << number(20.01) << true;
        QTest::newRow("four steps finer than the digits") << hundredths << number(20.0) << number(20.04) << true;
        QTest::newRow("same step, other digits") << hundredths << number(20.0) << number(20.004) << false;
        // A stored 60 reads as (60 - 22.23) * 1.8 = 67.986 and a stored 61 as 69.786. The value
        // 68.0 comes to about 60.008 and is rounded to 60, the same byte.
        const IniField fahrenheit = scalar("v", "U08", 0, 1.8, -22.23, 1);
        QTest::newRow("translated, the same byte") << fahrenheit << number(67.986) << number(68.0) << false;
        QTest::newRow("translated, the next byte") << fahrenheit << number(67.986) << number(69.786) << true;
        // 64/147 is about 0.4354 and 65/147 about 0.4422. Both read 0.44 at two digits, although
        // they are neighbouring bytes.
        const IniField lambda = scalar("v", "U08", 0, 1.0 / 147, 0, 2);
        QTest::newRow("1/147, one step") << lambda << number(64.0 / 147) << number(65.0 / 147) << true;
        // Both values lie above 255 and are stored as 255.
        QTest::newRow("clamped to the storage range alike") << scalar("v", "U08", 0) << number(300) << number(256)
                                                           << false;
        QTest::newRow("F32 below single precision") << scalar("v", "F32", 0) << number(0.1) << number(0.1 + 1e-12)
                                                    << false;
        // 2^-23 is the gap between 1.0 and the next single-precision number, so this is the
        // smallest upward step that changes the stored bytes.
        QTest::newRow("F32 one single step") << scalar("v", "F32", 0) << number(1.0)
                                             << number(1.0 + std::ldexp(1.0, -23)) << true;
        // The two zeros compare equal as numbers but differ in the sign bit, so a test with == on
        // the values would miss this case.
        QTest::newRow("F32 minus zero stores apart from zero") << scalar("v", "F32", 0) << number(-0.0)
                                                               << number(0.0) << true;
        QTest::newRow("F32 array, minus zero stores apart from zero") << array("t", "F32", 0, {2})
                                                                      << numbers({1, -0.0}) << numbers({1, 0.0})
                                                                      << true;
        // Applying a nonzero translate gives the same number for both zeros, so the sign is lost
        // before the value is stored.
        QTest::newRow("F32 minus zero under a translate stores as zero") << scalar("v", "F32", 0, 1, 5)
                                                                         << number(-0.0) << number(0.0) << false;
        QTest::newRow("U08 minus zero stores as zero") << scalar("v", "U08", 0) << number(-0.0) << number(0.0)
                                                       << false;
        const IniField cells = array("t", "U08", 0, {4}, 1.0 / 147, 0, 2);
        // 0.44 * 147 = 64.68 is rounded to 65, one step from 64. In the next row 0.4354 * 147 =
        // 64.004 gives 64 and 1.0001 * 147 = 147.015 gives 147, so no byte changes.
        QTest::newRow("array, 1/147 one step") << cells << numbers({64.0 / 147, 1, 1, 1})
                                               << numbers({0.44, 1, 1, 1}) << true;
        QTest::newRow("array, the same bytes") << cells << numbers({64.0 / 147, 1, 1, 1})
                                               << numbers({0.4354, 1.0001, 1, 1}) << false;
        const IniField low = bits("b", "U08", 0, 0, 1);
        // The field is two bits wide: 5 is binary 101, and its low two bits are 01, the same as 1.
        QTest::newRow("bits beyond their width") << low << rawBits(1) << rawBits(5) << false;
        QTest::newRow("other bits") << low << rawBits(1) << rawBits(2) << true;
        QTest::newRow("scale zero, 0 against the top") << scalar("v", "U16", 0, 0.0) << number(0.0) << number(5.0)
                                                     << true;
        QTest::newRow("NaN stores as 0") << scalar("v", "U08", 0) << number(std::numeric_limits<double>::quiet_NaN())
                                         << number(0.2) << false;
        // The lowest S08 value is -128, and both sides end there.
        QTest::newRow("infinity clamps") << scalar("v", "S08", 0) << number(-std::numeric_limits<double>::infinity())
                                         << number(-500) << false;
        const IniField script = string("s", 0, {16});
        // A CR directly before an LF does not count as a difference, while a CR on its own does.
        QTest::newRow("CR LF against LF") << script << text("a()\r\nb()\r\n") << text("a()\nb()\n") << false;
        QTest::newRow("a lone CR is a character") << script << text("a()\rb()") << text("a()\nb()") << true;
    }

    void sameBytesDecide()
    {
        QFETCH(IniField, field);
        QFETCH(TuneValue, local);
        QFETCH(TuneValue, remote);
        QFETCH(bool, reported);
        const auto report = diffOne(field, &local, &remote);
        QCOMPARE(report.size(), size_t(reported ? 1 : 0));
        // A reported scalar must look different as well, which forces extra decimals where the
        // declared digits would print one text twice. Arrays are left out because their texts give
        // a cell count and a shape.
        if (reported && !report.front().isArray)
            QVERIFY2(report.front().localValue != report.front().remoteValue, qPrintable(report.front().localValue));
        // Swapping the sides must not change whether the field is reported.
        QCOMPARE(diffOne(field, &remote, &local).size(), report.size());
    }

    // A step finer than the digits shows as many more decimals as it takes.
    void finerStepsShowTheirDecimals()
    {
        const TuneValue a = number(20.0);
        const TuneValue b = number(20.04);
        const auto report = diffOne(scalar("v", "U16", 0, 0.01, 0, 1), &a, &b);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].localValue, QStringLiteral("20.00"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("20.04"));
        QCOMPARE(report[0].scalarDifferenceText, QStringLiteral("-0.04"));
        QCOMPARE(report[0].scalarChangeDirection, -1);
    }

    // Each side's scale comes from its own tune: the same raw byte read
    // under two settings is not a difference.
    void scaleOfEachSide()
    {
        // A raw 100 reads as 10.0 in mode 0 and as 1.0 in mode 1. The v values of the first two
        // tunes therefore store the same byte, and only mode is reported.
        IniField scaled = scalar("v", "U08", 1, 0.1, 0, 2);
        scaled.ScaleExpression = QStringLiteral("{ mode == 1 ? 0.01 : 0.1 }");
        IniFile definition;
        addPage(definition, 1, 4, {scalar("mode", "U08", 0), scaled});
        const Tune tenths = tuneWith({{"mode", number(0)}, {"v", number(10.0)}});
        const Tune hundredths = tuneWith({{"mode", number(1)}, {"v", number(1.0)}});
        const auto report = diffTunes(tenths, hundredths, definition);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].fieldName, QStringLiteral("mode"));
        // Under scale 0.01 the values 1.0 and 1.01 are stored as 100 and 101. The mode is equal
        // here, so the one record is v.
        const Tune stepAway = tuneWith({{"mode", number(1)}, {"v", number(1.01)}});
        QCOMPARE(diffTunes(hundredths, stepAway, definition).size(), size_t(1));
        // The same number under the two settings stores two bytes.
        const Tune sameNumber = tuneWith({{"mode", number(0)}, {"v", number(1.0)}});
        const auto both = diffTunes(sameNumber, hundredths, definition);
        QCOMPARE(both.size(), size_t(2));
        QCOMPARE(both[1].fieldName, QStringLiteral("v"));
    }

    // Changed cells are counted and marked by their bytes.
    void cellsChangeByBytes()
    {
        const IniField field = array("t", "U08", 0, {4}, 1.0 / 147, 0, 2);
        // Cell 0 goes from 64 to 65 steps. Cell 1 is stored as 147 on both sides, although 1.0001
        // is not equal to 1.
        const TuneValue a = numbers({64.0 / 147, 1, 1, 1});
        const TuneValue b = numbers({0.44, 1.0001, 1, 1});
        const auto report = diffOne(field, &a, &b);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].differentCellCount, 1);
        // Asterisks mark the changed cells. The preview uses one decimal whatever digits the field
        // declares, so 64/147 appears as 0.4.
        QCOMPARE(report[0].localTablePreview, QStringLiteral("*0.4*    1.0    1.0    1.0"));
        QVERIFY(report[0].localTableRows->at(0).cells[0].isDifferent);
        QVERIFY(!report[0].localTableRows->at(0).cells[1].isDifferent);
    }

    // 10.01 and 10.04 come to 100.1 and 100.4 steps of 0.1, and both are stored as 100.
    void agreeingAfterQuantizing()
    {
        const IniField tenths = scalar("v", "U08", 0, 0.1, 0, 1);
        const TuneValue a = number(10.01);
        const TuneValue b = number(10.04);
        QVERIFY(diffOne(tenths, &a, &b).empty());
    }

    void oneSidedValues()
    {
        const IniField field = scalar("v", "S08", 0);
        const TuneValue zero = number(0.2);
        const TuneValue positive = number(3);
        const TuneValue negative = number(-3);
        // 0.2 is stored as 0, which is also what the absent side counts as, so there is nothing to
        // report.
        QVERIFY(diffOne(field, &zero, nullptr).empty());
        auto report = diffOne(field, &positive, nullptr);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].remoteValue, QStringLiteral("0"));
        QCOMPARE(report[0].scalarChangeDirection, 1);
        // The missing local side counts as 0, so the difference is 0 - (-3) = 3 and its direction
        // is positive even though the only value given is negative.
        report = diffOne(field, nullptr, &negative);
        QCOMPARE(report[0].localValue, QStringLiteral("0"));
        QCOMPARE(report[0].scalarDifference, 3.0);
        QCOMPARE(report[0].scalarChangeDirection, 1);
    }

    void bitsRecords()
    {
        // Bits 0 to 2 with three labels, the last two equal, so the label alone cannot tell the
        // values 1 and 2 apart.
        IniField field = bits("b", "U08", 0, 0, 2, {"Off", "On", "On"});
        const TuneValue off = rawBits(0);
        const TuneValue on = rawBits(1);
        const TuneValue alsoOn = rawBits(2);
        // Two options of one label store different bits: both show their value.
        auto report = diffOne(field, &on, &alsoOn);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].localValue, QStringLiteral("On (1)"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("On (2)"));
        QCOMPARE(report[0].scalarChangeDirection, 0);
        // Distinct labels are shown without the raw value. Options have no numeric distance, hence
        // no difference text and direction 0.
        report = diffOne(field, &on, &off);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].localValue, QStringLiteral("On"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("Off"));
        QCOMPARE(report[0].scalarDifference, 0.0);
        QCOMPARE(report[0].scalarDifferenceText, QString());
        QCOMPARE(report[0].scalarChangeDirection, 0);
        // Present on one side only: the other side counts as 0.
        QVERIFY(diffOne(field, &off, nullptr).empty());
        // A missing side shows the plain number 0, not the label that belongs to 0.
        report = diffOne(field, nullptr, &on);
        QCOMPARE(report[0].localValue, QStringLiteral("0"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("On"));
        // Without options the raw values are numbers.
        const TuneValue seven = rawBits(7);
        report = diffOne(bits("b", "U08", 0, 0, 2), &seven, &on);
        QCOMPARE(report[0].localValue, QStringLiteral("7"));
        QCOMPARE(report[0].scalarDifferenceText, QStringLiteral("+6.00"));
    }

    void stringRecords()
    {
        const IniField field = string("s", 0, {8});
        const TuneValue a = text("abc");
        const TuneValue b = text("abd");
        const TuneValue empty = text("");
        auto report = diffOne(field, &a, &b);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].localValue, QStringLiteral("abc"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("abd"));
        QVERIFY(diffOne(field, &empty, nullptr).empty());
        // Texts that read as the same number still take other bytes.
        const TuneValue one = text("1.0");
        const TuneValue oneAgain = text("1");
        report = diffOne(field, &one, &oneAgain);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].scalarDifferenceText, QString());
        // Past the declared length nothing is stored.
        const TuneValue longer = text("abcdefghXY");
        const TuneValue cut = text("abcdefgh");
        QVERIFY(diffOne(field, &longer, &cut).empty());
    }

    // Three kinds of field are passed over even though their values differ: a PC variable, a
    // constant marked read-only through an extension that refers to it by name, and an array
    // without dimensions.
    void skippedFields()
    {
        IniFile definition;
        addPage(definition, 1, 16,
                {pcVariable(scalar("pc", "U08", 0)), scalar("locked", "U08", 1), array("flat", "U08", 2, {})});
        vl::ini::IniConstantExtension readOnly;
        readOnly.ConstantName = QStringLiteral("locked");
        readOnly.ExtensionType = vl::ini::IniExtensionType::ReadOnly;
        definition.ConstantExtensions.push_back(readOnly);
        const Tune a = tuneWith({{"pc", number(1)}, {"locked", number(1)}, {"flat", numbers({1})}});
        const Tune b = tuneWith({{"pc", number(9)}, {"locked", number(9)}, {"flat", numbers({9})}});
        QVERIFY(diffTunes(a, b, definition).empty());
    }

    // Records follow the pages as they were added, page 2 first, and then the fields within each
    // page. A field on two pages gives two records here, whereas compareTunes merges them into one
    // entry.
    void reportOrderFollowsTheDefinition()
    {
        IniFile definition;
        addPage(definition, 2, 4, {scalar("twice", "U08", 0), scalar("b", "U08", 1)});
        addPage(definition, 1, 4, {scalar("twice", "U08", 0), scalar("a", "U08", 1)});
        const Tune local = tuneWith({{"a", number(1)}, {"b", number(1)}, {"twice", number(1)}});
        const auto report = diffTunes(local, Tune(), definition);
        QCOMPARE(report.size(), size_t(4));
        QCOMPARE(report[0].fieldName + report[0].category, QStringLiteral("twicePage 2"));
        QCOMPARE(report[1].fieldName + report[1].category, QStringLiteral("bPage 2"));
        QCOMPARE(report[2].fieldName + report[2].category, QStringLiteral("twicePage 1"));
        QCOMPARE(report[3].fieldName + report[3].category, QStringLiteral("aPage 1"));
    }

    void arrayRecord()
    {
        // The shape lists columns before rows: {3, 2} is three columns by two rows. The text
        // "[2x3]" and the matrices put rows first.
        const IniField field = array("t", "U08", 0, {3, 2}, 1, 0, 1);
        const TuneValue a = numbers({1, 2, 3, 4, 5, 6});
        // 2.5 is stored as 2 (ties to even): the same byte as 2.
        const TuneValue b = numbers({1, 2.5, 3, 4, 3, 100});
        const auto report = diffOne(field, &a, &b);
        QCOMPARE(report.size(), size_t(1));
        const TuneDifference &d = report.front();
        QVERIFY(d.isArray);
        QCOMPARE(d.shape, (QList<int>{3, 2}));
        QCOMPARE(d.differentCellCount, 2);
        QCOMPARE(d.localValue, QStringLiteral("2 cells differ"));
        QCOMPARE(d.remoteValue, QStringLiteral("[2x3]"));
        QCOMPARE(*d.localArrayValues, (Matrix{{1, 2, 3}, {4, 5, 6}}));
        // The matrices keep the values as given, so 2.5 stays 2.5 although it is stored as 2. In
        // the preview it therefore appears as 2.5 but without a mark.
        QCOMPARE(*d.remoteArrayValues, (Matrix{{1, 2.5, 3}, {4, 3, 100}}));
        // Unmarked cells are padded to six characters and marked ones are not; cells are joined by
        // a blank and rows by CR LF.
        QCOMPARE(d.localTablePreview, QStringLiteral("   1.0    2.0    3.0\r\n   4.0 *5.0* *6.0*"));
        QCOMPARE(d.remoteTablePreview, QStringLiteral("   1.0    2.5    3.0\r\n   4.0 *3.0* *100.0*"));
        QCOMPARE(d.scalarDifferenceText, QString());

        const QList<TableDiffRow> &rows = *d.localTableRows;
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].rowIndex, 1);
        QCOMPARE(rows[0].cells.size(), 3);
        const TableDiffCell &changed = rows[1].cells[1];
        QCOMPARE(changed.value, QStringLiteral("5.00"));
        QVERIFY(changed.isDifferent);
        // The cell in row 1, column 1 holds 5 locally and 3 remotely, and the local table shows
        // local minus remote.
        QCOMPARE(changed.difference, 2.0);
        QCOMPARE(changed.differenceText, QStringLiteral("+2.00"));
        QCOMPARE(changed.changeDirection, qint8(1));
        for (const TableDiffCell &same : {rows[0].cells[0], rows[0].cells[1]}) {
            QVERIFY(!same.isDifferent);
            QCOMPARE(same.differenceText, QString());
            QCOMPARE(same.changeDirection, qint8(0));
        }
        // Each table measures from its own side: the remote cell shows 100 - 6 = +94, while a
        // scalar record has just the one difference, local minus remote.
        QCOMPARE((*d.remoteTableRows)[1].cells[2].differenceText, QStringLiteral("+94.00"));
        QCOMPARE((*d.remoteTableRows)[1].cells[2].changeDirection, qint8(1));
    }

    void bigArrayPreview()
    {
        const IniField field = array("t", "U16", 0, {10, 20});
        const TuneValue a = numbers(sequence(200));
        const auto report = diffOne(field, &a, nullptr);
        QCOMPARE(report.size(), size_t(1));
        const TuneDifference &d = report.front();
        // The cells hold 0 to 199 and the missing side counts as zeros, so only the first cell
        // agrees.
        QCOMPARE(d.differentCellCount, 199);
        QCOMPARE(d.remoteValue, QStringLiteral("[20x10]"));
        const QStringList lines = d.localTablePreview.split(QStringLiteral("\r\n"));
        // Six rows of at most eight cells are shown. The note on the remaining 20 - 6 = 14 rows
        // follows a bare LF, so splitting at CR LF leaves it attached to the sixth row, and the CR
        // LF after the note yields the empty seventh line.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("   0.0 *1.0* *2.0* *3.0* *4.0* *5.0* *6.0* *7.0* ..."));
        QCOMPARE(lines[5], QStringLiteral("*50.0* *51.0* *52.0* *53.0* *54.0* *55.0* *56.0* *57.0* ...\n... (14 more rows)"));
        QCOMPARE(lines[6], QString());
        QCOMPARE(d.remoteTablePreview.left(30), QStringLiteral("   0.0 *0.0* *0.0* *0.0* *0.0*"));
        // Only the preview is shortened; the table rows still hold all 20 by 10 cells.
        QCOMPARE(d.localTableRows->size(), 20);
        QCOMPARE(d.localTableRows->at(19).cells.size(), 10);
    }

    void arrayEdgeCases()
    {
        // Counts that differ are a difference even when the cells agree.
        const IniField oneRow = array("t", "U08", 0, {8});
        const TuneValue eight = numbers(sequence(8));
        const TuneValue nine = numbers(sequence(9));
        auto report = diffOne(oneRow, &eight, &nine);
        QCOMPARE(report.size(), size_t(1));
        QCOMPARE(report[0].differentCellCount, 0);
        QCOMPARE(report[0].localValue, QStringLiteral("0 cells differ"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("[1x8]"));

        // NaN against a finite element compares as 0 against its stored value.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const TuneValue withNan = numbers({nan, 1});
        const TuneValue zeroThenOne = numbers({0.2, 1});
        const TuneValue bothNan = numbers({nan, 1});
        QVERIFY(diffOne(array("t", "U08", 0, {2}), &withNan, &zeroThenOne).empty());
        QVERIFY(diffOne(array("t", "U08", 0, {2}), &withNan, &bothNan).empty());
        const TuneValue threeThenOne = numbers({3, 1});
        QCOMPARE(diffOne(array("t", "U08", 0, {2}), &withNan, &threeThenOne).size(), size_t(1));

        // Only one side with all-zero values is not reported.
        const TuneValue zeros = numbers({0, 0.2, nan});
        QVERIFY(diffOne(array("t", "U08", 0, {3}), &zeros, nullptr).empty());

        // A shape that cannot lie in the page is never compared.
        const TuneValue big = numbers(sequence(4));
        // Four bytes from offset 1022 would end at 1026, beyond the 1024 bytes of the page.
        QVERIFY(diffOne(array("t", "U08", 1022, {4}), &big, nullptr).empty());
    }

    void helpers()
    {
        // Two decimals and no plus sign; the "+" in the difference texts is not made here. 0.125
        // is an exact tie and goes to the even digit, 0.12.
        QCOMPARE(formatDelta(-0.005), QStringLiteral("-0.01"));
        QCOMPARE(formatDelta(0.125), QStringLiteral("0.12"));
        // With scale 0 the value is not rounded to steps. An F32 still loses what single precision
        // cannot hold, while the U08 below returns 0.1 unchanged.
        const IniField f32 = scalar("f", "F32", 0, 0.0);
        QCOMPARE(storageRound(f32, 0.1), double(0.1f));
        QCOMPARE(storageRound(scalar("u", "U08", 0, 0.0), 0.1), 0.1);
        // 3.3 / 0.5 - 2 = 4.6 is rounded to 5, which reads back as (5 + 2) * 0.5 = 3.5.
        QCOMPARE(storageRound(scalar("u", "U08", 0, 0.5, 2), 3.3), 3.5);
        QCOMPARE(quantize(bits("b", "U08", 0, 0, 3), 2.5), 2.0);
        // Infinity gives 0 here, unlike in the byte comparison, where it is clamped to the end of
        // the storage range.
        QCOMPARE(quantize(scalar("u", "U08", 0), std::numeric_limits<double>::infinity()), 0.0);
        QCOMPARE(fieldValueText(scalar("u", "U08", 0), nullptr), QStringLiteral("0"));
        QCOMPARE(arrayMatrix(nullptr, 2, 1), (Matrix{{0}, {0}}));
        const TuneValue surplus = numbers({1, 2, 3});
        // Values beyond rows times columns are dropped.
        QCOMPARE(arrayMatrix(&surplus, 1, 2), (Matrix{{1, 2}}));
        QCOMPARE(tablePreview(Matrix{}, Matrix{{1}}), QString());
        // Long numbers are not cut to the cell width, and a cell with no counterpart in the other
        // matrix is not marked.
        QCOMPARE(tablePreview(Matrix{{1234567.25}}, Matrix{}), QStringLiteral("1234567.2"));
    }

    // A field whose scale is arithmetic over another field is stored with the
    // scale each side's tune gives it: one step of 1/147 shows, a difference
    // within one step does not.
    void evaluatedScaleRoundsAsStored()
    {
        // The literal scale is 1 and must give way to the expression. Under a scale of 1 both
        // 0.435 and 0.442 would be rounded to 0, and the step would go unreported.
        IniField lambda = scalar("ego_min_lambda", "U08", 0, 1, 0, 3);
        lambda.ScaleExpression = QStringLiteral("0.1 / stoich");
        IniField table = array("lambdaTable", "U08", 1, {2}, 1, 0, 3);
        table.ScaleExpression = lambda.ScaleExpression;
        IniFile definition;
        // stoich comes after the two fields whose scale reads it, so evaluating the scales must
        // not depend on the order of the fields.
        addPage(definition, 1, 8, {lambda, table, scalar("stoich", "U08", 7, 0.1, 0, 1)});
        // 0.1 / 14.7 equals 1/147, about 0.0068, so 64 steps read 0.435 and 65 steps 0.442.
        const double step = 0.1 / 14.7;
        const Tune local = tuneWith({{"stoich", number(14.7)}, {"ego_min_lambda", number(64 * step)},
                                     {"lambdaTable", numbers({64 * step, 80 * step})}});
        const Tune oneStep = tuneWith({{"stoich", number(14.7)}, {"ego_min_lambda", number(65 * step)},
                                       {"lambdaTable", numbers({64 * step, 81 * step})}});
        const std::vector<TuneDifference> report = diffTunes(local, oneStep, definition);
        QCOMPARE(report.size(), size_t(2));
        QCOMPARE(report[0].fieldName, QStringLiteral("ego_min_lambda"));
        QCOMPARE(report[0].localValue, QStringLiteral("0.435"));
        QCOMPARE(report[0].remoteValue, QStringLiteral("0.442"));
        QCOMPARE(report[1].fieldName, QStringLiteral("lambdaTable"));

        // 64.4 and 63.6 steps are both rounded to 64, the byte already stored on the local side.
        const Tune withinStep = tuneWith({{"stoich", number(14.7)}, {"ego_min_lambda", number(64.4 * step)},
                                          {"lambdaTable", numbers({63.6 * step, 80 * step})}});
        QVERIFY(diffTunes(local, withinStep, definition).empty());
        const Scaling scaling{step, 0};
        // The scaling passed in replaces the field's own: 0.4422 is about 65.003 steps and is
        // rounded to 65.
        QCOMPARE(storageRound(lambda, 0.4422, scaling), 65 * step);
    }
};

QTEST_GUILESS_MAIN(TuneDifferenceTest)
#include "tst_tunedifference.moc"
