// The high-speed loggers page offscreen over the real tooth logger
// controller: its zoom arithmetic, captions and graphs, and grabbed images
// of a composite and an interval capture in both themes.

#include "toothlogger/ToothLanePlot.h"
#include "toothlogger/ToothLoggerController.h"
#include "session/CommsController.h"

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"

#include "ini/IniParser.h"
#include "toothlog/SyntheticStreams.h"

#include <QDir>
#include <QFontMetricsF>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

// The path is built from VL_SOURCE_DIR at compile time, by joining two adjacent string literals,
// so that macro must itself be a quoted string. The definition is therefore read from the source
// tree whatever the working directory is.
QString demoDefinitionPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
}

// Calls a function of the QML page by name and hands back its result. An invalid `b` means "one
// argument": the digits 0 in call(view, "figure", value, 0) are a valid QVariant and are passed
// on, while leaving `b` out selects the one-argument form. A call that finds no such function
// leaves the result invalid, which then converts to 0 or an empty string.
QVariant call(QObject *item, const char *method, const QVariant &a = {}, const QVariant &b = {})
{
    QVariant result;
    if (!b.isValid())
        QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    return result;
}

// A null item reads as an empty string, so a comparison with a real caption fails in the ordinary
// way instead of dereferencing null.
QString text(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

// Each test builds its own Page, shows it and then drives the controller directly, without an ECU:
// frames go in through Page::capture() and the results are read back as QML properties or found by
// object name. Tests that set the interface size do so before show().
class ToothLoggerViewsTest : public QObject
{
    Q_OBJECT

private:
    // One page with its services and parsed definition. The logger is given the address of
    // `definition`, so a Page has to stay where it was built, and the destructor takes that
    // address back before the members go.
    struct Page {
        Page()
        {
            definition = vl::ini::IniParser().parse(demoDefinitionPath());
            logger().setDefinition(&definition);
        }
        // Members are destroyed in reverse order, so `definition` goes before the fixture that
        // holds the logger. Clearing the pointer here keeps the logger from being left with the
        // address of a destroyed definition.
        ~Page() { logger().setDefinition(nullptr); }
        ToothLoggerController &logger() { return *fixture.services.app.toothLogger(); }
        // Has to succeed before item() or capture results are looked at. A null view ends the test
        // of the condition early, so no frame is awaited for a page that could not be made.
        bool show(QSize size = {1280, 800})
        {
            view = fixture.show("ToothLoggerView {}", size);
            return view && fixture.nextFrame();
        }
        QQuickItem *item(const QString &name) { return QmlViewFixture::findItem(view, name); }
        // Feeds the same frame `count` times between a start and a stop, the order a real capture
        // has. The stop text given here is the one the status line shows afterwards, which
        // compositeCapture() checks.
        void capture(const QByteArray &frame, int count = 1)
        {
            logger().captureState(true, QStringLiteral("Capturing"));
            for (int i = 0; i < count; ++i)
                logger().receiveFrame(frame);
            logger().captureState(false, QStringLiteral("Stopped · captured frames kept"));
        }
        QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }
        // Saves one image per theme, for example composite-dark.png and composite-light.png, and
        // leaves the Light theme set for the rest of the test. A failed check in here returns from
        // grab() only: the test is marked as failed, but its caller runs on.
        void grab(const QString &name)
        {
            for (const char *theme : {"Dark", "Light"}) {
                fixture.services.theme.setThemeName(QString::fromLatin1(theme));
                // The window has to draw once more before it is grabbed, or the image would still
                // have the previous theme's colours.
                QVERIFY(fixture.nextFrame());
                const QImage image = fixture.window->grabWindow();
                QVERIFY(!image.isNull());
                const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/toothlog");
                QDir().mkpath(folder);
                QVERIFY(image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name, QString::fromLatin1(theme).toLower())));
            }
        }

        QmlViewFixture fixture;
        vl::ini::IniFile definition;
        // Null until show() has run; item() searches below it.
        QQuickItem *view = nullptr;
    };

