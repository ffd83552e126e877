// The ECU's own log-field selection: which datalog entries are offered,
// how a choice fills the two logging arrays, the refusals with their
// status texts, and resolution limits.

#include "DataServicesProject.h"

#include "dialogs/DialogController.h"
#include "viewdata/LogChannels.h"

// Runs the log-field selection against a project made from logfields-ecu.ini and checks both what
// it offers and what it writes to the tune. Tests take a selector item from a built dialog, hand
// it to setLogFields, setLogFieldSelected or logFieldData, and read the offset and length arrays
// back through the project manager. Two selectors are used: the ecuLogging one has eight slots,
// and the pairLogging one has two slots and a byte limit that follows logBudget. init() makes a
// new fixture before each test, so the arrays written by one test are not seen by the next.
class TestLogField : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    AppController &app() { return *fixture->app; }
    vl::project::ProjectManager &project() { return app().projectManager(); }

    // The dialog is built anew on each call and its selector picked by type name, so the map is
    // the one the dialog itself would hand over.
    QVariantMap item()
    {
        return findNode(app().dialogs()->buildDialog(QStringLiteral("ecuLogging")), QStringLiteral("typeName"),
                        QStringLiteral("LogFieldSelector"));
    }
    QVariantMap pairItem()
    {
        return findNode(app().dialogs()->buildDialog(QStringLiteral("pairLogging")), QStringLiteral("typeName"),
                        QStringLiteral("LogFieldSelector"));
    }
    QList<int> elements(const char *field, int count)
    {
        QList<int> values;
        for (int i = 0; i < count; ++i)
            values << int(project().value(QLatin1String(field), i));
        return values;
    }
    // Names come back in the order the data lists them, so a comparison checks the order as well
    // as the content.
    QStringList entryNames(const QVariantMap &data, bool selectedOnly = false)
    {
        QStringList names;
        for (const QVariant &entry : data.value(QStringLiteral("entries")).toList()) {
            if (!selectedOnly || entry.toMap().value(QStringLiteral("selected")).toBool())
                names << entry.toMap().value(QStringLiteral("name")).toString();
        }
        return names;
    }

