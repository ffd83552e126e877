// What floats over the main view and runs along its bottom, offscreen: the
// ECU state banners and the connection overlay against the program's real
// application controller (driven by the signals its ECU session sends), and
// the log playback bar against the program's datalog controller over a
// small log.

#include "QmlViewFixture.h"

#include "datalog/DatalogController.h"
#include "datalog/tests/DatalogLogs.h"
#include "session/CommsController.h"

#include <QDir>

#include <cmath>

namespace {

// The first item below root (root included) with that text that can be
// clicked: a button, not its label.
QQuickItem *button(QQuickItem *root, const QString &text)
{
    // A null root gives null rather than a crash, so a banner that was not found reaches the
    // caller as a missing button and fails its QVERIFY.
    if (!root)
        return nullptr;
    // A label inside a button carries the same text but has no clicked() signal. The signature
    // must be in Qt's normalized form, parentheses included, or indexOfSignal returns -1.
    if (root->property("text").toString() == text && root->metaObject()->indexOfSignal("clicked()") >= 0)
        return root;
    // Depth first in child order: a match deep in the first child wins over a match that is itself
    // the second child. Visibility is not looked at, so callers that care check it themselves.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = button(child, text))
            return found;
    }
    return nullptr;
}

// Presses at the fraction fx of the item's width and at half its height. With fx 0.98, an item 500
// wide is hit 490 from its left edge. The point is mapped to the scene because mouseClick expects
// window coordinates.
void click(QQuickWindow *window, QQuickItem *item, double fx = 0.5)
{
    QmlViewFixture::waitUntilClickable(window, item);
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() * fx, item->height() / 2)).toPoint());
}

// Loads the main view at 1280 by 800. A failed load shows as a null view, with the reasons in
// warnings(); item() searches from the window's content item, so it also finds what floats outside
// the page.
struct Shell {
    Shell() { view = fixture.show("MainView { }", QSize(1280, 800)); }

    AppController &app() { return fixture.services.app; }
    CommsController *comms() { return app().commsController(); }
    QQuickWindow *window() const { return fixture.window.get(); }
    QQuickItem *item(const QString &name) const { return QmlViewFixture::findItem(fixture.window->contentItem(), name); }
    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    // The banners as the ECU session raises them.
    void raise(bool powerCycle, const QString &configError, bool fastLinkOffer)
    {
        // Sent for false as well as true, whereas the two signals below go out only when the row
        // asks for them.
        app().projectManager().powerCycleRequiredChanged(powerCycle);
        // The report carries the current connection generation, which makes the controller accept
        // it; configErrorShowsItsTextLiterally sends a different one and expects no banner.
        if (!configError.isEmpty())
            emit comms()->configErrorDetected(configError, app().connectionGeneration());
        if (fastLinkOffer)
            emit comms()->fastLinkOffered();
    }

    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
};

