// The trigger wizard on the std.ini fixture (offset "TrigAng", spelled in
// capitals there; lock pair timingMode/fixedTiming): steps and arrow keys
// through the application's checked step, typed values written only when
// typed, the timing lock, and the live advance on the simulated ECU.

#include "StdScreenViews.h"

// Drives the wizard panel by clicks and keys and compares the stored tune with the texts on
// screen. Each test calls showPanel first, which builds a new screen with known start values, and
// then reads or changes the tune through that screen. cleanup runs after every test function and
// data row, takes the fixture's warnings and destroys the screen, so no value or focus carries
// over from one row to the next.
class TestStdTrigWiz : public QObject
{
    Q_OBJECT

    std::unique_ptr<StdScreenViews> s;
    // Belongs to the screen held by s and is valid only from showPanel until cleanup resets s.
    QQuickItem *panel = nullptr;

    // Gives every test the same start: offset 10, lock off, locked angle 10. With online true the
    // screen is opened with the simulated ECU behind it, which the live advance needs.
    void showPanel(bool online)
    {
        s = std::make_unique<StdScreenViews>();
        QVERIFY(s->open(online));
        // The tune is filled before the panel is made, so the panel's first texts already come
        // from these values.
        s->setTune(QStringLiteral("TRIGANG"), 10);
        s->setTune(QStringLiteral("timingMode"), 0);
        s->setTune(QStringLiteral("fixedTiming"), 10);
        panel = s->show("StdTrigWizPanel {}", s->node(QStringLiteral("std_trigwiz"), QStringLiteral("stdTrigWiz")));
        // A null panel means the QML did not load; the fixture's failures are put in the message
        // because the pointer itself tells nothing.
        QVERIFY2(panel, qPrintable(failures(s->fixture)));
    }
    // Looks the item up and reads its text anew on each call, so a comparison after a click or key
    // sees the current text.
    QString text(const char *name) { return s->item(QLatin1String(name))->property("text").toString(); }
    QString shownMessage() { return panel->property("message").toString(); }

private slots:
    // No panel may warn, whatever the test did with it.
    void cleanup()
    {
        // Read before the reset, since the fixture goes with s. s is null when a test stopped
        // before showPanel made it.
        const QString warnings = s ? failures(s->fixture) : QString();
        // Reset ahead of the check: QVERIFY2 returns on failure, and the old screen would
        // otherwise live on into the next test.
        s.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    }

    void showsTheNode()
    {
        showPanel(false);
        // The node keeps its own spelling while the tune was set as TRIGANG; the 10 in the offset
        // box shows that both reach the same field.
        QCOMPARE(panel->property("field").toString(), QStringLiteral("TrigAng"));
        QCOMPARE(text("stdTrigWizOffset"), QStringLiteral("10"));
        QCOMPARE(text("stdTrigWizFixedAmount"), QStringLiteral("10"));
        // Offline there is no reading, and an en dash stands in its place rather than a 0 that
        // could pass for a real advance.
        QCOMPARE(text("stdTrigWizAdvance"), QStringLiteral("\u2013"));
        QCOMPARE(text("stdTrigWizLock"), QStringLiteral("Lock timing"));
        QCOMPARE(text("stdTrigWizLockState"), QStringLiteral("Lock the timing first, then point the light at the mark"));
        QCOMPARE(text("stdTrigWizMinus"), QStringLiteral("\u2212 5"));
        QVERIFY(s->fixture.warnings.isEmpty());
    }

