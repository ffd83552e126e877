// The tune comparison view offscreen: with a stub model (summary texts,
// explorer rows and filter, first selection, one detail fetch per change,
// titles, parameter texts and tones, selections replaced rather than
// changed) and with the application's own comparison of two MSQ files of
// the comparison test definition.

#include "CompareProject.h"
#include "ViewActions.h"

namespace {

// A view over a stub model; the host keeps the selection map it was given
// so a test can tell a replaced map from a changed one.
QByteArray stubView(const QByteArray &model, const QByteArray &view = {})
{
    // `model` is pasted into the Stub's body, where its bindings replace the defaults, and `view`
    // into the body of the TuneCompareView. The stub's item() counts its calls, which is how the
    // tests prove how often a detail was fetched, and answers an unknown target with an empty
    // object. Its changed() signal alters no data by itself: a test emits it to announce a new
    // comparison.
    return "Item {\n"
           "  id: host\n"
           "  component Stub: QtObject {\n"
           "    property bool ready: true\n"
           "    property int fieldCount: 1\n"
           "    property int arrayCount: 0\n"
           "    property int itemCount: 1\n"
           "    property int outsideCount: 0\n"
           "    property string aLabel: \"Project\"\n"
           "    property string bLabel: \"ECU\"\n"
           "    property var menus: []\n"
           "    property var details: ({})\n"
           "    property int calls: 0\n"
           "    signal changed()\n"
           "    function item(target) { calls += 1; return details[target] || ({}) }\n"
           "  }\n"
           "  property var before: null\n"
           "  function keep() { before = compareView.selections }\n"
           "  function sameMap() { return before === compareView.selections }\n"
           "  TuneCompareView {\n"
           "    id: compareView\n"
           "    objectName: \"compareView\"\n"
           "    anchors.fill: parent\n"
           "    model: Stub {\n"
           "      objectName: \"stubModel\"\n"
           + model + "\n    }\n" + view + "\n  }\n}\n";
}

const char *const kOneScalar = R"qml(
    menus: [{ title: "Tuning", items: [{ target: "engine", title: "Engine", kind: "dialog", changes: 1 }] }]
    details: ({ engine: { title: "Engine", grids: [], parameters: [
        { field: "reqFuel", label: "Required fuel", section: "Engine", numeric: true, a: 1.5, b: 1.25,
          aText: "1.50", bText: "1.25", units: "ms", digits: 2 }] } })
)qml";

// The items' own changes add up to 4 while fieldCount is 3, so a summary that summed the rows
// instead of taking the model's count would be noticed. There are no details here, so whatever is
// selected gets an empty one.
const char *const kThreeInTwo = R"qml(
    fieldCount: 3; arrayCount: 2; itemCount: 2; outsideCount: 2
    menus: [{ title: "Fuel", items: [{ target: "veTbl", title: "VE Table", kind: "table", changes: 1 }] },
            { title: "Ignition", items: [{ target: "sparkTbl", title: "Spark › Advance", kind: "table", changes: 2 },
                                         { target: "coils", title: "{ coilLabel }", kind: "dialog", changes: 1 }] }]
)qml";

// Thousands of changed settings outside the menus, as a stub's details.
QByteArray manyOutside(int count)
{
    // With no menus the row for the outside settings is the only one in the explorer, and so the
    // one selected at first. Setting i goes from i to i + 1, so each row's change reads +1. All
    // `count` entries exist as data; what the tests limit is the number of rows built from them.
    return "fieldCount: " + QByteArray::number(count) + "; itemCount: 0; outsideCount: " + QByteArray::number(count)
           + "\n    details: ({ __outside__: { title: \"Settings outside the menus\", grids: [], parameters:\n"
             "        Array.from({ length: " + QByteArray::number(count) + " }, (_, i) => ({ field: \"f\" + i, label: \"F \" + i,\n"
             "          section: \"\", numeric: true, a: i, b: i + 1, aText: String(i), bText: String(i + 1),\n"
             "          units: \"ms\", digits: 0 })) } })";
}

// The parameter rows made below the root, and of those the ones shown.
QPair<int, int> parameterRowsOf(QQuickItem *root)
{
    // Returns the rows made first and the visible ones second, and two zeros for a null root.
    // Visible here means that neither the row nor an item above it is hidden; a row scrolled out
    // of sight can still count.
    QPair<int, int> rows{0, 0};
    if (!root)
        return rows;
    if (root->objectName().startsWith(QLatin1String("compareParameter:"))) {
        ++rows.first;
        rows.second += root->isVisible() ? 1 : 0;
    }
    // Follows the visual children, not the QObject children, because items made by a list belong
    // to its content item in the scene and need not be its QObject children.
    for (QQuickItem *child : root->childItems()) {
        const QPair<int, int> below = parameterRowsOf(child);
        rows.first += below.first;
        rows.second += below.second;
    }
    return rows;
}

