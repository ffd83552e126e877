// The node array and panel definition checks: one code and one text for the
// first broken rule, in the documented order.

#include "plugins/UiHost.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::plugins;

namespace {

// The type is a double so that rows can pass values such as 1.5 or -1, which an integer parameter
// would lose. The object holds exactly four keys, which the "fifth key" row relies on.
QJsonObject node(const QString &id, double type, const QJsonObject &props = {}, const QString &parent = QString())
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("parent"), parent},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("props"), props}};
}

// Builds a definition with eleven keys that passes every check as long as its nodes do: 400 x 300
// lies above the 200 x 150 minimum. Rows derive from it by changing one key, so a failure points
// to one rule.
QJsonObject panel(const QJsonArray &nodes)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("dev.test.ui.main")},
                       {QStringLiteral("title"), QStringLiteral("Main")},
                       {QStringLiteral("menu"), QString()},
                       {QStringLiteral("flags"), 0},
                       {QStringLiteral("placements"), 7},
                       {QStringLiteral("schema"), 1},
                       {QStringLiteral("width"), 400},
                       {QStringLiteral("height"), 300},
                       {QStringLiteral("minWidth"), 200},
                       {QStringLiteral("minHeight"), 150},
                       {QStringLiteral("nodes"), nodes}};
}

// Takes the object by value, so the caller's copy stays as it was. insert() replaces a key that
// exists and adds one that doesn't; the same helper therefore makes both wrong values and surplus
// keys.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

// Nests every node in the one before it: chain(3) gives n0 at the top, n1 under n0 and n2 under
// n1, so depth equals the node count.
QJsonArray chain(int depth)
{
    QJsonArray nodes;
    for (int i = 0; i < depth; ++i)
        nodes.append(node(QStringLiteral("n%1").arg(i), 1, {}, i == 0 ? QString() : QStringLiteral("n%1").arg(i - 1)));
    return nodes;
}

