// The output-port editor's records and writes on a definition of 64 ports
// with 3 conditions each: layout, labels, channel identification by name
// code and by offset and size, scaled thresholds, every refusal, and that
// reading never touches the tune.

#include "DataServicesProject.h"

#include "viewdata/ChannelNameCode.h"

namespace {

// Unpacks one entry of the record's condition list. QList::at needs a valid index, so the record
// must hold that condition; the empty map that a refused port gives would not do here.
QVariantMap conditionOf(const QVariantMap &record, int index)
{
    return record.value(QStringLiteral("conditions")).toList().at(index).toMap();
}

} // namespace

// Each test runs on its own AppFixture, built in init() and dropped in cleanup(), so a value
// stored by one test can't reach the next.
class TestPortEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    AppController &app() { return *fixture->app; }
    vl::project::ProjectManager &project() { return app().projectManager(); }
    double stored(const char *field, int index) { return project().value(QLatin1String(field), index); }
    // Writes a field directly and so bypasses setPortValue(), which lets a test build stored
    // states such as an offset that belongs to no channel.
    void store(const char *field, int index, double value) { project().setValue(QLatin1String(field), index, value); }

private slots:
    void init()
    {
        fixture = std::make_unique<AppFixture>();
        QVERIFY(createFixtureProject(*fixture, QStringLiteral("ports-ecu.ini")));
    }
    void cleanup() { fixture.reset(); }

    void nameCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        // 0x29B1 for the digits 1 to 9, and 0xFFFF for no input, are the known check values of the
        // CRC-16 with polynomial 0x1021 that starts at 0xFFFF. Another start value or bit order
        // would fail these rows, and stored name codes would no longer match.
        QTest::newRow("check string") << "123456789" << 0x29B1;
        QTest::newRow("empty") << "" << 0xFFFF;
        QTest::newRow("rpm") << "rpm" << int(vl::viewdata::channelNameCode(QStringLiteral("rpm")));
    }
    void nameCode()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QCOMPARE(int(vl::viewdata::channelNameCode(name)), code);
    }

    void layoutAndLabels()
    {
        const QVariantMap record = app().portEditorData(63);
        QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Programmable outputs"));
        const QStringList ports = record.value(QStringLiteral("ports")).toStringList();
        QCOMPARE(ports.size(), 64);
        // Five ports have a name of their own. The others fall back to their one-based number, so
        // index 5 reads "6" and index 6 reads "7".
        QCOMPARE(ports.mid(0, 7), QStringList({"Fan", "Fuel pump", "Light", "Horn", "Shift", "6", "7"}));
        QCOMPARE(record.value(QStringLiteral("conditions")).toList().size(), 3);
        QCOMPARE(record.value(QStringLiteral("operators")).toStringList(), QStringList({"<", "=", ">"}));
        QCOMPARE(record.value(QStringLiteral("relationships")).toStringList(), QStringList({"&", "|"}));
        QCOMPARE(record.value(QStringLiteral("hasActiveDelay")).toBool(), true);
        // The project's own raw channels by name, bits and computed ones left out.
        QVariantList names;
        for (const QVariant &channel : record.value(QStringLiteral("channels")).toList())
            names << channel.toMap().value(QStringLiteral("name"));
        QCOMPARE(names, QVariantList({"afr", "clt", "count", "map", "rpm", "rpmTwin", "seconds"}));
        const QVariantMap first = conditionOf(record, 0);
        QCOMPARE(first.value(QStringLiteral("enabled")).toBool(), true);
        QCOMPARE(first.value(QStringLiteral("channel")).toString(), QString());
        // A single space stands for no join to a next condition. The first condition is enabled
        // without one before it, while the second needs the first one's join and is therefore
        // disabled.
        QCOMPARE(first.value(QStringLiteral("relationship")).toString(), QStringLiteral(" "));
        QCOMPARE(conditionOf(record, 1).value(QStringLiteral("enabled")).toBool(), false);
    }

    void readingLeavesTheTuneAlone()
    {
        // Size 130 at offset 2 is the pair that rpm has, stored here without a name code. Port 5
        // thus has to be identified the longer way, by offset and size, while the tune must stay
        // as it is.
        store("portSize", 5, 130);
        store("portOffset", 5, 2);
        const QMap<int, QByteArray> before = project().pageImages();
        for (int port = 0; port < 64; ++port)
            QVERIFY(!app().portEditorData(port).isEmpty());
        // Comparing the page images byte for byte also catches a write to a field that this test
        // doesn't know of.
        QCOMPARE(project().pageImages(), before);
    }

    void outOfRange()
    {
        // Ports run from 0 to 63, so 64 and -1 are the nearest values outside. Both give an empty
        // map instead of a record with defaults.
        QCOMPARE(app().portEditorData(64), QVariantMap());
        QCOMPARE(app().portEditorData(-1), QVariantMap());
        // The second argument is the condition, 0 to 2, with -1 for a value of the port itself.
        // That makes 3 in the next line the first condition out of range.
        QVERIFY(!app().setPortValue(64, -1, QStringLiteral("enabled"), 1));
        QVERIFY(!app().setPortValue(0, 3, QStringLiteral("operator"), QStringLiteral(">")));
        QVERIFY(!app().setPortValue(0, 0, QStringLiteral("colour"), 1));
    }

    void writesOnTheLastPort()
    {
        QVERIFY(app().setPortValue(63, -1, QStringLiteral("enabled"), 1));
        // The portsEnabled list covers the whole set of ports in the record of one port, so the
        // change to port 63 is seen from port 0.
        QCOMPARE(app().portEditorData(0).value(QStringLiteral("portsEnabled")).toList().at(63).toBool(), true);
        QVERIFY(app().setPortValue(63, 0, QStringLiteral("relationship"), QStringLiteral("&")));
        // Joins and operators are stored as character codes: '&' is 38, '|' is 124 and '>' is 62.
        QCOMPARE(stored("portJoin", 63), 38.0);
        QVERIFY(app().setPortValue(63, 1, QStringLiteral("relationship"), QStringLiteral("|")));
        // Condition fields are laid out one condition after the other, at port + 64 * condition.
        // Port 63 has its condition 1 at 63 + 64 = 127 and its condition 2 at 63 + 128 = 191.
        QCOMPARE(stored("portJoin", 127), 124.0);
        QVERIFY(app().setPortValue(63, 2, QStringLiteral("operator"), QStringLiteral(">")));
        QCOMPARE(stored("portOperator", 191), 62.0);
        // Index 190 is the same condition of port 62. It must stay 0, which shows that the write
        // above hit one element.
        QCOMPARE(stored("portOperator", 190), 0.0);
        // The last condition has nothing after it to join, so a relationship is refused there
        // although "&" itself is offered.
        QVERIFY(!app().setPortValue(63, 2, QStringLiteral("relationship"), QStringLiteral("&")));
        const QVariantMap record = app().portEditorData(63);
        // Condition 2 is enabled because conditions 0 and 1 both got a join above.
        QCOMPARE(conditionOf(record, 2).value(QStringLiteral("enabled")).toBool(), true);
        QCOMPARE(conditionOf(record, 2).value(QStringLiteral("operator")).toString(), QStringLiteral(">"));
    }

    void refusedTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("operator not offered") << "operator" << QVariant("!");
        QTest::newRow("operator of two characters") << "operator" << QVariant("<=");
        QTest::newRow("relationship not offered") << "relationship" << QVariant("x");
        QTest::newRow("unknown channel") << "channel" << QVariant("nothing");
        QTest::newRow("computed channel") << "channel" << QVariant("doubleRpm");
        QTest::newRow("bits channel") << "channel" << QVariant("status");
        QTest::newRow("threshold letters") << "threshold" << QVariant("abc");
        QTest::newRow("threshold empty") << "threshold" << QVariant("");
    }
    void refusedTexts()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const QMap<int, QByteArray> before = project().pageImages();
        QVERIFY(!app().setPortValue(2, 0, key, value));
        // A refusal must come before the first write. A channel is stored in three fields, and a
        // late refusal could leave them half changed.
        QCOMPARE(project().pageImages(), before);
    }

    void thresholdBeyondLimits()
    {
        const QMap<int, QByteArray> before = project().pageImages();
        QVERIFY(!app().setPortValue(1, 0, QStringLiteral("threshold"), 1e20));
        // The message tells a value that is a number but too large from text that isn't a number.
        QCOMPARE(app().statusMessage(), QStringLiteral("Value is outside the INI limits"));
        QCOMPARE(project().pageImages(), before);
    }

    void channelChoiceAndIdentification_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("sizeCode");
        // The expected codes fit a byte count plus a flag: 2 for signed 16-bit, 128 + 2 = 130 for
        // unsigned 16-bit and 64 + 4 = 68 for the 32-bit float.
        QTest::newRow("unsigned 16-bit") << "rpm" << 2 << 130;
        QTest::newRow("signed 16-bit") << "clt" << 4 << 2;
        QTest::newRow("32-bit float") << "afr" << 8 << 68;
        QTest::newRow("twin at a shared offset") << "rpmTwin" << 2 << 130;
    }
    void channelChoiceAndIdentification()
    {
        QFETCH(QString, channel);
        QFETCH(int, offset);
        QFETCH(int, sizeCode);
        QVERIFY(app().setPortValue(4, 1, QStringLiteral("channel"), channel));
        // Condition 1 of port 4 lies at element 68, so the test also covers the step from one
        // condition's block to the next.
        const int k = 4 + 64;
        QCOMPARE(int(stored("portOffset", k)), offset);
        QCOMPARE(int(stored("portSize", k)), sizeCode);
        QCOMPARE(int(stored("portName", k)), int(vl::viewdata::channelNameCode(channel)));
        // Found again by its name code, even where another channel shares the offset.
        QCOMPARE(conditionOf(app().portEditorData(4), 1).value(QStringLiteral("channel")).toString(), channel);
        // Without a name code, the first channel in definition order with that offset and size.
        store("portName", k, 0);
        // rpm and rpmTwin share offset 2 and size 130. With the name code gone nothing tells them
        // apart, and rpm comes first.
        const QString byOffset = channel == QLatin1String("rpmTwin") ? QStringLiteral("rpm") : channel;
        QCOMPARE(conditionOf(app().portEditorData(4), 1).value(QStringLiteral("channel")).toString(), byOffset);

        // An empty name is a valid choice, unlike an unknown one, and clears offset, size and name
        // code together.
        QVERIFY(app().setPortValue(4, 1, QStringLiteral("channel"), QString()));
        QCOMPARE(stored("portOffset", k) + stored("portSize", k) + stored("portName", k), 0.0);
    }

    void unmatchedStoredChannel()
    {
        store("portOffset", 0, 2);
        store("portSize", 0, 0); // size 0: no channel, whatever the offset
        QCOMPARE(conditionOf(app().portEditorData(0), 0).value(QStringLiteral("channel")).toString(), QString());
        store("portOffset", 0, 17);
        store("portSize", 0, 2);
        store("portThreshold", 0, 900);
        const QVariantMap condition = conditionOf(app().portEditorData(0), 0);
        QCOMPARE(condition.value(QStringLiteral("channel")).toString(), QString());
        // The offset is reported although no channel lies there, so the view can name it in its
        // hint. Without a channel there is no scale either, and the threshold stays at the raw
        // 900.
        QCOMPARE(condition.value(QStringLiteral("offset")).toInt(), 17);
        QCOMPARE(condition.value(QStringLiteral("threshold")).toDouble(), 900.0);
        // A name code that matches nothing leaves the condition without a channel.
        store("portOffset", 0, 2);
        store("portSize", 0, 130);
        // Offset 2 with size 130 would lead to rpm, but a stored name code takes precedence: when
        // it matches nothing, there is no second try by offset.
        store("portName", 0, 1);
        QCOMPARE(conditionOf(app().portEditorData(0), 0).value(QStringLiteral("channel")).toString(), QString());
    }

    void scaledThreshold()
    {
        QVERIFY(app().setPortValue(7, 0, QStringLiteral("channel"), QStringLiteral("clt")));
        store("portThreshold", 7, 900);
        store("portHyst", 7, 20);
        QVariantMap condition = conditionOf(app().portEditorData(7), 0);
        // With clt the raw 900 becomes 900 * 0.1 - 4 = 86. The hysteresis is a difference between
        // two readings, so it takes the factor without the shift: 20 * 0.1 = 2.
        QCOMPARE(condition.value(QStringLiteral("threshold")).toDouble(), 86.0);
        QCOMPARE(condition.value(QStringLiteral("hysteresis")).toDouble(), 2.0);
        QCOMPARE(condition.value(QStringLiteral("units")).toString(), QStringLiteral("C"));
        QVERIFY(app().setPortValue(7, 0, QStringLiteral("threshold"), QStringLiteral("90")));
        // Writing runs the scale backwards: (90 + 4) / 0.1 = 940 for the threshold, and 3 / 0.1 =
        // 30 for the hysteresis below.
        QCOMPARE(stored("portThreshold", 7), 940.0);
        QVERIFY(app().setPortValue(7, 0, QStringLiteral("hysteresis"), 3));
        QCOMPARE(stored("portHyst", 7), 30.0);
    }

    void portValuesAndSaving()
    {
        // powerOn belongs to the port, so the condition index passed with it has no effect: it is
        // read back from the record itself below.
        QVERIFY(app().setPortValue(2, 2, QStringLiteral("powerOn"), QStringLiteral("7")));
        QVERIFY(app().setPortValue(2, -1, QStringLiteral("inactiveDelay"), 1500));
        QVERIFY(!app().setPortValue(2, -1, QStringLiteral("active"), QStringLiteral("many")));
        app().saveProject();
        // The path is copied before closing, since it is needed again once the project is gone.
        const QString path = project().projectPath;
        app().closeProject();
        // Opening the project again takes the values from disk, so the checks below prove the
        // saving and not just the memory.
        QVERIFY(app().openProject(path));
        const QVariantMap record = app().portEditorData(2);
        QCOMPARE(record.value(QStringLiteral("powerOn")).toDouble(), 7.0);
        QCOMPARE(record.value(QStringLiteral("inactiveDelay")).toDouble(), 1500.0);
    }

    void withoutPortEditor()
    {
        // Replaces the fixture from init() by one whose definition gives no port editor record.
        // The new fixture is complete before the old one is destroyed.
        fixture = std::make_unique<AppFixture>();
        QVERIFY(createFixtureProject(*fixture, QStringLiteral("logfields-ecu.ini")));
        QCOMPARE(app().portEditorData(0), QVariantMap());
        QVERIFY(!app().setPortValue(0, -1, QStringLiteral("enabled"), 1));
    }
};

// The Q_OBJECT class is declared in this source file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestPortEditor)
#include "tst_porteditor.moc"
