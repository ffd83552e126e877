// The port editor view on a definition of 64 ports: the port list and its
// labels, the port values and conditions as stored, commits only after
// typing, the error line, dimmed conditions after a missing join, and the
// script that formats and maps what it shows.

#include "DataServiceViews.h"
#include "QmlScriptRunner.h"

// Most tests store their values first, then call showEditor() and look at the items through
// child(). A test that calls child() before showEditor() has no view to search.
class TestPortEditorView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    AppController &app() { return fixture->services.app; }
    vl::project::ProjectManager &project() { return app().projectManager(); }
    // Points into the scene that the fixture keeps, so cleanup() clears it before the fixture
    // goes.
    QQuickItem *view = nullptr;

    // Takes the port editor's node out of the built dialog and hands it to a view loaded on its
    // own, so the tests work with the same item data as the real dialog. It returns false at the
    // first step that fails, and the tests check that with QVERIFY.
    bool showEditor()
    {
        const QVariantMap node = dialogNode(app().dialogs()->buildDialog(QStringLiteral("outputPorts")),
                                            QStringLiteral("kind"), QStringLiteral("portEditor"));
        if (node.isEmpty())
            return false;
        view = fixture->show("PortEditorView { }", {800, 700});
        if (!view)
            return false;
        view->setProperty("itemData", node);
        fixture->window->requestActivate();
        // Focus and key events need an active window. The further frame gives the view time to
        // build its items from the node set above.
        return QTest::qWaitForWindowActive(fixture->window.get()) && fixture->nextFrame();
    }
    // Gives null for an item that isn't there. Items are better looked up again after a commit,
    // because the conditions are rebuilt and an older pointer may no longer be valid.
    QQuickItem *child(const QString &name) { return QmlViewFixture::findItem(view, name); }
    double stored(const char *field, int index) { return project().value(QLatin1String(field), index); }
    void store(const char *field, int index, double value) { project().setValue(QLatin1String(field), index, value); }
    void selectPort(int port)
    {
        view->setProperty("selectedPort", port);
        // A failing QVERIFY returns from this helper alone; the calling test runs on, though it is
        // marked as failed.
        QVERIFY(fixture->nextFrame());
    }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        QVERIFY(openOfflineProject(*fixture, QStringLiteral("ports-ecu.ini")));
    }
    void cleanup()
    {
        // A warning from QML fails the test that caused it, even when its own checks passed.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        view = nullptr;
        fixture.reset();
    }

    // A dialog holding the port editor shows it in its slot, not the
    // unsupported-item text.
    void shownInItsDialog()
    {
        QQuickItem *dialog = fixture->show("DialogView { dialogId: \"outputPorts\" }", {900, 700});
        QVERIFY(dialog);
        QVERIFY(fixture->nextFrame());
        // The absence of the unsupported text means something only once the dialog has built its
        // content, so the test waits for the editor first.
        QTRY_VERIFY(QmlViewFixture::findItem(dialog, QStringLiteral("portEditorView")));
        QVERIFY(!QmlViewFixture::findItem(dialog, QStringLiteral("dialogUnsupported")));
    }

    void script_data()
    {
        // Each row names a script function, its arguments as a JSON array and the expected result
        // as JSON. In the first row "&" is the single argument and "AND" the result.
        QmlScriptRunner::addRowColumns();
        QTest::newRow("AND") << "relationshipLabel" << R"(["&"])" << R"("AND")";
        QTest::newRow("OR") << "relationshipLabel" << R"(["|"])" << R"("OR")";
        QTest::newRow("end of chain") << "relationshipLabel" << R"([" "])" << R"("No further condition")";
        // Condition values are shown with grouping commas and at most eight decimals, so
        // 0.123456789 in the next row is rounded to 0.12345679.
        QTest::newRow("grouped threshold") << "conditionValueText" << "[1234.5]" << R"("1,234.5")";
        QTest::newRow("eight digits") << "conditionValueText" << "[0.123456789]" << R"("0.12345679")";
        QTest::newRow("missing condition value") << "conditionValueText" << "[null]" << R"("0")";
        // The way back from the shown text: the comma goes before the value is sent, since it is
        // there for display.
        QTest::newRow("commas removed") << "sentText" << R"(["1,234.5"])" << R"("1234.5")";
        QTest::newRow("port value") << "portValueText" << "[7]" << R"("7")";
        QTest::newRow("port value missing") << "portValueText" << "[null]" << R"("0")";
        // The stored size decides on the hint. With size 2 there is a channel that can't be
        // identified, so its offset is named; with size 0 nothing was chosen, and offset 2 is
        // ignored.
        QTest::newRow("hint with a stored size") << "channelHint" << R"([{"size":2,"offset":17}])" << R"("Unknown channel at offset 17")";
        QTest::newRow("hint without a size") << "channelHint" << R"([{"size":0,"offset":2}])" << R"("Select channel")";
        // The empty entry at the front is the choice of no channel and moves each channel up by
        // one: afr is entry 1, not 0.
        QTest::newRow("entries start empty") << "channelEntries" << R"([[{"name":"afr"},{"name":"rpm"}]])" << R"(["","afr","rpm"])";
        QTest::newRow("no channel selects the empty entry") << "channelEntryIndex" << R"([["","afr"],""])" << "0";
        // The raw literal leaves the escape to the JSON parser, so the operator is the one
        // character with code 0. It isn't in the list, and -1 leaves the box without a choice.
        QTest::newRow("no operator selects nothing") << "indexIn" << R"([["<",">"],"\u0000"])" << "-1";
    }
    void script()
    {
        QmlScriptRunner runner(fixture->engine, QStringLiteral("dialogs/PortEditorMath.js"));
        QVERIFY2(runner.ready(), qPrintable(runner.errors()));
        runner.compareRow();
    }

    void portListAndLabels()
    {
        QVERIFY(showEditor());
        auto *list = child(QStringLiteral("portList"));
        QCOMPARE(list->property("count").toInt(), 64);
        QCOMPARE(child(QStringLiteral("portTitle"))->property("text").toString(), QStringLiteral("Fan"));
        selectPort(5);
        QCOMPARE(child(QStringLiteral("portTitle"))->property("text").toString(), QStringLiteral("6"));
        QVERIFY(child(QStringLiteral("portValue:activeDelay"))->isVisible());
        QCOMPARE(child(QStringLiteral("portChannel:0"))->property("placeholderText").toString(),
                 QStringLiteral("Select channel"));
    }

    void enabledCommitsAtOnce()
    {
        QVERIFY(showEditor());
        selectPort(2);
        auto *box = child(QStringLiteral("portEnabled"));
        // Clicks 8 pixels from the left edge at half height, where the box itself is drawn, and
        // not in the middle of the item. The position is mapped to the scene because the event
        // goes to the window.
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {}, box->mapToScene(QPointF(8, box->height() / 2)).toPoint());
        // The value is checked without waiting, so the click itself has to commit it.
        QCOMPARE(stored("portEnabled", 2), 1.0);
        QTRY_VERIFY(box->property("checked").toBool());
    }

    void thresholdShownScaledAndTypedBack()
    {
        // The channel comes first because it brings the scale: with clt the raw 900 shows as 86,
        // and a typed 90 is stored as 940.
        QVERIFY(app().setPortValue(1, 0, QStringLiteral("channel"), QStringLiteral("clt")));
        store("portThreshold", 1, 900);
        QVERIFY(showEditor());
        selectPort(1);
        auto *threshold = child(QStringLiteral("portCondition:0:threshold"));
        QVERIFY(threshold);
        QCOMPARE(threshold->property("text").toString(), QStringLiteral("86"));
        typeInto(*fixture, threshold, QStringLiteral("90"));
        QCOMPARE(stored("portThreshold", 1), 940.0);
        // The conditions are built again from the stored values.
        QTRY_COMPARE(child(QStringLiteral("portCondition:0:threshold"))->property("text").toString(), QStringLiteral("90"));
        QCOMPARE(child(QStringLiteral("portChannel:0"))->property("currentText").toString(), QStringLiteral("clt"));
    }

    void groupedValueSentWithoutComma()
    {
        // 1234 gives a port value long enough for a comma. The last check shows that port values,
        // unlike condition values, are displayed without one.
        store("portOnDelay", 0, 1234);
        QVERIFY(showEditor());
        auto *hysteresis = child(QStringLiteral("portCondition:0:hysteresis"));
        typeInto(*fixture, hysteresis, QStringLiteral("1,23"));
        // The comma is removed wherever it stands, so "1,23" becomes 123 and not 1.23. The
        // condition has no channel, so the number is stored unscaled.
        QCOMPARE(stored("portHyst", 0), 123.0);
        QCOMPARE(child(QStringLiteral("portValue:activeDelay"))->property("text").toString(), QStringLiteral("1234"));
    }

    void leavingWithoutTypingCommitsNothing()
    {
        QVERIFY(showEditor());
        const QMap<int, QByteArray> before = project().pageImages();
        // Moving on to the next field takes the focus from powerOn, and Return then ends the
        // editing of active. Both would commit if the fields didn't ask whether something was
        // typed.
        child(QStringLiteral("portValue:powerOn"))->forceActiveFocus();
        child(QStringLiteral("portValue:active"))->forceActiveFocus();
        QTest::keyClick(fixture->window.get(), Qt::Key_Return);
        QCOMPARE(project().pageImages(), before);
        // The modified flag is checked as well, because writing back an equal value would leave
        // the pages the same.
        QVERIFY(!app().tuneModified());
        QCOMPARE(child(QStringLiteral("portError"))->isVisible(), false);
    }

    void lettersShowTheErrorAndTheStoredValue()
    {
        store("portActive", 0, 5);
        QVERIFY(showEditor());
        auto *active = child(QStringLiteral("portValue:active"));
        typeInto(*fixture, active, QStringLiteral("abc"));
        QCOMPARE(stored("portActive", 0), 5.0);
        // After the refusal the field drops the typed letters and shows the stored 5 again.
        QTRY_COMPARE(active->property("text").toString(), QStringLiteral("5"));
        auto *error = child(QStringLiteral("portError"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), QStringLiteral("Could not apply the value. Check the channel and INI limits."));
        // Another port keeps the error until the next commit succeeds.
        selectPort(3);
        QVERIFY(error->isVisible());
        typeInto(*fixture, child(QStringLiteral("portValue:active")), QStringLiteral("9"));
        QCOMPARE(stored("portActive", 3), 9.0);
        QTRY_VERIFY(!error->isVisible());
    }

    void missingJoinDimsTheRest()
    {
        // Condition 0 is joined and condition 1 is not, so the chain ends after condition 1: that
        // one stays fully shown, and condition 2 is dimmed and locked.
        store("portJoin", 0, '&');
        QVERIFY(showEditor());
        QCOMPARE(child(QStringLiteral("portCondition:1"))->opacity(), 1.0);
        QCOMPARE(child(QStringLiteral("portCondition:2"))->opacity(), 0.6);
        QVERIFY(child(QStringLiteral("portConditionHint:2"))->isVisible());
        QVERIFY(!child(QStringLiteral("portChannel:2"))->isEnabled());
        // The last condition shows no join box, as there is no condition after it and
        // setPortValue() refuses a join there.
        QVERIFY(!child(QStringLiteral("portRelationship:2"))->isVisible());
        auto *join = child(QStringLiteral("portRelationship:1"));
        QCOMPARE(join->property("currentIndex").toInt(), -1);
        // Emits the signal that a choice by the user would emit. Entry 1 is "|", code 124, stored
        // at 0 + 64 * 1 = 64 for condition 1 of port 0.
        QMetaObject::invokeMethod(join, "activated", Q_ARG(int, 1));
        QCOMPARE(stored("portJoin", 64), 124.0);
        QTRY_COMPARE(child(QStringLiteral("portCondition:2"))->opacity(), 1.0);
        QVERIFY(child(QStringLiteral("portChannel:2"))->isEnabled());
    }

    void emptyWithoutProject()
    {
        QVERIFY(showEditor());
        // The project is closed while the editor is open, so the view has to drop a record it
        // already shows.
        app().closeProject();
        QTRY_COMPARE(child(QStringLiteral("portList"))->property("count").toInt(), 0);
        QCOMPARE(child(QStringLiteral("portTitle"))->property("text").toString(), QString());
        QVERIFY(!child(QStringLiteral("portEnabled"))->property("checked").toBool());
        // A missing value is shown as 0, as the script rows above expect for null, while the title
        // stays empty.
        QCOMPARE(child(QStringLiteral("portValue:powerOn"))->property("text").toString(), QStringLiteral("0"));
        QVERIFY(!child(QStringLiteral("portCondition:0")));
    }
};

QTEST_MAIN(TestPortEditorView)
#include "tst_porteditorview.moc"
