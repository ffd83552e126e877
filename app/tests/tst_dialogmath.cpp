// The arithmetic of the dialog views, checked without drawing: each row
// calls one function of the dialog views' script library with JSON
// arguments and compares its JSON result.

#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

#include <QQmlComponent>

// Runs each function of the script library on literal argument lists and compares the results, so
// a changed rule in the script shows up as one named row. Every data slot declares the columns and
// then fills them with function name, JSON argument array and expected result. QTest calls the
// slot of the same name without the suffix once per row, and that slot hands the row to the shared
// runner. The last test leaves the table form and compiles the QML files whose names the library
// lists.
class DialogMathTest : public QObject
{
    Q_OBJECT

private:
    // Functions that take a callback get it from a table in the arguments:
    // {"__describe": {field: info}} answers editorSpan, {"__values":
    // {field: value}} answers presetIndex, {"__enabled": [names]} lists the
    // enabled items for the card choice.
    static QString callbacks()
    {
        // JSON cannot carry functions, so each argument passes through this script, which turns a
        // marked object into a callback and returns everything else as it is. The leading test of
        // spec lets null arguments through. An empty list is truthy in JavaScript, so
        // {"__enabled":[]} still becomes a callback, one that answers false for each item. A
        // read-only lookup adds "!" to the name, which lets one field have two descriptions. A
        // field missing from __values answers NaN, which equals no number.
        return QStringLiteral(
            "spec => {\n"
            "    if (spec && spec.__describe) return (name, readOnly) => spec.__describe[name + (readOnly ? '!' : '')] || {}\n"
            "    if (spec && spec.__values) return name => name in spec.__values ? spec.__values[name] : NaN\n"
            "    if (spec && spec.__enabled) return item => spec.__enabled.indexOf(item.name) >= 0\n"
            "    return spec\n"
            "}");
    }

    // Must stay declared above the runner: members are built in declaration order and destroyed in
    // reverse, and the runner is constructed with this fixture's engine.
    QmlViewFixture fixture;
    QmlScriptRunner runner{fixture.engine, QStringLiteral("dialogs/DialogMath.js"), callbacks()};

    // QTest needs the columns declared before the first newRow, so each data slot calls this
    // first.
    static void addColumns() { QmlScriptRunner::addRowColumns(); }
    void check() { runner.compareRow(); }

private slots:
    // QTest runs this slot once before the others and skips them when it fails, so a library that
    // does not load is reported here with its errors instead of as a failure in every row.
    void initTestCase() { QVERIFY2(runner.ready(), qPrintable(runner.errors())); }

    void texts_data()
    {
        addColumns();
        // Text counts as an expression when it holds braces or calls one of the string functions.
        // The blank before the parenthesis in the third row must not hide the call, while
        // "stringValue" as the tail of "mystringValue" must not count as one.
        const QString needs = QStringLiteral("needsDisplay");
        QTest::newRow("plain label is shown as it is") << needs << R"(["Idle target"])" << "false";
        QTest::newRow("brace expression") << needs << R"(["{ rpm } rpm"])" << "true";
        QTest::newRow("string call without braces") << needs << R"js(["Mode: bitStringValue (modes, m)"])js" << "true";
        QTest::newRow("call name inside a longer word") << needs << R"js(["mystringValue(x)"])js" << "false";
        QTest::newRow("missing text") << needs << "[null]"
                                      << "false";

        // Only the http and https schemes count, in any letter case. Other schemes and plain topic
        // names answer false, so a caller can tell a web page from a topic by this result.
        const QString web = QStringLiteral("isWebAddress");
        QTest::newRow("https in capitals") << web << R"(["HTTPS://example.invalid"])" << "true";
        QTest::newRow("http") << web << R"(["http://example.invalid"])" << "true";
        QTest::newRow("file address is no web address") << web << R"(["file:///etc/passwd"])" << "false";
        QTest::newRow("javascript address") << web << R"js(["javascript:alert(1)"])js" << "false";
        QTest::newRow("help topic name") << web << R"(["helpTopic"])" << "false";

        // What would fetch a resource is removed while the text around it stays. A background
        // attribute goes together with the blank before it, so the tag closes as a plain <table>.
        const QString bare = QStringLiteral("withoutResources");
        QTest::newRow("picture dropped, text kept")
            << bare << R"(["<p>Set <img src='http://127.0.0.1:9/x.png'>this</p>"])" << R"("<p>Set this</p>")";
        QTest::newRow("picture in capitals") << bare << R"(["<IMG SRC=x.png/>a"])" << R"("a")";
        QTest::newRow("table background")
            << bare << R"js(["<table background='http://h/x.png'><tr><td>a</td></tr></table>"])js"
            << R"js("<table><tr><td>a</td></tr></table>")js";
        // Here only the word url is taken out. The address stays in parentheses, but without that
        // word the style no longer refers to a picture.
        QTest::newRow("style sheet address")
            << bare << R"js(["<p style='background-image: url(http://h/x.png)'>a</p>"])js"
            << R"js("<p style='background-image: (http://h/x.png)'>a</p>")js";
        QTest::newRow("links stay") << bare << R"js(["<a href='https://x'>help</a>"])js"
                                    << R"js("<a href='https://x'>help</a>")js";
        QTest::newRow("no text") << bare << "[null]" << R"("")";

        // An empty help string counts as no topic, so the web address is used. With neither
        // present the result is an empty string, not null.
        const QString help = QStringLiteral("helpTarget");
        QTest::newRow("topic before web help") << help << R"([{"help":"topic","webHelp":"https://x"}])"
                                               << R"("topic")";
        QTest::newRow("web help alone") << help << R"([{"help":"","webHelp":"https://x"}])" << R"("https://x")";
        QTest::newRow("no help") << help << "[{}]" << R"("")";
    }
    void texts() { check(); }

