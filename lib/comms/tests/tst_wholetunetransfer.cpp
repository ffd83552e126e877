// Whole tunes to and from the simulated ECU through the page codec.

#include "TestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/SimEcuConnection.h"
#include "comms/TuneCommsService.h"

#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <QDateTime>
#include <QTest>

using namespace vl::comms;

namespace {

// Only name, type and offset are set; everything else in the field keeps its default.
vl::ini::IniField scalar(const QString &name, const QString &type, int offset)
{
    vl::ini::IniField field;
    field.Name = name;
    field.DataType = type;
    field.Offset = offset;
    return field;
}

// Two pages of 40 and 24 bytes with a few fields each.
vl::ini::IniFile fieldsDefinition()
{
    // The shape supplies the general definition, and the pages assigned below replace or add the
    // entries under keys 1 and 2. Each key has to agree with the PageNumber of its page.
    TestDefinitionShape shape;
    shape.pageSizes = {40, 24};
    shape.blockingFactor = 16;
    shape.signature = QStringLiteral("FieldSig 2");
    vl::ini::IniFile definition = testDefinition(shape);
    vl::ini::IniPage first;
    first.PageNumber = 1;
    // No fields overlap, and gamma ends exactly at the page end: four bytes from offset 36 fill 36
    // to 39 of the 40.
    first.Fields = {scalar(QStringLiteral("alpha"), QStringLiteral("U08"), 0),
                    scalar(QStringLiteral("beta"), QStringLiteral("S16"), 2),
                    scalar(QStringLiteral("gamma"), QStringLiteral("U32"), 36)};
    vl::ini::IniPage second;
    second.PageNumber = 2;
    second.Fields = {scalar(QStringLiteral("delta"), QStringLiteral("U16"), 10)};
    definition.Pages.insertOrAssign(1, first);
    definition.Pages.insertOrAssign(2, second);
    return definition;
}

// Raw bytes behind the four fields. Read low byte first, 0x34 0x12 at offset 2 is 0x1234 for beta,
// and 0xCD 0xAB at offset 10 of the second page is 0xABCD for delta. The array lengths must match
// the page sizes in fieldsDefinition.
PageImages startPages()
{
    PageImages pages;
    QByteArray first(40, '\0');
    first[0] = char(7);
    first[2] = char(0x34);
    first[3] = char(0x12);
    first[36] = char(0x01);
    QByteArray second(24, '\0');
    second[10] = char(0xCD);
    second[11] = char(0xAB);
    pages.insert(1, first);
    pages.insert(2, second);
    return pages;
}

} // namespace

class WholeTuneTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void readTune()
    {
        const vl::ini::IniFile definition = fieldsDefinition();
        // The simulator and the command service are given addresses of locals, so the declaration
        // order matters: each object is destroyed before the one it was given.
        SimEcuConnection sim(&definition, startPages());
        sim.open();
        EcuCommandService commands(&sim);
        TuneCommsService service(&commands);
        PageImages read;
        // One second of slack keeps rounding or truncation in the textual timestamp from putting
        // it before the lower bound.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const vl::tune::Tune tune = service.readTuneFromEcu(&sim, definition, &read);
        QCOMPARE(read, startPages());
        // Three fields on page 1 and one on page 2.
        QCOMPARE(tune.fields.size(), 4);
        QCOMPARE(tune.signature, QStringLiteral("FieldSig 2"));
        QCOMPARE(tune.nPages, 2);
        const QDateTime stamp = QDateTime::fromString(tune.writeTimestamp, Qt::ISODateWithMs);
        QVERIFY(stamp.isValid());
        QVERIFY(stamp >= before);
        // The ISO parser also accepts text without a fraction, so the milliseconds need a check of
        // their own.
        QVERIFY(tune.writeTimestamp.contains(u'.'));
    }

    void failedReadLeavesPagesOutAlone()
    {
        vl::ini::IniFile definition = fieldsDefinition();
        SimEcuConnection sim(&definition, startPages());
        sim.open();
        EcuCommandService commands(&sim);
        TuneCommsService service(&commands);
        definition.PageReadCommands[1] = QStringLiteral("X%2i%2o%2c"); // the simulator does not know it
        PageImages read;
        // Page 9 is not in the definition, so its survival shows that the caller's map was neither
        // cleared nor replaced. Comparing the whole key list also rules out a partly read page
        // being added.
        read.insert(9, "kept");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, service.readTuneFromEcu(&sim, definition, &read));
        QCOMPARE(read.keys(), QList<int>{9});
    }

    void writeTuneFromFields()
    {
        const vl::ini::IniFile definition = fieldsDefinition();
        SimEcuConnection source(&definition, startPages());
        source.open();
        EcuCommandService commands(&source);
        TuneCommsService service(&commands);
        const vl::tune::Tune tune = service.readTuneFromEcu(&source, definition);

        // Starting without page images means that the final match with startPages can only come
        // from the write.
        SimEcuConnection target(&definition, {});
        target.open();
        // The service was built on the source's commands, yet the write must reach the connection
        // passed here. The last argument asks for a burn, which gives one per page, two in all.
        const PagesWriteResult result = service.writeTune(&target, definition, tune, true);
        QVERIFY2(result.ok(), qPrintable(result.errorMessage));
        QCOMPARE(target.pages, vl::tune::TuneCodec().encodePages(tune, definition));
        QCOMPARE(target.pages, startPages());
        QCOMPARE(target.burnCount(), 2);
    }

    void writeTuneFromPageImages()
    {
        const vl::ini::IniFile definition = fieldsDefinition();
        SimEcuConnection target(&definition, {});
        target.open();
        EcuCommandService commands(&target);
        TuneCommsService service(&commands);
        vl::tune::Tune tune;
        PageImages images;
        // Only page 2 is supplied, at its full 24 bytes. Page 1 has to stay at zeros, which shows
        // that an absent page is not written.
        images.insert(2, QByteArray(24, 'z'));
        tune.pages = images;
        QVERIFY(service.writeTune(&target, definition, tune, false).ok());
        QCOMPARE(target.pages.value(2), QByteArray(24, 'z'));
        QCOMPARE(target.pages.value(1), QByteArray(40, '\0'));
        QCOMPARE(target.burnCount(), 0);

        // A default tune has neither fields nor images, so even with burning requested no page may
        // appear in the result and the burn count must not move.
        const PagesWriteResult nothing = service.writeTune(&target, definition, vl::tune::Tune(), true);
        QVERIFY(nothing.pages.isEmpty());
        QCOMPARE(target.burnCount(), 0);
    }

    // The simulator answers a command it does not know with status 0x83: the
    // write or burn failed, the ECU keeps its pages and nothing is burned.
    void writeTuneRejectedByEcu_data()
    {
        QTest::addColumn<QString>("chunkWrite");
        QTest::addColumn<QString>("burn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("written");
        // The two rows stop at different stages: the first fails before any data is stored, the
        // second after page 1 was written, hence the differing written flag.
        QTest::newRow("unknown chunk write") << "X%2i%2o%2c%v" << "B%2i"
                                             << "Failed to write page 1 at offset 0: Unknown command (status 0x83)"
                                             << false;
        QTest::newRow("unknown burn") << "C%2i%2o%2c%v" << "Y%2i"
                                      << "Failed to burn page 1: Unknown command (status 0x83)" << true;
    }

    void writeTuneRejectedByEcu()
    {
        QFETCH(QString, chunkWrite);
        QFETCH(QString, burn);
        QFETCH(QString, error);
        QFETCH(bool, written);
        const vl::ini::IniFile definition = fieldsDefinition();
        SimEcuConnection target(&definition, startPages());
        target.open();
        EcuCommandService commands(&target);
        TuneCommsService service(&commands);
        // The bad commands go into a copy. The simulator keeps the good definition and therefore
        // meets commands it cannot recognise.
        vl::ini::IniFile wrong = definition;
        wrong.PageChunkWriteCommands = QStringList{chunkWrite, chunkWrite};
        wrong.BurnCommands = QStringList{burn, burn};
        vl::tune::Tune tune;
        PageImages images;
        images.insert(1, QByteArray(40, 'q'));
        tune.pages = images;

        const PagesWriteResult result = service.writeTune(&target, wrong, tune, true);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.pages.value(1).written, written);
        QVERIFY(!result.pages.value(1).burned);
        QCOMPARE(target.burnCount(), 0);
        // In the burn row page 1 has already been overwritten with 'q' bytes, so the
        // unchanged-pages check holds only where the write itself failed.
        if (!written)
            QCOMPARE(target.pages, startPages());
    }
};

QTEST_GUILESS_MAIN(WholeTuneTransferTest)
#include "tst_wholetunetransfer.moc"
