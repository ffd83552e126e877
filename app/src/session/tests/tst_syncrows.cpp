// The rows of a tune comparison as the sync dialog reads them.

#include "session/CommsController.h"

#include <QTest>

namespace {

// Fills in a difference without touching its table rows or cell count, so it stands for a scalar.
// The table tests start from it and set those fields afterwards.
vl::tune::TuneDifference scalarDifference(const QString &name)
{
    vl::tune::TuneDifference difference;
    difference.fieldName = name;
    difference.category = QStringLiteral("Page 1");
    difference.localValue = QStringLiteral("1.0");
    difference.remoteValue = QStringLiteral("2.0");
    difference.scalarChangeDirection = -1;
    return difference;
}

// Gives every cell in the row the same direction, so previewRow(0, {"1", "2", "3"}, 1) has
// directions 1, 1, 1.
vl::tune::TableDiffRow previewRow(int row, const QStringList &texts, int direction)
{
    vl::tune::TableDiffRow result;
    result.rowIndex = row;
    for (const QString &text : texts) {
        vl::tune::TableDiffCell cell;
        cell.value = text;
        cell.changeDirection = qint8(direction);
        result.cells << cell;
    }
    return result;
}

} // namespace

// Q_OBJECT sits in a .cpp file here, so the moc output has to be included at the end of that same
// file. Qt Test runs the private slots as tests.
class SyncRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void limitsRows_data();
    void limitsRows();
    void scalarRowHasFiveKeys();
    void tableRowCarriesPreviews();
    void shortRemotePreviewIsNeverOverrun();
};

// Qt Test pairs this with limitsRows() by the _data suffix and runs that test once per row. The
// column names and types must match its QFETCH calls.
void SyncRowsTest::limitsRows_data()
{
    QTest::addColumn<int>("differences");
    QTest::addColumn<int>("rows");

    QTest::newRow("none") << 0 << 0;
    QTest::newRow("below the limit") << 3 << 3;
    QTest::newRow("600 differences give 500 rows") << 600 << 500;
}

void SyncRowsTest::limitsRows()
{
    QFETCH(int, differences);
    QFETCH(int, rows);
    std::vector<vl::tune::TuneDifference> list;
    for (int i = 0; i < differences; ++i)
        list.push_back(scalarDifference(QStringLiteral("f%1").arg(i)));
    const QVariantList result = CommsController::buildSyncRows(list, 500);
    QCOMPARE(result.size(), rows);
    // An empty list has no last(), so the "none" row stops at the size check. For 600 differences
    // the last field must be f499, which shows that the first 500 are kept in order.
    if (rows > 0)
        QCOMPARE(result.last().toMap().value(QStringLiteral("field")).toString(), QStringLiteral("f%1").arg(rows - 1));
}

void SyncRowsTest::scalarRowHasFiveKeys()
{
    const QVariantMap row = CommsController::buildSyncRows({scalarDifference(QStringLiteral("reqFuel"))}, 500)
                                .first()
                                .toMap();
    // QVariantMap returns its keys sorted, so the expected list is alphabetical. An extra key,
    // such as a table one, would fail here.
    QCOMPARE(row.keys(), QStringList({"category", "direction", "field", "local", "remote"}));
    QCOMPARE(row.value(QStringLiteral("direction")).toInt(), -1);
    QCOMPARE(row.value(QStringLiteral("remote")).toString(), QStringLiteral("2.0"));
}

void SyncRowsTest::tableRowCarriesPreviews()
{
    vl::tune::TuneDifference difference = scalarDifference(QStringLiteral("veTable"));
    // Set apart from the previews, which mark only three local cells as changed, so cellsDiffer
    // must come from this count.
    difference.differentCellCount = 4;
    difference.localTableRows = QList<vl::tune::TableDiffRow>{previewRow(0, {"1", "2", "3"}, 1),
                                                              previewRow(1, {"4", "5", "6"}, 0)};
    difference.remoteTableRows = QList<vl::tune::TableDiffRow>{previewRow(0, {"a", "b", "c"}, -1),
                                                               previewRow(1, {"d", "e", "f"}, 0)};
    const QVariantMap row = CommsController::buildSyncRows({difference}, 500).first().toMap();
    // The five scalar keys plus cellsDiffer, localRows, remoteRows and directions.
    QCOMPARE(row.size(), 9);
    QCOMPARE(row.value(QStringLiteral("cellsDiffer")).toInt(), 4);
    const QVariantList local = row.value(QStringLiteral("localRows")).toList();
    const QVariantList remote = row.value(QStringLiteral("remoteRows")).toList();
    const QVariantList directions = row.value(QStringLiteral("directions")).toList();
    QCOMPARE(local.size(), 2);
    QCOMPARE(remote.size(), 2);
    QCOMPARE(directions.size(), 2);
    QCOMPARE(local.at(1).toList(), QVariantList({"4", "5", "6"}));
    QCOMPARE(remote.at(0).toList(), QVariantList({"a", "b", "c"}));
    // Local row 0 was built with 1 and remote row 0 with -1, so this pins directions to the local
    // side.
    QCOMPARE(directions.at(0).toList(), QVariantList({1, 1, 1}));
}

void SyncRowsTest::shortRemotePreviewIsNeverOverrun()
{
    vl::tune::TuneDifference difference = scalarDifference(QStringLiteral("veTable"));
    difference.localTableRows = QList<vl::tune::TableDiffRow>{previewRow(0, {"1", "2"}, 1), previewRow(1, {"3"}, 1)};
    difference.remoteTableRows = QList<vl::tune::TableDiffRow>{previewRow(0, {"a"}, 1)};
    const QVariantMap row = CommsController::buildSyncRows({difference}, 500).first().toMap();
    // The local preview sets the shape and missing remote cells become empty strings: row 0 pads
    // "a" to two cells, and row 1, absent remotely, becomes one empty cell.
    QCOMPARE(row.value(QStringLiteral("remoteRows")).toList(),
             QVariantList({QVariantList({"a", ""}), QVariantList({""})}));
}

QTEST_GUILESS_MAIN(SyncRowsTest)
#include "tst_syncrows.moc"