    void booleanOptions_data()
    {
        addColumns();
        // The two labels must come from the same pair of words, after trimming blanks and ignoring
        // case, in either order. "No" with "On" fails although each word belongs to some pair.
        const QString is = QStringLiteral("isBooleanOptions");
        QTest::newRow("disabled and enabled with blanks and capitals")
            << is << R"([[{"index":0,"label":" Disabled "},{"index":1,"label":"ENABLED"}]])" << "true";
        QTest::newRow("pair in reverse order") << is << R"([[{"index":0,"label":"Enabled"},{"index":1,"label":"Disabled"}]])"
                                               << "true";
        QTest::newRow("off and low") << is << R"([[{"index":0,"label":"Off"},{"index":1,"label":"Low"}]])" << "false";
        QTest::newRow("three options") << is
                                       << R"([[{"index":0,"label":"Off"},{"index":1,"label":"On"},{"index":2,"label":"Auto"}]])"
                                       << "false";
        QTest::newRow("words of two pairs") << is << R"([[{"index":0,"label":"No"},{"index":1,"label":"On"}]])" << "false";
        QTest::newRow("no list") << is << "[null]"
                                 << "false";

        // Checked stands for the option labelled with the second word of
        // its pair, whatever its index or position.
        const QString pair = QStringLiteral("booleanPair");
        // The enabled option is listed first and has index 0, yet it must come back as "on".
        // Taking the first option, or index 0, as "off" would turn the check box round.
        QTest::newRow("on option listed first")
            << pair << R"([[{"index":0,"label":"Enabled"},{"index":1,"label":"Disabled"}]])"
            << R"({"off":{"index":1,"label":"Disabled"},"on":{"index":0,"label":"Enabled"}})";
        // The options come back whole with their own indexes, so "on" keeps 3. Code that uses the
        // pair must take the index from the option and not assume 0 and 1.
        QTest::newRow("indexes 0 and 3")
            << pair << R"([[{"index":0,"label":"Off"},{"index":3,"label":"On"}]])"
            << R"({"off":{"index":0,"label":"Off"},"on":{"index":3,"label":"On"}})";
        QTest::newRow("digits") << pair << R"([[{"index":1,"label":"1"},{"index":0,"label":"0"}]])"
                                << R"({"off":{"index":0,"label":"0"},"on":{"index":1,"label":"1"}})";
        QTest::newRow("no pair") << pair << R"([[{"index":0,"label":"Off"},{"index":1,"label":"Low"}]])" << "null";

        // Both labels go into one text with a line break between them; the \n sits in a raw
        // string, so it is a JSON escape. Labels that merely say true, false, 0 or 1 tell the user
        // nothing and give an empty tooltip, and "TRUE " with capitals and a trailing blank is
        // still recognised as such.
        const QString tip = QStringLiteral("checkTooltip");
        QTest::newRow("tooltip names both states") << tip << R"(["Disabled","Enabled"])"
                                                   << R"("Unchecked: Disabled\nChecked: Enabled")";
        QTest::newRow("no labels, no tooltip") << tip << R"(["",""])" << R"("")";
        QTest::newRow("false and true are no state names") << tip << R"(["false","TRUE "])" << R"("")";
        QTest::newRow("0 and 1 are no state names") << tip << R"(["0","1"])" << R"("")";
        QTest::newRow("words of a pair stay") << tip << R"(["Off","On"])" << R"("Unchecked: Off\nChecked: On")";
    }
    void booleanOptions() { check(); }

