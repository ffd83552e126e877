// What the datalog views compute without drawing: each row calls one
// function of the views' script library with JSON arguments and compares
// its JSON result.

#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

// Checks the script library through tables: each data function adds rows holding a function name,
// a JSON array of arguments and the expected JSON result, and the slot of the same name without
// the suffix runs once per row and hands the comparison to the shared runner. A new case therefore
// needs only a row, with its three values streamed in that order. No window is shown; the fixture
// serves for its script engine.
class DatalogViewLogicTest : public QObject
{
    Q_OBJECT

private:
    QmlViewFixture fixture;
    // Built from the fixture's engine, so it must stay declared after fixture: members are
    // constructed in declaration order and destroyed in reverse.
    QmlScriptRunner runner{fixture.engine, QStringLiteral("datalog/DatalogViewLogic.js")};

    static void addColumns() { QmlScriptRunner::addRowColumns(); }
    void check() { runner.compareRow(); }

private slots:
    // Qt Test runs this before the data rows and skips them all if it fails, so a script that does
    // not load is reported once with its errors instead of in each row.
    void initTestCase() { QVERIFY2(runner.ready(), qPrintable(runner.errors())); }

    void viewer_data()
    {
        // The columns must exist before the first newRow, so this call comes first in each data
        // function.
        addColumns();
        QTest::newRow("field choices: None first, units after a middle dot")
            << "fieldChoices" << R"([[{"name":"Time","units":"s"},{"name":"RPM","units":""}]])"
            << R"(["None","Time · s","RPM"])";
        QTest::newRow("field choices without a log") << "fieldChoices" << "[[]]" << R"(["None"])";
        // Each inner list is one graph's four slots, with -1 for an empty slot. Graphs 1 and 3
        // hold only -1 and drop out, leaving the zero-based indices 0 and 2.
        QTest::newRow("visible graphs skip a graph without channels")
            << "visibleGraphs" << "[4, [[1,-1,-1,-1],[-1,-1,-1,-1],[-1,-1,2,-1],[-1,-1,-1,-1]]]" << "[0,2]";
        // Graph 2 has a channel but lies beyond the count of 2, and graph 1 is empty, so only
        // graph 0 remains.
        QTest::newRow("visible graphs stop at the graph count")
            << "visibleGraphs" << "[2, [[1,-1,-1,-1],[-1,-1,-1,-1],[-1,-1,2,-1],[-1,-1,-1,-1]]]" << "[0]";
        // The result is never an empty list here: graph 0 stays so that the page has somewhere to
        // show a plot.
        QTest::newRow("no channel anywhere shows the first graph")
            << "visibleGraphs" << "[4, [[-1,-1,-1,-1],[-1,-1,-1,-1],[-1,-1,-1,-1],[-1,-1,-1,-1]]]" << "[0]";
        QTest::newRow("stored counts") << "viewerCounts" << R"([{"graphCount":3,"tablePanelCount":1}])"
                                       << R"({"graphCount":3,"tablePanelCount":1})";
        QTest::newRow("nothing stored") << "viewerCounts" << "[{}]" << R"({"graphCount":2,"tablePanelCount":0})";
        // Zero graphs is no valid choice, so it yields the default of 2, just as a missing entry
        // does.
        QTest::newRow("a stored graph count of 0 is missing")
            << "viewerCounts" << R"([{"graphCount":0}])" << R"({"graphCount":2,"tablePanelCount":0})";
        QTest::newRow("status while recording") << "statusText" << "[true, 12.5, 250, false, 0]"
                                                << R"("● Recording 12.5 s · 250 samples")";
        QTest::newRow("status while loading") << "statusText" << "[false, 0, 0, true, 10]" << R"("Loading…")";
        QTest::newRow("status of a log") << "statusText" << "[false, 0, 0, false, 120]" << R"("120 samples")";
        QTest::newRow("record while connected")
            << "recordEnabled" << R"([false, true, false, "Connected"])" << "true";
        QTest::newRow("no record while offline")
            << "recordEnabled" << R"([false, true, true, "Connected"])" << "false";
        QTest::newRow("no record while connecting")
            << "recordEnabled" << R"([false, true, false, "Connecting"])" << "false";
        // The first argument says that a recording is running. It wins over the offline flag and
        // the disconnected status, either of which would block a new recording.
        QTest::newRow("stop is always possible") << "recordEnabled" << R"([true, false, true, "Disconnected"])"
                                                 << "true";
        QTest::newRow("live tab label") << "tabLabel" << R"(["log.mlg", true])" << R"("● log.mlg")";
        QTest::newRow("slot tooltip") << "slotTooltip" << R"([3, "1.0", "2.0", "1.0"])"
                                      << R"("f3  A 1.0  B 2.0  Δ 1.0")";
        QTest::newRow("window text") << "windowText" << "[1.234, 5]" << R"("1.23 – 5.00 s")";
        // The difference is B minus A and keeps its sign: 0.25 - 1.5 = -1.25.
        QTest::newRow("cursor read-out with B before A")
            << "cursorReadout" << "[1.5, 0.25]" << R"("A 1.500 s    B 0.250 s    Δ -1.250 s")";
        // The arguments are log start and end, then window start and end. The range covers
        // possible window starts: the window is 20 s wide, so the last start is 100 - 20 = 80.
        QTest::newRow("timeline over part of the log")
            << "timelineRange" << "[0, 100, 10, 30]" << R"({"from":0,"to":80,"enabled":true})";
        QTest::newRow("timeline when the window covers the log")
            << "timelineRange" << "[0, 10, 0, 10]" << R"({"from":0,"to":0,"enabled":false})";
        // Here 5 - 20 would put the last start at -15, before the log; the range collapses to the
        // log start and is disabled instead.
        QTest::newRow("timeline of a log shorter than the window")
            << "timelineRange" << "[0, 5, 0, 20]" << R"({"from":0,"to":0,"enabled":false})";
        // Start and end coincide, so 0.001 is added to the end to keep the range from having zero
        // length.
        QTest::newRow("scrubber of a one-record log")
            << "scrubberRange" << "[2, 2]" << R"({"from":2,"to":2.001})";
        // The function only describes the action, as a method name and its arguments; null means
        // the key is not handled. Keys arrive as Qt::Key numbers, and the last two arguments are
        // the times of the first and last record.
        QTest::newRow("space plays") << "keyAction" << "[32, false, false, 0, 9]"
                                     << R"({"name":"setPlaying","args":[true]})";
        QTest::newRow("ctrl left steps ten back") << "keyAction" << "[16777234, true, false, 0, 9]"
                                                  << R"({"name":"step","args":[-10]})";
        QTest::newRow("home seeks the first record") << "keyAction" << "[16777232, false, false, 1.5, 9]"
                                                     << R"({"name":"seek","args":[1.5]})";
        QTest::newRow("end seeks the last record") << "keyAction" << "[16777233, false, false, 1.5, 9]"
                                                   << R"({"name":"seek","args":[9]})";
        QTest::newRow("other keys pass on") << "keyAction" << "[65, false, false, 0, 9]" << "null";
    }
    void viewer() { check(); }

