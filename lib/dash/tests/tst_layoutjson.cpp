/*
 * Pins down how dashboard layouts are written to JSON and read back: member order, which members
 * are left out, what a mistyped value turns into and when a widget kind is changed on reading. The
 * tests feed hand-written text to the reader, inspect the writer's text or key list, or send a
 * layout through both and compare. everyFieldSet() drives the member order, round trip and compact
 * tests, while defaultWidget() shows what is omitted. The expected numbers mirror the reader's
 * limits and defaults, so a change there needs a matching change in these tables.
 */
#include "dash/LayoutJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vl::dash;

namespace {

// Stands for a missing graph bound, and is also a number the writer refuses elsewhere. NaN is
// unequal to itself under ==, hence std::isnan in the checks.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Walks the writer's own value type, which keeps members in written order. QJsonObject would not
// do, because it returns its keys sorted and a misplaced member would go unnoticed.
QStringList keysOf(const vl::json::JsonValue &object)
{
    QStringList keys;
    for (const auto &member : object.object())
        keys.append(member.key);
    return keys;
}

// JSON written with single quotes, which become double quotes.
QByteArray q(const char *text)
{
    // Every single quote is replaced, so a text passed here cannot hold an apostrophe of its own.
    return QByteArray(text).replace('\'', '"');
}

// QJsonDocument::fromJson gives a null document on a syntax error, and object() then gives an
// empty object. A slip in a test's JSON therefore shows up as a widget of defaults, not as a parse
// error.
DashboardWidget widgetOf(const QByteArray &json)
{
    return widgetFromJson(QJsonDocument::fromJson(json).object());
}

// A widget with every field away from its default, within the reader's limits.
DashboardWidget everyFieldSet()
{
    // A new widget member needs a value here, and a place in the list and the count of
    // widgetMemberOrder(). Left at its default, it could be skipped by the reader without the
    // round trip noticing.
    DashboardWidget w;
    w.id = QStringLiteral("w-1");
    // The graph members need kind 13: the writer drops them for a default readout, as
    // graphFieldsOfOtherKinds() shows.
    w.widgetType = 13;
    w.channel = QStringLiteral("rpm * 2");
    w.title = QStringLiteral("Title \"quoted\" & <angled>");
    w.x = 0.1;
    w.y = -5.5;
    // One third has no finite decimal form, so it comes back intact only if enough digits are
    // written; a double can need 17.
    w.width = 1.0 / 3.0;
    w.height = 1e-7;
    w.usePercentagePosition = true;
    w.zIndex = -3;
    w.isLocked = true;
    w.isClickThrough = true;
    w.clickAction = QStringLiteral("openDialog?fuel");
    w.longClickAction = QStringLiteral("burn?");
    w.foregroundColor = QStringLiteral("white");
    w.backgroundColor = QStringLiteral("#00000000");
    w.borderColor = QStringLiteral("#123456");
    w.borderWidth = 2.5;
    w.units = QStringLiteral("\u00b0C");
    w.decimalPlaces = 3;
    w.labelPosition = QStringLiteral("top");
    w.fontSize = 13.25;
    w.fontFamily = QStringLiteral("Mono");
    w.fontWeight = QStringLiteral("Bold");
    w.textAlignment = QStringLiteral("Left");
    w.verticalTextAlignment = QStringLiteral("Top");
    w.staticText = QStringLiteral("static");
    w.useStaticText = false;
    w.min = -40;
    w.max = 1.7976931348623157e308;
    w.counterClockwise = true;
    w.lowCritical = -1;
    // Zero is a limit that is set, not an absent one. A writer that tested the value instead of
    // its presence would lose this member.
    w.lowWarning = 0;
    w.highWarning = 99.5;
    w.highCritical = 1e21;
    w.warningColor = QStringLiteral("#111111");
    w.criticalColor = QStringLiteral("#222222");
    w.onText = QStringLiteral("yes");
    w.offText = QString();
    w.onColor = QStringLiteral("#333333");
    w.offColor = QStringLiteral("#444445");
    // Set, but to an empty text. The member must still be written and read back as set, unlike the
    // default, where it is absent.
    w.onTextColor = QString();
    w.offTextColor = QStringLiteral("#555555");
    w.bitStringList = QStringLiteral("list");
    w.bitStringChannel = QString();
    w.thresholds = {{0.5, QStringLiteral("#00FF00"), 3}, {-0.25, QString(), 9}};
    ChannelListItem row;
    row.channelName = QStringLiteral("clt");
    row.warningLow = -1;
    row.tableOrCurveId = QStringLiteral("veTable");
    w.channelListItems = {row, ChannelListItem{}};
    w.scalarListItems = {{QStringLiteral("f"), QStringLiteral("F"), QStringLiteral("u"), 0, true}};
    w.scalarListUseStringValue = true;
    w.scalarListShowDisplayName = true;
    // One state with a threshold and one without; the absent one must come back absent, not as 0.
    w.imageStates = {{QStringLiteral("a.png"), 95.5, 1}, {QStringLiteral("b.png"), std::nullopt, 0}};
    w.isStaticImage = true;
    w.staticImagePath = QStringLiteral("s.png");
    w.imageStretch = 3;
    w.loopGif = false;
    w.audioAlertEnabled = true;
    w.audioAlertPath = QStringLiteral("beep.wav");
    w.audioAlertThreshold = 110;
    w.audioAlertAboveThreshold = false;
    w.audioAlertRepeat = true;
    w.audioAlertRepeatIntervalSeconds = 2.5;
    w.gaugeFaceColor = QStringLiteral("#010101");
    w.gaugeNeedleColor = QStringLiteral("#020202");
    w.gaugeTickColor = QStringLiteral("#030303");
    w.gaugeArcColor = QStringLiteral("#040404");
    w.gaugeSweepColor = QStringLiteral("#00000000");
    w.gaugeStartAngle = 45;
    w.gaugeEndAngle = 450;
    w.gaugeShowTitle = false;
    w.gaugeShowValue = false;
    w.gaugeShowTicks = false;
    w.gaugeMajorTicks = 9;
    w.gaugeMinorTicks = 0;
    w.gaugeFlashOnCritical = false;
    w.gaugeBackgroundImagePath = QStringLiteral("face.png");
    w.gaugeNeedleImagePath = QString();
    w.gaugeNeedleOrientation = 2;
    w.gaugeNeedlePivotOffsetX = 1;
    w.gaugeNeedlePivotOffsetY = 2;
    w.gaugeNeedleScaleX = 3;
    w.gaugeNeedleScaleY = 4;
    w.gaugeBackgroundOffsetX = 5;
    w.gaugeBackgroundOffsetY = 6;
    w.gaugeBackgroundScaleX = 7;
    w.gaugeBackgroundScaleY = 8;
    w.barDirection = 3;
    w.barFillColor = QStringLiteral("#050505");
    w.barTrackColor = QStringLiteral("#060606");
    w.barFillOpacity = 0.25;
    w.barTrackOpacity = 0;
    w.barBackgroundImagePath = QStringLiteral("track.png");
    w.barEndImagePath = QStringLiteral("cap.png");
    w.tableOrCurveId = QStringLiteral("veTableTbl");
    w.tableShow3D = true;
    w.tableCellOnly = true;
    // Four names are as many as the reader keeps. A fifth would be cut on reading and break the
    // round trip.
    w.graphChannels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // The reader's upper limit: typedMembers() shows 500 cut down to 120, so a larger value here
    // would not come back unchanged.
    w.graphWindowSeconds = 120;
    w.graphColors = {QString(), QStringLiteral("#FF0000")};
    // The two bounds lists are shorter than the channel list and differ in length from each other.
    // They must come back without padding.
    w.graphMins = {1, -2};
    w.graphMaxs = {10};
    w.graphShowControls = false;
    return w;
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// its namesake: documents_data() supplies rows, and documents() runs once per row. Names and types
// in QFETCH must match the columns added there.
class LayoutJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void widgetMemberOrder()
    {
        // QCOMPARE on the lists checks length and position, so an extra, missing or moved member
        // fails.
        const QStringList all = {
            "id", "widgetType", "channel", "title", "graphChannels", "graphWindowSeconds", "graphColors",
            "graphMins", "graphMaxs", "graphShowControls", "labelPosition", "tableShow3D", "tableCellOnly",
            "counterClockwise", "onTextColor", "offTextColor", "x", "y", "width", "height",
            "usePercentagePosition", "zIndex", "isLocked", "isClickThrough", "foregroundColor",
            "backgroundColor", "borderColor", "borderWidth", "clickAction", "longClickAction", "fontSize", "min",
            "max", "lowCritical", "lowWarning", "highWarning", "highCritical", "warningColor", "criticalColor",
            "units", "decimalPlaces", "thresholds", "tableOrCurveId", "onText", "offText", "onColor", "offColor",
            "bitStringList", "bitStringChannel", "channelListItems", "scalarListItems",
            "scalarListUseStringValue", "scalarListShowDisplayName", "imageStates", "loopGif", "isStaticImage",
            "staticImagePath", "audioAlertEnabled", "audioAlertPath", "audioAlertThreshold",
            "audioAlertAboveThreshold", "audioAlertRepeat", "audioAlertRepeatIntervalSeconds", "imageStretch",
            "staticText", "useStaticText", "fontFamily", "fontWeight", "textAlignment", "verticalTextAlignment",
            "gaugeBackgroundImagePath", "gaugeNeedleImagePath", "gaugeFaceColor", "gaugeNeedleColor",
            "gaugeTickColor", "gaugeArcColor", "gaugeSweepColor", "gaugeStartAngle", "gaugeEndAngle",
            "gaugeShowTitle", "gaugeShowValue", "gaugeShowTicks", "gaugeMajorTicks", "gaugeMinorTicks",
            "gaugeFlashOnCritical", "gaugeNeedleOrientation", "gaugeNeedlePivotOffsetX", "gaugeNeedlePivotOffsetY",
            "gaugeNeedleScaleX", "gaugeNeedleScaleY", "gaugeBackgroundOffsetX", "gaugeBackgroundOffsetY",
            "gaugeBackgroundScaleX", "gaugeBackgroundScaleY", "barDirection", "barEndImagePath",
            "barBackgroundImagePath", "barFillColor", "barTrackColor", "barFillOpacity", "barTrackOpacity"};
        // Counted apart from the comparison, so that a key dropped from both the writer and this
        // list is still noticed.
        QCOMPARE(all.size(), 101);
        QCOMPARE(keysOf(widgetToJson(everyFieldSet())), all);

        // A default readout leaves out what is unset, empty, false or exactly 1.
        const QStringList left = {"graphChannels", "graphWindowSeconds", "graphColors", "graphMins", "graphMaxs",
                                  "graphShowControls", "labelPosition", "tableShow3D", "tableCellOnly",
                                  "counterClockwise", "onTextColor", "offTextColor", "borderWidth", "clickAction",
                                  "longClickAction", "lowCritical", "lowWarning", "highWarning", "highCritical",
                                  "tableOrCurveId", "bitStringList", "bitStringChannel", "gaugeBackgroundImagePath",
                                  "gaugeNeedleImagePath", "gaugeSweepColor", "barEndImagePath",
                                  "barBackgroundImagePath"};
        QStringList expected = all;
        // Taking 27 of the 101 keys away leaves 74 in unchanged order. A key misspelt in left
        // removes nothing, and the comparison then fails on the real one.
        for (const QString &key : left)
            expected.removeOne(key);
        QCOMPARE(keysOf(widgetToJson(defaultWidget())), expected);

        // A live graph with controls shown and empty lists writes its two
        // always-present graph members only.
        DashboardWidget graph;
        graph.widgetType = 13;
        const QStringList graphKeys = keysOf(widgetToJson(graph));
        QVERIFY(graphKeys.contains("graphChannels") && graphKeys.contains("graphWindowSeconds"));
        QVERIFY(!graphKeys.contains("graphColors") && !graphKeys.contains("graphShowControls"));
    }

    void pageAndLayoutMembers()
    {
        DashboardLayout layout;
        DashboardPage plain;
        DashboardPage full;
        full.backgroundImagePath = QString();
        full.backgroundColor = QStringLiteral("#000000");
        full.sourceView = QStringLiteral("view");
        full.tableArea = TableArea{};
        full.channelLists = {PageChannelList{}};
        layout.pages = {plain, full};
        const QJsonObject document = QJsonDocument::fromJson(toJson(layout)).object();
        QCOMPARE(document.keys().size(), 3);
        const QByteArray text = toJson(layout);
        QVERIFY(text.startsWith("{\n  \"name\": \"Default\",\n  \"pages\": [\n    {\n      \"id\": \"\",\n"));
        // The index has to stay the last member, since withActivePageIndex() patches a text only
        // when it finds the index there.
        QVERIFY(text.endsWith("  ],\n  \"activePageIndex\": 0\n}"));
        const QJsonArray pages = document.value("pages").toArray();
        // QJsonObject sorts its keys, so this list is alphabetical and says nothing about written
        // order; the text search further down covers that.
        QCOMPARE(pages[0].toObject().keys(),
                 (QStringList{"backgroundStretchMode", "canvasHeight", "canvasWidth", "channelLists", "id", "title",
                              "useNoBackground", "widgets"}));
        // The plain page has 8 members, and channelLists is one of them even when empty. The full
        // page adds backgroundImagePath, backgroundColor, sourceView and tableArea, which makes
        // 12; the image path counts although its text is empty.
        QCOMPARE(pages[1].toObject().size(), 12);
        // Member order of the page and of its parts as written.
        const qsizetype second = text.indexOf("\"id\": \"\"", text.indexOf("\"widgets\""));
        const QByteArray fullText = text.mid(second);
        const char *order[] = {"\"id\"", "\"title\"", "\"canvasWidth\"", "\"canvasHeight\"", "\"backgroundImagePath\"",
                               "\"backgroundStretchMode\"", "\"useNoBackground\"", "\"backgroundColor\"",
                               "\"sourceView\"", "\"widgets\"", "\"tableArea\"", "\"x\"", "\"y\"", "\"width\"",
                               "\"height\"", "\"isVisible\"", "\"channelLists\"", "\"id\"", "\"title\"", "\"x\"",
                               "\"y\"", "\"width\"", "\"height\"", "\"channels\""};
        qsizetype at = 0;
        for (const char *key : order) {
            // Searching from just past the previous hit lets a repeated name match its next
            // occurrence: "x" is first the table area's, then the channel list's. A missing key
            // gives -1, which is below at, so it fails just like a misplaced one.
            const qsizetype next = fullText.indexOf(key, at);
            QVERIFY2(next >= at, key);
            at = next + 1;
        }
    }

    void everyFieldSurvivesARoundTrip()
    {
        DashboardLayout layout;
        layout.name = QStringLiteral("Round");
        // Index 7 with two pages: the reader does not clamp it to the pages present, so code that
        // uses the index has to check it.
        layout.activePageIndex = 7;
        DashboardPage page;
        page.id = QStringLiteral("p");
        page.title = QString();
        page.canvasWidth = 800.5;
        page.canvasHeight = 0;
        page.backgroundImagePath = QString();
        page.backgroundStretchMode = 2;
        page.useNoBackground = true;
        page.backgroundColor = QStringLiteral("#FF000000");
        page.sourceView = QStringLiteral("tvBoost");
        page.tableArea = TableArea{1, 2, 3, 4, false};
        page.channelLists = {{QStringLiteral("cl"), QStringLiteral("T"), 1, 2, 3, 4, {QStringLiteral("a"), QString()}}};
        DashboardWidget odd = defaultWidget();
        // An arbitrary kind number must survive as it is and not fall back to the default kind 1.
        odd.widgetType = 99;
        DashboardWidget panel = defaultWidget();
        panel.widgetType = 6;
        page.widgets = {everyFieldSet(), odd, panel, defaultWidget()};
        layout.pages = {page, DashboardPage{}};

        const std::optional<DashboardLayout> read = fromJson(toJson(layout));
        QVERIFY(read.has_value());
        QCOMPARE(read->pages.size(), 2);
        const DashboardWidget &w = read->pages[0].widgets[0];
        const DashboardWidget expected = everyFieldSet();
        // The whole-widget QVERIFY further down reports no more than false, so these single
        // comparisons narrow down which member went wrong.
        QCOMPARE(w.graphMins, expected.graphMins);
        QCOMPARE(w.thresholds, expected.thresholds);
        QCOMPARE(w.channelListItems, expected.channelListItems);
        QCOMPARE(w.imageStates, expected.imageStates);
        QCOMPARE(w.width, 1.0 / 3.0);
        QVERIFY(w.onTextColor.has_value() && w.onTextColor->isEmpty());
        QVERIFY(w == expected);
        QCOMPARE(read->pages[0].widgets[1].widgetType, 99);
        QCOMPARE(read->pages[0].widgets[2].widgetType, 6);
        QVERIFY(*read == layout);
    }

    // The compact document is the indented one without the spaces and line
    // ends between its tokens: texts keep theirs (and their quotes,
    // backslashes and escaped control characters), and it reads back as
    // the same layout.
    void compactDocument()
    {
        DashboardLayout layout;
        layout.name = QStringLiteral("  spaced \"name\" \\ ");
        DashboardPage page;
        page.id = QStringLiteral("p");
        page.title = QStringLiteral("line\nbreak, tab\t and \u00e9");
        DashboardWidget widget = everyFieldSet();
        // An escaped backslash directly followed by an escaped quote, then JSON punctuation with
        // spaces. If that quote were taken for the end of the text, the spaces after it would be
        // lost.
        widget.title = QStringLiteral(" \\\" { } : , ");
        page.widgets = {widget, defaultWidget()};
        layout.pages = {page, DashboardPage{}};
        const QByteArray indented = toJson(layout);
        const QByteArray compact = toCompactJson(layout);
        // Compact has to be under two thirds of the indented size: with 9000 bytes indented, fewer
        // than 6000. The products keep the test in whole numbers.
        QVERIFY(compact.size() * 3 < indented.size() * 2);
        // The line break in the page title is written as an escape of two characters, so a raw
        // line end could come from formatting alone.
        QVERIFY(!compact.contains('\n'));
        QCOMPARE(QJsonDocument::fromJson(compact), QJsonDocument::fromJson(indented));
        // Comparing the optional with the layout also fails when nothing was read, so has_value()
        // needs no check of its own.
        QVERIFY(fromJson(compact) == layout);
    }

    // A stored text gets a new active page index in place of its last
    // member "activePageIndex", every other byte kept; a text that does not
    // end with that member of the top-level object is left to a whole store.
    void activePageIndexInPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("patched"); // empty: none
        // The new index has two digits and the old one has one, so the text grows and what follows
        // the number must move along intact.
        QTest::newRow("indented") << "{\n  \"pages\": [],\n  \"activePageIndex\": 0\n}"
                                  << "{\n  \"pages\": [],\n  \"activePageIndex\": 12\n}";
        QTest::newRow("compact") << "{\"pages\":[],\"activePageIndex\":3}" << "{\"pages\":[],\"activePageIndex\":12}";
        // The minus sign belongs to the number and is replaced with it, giving 12 and not -12.
        QTest::newRow("negative, the only member") << "{\"activePageIndex\":-1}" << "{\"activePageIndex\":12}";
        QTest::newRow("not the last member") << "{\"activePageIndex\":3,\"pages\":[]}" << "";
        // The name and number sit inside a string value whose end looks much like a real last
        // member. A plain search for the name would be fooled.
        QTest::newRow("inside a text") << "{\"name\":\"x\\\"activePageIndex\\\":3}\"}" << "";
        QTest::newRow("a page's member") << "{\"pages\":[{\"activePageIndex\":3}]}" << "";
        // A quoted number and a fraction are refused, not converted.
        QTest::newRow("no number") << "{\"activePageIndex\":\"3\"}" << "";
        QTest::newRow("a fraction") << "{\"activePageIndex\":3.5}" << "";
        QTest::newRow("empty") << "" << "";
    }
    void activePageIndexInPlace()
    {
        QFETCH(QString, text);
        QFETCH(QString, patched);
        const std::optional<QString> result = withActivePageIndex(text, 12);
        // No result turns into an empty string, which is what the rows without a patched text
        // expect.
        QCOMPARE(result.value_or(QString()), patched);
    }

