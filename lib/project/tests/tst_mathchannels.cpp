/*
 * Checks how a project's math channels get into the loaded definition and out of it again. The
 * manager tests fill the project's mathChannels list, call applyMathChannels and then read the
 * definition's channels, expressions, datalog entries and gauges, since editing the list alone
 * changes none of them. Repeated applies matter here, because each one has to undo what the last
 * one added before adding the present list. The log format rows need no manager and go straight to
 * mathChannelLogFormat. Each test builds its own project in a temporary folder, so no state passes
 * between them.
 */
#include "project/MathChannels.h"
#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include "expr/ExpressionEvaluator.h"

#include <QTest>

using namespace vl::project;

namespace {

// Leaves the other settings at their defaults, which the tests rely on: a channel gets a datalog
// entry unless addDatalogField is cleared, and no gauge unless addGauge is set.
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
        // The word float is matched whatever its case, and the decimals are held to 0 to 6: 9
        // gives %.6f here, -1 gives %.0f in the next row.
        QTest::newRow("float capitals, many decimals") << "FLOAT" << 9 << "float" << "%.6f";
        QTest::newRow("float negative decimals") << "float" << -1 << "float" << "%.0f";
        QTest::newRow("int") << "int" << 2 << "int" << "%d";
        QTest::newRow("empty") << "" << 2 << "int" << "%d";
        // A plain word passes through as the format, with type int, and the decimals play no part.
        QTest::newRow("named") << "yesNo" << 2 << "int" << "yesNo";
        QTest::newRow("hex") << "hex" << 2 << "int" << "hex";
        QTest::newRow("plain conversion") << "%5.1f" << 2 << "int" << "%5.1f";
        // Texts from a project file never become a free printf format.
        QTest::newRow("two conversions") << "%d%s" << 3 << "float" << "%.3f";
        // In printf, %s would take the number for a pointer and %n would write through one, so
        // such texts fall back to float with the channel's decimals: 1 gives %.1f.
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
        // Declared before the manager and so destroyed after it: the folder outlives the object
        // working in it.
        QTemporaryDir dir;
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("M", VL_FIXTURE_DIR "/small-ecu.ini", dir.path(), IniSettings());
        int applied = 0;
        // Hooked up after createProject, so the count covers only the applies that follow.
        manager.mathChannelsApplied = [&applied] { ++applied; };
        const QList<QString> channelsBefore = manager.definition->OutputChannels.keys();
        QCOMPARE(channelsBefore, QList<QString>({"rpm"}));

        // Only boost and lambda2 get in: a blank expression, a blank name and a name the ECU
        // already uses are each skipped. Neither map nor afr is an output channel of this fixture,
        // so an expression is not turned away for naming an unknown channel.
        manager.project->mathChannels = {channel("boost", "map - 100"), channel("blank", "  "),
                                         channel("  ", "1"), channel("rpm", "2"),
                                         channel("lambda2", "afr / 14.7")};
        manager.applyMathChannels();
        // The second apply must first take out its own boost, or that name would count as taken,
        // as rpm does.
        manager.applyMathChannels();
        QCOMPARE(applied, 2);
        QCOMPARE(manager.definition->OutputChannels.keys(), channelsBefore + QList<QString>({"boost", "lambda2"}));
        const vl::ini::IniField &boost = *manager.definition->OutputChannels.find("boost");
        QCOMPARE(boost.DataType, QString("F32"));
        QCOMPARE(boost.Scale, 1.0);
        QCOMPARE(boost.Units, QString("kPa"));
        QCOMPARE(*boost.Expression, QString("map - 100"));
        // The expression is held in two places, on the output channel and by name; both have to go
        // when the channel does.
        QCOMPARE(*manager.definition->ExpressionDefinitions.find("boost"), QString("map - 100"));
        QVERIFY(!manager.definition->OutputChannels.find("rpm")->Expression); // never replaced

        // Neither boost nor lambda2 is in the new list, so their removal has to rest on what the
        // last apply added, not on the list as it is now.
        manager.project->mathChannels = {channel("boost2", "map - 101")};
        manager.applyMathChannels();
        QCOMPARE(manager.definition->OutputChannels.keys(), channelsBefore + QList<QString>({"boost2"}));
        QVERIFY(!manager.definition->ExpressionDefinitions.contains("boost"));

        // A reload applies the project's channels by itself; boost2 is there without another call.
        manager.reloadDefinition();
        QCOMPARE(manager.definition->OutputChannels.keys(), channelsBefore + QList<QString>({"boost2"}));

