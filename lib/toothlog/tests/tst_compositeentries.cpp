/*
 * Checks how decoded rows become composite entries, how event logs are expanded into pulses, and
 * how the high stretches of a channel are found. The inputs are short lists with the expected
 * output written out; timesOf and flagsOf reduce entries to plain lists for comparing. A slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name once per row of it.
 */
#include "toothlog/CompositeEntries.h"

#include <QTest>

using namespace vl::toothlog;

namespace {

QList<quint64> timesOf(const QList<CompositeEntry> &entries)
{
    QList<quint64> times;
    for (const CompositeEntry &e : entries)
        times.append(e.time);
    return times;
}

QList<int> flagsOf(const QList<CompositeEntry> &entries)
{
    QList<int> flags;
    for (const CompositeEntry &e : entries)
        flags.append(e.flags);
    return flags;
}

// Each time becomes a row of one column, so the tests pass 0 as the time column.
RowTable timeRows(const QList<double> &times)
{
    RowTable rows;
    for (double t : times)
        rows.append(Row{t});
    return rows;
}

} // namespace

class CompositeEntriesTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsWithWrap_data()
    {
        QTest::addColumn<QList<double>>("raw");
        QTest::addColumn<double>("wrap");
        QTest::addColumn<QList<quint64>>("times");
        // The large step back counts as a wrap of the counter: 200 + 65536 = 65736.
        QTest::newRow("counter wraps") << QList<double>{65000, 200} << 65536.0 << QList<quint64>{65000, 65736};
        QTest::newRow("small step back dropped") << QList<double>{500, 400} << 65536.0 << QList<quint64>{500};
        // Each wrap adds another 65536, so the second 100 becomes 100 + 131072 = 131172.
        QTest::newRow("wraps twice") << QList<double>{60000, 100, 60000, 100} << 65536.0
                                     << QList<quint64>{60000, 65636, 125536, 131172};
        QTest::newRow("dropped row does not move on") << QList<double>{500, 400, 600} << 65536.0
                                                      << QList<quint64>{500, 600};
        // A wrap of 0 means the times do not wrap, so 20 after 30 is dropped.
        QTest::newRow("cumulative") << QList<double>{10, 30, 20, 40} << 0.0 << QList<quint64>{10, 30, 40};
        QTest::newRow("NaN time skipped") << QList<double>{10, qQNaN(), 40} << 65536.0 << QList<quint64>{10, 40};
        QTest::newRow("negative time skipped") << QList<double>{-5, 10} << 0.0 << QList<quint64>{10};
        // 1e30 does not fit in 64 bits. That 10 is kept shows that the skipped time is not used as
        // the previous one.
        QTest::newRow("time beyond 64 bits skipped") << QList<double>{1e30, 10} << 0.0 << QList<quint64>{10};
    }

    void rowsWithWrap()
    {
        QFETCH(QList<double>, raw);
        QFETCH(double, wrap);
        QFETCH(QList<quint64>, times);
        QCOMPARE(timesOf(rowsToCompositeEntries(timeRows(raw), 0, {}, 1.0, wrap)), times);
    }

    void rowsScaleRoundsHalvesAwayFromZero()
    {
        // 2.5 us rounds up to 3, where halves to even would give 2.
        const QList<CompositeEntry> entries = rowsToCompositeEntries(timeRows({1, 5, 7}), 0, {}, 0.5, 0);
        // The other two are halves as well: 0.5 becomes 1 and 3.5 becomes 4.
        QCOMPARE(timesOf(entries), QList<quint64>({1, 3, 4}));
        // A scaled counter (ms of 32-bit microseconds) wraps at 2^32 us.
        const double wrap = 4294967296.0 * 0.001;
        const QList<CompositeEntry> wrapped =
            rowsToCompositeEntries(timeRows({4294967.0, 0.5}), 0, {}, 1000.0, wrap);
        // The wrap is in the unit of the rows: 0.5 + 4294967.296 = 4294967.796 ms, which is
        // 4294967796 us.
        QCOMPARE(timesOf(wrapped), QList<quint64>({4294967000ULL, 4294967796ULL}));
    }

    void rowsFlags()
    {
        // Time in column 2; flags from columns 0, 3 and 9 (past the row's end).
        const RowTable rows{{1, 0, 100, 0}, {0, 5, 200, 1}, {qQNaN(), 0, 300, -2}, {1, 1}};
        const QList<CompositeEntry> entries = rowsToCompositeEntries(rows, 2, {0, 3, 9}, 1.0, 0);
        // The fourth row ends before the time column and gives no entry.
        QCOMPARE(timesOf(entries), QList<quint64>({100, 200, 300}));
        // The place in the column list sets the bit: column 0 gives bit 0 and column 3 bit 1. NaN
        // and -2 both count as set, so the third row gives 3; column 9 adds nothing.
        QCOMPARE(flagsOf(entries), QList<int>({1, 2, 3}));
        // Only the first eight flag columns count.
        const QList<CompositeEntry> nine =
            rowsToCompositeEntries({{7, 1}}, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.0, 0);
        QCOMPARE(flagsOf(nine), QList<int>({255}));
        QVERIFY(rowsToCompositeEntries(rows, -1, {0}, 1.0, 0).isEmpty());
    }

    // An entry with the trigger bit clear is a primary event, one with it set a secondary event.
    void expandEventPulses_data()
    {
        QTest::addColumn<QList<quint64>>("times");
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<int>("secondaryBit");
        QTest::addColumn<QList<quint64>>("outTimes");
        QTest::addColumn<QList<int>>("outFlags");
        // Trigger bit 2, primary level bit 0, secondary level bit 1.
        QTest::newRow("two primary events") << QList<quint64>{0, 1000} << QList<int>{0, 0} << 1
                                            << QList<quint64>{0, 100, 1000, 1001} << QList<int>{1, 0, 1, 0};
        // A pulse lasts a tenth of the time to the next entry: 200 / 10 ends the first at 20, and
        // 10 / 10 ends the second at 201. The last entry has no successor and its pulse lasts 1
        // us. Bit 3 passes through unchanged.
        QTest::newRow("both levels constant")
            << QList<quint64>{0, 200, 210} << QList<int>{0x08, 0x04 | 0x02, 0x08} << 1
            << QList<quint64>{0, 20, 200, 201, 210, 211} << QList<int>{0x09, 0x08, 0x06, 0x04, 0x09, 0x08};
        // The secondary level is high at 100 and low at 300, so it is kept as a level and gets no
        // pulses. Bit 0 of the last event is cleared, as that is not a primary event.
        QTest::newRow("secondary level changes")
            << QList<quint64>{0, 100, 300} << QList<int>{0x00, 0x04 | 0x02, 0x04 | 0x01} << 1
            << QList<quint64>{0, 10, 100, 300} << QList<int>{0x01, 0x00, 0x06, 0x04};
        // Without a secondary channel the event at 100 stays a single entry.
        QTest::newRow("no secondary channel")
            << QList<quint64>{0, 100} << QList<int>{0x00, 0x04} << -1
            << QList<quint64>{0, 10, 100} << QList<int>{0x01, 0x00, 0x04};
    }

    void expandEventPulses()
    {
        QFETCH(QList<quint64>, times);
        QFETCH(QList<int>, flags);
        QFETCH(int, secondaryBit);
        QFETCH(QList<quint64>, outTimes);
        QFETCH(QList<int>, outFlags);
        QList<CompositeEntry> entries;
        for (qsizetype i = 0; i < times.size(); ++i)
            entries.append({times.at(i), quint8(flags.at(i))});
        // The qualified name is needed because the slot of the same name hides the library
        // function inside the class.
        const QList<CompositeEntry> out = vl::toothlog::expandEventPulses(entries, 2, 0, secondaryBit);
        QCOMPARE(timesOf(out), outTimes);
        QCOMPARE(flagsOf(out), outFlags);
    }

    void expandEventPulsesLeavesOtherLogsAlone_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<int>("triggerBit");
        QTest::addColumn<int>("primaryBit");
        QTest::newRow("no trigger channel") << QList<int>{0, 0} << -1 << 0;
        QTest::newRow("no primary channel") << QList<int>{0, 0} << 2 << -1;
        QTest::newRow("trigger bit 8") << QList<int>{0, 0} << 8 << 0;
        // Both entries have bit 2 set, so there is no primary event to expand.
        QTest::newRow("only secondary events") << QList<int>{4, 4} << 2 << 0;
        // A primary bit that differs between primary events is a real level, so the log must come
        // back unchanged.
        QTest::newRow("primary level changes") << QList<int>{0, 1} << 2 << 0;
    }

    void expandEventPulsesLeavesOtherLogsAlone()
    {
        QFETCH(QList<int>, flags);
        QFETCH(int, triggerBit);
        QFETCH(int, primaryBit);
        const QList<CompositeEntry> entries{{5, quint8(flags.at(0))}, {50, quint8(flags.at(1))}};
        QCOMPARE(vl::toothlog::expandEventPulses(entries, triggerBit, primaryBit, 1), entries);
        QVERIFY(vl::toothlog::expandEventPulses({}, 2, 0, 1).isEmpty());
    }

    void highPulses()
    {
        const QList<CompositeEntry> entries{{0, 1}, {10, 1}, {20, 0}, {30, 1}};
        // The repeated high at 10 continues the first pulse. The first bool marks a pulse already
        // high at the first entry, the second one still high at the last, which then ends at that
        // entry's time, 30.
        QCOMPARE(vl::toothlog::highPulses(entries, 0),
                 QList<HighPulse>({{0, 20, true, false}, {30, 30, false, true}}));
        const QList<CompositeEntry> inner{{0, 0}, {10, 2}, {25, 0}, {40, 2}, {41, 0}};
        // Both pulses rise and fall within the log, so neither bool is set.
        QCOMPARE(vl::toothlog::highPulses(inner, 1),
                 QList<HighPulse>({{10, 25, false, false}, {40, 41, false, false}}));
        QVERIFY(vl::toothlog::highPulses(inner, 0).isEmpty());
        QVERIFY(vl::toothlog::highPulses(entries, 8).isEmpty());
        QVERIFY(vl::toothlog::highPulses({}, 0).isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CompositeEntriesTest)
#include "tst_compositeentries.moc"
