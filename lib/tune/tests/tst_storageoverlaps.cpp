/*
 * Checks how StorageOverlaps finds fields that lie on the same bits of a page and keeps their
 * values in agreement. The definitions built at the top go to a StorageOverlaps, and the tests
 * then run its three operations on a Tune: reconcile settles disagreeing values, spreadWrite
 * carries one write to the sharing fields, and applyWrites does many writes at once. TuneCodec
 * supplies the page images that the results are measured against. The helper writtenOneByOne
 * performs the writes singly and serves as the reference for applyWrites. The last test covers
 * diffTunes on tunes with shared bytes.
 */
#include "DefinitionBuilder.h"

#include "tune/StorageOverlaps.h"
#include "tune/TuneDifference.h"

#include <QSet>
#include <QTest>

using namespace vl::tune;
using namespace testdef;

namespace {

// Equal to 0.1 / 14.7, so that one byte has a round meaning in both tables: raw 147 is 14.7 in
// afrTable at scale 0.1 and 1.0 in lambdaTable.
constexpr double kLambdaScale = 0.006802721088435374;

// One page whose fields share bytes in every way a definition can make
// them, and one field that shares nothing.
IniFile sharedBytes(const QString &endianness = QStringLiteral("little"))
{
    IniFile definition;
    definition.Endianness = endianness;
    // The offsets carry the cases. Byte 0 holds mode in bits 0-2, status in bits 4-5 and modeByte
    // over all of it; word takes bytes 4-5 with highByte on the second; both tables take bytes
    // 128-383, and cornerCell is the first byte after them. pcAtZero is at offset 0 too, but as a
    // PC variable it must not count as sharing. The order matters as well, because the later field
    // wins shared bytes.
    addPage(definition, 1, 512,
            {bits(QStringLiteral("mode"), QStringLiteral("U08"), 0, 0, 2),
             bits(QStringLiteral("status"), QStringLiteral("U08"), 0, 4, 5),
             scalar(QStringLiteral("modeByte"), QStringLiteral("U08"), 0),
             scalar(QStringLiteral("word"), QStringLiteral("U16"), 4),
             scalar(QStringLiteral("highByte"), QStringLiteral("U08"), 5),
             bits(QStringLiteral("wordLowBits"), QStringLiteral("U16"), 4, 0, 3),
             scalar(QStringLiteral("alone"), QStringLiteral("U08"), 16),
             array(QStringLiteral("lambdaTable"), QStringLiteral("U08"), 128, {16, 16}, kLambdaScale, 0, 2),
             array(QStringLiteral("afrTable"), QStringLiteral("U08"), 128, {16, 16}, 0.1, 0, 1),
             scalar(QStringLiteral("cornerCell"), QStringLiteral("U08"), 384),
             pcVariable(scalar(QStringLiteral("pcAtZero"), QStringLiteral("U08"), 0))});
    return definition;
}

// Looks on page 1 alone, which has to exist, and gives the first field of that name, so for a name
// declared twice the second position is not reachable here. Callers use the result as an index
// without testing for -1, so they must pass a declared name.
qint32 positionNamed(const IniFile &definition, const QString &name)
{
    const IniPage &page = *definition.Pages.find(1);
    for (size_t i = 0; i < page.Fields.size(); ++i) {
        if (page.Fields[i].Name == name)
            return qint32(i);
    }
    return -1;
}

// Keeps the order in which overlapping gives the positions. The expected lists are compared
// element by element, so that order is checked too.
QStringList overlapNames(const IniFile &definition, const StorageOverlaps &overlaps, const QString &name)
{
    QStringList names;
    const IniPage &page = *definition.Pages.find(1);
    for (const qint32 position : overlaps.overlapping(1, positionNamed(definition, name)))
        names << page.Fields[size_t(position)].Name;
    return names;
}

TuneValue table(double first)
{
    TuneValue value;
    // 256 cells fill the 16 x 16 shape of both tables. Only cell 0 varies, so the tests need to
    // look at no other cell.
    QList<double> cells(256, 0.0);
    cells[0] = first;
    value.arrayValues = cells;
    return value;
}

// Bytes shared by fields of fixed scale, by a field whose scale reads
// another and by the field it reads, and a name declared twice.
IniFile scaledSharing(bool nameTwice)
{
    IniFile definition = sharedBytes();
    std::vector<IniField> &fields = definition.Pages.find(1)->Fields;
    // afrTarget has no fixed scale: it reads stoich, which itself shares byte 20 with stoichByte.
    // A write to stoichByte therefore changes what byte 21 means without touching that byte.
    IniField afr = scalar(QStringLiteral("afrTarget"), QStringLiteral("U08"), 21);
    afr.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
    fields.push_back(scalar(QStringLiteral("stoich"), QStringLiteral("U08"), 20, 0.1, 0, 1));
    fields.push_back(scalar(QStringLiteral("stoichByte"), QStringLiteral("U08"), 20));
    fields.push_back(afr);
    fields.push_back(scalar(QStringLiteral("afrByte"), QStringLiteral("U08"), 21));
    // The second modeByte is a word over bytes 4-5 while the first is byte 0. The tune holds one
    // value per name, so a write to word can replace the value of modeByte.
    if (nameTwice)
        fields.push_back(scalar(QStringLiteral("modeByte"), QStringLiteral("U16"), 4));
    return definition;
}

TuneValue number(double value)
{
    TuneValue made;
    made.scalarValue = value;
    return made;
}

TuneValue bitsValue(int value)
{
    TuneValue made;
    made.bitsRawValue = value;
    return made;
}

// The writes one after another in definition order, each spread over the
// page image as a single write is.
QStringList writtenOneByOne(const StorageOverlaps &overlaps, Tune &tune, const Tune &written,
                            const QStringList &names, const IniFile &definition)
{
    QStringList overwritten;
    QSet<QString> done;
    // The images are taken before the first write and then carried along by spreadWrite, so each
    // write meets the bytes left by the writes before it.
    PageImages images = TuneCodec().encodePages(tune, definition);
    for (const auto &[number, page] : definition.Pages) {
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            const IniField &field = page.Fields[size_t(position)];
            const TuneValue *value = written.fields.find(field.Name);
            // The order of names has no effect, since the loops follow the definition. A name
            // already done is skipped, so a field declared twice is written at its first position
            // only.
            if (!value || !names.contains(field.Name) || done.contains(field.Name))
                continue;
            // The tune must hold the new value before the spread, because spreadWrite is given
            // only the position and the tune, not the value.
            tune.fields.insertOrAssign(field.Name, *value);
            if (images.contains(number) && overlaps.hasOverlaps(number, position)) {
                QStringList changed;
                overlaps.spreadWrite(images[number], page, position, tune, definition, &changed);
                // A field counts as overwritten only if it was itself written earlier in this run;
                // a sharer that changes before its own turn is about to get its value anyway. Each
                // name is listed once, at its first loss.
                for (const QString &name : std::as_const(changed)) {
                    if (done.contains(name) && !overwritten.contains(name))
                        overwritten.append(name);
                }
            }
            // Marked after the spread, so a field is not reported as overwritten by its own write,
            // even where its name is declared a second time.
            done.insert(field.Name);
        }
    }
    return overwritten;
}

} // namespace

