// The datalog viewer offscreen over the real datalog controller: its fixed
// object names, the channel pickers, the remembered layout, the transport,
// keys and playback, the axis, math and recording dialogs, the table panels
// and one grabbed image for review. Logs are small MLG files written by the
// tests; the project's ECU is the simulated one.

#include "QmlViewFixture.h"
#include "HeavyRefreshes.h"
#include "ViewActions.h"

#include "datalog/DatalogController.h"
#include "datalog/tests/DatalogLogs.h"
#include "editors/TableEditorController.h"

#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

namespace {

// The table test definition with datalog fields to record and a graph
// preset that names one channel the logs have and one they lack.
const QByteArray kPresetSection = "\n[Datalog]\n"
                                  "   entry = rpm, \"RPM\", int, \"%d\"\n"
                                  "   entry = map, \"MAP\", int, \"%d\"\n"
                                  "\n[DatalogViews]\n"
                                  "   logViewName = \"Engine\"\n"
                                  "   graph0.0 = rpm\n"
                                  "   graph2.1 = map\n"
                                  "   graph3.0 = boost\n";

// One page under test with its own services, home folder and window, so no state passes from one
// test to the next. The usual order is openProject(), then openLog() and show() in either order;
// view stays null until show() has run.
struct Viewer {
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;

    // The references reach into objects the fixture holds, so they are valid only as long as this
    // Viewer lives. datalog() dereferences the controller pointer without a check.
    AppController &app() { return fixture.services.app; }
    DatalogController &datalog() { return *app().datalog(); }
    QQuickWindow *window() { return fixture.window.get(); }

    // File names resolve inside the fixture's home folder, which keeps definitions, projects and
    // logs of one test together. Subfolders in the name are allowed but are not created here.
    QString path(const QString &name) const { return QDir(fixture.home.path()).filePath(name); }

    // A project on the table test definition with the preset, talking to the
    // simulated ECU; returns once the session has settled.
    bool openProject()
    {
        // The definition has to be complete on disk before createProject() reads it, hence the
        // explicit close() ahead of that call. A file that cannot be opened ends the set-up with
        // false, which the caller's QVERIFY reports.
        const QString definition = path(QStringLiteral("views-ecu.ini"));
        QFile file(definition);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The sections are appended to the shared table definition, so the tables and curves of
        // that fixture stay available to the table panel tests beside the presets.
        file.write(readFixture(QStringLiteral("tables-ecu.ini")) + kPresetSection);
        file.close();
        const QString folder = path(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Logs"), folder, QString(), definition,
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        // Two states end the wait: a finished connection, or a sync that waits for a decision. A
        // test that needs the first one checks connectionStatus() itself, as recordingDialog()
        // does. After 15 s the result is false.
        return QTest::qWaitFor(
            [&] { return app().connectionStatus() == QLatin1String("Connected") || app().syncPending(); }, 15000);
    }

    // A log of 101 records 0.1 s apart with the channels rpm, map and clt.
    QString writeEngineLog(const QString &name = QStringLiteral("engine.mlg"))
    {
        const QString file = path(name);
        // Record r lies at 0.1 * r seconds, so the log spans 0 to 10 s. The values are linear in r
        // and easy to predict: at 2 s, r is 20, which gives rpm 800 + 40 * 20 = 1600 and map 50,
        // while clt stays at 80.
        writeLog(file, {QStringLiteral("rpm"), QStringLiteral("map"), QStringLiteral("clt")}, evenTimes(101, 0.1),
                 [](qsizetype r, int c) { return c == 0 ? 800.0 + 40 * r : c == 1 ? 30.0 + r : 80.0; });
        return file;
    }

    // A log whose rpm and map lie within the table's axes as the table
    // panel test sets them.
    QString writeTableLog()
    {
        const QString file = path(QStringLiteral("table.mlg"));
        // Here rpm runs from 20 to 220 and map from 15 to 115. tablePanelFollowsTheCursor() sets
        // axes of 15 to 240 and 10 to 160, so an operating point from this log never falls off the
        // table's edge.
        writeLog(file, {QStringLiteral("rpm"), QStringLiteral("map")}, evenTimes(101, 0.1),
                 [](qsizetype r, int c) { return c == 0 ? 20.0 + 2 * r : 15.0 + r; });
        return file;
    }

    // Works with or without a shown page, which lets a test choose whether the page finds a log on
    // opening or receives one later.
    bool openLog(const QString &file)
    {
        datalog().openLog(file);
        // Loading goes on after openLog() returns, so the event loop must run here. Both
        // conditions count: an idle controller without a log is not a success, and a log that is
        // still being worked on is not ready to be read.
        return QTest::qWaitFor([&] { return !datalog().busy() && datalog().hasLog(); }, 10000);
    }

    // The properties are pasted as QML source into the braces of the DatalogView, so they must be
    // valid QML, for example "tablePanelCount: 2". They are in force from the page's creation,
    // unlike a later setProperty().
    bool show(QSize size = {1400, 900}, const QByteArray &properties = {})
    {
        view = fixture.show("DatalogView {" + properties + "}", size);
        // A null view ends the expression before a frame is waited for. On success the first frame
        // has passed, so items have been laid out when the caller looks them up.
        return view && fixture.nextFrame();
    }

    // The search starts at the window's content item and not at the page, because open pop-ups and
    // dialogs hang beside the page in the item tree. The result is null when there is no such
    // item, which several tests use as their check.
    QQuickItem *item(const QString &name) { return QmlViewFixture::findItem(window()->contentItem(), name); }
    // This one walks objects from the page, so it also finds dialogs, which are no items
    // themselves, and fields inside a dialog that has not been opened yet.
    QObject *object(const QString &name) { return QmlViewFixture::find(view, name); }

    void press(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton)
    {
        // The pointer moves onto the item first, as a hand's does: a press
        // away from the last one with no move between can be taken for the
        // second half of a double click, and then no click is delivered.
        // It lands where the item shows once it is laid out.
        QmlViewFixture::waitUntilClickable(window(), target);
        // The centre is taken after the wait, since layout may still move the target until then.
        // The target is dereferenced, so a caller must pass an item that exists.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseMove(window(), centre.toPoint());
        QTest::mouseClick(window(), button, {}, centre.toPoint());
    }

    // Lists the graphs on show in ascending order, so tests can compare with a fixed list.
    // isVisible() also takes the parents into account: a graph inside a hidden parent is left out.
    QStringList graphNames()
    {
        QStringList names;
        for (int g = 0; g < 4; ++g) {
            QQuickItem *graph = item(QStringLiteral("datalogGraph:%1").arg(g));
            if (graph && graph->isVisible())
                names << graph->objectName();
        }
        return names;
    }

    // Joins the collected warnings into one text for a failure message, which makes a failed load
    // or a stray QML warning readable in the test log.
    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }
};

// The shown pop-up whose text is a datalog read-out (a time in seconds on
// its first line), however the graph makes it.
QQuickItem *readoutPopup(QQuickItem *root)
{
    for (QQuickItem *child : root->childItems()) {
        // A hidden item hides all its children too, so the whole branch is skipped. A closed
        // pop-up that still keeps its old text is therefore not mistaken for a shown one.
        if (!child->isVisible())
            continue;
        // The item behind a Qt Quick pop-up is of a private class, so it is recognised by its
        // class name and no private header is needed. The same holds for the text item below.
        if (child->inherits("QQuickPopupItem")) {
            for (QQuickItem *inner : child->childItems()) {
                // A first line such as "5.000 s" followed by a line break matches. This tells the
                // read-out from tool tips and open lists, which are pop-ups as well.
                if (inner->inherits("QQuickText") && inner->property("text").toString().contains(QLatin1String(" s\n")))
                    return child;
            }
        }
        // Reached also for a pop-up without a matching text, so a read-out nested deeper is still
        // found.
        if (QQuickItem *found = readoutPopup(child))
            return found;
    }
    return nullptr;
}

// Record times pass through single precision in the file.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-4;
}

} // namespace

