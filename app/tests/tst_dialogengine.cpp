// The dialog engine on fixture definitions: what a name resolves to, item
// conversion and embedding (two trees frozen as canonical JSON), the
// standard screens, the snapshot's change tracking and signal order, the
// cut of an oversized dialog, and the surface the views bind to.

#include "QmlViewFixture.h"
#include "TestSupport.h"

#include "dialogs/DialogController.h"
#include "dialogs/DialogSnapshot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>

#include <cmath>

namespace {

// An index past the end, or a node with no "items" list, gives an empty map. A wrong tree
// therefore fails the comparison that follows and does not crash the test.
QVariantMap item(const QVariantMap &node, int index)
{
    return node.value(QStringLiteral("items")).toList().value(index).toMap();
}

// A node with no "items" key gives an empty list, so size checks see 0.
QVariantList items(const QVariantMap &node)
{
    return node.value(QStringLiteral("items")).toList();
}

// Two equal trees give the same bytes, because both the variant map and the JSON object keep their
// keys sorted. The text can therefore be compared with a file and searched for a key at any depth.
QByteArray canonicalJson(const QVariantMap &tree)
{
    return QJsonDocument(QJsonObject::fromVariantMap(tree)).toJson(QJsonDocument::Indented);
}

// Signals of a snapshot in the order they came.
struct SignalOrder {
    QStringList names;
    // The lambdas hold this object's address and no context object ends the connections. It must
    // not be copied or moved, and the snapshot must not signal after it is gone. Connect before
    // the first refresh, or that refresh's signals are not recorded.
    explicit SignalOrder(DialogSnapshot &snapshot)
    {
        QObject::connect(&snapshot, &DialogSnapshot::enabledChanged, [this] { names << QStringLiteral("enabled"); });
        QObject::connect(&snapshot, &DialogSnapshot::nodeChanged, [this] { names << QStringLiteral("node"); });
    }
    // Hands over the names and leaves the list empty, so a call reports just the signals since the
    // previous one.
    QStringList take() { return std::exchange(names, {}); }
};

// Messages of the dialog engine's log category.
QStringList g_engineMessages;
// The handler in force before captureEngineMessages was installed. It serves to pass on other
// categories and to restore the old state afterwards.
QtMessageHandler g_previousHandler = nullptr;
// Engine messages are kept in the list and not printed. Everything else goes on to the previous
// handler, so Qt Test still receives its own share while the capture is installed.
void captureEngineMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "velmora.dialogs")
        g_engineMessages << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// In alphabetical order, because QVariantMap::keys() returns sorted keys and the lists are
// compared position by position. An extra key in a wrapper fails the comparison just as a missing
// one does.
const QStringList kWrapperKeys{QStringLiteral("items"), QStringLiteral("kind"), QStringLiteral("label"),
                               QStringLiteral("layout"), QStringLiteral("name")};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so application
// state, the open project and tune changes do not carry over. A test that needs a definition opens
// its project itself, before it builds anything.
class TestDialogEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // Shared by all tests of the run and deleted with this object, which is why openProject()
    // gives its projects differing names.
    QTemporaryDir projects;

    // The reference ends with the fixture in cleanup(), so it must not be kept from one test to
    // the next.
    AppController &app() { return fixture->services.app; }
    DialogController *dialogs() { return app().dialogs(); }

    // Creates an offline project on the mock protocol, so conditions see the tune but no ECU data.
    // A failed QVERIFY here marks the test as failed but returns only from this helper.
    void openProject(const QString &definition)
    {
        QVERIFY(app().createProject(QStringLiteral("p%1").arg(QDateTime::currentMSecsSinceEpoch()), projects.path(),
                                    QString(), fixturePath(definition),
                                    {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                     {QStringLiteral("workOffline"), true}}));
    }
    // Changes the tune alone. A tree built earlier stays as it was; the effect shows on the next
    // buildDialog() or refresh().
    void setTune(const char *field, double value)
    {
        app().projectManager().setValue(QLatin1String(field), 0, value);
    }
    // Its failure returns only from this helper, so a call belongs at the end of a test, where
    // nothing further relies on the result.
    void compareGolden(const QVariantMap &tree, const QString &golden)
    {
        const QByteArray actual = canonicalJson(tree);
        QFile expected(fixturePath(golden));
        // A golden that cannot be opened counts as different, so a first run without the file also
        // writes the built tree. The comparison is byte by byte with no newline translation: a
        // changed line ending or a missing final newline is a difference.
        if (!expected.open(QIODevice::ReadOnly) || actual != expected.readAll()) {
            // The built tree goes beside the test program under the golden's name, ready to be
            // compared with the expected file and copied over it when the change is intended.
            QFile out(QDir(QCoreApplication::applicationDirPath()).filePath(golden));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual);
            QFAIL(qPrintable(QStringLiteral("%1 differs; the built tree is in %2").arg(golden, out.fileName())));
        }
    }