    void graphFieldsOfOtherKinds()
    {
        DashboardWidget readout = defaultWidget();
        readout.graphChannels = {QStringLiteral("a")};
        readout.graphWindowSeconds = 60;
        readout.graphShowControls = false;
        readout.graphMins = {kNaN};
        DashboardLayout layout;
        layout.pages = {DashboardPage{}};
        layout.pages[0].widgets = {readout};
        const QByteArray text = toJson(layout);
        QVERIFY(!text.contains("graph"));
        const DashboardWidget read = fromJson(text)->pages[0].widgets[0];
        // The graph values set above are dropped on writing, so the reader fills in defaults.
        // Saving a widget of this kind therefore loses any graph settings it held.
        QCOMPARE(read, defaultWidget());
    }

    void graphBoundsAsNull()
    {
        // Null and mistyped entries turn into NaN and keep their place, so the list still has
        // three entries.
        const DashboardWidget w = widgetOf(q("{'widgetType': 13, 'graphMins': [1, null, 'x'], 'graphMaxs': []}"));
        QCOMPARE(w.graphMins.size(), 3);
        QCOMPARE(w.graphMins[0], 1.0);
        QVERIFY(std::isnan(w.graphMins[1]) && std::isnan(w.graphMins[2]));
        QVERIFY(w.graphMaxs.isEmpty());
        DashboardLayout layout;
        layout.pages = {DashboardPage{}};
        layout.pages[0].widgets = {w};
        const QByteArray text = toJson(layout);
        // Indentation is two spaces per level. The entries sit six levels deep, hence 12 spaces,
        // with 10 before the closing bracket. NaN goes out as null, so reading again gives the
        // same bounds.
        QVERIFY(text.contains("\"graphMins\": [\n            1,\n            null,\n            null\n          ]"));
        QVERIFY(!text.contains("graphMaxs"));
    }

