// The arithmetic of the table, curve, rebin and surface views, checked
// without drawing: each row calls one function of the views' script library
// with JSON arguments and compares its JSON result.

#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

namespace {

// The values of Qt::ShiftModifier and Qt::ControlModifier as plain integers, so that keyArgs() and
// arg() can write them into JSON as numbers. They are bit flags and combine with |.
constexpr int kShift = 0x02000000;
constexpr int kCtrl = 0x04000000;

} // namespace

// Each slot ending in _data fills the rows of the slot named like it, and that slot runs once per
// row. Apart from numberTextFromScripts(), the slots hand the row to the one runner, so a new case
// needs a row and no new code.
class TableViewMathTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the runner on purpose: members are built in the order of their declaration,
    // and the runner takes this fixture's engine in its initialiser. Swapping the two would hand
    // it the engine of a fixture not yet built.
    QmlViewFixture fixture;
    QmlScriptRunner runner{fixture.engine, QStringLiteral("editors/TableViewMath.js")};

    // The rows made after this call stream three texts in this order: the function's name, its
    // arguments as one JSON array, and the expected result as JSON.
    static void addColumns() { QmlScriptRunner::addRowColumns(); }
    void check() { runner.compareRow(); }

    static QString keyArgs(int key, const char *text, int modifiers, bool surface)
    {
        // The flag is spelled out as a word because arg() would write a bool as 1 or 0, which JSON
        // reads as a number.
        return QStringLiteral("[%1, \"%2\", %3, %4]")
            .arg(key)
            .arg(QString::fromUtf8(text))
            .arg(modifiers)
            .arg(surface ? QStringLiteral("true") : QStringLiteral("false"));
    }

