// Plug-in panels offscreen over stand-ins for the UI host and tune adapter:
// the windows of floating and modal panels, close requests, plain titles,
// a panel with every node type (grabbed at 1280×800 in the Dark and Light
// themes into <build>/test-artifacts/pluginpanels/), the input each control
// sends, data lists, and the dataset's history against refused publishes.

#include "PluginViewFakes.h"
#include "QmlViewFixture.h"
#include "TextsShownWhole.h"
#include "ViewActions.h"

#include "startup/QmlWarningCount.h"

#include <QQmlContext>
#include <QWindow>

#include <cmath>

namespace {

// Drives plug-in panel views with mouse clicks, key presses and direct calls, then compares what
// reached the fakes. init exposes a fresh FakeUiHost and FakeTune to QML as PluginUi and
// PluginTune. A test builds a FakePanel from nodes and shows it, either alone through showPanel or
// through host->setPanels with a PluginPanels item. It finds items by name, acts on them, and
// reads the host's sent, closed or saved lists. cleanup turns any QML warning into a failure and
// destroys the view before the objects it is bound to.
FakeNode *node(const QString &id, int type, const QVariantMap &props = {})
{
    return new FakeNode(id, type, props);
}

} // namespace

class PluginPanelsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // The QML context holds plain pointers to host and tune and does not own them, so both must
    // outlive the fixture's engine.
    std::unique_ptr<FakeUiHost> host;
    std::unique_ptr<FakeTune> tune;
    // The view and the host are handed raw panel pointers, so the panels stay here until cleanup
    // has destroyed the fixture.
    std::vector<std::unique_ptr<FakePanel>> owned;
    // Set by showPanel alone; it stays null in the tests that load PluginPanels straight through
    // the fixture.
    QQuickItem *view = nullptr;

    // Takes ownership and returns the same pointer, so a test can create a panel inline and go on
    // changing it.
    FakePanel *keep(FakePanel *panel)
    {
        owned.emplace_back(panel);
        return panel;
    }

    // Shows one PluginPanel for the panel in a 1280×800 window.
    bool showPanel(FakePanel *panel)
    {
        // Has to come before show: the QML text binds panel to the name testPanel, which is looked
        // up while the view loads.
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("testPanel"), panel);
        view = fixture->show("PluginPanel { panel: testPanel }", QSize(1280, 800));
        // A tall panel makes its lower nodes after its first frame.
        return view && QTest::qWaitFor([this] { return view->property("built").toBool(); }) && fixture->nextFrame();
    }
    // Delivers pending events first, so that items made or changed by the last action are found.
    // It searches the whole window rather than only view, which also serves content shown outside
    // the panel's own item. Callers take null as "not there".
    QQuickItem *at(const QString &name) const
    {
        QCoreApplication::processEvents();
        return QmlViewFixture::findItem(fixture->window->contentItem(), name);
    }
    // Keeps the order of sending, so at(0) is the first input of that node and last() the newest.
    // The list is a copy made at the call; tests call it again after each action to see new
    // inputs.
    QList<SentInput> sentTo(const QString &id) const
    {
        QList<SentInput> list;
        for (const SentInput &input : host->sent) {
            if (input.node == id)
                list << input;
        }
        return list;
    }

    // Writes one image for each theme, for example wide-table-75-Dark.png and
    // wide-table-75-Light.png, and goes back to Dark so that the steps after it run in one known
    // theme. A failed QVERIFY in here marks the test as failed but returns only from grab, so the
    // calling test goes on.
    void grab(const QString &name)
    {
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QVERIFY(fixture->nextFrame());
            QVERIFY(fixture->nextFrame());
            const QImage image = fixture->window->grabWindow();
            QVERIFY(!image.isNull());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/pluginpanels");
            QDir().mkpath(folder);
            QVERIFY(image.save(folder + QLatin1Char('/') + name + QLatin1Char('-') + theme + QStringLiteral(".png")));
        }
        fixture->services.theme.setThemeName(QStringLiteral("Dark"));
    }

