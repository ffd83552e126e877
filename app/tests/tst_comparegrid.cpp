// The comparison grid: its arithmetic through the views' script library
// (JSON in, JSON out), and the grid offscreen with stub grid maps: default
// mode and view per kind, the tolerance bound in every mode, data row 0 at
// the bottom, the symmetric change colours read from a grabbed image, the
// include box and the 3-D surface's data.

#include "QmlScriptRunner.h"

#include <QScopeGuard>
#include "ViewActions.h"

#include "editors/TableEditorController.h"

#include <QImage>

namespace {

// A 2 x 3 table whose cell (0,0) differs by exactly the tolerance, (0,1)
// rises by the grid's largest change and (1,2) falls by as much; (1,0)
// goes from 0 to 4.
const char *const kTableGrid = R"qml({
    kind: "table", title: "VE Table", field: "veTable", fields: ["veTable", "rpmBins"],
    rows: 2, cols: 3, sameShape: true, tolerance: 0.5, digits: 1, units: "%",
    a: [10, 20, 30, 0, 50, 60], b: [10.5, 28, 30, 4, 50, 52],
    xA: [800, 1600, 2400], xB: [800, 1600, 2400], yA: [30, 60], yB: [30, 60],
    xDigits: 0, yDigits: 0, xLabel: "RPM", yLabel: "MAP", changedCells: 3, axesDiffer: false
})qml";

// The parentheses make QML read the braces as an object literal; bare braces after a colon would
// be parsed as a block of script. The extra text goes on a line of its own, so it can hold further
// property bindings such as "markChoices: true".
QByteArray gridItem(const QByteArray &grid, const QByteArray &extra = {})
{
    return "CompareGrid { width: 700; grid: (" + grid + ")\n" + extra + " }";
}

// A cell that was not found gives an invalid colour, so the comparison in the calling test fails
// instead of the process crashing.
QColor cellColour(QQuickItem *cell)
{
    return cell ? cell->property("color").value<QColor>() : QColor();
}

// A cell's text is its first child that is a QML Text, found by class name so that no private Qt
// Quick header is needed. A missing cell and a cell without a Text both read as an empty string.
QString cellText(QQuickItem *cell)
{
    const QList<QQuickItem *> children = cell ? cell->childItems() : QList<QQuickItem *>();
    for (QQuickItem *child : children) {
        if (child->inherits("QQuickText"))
            return child->property("text").toString();
    }
    return {};
}

// Unlike the two helpers above, this one needs a cell that exists; the calling test verifies the
// pointer first.
QColor cellTextColour(QQuickItem *cell)
{
    for (QQuickItem *child : cell->childItems()) {
        if (child->inherits("QQuickText"))
            return child->property("color").value<QColor>();
    }
    return {};
}

// Two steps of 255 per channel leave room for rounding between a colour computed in script and the
// pixel drawn from it. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

} // namespace

// All tests share one fixture, so the theme name and the interface scale outlive the test that
// sets them. A test that changes the scale has to put it back, because others measure pixels.
class CompareGridTest : public QObject
{
    Q_OBJECT

    QmlViewFixture fixture;
    // The runner is built from the fixture's engine, and members are constructed in the order they
    // are declared, so the fixture has to stay above it.
    QmlScriptRunner runner{fixture.engine, QStringLiteral("projectfiles/CompareMath.js")};

    // Builds a grid of 700 px in a window of 760 x 520 and returns it as the root item. Callers
    // check the pointer before they use it and report the fixture's failures.
    QQuickItem *showGrid(const QByteArray &grid, const QByteArray &extra = {})
    {
        return fixture.show(gridItem(grid, extra), {760, 520});
    }

    // Cells are looked up by object name. The row is the data row, not the drawn one: in a grid of
    // two rows, cell 0:0 is at the bottom left.
    QQuickItem *cell(QQuickItem *grid, int r, int c)
    {
        return QmlViewFixture::findItem(grid, QStringLiteral("compareCell:%1:%2").arg(r).arg(c));
    }

    // The colour is read at the time of the call, so it belongs to whichever theme is set then. A
    // name the theme does not have gives an invalid colour.
    QColor theme(const char *name) { return fixture.services.theme.property(name).value<QColor>(); }

private slots:
    // If the script library fails to load, Qt Test runs none of the other tests, which saves a
    // long list of failures with the same cause.
    void initTestCase() { QVERIFY2(runner.ready(), qPrintable(runner.errors())); }

