#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vl::project;

class ChannelLimitsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    ProjectManager manager;

private slots:
    void initTestCase()
    {
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("Limits", VL_FIXTURE_DIR "/channel-limits.ini", dir.path(), IniSettings());
        manager.setValue("limit", 0, 18);
    }

    void channelLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("gauge channel, any case") << "RPM" << 0.0 << 8000.0;
        QTest::newRow("gauge title") << "second TACH" << 0.0 << 9000.0;
        QTest::newRow("zero gauge falls through to the datalog label") << "tps" << -40.0 << 120.0;
        QTest::newRow("datalog label to channel limits") << "manifold" << 10.0 << 250.0;
        QTest::newRow("channel limits") << "map" << 10.0 << 250.0;
        QTest::newRow("channel matched exactly only") << "MAP" << 0.0 << 0.0;
        QTest::newRow("gauge expression") << "afr" << 7.0 << 18.0;
        QTest::newRow("channel without limits") << "nothing" << 0.0 << 0.0;
        QTest::newRow("empty") << "" << 0.0 << 0.0;
    }

    void channelLimits()
    {
        QFETCH(QString, name);
        const std::pair<double, double> limits = manager.channelLimits(name);
        QTEST(limits.first, "low");
        QTEST(limits.second, "high");
    }

    void resolveLabel_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("label");
        QTest::newRow("label, any case") << "RPM" << "Engine RPM";
        QTest::newRow("empty label: the gauge's title") << "afr" << "Mixture";
        QTest::newRow("no entry or gauge: the axis label") << "load" << "Fuel Load";
        QTest::newRow("no title anywhere") << "spare" << "spare";
        QTest::newRow("VE Analyze's correction channel, any case") << "EGOforVE" << "EGO correction";
        QTest::newRow("VE Analyze's lambda channel keeps its own title") << "afr" << "Mixture";
        QTest::newRow("no entry") << "limit" << "limit";
        QTest::newRow("empty") << "" << "";
    }

    void resolveLabel()
    {
        QFETCH(QString, channel);
        QTEST(manager.resolveLabel(channel), "label");
    }

    void gaugeLimitsWithoutProject()
    {
        vl::ini::IniGauge gauge;
        gauge.Min = 3;
        gauge.Max = 4;
        gauge.MaxExpression = "limit";
        QCOMPARE(manager.gaugeLimits(gauge), std::make_pair(3.0, 18.0));
        ProjectManager closed;
        QCOMPARE(closed.gaugeLimits(gauge), std::make_pair(3.0, 4.0));
        QCOMPARE(closed.channelLimits("rpm"), std::make_pair(0.0, 0.0));
        QCOMPARE(closed.resolveLabel("rpm"), QString("rpm"));
    }
};

QTEST_GUILESS_MAIN(ChannelLimitsTest)
#include "tst_channellimits.moc"
