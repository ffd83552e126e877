/*
 * Parses a fixture definition and compares the gauge, front page and indicator records that come
 * out of it with the values expected. initTestCase fills the shared definition once, before any
 * test runs, and gaugeLines, foldedLimits and frontPage only read it, so they may run alone or in
 * any order. The other tests bring their own text or parse the fixture again. Several numeric
 * gauge members are held twice, as a folded number and as the expression text, and the tests look
 * at both because a folded 0 alone does not tell a missing member from an unresolved one.
 */
#include "ini/IniParser.h"

#include <QTemporaryFile>
#include <QTest>

#include <limits>

using namespace vl::ini;

class IniGaugesTest : public QObject
{
    Q_OBJECT

private:
    IniFile m_definition;

    // Returns a reference into m_definition, which stays good because nothing assigns that member
    // after initTestCase.
    const IniGauge &gauge(const char *name)
    {
        const IniGauge *found = m_definition.Gauges.find(QString::fromUtf8(name));
        // qFatal ends the whole run, so the null pointer is not dereferenced below. QVERIFY cannot
        // stand here: it leaves the function with a bare return, and this one has to return a
        // gauge.
        if (!found)
            qFatal("no gauge %s", name);
        return *found;
    }

private slots:
    void initTestCase()
    {
        IniParser parser;
        m_definition = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/gauges.ini"));
    }

    void gaugeLines()
    {
        QCOMPARE(m_definition.Gauges.keys(),
                 QStringList({"early", "tachometer", "minimal", "braced", "digits", "folds", "second"}));
        QVERIFY(gauge("early").Category.isEmpty());

        // Defined again: the second record in the first one's place.
        const IniGauge &tach = gauge("tachometer");
        QCOMPARE(tach.Title, QString("Replaced"));
        QCOMPARE(tach.Max, 9000.0);
        QCOMPARE(tach.MaxExpression, QString("9000"));
        // A member the replacing record leaves out reads as 0 with an empty expression; nothing of
        // the replaced record may show through.
        QCOMPARE(tach.LowDanger, 0.0);
        QVERIFY(tach.LowDangerExpression.isEmpty());
        QCOMPARE(tach.Category, QString("Engine"));

        const IniGauge &minimal = gauge("minimal");
        QCOMPARE(minimal.Channel, QString("\"quotedChannel\"")); // quotes stay
        QVERIFY(minimal.Units.isEmpty());
        QCOMPARE(minimal.Min, 0.0);
        QVERIFY(minimal.MinExpression.isEmpty() && minimal.ValueDigitsExpression.isEmpty());

        // The category holds into a later gauge section.
        QCOMPARE(gauge("second").Category, QString("Engine"));
    }

    // A title or units text whose comma after it was left out: the next
    // members still stand in their places.
    void textsWithoutTheirComma()
    {
        IniParser parser;
        // Line a lacks the comma between title and units, line b the one after the units. Were two
        // members taken as one, the later ones would move up: a's Max would read the 0 behind 250,
        // and its HighDanger the 0 behind 240.
        const IniFile d = parser.parse(QStringLiteral("gauges.ini"),
                                       QByteArray("[GaugeConfigurations]\n"
                                                  "a = map, \"Manifold Pressure\" \"kPa\", 0, 250, 0, 0, 200, 240, 0, 0\n"
                                                  "b = rpm, \"Engine Speed\", \"rpm\"  0, 8000, 0, 0, 6000, 7000, 0, 0\n"));
        const IniGauge *a = d.Gauges.find(QStringLiteral("a"));
        const IniGauge *b = d.Gauges.find(QStringLiteral("b"));
        QVERIFY(a && b);
        QCOMPARE(a->Title, QString("Manifold Pressure"));
        QCOMPARE(a->Units, QString("kPa"));
        QCOMPARE(a->Max, 250.0);
        QCOMPARE(a->HighDanger, 240.0);
        QCOMPARE(b->Units, QString("rpm"));
        QCOMPARE(b->Min, 0.0);
        QCOMPARE(b->Max, 8000.0);
        QCOMPARE(b->HighDanger, 7000.0);
    }

    void foldedLimits()
    {
        const IniGauge &b = gauge("braced");
        // The number is folded, 2*3 to 6, while the expression keeps its text with the braces.
        QCOMPARE(b.Min, 6.0);
        QCOMPARE(b.MinExpression, QString("{2*3}"));
        QCOMPARE(b.Max, 750.0); // a scalar constant stands for its upper limit
        QCOMPARE(b.LowDanger, 7000.0); // a macro by its bare name
        QCOMPARE(b.LowWarning, 40.0);
        QCOMPARE(b.HighWarning, 5.0); // a constant whose limit is 0 keeps its name, which adds nothing
        QCOMPARE(b.HighDanger, 1.0);  // arrays are no scalar constants
        QCOMPARE(b.ValueDigits, 2);
        QCOMPARE(b.LabelDigits, -2);
        QCOMPARE(b.ActiveCondition, QString("active"));

        const IniGauge &d = gauge("digits");
        // Digits that fold to no number end at the lowest qint32, and the text stays in the
        // expression. Code that uses the digits has to expect that value.
        QCOMPARE(d.ValueDigits, std::numeric_limits<qint32>::min());
        QCOMPARE(d.LabelDigits, std::numeric_limits<qint32>::min());
        QCOMPARE(d.ValueDigitsExpression, QString("nan"));
        QVERIFY(d.ActiveCondition.isEmpty());

        const IniGauge &f = gauge("folds");
        QCOMPARE(f.Min, 0.0);          // a product with a difference behind it
        QCOMPARE(f.Max, 1500.0);       // a plain number with an exponent
        QCOMPARE(f.LowDanger, 4.0);    // the exponent sign splits like an operator
        QCOMPARE(f.LowWarning, 0.0);    // after a leading minus no difference is taken
        QCOMPARE(f.HighWarning, 0.0);  // a product needs two numbers
        QCOMPARE(f.HighDanger, -6.0);  // a leading minus allows a product
    }