private slots:
    void init()
    {
        // init() also runs before each data row, so a refused or accepted choice in one row leaves
        // nothing for the next.
        fixture = std::make_unique<AppFixture>();
        QVERIFY(createFixtureProject(*fixture, QStringLiteral("logfields-ecu.ini")));
    }
    void cleanup() { fixture.reset(); }

    void channelSizes_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("bytes");
        QTest::newRow("U16") << "rpm" << 2;
        QTest::newRow("S08") << "clt" << 1;
        QTest::newRow("F32") << "afr" << 4;
        // Zero means the channel has no byte size of its own. A computed channel is logged through
        // its source instead, as computedEntryWritesItsSource() shows for mapBar.
        QTest::newRow("bits") << "status" << 0;
        QTest::newRow("computed") << "mapBar" << 0;
    }
    void channelSizes()
    {
        QFETCH(QString, channel);
        QFETCH(int, bytes);
        // A row's channel has to exist in the definition, since the result of find() is
        // dereferenced at once.
        QCOMPARE(vl::viewdata::logChannelBytes(*project().definition->OutputChannels.find(channel)), bytes);
    }

    void offeredEntries()
    {
        const QVariantMap data = app().logFieldData(item());
        // Bits, a cycle and tune constants only are left out.
        QCOMPARE(entryNames(data), QStringList({"rpm", "map", "mapBar", "afr", "clt", "seconds"}));
        QCOMPARE(data.value(QStringLiteral("capacity")).toInt(), 8);
        QCOMPARE(data.value(QStringLiteral("maxBytes")).toDouble(), 32.0);
        QCOMPARE(data.value(QStringLiteral("usedBytes")).toInt(), 0);
        QCOMPARE(data.value(QStringLiteral("entries")).toList().at(2).toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("MAP bar"));
    }

    void computedEntryWritesItsSource()
    {
        // The selector has eight slots, so elements 8 to 15 lie past them. Filled with 77, they
        // show any write beyond the slots, while the zeros in 1 to 7 show that unused slots are
        // written too.
        for (int i = 8; i < 16; ++i)
            project().setValue(QStringLiteral("logOffsets"), i, 77);
        QVERIFY(app().setLogFieldSelected(item(), QStringLiteral("mapBar"), true));
        QCOMPARE(elements("logOffsets", 16), QList<int>({6, 0, 0, 0, 0, 0, 0, 0, 77, 77, 77, 77, 77, 77, 77, 77}));
        QCOMPARE(elements("logLens", 8), QList<int>({2, 0, 0, 0, 0, 0, 0, 0}));
        const QVariantMap data = app().logFieldData(item());
        // The selected marks are worked out from the arrays. Only mapBar was chosen, but its
        // source map is now logged, so map counts as selected as well.
        QCOMPARE(entryNames(data, true), QStringList({"map", "mapBar"}));
        // Two bytes and not four: a source shared by two entries takes one slot and is counted
        // once.
        QCOMPARE(data.value(QStringLiteral("usedBytes")).toInt(), 2);
    }

    void deselectingASharedSource()
    {
        QVERIFY(app().setLogFields(item(), {QStringLiteral("mapBar"), QStringLiteral("rpm")}));
        // Definition order, not the order asked for.
        QCOMPARE(elements("logOffsets", 3), QList<int>({4, 6, 0}));
        QCOMPARE(entryNames(app().logFieldData(item()), true), QStringList({"rpm", "map", "mapBar"}));
        // mapBar cannot be had without map, so taking map away drops both. The slots are then
        // filled again from the entries left: rpm keeps offset 4 and the second slot returns to 0.
        QVERIFY(app().setLogFieldSelected(item(), QStringLiteral("map"), false));
        QCOMPARE(entryNames(app().logFieldData(item()), true), QStringList({"rpm"}));
        QCOMPARE(elements("logOffsets", 2), QList<int>({4, 0}));
        QCOMPARE(elements("logLens", 2), QList<int>({2, 0}));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<int>("budget");
        QTest::addColumn<QString>("status");
        // refusals() sets "Ready" beforehand, so a row expecting it checks that the refusal leaves
        // the status text alone.
        QTest::newRow("not offered") << QStringList{"sparkOn"} << 10 << "Ready";
        QTest::newRow("cycle") << QStringList{"rpm", "loopA"} << 10 << "Ready";
        // The sizes add up to 2 + 2 + 1 = 5 bytes, within the budget of 10, so the two slots are
        // the only reason to refuse.
        QTest::newRow("three sources, two slots") << QStringList{"rpm", "map", "clt"} << 10
                                                  << "Too many source channels for the logging arrays";
        // Two sources fit the two slots, but 2 + 2 = 4 bytes are over 3.
        QTest::newRow("over the byte budget") << QStringList{"rpm", "map"} << 3
                                              << "Selected fields exceed the maximum logging bytes";
        // A budget of 0 is a real limit and does not mean unlimited: the single byte of clt is
        // already too much.
        QTest::newRow("budget 0 refuses any") << QStringList{"clt"} << 0
                                              << "Selected fields exceed the maximum logging bytes";
    }
    void refusals()
    {
        QFETCH(QStringList, channels);
        QFETCH(int, budget);
        QFETCH(QString, status);
        project().setValue(QStringLiteral("logBudget"), 0, budget);
        // One slot is filled before the attempt, so a refusal that cleared or half wrote the
        // arrays would show in the comparisons at the end.
        project().setValue(QStringLiteral("pairOffsets"), 0, 8);
        project().setValue(QStringLiteral("pairLens"), 0, 1);
        app().setStatusMessage(QStringLiteral("Ready"));
        QVERIFY(!app().setLogFields(pairItem(), channels));
        QCOMPARE(app().statusMessage(), status);
        QCOMPARE(elements("pairOffsets", 2), QList<int>({8, 0}));
        QCOMPARE(elements("pairLens", 2), QList<int>({1, 0}));
    }

    void budgetAndClearing()
    {
        project().setValue(QStringLiteral("logBudget"), 0, 3);
        // 2 + 1 = 3 bytes meet the budget exactly, which is still accepted.
        QVERIFY(app().setLogFields(pairItem(), {QStringLiteral("rpm"), QStringLiteral("clt")}));
        QCOMPARE(elements("pairLens", 2), QList<int>({2, 1}));
        project().setValue(QStringLiteral("logBudget"), 0, 0);
        QCOMPARE(app().logFieldData(pairItem()).value(QStringLiteral("maxBytes")).toDouble(), 0.0);
        // An empty choice needs no bytes, so it passes even with a budget of 0 and clears both
        // slots.
        QVERIFY(app().setLogFields(pairItem(), {}));
        QCOMPARE(elements("pairLens", 2), QList<int>({0, 0}));
    }

    void slotOfWrongSizeSelectsNothing()
    {
        project().setValue(QStringLiteral("logOffsets"), 0, 12); // afr is four bytes there
        project().setValue(QStringLiteral("logLens"), 0, 2);
        const QVariantMap data = app().logFieldData(item());
        QCOMPARE(entryNames(data, true), QStringList());
        // The used bytes are the sum of the stored lengths, whether or not a slot matches an
        // entry.
        QCOMPARE(data.value(QStringLiteral("usedBytes")).toInt(), 2);
    }

    void withoutDefinition()
    {
        // The item is taken while the project is open, so the calls below get a proper selector
        // and have only the closed project to refuse for.
        const QVariantMap selector = item();
        app().closeProject();
        QCOMPARE(app().logFieldData(selector), QVariantMap());
        QVERIFY(!app().setLogFields(selector, {}));
        QVERIFY(!app().setLogFieldSelected(selector, QStringLiteral("rpm"), true));
    }

    // A chain of 65 names is refused like a cycle; the same chain entered
    // one name lower (64 names) resolves, whichever is resolved first.
    void resolutionDepth()
    {
        // The loop links deep0 to deep63 and the last link ends in rpm. From deep0 that is 64
        // names and rpm, 65 in all; from deep1 it is 64.
        QByteArray chain = "[OutputChannels]\n";
        for (int i = 0; i < 63; ++i)
            chain += QByteArray("   deep") + QByteArray::number(i) + " = { deep" + QByteArray::number(i + 1) + " + 0 }\n";
        // deep1 is resolved (and remembered) first, then met again one name deeper.
        chain += "   deep63 = { rpm + 0 }\n[Datalog]\n   entry = deep1, \"Deep 1\", int, \"%d\"\n"
                 "   entry = deep0, \"Deep 0\", int, \"%d\"\n";
        // This fixture takes the place of the one from init(), because the chain has to be in the
        // definition when the project is made.
        fixture = std::make_unique<AppFixture>();
        QVERIFY(createFixtureProject(*fixture, QStringLiteral("logfields-ecu.ini"), chain));
        const QMap<QString, QSet<QString>> map = vl::viewdata::logDependencies(*project().definition);
        QVERIFY(!map.contains(QStringLiteral("deep0")));
        QCOMPARE(map.value(QStringLiteral("deep1")), QSet<QString>({QStringLiteral("rpm")}));
        QVERIFY(!entryNames(app().logFieldData(item())).contains(QStringLiteral("deep0")));
    }
};

QTEST_MAIN(TestLogField)
#include "tst_logfield.moc"