// Joins without a trailing line feed, so lines(3, "1") is "1\n1\n1" and splits into exactly three
// lines. Rows that test trailing blank lines append them by hand.
QString lines(int count, const QString &line)
{
    return QStringList(count, line).join(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named with the suffix _data fills
// the table for the slot of the same base name. Renaming one of a pair without the other detaches
// the rows. images() has no table because it needs real files on disk.
class TestUiNodeCheck : public QObject
{
    Q_OBJECT

private slots:
    void nodes_data();
    void nodes();
    void panels_data();
    void panels();
    void images();
    void valueRules_data();
    void valueRules();
};

// Each row holds a node array, the expected code and the full expected text. The column names must
// match the QFETCH names in nodes(). Code 0 marks an accepted array.
void TestUiNodeCheck::nodes_data()
{
    QTest::addColumn<QJsonArray>("nodes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Prefix for errors tied to one node, filled in with the node type. Limit errors and
    // "Unsupported control" are expected without it.
    const QString p = QStringLiteral("Node 'a' (type %1): ");
    const auto one = [](double type, const QJsonObject &props) { return QJsonArray{node(QStringLiteral("a"), type, props)}; };

    QTest::newRow("empty") << QJsonArray{} << 4 << "UI node limit";
    QJsonArray many;
    // The ids run from n0 to n4096 and are all distinct, so the count is the only rule this array
    // breaks.
    for (int i = 0; i < 4097; ++i)
        many.append(node(QStringLiteral("n%1").arg(i), 8));
    QTest::newRow("4097 nodes") << many << 4 << "UI node limit";
    // The previous row already holds its own copy of the array, so dropping one node here affects
    // only the row that follows and tests the largest accepted count, 4096.
    many.removeLast();
    QTest::newRow("4096 nodes") << many << 0 << "";
    QTest::newRow("fifth key") << QJsonArray{with(node("a", 8), "extra", 1)} << 1 << p.arg(8) + "Invalid or duplicate node";
    QTest::newRow("numeric id") << QJsonArray{with(node("a", 8), "id", 5)} << 1 << "Node '' (type 8): Invalid or duplicate node";
    QTest::newRow("129-char id") << QJsonArray{node(QString(129, 'a'), 8)} << 1
                                 << QStringLiteral("Node '%1' (type 8): Invalid or duplicate node").arg(QString(129, 'a'));
    QTest::newRow("digit first") << QJsonArray{node("1a", 8)} << 1 << "Node '1a' (type 8): Invalid or duplicate node";
    // A type that is fractional or negative is reported as type 0 with code 1, whereas the whole
    // numbers 0 and 34 further down get code 7 and a text that names no node.
    QTest::newRow("type 1.5") << QJsonArray{node("a", 1.5)} << 1 << p.arg(0) + "Invalid or duplicate node";
    QTest::newRow("type -1") << QJsonArray{node("a", -1)} << 1 << p.arg(0) + "Invalid or duplicate node";
    // The error belongs to the second node with the repeated id, hence type 9 in the text and not
    // 8.
    QTest::newRow("duplicate") << QJsonArray{node("a", 8), node("a", 9)} << 1 << p.arg(9) + "Invalid or duplicate node";
    QTest::newRow("type 0") << one(0, {}) << 7 << "Unsupported control";
    QTest::newRow("type 34") << one(34, {}) << 7 << "Unsupported control";
    QTest::newRow("unknown property") << one(8, {{"colour", 1}}) << 1 << p.arg(8) + "Unknown property: colour";
    QTest::newRow("visible 1") << one(8, {{"visible", 1}}) << 1 << p.arg(8) + "Property 'visible' expects BOOL";
    QTest::newRow("title number") << one(8, {{"title", 1}}) << 1 << p.arg(8) + "Property 'title' expects bounded STRING";
    QTest::newRow("units on select") << one(14, {{"units", 1}}) << 1
        << p.arg(14) + "Property 'units' expects bounded STRING; use VL_UI_SELECTED_INDEX / VL_UI_VALUE for the selection, not event VL_UI_SELECTED";
    // 1e13 is finite as a double, so this row shows that the check also bounds the magnitude.
    QTest::newRow("step 1e13") << one(15, {{"step", 1e13}}) << 1 << p.arg(15) + "Property 'step' expects finite F64";
    QTest::newRow("text value on number field") << one(11, {{"value", "5"}}) << 1 << p.arg(11) + "Property 'value': type or range rejected";
    QTest::newRow("splitter without value") << QJsonArray{node("a", 6), node("b", 8, {}, "a"), node("c", 8, {}, "a")} << 0 << "";
    QTest::newRow("splitter 0.95") << QJsonArray{node("a", 6, {{"value", 0.95}}), node("b", 8, {}, "a"), node("c", 8, {}, "a")}
                                   << 1 << p.arg(6) + "Property 'value': type or range rejected";
    // Two option lines give the indexes 0 and 1. So 2 is one past the end, while -1 in the next
    // row means no selection and is accepted.
    QTest::newRow("select 2 of two") << one(14, {{"options", "x\ny"}, {"value", 2}}) << 1
        << p.arg(14) + "Property 'value' expects an F64 option index (-1 for none, or zero-based within options)";
    QTest::newRow("select -1 of two") << one(14, {{"options", "x\ny"}, {"value", -1}}) << 0 << "";
    // No value is given, yet the error names 'value': raising the minimum to 10 is enough to make
    // the node invalid.
    QTest::newRow("number field minimum 10") << one(11, {{"minimum", 10}}) << 1 << p.arg(11) + "Property 'value': type or range rejected";
    QTest::newRow("decimals 8 columns 12") << one(3, {{"decimals", 8}, {"columns", 12}}) << 0 << "";
    // These pairs share one expected text. The row name is built from the pair, as in "decimals
    // 2.5", which keeps the two decimals rows apart in the test output.
    for (const auto &[name, value] : QList<QPair<QString, double>>{{"decimals", 9}, {"decimals", 2.5}, {"columns", 0},
                                                                    {"columns", 13}, {"step", 0}, {"maxWidth", 10000.5}})
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name).arg(value)))
            << one(8, {{name, value}}) << 1 << p.arg(8) + "Invalid range or layout limit";
    QTest::newRow("stretch 101") << one(8, {{"stretch", 101}}) << 1 << p.arg(8) + "Invalid height/stretch limit";
    QTest::newRow("minHeight above max") << one(8, {{"minHeight", 20}, {"maxHeight", 10}}) << 1 << p.arg(8) + "Invalid height/stretch limit";
    QTest::newRow("help http") << one(8, {{"help", "http://x.org/"}}) << 1 << p.arg(8) + "Help must use HTTPS";
    QTest::newRow("help no host") << one(8, {{"help", "https:///path"}}) << 1 << p.arg(8) + "Help must use HTTPS";
    QTest::newRow("help HTTPS") << one(8, {{"help", "HTTPS://x.org/a"}}) << 0 << "";
    QTest::newRow("source on label") << one(8, {{"source", "logo.png"}}) << 1
        << p.arg(8) + "Image must be a bounded package PNG/JPG beside the manifest or under assets/";
    QTest::newRow("chart 512") << one(23, {{"data", lines(512, "1.5")}}) << 0 << "";
    QTest::newRow("chart 513") << one(23, {{"data", lines(513, "1")}}) << 1 << p.arg(23) + "Chart is limited to 512 points";
    // Splitting this text gives 514 pieces, but the two blank ones at the end don't count towards
    // the 512 points.
    QTest::newRow("chart blank lines") << one(23, {{"data", lines(512, "1") + "\n\n"}}) << 0 << "";
    QTest::newRow("chart nan") << one(23, {{"data", "1\nnan"}}) << 1 << p.arg(23) + "Chart requires finite numbers";
    // 1e400 exceeds the range of a double, so it is refused just like nan.
    QTest::newRow("chart 1e400") << one(23, {{"data", "1e400"}}) << 1 << p.arg(23) + "Chart requires finite numbers";
    const QString layoutText = p.arg(21) + "columnLayout needs one weight[:left|right|center] line per column heading";
    // The options name two headings and columnLayout has only one line. The weight rows below
    // leave options out, so they test the range alone: 0 and 100.5 fail, 100 passes.
    QTest::newRow("layout one line") << one(21, {{"options", "a\nb"}, {"columnLayout", "1:left"}}) << 1 << layoutText;
    QTest::newRow("layout two lines") << one(21, {{"options", "a\nb"}, {"columnLayout", "1:left\n2.5:right"}}) << 0 << "";
    QTest::newRow("layout weight 0") << one(21, {{"columnLayout", "0"}}) << 1 << layoutText;
    QTest::newRow("layout weight 100.5") << one(21, {{"columnLayout", "100.5"}}) << 1 << layoutText;
    QTest::newRow("layout weight 100") << one(21, {{"columnLayout", "100"}}) << 0 << "";
    QTest::newRow("grid 2x2") << one(26, {{"columns", 2}, {"data", "1\t2\n3\t4"}}) << 0 << "";
    QTest::newRow("grid short row") << one(26, {{"columns", 2}, {"data", "1\t2\n3"}}) << 1 << p.arg(26) + "Invalid plugin dataset dimensions or range";
    QTest::newRow("grid cell 101") << one(26, {{"columns", 2}, {"data", "1\t101"}}) << 1 << p.arg(26) + "Invalid plugin dataset dimensions or range";
    QTest::newRow("grid 513 cells") << one(26, {{"columns", 1}, {"data", lines(513, "1")}}) << 1 << p.arg(26) + "Invalid plugin dataset dimensions or range";
    // With a target set, the data "x" is accepted although it is no number and no columns are
    // given.
    QTest::newRow("grid with target") << one(26, {{"target", "veTable"}, {"data", "x"}}) << 0 << "";
    QTest::newRow("compare 65 rows") << one(33, {{"data", lines(65, "1")}}) << 1 << p.arg(33) + "Compare grid: at most 64 x 64 cells";
    // Data of a single row is a curve and takes no yBins, even though one value for one row would
    // fit the count.
    QTest::newRow("compare curve yBins") << one(33, {{"data", "1\t2"}, {"yBins", "1"}}) << 1
        << p.arg(33) + "Compare grid: yBins needs one value per row, on one or two lines (none for a curve)";
    // The trailing line feed starts a second, empty line, which doesn't carry one value per
    // column. Unlike chart data, bins don't ignore it.
    QTest::newRow("compare xBins trailing lf") << one(33, {{"data", "1\t2"}, {"xBins", "1\t2\n"}}) << 1
        << p.arg(33) + "Compare grid: xBins needs one value per column, on one or two lines";
    QTest::newRow("compare three labels") << one(33, {{"data", "1"}, {"options", "a\nb\nc"}}) << 1 << p.arg(33) + "Compare grid: options must be two labels";
    QTest::newRow("compare shape") << one(33, {{"data", "1\t2"}, {"value", "1"}}) << 1 << p.arg(33) + "Compare grid: value must have the same shape as data";
    // With no data, neither the bins nor the single label is checked; both would be refused beside
    // real data.
    QTest::newRow("compare empty data") << one(33, {{"yBins", "x"}, {"options", "a"}}) << 0 << "";
    QTest::newRow("tabs without children") << one(5, {}) << 1 << p.arg(5) + "Invalid selected tab";
    QTest::newRow("tabs value 2 of two") << QJsonArray{node("a", 5, {{"value", 2}}), node("b", 1, {}, "a"), node("c", 1, {}, "a")}
                                         << 1 << p.arg(5) + "Invalid selected tab";
    QTest::newRow("parent is button") << QJsonArray{node("b", 9), node("a", 8, {}, "b")} << 1 << p.arg(8) + "Invalid parent or tree cycle";
    QTest::newRow("parent itself") << QJsonArray{node("a", 1, {}, "a")} << 1 << p.arg(1) + "Invalid parent or tree cycle";
    QTest::newRow("parent unknown") << QJsonArray{node("a", 8, {}, "zz")} << 1 << p.arg(8) + "Invalid parent or tree cycle";
    QTest::newRow("32 levels") << chain(32) << 0 << "";
    QTest::newRow("33 levels") << chain(33) << 4 << "UI depth limit";
    // The bound node stands after the node that refers to it, so bindings have to be resolved
    // against the whole array and not just the nodes read so far.
    QTest::newRow("bindEnabled slider") << QJsonArray{node("a", 8, {{"bindEnabled", "s"}}), node("s", 15)} << 1
                                        << p.arg(8) + "Condition requires a boolean node";
    QTest::newRow("select bound to slider") << QJsonArray{node("a", 14, {{"bindValue", "s"}}), node("s", 15)} << 0 << "";
    QTest::newRow("text bound to number") << QJsonArray{node("a", 10, {{"bindValue", "s"}}), node("s", 11)} << 1
                                          << p.arg(10) + "Binding types differ";
    QTest::newRow("binding cycle") << QJsonArray{node("a", 15, {{"bindValue", "b"}}), node("b", 15, {{"bindValue", "a"}})} << 1
                                   << p.arg(15) + "Binding cycle or missing target";
    QTest::newRow("binding missing") << QJsonArray{node("a", 15, {{"bindValue", "b"}})} << 1 << p.arg(15) + "Missing binding target";
    // The node's own value 15 fits 10 to 20, so it passes by itself. The error comes from the 50
    // it would receive from s.
    QTest::newRow("bound value out of range")
        << QJsonArray{node("a", 11, {{"minimum", 10}, {"maximum", 20}, {"value", 15}, {"bindValue", "s"}}), node("s", 15, {{"value", 50}})}
        << 1 << p.arg(11) + "Bound value violates destination constraints";
    // z comes first and has no children, unlike the accepted splitter above with its two. The
    // error expected is still the bad property of a, so property checks must cover the whole array
    // before any check on how nodes relate.
    QTest::newRow("first pass before second") << QJsonArray{node("z", 6), node("a", 8, {{"visible", 1}})} << 1
                                              << p.arg(8) + "Property 'visible' expects BOOL";
}

