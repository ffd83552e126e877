// The throttle calibration panel on the std.ini fixture: offline it takes no
// input; online on the simulated ECU it reads the live count, refuses what
// the application refuses, asks again for an inverted pair, and follows the
// burn it started until the ECU reports it.

#include "StdScreenViews.h"

class TestStdTpsCal : public QObject
{
    Q_OBJECT

    std::unique_ptr<StdScreenViews> s;
    QQuickItem *panel = nullptr;

    void showPanel(bool online)
    {
        s = std::make_unique<StdScreenViews>();
        QVERIFY(s->open(online));
        s->setTune(QStringLiteral("tpsMin"), 30);
        s->setTune(QStringLiteral("tpsMax"), 900);
        panel = s->show("StdTpsCalPanel {}", s->node(QStringLiteral("std_tpscal"), QStringLiteral("stdTpsCal")));
        QVERIFY2(panel, qPrintable(failures(s->fixture)));
    }
    QString text(const char *name) { return s->item(QLatin1String(name))->property("text").toString(); }
    void setText(const char *name, const QString &value) { s->item(QLatin1String(name))->setProperty("text", value); }
    void save() { click(s->window(), s->item(QStringLiteral("stdTpsSave"))); }

private slots:
    // No panel may warn, whatever the test did with it.
    void cleanup()
    {
        const QString warnings = s ? failures(s->fixture) : QString();
        s.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    }

    void offlineTakesNoInput()
    {
        showPanel(false);
        for (const char *name : {"stdTpsClosed", "stdTpsOpen", "stdTpsReadClosed", "stdTpsReadOpen", "stdTpsSave"})
            QVERIFY2(!s->item(QLatin1String(name))->isEnabled(), name);
        QCOMPARE(text("stdTpsLive"), QStringLiteral("Connect to read the sensor"));
        QCOMPARE(text("stdTpsClosed"), QStringLiteral("30"));
        QCOMPARE(text("stdTpsOpen"), QStringLiteral("900"));
        QCOMPARE(panel->property("maxAdc").toDouble(), 1023.0);
        QVERIFY(s->fixture.warnings.isEmpty());
    }

    void readTakesTheLiveCount()
    {
        showPanel(true);
        QVERIFY(s->item(QStringLiteral("stdTpsReadClosed"))->isEnabled());
        // Live data keeps arriving while the click is handled: the field
        // holds the count as it stood just before or just after the click.
        const double before = panel->property("liveValue").toDouble();
        click(s->window(), s->item(QStringLiteral("stdTpsReadClosed")));
        const double after = panel->property("liveValue").toDouble();
        const QString taken = text("stdTpsClosed");
        QVERIFY2(taken == QString::number(std::floor(before + 0.5)) || taken == QString::number(std::floor(after + 0.5)),
                 qPrintable(taken));
        QVERIFY(text("stdTpsLive").endsWith(QStringLiteral(" of 1023")));
        // Nothing is written until Save.
        QCOMPARE(s->tune(QStringLiteral("tpsMin")), 30.0);
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("message");
        QTest::newRow("same counts") << QStringLiteral("50") << QStringLiteral("50")
                                     << QStringLiteral("Closed and full throttle counts cannot be the same");
        QTest::newRow("closed below 0") << QStringLiteral("-3") << QStringLiteral("200")
                                        << QStringLiteral("The closed throttle count cannot be below 0");
        QTest::newRow("open above the input's range") << QStringLiteral("10") << QStringLiteral("1024")
                                                      << QStringLiteral("The full throttle count cannot be above 1023");
        QTest::newRow("letters") << QStringLiteral("1O") << QStringLiteral("200")
                                 << QStringLiteral("Closed and full throttle counts must be numbers");
        QTest::newRow("empty count is no 0") << QString() << QStringLiteral("200")
                                             << QStringLiteral("Closed and full throttle counts must be numbers");
    }
    void saveRefusals()
    {
        QFETCH(QString, closed);
        QFETCH(QString, open);
        QFETCH(QString, message);
        showPanel(true);
        QSignalSpy changes(&s->app(), &AppController::projectChanged);
        setText("stdTpsClosed", closed);
        setText("stdTpsOpen", open);
        save();
        QCOMPARE(text("stdTpsMessage"), message);
        QCOMPARE(s->item(QStringLiteral("stdTpsMessage"))->property("color").value<QColor>(),
                 s->fixture.services.theme.error());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(s->tune(QStringLiteral("tpsMin")), 30.0);
        QCOMPARE(s->tune(QStringLiteral("tpsMax")), 900.0);
        // The entered counts stay for correction.
        QCOMPARE(text("stdTpsClosed"), closed);
    }