private slots:
    // The raw step is span / count, and the expected one is the next round number at or above it:
    // 60000 / 6 is already 10000, 1000 / 6 = 166.7 becomes 200, and 36 / 8 = 4.5 becomes 5.
    void niceSteps_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("step");
        QTest::newRow("60 ms in 6") << 60000.0 << 6 << 10000.0;
        QTest::newRow("1000 us in 6") << 1000.0 << 6 << 200.0;
        QTest::newRow("36 in 8") << 36.0 << 8 << 5.0;
        // An empty span still gives a positive step, since stepping along an axis by 0 would never
        // reach its end.
        QTest::newRow("tiny") << 0.0 << 5 << 1e-9;
    }
    void niceSteps()
    {
        QFETCH(double, span);
        QFETCH(int, count);
        QFETCH(double, step);
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        QCOMPARE(call(page.view, "niceStep", span, count).toDouble(), step);
    }

    // "+" from zoom 1 over a frame of 1000 us shows 167-833 us; the zoom
    // stays within 1..100.
    void zoom()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        page.view->setProperty("zoom", 1);
        QCOMPARE(page.view->property("fullSpan").toDouble(), 1.0);
        page.logger().selectMode(1);
        QByteArray intervals;
        // The length 4 must be given: the record begins with zero bytes, and as a plain C string
        // it would be empty. Each record is 0x64 = 100, so the 1000 of them add up to 100000, yet
        // the span below is 1000. In this mode the span counts intervals, not their time.
        for (int i = 0; i < 1000; ++i)
            intervals.append("\x00\x00\x00\x64", 4);
        page.capture(intervals);
        QCOMPARE(page.view->property("fullSpan").toDouble(), 1000.0);
        // Zooming by 1.5 about the middle (0.5) leaves 1000 / 1.5 = 666.7 visible around 500,
        // which is 166.7 to 833.3.
        QMetaObject::invokeMethod(page.view, "zoomAt", Q_ARG(QVariant, 1.5), Q_ARG(QVariant, 0.5));
        QCOMPARE(qRound(page.view->property("rangeStart").toDouble()), 167);
        QCOMPARE(qRound(page.view->property("rangeStart").toDouble() + page.view->property("visibleSpan").toDouble()),
                 833);
        // Together with the first step this asks for 1.5 to the power of 21, nearly 5000, so only
        // the upper limit can make the zoom read exactly 100.
        for (int i = 0; i < 20; ++i)
            QMetaObject::invokeMethod(page.view, "zoomAt", Q_ARG(QVariant, 1.5), Q_ARG(QVariant, 0.5));
        QCOMPARE(page.view->property("zoom").toDouble(), 100.0);
        QMetaObject::invokeMethod(page.view, "resetZoom");
        // Back at zoom 1 there is nothing left to zoom out to, so the button has to be disabled.
        QVERIFY(!page.item(QStringLiteral("toothZoomOut"))->isEnabled());
        QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(page.warnings()));
    }

    void figures_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("shown");
        // The double nearest to 555.55 lies slightly below it, so one decimal gives 555.5 and not
        // 555.6.
        QTest::newRow("one decimal") << 555.55 << 1 << "555.5";
        // Zero, negative numbers and NaN are no measurement here and read as a dash, whatever
        // number of digits is asked for.
        QTest::newRow("zero") << 0.0 << 1 << "–";
        QTest::newRow("negative") << -3.0 << 0 << "–";
        QTest::newRow("nan") << qQNaN() << 0 << "–";
    }
    void figures()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, shown);
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        QCOMPARE(call(page.view, "figure", value, digits).toString(), shown);
    }

    // Time-axis ticks carry the decimals their step needs.
    void timeTicks_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole microseconds") << 400.0 << 200.0 << "400 µs";
        QTest::newRow("fifths of a microsecond") << 0.6 << 0.2 << "0.6 µs";
        QTest::newRow("hundredths") << 0.05 << 0.05 << "0.05 µs";
        // The rows with a step of 1000 µs or more read in ms, and those with a finer step stay in
        // µs, where 600 needs no decimals.
        QTest::newRow("whole milliseconds") << 20000.0 << 10000.0 << "20 ms";
        QTest::newRow("half milliseconds") << 1000.0 << 1000.0 << "1 ms";
        QTest::newRow("tenths of milliseconds stay in µs") << 600.0 << 200.0 << "600 µs";
    }
    void timeTicks()
    {
        QFETCH(double, time);
        QFETCH(double, step);
        QFETCH(QString, shown);
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        QCOMPARE(call(page.view, "timeTick", time, step).toString(), shown);
    }

    // Before a frame the time axis has no ticks; over a capture, at every
    // zoom, no two ticks read alike.
    void timeAxisTicksAreDistinct()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        QQuickItem *axis = page.item(QStringLiteral("toothTimeAxis"));
        QVERIFY(axis);
        QVERIFY(axis->property("ticks").toList().isEmpty());
        page.capture(vl::toothlog::synthesizeCompositeLog(0));
        // The frame spans 60000 µs, so zoom 100 leaves only 600 µs on the axis. Ticks rounded to
        // whole milliseconds would then repeat one another.
        for (const double zoom : {1.0, 7.0, 100.0}) {
            page.view->setProperty("zoom", zoom);
            QStringList texts;
            for (const QVariant &tick : axis->property("ticks").toList())
                texts << tick.toMap().value(QStringLiteral("text")).toString();
            // A single tick would pass the comparison below without proving anything, so at least
            // two are required. The set drops duplicates, and equal sizes mean that there were
            // none.
            QVERIFY2(texts.size() >= 2, qPrintable(texts.join('|')));
            QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()).size(), texts.size());
        }
    }

    // The interval chart's value axis: unlabelled before a frame, then
    // labels that all read apart.
    void intervalAxisTicks()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        page.logger().selectMode(1);
        QVERIFY(page.fixture.nextFrame());
        QQuickItem *graph = page.item(QStringLiteral("toothIntervalGraph"));
        QVERIFY(graph && graph->isVisible());
        // Reads the ticks afresh on each call, so the same lambda serves before and after the
        // capture.
        const auto texts = [graph] {
            QStringList list;
            for (const QVariant &tick : graph->property("yTicks").toList())
                list << tick.toMap().value(QStringLiteral("text")).toString();
            return list;
        };
        // The ticks exist before a frame and only their texts are empty, unlike the time axis,
        // which has no ticks at all then.
        QVERIFY(!texts().isEmpty());
        for (const QString &text : texts())
            QVERIFY2(text.isEmpty(), qPrintable(texts().join('|')));
        page.capture(vl::toothlog::synthesizeToothLog(0));
        const QStringList shown = texts();
        QVERIFY2(shown.size() >= 3, qPrintable(shown.join('|')));
        QCOMPARE(QSet<QString>(shown.cbegin(), shown.cend()).size(), shown.size());
        QVERIFY(shown.last().endsWith(QStringLiteral(" µs")));
    }

    // Connected, the idle line no longer asks for the connection.
    void idleStatusWhileConnected()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        // The signal is emitted by hand, so the page sees the state change without a connection
        // being opened.
        emit page.fixture.services.app.commsController()->statusChanged(QStringLiteral("Connected"));
        QVERIFY(page.fixture.nextFrame());
        QCOMPARE(text(page.item(QStringLiteral("toothStatus"))), QStringLiteral("Ready. Start capture"));
        emit page.fixture.services.app.commsController()->statusChanged(QStringLiteral("Disconnected"));
        QVERIFY(page.fixture.nextFrame());
        QCOMPARE(text(page.item(QStringLiteral("toothStatus"))),
                 QStringLiteral("Ready. Connect to the ECU, then start capture"));
    }

    void compositeCapture()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        // The status is shown without its full stop.
        QCOMPARE(text(page.item(QStringLiteral("toothStatus"))),
                 QStringLiteral("Ready. Connect to the ECU, then start capture"));
        // Three frames are kept and the newest is shown, which is why the step back is enabled
        // below and the step forward is not.
        page.capture(vl::toothlog::synthesizeCompositeLog(0), 3);
        QVERIFY(page.fixture.nextFrame());
        QVERIFY(page.item(QStringLiteral("toothWave:0")));
        QVERIFY(page.item(QStringLiteral("toothWave:7")));
        QVERIFY(page.item(QStringLiteral("toothChannel:5")));
        QVERIFY(!page.item(QStringLiteral("toothIntervalGraph"))->isVisible());
        QCOMPARE(page.view->property("fullSpan").toDouble(), 60000.0);
        QCOMPARE(text(page.item(QStringLiteral("toothStatus"))), QStringLiteral("Stopped · captured frames kept"));
        QVERIFY(page.item(QStringLiteral("toothPrevious"))->isEnabled());
        QVERIFY(!page.item(QStringLiteral("toothNext"))->isEnabled());
        page.grab(QStringLiteral("composite"));
        // The lanes draw the controller's frame and follow it.
        auto *lane = qobject_cast<ToothLanePlot *>(page.item(QStringLiteral("toothWave:0")));
        QVERIFY(lane);
        QVERIFY(lane->paintedPoints() > 4);
        // Clearing only schedules the repaint; the count of painted points drops to 0 once the
        // next frame is drawn.
        page.logger().clear();
        QVERIFY(page.fixture.nextFrame());
        QCOMPARE(lane->paintedPoints(), 0);
        QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(page.warnings()));
    }

    // At every interface size the page reads whole in a window of 1280 x
    // 800 after a composite capture written to a file: the lane names
    // ("Secondary") on one line each, the figures, the status, the file's
    // name and its "Change…" button, none cut at the card's edge.
    void textsReadWholeAtEveryInterfaceSize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void textsReadWholeAtEveryInterfaceSize()
    {
        QFETCH(double, scale);
        Page page;
        page.fixture.services.theme.setUiScale(scale);
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        // The file is named before writing is switched on, because the option counts as set only
        // when there is a file to write to. It lies in the fixture's own home folder.
        page.logger().setCaptureFile(QDir(page.fixture.home.path()).filePath(QStringLiteral("composite capture.csv")));
        page.logger().setCaptureToFile(true);
        page.capture(vl::toothlog::synthesizeCompositeLog(0), 3);
        QVERIFY(page.fixture.nextFrame());
        QVERIFY(page.fixture.nextFrame());
        page.grab(QStringLiteral("composite-to-file-%1").arg(qRound(scale * 100)));
        const QStringList cut = textsCut(page.view);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(page.warnings()));
    }

    // "Capture to file" reads ticked exactly while a capture file is set to
    // be written: ticked with no file, it stays unticked while the chooser
    // shows, reads ticked once a file is chosen, and follows every later
    // click and every change the controller makes.
    void captureToFileBoxFollowsTheController()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        QQuickItem *box = page.item(QStringLiteral("toothCaptureToFile"));
        QObject *chooser = QmlViewFixture::find(page.view, QStringLiteral("toothCaptureFileDialog"));
        QVERIFY(box && chooser);
        chooser->setProperty("parentWindow", QVariant::fromValue<QWindow *>(page.fixture.window.get()));
        // The centre is worked out at each click, so the click lands on the box even if the layout
        // has moved it since.
        const auto click = [&] {
            const QPointF centre = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
            QTest::mouseClick(page.fixture.window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        };
        click();
        QTRY_VERIFY(chooser->property("visible").toBool());
        QVERIFY(!box->property("checked").toBool());
        QVERIFY(!page.logger().captureToFile());

        // The '#' and the space are deliberate: in a URL a bare '#' starts the fragment, so the
        // path survives the trip through QUrl only if it is encoded and decoded properly.
        const QString path = QDir(page.fixture.home.path()).filePath(QStringLiteral("cap #1.csv"));
        QVERIFY(QMetaObject::invokeMethod(chooser, "chosen", Q_ARG(QUrl, QUrl::fromLocalFile(path))));
        QVERIFY(QMetaObject::invokeMethod(chooser, "close"));
        QCOMPARE(page.logger().captureFile(), path);
        QVERIFY(page.logger().captureToFile());
        QTRY_VERIFY(box->property("checked").toBool());
        page.grab(QStringLiteral("capture-to-file"));

        struct Step {
            std::function<void()> act;
            bool ticked;
        };
        // Starting from ticked, two clicks turn the option off and on again, then the controller
        // does the same. The controller's steps come last because a click that assigned `checked`
        // itself would break the box's binding, and the box would stop following only from then
        // on.
        const Step steps[] = {
            {click, false},
            {click, true},
            {[&] { page.logger().setCaptureToFile(false); }, false},
            {[&] { page.logger().setCaptureToFile(true); }, true},
        };
        for (const Step &step : steps) {
            step.act();
            QTRY_COMPARE(page.logger().captureToFile(), step.ticked);
            QTRY_COMPARE(box->property("checked").toBool(), step.ticked);
        }
        // The file chosen earlier is still known, so ticking the box again must not bring the
        // chooser back.
        QVERIFY(!chooser->property("visible").toBool());
        QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(page.warnings()));
    }

    // The interval graph's room for its labels grows with the interface
    // size as the labels do: the widest value label stays whole left of
    // the plot.
    void intervalGraphRoomFollowsTheSize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void intervalGraphRoomFollowsTheSize()
    {
        QFETCH(double, scale);
        Page page;
        page.fixture.services.theme.setUiScale(scale);
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        page.logger().selectMode(1);
        page.capture(vl::toothlog::synthesizeToothLog(0), 2);
        QVERIFY(page.fixture.nextFrame());
        page.grab(QStringLiteral("intervals-%1").arg(qRound(scale * 100)));
        QQuickItem *canvas = page.item(QStringLiteral("toothIntervalCanvas"));
        QVERIFY(canvas);
        const int padLeft = canvas->property("padLeft").toInt();
        // 56 pixels at full size give 42 at 75 % and 84 at 150 %. The labels may use that less a
        // margin of 8 scaled pixels, so 36, 48 and 72 pixels.
        QCOMPARE(padLeft, int(std::lround(56 * scale)));
        // The widths are only comparable if this font has the family and pixel size the graph
        // draws its labels with.
        QFont font(QStringLiteral("sans-serif"));
        font.setPixelSize(page.fixture.services.theme.fontSmall());
        const QFontMetricsF metrics(font);
        const QVariantList ticks = page.item(QStringLiteral("toothIntervalGraph"))->property("yTicks").toList();
        QVERIFY(!ticks.isEmpty());
        for (const QVariant &tick : ticks) {
            const QString label = tick.toMap().value(QStringLiteral("text")).toString();
            QVERIFY2(metrics.horizontalAdvance(label) <= padLeft - std::lround(8 * scale), qPrintable(label));
        }
        page.fixture.services.theme.setUiScale(1.0);
        QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(page.warnings()));
    }

    void intervalCapture()
    {
        Page page;
        QVERIFY2(page.show(), qPrintable(page.warnings()));
        page.logger().selectMode(1);
        page.capture(vl::toothlog::synthesizeToothLog(0), 2);
        QVERIFY(page.fixture.nextFrame());
        QQuickItem *graph = page.item(QStringLiteral("toothIntervalGraph"));
        QVERIFY(graph && graph->isVisible());
        QCOMPARE(graph->property("values").toList().size(), 104);
        QCOMPARE(graph->property("gapIndices").toList().size(), 2);
        QVERIFY(page.item(QStringLiteral("toothReadRate"))->isVisible());
        // Zoom 2 shows half of the 104 intervals, 52 of them, and scroll 1 moves to the far end.
        // The first one shown is then number 53, counted from 1.
        page.view->setProperty("zoom", 2);
        page.view->setProperty("scroll", 1);
        QVariant caption;
        QMetaObject::invokeMethod(page.view, "rangeCaption", Q_RETURN_ARG(QVariant, caption));
        QCOMPARE(caption.toString(), QStringLiteral("Intervals 53–104"));
        // The whole capture is brought back into view before the images are taken.
        page.view->setProperty("zoom", 1);
        page.view->setProperty("scroll", 0);
        page.grab(QStringLiteral("intervals"));
        QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(page.warnings()));
    }
};

QTEST_MAIN(ToothLoggerViewsTest)
#include "tst_toothloggerviews.moc"