void TestUiNodeCheck::nodes()
{
    QFETCH(QJsonArray, nodes);
    QFETCH(int, code);
    QFETCH(QString, text);
    // The marker proves that a successful check leaves the error string alone; an empty start
    // value couldn't show that.
    QString error = QStringLiteral("untouched");
    QCOMPARE(UiHost::checkNodes(nodes, QString(), &error), code);
    QCOMPARE(error, code == 0 ? QStringLiteral("untouched") : text);
}

void TestUiNodeCheck::panels_data()
{
    QTest::addColumn<QJsonObject>("definition");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QJsonObject good = panel({node("a", 8)});
    const QString invalid = QStringLiteral("Invalid panel definition");
    QTest::newRow("valid") << good << 0 << "";
    QTest::newRow("twelfth key") << with(good, "extra", 1) << 1 << invalid;
    // remove() changes the object in place, so it works on a copy to keep the base definition
    // intact for the later rows.
    QJsonObject noMenu = good;
    noMenu.remove("menu");
    QTest::newRow("no menu") << noMenu << 1 << invalid;
    QTest::newRow("id equals plug-in id") << with(good, "id", "dev.test.ui") << 1 << invalid;
    QTest::newRow("id other case") << with(good, "id", "Dev.test.ui.main") << 1 << invalid;
    // The prefix has 12 characters, and 117 more make 129. The id keeps the plug-in's prefix, so
    // length is the only thing wrong with it.
    QTest::newRow("id 129 chars") << with(good, "id", "dev.test.ui." + QString(117, 'a')) << 1 << invalid;
    QTest::newRow("blank title") << with(good, "title", "   ") << 1 << invalid;
    QTest::newRow("flags 15") << with(good, "flags", 15) << 0 << "";
    QTest::newRow("flags 16") << with(good, "flags", 16) << 1 << invalid;
    QTest::newRow("placements 0") << with(good, "placements", 0) << 1 << invalid;
    QTest::newRow("placements 8") << with(good, "placements", 8) << 1 << invalid;
    QTest::newRow("schema 0") << with(good, "schema", 0) << 1 << invalid;
    QTest::newRow("schema 65536") << with(good, "schema", 65536) << 1 << invalid;
    QTest::newRow("schema 65535") << with(good, "schema", 65535) << 0 << "";
    // A wrong JSON type for nodes is a definition error with code 1. The empty array in the last
    // row is well formed and gets code 4 from the node limit instead.
    QTest::newRow("nodes object") << with(good, "nodes", QJsonObject{}) << 1 << invalid;
    // 99 is also below the minimum width of 200, but the size text is expected, so the range check
    // has to come before the comparison with the minimum.
    QTest::newRow("width 99") << with(good, "width", 99) << 1 << "Invalid panel size";
    QTest::newRow("width 4097") << with(good, "width", 4097) << 1 << "Invalid panel size";
    QTest::newRow("width 300.5") << with(good, "width", 300.5) << 1 << "Invalid panel size";
    QTest::newRow("width below minimum") << with(good, "minWidth", 401) << 1 << "Panel smaller than minimum";
    QTest::newRow("width equals minimum") << with(good, "minWidth", 400) << 0 << "";
    QTest::newRow("no nodes") << with(good, "nodes", QJsonArray{}) << 4 << "UI node limit";
}

