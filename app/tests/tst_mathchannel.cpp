// The project's math channels through the application controller: every
// check of a draft with its message, saving and removing with the project
// file and the definition, the session paused once and resumed once around
// every commit (also when saving fails), and a new channel read live from
// the simulated ECU without reconnecting.

#include "AppFixture.h"

#include <QSignalSpy>
#include <QThread>
#include <QScopeGuard>

#include <atomic>

namespace {

// Stands in for the ECU session: counts the two calls a commit makes and
// the thread they run on.
class FakeSession : public QObject
{
    Q_OBJECT

public:
    // Atomic because the slots run on the session's thread while the test reads the counts from
    // its own.
    std::atomic<int> pauses{0};
    std::atomic<int> resumes{0};
    std::atomic<bool> pausedDuringResume{false};
    QThread *seenThread = nullptr;

public slots:
    // The thread is noted before the count goes up, so a test that has seen the new count can read
    // seenThread and find the matching value.
    void pauseDefinitionUpdates()
    {
        seenThread = QThread::currentThread();
        ++pauses;
    }
    void resumeDefinitionUpdates() { ++resumes; }
};

// Turns a result map into one comparable text: empty when "ok" is true, otherwise the error. An
// error text beside a true "ok" is dropped, so a test that cares about that must read the map
// itself.
QString messageOf(const QVariantMap &result)
{
    return result.value(QStringLiteral("ok")).toBool() ? QString() : result.value(QStringLiteral("error")).toString();
}

} // namespace

// Qt Test runs each private slot as a test, except init, cleanup and the slots ending in _data,
// which supply the rows for the test of the same name. Every test works on a project of its own,
// so none relies on channels saved by another.
class TestMathChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    // Valid only between init and cleanup; outside them the fixture is null.
    AppController &app() { return *fixture->app; }

    // A channel with every default, as the wizard starts it.
    QVariantMap draft(const QString &name, const QString &expression)
    {
        QVariantMap map = app().customChannelDefaults();
        map.insert(QStringLiteral("name"), name);
        map.insert(QStringLiteral("expression"), expression);
        return map;
    }

    // A full draft as the wizard holds it, numbers typed as texts.
    QVariantMap wizardDraft(const QString &name, const QString &expression)
    {
        // Digits and gauge maximum are texts here, where draft leaves the defaults untouched, so
        // saving has to convert them. The maximum of 8000 is also what the equal-ends rows of
        // numberChecks_data are built against.
        QVariantMap map = app().customChannelDefaults();
        map.insert(QStringLiteral("name"), name);
        map.insert(QStringLiteral("expression"), expression);
        map.insert(QStringLiteral("digits"), QStringLiteral("2"));
        map.insert(QStringLiteral("gaugeMax"), QStringLiteral("8000"));
        return map;
    }