    void graph_data()
    {
        addColumns();
        QTest::newRow("number of null") << "number" << "[null, 2]" << R"("—")";
        // The digit count is kept within 0 to 3: 7 becomes 3 and gives 1.235, while -1 in the next
        // row becomes 0 and rounds 2.6 to 3.
        QTest::newRow("digits clamped to 3") << "number" << "[1.23456, 7]" << R"("1.235")";
        QTest::newRow("negative digits as 0") << "number" << "[2.6, -1]" << R"("3")";
        // The margins alone exceed this canvas, so right and bottom are held one pixel past left
        // and top. The plot thus keeps a positive width and height.
        QTest::newRow("plot of a tiny canvas") << "plotRect" << "[5, 10]"
                                               << R"({"left":8,"right":9,"top":20,"bottom":21})";
        QTest::newRow("plot at 100 % labels") << "plotRect" << "[300, 200, 11]"
                                              << R"({"left":8,"right":292,"top":20,"bottom":164})";
        // The vertical margins grow with the label size relative to 11: the top is 20 * 17 / 11,
        // rounded to 31, and the bottom margin 36 * 17 / 11, rounded to 56, so bottom is 200 - 56
        // = 144. The side margins stay at 8.
        QTest::newRow("plot with larger labels leaves them more room") << "plotRect" << "[300, 200, 17]"
                                                                       << R"({"left":8,"right":292,"top":31,"bottom":144})";
        QTest::newRow("plot with smaller labels") << "plotRect" << "[300, 200, 8]"
                                                  << R"({"left":8,"right":292,"top":15,"bottom":174})";
        QTest::newRow("label baselines at 100 %") << "labelBaselines" << R"([{"bottom":164}, 200, 11])"
                                                  << R"({"top":12,"bottom":177,"time":195})";
        // The offsets scale like the plot margins: 13 pixels below the plot become 20, giving 144
        // + 20 = 164, and the time labels' 5 pixels above the canvas edge become 8, giving 192.
        QTest::newRow("label baselines with larger labels") << "labelBaselines" << R"([{"bottom":144}, 200, 17])"
                                                            << R"({"top":19,"bottom":164,"time":192})";
        // The arguments are x, baseline, text width and label size. The box adds one pixel on
        // either side, so it runs from 9 to 31, and reaches 15 pixels above the baseline and 5
        // below it.
        QTest::newRow("label box with larger labels") << "labelBox" << "[10, 30, 20, 17]"
                                                      << R"({"x":10,"baseline":30,"left":9,"right":31,"top":15,"bottom":35})";
        QTest::newRow("five times apart") << "timeLabelStride" << R"([{"left":8,"right":408}, 60, 11])" << "1";
        // Five times leave four gaps, here 300 / 4 = 75 pixels. That is too tight for labels 70
        // wide, so every second one is drawn, 150 pixels apart.
        QTest::newRow("every second time where they would meet")
            << "timeLabelStride" << R"([{"left":8,"right":308}, 70, 11])" << "2";
        // The gaps are 37.5 pixels, and a stride of 2 gives only 75, which the row above already
        // rejects for this label width. Stride 4 leaves times 0 and 4.
        QTest::newRow("first and last time alone in a narrow plot")
            << "timeLabelStride" << R"([{"left":8,"right":158}, 70, 11])" << "4";
        // The plot's width without its 8-pixel side margins: 300 - 16 = 284. The next row shows
        // the lower limit that a canvas without width gets.
        QTest::newRow("pixels asked for") << "reloadPixels" << "[300]" << "284";
        QTest::newRow("pixels at least 8") << "reloadPixels" << "[0]" << "8";
        // On a canvas 216 wide the plot spans 8 to 208. Position 2 would give a negative ratio and
        // 215 one above 1, so results are limited to 0 and 1; 108 gives 100 / 200 = 0.5.
        QTest::newRow("a press left of the plot is the window start") << "ratio" << "[2, 216]" << "0";
        QTest::newRow("a press right of the plot is the window end") << "ratio" << "[215, 216]" << "1";
        QTest::newRow("middle of the plot") << "ratio" << "[108, 216]" << "0.5";
        // Start and end are both 0, and a span of 0.00001 s takes the place of zero, which could
        // not be divided by. The time 0.00001 therefore lands on the right edge, 108.
        QTest::newRow("an empty window spans 0.00001 s")
            << "timeX" << R"([0.00001, 0, 0, {"left":8,"right":108,"top":20,"bottom":100}])" << "108";
        QTest::newRow("value grid") << "gridValues" << "[-1, 2.5, 1]" << "[-1,0,1,2]";
        // Stepping by zero would never reach the end of the range, so a step that is not a
        // positive number gives no grid lines; the two rows below cover the other forms.
        QTest::newRow("no grid for step 0") << "gridValues" << "[0, 10, 0]" << "[]";
        QTest::newRow("no grid for a negative step") << "gridValues" << "[0, 10, -1]" << "[]";
        QTest::newRow("no grid for a text step") << "gridValues" << R"([0, 10, "x"])" << "[]";
        QTest::newRow("zero line inside the range") << "hasZeroLine" << "[-5, 5]" << "true";
        QTest::newRow("no zero line above it") << "hasZeroLine" << "[1, 5]" << "false";
        // Label 2 is the middle of five, numbered 0 to 4: 10 + (20 - 10) * 2 / 4 = 15.
        QTest::newRow("time label") << "timeLabel" << "[10, 20, 2]" << R"("15.00 s")";
        QTest::newRow("last label right aligned") << "timeLabelAlign" << "[4]" << R"("right")";
        // The missing log is reported first, whatever the channel count, because picking channels
        // would not yet show anything.
        QTest::newRow("plot without a log, channels picked")
            << "plotHint" << "[false, 2]" << R"("No log is open: open a log or record one")";
        QTest::newRow("plot without a log or channels")
            << "plotHint" << "[false, 0]" << R"("No log is open: open a log or record one")";
        QTest::newRow("plot of a log without channels")
            << "plotHint" << "[true, 0]" << R"("Select channels from the graph pickers")";
        QTest::newRow("plot of a log with traces") << "plotHint" << "[true, 1]" << R"("")";
        QTest::newRow("legend text") << "legendText" << R"([{"name":"RPM","units":"rpm"}, "900"])"
                                     << R"("RPM  900 rpm")";
        QTest::newRow("unknown log range")
            << "logRangeTooltip" << R"([{"units":"kPa","digits":1}])" << R"("Log range — to — kPa")";
        // Position 4 lies left of the plot, which starts at 8, so neither a cursor time nor a line
        // for channel A appears, only the marker.
        QTest::newRow("marker lines only left of the plot")
            << "readoutLines" << R"([4, 216, 100, 0, 10, [{"time":0,"text":"start"}], [{"name":"A","field":1}], null])"
            << R"(["0.000 s · start"])";
        // A notch is a delta of 120 and moves the window by a tenth of its length with the sign
        // reversed: the window from 10 to 20 moves by -1 s. In the next row, -240 is two notches
        // and gives +2.
        QTest::newRow("one notch away pans back a tenth")
            << "wheelPan" << "[120, 0, 10, 20]" << "-1";
        QTest::newRow("horizontal wheel when there is no vertical delta")
            << "wheelPan" << "[0, -240, 10, 20]" << "2";
        QTest::newRow("ctrl wheel towards the user zooms out") << "wheelZoomFactor" << "[0]" << "1.25";
        // The pointer moves from 108 to 8, which is 100 of the plot's 200 pixels. Half of the 10 s
        // window is 5, positive because the content follows the pointer to the left.
        QTest::newRow("drag left pans later") << "dragPan" << "[108, 8, 216, 0, 10]" << "5";
    }
    void graph() { check(); }