void TestUiNodeCheck::panels()
{
    QFETCH(QJsonObject, definition);
    QFETCH(int, code);
    QFETCH(QString, text);
    QString error;
    QCOMPARE(UiHost::checkPanel(definition, QStringLiteral("dev.test.ui"), QString(), &error), code);
    if (code != 0)
        QCOMPARE(error, text);
}

void TestUiNodeCheck::images()
{
    QTemporaryDir root;
    // Opening a file for writing doesn't create its directory, so assets has to exist before the
    // first write.
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("assets")));
    // resize() sets the length without writing image data, so the accepted file shows that the
    // check doesn't decode the picture. A failing QVERIFY leaves only this lambda, not the whole
    // test.
    const auto write = [&root](const QString &name, qint64 size) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    };
    // 2097152 bytes is 2 x 1024 x 1024, the largest size accepted; big.png is one byte more.
    write(QStringLiteral("assets/logo.png"), 2097152);
    write(QStringLiteral("big.png"), 2097153);
    write(QStringLiteral("logo.PNG"), 10);
    QVERIFY(QFile::link(root.filePath(QStringLiteral("assets/logo.png")), root.filePath(QStringLiteral("link.png"))));
    const auto check = [&root](const QString &source) {
        QString error;
        return UiHost::checkNodes({node(QStringLiteral("a"), 19, {{QStringLiteral("source"), source}})}, root.path(),
                                  &error);
    };
    QCOMPARE(check(QStringLiteral("assets/logo.png")), 0);
    // Each name fails for its own reason, for example size, upper-case extension or a link.
    // link.png points to the accepted logo, so its target alone can't be the cause.
    for (const char *bad : {"big.png", "logo.PNG", "link.png", "sub/logo.png", "missing.png", "../logo.png"})
        QCOMPARE(check(QLatin1String(bad)), 1);
}

