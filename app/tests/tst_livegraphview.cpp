// The live graph view offscreen against a test application object: what it
// keeps, when it samples, its gaps, captions and labels, scrolling and
// resets; and the table of its script's arithmetic.

#include "LiveGraphTestApp.h"
#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

#include "datalog/LiveGraphPlot.h"

#include <QThread>
#include <QWheelEvent>

#include <cmath>

namespace {

// Wraps the view in a page whose MouseArea counts the wheel events that reach it. The MouseArea is
// declared before the view, so it lies beneath and gets a wheel turn only when the view does not
// accept it. The properties are pasted into the view's QML as they are.
QByteArray viewQml(const QByteArray &properties)
{
    return "Item {\n"
           "  property int pageWheels: 0\n"
           "  MouseArea { anchors.fill: parent; onWheel: wheel => parent.pageWheels++ }\n"
           "  LiveGraphView { objectName: 'graph'; anchors.fill: parent; " + properties + " }\n"
           "}";
}

const QByteArray kTwoLines = "itemData: ({ label: 'Engine', lines: App.liveGraphLines(['RPM', 'AFR']) })";

} // namespace

// The view tests feed the graph in one of two ways. publish() goes through the application object,
// so connection state and visibility decide whether a sample is taken; append() hands the view a
// sample with a chosen time and needs no connection. Both reach the plot's history at once, while
// captions, labels and the revision wait for a refresh, which refreshed() awaits.
class TestLiveGraphView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    std::unique_ptr<LiveGraphTestApp> app;
    // These three point into the scene that showGraph() built; the scene owns them, so they are
    // good only until cleanup() drops the fixture.
    QQuickItem *root = nullptr;
    QQuickItem *graph = nullptr;
    LiveGraphPlot *plot = nullptr;

    // A false result covers a scene that failed to load, a missing item and a traces item that is
    // no LiveGraphPlot; the tests check it first because they use graph and plot without a null
    // test.
    bool showGraph(const QByteArray &properties, QSize size = {640, 300})
    {
        root = fixture->show(viewQml(properties), size);
        graph = root ? QmlViewFixture::findItem(root, QStringLiteral("graph")) : nullptr;
        plot = graph ? qobject_cast<LiveGraphPlot *>(QmlViewFixture::findItem(graph, QStringLiteral("liveGraphTraces")))
                     : nullptr;
        return plot != nullptr;
    }

    // Functions written in QML take and return QVariant, and invokeMethod needs the right number
    // of arguments, so the first invalid QVariant marks where the arguments end. An invalid value
    // can therefore not be passed on as an argument itself.
    QVariant call(const char *function, QVariant a = {}, QVariant b = {})
    {
        QVariant result;
        if (!a.isValid())
            QMetaObject::invokeMethod(graph, function, Q_RETURN_ARG(QVariant, result));
        else if (!b.isValid())
            QMetaObject::invokeMethod(graph, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        else
            QMetaObject::invokeMethod(graph, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        return result;
    }

    void append(double time, const QVariantList &values) { call("appendSample", time, values); }

    // Publishes one set of live values a little after the previous one, so
    // that no two samples share a millisecond; no events run in between, so
    // the view's refresh waits for the test.
    void publish(double rpm, double afr)
    {
        QThread::msleep(2);
        app->publish({{QStringLiteral("RPM"), rpm}, {QStringLiteral("AFR"), afr}});
    }

    QString text(const QString &name) const
    {
        QQuickItem *item = QmlViewFixture::findItem(graph, name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // Takes the revision before it lets events run, so it must be called after the samples and
    // before anything else that runs the event loop; a refresh already past would not count, and
    // the wait would end false after two seconds.
    bool refreshed()
    {
        const int revision = graph->property("revision").toInt();
        return QTest::qWaitFor([&] { return graph->property("revision").toInt() > revision; }, 2000);
    }

private slots:
    void init()
    {
        // The fixture is replaced before the application object: should cleanup() have stopped at
        // its check, the old scene goes while the object its bindings use still exists.
        fixture = std::make_unique<QmlViewFixture>();
        app = std::make_unique<LiveGraphTestApp>();
        // Set before any scene is shown, since the QML calls App.liveGraphLines() when its
        // bindings are first evaluated.
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("App"), app.get());
    }

    void cleanup()
    {
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        fixture.reset();
        app.reset();
    }

    void historyFollowsTheWindow_data()
    {
        QTest::addColumn<double>("windowMs");
        QTest::addColumn<double>("historyMs");
        QTest::addColumn<int>("sampleLimit");
        // History is the longer of the window and 120000 ms, and the limit is one sample per 16 ms
        // of it: 120000 / 16 = 7500, 300000 / 16 = 18750.
        QTest::newRow("default 10 s window") << 10000.0 << 120000.0 << 7500;
        QTest::newRow("300 s window keeps one window") << 300000.0 << 300000.0 << 18750;
        QTest::newRow("2 s window keeps two minutes") << 2000.0 << 120000.0 << 7500;
    }

    void historyFollowsTheWindow()
    {
        QFETCH(double, windowMs);
        QFETCH(double, historyMs);
        QFETCH(int, sampleLimit);
        QVERIFY(showGraph(kTwoLines + "; windowMs: " + QByteArray::number(windowMs)));
        QCOMPARE(graph->property("historyMs").toDouble(), historyMs);
        QCOMPARE(graph->property("sampleLimit").toInt(), sampleLimit);
        QCOMPARE(plot->historyMs(), historyMs);
        QCOMPARE(plot->sampleLimit(), sampleLimit);
        QCOMPARE(plot->windowMs(), windowMs);
    }

    void samplesOnlyWhileConnectedAndOnline()
    {
        QVERIFY(showGraph(kTwoLines));
        publish(1000, 14);
        // With true as second argument the session counts as offline: Connected alone is not
        // enough to sample, and the state text still reads Disconnected.
        app->setConnection(QStringLiteral("Connected"), true);
        publish(1100, 14);
        QCOMPARE(plot->sampleCount(), 0);
        QCOMPARE(text(QStringLiteral("liveGraphState")), QStringLiteral("Disconnected"));

        app->setConnection(QStringLiteral("Connected"));
        QCOMPARE(text(QStringLiteral("liveGraphState")), QStringLiteral("Last 10 seconds"));
        publish(1200, 14.7);
        QCOMPARE(plot->sampleCount(), 1);
        const QVariantList values = plot->history().first().toMap().value(QStringLiteral("values")).toList();
        QCOMPARE(values, (QVariantList{1200.0, 14.7}));
    }

    // A pause in sampling starts a new trace segment: the first sample after
    // it is preceded by a gap whose values are all empty.
    void pauseInSamplingLeavesAGap_data()
    {
        QTest::addColumn<bool>("byHiding");
        QTest::newRow("reconnected") << false;
        QTest::newRow("hidden and shown") << true;
    }

    void pauseInSamplingLeavesAGap()
    {
        QFETCH(bool, byHiding);
        QVERIFY(showGraph(kTwoLines));
        app->setConnection(QStringLiteral("Connected"));
        publish(1000, 14);
        publish(1100, 14.1);
        if (byHiding) {
            graph->setVisible(false);
            publish(1150, 14.2);
            graph->setVisible(true);
        } else {
            app->setConnection(QStringLiteral("Disconnected"));
            publish(1150, 14.2);
            app->setConnection(QStringLiteral("Connected"));
        }
        // The gap is only pending so far. It is stored with the next sample, because its time is
        // taken from that sample.
        QCOMPARE(plot->sampleCount(), 2);
        QVERIFY(plot->pendingGap());
        publish(1200, 14.3);

        const QVariantList history = plot->history();
        QCOMPARE(history.size(), 4);
        const QVariantMap gap = history.at(2).toMap();
        const QVariantMap after = history.at(3).toMap();
        QCOMPARE(gap.value(QStringLiteral("values")).toList(), (QVariantList{QVariant(), QVariant()}));
        // The gap lies 0.01 ms before the sample it belongs to, which keeps the times in order.
        QCOMPARE(gap.value(QStringLiteral("time")).toDouble(), after.value(QStringLiteral("time")).toDouble() - 0.01);
        QCOMPARE(after.value(QStringLiteral("values")).toList(), (QVariantList{1200.0, 14.3}));
        QVERIFY(!plot->pendingGap());
    }

    // Captions, range labels and time labels follow one refresh 33 ms after
    // the first sample; units are sent for expansion only when they hold an
    // expression.
    void captionsAndLabelsFollowTheRefresh()
    {
        QVERIFY(showGraph("itemData: ({ lines: App.liveGraphLines(['RPM', 'AFR', 'Boost']) })"));
        QCOMPARE(text(QStringLiteral("liveGraphCaption:0")), QStringLiteral("RPM: \u2014 rpm"));
        QCOMPARE(text(QStringLiteral("liveGraphCaption:2")), QStringLiteral("Boost: \u2014 (unavailable)"));
        QCOMPARE(text(QStringLiteral("liveGraphEmpty")), QStringLiteral("Waiting for live data"));
        app->setConnection(QStringLiteral("Connected"));
        const int revision = graph->property("revision").toInt();
        publish(2500, 14.7);
        publish(2510, 14.6);
        publish(2520.4, 14.5);
        // No events have run since the first publish(), so three samples are in the plot and the
        // refresh is still due; afterwards the revision is up by one, not three.
        QCOMPARE(graph->property("revision").toInt(), revision);
        QVERIFY(refreshed());
        QCOMPARE(graph->property("revision").toInt(), revision + 1);

        QCOMPARE(text(QStringLiteral("liveGraphCaption:0")), QStringLiteral("RPM: 2520 rpm"));
        QCOMPARE(text(QStringLiteral("liveGraphCaption:1")), QStringLiteral("AFR: 14.50 λ"));
        QCOMPARE(text(QStringLiteral("liveGraphCaption:2")), QStringLiteral("Boost: \u2014 (unavailable)"));
        QVERIFY(!QmlViewFixture::findItem(graph, QStringLiteral("liveGraphEmpty"))->isVisible());
        // 640 px for three lines: the range labels stack.
        QVERIFY(graph->property("stackRangeLabels").toBool());
        // An autoscaled range reaches past the data: the highest RPM is 2520.4 and the label reads
        // 2625, the lowest AFR is 14.5 and the label reads 13.70.
        QCOMPARE(text(QStringLiteral("liveGraphMax:0")), QStringLiteral("Max 2625"));
        QCOMPARE(text(QStringLiteral("liveGraphMin:1")), QStringLiteral("Min 13.70"));
        const QStringList times = {"-10.0s", "-7.5s", "-5.0s", "-2.5s", "0.0s"};
        for (int k = 0; k < 5; ++k)
            QCOMPARE(text(QStringLiteral("liveGraphTime:%1").arg(k)), times.at(k));
        QVERIFY(!app->expanded.isEmpty());
        // Compared as a set, since the same units may be expanded more than once. The plain rpm
        // holds no expression and must not appear.
        QCOMPARE(QSet<QString>(app->expanded.begin(), app->expanded.end()), QSet<QString>{"{afrUnits}"});
    }

    // The plot's labels follow the interface size, with the room above and
    // below the traces; the times under the grid stay apart and whole,
    // also in a narrow graph.
    void labelsFollowTheInterfaceSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("width");
        for (const double size : {0.75, 1.0, 1.5}) {
            QTest::addRow("%d %% at 640 px", qRound(size * 100)) << size << 640;
            QTest::addRow("%d %% at 200 px", qRound(size * 100)) << size << 200;
        }
    }
    void labelsFollowTheInterfaceSize()
    {
        QFETCH(double, size);
        QFETCH(int, width);
        fixture->services.theme.setUiScale(size);
        QVERIFY(showGraph(kTwoLines, QSize(width, 300)));
        for (int i = 0; i <= 480; ++i)
            append(1000.0 + i * 1000.0 / 60, {3000 + 2000 * std::sin(i / 40.0), 14.7 + std::cos(i / 25.0)});
        QVERIFY(refreshed());
        QVERIFY(fixture->nextFrame());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/livegraph");
        QDir().mkpath(folder);
        QVERIFY(fixture->window->grabWindow().save(
            folder + QStringLiteral("/labels-%1-%2.png").arg(qRound(size * 100)).arg(width)));
        // The base is 10 px: 0.75 gives 7.5, which rounds to 8, and 1.5 gives 15.
        const int pixels = int(std::lround(10 * size));
        QCOMPARE(graph->property("labelPixelSize").toInt(), pixels);
        QQuickItem *area = QmlViewFixture::findItem(graph, QStringLiteral("liveGraphPlot"));
        QVERIFY(area);
        // The room above the traces is 20 px for one row of range labels and 32 px for stacked
        // ones, scaled with the label size: stacked at 15 px it is 32 * 15 / 10 = 48.
        QCOMPARE(area->property("traceTop").toDouble(),
                 double(std::lround((graph->property("stackRangeLabels").toBool() ? 32 : 20) * pixels / 10.0)));
        // Starts below zero so that a first label at x = 0 passes; afterwards it holds the right
        // edge of the last visible label.
        double before = -1;
        int shown = 0;
        for (int k = 0; k < 5; ++k) {
            QQuickItem *time = QmlViewFixture::findItem(graph, QStringLiteral("liveGraphTime:%1").arg(k));
            QVERIFY(time);
            QCOMPARE(time->property("font").value<QFont>().pixelSize(), pixels);
            // A hidden label takes no room, so it must not move before.
            if (!time->isVisible())
                continue;
            ++shown;
            QVERIFY2(time->x() >= 0 && time->x() + time->width() <= area->width() + 0.01,
                     qPrintable(QStringLiteral("time %1 cut").arg(k)));
            QVERIFY2(time->x() >= before, qPrintable(QStringLiteral("time %1 meets the one before").arg(k)));
            before = time->x() + time->width();
        }
        QVERIFY(shown >= 2);
        // Each line's range labels keep to its share of the width.
        for (const char *kind : {"liveGraphMax", "liveGraphMin"}) {
            QQuickItem *first = QmlViewFixture::findItem(graph, QStringLiteral("%1:0").arg(QLatin1String(kind)));
            QQuickItem *second = QmlViewFixture::findItem(graph, QStringLiteral("%1:1").arg(QLatin1String(kind)));
            QVERIFY(first && second);
            QVERIFY2(first->x() + first->width() < second->x(), kind);
            QVERIFY2(second->x() + second->width() <= area->width(), kind);
        }
        // A label cut short reads whole under the pointer.
        QQuickItem *cut = QmlViewFixture::findItem(graph, QStringLiteral("liveGraphMax:1"));
        // The narrow graph at 150 % has the case.
        QVERIFY(cut->property("truncated").toBool() || size <= 1 || width > 300);
        if (cut->property("truncated").toBool()) {
            QTest::mouseMove(fixture->window.get(), cut->mapToScene(QPointF(cut->width() / 2, cut->height() / 2)).toPoint());
            QObject *tip = QmlViewFixture::find(graph, QStringLiteral("liveGraphTooltip"));
            QVERIFY(tip);
            QTRY_VERIFY(tip->property("visible").toBool());
            // The label's text property keeps the whole string even when it is drawn cut, and the
            // tooltip must begin with that string.
            QTRY_VERIFY2(tip->property("text").toString().startsWith(cut->property("text").toString()),
                         qPrintable(tip->property("text").toString()));
            QVERIFY(tip->property("text").toString().contains(QStringLiteral("Seen max")));
        }
        fixture->services.theme.setUiScale(1.0);
    }

    // Two lines streaming for eight seconds, grabbed into
    // <build>/test-artifacts/livegraph/ for a person to look at; the first
    // line's colour is on screen.
    void grabbedImage()
    {
        QVERIFY(showGraph(kTwoLines, {720, 300}));
        for (int i = 0; i <= 480; ++i)
            append(1000.0 + i * 1000.0 / 60, {3000 + 2000 * std::sin(i / 40.0), 14.7 + std::cos(i / 25.0)});
        QVERIFY(refreshed());
        QVERIFY(fixture->nextFrame());
        const QImage image = fixture->window->grabWindow();
        QVERIFY(!image.isNull());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/livegraph");
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QStringLiteral("/live-graph.png")));
        const QColor first = graph->property("lineColors").toList().first().value<QColor>();
        bool found = false;
        // One pixel of exactly the line's colour is enough. rgb() gives both sides full alpha, so
        // only red, green and blue are compared.
        for (int y = 0; y < image.height() && !found; ++y) {
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixelColor(x, y).rgb() == first.rgb();
        }
        QVERIFY(found);
    }

    // Lines with fixed ranges keep them; labels read one row each when the
    // lines have room.
    void fixedRangeLines()
    {
        QVERIFY(showGraph("itemData: ({ lines: [{ channel: 'RPM', available: true, units: 'rpm', digits: 0,"
                          " min: 0, max: 8000, autoMin: false, autoMax: false }] })"));
        app->setConnection(QStringLiteral("Connected"));
        // 9000 and -50 lie outside 0 to 8000 on either side: the fixed range stays, and the
        // extremes show only as the seen values.
        publish(9000, 14);
        publish(-50, 14);
        QVERIFY(refreshed());
        const QVariantMap range = plot->ranges().first().toMap();
        QCOMPARE(range.value(QStringLiteral("min")).toDouble(), 0.0);
        QCOMPARE(range.value(QStringLiteral("max")).toDouble(), 8000.0);
        QVERIFY(!graph->property("stackRangeLabels").toBool());
        QCOMPARE(text(QStringLiteral("liveGraphMax:0")), QStringLiteral("Max 8000 · Seen max 9000"));
        QCOMPARE(text(QStringLiteral("liveGraphMin:0")), QStringLiteral("Min 0 · Seen min -50"));
    }

    void noLinesSayWhy()
    {
        QVERIFY(showGraph("itemData: ({ name: 'Empty' })"));
        QCOMPARE(graph->property("lines").toList().size(), 0);
        QCOMPARE(text(QStringLiteral("liveGraphEmpty")), QStringLiteral("No graph lines defined"));
    }

    // Dragging back freezes the end time; later samples keep it until
    // trimming drops the samples it points into.
    void scrolledEndHoldsUntilTrimmed()
    {
        QVERIFY(showGraph(kTwoLines));
        for (int i = 0; i <= 60; ++i)
            append(1000.0 * i, {double(i), 14.0});
        QVERIFY(refreshed());
        QCOMPARE(graph->property("displayEnd").toDouble(), 60000.0);

        QQuickItem *area = QmlViewFixture::findItem(graph, QStringLiteral("liveGraphPlot"));
        const QPointF start = area->mapToScene(QPointF(300, area->height() / 2));
        // The traces keep 8 px from both sides of the area, so this is the width that stands for
        // the 10 s window. Half of it dragged to the right goes back 5 s: 60000 - 5000 = 55000.
        const double plotWidth = area->width() - 8 - 8;
        QTest::mousePress(fixture->window.get(), Qt::LeftButton, {}, start.toPoint());
        QVERIFY(graph->property("paused").toBool());
        QTest::mouseMove(fixture->window.get(), (start + QPointF(plotWidth / 2, 0)).toPoint());
        QTest::mouseRelease(fixture->window.get(), Qt::LeftButton, {}, (start + QPointF(plotWidth / 2, 0)).toPoint());
        const double frozen = graph->property("viewEndMs").toDouble();
        // toPoint() rounds the drag to whole pixels, each worth about 16 ms in a plot 624 px wide,
        // so the end need not be met exactly.
        QVERIFY2(qAbs(frozen - 55000) < 100, qPrintable(QString::number(frozen)));
        QCOMPARE(text(QStringLiteral("liveGraphState")), QStringLiteral("Paused"));

        append(61000, {61.0, 14.0});
        QVERIFY(refreshed());
        QCOMPARE(graph->property("viewEndMs").toDouble(), frozen);
        QCOMPARE(plot->viewEnd(), frozen);
        // Time labels count from the newest sample, not from the frozen end: about 55000 - 61000
        // gives -6.0s at the right edge.
        QCOMPARE(text(QStringLiteral("liveGraphTime:4")), QStringLiteral("%1s").arg((frozen - 61000) / 1000, 0, 'f', 1));

        // 200 s later only the last two samples are kept: the end moves to
        // the oldest of them.
        append(261000, {261.0, 14.0});
        // History reaches back 120 s, to 141000. The sample at 61000 lies before that and is still
        // kept, as the last one before the cut.
        QCOMPARE(plot->sampleCount(), 2);
        QCOMPARE(graph->property("viewEndMs").toDouble(), 61000.0);

        QTest::mouseDClick(fixture->window.get(), Qt::LeftButton, {}, start.toPoint());
        QVERIFY(!graph->property("paused").toBool());
        // 0 stands for no frozen end: the view follows the newest sample again.
        QCOMPARE(graph->property("viewEndMs").toDouble(), 0.0);
    }

    void scrollWithinLessThanAWindowStaysAtTheNewest()
    {
        QVERIFY(showGraph(kTwoLines));
        call("scrollHistory", -1000.0);
        QVERIFY(!graph->property("paused").toBool());
        for (int i = 0; i <= 5; ++i)
            append(1000.0 * i, {double(i), 14.0});
        QVERIFY(refreshed());
        call("scrollHistory", -3000.0);
        QVERIFY(graph->property("paused").toBool());
        // The end may not lie before one window after the oldest sample, here 10000, nor past the
        // newest, 5000. The newest wins, so the view pauses but its end stays where it was.
        QCOMPARE(graph->property("viewEndMs").toDouble(), 5000.0);
    }

    // A wheel turn over a following graph scrolls the page beneath it; with
    // Ctrl it scrolls the graph by a tenth of the window per notch.
    void wheelReachesThePageUnlessCtrl()
    {
        QVERIFY(showGraph(kTwoLines));
        for (int i = 0; i <= 30; ++i)
            append(1000.0 * i, {double(i), 14.0});
        QVERIFY(refreshed());
        const QPoint at(320, 150);
        auto wheel = [&](Qt::KeyboardModifiers modifiers) {
            // An angle of 120 is one notch of a common wheel. sendEvent() delivers it before
            // returning, so the results can be read without waiting.
            QWheelEvent event(at, fixture->window->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(fixture->window.get(), &event);
        };
        wheel(Qt::NoModifier);
        QCOMPARE(root->property("pageWheels").toInt(), 1);
        QVERIFY(!graph->property("paused").toBool());

        wheel(Qt::ControlModifier);
        QCOMPARE(root->property("pageWheels").toInt(), 1);
        QVERIFY(graph->property("paused").toBool());
        // A tenth of the 10 s window back from the newest sample: 30000 - 1000. The page's count
        // stays at 1 because the view took the event itself.
        QCOMPARE(graph->property("viewEndMs").toDouble(), 29000.0);
    }

    void themeChangeRedrawsTheTracesInFull()
    {
        QVERIFY(showGraph(kTwoLines));
        for (int i = 0; i <= 10; ++i)
            append(1000.0 * i, {double(i), 14.0 + i % 2});
        QVERIFY(refreshed());
        // The first frame must be drawn before the count is read, or its redraw could be taken for
        // the theme's.
        QVERIFY(fixture->nextFrame());
        const int redraws = plot->fullRedraws();
        const QVariantList colors = graph->property("lineColors").toList();
        ThemeController &theme = fixture->services.theme;
        // Picks a theme that is not in use, since setting the same one again would change no
        // colour.
        theme.setThemeName(theme.themeName() == QLatin1String("DarkOrange") ? QStringLiteral("Dark")
                                                                            : QStringLiteral("DarkOrange"));
        QVERIFY(graph->property("lineColors").toList() != colors);
        QVERIFY(fixture->nextFrame());
        // Exactly one redraw, made from the kept samples: a new theme must not clear the history.
        QCOMPARE(plot->fullRedraws(), redraws + 1);
        QCOMPARE(plot->sampleCount(), 11);
    }

    void newLinesResetTheHistory()
    {
        // Four lines with RPM twice, the last of them selected, so the later list of two is too
        // short for index 3 and the selection has to fall back to its last line, index 1.
        QVERIFY(showGraph("selectedLine: 3; itemData: ({ lines: App.liveGraphLines(['RPM', 'AFR', 'MAP', 'RPM']) })"));
        for (int i = 0; i <= 20; ++i)
            append(1000.0 * i, {double(i), 14.0, 100.0, double(i)});
        QVERIFY(refreshed());
        call("scrollHistory", -5000.0);
        QVERIFY(graph->property("paused").toBool());

        QVERIFY(graph->setProperty("itemData", QVariantMap{{"lines", app->liveGraphLines({"MAP", "AFR"})}}));
        QCOMPARE(plot->sampleCount(), 0);
        QCOMPARE(graph->property("selectedLine").toInt(), 1);
        QVERIFY(!graph->property("paused").toBool());
        QCOMPARE(graph->property("viewEndMs").toDouble(), 0.0);
        QCOMPARE(plot->lines().size(), 2);
        QCOMPARE(text(QStringLiteral("liveGraphCaption:0")), QStringLiteral("MAP: \u2014 kPa"));
    }

    // The script's arithmetic, one row per case: function, arguments and
    // result as JSON.
    void script_data()
    {
        QmlScriptRunner::addRowColumns();
        auto row = [](const char *name, const char *function, const char *arguments, const char *expected) {
            QTest::newRow(name) << function << arguments << expected;
        };
        row("history: short window keeps two minutes", "historyMs", "[2000]", "120000");
        row("history: long window keeps one window", "historyMs", "[300000]", "300000");
        // 300001 / 16 = 18750.06, rounded up to 18751; in the next row 5000 / 16 would round up to
        // 313 and is raised to 600.
        row("sample limit: one per 16 ms, rounded up", "sampleLimit", "[300001]", "18751");
        row("sample limit: never below 600", "sampleLimit", "[5000]", "600");
        row("expansion: braces", "needsExpansion", "[\"{units}\"]", "true");
        row("expansion: call with spaces", "needsExpansion", "[\"bitStringValue  (x)\"]", "true");
        row("expansion: name inside a word", "needsExpansion", "[\"mystringValue(x)\"]", "false");
        row("expansion: plain units", "needsExpansion", "[\"kPa\"]", "false");
        // An unavailable channel keeps its place as an empty name, so that values still match
        // lines by index. A line without an available entry counts as unavailable.
        row("channels: unavailable asks for the empty name", "sampledChannels",
            "[[{\"channel\":\"RPM\",\"available\":true},{\"channel\":\"X\",\"available\":false},{\"channel\":\"MAP\"}]]",
            "[\"RPM\",\"\",\"\"]");
        // The palette is indexed by the line's position, lines with their own colour included, and
        // wraps: index 2 in a palette of two is "a" again.
        row("colours: own colour, then the palette by index", "lineColors",
            "[[{},{\"color\":\"#112233\"},{}], [\"a\",\"b\"]]", "[\"a\",\"#112233\",\"a\"]");
        row("caption: value, units", "lineCaption", "[{\"channel\":\"MAP\",\"available\":true,\"digits\":1}, 97.25, \"kPa\"]",
            "\"MAP: 97.3 kPa\"");
        row("caption: no value", "lineCaption", "[{\"channel\":\"MAP\",\"available\":true,\"digits\":1}, null, \"\"]",
            "\"MAP: \u2014\"");
        row("caption: unavailable", "lineCaption", "[{\"channel\":\"Boost\",\"digits\":0}, null, \"psi\"]",
            "\"Boost: \u2014 psi (unavailable)\"");
        row("range digits: at most three", "rangeDigits", "[{\"digits\":6}]", "3");
        // Two lines need 2 * 210 = 420 px, and the edges add 32, so 451 stacks and 452 does not.
        row("stacked labels: under 210 px per line", "stackRangeLabels", "[451, 2]", "true");
        row("one-row labels: 210 px per line", "stackRangeLabels", "[452, 2]", "false");
        // Arguments: view end, newest time, label index 0 to 4, window. Index 0 is the left edge:
        // 5000 - 10000 - 5000 = -10000 ms.
        row("time label: left edge live", "timeLabel", "[5000, 5000, 0, 10000]", "\"-10.0s\"");
        row("time label: right edge scrolled back 2 s", "timeLabel", "[3000, 5000, 4, 10000]", "\"-2.0s\"");
        row("scroll: back within the history", "scrolledEnd", "[60000, 0, 60000, 10000, -5000]", "55000");
        // Arguments: newest, oldest, present end, window, amount. 12000 - 5000 = 7000 would put
        // part of the window before the history, so the end is raised to 0 + 10000. The next row
        // caps 58000 + 5000 at the newest, 60000.
        row("scroll: not before one window after the oldest", "scrolledEnd", "[60000, 0, 12000, 10000, -5000]", "10000");
        row("scroll: not past the newest", "scrolledEnd", "[60000, 0, 58000, 10000, 5000]", "60000");
        // From x = 300 to 200 is 100 px of a plot 416 - 2 * 8 = 400 px wide, a quarter of the
        // 10000 ms window.
        row("drag: leftwards moves forward", "dragAmount", "[300, 200, 416, 8, 10000]", "2500");
        row("wheel: a notch back is a tenth of the window", "wheelAmount", "[0, 120, 10000]", "-1000");
        row("wheel: horizontal when there is no vertical turn", "wheelAmount", "[-240, 0, 10000]", "2000");
        // (308 - 8) / (616 - 16) is half the plot, and half a window after the left edge at 50000
        // is 55000.
        row("pointer: time under the middle", "timeAt", "[308, 616, 8, 60000, 10000]", "55000");
        row("pointer: left of the plot clamps", "timeAt", "[0, 616, 8, 60000, 10000]", "50000");
        row("tooltip row: units as written", "tooltipRow", "[{\"channel\":\"AFR\",\"digits\":2,\"units\":\"{u}\"}, 14.7]",
            "\"AFR: 14.70 {u}\"");
        row("plot edges: stacked labels", "plotBottom", "[200, 32, false, true]", "152");
        row("plot edges: compact", "plotBottom", "[200, 2, true, false]", "198");
        // The labels need more room than these 30 px leave; the bottom is then held one pixel
        // below the top, 20 + 1, so the traces never get a negative height.
        row("plot edges: never above the top", "plotBottom", "[30, 20, false, false]", "21");
        row("range label: limit and extreme", "rangeText", "[{\"min\":0,\"max\":8000}, {\"min\":10,\"max\":9000}, 0, true, 0]",
            "\"Max 8000 · Seen max 9000\"");
        row("range label: the extreme alone", "rangeText", "[{\"min\":0,\"max\":8000}, {\"min\":10,\"max\":9000}, 0, false, 2]",
            "\"Seen min 10\"");
        row("range label: no range", "rangeText", "[null, null, 0, true, 0]", "\"\"");
        // Each of the two lines has 200 px between 8 and 408: (300 - 8) / 200 = 1.46, so index 1.
        // y = 5 lies in the label room above the traces' top at 20; the next row's 100 does not.
        row("range labels under the pointer: the second line's", "rangeLineAt", "[300, 5, 8, 408, 20, 200, 2]", "1");
        row("range labels under the pointer: none over the traces", "rangeLineAt", "[300, 100, 8, 408, 20, 200, 2]", "-1");
        row("plot edges: larger labels leave more room", "plotBottom", "[200, 30, false, false, 15]", "146");
        row("plot top: larger labels leave more room", "plotTop", "[false, true, 15]", "48");
        row("plot top: compact keeps its edge", "plotTop", "[true, false, 15]", "2");
        row("stacked labels: larger labels stack sooner", "stackRangeLabels", "[660, 2, 15]", "true");
    }

    // Loads the script into an engine that init() made for this row alone, so a row cannot see
    // what another left behind; when loading fails, errors() says why.
    void script()
    {
        QmlScriptRunner runner(fixture->engine, QStringLiteral("datalog/LiveGraphs.js"));
        QVERIFY2(runner.ready(), qPrintable(runner.errors()));
        runner.compareRow();
    }
};

QTEST_MAIN(TestLiveGraphView)
#include "tst_livegraphview.moc"
