// The self-test's UI-driving helpers on a small view: lookups that skip
// invisible items, clicks that never form a double click unless the event
// sequence is kept, scrolling, waits, and table cells inside a scrolling
// dialog region; the counters of the application's pop-out requests and
// menu rebuilds, and the failure of the menus' enable filter.

#include "selftest/UiDriver.h"

#include "QmlViewFixture.h"
#include "StderrCapture.h"
#include "ViewProject.h"

#include "editors/TableEditorController.h"

#include <QQmlProperty>
#include <QTimer>

namespace {

// Named targets: a clickable and a disabled area, items of one name hidden
// and shown, two flickables (long and short content) and a table grid of
// 40 x 20 px cells below the fold of a "dialogRegion:".
constexpr char kTargets[] = R"(
Item {
    property int clicks: 0
    property int doubleClicks: 0
    property int disabledClicks: 0
    property bool regionInteractive: true

    MouseArea {
        objectName: "clickArea"; width: 100; height: 40
        onClicked: parent.clicks++
        onDoubleClicked: parent.doubleClicks++
    }
    Item {
        id: disabledItem
        objectName: "disabledArea"; y: 50; width: 100; height: 40; enabled: false
        MouseArea { anchors.fill: parent; onClicked: disabledItem.parent.disabledClicks++ }
    }
    Item {
        y: 100; width: 100; height: 40
        Item { visible: false; Rectangle { objectName: "target"; property string which: "hidden child" } }
        Rectangle { objectName: "target"; visible: false; property string which: "hidden" }
        Rectangle { objectName: "target"; width: 10; height: 10; property string which: "shown" }
        Rectangle { objectName: "target"; width: 10; height: 10; property string which: "shown later" }
    }
    Flickable {
        objectName: "longList"; x: 110; width: 80; height: 100; contentHeight: 1000; clip: true
        Rectangle { objectName: "deepItem"; y: 500; width: 80; height: 10 }
    }
    Flickable {
        objectName: "shortList"; x: 110; y: 110; width: 80; height: 100; contentHeight: 50
        Rectangle { objectName: "shortItem"; y: 30; width: 80; height: 10 }
    }
    Flickable {
        objectName: "dialogRegion:demo"; x: 200; width: 200; height: 120; contentHeight: 600; clip: true
        interactive: parent.regionInteractive
        Item { objectName: "metrics"; property real cellWidth: 40; property real cellHeight: 20 }
        Flickable {
            objectName: "grid"; y: 200; width: 200; height: 300
            contentWidth: 17 * 41; contentHeight: 17 * 21
        }
    }
})";

// Moves the grid back to its start each time something scrolls it across,
// a few times, as the events of a live cell the grid follows would: the
// move comes with the next event processing.
class GridFollower : public QObject
{
    Q_OBJECT
public:
    // The grid is borrowed, not owned, and must outlive the follower. In the tests the View is
    // declared first, so the follower is destroyed before it.
    GridFollower(QQuickItem *grid, int moves) : m_grid(grid), m_moves(moves)
    {
        // connectNotifySignal connects to whatever signal reports contentX changes and takes a
        // SLOT() string, so scrolled() must stay a declared slot of a Q_OBJECT class.
        QQmlProperty(grid, QStringLiteral("contentX")).connectNotifySignal(this, SLOT(scrolled()));
    }
    // Counts the moves carried out, not those scheduled, so a test can tell whether all of them
    // happened before locateCell returned.
    int moved = 0;

private slots:
    void scrolled()
    {
        // Putting the grid back to 0 emits the same notification again; the test against 0 keeps
        // that from using up a further move.
        if (m_moves > 0 && m_grid->property("contentX").toDouble() != 0) {
            // The move is used up when it is scheduled, not when it runs, so several scrolls
            // before the next event processing cannot schedule more than m_moves in total.
            --m_moves;
            // The zero timer puts the move off until events are processed, so it lands after the
            // driver's own scrolling has returned. With this as context, a pending move is dropped
            // if the follower is destroyed first.
            QTimer::singleShot(0, this, [this] {
                m_grid->setProperty("contentX", 0.0);
                m_grid->setProperty("contentY", 0.0);
                ++moved;
            });
        }
    }

private:
    QQuickItem *m_grid;
    int m_moves;
};

