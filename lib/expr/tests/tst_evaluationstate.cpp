// The history state and the stateful functions across records, cycles and
// resets.

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"

#include "TestHost.h"

#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using vl::expr::EvaluationState;
using vl::expr::ExpressionEvaluator;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Slots share nothing: each one builds its own EvaluationState, and where it evaluates text also
// its own host and evaluator, so they can run alone or in any order. A slot ending in _data
// supplies the rows for the slot of the same name, which QTest runs once per row.
class EvaluationStateTest : public QObject
{
    Q_OBJECT

private slots:
    // A name that was never recorded answers 0, not NaN, so a formula over a fresh state still
    // yields a number.
    void emptyStateAnswersZero()
    {
        EvaluationState state;
        QCOMPARE(state.minimum(QStringLiteral("rpm")), 0.0);
        QCOMPARE(state.maximum(QStringLiteral("rpm")), 0.0);
        QCOMPARE(state.previous(QStringLiteral("rpm")), 0.0);
        QCOMPARE(state.pastValue(QStringLiteral("rpm"), 0), 0.0);
        QCOMPARE(state.recordCount, 0);
        // The clock's reading depends on the run, so only its lower bound can be checked.
        QVERIFY(state.elapsedSeconds() >= 0.0);
    }

    void minimumAndMaximum()
    {
        EvaluationState state;
        // The NaN comes after two ordinary values and moves neither bound, which end at 3 and 9.
        // It still takes a place in the history, as does the repeated 3, hence five entries.
        for (const double value : {5.0, 3.0, kNaN, 9.0, 3.0})
            state.recordValue(QStringLiteral("x"), value);
        QCOMPARE(state.minimum(QStringLiteral("x")), 3.0);
        QCOMPARE(state.maximum(QStringLiteral("x")), 9.0);
        QCOMPARE(state.currentValues.value(QStringLiteral("x")), 3.0);
        QCOMPARE(state.histories.value(QStringLiteral("x")).size(), size_t(5));
    }

    // The first value recorded becomes both bounds, and a NaN there is not replaced by the 4 that
    // follows. Together with minimumAndMaximum this fixes the rule: NaN is ignored later on, but
    // sticks when it comes first.
    void firstNaNStays()
    {
        EvaluationState state;
        state.recordValue(QStringLiteral("x"), kNaN);
        state.recordValue(QStringLiteral("x"), 4.0);
        QVERIFY(std::isnan(state.minimum(QStringLiteral("x"))));
        QVERIFY(std::isnan(state.maximum(QStringLiteral("x"))));
    }

    // Lookup is case sensitive: RPM counts as a name never recorded and gives 0, not the 1 stored
    // under rpm.
    void namesAreExact()
    {
        EvaluationState state;
        state.recordValue(QStringLiteral("rpm"), 1.0);
        QCOMPARE(state.minimum(QStringLiteral("RPM")), 0.0);
    }

    void historyKeepsTheLastThousand()
    {
        EvaluationState state;
        // Of the values 1 to 1500 the oldest 500 drop out, leaving 501 to 1500. Counting back from
        // the newest, 999 steps reach 1500 - 999 = 501.
        for (int i = 1; i <= 1500; ++i)
            state.recordValue(QStringLiteral("x"), double(i));
        QCOMPARE(state.histories.value(QStringLiteral("x")).size(), size_t(1000));
        QCOMPARE(state.pastValue(QStringLiteral("x"), 0), 1500.0);
        QCOMPARE(state.pastValue(QStringLiteral("x"), 1), 1499.0);
        QCOMPARE(state.pastValue(QStringLiteral("x"), 999), 501.0);
        // A count beyond the oldest entry stops at that entry instead of answering 0. The largest
        // 32-bit count must do so too, without overflowing on the way to an index.
        QCOMPARE(state.pastValue(QStringLiteral("x"), 1000), 501.0);
        QCOMPARE(state.pastValue(QStringLiteral("x"), std::numeric_limits<std::int32_t>::max()), 501.0);
        // Nothing newer than the newest value exists.
        QCOMPARE(state.pastValue(QStringLiteral("x"), -1), 0.0);
        QCOMPARE(state.pastValue(QStringLiteral("x"), std::numeric_limits<std::int32_t>::min()), 0.0);
    }

