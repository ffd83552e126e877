// The required-fuel box on the std.ini fixture, offline: what it shows, that
// only a figure the tuner typed is written (once), that the stored value
// follows the engine figure only after a change made on this screen, and
// the calculator and squirt picks through the application's services.

#include "StdScreenViews.h"

#include <QUrl>

namespace {

// The box inside a stand-in dialog view, with a row of that view and one of
// another view that write as a field row does: marked as their view's own.
const QByteArray kScreen = R"qml(
import "dialogs/DialogWriteMark.js" as WriteMark
Item {
    id: root
    function write(row, name, value) {
        return WriteMark.during(row, function () { return App.setTuneFieldValue(name, value) })
    }
    Item {
        property string dialogId: "std_constants"
        property var dialogNode: ({})
        width: 600; height: 400
        StdReqFuelBox { objectName: "box" }
        Item { id: sameViewRow; objectName: "sameViewRow"; y: 300 }
        TextInput { objectName: "elsewhere"; y: 350; width: 50; height: 20 }
    }
    Item {
        property string dialogId: "other"
        property var dialogNode: ({})
        y: 400
        Item { objectName: "otherViewRow" }
    }
}
)qml";

} // namespace

// Drives the required-fuel box in an offline copy of the application, where tests set tune fields,
// show the box, act on its controls and compare both the screen and the tune. Every test gets its
// own StdScreenViews from init, and cleanup takes it down after collecting its warnings. The usual
// order is setEngine, then showBox, then the action, because the box compares later states with
// the one it first showed. The figures link as stored value times injectors divided by divider:
// 15.3 with 8 injectors and divider 1 gives 122.4.
class TestStdReqFuelBox : public QObject
{
    Q_OBJECT

    std::unique_ptr<StdScreenViews> s;
    // Set by showBox and used by callRoot, so showBox has to run first. It belongs to the current
    // test's views and must not be used once cleanup has reset them.
    QQuickItem *root = nullptr;

    // Looks the item up by object name on each call, so no pointer is kept from one test's views
    // to the next.
    QQuickItem *box() { return s->item(QStringLiteral("box")); }
    QQuickItem *engineField() { return s->item(QStringLiteral("stdEngineReqFuel")); }
    QString text(const char *name) { return s->item(QLatin1String(name))->property("text").toString(); }

    // The engine on four cylinders, four injectors, divider 4: the stored
    // value equals the engine figure.
    void setEngine(double reqFuel, double cylinders = 4, double injectors = 4, double divider = 4)
    {
        // Writes all five fields that make up the box's key, together with the stored value, so
        // the fixture's own tune cannot influence the expected figures. Call it before showBox:
        // the box then takes this state as its starting point instead of a change to react to.
        s->setTune(QStringLiteral("nCylinders"), cylinders);
        s->setTune(QStringLiteral("nInjectors"), injectors);
        s->setTune(QStringLiteral("divider"), divider);
        s->setTune(QStringLiteral("alternate"), 0);
        s->setTune(QStringLiteral("twoStroke"), 0);
        s->setTune(QStringLiteral("reqFuel"), reqFuel);
    }

    void showBox(const QString &screen)
    {
        // The node decides which screen's variant of the box is shown, while kScreen stays the
        // same. The last argument names the item in it that stands for the box.
        root = s->show(kScreen, s->node(screen, QStringLiteral("stdReqFuel")), QStringLiteral("box"));
        QVERIFY2(root, qPrintable(failures(s->fixture)));
    }

    void callRoot(const char *row, const char *field, double value)
    {
        // A QML function with untyped parameters takes and returns QVariant, so every argument is
        // wrapped and the signature has to match exactly for invokeMethod to find it.
        QVariant result;
        QObject *target = s->item(QLatin1String(row));
        // Runs the write inside WriteMark.during with the given row as its source. The row's place
        // in kScreen, under std_constants or under the other view, is what the callers vary.
        QVERIFY(QMetaObject::invokeMethod(root, "write",
                                          Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, QVariant::fromValue(target)),
                                          Q_ARG(QVariant, QString::fromLatin1(field)), Q_ARG(QVariant, value)));
        // The script hands back what setTuneFieldValue returned, so a refused write stops here and
        // does not look like a box that failed to follow.
        QVERIFY(result.toBool());
    }