// The kTargets scene with lookups by objectName. Each test run builds its own, so clicks and
// scroll positions never carry over from one data row to the next.
struct View {
    View() : root(fixture.show(kTargets, {400, 300})) {}
    QQuickItem *item(const char *name) const { return QmlViewFixture::find<QQuickItem>(root, QString::fromLatin1(name)); }
    // Reads a counter from the root item, where the scene's mouse handlers add up their clicks; a
    // misspelt property name would read as 0.
    int count(const char *property) const { return root->property(property).toInt(); }

    // Must stay declared before root: members are initialised in declaration order, and root comes
    // from a call on the fixture.
    QmlViewFixture fixture;
    QQuickItem *root;
};

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data. The tests
// take their driver from different helper sets, since the sets differ in lookup and click
// behaviour.
class TestUiDriver : public QObject
{
    Q_OBJECT

private slots:
    void findItemFollowsTheSetsVisibilityRule_data()
    {
        QTest::addColumn<bool>("visibleOnly");
        QTest::addColumn<QString>("which");
        QTest::newRow("visible only: invisible items are skipped, the first shown wins") << true << "shown";
        // The "hidden child" is shown itself but sits in an invisible parent. It comes first in
        // the scene, so it wins as soon as visibility is not considered.
        QTest::newRow("by name alone: the first in pre-order wins") << false << "hidden child";
    }

