// The staged proposal text the plug-in tune self-test sends in chunks: one
// label line, then one change line per index of the range, the current value
// written so that it reads back as exactly the same number (the tune service
// compares it with what it holds) and the new value with six digits.

#include "selftest/plugins/PluginTuneRequests.h"

#include <QTest>

class PluginTuneRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void stagedText_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one cell") << 100.0 << 3 << 4 << 130.0 << "staged\nfuel\t3\t100\t130";
        QTest::newRow("two cells") << 100.0 << 8 << 10 << 125.0 << "staged\nfuel\t8\t100\t125\nfuel\t9\t100\t125";
        QTest::newRow("empty range") << 100.0 << 5 << 5 << 120.0 << "staged";
        QTest::newRow("current needs 17 digits") << 0.1 << 0 << 1 << 1.0 << "staged\nfuel\t0\t0.10000000000000001\t1";
        QTest::newRow("new value has 6 digits") << 100.0 << 0 << 1 << 1.0 / 3.0 << "staged\nfuel\t0\t100\t0.333333";
    }

    void stagedText()
    {
        QFETCH(double, current);
        QFETCH(int, first);
        QFETCH(int, end);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(stagedFuelText([current](int) { return current; }, first, end, value), expected);
    }

    // Every current value survives the trip through the text unchanged, or
    // the service would see an edit from elsewhere and refuse the chunk.
    void currentValueReadsBackExactly()
    {
        for (const double current : {101.3, 0.1, 1.0 / 3.0, 6553.5, 1e-7}) {
            const QString text = stagedFuelText([current](int) { return current; }, 0, 1, 120);
            const QStringList parts = text.split(QLatin1Char('\n')).at(1).split(QLatin1Char('\t'));
            QCOMPARE(parts.size(), 4);
            QCOMPARE(parts.at(2).toDouble(), current);
        }
    }

    void readsTheCurrentValueOfEachIndex()
    {
        const QString text = stagedFuelText([](int i) { return 100.0 + i; }, 2, 4, 120);
        QCOMPARE(text, QStringLiteral("staged\nfuel\t2\t102\t120\nfuel\t3\t103\t120"));
    }
};

QTEST_GUILESS_MAIN(PluginTuneRequestsTest)
#include "tst_plugintunerequests.moc"