// Every test slot builds its own Viewer and checks the page through object names, controller state
// or both. Slots ending in _data supply rows, and Qt Test runs the slot of the same name once for
// each row.
class DatalogViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void fixedObjectNames()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        // These names are what the other tests look items up by, so renaming one in the QML breaks
        // more than this test. The loop adds a picker and an axis label for each of 4 * 4 slots,
        // 32 names in all.
        QStringList names{"datalogView", "openDatalog", "datalogScroll", "datalogScrubber",
                          "datalogReturnToRealtime", "datalogGraph:0", "datalogPlot:0"};
        for (int g = 0; g < 4; ++g) {
            for (int s = 0; s < 4; ++s)
                names << QStringLiteral("datalogChannel:%1:%2").arg(g).arg(s)
                      << QStringLiteral("datalogAxis:%1:%2").arg(g).arg(s);
        }
        // The message carries the name, so a failure tells which of the many items is absent.
        for (const QString &name : std::as_const(names))
            QVERIFY2(viewer.item(name), qPrintable(name));
        // Both live in dialogs that are still closed, so they are looked up among the objects and
        // not among the window's items.
        QVERIFY(viewer.object(QStringLiteral("datalogMathExpression")));
        QVERIFY(viewer.object(QStringLiteral("logRecordingDialog")));
        // The page has taken the focus on its own, with no click and no forceActiveFocus(). Its
        // keys depend on that.
        QVERIFY(viewer.view->hasActiveFocus());
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // At 1280 x 800 every "Axis" label of the channel panel shows whole,
    // left of the list's scroll bar.
    void axisLabelsShowWhole()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show({1280, 800}), qPrintable(viewer.warnings()));
        QQuickItem *list = viewer.item(QStringLiteral("datalogChannelList"));
        QVERIFY(list);
        // Panel, scroll bar and labels have different parents, so all of them are brought to scene
        // coordinates before they are compared.
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        double end = shown.right();
        QQuickItem *bar = viewer.item(QStringLiteral("datalogChannelBar"));
        QVERIFY(bar);
        // A visible scroll bar covers part of the list, so the room for a label ends at the bar's
        // left edge. A hidden one takes nothing away and the list's own right edge counts.
        if (bar->isVisible())
            end = std::min(end, bar->mapToScene(QPointF(0, 0)).x());
        for (int s = 0; s < 4; ++s) {
            QQuickItem *axis = viewer.item(QStringLiteral("datalogAxis:0:%1").arg(s));
            QVERIFY(axis && axis->isVisible());
            const QRectF label = axis->mapRectToScene(QRectF(0, 0, axis->width(), axis->height()));
            // An item narrower than its implicit width has its text cut or elided. Half a pixel is
            // allowed for rounding, here and in the comparison with the room's end.
            QVERIFY2(axis->width() + 0.5 >= axis->implicitWidth(), qPrintable(QString::number(axis->width())));
            QVERIFY2(label.right() <= end + 0.5,
                     qPrintable(QStringLiteral("label ends at %1, room ends at %2").arg(label.right()).arg(end)));
        }
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void storedLayoutRestores_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("graphBox");
        QTest::addColumn<QString>("panelBox");
        QTest::addColumn<bool>("panelShown");
        // The values are the ones the page writes under "viewer"; the boxes show them as texts, so
        // the row lists both the stored numbers and the wording expected for them.
        QTest::newRow("three graphs and a table panel")
            << QVariantMap{{"graphCount", 3}, {"tablePanelCount", 1}} << "3" << "1 table panel" << true;
        // The defaults: two graphs and no table panel when the project holds no layout.
        QTest::newRow("nothing stored") << QVariantMap() << "2" << "No tables" << false;
    }

    void storedLayoutRestores()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, graphBox);
        QFETCH(QString, panelBox);
        QFETCH(bool, panelShown);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        // Set before show(), because the case under test is a page that finds its layout on
        // opening. The empty row skips the call, so the key is truly absent and not present with
        // an empty map.
        if (!stored.isEmpty())
            viewer.datalog().setPreference(QStringLiteral("viewer"), stored);
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        QCOMPARE(viewer.item(QStringLiteral("datalogGraphCount"))->property("displayText").toString(), graphBox);
        QCOMPARE(viewer.item(QStringLiteral("datalogTablePanelCount"))->property("displayText").toString(), panelBox);
        QQuickItem *panel = viewer.item(QStringLiteral("datalogTablePanel:0"));
        // An item that was never created and one that is hidden both count as "not shown".
        QCOMPARE(panel != nullptr && panel->isVisible(), panelShown);
        // No row stores more than one panel, so a second one must not even exist.
        QVERIFY(!viewer.item(QStringLiteral("datalogTablePanel:1")));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void graphCountIsStoredInTheProject()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        // The page itself writes the project setting when these properties change. The test only
        // sets them and then reads the project, which covers the whole way from property to file
        // entry.
        viewer.view->setProperty("graphCount", 3);
        viewer.view->setProperty("tablePanelCount", 2);
        const QString stored = viewer.app().projectManager().setting(QStringLiteral("DatalogQt/viewer"));
        // Numbers read back from JSON may have another numeric type than the int literals here.
        // QVariant compares numbers by value, so the maps still match.
        QCOMPARE(QJsonDocument::fromJson(stored.toUtf8()).object().toVariantMap(),
                 (QVariantMap{{"graphCount", 3}, {"tablePanelCount", 2}}));

        // A preset shows all four graphs and the box returns to its prompt;
        // the preset's missing channel is reported.
        QQuickItem *presets = viewer.item(QStringLiteral("datalogPreset"));
        // The prompt at index 0 and the definition's one preset, "Engine", at index 1.
        QCOMPARE(presets->property("count").toInt(), 2);
        // Emitting the signal with index 1 runs the page's handler as a choice by hand would,
        // without opening the list.
        QMetaObject::invokeMethod(presets, "activated", Q_ARG(int, 1));
        QCOMPARE(viewer.view->property("graphCount").toInt(), 4);
        QCOMPARE(presets->property("currentIndex").toInt(), 0);
        QCOMPARE(viewer.datalog().error(), QStringLiteral("Preset channels absent from this log: boost"));
        QVERIFY(viewer.item(QStringLiteral("datalogError"))->isVisible());
        // The count is four, yet only graphs with a channel show: the preset puts rpm in graph 0
        // and map in graph 2. Graph 1 gets nothing and graph 3 only the absent boost, so both stay
        // hidden.
        QTRY_COMPARE(viewer.graphNames(), (QStringList{"datalogGraph:0", "datalogGraph:2"}));
    }

    // A log opened while the page shows fills both graphs that "Graphs: 2"
    // asks for; neither is hidden nor squeezed to nothing.
    void openingALogKeepsBothGraphs_data()
    {
        QTest::addColumn<QStringList>("storedFields");
        QTest::newRow("first log of the project") << QStringList();
        // As the live channels of another ECU left the layout.
        QTest::newRow("layout of a log with other fields") << QStringList{"Engine Speed", "", "", "", "Boost"};
    }

    void openingALogKeepsBothGraphs()
    {
        QFETCH(QStringList, storedFields);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        // The row without fields leaves the preference unset, so the page picks the channels
        // itself as it does for a project's first log.
        if (!storedFields.isEmpty()) {
            // Sixteen entries stand for four graphs with four slots each. value(i) gives an empty
            // string past the end of the list, so the row's five names are padded; "Boost" at
            // index 4 is the first entry of the second group of four.
            QVariantList entries;
            for (int i = 0; i < 16; ++i)
                entries << QVariantMap{{"field", storedFields.value(i)}};
            viewer.datalog().setPreference(QStringLiteral("graphs"), {{QStringLiteral("entries"), entries}});
        }
        // The order matters here: the page is shown empty first and the log arrives afterwards.
        // Opening the log before show() would test the other path, which
        // visibleGraphsFollowTheSlots() takes.
        QVERIFY2(viewer.show({1280, 800}), qPrintable(viewer.warnings()));
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY(viewer.fixture.nextFrame());
        QCOMPARE(viewer.item(QStringLiteral("datalogGraphCount"))->property("displayText").toString(), "2");
        // Neither stored name exists in this log, so in both rows the two graphs must come from
        // the channels the log does have.
        QTRY_COMPARE(viewer.graphNames(), (QStringList{"datalogGraph:0", "datalogGraph:1"}));
        for (const QString &name : {QStringLiteral("datalogGraph:0"), QStringLiteral("datalogGraph:1")}) {
            QQuickItem *graph = viewer.item(name);
            // Being visible is not enough, as a layout can shrink a visible graph to nothing. The
            // minimum height and the bottom edge, measured in the page's coordinates, catch that.
            QVERIFY2(graph->height() >= 120, qPrintable(name + QStringLiteral(" %1 px high").arg(graph->height())));
            const QPointF bottom = graph->mapToItem(viewer.view, QPointF(0, graph->height()));
            QVERIFY2(bottom.y() <= viewer.view->height(), qPrintable(name + QStringLiteral(" below the page")));
        }
        // For review: the page as the tuner meets it, in both themes.
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog");
        // QImage::save() creates no folders, so the path has to exist before the first image is
        // written.
        QDir().mkpath(folder);
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            viewer.fixture.services.theme.setThemeName(theme);
            // The theme change reaches the picture only with the next frame; a grab before it
            // could still show the old colours.
            QVERIFY(viewer.fixture.nextFrame());
            // The replacement applies to the file name alone and leaves spaces in the folder as
            // they are. The first row gives log-opened-first-log-of-the-project-Dark.png.
            QVERIFY(viewer.window()->grabWindow().save(
                folder + QStringLiteral("/log-opened-%1-%2.png").arg(QTest::currentDataTag(), theme).replace(' ', '-')));
        }
        viewer.fixture.services.theme.setThemeName(QStringLiteral("Dark"));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // On the page a 1280 x 800 window leaves at each interface size, each
    // of the two graphs keeps its labels and a plot strip between them at
    // least 80 px high at 100 % (growing with the size); where the page is
    // too short for both, the stack scrolls to the second.
    void graphsKeepTheirPlotStrip_data()
    {
        // The page height falls as the scale grows, because the surrounding parts of a window of
        // fixed size take more room then. Each row is one such pair.
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("pageHeight");
        QTest::newRow("150 %") << 1.5 << 500;
        QTest::newRow("100 %") << 1.0 << 600;
        QTest::newRow("75 %") << 0.75 << 640;
    }
    void graphsKeepTheirPlotStrip()
    {
        QFETCH(double, scale);
        QFETCH(int, pageHeight);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        // The scale is set before the page is created, so the page is laid out at that size from
        // the start.
        viewer.fixture.services.theme.setUiScale(scale);
        QVERIFY2(viewer.show({1280, pageHeight}), qPrintable(viewer.warnings()));
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QTRY_COMPARE(viewer.graphNames(), (QStringList{"datalogGraph:0", "datalogGraph:1"}));
        QVERIFY(viewer.fixture.nextFrame());
        QQuickItem *scroll = viewer.item(QStringLiteral("datalogGraphScroll"));
        QVERIFY(scroll);
        for (const QString &name : {QStringLiteral("datalogGraph:0"), QStringLiteral("datalogGraph:1")}) {
            QQuickItem *graph = viewer.item(name);
            const double strip = graph->property("plotStrip").toDouble();
            // The least strip grows with the scale: round(80 * 1.5) = 120 px, 80 px at 1.0 and 60
            // px at 0.75. Half a pixel is allowed for layout rounding.
            QVERIFY2(strip + 0.5 >= std::round(80 * scale),
                     qPrintable(name + QStringLiteral(": a plot strip of %1 px at %2 %").arg(strip).arg(qRound(scale * 100))));
            // The graph lies where the stack shows it or scrolls to it.
            const double top = graph->mapToItem(scroll, QPointF(0, 0)).y() + scroll->property("contentY").toDouble();
            // The top is a place in the scrolled content: the position seen in the viewport plus
            // contentY. A graph seen at 40 with contentY 300 lies at 340. Its bottom must not pass
            // contentHeight, or no scrolling could bring it into view whole.
            QVERIFY2(top + graph->height() <= scroll->property("contentHeight").toDouble() + 0.5,
                     qPrintable(name + QStringLiteral(" beyond the stack")));
        }
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog");
        QDir().mkpath(folder);
        // Written by percentage, such as plot-strips-150.png, so the rows do not overwrite each
        // other's image.
        QVERIFY(viewer.window()->grabWindow().save(folder + QStringLiteral("/plot-strips-%1.png").arg(qRound(scale * 100))));
        viewer.fixture.services.theme.setUiScale(1.0);
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // The preset box lists the definition's graph presets from the moment
    // the page opens, before any log, and its open list shows them.
    void presetListShowsTheDefinitionsPresets()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY2(viewer.show({1280, 800}), qPrintable(viewer.warnings()));
        QQuickItem *presets = viewer.item(QStringLiteral("datalogPreset"));
        // Two entries without any log: the list depends on the project's definition alone.
        QCOMPARE(presets->property("count").toInt(), 2);
        viewer.press(presets);
        QVERIFY(viewer.fixture.nextFrame());
        // One match exactly, so the open list shows the preset and does not repeat it. The item is
        // fetched again for the visibility check below.
        QTRY_COMPARE(itemsWithText(viewer.window()->contentItem(), QStringLiteral("Engine")).size(), 1);
        QVERIFY(itemsWithText(viewer.window()->contentItem(), QStringLiteral("Engine")).first()->isVisible());
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // After a restart the project still knows its last recording: the
    // button opens it without a new recording first.
    void lastRecordingOpensAfterARestart()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        // The project path names a file, so its folder is taken. The recording has to lie below
        // that folder, since the preference stores a path relative to it.
        const QDir project = QFileInfo(viewer.app().projectManager().projectPath).absoluteDir();
        QVERIFY(project.mkpath(QStringLiteral("logs")));
        const QString log = project.filePath(QStringLiteral("logs/earlier.mlg"));
        // The log is written straight to disk and not recorded, so the running controller has no
        // memory of it; only the preference below can lead the button to it.
        writeLog(log, {QStringLiteral("rpm"), QStringLiteral("map")}, evenTimes(20, 0.1));
        // As the recording left it in the project before the program ended.
        viewer.datalog().setPreference(QStringLiteral("lastRecording"),
                                       {{QStringLiteral("path"), QStringLiteral("logs/earlier.mlg")}});
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        QQuickItem *button = viewer.item(QStringLiteral("datalogOpenLastRecording"));
        QVERIFY(button);
        // Enabled from the stored path alone, with no recording made in this session.
        QVERIFY(button->isEnabled());
        viewer.press(button);
        // The press starts a load that ends later, hence the wait for an idle controller that
        // holds a log.
        QTRY_VERIFY(!viewer.datalog().busy() && viewer.datalog().hasLog());
        // Canonical paths are compared because a temporary folder may be reached through a
        // symbolic link, which would make two spellings of the same file differ.
        QCOMPARE(QFileInfo(viewer.datalog().filePath()).canonicalFilePath(), QFileInfo(log).canonicalFilePath());
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void visibleGraphsFollowTheSlots()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        // Without a stored layout the first channels go to graphs 1 and 2.
        QCOMPARE(viewer.graphNames(), (QStringList{"datalogGraph:0", "datalogGraph:1"}));
        // A slot value of -1 means no channel. All sixteen are cleared, including those the log
        // never filled, so nothing is left over to keep a graph on show.
        for (int g = 0; g < 4; ++g) {
            for (int s = 0; s < 4; ++s)
                viewer.datalog().setGraphSlot(g, s, -1);
        }
        // With no channel anywhere the first graph still shows, so the page is never without a
        // plot.
        QTRY_COMPARE(viewer.graphNames(), QStringList{"datalogGraph:0"});
        // Graph index 2 lies beyond the default count of two, so the count is raised before a
        // channel is put there. Once one graph has a channel, the empty first graph is no longer
        // kept.
        viewer.view->setProperty("graphCount", 4);
        viewer.datalog().setGraphSlot(2, 3, 2);
        QTRY_COMPARE(viewer.graphNames(), QStringList{"datalogGraph:2"});
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void pickerFiltersAndPicks()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        // Taller than the default 900 px, to give the pickers of the fourth graph room in the
        // channel panel, since one of them is clicked.
        QVERIFY2(viewer.show({1400, 1200}), qPrintable(viewer.warnings()));
        QQuickItem *picker = viewer.item(QStringLiteral("datalogChannel:3:2"));
        QCOMPARE(picker->property("displayText").toString(), QStringLiteral("None"));
        // "None" comes first, so an option's number is one more than the field it stands for:
        // option 3 is field 2, map. Time counts as field 0.
        QCOMPARE(picker->property("choices").toStringList(), (QStringList{"None", "Time · s", "rpm", "map", "clt"}));

        viewer.press(picker);
        QTRY_VERIFY(viewer.item(QStringLiteral("datalogChannel:3:2:search")));
        QQuickItem *search = viewer.item(QStringLiteral("datalogChannel:3:2:search"));
        // Opening the list moves the focus to the search field, so the keys below are sent to the
        // window without a click on the field.
        QTRY_VERIFY(search->hasActiveFocus());
        QTest::keyClick(viewer.window(), 'M');
        QTest::keyClick(viewer.window(), 'A');
        // Of the names only map contains "ma". Options keep their number from the full list while
        // filtered, so map is still option 3 and the absent option 2 is rpm.
        QTRY_VERIFY(viewer.item(QStringLiteral("datalogChannel:3:2:option:3")));
        QVERIFY(!viewer.item(QStringLiteral("datalogChannel:3:2:option:2")));
        // The filtered list is laid out anew, and the option must have its final place before the
        // press aims at it.
        QVERIFY(viewer.fixture.nextFrame());
        viewer.press(viewer.item(QStringLiteral("datalogChannel:3:2:option:3")));

        // Picking in graph 4 while two graphs are shown raises the count.
        QCOMPARE(viewer.datalog().graphSlot(3, 2), 2);
        // Three things follow from one pick: the controller's slot, the page's graph count and the
        // stored layout. Without the raised count, the chosen channel would land in a graph that
        // is not on show.
        QCOMPARE(viewer.view->property("graphCount").toInt(), 4);
        QTRY_COMPARE(picker->property("displayText").toString(), QStringLiteral("map"));
        QCOMPARE(QJsonDocument::fromJson(viewer.app().projectManager().setting("DatalogQt/viewer").toUtf8())
                     .object().value("graphCount").toInt(),
                 4);

        // The search is empty again on the next opening.
        viewer.press(picker);
        QTRY_VERIFY(viewer.item(QStringLiteral("datalogChannel:3:2:option:0")));
        // The field is the same object as before, so an empty text shows that it was cleared and
        // not merely replaced.
        QCOMPARE(search->property("text").toString(), QString());
        QTest::keyClick(viewer.window(), Qt::Key_Escape);
        QTRY_VERIFY(!viewer.item(QStringLiteral("datalogChannel:3:2:option:0")));
        // Escape closes the list and leaves the slot as it was.
        QCOMPARE(viewer.datalog().graphSlot(3, 2), 2);

        // A new field list keeps the owner's entry.
        viewer.datalog().addMathChannel(QStringLiteral("double"), QStringLiteral("f1*2"), QString());
        QTRY_VERIFY(!viewer.datalog().busy());
        // Six entries now: None, time, rpm, map, clt and the new channel. The picker's model is
        // replaced by this, which could reset its index; the text below must still be map.
        QTRY_COMPARE(picker->property("count").toInt(), 6);
        QTRY_COMPARE(picker->property("displayText").toString(), QStringLiteral("map"));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void withoutALogNothingMoves()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        // Everything that moves through a log or computes from it is off, while the button that
        // opens one stays on, as the last check shows.
        for (const char *name : {"datalogStart", "datalogBack", "datalogPlay", "datalogForward", "datalogEnd",
                                 "datalogZoomOut", "datalogZoomIn", "datalogFit", "datalogScrubber", "datalogScroll",
                                 "datalogAddMath"})
            QVERIFY2(!viewer.item(QLatin1String(name))->isEnabled(), name);
        // The keys reach the page whether or not a button is enabled, so they need their own
        // check. The spy is set up before the keys and must stay empty.
        QSignalSpy playback(&viewer.datalog(), &DatalogController::playbackChanged);
        QTest::keyClick(viewer.window(), Qt::Key_Space);
        QTest::keyClick(viewer.window(), Qt::Key_End);
        QCOMPARE(playback.count(), 0);
        QVERIFY(!viewer.datalog().reviewingLog());
        QVERIFY(viewer.item(QStringLiteral("openDatalog"))->isEnabled());
    }

    void keysMoveTheCursor_data()
    {
        // Keys and modifiers are carried as int, which needs no metatype registration, and are
        // turned back into Qt's types where the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("cursor");
        // All rows start at 5 s. A plain arrow moves by one record, 0.1 s, and with Ctrl by one
        // second; Home and End go to the first and last record.
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << 5.1;
        QTest::newRow("ctrl left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << 4.0;
        QTest::newRow("ctrl right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << 6.0;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << 0.0;
        QTest::newRow("end") << int(Qt::Key_End) << 0 << 10.0;
    }

    void keysMoveTheCursor()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, cursor);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        viewer.datalog().seek(5);
        // The focus is put on the page so that the key reaches its own handlers and not a control
        // that happens to hold the focus.
        viewer.view->forceActiveFocus();
        QTest::keyClick(viewer.window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY2(near(viewer.datalog().cursorA(), cursor), qPrintable(QString::number(viewer.datalog().cursorA())));
        // Moving the cursor by key also stops following live data and begins a review, as it is a
        // deliberate choice of a place in the log.
        QVERIFY(!viewer.datalog().followLive());
        QVERIFY(viewer.datalog().reviewingLog());
    }

    void playbackThroughTheView()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        QQuickItem *speed = viewer.item(QStringLiteral("datalogSpeed"));
        QCOMPARE(speed->property("displayText").toString(), QStringLiteral("1×"));
        // Index 5 of the box is 8×. Calling the signal skips the open list, but runs the same
        // handler.
        QMetaObject::invokeMethod(speed, "activated", Q_ARG(int, 5));
        QCOMPARE(datalog.speed(), 8.0);

        // Play runs to the end of the 10 s log at 8× and stops there.
        viewer.press(viewer.item(QStringLiteral("datalogPlay")));
        QVERIFY(datalog.playing());
        QCOMPARE(viewer.item(QStringLiteral("datalogPlay"))->property("symbol").toString(), QStringLiteral("pause"));
        // A cursor beyond zero shows that playback really advances; playing() alone would be true
        // even if the clock stood still.
        QTRY_VERIFY(datalog.cursorA() > 0);
        // Ten seconds of log at 8× take 1.25 s, so 5 s leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.playing(), 5000);
        QVERIFY(near(datalog.cursorA(), 10));

        // Space restarts from the first record; a second press pauses.
        QTest::keyClick(viewer.window(), Qt::Key_Space);
        // Playing again from the end must not stop at once, which it would do if the cursor stayed
        // on the last record.
        QVERIFY(datalog.playing());
        QTest::keyClick(viewer.window(), Qt::Key_Space);
        QVERIFY(!datalog.playing());

        // The scrubber puts cursor A, the read-out follows.
        QQuickItem *scrubber = viewer.item(QStringLiteral("datalogScrubber"));
        // Setting the value alone does not emit moved(), which Qt Quick Controls keeps for changes
        // by the user. The signal is therefore invoked as well, in this order, since the handler
        // reads the value.
        scrubber->setProperty("value", 2.5);
        QMetaObject::invokeMethod(scrubber, "moved");
        QVERIFY(near(datalog.cursorA(), 2.5));
        // The second argument selects cursor B. The place snaps to the nearest record, so 0.27
        // becomes 0.3, and the difference is B minus A: 0.3 - 2.5 = -2.2.
        datalog.seek(0.27, true);
        QCOMPARE(viewer.item(QStringLiteral("datalogCursorReadout"))->property("text").toString(),
                 QStringLiteral("A 2.500 s    B 0.300 s    Δ -2.200 s"));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void gaugesFollowTheLogCursor()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        QQuickItem *follow = viewer.item(QStringLiteral("datalogPlaybackToDash"));
        // Following the log is on by default, so a seek is enough to bring its values to the
        // gauges.
        QVERIFY(follow->property("checked").toBool());

        // Reviewing with the box on: the application's live values are the
        // log's at cursor A, and the page says so.
        QSignalSpy live(&viewer.app(), &AppController::liveDataChanged);
        datalog.seek(2);
        QVERIFY(datalog.dashboardPlayback());
        // The live values are passed on some time after seek() returns, so the signal is awaited
        // before a value is read.
        QTRY_VERIFY(live.count() > 0);
        // Cursor A at 2 s is record 20, hence 1600 rpm by the formula in writeEngineLog().
        QCOMPARE(viewer.app().liveValue(QStringLiteral("rpm")), 800.0 + 40 * 20);
        // The note is looked up first and its visibility checked apart: the item stays in the tree
        // and is only shown or hidden, as the check after the press relies on.
        QVERIFY(!itemsWithText(viewer.view, QStringLiteral("Gauges show the log at cursor A")).isEmpty());
        QTRY_VERIFY(itemsWithText(viewer.view, QStringLiteral("Gauges show the log at cursor A")).first()->isVisible());

        viewer.press(follow);
        // Two separate states: the user's choice, and whether the log drives the gauges now.
        // Clearing the choice ends the second while the review itself goes on.
        QVERIFY(!datalog.playbackToDash());
        QVERIFY(!datalog.dashboardPlayback());
        QTRY_VERIFY(!itemsWithText(viewer.view, QStringLiteral("Gauges show the log at cursor A")).first()->isVisible());

        // Return to realtime ends the review.
        QQuickItem *back = viewer.item(QStringLiteral("datalogReturnToRealtime"));
        QVERIFY(back->isVisible());
        // A press on the button leaves the review altogether, and the button then hides because
        // there is nothing to return from.
        viewer.press(back);
        QVERIFY(!datalog.reviewingLog());
        QTRY_VERIFY(!back->isVisible());
    }

    // Scrubbing a log on a page whose values take long to refresh: each
    // refresh waits as long again as the last took, and the last place
    // scrubbed to is refreshed.
    void scrubbingAHeavyPageIsPaced()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        // The first seek starts the review, so the log already drives the live values before the
        // slow refreshes are attached.
        datalog.seek(1);
        QVERIFY(datalog.dashboardPlayback());
        // Makes each refresh of the application's values costly and records when refreshes start.
        // It is created after the first seek, so that opening the page is not part of the
        // measurement.
        const HeavyRefreshes refreshes(viewer.app(), 30'000'000);
        qint64 lastSeek = 0;
        // Forty seeks from 1 to 4.9 s, at least 10 ms apart. They come faster than the heavy
        // refreshes can follow, so some of them have to be merged.
        for (int step = 0; step < 40; ++step) {
            datalog.seek(1 + 0.1 * step);
            // Read after the seek. A refresh that starts later than this therefore works with the
            // last position, not with an earlier one.
            lastSeek = refreshes.now();
            QTest::qWait(10);
        }
        QTRY_VERIFY(refreshes.lastStart() > lastSeek);
        // With fewer refreshes there would be hardly any gaps to judge, and the pacing check below
        // could pass without having compared anything.
        QVERIFY(refreshes.count() >= 3);
        // The text is empty when every gap was long enough; otherwise it describes the first
        // refresh that came too early and becomes the failure message.
        const QString tooSoon = refreshes.firstTooSoon();
        QVERIFY2(tooSoon.isEmpty(), qPrintable(tooSoon));
    }

    void graphGestures()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        // The window of 4 s gives round numbers: a click at half the width is 2 + 0.5 * 4 = 4 s
        // and one at a quarter is 3 s.
        datalog.setRange(2, 6);
        QQuickItem *plot = viewer.item(QStringLiteral("datalogPlot:0"));
        QVERIFY(plot);
        // The plot keeps a margin of 8 px at either side, so the time axis covers the width less
        // 16. The helper below turns a fraction of that axis into a window position.
        const qreal inner = plot->width() - 16;
        const auto at = [&](qreal fraction) {
            return plot->mapToScene(QPointF(8 + fraction * inner, plot->height() / 2)).toPoint();
        };
        QTest::mouseClick(viewer.window(), Qt::LeftButton, {}, at(0.5));
        QVERIFY(near(datalog.cursorA(), 4));
        QTest::mouseClick(viewer.window(), Qt::RightButton, {}, at(0.25));
        // The right button sets cursor B. The next check makes sure that A did not move along with
        // it.
        QVERIFY(near(datalog.cursorB(), 3));
        QVERIFY(near(datalog.cursorA(), 4));
        // A press in the left margin seeks the window start.
        QTest::mouseClick(viewer.window(), Qt::LeftButton, {}, plot->mapToScene(QPointF(2, 30)).toPoint());
        // Two pixels from the edge is left of the axis and would compute to a time before 2 s; the
        // result is held at the window's start.
        QVERIFY(near(datalog.cursorA(), 2));
        QTest::mouseDClick(viewer.window(), Qt::LeftButton, {}, at(0.5));
        // A double click shows the whole log again, from the first record to the last, and drops
        // the range set above.
        QVERIFY(near(datalog.viewStart(), 0));
        QVERIFY(near(datalog.viewEnd(), 10));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // The hover read-out stays inside the graph under the pointer: near the
    // top of the first graph it never covers the toolbar above it.
    void readoutStaysInsideTheGraph_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void readoutStaysInsideTheGraph()
    {
        QFETCH(QString, theme);
        Viewer viewer;
        viewer.fixture.services.theme.setThemeName(theme);
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show({1280, 800}), qPrintable(viewer.warnings()));
        QQuickItem *graph = viewer.item(QStringLiteral("datalogGraph:0"));
        QQuickItem *plot = viewer.item(QStringLiteral("datalogPlot:0"));
        QVERIFY(graph && plot);
        // The read-out has nothing to list until the traces have loaded, so the pointer is not
        // moved before. The first graph holds two of the log's three channels.
        QTRY_COMPARE(listOf(graph->property("traces")).size(), 2);
        const QRectF area = plot->mapRectToScene(QRectF(0, 0, plot->width(), plot->height()));
        // Three places where a box beside the pointer would most easily leave the plot: the top
        // edge, the top right corner and the bottom edge. Each lies a few pixels inside so that
        // the pointer counts as over the plot.
        for (const QPointF &at : {QPointF(area.center().x(), area.top() + 4), QPointF(area.right() - 6, area.top() + 4),
                                  QPointF(area.center().x(), area.bottom() - 4)}) {
            QTest::mouseMove(viewer.window(), at.toPoint());
            QQuickItem *popup = nullptr;
            // The box appears some time after the move, so the search is repeated until it is
            // found. The pointer is kept from the same search that succeeded.
            QTRY_VERIFY((popup = readoutPopup(viewer.window()->contentItem())) != nullptr);
            const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
            QVERIFY2(box.top() >= area.top() - 0.5, qPrintable(QStringLiteral("read-out top %1 above the graph's %2")
                                                                   .arg(box.top()).arg(area.top())));
            // The sides are checked as well as the top, mainly for the corner case, where a box
            // opening to the right would run out of the graph.
            QVERIFY(box.left() >= area.left() - 0.5 && box.right() <= area.right() + 0.5);
        }
        QVERIFY(viewer.fixture.nextFrame());
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog");
        QDir().mkpath(folder);
        QVERIFY(viewer.window()->grabWindow().save(folder + QStringLiteral("/viewer-readout-%1.png").arg(theme.toLower())));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // The cursor letters stay readable wherever the two cursors stand: their
    // boxes never meet each other nor the axis limits above and below the
    // plot, and stay inside the plot.
    void cursorLettersStayApart_data()
    {
        // The rows cover the crossings that matter: both cursors in one place, a gap far narrower
        // than a letter in either order, and both ends of the window, where one side has no room.
        QTest::addColumn<double>("cursorA");
        QTest::addColumn<double>("cursorB");
        QTest::newRow("on one record") << 5.0 << 5.0;
        QTest::newRow("one record apart") << 5.0 << 5.1;
        QTest::newRow("B one record before A") << 5.1 << 5.0;
        QTest::newRow("at the end of the window") << 10.0 << 9.9;
        QTest::newRow("at the start of the window") << 0.0 << 0.1;
    }

    void cursorLettersStayApart()
    {
        QFETCH(double, cursorA);
        QFETCH(double, cursorB);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show({1280, 800}), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        // The range equals the full log, so 0 and 10 s fall exactly on the plot's edges in the
        // last two rows.
        datalog.setRange(0, 10);
        datalog.seek(cursorA);
        datalog.seek(cursorB, true);
        QQuickItem *overlay = viewer.item(QStringLiteral("datalogOverlay:0"));
        QQuickItem *plot = viewer.item(QStringLiteral("datalogPlot:0"));
        QVERIFY(overlay && plot);
        // The boxes arrive from QML as objects with four edges. QRectF is built from two corners
        // here, since its four-number form would take right and bottom for width and height.
        const auto rect = [](const QVariant &box) {
            const QVariantMap m = mapOf(box);
            return QRectF(QPointF(m.value("left").toDouble(), m.value("top").toDouble()),
                          QPointF(m.value("right").toDouble(), m.value("bottom").toDouble()));
        };
        // Boxes are reported as the items paint, so the test waits until both letters and all axis
        // limits are there before it reads any of them.
        QTRY_COMPARE(listOf(overlay->property("cursorLabelBoxes")).size(), 2);
        QTRY_COMPARE(listOf(plot->property("axisLabelBoxes")).size(), 4); // two traces, two limits each
        QTest::qWait(100); // the last repaint after the cursor moves
        QVERIFY(viewer.fixture.nextFrame());
        // Read once more after the wait, because a list fetched earlier could still belong to the
        // paint before the second seek.
        const QVariantList letters = listOf(overlay->property("cursorLabelBoxes"));
        const QRectF a = rect(letters[0]);
        const QRectF b = rect(letters[1]);
        // Empty rectangles never intersect anything, so without this check unmeasured letters
        // would pass all the tests below.
        QVERIFY2(a.width() > 6 && b.width() > 6, "the letters are measured"); // 11 px letters, a pixel either side
        QVERIFY2(!a.intersects(b), qPrintable(QStringLiteral("A %1,%2 B %3,%4").arg(a.left()).arg(a.top())
                                                 .arg(b.left()).arg(b.top())));
        const qreal plotWidth = plot->width();
        const qreal plotHeight = plot->height();
        // The plot proper: 8 px margins at the sides, 20 px above and 36 px below, the strips in
        // which the axis limits stand. Letters must stay within it.
        const QRectF inside(QPointF(8, 20), QPointF(plotWidth - 8, plotHeight - 36));
        for (const QRectF &letter : {a, b}) {
            QVERIFY2(inside.contains(letter), qPrintable(QStringLiteral("letter at %1,%2").arg(letter.left()).arg(letter.top())));
            for (const QVariant &axis : listOf(plot->property("axisLabelBoxes")))
                QVERIFY(!letter.intersects(rect(axis)));
        }
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    // A real click on a timeline slider: the slider moves on the press and
    // its handler must use that value, not the one its binding puts back.
    void slidersMoveOnAClick_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::newRow("timeline") << QStringLiteral("datalogScroll");
        QTest::newRow("scrubber") << QStringLiteral("datalogScrubber");
    }

    void slidersMoveOnAClick()
    {
        QFETCH(QString, slider);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        // A 2 s window in a 10 s log leaves 8 s for the timeline to travel, so both sliders start
        // at their left end and have room to move.
        datalog.setRange(0, 2);
        datalog.seek(0);
        QQuickItem *item = viewer.item(slider);
        QVERIFY(item && item->isEnabled());
        // The item exists before the layout has given it its width, and a click at 60 % of a tiny
        // width would hit the wrong place.
        QTRY_VERIFY(item->width() > 100);
        const QPoint at = item->mapToScene(QPointF(item->width() * 0.6, item->height() / 2)).toPoint();
        QTest::mouseClick(viewer.window(), Qt::LeftButton, {}, at);
        if (slider == QLatin1String("datalogScroll")) {
            // At 60 % the window starts near 0.6 * 8 = 4.8 s. The bounds are wide because the
            // handle's size shifts the exact value, but a slider that sprang back to 0 fails.
            QVERIFY2(datalog.viewStart() > 3 && datalog.viewStart() < 6, qPrintable(QString::number(datalog.viewStart())));
            // Scrolling moves the window and must not change its length.
            QVERIFY(near(datalog.viewEnd() - datalog.viewStart(), 2));
        } else {
            // The scrubber runs over the whole log, so the same click lands near 0.6 * 10 = 6 s.
            QVERIFY2(datalog.cursorA() > 4 && datalog.cursorA() < 8, qPrintable(QString::number(datalog.cursorA())));
        }
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void graphReloadsOnceAfterAWidthChange()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        QQuickItem *graph = viewer.item(QStringLiteral("datalogGraph:0"));
        // The first load has to be finished, or its signal would be counted among the reloads
        // below.
        QTRY_COMPARE(listOf(graph->property("traces")).size(), 2);
        const QVariantList before = listOf(graph->property("traces"));
        QCOMPARE(before.first().toMap().value("name").toString(), QStringLiteral("rpm"));
        // The legend reads cursor A.
        viewer.datalog().seek(1);
        // One second is record 10: 800 + 40 * 10 = 1200 rpm.
        QTRY_VERIFY(!itemsWithText(graph, QStringLiteral("rpm  1200.0 ")).isEmpty());
        // A burst of width changes ends in one reload; a height change only
        // repaints.
        QSignalSpy reloads(graph, SIGNAL(tracesChanged()));
        viewer.window()->resize(1000, 900);
        // Three widths in a row without returning to the event loop, as during a drag of the
        // window's edge.
        for (const int width : {1100, 1050, 1000})
            viewer.view->setSize(QSizeF(width, 900));
        QTRY_VERIFY(reloads.count() > 0);
        // The pause gives a second, unwanted reload the time to show up; checking the count right
        // after the first would miss it.
        QTest::qWait(150);
        QCOMPARE(reloads.count(), 1);
        reloads.clear();
        // The width stays at 1000, so the points per pixel stay valid and no data needs to be
        // fetched again.
        viewer.view->setSize(QSizeF(1000, 700));
        QVERIFY(viewer.fixture.nextFrame());
        QTest::qWait(150);
        QCOMPARE(reloads.count(), 0);
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void axisDialog_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        // The mode is the index in the dialog's box. The checks at the end show its meaning: 0
        // takes the gauge's limits, 2 the typed ones, and 1 neither of them.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("manual range accepted") << QVariantMap() << 2 << "10" << "20" << "5" << true;
        // The maximum must be truly greater than the minimum; equal limits would give an axis of
        // no height.
        QTest::newRow("manual min equal to max refused") << QVariantMap() << 2 << "10" << "10" << "0" << false;
        // The fields are checked in every mode, so an unreadable minimum blocks the dialog even
        // where the limits are not used.
        QTest::newRow("hidden min that is no number refused") << QVariantMap() << 0 << "x" << "100" << "0" << false;
        // The largest grid step is included in the range; the next row lies just above it.
        QTest::newRow("grid 1000000 accepted") << QVariantMap() << 1 << "0" << "100" << "1000000" << true;
        QTest::newRow("grid 1000000.5 refused") << QVariantMap() << 1 << "0" << "100" << "1000000.5" << false;
        // The stored option makes the dialog open in mode 1, so this row also covers reading back
        // an earlier choice.
        QTest::newRow("empty grid is no grid") << QVariantMap{{"gauge", false}} << 1 << "0" << "100" << "" << true;
    }

    void axisDialog()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, mode);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, grid);
        QFETCH(bool, accepted);
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        if (!stored.isEmpty())
            QVERIFY(viewer.datalog().setAxisOptions(1, 2, stored));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        // The axis label opens the one shared dialog for its own graph and slot. The next checks
        // make sure that it took over 1 and 2, since Apply writes to that pair.
        viewer.press(viewer.item(QStringLiteral("datalogAxis:1:2")));
        QObject *dialog = viewer.object(QStringLiteral("datalogAxisDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("graph").toInt(), 1);
        QCOMPARE(dialog->property("slot").toInt(), 2);
        QQuickItem *modeBox = viewer.item(QStringLiteral("datalogAxisMode"));
        QCOMPARE(modeBox->property("currentIndex").toInt(), stored.isEmpty() ? 0 : 1);
        QCOMPARE(viewer.item(QStringLiteral("datalogAxisMax"))->property("text").toString(), QStringLiteral("100"));
        QCOMPARE(viewer.item(QStringLiteral("datalogAxisGrid"))->property("text").toString(), QStringLiteral("0"));

        // The box is set first and the fields after it, so that a change of mode cannot overwrite
        // the values under test.
        modeBox->setProperty("currentIndex", mode);
        viewer.item(QStringLiteral("datalogAxisMin"))->setProperty("text", min);
        viewer.item(QStringLiteral("datalogAxisMax"))->setProperty("text", max);
        viewer.item(QStringLiteral("datalogAxisGrid"))->setProperty("text", grid);
        QVERIFY(viewer.fixture.nextFrame());
        viewer.press(viewer.item(QStringLiteral("datalogAxisApply")));
        // On success the dialog closes; on a refusal it has to stay open so that the input can be
        // corrected.
        QTRY_COMPARE(dialog->property("visible").toBool(), !accepted);
        if (accepted) {
            const QVariantMap options = viewer.datalog().axisOptions(1, 2);
            QCOMPARE(options.value("manual").toBool(), mode == 2);
            QCOMPARE(options.value("gauge").toBool(), mode == 0);
            // An empty grid field is stored as 0, no grid, and not refused as a text that is no
            // number.
            QCOMPARE(options.value("gridStep").toDouble(), grid.isEmpty() ? 0.0 : grid.toDouble());
            return;
        }
        QQuickItem *error = viewer.item(QStringLiteral("datalogAxisError"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("Enter finite axis limits with maximum greater than minimum, and a grid step from 0 to "
                                "1000000."));
        // A refused input leaves the slot's options untouched. In all refused rows that means
        // still empty, as nothing was stored before.
        QVERIFY(viewer.datalog().axisOptions(1, 2) == stored);
    }

    void mathOverlay()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        viewer.press(viewer.item(QStringLiteral("datalogAddMath")));
        QObject *dialog = viewer.object(QStringLiteral("datalogMathDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        viewer.item(QStringLiteral("datalogMathName"))->setProperty("text", QStringLiteral("boost"));
        // The log has the keys f0 to f3, for time, rpm, map and clt, so f9 names no channel.
        viewer.item(QStringLiteral("datalogMathExpression"))->setProperty("text", QStringLiteral("f9 * 2"));
        QVERIFY(viewer.fixture.nextFrame());
        viewer.press(viewer.item(QStringLiteral("datalogMathAdd")));
        // The refusal comes at once and needs no waiting: the dialog is still there and names the
        // unknown key.
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(viewer.item(QStringLiteral("datalogMathError"))->property("text").toString(),
                 QStringLiteral("Unknown expression key: f9. Use the f-number shown beside a channel."));

        viewer.item(QStringLiteral("datalogMathExpression"))->setProperty("text", QStringLiteral("f2 - 30"));
        viewer.press(viewer.item(QStringLiteral("datalogMathAdd")));
        // A valid expression closes the dialog. The computation for all records follows and is
        // awaited separately through busy().
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(!viewer.datalog().busy());
        QCOMPARE(viewer.datalog().fields().size(), 5);
        // The new channel is appended as field 4. At 3 s the record is 30 with map 60, and 60 - 30
        // gives 30.00.
        QCOMPARE(viewer.datalog().valueText(4, 3), QStringLiteral("30.00"));
        // The texts stay for the next opening.
        viewer.press(viewer.item(QStringLiteral("datalogAddMath")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(viewer.item(QStringLiteral("datalogMathName"))->property("text").toString(), QStringLiteral("boost"));
    }

    void recordingDialog()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        // openProject() also returns while a sync is pending. Recording needs a live connection,
        // so the stricter state is asserted here.
        QCOMPARE(viewer.app().connectionStatus(), QStringLiteral("Connected"));
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        DatalogController &datalog = viewer.datalog();
        QQuickItem *record = viewer.item(QStringLiteral("datalogRecord"));
        QVERIFY(record->isEnabled());
        viewer.press(record);
        QObject *dialog = viewer.object(QStringLiteral("logRecordingDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *pathField = viewer.item(QStringLiteral("datalogRecordPath"));
        const QString proposed = pathField->property("text").toString();
        // The proposal lies in a logs folder and has the extension already. Only these parts are
        // checked, as the rest of the name varies.
        QVERIFY2(proposed.contains(QStringLiteral("/logs/")) && proposed.endsWith(QStringLiteral(".mlg")),
                 qPrintable(proposed));
        QQuickItem *rate = viewer.item(QStringLiteral("datalogRecordRate"));
        QCOMPARE(rate->property("displayText").toString(), QStringLiteral("50"));
        QCOMPARE(viewer.item(QStringLiteral("datalogRecordChannels"))->property("text").toString(),
                 QStringLiteral("Record all enabled INI datalog fields, including custom channels marked for logging."));

        // An existing file and an empty path are refused; the dialog stays.
        const QString existing = viewer.writeEngineLog(QStringLiteral("taken.mlg"));
        // The file was written a line above and really exists, so the refusal is based on the disk
        // and not on earlier recordings.
        pathField->setProperty("text", existing);
        QQuickItem *start = viewer.item(QStringLiteral("datalogRecordStart"));
        QVERIFY(start->isEnabled());
        viewer.press(start);
        QCOMPARE(datalog.error(), QStringLiteral("That log already exists. Choose a new filename."));
        QVERIFY(viewer.item(QStringLiteral("datalogRecordError"))->isVisible());
        pathField->setProperty("text", QString());
        viewer.press(start);
        // The second error replaces the first, so each press is judged anew.
        QCOMPARE(datalog.error(), QStringLiteral("Choose an MLG file."));
        QVERIFY(dialog->property("visible").toBool());

        // "MAX" asks for every sample (rate 0); a path without extension gets
        // ".mlg"; the dialog closes once the recording runs.
        QSignalSpy requests(&datalog, &DatalogController::startRequested);
        pathField->setProperty("text", viewer.path(QStringLiteral("logs/run")));
        // The last refusals left the dialog open, so path and rate can be set without opening it
        // again. Index 6 is the "MAX" entry.
        rate->setProperty("currentIndex", 6);
        viewer.press(start);
        QCOMPARE(requests.count(), 1);
        // The controller only asks for a recording through this signal; it carries the final path,
        // the rate and the chosen channels. An empty channel list stands for all enabled fields.
        QCOMPARE(requests.first().at(0).toString(), viewer.path(QStringLiteral("logs/run.mlg")));
        QCOMPARE(requests.first().at(1).toInt(), 0);
        QCOMPARE(requests.first().at(2).toStringList(), QStringList());
        // The start is confirmed later by whoever serves the request, so recording() is awaited.
        // The controller's error text becomes the message if that does not happen.
        QTRY_VERIFY2_WITH_TIMEOUT(datalog.recording(), qPrintable(datalog.error()), 10000);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!start->isEnabled());

        // While recording: the status, a marker row and the stop button.
        QCOMPARE(record->property("text").toString(), QStringLiteral("Stop recording"));
        QQuickItem *addMarker = viewer.item(QStringLiteral("datalogAddMarker"));
        // The marker row appears with the recording and needs a layout pass before it can be
        // pressed.
        QVERIFY(QmlViewFixture::waitUntilClickable(viewer.window(), addMarker));
        QVERIFY(viewer.item(QStringLiteral("datalogMarkerText"))->isVisible());
        QVERIFY(viewer.item(QStringLiteral("datalogStatus"))->property("text").toString().startsWith(
            QStringLiteral("● Recording ")));
        QSignalSpy markers(&datalog, &DatalogController::markerRequested);
        viewer.press(addMarker);
        QCOMPARE(markers.count(), 1);
        // The text field was left empty, so the marker gets the default word.
        QCOMPARE(markers.first().first().toString(), QStringLiteral("Marker"));
        QCOMPARE(viewer.item(QStringLiteral("datalogMarkerText"))->property("maximumLength").toInt(), 50);
        // The file is still being written, so it is not offered for opening until the recording
        // has ended.
        QVERIFY(!viewer.item(QStringLiteral("datalogOpenLastRecording"))->isEnabled());
        // At least one sample is awaited before stopping, so the file has a record to show when it
        // is reopened.
        QTRY_VERIFY(datalog.recordedSamples() > 0);
        // The same button now stops, as its text said above. The end is confirmed later, like the
        // start.
        viewer.press(record);
        QTRY_VERIFY_WITH_TIMEOUT(!datalog.recording(), 10000);

        // The recording reopens as a tab from "Open last recording"; the
        // rate box kept its choice.
        QQuickItem *openLast = viewer.item(QStringLiteral("datalogOpenLastRecording"));
        QTRY_VERIFY(openLast->isEnabled());
        viewer.press(openLast);
        // liveLog() must be false: the live view of a recording could also count as a log, but
        // here the finished file is wanted.
        QTRY_VERIFY(!datalog.busy() && datalog.hasLog() && !datalog.liveLog());
        QCOMPARE(datalog.filePath(), viewer.path(QStringLiteral("logs/run.mlg")));
        viewer.press(record);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(rate->property("displayText").toString(), QStringLiteral("MAX"));
        // The earlier proposal is not offered a second time; the chosen rate, on the other hand,
        // is kept.
        QVERIFY(pathField->property("text").toString() != proposed);
        viewer.press(viewer.item(QStringLiteral("datalogRecordCancel")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void recordingStartedElsewhereClosesTheDialog()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY2(viewer.show(), qPrintable(viewer.warnings()));
        QObject *dialog = viewer.object(QStringLiteral("logRecordingDialog"));
        // QML functions take their arguments as QVariant, so the list is wrapped twice: once as a
        // value and once for the call. This is how a caller proposes a fixed set of channels.
        QMetaObject::invokeMethod(dialog, "startFor", Q_ARG(QVariant, QVariant(QStringList{"rpm", "map"})));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The chosen channels replace the general sentence that recordingDialog() sees when
        // nothing was selected.
        QCOMPARE(viewer.item(QStringLiteral("datalogRecordChannels"))->property("text").toString(),
                 QStringLiteral("rpm · map"));
        QQuickItem *start = viewer.item(QStringLiteral("datalogRecordStart"));
        QVERIFY(start->isEnabled());
        // Reports a running recording directly to the controller, with no request from this
        // dialog, as happens when it was started from another place.
        viewer.datalog().setRecordingState(true, viewer.path(QStringLiteral("other.mlg")), 0, 0, QString());
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!start->isEnabled());
        // Takes the reported state back, so that nothing is torn down while a recording seems to
        // be running.
        viewer.datalog().setRecordingState(false, viewer.path(QStringLiteral("other.mlg")), 0, 0, QString());
    }

    void tablePanelFollowsTheCursor()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeTableLog()));
        // Both panel choices are stored before the page opens: panel 1 names a table of the
        // definition, panel 0 one that does not exist. curve tells whether the id names a curve or
        // a table.
        viewer.datalog().setPreference(QStringLiteral("table1"), {{"id", "veTbl"}, {"curve", false}});
        viewer.datalog().setPreference(QStringLiteral("table0"), {{"id", "gone"}, {"curve", false}});
        QVERIFY2(viewer.show({1600, 1000}, "tablePanelCount: 2"), qPrintable(viewer.warnings()));
        QQuickItem *empty = viewer.item(QStringLiteral("datalogTablePanel:0"));
        QQuickItem *panel = viewer.item(QStringLiteral("datalogTablePanel:1"));
        QVERIFY(empty && panel);
        // A stored table that no longer exists restores nothing.
        QVERIFY(empty->property("editor").value<QObject *>() == nullptr);
        QCOMPARE(viewer.item(QStringLiteral("datalogTablePicker:0"))->property("displayText").toString(),
                 QStringLiteral("Select table or curve…"));
        // The stored id is kept although it led to nothing, so a panel that cannot restore its
        // table does not wipe the project's choice.
        QCOMPARE(viewer.datalog().preference(QStringLiteral("table0")).value("id").toString(), QStringLiteral("gone"));

        auto *editor = qobject_cast<TableEditorController *>(panel->property("editor").value<QObject *>());
        QVERIFY(editor);
        // Only the existing table has an editor; the failed restore left none behind.
        QCOMPARE(viewer.app().trackedTableEditors().size(), 1);
        QCOMPARE(viewer.item(QStringLiteral("datalogTablePicker:1"))->property("displayText").toString(),
                 QStringLiteral("Table: veTbl"));

        // Axes of distinct breakpoints: rpm 15 to 240 and load 10 to 160.
        for (int i = 1; i <= 16; ++i) {
            // Row 0 holds the column axis and column 0 the row axis, so the cells start at 1. At 5
            // s the log has rpm 120, exactly breakpoint 8 of this axis, and map 65, halfway
            // between load breakpoints 60 and 70.
            QVERIFY(editor->commitCellText(0, i, QString::number(15 * i)));
            QVERIFY(editor->commitCellText(i, 0, QString::number(10 * i)));
        }

        // The trace sits at the logged operating point at cursor A: where a
        // second editor of the table puts the values at the cursor.
        auto *reference = qobject_cast<TableEditorController *>(viewer.app().createTableEditor(QStringLiteral("veTbl")));
        const auto sameTrace = [&] {
            // The reference editor is fed from the controller at the moment of the call, so the
            // lambda compares with the present cursor each time. Exact equality is fine, as both
            // editors work out the position from the same values and axes.
            reference->setTraceValues(viewer.datalog().valueForChannel(QStringLiteral("rpm")),
                                      viewer.datalog().valueForChannel(QStringLiteral("map")));
            return editor->traceColPosition() == reference->traceColPosition()
                && editor->traceRowPosition() == reference->traceRowPosition();
        };
        QSignalSpy traces(editor, &TableEditorController::traceChanged);
        viewer.datalog().seek(5);
        // One seek gives one trace update. The panel changes both coordinates together and not one
        // after the other.
        QCOMPARE(traces.count(), 1);
        QVERIFY(sameTrace());

        // With Follow off the trace stays; switching it on moves it at once.
        QQuickItem *follow = viewer.item(QStringLiteral("datalogTableFollow:1"));
        viewer.press(follow);
        QCOMPARE(panel->property("follow").toBool(), false);
        // Follow is stored beside the table's id, and the next line makes sure that writing the
        // one has not dropped the other.
        QCOMPARE(viewer.datalog().preference(QStringLiteral("table1")).value("follow").toBool(), false);
        QCOMPARE(viewer.datalog().preference(QStringLiteral("table1")).value("id").toString(), QStringLiteral("veTbl"));
        // Cleared so that the seek's own effect is counted: with Follow off there must be none.
        traces.clear();
        viewer.datalog().seek(1);
        QCOMPARE(traces.count(), 0);
        viewer.press(follow);
        // The cursor has moved to 1 s meanwhile, so turning Follow on has to catch up without
        // waiting for another seek.
        QCOMPARE(traces.count(), 1);
        QVERIFY(sameTrace());
        // The test created this editor and hands it back itself. Left open, it would disturb the
        // count of zero editors below.
        viewer.app().releaseEditor(reference);

        // Choosing nothing releases the editor and stores an empty choice.
        QPointer<QObject> released = editor;
        // Entry 0 of the picker is the prompt, so choosing it means no table.
        QMetaObject::invokeMethod(panel, "choose", Q_ARG(QVariant, 0));
        QVERIFY(panel->property("editor").value<QObject *>() == nullptr);
        // The panel lets go of the editor at once, but the object may be deleted only when the
        // event loop runs. The QPointer turns null at that moment.
        QTRY_VERIFY(released.isNull());
        QCOMPARE(viewer.app().trackedTableEditors().size(), 0);
        QCOMPARE(viewer.datalog().preference(QStringLiteral("table1")).value("id").toString(), QString());
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void tablePanelReleasesItsEditorOnce()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        // A curve this time, so the panel starts with a curve editor and the change to a table
        // crosses both kinds.
        viewer.datalog().setPreference(QStringLiteral("table0"), {{"id", "gaugeCurve"}, {"curve", true}});
        QVERIFY2(viewer.show({1600, 1000}, "tablePanelCount: 1"), qPrintable(viewer.warnings()));
        QQuickItem *panel = viewer.item(QStringLiteral("datalogTablePanel:0"));
        QVERIFY(panel);
        QVERIFY(panel->property("curve").toBool());
        // QPointer and spy watch the same object from two sides: one tells that it is gone, the
        // other how often it was reported, which must stay at one to the end.
        QPointer<QObject> editor = panel->property("editor").value<QObject *>();
        QVERIFY(editor);
        QSignalSpy destroyed(editor.data(), &QObject::destroyed);

        // A table over the curve: the curve editor goes, the table comes.
        QMetaObject::invokeMethod(panel, "choose", Q_ARG(QVariant, 1));
        // The old editor has to be destroyed by the change itself, not only when the page closes.
        QTRY_COMPARE(destroyed.count(), 1);
        QPointer<QObject> table = panel->property("editor").value<QObject *>();
        QVERIFY(qobject_cast<TableEditorController *>(table.data()));
        // A count of one shows that the change left no second table editor open.
        QCOMPARE(viewer.app().trackedTableEditors().size(), 1);

        // Fewer panels: the panel hands its editor back as it goes.
        viewer.view->setProperty("tablePanelCount", 0);
        // Removing the panel, without choosing nothing first, must release its editor too;
        // otherwise each change of the panel count would leave one behind.
        QTRY_VERIFY(table.isNull());
        QCOMPARE(viewer.app().trackedTableEditors().size(), 0);
        // The first editor is not released again while its successor goes.
        QCOMPARE(destroyed.count(), 1);
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }

    void viewerWithTwoGraphsImage()
    {
        Viewer viewer;
        QVERIFY(viewer.openProject());
        QVERIFY(viewer.openLog(viewer.writeEngineLog()));
        QVERIFY2(viewer.show({1400, 900}), qPrintable(viewer.warnings()));
        // Both cursors are set well apart so that the picture shows them with their letters and
        // the difference in the read-out.
        viewer.datalog().seek(3.2);
        viewer.datalog().seek(6.4, true);
        // Three channels over two graphs: rpm and map in the first, clt in the second. Grabbing
        // before both have loaded would give an image with empty plots.
        QTRY_COMPARE(listOf(viewer.item(QStringLiteral("datalogGraph:0"))->property("traces")).size(), 2);
        QTRY_COMPARE(listOf(viewer.item(QStringLiteral("datalogGraph:1"))->property("traces")).size(), 1);
        QVERIFY(viewer.fixture.nextFrame());
        const QImage image = viewer.window()->grabWindow();
        // A null image cannot be saved, and this check tells a failed grab from a folder that
        // cannot be written.
        QVERIFY(!image.isNull());
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/datalog");
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QStringLiteral("/viewer-two-graphs.png")));
        QVERIFY2(viewer.fixture.warnings.isEmpty(), qPrintable(viewer.warnings()));
    }
};

// Supplies main() with a GUI application and runs all private slots of the class. The class is
// declared in this source file, so its moc output is included right after.
QTEST_MAIN(DatalogViewsTest)
#include "tst_datalogviews.moc"
