// The arithmetic of the built-in screens' panels, checked without drawing:
// each row calls one function of the panels' script library with JSON
// arguments and compares its JSON result.

#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

// Checks the script library behind the panels one function call at a time, without showing any
// panel. Each data row names a function, gives its arguments as a JSON array and states the
// expected JSON result; the test function of the same name hands the current row to the shared
// runner. Expected texts therefore carry their own quotes, which tells the text "7.6" from the
// number 7.6. NaN, which JSON lacks, is written bare. The runner and its engine are shared by all
// rows.
class TestStdScreenMath : public QObject
{
    Q_OBJECT

    QmlViewFixture fixture;
    // Declared after fixture because it uses the fixture's engine: members are constructed in
    // declaration order and destroyed in reverse.
    QmlScriptRunner runner{fixture.engine, QStringLiteral("dialogs/StdScreenMath.js")};

    static void addColumns() { QmlScriptRunner::addRowColumns(); }
    // Works on the data row Qt Test has current, so it must be called from a test function whose
    // _data function filled the columns.
    void check() { runner.compareRow(); }

private slots:
    // A script that does not load fails here with its errors, and Qt Test then skips all the rows.
    void initTestCase() { QVERIFY2(runner.ready(), qPrintable(runner.errors())); }

    void numbers_data()
    {
        addColumns();
        const QString parse = QStringLiteral("parseNumber");
        QTest::newRow("plain decimal") << parse << R"(["12.5"])" << "12.5";
        QTest::newRow("blanks around") << parse << R"([" -3 "])" << "-3";
        QTest::newRow("leading point") << parse << R"([".5"])" << "0.5";
        QTest::newRow("exponent") << parse << R"(["1e3"])" << "1000";
        // JavaScript's Number("") is 0, so an empty text needs its own treatment. The optional
        // second argument sets what it yields, as a row below shows with 0.
        QTest::newRow("empty is no number") << parse << R"([""])" << "NaN";
        QTest::newRow("blank is no number") << parse << R"(["  "])" << "NaN";
        QTest::newRow("empty with a given value") << parse << R"(["", 0])" << "0";
        QTest::newRow("letters") << parse << R"(["12a"])" << "NaN";
        // Number() would read this as 16; the panels accept decimal notation only.
        QTest::newRow("hexadecimal") << parse << R"(["0x10"])" << "NaN";
        QTest::newRow("infinity") << parse << R"(["Infinity"])" << "NaN";
        // 1e999 is too large for a double and becomes Infinity in JavaScript, which is refused
        // like the word itself.
        QTest::newRow("overflow") << parse << R"(["1e999"])" << "NaN";
        QTest::newRow("comma") << parse << R"(["1,5"])" << "NaN";

        const QString fixed = QStringLiteral("fixedOrZero");
        QTest::newRow("one decimal") << fixed << "[7.628, 1]" << R"("7.6")";
        QTest::newRow("no grouping") << fixed << "[1234567.25, 2]" << R"("1234567.25")";
        QTest::newRow("absent value") << fixed << "[null, 2]" << R"("0.00")";
        QTest::newRow("absent digits") << fixed << "[12.6]" << R"("13")";
        // Rounding -0.04 to one decimal would give "-0.0" in JavaScript; the sign has to go.
        QTest::newRow("no negative zero") << fixed << "[-0.04, 1]" << R"("0.0")";
        // -12.25 is exact in binary, so this is a true half, and it rounds away from zero.
        QTest::newRow("negative") << fixed << "[-12.25, 1]" << R"("-12.3")";

        QTest::newRow("whole count without decimals") << QStringLiteral("countText") << "[200]" << R"("200")";
        QTest::newRow("count with a fraction") << QStringLiteral("countText") << "[87.5]" << R"("87.5")";
    }
    void numbers() { check(); }