private slots:
    void init()
    {
        // Runs before every test and every data row, which is why validation can save a channel
        // called "existing" for each row without meeting it already in use.
        fixture = std::make_unique<AppFixture>();
        QVERIFY(fixture->createProject(QStringLiteral("math")));
    }
    void cleanup() { fixture.reset(); }

    void defaultsAndSymbols()
    {
        const QVariantMap defaults = app().customChannelDefaults();
        // An exact count, so a default added to or dropped from the controller has to be reflected
        // here.
        QCOMPARE(defaults.size(), 20);
        QCOMPARE(defaults.value(QStringLiteral("digits")).toInt(), 2);
        QCOMPARE(defaults.value(QStringLiteral("gaugeCategory")).toString(), QStringLiteral("Math Channels"));
        QCOMPARE(defaults.value(QStringLiteral("gaugeHighCritical")).toDouble(), 100.0);
        QCOMPARE(defaults.value(QStringLiteral("addDatalogField")).toBool(), true);
        QCOMPARE(defaults.value(QStringLiteral("logValueFormat")).toString(), QStringLiteral("float"));
        QCOMPARE(defaults.value(QStringLiteral("name")).toString(), QString());

        const QVariantMap symbols = app().customChannelSymbols();
        // The comparison covers order as well as content: the names are expected alphabetically,
        // and an extra channel fails it too.
        QCOMPARE(symbols.value(QStringLiteral("channels")).toStringList(),
                 QStringList({QStringLiteral("doubleRpm"), QStringLiteral("hasCriticalError"), QStringLiteral("map"),
                              QStringLiteral("rpm"), QStringLiteral("seconds")}));
        QVERIFY(symbols.value(QStringLiteral("parameters")).toStringList().contains(QStringLiteral("veTable")));
        QVERIFY(!symbols.value(QStringLiteral("functions")).toStringList().isEmpty());
    }

    // An empty "original" stands for a new channel, otherwise it names the channel being edited.
    // An empty "message" means the draft must be accepted. Each failing row keeps the rest of the
    // draft valid, so only the check it is meant for can answer.
    void validation_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("message");
        const QString unknown = QStringLiteral("Unknown %1: %2");
        QTest::newRow("starts with a digit") << "" << "1abc" << "rpm" << "Use a channel name starting with a letter or underscore, followed by letters, digits or underscores.";
        QTest::newRow("holds a hyphen") << "" << "a-b" << "rpm" << "Use a channel name starting with a letter or underscore, followed by letters, digits or underscores.";
        QTest::newRow("blanks trimmed") << "" << "  spaced  " << "rpm" << "";
        // Relies on the channel that validation saves before it checks the row.
        QTest::newRow("name in use") << "" << "existing" << "rpm" << "That channel name is already in use.";
        // The new name is free and the expression is fine, so the answer can only come from
        // looking up the channel being edited.
        QTest::newRow("edited channel gone") << "vanished" << "fresh" << "rpm" << "The channel being edited no longer exists.";
        QTest::newRow("ECU channel name") << "" << "rpm" << "1" << "That name belongs to an existing ECU channel.";
        QTest::newRow("empty expression") << "" << "fresh" << "   " << "Enter an expression.";
        // One opening and one closing parenthesis, so comparing totals would pass it. The order
        // has to be followed: the first character already closes something never opened. This case
        // has its own message, apart from the one for a parenthesis left open.
        QTest::newRow("close before open") << "" << "fresh" << ")rpm(" << "Unbalanced parentheses.";
        QTest::newRow("open without close") << "" << "fresh" << "(rpm" << "Unbalanced parentheses or quotes.";
        // The parenthesis inside the quotes must not be counted, or this expression would be
        // refused as left open.
        QTest::newRow("parenthesis in quotes") << "" << "fresh" << "rpm + \"(\" * 0" << "";
        QTest::newRow("odd quotes") << "" << "fresh" << "rpm + \"a" << "Unbalanced parentheses or quotes.";
        // The template fills in to "Unknown channel or parameter: notARealChannel".
        QTest::newRow("unknown name") << "" << "fresh" << "notARealChannel + 1" << unknown.arg("channel or parameter", "notARealChannel");
        // The blank before the parenthesis must not hide the call: the name is reported as a
        // function, not as a channel or parameter.
        QTest::newRow("unknown function") << "" << "fresh" << "frobnicate (rpm)" << unknown.arg("function", "frobnicate");
        // Function names are accepted whatever their case.
        QTest::newRow("function in capitals") << "" << "fresh" << "ABS(rpm)" << "";
        // The "e" of 1e5 and the "x1F" of 0x1F belong to numbers; taken as names they would be
        // reported as unknown.
        QTest::newRow("letters in numbers") << "" << "fresh" << "1e5 + 0x1F + rpm" << "";
        // A channel may name itself although it is not saved yet, so this check does not refuse
        // self-reference. What a ring does to the live value is covered by
        // aRingSaysWhyItHasNoNumber.
        QTest::newRow("own name") << "" << "fresh" << "fresh + rpm" << "";
        QTest::newRow("tune constant") << "" << "fresh" << "rpmLimit / 2" << "";
    }
    void validation()
    {
        QFETCH(QString, original);
        QFETCH(QString, name);
        QFETCH(QString, expression);
        QFETCH(QString, message);
        // Saved for every row, though only the name-in-use row needs it.
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("existing"), QStringLiteral("rpm")))),
                 QString());
        QCOMPARE(messageOf(app().validateCustomChannel(original, draft(name, expression))), message);
    }

    // Math channels that read one another in a ring have no number live;
    // each says why, where the window tells it: the readout's note, and the
    // status line when one first has none. One beside them says nothing.
    void aRingSaysWhyItHasNoNumber()
    {
        // The ring has to be built in steps, because an expression may only name channels that
        // exist. ringA starts on rpm, ringB then reads ringA, and the edit of ringA closes the
        // ring. All three saves succeed; the ring shows only in the live values.
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("ringA"), QStringLiteral("rpm + 1")))),
                 QString());
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("ringB"), QStringLiteral("ringA + 1")))),
                 QString());
        QCOMPARE(messageOf(app().saveCustomChannel(QStringLiteral("ringA"),
                                                   draft(QStringLiteral("ringA"), QStringLiteral("ringB + 1")))),
                 QString());
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("beside"), QStringLiteral("rpm + 1")))),
                 QString());
        // NaN never compares equal, not even to itself, so the missing number is tested with
        // isnan.
        QVERIFY(QTest::qWaitFor([&] { return std::isnan(app().liveValue(QStringLiteral("ringA"))); }, 20000));
        QVERIFY2(app().liveValueNote(QStringLiteral("ringA")).contains(QStringLiteral("reads itself")),
                 qPrintable(app().liveValueNote(QStringLiteral("ringA"))));
        QVERIFY(app().liveValueNote(QStringLiteral("ringB")).contains(QStringLiteral("reads itself")));
        QCOMPARE(app().liveValueNote(QStringLiteral("beside")), QString());
        // Waited for separately, so the test does not depend on the status line changing at the
        // same moment as the value.
        QVERIFY(QTest::qWaitFor([&] { return app().statusMessage().contains(QStringLiteral("has no value")); }, 20000));
        QVERIFY2(app().statusMessage().contains(QStringLiteral("reads itself")), qPrintable(app().statusMessage()));
    }

    // A math channel longer than a formula may be, in the project file, is
    // named at open with why, and reads no number (not 0) with that why.
    void aFormulaPastItsBoundIsNamedAtOpen()
    {
        // The channel goes straight into the project instead of through saveCustomChannel, so it
        // meets the controller the way any channel in a project file does, at open.
        vl::project::ProjectManager &manager = app().projectManager();
        vl::project::MathChannel channel;
        channel.name = QStringLiteral("longOne");
        // Five digits plus the limit in blanks: 5 + 16384 = 16389, the length the message must
        // give. Without the blanks this is the plain number 14685, so a missing value later on can
        // only come from the length, and blanks do count towards it.
        channel.expression = QStringLiteral("14685") + QString(vl::expr::ExpressionEvaluator::kMaxUserFormulaLength, u' ');
        manager.project->mathChannels.push_back(channel);
        manager.save();
        // Taken while the project is still open, since it is needed to open it again.
        const QString path = manager.projectPath;
        app().closeProject();
        QVERIFY(app().openProject(path));
        const QString note = QStringLiteral("The math channel longOne is 16389 characters long");
        QVERIFY2(app().statusMessage().contains(note), qPrintable(app().statusMessage()));
        QVERIFY(std::isnan(app().liveValue(QStringLiteral("longOne"))));
        QVERIFY(app().liveValueNote(QStringLiteral("longOne")).startsWith(note));
        // The overlong channel is kept in the list, so its owner can still see and correct it.
        QCOMPARE(app().customChannels().size(), 1);
    }

    void editingKeepsItsNameAndPlace()
    {
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("first"), QStringLiteral("rpm")))), QString());
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("second"), QStringLiteral("map")))), QString());
        // Not renamed: neither the ECU-name check nor the in-use check applies.
        QCOMPARE(messageOf(app().saveCustomChannel(QStringLiteral("first"), draft(QStringLiteral("first"), QStringLiteral("rpm * 3")))),
                 QString());
        // The edit replaces the entry where it stands: "first" stays at index 0 and "second" does
        // not move up.
        const QVariantList list = app().customChannels();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toMap().value(QStringLiteral("expression")).toString(), QStringLiteral("rpm * 3"));
        QCOMPARE(list.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("second"));
    }

    void previewText()
    {
        QVariantMap result = app().validateCustomChannel(QString(), draft(QStringLiteral("fresh"), QStringLiteral("1/3")));
        // One third is shown with eight decimals.
        QCOMPARE(result.value(QStringLiteral("preview")).toString(), QStringLiteral("0.33333333"));
        // Read from the map directly, because messageOf would hide an error text beside a true
        // "ok".
        QCOMPARE(result.value(QStringLiteral("error")).toString(), QString());
        // The root of -1 is no real number, so the expression parses but has nothing to preview.
        result = app().validateCustomChannel(QString(), draft(QStringLiteral("fresh"), QStringLiteral("sqrt(0 - 1)")));
        QCOMPARE(result.value(QStringLiteral("preview")).toString(), QStringLiteral("Unavailable"));
    }

    // An invalid QVariant means the key is taken out of the draft altogether, which is a different
    // case from an empty text. Values come both as texts and as numbers, and both must be checked.
    void numberChecks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("addGauge");
        QTest::addColumn<QString>("message");
        const QString decimals = QStringLiteral("Decimal places must be an integer from 0 to 6.");
        const QString gauge = QStringLiteral("Gauge ranges and thresholds must be valid numbers.");
        // A fraction is refused, not rounded to 2 or 3.
        QTest::newRow("decimals 2.5") << "digits" << QVariant("2.5") << false << decimals;
        QTest::newRow("decimals -1") << "gaugeDecimalPlaces" << QVariant(-1) << false << decimals;
        QTest::newRow("decimals 7") << "logDecimalPlaces" << QVariant("7") << false << decimals;
        QTest::newRow("decimals empty") << "digits" << QVariant("") << false << decimals;
        QTest::newRow("decimals missing") << "logDecimalPlaces" << QVariant() << false << decimals;
        QTest::newRow("gauge letters") << "gaugeLowWarning" << QVariant("abc") << false << gauge;
        // Qt converts "inf" to a double without complaint, so a successful conversion is not
        // enough; the number must be finite too.
        QTest::newRow("gauge infinite") << "gaugeHighCritical" << QVariant("inf") << false << gauge;
        // Equals the maximum of 8000 set by wizardDraft, so the range would be empty.
        QTest::newRow("gauge equal ends") << "gaugeMin" << QVariant("8000") << true
                                          << "Gauge maximum must be greater than minimum.";
        // The ends are compared only when a gauge is added. The rows above show that gauge values
        // must be valid numbers even without one.
        QTest::newRow("equal ends without gauge") << "gaugeMin" << QVariant("8000") << false << "";
    }
    void numberChecks()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, addGauge);
        QFETCH(QString, message);
        QVariantMap map = wizardDraft(QStringLiteral("fresh"), QStringLiteral("rpm"));
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        map.insert(QStringLiteral("addGauge"), addGauge);
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), map)), message);
        // A refused draft must leave nothing behind in the list.
        QCOMPARE(app().customChannels().size(), message.isEmpty() ? 1 : 0);
    }

    void savedChannelReachesDefinitionAndFile()
    {
        QVariantMap map = wizardDraft(QStringLiteral("  boost  "), QStringLiteral(" map - 100 "));
        map.insert(QStringLiteral("addGauge"), true);
        QSignalSpy changed(&app(), &AppController::projectChanged);
        // The whole map is compared, so a success must carry "ok" and nothing else.
        QCOMPARE(app().saveCustomChannel(QString(), map), QVariantMap({{QStringLiteral("ok"), true}}));
        QVERIFY(changed.count() >= 1);

        const vl::ini::IniFile &definition = *app().projectManager().definition;
        QVERIFY(definition.OutputChannels.contains(QStringLiteral("boost")));
        bool gaugeFound = false;
        // The gauge is found by the channel it shows rather than by its key. Max must equal the
        // number 8000, although the draft held it as text.
        for (const auto &[name, gauge] : definition.Gauges)
            gaugeFound = gaugeFound || (gauge.Channel == QLatin1String("boost") && gauge.Max == 8000);
        QVERIFY(gaugeFound);
        const QJsonArray saved = fixture->projectDocument().value(QStringLiteral("mathChannels")).toArray();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("boost"));
        QCOMPARE(saved.at(0).toObject().value(QStringLiteral("expression")).toString(), QStringLiteral("map - 100"));
        QCOMPARE(saved.at(0).toObject().value(QStringLiteral("gaugeMax")).toDouble(), 8000.0);

        QCOMPARE(messageOf(app().removeCustomChannel(QStringLiteral("boost"))), QString());
        // Fetched again from the manager, since the reference above was taken before the removal.
        QVERIFY(!app().projectManager().definition->OutputChannels.contains(QStringLiteral("boost")));
        QCOMPARE(messageOf(app().removeCustomChannel(QStringLiteral("boost"))),
                 QStringLiteral("That custom channel no longer exists."));
    }

    void withoutProject()
    {
        app().closeProject();
        const QString open = QStringLiteral("Open a project first.");
        // Reading calls give empty or default answers without a project, while validating, saving
        // and removing refuse with a message. Functions are still offered, as they do not come
        // from a project.
        QCOMPARE(app().customChannels(), QVariantList());
        QCOMPARE(app().customChannelDefaults().value(QStringLiteral("digits")).toInt(), 2);
        const QVariantMap symbols = app().customChannelSymbols();
        QCOMPARE(symbols.value(QStringLiteral("channels")).toStringList(), QStringList());
        QVERIFY(!symbols.value(QStringLiteral("functions")).toStringList().isEmpty());
        QCOMPARE(messageOf(app().validateCustomChannel(QString(), draft(QStringLiteral("a"), QStringLiteral("1")))), open);
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("a"), QStringLiteral("1")))), open);
        QCOMPARE(messageOf(app().removeCustomChannel(QStringLiteral("a"))), open);
    }

    // One pause and one resume per commit, on the session's own thread,
    // whether the project file could be written or not.
    void sessionBracketsEveryCommit()
    {
        // The order of declaration matters. At any exit, including a failed check, the guard runs
        // first and detaches the session and stops the thread; only then is the session destroyed,
        // and the thread object last.
        QThread thread;
        FakeSession session;
        session.moveToThread(&thread);
        thread.start();
        app().setDefinitionSession(&session);
        const auto stop = qScopeGuard([&] {
            app().setDefinitionSession(nullptr);
            thread.quit();
            thread.wait();
        });

        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("one"), QStringLiteral("rpm")))), QString());
        // Read straight after the save with no waiting, so both calls must have finished on the
        // other thread before saveCustomChannel returns.
        QCOMPARE(session.pauses.load(), 1);
        QCOMPARE(session.resumes.load(), 1);
        QCOMPARE(session.seenThread, &thread);

        // A project file that is a link cannot be written: the commit fails
        // and the previous list comes back.
        const QString path = app().projectManager().projectPath;
        // The file moves aside and a link takes its old name, so the path still leads to the same
        // content and only writing is refused.
        const QString real = path + QStringLiteral(".real");
        QVERIFY(QFile::rename(path, real));
        QVERIFY(QFile::link(real, path));
        // Created after the first save, so it counts only the signals of the failing one.
        QSignalSpy changed(&app(), &AppController::projectChanged);
        const QString message = messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("two"), QStringLiteral("map"))));
        QVERIFY2(message.startsWith(QStringLiteral("Could not save custom channels: ")), qPrintable(message));
        QCOMPARE(session.pauses.load(), 2);
        // The resume must come on the failure path as well, or the session would stay paused.
        QCOMPARE(session.resumes.load(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(app().customChannels().size(), 1);
        // The definition has to go back together with the list: "two" is gone and "one" is still
        // there.
        QVERIFY(!app().projectManager().definition->OutputChannels.contains(QStringLiteral("two")));
        QVERIFY(app().projectManager().definition->OutputChannels.contains(QStringLiteral("one")));

        QCOMPARE(messageOf(app().removeCustomChannel(QStringLiteral("missing"))),
                 QStringLiteral("That custom channel no longer exists."));
        // Removing an unknown channel is refused before the session is paused, so the count stays
        // at 2.
        QCOMPARE(session.pauses.load(), 2);

    }

    // Against the simulated ECU: a saved channel is polled at once, an edit
    // changes its value, all on the same connection.
    void newChannelIsLiveWithoutReconnecting()
    {
        QVERIFY(fixture->waitForSettledSession());
        // A pending sync is settled first, before the test waits for the connected status.
        if (app().syncPending())
            app().resolveSync(0);
        QVERIFY(fixture->waitForStatus(QStringLiteral("Connected")));
        // Noted once connected and compared at the end, so a reconnect in between is noticed even
        // if the status reads "Connected" again.
        const quint64 generation = app().connectionGeneration();

        // The expression reads rpm but cancels it out, so the value depends on a live channel and
        // is still exactly 123 whatever the simulated engine does. The edit below changes only the
        // constant, so 234 can come only from the new expression.
        QCOMPARE(messageOf(app().saveCustomChannel(QString(), draft(QStringLiteral("fixed"), QStringLiteral("rpm * 0 + 123")))),
                 QString());
        QTRY_COMPARE_WITH_TIMEOUT(app().liveValue(QStringLiteral("fixed")), 123.0, kSessionTimeoutMs);
        QCOMPARE(messageOf(app().saveCustomChannel(QStringLiteral("fixed"), draft(QStringLiteral("fixed"), QStringLiteral("rpm * 0 + 234")))),
                 QString());
        QTRY_COMPARE_WITH_TIMEOUT(app().liveValue(QStringLiteral("fixed")), 234.0, kSessionTimeoutMs);
        QCOMPARE(app().connectionGeneration(), generation);
        QCOMPARE(app().connectionStatus(), QStringLiteral("Connected"));

        QCOMPARE(messageOf(app().removeCustomChannel(QStringLiteral("fixed"))), QString());
        // A removed channel must also stop being offered as a name for other expressions.
        QVERIFY(!app().customChannelSymbols().value(QStringLiteral("channels")).toStringList().contains(QStringLiteral("fixed")));
    }
};

QTEST_MAIN(TestMathChannel)
#include "tst_mathchannel.moc"