    void saveWritesAndFollowsTheBurn()
    {
        showPanel(true);
        setText("stdTpsClosed", QStringLiteral("12"));
        setText("stdTpsOpen", QStringLiteral("200"));
        // Without a turn of the event loop, which could bring the burn's answer.
        QVERIFY(QMetaObject::invokeMethod(panel, "save"));
        QCOMPARE(s->tune(QStringLiteral("tpsMin")), 12.0);
        QCOMPARE(s->tune(QStringLiteral("tpsMax")), 200.0);
        QCOMPARE(text("stdTpsMessage"), QStringLiteral("Saved; burning\u2026"));
        QTRY_COMPARE_WITH_TIMEOUT(text("stdTpsMessage"), QStringLiteral("Saved and burned"), 15000);
        QCOMPARE(s->app().statusMessage(), QStringLiteral("Burn complete"));
        QVERIFY(s->grab(QStringLiteral("tpscal")));
        QVERIFY(!s->app().burnPending());
        // The reload after the write shows the stored counts.
        QCOMPARE(text("stdTpsClosed"), QStringLiteral("12"));
    }

    void burnFailureIsShown()
    {
        showPanel(true);
        setText("stdTpsClosed", QStringLiteral("12"));
        setText("stdTpsOpen", QStringLiteral("200"));
        // Saved without a turn of the event loop (a click runs one), so that
        // this failure arrives before the burn's own answer.
        QVERIFY(QMetaObject::invokeMethod(panel, "save"));
        QCOMPARE(text("stdTpsMessage"), QStringLiteral("Saved; burning\u2026"));
        emit s->app().errorOccurred(QStringLiteral("Burn failed"), QStringLiteral("no answer"));
        QCOMPARE(text("stdTpsMessage"), QStringLiteral("Saved; burn failed: no answer"));
        QTest::qWait(300);
        QCOMPARE(text("stdTpsMessage"), QStringLiteral("Saved; burn failed: no answer"));
        // Other errors and a failure without a burn of this panel are not its.
        emit s->app().errorOccurred(QStringLiteral("Burn failed"), QStringLiteral("later"));
        QCOMPARE(text("stdTpsMessage"), QStringLiteral("Saved; burn failed: no answer"));
    }

    void invertedPairIsConfirmed()
    {
        showPanel(true);
        setText("stdTpsClosed", QStringLiteral("200"));
        setText("stdTpsOpen", QStringLiteral("20"));
        save();
        QCOMPARE(text("stdTpsMessage"),
                 QStringLiteral("The closed count is higher than the full throttle count. Save these values anyway?"));
        QCOMPARE(s->item(QStringLiteral("stdTpsMessage"))->property("color").value<QColor>(),
                 s->fixture.services.theme.warning());
        QCOMPARE(text("stdTpsSave"), QStringLiteral("Save anyway"));
        QCOMPARE(s->tune(QStringLiteral("tpsMin")), 30.0);

        // Revert cancels and reloads the stored counts.
        click(s->window(), s->item(QStringLiteral("stdTpsRevert")));
        QCOMPARE(text("stdTpsSave"), QStringLiteral("Save"));
        QCOMPARE(text("stdTpsClosed"), QStringLiteral("30"));

        setText("stdTpsClosed", QStringLiteral("200"));
        setText("stdTpsOpen", QStringLiteral("20"));
        save();
        save();
        QCOMPARE(s->tune(QStringLiteral("tpsMin")), 200.0);
        QCOMPARE(s->tune(QStringLiteral("tpsMax")), 20.0);
        QCOMPARE(text("stdTpsSave"), QStringLiteral("Save"));
        QTRY_COMPARE_WITH_TIMEOUT(text("stdTpsMessage"), QStringLiteral("Saved and burned"), 15000);
    }

    // A tune change elsewhere reloads the counts unless a field has the focus.
    void reloadSparesAFocusedField()
    {
        showPanel(true);
        setText("stdTpsClosed", QStringLiteral("77"));
        s->item(QStringLiteral("stdTpsClosed"))->forceActiveFocus();
        s->app().setTuneFieldValue(QStringLiteral("tpsMax"), 800);
        QCOMPARE(text("stdTpsClosed"), QStringLiteral("77"));
        QCOMPARE(text("stdTpsOpen"), QStringLiteral("900"));
        s->item(QStringLiteral("stdTpsSave"))->forceActiveFocus();
        s->app().setTuneFieldValue(QStringLiteral("tpsMax"), 700);
        QCOMPARE(text("stdTpsClosed"), QStringLiteral("30"));
        QCOMPARE(text("stdTpsOpen"), QStringLiteral("700"));
    }
};

QTEST_MAIN(TestStdTpsCal)
#include "tst_stdtpscal.moc"