private slots:
    // Windows close and are destroyed between and within tests while the process has to go on, so
    // the last one closing must not ask the application to quit.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    // Qt Test calls this before each test function and again for each data row, so neither the
    // fakes nor the interface size carry over. The context properties are set here, before a test
    // loads its view, because QML finds PluginUi and PluginTune by name.
    void init()
    {
        host = std::make_unique<FakeUiHost>();
        tune = std::make_unique<FakeTune>();
        fixture = std::make_unique<QmlViewFixture>();
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), host.get());
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("PluginTune"), tune.get());
    }
    void cleanup()
    {
        // Read while the fixture still holds its warnings. A test whose own checks all pass still
        // fails here if QML complained at any point.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        // view dangles once the fixture is gone, so it is cleared first. The fixture then goes
        // before the panels, the host and the tune fake, because its bindings point at them.
        view = nullptr;
        fixture.reset();
        owned.clear();
        host.reset();
        tune.reset();
    }

    // A plug-in's burn request asks the user at every interface size, with
    // no binding loop on the way.
    void burnQuestionAtEverySize()
    {
        int faults = 0;
        // Counts into faults for as long as it is in scope, so it is created before the view loads
        // and covers both loading and the whole loop.
        QmlWarningCount counted(faults);
        QVERIFY(fixture->show("Item { PluginPanels { objectName: \"floating\"; parentWindow: Window.window } }",
                              QSize(1280, 800)));
        QObject *floating = QmlViewFixture::findItem(fixture->window->contentItem(), QStringLiteral("floating"));
        QVERIFY(floating);
        QObject *dialog = floating->findChild<QObject *>(QStringLiteral("pluginBurnDialog"));
        QVERIFY(dialog);
        // The list ends with the size it began with, so the question is also opened at 1.0 after
        // it has been laid out at other sizes. While it shows, a pass at 1.0 moves to 1.25 and a
        // pass at 1.5, 0.75 or 2.0 moves to 1.0.
        for (const double scale : {1.0, 1.5, 0.75, 2.0, 1.0}) {
            fixture->services.theme.setUiScale(scale);
            tune->burnRequested = true;
            // Setting the plain field tells QML nothing; the signal is what makes the bindings
            // read burnRequested again.
            emit tune->changed();
            QTRY_VERIFY(dialog->property("opened").toBool());
            QVERIFY(fixture->nextFrame());
            // The size changed while the question shows.
            fixture->services.theme.setUiScale(scale == 1.0 ? 1.25 : 1.0);
            QVERIFY(fixture->nextFrame());
            tune->burnRequested = false;
            emit tune->changed();
            // Waits on visible rather than opened: a Qt Quick popup drops opened as its exit
            // begins but stays visible until the exit transition is over. The next pass thus
            // starts with the dialog fully gone.
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
        QCOMPARE(faults, 0);
    }

    // The window column says whether the placement must give the panel a window of its own. The
    // modality of the workspace row is only a filler, since the test returns before comparing it.
    void placements_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("modality");
        QTest::newRow("workspace") << 1 << false << 0;
        QTest::newRow("window") << 2 << true << int(Qt::NonModal);
        QTest::newRow("modal window") << 4 << true << int(Qt::WindowModal);
    }

    void placements()
    {
        QFETCH(int, placement);
        QFETCH(bool, window);
        QFETCH(int, modality);
        QVERIFY(fixture->show("Item { PluginPanels { objectName: \"floating\"; parentWindow: Window.window } }",
                              QSize(1280, 800)));
        // Pins the main window so the panel's place can be checked as fixed numbers: 100 + 40 and
        // 80 + 40 give (140, 120).
        fixture->window->setPosition(100, 80);
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), placement));
        panel->add(node("hello", 8, {{"title", "Hello"}}));
        host->setPanels({panel});
        QObject *floating = QmlViewFixture::findItem(fixture->window->contentItem(), QStringLiteral("floating"));
        QVERIFY(floating);
        // The panel's window is not an item inside the main window's content, so it is looked for
        // among the QObject children of floating instead of with findItem.
        auto *panelWindow = floating->findChild<QQuickWindow *>(QStringLiteral("pluginWindow:p/1"));
        QCOMPARE(panelWindow != nullptr, window);
        if (!window)
            return;
        QVERIFY(panelWindow->isVisible());
        QCOMPARE(int(panelWindow->modality()), modality);
        QCOMPARE(panelWindow->transientParent(), fixture->window.get());
        // No saved position: 40 px right of and below the main window, on screen.
        QCOMPARE(panelWindow->position(), QPoint(140, 120));
        // Leaves 48 px of the screen's height free, the same allowance that windowGeometry takes
        // off for an oversized window.
        QVERIFY(panelWindow->height() <= panelWindow->screen()->geometry().height() - 48);

        // A close from the window manager asks the host and keeps the window.
        panelWindow->close();
        QCOMPARE(host->closed.size(), 1);
        QVERIFY(panelWindow->isVisible());
        // The window goes when the host drops the panel.
        QPointer<QQuickWindow> guard(panelWindow);
        host->setPanels({});
        // Polled, because the window may be deleted only on a later pass of the event loop; the
        // QPointer turns null at that moment.
        QTRY_VERIFY(guard.isNull());
    }

    // Checks that each node type builds an item under its id, then saves images at three scroll
    // positions. The images are for looking at: nothing compares them with stored ones, so a
    // change of appearance alone does not fail the test.
    void allNodeTypes()
    {
        FakePanel *panel = keep(everyNodeTypePanel());
        QVERIFY(showPanel(panel));
        for (const QString id : {"label", "card", "button", "text", "number", "check", "switch", "select", "slider",
                                 "separator", "progress", "image", "list", "tree", "table", "chart", "compare",
                                 "dataset", "curve", "picker", "analysis"})
            QVERIFY2(at("pluginNode:" + id), qPrintable(id));
        // A dataset and a compare node must also build their inner grids, not just their outer
        // frames; cell 5 is the dataset's sixth cell, as cells count from 0.
        QVERIFY(at("pluginDataset:dataset:5"));
        QVERIFY(at("compareGrid:compare"));
        grab(QStringLiteral("all-node-types"));
        // The lower half: charts, compare grid, datasets and prefabs.
        auto *flickable = at(QStringLiteral("pluginPanelScroll:dev.velmora.panel.main/1"))
                              ->property("contentItem").value<QQuickItem *>();
        QVERIFY(flickable);
        // The furthest scroll offset is the content height less the visible height. With 2000 px
        // of content in an 800 px view, end is 1200 and the middle image is taken at 600.
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", end / 2);
        grab(QStringLiteral("all-node-types-middle"));
        flickable->setProperty("contentY", end);
        grab(QStringLiteral("all-node-types-lower"));
    }

    void titlesArePlain()
    {
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        panel->title = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:9/i.png\">");
        panel->add(node("label", 8, {{"title", panel->title}}));
        QVERIFY(showPanel(panel));
        QQuickItem *title = at("pluginPanelTitle:p/1");
        QCOMPARE(title->property("text").toString(), panel->title);
        // Drawn as its characters, far wider than a bold "x".
        QVERIFY(title->property("contentWidth").toReal() > 100);
        // error and closing are plain fields of the fake, so each needs its own changed() before
        // the view can show it.
        panel->error = QStringLiteral("<i>bad</i>");
        emit panel->changed();
        QVERIFY(at("pluginPanelError:p/1")->isVisible());
        QCOMPARE(at("pluginPanelError:p/1")->property("text").toString(), panel->error);
        panel->closing = true;
        emit panel->changed();
        QVERIFY(at("pluginPanelClosing:p/1")->isVisible());
        click(fixture->window.get(), at("pluginClose:p/1"));
        // Marking the panel as closing sends nothing by itself; the one request recorded comes
        // from the click, so the close button still works in that state.
        QCOMPARE(host->closed.size(), 1);
    }

    // The numbers compared with type tell the inputs apart: a button press sends 1, a preview 2, a
    // commit 3 and a choice in the select 9. The steps build on each other, since focus moves from
    // the number field to the slider.
    void controlsSendInput()
    {
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        FakeNode *column = panel->add(node("column", 1));
        column->add(node("button", 9, {{"title", "Go"}}));
        column->add(node("check", 12, {{"title", "On"}}));
        column->add(node("number", 11, {{"title", "Boost"}, {"value", 1.5}}));
        column->add(node("slider", 15, {{"minimum", 0}, {"maximum", 10}, {"value", 4}}));
        column->add(node("select", 14, {{"title", "Fuel"}, {"options", "Petrol\nE85"}}));
        QVERIFY(showPanel(panel));
        QQuickWindow *window = fixture->window.get();

        click(window, at("pluginInput:button"));
        QCOMPARE(sentTo("button").size(), 1);
        QCOMPARE(sentTo("button").at(0).type, 1);

        click(window, at("pluginInput:check"));
        QCOMPARE(sentTo("check").size(), 1);
        QCOMPARE(sentTo("check").at(0).type, 3);
        QCOMPARE(sentTo("check").at(0).value, QVariant(true));

        // A blank number field previews 0 and commits NaN; Enter commits once.
        QQuickItem *number = at("pluginInput:number");
        QCOMPARE(number->property("text").toString(), QStringLiteral("1.50"));
        typeText(window, number, QString());
        QTRY_COMPARE(sentTo("number").size(), 1);
        QCOMPARE(sentTo("number").at(0).type, 2);
        QCOMPARE(sentTo("number").at(0).value.toDouble(), 0.0);
        QTest::keyClick(window, Qt::Key_Return);
        // Compared at once, not polled: the commit has to be sent while the key press is being
        // handled, whereas the preview above may come later.
        QCOMPARE(sentTo("number").size(), 2);
        QCOMPARE(sentTo("number").at(1).type, 3);
        QVERIFY(std::isnan(sentTo("number").at(1).value.toDouble()));
        // Taking the focus away ends editing in the number field, which would raise its count to 3
        // if it committed again. It also puts the slider in place to receive the arrow key below.
        at("pluginInput:slider")->forceActiveFocus();
        QCOMPARE(sentTo("number").size(), 2); // end of editing after an accepted commit sends nothing

        // A key released on the slider commits its value; the move previews.
        QTest::keyClick(window, Qt::Key_Right);
        // One press moves the slider from 4 to 5. The commit is expected first, at index 0, and
        // the preview after it, so both the count and the order matter here.
        QTRY_COMPARE(sentTo("slider").size(), 2);
        QCOMPARE(sentTo("slider").at(0).type, 3);
        QCOMPARE(sentTo("slider").at(0).value.toDouble(), 5.0);
        QCOMPARE(sentTo("slider").at(1).type, 2);

        // A refused choice shows the node's value again at its next change.
        QVERIFY(host->focused.contains(QStringLiteral("slider")));
        // Emits the signal with an index instead of opening the list and clicking. Options are
        // split at line breaks and counted from 0, so index 1 is E85.
        QMetaObject::invokeMethod(at("pluginInput:select"), "activated", Q_ARG(int, 1));
        QCOMPARE(sentTo("select").size(), 1);
        QCOMPARE(sentTo("select").at(0).type, 9);
        QCOMPARE(sentTo("select").at(0).value.toInt(), 1);
    }

    void windowGeometry_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QRect>("expected"); // x, y, width, height; -1 is the screen's far edge
        QTest::newRow("kept") << QVariantMap{{"x", 50}, {"y", 60}, {"width", 400}, {"height", 300}}
                              << QRect(50, 60, 400, 300);
        // An x of 100000 is pulled back until the window's right edge meets the screen's, while y
        // and the size stay as stored.
        QTest::newRow("past the right edge") << QVariantMap{{"x", 100000}, {"y", 60}, {"width", 400}, {"height", 300}}
                                             << QRect(-1, 60, 400, 300);
        QTest::newRow("above and left") << QVariantMap{{"x", -500}, {"y", -500}, {"width", 400}, {"height", 300}}
                                        << QRect(0, 0, 400, 300);
        // Both sides are cut: the width to the whole screen, the height to the screen less 48 px,
        // as the test works out from the -1 marks.
        QTest::newRow("larger than the screen") << QVariantMap{{"x", 0}, {"y", 0}, {"width", 5000}, {"height", 5000}}
                                                << QRect(0, 0, -1, -1);
        // A stored 100×50 grows to 300×200 and keeps its top left corner at (10, 10).
        QTest::newRow("below the minimum") << QVariantMap{{"x", 10}, {"y", 10}, {"width", 100}, {"height", 50}}
                                           << QRect(10, 10, 300, 200);
    }

    // A panel window opens at its stored place, kept on the screen, and
    // gives the host its geometry again once it has been moved or resized.
    void windowGeometry()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QRect, expected);
        QVERIFY(fixture->show("Item { PluginPanels { objectName: \"floating\"; parentWindow: Window.window } }",
                              QSize(1280, 800)));
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 2));
        // The stored values have to be in the panel before setPanels, because the window takes its
        // opening place from them.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            panel->geometry.insert(it.key(), it.value());
        panel->add(node("hello", 8, {{"title", "Hello"}}));
        host->setPanels({panel});
        QObject *floating = QmlViewFixture::findItem(fixture->window->contentItem(), QStringLiteral("floating"));
        QVERIFY(floating);
        QQuickWindow *window = nullptr;
        // The assignment sits inside the macro so that the search is repeated on each poll until
        // the window exists.
        QTRY_VERIFY((window = floating->findChild<QQuickWindow *>(QStringLiteral("pluginWindow:p/1"))));
        const QRect screen = window->screen()->geometry();
        const int width = expected.width() < 0 ? screen.width() : expected.width();
        const int height = expected.height() < 0 ? screen.height() - 48 : expected.height();
        // The window system keeps a frame at the screen's top left edge inside it.
        const QMargins frame = window->frameMargins();
        // QRect::right() is one less than left plus width, hence the + 1. On a screen 1920 px wide
        // starting at 0, a 400 px window is expected at x = 1520.
        const int x = expected.x() < 0 ? screen.right() + 1 - width : qMax(expected.x(), screen.left() + frame.left());
        const int y = qMax(expected.y(), screen.top() + frame.top());
        QTRY_COMPARE(window->geometry(), QRect(x, y, width, height));

        // Moves and resizes in a row are given to the host once, as they end.
        QTRY_VERIFY(!host->saved.isEmpty());
        // Opening the window already gives the host one geometry. The extra wait lets a late save
        // arrive before the list is cleared, so it can't be counted with the moves below.
        QTest::qWait(200);
        host->saved.clear();
        window->setPosition(30, 40);
        window->resize(520, 410);
        window->setPosition(35, 45);
        QTRY_COMPARE(host->saved.size(), 1);
        // A second save would show up in this time and mean that the two moves and the resize were
        // not merged into one.
        QTest::qWait(200);
        QCOMPARE(host->saved.size(), 1);
        // The one save must hold the final state: 35 and 45 from the last move, not the 30 and 40
        // passed through on the way.
        const QVariantMap saved = host->saved.at(0);
        QCOMPARE(saved.value("x").toInt(), 35);
        QCOMPARE(saved.value("y").toInt(), 45);
        QCOMPARE(saved.value("width").toInt(), 520);
        QCOMPARE(saved.value("height").toInt(), 410);
    }

    // The keys of collapsed are line indices in the tree's data, from 0. Key 0 is Engine and hides
    // Pistons, Rings and Rods; key 1 is Pistons and hides Rings alone.
    void treeFilter_data()
    {
        QTest::addColumn<QVariantMap>("collapsed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"Engine", "Pistons", "Rings", "Rods", "Fuel", "Pump"};
        QTest::newRow("open") << QVariantMap() << QString() << all;
        QTest::newRow("branch collapsed") << QVariantMap{{"0", true}} << QString()
                                          << QStringList{"Engine", "Fuel", "Pump"};
        QTest::newRow("inner branch collapsed") << QVariantMap{{"1", true}} << QString()
                                                << QStringList{"Engine", "Pistons", "Rods", "Fuel", "Pump"};
        // RING finds Rings whatever the case, although its branch is folded, and neither Engine
        // nor Pistons is added to show where it belongs.
        QTest::newRow("match inside a collapsed branch, no ancestors") << QVariantMap{{"0", true}} << "RING"
                                                                       << QStringList{"Rings"};
        QTest::newRow("matches at every depth") << QVariantMap() << "r" << QStringList{"Rings", "Rods"};
        // In the raw data the lines for Pistons and Pump have a tab right before the P, so a
        // search over whole lines would find both; the empty result shows that only the label is
        // searched.
        QTest::newRow("indent is not part of the label") << QVariantMap() << "\tp" << QStringList();
        QTest::newRow("no match") << QVariantMap{{"0", true}} << "turbo" << QStringList();
    }

    // A tree's filter searches every row, collapsed or not, and shows the
    // matches alone; cleared, the collapsed branches hide their rows again.
    void treeFilter()
    {
        QFETCH(QVariantMap, collapsed);
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        // Each line is a row and each leading tab one level of depth, which makes Rings, with two
        // tabs, a child of Pistons.
        panel->add(node("tree", 22, {{"data", "Engine\n\tPistons\n\t\tRings\n\tRods\nFuel\n\tPump"}}));
        QVERIFY(showPanel(panel));
        QQuickItem *tree = at("pluginInput:tree");
        QVERIFY(tree);
        const auto labels = [tree] {
            QStringList list;
            for (const QVariant &row : listOf(tree->property("shown")))
                list << mapOf(row).value("label").toString();
            return list;
        };
        tree->setProperty("collapsed", collapsed);
        // Taken before the filter is set, as the state that must come back once it is cleared. For
        // "branch collapsed" that is Engine, Fuel and Pump.
        const QStringList folded = labels();
        tree->setProperty("filter", filter);
        QCOMPARE(labels(), shown);
        tree->setProperty("filter", QString());
        QCOMPARE(labels(), folded);
    }

    // The two lists sit on either side of the limit for the filter box: eight rows go without one,
    // nine rows get it.
    void dataLists()
    {
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        FakeNode *column = panel->add(node("column", 1));
        column->add(node("short", 20, {{"data", "1\n2\n3\n4\n5\n6\n7\n8"}}));
        column->add(node("long", 20, {{"data", "1\n2\n3\n4\n5\n6\n7\n8\n9"}, {"title", "Rows"}}));
        column->add(node("table", 21, {{"options", "Name\nValue"}, {"data", "a\t10\nb\t9\nc\tx"}, {"value", -1}}));
        QVERIFY(showPanel(panel));
        QVERIFY(!at("pluginListFilter:short")->isVisible());
        QVERIFY(at("pluginListFilter:long")->isVisible());
        QCOMPARE(at("pluginListFilter:long")->property("placeholderText").toString(), QStringLiteral("Filter Rows"));

        // Up with no selection picks the first shown row; a row click sends its line index.
        QQuickItem *table = at("pluginInput:table");
        QVERIFY(table);
        QMetaObject::invokeMethod(table, "step", Q_ARG(QVariant, 1));
        QCOMPARE(sentTo("table").size(), 1);
        QCOMPARE(sentTo("table").at(0).value.toInt(), 0);
        // Sorting by the value column: 9 before 10 (numbers), x as text.
        table->setProperty("sortColumn", 1);
        QStringList order;
        for (const QVariant &row : listOf(table->property("shown")))
            order << mapOf(row).value("cells").toStringList().value(0);
        // b holds 9, a holds 10 and c holds x. Sorted as text, "10" would come before "9" and put
        // a first.
        QCOMPARE(order, (QStringList{"b", "a", "c"}));
        click(fixture->window.get(), at("pluginListRow:table:2"));
        QCOMPARE(sentTo("table").last().value.toInt(), 2);
    }

    // A table of eight columns beside a label in a row, as a base-map
    // wizard lays out its catalogue: at every interface size each heading
    // and each cell reads whole (the table scrolls sideways where its
    // columns need more than the row gives) or holds its text in a tool tip.
    void wideTableReadsWholeAtEverySize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("75 %") << 0.75;
    }
    void wideTableReadsWholeAtEverySize()
    {
        QFETCH(double, scale);
        // Set before the panel is built, so the table gets its first layout at this size instead
        // of being resized into it.
        fixture->services.theme.setUiScale(scale);
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        FakeNode *row = panel->add(node("engineRow", 2));
        // Eight headings meet one row of a name and seven empty cells, so it is mostly the
        // headings that compete for width.
        row->add(node("engines", 21, {{"options", "Name\nMake\nEngine\nYears\nGeneration\nCapacity (cc)\nCR\nBlock"},
                                      {"data", "Custom engine\t\t\t\t\t\t\t"}, {"value", -1}, {"stretch", 3},
                                      {"minHeight", 120}}));
        // Even with an empty title the label asks for 300 px and a stretch of 1 against the
        // table's 3, which keeps the table from having the full row.
        row->add(node("engineNote", 8, {{"title", ""}, {"preferredWidth", 300}, {"stretch", 1}}));
        QVERIFY(showPanel(panel));
        QQuickItem *table = at("pluginInput:engines");
        QVERIFY(table);
        QVERIFY(fixture->nextFrame());
        // Collected before the size is reset but checked last: QVERIFY2 leaves the function on
        // failure, and the images of a failing size should exist by then.
        const QStringList cut = textsCut(table);
        grab(QStringLiteral("wide-table-%1").arg(qRound(scale * 100)));
        fixture->services.theme.setUiScale(1.0);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void datasetHistoryFollowsAcceptedPublishes()
    {
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        // Cells are split by tabs and rows by line breaks, and cells count from 0 row by row, so
        // cell 1 holds 2 and cell 2 holds 3.
        panel->add(node("grid", 26, {{"columns", 2}, {"value", "1\t2\n3\t4"}, {"maximum", 50}}));
        QVERIFY(showPanel(panel));
        QQuickWindow *window = fixture->window.get();
        QQuickItem *cell = at("pluginDataset:grid:1");
        QVERIFY(cell);
        typeText(window, cell, QStringLiteral("7"));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(sentTo("grid").size(), 1);
        // An edit publishes the whole grid, not the one cell: 7 replaces the 2 and the other three
        // values go along unchanged.
        QCOMPARE(sentTo("grid").at(0).value.toString(), QStringLiteral("1\t7\n3\t4"));
        QVERIFY(at("pluginDatasetUndo:grid")->isEnabled());

        // Out of range: nothing is sent.
        typeText(window, at("pluginDataset:grid:0"), QStringLiteral("99"));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(sentTo("grid").size(), 1);
        QCOMPARE(at("pluginDatasetError:grid")->property("text").toString(),
                 QStringLiteral("Value outside the configured range"));

        // A refused undo keeps its entry: undo stays possible, redo does not appear.
        host->accept = false;
        click(window, at("pluginDatasetUndo:grid"));
        // The refused undo was still sent, which raises the count to 2; only the host's answer
        // decides whether the history and the cell move.
        QCOMPARE(sentTo("grid").size(), 2);
        QVERIFY(at("pluginDatasetUndo:grid")->isEnabled());
        QVERIFY(!at("pluginDatasetRedo:grid")->isEnabled());
        QCOMPARE(at("pluginDataset:grid:1")->property("text").toString(), QStringLiteral("7.00"));

        host->accept = true;
        click(window, at("pluginDatasetUndo:grid"));
        QCOMPARE(sentTo("grid").last().value.toString(), QStringLiteral("1\t2\n3\t4"));
        QVERIFY(!at("pluginDatasetUndo:grid")->isEnabled());
        QVERIFY(at("pluginDatasetRedo:grid")->isEnabled());
        QCOMPARE(at("pluginDataset:grid:1")->property("text").toString(), QStringLiteral("2.00"));

        // A change from the plug-in replaces the grid and empties the history.
        FakeUiHost::find(panel->roots, QStringLiteral("grid"))->set(QStringLiteral("value"), QStringLiteral("5\t6\n7\t8"));
        // Redo is the button to check, since the accepted undo above left one entry there and had
        // already emptied the undo side.
        QVERIFY(!at("pluginDatasetRedo:grid")->isEnabled());
        QCOMPARE(at("pluginDataset:grid:0")->property("text").toString(), QStringLiteral("5.00"));
    }

    // A surface dataset draws the grid it shows: its surface follows an
    // accepted edit and a change from the plug-in, and a click on a point
    // selects that point's cell, where a paste starts.
    void datasetSurfaceFollowsTheData()
    {
        FakePanel *panel = keep(new FakePanel(QStringLiteral("p/1"), 1));
        panel->add(node("hill", 28, {{"columns", 3}, {"value", "1\t2\t3\n4\t5\t6\n7\t8\t9"}, {"maximum", 100}}));
        QVERIFY(showPanel(panel));
        QQuickWindow *window = fixture->window.get();
        QQuickItem *surface = at("pluginDatasetSurface:hill");
        QVERIFY(surface);
        // Reads the surface's z values afresh on each call, as a flat list row by row, so that
        // QTRY_COMPARE can poll until the surface has caught up with the grid.
        const auto heights = [surface] {
            QList<double> z;
            for (const QVariant &v : listOf(mapOf(surface->property("surface")).value("z")))
                z << v.toDouble();
            return z;
        };
        QTRY_COMPARE(heights(), (QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QVERIFY(surface->property("valid").toBool());

        // Cell 4 is the middle of the 3×3 grid; 50 lies within the maximum of 100, so the edit is
        // accepted and published.
        typeText(window, at("pluginDataset:hill:4"), QStringLiteral("50"));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(sentTo("hill").size(), 1);
        QTRY_COMPARE(heights(), (QList<double>{1, 2, 3, 4, 50, 6, 7, 8, 9}));

        FakeUiHost::find(panel->roots, QStringLiteral("hill"))->set(QStringLiteral("value"),
                                                                  QStringLiteral("9\t8\t7\n6\t5\t4\n3\t2\t1"));
        QTRY_COMPARE(heights(), (QList<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

        // The point of row 3, column 1 (cell 6) on screen.
        QVariant point;
        // The arguments are row index 2, column index 0 and height 3. The cell is 2 × 3 + 0 = 6,
        // and after the change above its value is 3, so the projected point lies on the drawn
        // surface.
        QVERIFY(QMetaObject::invokeMethod(surface, "project", Q_RETURN_ARG(QVariant, point), Q_ARG(QVariant, 2),
                                          Q_ARG(QVariant, 0), Q_ARG(QVariant, 3)));
        const QVariantList xy = listOf(point);
        QVERIFY(xy.size() >= 2);
        // project answers in the surface's own coordinates, while mouseClick on a window takes
        // window coordinates.
        const QPoint where = surface->mapToScene(QPointF(xy.at(0).toDouble(), xy.at(1).toDouble())).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, where);
        QTRY_COMPARE(listOf(mapOf(surface->property("surface")).value("selected")), QVariantList{6});
        // A single value pasted at the selected cell 6 changes that cell alone, so the last row
        // goes from 3, 2, 1 to 11, 2, 1.
        tune->clipboard = QStringLiteral("11");
        click(window, at("pluginDatasetPaste:hill"));
        QCOMPARE(sentTo("hill").last().value.toString(), QStringLiteral("9\t8\t7\n6\t5\t4\n11\t2\t1"));
        grab(QStringLiteral("dataset-surface"));
    }
};

QTEST_MAIN(PluginPanelsTest)
#include "tst_pluginpanels.moc"
