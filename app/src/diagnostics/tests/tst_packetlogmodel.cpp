// The packet list: limits by count and bytes, previews, details and the
// capture file.

#include "diagnostics/PacketLogModel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a complete record. "utc" and "receivedCrc" have no role and no place in the details, so
// they show up in the capture file only.
QVariantMap record(const QByteArray &raw, const QString &name = QStringLiteral("Page read"))
{
    return {{QStringLiteral("timestamp"), QStringLiteral("12:00:01.250")},
            {QStringLiteral("utc"), QStringLiteral("2026-01-01T11:00:01.250Z")},
            {QStringLiteral("direction"), QStringLiteral("TX → ECU")},
            {QStringLiteral("name"), name},
            {QStringLiteral("summary"), QStringLiteral("Read page 1")},
            {QStringLiteral("crc"), QStringLiteral("OK")},
            {QStringLiteral("receivedCrc"), quint32(0xDEADBEEF)},
            {QStringLiteral("raw"), raw}};
}

// Makes records of equal size, which lets the byte total be worked out as rows times bytes. The
// fill value is the index cut to one char, so it repeats after 256 records.
QVariantList batch(int count, qsizetype bytes)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(record(QByteArray(bytes, char(i))));
    return list;
}

} // namespace

class PacketLogModelTest : public QObject
{
    Q_OBJECT

private slots:
    void limits_data()
    {
        QTest::addColumn<QList<int>>("batches");      // records per batch
        QTest::addColumn<qsizetype>("bytes");          // bytes per record
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("discarded");
        constexpr qsizetype MiB = 1024 * 1024;
        // The second batch makes 2005 records, so the 5 oldest go; the bytes are far below their
        // limit.
        QTest::newRow("count limit") << QList<int>{2000, 5} << qsizetype(10) << 2000 << 5;
        QTest::newRow("exactly 2000") << QList<int>{1000, 1000} << qsizetype(10) << 2000 << 0;
        // The third frame brings the total to 9 MiB. Dropping one leaves 6 MiB, so two rows stay.
        QTest::newRow("three 3 MiB frames") << QList<int>{1, 1, 1} << 3 * MiB << 2 << 1;
        // No older record can make room for this frame, so it is inserted and then dropped itself,
        // and counted as discarded.
        QTest::newRow("one 9 MiB frame") << QList<int>{1} << 9 * MiB << 0 << 1;
        // The limits are inclusive: a total equal to kMaxBytes stays.
        QTest::newRow("exactly 8 MiB") << QList<int>{1} << 8 * MiB << 1 << 0;
    }

    void limits()
    {
        QFETCH(QList<int>, batches);
        QFETCH(qsizetype, bytes);
        QFETCH(int, rows);
        QFETCH(int, discarded);
        PacketLogModel model;
        // Watches the model's signals while batches come and go, and fails the test if an
        // announced insertion or removal does not fit the row count.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int count : batches)
            model.append(batch(count, bytes));
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.discardedCount(), discarded);
        QCOMPARE(model.retainedBytes(), rows * bytes);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.discardedCount(), 0);
        QCOMPARE(model.retainedBytes(), 0);
    }

    // The newest records are kept; the oldest go.
    void keepsNewest()
    {
        PacketLogModel model;
        // 1999 and 2 records make 2001, so exactly one goes, and it has to come from the first
        // batch.
        QVariantList first = batch(1999, 1);
        QVariantList second{record("\x01", QStringLiteral("old")), record("\x02", QStringLiteral("newest"))};
        model.append(first);
        model.append(second);
        QCOMPARE(model.rowCount(), 2000);
        QCOMPARE(model.data(model.index(1999), PacketLogModel::PacketNameRole).toString(), QStringLiteral("newest"));
        QCOMPARE(model.data(model.index(1998), PacketLogModel::PacketNameRole).toString(), QStringLiteral("old"));
    }

    void emptyBatchEmitsNothing()
    {
        PacketLogModel model;
        int signals_ = 0;
        // An insertion of no rows would be an invalid range for views, so the model must not
        // announce one.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&] { ++signals_; });
        model.append({});
        QCOMPARE(signals_, 0);
    }

    void preview_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("suffix");
        // An empty frame gives an empty preview, and the note appears only from 129 bytes on.
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("128") << 128 << QString();
        QTest::newRow("129") << 129 << QStringLiteral(" … (129 bytes; click for full packet)");
    }

    void preview()
    {
        QFETCH(int, size);
        QFETCH(QString, suffix);
        PacketLogModel model;
        model.append({record(QByteArray(size, char(0xAB)))});
        const QString text = model.data(model.index(0), PacketLogModel::HexPreviewRole).toString();
        // The pairs stop at 128 while the note gives the real size.
        const int pairs = qMin(size, 128);
        QString expected = QStringList(QList<QString>(pairs, QStringLiteral("AB"))).join(QLatin1Char(' '));
        QCOMPARE(text, expected + suffix);
    }

    void rolesAndDetails()
    {
        PacketLogModel model;
        // The second element is a number, to show what becomes of a value that is not a map.
        model.append({record(QByteArray::fromHex("01 02 ab")), QVariant(42)});
        const QHash<int, QByteArray> roles = model.roleNames();
        // Checks the first and the last role by number, which pins the order of the enum between
        // them.
        QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("stamp"));
        QCOMPARE(roles.value(Qt::UserRole + 6), QByteArray("hexPreview"));
        QCOMPARE(model.data(model.index(0), PacketLogModel::DirectionRole).toString(), QStringLiteral("TX → ECU"));
        // The model serves its own roles only, so the standard display role gives an invalid
        // value.
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        QCOMPARE(model.details(0),
                 QStringLiteral("12:00:01.250 TX → ECU Page read · Read page 1\nCRC: OK\n\n01 02 AB"));
        // An element that is no map is kept as an empty record.
        QCOMPARE(model.details(1), QStringLiteral("   · \nCRC: \n\n"));
        QCOMPARE(model.details(-1), QString());
        QCOMPARE(model.details(2), QString());
    }

    void captureLines()
    {
        PacketLogModel model;
        QCOMPARE(model.captureJsonLines(), QByteArray());
        model.append({record(QByteArray::fromHex("0102ab")), record({})});
        const QList<QByteArray> lines = model.captureJsonLines().split('\n');
        // Each record ends with a line break, so splitting two records leaves an empty third
        // piece.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(2).isEmpty());
        // QJsonObject orders its keys alphabetically, whatever order the record had. The byte AB
        // is not valid UTF-8 alone and becomes the replacement character EF BF BD in "raw", while
        // "rawHex" keeps it exactly.
        QCOMPARE(lines.at(0),
                 QByteArray("{\"crc\":\"OK\",\"direction\":\"TX → ECU\",\"name\":\"Page read\",\"raw\":\"\\u0001\\u0002\xEF\xBF\xBD\","
                            "\"rawHex\":\"0102ab\",\"receivedCrc\":3735928559,\"summary\":\"Read page 1\","
                            "\"timestamp\":\"12:00:01.250\",\"utc\":\"2026-01-01T11:00:01.250Z\"}"));
        const QJsonObject empty = QJsonDocument::fromJson(lines.at(1)).object();
        // An empty frame is told apart from missing text by null, beside an empty "rawHex".
        QVERIFY(empty.value(QStringLiteral("raw")).isNull());
        QCOMPARE(empty.value(QStringLiteral("rawHex")).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(PacketLogModelTest)
#include "tst_packetlogmodel.moc"