private slots:
    // When this check fails, Qt Test runs none of the rows, so a script that does not load is
    // reported once with its errors and not as a failure of every row.
    void initTestCase() { QVERIFY2(runner.ready(), qPrintable(runner.errors())); }

    // The result is an object whose op tells the view what to do, with the details beside it. A
    // null result means that the key is not taken and passes on.
    void tableKeys_data()
    {
        addColumns();
        const QString key = QStringLiteral("tableKeyAction");
        QTest::newRow("digit starts the inline editor with it")
            << key << keyArgs(0x37, "7", 0, false) << R"js({"op":"edit","text":"7"})js";
        // 0x20000000 is Qt::KeypadModifier. A modifier other than Ctrl must not keep a digit from
        // starting an entry, else the keypad could not be used for typing values.
        QTest::newRow("keypad digit with shift still a digit")
            << key << keyArgs(0x37, "7", kShift | 0x20000000, false) << R"js({"op":"edit","text":"7"})js";
        QTest::newRow("digit with ctrl is no entry") << key << keyArgs(0x37, "7", kCtrl, false) << "null";
        // On the surface the digit goes into a prompt and not into an inline editor. It travels
        // along as the prompt's first text, so the keystroke that opened it is not lost.
        QTest::newRow("digit on the surface opens the set prompt")
            << key << keyArgs(0x35, "5", 0, true) << R"js({"op":"prompt","kind":"set","text":"5"})js";
        // 0x01000031 is Qt::Key_F2. The empty text tells this edit apart from one begun by a
        // digit, which carries the character typed.
        QTest::newRow("F2 edits the cell text") << key << keyArgs(0x01000031, "", 0, false) << R"js({"op":"edit","text":""})js";
        QTest::newRow("return on the surface opens an empty set prompt")
            << key << keyArgs(0x01000004, "\\r", 0, true) << R"js({"op":"prompt","kind":"set","text":""})js";
        // 0x01000005 is Qt::Key_Enter, the key on the keypad, while Return is 0x01000004. In the
        // table it gives no action; curveKeyAction answers the same key with an edit, as a row of
        // curve_data() holds.
        QTest::newRow("keypad enter is no edit key") << key << keyArgs(0x01000005, "\\r", 0, false) << "null";
        // 0x01000014 is Qt::Key_Right and 0x01000013 in the next row Qt::Key_Up. Rows count
        // downwards, so Up is dRow -1, and Shift changes nothing but the extend flag.
        QTest::newRow("shift right extends")
            << key << keyArgs(0x01000014, "", kShift, false) << R"js({"op":"move","dRow":0,"dCol":1,"extend":true})js";
        QTest::newRow("up moves") << key << keyArgs(0x01000013, "", 0, false)
                                  << R"js({"op":"move","dRow":-1,"dCol":0,"extend":false})js";
        // In the table a minus is a command, so it does not begin a negative number. The curve's
        // keys differ here: there the minus starts the entry.
        QTest::newRow("minus opens the subtract prompt")
            << key << keyArgs(0x2D, "-", 0, false) << R"js({"op":"prompt","kind":"sub","text":""})js";
        // Many keyboard layouts need Shift for the star, so the modifier must not hide the
        // command.
        QTest::newRow("star scales") << key << keyArgs(0x2A, "*", kShift, false)
                                     << R"js({"op":"prompt","kind":"scale","text":""})js";
        QTest::newRow("slash interpolates") << key << keyArgs(0x2F, "/", 0, false)
                                            << R"js({"op":"call","name":"interpolateSelected"})js";
        // With Ctrl held the key's text is a control character, U+0016 for V, so the command has
        // to be told by key code and modifier. The next row has the same key code without Ctrl and
        // gets another command.
        QTest::newRow("ctrl v pastes") << key << keyArgs(0x56, "\\u0016", kCtrl, false)
                                       << R"js({"op":"call","name":"pasteAtCursor"})js";
        QTest::newRow("v alone interpolates down") << key << keyArgs(0x56, "v", 0, false)
                                                   << R"js({"op":"call","name":"interpolateVertical"})js";
        // Unlike V, the letter C has no command of its own. Together with the next row this keeps
        // copying bound to Ctrl.
        QTest::newRow("c alone passes on") << key << keyArgs(0x43, "c", 0, false) << "null";
        QTest::newRow("ctrl c copies") << key << keyArgs(0x43, "\\u0003", kCtrl, false)
                                       << R"js({"op":"call","name":"copySelection"})js";
        QTest::newRow("ctrl z undoes") << key << keyArgs(0x5A, "\\u001a", kCtrl, false)
                                       << R"js({"op":"call","name":"undo"})js";
        QTest::newRow("dot increments") << key << keyArgs(0x2E, ".", 0, false) << R"js({"op":"increment","direction":1})js";
        // Ctrl can leave a key event without text. The key code 0x2E has to be enough then, or the
        // larger step that incrementCall gives for Ctrl could not be reached from such a key.
        QTest::newRow("ctrl dot without text increments")
            << key << keyArgs(0x2E, "", kCtrl, false) << R"js({"op":"increment","direction":1})js";
        QTest::newRow("comma decrements") << key << keyArgs(0x2C, ",", 0, false)
                                          << R"js({"op":"increment","direction":-1})js";
        QTest::newRow("unknown key passes on") << key << keyArgs(0x51, "q", 0, false) << "null";
    }
    void tableKeys() { check(); }

    // incrementCall takes the direction, the modifiers, the amount of one step, the number of
    // steps for Ctrl and the percentage for Shift, and gives the editor call to make with its
    // value.
    void incrementsAndPrompt_data()
    {
        addColumns();
        const QString inc = QStringLiteral("incrementCall");
        QTest::newRow("plain step adds the amount") << inc << "[1, 0, 0.5, 5, 1]"
                                                    << R"js({"name":"addToSelected","value":0.5})js";
        // Ctrl multiplies the step: 5 x 0.5 = 2.5, still added to the cells.
        QTest::newRow("ctrl adds five steps") << inc << QStringLiteral("[1, %1, 0.5, 5, 1]").arg(kCtrl)
                                              << R"js({"name":"addToSelected","value":2.5})js";
        // Shift leaves the amount of 0.5 aside and scales by 1 + 1/100 = 1.01.
        QTest::newRow("shift scales up one percent") << inc << QStringLiteral("[1, %1, 0.5, 5, 1]").arg(kShift)
                                                     << R"js({"name":"scaleSelected","value":1.01})js";
        // With both modifiers held the result is the plain Shift one, not five times the
        // percentage.
        QTest::newRow("shift wins over ctrl") << inc << QStringLiteral("[1, %1, 0.5, 5, 1]").arg(kShift | kCtrl)
                                              << R"js({"name":"scaleSelected","value":1.01})js";
        // Down is 1 - 1/100 = 0.99 and not the inverse 1/1.01, so a step up and a step down do not
        // cancel: 1.01 x 0.99 = 0.9999.
        QTest::newRow("shift comma scales down") << inc << QStringLiteral("[-1, %1, 0.5, 5, 1]").arg(kShift)
                                                 << R"js({"name":"scaleSelected","value":0.99})js";

        // promptValue reads the typed text by the rules of the prompt's kind, and gives null for
        // text it refuses. The value comes wrapped in an object, so a valid number cannot be
        // mistaken for a refusal.
        const QString value = QStringLiteral("promptValue");
        // Number() turns blank text into 0, so blanks need a check of their own; without it an
        // empty prompt would set the cells to zero.
        QTest::newRow("blank text") << value << R"js(["set", "  "])js" << "null";
        QTest::newRow("exponent and blanks") << value << R"js(["set", " 1e2 "])js" << R"js({"value":100})js";
        QTest::newRow("decimal comma is no number") << value << R"js(["set", "1,5"])js" << "null";
        // Number() accepts this word as a value, so a test for NaN alone would let it through to
        // the scale.
        QTest::newRow("infinity refused") << value << R"js(["scale", "Infinity"])js" << "null";
        // The sign is judged by kind: a cell may be set to a negative value, while a percentage of
        // -1 is refused two rows below.
        QTest::newRow("negative set allowed") << value << R"js(["set", "-1"])js" << R"js({"value":-1})js";
        QTest::newRow("zero increment refused") << value << R"js(["increment", "0"])js" << "null";
        QTest::newRow("negative percent refused") << value << R"js(["percent", "-1"])js" << "null";
        QTest::newRow("fractional count refused") << value << R"js(["count", "2.5"])js" << "null";
        QTest::newRow("whole count") << value << R"js(["count", "3"])js" << R"js({"value":3})js";

        // promptCall turns a kind and an accepted value into the action. An editor call has a
        // name; a change that concerns the view alone has a setting in its place, and the two must
        // stay distinguishable.
        const QString call = QStringLiteral("promptCall");
        // There is no separate subtraction: 2 becomes an addition of -2.
        QTest::newRow("subtract adds the negative") << call << R"js(["sub", 2])js"
                                                    << R"js({"name":"addToSelected","value":-2})js";
        QTest::newRow("scale all") << call << R"js(["scaleAll", 1.1])js" << R"js({"name":"scaleAllZ","value":1.1})js";
        QTest::newRow("increment is a view setting") << call << R"js(["increment", 0.5])js"
                                                     << R"js({"setting":"incrementAmount","value":0.5})js";
        QTest::newRow("label shows the shortest amount")
            << QStringLiteral("promptLabel") << R"js(["increment", 0.1, 5, 1])js"
            << R"js("Increment amount (current: 0.1):")js";
    }
    void incrementsAndPrompt() { check(); }

    // In many of these functions the first number is the text limit in pixels, and 0 stands for no
    // limit. Scales are factors, so 1.5 is 150 %. Most rows pin rounding and bounds to the pixel,
    // so a changed constant shows here first.
    void gridGeometry_data()
    {
        addColumns();
        QTest::newRow("row cap at 16 px") << "maxRowHeight" << "[16]" << "23";
        // The second number is the width of a sample text at 100 px. At 16 px it needs 150 x 16 /
        // 100 = 24 px and 6 px of air, 30 in all; the minimum that follows from the font size, 43,
        // is larger and wins.
        QTest::newRow("column cap from the font at least") << "maxColumnWidth" << "[16, 150]" << "43";
        // Here the sample decides: 300 x 16 / 100 + 6 = 54, more than the 43 of the font.
        QTest::newRow("column cap from a wide sample") << "maxColumnWidth" << "[16, 300]" << "54";
        QTest::newRow("no limit has no cap") << "maxRowHeight" << "[0]" << "Infinity";
        // Two and a half times the limit: 2.5 x 16 = 40. The row cap at 150 % further down has a
        // limit of 24 and gives 60 by the same factor.
        QTest::newRow("readable row cap at 16 px") << "readableRowHeight" << "[16]" << "40";
        QTest::newRow("readable column cap at 16 px") << "readableColumnWidth" << "[16, 150]" << "96";
        // 700 x 16 / 100 + 6 = 118 is more than the 96 that the font gives, which the sample of
        // 150 in the row above does not reach.
        QTest::newRow("readable column cap from a very wide sample") << "readableColumnWidth" << "[16, 700]" << "118";
        QTest::newRow("no limit, no readable cap") << "readableColumnWidth" << "[0, 150]" << "Infinity";
        // The colon and the blank at the label's end are dropped before the units follow in
        // brackets.
        QTest::newRow("axis title with its units") << "axisTitle" << R"js(["Fuel Load: ", "kPa"])js" << R"js("Fuel Load (kPa)")js";
        // The search for the units in the label ignores case: rpm is found in RPM.
        QTest::newRow("units the label names are not repeated") << "axisTitle" << R"js(["Engine RPM", "rpm"])js"
                                                               << R"js("Engine RPM")js";
        QTest::newRow("units alone") << "axisTitle" << R"js(["", "kPa"])js" << R"js("kPa")js";
        QTest::newRow("no units") << "axisTitle" << R"js(["Load", ""])js" << R"js("Load")js";
        // The order is units, then the two axis labels. Each separator belongs to the parts that
        // are there, so the rows below with parts left out must not show a stray dot or cross.
        QTest::newRow("axis line with units and labels")
            << "axisLine" << R"js(["%", "RPM", "Load"])js" << R"js("% · RPM × Load")js";
        QTest::newRow("axis line without labels") << "axisLine" << R"js(["lambda", "", ""])js" << R"js("lambda")js";
        // A label of blanks counts as none, and so does the null in the next row.
        QTest::newRow("axis line with one label") << "axisLine" << R"js(["deg", "RPM", " "])js" << R"js("deg · RPM")js";
        QTest::newRow("axis line with the other label")
            << "axisLine" << R"js(["", null, "Load"])js" << R"js("Load")js";
        QTest::newRow("axis line of nothing") << "axisLine" << R"js(["", "", ""])js" << R"js("")js";
        // Cells 10 wide (step 11) around a point at x 16.5, y 5.5 with gaps
        // of 7: the line through the cell at 0,0 stops short of the gap, the
        // live cell draws none, the cell beyond it draws its far part.
        QTest::newRow("line piece before the gap")
            << "traceLinePieces" << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":0,"cellY":0,"w":11,"h":11}])js"
            << R"js([{"x":0,"y":4.5,"width":9.5,"height":3}])js";
        // The gap runs from 16.5 - 7 = 9.5 to 16.5 + 7 = 23.5 across and from -1.5 to 12.5 down.
        // This cell spans 11 to 22 and 0 to 11, wholly inside, so neither line leaves a piece.
        QTest::newRow("no piece in the live cell")
            << "traceLinePieces" << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":11,"cellY":0,"w":11,"h":11}])js"
            << "[]";
        // Pieces are in the cell's own coordinates: the gap ends at 23.5, which is 1.5 in a cell
        // that starts at 22, and 11 - 1.5 = 9.5 remain up to the next cell.
        QTest::newRow("piece after the gap")
            << "traceLinePieces" << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":22,"cellY":0,"w":11,"h":11}])js"
            << R"js([{"x":1.5,"y":4.5,"width":9.5,"height":3}])js";
        // The lines cover y 4.5 to 7.5 and x 15.5 to 18.5; a cell from 33, 22 meets neither.
        QTest::newRow("cell off both lines") << "traceLinePieces"
                                             << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":33,"cellY":22,"w":11,"h":11}])js"
                                             << "[]";
        // The same sums turned by a quarter: x is 15.5 - 11 = 4.5, and the gap below the point
        // ends at 12.5 - 11 = 1.5.
        QTest::newRow("vertical piece below the gap")
            << "traceLinePieces" << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":11,"cellY":11,"w":11,"h":11}])js"
            << R"js([{"x":4.5,"y":1.5,"width":3,"height":9.5}])js";
        // A text 5 x 5 centred in the cell: the line passes around it with
        // a pixel of air, and a line that misses it stays whole.
        QTest::newRow("line passes around the digits")
            << "traceLinePieces"
            << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":0,"cellY":0,"w":11,"h":11,"tw":5,"th":5}])js"
            << R"js([{"x":0,"y":4.5,"width":1.5,"height":3},{"x":8.5,"y":4.5,"width":1,"height":3}])js";
        // In a cell 21 high the text covers y 7.5 to 12.5, with its air 6.5 to 13.5. The line lies
        // at 1.5 to 4.5, so it is not cut, although its x range crosses the text.
        QTest::newRow("line above the digits stays whole")
            << "traceLinePieces"
            << R"js([{"lx":16.5,"ly":2.5,"gx":7,"gy":7,"p":1,"cellX":0,"cellY":0,"w":11,"h":21,"tw":5,"th":5}])js"
            << R"js([{"x":0,"y":1.5,"width":9.5,"height":3}])js";
        // The gap ends at 1.5, just where the text's air begins, so nothing is left above the
        // digits and no piece of zero height may appear. Below them the line runs from 8.5 to the
        // cell's end at 11.
        QTest::newRow("vertical piece around the digits")
            << "traceLinePieces"
            << R"js([{"lx":16.5,"ly":5.5,"gx":7,"gy":7,"p":1,"cellX":11,"cellY":11,"w":11,"h":11,"tw":5,"th":5}])js"
            << R"js([{"x":4.5,"y":8.5,"width":3,"height":2.5}])js";
        // Each column takes one pixel of gap besides its width: 5 x (39 + 1) = 200.
        QTest::newRow("column width shares the grid") << "columnWidth" << "[200, 5, 100]" << "39";
        QTest::newRow("column width capped") << "columnWidth" << "[1000, 5, 43]" << "43";
        QTest::newRow("row height without a table") << "rowUnit" << "[500, 17, 23, false]" << "1";
        // 200 rows do not fit in 100 px, but a height below 1 would make rows vanish, so the grid
        // grows past its room instead.
        QTest::newRow("many rows shrink to 1 px") << "rowUnit" << "[100, 200, 23, true]" << "1";
        // Without cells there is nothing to fit, so a usable default size comes back and no
        // division by zero.
        QTest::newRow("fitted font without cells") << "fittedFont" << "[100, 100, 0, 0, 100]" << "11";
        QTest::newRow("fitted font never below 1") << "fittedFont" << "[10, 10, 50, 50, 100]" << "1";
        QTest::newRow("preferred width example") << "preferredWidth" << "[2.65, 16, 17, 6]" << "728";
        QTest::newRow("preferred height example") << "preferredHeight" << "[0, 0, 16, 17, 6, 4]" << "345";
        // 17 rows of 16 px text need a frame of ceil(1.22 x 16 x 17) + 5 =
        // 337 px, more than 19 x 17 + 2; with 30 px of axis titles.
        QTest::newRow("readable preferred height at 16 px")
            << "readablePreferredHeight" << "[0, 0, 30, 16, 17, 6, 4]" << "387";
        // At 11 px the rows of 3 + 11 px are the taller: as before.
        QTest::newRow("readable preferred height at 11 px")
            << "readablePreferredHeight" << "[0, 0, 0, 11, 17, 6, 4]" << "260";
        // The frame formula described above, for other numbers: ceil(1.22 x 24 x 9) + 5 = 264 + 5
        // = 269.
        QTest::newRow("frame for 24 px text in 9 rows") << "frameHeightFor" << "[24, 9]" << "269";
        QTest::newRow("text limit at 100 %") << "textLimit" << "[16, 1]" << "16";
        // Only a scale above 1 changes the limit: 16 x 1.5 = 24, while 75 % keeps 16. A limit of 0
        // has to stay 0, since that value means none.
        QTest::newRow("text limit grows at 150 %") << "textLimit" << "[16, 1.5]" << "24";
        QTest::newRow("text limit kept at 75 %") << "textLimit" << "[16, 0.75]" << "16";
        QTest::newRow("no limit stays none") << "textLimit" << "[0, 1.5]" << "0";
        // Above 100 % rows keep the height of the size's text (18 px at
        // 150 %), never of less than the 16 px of 100 % (at 125 %, 15 px
        // text), nor of more than the size's limit (a limit of 10 px).
        QTest::newRow("least row at 150 %") << "leastRowHeight" << "[16, 1.5, 18]" << "22";
        // The text of 15 px is raised to 16, and ceil(1.22 x 16) = 20.
        QTest::newRow("least row at 125 % keeps 100 %'s numbers") << "leastRowHeight" << "[16, 1.25, 15]" << "20";
        // The limit has the last word: 10 x 1.5 = 15 px is less than the text's 18 and also less
        // than 16, so the row is ceil(1.22 x 15) = 19.
        QTest::newRow("least row within a small limit") << "leastRowHeight" << "[10, 1.5, 18]" << "19";
        // 0 means that there is no least height, not a height of zero. It is the answer at and
        // below 100 % and where no limit is set.
        QTest::newRow("no least row at 100 %") << "leastRowHeight" << "[16, 1, 12]" << "0";
        QTest::newRow("no least row at 75 %") << "leastRowHeight" << "[16, 0.75, 9]" << "0";
        QTest::newRow("no least row without a limit") << "leastRowHeight" << "[0, 1.5, 18]" << "0";
        // Rows no lower than those of the same grid at 100 % either.
        QTest::newRow("least row keeps the rows of 100 %")
            << "leastRowHeight" << R"js([16, 1.5, 18, {"rowUnit":27,"font":16}])js" << "27";
        // The larger of the two counts: the text asks for ceil(1.22 x 18) = 22, more than the 19
        // that the rows had. In the row before, the 27 was the larger.
        QTest::newRow("least row of the text over low rows of 100 %")
            << "leastRowHeight" << R"js([16, 1.5, 18, {"rowUnit":19,"font":16}])js" << "22";
        QTest::newRow("no least row at 75 % whatever 100 % had")
            << "leastRowHeight" << R"js([16, 0.75, 9, {"rowUnit":27,"font":16}])js" << "0";
        // The room at 100 %: of a window 800 px high, a grid with 400 px at
        // 150 % stood among 400 px of headings, 267 px at 100 %; at 75 %
        // with 500 px, among 300 px, 400 px at 100 %. No bound, no change.
        QTest::newRow("room at 100 % from 150 %") << "roomAt100" << "[800, 400, 1.5]" << "533.3333333333333";
        // The headings shrink and grow with the scale while the window keeps its height: 300 /
        // 0.75 = 400 px of headings leave 800 - 400 = 400 for the grid.
        QTest::newRow("room at 100 % from 75 %") << "roomAt100" << "[800, 500, 0.75]" << "400";
        QTest::newRow("room at 100 % at 100 %") << "roomAt100" << "[800, 500, 1]" << "500";
        QTest::newRow("room without a bound") << "roomAt100" << "[0, 500, 1.5]" << "500";
        // A 17 x 17 grid in 1000 x 492 px at 100 % with a 16 px limit: the
        // frame takes the room, rows of 27 px and numbers at the limit; in
        // 1000 x 2000 px the rows stop at their readable cap of 40 px; in
        // 475 px of width the numbers fit columns of 27 px.
        QTest::newRow("grid at 100 % fills its room")
            << "gridAt100" << "[1000, 492, 17, 17, 16, 150]" << R"js({"rowUnit":27,"font":16})js";
        QTest::newRow("grid at 100 % at its row cap")
            << "gridAt100" << "[1000, 2000, 17, 17, 16, 150]" << R"js({"rowUnit":40,"font":16})js";
        // The width limits the font here, not the rows, which stay at 27 as in the first case. At
        // 14 px the sample needs 150 x 14 / 100 + 6 = 27, which just fits; at 15 px it would need
        // 28.5.
        QTest::newRow("grid at 100 % narrow")
            << "gridAt100" << "[475, 492, 17, 17, 16, 150]" << R"js({"rowUnit":27,"font":14})js";
        // Below 100 % rows and numbers no larger than at 100 %; at and above
        // it the readable cap and the fitted text, never below least.
        QTest::newRow("row cap at 75 % of the rows of 100 %")
            << "rowCapAt" << R"js([16, 0.75, {"rowUnit":27,"font":16}])js" << "27";
        // Above 100 % the rows of 100 % no longer bind, and the cap is 2.5 x 24 = 60. Below it, as
        // in the row before, the smaller of 40 and 27 is taken.
        QTest::newRow("row cap at 150 %") << "rowCapAt" << R"js([24, 1.5, {"rowUnit":27,"font":16}])js" << "60";
        // With null for the grid at 100 % there is nothing to compare with, so the readable cap
        // stands even at 75 %.
        QTest::newRow("row cap without 100 %'s rows") << "rowCapAt" << "[16, 0.75, null]" << "40";
        // The arguments are the limit, the font that fits, the least font, the scale and the grid
        // at 100 %. The fitted 15 is held at the 12 px that the numbers had there.
        QTest::newRow("numbers at 75 % no larger than at 100 %")
            << "gridCellFont" << R"js([16, 15, 0, 0.75, {"rowUnit":20,"font":12}])js" << "12";
        // The fitted 16 is raised to the least font of 18, which is still within the limit of 24.
        // The grid's 12 px at 100 % do not hold it down at this scale.
        QTest::newRow("numbers at 150 % no smaller than least")
            << "gridCellFont" << R"js([24, 16, 18, 1.5, {"rowUnit":20,"font":12}])js" << "18";
        QTest::newRow("numbers at 150 % within the limit") << "gridCellFont" << "[24, 30, 18, 1.5, null]" << "24";
        QTest::newRow("numbers at 100 %") << "gridCellFont" << "[16, 14, 0, 1, null]" << "14";
        // Columns as wide as 18 px of a sample 300 px wide at 100 px, and
        // the 6 px of air fittedFont leaves.
        QTest::newRow("least column at 150 %") << "leastColumnWidth" << "[16, 1.5, 18, 300]" << "60";
        QTest::newRow("no least column at 100 %") << "leastColumnWidth" << "[16, 1, 12, 300]" << "0";
        QTest::newRow("sample text with a point") << "sampleText" << "[3, 0.1]" << R"js("8888.")js";
        // With the bins in a strip of their own, row 0 is not part of the grid, so row 1 starts
        // after one pixel of gap. Without the strip row 3 starts at 3 x (20 + 1) = 63.
        QTest::newRow("row top with the strip") << "rowTop" << "[1, 20, true]" << "1";
        QTest::newRow("row top of row 3 on top") << "rowTop" << "[3, 20, false]" << "63";
        // rowAt is the way back from rowTop: pixel 0 is still the gap above row 1, pixel 1 is its
        // first. The two must change together, or clicks land beside the cell drawn.
        QTest::newRow("row at the first gap with the strip") << "rowAt" << "[0, 20, true]" << "0";
        QTest::newRow("row at the first value row with the strip") << "rowAt" << "[1, 20, true]" << "1";
        // The step is 21 px: 50 / 21 gives column 2 and 30 / 21 gives row 1. The last argument,
        // false here, asks for clamping, as a drag needs.
        QTest::newRow("cell under the pointer")
            << "cellAt"
            << R"js([50, 30, {"rows":17,"cols":17,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":0,"binsBottom":false,"gridHeight":300,"hBarHeight":0}, false])js"
            << R"js({"row":1,"col":2})js";
        QTest::newRow("pointer on the strip is row 0")
            << "cellAt"
            << R"js([50, 300, {"rows":17,"cols":17,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":0,"binsBottom":true,"gridHeight":300,"hBarHeight":0}, false])js"
            << R"js({"row":0,"col":2})js";
        // The bar covers the last 10 px of the grid's 300, so y 295 lies on it; a click there must
        // scroll and not select a cell.
        QTest::newRow("scroll bar over the strip is no cell")
            << "cellAt"
            << R"js([50, 295, {"rows":17,"cols":17,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":0,"binsBottom":true,"gridHeight":300,"hBarHeight":10}, false])js"
            << "null";
        // A strip of 19 px over the grid: the pointer area starts on it, the
        // grid's rows follow it, scrolled by contentY.
        QTest::newRow("pointer on the strip over the grid is row 0")
            << "cellAt"
            << R"js([50, 10, {"rows":17,"cols":17,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":200,"binsBottom":false,"stripAbove":19,"gridHeight":300,"hBarHeight":0}, false])js"
            << R"js({"row":0,"col":2})js";
        // Below the strip the scrolled position counts: 20 - 19 + 210 = 211, less the first gap
        // 210, which is 10 whole steps of 21 after row 1, so row 11.
        QTest::newRow("pointer under the strip over a scrolled grid")
            << "cellAt"
            << R"js([50, 20, {"rows":17,"cols":17,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":210,"binsBottom":false,"stripAbove":19,"gridHeight":300,"hBarHeight":0}, false])js"
            << R"js({"row":11,"col":2})js";
        // Without clamping this pointer would be on row 0. A drag is held to the value cells, so
        // that a selection cannot run into the breakpoints.
        QTest::newRow("drag onto the strip over the grid clamps to row 1")
            << "cellAt"
            << R"js([50, 5, {"rows":17,"cols":17,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":0,"binsBottom":false,"stripAbove":19,"gridHeight":300,"hBarHeight":0}, true])js"
            << R"js({"row":1,"col":2})js";
        // Row 0 and column 0 hold the breakpoints, so a drag is held between 1 and the last index,
        // 4 of 5 here: x -5 gives column 1 and y 1000 gives row 4.
        QTest::newRow("drag past the end clamps to value cells")
            << "cellAt"
            << R"js([-5, 1000, {"rows":5,"cols":5,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":0,"binsBottom":false,"gridHeight":2000,"hBarHeight":0}, true])js"
            << R"js({"row":4,"col":1})js";
        // Five columns of 21 px end at 105, so x 500 is outside and, without clamping, gives null
        // rather than the nearest cell.
        QTest::newRow("outside the grid is no cell")
            << "cellAt"
            << R"js([500, 10, {"rows":5,"cols":5,"columnWidth":20,"rowUnit":20,"contentX":0,"contentY":0,"binsBottom":false,"gridHeight":200,"hBarHeight":0}, false])js"
            << "null";
        // Scrolling just far enough for cell 1, 1 would stop at 21 and leave its breakpoints out
        // of view, so the target is 0 in both directions.
        QTest::newRow("first value cell brings its headers in")
            << "scrollToShow"
            << R"js([1, 1, {"columnWidth":20,"rowUnit":20,"binsBottom":false,"contentX":100,"contentY":100,"contentWidth":400,"contentHeight":400,"viewWidth":100,"viewHeight":100}])js"
            << R"js({"x":0,"y":0})js";
        // Column 9 ends at (9 + 1) x 21 = 210, and 210 - 100 of view = 110. Row 2 is in view
        // already, so y does not move.
        QTest::newRow("cell beyond the right edge scrolls just enough")
            << "scrollToShow"
            << R"js([2, 9, {"columnWidth":20,"rowUnit":20,"binsBottom":false,"contentX":0,"contentY":0,"contentWidth":400,"contentHeight":400,"viewWidth":100,"viewHeight":100}])js"
            << R"js({"x":110,"y":0})js";
        // Column 30 lies far outside the view, so the frame is held at its right edge: 87 + 24 / 2
        // = 99, one pixel inside 100. The height needs no holding: 5 + 10 / 2 = 10. The gaps are
        // half the frame and 2 px, 12 + 2 and 7 + 2.
        QTest::newRow("crosshair held inside and snapped")
            << "crosshairGeometry"
            << R"js([{"w":20,"h":10,"p":1,"ox":0,"oy":0,"width":100,"height":100,"col":30,"rowTop":5,"contentX":0,"contentY":0}])js"
            << R"js({"rw":24,"rh":14,"cx":87,"cy":10,"gx":14,"gy":9})js";
        // The sign is the direction: negative scrolls towards the start. Away from the edges the
        // step is 0, which lets a drag go on without moving the view.
        QTest::newRow("autoscroll near the left edge") << "autoscrollStep" << "[5, 200]" << "-20";
        QTest::newRow("no autoscroll inside") << "autoscrollStep" << "[100, 200]" << "0";
    }
    void gridGeometry() { check(); }

    void texts_data()
    {
        addColumns();
        QTest::newRow("plain text needs no display") << "needsDisplay" << R"js(["VE Table"])js" << "false";
        QTest::newRow("brace needs display") << "needsDisplay" << R"js(["Fuel {rpm}"])js" << "true";
        // Blanks between the name and its bracket are allowed, but the name has to stand as a word
        // of its own, which the next row checks.
        QTest::newRow("string call with blanks") << "needsDisplay" << R"js(["stringValue  (x)"])js" << "true";
        QTest::newRow("name inside a word is no call") << "needsDisplay" << R"js(["mystringValue(x)"])js" << "false";
        QTest::newRow("bit string call") << "needsDisplay" << R"js(["bitStringValue(a, b)"])js" << "true";
        QTest::newRow("shortest form") << "shortestNumber" << "[12.5]" << R"js("12.5")js";
        // Heat cells: the text colour of the higher contrast (6.4:1 black
        // against 3.3:1 white on the mid-blue band).
        QTest::newRow("mid-blue band black text")
            << "cellTextColor" << R"js([0.25, 0.55, 1, false, "#abcdef"])js" << R"js("#000000")js";
        QTest::newRow("mid grey black text") << "cellTextColor" << R"js([0.55, 0.55, 0.55, false, "#abcdef"])js" << R"js("#000000")js";
        // Plain brightness would mislead here: the mean of pure red is 0.33, less than the 0.4 of
        // the dark grey below that takes white. By luminance red counts 0.21, which gives black
        // 5.3:1 against 4:1 for white.
        QTest::newRow("pure red black text") << "cellTextColor" << R"js([1, 0, 0, false, "#abcdef"])js" << R"js("#000000")js";
        QTest::newRow("dark grey white text") << "cellTextColor" << R"js([0.4, 0.4, 0.4, false, "#abcdef"])js" << R"js("#FFFFFF")js";
        QTest::newRow("navy white text") << "cellTextColor" << R"js([0, 0, 0.5, false, "#abcdef"])js" << R"js("#FFFFFF")js";
        QTest::newRow("bright cell black text") << "cellTextColor" << R"js([1, 1, 1, false, "#abcdef"])js" << R"js("#000000")js";
        // The flag marks a header cell. Its colour is not worked out from the background, not even
        // on white, but passed through as given.
        QTest::newRow("header keeps the theme colour")
            << "cellTextColor" << R"js([1, 1, 1, true, "#abcdef"])js" << R"js("#abcdef")js";
        // The font is held between 8 and 18, whatever height the cell has.
        QTest::newRow("small curve cell font raised to 8") << "curveCellFont" << "[10]" << "8";
        QTest::newRow("tall curve cell font held at 18") << "curveCellFont" << "[40]" << "18";
    }
    void texts() { check(); }

    // The views' one number text reached from a script: script values
    // convert as Number() converts them.
    void numberTextFromScripts_data()
    {
        // This slot has two columns of its own, since it calls one fixed function and needs no
        // function name in its rows.
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("expected");
        // Both arguments are undefined here, and Number(undefined) is NaN, whereas the null two
        // rows below becomes 0.
        QTest::newRow("no value is no number") << "[]" << "NaN";
        QTest::newRow("numeric text reads as its number") << R"js(["12.5", 2])js" << "12.50";
        QTest::newRow("null reads as zero") << "[null, 1]" << "0.0";
        // The count 1.9 becomes 1, so 1.26 is written as 1.3; rounding the count up to 2 would
        // give 1.26.
        QTest::newRow("fraction of a decimal count rounds down") << "[1.26, 1.9]" << "1.3";
        QTest::newRow("no decimal count means none") << R"js([2.6, "x"])js" << "3";
    }
    void numberTextFromScripts()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, expected);
        // The call goes through a small QML object, so the values reach NumberText as script
        // values from JSON.parse and not as C++ types that were converted beforehand.
        QObject *script = fixture.create("QtObject {\n"
                                         "    function run(args) {\n"
                                         "        const a = JSON.parse(args)\n"
                                         "        return NumberText.fixed(a[0], a[1])\n"
                                         "    }\n"
                                         "}");
        QVERIFY2(script, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QVariant result;
        // A QML function without type annotations takes and returns QVariant, so both the argument
        // and the result must be declared as such or the method is not found.
        QVERIFY(QMetaObject::invokeMethod(script, "run", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments)));
        // An error thrown inside run() shows up as a QML warning, so the warnings are checked
        // before the result; otherwise the row would fail with a mere mismatch of text.
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // Compared as text, so that the trailing zero of 12.50 counts.
        QCOMPARE(result.toString(), expected);
    }

    // spreadAxis takes the start and the end as typed and the present breakpoints. These give the
    // count of new values and the number of decimals, but not the values themselves.
    void rebinSpread_data()
    {
        addColumns();
        const QString spread = QStringLiteral("spreadAxis");
        // Three breakpoints make two steps of (1 - 0) / 2 = 0.5. The decimals follow the
        // breakpoint that needs the most, 0.25 with two.
        QTest::newRow("two decimals from the widest breakpoint")
            << spread << R"js(["0", "1", [0.25, 0.5, 1]])js" << R"js({"values":[0,0.5,1],"digits":2})js";
        // 0.1234 would need four decimals; the count is capped at three.
        QTest::newRow("four decimals give three")
            << spread << R"js(["0", "1", [0.1234, 0.5, 1]])js" << R"js({"values":[0,0.5,1],"digits":3})js";
        QTest::newRow("whole breakpoints give whole drafts")
            << spread << R"js(["1000", "3000", [500, 1000, 8000]])js" << R"js({"values":[1000,2000,3000],"digits":0})js";
        QTest::newRow("falling spread is allowed")
            << spread << R"js(["7000", "1000", [1, 2, 3]])js" << R"js({"values":[7000,4000,1000],"digits":0})js";
        QTest::newRow("start no number") << spread << R"js(["abc", "1", [1, 2]])js"
                                         << R"js({"error":"Enter a numeric start and end"})js";
        // Number() reads empty text as 0, so without a check of its own an empty field would
        // spread the axis down to zero.
        QTest::newRow("empty end") << spread << R"js(["1", "", [1, 2]])js" << R"js({"error":"Enter a numeric start and end"})js";
        // With one breakpoint the step would divide by a count of zero steps. The refusal shares
        // its message with the text that is no number.
        QTest::newRow("single breakpoint") << spread << R"js(["1", "2", [1]])js"
                                           << R"js({"error":"Enter a numeric start and end"})js";
        QTest::newRow("drafts in shortest form") << "draftsOf" << "[[500, 12.5, 1e-7]]" << R"js(["500","12.5","1e-7"])js";
    }
    void rebinSpread() { check(); }

    // The bounds frame the plot, and other rows place points, ticks and labels in it. A span of
    // zero would divide by zero there, so the bounds widen it to one unit.
    void curve_data()
    {
        addColumns();
        QTest::newRow("no points, no bounds") << "curveBounds" << "[[], [], 0, 100]" << "null";
        QTest::newRow("equal x values take one unit")
            << "curveBounds" << "[[5, 5], [[1, 2]], 0, 100]" << R"js({"xMin":5,"xMax":6,"yMin":0,"yMax":100})js";
        QTest::newRow("flat y range is one unit high")
            << "curveBounds" << "[[1, 2], [[3, 3]], 3, 3]" << R"js({"xMin":1,"xMax":2,"yMin":3,"yMax":4})js";
        // The x values need not rise, as 2 and 1 show: the bounds are their least and greatest.
        // The limits 0 and 100 are a minimum range that the data may exceed.
        QTest::newRow("values outside the limits widen the scale")
            << "curveBounds" << "[[2, 1], [[-5, 120]], 0, 100]" << R"js({"xMin":1,"xMax":2,"yMin":-5,"yMax":120})js";
        // lo and hi are the indices of the framed points and t the way between them. Outside the
        // axis both name the end point with t 0, so the marker stays on the curve.
        QTest::newRow("below the first point frames it")
            << "curveTrace" << "[[0, 10, 20], -3]" << R"js({"lo":0,"hi":0,"t":0})js";
        QTest::newRow("above the last point frames it")
            << "curveTrace" << "[[0, 10, 20], 25]" << R"js({"lo":2,"hi":2,"t":0})js";
        // 15 lies (15 - 10) / (20 - 10) = 0.5 of the way from point 1 to point 2.
        QTest::newRow("halfway frames both") << "curveTrace" << "[[0, 10, 20], 15]" << R"js({"lo":1,"hi":2,"t":0.5})js";
        QTest::newRow("on a breakpoint frames one") << "curveTrace" << "[[0, 10, 20], 10]" << R"js({"lo":1,"hi":1,"t":0})js";
        // The index -1 tells that there is no point to frame; it must not be used to read from the
        // axis.
        QTest::newRow("no points") << "curveTrace" << "[[], 10]" << R"js({"lo":-1,"hi":-1,"t":0})js";
        // The end values 0 and 40 stay and the 99 between is replaced: x 10 lies a quarter of the
        // way from 0 to 40, so it becomes 10.
        QTest::newRow("interpolated by x")
            << "interpolateRun" << "[[0, 99, 40], [0, 10, 40], 0, 2, false]" << "[0,10,40]";
        // The x column cannot be weighted by x, since each value would then come back as it was.
        // By index the middle lies halfway, at 20.
        QTest::newRow("x column by index")
            << "interpolateRun" << "[[0, 99, 40], [0, 10, 40], 0, 2, true]" << "[0,20,40]";
        // Two points have nothing between them, and null tells the caller that there is nothing to
        // write.
        QTest::newRow("two points do nothing") << "interpolateRun" << "[[0, 5], [0, 1], 0, 1, false]" << "null";
        // Over 40 px the two points lie at 0 and 40, both 20 px from the pointer; the first index
        // is kept on the tie.
        QTest::newRow("nearest point within 24 px, lower index on a tie")
            << "curveNearestPoint"
            << R"js([20, [0, 10], {"xMin":0,"xMax":10,"yMin":0,"yMax":1}, {"width":40,"height":100}, {"left":0,"right":0,"top":0,"bottom":0}])js"
            << "0";
        // The points lie at 0 and 1000, so the nearer one is 55 px away, beyond the reach of 24.
        QTest::newRow("nothing near") << "curveNearestPoint"
                                      << R"js([55, [0, 10], {"xMin":0,"xMax":10,"yMin":0,"yMax":1}, {"width":1000,"height":100}, {"left":0,"right":0,"top":0,"bottom":0}])js"
                                      << "-1";
        QTest::newRow("two digits step") << "incrementStep" << "[2]" << "0.01";
        // 255 / 4 = 63.75 goes to 50, the nearest of the round steps.
        QTest::newRow("round step of 1, 2 or 5") << "roundStep" << "[255, 4, 0]" << "50";
        QTest::newRow("round step in tenths") << "roundStep" << "[1, 4, 1]" << "0.2";
        // The same span gave 0.2 with one decimal; with none, labels at such a step would repeat,
        // so it is raised to 1.
        QTest::newRow("step no finer than the decimals") << "roundStep" << "[1, 4, 0]" << "1";
        QTest::newRow("empty span steps by the decimals") << "roundStep" << "[0, 4, 2]" << "0.01";
        // 170 / 4 = 42.5 goes up to 50, and the ticks are its multiples between 15 and 185, not
        // steps counted from 15.
        QTest::newRow("ticks on round values inside the range") << "axisTicks" << "[15, 185, 4, 0]" << "[50,100,150]";
        // 165 / 5 = 33 goes down to 20, which makes nine ticks: the count asked for is a guide and
        // not a limit.
        QTest::newRow("ticks over a negative range") << "axisTicks" << "[-40, 125, 5, 0]" << "[-40,-20,0,20,40,60,80,100,120]";
        // Ticks must come out clean: 3 x 0.2 is 0.6000000000000001 in floating point, and that
        // text would not match the 0.6 here.
        QTest::newRow("ticks in tenths") << "axisTicks" << "[0, 1, 4, 1]" << "[0,0.2,0.4,0.6,0.8,1]";
        // The arguments are the centre, the label's width and the room. 100 + 10 would pass 105,
        // so the centre moves to 105 - 10 = 95; at the start it is held at half the width, 10.
        QTest::newRow("last label moved inward") << "labelCentre" << "[100, 20, 105]" << "95";
        QTest::newRow("first label moved inward") << "labelCentre" << "[2, 20, 105]" << "10";
        QTest::newRow("label inside stays") << "labelCentre" << "[50, 20, 105]" << "50";
        QTest::newRow("labels apart all stay") << "spacedLabels"
                                               << R"([[{"x":10,"width":10},{"x":30,"width":10},{"x":50,"width":10}], 6])"
                                               << R"([{"x":10,"width":10},{"x":30,"width":10},{"x":50,"width":10}])";
        // x is the centre: the first label ends at 18 and the second would start at 17. Thinning
        // takes a regular step, so the last label may go as well, as the one at 55 does.
        QTest::newRow("labels that would meet show every second")
            << "spacedLabels" << R"([[{"x":10,"width":16},{"x":25,"width":16},{"x":40,"width":16},{"x":55,"width":16}], 4])"
            << R"([{"x":10,"width":16},{"x":40,"width":16}])";
        // These labels do not touch, but the gap from 15 to 19 is 4, less than the 6 asked for.
        QTest::newRow("a gap short of the least thins them too")
            << "spacedLabels" << R"([[{"x":10,"width":10},{"x":24,"width":10},{"x":38,"width":10}], 6])"
            << R"([{"x":10,"width":10},{"x":38,"width":10}])";
        QTest::newRow("no labels") << "spacedLabels" << "[[], 6]" << "[]";
        QTest::newRow("rows no lower than 24") << "curveRowStep" << "[100, 6, 4]" << "24";
        QTest::newRow("rows no higher than 28") << "curveRowStep" << "[2000, 6, 2]" << "28";
        // 260 / 10 = 26 lies within the bounds and is taken as it is; in the next row 600 / 10 =
        // 60 is held at 28.
        QTest::newRow("points fill 24 … 28") << "curvePointHeight" << "[260, 10]" << "26";
        QTest::newRow("few points stay 28") << "curvePointHeight" << "[600, 10]" << "28";
        // The last argument tells that the grid lies on its side, with the points running across.
        // Right then goes to the next point, dRow 1, and Up to the column before, dPos -1.
        QTest::newRow("horizontal arrows move the point")
            << "curveKeyAction" << QStringLiteral("[%1, \"\", 0, true]").arg(0x01000014)
            << R"js({"op":"move","dRow":1,"dPos":0,"extend":false})js";
        QTest::newRow("vertical arrows move the column in the horizontal grid")
            << "curveKeyAction" << QStringLiteral("[%1, \"\", 0, true]").arg(0x01000013)
            << R"js({"op":"move","dRow":0,"dPos":-1,"extend":false})js";
        // A dot could begin a number such as .5, but it is taken by the step command here as in
        // the table.
        QTest::newRow("dot steps up, never starts a number")
            << "curveKeyAction" << R"js([46, ".", 0, false])js" << R"js({"op":"increment","direction":1})js";
        QTest::newRow("minus starts a number") << "curveKeyAction" << R"js([45, "-", 0, false])js"
                                               << R"js({"op":"edit","text":"-"})js";
        QTest::newRow("keypad enter edits") << "curveKeyAction" << QStringLiteral("[%1, \"\", 0, false]").arg(0x01000005)
                                            << R"js({"op":"edit","text":""})js";
        QTest::newRow("ctrl a selects the column")
            << "curveKeyAction" << QStringLiteral("[65, \"\", %1, false]").arg(kCtrl) << R"js({"op":"column"})js";
    }
    void curve() { check(); }

    void surface_data()
    {
        addColumns();
        // The position is a zero-based index with a fraction, not an axis value: 7 lies past index
        // 2 and gives the last breakpoint, while 1.5 lies midway between 20 and 40.
        QTest::newRow("axis beyond the end held") << "axisInterp" << "[[10, 20, 40], 7]" << "40";
        QTest::newRow("axis between breakpoints") << "axisInterp" << "[[10, 20, 40], 1.5]" << "30";
        // Ctrl wins over Shift here, the reverse of incrementCall, where Shift wins.
        QTest::newRow("box with ctrl toggles") << "boxMode" << QStringLiteral("[%1]").arg(kCtrl | kShift) << "2";
        QTest::newRow("box with shift adds") << "boxMode" << QStringLiteral("[%1]").arg(kShift) << "1";
    }
    void surface() { check(); }
};

// Makes the application object that the QML engine needs before it builds the test class. The moc
// file is included below it because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_MAIN(TableViewMathTest)
#include "tst_tableviewmath.moc"
