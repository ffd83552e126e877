#include "DefinitionBuilder.h"

#include "tune/StorageOverlaps.h"
#include "tune/TuneDifference.h"

#include <QTest>

using namespace vl::tune;
using namespace testdef;

namespace {

constexpr double kLambdaScale = 0.006802721088435374;

// One page whose fields share bytes in every way a definition can make
// them, and one field that shares nothing.
IniFile sharedBytes(const QString &endianness = QStringLiteral("little"))
{
    IniFile definition;
    definition.Endianness = endianness;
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

qint32 positionNamed(const IniFile &definition, const QString &name)
{
    const IniPage &page = *definition.Pages.find(1);
    for (size_t i = 0; i < page.Fields.size(); ++i) {
        if (page.Fields[i].Name == name)
            return qint32(i);
    }
    return -1;
}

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
    QList<double> cells(256, 0.0);
    cells[0] = first;
    value.arrayValues = cells;
    return value;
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
        QTest::newRow("bits shares only with the byte under it") << little << "mode" << QStringList{"modeByte"};
        QTest::newRow("other bits of that byte") << little << "status" << QStringList{"modeByte"};
        QTest::newRow("byte under two bits fields") << little << "modeByte" << QStringList{"mode", "status"};
        QTest::newRow("word over its high byte and low bits")
            << little << "word" << QStringList{"highByte", "wordLowBits"};
        QTest::newRow("high byte, little-endian") << little << "highByte" << QStringList{"word"};
        QTest::newRow("high byte, big-endian: low bits live there") << "big" << "highByte"
                                                                     << QStringList{"word", "wordLowBits"};
        QTest::newRow("one table in two units") << little << "lambdaTable" << QStringList{"afrTable"};
        QTest::newRow("nothing shared") << little << "alone" << QStringList{};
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
        QTest::newRow("stale afr wins") << 0.85 << 0.0 << QStringList{"lambdaTable"} << 0.0;
        QTest::newRow("afr edited, lambda stale") << 0.0 << 14.7 << QStringList{"lambdaTable"} << 147 * kLambdaScale;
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
        const PageImages before = TuneCodec().encodePages(tune, definition);
        QTEST(StorageOverlaps(definition).reconcile(tune, definition), "replaced");
        QCOMPARE(tune.fields.find(QStringLiteral("lambdaTable"))->arrayValues->at(0), lambdaAfter);
        QCOMPARE(tune.fields.find(QStringLiteral("afrTable"))->arrayValues->at(0), afr);
        QCOMPARE(TuneCodec().encodePages(tune, definition), before);
    }

    // A tune compared with the bytes it encodes to shows no difference,
    // also when its aliases disagree.
    void tuneAgreesWithItsOwnImage()
    {
        const IniFile definition = sharedBytes();
        Tune local;
        local.fields.findOrInsert(QStringLiteral("lambdaTable")) = table(0.85);
        local.fields.findOrInsert(QStringLiteral("afrTable")) = table(0.0);
        const Tune remote = TuneCodec().decodePages(TuneCodec().encodePages(local, definition), definition);
        QCOMPARE(diffTunes(local, remote, definition).size(), size_t(0));

        // A real difference still shows, on both names of the bytes.
        Tune edited = remote;
        (*edited.fields.find(QStringLiteral("afrTable"))->arrayValues)[0] = 12.5;
        (*edited.fields.find(QStringLiteral("lambdaTable"))->arrayValues)[0] = 125 * kLambdaScale;
        const std::vector<TuneDifference> differences = diffTunes(edited, remote, definition);
        QCOMPARE(differences.size(), size_t(2));
        QCOMPARE(differences[0].fieldName, QStringLiteral("lambdaTable"));
        QCOMPARE(differences[1].fieldName, QStringLiteral("afrTable"));
    }
};

QTEST_APPLESS_MAIN(StorageOverlapsTest)
#include "tst_storageoverlaps.moc"
