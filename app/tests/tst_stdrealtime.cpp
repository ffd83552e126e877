// The real-time display on the std.ini fixture: ten samples a second of the
// shown tab only, from the simulated ECU; the summary's graphs and the tiles
// of every output channel in code-unit order; no sampling while hidden.

#include "StdScreenViews.h"

#include <QJSValue>

// Shows the real-time view in a window through StdScreenViews and watches its properties while its
// sampling runs. Each test opens its own view, mostly with showView(), then waits for the history
// or the values to grow, or waits a fixed time to prove that they do not. cleanup() closes the
// view after each test and fails it on any warning collected meanwhile.
class TestStdRealtime : public QObject
{
    Q_OBJECT

    std::unique_ptr<StdScreenViews> s;
    // Belongs to what s holds, so it must not be used once cleanup() has reset s. Each test sets
    // it anew.
    QQuickItem *view = nullptr;

    void showView(bool online, const QVariantMap &node = {})
    {
        s = std::make_unique<StdScreenViews>();
        QVERIFY(s->open(online));
        view = s->show("StdRealtimeView {}",
                       node.isEmpty() ? s->node(QStringLiteral("std_realtime"), QStringLiteral("stdRealtime")) : node);
        QVERIFY2(view, qPrintable(failures(s->fixture)));
    }
    // Reads the property afresh on each call, which lets QTRY_VERIFY see the history grow.
    QVariantList samples(const QString &channel)
    {
        return listOf(mapOf(view->property("history")).value(channel));
    }
    QString text(const QString &name) { return s->item(name)->property("text").toString(); }

private slots:
    // No panel may warn, whatever the test did with it.
    void cleanup()
    {
        // The warnings are copied out before the reset, as they live in the fixture. The check
        // comes last so that a failure cannot keep the view open for the next test.
        const QString warnings = s ? failures(s->fixture) : QString();
        s.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    }

    void summarySamplesTheGraphs()
    {
        showView(true);
        QCOMPARE(view->property("tab").toInt(), 0);
        QVERIFY(s->item(QStringLiteral("stdRealtimeCard:rpm")));
        QTRY_VERIFY(samples(QStringLiteral("coolant")).size() >= 3);
        // No wait may come between taking this list and reading the card's text; another tick
        // would make the last sample differ from the value shown.
        const QVariantList coolant = samples(QStringLiteral("coolant"));
        // The coolant gauge shows one decimal, the rpm gauge none.
        QCOMPARE(text(QStringLiteral("stdRealtimeValue:coolant")),
                 QString::number(coolant.last().toDouble(), 'f', 1));
        QVERIFY(!text(QStringLiteral("stdRealtimeValue:rpm")).contains(QLatin1Char('.')));
        QTRY_VERIFY(s->item(QStringLiteral("stdRealtimeGraph:coolant"))->property("drawnPoints").toInt() >= 2);
        // At ten samples a second this adds about fifteen points, so the picture shows drawn
        // curves.
        QTest::qWait(1500);
        QVERIFY(s->grab(QStringLiteral("realtime-summary")));
        QVERIFY(!s->item(QStringLiteral("stdRealtimeNotice"))->isVisible());
        // The tiles are not sampled on this tab.
        QVERIFY(listOf(view->property("values")).isEmpty());
        QVERIFY(s->fixture.warnings.isEmpty());
    }

    void allChannelsSamplesTheTiles()
    {
        showView(true);
        click(s->window(), s->item(QStringLiteral("stdRealtimeTab:1")));
        QCOMPARE(view->property("tab").toInt(), 1);
        QStringList channels;
        for (const QVariant &name : listOf(view->property("channels")))
            channels << name.toString();
        QCOMPARE(channels, (QStringList{QStringLiteral("advance"), QStringLiteral("coolant"), QStringLiteral("map"),
                                        QStringLiteral("rpm"), QStringLiteral("tpsADC")}));
        QQuickItem *tile = s->item(QStringLiteral("stdRealtimeChannel:rpm"));
        QVERIFY(tile && tile->isVisible());
        // Until the first tick on this tab the tiles have no value.
        QCOMPARE(QmlViewFixture::findItem(tile, QStringLiteral("stdRealtimeTileValue"))->property("text").toString(),
                 QStringLiteral("\u2013"));
        // One value for each channel, in the order of the channel list, so index 3 below is rpm.
        QTRY_VERIFY(listOf(view->property("values")).size() == 5);
        const int before = samples(QStringLiteral("rpm")).size();
        // Long enough for three ticks. The rpm history belongs to the summary tab and must stand
        // still while the tiles are sampled.
        QTest::qWait(350);
        QCOMPARE(samples(QStringLiteral("rpm")).size(), before);
        const QVariantList values = listOf(view->property("values"));
        QCOMPARE(QmlViewFixture::findItem(tile, QStringLiteral("stdRealtimeTileValue"))->property("text").toString(),
                 QString::number(values.at(3).toDouble(), 'f', 1));
    }

    // Being offline does not stop the sampling, hiding does. The history is kept while hidden, and
    // grows on from the same size when the view is shown again.
    void hiddenViewSamplesNothing()
    {
        showView(false);
        QVERIFY(s->item(QStringLiteral("stdRealtimeNotice"))->isVisible());
        QTRY_VERIFY(!samples(QStringLiteral("rpm")).isEmpty());
        view->setVisible(false);
        const int before = samples(QStringLiteral("rpm")).size();
        QTest::qWait(350);
        QCOMPARE(samples(QStringLiteral("rpm")).size(), before);
        view->setVisible(true);
        QTRY_VERIFY(samples(QStringLiteral("rpm")).size() > before);
        // Offline every channel reads 0.
        QCOMPARE(text(QStringLiteral("stdRealtimeValue:rpm")), QStringLiteral("0"));
    }

    void withoutSummaryOpensOnAllChannels()
    {
        s = std::make_unique<StdScreenViews>();
        QVERIFY(s->open(false));
        // This node has a kind and a name but no summary, so the view starts on tab 1 and the
        // summary tab cannot be chosen.
        view = s->show("StdRealtimeView {}", {{QStringLiteral("kind"), QStringLiteral("stdRealtime")},
                                              {QStringLiteral("name"), QStringLiteral("std_realtime")}});
        QVERIFY(view);
        QCOMPARE(view->property("tab").toInt(), 1);
        QVERIFY(!s->item(QStringLiteral("stdRealtimeTab:0"))->isEnabled());
        QVERIFY(s->item(QStringLiteral("stdRealtimeChannel:map"))->isVisible());
    }
};

// The view needs a window, so this main creates a GUI application, unlike the guiless one.
QTEST_MAIN(TestStdRealtime)
#include "tst_stdrealtime.moc"