        manager.close();
        // Two applies, one for the changed list and one inside the reload make 4; closing adds
        // none.
        QCOMPARE(applied, 4);
    }

    // A math channel longer than a formula may be is kept in the project,
    // not evaluated, and named with why: it is neither dropped without a
    // word nor read as a number.
    void aFormulaPastItsBoundIsNamed()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("M", VL_FIXTURE_DIR "/small-ecu.ini", dir.path(), IniSettings());
        const qsizetype bound = vl::expr::ExpressionEvaluator::kMaxUserFormulaLength;
        // One digit and 16383 spaces make exactly 16384 characters, the longest formula accepted.
        // The spaces count towards the length.
        const QString atBound = QStringLiteral("1") + QString(bound - 1, u' ');
        // Five digits and 16380 spaces make 16385, one too many. Trimmed, it would be a valid
        // number, so only the length can refuse it.
        const QString past = QStringLiteral("14685") + QString(bound - 4, u' ');
        manager.project->mathChannels = {channel("atBound", atBound), channel("longOne", past)};
        manager.applyMathChannels();
        QVERIFY(manager.definition->OutputChannels.contains("atBound"));
        QVERIFY(!manager.definition->OutputChannels.contains("longOne"));
        QCOMPARE(manager.project->mathChannels.size(), 2);
        QCOMPARE(manager.refusedMathChannels.keys(), QList<QString>{"longOne"});
        // The text spells out both lengths, so a change of kMaxUserFormulaLength has to be
        // followed here.
        QCOMPARE(manager.mathChannelsNote,
                 QStringLiteral("The math channel longOne is 16385 characters long, more than the 16384 a formula may "
                                "hold: it is kept in the project but has no value"));
        QCOMPARE(manager.refusedMathChannels.value("longOne"), manager.mathChannelsNote);
        manager.project->mathChannels = {channel("atBound", atBound)};
        // The note and the refused list describe the latest apply only, so one without refusals
        // empties both.
        manager.applyMathChannels();
        QVERIFY(manager.mathChannelsNote.isEmpty());
        QVERIFY(manager.refusedMathChannels.isEmpty());
    }

    void datalogEntryAndGauge()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("G", VL_FIXTURE_DIR "/math-gauges.ini", dir.path(), IniSettings());
        const QList<QString> gaugesBefore = manager.definition->Gauges.keys();
        // The fixture already has a gauge under the name made for boost, the channel name followed
        // by MathGauge, so the first apply meets a clash.
        QCOMPARE(gaugesBefore, QList<QString>({"tachometer", "boostMathGauge", "mapGauge"}));

        MathChannel boost = channel("boost", "map - 100");
        boost.addGauge = true;
        // Blank texts, spaces included, fall back: the title and the log label to the channel's
        // name, the gauge category to Math Channels.
        boost.gaugeTitle = "  ";
        boost.gaugeCategory = "";
        boost.gaugeMin = -100;
        boost.gaugeMax = 200;
        boost.gaugeLowCritical = -90;
        boost.gaugeLowWarning = -80;
        boost.gaugeHighWarning = 150;
        boost.gaugeHighCritical = 180;
        boost.gaugeDecimalPlaces = 2;
        boost.logFieldName = " ";
        boost.logValueFormat = "float";
        boost.logDecimalPlaces = 2;
        boost.logEnabledExpression = "{ map > 0 }";
        boost.logRecordLag = "2";
        MathChannel flag = channel("flag", "map > 100");
        flag.logFieldName = "Boosting";
        flag.logValueFormat = "yesNo";
        MathChannel silent = channel("silent", "1");
        silent.addDatalogField = false;
        MathChannel shadow = channel("rpm", "3"); // names an ECU channel: adds nothing
        shadow.addGauge = true;
        manager.project->mathChannels = {boost, flag, silent, shadow};
        manager.applyMathChannels();
        // The gauge of the same name is replaced where it stands.
        QCOMPARE(manager.definition->Gauges.keys(), gaugesBefore);
        manager.applyMathChannels();
        // Applying again takes the math gauge out first, so it comes back at the end.
        QCOMPARE(manager.definition->Gauges.keys(), QList<QString>({"tachometer", "mapGauge", "boostMathGauge"}));

        const auto &entries = manager.definition->DatalogEntries;
        // Two entries from the fixture plus boost and flag; silent opted out, rpm is refused, and
        // the second apply doubled nothing.
        QCOMPARE(entries.size(), size_t(4));
        QCOMPARE(entries[0].ChannelName, QString("rpm"));
        QCOMPARE(entries[1].ChannelName, QString("map"));
        const vl::ini::IniDatalogEntry &logged = entries[2];
        QCOMPARE(logged.ChannelName, QString("boost"));
        QCOMPARE(logged.Label, QString("boost"));
        QCOMPARE(logged.Type, QString("float"));
        QCOMPARE(logged.Format, QString("%.2f"));
        QCOMPARE(logged.Category, QString("Math Channels"));
        QCOMPARE(logged.EnabledCondition, QString("{ map > 0 }"));
        QCOMPARE(logged.Lag, QString("2"));
        QCOMPARE(entries[3].Label, QString("Boosting"));
        QCOMPARE(entries[3].Type, QString("int"));
        QCOMPARE(entries[3].Format, QString("yesNo"));

        const vl::ini::IniGauge &gauge = *manager.definition->Gauges.find("boostMathGauge");
        QCOMPARE(gauge.Channel, QString("boost"));
        QCOMPARE(gauge.Title, QString("boost"));
        QCOMPARE(gauge.Category, QString("Math Channels"));
        QCOMPARE(gauge.Units, QString("kPa"));
        QCOMPARE(gauge.Min, -100.0);
        QCOMPARE(gauge.Max, 200.0);
        QCOMPARE(gauge.LowDanger, -90.0);
        QCOMPARE(gauge.LowWarning, -80.0);
        QCOMPARE(gauge.HighWarning, 150.0);
        QCOMPARE(gauge.HighDanger, 180.0);
        // Both digit counts come from gaugeDecimalPlaces, not from the channel's own digits, which
        // are 1.
        QCOMPARE(gauge.ValueDigits, 2);
        QCOMPARE(gauge.LabelDigits, 2);
        QVERIFY(!manager.definition->Gauges.contains("rpmMathGauge"));

        // Removing the channels takes out their entries and gauges, nothing else.
        manager.project->mathChannels.clear();
        manager.applyMathChannels();
        QCOMPARE(manager.definition->DatalogEntries.size(), size_t(2));
        // The fixture's own boostMathGauge does not return: the math gauge replaced it, and
        // removing that leaves two gauges of the three.
        QCOMPARE(manager.definition->Gauges.keys(), QList<QString>({"tachometer", "mapGauge"}));
        QVERIFY(!manager.definition->OutputChannels.contains("boost"));
    }
};

QTEST_GUILESS_MAIN(MathChannelsTest)
#include "tst_mathchannels.moc"