    void picker_data()
    {
        addColumns();
        // The index is the position in the unfiltered list, not among the matches, so that
        // choosing a filtered entry still selects the right channel.
        QTest::newRow("filter ignores case and keeps positions")
            << "filterChoices" << R"([["None","rpm","RPM dot","MAP"], "RPM"])"
            << R"([{"name":"rpm","index":1},{"name":"RPM dot","index":2}])";
        QTest::newRow("empty search keeps every entry")
            << "filterChoices" << R"([["a","b"], ""])" << R"([{"name":"a","index":0},{"name":"b","index":1}])";
        QTest::newRow("nothing matches") << "filterChoices" << R"([["a","b"], "zz"])" << "[]";
        QTest::newRow("owner index within the list") << "wantedIndex" << "[2, 5]" << "2";
        // Valid positions in a list of 5 end at 4. The result -1 clears the selection, whereas
        // null in the next row means that the owner gave no index at all; callers must keep the
        // two apart.
        QTest::newRow("owner index past the list shows nothing") << "wantedIndex" << "[5, 5]" << "-1";
        QTest::newRow("no owner index") << "wantedIndex" << "[-1, 5]" << "null";
        // The arguments are the button's top and height, the popup height and the window height;
        // the result is relative to the button. 100 + 30 + 320 = 450 fits in 800, so the popup
        // starts at 30. From 500 it would end at 850, so it opens upwards at -320.
        QTest::newRow("popup below") << "popupY" << "[100, 30, 320, 800]" << "30";
        QTest::newRow("popup above near the bottom") << "popupY" << "[500, 30, 320, 800]" << "-320";
        QTest::newRow("outside a window 800 is assumed") << "popupY" << "[460, 30, 320, 0]" << "-320";
    }
    void picker() { check(); }