// Turns the explorer's entries into short texts to compare, "# Tuning" for a heading and
// "engine=1" for an item with its number of changes. It reads the view's data, so rows that the
// list has not built are included too.
QStringList rowsOf(QObject *view)
{
    QStringList rows;
    for (const QVariant &entry : listOf(view->property("entries"))) {
        const QVariantMap row = mapOf(entry);
        rows << (row.value("header").toBool() ? QStringLiteral("# ") + row.value("title").toString()
                                              : row.value("target").toString() + QLatin1Char('=')
                                                    + row.value("changes").toString());
    }
    return rows;
}

} // namespace

// Each test, and each row of a data-driven one, gets a new fixture from init(), puts a view into
// it and finds the parts by object name through at() and textOf(). cleanup() then fails the test
// if QML gave any warning, so a test need not check for warnings itself.
class TuneCompareViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // These three point into the scene of the current fixture and are good only until cleanup()
    // drops it. Each test therefore shows its own view before it uses them.
    QQuickItem *host = nullptr;
    QQuickItem *view = nullptr;
    QObject *model = nullptr;

    // Shows a view over the stub and fills in host, view and model. It returns false if the QML
    // did not load or the view or its model was not found, and nothing else may be used then. The
    // parameter hides the member of the same name, hence this->model.
    bool showStub(const QByteArray &model, const QByteArray &extra = {})
    {
        host = fixture->show(stubView(model, extra), {1100, 700});
        view = host ? QmlViewFixture::findItem(host, QStringLiteral("compareView")) : nullptr;
        this->model = view ? qvariant_cast<QObject *>(view->property("model")) : nullptr;
        return view && this->model;
    }
    QQuickItem *at(const QString &name) { return QmlViewFixture::findItem(view, name); }
    QString textOf(const QString &name)
    {
        // An absent item gives a text naming it, so the failed comparison says which one was not
        // found instead of crashing.
        QQuickItem *item = at(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

private slots:
    void init() { fixture = std::make_unique<QmlViewFixture>(); }
    void cleanup()
    {
        // Checked while the fixture still exists, since the warnings are kept in it.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        fixture.reset();
    }

    void summaryAndExplorer_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("selected");

        QTest::newRow("one scalar in one dialog")
            << QByteArray(kOneScalar) << "1 setting differs, 0 tables and curves, 1 menu item affected"
            << QStringList{"# Tuning", "engine=1"} << "engine";
        QTest::newRow("three fields, two arrays, two items, outside fields")
            << QByteArray(kThreeInTwo) << "3 settings differ, 2 tables and curves, 2 menu items affected"
            << QStringList{"# Fuel", "veTbl=1", "# Ignition", "sparkTbl=2", "coils=1", "# Other", "__outside__=2"}
            << "veTbl";
        // Exactly one array takes the singular wording. The item count of 3 comes without any
        // menus, so the summary speaks of three items while the explorer stays empty and nothing
        // is selected.
        QTest::newRow("one array reads table or curve")
            << QByteArray("fieldCount: 2; arrayCount: 1; itemCount: 3") << "2 settings differ, 1 table or curve, 3 menu items affected"
            << QStringList{} << "";
        // fieldCount keeps its default of 1 although four settings lie outside, which shows that
        // the summary takes its number from fieldCount alone.
        QTest::newRow("only outside fields")
            << QByteArray("outsideCount: 4; itemCount: 0") << "1 setting differs, 0 tables and curves, 0 menu items affected"
            << QStringList{"# Other", "__outside__=4"} << "__outside__";
        QTest::newRow("identical tunes") << QByteArray("fieldCount: 0; itemCount: 0") << "A and B are identical."
                                         << QStringList{} << "";
        // The menus are filled in here, but until the model is ready the view must show neither a
        // summary nor rows, nor select anything.
        QTest::newRow("not ready") << QByteArray("ready: false\n") + kOneScalar << "" << QStringList{} << "";
    }

    void summaryAndExplorer()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, summary);
        QFETCH(QStringList, rows);
        QFETCH(QString, selected);
        QVERIFY2(showStub(model), qPrintable(failures(*fixture)));
        QCOMPARE(textOf("compareSummary"), summary);
        QCOMPARE(rowsOf(view), rows);
        QCOMPARE(view->property("selected").toString(), selected);
        // Also true for the empty summary of a model that is not ready: in both cases the status
        // text stands in for the details, and the branches below tell the two wordings apart.
        const bool identical = summary.endsWith(QLatin1String("identical.")) || summary.isEmpty();
        QCOMPARE(at("compareStatus")->isVisible(), identical);
        if (summary.isEmpty())
            QCOMPARE(textOf("compareStatus"), QStringLiteral("Pick two tunes to compare."));
        else if (identical)
            QCOMPARE(textOf("compareStatus"), QStringLiteral("A and B are identical."));
    }

    void oneScalarRowSelectedAndShown()
    {
        QVERIFY(showStub(kOneScalar));
        // Showing the view and making the first selection must cost one fetch together, not one
        // each.
        QCOMPARE(model->property("calls").toInt(), 1);
        QCOMPARE(textOf("compareTitle"), QStringLiteral("Engine"));
        // The list may build its rows a little after the view is shown, so the row is waited for.
        QTRY_VERIFY(at("compareItem:engine"));
        QCOMPARE(at("compareParameters")->isVisible(), true);
        QCOMPARE(textOf("compareChange:reqFuel"), QStringLiteral("-0.25"));
        QCOMPARE(textOf("comparePercent:reqFuel"), QStringLiteral("-16.7 %"));
        // The blue tone marks a value that falls from A to B; parameterTexts() has the red of one
        // that rises.
        QCOMPARE(at("comparePercent:reqFuel")->property("color").value<QColor>(), QColor("#3D7BE5"));
        // The explorer row of the selection carries the badge 1.
        QVERIFY(!itemsWithText(at("compareExplorer"), QStringLiteral("1")).isEmpty());
        QVERIFY(!itemsWithText(at("compareExplorer"), QStringLiteral("Engine")).isEmpty());

        // A new comparison with the same first item fetches its detail once.
        QMetaObject::invokeMethod(model, "changed");
        // The selected target stays "engine", so the selection's own change cannot trigger this
        // fetch; it has to come from the signal. A count of 3 would mean that both had fetched.
        QCOMPARE(model->property("calls").toInt(), 2);
        QCOMPARE(view->property("selected").toString(), QStringLiteral("engine"));
    }

    // The numbers of a row stand under their headings, with the marks of
    // the user's own changes and the include boxes shown or not, at every
    // interface size; a row is as tall as its texts.
    void rowsStandUnderTheirHeadings_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<double>("scale");
        for (const double scale : {1.0, 1.5, 0.75}) {
            const QByteArray size = QByteArray::number(qRound(scale * 100)) + " %";
            QTest::newRow("plain, " + size) << QByteArray() << scale;
            // Given names take the place of the model's labels as column headings, so the columns
            // are checked with headings of different widths.
            QTest::newRow("marked choices, " + size) << QByteArray("markChoices: true; aName: \"Velmora\"; bName: \"ECU\"") << scale;
            QTest::newRow("marked choices and boxes, " + size)
                << QByteArray("markChoices: true; selections: ({})") << scale;
        }
    }
    void rowsStandUnderTheirHeadings()
    {
        QFETCH(QByteArray, extra);
        QFETCH(double, scale);
        // The size is set before the view is made, so the columns are laid out for it from the
        // start.
        fixture->services.theme.setUiScale(scale);
        QVERIFY2(showStub(kOneScalar, extra), qPrintable(failures(*fixture)));
        QTRY_VERIFY(at("compareParameter:reqFuel"));
        QVERIFY(fixture->nextFrame());
        // A null item gives -1, so the comparison fails with a readable message.
        const auto left = [](QQuickItem *item) { return item ? item->mapToScene(QPointF(0, 0)).x() : -1.0; };
        QQuickItem *headings = at("compareParameters");
        QQuickItem *row = at("compareParameter:reqFuel");
        // Read back from the view, because the rows without names of their own use whatever
        // headings the view falls back to.
        const QString aName = view->property("aName").toString();
        const QString bName = view->property("bName").toString();
        const QList<QPair<QString, QString>> columns{{aName, QStringLiteral("1.50 ms")},
                                                     {bName, QStringLiteral("1.25 ms")},
                                                     {QStringLiteral("Change"), QStringLiteral("-0.25")},
                                                     {QStringLiteral("Change %"), QStringLiteral("-16.7 %")}};
        for (const auto &[heading, value] : columns) {
            const QList<QQuickItem *> heads = itemsWithText(headings, heading);
            const QList<QQuickItem *> cells = itemsWithText(row, value);
            // Exactly one match is needed on both sides; with two equal texts the positions below
            // could belong to the wrong column.
            QVERIFY2(heads.size() == 1 && cells.size() == 1, qPrintable(heading));
            QVERIFY2(qAbs(left(heads.first()) - left(cells.first())) < 1,
                     qPrintable(QStringLiteral("%1 stands at %2, its number %3 at %4")
                                    .arg(heading).arg(left(heads.first())).arg(value).arg(left(cells.first()))));
            // A text lower than its implicit height would be cut at the top or bottom. Half a
            // pixel is allowed for rounding.
            QVERIFY2(cells.first()->height() + 0.5 >= cells.first()->implicitHeight(), qPrintable(value));
        }
    }

    void parameterTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("bText");
        // The percentage is taken of the size of A, without its sign: -2 / 10 = -20 %. Divided by
        // -10 itself, a falling value would read as +20 %.
        QTest::newRow("negative A falls")
            << QByteArray(R"(numeric: true, a: -10, b: -12, aText: "-10", bText: "-12", units: "C", digits: 0)")
            << "-2" << "-20.0 %" << "#3d7be5" << "-12 C";
        // There is no percentage of zero, so only the difference is given, still in the tone of a
        // rise.
        QTest::newRow("A = 0 rises without a percent")
            << QByteArray(R"(numeric: true, a: 0, b: 5, aText: "0", bText: "5", units: "", digits: 0)")
            << "+5" << "—" << "#e5533d" << "5";
        // An option has no numeric difference: both figures are dashes in the ordinary text
        // colour, and its unit is left off although the row has one.
        QTest::newRow("option shows its texts without units")
            << QByteArray(R"(numeric: false, a: 0, b: 0, aText: "Off", bText: "Auto", units: "rpm", digits: 0)")
            << "—" << "—" << "primary" << "Auto";
        // Digits below zero count as none, so the difference of 2.4 reads +2. The percentage is
        // not worked out from that rounded figure: 2.4 / 1 gives 240.0 %, where 2 / 1 would give
        // 200.0 %.
        QTest::newRow("negative digits give no decimals")
            << QByteArray(R"(numeric: true, a: 1, b: 3.4, aText: "1", bText: "3.4", units: "", digits: -2)")
            << "+2" << "+240.0 %" << "#e5533d" << "3.4";
        // The raw numbers are equal, yet the texts read 11.8 and 7.0. The difference must agree
        // with what the reader sees: 7.0 - 11.8 = -4.8, and -4.8 / 11.8 = -40.7 %.
        QTest::newRow("the change is of the numbers the columns show")
            << QByteArray(R"(numeric: true, a: 0.805, b: 0.805, aText: "11.8", bText: "7.0", units: "AFR", digits: 1)")
            << "-4.8" << "-40.7 %" << "#3d7be5" << "7.0 AFR";
        // With two digits the change of 0.007 would be rounded to 0.01. The storage step of about
        // 0.0068 is finer than that, so a third decimal is shown; the percentage is 0.007 / 0.435
        // = 1.6 %.
        QTest::newRow("one storage step finer than the digits shows")
            << QByteArray(R"(numeric: true, a: 0.435, b: 0.442, aText: "0.435", bText: "0.442", units: "", digits: 2, )"
                          R"(step: 0.006802721)")
            << "+0.007" << "+1.6 %" << "#e5533d" << "0.442";
    }

    void parameterTexts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, change);
        QFETCH(QString, percent);
        QFETCH(QString, tone);
        QFETCH(QString, bText);
        // The row under test is pasted into an otherwise fixed parameter "f" of the only item "d",
        // so that item is selected at once and its texts can be read without a click.
        QVERIFY(showStub("menus: [{ title: \"M\", items: [{ target: \"d\", title: \"D\", kind: \"dialog\", changes: 1 }] }]\n"
                         "details: ({ d: { title: \"D\", grids: [], parameters: [{ field: \"f\", label: \"F\", section: \"\", "
                         + row + " }] } })"));
        QCOMPARE(textOf("compareChange:f"), change);
        QCOMPARE(textOf("comparePercent:f"), percent);
        // "primary" stands for the theme's own text colour, which is looked up because it depends
        // on the theme; the other tones are fixed colours.
        const QColor expected = tone == QLatin1String("primary")
                                    ? fixture->services.theme.property("textPrimary").value<QColor>()
                                    : QColor(tone);
        QCOMPARE(at("compareChange:f")->property("color").value<QColor>(), expected);
        QVERIFY(!itemsWithText(at("compareParameter:f"), bText).isEmpty());
    }

    void filterNarrowsTheExplorer_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        // The filter is trimmed and ignores case, so "  ADV " finds "Spark › Advance". A heading
        // is kept only while one of its items is left.
        QTest::newRow("upper case inside a title") << "  ADV " << QStringList{"# Ignition", "sparkTbl=2"};
        QTest::newRow("sub-menu label matches") << "spark" << QStringList{"# Ignition", "sparkTbl=2"};
        // A title that is still an expression is searched as it is written, so "coillabel" finds
        // "{ coilLabel }".
        QTest::newRow("expression text matches") << "coillabel" << QStringList{"# Ignition", "coils=1"};
        QTest::newRow("part of the outside row") << "outside" << QStringList{"# Other", "__outside__=2"};
        // "Fuel" is only the heading above "VE Table"; since headings are not searched, that item
        // does not match and the list is empty.
        QTest::newRow("menu titles are not searched") << "fuel" << QStringList{};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }

    void filterNarrowsTheExplorer()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        QVERIFY(showStub(kThreeInTwo));
        at("compareFilter")->setProperty("text", filter);
        QCOMPARE(rowsOf(view), rows);
        QCOMPARE(view->property("selected").toString(), QStringLiteral("veTbl")); // kept though filtered out
        // Filtering leaves the selection alone, so it must not fetch the detail again.
        QCOMPARE(model->property("calls").toInt(), 1);
    }

    void titleFallsBackToTheExplorerRow()
    {
        // The detail's title is just its target name, which tells the reader nothing, so the view
        // takes the explorer row's title and drops the leading '#' from it.
        QVERIFY(showStub("menus: [{ title: \"M\", items: [{ target: \"injector\", title: \"#Injector Setup\", kind: \"dialog\", changes: 1 }] }]\n"
                         "details: ({ injector: { title: \"injector\", grids: [], parameters: [] } })"));
        QCOMPARE(textOf("compareTitle"), QStringLiteral("Injector Setup"));
        QVERIFY(!at("compareParameters")->isVisible());
        // Filtering the row away leaves no title to borrow, so the bare target name is shown after
        // all.
        at("compareFilter")->setProperty("text", QStringLiteral("nothing"));
        QCOMPARE(textOf("compareTitle"), QStringLiteral("injector"));
    }

    void namesAndKeys()
    {
        QVERIFY(showStub(kOneScalar));
        QVERIFY(at("compareKeyA")->isVisible());
        QCOMPARE(textOf("compareKeyA"), QStringLiteral("A: Project"));
        view->setProperty("aName", QStringLiteral("Velmora"));
        view->setProperty("bName", QStringLiteral("ECU"));
        // Once both tunes have names, the names serve as the column headings and the separate A
        // and B keys would only repeat them.
        QVERIFY(!at("compareKeyA")->isVisible());
        QVERIFY(!at("compareKeyB")->isVisible());
        QVERIFY(!itemsWithText(at("compareParameters"), QStringLiteral("Velmora")).isEmpty());
    }

    // The keys of A and B beside the summary stay readable at the window's
    // widths: neither is drawn over the other or over the summary, each
    // draws within its own box (a long label elided there), and all lie
    // within the view. Grabbed at 1280 x 800 in the Dark and Light themes
    // into <build>/test-artifacts/tunecompare/.
    void keysStayReadable_data()
    {
        // The long labels need more room than a narrow window has, so they force the view to elide
        // or wrap, while the short ones show that nothing is cut without need. The loops repeat
        // the long pair at the smallest and largest interface size, where the texts shrink or grow
        // but the window does not.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("aLabel");
        QTest::addColumn<QString>("bLabel");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("size");
        const QString point = QStringLiteral("2026-12-29 23:18:41, Before loading tune from ECU");
        const QString file = QStringLiteral("base tune of the dyno day with the new injectors and the big turbo.msq");
        QTest::newRow("laptop, dark") << 1256 << point << file << "Dark" << 1.0;
        QTest::newRow("laptop, light") << 1256 << point << file << "Light" << 1.0;
        QTest::newRow("laptop, short labels") << 1256 << "Current tune" << "b.msq" << "Dark" << 1.0;
        QTest::newRow("least window") << 796 << point << file << "Dark" << 1.0;
        QTest::newRow("least window, one long") << 796 << "Current tune" << file << "Dark" << 1.0;
        for (const double size : {0.75, 1.5}) {
            for (const int width : {1256, 1896}) {
                for (const char *theme : {"Dark", "Light"})
                    QTest::addRow("%d px, %s, %d %%", width, theme, int(size * 100)) << width << point << file << theme << size;
            }
            QTest::addRow("least window, %d %%", int(size * 100)) << 796 << point << file << "Dark" << size;
        }
    }
    void keysStayReadable()
    {
        QFETCH(int, width);
        QFETCH(QString, aLabel);
        QFETCH(QString, bLabel);
        QFETCH(QString, theme);
        QFETCH(double, size);
        fixture->services.theme.setThemeName(theme);
        fixture->services.theme.setUiScale(size);
        // Shown directly and not through showStub(), which has a fixed width. The larger counts
        // make the summary longer, so it competes with the keys for room.
        host = fixture->show(stubView(QByteArray("fieldCount: 12; arrayCount: 3; itemCount: 5\n") + kOneScalar),
                             {width, 700});
        view = host ? QmlViewFixture::findItem(host, QStringLiteral("compareView")) : nullptr;
        QVERIFY(view);
        model = qvariant_cast<QObject *>(view->property("model"));
        // Set as properties and not pasted into the QML, so the labels need no quoting.
        model->setProperty("aLabel", aLabel);
        model->setProperty("bLabel", bLabel);
        QVERIFY(fixture->nextFrame());
        // Scene coordinates are used throughout, because the texts may have different parents and
        // their own positions could not be compared.
        const auto box = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const auto drawn = [&](QQuickItem *item) {
            // What the text paints: its content from its own left edge, or
            // from its right edge when right-aligned.
            const QRectF shown = box(item);
            // The item's box can be wider than its text, so overlap is judged by the width of the
            // content. Right-aligned text in a box from 100 to 300 with 80 painted covers 220 to
            // 300.
            const double painted = item->property("contentWidth").toDouble();
            const bool right = item->property("horizontalAlignment").toInt() == Qt::AlignRight;
            return QRectF(right ? shown.right() - painted : shown.left(), shown.top(), painted, shown.height());
        };
        QQuickItem *summary = at("compareSummary");
        QQuickItem *keyA = at("compareKeyA");
        QQuickItem *keyB = at("compareKeyB");
        QVERIFY(keyA->isVisible() && keyB->isVisible());
        // The text property holds the whole label even when less of it is drawn, so this checks
        // the label itself and not how it is elided.
        QVERIFY(textOf("compareKeyA").endsWith(aLabel) && textOf("compareKeyB").endsWith(bLabel));
        const QRectF whole = box(view);
        for (QQuickItem *text : {summary, keyA, keyB}) {
            const QRectF painted = drawn(text);
            // Text wider than its box would run over its neighbour. Half a pixel is allowed for
            // rounding.
            QVERIFY2(painted.width() <= box(text).width() + 0.5,
                     qPrintable(QStringLiteral("%1 paints %2 in %3").arg(text->objectName()).arg(painted.width())
                                    .arg(box(text).width())));
            QVERIFY2(whole.contains(painted), qPrintable(text->objectName()));
        }
        // What each key's line takes in height: its font's lines.
        const auto lineBox = [&](QQuickItem *item) {
            // The height comes from the content, not from the item, so two keys stacked closely
            // count as overlapping only if their lines of text do.
            const QRectF shown = drawn(item);
            return QRectF(shown.left(), shown.top(), shown.width(), item->property("contentHeight").toDouble());
        };
        QVERIFY2(!lineBox(keyA).intersects(lineBox(keyB)),
                 qPrintable(QStringLiteral("A is drawn over B: A's line %1 px high at %2, B's at %3")
                                .arg(lineBox(keyA).height()).arg(lineBox(keyA).top()).arg(lineBox(keyB).top())));
        QVERIFY2(!drawn(summary).intersects(drawn(keyA)) && !drawn(summary).intersects(drawn(keyB)),
                 "a key is drawn over the summary");
        // A label that has the room shows whole.
        if (box(keyA).width() + 0.5 >= keyA->implicitWidth())
            QVERIFY(!keyA->property("truncated").toBool());
        // The summary may wrap once to make room for the keys, but no further.
        QVERIFY(summary->property("lineCount").toInt() <= 2);
        // Only the wide windows are saved. The length of A's label is part of the file name, which
        // keeps the rows apart that differ only in their labels: keys-dark-49-1256-100.png has the
        // long ones and keys-dark-12-1256-100.png the short.
        if (width > 1000) {
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
            QDir().mkpath(folder);
            QVERIFY(fixture->window->grabWindow().save(
                folder + QStringLiteral("/keys-%1-%2-%3-%4.png")
                             .arg(theme.toLower(), QString::number(aLabel.size())).arg(width).arg(size * 100)));
        }
    }

    // A single leading '#' or '!' is removed first and the blanks are trimmed after that. The
    // order shows in " #Fuel": the blank comes first, so the '#' is not at the start and survives
    // the trimming.
    void cleanLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hash removed") << "#Fuel" << "Fuel";
        QTest::newRow("bang removed") << "!Fuel " << "Fuel";
        QTest::newRow("second hash kept") << "##Fuel" << "#Fuel";
        QTest::newRow("blank before hash keeps it") << " #Fuel" << "#Fuel";
        QTest::newRow("plain text unchanged") << "Fuel (ms)" << "Fuel (ms)";
    }

    void cleanLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);
        // cleanLabel() is a function of the view, so some view must exist; what it shows does not
        // matter here.
        QVERIFY(showStub(kOneScalar));
        QVariant result;
        QMetaObject::invokeMethod(view, "cleanLabel", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, label));
        QCOMPARE(result.toString(), shown);
    }

    void selectionsAreReplacedNotChanged()
    {
        QVERIFY(showStub(kOneScalar));
        // Without a selection map there is nothing to include or leave out, so the boxes stay
        // hidden.
        QVERIFY(!at("compareInclude:reqFuel")->isVisible());
        view->setProperty("selections", QVariantMap{{"reqFuel", true}, {"other", true}});
        QQuickItem *box = at("compareInclude:reqFuel");
        QVERIFY(box->isVisible());
        QVERIFY(box->property("checked").toBool());
        // The host keeps a reference to the present map, not a copy, so that sameMap() can compare
        // identities after the click.
        QVERIFY(QMetaObject::invokeMethod(host, "keep"));
        QVERIFY(fixture->nextFrame());
        click(fixture->window.get(), box);
        // Only the clicked field changes; the entry that has no row in this view must be carried
        // over into the new map.
        QCOMPARE(mapOf(view->property("selections")),
                 (QVariantMap{{"reqFuel", false}, {"other", true}}));
        // A new map is required because QML announces a change of a var property only when it is
        // assigned. Changing the old map in place would leave bindings on it, such as the ticks,
        // as they were, and would alter the caller's own copy.
        QCOMPARE(callView(host, "sameMap").toBool(), false);
        QCOMPARE(mapOf(host->property("before")), (QVariantMap{{"reqFuel", true}, {"other", true}}));
        QVERIFY(!box->property("checked").toBool());

        // setSelected on a null map creates one.
        view->setProperty("selections", QVariant::fromValue(nullptr));
        const QVariant fields = QVariantList{"a", "b"};
        // Takes a list of fields, so several can be set with a single replacement of the map.
        QMetaObject::invokeMethod(view, "setSelected", Q_ARG(QVariant, fields), Q_ARG(QVariant, true));
        QCOMPARE(mapOf(view->property("selections")), (QVariantMap{{"a", true}, {"b", true}}));
    }

    // A detail of thousands of settings makes rows for those on screen
    // only; scrolled to its end it shows the last ones, ticks and all.
    // Grabbed at 1280 x 800 in the Dark and Light themes into
    // <build>/test-artifacts/tunecompare/.
    void manySettingsMakeOnlyTheRowsShown_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void manySettingsMakeOnlyTheRowsShown()
    {
        QFETCH(QString, theme);
        fixture->services.theme.setThemeName(theme);
        // One field near the start and one near the end are ticked, so the ticks lie both among
        // the rows built at first and far outside them.
        host = fixture->show(stubView(manyOutside(5000), "    selections: ({ f1: true, f4998: true })"), {1280, 800});
        view = host ? QmlViewFixture::findItem(host, QStringLiteral("compareView")) : nullptr;
        QVERIFY(view);
        model = qvariant_cast<QObject *>(view->property("model"));
        QCOMPARE(view->property("selected").toString(), QStringLiteral("__outside__"));
        QVERIFY(fixture->nextFrame());
        const QPair<int, int> rows = parameterRowsOf(view);
        // More than 10 visible rows prove that the list is really filled, and fewer than 100 made
        // that it does not build all 5000.
        QVERIFY2(rows.second > 10 && rows.first < 100, qPrintable(QStringLiteral("%1 rows made, %2 shown")
                                                                      .arg(rows.first).arg(rows.second)));
        QVERIFY(at("compareParameter:f0") && at("compareParameter:f0")->isVisible());

        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
        QDir().mkpath(folder);
        QVERIFY(fixture->window->grabWindow().save(folder + QStringLiteral("/many-%1-top.png").arg(theme.toLower())));

        // Replaced while the last rows do not exist yet, so the tick on f4999 has to come from the
        // map when its row is built.
        view->setProperty("selections", QVariantMap{{"f4998", true}, {"f4999", true}});
        QQuickItem *detail = at("compareDetail");
        QVERIFY(QMetaObject::invokeMethod(detail, "positionViewAtEnd"));
        QVERIFY(fixture->nextFrame());
        QVERIFY(fixture->window->grabWindow().save(folder + QStringLiteral("/many-%1-end.png").arg(theme.toLower())));
        QTRY_VERIFY(at("compareParameter:f4999") && at("compareParameter:f4999")->isVisible());
        // Counted again after the jump: rows left behind must not pile up as the user scrolls.
        QVERIFY(parameterRowsOf(view).first < 100);
        QCOMPARE(textOf("compareChange:f4999"), QStringLiteral("+1"));
        QQuickItem *box = at("compareInclude:f4999");
        QVERIFY(box && box->isVisible() && box->property("checked").toBool());
        QVERIFY(fixture->nextFrame());
        click(fixture->window.get(), box);
        // The click unticks f4999 alone, which shows that a row built late is tied to its own
        // field and not to one that was shown before it.
        QCOMPARE(mapOf(view->property("selections")), (QVariantMap{{"f4998", true}, {"f4999", false}}));
        // Neither scrolling nor ticking may ask for the detail again, which would be costly at
        // this size.
        QCOMPARE(model->property("calls").toInt(), 1);
    }

    // A view that is not shown asks for no detail and makes no rows; shown,
    // it asks once.
    void hiddenViewBuildsNothing()
    {
        // The view is hidden from the outset through the text pasted into its body, so it has had
        // no chance to fetch anything.
        QVERIFY(showStub(manyOutside(5000), "    visible: false"));
        QVERIFY(fixture->nextFrame());
        QCOMPARE(model->property("calls").toInt(), 0);
        QCOMPARE(parameterRowsOf(view).first, 0);
        // A new comparison announced to a hidden view must not make it fetch either.
        QMetaObject::invokeMethod(model, "changed");
        QCOMPARE(model->property("calls").toInt(), 0);

        view->setProperty("visible", true);
        // Read without waiting for a frame: the fetch happens as the view becomes visible. It is
        // one call, although a change was announced in the meantime.
        QCOMPARE(model->property("calls").toInt(), 1);
        QVERIFY(fixture->nextFrame());
        QTRY_VERIFY(at("compareParameter:f0"));
        QCOMPARE(textOf("compareChange:f0"), QStringLiteral("+1"));

        // Hidden again, it lets its detail go; shown, it asks anew.
        view->setProperty("visible", false);
        QMetaObject::invokeMethod(model, "changed");
        QCOMPARE(model->property("calls").toInt(), 1);
        // The detail is emptied on hiding, so a hidden view does not hold on to thousands of
        // settings or to values from an earlier comparison.
        QCOMPARE(view->property("detail").toMap().size(), 0);
        view->setProperty("visible", true);
        QCOMPARE(model->property("calls").toInt(), 2);
    }

    // The application's comparison of two MSQ files of one definition.
    void realModelOnTwoTuneFiles()
    {
        AppController &app = fixture->services.app;
        const QString folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QVERIFY(openCompareProject(app, folder));
        const QString a = QDir(folder).filePath(QStringLiteral("tunes/a.msq"));
        const QString b = QDir(folder).filePath(QStringLiteral("tunes/b.msq"));
        QVERIFY(writeTuneFile(app, a, tuneA));
        QVERIFY(writeTuneFile(app, b, tuneB));
        // An empty string means that the comparison was made; otherwise the text returned appears
        // in the failure.
        QCOMPARE(app.compareTuneSources(a, b), QString());

        host = fixture->show("TuneCompareView { objectName: \"compareView\"; model: App.tuneCompare }", {1200, 900});
        // The view is itself the root here, with no host around it, and the model is the
        // application's own, so the members for the stub are of no use in this test.
        view = host;
        QVERIFY2(view, qPrintable(failures(*fixture)));
        QCOMPARE(textOf("compareSummary"), QStringLiteral("5 settings differ, 2 tables and curves, 2 menu items affected"));
        // Two changes in the dialog, one in the table and two outside the menus add up to the five
        // settings of the summary.
        QCOMPARE(rowsOf(view), (QStringList{"# Tuning", "engine=2", "veTbl=1", "# Other", "__outside__=2"}));
        QCOMPARE(textOf("compareKeyB"), QStringLiteral("B: b.msq"));
        // A new comparison after completion opens on its first item.
        QCOMPARE(app.compareTuneSources(a, b), QString());
        QCOMPARE(view->property("selected").toString(), QStringLiteral("engine"));
        QCOMPARE(textOf("compareTitle"), QStringLiteral("Engine"));
        QCOMPARE(textOf("compareChange:idleTarget"), QStringLiteral("+50"));
        QCOMPARE(textOf("comparePercent:idleTarget"), QStringLiteral("+6.3 %"));
        QCOMPARE(textOf("compareChange:launchMode"), QStringLiteral("—"));

        // Setting the property does what a click in the explorer would, and the grid of the table
        // is there straight afterwards.
        view->setProperty("selected", QStringLiteral("veTbl"));
        QQuickItem *grid = at("compareGrid:veTable");
        QVERIFY(grid);
        QCOMPARE(grid->property("mode").toString(), QStringLiteral("delta"));
        QCOMPARE(textOf("compareChangeCount"), QStringLiteral("3 cells changed"));
        QQuickItem *first = at("compareCell:0:0");
        QQuickItem *top = at("compareCell:15:0");
        QVERIFY(first && top);
        // Row 15 is drawn above row 0, as tuning tables are read with their load axis rising; a
        // smaller y is higher up.
        QVERIFY(top->mapToScene({}).y() < first->mapToScene({}).y());
        grid->setProperty("mode", QStringLiteral("pct"));
        const auto shown = [&](QQuickItem *cell) { return itemsWithText(cell, QStringLiteral("0.0")).size(); };
        // In percent mode an unchanged cell still shows its 0.0, but with the plain card
        // background, so that only changed cells stand out by colour.
        QCOMPARE(shown(at("compareCell:0:0")), 1);
        QCOMPARE(at("compareCell:0:0")->property("color").value<QColor>(),
                 fixture->services.theme.property("cardBackground").value<QColor>());
        QVERIFY(!itemsWithText(at("compareCell:1:1"), QStringLiteral("-20.0")).isEmpty());

        view->setProperty("selected", QStringLiteral("__outside__"));
        QCOMPARE(textOf("compareTitle"), QStringLiteral("Settings outside the menus"));
        QCOMPARE(textOf("compareChange:fanTemp"), QStringLiteral("-0.5"));
        QCOMPARE(textOf("comparePercent:fanTemp"), QStringLiteral("-0.6 %"));
        // An array that belongs to no menu gets its grid in the detail of the outside settings,
        // next to the scalar ones.
        QVERIFY(at("compareGrid:spare"));
        QVERIFY(fixture->nextFrame());
        const QImage image = fixture->window->grabWindow();
        QDir().mkpath(QStringLiteral("grabs"));
        image.save(QStringLiteral("grabs/tunecompareview-outside.png"));
    }
};

QTEST_MAIN(TuneCompareViewTest)
#include "tst_tunecompareview.moc"
