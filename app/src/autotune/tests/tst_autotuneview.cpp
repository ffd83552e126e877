// The AutoTune page offscreen on a project of AutoTune's test definition:
// which controls a run state enables, the status colour rule, limit fields,
// filter blocks, the learning grid's cells and marks, and grabs after a run.

#include "GridRowsShown.h"
#include "QmlViewFixture.h"

#include "autotune/AutoTuneController.h"
#include "autotune/LearningGridItem.h"
#include "project/ProjectManager.h"
#include "session/CommsController.h"

#include <QDir>
#include <QFile>

namespace {

// Appended to the test definition by openProject(). The order of the filters gives the indexes 0,
// 1 and 2 that limitFieldsAndFilters() looks up, and the closing false makes the expression of
// filter 2 read-only on the page.
const QByteArray kSections = R"(
[VeAnalyze]
   veAnalyzeMap = veTable, afrTable, afr, egoCorrection
      filter = std_yAxisMax
      filter = std_DeadLambda
      filter = std_Expression, "Throttle", { TPS > 90 }, false
)";

// One set of channel values. The measured AFR goes in under both AFRValue and afr, and the target
// matches the 14.7 that openProject() writes to the whole afrTable.
QHash<QString, double> sample(double rpm, double map, double afr)
{
    return {{"RPMValue", rpm}, {"MAPValue", map}, {"TPS", 30}, {"coolant", 90},
            {"AFRValue", afr}, {"AFRTarget", 14.7}, {"battery", 13.8}, {"afr", afr}};
}

} // namespace