    void transport_data()
    {
        addColumns();
        // Shapes are data for the caller to draw: points lists the corners of a polygon, and rect
        // is x, y, width and height, so the second pause bar spans x 7 to 10.
        QTest::newRow("play") << "symbolShapes" << R"(["play"])" << R"([{"points":[[2,1],[11,6],[2,11]]}])";
        QTest::newRow("pause") << "symbolShapes" << R"(["pause"])"
                               << R"([{"rect":[2,1,3,10]},{"rect":[7,1,3,10]}])";
        QTest::newRow("start") << "symbolShapes" << R"(["start"])"
                               << R"([{"rect":[1,1,2,10]},{"points":[[11,1],[4,6],[11,11]]}])";
        QTest::newRow("unknown symbol") << "symbolShapes" << R"(["stop"])" << "[]";
    }
    void transport() { check(); }

    void dialogs_data()
    {
        addColumns();
        // Mode 0 is the gauge range, 1 the visible range and 2 manual limits. A missing gauge flag
        // counts as true, so only an explicit false leads to mode 1. The limits are texts because
        // they fill input fields.
        QTest::newRow("axis of a slot never configured")
            << "axisFields" << "[{}]" << R"({"mode":0,"min":"0","max":"100","grid":"0"})";
        QTest::newRow("gauge false opens the visible range")
            << "axisFields" << R"([{"gauge":false,"manual":false,"gridStep":5}])"
            << R"({"mode":1,"min":"0","max":"100","grid":"5"})";
        QTest::newRow("manual wins over gauge")
            << "axisFields" << R"([{"gauge":true,"manual":true,"min":-2,"max":8.5}])"
            << R"({"mode":2,"min":"-2","max":"8.5","grid":"0"})";
        QTest::newRow("a text grid step opens as 0")
            << "axisFields" << R"([{"gridStep":"x"}])" << R"({"mode":0,"min":"0","max":"100","grid":"0"})";
        QTest::newRow("manual options from texts")
            << "axisOptions" << R"([2, " 10 ", "20", ""])"
            << R"({"manual":true,"gauge":false,"min":10,"max":20,"gridStep":0})";
        // Text that is no number must stay recognisable as NaN rather than turn into 0, unlike the
        // empty grid step above, which does become 0. NaN is not valid JSON, so a strict parser
        // would reject this expected text.
        QTest::newRow("a min that is no number is sent as NaN")
            << "axisOptions" << R"([0, "abc", "20", "1"])"
            << R"({"manual":false,"gauge":true,"min":NaN,"max":20,"gridStep":1})";
        QTest::newRow("axis title") << "axisTitle" << "[1, 3]" << R"("Graph 2 · Channel 4 axis")";
        QTest::newRow("record all channels")
            << "channelSummary" << "[[]]"
            << R"("Record all enabled INI datalog fields, including custom channels marked for logging.")";
        QTest::newRow("record named channels") << "channelSummary" << R"([["rpm","map"]])" << R"("rpm · map")";
        // The arguments are connection status, offline flag and recording flag; each of the three
        // rows below changes just one of them and expects a refusal.
        QTest::newRow("start while connected") << "startEnabled" << R"(["Connected", false, false])" << "true";
        QTest::newRow("no start while offline") << "startEnabled" << R"(["Connected", true, false])" << "false";
        QTest::newRow("no start while recording") << "startEnabled" << R"(["Connected", false, true])" << "false";
        QTest::newRow("no start while disconnected")
            << "startEnabled" << R"(["Disconnected", false, false])" << "false";
    }
    void dialogs() { check(); }

