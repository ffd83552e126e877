// The memory-map self-test's block figures: used and unused bytes, gap
// classes, the unreferenced entries and the owner check.

#include "selftest/firmware/MemoryMapSummary.h"

#include <QTest>

namespace {

QVariantMap field(const QString &name, int offset, int length, bool unreferenced = false, int freeBytes = 0,
                  int bits = 0)
{
    return {{"name", name},         {"offset", offset},       {"length", length},
            {"unreferenced", unreferenced}, {"freeBytes", freeBytes}, {"bits", bits}};
}

// Owners from a pattern: '.' unused, a digit the entry's index.
QVariantList owners(const QString &pattern)
{
    QVariantList list;
    for (const QChar c : pattern)
        list.append(c == u'.' ? -1 : c.digitValue());
    return list;
}

QVariantMap block(int declared, const QString &pattern, const QVariantList &fields)
{
    return {{"declaredSize", declared}, {"owner", owners(pattern)}, {"fields", fields}};
}

} // namespace

class MemoryMapSummaryTest : public QObject
{
    Q_OBJECT

private slots:
    void gapsAndUse_data()
    {
        QTest::addColumn<int>("declared");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("unused");
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<int>("largest");
        // one entry 0 covering everything it owns, so the owner check passes
        QTest::newRow("no gaps") << 4 << "0000" << 4 << 0 << QList<int>{0, 0, 0, 0} << 0;
        QTest::newRow("each class") << 16 << "0.0..0...0....0." << 5 << 11 << QList<int>{2, 1, 1, 1} << 4;
        QTest::newRow("4, 5 and 7 all 4+") << 20 << "0....0.....0.......0" << 4 << 16 << QList<int>{0, 0, 0, 3} << 7;
        // bytes past the owner list count as unused but form no gap
        QTest::newRow("short owner list") << 10 << "00..0" << 3 << 7 << QList<int>{0, 1, 0, 0} << 2;
        // owners past the declared size are not counted
        QTest::newRow("owner list past the size") << 3 << "0.0..." << 2 << 1 << QList<int>{1, 0, 0, 0} << 1;
        QTest::newRow("trailing gap ends at the size") << 6 << "00...." << 2 << 4 << QList<int>{0, 0, 0, 1} << 4;
    }

    void gapsAndUse()
    {
        QFETCH(int, declared);
        QFETCH(QString, pattern);
        const MemoryBlockSummary summary = summarizeMemoryBlock(block(declared, pattern, {field("all", 0, 64)}));
        QTEST(summary.used, "used");
        QTEST(summary.unused, "unused");
        QFETCH(QList<int>, gaps);
        QCOMPARE(QList<int>(summary.gaps.begin(), summary.gaps.end()), gaps);
        QTEST(summary.largestGap, "largest");
        QCOMPARE(summary.uncoveredByte, -1);
    }

    void unreferencedEntries()
    {
        QVariantList fields;
        for (int i = 0; i < 8; ++i)
            fields.append(field(QStringLiteral("e%1").arg(i), i, 1, true, i + 1));
        fields.append(field("flag", 0, 1, true, 0, 3));
        fields.append(field("used", 0, 1, false, 50));
        const MemoryBlockSummary summary = summarizeMemoryBlock(block(0, "", fields));
        QCOMPARE(summary.unreferencedEntries, 9);
        QCOMPARE(summary.unreferencedBytes, 36);
        // the six largest only, largest first
        QCOMPARE(summary.biggestUnreferenced, QStringLiteral("e7 (8), e6 (7), e5 (6), e4 (5), e3 (4), e2 (3)"));

        // a flag that frees nothing shows its bit count, "bit" for every count
        const MemoryBlockSummary flags =
            summarizeMemoryBlock(block(0, "", {field("one", 0, 1, true, 0, 1), field("word", 0, 4, true, 4, 2)}));
        QCOMPARE(flags.biggestUnreferenced, QStringLiteral("word (4), one, 1 bit (0)"));
    }

    void ownerCheck_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("uncovered");
        // entry 0 covers bytes 0-1, entry 1 bytes 2-3
        QTest::newRow("every owner covers") << "0011" << -1;
        QTest::newRow("owner before its entry") << "0111" << 1;
        QTest::newRow("owner after its entry") << "0010" << 3;
        QTest::newRow("owner past the entries") << "0021" << 2;
    }

    void ownerCheck()
    {
        QFETCH(QString, pattern);
        const MemoryBlockSummary summary =
            summarizeMemoryBlock(block(4, pattern, {field("a", 0, 2), field("b", 2, 2)}));
        QTEST(summary.uncoveredByte, "uncovered");
    }
};

QTEST_GUILESS_MAIN(MemoryMapSummaryTest)
#include "tst_memorymapsummary.moc"