    void nonFiniteNumbersCannotBeWritten()
    {
        DashboardLayout layout;
        layout.pages = {DashboardPage{}};
        DashboardWidget w;
        w.min = kNaN;
        layout.pages[0].widgets = {w};
        // JSON has no notation for NaN or infinity. A graph bound becomes null, but min and
        // canvasWidth make the writer throw, so a caller of toJson() must be ready for
        // std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, toJson(layout));
        // Back to a finite value, so that the second exception can come from canvasWidth alone.
        layout.pages[0].widgets[0].min = 0;
        layout.pages[0].canvasWidth = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, toJson(layout));
    }

    void documents_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("pages");
        // Text that does not parse, or whose top level is not an object, gives no layout. Inside
        // an object the reader is lenient: a pages member of another type means no pages, and a
        // page that is not an object becomes a default page instead of being dropped.
        QTest::newRow("empty object") << QByteArray("{}") << true << 0;
        QTest::newRow("top-level array") << QByteArray("[]") << false << 0;
        QTest::newRow("top-level number") << QByteArray("12") << false << 0;
        QTest::newRow("not JSON") << QByteArray("name: x") << false << 0;
        QTest::newRow("cut short") << QByteArray("{\"pages\": [") << false << 0;
        QTest::newRow("pages not an array") << QByteArray("{\"pages\": {}}") << true << 0;
        QTest::newRow("number as page") << QByteArray("{\"pages\": [5]}") << true << 1;
    }

    void documents()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QFETCH(int, pages);
        const std::optional<DashboardLayout> layout = fromJson(text);
        QCOMPARE(layout.has_value(), readable);
        // Rows that give no layout end here, because the checks below dereference it.
        if (!layout)
            return;
        QCOMPARE(layout->name, QStringLiteral("Default"));
        QCOMPARE(layout->activePageIndex, 0);
        QCOMPARE(layout->pages.size(), pages);
        if (pages)
            QVERIFY(layout->pages[0] == DashboardPage{});
    }

    void layoutMembers()
    {
        const auto layout = fromJson(q("{'activePageIndex': -4, 'name': 5, 'pages': ["
                "            {'title': 'T', 'tableArea': {}, 'channelLists': [7, {'channels': ['a', 3, null, 'b']}]},"
                "            {'tableArea': [], 'backgroundColor': '', 'backgroundImagePath': null}]}"));
        QVERIFY(layout);
        QCOMPARE(layout->activePageIndex, -4);
        QCOMPARE(layout->name, QStringLiteral("Default"));
        const DashboardPage &first = layout->pages[0];
        QCOMPARE(first.title, QStringLiteral("T"));
        // An empty object counts as a table area with default values, while the array on the
        // second page leaves it unset.
        QVERIFY(first.tableArea.has_value());
        QVERIFY(*first.tableArea == TableArea{});
        QCOMPARE(first.channelLists.size(), 2);
        QVERIFY(first.channelLists[0] == PageChannelList{});
        // The 3 and the null become empty texts and are not dropped, so b stays at index 3. Graph
        // channels are treated differently, see graphChannelsAndColors().
        QCOMPARE(first.channelLists[1].channels, (QStringList{"a", "", "", "b"}));
        const DashboardPage &second = layout->pages[1];
        QVERIFY(!second.tableArea.has_value());
        // An empty text is a value and sets the member; null leaves it unset.
        QVERIFY(second.backgroundColor.has_value() && second.backgroundColor->isEmpty());
        QVERIFY(!second.backgroundImagePath.has_value());
    }

    void kindMigration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        // Kind 9 becomes 10, and 13 becomes 14, when channelListItems is present without
        // scalarListItems. The writer puts out both lists even for a default widget, so a document
        // it wrote keeps its kinds on reading.
        QTest::newRow("9 with only channel rows becomes 10")
            << QByteArray(q("{'widgetType': 9, 'channelListItems': []}")) << 10;
        QTest::newRow("9 with both lists stays")
            << QByteArray(q("{'widgetType': 9, 'channelListItems': [], 'scalarListItems': []}")) << 9;
        QTest::newRow("7 with only channel rows stays") << QByteArray(q("{'widgetType': 7, 'channelListItems': []}")) << 7;
        QTest::newRow("9 without lists stays") << QByteArray(q("{'widgetType': 9}")) << 9;
        // The presence of the member decides; that its value is a number and not a list makes no
        // difference.
        QTest::newRow("13 with channel rows of another type") << QByteArray(q("{'widgetType': 13, 'channelListItems': 1}"))
                                                              << 14;
        QTest::newRow("no kind") << QByteArray(q("{}")) << 1;
        // A kind of the wrong type gives the default 1, whereas a number with a fraction gives 0.
        QTest::newRow("kind as text") << QByteArray(q("{'widgetType': '3'}")) << 1;
        QTest::newRow("kind 2.5") << QByteArray(q("{'widgetType': 2.5}")) << 0;
    }

    void kindMigration()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QCOMPARE(widgetFromJson(QJsonDocument::fromJson(json).object()).widgetType, kind);
    }

    void typedMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("window");
        QTest::addColumn<double>("border");
        QTest::addColumn<int>("decimals");
        // Each row changes one member, and the other columns show the defaults 30, 1.0 and 1. The
        // window is held within 5 to 120 and the border within 0 to 20.
        QTest::newRow("window 2") << QByteArray(q("{'graphWindowSeconds': 2}")) << 5 << 1.0 << 1;
        QTest::newRow("window 500") << QByteArray(q("{'graphWindowSeconds': 500}")) << 120 << 1.0 << 1;
        // The 5 fits a fraction counting as 0, as with decimals 2.5 below, and then being raised
        // to the lower limit. Null is no number at all and leaves the default 30.
        QTest::newRow("window 30.5") << QByteArray(q("{'graphWindowSeconds': 30.5}")) << 5 << 1.0 << 1;
        QTest::newRow("window null") << QByteArray(q("{'graphWindowSeconds': null}")) << 30 << 1.0 << 1;
        QTest::newRow("border -3") << QByteArray(q("{'borderWidth': -3}")) << 30 << 0.0 << 1;
        QTest::newRow("border 50") << QByteArray(q("{'borderWidth': 50}")) << 30 << 20.0 << 1;
        QTest::newRow("border as text") << QByteArray(q("{'borderWidth': '2'}")) << 30 << 1.0 << 1;
        QTest::newRow("decimals 2.5") << QByteArray(q("{'decimalPlaces': 2.5}")) << 30 << 1.0 << 0;
        // Too large for an int, so it becomes 0. Unlike window and border, decimals has no lower
        // limit: -2 passes through.
        QTest::newRow("decimals 1e12") << QByteArray(q("{'decimalPlaces': 1e12}")) << 30 << 1.0 << 0;
        QTest::newRow("decimals as text") << QByteArray(q("{'decimalPlaces': '2'}")) << 30 << 1.0 << 1;
        QTest::newRow("decimals -2") << QByteArray(q("{'decimalPlaces': -2}")) << 30 << 1.0 << -2;
    }

    void typedMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, window);
        QFETCH(double, border);
        QFETCH(int, decimals);
        const DashboardWidget w = widgetFromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(w.graphWindowSeconds, window);
        QCOMPARE(w.borderWidth, border);
        QCOMPARE(w.decimalPlaces, decimals);
    }

    void mistypedMembersKeepDefaults()
    {
        // Values are not converted between types: 1 is not true, and '3' is not 3. Such members
        // keep their defaults, and an unknown member is ignored.
        const DashboardWidget w = widgetOf(q("{'isLocked': 1, 'title': 5, 'min': '3', 'lowCritical': null,"
                "            'highWarning': '9', 'onTextColor': 4, 'gaugeSweepColor': '', 'tableShow3D': 'true',"
                "            'unknownMember': 1, 'thresholds': [3, {'value': '1'}], 'imageStates': [{'threshold': null}]}"));
        QVERIFY(!w.isLocked);
        QVERIFY(w.title.isEmpty());
        QCOMPARE(w.min, 0.0);
        QVERIFY(!w.lowCritical && !w.highWarning && !w.onTextColor);
        QVERIFY(w.gaugeSweepColor.has_value() && w.gaugeSweepColor->isEmpty());
        QVERIFY(!w.tableShow3D);
        QCOMPARE(w.thresholds.size(), 2);
        // The entry 3 is not an object and becomes a default threshold, so the count stays at 2.
        // In the second entry the mistyped value does not disturb the other defaults.
        QVERIFY(w.thresholds[0] == Threshold{});
        QCOMPARE(w.thresholds[1].color, QStringLiteral("#FFFFFF"));
        QCOMPARE(w.thresholds[1].comparison, 2);
        QVERIFY(!w.imageStates[0].threshold.has_value());
    }

    void graphChannelsAndColors()
    {
        const DashboardWidget w = widgetOf(q("{'widgetType': 13,"
                "            'graphChannels': ['a', '', 'b', 7, 'c', 'd', 'e'], 'graphColors': ['', 3, '#FF0000']}"));
        // Empty and non-text entries go first, then the list is cut to four: seven entries lose ''
        // and 7, leaving a to e, and e is cut. Cutting first would leave just a and b.
        QCOMPARE(w.graphChannels, (QStringList{"a", "b", "c", "d"}));
        // Colors keep their positions: '' and 3 both give an empty text, so the red stays third.
        QCOMPARE(w.graphColors, (QStringList{"", "", "#FF0000"}));
    }

    void listRows()
    {
        const DashboardWidget w = widgetOf(q("{"
                "            'channelListItems': [{'channelName': 'rpm', 'warningLow': 5, 'tableOrCurveId': '',"
                "                                  'isTableOrCurve': true}, {'tableOrCurveId': 3}],"
                "            'scalarListItems': [{'fieldName': 'f', 'digits': 2, 'isBitfield': true}, 'x'],"
                "            'imageStates': [{'order': 5, 'imagePath': 'b'}, {'order': 1, 'threshold': 2}]}"));
        QCOMPARE(w.channelListItems.size(), 2);
        QCOMPARE(w.channelListItems[0].warningLow, 5.0);
        // The default upper warning is the largest double, which no finite value exceeds.
        QCOMPARE(w.channelListItems[0].warningHigh, 1.7976931348623157e308);
        // The document says true, but the answer comes from the id, which is empty here.
        QVERIFY(!w.channelListItems[0].isTableOrCurve()); // derived, not read
        QVERIFY(!w.channelListItems[1].tableOrCurveId.has_value());
        QCOMPARE(w.scalarListItems[0].digits, 2);
        QVERIFY(w.scalarListItems[0].isBitfield);
        QVERIFY(w.scalarListItems[1] == ScalarListItem{});
        QCOMPARE(w.imageStates[0].order, 5); // not sorted
        QCOMPARE(*w.imageStates[1].threshold, 2.0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include belongs with
// it because the Q_OBJECT class is defined in a .cpp; without the include its meta-object code
// would be missing at link time.
QTEST_GUILESS_MAIN(LayoutJsonTest)
#include "tst_layoutjson.moc"