    // Each row holds the name of a script function, its arguments as one JSON array, and the
    // expected answer as JSON. That is why an expected string carries its own quotes inside the
    // raw literal.
    void math_data()
    {
        QmlScriptRunner::addRowColumns();
        QTest::newRow("fmt of a missing value is a dash") << "fmt" << "[null, 2]" << R"("—")";
        // Negative digits count as 0, so 2.6 rounds to 3.
        QTest::newRow("fmt with negative digits has no decimals") << "fmt" << "[2.6, -1]" << R"("3")";
        QTest::newRow("fmt without digits counts 0") << "fmt" << "[1.25]" << R"("1")";
        // The change is -12 - (-10) = -2, and -2 / 10 gives -20 %. Dividing by -10 itself would
        // turn this fall into a rise of 20 %.
        QTest::newRow("percent divides by the size of a negative A")
            << "valueAt" << R"([{"a":[-10],"b":[-12]}, "pct", 0])" << "-20";
        // A change from 0 has no finite percentage; the library answers 0 so that no infinity
        // reaches the cell texts or the colour range.
        QTest::newRow("percent of A = 0 is 0") << "valueAt" << R"([{"a":[0],"b":[5]}, "pct", 0])" << "0";
        // 10, 10.5 and 0.5 are exact in binary, so the difference lands on the tolerance itself
        // and the row tests the comparison, not rounding.
        QTest::newRow("difference equal to the tolerance is unchanged")
            << "same" << R"([{"sameShape":true,"tolerance":0.5,"a":[10],"b":[10.5]}, 0])" << "true";
        QTest::newRow("difference over the tolerance is changed")
            << "same" << R"([{"sameShape":true,"tolerance":0.5,"a":[10],"b":[10.625]}, 0])" << "false";
        // Where the grid carries a list of changed flags, the flag decides and the tolerance is
        // not consulted: 0.44 - 0.4354 = 0.0046 is far below 0.5, yet the cell counts as changed.
        QTest::newRow("a cell flagged changed within the tolerance is changed")
            << "same" << R"([{"sameShape":true,"tolerance":0.5,"changed":[true],"a":[0.4354],"b":[0.44]}, 0])"
            << "false";
        // The same rule the other way round: the difference is 1.014, twice the tolerance, but the
        // flag for index 0 is false.
        QTest::newRow("a cell not flagged beyond the tolerance is unchanged")
            << "same" << R"([{"sameShape":true,"tolerance":0.5,"changed":[false, true],"a":[67.986, 1],"b":[69, 2]}, 0])"
            << "true";
        // The two values are equal here. With different shapes an index does not name the same
        // cell on both sides, so equality says nothing.
        QTest::newRow("grids of two sizes have no unchanged cell")
            << "same" << R"([{"sameShape":false,"tolerance":0.5,"a":[10],"b":[10]}, 0])" << "false";
        // The changes are 0, 3 and -1. The largest size, 3, sets both ends, which keeps zero in
        // the middle of the colour scale.
        QTest::newRow("change range is symmetric")
            << "range" << R"([{"sameShape":true,"a":[1,2,3],"b":[1,5,2]}, "delta"])" << R"({"lo":-3,"hi":3})";
        // The range covers 1, 2, 7 and 0 even though side A is shown, so a value has the same
        // colour whether the user looks at A or B.
        QTest::newRow("value range spans both sides")
            << "range" << R"([{"sameShape":true,"a":[1,2],"b":[7,0]}, "a"])" << R"({"lo":0,"hi":7})";
        // The sides cannot be compared cell by cell here, so B's 7, 0 and 9 stay out of the range
        // for A.
        QTest::newRow("value range of two sizes spans the shown side")
            << "range" << R"([{"sameShape":false,"a":[1,2],"b":[7,0,9]}, "a"])" << R"({"lo":1,"hi":2})";
        // A grid without lists still gets a range of some width. Compare the next row, where the
        // values exist but do not differ and the range collapses to zero.
        QTest::newRow("grid without values ranges 0 to 1") << "range" << R"([{}, "delta"])" << R"({"lo":0,"hi":1})";
        QTest::newRow("no change at all ranges 0 to 0")
            << "range" << R"([{"sameShape":true,"a":[1,2],"b":[1,2]}, "pct"])" << R"({"lo":0,"hi":0})";
        // These end colours are tested again from the drawn image and from the surface's legend
        // further down, so a change to them has to be made in all three places.
        QTest::newRow("largest change takes the red end")
            << "deltaColor" << R"([4, {"lo":-4,"hi":4}, {"r":0,"g":0,"b":0}])" << R"("#d14733")";
        QTest::newRow("largest fall takes the blue end")
            << "deltaColor" << R"([-4, {"lo":-4,"hi":4}, {"r":0,"g":0,"b":0}])" << R"("#3861bf")";
        // A tiny change starts 15 % of the way from the card colour to the end colour so that it
        // can be told from no change. From black: 209, 71 and 51 times 0.15 round to 31, 11 and 8,
        // which is 1f0b08.
        QTest::newRow("smallest change is 15 % on the way")
            << "deltaColor" << R"([1e-9, {"lo":-4,"hi":4}, {"r":0,"g":0,"b":0}])" << R"("#1f0b08")";
        // Zero is exempt from the 15 % start. The card's 0.2 per channel is 51 of 255, or 33 in
        // hex.
        QTest::newRow("zero change is the card colour")
            << "deltaColor" << R"([0, {"lo":-4,"hi":4}, {"r":0.2,"g":0.2,"b":0.2}])" << R"("#333333")";
        // A range of zero width would mean a division by zero, so the card colour is given
        // whatever the value is.
        QTest::newRow("all changes zero give the card colour")
            << "deltaColor" << R"([-1e9, {"lo":0,"hi":0}, {"r":0.2,"g":0.2,"b":0.2}])" << R"("#333333")";
        // (9 - 8) / 8 = 12.5 %. The decimal does not depend on the grid's digits, which this grid
        // does not give.
        QTest::newRow("percent cell has one decimal and a plus")
            << "cellText" << R"([{"sameShape":true,"tolerance":0,"a":[8],"b":[9]}, "pct", 0])" << R"("+12.5")";
        // The cell did change, by 5 against a tolerance of 0.5, so it gets no dot; its percentage
        // is the 0 that stands for a change from 0, and zero takes no plus sign.
        QTest::newRow("percent cell of A = 0 reads 0.0")
            << "cellText" << R"([{"sameShape":true,"tolerance":0.5,"a":[0],"b":[5]}, "pct", 0])" << R"("0.0")";
        QTest::newRow("change cell carries its minus sign")
            << "cellText" << R"([{"sameShape":true,"tolerance":0,"digits":2,"a":[3],"b":[1.5]}, "delta", 0])"
            << R"("-1.50")";
        // With two digits the change of 0.0068 would read +0.01, which overstates it. The step of
        // about 0.0068 is finer than a hundredth, so the text gains a third decimal.
        QTest::newRow("change cell shows one storage step finer than its digits")
            << "cellText" << R"([{"sameShape":true,"tolerance":0,"digits":2,"step":0.006802721,"a":[0.4354],"b":[0.4422]}, "delta", 0])"
            << R"("+0.007")";
        // Fields the user has already seen keep their tick, whatever the preview selects: a stays
        // off and b stays on. New fields take the preview's choice, so c is on and d off, and a
        // field the preview no longer has is dropped.
        QTest::newRow("a new preview keeps the user's ticks and ticks what it selects anew")
            << "keptTicks" << R"([{"a":false,"b":true,"gone":true}, {"fields":["a","b","c","d"],"selected":["a","c"]}])"
            << R"({"a":false,"b":true,"c":true,"d":false})";
        // The key holds names that are both in the list and ticked: other is not ticked, and x is
        // ticked but not listed.
        QTest::newRow("the ticked readers as a key")
            << "tickedKey" << R"([["stoich","other"], {"stoich":true,"other":false,"x":true}])" << R"("stoich")";
        // 3.5 - 3 equals the tolerance, so the text follows the same boundary as the check for an
        // unchanged cell.
        QTest::newRow("unchanged change cell is a dot")
            << "cellText" << R"([{"sameShape":true,"tolerance":0.5,"a":[3],"b":[3.5]}, "delta", 0])" << R"("·")";
        // With two sizes one list can end before the other. B has one value here, so index 1 has
        // nothing to show.
        QTest::newRow("value cell past the end of a list is a dash")
            << "cellText" << R"([{"sameShape":false,"digits":1,"a":[1,2],"b":[1]}, "b", 1])" << R"("—")";
        // Heat colours run from light to dark, so the text colour is picked from the fill to stay
        // readable on both.
        QTest::newRow("light fill gets dark text") << "textOn" << "[0.9, 0.9, 0.9]" << R"("#14181d")";
        QTest::newRow("dark fill gets white text") << "textOn" << "[0.2, 0.2, 0.2]" << R"("#ffffff")";
        // The units stand at the high end alone, and in percent mode the sign is a percent sign
        // whatever the grid's own units are.
        QTest::newRow("percent legend") << "legendTexts" << R"([{"digits":1,"units":"%"}, "pct", {"lo":-12.5,"hi":12.5}])"
                                        << R"({"low":"-12.5","high":"+12.5 %"})";
        QTest::newRow("change legend carries the units and no plus")
            << "legendTexts" << R"([{"digits":1,"units":"ms"}, "delta", {"lo":-2,"hi":2}])"
            << R"({"low":"-2.0","high":"2.0 ms"})";
        QTest::newRow("one changed cell") << "changeCountText" << R"([{"sameShape":true,"changedCells":1}])"
                                          << R"("1 cell changed")";
        // Zero takes the plural, so the singular has to test for exactly one.
        QTest::newRow("no changed cell") << "changeCountText" << R"([{"sameShape":true,"changedCells":0}])"
                                         << R"("0 cells changed")";
        // The count of 4 is ignored, because cells of two different shapes cannot be paired.
        QTest::newRow("two sizes show no count") << "changeCountText" << R"([{"sameShape":false,"changedCells":4}])"
                                                 << R"("")";
        // Without axes the text falls back to the cell's place counted from 1.
        QTest::newRow("hover without axes names the cell")
            << "describe" << R"([{"rows":1,"cols":2,"sameShape":true,"digits":1,"a":[1,2],"b":[1,3]}, "delta", 0, 0, "X", "Y"])"
            << R"("Cell 1: 1.0 → 1.0")";
        // Row numbers count from the top while data row 0 is drawn at the bottom: with 2 rows,
        // data row 0 is row 2 - 0 = 2 from the top. The axis value is still taken by the data row,
        // so MAP is yA[0] = 95.
        QTest::newRow("hover with axes and units")
            << "describe"
            << R"([{"rows":2,"cols":1,"sameShape":true,"digits":1,"units":"%","a":[85,1],"b":[87.5,1],"xA":[800],"yA":[95,100]}, "delta", 0, 0, "RPM", "MAP"])"
            << R"("Row 2 from the top, column 1 at RPM 800, MAP 95: 85.0 → 87.5 %")";
        // Axes that repeat a value: each cell still reads by its row and
        // column as drawn (the last data row on top), beside the axis values
        // it lies at.
        QTest::newRow("hover names the cell by the table's title, row and column as drawn")
            << "describe"
            << R"([{"title":"VE Table","field":"veTable","rows":2,"cols":3,"sameShape":true,"digits":0,"a":[1,2,3,4,5,6],"b":[1,2,3,4,9,6],"xA":[0,0,0],"yA":[0,0]}, "delta", 1, 1, "RPM", "Fuel Load"])"
            << R"("VE Table, row 1 from the top, column 2 at RPM 0, Fuel Load 0: 5 → 9")";
        // 3 rows less data row 0 make row 3 from the top. The mode is "a", yet both sides are
        // named, since the shapes agree.
        QTest::newRow("hover names a table without a title by its field")
            << "describe"
            << R"([{"field":"veTable","rows":3,"cols":1,"sameShape":true,"digits":0,"a":[1,2,3],"b":[1,2,4],"xA":[500],"yA":[20,40,60]}, "a", 0, 0, "RPM", "MAP"])"
            << R"("veTable, row 3 from the top, column 1 at RPM 500, MAP 20: 1 → 1")";
        // Each side names the cell by its own axes where they differ.
        QTest::newRow("hover gives each side's own axis values")
            << "describe"
            << R"([{"title":"VE Table","rows":2,"cols":2,"sameShape":true,"digits":0,"units":"%","a":[77,1,2,3],"b":[0,1,2,3],"xA":[0,0],"yA":[0,0],"xB":[700,800],"yB":[100,110]}, "delta", 0, 0, "RPM", "Fuel Load"])"
            << R"("VE Table, row 2 from the top, column 1 at RPM 0, Fuel Load 0 in A and RPM 700, Fuel Load 100 in B: 77 → 0 %")";
        // The two axes are compared by their values; equal ones would repeat the same words twice.
        QTest::newRow("the same axes on both sides are named once")
            << "describe"
            << R"([{"title":"VE Table","rows":2,"cols":1,"sameShape":true,"digits":0,"a":[1,2],"b":[1,3],"xA":[700],"yA":[100,110],"xB":[700],"yB":[100,110]}, "pct", 1, 0, "RPM", "MAP"])"
            << R"("VE Table, row 1 from the top, column 1 at RPM 700, MAP 110: 2 → 3")";
        // A curve has a single row, so neither a row nor the Y label is mentioned, and the point
        // is counted from 1.
        QTest::newRow("hover names a curve's point by its place")
            << "describe"
            << R"([{"kind":"curve","title":"Warmup Enrichment","field":"wueRates","rows":1,"cols":3,"sameShape":true,"digits":0,"a":[1,2,3],"b":[1,2,4],"xA":[-40,0,40]}, "delta", 0, 2, "Coolant", "Y"])"
            << R"("Warmup Enrichment, point 3 at Coolant 40: 3 → 4")";
        // Value and axis both come from B: b[1] is 8 and xB[1] is 20, where A's axis would have
        // given 2. With one row, the row is left out.
        QTest::newRow("two sizes: the shown side's axes")
            << "describe" << R"([{"title":"T","rows":1,"cols":3,"sameShape":false,"digits":0,"a":[1,2],"b":[7,8,9],"xA":[1,2],"xB":[10,20,30]}, "b", 0, 1, "X", "Y"])"
            << R"("T, column 2 at X 20: 8")";
        QTest::newRow("hover on two sizes shows the shown side")
            << "describe" << R"([{"rows":1,"cols":2,"sameShape":false,"digits":0,"a":[1,2],"b":[7,8,9]}, "b", 0, 1, "X", "Y"])"
            << R"("Cell 2: 8")";
        // The trailing colon and spaces of the label are cut off. The last argument maps fields to
        // their ticks, and a true entry adds the note that the axis will be written.
        QTest::newRow("an axis heading without the label's colon nor the axis's name")
            << "axisHeading" << R"([{"axis":"y","field":"fuelLoadBins"}, "Fuel Load:  ", {"fuelLoadBins":true}])"
            << R"("Fuel Load axis  ·  will be written")";
        // Without a label the heading falls back to the axis letter; the third argument may be
        // left out.
        QTest::newRow("an axis heading without a label") << "axisHeading" << R"([{"axis":"y","field":"b"}, ""])"
                                                         << R"("Y axis")";
        QTest::newRow("a hover label without its colon") << "axisLabel" << R"(["Fuel Load: "])" << R"("Fuel Load")";
        // The fields keep their given order, and one without a title appears under its own name.
        QTest::newRow("what applying writes, by the fields' titles")
            << "writesText"
            << R"([true, ["veTable","rpmBins","other"], {"veTable":"VE Table","rpmBins":"VE Table RPM axis"}])"
            << R"("Restore Selected writes 3 field(s): VE Table, VE Table RPM axis, other")";
        // Labels sit at a fixed step from the first point, so the last point, index 16, goes
        // without one; forcing it in would put it right beside index 15.
        QTest::newRow("17 points label every third") << "labelIndices" << "[17]" << "[0,3,6,9,12,15]";
        // A single point cannot be spread over the width by dividing by count - 1, which would be
        // zero.
        QTest::newRow("one point sits in the middle") << "graphX" << "[0, 1, 252]" << "140";
        // A scale from 3 to 3 has no height to divide by, so it is opened by 1 on either side.
        QTest::newRow("flat curve widens its scale") << "graphScale" << R"([{"lo":3,"hi":3}])" << R"({"lo":2,"hi":4})";
        // The arguments are the pointer's x, the graph's width and the number of points; x = 900
        // lies far beyond the width of 252 and gives the last index, 5 - 1 = 4.
        QTest::newRow("graph hover clamps to the last point") << "hoverIndex" << "[900, 252, 5]" << "4";
        // The fourth argument is the label size in pixels. At 17 the first of two points lies at
        // 62 and the last at 233, which leaves 252 - 233 = 19 px at the right.
        QTest::newRow("larger labels leave the graph more room") << "graphX" << "[0, 2, 252, 17]" << "62";
        QTest::newRow("the last point with larger labels") << "graphX" << "[1, 2, 252, 17]" << "233";
        // The inverse of the row for the first point: x = 62 has to lead back to index 0, so both
        // functions must use the same margins for a given label size.
        QTest::newRow("hover with larger labels") << "hoverIndex" << "[62, 252, 5, 17]" << "0";
        QTest::newRow("tooltip of a curve") << "includeTip" << R"([{"kind":"curve"}])" << R"("Apply this curve")";
        // An array is called a table in the texts the user sees; its kind decides the grid's
        // defaults, not its name.
        QTest::newRow("tooltip of an array") << "includeTip" << R"([{"kind":"array"}])" << R"("Apply this table")";
        // One box stands for all fields of the grid, and one ticked field is enough to tick it.
        QTest::newRow("box ticked while one field is true")
            << "includeChecked" << R"([{"fields":["a","b"]}, {"a":false,"b":true}])" << "true";
        // The string "true" does not count; the value has to be the boolean.
        QTest::newRow("box clear without a true field")
            << "includeChecked" << R"([{"fields":["a"]}, {"a":"true"}])" << "false";
        // Without breakpoints the label is the data index itself, counted from 0, unlike the
        // places in the hover text.
        QTest::newRow("row labels are indices without breakpoints")
            << "rowLabel" << R"([{"rows":3}, "delta", 2])" << R"("2")";
        QTest::newRow("a single row has no label") << "rowLabel" << R"([{"rows":1}, "delta", 0])" << R"("")";
        // In mode b the label is read from xB, so a column whose breakpoints differ is labelled
        // with the side on show: 2 with one digit, not 1.
        QTest::newRow("column labels follow B's axis in mode b")
            << "columnLabel" << R"([{"xA":[1],"xB":[2],"xDigits":1}, "b", 0])" << R"("2.0")";
    }