// Each test opens a project first and shows the page second, then drives the controller or the
// page and reads the other side. The fixture owns the application, the window and the page; init()
// makes a new one for every test and data row, so no run, theme or scale carries over.
class AutoTuneViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // Not owned: it points into the fixture's window. item() and call() work on it, so it must be
    // set before either is used.
    QQuickItem *view = nullptr;

    AppController &app() { return fixture->services.app; }
    AutoTuneController &tune() { return *app().autoTune(); }
    QQuickItem *item(const QString &name) { return QmlViewFixture::findItem(view, name); }

    // Builds the definition, creates a project on it, fills the tables and, if asked, connects to
    // the mock ECU. False means a step failed, and the tests pass it to QVERIFY before they touch
    // the page.
    bool openProject(bool online)
    {
        QFile fixtureFile(QStringLiteral(VL_FIXTURE_DIR "/autotune-ecu.ini"));
        if (!fixtureFile.open(QIODevice::ReadOnly))
            return false;
        const QString folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("autotune-ecu.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The line break between the two keeps the first appended section on its own line even if
        // the definition ends without one.
        file.write(fixtureFile.readAll() + "\n" + kSections);
        // The text must be on disk before createProject() is given the path.
        file.close();
        if (!app().createProject(QStringLiteral("Tune"), folder, QString(), path,
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        app().setWorkOffline(true);
        auto &manager = app().projectManager();
        // The 544 single edits (two bins and 32 cells for each of 16 rows) are made as one group.
        manager.beginEditGroup();
        for (int i = 0; i < 16; ++i) {
            // The speed bins run from 800 to 6800 and the load bins from 20 to 170. A cell's index
            // is load row * 16 + speed column: row 14, column 3 is index 227 and holds 45 + 6 + 14
            // = 65. The tests that trace a load of 20 or 170 count on these ends.
            manager.setValue(QStringLiteral("veRpmBins"), i, 800 + 400 * i);
            manager.setValue(QStringLiteral("veLoadBins"), i, 20 + 10 * i);
            for (int c = 0; c < 16; ++c) {
                manager.setValue(QStringLiteral("veTable"), i * 16 + c, 45 + 2 * c + i);
                manager.setValue(QStringLiteral("afrTable"), i * 16 + c, 14.7);
            }
        }
        manager.endEditGroup();
        if (online) {
            app().setWorkOffline(false);
            // The connection may halt at a sync question before it counts as connected, so either
            // state ends this wait. The second wait below then insists on Connected.
            if (!QTest::qWaitFor([&] { return app().connectionStatus() == QLatin1String("Connected") || app().syncPending(); },
                                 15000))
                return false;
            if (app().syncPending())
                app().resolveSync(1); // the project's tune goes to the ECU
            if (!QTest::qWaitFor([&] { return app().connectionStatus() == QLatin1String("Connected"); }, 15000))
                return false;
            // From here on the ECU's polled samples no longer reach the application, so a live
            // session sees only what a test applies itself.
            QObject::disconnect(app().commsController(), &CommsController::autoTuneSample, &app(), nullptr);
        }
        // Comes last, so that the controller loads the project with its tables already filled.
        tune().loadProject();
        return true;
    }

    // Each call points view at a newly shown page. Items found before it belong to the earlier
    // page and have to be looked up again, as the scale loop does in every pass.
    bool showView(QSize size = {1280, 800})
    {
        view = fixture->show("AutoTuneView {}", size);
        return view != nullptr;
    }

    // Calls a JavaScript function of the page, whose parameters and result are all QVariant. The
    // first invalid argument after a ends the list, so c is dropped when b is missing. If the call
    // fails, the result stays an invalid variant.
    QVariant call(const char *function, const QVariant &a, const QVariant &b = {}, const QVariant &c = {})
    {
        QVariant result;
        if (!b.isValid())
            QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        else if (!c.isValid())
            QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b), Q_ARG(QVariant, c));
        return result;
    }

    // The names of the enabled run buttons in a fixed order, without the eight letters of
    // "autoTune": during a live run the result is "Pause,Stop". One comparison thus covers the
    // enabled and the disabled buttons.
    QString enabledRunButtons()
    {
        QStringList on;
        for (const char *name : {"autoTuneStart", "autoTunePause", "autoTuneStop", "autoTuneUndo"}) {
            if (item(QString::fromLatin1(name))->isEnabled())
                on.append(QString::fromLatin1(name).mid(8));
        }
        return on.join(',');
    }

    // Saves the window in both themes: "filters" gives filters-dark.png and filters-light.png. The
    // Light theme stays set afterwards, so colours read before a grab must not be compared with
    // the page after it.
    void grab(const QString &name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/autotune"));
        QDir().mkpath(folder);
        for (const char *theme : {"Dark", "Light"}) {
            fixture->services.theme.setProperty("themeName", QString::fromLatin1(theme));
            // The picture must be taken after a frame drawn in the new theme, or it would still
            // show the old one.
            QVERIFY(fixture->nextFrame());
            QVERIFY(fixture->window->grabWindow().save(
                QDir(folder).filePath(name + QLatin1Char('-') + QString::fromLatin1(theme).toLower() + ".png")));
        }
    }

    // The visible cells of a table view's grid and breakpoint strip, by row
    // and column, in scene coordinates, each clipped to the part its own
    // viewport (the grid's or the strip's) and the view show.
    struct TableCells {
        QHash<QPair<int, int>, QRectF> grid;  // the whole cell
        QHash<QPair<int, int>, QRectF> shown; // the part in sight
        QHash<int, QRectF> bins;              // the X breakpoints, whole
        QHash<int, QRectF> binsShown;         // their part in sight
        QRectF gridViewport;
    };
    // Walks the children of both flickables and keeps those with a row and a column. Row 0 holds
    // the X breakpoints and goes to bins, wherever it is drawn; the value rows start at 1. A cell
    // wholly out of sight is left out, so looking it up gives an empty rectangle.
    static TableCells tableCells(QQuickItem *table)
    {
        TableCells cells;
        QQuickItem *grid = QmlViewFixture::findItem(table, QStringLiteral("tableGrid"));
        QQuickItem *strip = QmlViewFixture::findItem(table, QStringLiteral("tableXBinsStrip"));
        const QRectF viewRect = table->mapRectToScene(QRectF(0, 0, table->width(), table->height()));
        const auto viewportOf = [&](QQuickItem *flick) {
            // Where the grid's content is larger than its frame, 14 pixels are taken off for the
            // scroll bar, as a cell under the bar is not in sight. Too wide a content costs
            // height: a grid 400 high with content of 900 in a width of 800 counts as 386 high.
            // The half pixel keeps rounding from looking like overflow.
            const double bar = flick == grid && flick->property("contentWidth").toDouble() > flick->width() + 0.5 ? 14 : 0;
            const double barW = flick == grid && flick->property("contentHeight").toDouble() > flick->height() + 0.5 ? 14 : 0;
            return flick->mapRectToScene(QRectF(0, 0, flick->width() - barW, flick->height() - bar)).intersected(viewRect);
        };
        cells.gridViewport = viewportOf(grid);
        for (QQuickItem *flick : {grid, strip}) {
            if (!flick || !flick->isVisible())
                continue;
            const QRectF viewport = viewportOf(flick);
            auto *content = flick->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *cell : content ? content->childItems() : QList<QQuickItem *>()) {
                const QVariant row = cell->property("row");
                const QVariant column = cell->property("column");
                // Leaves out children that are no cells, hidden ones, and rows collapsed to no
                // height.
                if (!cell->isVisible() || !row.isValid() || !column.isValid() || cell->height() < 1)
                    continue;
                const QRectF box = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
                const QRectF inside = box.intersected(viewport);
                if (inside.isEmpty())
                    continue;
                if (row.toInt() == 0) {
                    cells.bins.insert(column.toInt(), box);
                    cells.binsShown.insert(column.toInt(), inside);
                } else {
                    cells.grid.insert({row.toInt(), column.toInt()}, box);
                    cells.shown.insert({row.toInt(), column.toInt()}, inside);
                }
            }
        }
        return cells;
    }
    // Every X breakpoint is in sight whole, no value row lies over it, and
    // each stands over its column: the same x and width as the cells of
    // `row`, which must be in sight whole too.
    static QString breakpointsOverRow(QQuickItem *table, int row)
    {
        // The result is empty when all is well; otherwise every fault found is joined into one
        // message. Column 0 is skipped, as no X breakpoint is expected over it.
        const TableCells cells = tableCells(table);
        const int columns = table->property("gridCols").toInt();
        QStringList faults;
        for (int c = 1; c < columns; ++c) {
            // A visible part that differs from the whole box means the breakpoint is cut off at an
            // edge of its viewport.
            if (!cells.bins.contains(c) || cells.binsShown.value(c) != cells.bins.value(c)) {
                faults << QStringLiteral("breakpoint %1 out of sight").arg(c);
                continue;
            }
            const QRectF bin = cells.bins.value(c);
            for (auto it = cells.shown.cbegin(); it != cells.shown.cend(); ++it) {
                // The breakpoint is shrunk by half a pixel on each side, so rounding at a shared
                // edge is no overlap: under a breakpoint that ends at y 120, a row starting at
                // 119.7 passes and one starting at 119 fails.
                if (it.value().intersects(bin.adjusted(0.5, 0.5, -0.5, -0.5)))
                    faults << QStringLiteral("row %1 over breakpoint %2").arg(it.key().first).arg(c);
            }
            const QRectF cell = cells.grid.value({row, c});
            // The empty check is needed because a cell out of sight is missing from both hashes,
            // and two empty rectangles would compare equal.
            if (cells.shown.value({row, c}) != cell || cell.isEmpty()) {
                faults << QStringLiteral("cell %1,%2 out of sight").arg(row).arg(c);
                continue;
            }
            if (std::abs(cell.x() - bin.x()) > 0.5 || std::abs(cell.width() - bin.width()) > 0.5)
                faults << QStringLiteral("breakpoint %1 at %2 +%3, its column at %4 +%5")
                              .arg(c).arg(bin.x()).arg(bin.width()).arg(cell.x()).arg(cell.width());
        }
        return faults.join(QStringLiteral("; "));
    }

