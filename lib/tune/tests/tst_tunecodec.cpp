/*
 * Checks TuneCodec, which converts between the values of a Tune and the page images of an ECU,
 * together with the helpers storedNumber, storesDifferently and storageTypeOf. The tests go from
 * single raw numbers through scaled scalars, bits, strings and arrays to whole pages. Two rules
 * recur: a number is read as (raw + translate) × scale, and a value whose held bytes already read
 * as it leaves them unchanged. A scale can be an expression over other fields, so the tests that
 * use one put those fields in the tune first.
 */
#include "DefinitionBuilder.h"

#include "ini/IniParser.h"
#include "tune/StorageType.h"
#include "tune/StoredBytes.h"
#include "tune/StoredNumber.h"
#include "tune/TuneCodec.h"

#include "TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::tune;
using namespace testdef;

// Lets a TuneValue be a column of test data, as fieldBytes_data needs.
Q_DECLARE_METATYPE(vl::tune::TuneValue)

namespace {

// fromHex skips characters that are not hex digits, so the literals may be spaced into groups.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TuneValue scalarValue(const QString &name, double value)
{
    TuneValue v;
    v.name = name;
    v.scalarValue = value;
    return v;
}

// One page of every storage type, bits fields, arrays, a string and an
// expression-valued scale; every byte of the 64-byte page is covered, and
// only bits 4-7 of byte 18 belong to no field.
IniFile everyTypeDefinition(const QString &endianness)
{
    IniFile definition;
    definition.Signature = QStringLiteral("codec test");
    definition.Endianness = endianness;
    // scaled starts at the odd offset 19, so words must be readable without alignment. Its scale
    // depends on mode, which is declared before it on the same page.
    IniField scaled = scalar("scaled", "U16", 19);
    scaled.ScaleExpression = QStringLiteral("{ mode == 1 ? 0.5 : 2 }");
    addPage(definition, 1, 64,
            {scalar("u8", "U08", 0, 0.5), scalar("s8", "S08", 1), scalar("u16", "U16", 2, 0.1, 0, 1),
             scalar("s16", "S16", 4, 1.0, -40), scalar("u32", "U32", 6), scalar("s32", "S32", 10),
             scalar("f32", "F32", 14), bits("mode", "U08", 18, 0, 3, {"Off", "On", "Auto"}), scaled,
             array("table", "U08", 21, {4, 2}), array("curve", "S16", 29, {6}, 0.01),
             string("name", 41, {12}), array("tail", "U08", 53, {7}), bits("flags", "U16", 60, 0, 15),
             bits("low", "U08", 62, 0, 3), bits("high", "U08", 62, 4, 7), scalar("last", "U08", 63, 1, 10)});
    return definition;
}

} // namespace

class TuneCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void rawValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("raw");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("readBack");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The image is four bytes of aa, so the expected bytes also show that a write stops at the
        // width of its type. Ties go to the even neighbour: 122.5 gives 122 and 123.5 gives 124.
        QTest::newRow("U08 tie to even down") << "U08" << 122.5 << false << hex("7aaaaaaa") << 122.0;
        QTest::newRow("U08 tie to even up") << "U08" << 123.5 << false << hex("7caaaaaa") << 124.0;
        QTest::newRow("U08 clamped low") << "U08" << -5.0 << false << hex("00aaaaaa") << 0.0;
        QTest::newRow("U08 clamped high") << "U08" << 300.0 << false << hex("ffaaaaaa") << 255.0;
        // NaN has no integer counterpart and is stored as 0. F32 can hold it, so there it stays
        // NaN.
        QTest::newRow("U08 NaN") << "U08" << nan << false << hex("00aaaaaa") << 0.0;
        QTest::newRow("S08 clamped") << "S08" << -200.0 << false << hex("80aaaaaa") << -128.0;
        // Rounding comes before clamping: 127.5 goes to the even 128, which is past the range of
        // S08, and is then held at 127.
        QTest::newRow("S08 127.5 rounds to 128, clamps") << "S08" << 127.5 << false << hex("7faaaaaa") << 127.0;
        QTest::newRow("S08 -1") << "S08" << -1.0 << false << hex("ffaaaaaa") << -1.0;
        QTest::newRow("U16 clamped") << "U16" << 70000.0 << false << hex("ffffaaaa") << 65535.0;
        QTest::newRow("U16 little") << "U16" << double(0x1234) << false << hex("3412aaaa") << double(0x1234);
        QTest::newRow("U16 big") << "U16" << double(0x1234) << true << hex("1234aaaa") << double(0x1234);
        QTest::newRow("u16 lower case") << "u16" << double(0x1234) << true << hex("1234aaaa") << double(0x1234);
        QTest::newRow("S16 little") << "S16" << -2.0 << false << hex("feffaaaa") << -2.0;
        QTest::newRow("S16 clamped") << "S16" << -40000.0 << true << hex("8000aaaa") << -32768.0;
        // One past the largest U32. Converted without a clamp, 4294967296 would wrap to 0.
        QTest::newRow("U32 clamped") << "U32" << 4294967296.0 << false << hex("ffffffff") << 4294967295.0;
        QTest::newRow("U32 big") << "U32" << double(0x12345678) << true << hex("12345678") << double(0x12345678);
        QTest::newRow("S32 clamped") << "S32" << -2147483649.0 << false << hex("00000080") << -2147483648.0;
        QTest::newRow("F32 one little") << "F32" << 1.0 << false << hex("0000803f") << 1.0;
        QTest::newRow("F32 one big") << "F32" << 1.0 << true << hex("3f800000") << 1.0;
        // Only integer types round to whole numbers; F32 takes the nearest single, so 0.1 reads
        // back as 0.1f and not as the double 0.1.
        QTest::newRow("F32 nearest single, no rounding")
            << "F32" << 0.1 << false << hex("cdcccc3d") << double(0.1f);
        QTest::newRow("F32 NaN stays not a number") << "F32" << nan << false << hex("0000c07f") << nan;
        QTest::newRow("F32 beyond float range") << "F32" << 1e40 << false << hex("0000807f")
                                                << std::numeric_limits<double>::infinity();
        // A type that is not one of the known storage types leaves the image as it is when
        // written, but reads as the single byte at its offset, here aa = 170.
        QTest::newRow("other text not written, one byte read") << "ASCII" << 7.0 << false << hex("aaaaaaaa") << 170.0;
        QTest::newRow("64-bit text not written") << "U64" << 7.0 << false << hex("aaaaaaaa") << 170.0;
    }

    void rawValues()
    {
        QFETCH(QString, type);
        QFETCH(double, raw);
        QFETCH(bool, bigEndian);
        QFETCH(QByteArray, bytes);
        QFETCH(double, readBack);
        const TuneCodec codec;
        QByteArray image(4, char(0xAA));
        codec.writeRawValue(image, 0, type, bigEndian, raw);
        QCOMPARE(image.toHex(), bytes.toHex());
        // QCOMPARE takes two NaNs as equal, which the NaN row of F32 depends on; == would fail
        // there.
        QCOMPARE(codec.readRawValue(image, 0, type, bigEndian), readBack);
    }

    void rawValuesNeverLeaveTheImage()
    {
        const TuneCodec codec;
        QByteArray image = hex("01020304");
        // A value that lies only partly inside is refused whole: U16 at offset 3 reads 0, not the
        // one byte that exists.
        QCOMPARE(codec.readRawValue(image, 3, "U16", false), 0.0);
        QCOMPARE(codec.readRawValue(image, 1, "U32", false), 0.0);
        QCOMPARE(codec.readRawValue(image, 3, "U08", false), 4.0);
        QCOMPARE(codec.readRawValue(image, -1, "U08", false), 0.0);
        QCOMPARE(codec.readRawValue(image, 4, "U08", false), 0.0);
        // An end computed as offset + 4 in int would overflow here and could pass for a position
        // inside the image.
        QCOMPARE(codec.readRawValue(image, std::numeric_limits<int>::max(), "U32", false), 0.0);
        // The first of these two bytes would still fit, but it is not written either; the image
        // must come out unchanged.
        codec.writeRawValue(image, 3, "U16", false, 0xFFFF);
        codec.writeRawValue(image, -1, "U08", false, 9);
        codec.writeRawValue(image, std::numeric_limits<int>::max() - 1, "U32", false, 9);
        QCOMPARE(image, hex("01020304"));
    }

    void scaledValuesRoundToEven_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        // 61.25 / 0.5 = 122.5 goes to 122 = 7a, and 61.75 / 0.5 = 123.5 to 124 = 7c. The value is
        // divided by the scale first and only the quotient is rounded.
        QTest::newRow("61.25 at 0.5") << 0.5 << 61.25 << hex("7a");
        QTest::newRow("61.75 at 0.5") << 0.5 << 61.75 << hex("7c");
        QTest::newRow("12.34 at 0.1") << 0.1 << 12.34 << hex("7b");
    }

    void scaledValuesRoundToEven()
    {
        QFETCH(double, scale);
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QByteArray image(1, '\0');
        TuneCodec().encodeFieldValue(image, scalar("x", "U08", 0, scale), scalarValue("x", value), false);
        QCOMPARE(image.toHex(), bytes.toHex());
    }

    void scalarDecoding()
    {
        const TuneCodec codec;
        const IniField temperature = scalar("clt", "S16", 1, 0.1, -40, 1);
        const auto value = codec.decodeFieldValue(hex("0000fa"), temperature, true);
        QVERIFY(value);
        QCOMPARE(value->name, QStringLiteral("clt"));
        QCOMPARE(value->digits, 1);
        QCOMPARE(value->units, QString());
        // The bytes 00 fa are raw 250 big-endian, and (250 - 40) × 0.1 is 21. Scaling before the
        // translate would give 25 - 40 = -15.
        QCOMPARE(*value->scalarValue, (250 - 40) * 0.1);
        QVERIFY(!value->arrayValues && !value->bitsRawValue && !value->stringValue);

        // Two bytes of which only one lies in the image: raw 0.
        const auto partial = codec.decodeFieldValue(hex("0000"), temperature, true);
        QCOMPARE(*partial->scalarValue, -40 * 0.1);
        // The field's first byte is already outside the image here, so there is no value at all.
        // In the case above the offset was inside and only the width ran over, which gives raw 0.
        QVERIFY(!codec.decodeFieldValue(hex("00"), temperature, true));

        // At this scale the largest single, about 3.4e38, would come to 3.4e338, far past the
        // range of a double. That separates an infinity made by the multiplication from one that
        // was stored.
        IniField huge = scalar("f", "F32", 0);
        huge.Scale = 1e300;
        // An infinity reads as that infinity; a finite single the scale
        // carries past the doubles reads as the largest one.
        QCOMPARE(*codec.decodeFieldValue(hex("0000807f"), huge, false)->scalarValue,
                 std::numeric_limits<double>::infinity());
        QCOMPARE(*codec.decodeFieldValue(hex("000080ff"), huge, false)->scalarValue,
                 -std::numeric_limits<double>::infinity());
        QCOMPARE(*codec.decodeFieldValue(hex("ffff7f7f"), huge, false)->scalarValue,
                 std::numeric_limits<double>::max());
        QVERIFY(std::isnan(*codec.decodeFieldValue(hex("0000c07f"), huge, false)->scalarValue));
    }

    // A single that holds not a number reads as not a number, whatever its
    // scale, and keeps its bytes, whichever NaN they are, when the tune is
    // encoded again or another element of its field changes.
    void notANumberKeepsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("quiet with a payload") << hex("4523c17f");
        QTest::newRow("signalling") << hex("0100807f");
        QTest::newRow("negative") << hex("0000c0ff");
        QTest::newRow("positive infinity") << hex("0000807f");
        QTest::newRow("negative infinity") << hex("000080ff");
    }

    void notANumberKeepsItsBytes()
    {
        QFETCH(QByteArray, bytes);
        IniFile definition;
        definition.Endianness = QStringLiteral("little");
        // The same special bytes are in element 0 of tiny and in the scalar one, with an ordinary
        // 1.0 between them. Both kinds of field are checked, and tiny has an element that can
        // change by itself.
        addPage(definition, 1, 12, {array("tiny", "F32", 0, {2}, 1.8, 17.78), scalar("one", "F32", 8, 0.5)});
        const QByteArray image = bytes + hex("0000803f") + bytes;
        const TuneCodec codec;
        Tune tune = codec.decodePages({{1, image}}, definition);
        const double held = tune.fields.find("tiny")->arrayValues->at(0);
        QVERIFY(!std::isfinite(held));
        QVERIFY(!std::isfinite(*tune.fields.find("one")->scalarValue));
        // A double need not carry the exact payload of the single, so the bytes cannot be rebuilt
        // from the value alone. They come back because the decoded tune also holds the page it was
        // read from.
        QCOMPARE(codec.encodePages(tune, definition).value(1).toHex(), image.toHex());
        // Compared as a write stores them: the same non-finite number (any
        // NaN for a NaN, as the program's own files give it back) is no
        // difference, a number in its place is one.
        const IniField &tiny = definition.Pages.find(1)->Fields.at(0);
        // The copy gets a plain quiet NaN in place of the decoded one, so that the two sides
        // differ in payload at most.
        Tune given = tune;
        (*given.fields.find("tiny")->arrayValues)[0] =
            std::isnan(held) ? std::numeric_limits<double>::quiet_NaN() : held;
        QVERIFY(!storesDifferently(tiny, {*tune.fields.find("tiny"), tune}, {*given.fields.find("tiny"), given},
                                   definition));
        (*given.fields.find("tiny")->arrayValues)[0] = 5;
        QVERIFY(storesDifferently(tiny, {*tune.fields.find("tiny"), tune}, {*given.fields.find("tiny"), given},
                                  definition));
        (*tune.fields.find("tiny")->arrayValues)[1] = 40.0;
        // Element 1 was set to 40.0, which changes bytes 4-7. The special bytes on either side
        // must not be encoded again because of it.
        const QByteArray encoded = codec.encodePages(tune, definition).value(1);
        QCOMPARE(encoded.left(4).toHex(), bytes.toHex());
        QCOMPARE(encoded.mid(8).toHex(), bytes.toHex());
        QVERIFY(encoded.mid(4, 4) != hex("0000803f"));
    }

    // A zero's bytes read as a zero with a sign, and that number written
    // over bytes of the other zero gives back its own: −0 and +0 of a
    // single are two numbers, as (raw + translate) × scale makes them where
    // the translate is 0 (a negative scale turns the sign). Under a
    // translate both read the same number; an integer's zero is +0 times
    // the scale's sign.
    void aZeroReadsWithItsSign_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("reading");
        QTest::addColumn<QByteArray>("over");    // the bytes the reading is written over
        QTest::addColumn<QByteArray>("written"); // what that write leaves
        // Little-endian 0x80000000, a single with only its sign bit set, which is -0.
        const QByteArray minus = hex("00000080");
        const QByteArray plus = hex("00000000");
        QTest::newRow("F32 −0") << scalar("x", "F32", 0) << minus << -0.0 << plus << minus;
        QTest::newRow("F32 +0") << scalar("x", "F32", 0) << plus << 0.0 << minus << plus;
        QTest::newRow("F32 −0 under a scale of 0.1") << scalar("x", "F32", 0, 0.1) << minus << -0.0 << plus << minus;
        QTest::newRow("F32 −0 under a negative scale") << scalar("x", "F32", 0, -2) << minus << 0.0 << plus << minus;
        QTest::newRow("F32 +0 under a negative scale") << scalar("x", "F32", 0, -2) << plus << -0.0 << minus << plus;
        // -0 + 5 and +0 + 5 are both 5, so the sign of the raw zero is lost in reading. Written
        // over +0 the value leaves +0 there, and in the next row the same value over -0 leaves -0,
        // because the bytes in place already read as 5.
        QTest::newRow("F32 −0 under a translate reads as +0 does") << scalar("x", "F32", 0, 1, 5) << minus << 5.0
                                                                    << plus << plus;
        QTest::newRow("F32 −0 over its own bytes under a translate") << scalar("x", "F32", 0, 1, 5) << minus << 5.0
                                                                      << minus << minus;
        // 0x28 is 40, and 40 - 40 gives +0. The byte underneath reads as -40, so it has to be
        // replaced by 28.
        QTest::newRow("U08 under a translate of −40") << scalar("x", "U08", 0, 1, -40) << hex("28") << 0.0
                                                      << hex("00") << hex("28");
        QTest::newRow("S16 zero") << scalar("x", "S16", 0) << hex("0000") << 0.0 << hex("0100") << hex("0000");
        // An integer has one zero only, but 0 × -1 is -0, so the reading gets its sign from the
        // scale.
        QTest::newRow("S08 zero under a negative scale") << scalar("x", "S08", 0, -1) << hex("00") << -0.0
                                                         << hex("05") << hex("00");
    }

    void aZeroReadsWithItsSign()
    {
        QFETCH(IniField, field);
        QFETCH(QByteArray, bytes);
        QFETCH(double, reading);
        QFETCH(QByteArray, over);
        QFETCH(QByteArray, written);
        const TuneCodec codec;
        const std::optional<TuneValue> read = codec.decodeFieldValue(bytes, field, false);
        QVERIFY(read && read->scalarValue);
        // -0.0 and 0.0 are equal to == and to QCOMPARE, so rows that differ only in the sign of
        // zero need a comparison that tells the two apart.
        QVERIFY2(sameNumber(*read->scalarValue, reading), qPrintable(QString::number(*read->scalarValue)));
        // Starts from other bytes than those read, so the result shows which bytes the write keeps
        // and which it replaces.
        QByteArray image = over;
        codec.encodeFieldValue(image, field, *read, false);
        QCOMPARE(image.toHex(), written.toHex());
        // What a write keeps is the number read, zero's sign and all.
        QVERIFY(sameNumber(storedNumber(field, reading, field.Scale, field.Translate).value, reading));
    }

    // The same numbers differ in their bytes where each side's tune gives
    // the field another scale; under one scale they do not.
    void sameNumbersUnderTwoScales_data()
    {
        QTest::addColumn<double>("stoichA");
        QTest::addColumn<double>("stoichB");
        QTest::addColumn<bool>("differs");
        QTest::newRow("one scale") << 14.7 << 14.7 << false;
        // 0.9 under 0.1 / 14.7 is raw 132.3, stored as 132; under 0.1 / 16 it is 144. Equal
        // numbers thus stand for different bytes.
        QTest::newRow("two scales") << 14.7 << 16.0 << true;
        QTest::newRow("no scale on one side") << 14.7 << 0.0 << true;
    }

    void sameNumbersUnderTwoScales()
    {
        QFETCH(double, stoichA);
        QFETCH(double, stoichB);
        QFETCH(bool, differs);
        IniFile definition;
        definition.Endianness = QStringLiteral("little");
        // The same expression is used for an array and for a scalar, so both kinds of value are
        // compared under scales that differ.
        IniField lambda = array("lambda", "U08", 1, {4}, 1.0, 0);
        lambda.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
        IniField target = scalar("target", "U08", 5);
        target.ScaleExpression = lambda.ScaleExpression;
        addPage(definition, 1, 8, {scalar("stoich", "U08", 0, 0.1, 0, 1), lambda, target});
        Tune a;
        a.fields.findOrInsert(QStringLiteral("stoich")).scalarValue = stoichA;
        Tune b;
        b.fields.findOrInsert(QStringLiteral("stoich")).scalarValue = stoichB;
        TuneValue table;
        table.arrayValues = QList<double>{0.9, 1.0, 1.1, 0.8};
        TuneValue one;
        one.scalarValue = 0.95;
        const IniPage &page = *definition.Pages.find(1);
        // Each side is a value together with the tune that its scale is evaluated on. The value is
        // the same on both sides, so only stoich can make a difference.
        QCOMPARE(storesDifferently(page.Fields.at(1), {table, a}, {table, b}, definition), differs);
        QCOMPARE(storesDifferently(page.Fields.at(2), {one, a}, {one, b}, definition), differs);
    }

    // A PC variable is never written to the ECU: its type gives the step
    // of its numbers but no range, and two of its numbers differ where
    // they do, not where a byte of its type would.
    void aPcVariableHasNoStorageRange_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("stored");
        // 511 does not fit in a U08 but is kept. The last row shows that the type still gives the
        // step: at scale 1, 300.4 becomes 300.
        QTest::newRow("past the byte") << 511.0 << 511.0;
        QTest::newRow("below the byte") << -4.0 << -4.0;
        QTest::newRow("between steps") << 300.4 << 300.0;
    }

    void aPcVariableHasNoStorageRange()
    {
        QFETCH(double, asked);
        QFETCH(double, stored);
        IniField loadMax = scalar("loadMax", "U08", 0);
        loadMax.IsPcVariable = true;
        const StoredNumber kept = storedNumber(loadMax, asked, 1, 0);
        QCOMPARE(kept.value, stored);
        QVERIFY(!kept.held);
        IniFile definition;
        TuneValue held;
        // 255 is where a U08 would clamp 511 and 300. If the range were applied to a PC variable,
        // those rows would wrongly compare as equal to this value.
        held.scalarValue = 255;
        TuneValue given;
        given.scalarValue = asked;
        const Tune tune;
        QCOMPARE(storesDifferently(loadMax, {held, tune}, {given, tune}, definition), stored != 255);
        TuneValue sameStep;
        // Moves 0.2 away from the stored step, which still rounds to the same step. 300.4 and
        // 300.2 both give 300, so they are no difference.
        sameStep.scalarValue = stored + 0.2;
        QVERIFY(!storesDifferently(loadMax, {given, tune}, {sameStep, tune}, definition));
    }

    void bitsFields()
    {
        const TuneCodec codec;
        // Bits 2-4 have the mask 1c. Raw 5 goes in as 14, and the other bits of ff stay as e3,
        // which together make f7.
        const IniField field = bits("mode", "U08", 0, 2, 4, {"off", "ON"});
        QByteArray image = hex("ff");
        TuneValue value;
        value.bitsRawValue = 5;
        codec.encodeFieldValue(image, field, value, false);
        QCOMPARE(image.toHex(), QByteArray("f7"));

        TuneValue byLabel;
        // Labels are matched without regard to case: "on" finds "ON", whose index 1 becomes 1 << 2
        // = 04.
        byLabel.enumValue = QStringLiteral("on");
        image = hex("00");
        codec.encodeFieldValue(image, field, byLabel, false);
        QCOMPARE(image.toHex(), QByteArray("04"));
        // A label that matches nothing is stored as 0 and not skipped: the field's three bits are
        // cleared and the rest of ff is kept, giving e3.
        byLabel.enumValue = QStringLiteral("nothing like it");
        image = hex("ff");
        codec.encodeFieldValue(image, field, byLabel, false);
        QCOMPARE(image.toHex(), QByteArray("e3"));

        // The bits read 7, but only the indexes 0 and 1 have labels, so the raw number comes back
        // without one.
        const auto decoded = codec.decodeFieldValue(hex("1c"), field, false);
        QCOMPARE(*decoded->bitsRawValue, 7);
        QVERIFY(!decoded->enumValue);
        QCOMPARE(*codec.decodeFieldValue(hex("04"), field, false)->enumValue, QStringLiteral("ON"));

        // A 16-bit bits field follows the byte order.
        const IniField high = bits("high", "U16", 0, 8, 11);
        // Bits 8-11 are counted in the assembled word. 0a 05 is 0x0a05 big-endian, which gives a,
        // and 0x050a little-endian, which gives 5.
        QCOMPARE(*codec.decodeFieldValue(hex("0a05"), high, true)->bitsRawValue, 0xA);
        QCOMPARE(*codec.decodeFieldValue(hex("0a05"), high, false)->bitsRawValue, 0x5);
        // Bytes past the image end read as 0 and are not written.
        QCOMPARE(*codec.decodeFieldValue(hex("ff"), high, false)->bitsRawValue, 0);
        image = hex("ff");
        codec.encodeFieldValue(image, high, value, false);
        QCOMPARE(image.toHex(), QByteArray("ff"));
    }

    void stringFields()
    {
        const TuneCodec codec;
        TuneValue value;
        value.stringValue = QStringLiteral("abc");
        // Filled with ee so that the bytes just before and after the string show whether a write
        // stays within its 8 bytes. The unused rest of the string is zeroed.
        QByteArray image(10, char(0xEE));
        codec.encodeFieldValue(image, string("s", 1, {8}), value, false);
        QCOMPARE(image.toHex(), QByteArray("ee6162630000000000ee"));
        QCOMPARE(*codec.decodeFieldValue(image, string("s", 1, {8}), false)->stringValue, QStringLiteral("abc"));

        // Zero bytes are dropped only at the end. The one between a and b stays in the text, so
        // reading does not stop at the first zero.
        const auto inner = codec.decodeFieldValue(hex("61006200"), string("s", 0, {4}), false);
        QCOMPARE(*inner->stringValue, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));

        // Without a shape: 20 bytes, fewer where the page ends.
        image = QByteArray(30, 'x');
        value.stringValue = QStringLiteral("hello");
        codec.encodeFieldValue(image, string("s", 0, {}), value, false);
        // 5 characters and 15 zeros make up the 20 bytes, and the last 10 bytes of the image stay
        // as they were.
        QCOMPARE(image, QByteArray("hello") + QByteArray(15, '\0') + QByteArray(10, 'x'));
        image = QByteArray(8, 'x');
        codec.encodeFieldValue(image, string("s", 2, {}), value, false);
        // The length is given because the literal contains a zero byte, at which the constructor
        // from a plain char pointer would stop. From offset 2 only 6 bytes are left, room for the
        // text and one zero.
        QCOMPARE(image, QByteArray("xxhello\0", 8));
        QCOMPARE(*codec.decodeFieldValue(QByteArray("xxabcdefgh"), string("s", 2, {}), false)->stringValue,
                 QStringLiteral("abcdefgh"));

        // Latin-1 both ways; characters beyond it keep their low byte.
        value.stringValue = QStringLiteral("\u00b0C");
        image = QByteArray(2, '\0');
        codec.encodeFieldValue(image, string("s", 0, {2}), value, false);
        QCOMPARE(image.toHex(), QByteArray("b043"));
        QCOMPARE(*codec.decodeFieldValue(image, string("s", 0, {2}), false)->stringValue, QStringLiteral("\u00b0C"));

        // An empty value writes nothing.
        value.stringValue = QString();
        image = QByteArray(4, 'x');
        codec.encodeFieldValue(image, string("s", 0, {4}), value, false);
        QCOMPARE(image, QByteArray("xxxx"));
    }

    void arrayShapes_data()
    {
        QTest::addColumn<QList<int>>("shape");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::newRow("4 x 2") << QList<int>{4, 2} << 8 << 4 << 2;
        QTest::newRow("one dimension") << QList<int>{6} << 6 << 6 << 1;
        // A field without a shape is read as one element, with neither cols nor rows set. The test
        // shows an unset count as -1.
        QTest::newRow("no shape") << QList<int>{} << 1 << -1 << -1;
    }

    void arrayShapes()
    {
        QFETCH(QList<int>, shape);
        QFETCH(int, count);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QByteArray image(16, '\0');
        // Each byte holds its index plus 1. The array starts at offset 2, so its first element is
        // 3 × 2 = 6 and its last is (2 + count) × 2.
        for (int i = 0; i < 16; ++i)
            image[i] = char(i + 1);
        const auto value = TuneCodec().decodeFieldValue(
            image, array("a", "U08", 2, std::vector<qint32>(shape.begin(), shape.end()), 2.0), false);
        QVERIFY(value);
        QCOMPARE(value->arrayValues->size(), count);
        QCOMPARE(value->arrayValues->front(), 6.0);
        QCOMPARE(value->arrayValues->back(), 2.0 * (2 + count));
        QCOMPARE(value->cols.value_or(-1), cols);
        QCOMPARE(value->rows.value_or(-1), rows);
    }

    void arrayEncodingStopsAtTheShape()
    {
        TuneValue value;
        // Five values for three elements. The image has room for just three words, and the surplus
        // values must be dropped without growing it.
        value.arrayValues = QList<double>{1, 2, 3, 4, 5};
        QByteArray image(6, '\0');
        TuneCodec().encodeFieldValue(image, array("a", "S16", 0, {3}), value, true);
        QCOMPARE(image.toHex(), QByteArray("000100020003"));
        // A list shorter than the shape sets the elements it has. The others read 0 here, over an
        // image that began as zeros.
        value.arrayValues = QList<double>{9};
        image = QByteArray(6, '\0');
        TuneCodec().encodeFieldValue(image, array("a", "S16", 0, {3}), value, true);
        QCOMPARE(image.toHex(), QByteArray("000900000000"));
    }

    // Declarations that cannot lie inside their page are skipped both ways.
    void malformedFieldsAreSkipped_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::newRow("negative offset") << scalar("x", "U08", -1);
        QTest::newRow("offset at the end") << scalar("x", "U08", 8);
        // A U08 has bits 0 to 7, so a range up to bit 8 is refused whole and not cut to the bits
        // that exist.
        QTest::newRow("bit range beyond the type") << bits("x", "U08", 0, 4, 8);
        QTest::newRow("bit range reversed") << bits("x", "U08", 0, 3, 1);
        QTest::newRow("negative bit start") << bits("x", "U16", 0, -1, 3);
        QTest::newRow("bit range of 64-bit width") << bits("x", "U64", 0, 0, 64);
        // Three U16 from offset 4 would end at byte 10 of an 8-byte page. The array is skipped
        // altogether, including the elements that would fit.
        QTest::newRow("array past the page end") << array("x", "U16", 4, {3});
        QTest::newRow("array with a negative dimension") << array("x", "U08", 0, {-2, 3});
        // 65536 × 65536 is 2 to the power 32, which becomes 0 in 32-bit arithmetic and would pass
        // for an array that fits. In the next row the count itself is valid, but multiplied by 4
        // bytes it wraps in the same way.
        QTest::newRow("array whose bytes overflow") << array("x", "U32", 0, {65536, 65536});
        QTest::newRow("array wrapping through 32 bits") << array("x", "U32", 0, {1073741824, 1});
    }

    void malformedFieldsAreSkipped()
    {
        QFETCH(IniField, field);
        const TuneCodec codec;
        const QByteArray original = hex("0102030405060708");
        QVERIFY(!codec.decodeFieldValue(original, field, false));
        TuneValue value;
        // A scalar, a bits and an array value are all set, and none of them is 0. Whatever kind
        // the row's field is, there is something to write, so an unchanged image means that the
        // field was refused.
        value.scalarValue = 200;
        value.bitsRawValue = 255;
        value.arrayValues = QList<double>(8, 200.0);
        QByteArray image = original;
        codec.encodeFieldValue(image, field, value, false);
        QCOMPARE(image, original);
    }

    void pagesFromTheDeclaredSizes()
    {
        IniFile definition;
        definition.Signature = QStringLiteral("sig");
        definition.NPages = 4;
        definition.PageSizes = {4, 0, 2};
        addPage(definition, 1, 4, {scalar("a", "U08", 1)});
        // Stated after addPage has worked on the definition, so that page 2 has size 0 at this
        // point whatever was set before. The page itself is then made by hand with one field in
        // it.
        definition.PageSizes[1] = 0;
        IniPage &second = definition.Pages.findOrInsert(2);
        second.PageNumber = 2;
        second.Fields = {scalar("b", "U08", 0)};
        definition.NPages = 4;

        Tune tune;
        tune.fields.findOrInsert("a") = scalarValue("a", 7);
        tune.fields.findOrInsert("b") = scalarValue("b", 9);
        const PageImages images = TuneCodec().encodePages(tune, definition);
        // Images follow the declared sizes and not the fields. Page 2 has a field but size 0, and
        // page 4 has no size, so neither gets an image; page 3 has no fields and still gets its
        // two zero bytes.
        QCOMPARE(images.keys(), (QList<int>{1, 3}));
        QCOMPARE(images.value(1).toHex(), QByteArray("00070000"));
        QCOMPARE(images.value(3).toHex(), QByteArray("0000"));

        // With no images there are no fields, yet the signature and page count are filled in from
        // the definition. Both times are a fixed text and not the current time, so decoding gives
        // the same result at any hour.
        const Tune empty = TuneCodec().decodePages({}, definition);
        QCOMPARE(empty.signature, QStringLiteral("sig"));
        QCOMPARE(empty.nPages, 4);
        QVERIFY(empty.fields.isEmpty());
        QCOMPARE(empty.lastSaved, QStringLiteral("0001-01-01T00:00:00"));
        QCOMPARE(empty.writeTimestamp, QStringLiteral("0001-01-01T00:00:00"));
        QVERIFY(!empty.firmwareInfo && !empty.pages);
    }

    void decodingFollowsPagesAndSkipsPcVariables()
    {
        IniFile definition;
        // Byte 1 of page 2 holds 04, but pc is a PC variable and must not be read from it.
        addPage(definition, 2, 2, {scalar("late", "U08", 0), pcVariable(scalar("pc", "U08", 1))});
        addPage(definition, 1, 2, {scalar("early", "U08", 0), scalar("late", "U08", 1)});
        PageImages images;
        images.insert(1, hex("0102"));
        images.insert(2, hex("0304"));
        // An image for a page that the definition lacks is passed over without an error.
        images.insert(9, hex("ff"));
        const Tune tune = TuneCodec().decodePages(images, definition);
        // Page 2 comes first in the definition; "late" keeps that place and
        // takes page 1's later value.
        QCOMPARE(tune.fields.keys(), (QStringList{"late", "early"}));
        QCOMPARE(*tune.fields.find("late")->scalarValue, 2.0);
        QCOMPARE(*tune.fields.find("early")->scalarValue, 1.0);
    }

    void roundTrips_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::newRow("little") << "little";
        QTest::newRow("big") << "big";
        // The byte order is matched without regard to case; taken literally, "BIG" would be
        // neither of the two known texts.
        QTest::newRow("BIG") << "BIG";
    }

    void roundTrips()
    {
        QFETCH(QString, endianness);
        const IniFile definition = everyTypeDefinition(endianness);
        QByteArray image(64, '\0');
        // 37 is odd, so the 64 values are all different and a field read from a wrong offset does
        // not match by chance. The three replacements below set bytes whose decoded values the
        // test names.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i * 37 + 11) & 0xFF);
        image.replace(41, 12, QByteArray("Velmora\0\0\0\0\0", 12));
        image.replace(14, 4, endianness == u"little" ? hex("0000c842") : hex("42c80000")); // 100.0f
        // mode must be 1 here, as it decides both the label "On" and the scale of 0.5 that is
        // checked for scaled. The upper half, 3, belongs to no field.
        image[18] = char(0x31); // mode 1 (On) in bits 0-3, other bits free

        PageImages pages;
        pages.insert(1, image);
        const TuneCodec codec;
        const Tune tune = codec.decodePages(pages, definition);
        QCOMPARE(tune.fields.size(), 17);
        QCOMPARE(*tune.fields.find("f32")->scalarValue, 100.0);
        QCOMPARE(*tune.fields.find("mode")->enumValue, QStringLiteral("On"));
        QCOMPARE(*tune.fields.find("name")->stringValue, QStringLiteral("Velmora"));
        // mode is 1, so the scale expression gives 0.5.
        const double rawScaled = codec.readRawValue(image, 19, "U16", endianness != u"little");
        QCOMPARE(*tune.fields.find("scaled")->scalarValue, rawScaled * 0.5);

        // The decoded tune holds the bytes it was read from: encoded again,
        // it gives them back, bits 4-7 of byte 18 (no field's) included.
        QCOMPARE(tune.pages, std::optional<PageImages>(pages));
        QCOMPARE(codec.encodePages(tune, definition).value(1).toHex(), image.toHex());

        // Without them, bits no field covers come back 0.
        Tune unheld = tune;
        unheld.pages.reset();
        QByteArray expected = image;
        // Only the mode bits remain of 0x31. The other bytes belong to fields and can be rebuilt
        // from the values.
        expected[18] = char(0x01);
        const PageImages rebuilt = codec.encodePages(unheld, definition);
        QCOMPARE(rebuilt.value(1).toHex(), expected.toHex());
        const Tune again = codec.decodePages(rebuilt, definition);
        QCOMPARE(again.fields, tune.fields);
    }

    // Values are encoded over the bytes the tune holds: a value whose bytes
    // already read as it keeps them, bits and bytes of no field stay, and a
    // changed value changes its own bytes only.
    void encodingOverHeldBytes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value"); // NaN: leave the tune as decoded
        QTest::addColumn<QList<int>>("changed");
        // NaN works as a marker for "change nothing", since no row asks for NaN as a value.
        const double asDecoded = std::nan("");
        QTest::newRow("nothing changed") << "mode" << 0 << asDecoded << QList<int>{};
        QTest::newRow("bits beside bits of no field") << "mode" << 0 << 2.0 << QList<int>{0};
        // 1e-20 added to 17.78 vanishes in a double, so the stored single cannot be worked out
        // from the value. Only keeping the held bytes gives it back.
        QTest::newRow("a float far below its translate") << "tiny" << 0 << asDecoded << QList<int>{};
        // tiny starts at offset 4 and each element has 4 bytes, so element 1 is bytes 8 to 11.
        // Element 0 must stay untouched beside it.
        QTest::newRow("one float element") << "tiny" << 1 << 40.0 << QList<int>{8, 9, 10, 11};
        QTest::newRow("one integer element") << "table" << 1 << 9.0 << QList<int>{13};
    }

    void encodingOverHeldBytes()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, value);
        QFETCH(QList<int>, changed);
        // Bits 2-7 of byte 0 and bytes 1-3 and 14-15 belong to no field; the
        // temperatures are Fahrenheit over single-precision Celsius.
        IniFile definition;
        definition.Endianness = QStringLiteral("little");
        addPage(definition, 1, 16,
                {bits("mode", "U08", 0, 0, 1), array("tiny", "F32", 4, {2}, 1.8, 17.78),
                 array("table", "U08", 12, {2})});
        QByteArray image = hex("f7a1b2c3" "08e53c1e" "0000803f" "0506d4e5"); // 1e-20f and 1.0f
        const TuneCodec codec;
        Tune tune = codec.decodePages({{1, image}}, definition);
        // Rows that set a value go either into an array element or into the raw bits, whichever
        // the decoded field has. index is used for arrays only.
        if (!std::isnan(value)) {
            TuneValue &target = *tune.fields.find(field);
            if (target.arrayValues)
                (*target.arrayValues)[index] = value;
            else
                target.bitsRawValue = int(value);
        }
        const QByteArray encoded = codec.encodePages(tune, definition).value(1);
        QList<int> differ;
        // Collects the positions of the changed bytes, so a failure shows which byte moved and not
        // just that the images differ.
        for (int i = 0; i < image.size(); ++i) {
            if (encoded.at(i) != image.at(i))
                differ << i;
        }
        QCOMPARE(differ, changed);
    }

    // The tune's fields over an ECU's page: each field's bytes are the
    // tune's own (a NaN keeps its payload, a bits field's bits alone are
    // taken), every other byte stays as the ECU's page holds it; a field
    // the tune holds no value for keeps the ECU's bytes.
    void encodingOverAnotherPage_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::newRow("little") << "little";
        QTest::newRow("big") << "big";
    }

    void encodingOverAnotherPage()
    {
        QFETCH(QString, endianness);
        IniFile definition;
        definition.Endianness = endianness;
        addPage(definition, 1, 16,
                {bits("mode", "U16", 0, 2, 5), array("floats", "F32", 4, {2}), scalar("plain", "U08", 12),
                 scalar("absent", "U08", 13)});
        const bool big = endianness == QLatin1String("big");
        // mode 9 in bits 2-5 of a word whose other bits are set; a NaN with
        // a payload and +infinity; plain 7; absent 8.
        const QByteArray mine = big ? hex("ffe7" "0000" "7fc12345" "7f800000" "0708" "0000")
                                    : hex("e7ff" "0000" "4523c17f" "0000807f" "0708" "0000");
        // Differs from mine in the unclaimed bytes, aaaa and bbbb, so their origin can be seen in
        // the result.
        const QByteArray ecu = hex("0000" "aaaa" "3f800000" "3f800000" "0102" "bbbb");
        const TuneCodec codec;
        Tune tune = codec.decodePages({{1, mine}}, definition);
        // Without a value in the tune, byte 13 must keep the ECU's 02; the 08 of the other page
        // must not come through.
        tune.fields.remove(QStringLiteral("absent"));
        const QByteArray over = codec.encodeOver(tune, definition, {{1, ecu}}).value(1);
        // 9 << 2 is 24, placed in a word that is 0 on the ECU's page. The bits set around mode in
        // the tune's own page stay behind, while the NaN payload is carried over.
        const QByteArray expected = big ? hex("0024" "aaaa" "7fc12345" "7f800000" "0702" "bbbb")
                                        : hex("2400" "aaaa" "4523c17f" "0000807f" "0702" "bbbb");
        QCOMPARE(over.toHex(), expected.toHex());
    }

    void expressionScaleFollowsTheTune()
    {
        const IniFile definition = everyTypeDefinition("little");
        Tune tune;
        TuneValue mode;
        mode.bitsRawValue = 2;
        // mode has to be in the tune, as encoding evaluates the scale expression on the tune. With
        // mode 2 the condition fails and the scale is 2.
        tune.fields.findOrInsert("mode") = mode;
        tune.fields.findOrInsert("scaled") = scalarValue("scaled", 300);
        const TuneCodec codec;
        QByteArray image = codec.encodePages(tune, definition).value(1);
        QCOMPARE(codec.readRawValue(image, 19, "U16", false), 150.0); // scale 2
        // Here mode is read back from byte 18 of the image, so decoding finds the same scale
        // without being told.
        QCOMPARE(*codec.decodePages({{1, image}}, definition).fields.find("scaled")->scalarValue, 300.0);
    }

    void bareNameScaleOfAParsedDefinition_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QByteArray>("raw");
        for (const QString fixture : {QStringLiteral("bare-name-scale.ini"),
                                      QStringLiteral("bare-name-scale-with-units.ini")}) {
            // At scale 2 the values 20, 100, 250 and 510 are raw 10, 50, 125 and 255. In load
            // mode, at 0.5, 127.5 is raw 255, so both rows reach the top of the byte.
            QTest::addRow("%s, speed mode, scale 2", qPrintable(fixture))
                << fixture << 0 << QList<double>({20, 100, 250, 510}) << hex("0a327dff");
            QTest::addRow("%s, load mode, scale 0.5", qPrintable(fixture))
                << fixture << 1 << QList<double>({20, 50, 100, 127.5}) << hex("2864c8ff");
        }
    }

    void bareNameScaleOfAParsedDefinition()
    {
        QFETCH(QString, fixture);
        QFETCH(int, mode);
        QFETCH(QList<double>, values);
        QFETCH(QByteArray, raw);
        vl::ini::IniParser parser;
        // Parsed from a fixture and not built in code, so the way from the text of the scale to
        // its evaluation is covered too.
        const IniFile definition = parser.parse(fixturePath(fixture));
        Tune tune;
        TuneValue loadMode;
        loadMode.bitsRawValue = mode;
        tune.fields.findOrInsert("loadMode") = loadMode;
        TuneValue loadBins;
        loadBins.arrayValues = values;
        tune.fields.findOrInsert("loadBins") = loadBins;

        const TuneCodec codec;
        const PageImages images = codec.encodePages(tune, definition);
        // loadBins is compared as the four bytes from offset 1 of page 1.
        QCOMPARE(images.value(1).mid(1, 4).toHex(), raw.toHex());
        const Tune decoded = codec.decodePages(images, definition);
        QCOMPARE(*decoded.fields.find("loadBins")->arrayValues, values);
    }

    void adoptDefinitionKeepsTheFields()
    {
        IniFile next;
        next.Signature = QStringLiteral("next");
        next.NPages = 3;
        Tune tune;
        tune.signature = QStringLiteral("old");
        tune.fields.findOrInsert("a") = scalarValue("a", 1);
        // Adopting another definition changes what the tune says about itself, its signature and
        // page count. The field a is kept although the new definition declares no fields.
        TuneCodec().adoptDefinition(tune, IniFile(), next);
        QCOMPARE(tune.signature, QStringLiteral("next"));
        QCOMPARE(tune.nPages, 3);
        QCOMPARE(tune.fields.size(), 1);
    }

    void elementSizes_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<int>("size");
        QTest::newRow("U08") << scalar("x", "U08", 0) << 1;
        QTest::newRow("S16") << scalar("x", "S16", 0) << 2;
        QTest::newRow("F32") << scalar("x", "F32", 0) << 4;
        // U64 has its full width here even though rawValues shows that it is read as one byte and
        // not written. The size goes by the type's text, not by whether the type can be stored.
        QTest::newRow("U64") << scalar("x", "U64", 0) << 8;
        QTest::newRow("ASCII") << scalar("x", "ASCII", 0) << 1;
        // For a string the size is the whole text. Without a length it is 1, not the 20 bytes that
        // encoding would use.
        QTest::newRow("string with length") << string("x", 0, {12}) << 12;
        QTest::newRow("string without length") << string("x", 0, {}) << 1;
    }

    void elementSizes()
    {
        QFETCH(IniField, field);
        QFETCH(int, size);
        QCOMPARE(TuneCodec().elementSize(field), size);
    }

    // A lambda table over the bytes of an AFR table, its scale 0.1 / stoich:
    // raw 147 reads as 1.0 at stoich 14.7, and a value in lambda gives the
    // byte that value means.
    void arithmeticScaleDecodesAndEncodes()
    {
        IniFile definition;
        IniField lambda = array("lambdaTable", "U08", 0, {2, 2}, 1, 0, 3);
        lambda.ScaleExpression = QStringLiteral("0.1 / stoich");
        IniField afr = array("afrTable", "U08", 0, {2, 2}, 0.1, 0, 1);
        addPage(definition, 1, 5, {lambda, afr, scalar("stoich", "U08", 4, 0.1, 0, 1)});
        // The last byte, 93 = 147, is stoich at scale 0.1, so the page itself supplies the 14.7
        // that the lambda scale divides by.
        const QByteArray image = hex("93 40 ff 00 93");
        const Tune tune = TuneCodec().decodePages({{1, image}}, definition);
        const QList<double> lambdas = *tune.fields.find("lambdaTable")->arrayValues;
        QCOMPARE(lambdas.at(0), 147 * (0.1 / 14.7));
        // 147 × (0.1 / 14.7) need not be exactly 1.0 in doubles, so the meaning is checked within
        // a tolerance while the line above checks the exact computation.
        QVERIFY(std::fabs(lambdas.at(0) - 1.0) < 1e-12);
        QCOMPARE(lambdas.at(1), 64 * (0.1 / 14.7));
        QCOMPARE(TuneCodec().encodePages(tune, definition).value(1), image);

        // 0.5 lambda is raw 73.5, stored as 74 (ties to even); 0.8 is 117.6 → 118.
        Tune edited = tune;
        edited.fields.find("lambdaTable")->arrayValues = QList<double>{0.5, 0.8, 0, 1.7};
        // afrTable lies on the same bytes and comes later in the definition. Left in the tune, its
        // old values would decide the bytes in place of the edited lambdas.
        edited.fields.remove("afrTable");
        QCOMPARE(TuneCodec().encodePages(edited, definition).value(1), hex("4a 76 00 fa 93"));

        // Evaluated on the tune: another stoich gives another scale.
        Tune other = tune;
        // scalingOf gives the scale as the first part of its result. It must be evaluated anew on
        // this tune and not reuse the one found at 14.7.
        other.fields.find("stoich")->scalarValue = 9.8;
        QCOMPARE(TuneCodec().scalingOf(lambda, other, definition).first, 0.1 / 9.8);
    }

    // The bytes a value takes in its field alone, for comparing two values.
    void fieldBytes_data()
    {
        QTest::addColumn<IniField>("field");
        QTest::addColumn<TuneValue>("value");
        QTest::addColumn<QByteArray>("bytes");
        IniField lambda = scalar("l", "U08", 0);
        lambda.ScaleExpression = QStringLiteral("0.1 / stoich");
        auto number = [](double v) { TuneValue t; t.scalarValue = v; return t; };
        auto elements = [](QList<double> v) { TuneValue t; t.arrayValues = v; return t; };
        TuneValue bitsValue;
        bitsValue.bitsRawValue = 5;
        TuneValue label;
        label.enumValue = QStringLiteral("TWO");
        TuneValue text;
        text.stringValue = QStringLiteral("abcdef");
        // 0.4354 / (0.1 / 14.7) is about 64.004 and gives 40; the next row is about 65.003 and
        // gives 41. One step of the byte is therefore about 0.0068.
        QTest::newRow("scalar with evaluated scale") << lambda << number(0.4354) << hex("40");
        QTest::newRow("next step") << lambda << number(0.4422) << hex("41");
        QTest::newRow("clamped to the storage range") << scalar("s", "S08", 0) << number(-300) << hex("80");
        QTest::newRow("ties to even") << scalar("s", "U08", 0, 0.5) << number(61.25) << hex("7a");
        // The result is just the field's own bytes, so the offset 3 does not put zeros in front of
        // them.
        QTest::newRow("big-endian U16") << scalar("w", "U16", 3) << number(0x1234) << hex("1234");
        // Bits come back as their whole word with the other bits 0: 5 << 2 is 14.
        QTest::newRow("bits alone in their word") << bits("b", "U08", 7, 2, 4) << bitsValue << hex("14");
        QTest::newRow("bits by label") << bits("b", "U08", 0, 0, 1, {"one", "two"}) << label << hex("01");
        QTest::newRow("text cut to its length") << string("t", 0, {4}) << text << QByteArray("abcd");
        QTest::newRow("missing elements are zero") << array("a", "U08", 0, {3}) << elements({1, 2}) << hex("010200");
        // A field without a value still gives as many bytes as it is wide, all 0. A type that is
        // never written, in the next row, gives no bytes at all.
        QTest::newRow("no value writes nothing") << scalar("s", "U08", 0) << TuneValue() << hex("00");
        QTest::newRow("type never written") << scalar("s", "X99", 0) << number(3) << QByteArray();
    }

    void fieldBytes()
    {
        QFETCH(IniField, field);
        QFETCH(TuneValue, value);
        QFETCH(QByteArray, bytes);
        IniFile definition;
        definition.Endianness = QStringLiteral("big");
        // The field under test shares the page with stoich, so that the scale expression of the
        // lambda rows finds the field it names.
        addPage(definition, 1, 16, {field, scalar("stoich", "U08", 15, 0.1, 0, 1)});
        Tune tune;
        tune.fields.findOrInsert("stoich").scalarValue = 14.7;
        QCOMPARE(TuneCodec().fieldBytes(field, value, tune, definition), bytes);
    }

    // Type texts are read without regard to case, as a whole-text comparison
    // that folds case reads them: also a letter outside ASCII that folds to
    // a type's letter.
    void storageTypeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        // The text must match as a whole: "U8" and "U080" are not U08, and F16 or F08 do not count
        // as F32. U+017F is the long s, which case folding turns into s, so it reads as S16. The
        // middle dot in the last text makes it four characters long, and it matches nothing.
        const QList<std::pair<QString, vl::tune::StorageType>> cases{
            {"U08", vl::tune::StorageType::U08},   {"s08", vl::tune::StorageType::S08},
            {"u16", vl::tune::StorageType::U16},   {"S16", vl::tune::StorageType::S16},
            {"U32", vl::tune::StorageType::U32},   {"s32", vl::tune::StorageType::S32},
            {"f32", vl::tune::StorageType::F32},   {"F16", vl::tune::StorageType::Other},
            {"F08", vl::tune::StorageType::Other}, {"U64", vl::tune::StorageType::Other},
            {"U8", vl::tune::StorageType::Other},  {"U080", vl::tune::StorageType::Other},
            {"", vl::tune::StorageType::Other},    {"X99", vl::tune::StorageType::Other},
            {QString::fromUtf8("\u017f16"), vl::tune::StorageType::S16},
            {QString::fromUtf8("U\u00b708"), vl::tune::StorageType::Other},
        };
        // A blank text would give a row with no visible name in the test output, so it gets a
        // readable one.
        for (const auto &[text, type] : cases)
            QTest::newRow(qPrintable(text.isEmpty() ? QStringLiteral("(empty)") : text)) << text << int(type);
    }

    void storageTypeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QCOMPARE(int(vl::tune::storageTypeOf(text)), type);
    }
};

QTEST_GUILESS_MAIN(TuneCodecTest)
#include "tst_tunecodec.moc"