    void nextCycleSharesTheCurrentValues()
    {
        EvaluationState state;
        state.recordValue(QStringLiteral("a"), 1.0);
        state.recordValue(QStringLiteral("b"), 2.0);
        // Recording alone does not fill the previous values. Until the first nextCycle, previous
        // answers 0 even for a name that has a current value.
        QCOMPARE(state.previous(QStringLiteral("a")), 0.0);
        state.nextCycle();
        // The cycle change copies no entries: both hashes refer to the same data until one is
        // written. Recording 10 for a then detaches the current hash, which is why previous still
        // answers 1 afterwards.
        QVERIFY(state.previousValues.isSharedWith(state.currentValues));
        QCOMPARE(state.recordCount, 1);
        state.recordValue(QStringLiteral("a"), 10.0);
        QCOMPARE(state.previous(QStringLiteral("a")), 1.0);
        state.nextCycle();
        // b was not recorded in the last cycle and keeps its older value.
        QCOMPARE(state.previous(QStringLiteral("a")), 10.0);
        QCOMPARE(state.previous(QStringLiteral("b")), 2.0);
        QCOMPARE(state.recordCount, 2);
    }

    void resetForgetsEverythingButTheClock()
    {
        // The calls before reset put something into each container checked below: recordValue
        // fills the bounds, the current value and the history, nextCycle the previous values and
        // the count, and accumulate and smooth their own tables. An empty container afterwards is
        // therefore the work of reset.
        EvaluationState state;
        state.recordValue(QStringLiteral("x"), 1.0);
        state.nextCycle();
        state.accumulate(QStringLiteral("x"), 2.0);
        state.smooth(QStringLiteral("x"), 3.0, 0.5);
        const double before = state.elapsedSeconds();
        state.reset();
        QVERIFY(state.minimums.isEmpty() && state.maximums.isEmpty() && state.previousValues.isEmpty());
        QVERIFY(state.currentValues.isEmpty() && state.accumulators.isEmpty());
        QVERIFY(state.histories.isEmpty() && state.smoothed.isEmpty());
        QCOMPARE(state.recordCount, 0);
        QThread::msleep(2);
        QVERIFY(state.elapsedSeconds() > before);
    }

    void accumulateAndSmooth()
    {
        EvaluationState state;
        // The running sum is returned with the new value already in it: 2, then 2 + 3 = 5.
        QCOMPARE(state.accumulate(QStringLiteral("k"), 2.0), 2.0);
        QCOMPARE(state.accumulate(QStringLiteral("k"), 3.0), 5.0);
        // The first value is taken as it is, whatever the factor. After that the factor weighs the
        // step towards the new value: 10 + 0.25 * (20 - 10) = 12.5.
        QCOMPARE(state.smooth(QStringLiteral("s"), 10.0, 0.25), 10.0);
        QCOMPARE(state.smooth(QStringLiteral("s"), 20.0, 0.25), 12.5);
        // The free function applies the same summing rule to a table owned by the caller, with no
        // EvaluationState involved.
        QHash<QString, double> table;
        QCOMPARE(vl::expr::accumulateInto(table, QStringLiteral("k"), 1.5), 1.5);
        QCOMPARE(vl::expr::accumulateInto(table, QStringLiteral("k"), 1.5), 3.0);
    }