// The playback bar across a window over the program's own application and
// datalog controllers, with a log of 12.5 s in 0.01 s steps opened.
struct PlaybackBar {
    // Builds the bar straight from its QML resource, without the main view around it. A failure
    // does not stop the constructor from returning: tests find bar null or read the warnings.
    PlaybackBar()
    {
        QQmlComponent component(&fixture.engine,
                                QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/datalog/LogPlaybackBar.qml")));
        bar.reset(qobject_cast<QQuickItem *>(component.create()));
        // Runs before the null check, so the QML errors are kept precisely when no item was made.
        for (const QQmlError &error : component.errors())
            fixture.warnings << error.toString();
        window.resize(1000, 60);
        if (!bar)
            return;
        // Sets the visual parent only. The unique_ptr still owns the bar.
        bar->setParentItem(window.contentItem());
        bar->setWidth(1000);
        window.show();
        // Frames and clicks depend on the window being on show, so a timeout here is recorded to
        // explain later failures.
        if (!QTest::qWaitForWindowExposed(&window))
            fixture.warnings << QStringLiteral("the window was never exposed");
    }

    AppController &app() { return fixture.services.app; }
    DatalogController &datalog() { return *app().datalog(); }

    // The last record lies at firstTime + (records - 1) * 0.01: the defaults give 1250 * 0.01 =
    // 12.5 s.
    bool openLog(double firstTime = 0, int records = 1251)
    {
        const QString path = QDir(fixture.home.path()).filePath(QStringLiteral("review.mlg"));
        writeLog(path, {QStringLiteral("rpm")}, evenTimes(records, 0.01, firstTime));
        datalog().openLog(path);
        // Opening finishes later, so the event loop runs until the controller is idle and holds a
        // log. A log that could not be read gives false after 10 s.
        return QTest::qWaitFor([&] { return !datalog().busy() && datalog().hasLog(); }, 10000);
    }

    // Waits for a frame, so that the row has laid out what changed.
    bool nextFrame()
    {
        // The spy must exist before update() asks for the frame, or a swap could pass unnoticed
        // and the wait would run out.
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.update();
        return frames.wait(5000);
    }

    // Finds the mode label by its two possible texts; a label saying something else gives an empty
    // string, which fails the caller's comparison.
    QString label() const
    {
        for (QQuickItem *child : row()->childItems()) {
            const QString text = child->property("text").toString();
            if (text == QLatin1String("LOG REVIEW") || text == QLatin1String("Realtime gauges"))
                return text;
        }
        return {};
    }

    // Relies on the row being the first child of the bar; constFirst() needs a non-empty list.
    QQuickItem *row() const { return bar->childItems().constFirst(); }
    QQuickItem *lastLabel() const
    {
        // There is no early return, so the last child whose text ends in " s" wins, as with "3.14
        // / 12.50 s". Without a match the result is null.
        QQuickItem *found = nullptr;
        for (QQuickItem *child : row()->childItems()) {
            if (child->property("text").toString().endsWith(QLatin1String(" s")))
                found = child;
        }
        return found;
    }

    // Members are destroyed in reverse order: the bar goes first, then the window it is shown in,
    // then the fixture whose engine created it. Reordering them would break that.
    QmlViewFixture fixture;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> bar;
};

// Record times pass through single precision in the log file.
bool near(double a, double b)
{
    // The margin is a hundredth of the 0.01 s record step, so rounding passes while a cursor off
    // by one record still fails.
    return std::abs(a - b) < 1e-4;
}

} // namespace

// Tests build their own Shell or PlaybackBar, so no banner, log or view carries over from one row
// to the next.
class TestShellOverlays : public QObject
{
    Q_OBJECT

private slots:
    void bannersStackInTheirOrder_data()
    {
        QTest::addColumn<bool>("powerCycle");
        QTest::addColumn<QString>("configError");
        QTest::addColumn<bool>("fastLink");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none") << false << QString() << false << QStringList{};
        QTest::newRow("power cycle") << true << QString() << false << QStringList{"powerCycleBanner"};
        QTest::newRow("configuration error") << false << "TPS" << false << QStringList{"configErrorBanner"};
        QTest::newRow("fast link offer") << false << QString() << true << QStringList{"fastLinkOffer"};
        QTest::newRow("all three") << true << "TPS" << true
                                   << QStringList{"powerCycleBanner", "configErrorBanner", "fastLinkOffer"};
    }

