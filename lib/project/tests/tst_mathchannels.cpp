#include "project/MathChannels.h"
#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vl::project;

namespace {

MathChannel channel(const QString &name, const QString &expression)
{
    MathChannel c;
    c.name = name;
    c.units = "kPa";
    c.expression = expression;
    c.digits = 1;
    return c;
}

} // namespace

class MathChannelsTest : public QObject
{
    Q_OBJECT

private slots:
    void logFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("float") << "float" << 2 << "float" << "%.2f";
        QTest::newRow("float capitals, many decimals") << "FLOAT" << 9 << "float" << "%.6f";
        QTest::newRow("float negative decimals") << "float" << -1 << "float" << "%.0f";
        QTest::newRow("int") << "int" << 2 << "int" << "%d";
        QTest::newRow("empty") << "" << 2 << "int" << "%d";
        QTest::newRow("named") << "yesNo" << 2 << "int" << "yesNo";
        QTest::newRow("hex") << "hex" << 2 << "int" << "hex";
        QTest::newRow("plain conversion") << "%5.1f" << 2 << "int" << "%5.1f";
        // Texts from a project file never become a free printf format.
        QTest::newRow("two conversions") << "%d%s" << 3 << "float" << "%.3f";
        QTest::newRow("string conversion") << "%s" << 1 << "float" << "%.1f";
        QTest::newRow("write conversion") << "%n" << 1 << "float" << "%.1f";
        QTest::newRow("huge width") << "%999999d" << 1 << "float" << "%.1f";
    }

    void logFormats()
    {
        QFETCH(QString, format);
        QFETCH(int, decimals);
        MathChannel c;
        c.logValueFormat = format;
        c.logDecimalPlaces = decimals;
        const MathChannelLogFormat result = mathChannelLogFormat(c);
        QTEST(result.type, "type");
        QTEST(result.format, "expected");
    }

    void appliedIdempotently()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("M", VL_FIXTURE_DIR "/small-ecu.ini", dir.path(), IniSettings());
        int applied = 0;
        manager.mathChannelsApplied = [&applied] { ++applied; };
        const QList<QString> channelsBefore = manager.definition->OutputChannels.keys();
        QCOMPARE(channelsBefore, QList<QString>({"rpm"}));

        manager.project->mathChannels = {channel("boost", "map - 100"), channel("blank", "  "),
                                         channel("  ", "1"), channel("rpm", "2"),
                                         channel("lambda2", "afr / 14.7")};
        manager.applyMathChannels();
        manager.applyMathChannels();
        QCOMPARE(applied, 2);
        QCOMPARE(manager.definition->OutputChannels.keys(), channelsBefore + QList<QString>({"boost", "lambda2"}));
        const vl::ini::IniField &boost = *manager.definition->OutputChannels.find("boost");
        QCOMPARE(boost.DataType, QString("F32"));
        QCOMPARE(boost.Scale, 1.0);
        QCOMPARE(boost.Units, QString("kPa"));
        QCOMPARE(*boost.Expression, QString("map - 100"));
        QCOMPARE(*manager.definition->ExpressionDefinitions.find("boost"), QString("map - 100"));
        QVERIFY(!manager.definition->OutputChannels.find("rpm")->Expression); // never replaced

        manager.project->mathChannels = {channel("boost2", "map - 101")};
        manager.applyMathChannels();
        QCOMPARE(manager.definition->OutputChannels.keys(), channelsBefore + QList<QString>({"boost2"}));
        QVERIFY(!manager.definition->ExpressionDefinitions.contains("boost"));

        manager.reloadDefinition();
        QCOMPARE(manager.definition->OutputChannels.keys(), channelsBefore + QList<QString>({"boost2"}));

        manager.close();
        QCOMPARE(applied, 4);
    }
};

QTEST_GUILESS_MAIN(MathChannelsTest)
#include "tst_mathchannels.moc"