    void foldNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // Text without a number in it folds to 0; the result carries no sign of failure.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blank braces") << "{ }" << 0.0;
        QTest::newRow("plain") << " 12.5 " << 12.5;
        QTest::newRow("sum with constant") << "{ rpmLimit + 50 }" << 750.0;
        QTest::newRow("sum with unknown name") << "zeroMax + 5" << 5.0;
        QTest::newRow("difference") << "10-4" << 6.0;
        // The fold is no general arithmetic: a product with a difference behind it gives 0, not 5.
        QTest::newRow("product then difference") << "2*3-1" << 0.0;
        // The text splits at both plus signs into 2e, 3 and 1. 2e is no number and adds nothing,
        // which leaves 3 + 1 = 4.
        QTest::newRow("exponent in a sum") << "2e+3+1" << 4.0;
        QTest::newRow("macro") << "RPM_HIGH*2" << 14000.0;
        QTest::newRow("word") << "unknown" << 0.0;
    }
    void foldNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/gauges.ini"));
        // Names in the text are looked up in the definition passed along. QCOMPARE allows doubles
        // a relative tolerance, which shrinks to nothing at 0, so rows expecting 0.0 need exactly
        // 0.
        QCOMPARE(parser.foldNumber(d, text), expected);
    }

    void frontPage()
    {
        const IniFrontPage &page = m_definition.FrontPage;
        QCOMPARE(page.GaugeRefs, QStringList({"tachometer", "\"quoted\"", ""}));
        // A wrong count ends the test here, before the indexes 0 to 3 below could run past the
        // end.
        QCOMPARE(page.Indicators.size(), size_t(4));

        const IniIndicator &running = page.Indicators[0];
        QCOMPARE(running.Condition, QString(" running "));
        QCOMPARE(running.OffLabel, QString("Not running"));
        QCOMPARE(running.OnLabel, QString("Running"));
        QCOMPARE(QStringList({running.OffBackground, running.OffForeground, running.OnBackground, running.OnForeground}),
                 QStringList({"white", "black", "green", "black"}));
        QVERIFY(!running.OnLabelPrefix && !running.OnBitStringList && !running.OnBitStringChannel);
        QVERIFY(!running.OffLabelPrefix && !running.OffBitStringList && !running.OffBitStringChannel);
        QVERIFY(running.Name.isEmpty() && running.Category.isEmpty());

        QCOMPARE(page.Indicators[1].OnForeground, QString("yellow"));

        const IniIndicator &mode = page.Indicators[2];
        QCOMPARE(mode.OffLabel, QString("Mode"));
        QCOMPARE(mode.OnLabel, QString("Mode"));
        QCOMPARE(mode.OnLabelPrefix, std::optional<QString>("Mode:"));
        QCOMPARE(mode.OnBitStringList, std::optional<QString>("modeList"));
        QCOMPARE(mode.OnBitStringChannel, std::optional<QString>("modeIndex"));
        QVERIFY(!mode.OffLabelPrefix);

        const IniIndicator &sync = page.Indicators[3];
        QCOMPARE(sync.Condition, QString("  syncLoss  "));
        QCOMPARE(sync.OffLabel, QString("Sync"));
        // Set but empty, which differs from not set: the optional tells a label made from a bit
        // string without a prefix from a plain text label.
        QCOMPARE(sync.OffLabelPrefix, std::optional<QString>(QString()));
        QCOMPARE(sync.OffBitStringList, std::optional<QString>("syncList"));
        QCOMPARE(sync.OnLabel, QString());
        QCOMPARE(sync.OnBitStringChannel, std::optional<QString>("onIndex"));

        QCOMPARE(page.IndicatorTemplates.size(), size_t(1));
        QCOMPARE(page.IndicatorTemplates[0].OnLabel, QString("T on"));
    }

    void indicatorLine()
    {
        // Two parts are too few for an indicator. Three are enough, and the condition needs no
        // braces.
        QVERIFY(!parseIndicatorLine(QStringLiteral("{ a }, \"Off\"")));
        QVERIFY(parseIndicatorLine(QStringLiteral("a, b, c")));
    }
};

QTEST_GUILESS_MAIN(IniGaugesTest)
#include "tst_inigauges.moc"