private slots:
    // Clearing the captured messages here lets oversizedDialogIsCut() count from zero.
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        g_engineMessages.clear();
    }
    // Runs after a failed test too, so the old application is gone before init() makes the next
    // one.
    void cleanup() { fixture.reset(); }

    // The standard screens are listed because they could in principle be built without a
    // definition. The clock is the strictest case: with a project open it shows even on
    // dialogs.ini, which lacks what several other screens need.
    void nothingWithoutProject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("definition dialog name") << QStringLiteral("items");
        QTest::newRow("standard screen") << QStringLiteral("std_injection");
        QTest::newRow("clock") << QStringLiteral("std_ms3Rtc");
    }
    void nothingWithoutProject()
    {
        QFETCH(QString, name);
        QVERIFY(dialogs()->buildDialog(name).isEmpty());
        DialogSnapshot snapshot;
        // A plain refresh reports whether the held tree changed. A new snapshot holds an empty
        // tree and gets another empty one, so the answer is false. A tracking refresh answers
        // differently; see the end of trackingAndPlainRefreshes().
        QVERIFY(!snapshot.refresh(dialogs(), name));
        QVERIFY(snapshot.node().isEmpty());
    }

    void resolution_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("firstKind"); // empty: nothing can be shown
        // True when the name leads to something other than a dialog of the definition, which then
        // arrives as the single item of a dialog made around it.
        QTest::addColumn<bool>("wrapper");

        // The expected kind settles the order of the search: the name gives "help", so the topic
        // wins over a dialog of the same name.
        QTest::newRow("help topic before a dialog")
            << QStringLiteral("helpTopic") << QStringLiteral("Help topic") << QStringLiteral("help") << true;
        QTest::newRow("tool before a dialog") << QStringLiteral("smallGen") << QStringLiteral("Small generator")
                                              << QStringLiteral("tableGenerator") << true;
        // A tool whose table is absent does not end the search. The dialog of that name is found
        // next and comes back itself, hence "field" as first kind and no wrapper.
        QTest::newRow("tool without its table passed over")
            << QStringLiteral("orphanTool") << QStringLiteral("Dialog under the name of a tool without its table")
            << QStringLiteral("field") << false;
        QTest::newRow("table by its 3-D name")
            << QStringLiteral("smallMap") << QStringLiteral("Small table") << QStringLiteral("table") << true;
        // The two panels have no title of their own, so the label is empty and not a copy of the
        // name.
        QTest::newRow("indicator panel") << QStringLiteral("lamps") << QString() << QStringLiteral("runtimePanel")
                                         << true;
        QTest::newRow("readout panel") << QStringLiteral("readouts") << QString() << QStringLiteral("runtimePanel")
                                       << true;
        QTest::newRow("clock") << QStringLiteral("std_ms3Rtc") << QStringLiteral("Real-Time Clock")
                               << QStringLiteral("ms3Rtc") << true;
        // The std_ prefix does not reserve a name: a dialog the definition declares under it is
        // still found.
        QTest::newRow("definition's own std_ dialog")
            << QStringLiteral("std_custom") << QStringLiteral("Own dialog under a std_ name")
            << QStringLiteral("field") << false;
        // For the three rows with an empty kind, the test checks just that the map is empty and
        // never reads the label or wrapper columns.
        QTest::newRow("unknown name") << QStringLiteral("nothing") << QString() << QString() << false;
        QTest::newRow("names keep their letter case") << QStringLiteral("Items") << QString() << QString() << false;
        QTest::newRow("std_ name unknown everywhere") << QStringLiteral("std_nothing") << QString() << QString()
                                                      << false;
    }
    void resolution()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, firstKind);
        QFETCH(bool, wrapper);
        openProject(QStringLiteral("dialogs.ini"));
        const QVariantMap tree = dialogs()->buildDialog(name);
        // Ends the test early, as an empty map has no kind, name or items to compare.
        if (firstKind.isEmpty()) {
            QVERIFY(tree.isEmpty());
            return;
        }
        // The root is a "dialog" whatever the name led to, and it carries the requested name.
        // Views can thus treat a help topic, a table and a real dialog alike.
        QCOMPARE(tree.value(QStringLiteral("kind")).toString(), QStringLiteral("dialog"));
        QCOMPARE(tree.value(QStringLiteral("name")).toString(), name);
        QCOMPARE(tree.value(QStringLiteral("label")).toString(), label);
        QCOMPARE(item(tree, 0).value(QStringLiteral("kind")).toString(), firstKind);
        // The exact key set and the single item are required of wrappers only; a dialog from the
        // definition may have more of both.
        if (wrapper) {
            QCOMPARE(tree.keys(), kWrapperKeys);
            QCOMPARE(items(tree).size(), 1);
        }
    }

    void wrappedTargets()
    {
        openProject(QStringLiteral("dialogs.ini"));
        const QVariantMap help = item(dialogs()->buildDialog(QStringLiteral("helpTopic")), 0);
        // The topic's separate text lines arrive as one string joined by a newline.
        QCOMPARE(help.value(QStringLiteral("text")).toString(), QStringLiteral("First line\nSecond line"));
        QCOMPARE(help.value(QStringLiteral("url")).toString(), QStringLiteral("https://example.invalid/help"));
        // The generator and the table both point at the table's own id. "smallGen" and "smallMap"
        // are just the names they were asked for by, and both lead to "smallTbl".
        const QVariantMap generator = item(dialogs()->buildDialog(QStringLiteral("smallGen")), 0);
        QCOMPARE(generator.value(QStringLiteral("id")).toString(), QStringLiteral("smallTbl"));
        const QVariantMap table = item(dialogs()->buildDialog(QStringLiteral("smallMap")), 0);
        QCOMPARE(table.value(QStringLiteral("id")).toString(), QStringLiteral("smallTbl"));
        // Asking by the 3-D name is what sets this flag on the table item.
        QCOMPARE(table.value(QStringLiteral("show3D")).toBool(), true);
        const QVariantMap readouts = item(dialogs()->buildDialog(QStringLiteral("readouts")), 0);
        QCOMPARE(readouts.value(QStringLiteral("columns")).toInt(), 1);
        QCOMPARE(readouts.value(QStringLiteral("panelType")).toString(), QStringLiteral("readouts"));
    }

    // Every item kind, accents, hidden items, rows before panels and a
    // top-level dialog without a title.
    void itemConversionGolden()
    {
        openProject(QStringLiteral("dialogs.ini"));
        compareGolden(dialogs()->buildDialog(QStringLiteral("items")), QStringLiteral("dialogs-items.json"));
    }

    // Sibling panels of one dialog, an embedded readout panel, a border
    // layout and an embedded dialog without a title.
    void embeddingGolden()
    {
        openProject(QStringLiteral("dialogs.ini"));
        // The golden holds the tree as built with launchOn at 1, so the tune must be set before
        // the build.
        setTune("launchOn", 1);
        compareGolden(dialogs()->buildDialog(QStringLiteral("siblings")), QStringLiteral("dialogs-siblings.json"));
    }

    // The two kinds of condition act differently: a hidden item is absent from the tree, while a
    // disabled one stays in it with "enabled" set to false.
    void conditionsFollowTheTune()
    {
        openProject(QStringLiteral("dialogs.ini"));
        // Builds the dialog anew on each call, so the same lambda shows the state before and after
        // the tune change.
        const auto labels = [this] {
            QStringList list;
            for (const QVariant &entry : items(dialogs()->buildDialog(QStringLiteral("items"))))
                list << entry.toMap().value(QStringLiteral("label")).toString();
            return list;
        };
        // A new tune is expected to have launch off; the checks after setTune() then prove that
        // the change came from launchOn.
        QVERIFY(!labels().contains(QStringLiteral("Shown while launch is on")));
        QCOMPARE(item(dialogs()->buildDialog(QStringLiteral("items")), 0).value(QStringLiteral("enabled")).toBool(),
                 false);
        setTune("launchOn", 1);
        QVERIFY(labels().contains(QStringLiteral("Shown while launch is on")));
        QCOMPARE(item(dialogs()->buildDialog(QStringLiteral("items")), 0).value(QStringLiteral("enabled")).toBool(),
                 true);
    }

    void cyclesAndDepth()
    {
        openProject(QStringLiteral("dialogs.ini"));
        // The embedding that would lead back into a dialog already being built is dropped, and its
        // other items stay. Here one field is left. In the longer loop, loopA keeps loopB as a
        // panel and loopB keeps just its field.
        const QVariantMap self = dialogs()->buildDialog(QStringLiteral("selfCycle"));
        QCOMPARE(items(self).size(), 1);
        QCOMPARE(item(self, 0).value(QStringLiteral("kind")).toString(), QStringLiteral("field"));

        const QVariantMap loop = dialogs()->buildDialog(QStringLiteral("loopA"));
        QCOMPARE(items(loop).size(), 1);
        const QVariantMap inner = item(loop, 0);
        QCOMPARE(inner.value(QStringLiteral("kind")).toString(), QStringLiteral("panel"));
        QCOMPARE(inner.value(QStringLiteral("name")).toString(), QStringLiteral("loopB"));
        QCOMPARE(items(inner).size(), 1);
        QCOMPARE(item(inner, 0).value(QStringLiteral("kind")).toString(), QStringLiteral("field"));

        // Six levels of embedding are built, the seventh is left out.
        QVariantMap level = dialogs()->buildDialog(QStringLiteral("depth0"));
        int depth = 0;
        while (true) {
            // A local copy of the list keeps the iterator valid while level is replaced further
            // down.
            const QVariantList list = items(level);
            const auto panel = std::find_if(list.begin(), list.end(), [](const QVariant &entry) {
                return entry.toMap().value(QStringLiteral("kind")) == QStringLiteral("panel");
            });
            // The walk ends at the first level without a panel, so it relies on the builder's
            // limit to finish.
            if (panel == list.end())
                break;
            level = panel->toMap();
            ++depth;
        }
        // Starting from depth0 at 0, the count rises by one for each panel entered: depth1 gives
        // 1, and depth6 gives 6.
        QCOMPARE(depth, 6);
        QCOMPARE(level.value(QStringLiteral("name")).toString(), QStringLiteral("depth6"));
        // One item remains because the panel for the seventh level was dropped. The same dialog
        // has two items when requested directly, so the depth is counted from the requested dialog
        // and is no property of the dialog itself.
        QCOMPARE(items(level).size(), 1);
        // The deepest dialog requested on its own is whole.
        QCOMPARE(items(dialogs()->buildDialog(QStringLiteral("depth6"))).size(), 2);
    }

    void missingPrerequisites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        // Shared by the rows that end up on page 1, so they all expect the constants without a
        // number at the end.
        const QString injection = QStringLiteral(
            "This screen needs reqFuel, nCylinders, divider, alternate, nInjectors in the INI, and this INI does not "
            "have them.");
        QTest::newRow("injection") << QStringLiteral("std_injection") << QStringLiteral("Injection") << injection;
        // The injection screen has a single page. The "#2" changes neither the title nor the
        // constants asked for, but it stays in the item's name.
        QTest::newRow("injection ignores its page")
            << QStringLiteral("std_injection#2") << QStringLiteral("Injection") << injection;
        // A valid page number is added to each constant, so reqFuel becomes reqFuel2, and it
        // appears in the title.
        QTest::newRow("constants, page 2")
            << QStringLiteral("std_constants#2") << QStringLiteral("Engine constants, page 2")
            << QStringLiteral("This screen needs reqFuel2, nCylinders2, divider2, alternate2, nInjectors2 in the INI, "
                              "and this INI does not have them.");
        // A page that cannot be read as a number falls back to page 1, with the plain title and
        // plain constants. The negative page in the next row does the same.
        QTest::newRow("constants, page not a number")
            << QStringLiteral("std_constants#x") << QStringLiteral("Engine constants") << injection;
        QTest::newRow("constants, negative page")
            << QStringLiteral("std_constants#-1") << QStringLiteral("Engine constants") << injection;
        // Channels and constants are named in one list, with the word "channel" marking the
        // former.
        QTest::newRow("throttle") << QStringLiteral("std_tpscal") << QStringLiteral("Calibrate throttle position sensor")
                                  << QStringLiteral("This screen needs the tpsADC channel, tpsMin, tpsMax in the INI, "
                                                    "and this INI does not have them.");
        // Three accepted names make up one requirement, so the sentence ends in "it" and not
        // "them". The advance channel is present in dialogs.ini and is therefore not listed.
        QTest::newRow("trigger wizard with its advance channel")
            << QStringLiteral("std_trigwiz") << QStringLiteral("Trigger wizard")
            << QStringLiteral("This screen needs a trigger offset (triggerOffset, TrigAng, globalTriggerAngleOffset) "
                              "in the INI, and this INI does not have it.");
    }
    void missingPrerequisites()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, message);
        openProject(QStringLiteral("dialogs.ini"));
        const QVariantMap tree = dialogs()->buildDialog(name);
        // A screen that cannot be shown is still a normal wrapper and not an empty map, so the
        // user gets a reason in place of a blank view.
        QCOMPARE(tree.keys(), kWrapperKeys);
        QCOMPARE(tree.value(QStringLiteral("label")).toString(), title);
        QCOMPARE(tree.value(QStringLiteral("layout")).toString(), QStringLiteral("yaxis"));
        QCOMPARE(items(tree).size(), 1);
        const QVariantMap missing = item(tree, 0);
        QCOMPARE(missing.value(QStringLiteral("kind")).toString(), QStringLiteral("stdMissing"));
        // The full requested name is kept, page included: "std_constants#2" and not
        // "std_constants".
        QCOMPARE(missing.value(QStringLiteral("name")).toString(), name);
        QCOMPARE(missing.value(QStringLiteral("message")).toString(), message);
    }

    void injectionScreens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("left");    // kinds and names of the left column
        QTest::addColumn<QStringList>("control"); // constants of the control panel

        // The page is ignored when constants are looked up, yet it is part of the names built from
        // the request. Hence "std_injection#3:reqFuel" beside plain "nCylinders".
        QTest::newRow("injection, page ignored")
            << QStringLiteral("std_injection#3") << QStringLiteral("Injection")
            << QStringList{QStringLiteral("stdReqFuel std_injection#3:reqFuel")}
            << QStringList{QStringLiteral("algorithm"), QStringLiteral("alternate"), QStringLiteral("twoStroke"),
                           QStringLiteral("nCylinders"), QStringLiteral("nInjectors"), QStringLiteral("engineType")};
        // Same control panel as the injection screen; the difference lies in the left column,
        // which gains the injector and baro panels.
        QTest::newRow("engine constants")
            << QStringLiteral("std_constants") << QStringLiteral("Engine constants")
            << QStringList{QStringLiteral("stdReqFuel std_constants:reqFuel"),
                           QStringLiteral("panel std_constants:injector"), QStringLiteral("panel std_constants:baro")}
            << QStringList{QStringLiteral("algorithm"), QStringLiteral("alternate"), QStringLiteral("twoStroke"),
                           QStringLiteral("nCylinders"), QStringLiteral("nInjectors"), QStringLiteral("engineType")};
    }
    void injectionScreens()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QStringList, left);
        QFETCH(QStringList, control);
        openProject(QStringLiteral("std.ini"));
        const QVariantMap tree = dialogs()->buildDialog(name);
        QCOMPARE(tree.keys(), kWrapperKeys);
        QCOMPARE(tree.value(QStringLiteral("label")).toString(), title);
        QCOMPARE(tree.value(QStringLiteral("layout")).toString(), QStringLiteral("xaxis"));
        const QVariantMap leftPanel = item(tree, 0);
        // Inner panels take the requested name plus a colon and their role, for example
        // "std_injection#3:left".
        QCOMPARE(leftPanel.value(QStringLiteral("name")).toString(), name + QStringLiteral(":left"));
        QCOMPARE(leftPanel.value(QStringLiteral("label")).toString(), QString());
        // Kind and name are joined into one string per entry, such as "panel std_constants:baro",
        // so a single comparison checks type, name and order.
        QStringList leftKinds;
        for (const QVariant &entry : items(leftPanel))
            leftKinds << entry.toMap().value(QStringLiteral("kind")).toString() + QLatin1Char(' ')
                             + entry.toMap().value(QStringLiteral("name")).toString();
        QCOMPARE(leftKinds, left);
        const QVariantMap reqFuel = item(leftPanel, 0);
        // The suffix is what a page adds to the constants. It is empty even for "std_injection#3",
        // because that screen ignores its page.
        QCOMPARE(reqFuel.value(QStringLiteral("suffix")).toString(), QString());
        // Tells the shared required-fuel item which of the two screens it stands in.
        QCOMPARE(reqFuel.value(QStringLiteral("constants")).toBool(), name.startsWith(QLatin1String("std_constants")));
        QCOMPARE(reqFuel.value(QStringLiteral("isPanel")).toBool(), false);

        const QVariantMap controlPanel = item(tree, 1);
        QCOMPARE(controlPanel.value(QStringLiteral("name")).toString(), name + QStringLiteral(":control"));
        QCOMPARE(controlPanel.value(QStringLiteral("label")).toString(), QStringLiteral("Injection control"));
        QStringList constants;
        for (const QVariant &entry : items(controlPanel))
            constants << entry.toMap().value(QStringLiteral("fieldName")).toString();
        QCOMPARE(constants, control);
        // Index 1 is the field "alternate", shown here under a title of its own and not under the
        // constant's name.
        QCOMPARE(item(controlPanel, 1).value(QStringLiteral("label")).toString(), QStringLiteral("Injector staging"));
        // The complete key set of a field row, sorted. A plain build adds no "path"; that key
        // comes from a snapshot that tracks enable states.
        QCOMPARE(item(controlPanel, 1).keys(),
                 (QStringList{QStringLiteral("enabled"), QStringLiteral("fieldName"), QStringLiteral("kind"),
                              QStringLiteral("label"), QStringLiteral("orientation"), QStringLiteral("radio"),
                              QStringLiteral("readOnly"), QStringLiteral("slider")}));
    }

    void otherStandardScreens()
    {
        openProject(QStringLiteral("std.ini"));
        // std.ini has the constants of page 1 but not those of page 2, so the same screen works
        // for one page and reports what is missing for the other.
        const QVariantMap pageTwo = dialogs()->buildDialog(QStringLiteral("std_constants#2"));
        QCOMPARE(item(pageTwo, 0).value(QStringLiteral("kind")).toString(), QStringLiteral("stdMissing"));

        const QVariantMap throttle = item(dialogs()->buildDialog(QStringLiteral("std_tpscal")), 0);
        QCOMPARE(throttle.value(QStringLiteral("kind")).toString(), QStringLiteral("stdTpsCal"));
        QCOMPARE(throttle.value(QStringLiteral("maxAdc")).toDouble(), 1023.0);

        const QVariantMap wizard = item(dialogs()->buildDialog(QStringLiteral("std_trigwiz")), 0);
        // One of the three accepted offset names, and the one this definition has.
        QCOMPARE(wizard.value(QStringLiteral("field")).toString(), QStringLiteral("TrigAng"));
        QCOMPARE(wizard.value(QStringLiteral("channel")).toString(), QStringLiteral("advance"));
        QCOMPARE(wizard.value(QStringLiteral("units")).toString(), QStringLiteral("deg BTDC"));
        QCOMPARE(wizard.value(QStringLiteral("digits")).toInt(), 1);
        QCOMPARE(wizard.value(QStringLiteral("lockField")).toString(), QStringLiteral("timingMode"));
        QCOMPARE(wizard.value(QStringLiteral("lockAmount")).toString(), QStringLiteral("fixedTiming"));

        const QVariantMap realtime = dialogs()->buildDialog(QStringLiteral("std_realtime"));
        QCOMPARE(realtime.value(QStringLiteral("label")).toString(), QStringLiteral("Real-time display"));
        // Channel, title and upper limit are joined with slashes, for example "map/Manifold
        // pressure/250", so one comparison covers all three and the order.
        QStringList summary;
        for (const QVariant &entry : item(realtime, 0).value(QStringLiteral("summary")).toList())
            summary << entry.toMap().value(QStringLiteral("channel")).toString() + QLatin1Char('/')
                           + entry.toMap().value(QStringLiteral("title")).toString() + QLatin1Char('/')
                           + entry.toMap().value(QStringLiteral("max")).toString();
        QCOMPARE(summary, (QStringList{QStringLiteral("rpm/rpm/8000"), QStringLiteral("map/Manifold pressure/250"),
                                       QStringLiteral("coolant/Coolant/120"), QStringLiteral("advance/Advance/50")}));
        // The standard screens evaluate nothing.
        QVERIFY(!dialogs()->liveDependent());
    }

    // A definition naming its channels "RPMValue", "CLT" and so on still
    // fills the summary, in the candidates' order.
    void realtimeSummaryFollowsTheDefinitionsNames()
    {
        openProject(QStringLiteral("std-names.ini"));
        QStringList summary;
        const QVariantMap realtime = dialogs()->buildDialog(QStringLiteral("std_realtime"));
        for (const QVariant &entry : item(realtime, 0).value(QStringLiteral("summary")).toList())
            summary << entry.toMap().value(QStringLiteral("channel")).toString();
        // The number of entries depends on the definition: five here, four with std.ini.
        QCOMPARE(summary, (QStringList{QStringLiteral("RPMValue"), QStringLiteral("MAPValue"), QStringLiteral("CLT"),
                                       QStringLiteral("TPSValue"), QStringLiteral("AFRValue")}));
    }

    void liveDependence()
    {
        openProject(QStringLiteral("dialogs.ini"));
        // The controller's liveDependent() speaks of the latest build, so it has to be read before
        // another dialog is built. The second build below turns it back to false.
        dialogs()->buildDialog(QStringLiteral("liveEnables"));
        QVERIFY(dialogs()->liveDependent());
        dialogs()->buildDialog(QStringLiteral("enables"));
        QVERIFY(!dialogs()->liveDependent());

        DialogSnapshot snapshot;
        QVERIFY(snapshot.refresh(dialogs(), QStringLiteral("liveEnables")));
        QVERIFY(snapshot.liveDependent());
        // The refresh returns false because the tree is the same, yet the flag stays true. A
        // caller must not take "no change" to mean "no live data".
        QVERIFY(!snapshot.refresh(dialogs(), QStringLiteral("liveEnables")));
        QVERIFY(snapshot.liveDependent());
        QVERIFY(snapshot.refresh(dialogs(), QStringLiteral("enables")));
        QVERIFY(!snapshot.liveDependent());
    }

    void enableOnlyChangeKeepsTheTree()
    {
        openProject(QStringLiteral("dialogs.ini"));
        DialogSnapshot snapshot;
        SignalOrder order(snapshot);
        const QString name = QStringLiteral("enables");

        QVERIFY(snapshot.refresh(dialogs(), name, true));
        // The table is announced before the tree, so a view that rebuilds its rows on nodeChanged
        // already finds the new enable states. The reverse order would let new rows read states
        // belonging to the old paths.
        QCOMPARE(order.take(), (QStringList{QStringLiteral("enabled"), QStringLiteral("node")}));
        QCOMPARE(snapshot.enabledRevision(), 1);
        // A copy by value, kept to prove later that the held tree was not replaced.
        const QVariantMap first = snapshot.node();
        // A path is the item's position under its parent, counted from 0, so the third item of the
        // root is "/2".
        QCOMPARE(item(first, 2).value(QStringLiteral("path")).toString(), QStringLiteral("/2"));
        QVERIFY(snapshot.isEnabled(QStringLiteral("/2")));

        // Only an enable state changes: the table moves, the tree stays.
        setTune("idleTarget", 1500);
        // False means the tree was kept, not that nothing happened: the revision goes from 1 to 2
        // and enabledChanged is sent. Keeping the tree spares the views a rebuild, which would
        // cost the user focus and half-typed input.
        QVERIFY(!snapshot.refresh(dialogs(), name, true));
        QCOMPARE(order.take(), QStringList{QStringLiteral("enabled")});
        QCOMPARE(snapshot.enabledRevision(), 2);
        QVERIFY(!snapshot.isEnabled(QStringLiteral("/2")));
        // The held tree still dates from the first refresh, so the current enable state has to be
        // read through isEnabled().
        QCOMPARE(snapshot.node(), first);

        // Nothing changes: no signal.
        QVERIFY(!snapshot.refresh(dialogs(), name, true));
        QVERIFY(order.take().isEmpty());
        QCOMPARE(snapshot.enabledRevision(), 2);

        // An item shows up: the paths after it move, the table first.
        setTune("launchOn", 1);
        QVERIFY(snapshot.refresh(dialogs(), name, true));
        QCOMPARE(order.take(), (QStringList{QStringLiteral("enabled"), QStringLiteral("node")}));
        QCOMPARE(item(snapshot.node(), 2).value(QStringLiteral("label")).toString(),
                 QStringLiteral("Only with launch"));
        // The item that was "/2" has moved to "/3" behind the new one. It is still disabled, as
        // idleTarget is still 1500.
        QVERIFY(!snapshot.isEnabled(QStringLiteral("/3")));
        QVERIFY(snapshot.isEnabled(QStringLiteral("/9")));
    }

    void trackingAndPlainRefreshes()
    {
        openProject(QStringLiteral("dialogs.ini"));
        DialogSnapshot snapshot;
        SignalOrder order(snapshot);
        const QString name = QStringLiteral("siblings");
        // Nothing has been refreshed yet: a path the table does not know counts as enabled.
        QVERIFY(snapshot.isEnabled(QStringLiteral("/0")));

        QVERIFY(snapshot.refresh(dialogs(), name));
        // Searching the whole JSON text covers nested items as well as the top level.
        QVERIFY(!canonicalJson(snapshot.node()).contains("\"path\""));
        // A plain refresh leaves the enable table alone, so just the tree is announced.
        QCOMPARE(order.take(), QStringList{QStringLiteral("node")});

        // The first tracking refresh adopts even an identical tree.
        QVERIFY(snapshot.refresh(dialogs(), name, true));
        // Paths grow with nesting: the first item inside the first panel is "/0/0".
        QCOMPARE(item(item(snapshot.node(), 0), 0).value(QStringLiteral("path")).toString(), QStringLiteral("/0/0"));
        QVERIFY(!snapshot.isEnabled(QStringLiteral("/1")));

        // A plain refresh drops the paths and keeps the table.
        QVERIFY(snapshot.refresh(dialogs(), name));
        QVERIFY(!canonicalJson(snapshot.node()).contains("\"path\""));
        // The table is still that of the last tracking refresh. It no longer follows the tune
        // until tracking is used again.
        QVERIFY(!snapshot.isEnabled(QStringLiteral("/1")));
        // Fills tree and table again, so that the null controller below has something to empty.
        QVERIFY(snapshot.refresh(dialogs(), name, true));

        // A null controller empties the tree and the table.
        order.take();
        // Null is a valid argument and means that nothing is to be shown. The result is true
        // because a filled tree gave way to an empty one.
        QVERIFY(snapshot.refresh(nullptr, name, true));
        QCOMPARE(order.take(), (QStringList{QStringLiteral("enabled"), QStringLiteral("node")}));
        QVERIFY(snapshot.node().isEmpty());
        // "/1" was disabled a moment ago; with the table emptied it is back to the default,
        // enabled.
        QVERIFY(snapshot.isEnabled(QStringLiteral("/1")));
        // With an empty tree held, every tracking refresh adopts again.
        QVERIFY(snapshot.refresh(nullptr, name, true));
    }

    // NaN never equals itself, so an ordinary comparison would report a change on each refresh,
    // and the view would be rebuilt again and again for a gauge whose limits are not known.
    void notANumberIsNoChange()
    {
        openProject(QStringLiteral("dialogs.ini"));
        const QVariantMap gauge = item(dialogs()->buildDialog(QStringLiteral("nanLimits")), 0);
        // Makes sure the fixture really yields a NaN; without one the refreshes below would prove
        // nothing.
        QVERIFY(std::isnan(gauge.value(QStringLiteral("min")).toDouble()));
        // Runs with and without tracking, since both kinds of refresh have to recognise the
        // unchanged tree.
        for (const bool tracking : {false, true}) {
            DialogSnapshot snapshot;
            QVERIFY(snapshot.refresh(dialogs(), QStringLiteral("nanLimits"), tracking));
            QVERIFY(!snapshot.refresh(dialogs(), QStringLiteral("nanLimits"), tracking));
        }
        QVERIFY(DialogSnapshot::sameValue(QVariantList{std::nan(""), 1.0}, QVariantList{std::nan(""), 1.0}));
        // NaN matches NaN alone: against 0.0 it is a real change.
        QVERIFY(!DialogSnapshot::sameValue(QVariantList{std::nan(""), 1.0}, QVariantList{0.0, 1.0}));
        // Same size and same value under another key, so the keys must be compared too.
        QVERIFY(!DialogSnapshot::sameValue(QVariantMap{{QStringLiteral("a"), 1}},
                                           QVariantMap{{QStringLiteral("b"), 1}}));
    }

    void oversizedDialogIsCut()
    {
        openProject(QStringLiteral("dialogs.ini"));
        // The capture surrounds just the three builds. It is removed before the checks, because a
        // failing QCOMPARE leaves the function at once and would otherwise leave the handler
        // installed for later tests.
        g_previousHandler = qInstallMessageHandler(captureEngineMessages);
        const QVariantMap first = dialogs()->buildDialog(QStringLiteral("huge"));
        // The repeat shows that the warning is given once per dialog and not per build; views
        // rebuild often and would flood the log.
        const QVariantMap second = dialogs()->buildDialog(QStringLiteral("huge"));
        const QVariantMap other = dialogs()->buildDialog(QStringLiteral("items"));
        qInstallMessageHandler(g_previousHandler);

        // The root is not counted: exactly kMaxNodes items are left below it. They are the first
        // ones, as the item at index 19999 is labelled "Cell 20000".
        QCOMPARE(items(first).size(), DialogController::kMaxNodes);
        QCOMPARE(item(first, DialogController::kMaxNodes - 1).value(QStringLiteral("label")).toString(),
                 QStringLiteral("Cell 20000"));
        QCOMPARE(first.value(QStringLiteral("label")).toString(), QStringLiteral("Huge"));
        QCOMPARE(second, first);
        QCOMPARE(g_engineMessages.size(), 1);
        QVERIFY(g_engineMessages.first().contains(QStringLiteral("huge")));
        // The limit applies to one build; a cut dialog leaves the next one unaffected.
        QVERIFY(!other.isEmpty());
    }

    // A view makes its own snapshot and refreshes it with App.dialogs.
    void snapshotFromTheViews()
    {
        openProject(QStringLiteral("dialogs.ini"));
        // The bindings run while the item is created, so the project must be open by then. A QML
        // binding follows the properties it reads and not the methods it calls, which is why
        // secondEnabled reads enabledRevision before it calls isEnabled().
        QObject *view = fixture->create("Item {\n"
                                        "    property DialogSnapshot snapshot: DialogSnapshot {}\n"
                                        "    property bool adopted: snapshot.refresh(App.dialogs, \"enables\", true)\n"
                                        "    property string firstPath: snapshot.node().items[0].path\n"
                                        "    property bool secondEnabled: snapshot.enabledRevision >= 0 "
                                        "&& snapshot.isEnabled(\"/1\")\n"
                                        "}\n");
        QVERIFY2(view, qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        QCOMPARE(view->property("adopted").toBool(), true);
        QCOMPARE(view->property("firstPath").toString(), QStringLiteral("/0"));
        QCOMPARE(view->property("secondEnabled").toBool(), false);
        // A binding that fails does not stop the item from being created; it shows up as a warning
        // only, so the list is checked once more at the end.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
    }
};

// Supplies main() with an application object. The moc file has to be included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDialogEngine)
#include "tst_dialogengine.moc"