    void editors_data()
    {
        addColumns();
        const QString kind = QStringLiteral("editorKind");
        // This pair satisfies isBooleanOptions, so bits with these options become a check box
        // unless the item asks for radio buttons. The three options below can never form a pair
        // and fall through to the drop-down.
        const char *boolOptions = R"([{"index":0,"label":"No"},{"index":1,"label":"Yes"}])";
        const char *threeOptions = R"([{"index":0,"label":"A"},{"index":1,"label":"B"},{"index":2,"label":"C"}])";
        // The radio flag has to be looked at before the boolean pair, or these Yes/No options
        // would give "check".
        QTest::newRow("radio flag on bits") << kind << QStringLiteral(R"([{"isBits":true,"options":%1},{"radio":true}])").arg(boolOptions)
                                            << R"("radio")";
        QTest::newRow("boolean bits make a check box")
            << kind << QStringLiteral(R"([{"isBits":true,"options":%1},{}])").arg(boolOptions) << R"("check")";
        // The radio flag works on bits alone and the slider flag on numbers alone; on the other
        // sort of field each is ignored and the usual editor is chosen.
        QTest::newRow("slider flag on bits is ignored")
            << kind << QStringLiteral(R"([{"isBits":true,"options":%1},{"slider":true}])").arg(threeOptions) << R"("combo")";
        QTest::newRow("radio flag on a number is ignored") << kind << R"([{"value":3},{"radio":true}])" << R"("value")";
        QTest::newRow("slider") << kind << R"([{"value":3},{"slider":true}])" << R"("slider")";
        QTest::newRow("unknown field") << kind << R"([{},{}])" << R"("value")";

        // Without a digit count one decimal is shown, and a negative count acts as 0. Text fields
        // show displayValue untouched, trailing blank included, and a field without a value gives
        // an empty string.
        const QString text = QStringLiteral("valueText");
        QTest::newRow("two digits") << text << R"([{"value":3,"digits":2}])" << R"("3.00")";
        QTest::newRow("digits absent") << text << R"([{"value":3}])" << R"("3.0")";
        QTest::newRow("negative digits") << text << R"([{"value":3,"digits":-1}])" << R"("3")";
        QTest::newRow("text field") << text << R"([{"isString":true,"displayValue":"abc "}])" << R"("abc ")";
        QTest::newRow("no value") << text << "[{}]" << R"("")";
        // The value has one more decimal than the field's digits. Showing 63.5 with 0 digits would
        // display a number that is not held, so the larger count, valueDigits 1, decides.
        QTest::newRow("held between the digits") << text << R"([{"value":63.5,"digits":0,"valueDigits":1}])"
                                                 << R"("63.5")";

        // The longest number at the start of the text is read and the rest ignored: "  -3e2x"
        // gives -300 and "1,5" gives 1, since a comma ends the number. Text with no number at its
        // start gives NaN, not 0, so an empty field can be told from a typed zero.
        const QString parse = QStringLiteral("parseNumber");
        QTest::newRow("number then units") << parse << R"(["12.5 ms"])" << "12.5";
        QTest::newRow("leading blanks and sign") << parse << R"(["  -3e2x"])" << "-300";
        QTest::newRow("decimal comma stops at the comma") << parse << R"(["1,5"])" << "1";
        QTest::newRow("leading point") << parse << R"([".25"])" << "0.25";
        QTest::newRow("infinity") << parse << R"(["Infinity"])" << "Infinity";
        QTest::newRow("negative infinity after blanks") << parse << R"([" -Infinity"])" << "-Infinity";
        QTest::newRow("letters only") << parse << R"(["abc"])" << "NaN";
        QTest::newRow("empty text") << parse << R"([""])" << "NaN";

        // The arguments are the span of the editor column, the gap and the editor's own width. The
        // pad is what remains: 238 - 6 - 160 = 72 and 160 - 6 - 15 = 139. A span of 0 means
        // nothing to align with and gives 0, where the plain subtraction would give -166.
        const QString pad = QStringLiteral("alignmentPad");
        QTest::newRow("drop-down under a value span") << pad << "[238, 6, 160]" << "72";
        QTest::newRow("check box under a drop-down span") << pad << "[160, 6, 15]" << "139";
        QTest::newRow("no span") << pad << "[0, 6, 160]" << "0";

        const QString span = QStringLiteral("editorSpan");
        // The field flag is described twice. The plain entry has an Off/On pair and makes a check
        // box; the "flag!" entry, used for read-only lookups, has a single option, which is no
        // pair and so counts as a drop-down.
        const QString describe = QStringLiteral(
            R"({"__describe":{"flag":{"isBits":true,"options":[{"index":0,"label":"Off"},{"index":1,"label":"On"}]},)"
            R"("mode":{"isBits":true,"options":[{"index":0,"label":"A"},{"index":1,"label":"B"},{"index":2,"label":"C"}]},)"
            R"("flag!":{"isBits":true,"options":[{"index":1,"label":"On"}]},"num":{"value":1}}})");
        QTest::newRow("only check boxes") << span << QStringLiteral(R"([[{"kind":"field","fieldName":"flag"}], %1, 6])").arg(describe)
                                          << "0";
        QTest::newRow("a drop-down") << span
                                     << QStringLiteral(R"([[{"kind":"field","fieldName":"flag"},{"kind":"field","fieldName":"mode"}], %1, 6])")
                                            .arg(describe)
                                     << "160";
        // The widest editor among the rows sets the span. A value field takes 238, which is the
        // 160 of a drop-down plus the gap of 6 plus 72, the same 72 that alignmentPad returns for
        // a drop-down in this span.
        QTest::newRow("a value field") << span
                                       << QStringLiteral(R"([[{"kind":"field","fieldName":"mode"},{"kind":"field","fieldName":"num"}], %1, 6])")
                                              .arg(describe)
                                       << "238";
        // At another scale the caller passes the gap and both widths already scaled: 240 + 9 + 108
        // = 357. The rows with only a gap of 6 rely on the defaults 160 and 72.
        QTest::newRow("a value field at 150 %")
            << span
            << QStringLiteral(R"([[{"kind":"field","fieldName":"mode"},{"kind":"field","fieldName":"num"}], %1, 9, 108, 240])")
                   .arg(describe)
            << "357";
        QTest::newRow("a drop-down at 150 %")
            << span
            << QStringLiteral(R"([[{"kind":"field","fieldName":"flag"},{"kind":"field","fieldName":"mode"}], %1, 9, 108, 240])")
                   .arg(describe)
            << "240";
        QTest::newRow("read-only bits count as a drop-down")
            << span << QStringLiteral(R"([[{"kind":"field","fieldName":"flag","readOnly":true}], %1, 6])").arg(describe) << "160";
        // The radio flag sits on a number here, for which editorKind answers "value", yet the row
        // adds nothing to the span: the flag alone is enough to skip it.
        QTest::newRow("sliders, radios and labels skipped")
            << span
            << QStringLiteral(R"([[{"kind":"field","fieldName":"num","slider":true},{"kind":"field","fieldName":"num","radio":true},)"
                              R"({"kind":"label"}], %1, 6])")
                   .arg(describe)
            << "0";
    }
    void editors() { check(); }