    void bannersStackInTheirOrder()
    {
        QFETCH(bool, powerCycle);
        QFETCH(QString, configError);
        QFETCH(bool, fastLink);
        QFETCH(QStringList, shown);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        shell.app().showView(QStringLiteral("welcome"));
        QQuickItem *page = shell.item(QStringLiteral("mainContent"));
        // Taken before the banners are raised; the comparison at the end shows that they float
        // over the page without moving or resizing it.
        const QRectF pageBefore(page->mapToScene(QPointF()), page->size());
        shell.raise(powerCycle, configError, fastLink);
        // Positions are settled when a frame is prepared, so the geometry below is read after one.
        QVERIFY(shell.fixture.nextFrame());

        // Lower limit for the top of the next visible banner: 70 for the first, then the bottom
        // edge of the one before. Hidden banners leave it unchanged, so a lone fast link offer is
        // also measured against 70.
        double bottom = 70;
        for (const char *name : {"powerCycleBanner", "configErrorBanner", "fastLinkOffer"}) {
            QQuickItem *banner = shell.item(QLatin1String(name));
            QVERIFY(banner);
            QCOMPARE(banner->isVisible(), shown.contains(QLatin1String(name)));
            if (!banner->isVisible())
                continue;
            const QRectF area(banner->mapToScene(QPointF()), banner->size());
            QVERIFY2(area.top() >= bottom, name);
            QCOMPARE(area.width(), 640.0);
            // Centred in the 1280 wide window: 640 wide around x = 640 spans 320 to 960.
            QCOMPARE(area.center().x(), 640.0);
            QVERIFY(area.height() > 0);
            bottom = area.bottom();
        }
        QCOMPARE(QRectF(page->mapToScene(QPointF()), page->size()), pageBefore);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void configErrorShowsItsTextLiterally()
    {
        Shell shell;
        // Tags and an ampersand make the difference visible: read as rich text, the tags would
        // vanish from the message and the image would be requested.
        const QString error = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><b>TPS</b> & MAP disagree");
        shell.raise(false, error, false);
        QQuickItem *banner = shell.item(QStringLiteral("configErrorBanner"));
        QCOMPARE(banner->property("body").toString(), error + QStringLiteral("\nFix then reboot ECU."));
        // Starts false, so the test also fails when no text item below the banner carries the
        // body.
        bool shownLiterally = false;
        for (QQuickItem *text : banner->findChildren<QQuickItem *>()) {
            if (text->property("text").toString() == banner->property("body").toString())
                shownLiterally = text->property("textFormat").toInt() == 0; // Text.PlainText
        }
        QVERIFY(shownLiterally);

        // A report of an earlier connection is not shown.
        shell.app().dismissConfigError();
        // The banner was dismissed just before, so it can be visible here only if this report,
        // whose generation is not the current one, was accepted.
        emit shell.comms()->configErrorDetected(QStringLiteral("stale"), shell.app().connectionGeneration() + 1);
        QVERIFY(!banner->isVisible());
    }

    void bannerButtonsEndTheirBanner_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("button");
        QTest::newRow("power cycle dismissed") << "powerCycleBanner" << "Dismiss";
        QTest::newRow("configuration error dismissed") << "configErrorBanner" << "Dismiss";
        QTest::newRow("fast link turned on") << "fastLinkOffer" << "Turn on";
        QTest::newRow("fast link not now") << "fastLinkOffer" << "Not now";
    }

    void bannerButtonsEndTheirBanner()
    {
        QFETCH(QString, banner);
        QFETCH(QString, button);
        Shell shell;
        // All three are raised, so the count at the end shows that the button closed its own
        // banner and left the other two.
        shell.raise(true, QStringLiteral("TPS"), true);
        QVERIFY(shell.fixture.nextFrame());
        // The fetched QString named button hides the helper, hence the leading colons. The search
        // starts at the banner because two banners have a "Dismiss" button.
        QQuickItem *target = ::button(shell.item(banner), button);
        QVERIFY(target);
        click(shell.window(), target);
        QVERIFY(!shell.item(banner)->isVisible());
        int stillShown = 0;
        for (const char *name : {"powerCycleBanner", "configErrorBanner", "fastLinkOffer"})
            stillShown += shell.item(QLatin1String(name))->isVisible() ? 1 : 0;
        QCOMPARE(stillShown, 2);
    }