    void requiredFuel_data()
    {
        addColumns();
        const QString squirts = QStringLiteral("squirtIndex");
        // The list starts at one squirt, so the index is the count less one: 4 gives 3. A count of
        // 0 or none falls back to the first entry, while 9 is past the end and gives -1.
        QTest::newRow("no count selects the first entry") << squirts << "[0]" << "0";
        QTest::newRow("absent count") << squirts << "[null]" << "0";
        QTest::newRow("four squirts") << squirts << "[4]" << "3";
        QTest::newRow("eight squirts") << squirts << "[8]" << "7";
        QTest::newRow("above eight selects nothing") << squirts << "[9]" << "-1";

        const QString keeps = QStringLiteral("keepsEngineFigure");
        // Arguments are the previous key, the new key, the previous engine figure and whether this
        // screen made the change. The rows below spoil one of them at a time, and each is enough
        // to stop the rewrite.
        QTest::newRow("own change of the key") << keeps << R"(["8|1|0|8|0", "8|1|0|4|0", 15.3, true])" << "true";
        QTest::newRow("change from elsewhere") << keeps << R"(["8|1|0|8|0", "8|1|0|4|0", 15.3, false])" << "false";
        QTest::newRow("first state") << keeps << R"(["", "8|1|0|4|0", 15.3, true])" << "false";
        QTest::newRow("same key") << keeps << R"(["8|1|0|8|0", "8|1|0|8|0", 15.3, true])" << "false";
        QTest::newRow("no figure to keep") << keeps << R"(["8|1|0|8|0", "8|1|0|4|0", 0, true])" << "false";

        const QString warning = QStringLiteral("reqFuelWarning");
        const QString injector = QStringLiteral(R"("Injector opening time is usually 0.9 to 1.3 ms, typically 1.0")");
        const QString battery = QStringLiteral(R"("Battery voltage correction is usually 0.1 to 0.2 ms/V, typically 0.1")");
        // The injector limits have a little slack: 0.899 and 1.301 pass although the text says 0.9
        // to 1.3, while 0.85 does not.
        QTest::newRow("injector at the low edge") << warning << R"([true, {"injOpen": 0.899, "battFac": 0.1}])" << R"("")";
        QTest::newRow("injector at the high edge") << warning << R"([true, {"injOpen": 1.301}])" << R"("")";
        QTest::newRow("injector low") << warning << R"([true, {"injOpen": 0.85, "battFac": 0.5}])" << injector;
        // The battery's lower limit is tighter than the injector's: 0.098 already warns.
        QTest::newRow("battery only with the injector in range")
            << warning << R"([true, {"injOpen": 1.0, "battFac": 0.098}])" << battery;
        // A field the tune does not have is left out of the check and does not count as 0, which
        // would be out of range.
        QTest::newRow("battery without injector field") << warning << R"([true, {"battFac": 0.21}])" << battery;
        QTest::newRow("not on the injection screen") << warning << R"([false, {"injOpen": 0.5}])" << R"("")";

        const QString calcText = QStringLiteral("calculatorText");
        QTest::newRow("zero is an empty field") << calcText << "[0]" << R"("")";
        QTest::newRow("absent is an empty field") << calcText << "[null]" << R"("")";
        QTest::newRow("a value") << calcText << "[14.7]" << R"("14.7")";
        // The empty flow becomes 0 while the unreadable ratio becomes NaN. The unit texts turn
        // into flags, so "lb/hr" gives ccPerMin false.
        QTest::newRow("calculator input")
            << QStringLiteral("calculatorInput") << R"(["2000", "4", "", "x", "cc", "lb/hr"])"
            << R"({"displacement":2000,"cc":true,"cylinders":4,"flow":0,"ccPerMin":false,"afr":NaN})";
    }
    void requiredFuel() { check(); }

    void throttleAndTrigger_data()
    {
        addColumns();
        const QString read = QStringLiteral("readCount");
        QTest::newRow("half rounds up") << read << "[87.5]" << "88";
        QTest::newRow("below half") << read << "[87.49]" << "87";
        // Halves go up and not away from zero: floor(-2.5 + 0.5) is -2.
        QTest::newRow("negative half rounds up") << read << "[-2.5]" << "-2";
        QTest::newRow("no value") << read << "[null]" << "0";

        const QString bar = QStringLiteral("barFraction");
        // 51 / 255 = 0.2. Results are held between 0 and 1, and a range of 0 gives 0 in place of a
        // division by zero.
        QTest::newRow("bar part") << bar << "[51, 255]" << "0.2";
        QTest::newRow("bar above the range is full") << bar << "[300, 255]" << "1";
        QTest::newRow("bar below 0 is empty") << bar << "[-5, 255]" << "0";
        QTest::newRow("bar without a range") << bar << "[5, 0]" << "0";

        const QString live = QStringLiteral("liveCountText");
        // The live text rounds like readCount, so 87.5 is shown as 88, the count a read would
        // take.
        QTest::newRow("live count") << live << "[87.5, 255, true]" << R"("88 of 255")";
        QTest::newRow("live count offline") << live << "[87.5, 255, false]" << R"("Connect to read the sensor")";

        const QString maxAdc = QStringLiteral("maxAdcOf");
        QTest::newRow("item range") << maxAdc << R"([{"maxAdc": 1023}])" << "1023";
        QTest::newRow("no range") << maxAdc << "[{}]" << "255";
        // A range of 0 is treated as missing and falls back to 255, so it does not reach
        // barFraction as a divisor.
        QTest::newRow("zero range") << maxAdc << R"([{"maxAdc": 0}])" << "255";

        const QString advance = QStringLiteral("advanceText");
        // Digits 0 means one decimal here, unlike in fixedOrZero, where absent digits give a whole
        // number.
        QTest::newRow("digits 0 shows one decimal") << advance << "[12.34, 0, true]" << R"("12.3")";
        QTest::newRow("digits 2") << advance << "[12.346, 2, true]" << R"("12.35")";
        QTest::newRow("offline") << advance << "[12.3, 1, false]" << R"("–")";
        QTest::newRow("no value") << advance << "[null, 1, true]" << R"("–")";

        const QString arrows = QStringLiteral("arrowSteps");
        // The second argument is the shift state, which makes the step five times as large; down
        // is negative. Other keys give 0.
        QTest::newRow("up") << arrows << "[16777235, false]" << "1";
        QTest::newRow("shift down") << arrows << "[16777237, true]" << "-5";
        QTest::newRow("other key") << arrows << "[65, false]" << "0";
    }
    void throttleAndTrigger() { check(); }

