/*
 * Parses one output-channel fixture per byte order and compares the request command, the
 * scattered-read settings, the channel offsets and the expressions that computed channels carry. A
 * slot ending in _data fills a table, and Qt Test then runs the slot without that suffix once per
 * row, where QFETCH takes the columns back by name and type. The command rows need no fixture:
 * they set OchGetCommand on a bare IniFile and compare the bytes outputChannelsCommand() makes of
 * it.
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QTest>

using namespace vl::ini;

class IniOutputChannelsTest : public QObject
{
    Q_OBJECT

private slots:
    void channels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("endianness");
        QTest::newRow("little-endian") << "output-channels.ini" << "little";
        QTest::newRow("big-endian") << "output-channels-big-endian.ini" << "big";
    }
    void channels()
    {
        QFETCH(QString, file);
        QFETCH(QString, endianness);
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/") + file);
        QCOMPARE(d.Endianness, endianness);

        // The backslashes are doubled for C++, so the stored text still holds \x30 as four
        // characters; outputChannelsCommand() is what turns such escapes into bytes.
        QCOMPARE(d.OchGetCommand, QString("r\\$tsCanId\\x30%2o%2c"));
        QCOMPARE(d.OchBlockSize, 130);
        QCOMPARE(d.ScatteredOffsetArray, std::optional<QString>("\"offsets\""));
        QCOMPARE(d.ScatteredOchGetCommand, std::optional<QString>("scatter"));
        QCOMPARE(d.ScatteredGetEnabled, std::optional<QString>("{ enableScattered }"));

        // A mismatch here leaves the test, so the lookups of these names below can dereference
        // find() without a null check.
        QCOMPARE(d.OutputChannels.keys(), QStringList({"secl", "status1", "inj1Status", "rpm", "map", "mapAgain",
                                                       "afterPage", "coolant", "lambda"}));
        const auto offset = [&](const char *name) { return d.OutputChannels.find(name)->Offset; };
        QCOMPARE(offset("inj1Status"), 1);
        QCOMPARE(offset("rpm"), 10); // replaced in place by the later line
        QCOMPARE(offset("map"), 6);
        QCOMPARE(offset("mapAgain"), 6);
        QCOMPARE(offset("afterPage"), 8); // a page line does not reset the channel offsets
        const IniField &map = *d.OutputChannels.find("map");
        QCOMPARE(map.Scale, 0.1);
        QCOMPARE(map.Units, QString("kPa"));
        QVERIFY(!map.IsPcVariable);
        QVERIFY(!map.Expression);

        // A computed channel has no place in the block: it reads as an F32 scalar at offset 0, and
        // its set Expression tells it from a stored one such as map.
        const IniField &coolant = *d.OutputChannels.find("coolant");
        QCOMPARE(coolant.Expression, std::optional<QString>("coolantRaw - 40"));
        QCOMPARE(coolant.DataType, QString("F32"));
        QCOMPARE(coolant.Type, IniFieldKind::Scalar);
        QCOMPARE(coolant.Offset, 0);
        QVERIFY(coolant.Units.isEmpty());
        const IniField &lambda = *d.OutputChannels.find("lambda");
        QCOMPARE(lambda.Expression, std::optional<QString>("afr / stoich"));
        QCOMPARE(lambda.Units, QString("lambda\", 3"));

        QCOMPARE(d.ExpressionDefinitions.keys(), QStringList({"coolant", "lambda"}));
        QVERIFY(d.PcVariableExpressions.contains("coolant"));
        QVERIFY(!d.PcVariableExpressions.contains("lambda"));
        QCOMPARE(*d.PcVariableExpressions.find("scatteredGetEnabled"), QString("enableScattered"));

        // A page line is read in every section.
        QVERIFY(d.Pages.contains(7));

        QVERIFY(d.ReplayChannels);
        QCOMPARE(d.ReplayChannels->keys(), QStringList({"replayRpm"}));
        // The replay channel has offset -1, where a computed output channel has 0.
        QCOMPARE(d.ReplayChannels->find("replayRpm")->Offset, -1);
    }

    void noReplaySectionLeavesReplayAbsent()
    {
        IniParser parser;
        QVERIFY(!parser.parse(fixture("header-sections.ini")).ReplayChannels);
    }

    void requestCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("hex byte") << "\\x41" << QByteArray("A");
        QTest::newRow("hex with space") << "\\x 4f " << QByteArray("O");
        // Built from a count and a fill byte, because the literal "\0" would convert to an empty
        // array.
        QTest::newRow("zero byte") << "\\x0" << QByteArray(1, '\0');
        QTest::newRow("plain letter") << "A" << QByteArray("A");
        // 0x100 is 256, one more than a byte holds, so the text goes out as written.
        QTest::newRow("256 or more") << "\\x100" << QByteArray("\\x100");
        QTest::newRow("not hex") << "\\xZZ" << QByteArray("\\xZZ");
        QTest::newRow("nothing after x") << "\\x" << QByteArray("\\x");
        QTest::newRow("capital X") << "\\X41" << QByteArray("\\X41");
        // These are the Arabic-Indic digits four and one; digits count by value, so the pair gives
        // 0x41, which is A.
        QTest::newRow("other scripts' digits") << QString::fromUtf8("\\x\u0664\u0661") << QByteArray("A");
        QTest::newRow("outside ASCII") << QString::fromUtf8("r\u00b0\u20ac") << QByteArray("r??");
    }
    void requestCommand()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, bytes);
        IniFile d;
        d.OchGetCommand = command;
        QCOMPARE(d.outputChannelsCommand(), bytes);
    }
};

QTEST_GUILESS_MAIN(IniOutputChannelsTest)
#include "tst_inioutputchannels.moc"
