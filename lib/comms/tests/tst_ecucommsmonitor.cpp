/*
 * Feeds frames to the comms monitor under a hand-set clock and checks which of them become stored
 * entries. init gives each test a new monitor whose clock reads m_now, so a test moves time with
 * at() before it logs. Results are read back through recentEntries and, in some tests, through the
 * logEntryAdded signal. Since folding depends on the gap between times, the spacing chosen in a
 * test decides how many entries it gets.
 */
#include "comms/EcuCommsMonitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace vl::comms;

class EcuCommsMonitorTest : public QObject
{
    Q_OBJECT

private:
    QDateTime m_now;
    EcuCommsMonitor *m_monitor = nullptr;

    // The offset from a fixed UTC instant lets tests use small numbers and still compare a stored
    // timestamp exactly.
    void at(qint64 ms) { m_now = QDateTime::fromMSecsSinceEpoch(1700000000000 + ms, Qt::UTC); }

private slots:
    void init()
    {
        at(0);
        m_monitor = new EcuCommsMonitor(this);
        // The lambda reads m_now on each call, so a later at() takes effect without setting the
        // clock again.
        m_monitor->setClock([this] { return m_now; });
    }

    void cleanup() { delete m_monitor; }

    // Frames closer than 100 ms to the last stored one of their direction are
    // folded into the next stored entry's source.
    void folding_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QStringList>("sources");
        // The gap is measured from the last stored frame: 50 is folded, and 120 is compared with
        // 0, not with 50, so it is stored with a count of 1.
        QTest::newRow("0, 50, 120") << QList<qint64>{0, 50, 120} << QStringList{"Serial Tx", "Serial Tx (+1 skipped)"};
        QTest::newRow("exactly 100") << QList<qint64>{0, 100} << QStringList{"Serial Tx", "Serial Tx"};
        // A folded frame stays invisible until a later one is stored, so here only the first entry
        // exists and no count is shown.
        QTest::newRow("99") << QList<qint64>{0, 99} << QStringList{"Serial Tx"};
        // 900 gives a gap of -100, which counts as too close and is folded. 1100 is exactly 100
        // after 1000 and is stored.
        QTest::newRow("clock going back") << QList<qint64>{1000, 900, 1100}
                                          << QStringList{"Serial Tx", "Serial Tx (+1 skipped)"};
        QTest::newRow("three folded") << QList<qint64>{0, 10, 20, 30, 200}
                                      << QStringList{"Serial Tx", "Serial Tx (+3 skipped)"};
    }

    void folding()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QStringList, sources);
        QSignalSpy added(m_monitor, &EcuCommsMonitor::logEntryAdded);
        for (const qint64 time : times) {
            at(time);
            m_monitor->log(0, "x", QStringLiteral("Serial Tx"));
        }
        const QList<CommsLogEntry> entries = m_monitor->recentEntries(100);
        QStringList stored;
        for (const CommsLogEntry &entry : entries)
            stored << entry.source;
        QCOMPARE(stored, sources);
        // The signal fires once per stored entry; folded frames emit nothing.
        QCOMPARE(added.size(), sources.size());
        QCOMPARE(added.last().at(0).value<CommsLogEntry>().source, sources.last());
    }

    void directionsFoldSeparately()
    {
        m_monitor->log(0, "req", QStringLiteral("TCP Tx"));
        at(1);
        m_monitor->log(1, "rep", QStringLiteral("TCP Rx"));
        at(2);
        // One millisecond after the stored receive, direction 7 folds into the same receive track,
        // which leaves two entries.
        m_monitor->log(7, "rep", QStringLiteral("TCP Rx")); // any non-zero direction is a receive
        const QList<CommsLogEntry> entries = m_monitor->recentEntries(10);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).direction, 0);
        QCOMPARE(entries.at(1).direction, 1);
        QCOMPARE(entries.at(1).data, QByteArray("rep"));
        QCOMPARE(entries.at(1).timestamp, QDateTime::fromMSecsSinceEpoch(1700000000001, Qt::UTC));
    }

    void trimsOldestHundredAtLimit()
    {
        for (int i = 0; i < 500; ++i) {
            // Steps of 100 ms are the shortest that avoid folding, so the 500 calls give 500
            // entries.
            at(i * 100);
            m_monitor->log(0, QByteArray::number(i), QStringLiteral("Serial Tx"));
        }
        QCOMPARE(m_monitor->recentEntries(1000).size(), 500);
        at(500 * 100);
        m_monitor->log(0, "500", QStringLiteral("Serial Tx"));
        const QList<CommsLogEntry> entries = m_monitor->recentEntries(1000);
        // Reaching 500 trims nothing; the 501st entry drops the oldest 100, so 500 - 100 + 1 = 401
        // remain and the first is "100".
        QCOMPARE(entries.size(), 401);
        QCOMPARE(entries.first().data, QByteArray("100"));
        QCOMPARE(entries.last().data, QByteArray("500"));
        for (int i = 1; i < entries.size(); ++i)
            QVERIFY(entries.at(i - 1).timestamp < entries.at(i).timestamp);
    }

    void disabledRecordsNothing()
    {
        QSignalSpy added(m_monitor, &EcuCommsMonitor::logEntryAdded);
        m_monitor->setEnabled(false);
        m_monitor->log(0, "x", QStringLiteral("Serial Tx"));
        QCOMPARE(added.size(), 0);
        m_monitor->setEnabled(true);
        // The clock has not moved since the disabled call. Had that call set the last time, this
        // frame would be folded.
        m_monitor->log(0, "x", QStringLiteral("Serial Tx"));
        QCOMPARE(added.size(), 1);
    }

    void recentEntriesAndClear()
    {
        for (int i = 0; i < 3; ++i) {
            at(i * 200);
            m_monitor->log(0, QByteArray::number(i), QStringLiteral("Serial Tx"));
        }
        QCOMPARE(m_monitor->recentEntries(10).size(), 3);
        // The limit selects the newest entries but keeps them oldest first: of 0, 1 and 2 the last
        // two begin with 1.
        QCOMPARE(m_monitor->recentEntries(2).first().data, QByteArray("1"));
        QVERIFY(m_monitor->recentEntries(0).isEmpty());
        m_monitor->clear();
        QVERIFY(m_monitor->recentEntries(10).isEmpty());
        at(450); // the last time stays after clear: 50 ms after it still folds
        m_monitor->log(0, "x", QStringLiteral("Serial Tx"));
        QVERIFY(m_monitor->recentEntries(10).isEmpty());
    }

    void toHex()
    {
        QCOMPARE(EcuCommsMonitor::toHex(QByteArray::fromHex("0aff00")), QStringLiteral("0A FF 00"));
        QCOMPARE(EcuCommsMonitor::toHex({}), QString());
    }

    void defaultEntry()
    {
        const CommsLogEntry entry;
        QVERIFY(!entry.timestamp.isValid());
        QCOMPARE(entry.direction, 0);
        QVERIFY(entry.data.isEmpty());
        QVERIFY(entry.source.isEmpty());
    }
};

QTEST_GUILESS_MAIN(EcuCommsMonitorTest)
#include "tst_ecucommsmonitor.moc"