    void presets_data()
    {
        addColumns();
        const QString fn = QStringLiteral("presetIndex");
        // The order matters. "Empty" sets nothing and must not match, although a test of all its
        // values would hold trivially. "Low" and "Same" hold equal values, so the first of them
        // has to win.
        const char *presets = R"([{"label":"Empty","sets":[]},{"label":"Low","sets":[{"field":"idle","value":14.7}]},)"
                              R"({"label":"Same","sets":[{"field":"idle","value":14.7}]},)"
                              R"({"label":"Text","sets":[{"field":"name","value":1}]}])";
        // The result counts from 1 and 0 means no preset, so 2 is "Low", the second entry. The
        // live value is off by 0.0004 and still matches; the next row is off by 0.002 and does
        // not.
        QTest::newRow("within the tolerance") << fn << QStringLiteral(R"([%1, {"__values":{"idle":14.7004}}])").arg(presets) << "2";
        QTest::newRow("outside the tolerance") << fn << QStringLiteral(R"([%1, {"__values":{"idle":14.702}}])").arg(presets) << "0";
        // The field "name" is missing from the values, so its lookup gives NaN and the comparison
        // with 1 fails, even though the preset stores a number.
        QTest::newRow("text field never matches") << fn << QStringLiteral(R"([%1, {"__values":{"idle":1}}])").arg(presets) << "0";
        QTest::newRow("no presets") << fn << R"([[], {"__values":{}}])" << "0";
    }
    void presets() { check(); }