    void overlayShowsTheConnectionProgress_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("fill");
        QTest::newRow("start") << 0 << 0.0;
        QTest::newRow("under way") << 40 << 0.4;
        QTest::newRow("done") << 100 << 1.0;
    }

    void overlayShowsTheConnectionProgress()
    {
        QFETCH(int, percent);
        QFETCH(double, fill);
        Shell shell;
        QQuickItem *overlay = shell.item(QStringLiteral("connectOverlay"));
        QVERIFY(overlay && !overlay->isVisible());
        const QString message = QStringLiteral("Reading <b>page</b> 2 & 3");
        // Nothing waits after this emit. Receivers living in the emitting thread are called
        // directly by an automatic connection, so the overlay must have changed when the call
        // returns.
        emit shell.comms()->progressChanged(percent, message, true);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->size(), shell.view->size());
        QQuickItem *bar = shell.item(QStringLiteral("connectProgressFill"));
        QQuickItem *track = bar->parentItem();
        // Measured against the track, not the window: at 40 percent the fill takes 0.4 of its
        // parent's width.
        QCOMPARE(bar->width(), track->width() * fill);
        QStringList texts;
        for (QQuickItem *text : overlay->findChildren<QQuickItem *>()) {
            // Having a textFormat property singles out the text items; others would add empty
            // strings.
            if (text->property("textFormat").isValid())
                texts << text->property("text").toString();
        }
        QVERIFY2(texts.contains(QStringLiteral("Connecting to ECU")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QString::number(percent) + QLatin1Char('%')), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(message), qPrintable(texts.join('|')));

        // The last argument alone must hide the overlay, since the rows at 0 and 40 percent end
        // here too.
        emit shell.comms()->progressChanged(percent, message, false);
        QVERIFY(!overlay->isVisible());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void overlayTakesEveryClick()
    {
        Shell shell;
        shell.app().showView(QStringLiteral("dash"));
        QQuickItem *exit = shell.item(QStringLiteral("exitDash"));
        QVERIFY(exit && exit->isVisible());
        emit shell.comms()->progressChanged(10, QStringLiteral("Opening the port"), true);
        // The click lands where the exit button is, but the overlay lies above it, so the view
        // must stay on "dash".
        click(shell.window(), exit);
        QCOMPARE(shell.app().viewKind(), QStringLiteral("dash"));

        emit shell.comms()->progressChanged(100, QString(), false);
        // The same click now leaves the dash, which proves that the overlay, not a missed button,
        // stopped the first one.
        click(shell.window(), exit);
        QCOMPARE(shell.app().viewKind(), QStringLiteral("dashboard"));
    }

    void playbackBarShowsWhileALogIsHeld_data()
    {
        QTest::addColumn<bool>("hasLog");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no log") << false << "dashboard" << false;
        QTest::newRow("log on the tuning page") << true << "dashboard" << true;
        QTest::newRow("log on another page") << true << "notes" << true;
        QTest::newRow("log on the datalog page") << true << "datalog" << false;
    }

    void playbackBarShowsWhileALogIsHeld()
    {
        QFETCH(bool, hasLog);
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        PlaybackBar bar;
        QVERIFY2(bar.bar, qPrintable(bar.fixture.warnings.join('\n')));
        if (hasLog)
            QVERIFY(bar.openLog());
        bar.app().showView(kind);
        // Confirms that the view was really switched, so a hidden bar on the datalog page has the
        // expected cause.
        QCOMPARE(bar.app().viewKind(), kind);
        QCOMPARE(bar.bar->isVisible(), shown);
        QCOMPARE(bar.bar->objectName(), QStringLiteral("dashboardLogPlaybackBar"));
    }

    void playbackBarTexts_data()
    {
        QTest::addColumn<bool>("toDash");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("play");
        QTest::newRow("realtime gauges, paused") << false << false << "Realtime gauges" << "Play log";
        QTest::newRow("log drives the gauges, playing") << true << true << "LOG REVIEW" << "Pause log";
    }

    void playbackBarTexts()
    {
        QFETCH(bool, toDash);
        QFETCH(bool, playing);
        QFETCH(QString, label);
        QFETCH(QString, play);
        PlaybackBar bar;
        QVERIFY(bar.openLog());
        bar.datalog().setPlaybackToDash(toDash);
        // Lies between the records at 3.14 and 3.15 s; the label must show 3.14 beside the log's
        // end, 12.50.
        bar.datalog().seek(3.14159);
        bar.datalog().setPlaying(playing);
        QCOMPARE(bar.label(), label);
        QCOMPARE(QmlViewFixture::findItem(bar.bar.get(), QStringLiteral("dashboardLogPlay"))->property("text").toString(), play);
        // Expected in both rows, so the button does not depend on whether the log drives the
        // gauges.
        QVERIFY(QmlViewFixture::findItem(bar.bar.get(), QStringLiteral("dashboardReturnToRealtime"))->isVisible());
        QCOMPARE(bar.lastLabel()->property("text").toString(), QStringLiteral("3.14 / 12.50 s"));
        bar.datalog().resumeRealtime();
        QVERIFY(!QmlViewFixture::findItem(bar.bar.get(), QStringLiteral("dashboardReturnToRealtime"))->isVisible());
        QCOMPARE(bar.label(), QStringLiteral("Realtime gauges"));
    }

    void playbackBarButtonsDriveTheDatalog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("playing");
        // Rows give either an object name or a button text and leave the other empty, which
        // decides how the target is looked up.
        QTest::newRow("play") << "dashboardLogPlay" << QString() << false;
        QTest::newRow("pause") << "dashboardLogPlay" << QString() << true;
        QTest::newRow("step back") << QString() << "‹" << false;
        QTest::newRow("step on") << QString() << "›" << false;
        QTest::newRow("graphs") << QString() << "Graphs" << false;
        QTest::newRow("return to realtime") << "dashboardReturnToRealtime" << QString() << false;
        QTest::newRow("close log") << "dashboardCloseLog" << QString() << false;
    }

    void playbackBarButtonsDriveTheDatalog()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, playing);
        PlaybackBar bar;
        QVERIFY(bar.openLog());
        DatalogController &datalog = bar.datalog();
        // Well inside the 0 to 12.5 s log, so a step either way has a record to go to.
        datalog.seek(5);
        datalog.setPlaying(playing);
        QVERIFY(bar.nextFrame());
        QQuickItem *target = name.isEmpty() ? button(bar.bar.get(), text)
                                            : QmlViewFixture::findItem(bar.bar.get(), name);
        QVERIFY(target && target->isVisible());
        const double before = datalog.cursorA();
        click(&bar.window, target);
        // The final else stands for the close button; a row added without its own branch would be
        // checked as if it closed the log.
        if (name == QLatin1String("dashboardLogPlay"))
            QCOMPARE(datalog.playing(), !playing);
        else if (text == QStringLiteral("‹"))
            QVERIFY(near(datalog.cursorA(), before - 0.01));
        else if (text == QStringLiteral("›"))
            QVERIFY(near(datalog.cursorA(), before + 0.01));
        else if (text == QLatin1String("Graphs"))
            QCOMPARE(bar.app().viewKind(), QStringLiteral("datalog"));
        else if (name == QLatin1String("dashboardReturnToRealtime"))
            QVERIFY(!datalog.reviewingLog());
        else
            QVERIFY(!datalog.hasLog());
    }

    void scrubbingStopsPlaybackThenSeeks_data()
    {
        QTest::addColumn<double>("firstTime");
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("to");
        QTest::newRow("a log of some length") << 2.0 << 801 << 10.0;
        // A single record starts and ends at 5 s; the slider's end is then expected 0.001 above
        // its start, leaving a range that is not empty.
        QTest::newRow("a log of one record") << 5.0 << 1 << 5.001;
    }

    void scrubbingStopsPlaybackThenSeeks()
    {
        QFETCH(double, firstTime);
        QFETCH(int, records);
        QFETCH(double, to);
        PlaybackBar bar;
        QVERIFY(bar.openLog(firstTime, records));
        DatalogController &datalog = bar.datalog();
        datalog.seek(firstTime);
        QQuickItem *scrubber = QmlViewFixture::findItem(bar.bar.get(), QStringLiteral("dashboardLogScrubber"));
        QVERIFY(scrubber);
        QVERIFY(near(scrubber->property("from").toDouble(), firstTime));
        QVERIFY(near(scrubber->property("to").toDouble(), to));
        if (records > 1) {
            // For the longer log this is (2 + 10) / 2 = 6 s. One record offers no second time to
            // move to, so that row skips it.
            datalog.seek((firstTime + to) / 2);
            QVERIFY(near(scrubber->property("value").toDouble(), (firstTime + to) / 2));
        }
        datalog.setPlaying(true);
        QVERIFY(bar.nextFrame());

        click(&bar.window, scrubber, 0.98);
        QVERIFY(!datalog.playing());
        // A click at 0.98 of the width points near 9.84 s in a log from 2 to 10 s. The bound of 2
        // + 8 * 0.8 = 8.4 leaves room for the handle's size, yet lies well above the 6 s where
        // playback began.
        if (records > 1)
            QVERIFY2(datalog.cursorA() > firstTime + (to - firstTime) * 0.8 && datalog.cursorA() <= to,
                     qPrintable(QString::number(datalog.cursorA())));

        // After a scrub the slider still follows the log's cursor.
        datalog.seek(firstTime);
        QVERIFY(near(scrubber->property("value").toDouble(), firstTime));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// rather than in a header.
QTEST_MAIN(TestShellOverlays)
#include "tst_shelloverlays.moc"