class StorageOverlapsTest : public QObject
{
    Q_OBJECT

private slots:
    void sharingFields_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("sharing");
        const QString little = QStringLiteral("little");
        // mode and status are in one byte but have no bit in common, so neither appears in the
        // other's list. Sharing is judged by bits, not by bytes.
        QTest::newRow("bits shares only with the byte under it") << little << "mode" << QStringList{"modeByte"};
        QTest::newRow("other bits of that byte") << little << "status" << QStringList{"modeByte"};
        QTest::newRow("byte under two bits fields") << little << "modeByte" << QStringList{"mode", "status"};
        QTest::newRow("word over its high byte and low bits")
            << little << "word" << QStringList{"highByte", "wordLowBits"};
        QTest::newRow("high byte, little-endian") << little << "highByte" << QStringList{"word"};
        // In a big-endian word the low bits are in the second byte, byte 5, which is where
        // highByte is. Little-endian puts them in byte 4, so the row above lists word alone.
        QTest::newRow("high byte, big-endian: low bits live there") << "big" << "highByte"
                                                                     << QStringList{"word", "wordLowBits"};
        QTest::newRow("one table in two units") << little << "lambdaTable" << QStringList{"afrTable"};
        QTest::newRow("nothing shared") << little << "alone" << QStringList{};
        // The tables end at byte 383 and cornerCell is byte 384, so a range end that is off by one
        // would show here.
        QTest::newRow("just after a table") << little << "cornerCell" << QStringList{};
    }

    void sharingFields()
    {
        QFETCH(QString, endianness);
        QFETCH(QString, field);
        const IniFile definition = sharedBytes(endianness);
        const StorageOverlaps overlaps(definition);
        QTEST(overlapNames(definition, overlaps, field), "sharing");
    }

    void definitionWithoutSharingIsEmpty()
    {
        // a and b split byte 0 into halves and c starts at byte 1: neighbours that touch without a
        // common bit. The second check makes sure that isEmpty is not simply true for any
        // definition.
        IniFile definition;
        addPage(definition, 1, 64,
                {bits(QStringLiteral("a"), QStringLiteral("U08"), 0, 0, 3),
                 bits(QStringLiteral("b"), QStringLiteral("U08"), 0, 4, 7),
                 scalar(QStringLiteral("c"), QStringLiteral("U16"), 1)});
        QVERIFY(StorageOverlaps(definition).isEmpty());
        QVERIFY(!StorageOverlaps(sharedBytes()).isEmpty());
    }

    // The later field of the definition decides bytes two fields claim;
    // a field whose value already stores those bytes is left as it is.
    void reconcileKeepsTheImageAndNamesTheLosers_data()
    {
        QTest::addColumn<double>("lambda");
        QTest::addColumn<double>("afr");
        QTest::addColumn<QStringList>("replaced");
        QTest::addColumn<double>("lambdaAfter");
        // afrTable is declared after lambdaTable and decides the bytes in each row. An afr of 14.7
        // is raw 147, which lambdaTable then reads back as 147 × kLambdaScale.
        QTest::newRow("stale afr wins") << 0.85 << 0.0 << QStringList{"lambdaTable"} << 0.0;
        QTest::newRow("afr edited, lambda stale") << 0.0 << 14.7 << QStringList{"lambdaTable"} << 147 * kLambdaScale;
        // 0.85 / kLambdaScale is 124.95 and 12.5 / 0.1 is 125, so both store raw 125. As the byte
        // already agrees, lambda keeps 0.85 and does not become 125 × kLambdaScale, about 0.8503.
        QTest::newRow("agreeing up to rounding") << 0.85 << 12.5 << QStringList{} << 0.85;
    }

    void reconcileKeepsTheImageAndNamesTheLosers()
    {
        QFETCH(double, lambda);
        QFETCH(double, afr);
        QFETCH(double, lambdaAfter);
        const IniFile definition = sharedBytes();
        Tune tune;
        tune.fields.findOrInsert(QStringLiteral("lambdaTable")) = table(lambda);
        tune.fields.findOrInsert(QStringLiteral("afrTable")) = table(afr);
        // Taken before reconcile changes the tune. The last check compares it with the image
        // afterwards: reconcile may change values, but not the bytes that the tune encodes to.
        const PageImages before = TuneCodec().encodePages(tune, definition);
        QTEST(StorageOverlaps(definition).reconcile(tune, definition), "replaced");
        QCOMPARE(tune.fields.find(QStringLiteral("lambdaTable"))->arrayValues->at(0), lambdaAfter);
        QCOMPARE(tune.fields.find(QStringLiteral("afrTable"))->arrayValues->at(0), afr);
        QCOMPARE(TuneCodec().encodePages(tune, definition), before);
    }

    // Writing many fields at once leaves the tune and names the fields
    // written over again exactly as writing them one by one does.
    void writesAtOnceAsOneByOne_data()
    {
        QTest::addColumn<bool>("nameTwice");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("overwritten");
        // Listed in definition order without pcAtZero, which is not stored on the page.
        const QStringList all{"mode", "status", "modeByte", "word", "highByte", "wordLowBits", "alone",
                              "lambdaTable", "afrTable", "cornerCell", "stoich", "stoichByte", "afrTarget", "afrByte"};
        QTest::newRow("every field")
            << false << all
            << QStringList{"mode", "status", "word", "lambdaTable", "stoich", "afrTarget"};
        QTest::newRow("bits and the byte under them") << false << QStringList{"mode", "modeByte"}
                                                      << QStringList{"mode"};
        QTest::newRow("bits apart in one byte") << false << QStringList{"mode", "status"} << QStringList{};
        // stoichByte 150 replaces the 13.2 in stoich with 15.0. afrTarget is written after that,
        // under the new scale, and so is not among the overwritten fields.
        QTest::newRow("the field a scale reads and its byte")
            << false << QStringList{"stoich", "stoichByte", "afrTarget"} << QStringList{"stoich"};
        QTest::newRow("a scaled field and its byte") << false << QStringList{"afrTarget", "afrByte"}
                                                     << QStringList{"afrTarget"};
        QTest::newRow("a name declared twice")
            << true << all << QStringList{"mode", "status", "modeByte", "word", "lambdaTable", "stoich", "afrTarget"};
    }

    void writesAtOnceAsOneByOne()
    {
        QFETCH(bool, nameTwice);
        QFETCH(QStringList, names);
        const IniFile definition = scaledSharing(nameTwice);
        const StorageOverlaps overlaps(definition);
        Tune tune;
        tune.fields.findOrInsert(QStringLiteral("lambdaTable")) = table(0.85);
        tune.fields.findOrInsert(QStringLiteral("afrTable")) = table(12.5);
        tune.fields.findOrInsert(QStringLiteral("stoich")) = number(14.7);
        tune.fields.findOrInsert(QStringLiteral("stoichByte")) = number(147);
        tune.fields.findOrInsert(QStringLiteral("afrTarget")) = number(0.9);
        tune.fields.findOrInsert(QStringLiteral("afrByte")) = number(132);
        tune.fields.findOrInsert(QStringLiteral("modeByte")) = number(0);
        // Both ways of writing must start from a tune whose sharing fields agree; otherwise a
        // difference in the result could come from the start values and not from the writes.
        overlaps.reconcile(tune, definition);
        Tune written = tune;
        written.fields.findOrInsert(QStringLiteral("mode")) = bitsValue(5);
        written.fields.findOrInsert(QStringLiteral("status")) = bitsValue(2);
        written.fields.findOrInsert(QStringLiteral("modeByte")) = number(7);
        written.fields.findOrInsert(QStringLiteral("word")) = number(4660);
        written.fields.findOrInsert(QStringLiteral("highByte")) = number(86);
        written.fields.findOrInsert(QStringLiteral("wordLowBits")) = bitsValue(9);
        written.fields.findOrInsert(QStringLiteral("alone")) = number(3);
        written.fields.findOrInsert(QStringLiteral("lambdaTable")) = table(0.5);
        written.fields.findOrInsert(QStringLiteral("afrTable")) = table(14.1);
        written.fields.findOrInsert(QStringLiteral("cornerCell")) = number(200);
        written.fields.findOrInsert(QStringLiteral("stoich")) = number(13.2);
        written.fields.findOrInsert(QStringLiteral("stoichByte")) = number(150);
        written.fields.findOrInsert(QStringLiteral("afrTarget")) = number(1.05);
        written.fields.findOrInsert(QStringLiteral("afrByte")) = number(90);

        // Each way gets its own copy of the start tune, because both change the tune they are
        // given.
        Tune oneByOne = tune;
        const QStringList expected = writtenOneByOne(overlaps, oneByOne, written, names, definition);
        Tune atOnce = tune;
        const QStringList overwritten = overlaps.applyWrites(atOnce, written, names, definition);
        QCOMPARE(overwritten, expected);
        QTEST(overwritten, "overwritten");
        for (const auto &[name, value] : oneByOne.fields)
            QVERIFY2(atOnce.fields.find(name) && *atOnce.fields.find(name) == value, qPrintable(name));
        // The loop shows that each field of oneByOne is in atOnce with an equal value. Equal sizes
        // then rule out extra fields in atOnce.
        QCOMPARE(atOnce.fields.size(), oneByOne.fields.size());
    }

    // Only the pages where fields share bytes are written over an image;
    // a page without sharing between two such pages takes its values as
    // they come, and the images of the pages named are those of the whole
    // tune's encoding.
    void pagesWithoutSharingBetweenSharedOnes()
    {
        IniFile definition = sharedBytes();
        addPage(definition, 2, 16,
                {scalar(QStringLiteral("plainA"), QStringLiteral("U08"), 0),
                 scalar(QStringLiteral("plainB"), QStringLiteral("U16"), 2)});
        // lastHigh is the high byte of the little-endian lastWord. The start values agree, 4660 =
        // 0x1234 and 18 = 0x12, so reconcile has nothing to settle on this page.
        addPage(definition, 3, 16,
                {scalar(QStringLiteral("lastWord"), QStringLiteral("U16"), 0),
                 scalar(QStringLiteral("lastHigh"), QStringLiteral("U08"), 1)});
        const StorageOverlaps overlaps(definition);
        QVERIFY(!overlaps.hasOverlaps(2, 0));
        QVERIFY(overlaps.hasOverlaps(3, 0));
        Tune tune;
        tune.fields.findOrInsert(QStringLiteral("modeByte")) = number(3);
        tune.fields.findOrInsert(QStringLiteral("plainA")) = number(9);
        tune.fields.findOrInsert(QStringLiteral("plainB")) = number(700);
        tune.fields.findOrInsert(QStringLiteral("lastWord")) = number(4660);
        tune.fields.findOrInsert(QStringLiteral("lastHigh")) = number(18);
        overlaps.reconcile(tune, definition);

        const PageImages all = TuneCodec().encodePages(tune, definition);
        // Page 7 is not in the definition; asking for it gives no entry and no failure. Page 2 is
        // left out because it was not asked for.
        const PageImages some = TuneCodec().encodePages(tune, definition, {1, 3, 7});
        QCOMPARE(some.keys(), (QList<int>{1, 3}));
        QCOMPARE(some.value(1), all.value(1));
        QCOMPARE(some.value(3), all.value(3));

        Tune written = tune;
        written.fields.findOrInsert(QStringLiteral("modeByte")) = number(6);
        written.fields.findOrInsert(QStringLiteral("plainA")) = number(300); // past a byte: kept as given
        written.fields.findOrInsert(QStringLiteral("plainB")) = number(5);
        written.fields.findOrInsert(QStringLiteral("lastWord")) = number(258);
        written.fields.findOrInsert(QStringLiteral("lastHigh")) = number(7);
        const QStringList names{"modeByte", "plainA", "plainB", "lastWord", "lastHigh"};
        Tune oneByOne = tune;
        const QStringList expected = writtenOneByOne(overlaps, oneByOne, written, names, definition);
        Tune atOnce = tune;
        QCOMPARE(overlaps.applyWrites(atOnce, written, names, definition), expected);
        // lastWord is written as 258 = 0x0102, then lastHigh puts 7 in its high byte. That leaves
        // 0x0702, which is 7 × 256 + 2.
        QCOMPARE(expected, QStringList{"lastWord"});
        for (const auto &[name, value] : oneByOne.fields)
            QVERIFY2(atOnce.fields.find(name) && *atOnce.fields.find(name) == value, qPrintable(name));
        // 300 would be cut to 255 if it passed through a U08 byte. It survives because no field of
        // page 2 shares bytes, so its values are not read back from an image.
        QCOMPARE(atOnce.fields.find(QStringLiteral("plainA"))->scalarValue, std::optional<double>(300));
        QCOMPARE(atOnce.fields.find(QStringLiteral("lastWord"))->scalarValue, std::optional<double>(7 * 256 + 2));
    }

    // A write over several sharing fields: one whose bytes it changes reads
    // them anew; one whose bytes it leaves but whose scale reads a field it
    // changed reads the same bytes under the new scale; one whose bytes and
    // scale stay reads as before and is not named.
    void aSharerReadsAnewWhenItsBytesOrItsScaleChange()
    {
        IniFile definition = scaledSharing(false);
        // pair covers stoich and stoichByte with its low byte and afrTarget and afrByte with its
        // high byte, so a single write reaches all of them.
        definition.Pages.find(1)->Fields.push_back(scalar(QStringLiteral("pair"), QStringLiteral("U16"), 20));
        const StorageOverlaps overlaps(definition);
        Tune tune = TuneCodec().decodePages(
            [] {
                QByteArray page(512, '\0');
                page[20] = char(147);
                page[21] = char(100);
                return PageImages{{1, page}};
            }(),
            definition);
        QVERIFY(qFuzzyCompare(*tune.fields.find(QStringLiteral("stoich"))->scalarValue, 14.7));
        PageImages images = TuneCodec().encodePages(tune, definition);
        const IniPage &page = *definition.Pages.find(1);
        // The low byte changes (147 to 148), the high byte stays 100.
        tune.fields.insertOrAssign(QStringLiteral("pair"), number(100 * 256 + 148));
        QStringList changed;
        overlaps.spreadWrite(images[1], page, positionNamed(definition, QStringLiteral("pair")), tune, definition,
                             &changed);
        // afrTarget is named although byte 21 stays 100, because stoich went from 14.7 to 14.8 and
        // its scale with it. afrByte has the same byte under a fixed scale and is absent.
        QCOMPARE(changed, (QStringList{"stoich", "stoichByte", "afrTarget"}));
        QVERIFY(qFuzzyCompare(*tune.fields.find(QStringLiteral("stoich"))->scalarValue, 14.8));
        QCOMPARE(tune.fields.find(QStringLiteral("stoichByte"))->scalarValue, std::optional<double>(148));
        QVERIFY(qFuzzyCompare(*tune.fields.find(QStringLiteral("afrTarget"))->scalarValue, 100 * (0.1 / 14.8)));
        QCOMPARE(tune.fields.find(QStringLiteral("afrByte"))->scalarValue, std::optional<double>(100));
        QCOMPARE(quint8(images[1][20]), quint8(148));
        QCOMPARE(quint8(images[1][21]), quint8(100));
    }

    // A cell written in one of two tables over the same bytes: the other
    // table reads what its whole bytes decode to, the one cell changed.
    void aCellOfASharedTableChangesOneCellOfTheOther()
    {
        const IniFile definition = sharedBytes();
        const StorageOverlaps overlaps(definition);
        const IniPage &page = *definition.Pages.find(1);
        QByteArray image(512, '\0');
        // Cell 37 starts as raw 137, which is 13.7 in afrTable, so writing 14.7 there really
        // changes its byte. Neighbouring cells differ from one another, so a cell taken from the
        // wrong index would show.
        for (int k = 0; k < 256; ++k)
            image[128 + k] = char(100 + k % 50);
        Tune tune = TuneCodec().decodePages({{1, image}}, definition);
        const QList<double> lambdaBefore = *tune.fields.find(QStringLiteral("lambdaTable"))->arrayValues;
        (*tune.fields.findOrInsert(QStringLiteral("afrTable")).arrayValues)[37] = 14.7;
        QStringList changed;
        overlaps.spreadWrite(image, page, positionNamed(definition, QStringLiteral("afrTable")), tune, definition,
                             &changed);
        QCOMPARE(changed, QStringList{"lambdaTable"});
        QCOMPARE(quint8(image[128 + 37]), quint8(147));
        const IniField &lambda = page.Fields[size_t(positionNamed(definition, QStringLiteral("lambdaTable")))];
        // Decoding the whole table from the changed image gives the reference. A spread that
        // updates single cells must reach exactly the same doubles.
        const std::optional<TuneValue> whole = TuneCodec().decodeFieldValue(image, lambda, false, kLambdaScale, 0);
        const QList<double> lambdaAfter = *tune.fields.find(QStringLiteral("lambdaTable"))->arrayValues;
        QCOMPARE(lambdaAfter, *whole->arrayValues);
        for (qsizetype k = 0; k < 256; ++k)
            QVERIFY2((lambdaAfter[k] != lambdaBefore[k]) == (k == 37), qPrintable(QString::number(k)));
    }

    // A tune compared with the bytes it encodes to shows no difference,
    // also when its aliases disagree.
    void tuneAgreesWithItsOwnImage()
    {
        const IniFile definition = sharedBytes();
        Tune local;
        local.fields.findOrInsert(QStringLiteral("lambdaTable")) = table(0.85);
        local.fields.findOrInsert(QStringLiteral("afrTable")) = table(0.0);
        // The encoding takes raw 0 from afrTable, the later field, so remote reads 0 in
        // lambdaTable where local holds 0.85. Comparing the two values alone would report a
        // difference that the bytes do not have.
        const Tune remote = TuneCodec().decodePages(TuneCodec().encodePages(local, definition), definition);
        QCOMPARE(diffTunes(local, remote, definition).size(), size_t(0));

        // A real difference still shows, on both names of the bytes.
        Tune edited = remote;
        (*edited.fields.find(QStringLiteral("afrTable"))->arrayValues)[0] = 12.5;
        (*edited.fields.find(QStringLiteral("lambdaTable"))->arrayValues)[0] = 125 * kLambdaScale;
        // Both names were set to raw 125 over a tune that read 0, so the one changed byte is
        // reported twice, in definition order.
        const std::vector<TuneDifference> differences = diffTunes(edited, remote, definition);
        QCOMPARE(differences.size(), size_t(2));
        QCOMPARE(differences[0].fieldName, QStringLiteral("lambdaTable"));
        QCOMPARE(differences[1].fieldName, QStringLiteral("afrTable"));
    }
};

QTEST_APPLESS_MAIN(StorageOverlapsTest)
#include "tst_storageoverlaps.moc"
