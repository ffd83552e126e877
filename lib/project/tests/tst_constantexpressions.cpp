/*
 * Checks how ProjectManager turns text into numbers through evaluateConstant, evaluateExpression
 * and evaluateNumber, and how gauge and channel limits follow from such texts. Qt Test feeds the
 * rows of a _data slot one by one to the slot of the same name without that suffix. The
 * table-driven slots share one manager, which initTestCase fills with limit = 60 and half = 0.5,
 * so a slot that changes a field has to put it back. The gauge test and the test without a project
 * build managers of their own.
 */
#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::project;

class ConstantExpressionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir so that it is destroyed first, while the project's folder still exists.
    ProjectManager m_manager;

private slots:
    void initTestCase()
    {
        // Set before createProject, so that a time the project takes from this clock is the same
        // on every run.
        m_manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager.createProject("Exprs", VL_FIXTURE_DIR "/small-ecu.ini", m_dir.path(), IniSettings());
        m_manager.setValue("limit", 0, 60);
        m_manager.setValue("half", 0, 0.5);
        // A failure here makes Qt Test skip the test slots, so no row runs against a limit other
        // than 60.
        QCOMPARE(m_manager.value("limit", 0), 60.0);
    }

    void constants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blanks") << "   " << 0.0;
        QTest::newRow("two quotes") << "\"\"" << 0.0;
        QTest::newRow("quoted number") << "  \"3.5\"  " << 3.5;
        QTest::newRow("negative") << "-2" << -2.0;
        QTest::newRow("plus number") << "+3" << 3.0;
        // A leading plus is accepted where the whole text is a number, as in the row above. Within
        // arithmetic it makes the text unreadable, which gives 0 and not 6.
        QTest::newRow("no unary plus") << "+3 * 2" << 0.0;
        QTest::newRow("field") << "limit" << 60.0;
        QTest::newRow("field other case") << "LIMIT" << 60.0;
        QTest::newRow("parenthesised") << "(limit)" << 60.0;
        QTest::newRow("product") << "2 * limit" << 120.0;
        // An unknown name counts as 0 and does not spoil the rest: 0 + 1 gives 1. Broken syntax,
        // as in the unclosed parenthesis below, gives 0 for the whole text.
        QTest::newRow("unknown name") << "nosuchfield + 1" << 1.0;
        QTest::newRow("precedence") << "2 + 3 * 4" << 14.0;
        QTest::newRow("left assoc") << "10 - 2 - 3" << 5.0;
        QTest::newRow("unary minus") << "2 * -3" << -6.0;
        QTest::newRow("negated group") << "-(1 + 2)" << -3.0;
        QTest::newRow("minus minus") << "2 - -3" << 5.0;
        QTest::newRow("remainder") << "7 % 3" << 1.0;
        QTest::newRow("negative remainder") << "-7 % 3" << -1.0;
        // The form of the left operand matters, not just its value: 7 % 3 gives 1, but 7.0 % 3 and
        // 7 / 1 % 3 give 0. A field holding 60 still gives 60 - 8 * 7 = 4.
        QTest::newRow("fractional remainder") << "7.0 % 3" << 0.0;
        QTest::newRow("quotient remainder") << "7 / 1 % 3" << 0.0;
        QTest::newRow("field remainder") << "limit % 7" << 4.0;
        QTest::newRow("half remainder") << "half % 2" << 0.0;
        QTest::newRow("divide by zero") << "1 / 0" << inf;
        QTest::newRow("open paren") << "(1 + 2" << 0.0;
        QTest::newRow("two numbers") << "1 2" << 0.0;
        QTest::newRow("exponent") << "2e2" << 200.0;
        QTest::newRow("leading point") << ".5 * 4" << 2.0;
        // 1e400 is beyond the range of a double; the text then gives 0, not infinity.
        QTest::newRow("overflow") << "1e400 * 1" << 0.0;
    }

    void constants()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative difference, so a row that expects 0 passes on
        // zero alone.
        QCOMPARE(m_manager.evaluateConstant(text), expected);
    }

    void notANumber()
    {
        QVERIFY(std::isnan(m_manager.evaluateConstant("0 / 0")));
        // A remainder by zero is not a number even for a nonzero left side, whereas 1 / 0 gives
        // infinity.
        QVERIFY(std::isnan(m_manager.evaluateConstant("5 % 0")));
    }

    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("blank uses fallback") << "  " << 7.0;
        // Empty braces are not blank text: they give 0, while the row above gets the fallback.
        QTest::newRow("empty braces") << "{}" << 0.0;
        QTest::newRow("braced number") << "{ 0.1 }" << 0.1;
        QTest::newRow("condition true") << "{ limit ? 2 : 3 }" << 2.0;
        QTest::newRow("unknown condition") << "x ? 2 : 3" << 3.0;
        QTest::newRow("no colon") << "a ? b" << 0.0;
        QTest::newRow("quoted question") << "\"?\" + 1" << 0.0;
        // A conditional is not read inside parentheses: the result is 0, not the 2 that an
        // unknown, hence false, condition would pick.
        QTest::newRow("nested in parens") << "(a ? 1 : 2)" << 0.0;
        QTest::newRow("chained true") << "1 ? 2 : 0 ? 4 : 5" << 2.0;
        // A chain does not continue into its false branch: this gives 0, where C would give 5.
        QTest::newRow("chained false") << "0 ? 2 : 0 ? 4 : 5" << 0.0;
    }

    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // The fallback of 7 is expected by the blank row alone, so a 7 in another row shows a
        // wrongly used fallback.
        QCOMPARE(m_manager.evaluateExpression(text, 7), expected);
    }

    void conditionFollowsField()
    {
        m_manager.setValue("limit", 0, 0);
        QCOMPARE(m_manager.evaluateExpression("{ limit ? 2 : 3 }", 7), 3.0);
        // The numbers rows run later on the same manager and need 60 again.
        m_manager.setValue("limit", 0, 60);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "5" << 5.0;
        QTest::newRow("sum") << "limit + 40" << 100.0;
        QTest::newRow("difference") << "limit - 10" << 50.0;
        QTest::newRow("product") << "limit * 2" << 120.0;
        QTest::newRow("three factors") << "2 * 3 * 4" << 24.0;
        QTest::newRow("two minus") << "8 - 3 - 1" << 4.0;
        // Equal operators group from the left: 12 / 15 is 0.8, times 60 is 48.
        QTest::newRow("quotient and product") << "{12 / 15 * limit}" << 48.0;
        QTest::newRow("conditional") << "{ limit > 50 ? 100 : 7 }" << 100.0;
        // Unlike evaluateConstant, which returns infinity for 1 / 0, evaluateNumber replaces a
        // result that is not finite with the caller's fallback, here 1.
        QTest::newRow("division by zero gives the fallback") << "{ limit / 0 }" << 1.0;
        QTest::newRow("leading minus product") << "-4 * 2" << -8.0;
        QTest::newRow("braced sum") << "{ 1 + 2 }" << 3.0;
        // The sign belongs to the exponent, so this is one number and not a sum.
        QTest::newRow("exponent plus") << "1e+5" << 100000.0;
        QTest::newRow("exponent minus plus") << "1e-5 + 1" << 1.00001;
        QTest::newRow("a name of nothing gives the fallback") << "limitMax" << 1.0;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(m_manager.evaluateNumber(text, 1), expected);
    }

    // A gauge's texts read as the definition's formulas: the thresholds of
    // an AFR gauge over the stoichiometric ratio, a limit through a formula
    // channel, a conditional maximum, a live channel; a text that gives no
    // number keeps the number read with the line.
    void gaugeFormulas()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("Gauges", VL_FIXTURE_DIR "/gauge-formulas-ecu.ini", dir.path(), IniSettings());
        QVERIFY(manager.definition && manager.tune);
        manager.setValue("stoich", 0, 14.7);
        manager.setValue("spark2Mode", 0, 1);
        manager.setValue("iacAlgorithm", 0, 4);
        manager.setValue("iacStepHome", 0, 240);
        manager.setValue("rpmhigh", 0, 7000);
        // Returns a copy of the gauge. The name must exist in the definition, as the result of
        // find is dereferenced unchecked.
        const auto gauge = [&](const char *name) { return *manager.definition->Gauges.find(QString::fromLatin1(name)); };
        const vl::ini::IniGauge afr = gauge("afrGauge");
        const double thresholds[] = {manager.evaluateNumber(afr.LowDangerExpression, afr.LowDanger),
                                     manager.evaluateNumber(afr.LowWarningExpression, afr.LowWarning),
                                     manager.evaluateNumber(afr.HighWarningExpression, afr.HighWarning),
                                     manager.evaluateNumber(afr.HighDangerExpression, afr.HighDanger)};
        QCOMPARE(thresholds[0], 12.0);
        QCOMPARE(thresholds[1], 13.0);
        QCOMPARE(thresholds[2], 15.0);
        QCOMPARE(thresholds[3], 16.0);
        QCOMPARE(manager.gaugeLimits(afr), std::pair(7.0, 25.0));

        const vl::ini::IniGauge advance = gauge("advance2Gauge");
        QCOMPARE(manager.gaugeLimits(advance).second, 215.0);
        QCOMPARE(manager.evaluateNumber(advance.HighWarningExpression, 0), 205.0);
        manager.setValue("spark2Mode", 0, 0);
        // The gauge copy is unchanged; only the field went from 1 to 0, so the limit is worked out
        // anew at each call.
        QCOMPARE(manager.gaugeLimits(advance).second, 70.0);
        QCOMPARE(manager.channelLimits("ign2ValuesMax"), std::pair(0.0, 70.0));

        const vl::ini::IniGauge idle = gauge("idleLoadGauge");
        QCOMPARE(manager.gaugeLimits(idle).second, 240.0);
        manager.setValue("iacAlgorithm", 0, 2);
        QCOMPARE(manager.gaugeLimits(idle).second, 100.0);

        const vl::ini::IniGauge tachometer = gauge("tachometer");
        QCOMPARE(manager.gaugeLimits(tachometer).second, 7000.0);
        QCOMPARE(manager.evaluateNumber(tachometer.HighWarningExpression, -1), -1.0); // no live values
        manager.channelValue = [](const QString &name) { return name == u"rpm" ? 3000.0 : 0.0; };
        QCOMPARE(manager.evaluateNumber(tachometer.HighWarningExpression, -1), 6000.0);
        // The live channel source does not help this text: it still gives no number and keeps the
        // fallback of -1.
        QCOMPARE(manager.evaluateNumber(tachometer.HighDangerExpression, -1), -1.0);
        QCOMPARE(manager.evaluateNumber(tachometer.ValueDigitsExpression, -1), 1.0);
    }

    void numberWithoutProject()
    {
        ProjectManager empty;
        // Without a project even a plain 5 gives the fallback of 1.
        QCOMPARE(empty.evaluateNumber("5", 1), 1.0);
        QCOMPARE(empty.evaluateConstant("limit"), 0.0);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ConstantExpressionsTest)
#include "tst_constantexpressions.moc"
