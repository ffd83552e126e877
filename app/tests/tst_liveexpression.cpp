// LiveExpression's evaluation on demand.

#include "appcontroller/livevalues/LiveExpression.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

// The evaluator is a lambda handed to the constructor, so each test decides what an evaluation
// returns and can count how often one runs.
class TestLiveExpression : public QObject
{
    Q_OBJECT

private slots:
    void aStaleValueIsComputedOnceOnRead()
    {
        int evaluations = 0;
        double next = 5;
        // The lambda holds references to evaluations and next; both are declared before live and
        // so outlive it.
        LiveExpression live(QStringLiteral("rpm"), [&](const QString &) { ++evaluations; return next; }, nullptr);
        QCOMPARE(evaluations, 1); // the value at creation
        QCOMPARE(live.value(), 5.0);
        QCOMPARE(evaluations, 1); // no stale mark: no evaluation

        next = 6;
        QSignalSpy changes(&live, &LiveExpression::valueChanged);
        // Null for receiver and method drops every connection of the signal, the spy's included,
        // which leaves refresh() without a listener.
        QObject::disconnect(&live, &LiveExpression::valueChanged, nullptr, nullptr);
        live.refresh(); // nobody listens: only marked stale
        QCOMPARE(evaluations, 1);
        QVERIFY(live.isStale());
        QCOMPARE(live.value(), 6.0);
        QCOMPARE(live.value(), 6.0);
        QCOMPARE(evaluations, 2);
        QCOMPARE(changes.size(), 0); // reading never signals
        QCOMPARE(live.property("expression").toString(), QStringLiteral("rpm"));
    }

    void aWatchedValueSignalsRealChanges_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("changes");
        QTest::newRow("same number") << 3.0 << 3.0 << 0;
        QTest::newRow("new number") << 3.0 << 4.0 << 1;
        // NaN compares unequal even to itself, so a plain inequality test would report a change
        // here.
        QTest::newRow("NaN to NaN") << qQNaN() << qQNaN() << 0;
        QTest::newRow("NaN to 0") << qQNaN() << 0.0 << 1;
        QTest::newRow("0 to NaN") << 0.0 << qQNaN() << 1;
    }

    void aWatchedValueSignalsRealChanges()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, changes);
        double next = from;
        LiveExpression live(QStringLiteral("x"), [&](const QString &) { return next; }, nullptr);
        // The spy is the listener that makes refresh() evaluate at once; connecting after
        // construction keeps the first value, from, out of its count.
        QSignalSpy spy(&live, &LiveExpression::valueChanged);
        next = to;
        live.refresh();
        QCOMPARE(spy.size(), changes);
        QVERIFY(!live.isStale());
    }
};

QTEST_GUILESS_MAIN(TestLiveExpression)
#include "tst_liveexpression.moc"