    void panels_data()
    {
        addColumns();
        const QString card = QStringLiteral("selectedCardItems");
        // One row and three panels: A and B depend on a condition, and C is the default by its
        // placement. One panel is picked in the order enabled condition, default placement, first
        // panel, and rows outside the panels are kept in each case.
        const char *cards = R"([{"kind":"field","name":"row"},{"isPanel":true,"name":"A","hasCondition":true},)"
                            R"({"isPanel":true,"name":"B","hasCondition":true},{"isPanel":true,"name":"C","placement":"Default"}])";
        QTest::newRow("enabled panel with a condition") << card << QStringLiteral(R"([%1, {"__enabled":["B"]}])").arg(cards)
                                                        << R"([{"kind":"field","name":"row"},{"isPanel":true,"name":"B","hasCondition":true}])";
        QTest::newRow("else the default placement") << card << QStringLiteral(R"([%1, {"__enabled":[]}])").arg(cards)
                                                    << R"([{"kind":"field","name":"row"},{"isPanel":true,"name":"C","placement":"Default"}])";
        QTest::newRow("else the first panel") << card << R"([[{"isPanel":true,"name":"A"},{"isPanel":true,"name":"B"}], {"__enabled":[]}])"
                                              << R"([{"isPanel":true,"name":"A"}])";
        QTest::newRow("rows alone") << card << R"([[{"kind":"label"}], {"__enabled":[]}])" << R"([{"kind":"label"}])";

        // Panels that stack their items, by a "yaxis" layout or by no layout at all, are dissolved
        // at any depth and their items take the panel's place in order, giving 1, 2, 3. A
        // side-by-side panel is passed on whole, since dissolving it would lose its columns.
        const QString stacked = QStringLiteral("columnItems");
        QTest::newRow("stacked panels share the column")
            << stacked
            << R"([[{"kind":"field","n":1},{"isPanel":true,"layout":"yaxis","items":[{"kind":"field","n":2},)"
               R"({"isPanel":true,"items":[{"kind":"field","n":3}]}]}]])"
            << R"([{"kind":"field","n":1},{"kind":"field","n":2},{"kind":"field","n":3}])";
        QTest::newRow("side by side columns keep their own")
            << stacked << R"([[{"kind":"field","n":1},{"isPanel":true,"layout":"xaxis","items":[{"kind":"field","n":2}]}]])"
            << R"([{"kind":"field","n":1},{"isPanel":true,"layout":"xaxis","items":[{"kind":"field","n":2}]}])";

        // The key falls back from id to the field name and at last to kind plus position. An empty
        // id has to be passed over, or several items without an id would share the key "".
        const QString key = QStringLiteral("itemKey");
        QTest::newRow("id first") << key << R"([{"id":"t","name":"n"}, 3])" << R"("t")";
        QTest::newRow("empty id passed over") << key << R"([{"id":"","fieldName":"f"}, 3])" << R"("f")";
        QTest::newRow("kind and index") << key << R"([{"kind":"label"}, 3])" << R"("label:3")";

        // The letter case of a placement is ignored. The center also takes items whose placement
        // is absent or unknown, so "Middle" is not lost, while "west" belongs to its own side and
        // stays out.
        const QString border = QStringLiteral("borderItems");
        const char *placed = R"([{"placement":"North","n":1},{"placement":"west","n":2},{"n":3},{"placement":"Middle","n":4}])";
        QTest::newRow("north in any letter case") << border << QStringLiteral(R"([%1, "north"])").arg(placed)
                                                  << R"([{"placement":"North","n":1}])";
        QTest::newRow("center takes the unplaced and unknown")
            << border << QStringLiteral(R"([%1, "center"])").arg(placed) << R"([{"n":3},{"placement":"Middle","n":4}])";

        // The result is the smaller of the column's width and a floor set by its contents: 300 for
        // fields, 100 for notes, each times the scale, so 300 * 1.5 = 450. Notes only 60 wide stay
        // at 60 and are not widened to the floor. A curve with a set width may not shrink at all.
        const QString column = QStringLiteral("columnMinimumWidth");
        QTest::newRow("sized curve keeps its width") << column << R"([{"items":[{"kind":"curve","width":300}]}, 500])" << "500";
        QTest::newRow("fields down to 300") << column << R"([{"items":[{"kind":"field"}]}, 500])" << "300";
        QTest::newRow("notes down to 100") << column << R"([{"items":[{"kind":"label"}]}, 500])" << "100";
        QTest::newRow("narrow notes keep their width") << column << R"([{"kind":"label"}, 60])" << "60";
        QTest::newRow("fields at 150 % down to 450") << column << R"([{"items":[{"kind":"field"}]}, 500, 1.5])" << "450";
        QTest::newRow("notes at 150 % down to 150") << column << R"([{"items":[{"kind":"label"}]}, 500, 1.5])" << "150";
        QTest::newRow("notes at 75 % down to 75") << column << R"([{"items":[{"kind":"label"}]}, 500, 0.75])" << "75";

        // The arguments are column widths, gap and line width, and the result is the number of
        // columns in a line. Three columns need 3 * 300 + 2 * 10 = 920, so 920 just fits and 919
        // does not.
        const QString wrap = QStringLiteral("wrapColumns");
        QTest::newRow("all columns fit in one line") << wrap << "[[300, 300, 300], 10, 920]" << "3";
        QTest::newRow("a third column wraps") << wrap << "[[300, 300, 300], 10, 919]" << "2";
        // Columns line up across the wrapped lines. With two to a line, the 450 falls under the
        // 300 and widens the first column, so 450 + 10 + 200 = 660 exceeds 650 and just one column
        // is left, although 300 + 10 + 200 alone would fit.
        QTest::newRow("a wrapped column widens the one above it")
            << wrap << "[[300, 200, 450], 10, 650]" << "1";
        // Three to a line need 300 + 200 + 250 + 20 = 770. With two, the columns are as wide as
        // their widest members, 300 and 200, and 510 fits into 560.
        QTest::newRow("wrapped lines share the widest column")
            << wrap << "[[300, 200, 250, 100], 10, 560]" << "2";
        // The count never drops below 1, neither for a column wider than the line nor for an empty
        // list.
        QTest::newRow("one column wider than the line") << wrap << "[[900, 300], 10, 600]" << "1";
        QTest::newRow("no columns") << wrap << "[[], 10, 600]" << "1";

        // True when a single table, curve or help page is all there is to show. A card shows one
        // panel at a time, so two tables in it still qualify, while two stacked tables share the
        // height and do not. Nested panels are looked through: a lone curve inside counts, a lone
        // field does not.
        const QString fills = QStringLiteral("fillsWindow");
        QTest::newRow("one table") << fills << R"([{"items":[{"kind":"table","isPanel":true}]}])" << "true";
        QTest::newRow("one field") << fills << R"([{"items":[{"kind":"field"}]}])" << "false";
        QTest::newRow("card of two tables") << fills
                                            << R"([{"layout":"card","items":[{"kind":"table","isPanel":true},{"kind":"table","isPanel":true}]}])"
                                            << "true";
        QTest::newRow("y-axis of two tables")
            << fills << R"([{"layout":"yaxis","items":[{"kind":"table","isPanel":true},{"kind":"table","isPanel":true}]}])" << "false";
        QTest::newRow("table through a nested panel")
            << fills << R"([{"items":[{"kind":"panel","isPanel":true,"items":[{"kind":"curve","isPanel":true}]}]}])" << "true";
        QTest::newRow("nested panel with a row")
            << fills << R"([{"items":[{"kind":"panel","isPanel":true,"items":[{"kind":"field"}]}]}])" << "false";
        QTest::newRow("help page") << fills << R"([{"items":[{"kind":"help"}]}])" << "true";

        const QString noScroll = QStringLiteral("noScroll");
        QTest::newRow("index cards never scroll")
            << noScroll << R"([{"layout":"indexcard","items":[{"kind":"field"},{"kind":"field"}]}])" << "true";
        QTest::newRow("rows scroll") << noScroll << R"([{"layout":"yaxis","items":[{"kind":"field"}]}])" << "false";
    }
    void panels() { check(); }