    void steps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("presses");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("message");
        const QString outside = QStringLiteral("Value is outside the INI limits");
        QTest::newRow("plus five") << 10.0 << QStringLiteral("plus") << 1 << 15.0 << QString();
        QTest::newRow("minus five") << 10.0 << QStringLiteral("minus") << 1 << 5.0 << QString();
        // A step that would pass the limit is refused whole and not shortened: 358 + 5 = 363 is
        // above 360, so 358 stays and the message shows.
        QTest::newRow("plus five past the limit is refused") << 358.0 << QStringLiteral("plus") << 1 << 358.0 << outside;
        // An arrow key moves by 1, and the limit itself is allowed: 358, 359, 360, with no
        // message.
        QTest::newRow("up twice reaches the limit") << 358.0 << QStringLiteral("up") << 2 << 360.0 << QString();
        QTest::newRow("shift down") << 10.0 << QStringLiteral("shift down") << 1 << 5.0 << QString();
        // The low limit behaves like the high one: -360 - 1 = -361 is refused and -360 stays.
        QTest::newRow("down past the low limit") << -360.0 << QStringLiteral("down") << 1 << -360.0 << outside;
    }
    void steps()
    {
        QFETCH(double, start);
        QFETCH(QString, control);
        QFETCH(int, presses);
        QFETCH(double, stored);
        QFETCH(QString, message);
        showPanel(false);
        // Replaces the 10 from showPanel after the panel is up, so the first step also depends on
        // the panel having followed the change.
        s->app().setTuneFieldValue(QStringLiteral("TRIGANG"), start);
        QQuickItem *offset = s->item(QStringLiteral("stdTrigWizOffset"));
        for (int i = 0; i < presses; ++i) {
            if (control == QLatin1String("plus") || control == QLatin1String("minus")) {
                click(s->window(), s->item(control == QLatin1String("plus") ? QStringLiteral("stdTrigWizPlus")
                                                                            : QStringLiteral("stdTrigWizMinus")));
            } else {
                // Arrow keys go to the item with the focus, so the offset box must have it before
                // each press; the buttons are clicked and need none.
                offset->forceActiveFocus();
                // The control's name is read from both ends: "shift down" does not end in "up", so
                // it gives Key_Down, and its start adds the shift modifier that makes the step 5.
                s->key(control.endsWith(QLatin1String("up")) ? Qt::Key_Up : Qt::Key_Down,
                       control.startsWith(QLatin1String("shift")) ? Qt::ShiftModifier : Qt::NoModifier);
            }
        }
        QCOMPARE(s->tune(QStringLiteral("TRIGANG")), stored);
        QCOMPARE(shownMessage(), message);
        QCOMPARE(text("stdTrigWizOffset"), QString::number(stored));
        QCOMPARE(s->item(QStringLiteral("stdTrigWizMessage"))->isVisible(), !message.isEmpty());
    }

    // Only text the tuner typed is written, once; what does not read as a
    // number stays in the box unwritten.
    void typedValues_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("types");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        const QString offset = QStringLiteral("stdTrigWizOffset");
        const QString angle = QStringLiteral("stdTrigWizFixedAmount");
        QTest::newRow("offset typed, Enter twice") << offset << true << QStringLiteral("25") << 1
                                                   << QStringLiteral("TRIGANG") << 25.0 << QStringLiteral("25");
        // Typed text is treated differently from a step: 400 is brought down to 360 and stored,
        // with no message, where a step to 363 is refused.
        QTest::newRow("offset beyond the limit is held to it") << offset << true << QStringLiteral("400") << 1
                                                               << QStringLiteral("TRIGANG") << 360.0 << QStringLiteral("360");
        QTest::newRow("offset: focus passes through") << offset << false << QString() << 0
                                                      << QStringLiteral("TRIGANG") << 10.0 << QStringLiteral("10");
        QTest::newRow("offset letters stay unwritten") << offset << true << QStringLiteral("ab") << 0
                                                       << QStringLiteral("TRIGANG") << 10.0 << QStringLiteral("ab");
        // The emptied box stays empty and the tune keeps 10; reading empty text as 0 would move
        // the offset without the tuner asking.
        QTest::newRow("offset emptied is not 0") << offset << true << QString() << 0
                                                 << QStringLiteral("TRIGANG") << 10.0 << QString();
        // The blanks around the number are accepted on reading and gone from the box afterwards.
        QTest::newRow("angle typed") << angle << true << QStringLiteral(" 12 ") << 1
                                     << QStringLiteral("fixedTiming") << 12.0 << QStringLiteral("12");
        QTest::newRow("angle: focus passes through") << angle << false << QString() << 0
                                                     << QStringLiteral("fixedTiming") << 10.0 << QStringLiteral("10");
    }
    void typedValues()
    {
        QFETCH(QString, box);
        QFETCH(bool, types);
        QFETCH(QString, typed);
        QFETCH(int, writes);
        QFETCH(QString, field);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        showPanel(false);
        // Made after showPanel, so the start values written there are not counted.
        QSignalSpy changes(&s->app(), &AppController::projectChanged);
        QQuickItem *input = s->item(box);
        if (types) {
            s->typeInto(input, typed);
            s->key(Qt::Key_Return);
            // The second Enter finds the text already written and must not write it again, so the
            // count stays at 1.
            s->key(Qt::Key_Return);
        } else {
            input->forceActiveFocus();
        }
        // Leaving the box is one more occasion to write. After typing it must add nothing, and in
        // the rows without typing it shows that focus alone writes nothing.
        s->leaveField(s->item(QStringLiteral("stdTrigWizLock")));
        QCOMPARE(changes.count(), writes);
        QCOMPARE(s->tune(field), stored);
        QCOMPARE(input->property("text").toString(), shown);
        QCOMPARE(shownMessage(), QString());
    }

    void timingLock()
    {
        showPanel(false);
        click(s->window(), s->item(QStringLiteral("stdTrigWizLock")));
        QCOMPARE(s->tune(QStringLiteral("timingMode")), 1.0);
        QVERIFY(panel->property("locked").toBool());
        QCOMPARE(text("stdTrigWizLock"), QStringLiteral("Unlock timing"));
        // The accent marks the button while locking is the next step and goes once the timing is
        // locked.
        QVERIFY(!s->item(QStringLiteral("stdTrigWizLock"))->property("accent").toBool());
        QCOMPARE(text("stdTrigWizLockState"),
                 QStringLiteral("Timing is locked at 10 deg. Unlock it when you are done, or the engine keeps this timing."));
        QCOMPARE(s->item(QStringLiteral("stdTrigWizLockState"))->property("color").value<QColor>(),
                 s->fixture.services.theme.warning());
        // Taken between the two clicks, while the locked state is on screen.
        QVERIFY(s->grab(QStringLiteral("trigwiz-locked")));
        click(s->window(), s->item(QStringLiteral("stdTrigWizLock")));
        QCOMPARE(s->tune(QStringLiteral("timingMode")), 0.0);
        QCOMPARE(text("stdTrigWizLock"), QStringLiteral("Lock timing"));
    }

    void noLockRowWithoutLockField()
    {
        showPanel(false);
        QVariantMap node = s->node(QStringLiteral("std_trigwiz"), QStringLiteral("stdTrigWiz"));
        // node is a copy of the map, so taking the keys out changes what this panel gets and
        // leaves the screen's definition as it was.
        node.remove(QStringLiteral("lockField"));
        node.remove(QStringLiteral("lockAmount"));
        panel->setProperty("itemData", node);
        QVERIFY(!s->item(QStringLiteral("stdTrigWizLock"))->isVisible());
        QVERIFY(!s->item(QStringLiteral("stdTrigWizLockState"))->isVisible());
        // The offset must still work without the lock row: 10 + 5 = 15.
        click(s->window(), s->item(QStringLiteral("stdTrigWizPlus")));
        QCOMPARE(s->tune(QStringLiteral("TRIGANG")), 15.0);
    }

    void liveAdvanceOnline()
    {
        showPanel(true);
        QObject *advance = s->app().liveChannel(QStringLiteral("advance"));
        // The first reading arrives some time after the connection, so the test waits until the
        // dash is replaced.
        QTRY_VERIFY(text("stdTrigWizAdvance") != QStringLiteral("\u2013"));
        QCOMPARE(text("stdTrigWizAdvance"), QString::number(advance->property("value").toDouble(), 'f', 1));
        // Exactly one digit follows the point, also for a whole number such as 12.0.
        QCOMPARE(text("stdTrigWizAdvance").section(QLatin1Char('.'), 1).size(), 1);
    }
};

// Supplies main. The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestStdTrigWiz)
#include "tst_stdtrigwiz.moc"