    void math() { runner.compareRow(); }

    // Each row gives a grid and what it should show before anyone has chosen a mode or a view.
    void defaultsPerKind_data()
    {
        QTest::addColumn<QByteArray>("grid");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<bool>("viewChoice");
        QTest::addColumn<bool>("sizeNote");

        // The order counts, because the offered modes are compared as a list.
        const QStringList all{"a", "b", "delta", "pct"};
        QTest::newRow("table of one size opens on the change")
            << QByteArray(kTableGrid) << "delta" << "table" << all << true << false;
        QTest::newRow("curve opens on B in the graph")
            << QByteArray(R"({kind: "curve", field: "wue", rows: 1, cols: 3, sameShape: true, a: [1, 2, 3],
                             b: [1, 2, 4], tolerance: 0.5, digits: 0})")
            << "b" << "graph" << all << true << false;
        QTest::newRow("array opens on the change without a view choice")
            << QByteArray(R"({kind: "array", field: "spare", rows: 1, cols: 3, sameShape: true, a: [1, 2, 3],
                             b: [1, 2, 4], tolerance: 0.5, digits: 0})")
            << "delta" << "table" << all << false << false;
        // The change modes need cells that can be paired, so they are not offered. B has three
        // values for four cells, which also checks that a short list is drawn without a warning.
        QTest::newRow("grid of two sizes offers only the sides")
            << QByteArray(R"({kind: "table", field: "t", rows: 2, cols: 2, sameShape: false, a: [1, 2, 3, 4],
                             b: [1, 2, 3], tolerance: 0.5, digits: 0})")
            << "b" << "table" << QStringList{"a", "b"} << true << true;
        // A surface needs at least two rows to span, so the choice between table and 3-D is
        // hidden.
        QTest::newRow("one-row table offers no 3-D choice")
            << QByteArray(R"({kind: "table", field: "t", rows: 1, cols: 4, sameShape: true, a: [1, 2, 3, 4],
                             b: [1, 2, 3, 5], tolerance: 0.5, digits: 0})")
            << "delta" << "table" << all << false << false;
    }

    // The item is created without a mode or view binding, so what it reports are the component's
    // own defaults.
    void defaultsPerKind()
    {
        QFETCH(QByteArray, grid);
        QFETCH(QString, mode);
        QFETCH(QString, view);
        QFETCH(QStringList, modes);
        QFETCH(bool, viewChoice);
        QFETCH(bool, sizeNote);
        QQuickItem *item = showGrid(grid);
        QVERIFY2(item, qPrintable(failures(fixture)));
        QCOMPARE(item->property("mode").toString(), mode);
        QCOMPARE(item->property("view").toString(), view);
        QStringList offered;
        const QString field = item->property("fieldName").toString();
        QQuickItem *modeChoice = QmlViewFixture::findItem(item, QStringLiteral("compareMode:") + field);
        QVERIFY(modeChoice);
        // Each option is itself a list whose first entry is the mode's key.
        for (const QVariant &option : listOf(modeChoice->property("options")))
            offered << listOf(option).value(0).toString();
        QCOMPARE(offered, modes);
        // The view choice is found by its position, as the second child beside the mode choice.
        // Putting another item between the two would make this test look at the wrong one.
        QQuickItem *viewSeg = modeChoice->parentItem()->childItems().value(1);
        QVERIFY(viewSeg);
        QCOMPARE(viewSeg->isVisible(), viewChoice);
        QCOMPARE(QmlViewFixture::findItem(item, QStringLiteral("compareSizeNote"))->isVisible(), sizeNote);
        // The count and the size note exclude each other: the count's text is empty exactly when
        // the note is visible.
        QCOMPARE(QmlViewFixture::findItem(item, QStringLiteral("compareChangeCount"))->property("text").toString().isEmpty(),
                 sizeNote);
        // A failing binding does not stop QML from creating the item, so the collected warnings
        // have to be checked as well.
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
    }

    // The cells A's record names as the user's own changes carry a mark,
    // their hover says so, and a note counts them; only where asked.
    void theUsersChoicesAreMarked_data()
    {
        QTest::addColumn<bool>("mark");
        QTest::newRow("marked") << true;
        QTest::newRow("not asked") << false;
    }

    void theUsersChoicesAreMarked()
    {
        QFETCH(bool, mark);
        QByteArray grid = kTableGrid;
        // The replacement needs the exact text "axesDiffer: false" in the table above; if that
        // text changes, no list is added and the marked row fails. Index 1 of the list is row 0,
        // column 1.
        grid.replace("axesDiffer: false", "axesDiffer: false, chosen: [false, true, false, false, false, false]");
        QQuickItem *item = showGrid(grid, mark ? "markChoices: true" : "");
        QVERIFY(item);
        QQuickItem *chosen = QmlViewFixture::findItem(item, QStringLiteral("compareChosen:0:1"));
        // A mark exists for unchosen cells too and is hidden, so the test can tell a hidden mark
        // from a missing one.
        QQuickItem *other = QmlViewFixture::findItem(item, QStringLiteral("compareChosen:1:2"));
        QVERIFY(chosen && other);
        QCOMPARE(chosen->isVisible(), mark);
        QVERIFY(!other->isVisible());
        QQuickItem *note = QmlViewFixture::findItem(item, QStringLiteral("compareChosenNote"));
        QVERIFY(note);
        QCOMPARE(note->isVisible(), mark);
        QVariant answer;
        // An untyped QML function takes and returns QVariant, so both the arguments and the answer
        // have to be passed as such, or the call is not found.
        QVERIFY(QMetaObject::invokeMethod(item, "describe", Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, 0),
                                          Q_ARG(QVariant, 1)));
        const QString described = answer.toString();
        QCOMPARE(described.endsWith(QStringLiteral(" · your change")), mark);
        QVERIFY2(described.startsWith(QStringLiteral("VE Table, row 2 from the top, column 2 at RPM 1600, MAP 30: ")), qPrintable(described));
    }

    void modeStaysWhenTheGridChanges()
    {
        QQuickItem *item = showGrid(kTableGrid);
        QVERIFY(item);
        QQuickItem *choice = QmlViewFixture::findItem(item, QStringLiteral("compareMode:veTable"));
        QVERIFY(choice);
        // Emitting the choice's signal stands in for a click on "pct" and takes the same path into
        // the grid.
        QVERIFY(QMetaObject::invokeMethod(choice, "picked", Q_ARG(QString, QStringLiteral("pct"))));
        QCOMPARE(item->property("mode").toString(), QStringLiteral("pct"));
        // The property gives a copy of the map, so the changed copy has to be set again for the
        // bindings to notice it.
        QVariantMap curve = mapOf(item->property("grid"));
        curve.insert(QStringLiteral("kind"), QStringLiteral("curve"));
        item->setProperty("grid", curve);
        // A curve would open on B, so reading pct here shows that the user's pick outlives a new
        // grid.
        QCOMPARE(item->property("mode").toString(), QStringLiteral("pct"));
        QCOMPARE(item->property("view").toString(), QStringLiteral("graph")); // still its default binding
    }

    // Cell (0,0) goes from 10 to 10.5 with a tolerance of 0.5. The two change modes treat it as
    // unchanged, and the two value modes show each side's number.
    void toleranceBoundary_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        QTest::newRow("change") << "delta" << "·" << true;
        QTest::newRow("change %") << "pct" << "·" << true;
        QTest::newRow("A") << "a" << "10.0" << false;
        QTest::newRow("B") << "b" << "10.5" << false;
    }

    void toleranceBoundary()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        QQuickItem *item = showGrid(kTableGrid, "mode: \"" + mode.toUtf8() + "\"");
        QVERIFY2(item, qPrintable(failures(fixture)));
        QQuickItem *boundary = cell(item, 0, 0);
        QVERIFY(boundary);
        QCOMPARE(cellText(boundary), text);
        const QColor card = theme("cardBackground");
        if (dotted) {
            QCOMPARE(cellColour(boundary), card);
            QCOMPARE(cellTextColour(boundary), theme("textMuted"));
        } else {
            // The range 0 to 60 spans both sides of the table: its smallest value is A's 0 and its
            // largest A's 60. The expected colour comes from the table editor's own function, so
            // the two views have to agree exactly.
            QCOMPARE(cellColour(boundary), fixture.services.app.tableEditor()->heatColor(text.toDouble(), 0, 60));
        }
        // The grid's count leaves the boundary cell out.
        QCOMPARE(QmlViewFixture::findItem(item, QStringLiteral("compareChangeCount"))->property("text").toString(),
                 QStringLiteral("3 cells changed"));
    }

    void dataRowZeroIsAtTheBottom()
    {
        QQuickItem *item = showGrid(kTableGrid);
        QVERIFY(item);
        QQuickItem *bottom = cell(item, 0, 0);
        QQuickItem *top = cell(item, 1, 0);
        QVERIFY(bottom && top);
        // Scene y grows downwards, so the smaller y is the higher cell.
        QVERIFY(top->mapToScene({}).y() < bottom->mapToScene({}).y());
        QVERIFY(cell(item, 0, 1)->mapToScene({}).x() > bottom->mapToScene({}).x());
        // Hovering a cell tells its position by the axes.
        QTest::mouseMove(fixture.window.get(), top->mapToScene({27, 11}).toPoint());
        // The hover arrives through the event loop, so the text is polled. Row 1, column 0 is
        // index 1 * 3 + 0 = 3, where A has 0 and B has 4.
        QTRY_COMPARE(item->property("hoverText").toString(), QStringLiteral("VE Table, row 1 from the top, column 1 at RPM 800, MAP 60: 0.0 → 4.0 %"));
    }

    // The largest rise and the largest fall (8 each) reach the full end
    // colours; the percent cell of A = 0 is "0.0" on the card colour.
    void symmetricColoursInTheImage()
    {
        QQuickItem *item = showGrid(kTableGrid);
        QVERIFY(item);
        // The window has to have drawn the grid once, or the grabbed image could be empty.
        QVERIFY(fixture.nextFrame());
        const QImage image = fixture.window->grabWindow();
        QVERIFY(!image.isNull());
        // The image is kept for looking at; whether saving it works is not part of the test.
        QDir().mkpath(QStringLiteral("grabs"));
        image.save(QStringLiteral("grabs/comparegrid-change.png"));
        // The grabbed image is in device pixels while item positions are logical, so on a screen
        // with a ratio of 2 every position has to be doubled.
        const qreal ratio = image.devicePixelRatio();
        const auto pixel = [&](int r, int c) {
            // Two pixels in from the corner is clear of the cell's text, so the sample is the
            // fill.
            const QPointF at = cell(item, r, c)->mapToScene({2, 2});
            return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
        };
        // 28 - 20 = 8 is the largest change in the grid, so it gets the full red end; 52 - 60 = -8
        // below gets the full blue one.
        QVERIFY(near(pixel(0, 1), QColor(209, 71, 51)));
        QVERIFY(near(pixel(1, 2), QColor(56, 97, 191)));
        QVERIFY(near(pixel(0, 2), theme("cardBackground")));
        // This cell does differ, by 0.5, but at the tolerance it takes no tint.
        QVERIFY(near(pixel(0, 0), theme("cardBackground")));

        item->setProperty("mode", QStringLiteral("pct"));
        QCOMPARE(cellText(cell(item, 1, 0)), QStringLiteral("0.0"));
        QCOMPARE(cellColour(cell(item, 1, 0)), theme("cardBackground"));
        // (28 - 20) / 20 = 40 %.
        QCOMPARE(cellText(cell(item, 0, 1)), QStringLiteral("+40.0"));
    }

    // A 16 x 16 table wider than a narrow card: the scroll bar under the grid
    // leaves the RPM labels of the bottom row whole, at the start and at
    // the far end of the scroll, in both themes.
    void axisLabelsClearTheScrollBar_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void axisLabelsClearTheScrollBar()
    {
        QFETCH(QString, theme);
        fixture.services.theme.setThemeName(theme);
        QStringList a;
        QStringList b;
        QStringList rpm;
        QStringList load;
        // Every seventh value of B is raised by 3, well over the tolerance. Indices 0, 7 and so on
        // to 252 make 37 cells, the number the grid states as changedCells.
        for (int i = 0; i < 256; ++i) {
            a << QString::number(40 + i % 50);
            b << QString::number(40 + i % 50 + (i % 7 == 0 ? 3 : 0));
        }
        for (int i = 0; i < 16; ++i) {
            rpm << QString::number(500 * (i + 1));
            load << QString::number(20 + 10 * i);
        }
        // Both sides share their axes through the repeated placeholders. All four lists are filled
        // in by one call, so nothing inside a list can be taken for a placeholder.
        const QByteArray grid = QStringLiteral(
                                    "{ kind: \"table\", title: \"VE Table\", field: \"veTable\", fields: [\"veTable\"], "
                                    "rows: 16, cols: 16, sameShape: true, tolerance: 0.5, digits: 0, units: \"%\", "
                                    "a: [%1], b: [%2], xA: [%3], xB: [%3], yA: [%4], yB: [%4], xDigits: 0, yDigits: 0, "
                                    "xLabel: \"RPM\", yLabel: \"MAP\", changedCells: 37, axesDiffer: false }")
                                    .arg(a.join(','), b.join(','), rpm.join(','), load.join(','))
                                    .toUtf8();
        // Narrower than sixteen columns of the smallest cells.
        QQuickItem *root = fixture.show("Item { CompareGrid { objectName: \"grid\"; width: 560; grid: (" + grid + ") } }",
                                        {1280, 800});
        QVERIFY(root);
        QQuickItem *item = QmlViewFixture::findItem(root, QStringLiteral("grid"));
        QVERIFY(item);
        item->setProperty("mode", QStringLiteral("b"));
        QVERIFY(fixture.nextFrame());
        QQuickItem *table = QmlViewFixture::findItem(item, QStringLiteral("compareTable"));
        QVERIFY(table && table->isVisible());
        // Without columns that overflow there would be no scroll bar, and the checks below would
        // prove nothing. The wait gives the table time to lay out its columns.
        QTRY_VERIFY2(table->property("contentWidth").toDouble() > table->width(),
                     qPrintable(QStringLiteral("%1 in %2").arg(table->property("contentWidth").toDouble()).arg(table->width())));
        QQuickItem *bar = nullptr;
        // The bar has no object name, so it is picked out of the table's children by class and
        // orientation; a vertical bar can be among them.
        for (QQuickItem *child : table->childItems())
            if (child->inherits("QQuickScrollBar") && child->property("orientation").toInt() == Qt::Horizontal)
                bar = child;
        QVERIFY(bar && bar->isVisible());
        // Both boxes are taken in scene coordinates so that labels, table and bar can be compared
        // directly.
        const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const QRectF view = table->mapRectToScene(QRectF(0, 0, table->width(), table->height()));
        for (const double scroll : {0.0, 1.0}) {
            table->setProperty("contentX", scroll * (table->property("contentWidth").toDouble() - table->width()));
            // The bottom margin belongs to the scroll range. A table that fits its height gives a
            // negative rest, which is held at 0.
            table->setProperty("contentY", scroll * std::max(0.0, table->property("contentHeight").toDouble()
                                                                     + table->property("bottomMargin").toDouble()
                                                                     - table->height()));
            QVERIFY(fixture.nextFrame());
            int seen = 0;
            for (int c = 0; c < 16; ++c) {
                QQuickItem *label = QmlViewFixture::findItem(item, QStringLiteral("compareColumnLabel:%1").arg(c));
                QVERIFY(label);
                QCOMPARE(label->property("text").toString(), rpm.at(c));
                const double left = label->mapToScene(QPointF(0, 0)).x();
                if (left < view.left() || left + label->width() > view.right())
                    continue; // scrolled out of the card
                ++seen;
                // The text's own line, centred in the label.
                const QPointF middle = label->mapToScene(QPointF(0, label->height() / 2));
                const double half = label->property("contentHeight").toDouble() / 2;
                QVERIFY2(middle.y() - half >= view.top() && middle.y() + half <= barBox.top(),
                         qPrintable(QStringLiteral("label %1 from %2 to %3, the bar from %4")
                                        .arg(rpm.at(c))
                                        .arg(middle.y() - half)
                                        .arg(middle.y() + half)
                                        .arg(barBox.top())));
            }
            // Labels cut off at the sides were skipped above, so a minimum is needed: if all were
            // skipped, the loop would pass without checking one.
            QVERIFY(seen >= 8);
        }
        QDir().mkpath(QStringLiteral("grabs"));
        fixture.window->grabWindow().save(QStringLiteral("grabs/comparegrid-axis-%1.png").arg(theme));
    }

    // A table whose axes differ, at 75 and 150 % in a card as wide as the
    // Compare Tunes window gives it on a laptop's screen and on a 1920 x 1080
    // one: each axis's heading and its "A: …" and "B: …" lines stand one
    // below the other, none drawn over another, in both themes.
    void axisLinesStandApart_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        // Three sizes, three widths and two themes give 18 rows, with names such as "75 %, 420 px,
        // Dark".
        for (const double size : {0.75, 1.0, 1.5}) {
            for (const int width : {420, 740, 1500}) {
                for (const char *theme : {"Dark", "Light"})
                    QTest::addRow("%d %%, %d px, %s", int(size * 100), width, theme) << size << width << QString::fromLatin1(theme);
            }
        }
    }
    void axisLinesStandApart()
    {
        QFETCH(double, size);
        QFETCH(int, width);
        QFETCH(QString, theme);
        fixture.services.theme.setUiScale(size);
        fixture.services.theme.setThemeName(theme);
        // A failing QVERIFY returns from the function at once; the guard restores the scale even
        // then, so the tests that follow are not measured at the wrong size.
        const auto reset = qScopeGuard([this] { fixture.services.theme.setUiScale(1.0); });
        QStringList a;
        QStringList b;
        QStringList rpmA;
        QStringList rpmB;
        QStringList loadA;
        QStringList loadB;
        for (int i = 0; i < 256; ++i) {
            a << QString::number(40 + i % 50);
            b << QString::number(40 + i % 50 + (i % 7 == 0 ? 3 : 0));
        }
        for (int i = 0; i < 16; ++i) {
            // The fractions make long numbers such as 500.25 and 700.5, so the axis lines take
            // more than one line of text in a narrow card, where an overlap would show.
            rpmA << QString::number(500 * (i + 1) + 0.25);
            rpmB << QString::number(500 * (i + 1) + 200.5);
            loadA << QString::number(20 + 10 * i);
            loadB << QString::number(30 + 10 * i);
        }
        // Each axis list is used twice: as the table's breakpoints and in the axes entry that the
        // "A:" and "B:" lines are made from.
        const QByteArray grid = QStringLiteral(
                                    "{ kind: \"table\", title: \"VE Table\", field: \"veTable\", fields: [\"veTable\", \"rpmBins\", \"mapBins\"], "
                                    "rows: 16, cols: 16, sameShape: true, tolerance: 0.5, digits: 0, units: \"%\", "
                                    "a: [%1], b: [%2], xA: [%3], xB: [%4], yA: [%5], yB: [%6], xDigits: 0, yDigits: 0, "
                                    "xLabel: \"RPM\", yLabel: \"Fuel Load\", changedCells: 37, axesDiffer: true, "
                                    "axes: [{ field: \"rpmBins\", axis: \"x\", label: \"RPM\", a: [%3], b: [%4], digits: 2, units: \"rpm\" },"
                                    "       { field: \"mapBins\", axis: \"y\", label: \"Fuel Load\", a: [%5], b: [%6], digits: 0, units: \"kPa\" }] }")
                                    .arg(a.join(','), b.join(','), rpmA.join(','), rpmB.join(','), loadA.join(','), loadB.join(','))
                                    .toUtf8();
        QQuickItem *root = fixture.show("Item { CompareGrid { objectName: \"grid\"; width: " + QByteArray::number(width)
                                            + "; grid: (" + grid + ") } }",
                                        {width + 40, 900});
        QVERIFY(root);
        QQuickItem *item = QmlViewFixture::findItem(root, QStringLiteral("grid"));
        QVERIFY(item);
        QVERIFY(fixture.nextFrame());
        // Wrapped text can change the height of the lines above and below it, so a second frame is
        // awaited before anything is measured.
        QVERIFY(fixture.nextFrame());
        // The box is that of the text as drawn, not of its item. Text can run past the bottom of
        // its item, and it is the drawn text that must not meet the next line.
        const auto painted = [](QQuickItem *text) {
            return text->mapRectToScene(QRectF(0, 0, text->property("contentWidth").toDouble(),
                                               text->property("contentHeight").toDouble()));
        };
        int axes = 0;
        for (const char *field : {"rpmBins", "mapBins"}) {
            QQuickItem *block = QmlViewFixture::findItem(item, QStringLiteral("compareAxis:") + QLatin1String(field));
            QVERIFY2(block && block->isVisible(), field);
            ++axes;
            QList<QQuickItem *> lines;
            for (const char *name : {"compareAxisHeading", "compareAxisA", "compareAxisB"}) {
                // The three line names repeat in each axis block, so the search starts at the
                // block and not at the grid.
                QQuickItem *line = QmlViewFixture::findItem(block, QLatin1String(name));
                QVERIFY2(line && line->isVisible(), name);
                lines << line;
            }
            QVERIFY(lines.at(1)->property("text").toString().startsWith(QStringLiteral("A: ")));
            QVERIFY(lines.at(2)->property("text").toString().startsWith(QStringLiteral("B: ")));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QRectF above = painted(lines.at(i - 1));
                const QRectF below = painted(lines.at(i));
                // Half a pixel is allowed for positions that fall between pixels at a scaled size.
                QVERIFY2(above.bottom() <= below.top() + 0.5,
                         qPrintable(QStringLiteral("%1's %2 (%3 lines) ends at %4, %5 starts at %6")
                                        .arg(QLatin1String(field), lines.at(i - 1)->objectName())
                                        .arg(lines.at(i - 1)->property("lineCount").toInt())
                                        .arg(above.bottom())
                                        .arg(lines.at(i)->objectName())
                                        .arg(below.top())));
            }
        }
        QCOMPARE(axes, 2);
        QDir().mkpath(QStringLiteral("grabs"));
        fixture.window->grabWindow().save(
            QStringLiteral("grabs/comparegrid-axes-%1-%2-%3.png").arg(int(size * 100)).arg(width).arg(theme.toLower()));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
    }

    void includeBoxAsksForTheFields()
    {
        QQuickItem *none = showGrid(kTableGrid);
        QVERIFY(none);
        // Without a map of selections the box still exists but is hidden.
        QVERIFY(!QmlViewFixture::findItem(none, QStringLiteral("compareInclude:veTable"))->isVisible());

        QQuickItem *item = showGrid(kTableGrid, "selections: ({ veTable: false, rpmBins: false })");
        QVERIFY(item);
        QQuickItem *box = QmlViewFixture::findItem(item, QStringLiteral("compareInclude:veTable"));
        QVERIFY(box && box->isVisible());
        QVERIFY(!box->property("checked").toBool());
        // The signal is declared in QML and has no C++ member to point to, so the spy needs the
        // string form, with the parameter types written exactly.
        QSignalSpy toggled(item, SIGNAL(selectionToggled(QVariant,bool)));
        QVERIFY(fixture.nextFrame());
        click(fixture.window.get(), box);
        QCOMPARE(toggled.count(), 1);
        // One click asks for all of the grid's fields, the table together with its axis, in the
        // order of its fields list.
        QCOMPARE(listOf(toggled.first().at(0)), (QVariantList{"veTable", "rpmBins"}));
        QCOMPARE(toggled.first().at(1).toBool(), true);
        // The box follows the host's map.
        item->setProperty("selections", QVariantMap{{"veTable", false}, {"rpmBins", true}});
        // One true field of two is enough for the tick, and it comes from the new map, not from
        // the click.
        QVERIFY(box->property("checked").toBool());
    }

    void surfaceShowsTheChangeWithTheLastRowOnTop()
    {
        QQuickItem *item = showGrid(kTableGrid);
        QVERIFY(item);
        item->setProperty("view", QStringLiteral("3d"));
        QQuickItem *loader = QmlViewFixture::findItem(item, QStringLiteral("compareSurface"));
        // The loader is active while the 3-D view is chosen, so the other views do not carry the
        // cost of a surface.
        QVERIFY(loader && loader->property("active").toBool());
        QTRY_VERIFY(QmlViewFixture::findItem(item, QStringLiteral("tableSurface")));
        const QVariantMap data = mapOf(callView(item, "surfaceData"));
        // The limits are symmetric around zero like the colour range, from the largest change of
        // 8.
        QCOMPARE(data.value("zMin").toDouble(), -8.0);
        QCOMPARE(data.value("zMax").toDouble(), 8.0);
        // The rows are handed over in reverse: data row 1 with 4, 0, -8 comes first, then data row
        // 0 with 0.5, 8, 0. The y values below have to be reversed with them.
        QCOMPARE(listOf(data.value("z")), (QVariantList{4, 0, -8, 0.5, 8, 0}));
        QCOMPARE(listOf(data.value("y")), (QVariantList{60, 30}));
        // Entry 3 is data row 0, column 0, the first cell of the second row handed over. Its
        // height keeps the real 0.5 while its label is the dot for an unchanged cell.
        QCOMPARE(listOf(data.value("labels")).value(3).toString(), QStringLiteral("·"));
        const QVariantList legend = listOf(data.value("legend"));
        // The legend runs in 64 steps from the blue end to the red end, the same colours the cells
        // use.
        QCOMPARE(legend.size(), 64);
        QCOMPARE(legend.first().toString(), QStringLiteral("#3861bf"));
        QCOMPARE(legend.last().toString(), QStringLiteral("#d14733"));
        QCOMPARE(data.value("cursor").toInt(), -1);
        item->setProperty("view", QStringLiteral("table"));
        QVERIFY(!loader->property("active").toBool());
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
    }

    // The graph's labels follow the interface size; its x labels stay
    // apart and whole, thinned where a long curve's would meet.
    void curveGraphLabelsFollowTheSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void curveGraphLabelsFollowTheSize()
    {
        QFETCH(double, size);
        fixture.services.theme.setUiScale(size);
        const auto reset = qScopeGuard([this] { fixture.services.theme.setUiScale(1.0); });
        QQuickItem *item = showGrid(R"({kind: "curve", field: "wue", title: "Warmup", rows: 1, cols: 16,
                                        sameShape: true, a: [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],
                                        b: [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16], tolerance: 0.5, digits: 0,
                                        xDigits: 1, xA: [-40.5,-26.5,-10.5,5.5,20.5,35.5,50.5,65.5,80.5,95.5,110.5,125.5,
                                                         140.5,155.5,170.5,185.5],
                                        xB: [-40.5,-26.5,-10.5,5.5,20.5,35.5,50.5,65.5,80.5,95.5,110.5,125.5,140.5,
                                             155.5,170.5,185.5]})");
        QVERIFY(item);
        QQuickItem *graph = QmlViewFixture::findItem(item, QStringLiteral("compareGraph"));
        QVERIFY(graph && graph->isVisible());
        // 360 px is too narrow for sixteen labels such as "-40.5" at the larger sizes, so the
        // thinning has to act.
        graph->setWidth(360);
        QVERIFY(fixture.nextFrame());
        // 11 px scales to 8.25, 11 and 16.5. lround takes halves away from zero, so the sizes are
        // 8, 11 and 17.
        QCOMPARE(graph->property("labelPixelSize").toInt(), int(std::lround(11 * size)));
        QVariant labels;
        QVERIFY(QMetaObject::invokeMethod(graph, "xLabels", Q_RETURN_ARG(QVariant, labels)));
        const QVariantList list = labels.toList();
        // With fewer than two labels there would be no neighbours to compare.
        QVERIFY(list.size() >= 2);
        double before = -1;
        for (const QVariant &entry : list) {
            const QVariantMap label = entry.toMap();
            // A label's x is its centre, so half the width is taken off for the left edge. The
            // previous right edge starts at -1, which lets the first label pass.
            const double left = label.value("x").toDouble() - label.value("width").toDouble() / 2;
            const double right = left + label.value("width").toDouble();
            QVERIFY2(left >= 0 && right <= graph->width() + 0.01, qPrintable(label.value("text").toString()));
            QVERIFY2(left >= before, qPrintable(label.value("text").toString() + " meets the label before it"));
            before = right;
        }
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
    }

    // A single point with the same value on both sides meets two edge cases at once: no spacing
    // between points, and a scale from 3 to 3 that has to be widened.
    void curveGraphDrawsWithoutWarnings()
    {
        QQuickItem *item = showGrid(R"({kind: "curve", field: "wue", title: "Warmup", rows: 1, cols: 1,
                                        sameShape: true, a: [3], b: [3], tolerance: 0.5, digits: 0})");
        QVERIFY(item);
        QVERIFY(QmlViewFixture::findItem(item, QStringLiteral("compareGraph"))->isVisible());
        QVERIFY(fixture.nextFrame());
        QCOMPARE(QmlViewFixture::findItem(item, QStringLiteral("compareHint"))->property("text").toString(),
                 QStringLiteral("Point at the graph to read A → B."));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
    }
};

// Supplies main() and runs the private slots, each with the rows of its _data slot. The class is
// declared in a source file, so moc's output for it has to be included at the end, after the
// class.
QTEST_MAIN(CompareGridTest)
#include "tst_comparegrid.moc"