    void indexCards_data()
    {
        addColumns();
        // The arguments are card count, height, gap and saved focus. For 4 cards in 400, a gap for
        // each card leaves 396, and the share is 396 / 6 = 66. The open card gets what remains
        // after the gaps and the other shares, 396 - 3 * 66 = 198. Each y is the previous y plus
        // its height and the gap: 0, 67, 266, 333.
        const QString geometry = QStringLiteral("indexCardGeometry");
        QTest::newRow("four cards, no focus, 400 high")
            << geometry << "[4, 400, 1, -1]"
            << R"({"share":66,"expandedHeight":198,"expanded":1,"y":[0,67,266,333],"height":[66,198,66,66]})";
        // Here 200 - 3 = 197, and 197 / 5 is cut to 39. The open card takes the rounding
        // remainder, 197 - 2 * 39 = 119, which is more than three shares of 39.
        QTest::newRow("saved focus on the last card")
            << geometry << "[3, 200, 1, 2]"
            << R"({"share":39,"expandedHeight":119,"expanded":2,"y":[0,40,80],"height":[39,39,119]})";
        // A saved focus may point past the cards, for example when there are fewer than before. It
        // is treated like -1, and the middle card opens; with an even count that is the lower
        // index, 1 of 4 and 0 of 2.
        QTest::newRow("focus beyond the cards expands the middle")
            << geometry << "[3, 200, 1, 7]"
            << R"({"share":39,"expandedHeight":119,"expanded":1,"y":[0,40,160],"height":[39,119,39]})";
        // Before the view has a height the sizes stay at 0 and do not go negative, though the gaps
        // still move the second card to 1.
        QTest::newRow("no height yet") << geometry << "[2, 0, 1, -1]"
                                       << R"({"share":0,"expandedHeight":0,"expanded":0,"y":[0,1],"height":[0,0]})";
        QTest::newRow("no cards") << geometry << "[0, 300, 1, -1]"
                                  << R"({"share":0,"expandedHeight":300,"expanded":-1,"y":[],"height":[]})";

        // Only a whole number is accepted, so "1.5" is refused and not cut to 1. The failure value
        // -1 is what indexCardGeometry takes as no saved focus.
        const QString focus = QStringLiteral("focusFromText");
        QTest::newRow("saved integer") << focus << R"(["2"])" << "2";
        QTest::newRow("no number") << focus << R"(["two"])" << "-1";
        QTest::newRow("fraction") << focus << R"(["1.5"])" << "-1";
        QTest::newRow("nothing saved") << focus << R"([""])" << "-1";

        // The open card counts in full and the others by half, with a gap between neighbours: 100
        // + 20 + 30 + 2 = 152.
        const QString natural = QStringLiteral("indexCardNaturalHeight");
        QTest::newRow("expanded whole, others half") << natural << "[[100, 40, 60], 0, 1]" << "152";
    }
    void indexCards() { check(); }