private slots:
    void init()
    {
        // Runs before every data row too, so a tune written by one row cannot reach the next.
        s = std::make_unique<StdScreenViews>();
        QVERIFY(s->open(false));
    }
    // No panel may warn, whatever the test did with it.
    void cleanup()
    {
        // The warnings have to be read before the reset, which destroys the fixture that holds
        // them. The views are released before the check because a failing QVERIFY2 returns at
        // once.
        const QString warnings = s ? failures(s->fixture) : QString();
        s.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    }

    void showsTheInjectionState()
    {
        // Eight cylinders with divider 1 make 8 squirts, and 15.3 x 8 injectors / 1 gives 122.4.
        // The engine figure and the stored value differ here, so showing one in place of the other
        // would be noticed.
        setEngine(15.3, 8, 8, 1);
        s->setTune(QStringLiteral("injOpen"), 1.0);
        s->setTune(QStringLiteral("battFac"), 0.1);
        showBox(QStringLiteral("std_constants"));
        QCOMPARE(text("stdEngineReqFuel"), QStringLiteral("122.4"));
        QCOMPARE(text("stdStoredReqFuel"), QStringLiteral("15.3"));
        QCOMPARE(s->item(QStringLiteral("stdSquirts"))->property("currentText").toString(), QStringLiteral("8"));
        // The key joins the linking fields: cylinders first, divider second and injectors fourth.
        // The two zeros are the alternate and two-stroke settings.
        QCOMPARE(box()->property("lastKey").toString(), QStringLiteral("8|1|0|8|0"));
        // 1.0 and 0.1 are both in their usual ranges, so the message line has nothing to show.
        QVERIFY(!s->item(QStringLiteral("stdReqFuelMessage"))->isVisible());
        QVERIFY(s->grab(QStringLiteral("reqfuel")));
        QVERIFY(s->fixture.warnings.isEmpty());
    }

    // Enter and focus loss end an edit; only a typed, readable figure that
    // differs from the state's is written, and only once.
    void typedFigureIsWrittenOnce_data()
    {
        QTest::addColumn<double>("reqFuel");
        QTest::addColumn<double>("injectors");
        QTest::addColumn<bool>("types");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("tabAway");
        QTest::addColumn<int>("writes");
        QTest::addColumn<double>("stored");
        // The second Enter finds the state already at 12, so the count stays at 1.
        QTest::newRow("typed figure, Enter twice") << 15.3 << 4.0 << true << QStringLiteral("12") << false << 1 << 12.0;
        QTest::newRow("typed figure, then focus leaves") << 15.3 << 4.0 << true << QStringLiteral("12.5") << true << 1 << 12.5;
        // Nothing is typed here; gaining and losing focus alone must leave the tune as it is.
        QTest::newRow("focus passes through") << 15.3 << 4.0 << false << QString() << true << 0 << 15.3;
        // 1.09 ms on seven injectors is 7.63 ms, shown as 7.6.
        QTest::newRow("focus passes a figure of more decimals than shown")
            << 1.09 << 7.0 << false << QString() << true << 0 << 1.09;
        QTest::newRow("Enter on an untouched field") << 15.3 << 4.0 << false << QString() << false << 0 << 15.3;
        // Typing an empty text differs from not typing: the field is edited and then holds no
        // readable number, which must not be stored as 0.
        QTest::newRow("emptied field is refused") << 15.3 << 4.0 << true << QString() << false << 0 << 15.3;
        QTest::newRow("letters are refused") << 15.3 << 4.0 << true << QStringLiteral("abc") << true << 0 << 15.3;
    }
    void typedFigureIsWrittenOnce()
    {
        QFETCH(double, reqFuel);
        QFETCH(double, injectors);
        QFETCH(bool, types);
        QFETCH(QString, typed);
        QFETCH(bool, tabAway);
        QFETCH(int, writes);
        QFETCH(double, stored);
        // In the rows with four injectors the factor is 4 / 4 = 1, so the typed figure and the
        // stored one can be compared directly.
        setEngine(reqFuel, 4, injectors, 4);
        showBox(QStringLiteral("std_injection"));
        // Created after the box is shown, so that changes from setting up do not count as writes.
        QSignalSpy changes(&s->app(), &AppController::projectChanged);

        QQuickItem *field = engineField();
        if (types)
            s->typeInto(field, typed);
        else
            field->forceActiveFocus();
        // Without focus neither Enter nor leaving the field would end an edit, and the rows
        // expecting 0 writes would pass without testing anything.
        QVERIFY(field->hasActiveFocus());
        if (tabAway) {
            // Moves the focus to a plain input outside the box, so that the edit ends without any
            // key that accepts it.
            s->leaveField(s->item(QStringLiteral("elsewhere")));
        } else {
            s->key(Qt::Key_Return);
            s->key(Qt::Key_Return);
        }
        // Counts change signals and not just the final value, since writing the same figure twice
        // would leave the tune looking right.
        QCOMPARE(changes.count(), writes);
        QCOMPARE(s->tune(QStringLiteral("reqFuel")), stored);
        // A refused text leaves no message either; the entry is simply not written.
        QCOMPARE(box()->property("message").toString(), QString());
    }

    // The stored value keeps the engine figure only when this screen changed
    // what links them; bulk replacements and other views are taken as they
    // come.
    void storedValueFollowsOnlyThisScreen_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("reqFuel");
        QTest::addColumn<double>("engine");
        // Going from 4 to 2 injectors halves the factor from 1 to 0.5. To keep 15.3 for the
        // engine, the stored value must double to 30.6.
        QTest::newRow("field row of the same dialog view") << QStringLiteral("sameViewRow") << 30.6 << 15.3;
        // Here the stored 15.3 is left alone, so the engine figure drops to 15.3 x 2 / 4 = 7.65.
        QTest::newRow("field row of another view") << QStringLiteral("otherViewRow") << 15.3 << 7.65;
        QTest::newRow("unmarked tune write, as an ECU sync") << QStringLiteral("tune") << 15.3 << 7.65;
        QTest::newRow("MSQ import") << QStringLiteral("msq") << 15.3 << 7.65;
        QTest::newRow("restore point") << QStringLiteral("restore") << 15.3 << 7.65;
    }
    void storedValueFollowsOnlyThisScreen()
    {
        QFETCH(QString, source);
        QFETCH(double, reqFuel);
        QFETCH(double, engine);
        // The replacement tune: two injectors, the stored value unchanged.
        setEngine(15.3, 4, 2, 4);
        // Lies in the fixture's home directory; the export and the later import use the same path.
        const QString msq = QDir(s->fixture.home.path()).filePath(QStringLiteral("two-injectors.msq"));
        // The export and the restore point must be made now, while the tune has two injectors. The
        // next setEngine call puts four back.
        if (source == QLatin1String("msq"))
            QVERIFY(s->app().exportMsqFile(msq));
        if (source == QLatin1String("restore"))
            QVERIFY(s->app().createRestorePoint(QStringLiteral("two injectors")));
        // Back to four injectors before the box appears, so that bringing in the two-injector tune
        // is a real change of the key.
        setEngine(15.3);
        showBox(QStringLiteral("std_constants"));
        // Confirms that the box has a first state to compare with; without one it would not
        // rewrite for any source, and the rows expecting 15.3 would prove nothing.
        QCOMPARE(box()->property("lastEngine").toDouble(), 15.3);

        if (source == QLatin1String("tune")) {
            s->setTune(QStringLiteral("nInjectors"), 2);
            // Announces the changed tune with no write mark around it, so the box sees a new key
            // that no row of its view accounts for.
            emit s->app().projectChanged();
        } else if (source == QLatin1String("msq")) {
            const QVariantMap preview = s->app().previewMsqImport(msq);
            // Passes on all the field names the preview lists, so the import is not narrowed to a
            // selection.
            QVERIFY(s->app().applyMsqImport(msq, preview.value(QStringLiteral("fields")).toStringList(), false));
        } else if (source == QLatin1String("restore")) {
            QString point;
            // Finds the point by the reason given when it was made and not by position, as the
            // list may hold others.
            for (const QVariant &entry : s->app().restorePoints()) {
                if (entry.toMap().value(QStringLiteral("reason")).toString() == QLatin1String("two injectors"))
                    point = entry.toMap().value(QStringLiteral("filePath")).toString();
            }
            QVERIFY(!point.isEmpty());
            QVERIFY(s->app().restoreFromPoint(point));
        } else {
            // The remaining source names are object names of rows in kScreen, so the data value
            // serves directly as the row to write through.
            callRoot(source.toLatin1().constData(), "nInjectors", 2);
        }
        QCOMPARE(s->tune(QStringLiteral("nInjectors")), 2.0);
        QCOMPARE(s->tune(QStringLiteral("reqFuel")), reqFuel);
        QCOMPARE(box()->property("lastEngine").toDouble(), engine);
        // The key has to move on to two injectors even when nothing was rewritten; otherwise the
        // next change would be compared with an outdated state.
        QCOMPARE(box()->property("lastKey").toString(), QStringLiteral("4|4|0|2|0"));
        QCOMPARE(text("stdEngineReqFuel"), QString::number(engine, 'f', 1));
    }

    // A new item starts a new comparison: the first refresh never rewrites.
    void newItemNeverRewrites()
    {
        setEngine(15.3);
        showBox(QStringLiteral("std_constants"));
        // Changes the key while the box still has its first item. If the old comparison survived
        // the switch of item, 15.3 could be rewritten to 30.6.
        s->setTune(QStringLiteral("nInjectors"), 2);
        box()->setProperty("itemData", s->node(QStringLiteral("std_injection"), QStringLiteral("stdReqFuel")));
        // Shows that the box really took the injection screen's node, so the unchanged tune below
        // is not due to an ignored item.
        QCOMPARE(box()->property("constants").toBool(), false);
        QCOMPARE(s->tune(QStringLiteral("reqFuel")), 15.3);
        QCOMPARE(box()->property("lastEngine").toDouble(), 7.65);
    }

    void squirtPicks_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<double>("alternate");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("divider");
        // Index 2 means 3 squirts. For six cylinders this would be divider 2, but the pick is
        // refused and divider stays 6.
        QTest::newRow("injection, alternating, odd count") << QStringLiteral("std_injection") << 1.0 << 2
            << QStringLiteral("6 cylinders cannot alternate with 3 squirts. Choose Simultaneous, or a squirt count "
                              "that is even and divides evenly into the number of cylinders")
            << 6.0;
        // The same pick and tune as in the row above, yet accepted with 6 / 3 = 2: the two screens
        // apply different rules.
        QTest::newRow("constants, alternating, 3 of 6") << QStringLiteral("std_constants") << 1.0 << 2 << QString() << 2.0;
        QTest::newRow("one squirt alternating") << QStringLiteral("std_constants") << 1.0 << 0
            << QStringLiteral("1 squirts per engine cycle do not work with 6 cylinders. The number of cylinders must "
                              "divide evenly by the squirt count, and alternating needs a multiple of 2")
            << 6.0;
        QTest::newRow("simultaneous, one squirt") << QStringLiteral("std_injection") << 0.0 << 0 << QString() << 6.0;
    }
    void squirtPicks()
    {
        QFETCH(QString, screen);
        QFETCH(double, alternate);
        QFETCH(int, index);
        QFETCH(QString, message);
        QFETCH(double, divider);
        // Divider 6 on six cylinders is one squirt, so the list starts at index 0.
        setEngine(10, 6, 6, 6);
        s->setTune(QStringLiteral("alternate"), alternate);
        showBox(screen);
        // Taken after the box is shown and not assumed to be 10, because the alternate setting
        // varies between rows.
        const double engine = box()->property("lastEngine").toDouble();
        // Emits the list's signal directly, as a user's pick would. This alone does not move
        // currentIndex, so the index checked at the end has to come from the tune.
        QVERIFY(QMetaObject::invokeMethod(s->item(QStringLiteral("stdSquirts")), "activated", Q_ARG(int, index)));
        QCOMPARE(box()->property("message").toString(), message);
        QCOMPARE(s->tune(QStringLiteral("divider")), divider);
        // The engine figure is kept whatever the pick, within the stored
        // value's resolution of 0.01 ms.
        QVERIFY(qAbs(box()->property("lastEngine").toDouble() - engine) < 0.01);
        // Squirts are cylinders over divider and the list starts at one: divider 2 gives 6 / 2 - 1
        // = 2, and an unchanged divider 6 gives 0.
        QCOMPARE(s->item(QStringLiteral("stdSquirts"))->property("currentIndex").toInt(), int(6 / divider) - 1);
    }

    // The calculator's two groups land in order: its fields first (whose
    // cylinder change this screen keeps the old figure through), then the
    // calculator's rounded figure.
    void calculatorResultIsTheFinalFigure()
    {
        // Eight cylinders in the tune make the 4 entered later a real change, and let the
        // prefilled count be told from the entered one.
        setEngine(15.3, 8, 4, 4);
        showBox(QStringLiteral("std_constants"));
        click(s->window(), s->item(QStringLiteral("stdReqFuelCalculator")));
        // Searched as a QObject because a Qt Quick popup is not itself an item.
        QObject *dialog = box()->findChild<QObject *>(QStringLiteral("stdReqFuelCalculatorDialog"));
        QVERIFY(dialog && dialog->property("opened").toBool());
        // The fixture has both metric fields: both units start metric.
        QCOMPARE(s->item(QStringLiteral("stdCalcDisplacementUnit"))->property("currentText").toString(), QStringLiteral("cc"));
        QCOMPARE(s->item(QStringLiteral("stdCalcFlowUnit"))->property("currentText").toString(), QStringLiteral("cc/min"));
        QCOMPARE(s->item(QStringLiteral("stdCalcCylinders"))->property("text").toString(), QStringLiteral("8"));

        s->item(QStringLiteral("stdCalcDisplacement"))->setProperty("text", QStringLiteral("2000"));
        s->item(QStringLiteral("stdCalcCylinders"))->setProperty("text", QStringLiteral("4"));
        s->item(QStringLiteral("stdCalcFlow"))->setProperty("text", QStringLiteral("440"));
        s->item(QStringLiteral("stdCalcAfr"))->setProperty("text", QStringLiteral("14.7"));
        click(s->window(), s->item(QStringLiteral("stdReqFuelCalculatorApply")));
        // Closing can take several turns of the event loop, so this waits for it.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(s->tune(QStringLiteral("nCylinders")), 4.0);
        QCOMPARE(s->tune(QStringLiteral("enginesize")), 2000.0);
        // With four injectors and divider 4 the stored value equals the calculator's figure. A
        // leftover of the old 15.3 would show here.
        QCOMPARE(s->tune(QStringLiteral("reqFuel")), 7.6);
        QCOMPARE(s->tune(QStringLiteral("rpmk")), 3000.0);
        QCOMPARE(text("stdEngineReqFuel"), QStringLiteral("7.6"));
        QCOMPARE(box()->property("message").toString(), QString());
    }

    void calculatorRefusalKeepsTheDialogOpen()
    {
        setEngine(15.3);
        showBox(QStringLiteral("std_injection"));
        click(s->window(), s->item(QStringLiteral("stdReqFuelCalculator")));
        QObject *dialog = box()->findChild<QObject *>(QStringLiteral("stdReqFuelCalculatorDialog"));
        QVERIFY(dialog && dialog->property("opened").toBool());
        // Starts counting once the dialog is open, so only Apply and Cancel can add to it.
        QSignalSpy changes(&s->app(), &AppController::projectChanged);
        // One emptied field is enough to refuse the whole calculation, whatever the others hold.
        s->item(QStringLiteral("stdCalcFlow"))->setProperty("text", QString());
        click(s->window(), s->item(QStringLiteral("stdReqFuelCalculatorApply")));
        QCOMPARE(s->item(QStringLiteral("stdReqFuelCalculatorError"))->property("text").toString(),
                 QStringLiteral("Enter a positive displacement, cylinder count, injector flow and air-fuel ratio"));
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(changes.count(), 0);
        click(s->window(), s->item(QStringLiteral("stdReqFuelCalculatorCancel")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Still 0 after Cancel: neither the refused Apply nor closing the dialog touched the tune.
        QCOMPARE(changes.count(), 0);
    }

    void warnings_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<double>("injOpen");
        QTest::addColumn<double>("battFac");
        QTest::addColumn<QString>("warning");
        const QString injector = QStringLiteral("Injector opening time is usually 0.9 to 1.3 ms, typically 1.0");
        const QString battery = QStringLiteral("Battery voltage correction is usually 0.1 to 0.2 ms/V, typically 0.1");
        QTest::newRow("in range") << QStringLiteral("std_constants") << 1.0 << 0.1 << QString();
        QTest::newRow("injector low") << QStringLiteral("std_constants") << 0.8 << 0.1 << injector;
        // Both values are out of range here and only the injector text appears, as the line shows
        // one warning at a time.
        QTest::newRow("injector first") << QStringLiteral("std_constants") << 1.5 << 0.5 << injector;
        QTest::newRow("battery high") << QStringLiteral("std_constants") << 1.0 << 0.3 << battery;
        // Both values are out of range again, but this screen must stay silent.
        QTest::newRow("never on the injection screen") << QStringLiteral("std_injection") << 0.5 << 0.5 << QString();
    }
    void warnings()
    {
        QFETCH(QString, screen);
        QFETCH(double, injOpen);
        QFETCH(double, battFac);
        QFETCH(QString, warning);
        setEngine(15.3);
        s->setTune(QStringLiteral("injOpen"), injOpen);
        s->setTune(QStringLiteral("battFac"), battFac);
        showBox(screen);
        QQuickItem *line = s->item(QStringLiteral("stdReqFuelMessage"));
        QCOMPARE(line->property("text").toString(), warning);
        QCOMPARE(line->isVisible(), !warning.isEmpty());
        // The colour matters only when there is a text; without one the line is hidden.
        if (!warning.isEmpty())
            QCOMPARE(line->property("color").value<QColor>(), s->fixture.services.theme.warning());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below it.
QTEST_MAIN(TestStdReqFuelBox)
#include "tst_stdreqfuelbox.moc"
