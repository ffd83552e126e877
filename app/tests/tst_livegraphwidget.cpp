// The dashboard's live graph widget offscreen against a test application
// object whose dashboard controller checks and stores the widget's record:
// lines from the slots, picked channels, the buttons and the history slider.

#include "LiveGraphTestApp.h"
#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

#include "datalog/LiveGraphPlot.h"

#include <cmath>
#include <limits>

namespace {

// The widget's items carry this id in their object names, as in dashboardLiveGraph:graph1.
const QString kId = QStringLiteral("graph1");

// A basic record with entries laid over it. insert() replaces an existing key, so a test can
// change the 30 s window by naming graphWindowSeconds again.
QVariantMap record(const QVariantMap &entries)
{
    QVariantMap widget{{"id", kId}, {"widgetType", 13}, {"graphWindowSeconds", 30}};
    for (auto it = entries.begin(); it != entries.end(); ++it)
        widget.insert(it.key(), it.value());
    return widget;
}

} // namespace

// The tests drive the widget through its stored record. A pick or a button reaches the test
// dashboard or the datalog controller, a stored record comes back through widgetData, and the
// graph inside rebuilds its lines from it. Samples are put straight into that graph with times of
// the test's choosing, so they need neither a connection nor published values.
class TestLiveGraphWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    std::unique_ptr<LiveGraphTestApp> app;
    QQuickItem *widget = nullptr;
    QQuickItem *graph = nullptr;
    LiveGraphPlot *plot = nullptr;

    // Shows the widget for the record; every stored change of the record
    // reaches the widget as a new widgetData, as on a dashboard page.
    bool showWidget(const QVariantMap &data)
    {
        // The dashboard must hold the record too: picks are checked and stored there, under the
        // same id.
        app->dashboard()->setWidget(data);
        QQuickItem *root = fixture->show("Item { property var record; LiveGraphWidget { anchors.fill: parent;"
                                         " widgetData: parent.record } }",
                                         {600, 400});
        if (!root)
            return false;
        // Set before the look-ups below, which go by names made from the record's id.
        root->setProperty("record", data);
        // root is the connection's context object, so the connection ends with the scene and the
        // lambda cannot reach a deleted root.
        connect(app->dashboard(), &LiveGraphTestDashboard::widgetsChanged, root,
                [this, root] { root->setProperty("record", app->dashboard()->widget(kId)); });
        widget = QmlViewFixture::findItem(root, QStringLiteral("dashboardLiveGraph:") + kId);
        graph = QmlViewFixture::findItem(root, QStringLiteral("dashboardLiveGraphPlot:") + kId);
        plot = graph ? qobject_cast<LiveGraphPlot *>(QmlViewFixture::findItem(graph, QStringLiteral("liveGraphTraces")))
                     : nullptr;
        return widget && plot;
    }

    // Joins prefix, id and suffix to an object name: the picker of slot 1 is
    // dashboardLiveGraphChannel:graph1:1.
    QQuickItem *item(const QString &prefix, const QString &suffix = {}) const
    {
        return QmlViewFixture::findItem(widget, prefix + kId + suffix);
    }

    // An index past the end gives an empty map, so a missing line shows as a failed comparison
    // rather than a crash.
    QVariantMap line(int index) const { return graph->property("lines").toList().value(index).toMap(); }

    void append(double time, const QVariantList &values)
    {
        QMetaObject::invokeMethod(graph, "appendSample", Q_ARG(QVariant, time), Q_ARG(QVariant, values));
    }

    void click(QQuickItem *button)
    {
        QVERIFY(button && button->isVisible());
        // A mouse click goes to a position in the window, not to the button; it would miss if the
        // button were not yet laid out or still covered.
        QVERIFY(QmlViewFixture::waitUntilClickable(fixture->window.get(), button));
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        app = std::make_unique<LiveGraphTestApp>();
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("App"), app.get());
    }

    void cleanup()
    {
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        fixture.reset();
        app.reset();
    }

    // Slots 0 and 2 hold channels: two lines, which take the colour, the
    // fixed range and the title of slots 0 and 2; slot 1's entries go to
    // nothing.
    void slotsBecomeLines()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(showWidget(record({{"graphChannels", QStringList{"RPM", "", "MAP"}},
                                   {"graphColors", QStringList{"#FF0000", "#00FF00", "#0000FF"}},
                                   {"graphMins", QVariantList{0, 1, 50}},
                                   {"graphMaxs", QVariantList{8000, 2, nan}},
                                   {"title", "Speed / unused / Load"},
                                   {"fontFamily", "DejaVu Serif"}})));
        QCOMPARE(graph->property("lines").toList().size(), 2);
        QCOMPARE(line(0).value("channel").toString(), QStringLiteral("RPM"));
        QCOMPARE(line(0).value("color").toString(), QStringLiteral("#FF0000"));
        QCOMPARE(line(0).value("title").toString(), QStringLiteral("Speed"));
        QCOMPARE(line(0).value("font").toString(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(line(0).value("autoMin").toBool(), false);
        QCOMPARE(line(0).value("max").toDouble(), 8000.0);
        QCOMPARE(line(1).value("channel").toString(), QStringLiteral("MAP"));
        QCOMPARE(line(1).value("color").toString(), QStringLiteral("#0000FF"));
        QCOMPARE(line(1).value("title").toString(), QStringLiteral("Load"));
        QCOMPARE(line(1).value("autoMin").toBool(), true); // a max that is no number: autoscaled
        QCOMPARE(graph->property("lineColors").toList().value(1).toString(), QStringLiteral("#0000FF"));
        QCOMPARE(graph->property("windowMs").toDouble(), 30000.0);
        QCOMPARE(graph->property("itemData").toMap().value("label").toString(), QStringLiteral("Speed / unused / Load"));

        // The fixed range holds in the plot whatever arrives.
        append(1000, {9000.0, 80.0});
        const QVariantMap range = plot->ranges().first().toMap();
        QCOMPARE(range.value("min").toDouble(), 0.0);
        QCOMPARE(range.value("max").toDouble(), 8000.0);
    }

    // The script's reading of the record, one row per case: record and
    // line maps in, graph lines or window out.
    void recordReading_data()
    {
        QmlScriptRunner::addRowColumns();
        // Two plain lines for the rows to dress. The result is as long as the shorter of these
        // lines and the record's used slots, so a record with one channel gives one line.
        const char *two = "[{\"channel\":\"A\"},{\"channel\":\"B\"}]";
        auto row = [](const char *name, const char *function, const QString &arguments, const char *expected) {
            QTest::newRow(name) << function << arguments << expected;
        };
        row("two titles for two slots", "styledLines",
            QStringLiteral("[{\"graphChannels\":[\"A\",\"B\"],\"title\":\"One / Two\"}, %1]").arg(two),
            "[{\"channel\":\"A\",\"title\":\"One\"},{\"channel\":\"B\",\"title\":\"Two\"}]");
        // Titles are split at the slash and counted against all slots, empty ones included. Two
        // titles for three slots cannot be assigned, so no line gets one, even though two lines
        // are in use.
        row("two titles for three slots: none", "styledLines",
            QStringLiteral("[{\"graphChannels\":[\"A\",\"\",\"B\"],\"title\":\"One / Two\"}, %1]").arg(two),
            "[{\"channel\":\"A\"},{\"channel\":\"B\"}]");
        row("font Inter: no line font", "styledLines",
            QStringLiteral("[{\"graphChannels\":[\"A\"],\"fontFamily\":\"Inter\"}, %1]").arg(two), "[{\"channel\":\"A\"}]");
        // A range needs a maximum above its minimum; 5 to 5 has no height to draw in, so neither
        // limit is passed on.
        row("range max not above min: autoscaled", "styledLines",
            QStringLiteral("[{\"graphChannels\":[\"A\"],\"graphMins\":[5],\"graphMaxs\":[5]}, %1]").arg(two),
            "[{\"channel\":\"A\"}]");
        row("fixed range", "styledLines",
            QStringLiteral("[{\"graphChannels\":[\"A\"],\"graphMins\":[-1],\"graphMaxs\":[1]}, %1]").arg(two),
            "[{\"channel\":\"A\",\"min\":-1,\"max\":1,\"autoMin\":false,\"autoMax\":false}]");
        row("fewer lines than used slots: the walk stops", "styledLines",
            QStringLiteral("[{\"graphChannels\":[\"A\",\"B\",\"C\"],\"graphColors\":[\"#1\",\"#2\",\"#3\"]}, %1]").arg(two),
            "[{\"channel\":\"A\",\"color\":\"#1\"},{\"channel\":\"B\",\"color\":\"#2\"}]");
        row("no channels", "styledLines", QStringLiteral("[{}, []]"), "[]");
        row("window: missing", "widgetWindowMs", QStringLiteral("[{}]"), "30000");
        // 0 seconds is treated like a missing entry and gives the default of 30000 ms, as a window
        // without length could not be drawn.
        row("window: 0", "widgetWindowMs", QStringLiteral("[{\"graphWindowSeconds\":0}]"), "30000");
        row("window: 60 s", "widgetWindowMs", QStringLiteral("[{\"graphWindowSeconds\":60}]"), "60000");
        row("picker: empty slot shows None", "pickerIndex", QStringLiteral("[\"\", [\"A\",\"B\"]]"), "0");
        row("picker: unlisted channel shows None", "pickerIndex", QStringLiteral("[\"Z\", [\"A\",\"B\"]]"), "0");
        // Index 0 is None, so the names start at 1 and B, second in the list, is 2.
        row("picker: listed channel", "pickerIndex", QStringLiteral("[\"B\", [\"A\",\"B\"]]"), "2");
        // Arguments: present channels, slot, choice, names. Choice 2 is the name at index 1, B,
        // and goes into slot 2; slots 1 and 3 are filled with empty names.
        row("pick: padded to four slots", "pickedChannels", QStringLiteral("[[\"A\"], 2, 2, [\"A\",\"B\"]]"),
            "[\"A\",\"\",\"B\",\"\"]");
        row("pick: None empties the slot", "pickedChannels", QStringLiteral("[[\"A\",\"B\"], 0, 0, [\"A\",\"B\"]]"),
            "[\"\",\"B\",\"\",\"\"]");
        // Arguments: recording, channels, connection state, offline. A start needs a connected,
        // online session and at least one channel; a running recording outranks all of these,
        // because it must be possible to stop it.
        row("record: offline", "recordEnabled", QStringLiteral("[false, [\"A\"], \"Connected\", true]"), "false");
        row("record: no channels", "recordEnabled", QStringLiteral("[false, [], \"Connected\", false]"), "false");
        row("record: recording while disconnected", "recordEnabled", QStringLiteral("[true, [], \"Disconnected\", true]"),
            "true");
    }

    void recordReading()
    {
        QmlScriptRunner runner(fixture->engine, QStringLiteral("datalog/LiveGraphs.js"));
        QVERIFY2(runner.ready(), qPrintable(runner.errors()));
        runner.compareRow();
    }

    // A picked channel goes to the dashboard controller, whose stored record
    // comes back: the lines are rebuilt and the history starts afresh. The
    // pickers name each channel by its title and its name, in title order,
    // as the widget designer's channel boxes do.
    void pickingStoresTheChannels()
    {
        QVERIFY(showWidget(record({{"graphChannels", QStringList{"RPM"}}})));
        append(1000, {2500.0});
        QCOMPARE(plot->sampleCount(), 1);
        auto *picker = item(QStringLiteral("dashboardLiveGraphChannel:"), QStringLiteral(":1"));
        QVERIFY(picker);
        QCOMPARE(picker->property("choices").toStringList(),
                 (QStringList{"None", "Air/Fuel Ratio \u2014 AFR", "Engine Speed \u2014 RPM", "Manifold Pressure \u2014 MAP"}));
        QTRY_COMPARE(item(QStringLiteral("dashboardLiveGraphChannel:"), QStringLiteral(":0"))->property("currentIndex").toInt(),
                     2);
        QCOMPARE(picker->property("currentIndex").toInt(), 0);

        // Emits the picker's signal with the chosen index, 3 for MAP. That is not itself a change
        // of currentIndex, so the later check for 3 shows that the stored record came back to the
        // picker.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 3));
        QCOMPARE(app->dashboard()->saves, 1);
        // Stored without the empty names that pad a pick to four slots.
        QCOMPARE(app->dashboard()->widget(kId).value("graphChannels").toStringList(), (QStringList{"RPM", "MAP"}));
        QCOMPARE(graph->property("lines").toList().size(), 2);
        QCOMPARE(line(1).value("channel").toString(), QStringLiteral("MAP"));
        QCOMPARE(plot->sampleCount(), 0);
        QTRY_COMPARE(picker->property("currentIndex").toInt(), 3);

        // "None" in slot 0 leaves MAP alone: it moves to the first slot.
        QMetaObject::invokeMethod(item(QStringLiteral("dashboardLiveGraphChannel:"), QStringLiteral(":0")), "activated",
                                  Q_ARG(int, 0));
        QCOMPARE(app->dashboard()->widget(kId).value("graphChannels").toStringList(), QStringList{"MAP"});
        // With MAP closed up to the front, picker 0 turns to 3 and picker 1 goes back to 0.
        QTRY_COMPARE(item(QStringLiteral("dashboardLiveGraphChannel:"), QStringLiteral(":0"))->property("currentIndex").toInt(),
                     3);
        QTRY_COMPARE(picker->property("currentIndex").toInt(), 0);
    }

    void noneInTheOnlySlotIsRefused()
    {
        QVERIFY(showWidget(record({{"graphChannels", QStringList{"RPM"}}})));
        QMetaObject::invokeMethod(item(QStringLiteral("dashboardLiveGraphChannel:"), QStringLiteral(":0")), "activated",
                                  Q_ARG(int, 0));
        // The dashboard turns the empty list down before storing: no save, an error text, and the
        // graph keeps the line it had.
        QCOMPARE(app->dashboard()->saves, 0);
        QCOMPARE(app->dashboard()->transferError(), QStringLiteral("Choose between one and four graph channels."));
        QCOMPARE(graph->property("lines").toList().size(), 1);
        QCOMPARE(line(0).value("channel").toString(), QStringLiteral("RPM"));
    }

    void pauseAndClear()
    {
        QVERIFY(showWidget(record({{"graphChannels", QStringList{"RPM"}}})));
        for (int i = 0; i <= 5; ++i)
            append(1000.0 * i, {double(i)});
        // latestTime is brought up by the refresh, so the test waits until it holds 5000, the time
        // at which the pause is to freeze the view.
        QTRY_COMPARE(graph->property("latestTime").toDouble(), 5000.0);
        QQuickItem *pause = item(QStringLiteral("dashboardLiveGraphPause:"));
        QCOMPARE(pause->property("text").toString(), QStringLiteral("Pause"));
        click(pause);
        QVERIFY(graph->property("paused").toBool());
        QCOMPARE(pause->property("text").toString(), QStringLiteral("Resume"));
        QCOMPARE(graph->property("viewEndMs").toDouble(), 5000.0);
        click(item(QStringLiteral("dashboardLiveGraphClear:")));
        QCOMPARE(plot->sampleCount(), 0);
        // Clearing also ends the pause, since a frozen end would point into samples that are gone.
        QVERIFY(!graph->property("paused").toBool());
        QCOMPARE(pause->property("text").toString(), QStringLiteral("Pause"));
    }

    void recordButtonFollowsTheSession()
    {
        QVERIFY(showWidget(record({{"graphChannels", QStringList{"RPM", "MAP"}}})));
        QQuickItem *button = item(QStringLiteral("dashboardLiveGraphRecord:"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("Record channels…"));
        QVERIFY(!button->isEnabled());
        // Connected but offline: the button must stay disabled, as there is no live session to
        // record.
        app->setConnection(QStringLiteral("Connected"), true);
        QVERIFY(!button->isEnabled());
        app->setConnection(QStringLiteral("Connected"));
        QVERIFY(button->isEnabled());
        click(button);
        // A click opens the dialog first; the recording settings are asked for there.
        QObject *dialog = QmlViewFixture::find(widget, QStringLiteral("logRecordingDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // While a recording runs the button stops it, even disconnected.
        DatalogController *datalog = app->datalog();
        // Puts the controller into the recording state directly, without going through the dialog,
        // so that the button's answer to that state is tested alone.
        datalog->setRecordingState(true, QStringLiteral("/tmp/log.mlg"), 10, 0.2, QString());
        app->setConnection(QStringLiteral("Disconnected"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("Stop recording"));
        QVERIFY(button->isEnabled());
        QSignalSpy stop(datalog, &DatalogController::stopRequested);
        click(button);
        QCOMPARE(stop.size(), 1);
    }

    // The compact form shows the graph alone, and the slider once the kept
    // history is longer than the window; moving the slider freezes the end
    // at its value.
    void compactFormAndHistorySlider()
    {
        QVERIFY(showWidget(record({{"graphChannels", QStringList{"RPM"}}, {"graphShowControls", false},
                                   {"graphWindowSeconds", 10}})));
        QVERIFY(graph->property("compact").toBool());
        QVERIFY(!item(QStringLiteral("dashboardLiveGraphPause:"))->isVisible());
        QVERIFY(!item(QStringLiteral("dashboardLiveGraphChannel:"), QStringLiteral(":0"))->isVisible());
        QQuickItem *slider = item(QStringLiteral("dashboardLiveGraphHistory:"));
        QVERIFY(!slider->isVisible());
        QCOMPARE(QmlViewFixture::findItem(graph, QStringLiteral("liveGraphTitle:0"))->property("text").toString(),
                 QStringLiteral("RPM"));

        for (int i = 0; i <= 25; ++i)
            append(1000.0 * i, {double(i)});
        QTRY_VERIFY(slider->isVisible());
        // The slider sets the end of the view. Its lowest place is one window after the oldest
        // sample, 0 + 10000, so that the window is filled even there; its highest is the newest
        // sample, 25000, where it rests while the graph follows.
        QCOMPARE(slider->property("from").toDouble(), 10000.0);
        QCOMPARE(slider->property("to").toDouble(), 25000.0);
        QCOMPARE(slider->property("value").toDouble(), 25000.0);

        // Setting value from code does not emit moved, which a slider sends when the user moves
        // it, so the test sends it afterwards, once the new value is in place to be read.
        slider->setProperty("value", 15000.0);
        QMetaObject::invokeMethod(slider, "moved");
        QVERIFY(graph->property("paused").toBool());
        QCOMPARE(graph->property("viewEndMs").toDouble(), 15000.0);
        QCOMPARE(plot->viewEnd(), 15000.0);
    }
};

QTEST_MAIN(TestLiveGraphWidget)
#include "tst_livegraphwidget.moc"