    void pinoutRows_data()
    {
        addColumns();
        const QString rows = QStringLiteral("rowsFor");
        // Row order differs from item order on purpose: button a comes before the pin in the
        // input, yet both buttons end up together in one last row. The label item is wrapped in a
        // small y-axis dialog, so every row carries either a heading, a pin or a node.
        QTest::newRow("root label is no heading; pins inherit; buttons gathered at the end")
            << rows
            << R"([{"label":"Pinout","items":[)"
               R"({"kind":"commandButton","command":"a"},)"
               R"({"kind":"field","readOnlyBits":true,"fieldName":"p1"},)"
               R"({"kind":"commandButton","command":"b"},)"
               R"({"kind":"label","label":"note"}]}, true, false])"
            << R"([{"heading":"","enabled":true,"pin":{"kind":"field","readOnlyBits":true,"fieldName":"p1"},"node":null},)"
               R"({"heading":"","enabled":true,"pin":null,"node":{"kind":"dialog","layout":"yaxis","items":[{"kind":"label","label":"note"}]}},)"
               R"({"heading":"","enabled":true,"pin":null,"node":{"kind":"dialog","layout":"yaxis","items":)"
               R"([{"kind":"commandButton","command":"a"},{"kind":"commandButton","command":"b"}]}}])";
        // A stacked panel is dissolved into a heading row followed by its pins. The pin has no
        // enabled entry of its own and takes false from the panel.
        QTest::newRow("nested y-axis panel: heading and its disabled state")
            << rows
            << R"([{"items":[{"kind":"panel","label":"Outputs","enabled":false,"items":[)"
               R"({"kind":"field","readOnlyBits":true,"fieldName":"p2"}]}]}, true, false])"
            << R"([{"heading":"Outputs","enabled":false,"pin":null,"node":null},)"
               R"({"heading":"","enabled":false,"pin":{"kind":"field","readOnlyBits":true,"fieldName":"p2"},"node":null}])";
        // The other direction of the same rule: the pin is off though its parent is on, so a row
        // is enabled only if both are.
        QTest::newRow("pin disabled by itself")
            << rows << R"([{"items":[{"kind":"field","readOnlyBits":true,"enabled":false}]}, true, false])"
            << R"([{"heading":"","enabled":false,"pin":{"kind":"field","readOnlyBits":true,"enabled":false},"node":null}])";
        // Since the panel is handed on whole, its label "X" must not become a heading row as well.
        QTest::newRow("panel of another layout stays whole")
            << rows << R"([{"items":[{"kind":"panel","layout":"xaxis","label":"X","items":[]}]}, true, false])"
            << R"([{"heading":"","enabled":true,"pin":null,"node":{"kind":"dialog","layout":"yaxis","items":)"
               R"([{"kind":"panel","layout":"xaxis","label":"X","items":[]}]}}])";
        QTest::newRow("empty node") << rows << "[{}, true, false]"
                                    << "[]";
    }
    void pinoutRows() { check(); }