    void findItemFollowsTheSetsVisibilityRule()
    {
        QFETCH(bool, visibleOnly);
        QFETCH(QString, which);
        View view;
        QVERIFY(view.root);
        // The row picks the helper set, and with it the lookup rule: the standard set skips
        // invisible items, the tune diff set goes by name alone.
        const UiDriver driver(visibleOnly ? standardHelpers("test") : tuneDiffHelpers());
        QQuickItem *found = driver.findItemInWindows(QStringLiteral("target"));
        QVERIFY(found);
        QCOMPARE(found->property("which").toString(), which);
        // No root to search and a name that nothing bears both give null rather than a failure,
        // under either rule.
        QCOMPARE(driver.findItem(nullptr, QStringLiteral("target")), nullptr);
        QCOMPARE(driver.findItemInWindows(QStringLiteral("nowhere")), nullptr);
        QVERIFY2(view.fixture.warnings.isEmpty(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
    }

    void twoClicksAreNeverADoubleClick_data()
    {
        QTest::addColumn<int>("setIndex");
        // Index 0 drives the standard helpers, index 1 the main ones; the row names say how each
        // set keeps two clicks apart.
        QTest::newRow("click counter") << 0;
        QTest::newRow("event sequence") << 1;
    }

    void twoClicksAreNeverADoubleClick()
    {
        QFETCH(int, setIndex);
        View view;
        UiDriver driver(setIndex == 0 ? standardHelpers("test") : mainHelpers(true, "smoke: "));
        QQuickItem *area = view.item("clickArea");
        // Both clicks hit the same spot with no wait between them, which a MouseArea would
        // otherwise take as a double click.
        QVERIFY(driver.clickItemAt(area, Qt::LeftButton, 0.5, 0.5));
        QVERIFY(driver.clickItemAt(area, Qt::LeftButton, 0.5, 0.5));
        // Both totals matter: a double click would replace the second click, giving 1 and 1
        // instead of 2 and 0.
        QCOMPARE(view.count("clicks"), 2);
        QCOMPARE(view.count("doubleClicks"), 0);
    }

    void aKeptSequenceMakesADoubleClick_data()
    {
        QTest::addColumn<bool>("keepSequence");
        QTest::addColumn<int>("doubleClicks");
        QTest::newRow("sequence kept") << true << 1;
        QTest::newRow("sequence ended") << false << 0;
    }

    void aKeptSequenceMakesADoubleClick()
    {
        QFETCH(bool, keepSequence);
        QFETCH(int, doubleClicks);
        View view;
        const UiDriver driver(mainHelpers(true, "smoke: "));
        QQuickWindow *window = view.fixture.window.get();
        // The point 50, 20 is the middle of the 100 x 40 clickArea, which lies at the scene's
        // origin.
        driver.windowMouseEvent(window, QEvent::MouseButtonPress, Qt::NoModifier, false, 50, 20);
        // Only this first release differs between the rows. When it keeps the sequence, the press
        // that follows counts as the second of a double click; when it does not, that press starts
        // a new click.
        driver.windowMouseEvent(window, QEvent::MouseButtonRelease, Qt::NoModifier, keepSequence, 50, 20);
        driver.windowMouseEvent(window, QEvent::MouseButtonPress, Qt::NoModifier, false, 50, 20);
        driver.windowMouseEvent(window, QEvent::MouseButtonRelease, Qt::NoModifier, false, 50, 20);
        QCOMPARE(view.count("doubleClicks"), doubleClicks);
    }

    void clicksOnMissingOrDisabledItemsSendNothing()
    {
        View view;
        UiDriver driver(standardHelpers("test"));
        // The area's MouseArea has no enabled setting of its own; it is disabled through its
        // parent item, the one that bears the name.
        QVERIFY(!driver.clickNamedItem(QStringLiteral("disabledArea")));
        QVERIFY(!driver.clickNamedItem(QStringLiteral("nowhere")));
        QVERIFY(!driver.clickItemAt(nullptr, Qt::LeftButton, 0.5, 0.5));
        QCOMPARE(view.count("disabledClicks"), 0);
        // The same driver then clicks an enabled area, which shows that the zero above is not due
        // to clicks failing to arrive at all.
        QVERIFY(driver.clickNamedItem(QStringLiteral("clickArea")));
        QCOMPARE(view.count("clicks"), 1);
    }

    void scrollIntoViewCentresTheItemWithinTheContent_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("list");
        QTest::addColumn<double>("contentY");
        // The item's top edge at 500 goes to the middle of the 100 px viewport: 500 - 50 = 450,
        // well within the 900 px the list can scroll.
        QTest::newRow("top edge to the middle") << "deepItem" << "longList" << 450.0;
        // Centring would ask for 30 - 50 = -20, and content of 50 px in a 100 px viewport cannot
        // scroll, so the position is held at 0.
        QTest::newRow("content shorter than the viewport") << "shortItem" << "shortList" << 0.0;
    }

    void scrollIntoViewCentresTheItemWithinTheContent()
    {
        QFETCH(QString, item);
        QFETCH(QString, list);
        QFETCH(double, contentY);
        View view;
        QQuickItem *flickable = view.item(qPrintable(list));
        // Starts away from 0, so that the short list's expected 0 shows a real move back and not a
        // list left untouched.
        flickable->setProperty("contentY", 20.0);
        UiDriver(standardHelpers("test")).scrollIntoView(view.item(qPrintable(item)));
        QCOMPARE(flickable->property("contentY").toDouble(), contentY);
    }

    void waitUntilReturnsAtOnceWhenTheConditionHolds()
    {
        View view;
        bool eventProcessed = false;
        // A zero timer fires only once events are processed, so the flag tells whether a wait has
        // let them run.
        QTimer::singleShot(0, view.root, [&] { eventProcessed = true; });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(UiDriver::waitUntil(timer, [] { return true; }, 1000));
        // A condition that already holds must return before any event is processed, otherwise a
        // wait could change the state that its caller has just checked.
        QVERIFY(!eventProcessed);
        // With no time allowed, a condition that does not hold gives false instead of waiting on.
        QVERIFY(!UiDriver::waitUntil(timer, [&] { return false; }, 0));
        // Nothing else in this test processes events, so the flag can become true only because
        // waitUntil does so while it waits.
        QVERIFY(UiDriver::waitUntil(timer, [&] { return eventProcessed; }, 5000));
    }

    void locateCellScrollsTheGridAndItsDialogRegion_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<double>("gridX");
        QTest::addColumn<double>("gridY");
        QTest::addColumn<double>("regionY");

        // Cell (1, 1) is in the grid's view, the grid below the region's fold.
        QTest::newRow("visible cell, region scrolls") << 1 << 1 << true << 0.0 << 0.0 << 123.0;
        // The grid starts at 200 in a region 120 px high, so the cell stays out of sight here: a
        // region that the user could not scroll is not scrolled by the driver either.
        QTest::newRow("non-interactive region stays") << 1 << 1 << false << 0.0 << 0.0 << 0.0;
        // The cell's centre is at 430, 304 in the grid's content, which the scroll brings to 94,
        // 144 in its 200 x 300 view. In the region's content that is 200 + 144 = 344, and 344 -
        // 236 = 108, which is 12 px above the region's lower edge.
        QTest::newRow("far cell, grid and region scroll") << 14 << 10 << true << 336.0 << 160.0 << 236.0;
    }