    void historyFunctionsAcrossRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // The expected numbers rest on what the test slot records: 1000 and 3000 in one cycle,
        // then 2000 in the next. The history is thus 1000, 3000, 2000.
        QTest::newRow("minvalue") << "minValue(rpm)" << 1000.0;
        // Blanks around the argument are not part of the key, so this finds the entry recorded as
        // rpm.
        QTest::newRow("maxvalue") << "maxValue( rpm )" << 3000.0;
        // lastValue means the final value of the cycle before, 3000, while pastValue with count 0
        // means the newest record, 2000.
        QTest::newRow("lastvalue") << "lastValue(rpm)" << 3000.0;
        QTest::newRow("pastvalue newest") << "pastValue(rpm, 0)" << 2000.0;
        QTest::newRow("pastvalue without count") << "pastValue(rpm)" << 2000.0;
        QTest::newRow("pastvalue one back") << "pastValue(rpm, 1)" << 3000.0;
        QTest::newRow("pastvalue beyond") << "pastValue(rpm, 50)" << 1000.0;
        QTest::newRow("pastvalue negative") << "pastValue(rpm, -1)" << 0.0;
        // A NaN count acts like 0 and picks the newest value.
        QTest::newRow("pastvalue NaN count") << "pastValue(rpm, nan)" << 2000.0;
        QTest::newRow("historicalvalue") << "historicalValue(rpm, 2)" << 1000.0;
        QTest::newRow("unknown key") << "maxValue(clt)" << 0.0;
        // These functions take their argument as a name and do not evaluate it. Nothing was
        // recorded under the text "rpm + 0", so the answer is 0 although rpm has a maximum.
        QTest::newRow("key is the text") << "maxValue(rpm + 0)" << 0.0;
        QTest::newRow("record number") << "highSpeedRecordNumber()" << 2.0;
    }

    void historyFunctionsAcrossRecords()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        TestHost host;
        EvaluationState state;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        // Opening a cycle before the first record makes the record number 2 by the time the text
        // is evaluated. No rpm value is set on the host, since the functions tested here look in
        // the state.
        state.nextCycle();
        state.recordValue(QStringLiteral("rpm"), 1000);
        state.recordValue(QStringLiteral("rpm"), 3000);
        state.nextCycle();
        state.recordValue(QStringLiteral("rpm"), 2000);
        QCOMPARE(evaluator.evaluate(text), expected);
    }

    void accumulateKeysByArgumentText()
    {
        TestHost host;
        host.values = {{"rpm", 10}};
        EvaluationState state;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate(rpm)")), 10.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate(rpm)")), 20.0);
        // The sum belongs to the argument's trimmed text, so this call continues at 30. The next
        // one, rpm*1, has the same value but a different text and starts a sum of its own at 10.
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate( rpm ) + 0")), 30.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate(rpm*1)")), 10.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate()")), 0.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate()")), 0.0);
        // An inner call is replaced first, so its number is the key.
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate(abs(-2))")), 2.0);
        QCOMPARE(state.accumulators.value(QStringLiteral("2")), 2.0);
        state.reset();
        // After the reset the sum for rpm starts again from nothing, at 10 instead of 40.
        QCOMPARE(evaluator.evaluate(QStringLiteral("accumulate(rpm)")), 10.0);
    }

    void smoothing()
    {
        TestHost host;
        host.values = {{"x", 10}};
        EvaluationState state;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        QCOMPARE(evaluator.evaluate(QStringLiteral("smoothBasic(x, 0.25)")), 10.0);
        host.values[QStringLiteral("x")] = 20;
        QCOMPARE(evaluator.evaluate(QStringLiteral("smoothBasic(x, 0.25)")), 12.5);
        // Without a second argument the step is half way: 12.5 + 0.5 * (20 - 12.5) = 16.25.
        QCOMPARE(evaluator.evaluate(QStringLiteral("smoothBasic(x)")), 16.25); // factor 0.5
        // smoothfiltered keeps its own entry under the same key text.
        QCOMPARE(evaluator.evaluate(QStringLiteral("smoothFiltered(x)")), 20.0);
        host.values[QStringLiteral("x")] = 0;
        // The second argument has no effect on smoothFiltered: from 20 towards 0 it still goes
        // half way, to 10. The two functions keep separate entries because this one puts a prefix
        // before the key.
        QCOMPARE(evaluator.evaluate(QStringLiteral("smoothFiltered(x, 0.9)")), 10.0);
        QCOMPARE(state.smoothed.value(QStringLiteral("__smoothfiltered_x")), 10.0);
        QCOMPARE(state.smoothed.value(QStringLiteral("x")), 16.25);
        QCOMPARE(evaluator.evaluate(QStringLiteral("smoothBasic()")), 0.0);
        QCOMPARE(state.smoothed.value(QString()), 0.0);
    }

    void clockAndRecordNumber()
    {
        TestHost host;
        EvaluationState state;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        const double first = evaluator.evaluate(QStringLiteral("getLogTime()"));
        // The pause lets the clock move on, as two readings taken close together could be equal
        // and fail the strict comparison.
        QThread::msleep(2);
        QVERIFY(evaluator.evaluate(QStringLiteral("getLogTime()")) > first);
        QCOMPARE(evaluator.evaluate(QStringLiteral("highSpeedRecordNumber()")), 0.0);
        state.nextCycle();
        QCOMPARE(evaluator.evaluate(QStringLiteral("highSpeedRecordNumber()")), 1.0);
    }

    void withoutStateEverythingIsZero_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text :
             {"minValue(x)", "maxValue(x)", "lastValue(x)", "pastValue(x, 0)", "historicalValue(x, 0)",
              "accumulate(x)", "smoothBasic(x, 0.5)", "smoothFiltered(x)", "getLogTime()",
              "highSpeedRecordNumber()", "persistentAccumulate(x)"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }

    void withoutStateEverythingIsZero()
    {
        QFETCH(QString, text);
        TestHost host;
        host.values = {{"x", 5}};
        // The evaluator gets neither a state nor a persistent store, so the stateful functions
        // have nowhere to read or keep a value and answer 0, although x is 5 on the host.
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(text), 0.0);
        QCOMPARE(evaluator.evaluate(text), 0.0);
    }

    void persistentAccumulateSurvivesReset()
    {
        TestHost host;
        host.values = {{"x", 5}};
        EvaluationState state;
        // The persistent sums live in a hash that the caller owns and lends by pointer. Resetting
        // the state does not touch it, so the second evaluation gives 5 + 5 = 10, and the state's
        // own accumulators stay empty.
        QHash<QString, double> store;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        evaluator.persistentStore = &store;
        QCOMPARE(evaluator.evaluate(QStringLiteral("persistentAccumulate(x)")), 5.0);
        state.reset();
        QCOMPARE(evaluator.evaluate(QStringLiteral("persistentAccumulate(x)")), 10.0);
        QCOMPARE(store.value(QStringLiteral("x")), 10.0);
        QVERIFY(state.accumulators.isEmpty());
    }

    void untakenBranchLeavesStateAlone()
    {
        TestHost host;
        EvaluationState state;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        // A call in the branch not taken must not run, because running it would change the state.
        // Had this one run, the accumulator under "1" would stand at 2 after the next line instead
        // of 1.
        QCOMPARE(evaluator.evaluate(QStringLiteral("0 ? accumulate(1) : 5")), 5.0);
        // A NaN condition counts as false, so the second branch runs and adds its 1.
        QCOMPARE(evaluator.evaluate(QStringLiteral("nan ? 1 : accumulate(1)")), 1.0);
        QCOMPARE(state.accumulators.value(QStringLiteral("1")), 1.0);
        QCOMPARE(state.accumulators.size(), 1);
    }

    void perRecordEvaluation()
    {
        // A math channel evaluates once per record after a new cycle: the
        // difference to the previous record and a running record number.
        TestHost host;
        EvaluationState state;
        ExpressionEvaluator evaluator(&host);
        evaluator.state = &state;
        QList<double> deltas;
        for (const double rpm : {1000.0, 1500.0, 1200.0}) {
            // The cycle has to change before the new value is recorded. The other way round,
            // lastValue would already hold the new value and the differences would be 0.
            state.nextCycle();
            state.recordValue(QStringLiteral("rpm"), rpm);
            deltas.append(evaluator.evaluate(QStringLiteral("pastValue(rpm, 0) - lastValue(rpm)")));
        }
        // The first record has no predecessor, and lastValue answers 0, so its difference is the
        // full 1000. Then follow 1500 - 1000 = 500 and 1200 - 1500 = -300.
        QCOMPARE(deltas, QList<double>({1000.0, 500.0, -300.0}));
        QCOMPARE(evaluator.evaluate(QStringLiteral("highSpeedRecordNumber()")), 3.0);
    }
};

// The generated main creates no application object. The .moc file has to be included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(EvaluationStateTest)
#include "tst_evaluationstate.moc"