    void tablePanel_data()
    {
        addColumns();
        // A table and a curve may share an id, as "ve" does here, so the id alone does not
        // identify an item; the curve flag is part of its identity.
        QTest::newRow("tables before curves")
            << "panelItems" << R"([["ve"], ["ve","warmup"]])"
            << R"([{"id":"ve","curve":false},{"id":"ve","curve":true},{"id":"warmup","curve":true}])";
        QTest::newRow("picker entries")
            << "panelChoices" << R"([[{"id":"ve","curve":false},{"id":"warmup","curve":true}]])"
            << R"(["Select table or curve…","Table: ve","Curve: warmup"])";
        // The result is a position in the picker, where 0 is the prompt, so it is one more than
        // the item's index: the curve is item 1 and gives 2.
        QTest::newRow("stored curve told apart from a table of the same id")
            << "storedChoice" << R"([[{"id":"ve","curve":false},{"id":"ve","curve":true}], {"id":"ve","curve":true}])"
            << "2";
        QTest::newRow("stored without a curve flag is a table")
            << "storedChoice" << R"([[{"id":"ve","curve":false},{"id":"ve","curve":true}], {"id":"ve"}])" << "1";
        // Falls back to the prompt at position 0, so a layout that outlived its table selects
        // nothing instead of a wrong entry.
        QTest::newRow("a stored table that no longer exists")
            << "storedChoice" << R"([[{"id":"ve","curve":false}], {"id":"gone","curve":false}])" << "0";
        QTest::newRow("follow absent is on") << "storedFollow" << "[{}]" << "true";
        QTest::newRow("follow stored off") << "storedFollow" << R"([{"follow":false}])" << "false";
    }
    void tablePanel() { check(); }
};

QTEST_MAIN(DatalogViewLogicTest)
#include "tst_datalogviewlogic.moc"