    void locateCellScrollsTheGridAndItsDialogRegion()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, interactive);
        QFETCH(double, gridX);
        QFETCH(double, gridY);
        QFETCH(double, regionY);
        View view;
        // Set before the driver looks at the region, whose interactive property is bound to this
        // one.
        view.root->setProperty("regionInteractive", interactive);
        QQuickItem *grid = view.item("grid");
        QQuickItem *region = view.item("dialogRegion:demo");
        UiDriver driver(mainHelpers(true, "smoke: "));
        // locateCell works on the table bound last, so the metrics item, grid and window have to
        // be given first.
        driver.bindTable(view.item("metrics"), grid, view.fixture.window.get());
        const QPointF centre = driver.locateCell(row, column);
        QCOMPARE(grid->property("contentX").toDouble(), gridX);
        QCOMPARE(grid->property("contentY").toDouble(), gridY);
        QCOMPARE(region->property("contentY").toDouble(), regionY);
        // Cells are 40 x 20 px with a 1 px gap, hence steps of 41 and 21 and a centre 20, 10 into
        // the cell. Mapping after the scroll takes in the region's offset: cell (1, 1) is at 61,
        // 31 in the grid and at 200 - 123 + 31 = 108 down the scene.
        const QPointF expected = grid->mapToScene(
            QPointF(20 + column * 41 - gridX, 10 + row * 21 - gridY));
        QCOMPARE(centre, expected);
        // The centre keeps 12 px from the region's upper and lower edges. A region that cannot
        // scroll leaves it below the fold at 231, so the check would not hold there.
        if (interactive) {
            const double inRegion = region->mapFromScene(centre).y();
            QVERIFY(inRegion >= 12 && inRegion <= region->height() - 12);
        }
    }

    // A grid that moves while events are processed after the driver
    // scrolled it (a live cell it follows) has the cell located where it
    // lies after that: the point given is the cell's, in the grid's view
    // and the region's, and nothing moves it before a click sent at once.
    void locateCellFollowsAGridThatMovedMeanwhile_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("moves");
        QTest::newRow("far cell, the grid stays") << 14 << 10 << 0;
        QTest::newRow("far cell, the grid moves once") << 14 << 10 << 1;
        QTest::newRow("far cell, the grid moves three times") << 14 << 10 << 3;
        // Row 1 is already in the grid's view, so only contentX has to change; this covers a grid
        // thrown back along one axis.
        QTest::newRow("cell across only, the grid moves once") << 1 << 12 << 1;
    }

    void locateCellFollowsAGridThatMovedMeanwhile()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, moves);
        View view;
        QQuickItem *grid = view.item("grid");
        QQuickItem *region = view.item("dialogRegion:demo");
        // Created before locateCell runs, so that it sees the driver's very first scroll of the
        // grid.
        GridFollower follower(grid, moves);
        UiDriver driver(mainHelpers(true, "smoke: "));
        driver.bindTable(view.item("metrics"), grid, view.fixture.window.get());
        const QPointF centre = driver.locateCell(row, column);
        // All the moves must have run inside locateCell. One still pending would shift the grid
        // after the point was given, and a click there would hit another cell.
        QCOMPARE(follower.moved, moves);
        const QPointF inGrid = grid->mapFromScene(centre);
        // Half a cell, 20 x 10 px, is kept on each side, so the whole cell lies in the grid's view
        // and not just its centre.
        QVERIFY2(inGrid.x() >= 20 && inGrid.x() <= grid->width() - 20 && inGrid.y() >= 10
                     && inGrid.y() <= grid->height() - 10,
                 qPrintable(QStringLiteral("%1, %2 in the grid").arg(inGrid.x()).arg(inGrid.y())));
        const double inRegion = region->mapFromScene(centre).y();
        QVERIFY2(inRegion >= 12 && inRegion <= region->height() - 12, qPrintable(QString::number(inRegion)));
        // Works back from the point to the cell using the scroll position the grid has now. For
        // row 14, column 10 the centre is at 430, 304 in the content: 430 / 41 gives 10 and 304 /
        // 21 gives 14.
        const int columnAt = int((inGrid.x() + grid->property("contentX").toDouble()) / 41);
        const int rowAt = int((inGrid.y() + grid->property("contentY").toDouble()) / 21);
        QCOMPARE(QPoint(columnAt, rowAt), QPoint(column, row));
    }

    // A view that scrolls only by its bars (a dashboard's canvas) draws them
    // over the cells along its far edges: the driver scrolls it until the
    // cell clears them, and leaves a view without bars as it is.
    void locateCellClearsTheScrollBarsOfTheViewsAround_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<double>("hostX");
        QTest::addColumn<double>("hostY");

        QTest::newRow("clear of the bars") << 2 << 2 << true << 0.0 << 0.0;
        // The centre at 136 lies right at the edge of the 14 px bar in a view 150 px high.
        // Scrolling by 12 puts it at 124, which is 150 - 14 - 12.
        QTest::newRow("under the bar along the bottom") << 6 << 2 << true << 0.0 << 12.0;
        // The centre at 307 has to come to 300 - 14 - 12 = 274, hence 33. The margin is measured
        // from the centre, so the cell's right edge at 294 may still lie under the bar.
        QTest::newRow("under the bar down the side") << 2 << 7 << true << 33.0 << 0.0;
        QTest::newRow("under both bars") << 6 << 7 << true << 33.0 << 12.0;
        // The host is not interactive in any row, so the bars alone decide whether the driver
        // scrolls it. Without them even a centre at 307, beyond the 300 px view, leaves it in
        // place.
        QTest::newRow("no bars, nothing scrolls") << 6 << 7 << false << 0.0 << 0.0;
    }

    void locateCellClearsTheScrollBarsOfTheViewsAround()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, bars);
        QFETCH(double, hostX);
        QFETCH(double, hostY);
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show(R"(
Flickable {
    property bool bars: true
    objectName: "host"; contentWidth: 600; contentHeight: 400
    interactive: false; clip: true
    ScrollBar.horizontal: ScrollBar { objectName: "across"; height: 14; policy: ScrollBar.AlwaysOn; visible: parent.bars }
    ScrollBar.vertical: ScrollBar { objectName: "down"; width: 14; policy: ScrollBar.AlwaysOn; visible: parent.bars }
    Item { objectName: "metrics"; property real cellWidth: 40; property real cellHeight: 20 }
    Flickable { objectName: "grid"; width: 400; height: 200; contentWidth: 17 * 41; contentHeight: 17 * 21 }
})", {300, 150});
        QVERIFY(root);
        root->setProperty("bars", bars);
        // The bars' visibility is bound to the property just set; the driver gets its table only
        // after the view has had a frame to follow.
        QVERIFY(fixture.nextFrame());
        QQuickItem *grid = QmlViewFixture::findItem(root, QStringLiteral("grid"));
        UiDriver driver(mainHelpers(true, "smoke: "));
        driver.bindTable(QmlViewFixture::findItem(root, QStringLiteral("metrics")), grid, fixture.window.get());
        const QPointF centre = driver.locateCell(row, column);
        QCOMPARE(root->property("contentX").toDouble(), hostX);
        QCOMPARE(root->property("contentY").toDouble(), hostY);
        // No grid offset is subtracted: the grid is 400 x 200 and shows all the cells used here,
        // so only the host around it may scroll.
        QCOMPARE(centre, grid->mapToScene(QPointF(20 + column * 41, 10 + row * 21)));
        if (bars) {
            for (const char *name : {"across", "down"}) {
                QQuickItem *bar = QmlViewFixture::findItem(root, QString::fromLatin1(name));
                QVERIFY(bar);
                // The point is mapped into the bar's own coordinates, as contains() expects them.
                QVERIFY2(!bar->contains(bar->mapFromScene(centre)), name);
            }
        }
    }

    // On the real table view the cell the driver points at is the cell the
    // view finds under the pointer, at every interface size and with the
    // breakpoints in the grid, in a strip over it or under it; a drag back
    // up and to the left selects the block it spans.
    void locateCellMeetsTheTableViewAtEverySize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("binsBottom");
        QTest::newRow("75 %") << 0.75 << false;
        QTest::newRow("100 %") << 1.0 << false;
        QTest::newRow("150 %") << 1.5 << false;
        QTest::newRow("100 %, breakpoints under the grid") << 1.0 << true;
        QTest::newRow("150 %, breakpoints under the grid") << 1.5 << true;
    }
    void locateCellMeetsTheTableViewAtEverySize()
    {
        QFETCH(double, scale);
        QFETCH(bool, binsBottom);
        QmlViewFixture fixture;
        QVERIFY(openViewProject(fixture, QStringLiteral("tables-ecu.ini")));
        // The scale is set before the view is created, so the view is built at that size from the
        // start.
        fixture.services.theme.setUiScale(scale);
        TableEditorController *editor = fixture.services.app.tableEditor();
        QVERIFY(editor->load(QStringLiteral("veTbl")));
        QQuickItem *view = fixture.show("TableEditorView {}", {1280, 800});
        QVERIFY(view && fixture.nextFrame());
        // The breakpoints are moved on a view already shown, so another frame has to pass before
        // the grid's position is read.
        view->setProperty("binsBottom", binsBottom);
        QVERIFY(fixture.nextFrame());
        QQuickItem *grid = QmlViewFixture::findItem(view, QStringLiteral("tableGrid"));
        QQuickItem *pointer = QmlViewFixture::findItem(view, QStringLiteral("tableSelectionPointer"));
        QObject *metrics = QmlViewFixture::findItem(view, QStringLiteral("tableTraceCrosshair"));
        QVERIFY(grid && pointer && metrics);
        UiDriver driver(mainHelpers(true, "smoke: "));
        driver.bindTable(metrics, grid, fixture.window.get());
        // Used only in failure messages, to tell which layout a wrong cell was found in.
        const QString shape = QStringLiteral("rows of %1 px, breakpoints %2")
                                  .arg(view->property("rowUnit").toDouble())
                                  .arg(view->property("binsOutside").toBool() ? "in their strip" : "in the grid");
        // Each QPoint holds the row in x and the column in y. None of them is (0, 0), so an answer
        // lacking both values, which would read as 0 and 0, cannot pass for a hit.
        for (const QPoint &cell : {QPoint(0, 2), QPoint(2, 0), QPoint(1, 1), QPoint(3, 3), QPoint(16, 5)}) {
            const QPointF at = pointer->mapFromScene(driver.locateCell(cell.x(), cell.y()));
            QVariant found;
            // cellAt is a function of the QML item, so it is called by name, with its arguments
            // and its result passed as QVariant.
            QVERIFY(QMetaObject::invokeMethod(pointer, "cellAt", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, at.x()),
                                              Q_ARG(QVariant, at.y()), Q_ARG(QVariant, false)));
            const QVariantMap hit = found.toMap();
            QVERIFY2(hit.value(QStringLiteral("row")).toInt() == cell.x() && hit.value(QStringLiteral("col")).toInt() == cell.y(),
                     qPrintable(QStringLiteral("cell %1:%2 pointed at %3:%4 (%5)")
                                    .arg(cell.x()).arg(cell.y())
                                    .arg(hit.value(QStringLiteral("row")).toString(), hit.value(QStringLiteral("col")).toString(), shape)));
        }
        // Dragging from (3, 3) to (2, 2) spans 2 x 2 cells. The two corners checked are those at
        // neither end of the drag, so selecting only the ends or the diagonal would not pass.
        driver.dragCells(3, 3, 2, 2);
        QVERIFY2(UiDriver::countSelectedCells(editor) == 4 && editor->isSelected(2, 3) && editor->isSelected(3, 2),
                 qPrintable(QStringLiteral("%1 cells selected (%2)").arg(UiDriver::countSelectedCells(editor)).arg(shape)));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }

    void horizontalFitHasOnePixelOfTolerance_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("inside");
        QTest::newRow("half a pixel out on the left") << -0.5 << true;
        QTest::newRow("one and a half out on the left") << -1.5 << false;
        // The item is 10 px wide in a viewport of 100, so at 90.5 its right edge is at 100.5,
        // within the tolerance, and at 91.5 it is at 101.5, beyond it.
        QTest::newRow("half a pixel out on the right") << 90.5 << true;
        QTest::newRow("one and a half out on the right") << 91.5 << false;
    }

    void horizontalFitHasOnePixelOfTolerance()
    {
        QFETCH(double, x);
        QFETCH(bool, inside);
        View view;
        QQuickItem *viewport = view.item("clickArea");
        QQuickItem *item = view.item("disabledArea");
        // Made a child of the viewport, so that the x set next is measured from the viewport's
        // left edge.
        item->setParentItem(viewport);
        item->setPosition(QPointF(x, 0));
        item->setSize(QSizeF(10, 10));
        QCOMPARE(UiDriver::isHorizontallyInside(item, viewport), inside);
        // An item without height shows nothing, so it does not count as inside even where its
        // horizontal position fits.
        item->setHeight(0);
        QVERIFY(!UiDriver::isHorizontallyInside(item, viewport));
    }

    void countersCountWhatTheScenarioCaused()
    {
        QmlViewFixture fixture;
        AppController &app = fixture.services.app;
        QVERIFY(openViewProject(fixture, QStringLiteral("menus-ecu.ini")));
        app.resolveSync(0);

        // Created after the project is open, so the signals of loading it are not in the counts.
        AppSignalCounters counters(app);
        app.navigate(QStringLiteral("veTable1Tbl"));
        QCOMPARE(counters.popoutRequests(), 0);
        app.setUsePopoutsOnly(true);
        // The same table is asked for twice: each request counts, even when it repeats the one
        // before.
        app.navigate(QStringLiteral("veTable1Tbl"));
        app.navigate(QStringLiteral("veTable1Tbl"));
        QCOMPARE(counters.popoutRequests(), 2);

        app.setShowDisabledMenus(false);
        app.setShowEnableConditionTooltips(true);
        // One rebuild for each of the two preferences; the navigation and the pop-out setting
        // above added none.
        QCOMPARE(counters.menuRebuilds(), 2);

        {
            // A counter gone counts nothing and is not called any more.
            AppSignalCounters ended(app);
            Q_UNUSED(ended);
        }
        // Runs after the inner counter is destroyed: the outer one goes from 2 to 3, and a
        // connection left behind by the other would call into an object that no longer exists.
        app.rebuildMenus();
        QCOMPARE(counters.menuRebuilds(), 3);
    }

    void menuFilterFailureRestoresThePreferences()
    {
        QmlViewFixture fixture;
        AppController &app = fixture.services.app;
        // Both preferences are set to the opposite of what the failure report should leave behind,
        // so the checks further down see a real change.
        app.setShowDisabledMenus(false);
        app.setShowEnableConditionTooltips(true);
        AppSignalCounters counters(app);
        {
            // The capture lasts only for this block, so the checks after it report to the usual
            // stderr.
            StderrCapture capture;
            reportMenuFilterFailure(app, counters, QStringLiteral("\"Fuel\" greyed out while enabled"));
            // Exactly one line is expected; the prefix comes from reportMenuFilterFailure, the
            // rest is the text passed in.
            QCOMPARE(capture.lines(), QStringList{QStringLiteral("menu enable filter: \"Fuel\" greyed out while enabled")});
        }
        QCOMPARE(app.showDisabledMenus(), true);
        QCOMPARE(app.showEnableConditionTooltips(), false);
        // Restoring rebuilt the menus twice; the stopped counter saw neither.
        QCOMPARE(counters.menuRebuilds(), 0);
        app.rebuildMenus();
        // A rebuild asked for directly is not counted either, so the counter is stopped for good
        // and not just while the preferences are restored.
        QCOMPARE(counters.menuRebuilds(), 0);
    }
};

// The tests show QML in windows and send them mouse events, so they need the GUI application that
// QTEST_MAIN creates. The moc include that follows is needed because the Q_OBJECT classes are
// declared in a source file.
QTEST_MAIN(TestUiDriver)
#include "tst_uidriver.moc"