// These rows test a single value against a node type and its properties, with no node array around
// it.
void TestUiNodeCheck::valueRules_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QJsonObject>("props");
    QTest::addColumn<bool>("valid");
    const QJsonObject two{{"options", "a\nb"}};
    QTest::newRow("select -1") << 14 << QJsonValue(-1) << two << true;
    QTest::newRow("select 1") << 14 << QJsonValue(1) << two << true;
    QTest::newRow("select 2") << 14 << QJsonValue(2) << two << false;
    QTest::newRow("select 0.5") << 14 << QJsonValue(0.5) << two << false;
    QTest::newRow("select empty 0") << 14 << QJsonValue(0) << QJsonObject{} << true;
    QTest::newRow("select empty 1") << 14 << QJsonValue(1) << QJsonObject{} << false;
    // No children are known here, so only the fixed bound up to 4095 applies. The comparison with
    // the actual number of tabs is covered by the rows in nodes_data().
    QTest::newRow("tabs 4095") << 5 << QJsonValue(4095) << QJsonObject{} << true;
    QTest::newRow("tabs 4096") << 5 << QJsonValue(4096) << QJsonObject{} << false;
    QTest::newRow("tabs 1.5") << 5 << QJsonValue(1.5) << QJsonObject{} << false;
    QTest::newRow("progress 1.01") << 17 << QJsonValue(1.01) << QJsonObject{} << false;
    QTest::newRow("number field 100 default range") << 11 << QJsonValue(100) << QJsonObject{} << true;
    QTest::newRow("number field 100.5") << 11 << QJsonValue(100.5) << QJsonObject{} << false;
    // "a\nb\n" splits into three pieces, the last one empty, and index 2 refers to that piece.
    QTest::newRow("list trailing lf") << 20 << QJsonValue(2) << QJsonObject{{"data", "a\nb\n"}} << true;
    QTest::newRow("check box 1") << 12 << QJsonValue(1) << QJsonObject{} << false;
    QTest::newRow("check box 'true'") << 12 << QJsonValue("true") << QJsonObject{} << false;
    QTest::newRow("text 4096 bytes") << 10 << QJsonValue(QString(4096, 'x')) << QJsonObject{} << true;
    // The limit counts UTF-8 bytes, not characters: 4095 times x plus one U+00E9, which takes two
    // bytes, is 4096 characters but 4097 bytes.
    QTest::newRow("text 4097 bytes") << 10 << QJsonValue(QString(4095, 'x') + QChar(0xe9)) << QJsonObject{} << false;
    QTest::newRow("text NUL") << 10 << QJsonValue(QString(QChar(0))) << QJsonObject{} << false;
}

void TestUiNodeCheck::valueRules()
{
    QFETCH(int, type);
    QFETCH(QJsonValue, value);
    QFETCH(QJsonObject, props);
    QFETCH(bool, valid);
    QCOMPARE(isValidNodeValue(quint32(type), value, props), valid);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUiNodeCheck)
#include "tst_uinodecheck.moc"