    void realtime_data()
    {
        addColumns();
        // Plain comparison puts digits before capitals, then the underscore, then small letters.
        // "afr10" precedes "afr2" because 1 sorts before 2.
        QTest::newRow("code-unit order") << QStringLiteral("sortedChannels")
                                         << R"([["rpm", "Advance", "afr2", "afr10", "10x", "_a"]])"
                                         << R"(["10x","Advance","_a","afr10","afr2","rpm"])";
        QTest::newRow("sample appended") << QStringLiteral("appendSample") << "[[1, 2], 3, 400]" << "[1,2,3]";
        // The third argument is the limit. Appending 4 to three samples at limit 3 drops the
        // oldest.
        QTest::newRow("oldest dropped at the limit") << QStringLiteral("appendSample") << "[[1, 2, 3], 4, 3]" << "[2,3,4]";
        QTest::newRow("first sample") << QStringLiteral("appendSample") << "[null, 5, 400]" << "[5]";

        const QString range = QStringLiteral("graphRange");
        // A valid pair of ends wins even over a sample outside it, here 9000.
        QTest::newRow("entry range") << range << "[0, 8000, [9000]]" << R"({"lo":0,"hi":8000})";
        // The automatic range covers at least 0 to 1, so all-zero samples still leave a height to
        // divide by. Samples beyond that widen it.
        QTest::newRow("equal ends are automatic") << range << "[5, 5, [0, 0]]" << R"({"lo":0,"hi":1})";
        QTest::newRow("automatic covers the samples") << range << "[null, null, [-3, 7]]" << R"({"lo":-3,"hi":7})";
        QTest::newRow("inverted ends are automatic") << range << "[10, 0, [0.5]]" << R"({"lo":0,"hi":1})";

        const QString points = QStringLiteral("graphPoints");
        QTest::newRow("one sample draws no line") << points << "[[5], 0, 10, 100, 50]" << "[]";
        // Arguments are samples, low end, high end, width and height. The newest sample sits at x
        // = 100 and each older one 2 px to the left. As y grows downwards, 5 of 10 at height 50
        // lands on 25.
        QTest::newRow("newest on the right edge, 2 px apart")
            << points << "[[0, 5, 10], 0, 10, 100, 50]"
            << R"([{"x":96,"y":50},{"x":98,"y":25},{"x":100,"y":0}])";
        QTest::newRow("beyond the range on the edges")
            << points << "[[-5, 20], 0, 10, 100, 50]" << R"([{"x":98,"y":50},{"x":100,"y":0}])";
        // A width of 5 holds two points at this spacing, so samples 1 and 2 are left out. The
        // value 3 gives y = 10 - 3 = 7.
        QTest::newRow("only the newest that fit")
            << points << "[[1, 2, 3, 4], 0, 10, 5, 10]" << R"([{"x":3,"y":7},{"x":5,"y":6}])";
        QTest::newRow("all zero on the bottom edge")
            << points << "[[0, 0], 0, 1, 10, 40]" << R"([{"x":8,"y":40},{"x":10,"y":40}])";

        // The half pixel lets a one-pixel line fill a single pixel row or column. The middle,
        // 50.5, rounds to 51 before the half is added.
        QTest::newRow("grid lines") << QStringLiteral("gridLines") << "[101]" << "[0.5,51.5,101.5]";
        QTest::newRow("first line colour") << QStringLiteral("lineRole") << "[0]" << R"("accentCyan")";
        // Five colours repeat, so index 5 takes the colour of index 0.
        QTest::newRow("sixth card like the first") << QStringLiteral("lineRole") << "[5]" << R"("accentCyan")";
        QTest::newRow("fifth card") << QStringLiteral("lineRole") << "[4]" << R"("accentAlt")";
        // The js delimiter is needed because the text contains a closing parenthesis followed by a
        // quote, which would end a plain raw string early.
        QTest::newRow("title with units") << QStringLiteral("cardTitle") << R"([{"title": "Coolant", "units": "C"}])"
                                          << R"js("Coolant (C)")js";
        QTest::newRow("title without units") << QStringLiteral("cardTitle") << R"([{"title": "rpm", "units": ""}])"
                                             << R"("rpm")";
        QTest::newRow("no sample yet") << QStringLiteral("latestText") << "[[], 1]" << R"("–")";
        QTest::newRow("newest sample") << QStringLiteral("latestText") << "[[1, 9000.04], 1]" << R"("9000.0")";
        // Digits 0 gives one decimal here as well, as in advanceText.
        QTest::newRow("tile one decimal") << QStringLiteral("tileText") << "[[1234.56], 0]" << R"("1234.6")";
        QTest::newRow("tile before the first tick") << QStringLiteral("tileText") << "[[], 0]" << R"("–")";
    }
    void realtime() { check(); }
};

// As the class is defined in this source file, its moc output is included after it.
QTEST_MAIN(TestStdScreenMath)
#include "tst_stdscreenmath.moc"