    void runtime_data()
    {
        addColumns();
        // Fewer columns than wanted are used when they would get too narrow: 450 px gives three
        // columns of 150, where four would have 112.5 each. The result is at least 1, also for a
        // count of 0 or a view that has no width yet.
        const QString columns = QStringLiteral("runtimeColumns");
        QTest::newRow("four wanted in 450 px") << columns << "[4, 450]" << "3";
        QTest::newRow("four wanted in 100 px") << columns << "[4, 100]" << "1";
        QTest::newRow("none given") << columns << "[0, 900]" << "1";
        QTest::newRow("no width yet") << columns << "[3, 0]" << "1";

        const QString colour = QStringLiteral("readoutColour");
        // The limits themselves are still normal: 200 keeps the accent colour and 200.01 takes the
        // warning colour. A value of 241 is past both high limits, and 5 is below both low ones,
        // so the danger limits must be tested before the warnings.
        const char *limits = R"({"lowDanger":10,"lowWarn":20,"highWarn":200,"highDanger":240})";
        QTest::newRow("exactly the high warning") << colour << QStringLiteral(R"([200, %1, "accent"])").arg(limits) << R"("accent")";
        QTest::newRow("just above the high warning")
            << colour << QStringLiteral(R"([200.01, %1, "accent"])").arg(limits) << R"("#FFCA28")";
        QTest::newRow("above the high danger") << colour << QStringLiteral(R"([241, %1, "accent"])").arg(limits) << R"("#EF5350")";
        QTest::newRow("below the low danger") << colour << QStringLiteral(R"([5, %1, "accent"])").arg(limits) << R"("#EF5350")";
        // A missing limit is undefined, and JavaScript answers false when a number is compared
        // with it, so even 1e9 keeps the accent colour.
        QTest::newRow("missing limits never match") << colour << R"([1e9, {}, "accent"])" << R"("accent")";

        const QString text = QStringLiteral("readoutText");
        QTest::newRow("two decimals and units") << text << R"([13.456, 2, "kPa"])" << R"("13.46 kPa")";
        QTest::newRow("no live value reads 0") << text << R"([0, 1, "C"])" << R"("0.0 C")";
        // Decimals are held at 6. The blank before the units stays even when the units are empty,
        // unlike in gaugeText below.
        QTest::newRow("digits beyond 6") << text << R"([1, 9, ""])" << R"("1.000000 ")";

        const QString title = QStringLiteral("graphTitle");
        QTest::newRow("label first") << title << R"([{"label":"Graph","name":"g"}])" << R"("Graph")";
        QTest::newRow("name else") << title << R"([{"name":"g"}])" << R"("g")";
        QTest::newRow("neither") << title << "[{}]" << R"("Live Graph")";

        const QString gauge = QStringLiteral("gaugeText");
        // With no digit count one decimal is used. 87.25 lies exactly halfway and has to go up to
        // 87.3; a formatter that rounds halves to even would give 87.2.
        QTest::newRow("one decimal and units") << gauge << R"([87.25, "rpm"])" << R"("87.3 rpm")";
        QTest::newRow("no units, no blank") << gauge << R"([3, ""])" << R"("3.0")";
        QTest::newRow("raw volts in three decimals") << gauge << R"([1.2346, "V", 3])" << R"("1.235 V")";
        QTest::newRow("a count in none") << gauge << R"([412, "", 0])" << R"("412")";
        QTest::newRow("digits beyond 6 held") << gauge << R"([1, "", 9])" << R"("1.000000")";
    }
    void runtime() { check(); }

    void components_data()
    {
        addColumns();
        // The names are relative to the dialogs folder, hence the "../" of the live graph.
        // Read-only bits share the kind "field" with ordinary rows, so that flag has to be checked
        // before the kind alone decides. An unknown kind or a null item still yields a file name
        // that can be loaded.
        const QString file = QStringLiteral("componentFile");
        QTest::newRow("field row") << file << R"([{"kind":"field"}])" << R"("FieldRow.qml")";
        QTest::newRow("read-only bits are a pin row") << file << R"([{"kind":"field","readOnlyBits":true}])" << R"("PinReportRow.qml")";
        QTest::newRow("dialog selector") << file << R"([{"kind":"dialogSelector"}])" << R"("DialogSelector.qml")";
        QTest::newRow("port editor") << file << R"([{"kind":"portEditor"}])" << R"("PortEditorView.qml")";
        QTest::newRow("live graph from the datalog views") << file << R"([{"kind":"liveGraph"}])" << R"("../datalog/LiveGraphView.qml")";
        QTest::newRow("unknown kind") << file << R"([{"kind":"hologram"}])" << R"("DialogUnsupported.qml")";
        QTest::newRow("no item") << file << "[null]" << R"("DialogUnsupported.qml")";
    }
    void components() { check(); }

    // Every file the item slot can load compiles, as seen from the slot's
    // own folder in the module.
    void componentFilesLoad()
    {
        const QStringList names = runner.call(QStringLiteral("componentFileList")).toStringList();
        // Guards the loop below: if the list came back empty, for instance from a failed call, the
        // loop would check nothing and the test would pass.
        QVERIFY(names.size() > 20);
        for (const QString &name : names) {
            // The name is simply appended, so the folder has to end in a slash, and a name
            // starting with "../" leads to the neighbouring folder.
            QQmlComponent component(&fixture.engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/dialogs/") + name));
            // A qrc address is loaded at once, so the status is final here without an event loop.
            // The component is compiled but not created, so faults that show only when bindings
            // run are not found. The first failing file ends the test, and later names are then
            // not tried.
            QVERIFY2(component.status() == QQmlComponent::Ready, qPrintable(name + QLatin1String(": ") + component.errorString()));
        }
    }
};

// Supplies main for the test program. The class is declared in a .cpp file, so the generated moc
// file has to be included after it; through it QTest finds the private slots.
QTEST_MAIN(DialogMathTest)
#include "tst_dialogmath.moc"
