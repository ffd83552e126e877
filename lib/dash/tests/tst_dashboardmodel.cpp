/*
 * Pins the default values of the dashboard's model types and the results of two lookups: the
 * colour a list of thresholds gives a value, and the label a named channel or constant gives one.
 * thresholds_data() builds the rows that Qt Test then feeds to thresholds() one at a time, while
 * the other slots build their own data. The slots share no state, so their order does not matter.
 */
#include "dash/BitOptionText.h"
#include "dash/DashboardLayout.h"
#include "dash/ThresholdMatch.h"

#include <QTest>

#include <limits>

using namespace vl::dash;

class DashboardModelTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultWidgetIsAReadout()
    {
        const DashboardWidget w = defaultWidget();
        QCOMPARE(w.widgetType, 1);
        QCOMPARE(w.width, 192.0);
        QCOMPARE(w.height, 86.0);
        // QCOMPARE compares doubles with a relative tolerance, so an expected zero has to be met
        // exactly.
        QCOMPARE(w.x, 0.0);
        QCOMPARE(w.decimalPlaces, 1);
        QCOMPARE(w.min, 0.0);
        QCOMPARE(w.max, 100.0);
        QVERIFY(!w.lowCritical && !w.lowWarning && !w.highWarning && !w.highCritical);
        QCOMPARE(w.graphWindowSeconds, 30);
        QVERIFY(w.graphShowControls);
        QCOMPARE(w.fontFamily, QStringLiteral("Inter"));
        QCOMPARE(w.gaugeStartAngle, 30.0);
        QCOMPARE(w.gaugeEndAngle, 330.0);
        // Ties the factory to the type: a default changed in one but not the other fails here.
        QCOMPARE(w, DashboardWidget{});

        const ChannelListItem row;
        // The lowest and highest finite doubles, so no finite reading lies outside the default
        // warning range.
        QCOMPARE(row.warningLow, -1.7976931348623157e308);
        QCOMPARE(row.warningHigh, 1.7976931348623157e308);
        QVERIFY(!row.isTableOrCurve());
        ChannelListItem linked;
        // An id that was assigned but is empty still counts as no link.
        linked.tableOrCurveId = QString();
        QVERIFY(!linked.isTableOrCurve());
        linked.tableOrCurveId = QStringLiteral("ve");
        QVERIFY(linked.isTableOrCurve());

        const DashboardPage page;
        QCOMPARE(page.title, QStringLiteral("Page 1"));
        QCOMPARE(page.canvasWidth, 1920.0);
        QCOMPARE(DashboardLayout{}.name, QStringLiteral("Default"));
    }

    void thresholds_data()
    {
        QTest::addColumn<QList<Threshold>>("thresholds");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("matched");
        // Each entry holds the threshold, its colour and a comparison code. With code 2, a value
        // of 15 passes 10 but not 20.
        const QList<Threshold> rising = {{10, "#FF0000", 2}, {20, "#00FF00", 2}};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A streamed value must have its column's exact type, hence the typed empty list and 5.0
        // instead of 5.
        QTest::newRow("empty list") << QList<Threshold>{} << 5.0 << "#FALLBK" << false;
        // 25 passes both 10 and 20, and the later entry overrides the earlier one.
        QTest::newRow("25: the last holding wins") << rising << 25.0 << "#00FF00" << true;
        QTest::newRow("15") << rising << 15.0 << "#FF0000" << true;
        QTest::newRow("5: none") << rising << 5.0 << "#FALLBK" << false;
        QTest::newRow("list order, not size, decides")
            << QList<Threshold>{{20, "#00FF00", 2}, {10, "#FF0000", 2}} << 25.0 << "#FF0000" << true;
        // Code 4 is equality with a tolerance: 1.0005 is 0.0005 away and holds, 1.002 is 0.002
        // away and does not.
        QTest::newRow("equal within 0.001") << QList<Threshold>{{1.0, "#EEEEEE", 4}} << 1.0005 << "#EEEEEE" << true;
        QTest::newRow("equal beyond 0.001") << QList<Threshold>{{1.0, "#EEEEEE", 4}} << 1.002 << "#FALLBK" << false;
        // A value equal to the threshold separates the strict code 0 from the inclusive codes 1
        // and 3.
        QTest::newRow("less than") << QList<Threshold>{{1.0, "#111111", 0}} << 1.0 << "#FALLBK" << false;
        QTest::newRow("less or equal") << QList<Threshold>{{1.0, "#111111", 1}} << 1.0 << "#111111" << true;
        QTest::newRow("greater or equal") << QList<Threshold>{{1.0, "#111111", 3}} << 1.0 << "#111111" << true;
        // 5 is above 0, yet a code outside the known ones matches nothing.
        QTest::newRow("comparison 7 never") << QList<Threshold>{{0, "#111111", 7}} << 5.0 << "#FALLBK" << false;
        QTest::newRow("NaN value never") << QList<Threshold>{{0, "#111111", 0}, {0, "#222222", 2}} << nan
                                         << "#FALLBK" << false;
        QTest::newRow("NaN threshold never") << QList<Threshold>{{nan, "#111111", 1}} << 1.0 << "#FALLBK" << false;
    }

    void thresholds()
    {
        QFETCH(QList<Threshold>, thresholds);
        QFETCH(double, value);
        QFETCH(QString, color);
        QFETCH(bool, matched);
        // The fallback colour comes back with matched false, so a caller can tell it from a
        // threshold that has the same colour.
        const ThresholdMatch match = matchThresholds(thresholds, QStringLiteral("#FALLBK"), value);
        QCOMPARE(match.color, color);
        QCOMPARE(match.matched, matched);
    }

    void bitOptionLabels()
    {
        DefinitionLabels labels;
        labels.outputChannels.insert(QStringLiteral("status"), {{0, QStringLiteral("Off")}, {3, QStringLiteral("Ready")}});
        labels.outputChannels.insert(QStringLiteral("mode"), {{1, QStringLiteral("Channel one")}});
        // A list, not a map, so a name may repeat and the order of its entries counts.
        labels.constants = {
            {QStringLiteral("mode"), {{2, QStringLiteral("Const two")}}},
            {QStringLiteral("status"), {{7, QStringLiteral("First seven")}}},
            {QStringLiteral("status"), {{7, QStringLiteral("Second seven")}, {9, QStringLiteral("Nine")}}},
        };
        QCOMPARE(bitOptionText(nullptr, QStringLiteral("status"), 3), QString());
        QCOMPARE(bitOptionText(&labels, QString(), 3), QString());
        QCOMPARE(bitOptionText(&labels, QStringLiteral("status"), 3), QStringLiteral("Ready"));
        // The value is a key of the table, not a position in it.
        QCOMPARE(bitOptionText(&labels, QStringLiteral("status"), 1), QString());
        // A channel without a label for the value falls through to the constants.
        QCOMPARE(bitOptionText(&labels, QStringLiteral("mode"), 2), QStringLiteral("Const two"));
        // The status channel labels only 0 and 3, so 7 goes on to the constants, where the first
        // of two entries wins.
        QCOMPARE(bitOptionText(&labels, QStringLiteral("status"), 7), QStringLiteral("First seven"));
        // Constants of the name without an entry are passed over.
        QCOMPARE(bitOptionText(&labels, QStringLiteral("status"), 9), QStringLiteral("Nine"));
        // Names are matched by exact case.
        QCOMPARE(bitOptionText(&labels, QStringLiteral("Status"), 3), QString());
        QCOMPARE(bitOptionText(&labels, QStringLiteral("unknown"), 0), QString());
    }
};

QTEST_GUILESS_MAIN(DashboardModelTest)
#include "tst_dashboardmodel.moc"