private slots:
    void init() { fixture = std::make_unique<QmlViewFixture>(); }
    void cleanup()
    {
        // Any QML warning collected while the test ran fails it here, even if its own checks
        // passed.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
        // Cleared before the fixture is destroyed, since the page goes with it.
        view = nullptr;
        fixture.reset();
    }

    void runStateEnablesControls()
    {
        QVERIFY(openProject(true));
        QVERIFY(showView());
        QCOMPARE(enabledRunButtons(), QStringLiteral("Start"));
        // Started on the controller, not with the button, so the checks show that the page follows
        // a run it did not start.
        QVERIFY(tune().startSession(false, tune().clock()));
        QCOMPARE(enabledRunButtons(), QStringLiteral("Pause,Stop"));
        QCOMPARE(item("autoTunePause")->property("text").toString(), QStringLiteral("Pause"));
        // The preset is locked during a run, while single limits stay open to change.
        QVERIFY(!item("autoTuneResistancePreset")->isEnabled());
        QVERIFY(item("autoTuneLimit:MaxRpm")->isEnabled());
        tune().togglePause();
        // Pausing changes the button's text only: the same two buttons stay enabled, and Start
        // stays off.
        QCOMPARE(enabledRunButtons(), QStringLiteral("Pause,Stop"));
        QCOMPARE(item("autoTunePause")->property("text").toString(), QStringLiteral("Resume"));
        tune().stop();
        // Undo is offered after a stopped session even though this one was given no sample.
        QCOMPARE(enabledRunButtons(), QStringLiteral("Start,Undo"));
        app().setWorkOffline(true);
        // Going offline may take a few turns of the event loop, and the replay session below is to
        // start without a connection.
        QTRY_VERIFY(app().connectionStatus() != QLatin1String("Connected"));
        QVERIFY(tune().startSession(true, 0)); // a replay's session
        // A replay can be stopped but not paused, and the Undo left by the earlier session is off
        // while it runs.
        QCOMPARE(enabledRunButtons(), QStringLiteral("Stop"));
        tune().stop();
    }

    void statusColour_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("warning");
        // The rows include near twins: both stops begin with "Stopped", but only the timeout
        // warns. The connect and datalog messages report a problem too and still keep the ordinary
        // colour.
        QTest::newRow("timed out") << "Stopped: live data timed out" << true;
        QTest::newRow("ordinary stop") << "Stopped. Save the project to keep the VE changes. Burning is a separate step."
                                       << false;
        QTest::newRow("filtered") << "Filtered: RPM below minimum" << false;
        QTest::newRow("open") << "Open a project first" << true;
        QTest::newRow("select") << "Select a VE table" << true;
        QTest::newRow("VE positive") << "VE values must be positive before tuning" << true;
        QTest::newRow("cannot save") << "Cannot save AutoTune session: disk full" << true;
        QTest::newRow("connect") << "Connect to the ECU before starting live tuning" << false;
        QTest::newRow("datalog failed") << "Datalog failed: Cannot open MLG file: x" << false;
    }
    void statusColour()
    {
        QFETCH(QString, status);
        QFETCH(bool, warning);
        QVERIFY(openProject(false));
        QVERIFY(showView({900, 600}));
        // Taken from the theme by name, so a changed palette does not break the test.
        const QColor expected = fixture->services.theme.property(warning ? "warning" : "textSecondary").value<QColor>();
        QCOMPARE(call("statusColor", status).value<QColor>(), expected);
    }

    void limitFieldsAndFilters()
    {
        QVERIFY(openProject(false));
        QVERIFY(showView());
        view->setProperty("settingsTab", 1);
        QQuickItem *percent = item("autoTuneLimit:MaxPercentChange");
        // The limit is stored as a fraction and shown in percent: 25 typed is stored as 0.25 and
        // shown again as 25.00.
        QCOMPARE(percent->property("text").toString(), QStringLiteral("50.00"));
        percent->setProperty("text", "25");
        // Setting the text property does not count as finished editing, so the signal that commits
        // the field is sent by hand.
        QMetaObject::invokeMethod(percent, "editingFinished");
        QCOMPARE(tune().config().value("MaxPercentChange").toDouble(), 0.25);
        QCOMPARE(percent->property("text").toString(), QStringLiteral("25.00"));
        QQuickItem *rpm = item("autoTuneLimit:MinRpm");
        rpm->setProperty("text", "-5"); // refused: the field shows the stored value again
        QMetaObject::invokeMethod(rpm, "editingFinished");
        QCOMPARE(rpm->property("text").toString(), QStringLiteral("500.00"));
        // Applied to the controller directly, so both the limit field and the preset box must
        // follow a change made outside the page.
        tune().applyResistancePreset(3);
        QCOMPARE(item("autoTuneLimit:BaseWeight")->property("text").toString(), QStringLiteral("20.00"));
        QCOMPARE(item("autoTuneResistancePreset")->property("currentIndex").toInt(), 3);

        view->setProperty("settingsTab", 2);
        QVERIFY(fixture->nextFrame());
        QVERIFY(item("autoTuneFilterEnabled:2"));
        QVERIFY(item("autoTuneFilterExpression:2")->isVisible());
        QVERIFY(!item("autoTuneFilterExpression:2")->isEnabled()); // not user adjustable
        QVERIFY(!item("autoTuneFilterThreshold:1")->isVisible()); // dead lambda
        QVERIFY(item("autoTuneFilterThreshold:0")->isVisible());
        call("updateFilter", 0, "IsEnabled", false);
        QCOMPARE(tune().filters().first().toMap().value("IsEnabled").toBool(), false);
        // The filter is changed in its place: the list keeps its three entries.
        QCOMPARE(tune().filters().size(), 3);
        grab(QStringLiteral("filters"));
    }

    void changeColourAndClock()
    {
        QVERIFY(openProject(false));
        QVERIFY(showView({900, 600}));
        const QColor card = fixture->services.theme.property("cardBackground").value<QColor>();
        // No change gives the plain card background.
        QCOMPARE(call("changeColor", 0).value<QColor>(), card);
        const QColor raised = call("changeColor", 5).value<QColor>();
        // A rise is blended towards blue and a fall towards red, more strongly for a larger
        // change. At +5 the tint has a share of 0.25: a card blue of 0.2 gives 0.25 + 0.15 = 0.40.
        // At -35 the share is 0.85.
        QVERIFY(std::fabs(raised.blueF() - (1 * 0.25 + card.blueF() * 0.75)) < 0.01);
        const QColor lowered = call("changeColor", -35).value<QColor>();
        QVERIFY(std::fabs(lowered.redF() - (1 * 0.85 + card.redF() * 0.15)) < 0.01);
        // Seconds are cut, not rounded, minutes run on past the hour (3725 = 62 * 60 + 5), and a
        // negative time reads as zero.
        QCOMPARE(call("clock", 65.9).toString(), QStringLiteral("1:05"));
        QCOMPARE(call("clock", 3725).toString(), QStringLiteral("62:05"));
        QCOMPARE(call("clock", -3).toString(), QStringLiteral("0:00"));
        QCOMPARE(call("afr", 13.23).toString(), QStringLiteral("13.23"));
        // Takes a number already formatted as text. Zero gets no sign.
        QCOMPARE(call("signed", "0.50").toString(), QStringLiteral("+0.50"));
        QCOMPARE(call("signed", "0.00").toString(), QStringLiteral("0.00"));
    }

    // The page's VE table shows every row it has room for and scrolls to
    // the rest, with the breakpoints over or under the grid, also when a
    // cell of a high load row is selected while the page is still being laid
    // out (as the engine's cell is during a run).
    void veTableShowsItsRows_data()
    {
        QTest::addColumn<bool>("binsBottom");
        QTest::addColumn<int>("selectedRow");
        // Row 0 stands for no selection; the test selects a cell only for rows above it.
        QTest::newRow("breakpoints over the grid") << false << 0;
        QTest::newRow("breakpoints under the grid") << true << 0;
        QTest::newRow("high load cell selected") << false << 14;
        QTest::newRow("high load cell selected, breakpoints under") << true << 14;
    }
    void veTableShowsItsRows()
    {
        QFETCH(bool, binsBottom);
        QFETCH(int, selectedRow);
        QVERIFY(openProject(false));
        app().setXBinsBottom(binsBottom);
        // The page is made in a shown window, as the main window makes it.
        QQuickItem *host = fixture->show("Item { property bool on: false\n"
                                         "Loader { anchors.fill: parent; active: parent.on; sourceComponent: AutoTuneView {} } }",
                                         {1280, 800});
        QVERIFY(host);
        // The page is created only now, in a window already shown, and the selection below follows
        // before any frame is awaited. It therefore meets a page whose layout is not finished.
        host->setProperty("on", true);
        if (selectedRow > 0)
            tune().editor()->selectCell(selectedRow, 3, false);
        // showView() is not used here, so view is set by hand for item() and grab() to work as in
        // the other tests.
        view = host;
        QCOMPARE(tune().mode(), 0);
        QVERIFY(fixture->nextFrame());
        // Gives layout work that is put off beyond the first frame time to finish before the rows
        // are measured.
        QTest::qWait(100);
        QVERIFY(fixture->nextFrame());
        QQuickItem *table = item("tableEditorView");
        QVERIFY(table && table->isVisible());
        const GridRowsShown rows = gridRowsShown(table);
        QCOMPARE(rows.rows, 16);
        QVERIFY2(rows.complete(), qPrintable(rows.text()));
        // The data row's name becomes a file name: "high load cell selected, breakpoints under"
        // gives ve-rows-high-load-cell-selected-breakpoints-under, and grab() adds the theme.
        grab(QStringLiteral("ve-rows-%1").arg(QString::fromLatin1(QTest::currentDataTag()).remove(',').replace(' ', '-')));
    }

    // A larger interface size never draws the VE table's numbers smaller in
    // the same window: above 100 % its rows keep the height of the page's
    // text and the grid scrolls to the rows it has no room for, under or
    // over its breakpoints, which stay in sight and over their columns.
    void veTableReadsNoSmallerAtLargerSizes_data()
    {
        QTest::addColumn<bool>("binsBottom");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 800, breakpoints over the grid") << false << QSize(1280, 800);
        QTest::newRow("1280 x 800, breakpoints under the grid") << true << QSize(1280, 800);
        // The room the page has under the main window's menus and tools.
        QTest::newRow("page of a 1280 x 800 window") << false << QSize(1280, 640);
        QTest::newRow("page of a 1280 x 800 window, breakpoints under") << true << QSize(1280, 640);
    }
    void veTableReadsNoSmallerAtLargerSizes()
    {
        QFETCH(bool, binsBottom);
        QFETCH(QSize, size);
        QVERIFY(openProject(false));
        app().setXBinsBottom(binsBottom);
        // Carries the font size from one pass to the next, so the scales below must stay in rising
        // order for the comparison to mean anything.
        int lastFont = 0;
        for (const double scale : {0.75, 1.0, 1.5}) {
            // Set before the page is made, so each pass starts with a page built at its scale.
            // Changing the scale of a shown page is tested after the loop.
            fixture->services.theme.setUiScale(scale);
            QVERIFY(showView(size));
            QQuickItem *table = item("tableEditorView");
            QVERIFY(table && table->isVisible());
            QCOMPARE(table->property("binsBottom").toBool(), binsBottom);
            // The size is not positive until the table has worked out its layout; read too early
            // it would fail the comparison with the pass before.
            QTRY_VERIFY(table->property("cellFont").toInt() > 0);
            QVERIFY(fixture->nextFrame());
            const int font = table->property("cellFont").toInt();
            qInfo("at %d %%: numbers of %d px", qRound(scale * 100), font);
            QVERIFY2(font >= lastFont, qPrintable(QStringLiteral("at %1 %: numbers of %2 px after %3 px")
                                                      .arg(scale * 100).arg(font).arg(lastFont)));
            lastFont = font;
            const GridRowsShown rows = gridRowsShown(table);
            QCOMPARE(rows.rows, 16);
            QVERIFY2(rows.complete(), qPrintable(rows.text()));
            const QString tag = QStringLiteral("ve-scale-%1-%2x%3-%4")
                                    .arg(qRound(scale * 100))
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(binsBottom ? QStringLiteral("bottom") : QStringLiteral("top"));
            QString faults = breakpointsOverRow(table, 1);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            grab(tag);

            // Scrolled to its end, the grid shows its last row under or
            // over the same breakpoints.
            QQuickItem *grid = item("tableGrid");
            // The furthest scroll position: content of 700 in a grid 500 high gives 200. When
            // everything fits it is 0, and the last row must then be in sight without scrolling.
            const double end = std::max(0.0, grid->property("contentHeight").toDouble() - grid->height());
            grid->setProperty("contentY", end);
            QVERIFY(fixture->nextFrame());
            faults = breakpointsOverRow(table, 16);
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("scrolled to %1: ").arg(end) + faults));
            if (end > 0)
                grab(tag + QStringLiteral("-end"));
            // A click in the scrolled grid selects the cell under it, and the
            // cell editor opens over that cell.
            const QRectF last = tableCells(table).grid.value({16, 5});
            // The cell's box is in scene coordinates, which are also the window's, so its centre
            // can be clicked as it is.
            QTest::mouseClick(fixture->window.get(), Qt::LeftButton, Qt::NoModifier, last.center().toPoint());
            QCOMPARE(tune().editor()->property("cursorRow").toInt(), 16);
            QCOMPARE(tune().editor()->property("cursorCol").toInt(), 5);
            QTest::keyClick(fixture->window.get(), Qt::Key_F2);
            QQuickItem *cellEditor = item("tableCellEditor");
            QTRY_VERIFY(cellEditor->isVisible());
            const QRectF editorBox = cellEditor->mapRectToScene(QRectF(0, 0, cellEditor->width(), cellEditor->height()));
            QVERIFY2(std::abs(editorBox.y() - last.y()) < 0.5 && std::abs(editorBox.x() - last.x()) < 0.5,
                     qPrintable(QStringLiteral("editor at %1,%2, cell at %3,%4")
                                    .arg(editorBox.x()).arg(editorBox.y()).arg(last.x()).arg(last.y())));
            // The editor must be closed again, or it would take the key presses meant for the
            // table further down.
            QTest::keyClick(fixture->window.get(), Qt::Key_Escape);
            QTRY_VERIFY(!cellEditor->isVisible());

            // The live cell in the first row, then in the last: the grid
            // scrolls to it, the ring frames it, the breakpoints stay.
            for (const double load : {20.0, 170.0}) {
                // 20 and 170 are the first and last load bins that openProject() wrote, hence rows
                // 1 and 16 and nothing between.
                tune().editor()->setTraceValues(2000, load);
                const int traceRow = tune().editor()->property("traceRow").toInt();
                QVERIFY(traceRow == 1 || traceRow == 16);
                // Two frames, so that the scroll to the live cell and the ring that goes with it
                // have both settled before they are measured.
                QVERIFY(fixture->nextFrame());
                QVERIFY(fixture->nextFrame());
                faults = breakpointsOverRow(table, traceRow);
                QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("live cell in row %1: ").arg(traceRow) + faults));
                QQuickItem *ring = item("tableTraceRing");
                QVERIFY(ring && ring->isVisible());
                const QPointF centre = ring->mapToScene({ring->width() / 2, ring->height() / 2});
                const QRectF traced = tableCells(table).grid.value({traceRow, tune().editor()->property("traceCol").toInt()});
                // Only the ring's centre has to lie in the cell, since the frame may be drawn a
                // little larger or smaller than the cell itself.
                QVERIFY2(traced.contains(centre), qPrintable(QStringLiteral("ring at %1,%2, live cell %3,%4 %5x%6")
                                                                 .arg(centre.x()).arg(centre.y())
                                                                 .arg(traced.x()).arg(traced.y())
                                                                 .arg(traced.width()).arg(traced.height())));
            }

            // The cursor moved to the last row with the keyboard brings it
            // into sight, with the breakpoints.
            grid->setProperty("contentY", 0);
            tune().editor()->selectCell(1, 3, false);
            // Key presses go to the item with the focus, so the table must have it before the
            // loop.
            table->forceActiveFocus();
            QVERIFY(fixture->nextFrame());
            // From row 1, fifteen steps down end on row 16.
            for (int i = 0; i < 15; ++i)
                QTest::keyClick(fixture->window.get(), Qt::Key_Down);
            QCOMPARE(tune().editor()->property("cursorRow").toInt(), 16);
            QVERIFY(fixture->nextFrame());
            faults = breakpointsOverRow(table, 16);
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("cursor on the last row: ") + faults));
            // cleanup() looks at the warnings as well; checked here, they fail in the pass whose
            // scale caused them.
            QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        }

        // The size changed on a shown page: back to 100 % the breakpoints
        // stand where they did and every row is shown again; at 150 % again
        // they stay over the scrolling rows.
        QQuickItem *table = item("tableEditorView");
        // Works on the page left by the last pass, which stands at 150 %, so this goes down and up
        // again without a new page.
        for (const double scale : {1.0, 1.5}) {
            fixture->services.theme.setUiScale(scale);
            QVERIFY(fixture->nextFrame());
            QVERIFY(fixture->nextFrame());
            const GridRowsShown rows = gridRowsShown(table);
            QVERIFY2(rows.complete(), qPrintable(rows.text()));
            // The grid may stay scrolled from before. The row to measure is the last one when it
            // is scrolled and the first one when it is at the top; less than half a pixel counts
            // as the top.
            const int row = qRound(item("tableGrid")->property("contentY").toDouble()) > 0 ? 16 : 1;
            const QString faults = breakpointsOverRow(table, row);
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("changed to %1 %: ").arg(scale * 100) + faults));
        }
    }

    void gridAfterARun()
    {
        QVERIFY(openProject(false));
        QVERIFY(showView());
        // Started as a replay session, as the project is offline, with times counted from 1000
        // like the samples below.
        QVERIFY(tune().startSession(true, 1000));
        // Thirty seconds at 50 samples a second. The speed climbs from 1200 to 5200 in 13.3 s and
        // starts over, while the load swings between 40 and 80. Against a target of 14.7, the AFR
        // of 13.8 up to 3000 rpm and 15.5 above it asks for changes in both directions, so both
        // kinds of mark can occur.
        for (double t = 1000; t < 1030; t += 0.02) {
            const double rpm = 1200 + std::fmod((t - 1000) * 300, 4000);
            tune().applySample(sample(rpm, 60 + 20 * std::sin(t / 5), rpm > 3000 ? 15.5 : 13.8), t);
        }
        tune().stop();
        tune().setMode(5);
        QVERIFY(fixture->nextFrame());
        QQuickItem *table = item("autoTuneLearningTable");
        auto *grid = qobject_cast<LearningGridItem *>(item("autoTuneGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->property("rowCount").toInt(), 16);
        QCOMPARE(grid->property("columnCount").toInt(), 16);
        // Sixteen columns and the heading share the width left after 2 pixels of frame and 16 gaps
        // of one pixel: a table 1000 wide gives 982 / 17 = 57.8. Below 32 a cell does not shrink.
        const double expectedWidth = std::max(32.0, (table->width() - 2 - 16) / 17);
        const double cellWidth = grid->property("cellWidth").toDouble();
        const double cellHeight = grid->property("cellHeight").toDouble();
        QCOMPARE(cellWidth, expectedWidth);
        // Seventeen cells with a gap between each two: at 32 pixels, 17 * 33 - 1 = 560.
        QCOMPARE(grid->width(), 17 * (cellWidth + 1) - 1);

        // Marks on the cells AutoTune wrote, in the direction of the change;
        // change cells coloured by their change, drawn as the item says.
        const QImage image = fixture->window->grabWindow();
        int marks = 0;
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                const QVariantMap cell = grid->cell(r, c);
                const int mark = grid->mark(r, c);
                // A cell that was corrected but ended where it began has no change to show, and so
                // no mark.
                const bool edited = cell.value("corrections").toInt() > 0 && cell.value("change").toDouble() != 0;
                QCOMPARE(mark, edited ? (cell.value("change").toDouble() > 0 ? 1 : -1) : 0);
                marks += mark != 0;
                const QColor fill = grid->fillColor(r, c);
                QCOMPARE(fill, call("changeColor", cell.value("value")).value<QColor>());
                if (r == 0 && c == 0)
                    continue; // the selection's tint
                // A point near the lower right corner of the cell's fill. The heading takes the
                // first place, so with 32-pixel cells column 0 spans 33 to 65 and the point lies
                // at 66 - 4 = 62.
                const QPointF corner = grid->mapToScene({(c + 2) * (cellWidth + 1) - 4, (r + 2) * (cellHeight + 1) - 4});
                const QColor drawn = image.pixelColor(corner.toPoint());
                // Two colour steps are allowed for rounding when the fill is drawn and read back.
                QVERIFY2(std::abs(drawn.red() - fill.red()) <= 2 && std::abs(drawn.blue() - fill.blue()) <= 2,
                         qPrintable(QStringLiteral("cell %1,%2 drawn %3, filled %4").arg(r).arg(c).arg(drawn.name(), fill.name())));
            }
        }
        // Without at least one mark the loop above would pass on a grid that no sample had
        // touched.
        QVERIFY(marks > 0);

        // A click selects the cell under it; a shift-click extends the selection.
        const auto centre = [&](int r, int c) {
            // The heading shifts every cell by one place: with 32-pixel cells, column 3 spans 132
            // to 164 and its middle is 4.5 * 33 = 148.5.
            return grid->mapToScene({(c + 1.5) * (cellWidth + 1), (r + 1.5) * (cellHeight + 1)}).toPoint();
        };
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, Qt::NoModifier, centre(2, 3));
        // Extends up and to the left on purpose. The anchor stays at 2,3 and the end lies before
        // it, yet 1,2 must count as inside and row 3 as outside.
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, Qt::ShiftModifier, centre(0, 1));
        QCOMPARE(view->property("selectedRow").toInt(), 2);
        QCOMPARE(view->property("selectedColumn").toInt(), 3);
        QCOMPARE(view->property("endRow").toInt(), 0);
        QCOMPARE(view->property("endColumn").toInt(), 1);
        QVERIFY(grid->inSelection(1, 2));
        QVERIFY(!grid->inSelection(3, 2));
        QCOMPARE(grid->cellAt(1.0, 1.0).value("row").toInt(), -1); // the corner header
        grab(QStringLiteral("change"));

        // Another figure is read into the same item.
        const int reads = grid->property("gridReads").toInt();
        tune().setMode(3);
        QVERIFY(fixture->nextFrame());
        // A change of mode must keep the item and read its data again, which the larger count of
        // reads below confirms.
        QCOMPARE(item("autoTuneGrid"), static_cast<QQuickItem *>(grid));
        QVERIFY(grid->property("gridReads").toInt() > reads);
        grab(QStringLiteral("delay"));

        // A narrow frame keeps 32-pixel cells and scrolls.
        fixture->window->resize(700, 800);
        // The page is sized along with the window. The cells reach their floor once the table is
        // no wider than 562, as (562 - 2 - 16) / 17 = 32.
        view->setSize({700, 800});
        QVERIFY(fixture->nextFrame());
        QCOMPARE(grid->property("cellWidth").toDouble(), 32.0);
    }
};

QTEST_MAIN(AutoTuneViewTest)
#include "tst_autotuneview.moc"
