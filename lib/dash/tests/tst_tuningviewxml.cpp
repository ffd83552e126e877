/*
 * Checks the conversion between tuning view XML and dashboard pages in both directions, and the
 * functions that read or edit a view's metadata in place. Small documents built by the helpers in
 * the unnamed namespace go through importTuningView, and the widgets that come out are compared
 * field by field. Exported documents are either imported again or taken apart by componentsOf and
 * clusterChannels, which also look inside the gauge cluster that a view carries as Base64.
 * Failures are checked by their full message text, so a change of wording in the importer shows up
 * here.
 */
#include "TestSupport.h"

#include "dash/LayoutJson.h"
#include "dash/TuningViewXml.h"
#include "dash/WidgetBound.h"

#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <limits>

using namespace vl::dash;

namespace {

// One tuneComp element of an exported view. A field whose child element is missing stays empty, so
// isEmpty() does not tell a missing element from an empty one.
struct Component {
    QString type;
    QString table;
    QString savedProperties;
    // Holds the cluster document after Base64 decoding, ready to be parsed or searched as XML.
    QByteArray encoded;
};

// The tuneComp elements of a document in order.
QList<Component> componentsOf(const QByteArray &document)
{
    QList<Component> components;
    QXmlStreamReader reader(document);
    // atEnd() also turns true on a parse error, so a broken document ends the loop and gives the
    // components found up to that point.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1StringView("tuneComp")) {
            // The entry is added at the start tag and filled by the child elements that follow,
            // which makes last() the component being read. The isEmpty() checks below keep last()
            // from being called before the first component.
            components.append({reader.attributes().value("type").toString(), {}, {}, {}});
        } else if (!components.isEmpty() && reader.name() == QLatin1StringView("SelectedTableName")) {
            components.last().table = reader.readElementText();
        } else if (!components.isEmpty() && reader.name() == QLatin1StringView("SavedProperties")) {
            components.last().savedProperties = reader.readElementText();
        } else if (!components.isEmpty() && reader.name() == QLatin1StringView("EncodedDashboard")) {
            // fromBase64() skips characters outside its alphabet by default, so line breaks in the
            // encoded text do no harm.
            components.last().encoded = QByteArray::fromBase64(reader.readElementText().toLatin1());
        }
    }
    return components;
}

// The output channels of a cluster document's components in order.
QStringList clusterChannels(const QByteArray &cluster)
{
    QStringList channels;
    QXmlStreamReader reader(cluster);
    while (!reader.atEnd()) {
        // readNext() stands first in the condition because it has to advance the reader on every
        // pass; the name is then that of the token just read.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1StringView("OutputChannel"))
            channels.append(reader.readElementText());
    }
    return channels;
}

// Starts from defaultWidget(), so that a test states only the fields it is about. The id and the
// size stay at their defaults until the test sets them.
DashboardWidget make(WidgetType type, const QString &channel, int zIndex, const QString &table = {})
{
    DashboardWidget widget = defaultWidget();
    widget.widgetType = int(type);
    widget.channel = channel;
    widget.zIndex = zIndex;
    // The test is for null, not for empty: without the argument the default id stays, while an
    // empty string literal would be stored as an id.
    if (!table.isNull())
        widget.tableOrCurveId = table;
    return widget;
}

// The root has no namespace, unlike an exported view, so these tests also show that the importer
// does not insist on one.
QByteArray tuneView(const QByteArray &components)
{
    return "<tuneView><versionInfo firmwareSignature='sig'/>" + components + "</tuneView>";
}

QByteArray burnButtons(int count)
{
    QByteArray components;
    for (int i = 0; i < count; ++i)
        components += "<tuneComp type='BurnButtonTv'/>";
    return components;
}

// A gauge cluster component of count readouts, with a background colour.
QByteArray clusterComponent(int count)
{
    // The background colour is what brings in the panel behind the gauges, so count readouts
    // import as count + 1 widgets. A cluster without it, as in clusterNotes(), gives its gauges
    // alone.
    QByteArray cluster = "<dsh><gaugeCluster clusterBackgroundColor='-16777216'>";
    for (int i = 0; i < count; ++i)
        cluster += "<dashComp type='Gauge'><GaugePainter>Basic Readout</GaugePainter></dashComp>";
    cluster += "</gaugeCluster></dsh>";
    return "<tuneComp type='TuneGaugeCluster'><EncodedDashboard>" + cluster.toBase64()
           + "</EncodedDashboard></tuneComp>";
}

// A view that carries a stored page of count widgets.
QByteArray tables(int count)
{
    // The components all name the same table; duplicates are not merged, and each gives a widget
    // of its own.
    QByteArray components;
    for (int i = 0; i < count; ++i)
        components += "<tuneComp type='TuneSlectableTable'><SelectedTableName>t</SelectedTableName></tuneComp>";
    return components;
}

// The JSON goes into the element as it stands, which works as long as the default widget holds no
// & or <. storedPageIsPreferred() escapes both for pages with other content.
QByteArray storedPageView(int count)
{
    DashboardPage page;
    // These are equal copies, ids included; the import is expected to take them as they are.
    page.widgets = QList<DashboardWidget>(count, defaultWidget());
    DashboardLayout layout;
    layout.pages = {page};
    return tuneView("<velmoraPage>" + toJson(layout) + "</velmoraPage>");
}

} // namespace

// Qt Test runs the private slots as test functions and calls a slot ending in _data first, to make
// the rows for the slot of the same name. The values of a row must follow the order and the types
// of its addColumn calls, since QFETCH looks them up by column name and type.
class TuningViewXmlTest : public QObject
{
    Q_OBJECT

private slots:
    // Relative positions in the view become pixels on a canvas of 1920 x 1080. The expected order
    // is bottom to top: the cluster's panel, its two gauges, the burn button and the table.
    void importLegacyComponents()
    {
        const DashboardPage page = importTuningView(readFixture("tuning-view-legacy.xml"), "Fuel");
        QCOMPARE(page.title, QStringLiteral("Fuel"));
        const QList<DashboardWidget> &w = page.widgets;
        QCOMPARE(w.size(), 5);
        // List position, zIndex and id run together: the lowest widget is first, at zIndex 0, with
        // the id tv1.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w[i].id, QStringLiteral("tv%1").arg(i + 1));
            QCOMPARE(w[i].zIndex, i);
        }
        // The panel has to come before the gauges of its cluster, or it would cover them. It takes
        // the whole area of the cluster, here the full canvas.
        QCOMPARE(w[0].widgetType, 6);
        QCOMPARE(w[0].backgroundColor, QStringLiteral("#1E1E1E"));
        QCOMPARE(w[0].borderColor, QStringLiteral("#1E1E1E"));
        QVERIFY(w[0].isClickThrough);
        QVERIFY(w[0].title.isEmpty());
        QCOMPARE(QRectF(w[0].x, w[0].y, w[0].width, w[0].height), QRectF(0, 0, 1920, 1080));
        QCOMPARE(w[1].channel, QStringLiteral("rpm"));
        QCOMPARE(w[1].widgetType, int(WidgetType::Gauge));
        // Half of the canvas gives 960 and 540, a quarter gives 480 and 270.
        QCOMPARE(QRectF(w[1].x, w[1].y, w[1].width, w[1].height), QRectF(960, 540, 480, 270));
        QCOMPARE(w[2].channel, QStringLiteral("map"));
        QCOMPARE(w[2].widgetType, int(WidgetType::Numeric));
        QCOMPARE(w[3].widgetType, int(WidgetType::Button));
        QCOMPARE(w[3].title, QStringLiteral("Burn"));
        QCOMPARE(w[3].clickAction, QStringLiteral("burn?"));
        // Nine tenths of the canvas give 1728 and 972, one tenth gives 192 and 108.
        QCOMPARE(QRectF(w[3].x, w[3].y, w[3].width, w[3].height), QRectF(1728, 972, 192, 108));
        QCOMPARE(w[4].widgetType, int(WidgetType::Table));
        // The fallback makes an id that was not set differ from every expected value, so it shows
        // up as a plain mismatch.
        QCOMPARE(w[4].tableOrCurveId.value_or("unset"), QStringLiteral("veTable1Tbl"));
        QVERIFY(w[4].tableShow3D);
        QVERIFY(!w[4].tableCellOnly);
        QVERIFY(w[4].title.isEmpty());
        QCOMPARE(QRectF(w[4].x, w[4].y, w[4].width, w[4].height), QRectF(0, 0, 960, 540));
    }

    // A type has to match in full and in case; any other text gives no widget and no error. The
    // spelling TuneSlectableTable is part of the format and must not be corrected here or in the
    // importer.
    void tableComponents_data()
    {
        QTest::addColumn<QByteArray>("component");
        QTest::addColumn<int>("widgets");
        QTest::addColumn<bool>("show3D");
        QTest::addColumn<bool>("cellOnly");
        QTest::newRow("cross hair ignores its 3-D text")
            << QByteArray("<tuneComp type='TableCellCrossHair'><SelectedTableName>t</SelectedTableName>"
                          "<SavedProperties>checked3D=true</SavedProperties></tuneComp>")
            << 1 << false << true;
        QTest::newRow("capital C is another text")
            << QByteArray("<tuneComp type='TuneSlectableTable'><SavedProperties>Checked3D=true</SavedProperties>"
                          "</tuneComp>")
            << 1 << false << false;
        QTest::newRow("no saved properties") << QByteArray("<tuneComp type='TuneSlectableTable'/>") << 1 << false << false;
        // The two flags of a row without widgets are placeholders, as tableComponents() looks at
        // them only when a widget was made.
        QTest::newRow("type in lower case") << QByteArray("<tuneComp type='tuneslectabletable'/>") << 0 << false << false;
        QTest::newRow("type with a letter more") << QByteArray("<tuneComp type='TuneSlectableTables'/>") << 0 << false
                                                 << false;
        QTest::newRow("no type") << QByteArray("<tuneComp><SelectedTableName>t</SelectedTableName></tuneComp>") << 0
                                 << false << false;
    }

    void tableComponents()
    {
        QFETCH(QByteArray, component);
        QFETCH(int, widgets);
        QFETCH(bool, show3D);
        QFETCH(bool, cellOnly);
        const DashboardPage page = importTuningView(tuneView(component), "T");
        // QCOMPARE leaves the function when it fails, so the index 0 below is reached only when
        // the page has the expected widget.
        QCOMPARE(page.widgets.size(), widgets);
        if (widgets) {
            QCOMPARE(page.widgets[0].tableShow3D, show3D);
            QCOMPARE(page.widgets[0].tableCellOnly, cellOnly);
            QVERIFY(page.widgets[0].tableOrCurveId.has_value()); // set even when empty
        }
    }

    void importFailures_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        // A well-formed document with the wrong root has a message of its own, apart from those
        // that cannot be parsed.
        QTest::newRow("root dsh") << QByteArray("<dsh><gaugeCluster/></dsh>") << "Not a tuning view (no tuneView).";
        // The first 400 bytes leave elements open, so the reader runs out of input.
        QTest::newRow("cut short") << readFixture("tuning-view-legacy.xml").left(400)
                                   << "Not a readable tuning view: Premature end of document.";
        // The document type is refused outright, so the import fails even though the entity it
        // declares is harmless text.
        QTest::newRow("document type")
            << QByteArray("<!DOCTYPE tuneView [<!ENTITY x 'y'>]><tuneView>&x;</tuneView>")
            << "Not a readable tuning view: Documents with a document type declaration are not accepted.";
        // Empty text decodes to zero bytes, which the XML reader sees as a document that ends too
        // early. The cluster's own message is kept behind the prefix of the view around it.
        QTest::newRow("empty cluster")
            << tuneView("<tuneComp type='TuneGaugeCluster'><EncodedDashboard></EncodedDashboard></tuneComp>")
            << "Not a readable tuning view: its gauge cluster: Not a readable .dash dashboard: Premature end of "
               "document.";
        // This cluster parses but has no gaugeCluster element, so its inner message speaks of the
        // content and not of the reading.
        QTest::newRow("cluster without gaugeCluster")
            << tuneView("<tuneComp type='TuneGaugeCluster'><EncodedDashboard>" + QByteArray("<dsh/>").toBase64()
                        + "</EncodedDashboard></tuneComp>")
            << "Not a readable tuning view: its gauge cluster: Not a .dash dashboard (no gauge cluster).";
    }

    void importFailures()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        QCOMPARE(thrownText([&] { importTuningView(document, "T"); }), message);
    }

    // A view of many components: the last component of the document lies
    // lowest, its widgets first; components that make no widget cost no
    // more than their reading.
    void manyComponents()
    {
        // Near as many tables as the widget bound lets one page hold.
        const int count = 180;
        QByteArray components;
        for (int i = 0; i < count; ++i) {
            const QByteArray type = i % 2 ? "TableCellCrossHair" : "TuneSlectableTable";
            components += "<tuneComp type='" + type + "'><SelectedTableName>t" + QByteArray::number(i)
                          + "</SelectedTableName></tuneComp>";
            // These elements have no type and make no widget, 144000 of them in all, yet each has
            // to be read and passed over.
            for (int unknown = 0; unknown < 800; ++unknown)
                components += "<tuneComp/>";
        }
        const DashboardPage page = importTuningView(tuneView(components), "Many");
        QCOMPARE(page.widgets.size(), qsizetype(count));
        for (int i = 0; i < count; ++i) {
            const DashboardWidget &widget = page.widgets.at(i);
            // Widget 0 comes from the last component: with a count of 180 that is t179, whose odd
            // number makes it a cross hair.
            const int component = count - 1 - i;
            QCOMPARE(widget.tableOrCurveId.value_or("unset"), QStringLiteral("t%1").arg(component));
            QCOMPARE(widget.tableCellOnly, component % 2 == 1);
            QCOMPARE(widget.id, QStringLiteral("tv%1").arg(i + 1));
            QCOMPARE(widget.zIndex, i);
        }
    }

    // What a view builds is held to the widget bound of a page, whichever
    // way its widgets come: components, gauge clusters (with the panel
    // behind them) or a stored page; a table counts five light widgets and
    // fifty times the share of the page it covers, the time it takes to show.
    void widgetBound_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("widgets"); // made, or -1 for the refusal
        // The rows built from this constant follow when it changes. The counts for clusters and
        // tables are worked out for a bound of 1000 and would have to be computed anew, as would
        // the number in the message of widgetBound().
        const int bound = kMaxPageWidgets;
        QTest::newRow("burn buttons at the bound") << tuneView(burnButtons(bound)) << bound;
        // A burn button counts 1 and the bound itself is still allowed, so a single button more is
        // refused.
        QTest::newRow("burn buttons past the bound") << tuneView(burnButtons(bound + 1)) << -1;
        QTest::newRow("burn buttons far past the bound") << tuneView(burnButtons(40 * bound)) << -1;
        // A cluster's readouts are numeric readouts, 1.3 each, and its panel 1.
        QTest::newRow("cluster and panel at the bound") << tuneView(clusterComponent(768)) << 769;
        // 768 readouts and the panel come to 768 * 1.3 + 1 = 999.4; one readout more gives 1000.7
        // and is refused.
        QTest::newRow("cluster and panel past the bound") << tuneView(clusterComponent(769)) << -1;
        // Each cluster alone would fit, with 500 * 1.3 + 1 = 651. Together with the button they
        // come to 1303, so the sum has to run over the whole page and not start again with each
        // component.
        QTest::newRow("clusters past the bound together")
            << tuneView(clusterComponent(bound / 2) + burnButtons(1) + clusterComponent(bound / 2)) << -1;
        // These tables give no size. For this row and the next to hold, one must weigh between
        // 5.495 and 5.525, which fits a share of a hundredth of the page: 5 + 50 * 0.01 = 5.5. So
        // 181 tables come to 995.5 and 182 to 1001.
        QTest::newRow("tables at the bound") << tuneView(tables(181)) << 181;
        QTest::newRow("tables past the bound") << tuneView(tables(182)) << -1;
        QTest::newRow("stored page at the bound") << storedPageView(bound) << bound;
        QTest::newRow("stored page past the bound") << storedPageView(bound + 1) << -1;
    }
    void widgetBound()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, widgets);
        // Every refused row expects the same text, whatever kind of widget went over the bound and
        // however far.
        if (widgets < 0) {
            QCOMPARE(thrownText([&] { importTuningView(document, "T"); }),
                     QStringLiteral("A dashboard page has more widgets than it can show: up to 1000 readouts, "
                                    "bars or buttons a page, but fewer tables, curves, live graphs, gauges, lists and "
                                    "widgets with pictures, the fewer the larger they are and the more cells, rows or "
                                    "pictures they show."));
        } else {
            QCOMPARE(importTuningView(document, "T").widgets.size(), qsizetype(widgets));
        }
    }

    void storedPageIsPreferred()
    {
        DashboardPage page;
        page.id = QStringLiteral("p1");
        page.title = QStringLiteral("Stored");
        // The gap between 4 and 9 shows whether a stored zIndex is kept; widgets made from
        // components would be numbered 0 and 1.
        page.widgets = {make(WidgetType::Gauge, "rpm", 4), make(WidgetType::Text, {}, 9)};
        page.widgets[0].id = QStringLiteral("keep-me");
        DashboardLayout layout;
        layout.pages = {page};
        const QByteArray json = toJson(layout);
        QByteArray escaped = json;
        // The ampersand goes first: in the other order the & of a fresh &lt; would be escaped
        // again and the text would come back wrong.
        escaped.replace("&", "&amp;").replace("<", "&lt;");

        // Only a stored page, no tuneView: it imports.
        DashboardPage imported = importTuningView("<velmoraPage>" + escaped + "</velmoraPage>", "New title");
        QCOMPARE(imported.title, QStringLiteral("New title"));
        // The import puts its title argument in place of the stored title. With that set back, the
        // whole page has to be equal, ids and zIndex values included.
        imported.title = page.title;
        QCOMPARE(imported, page);

        // Nothing after the stored page is read, not even broken XML.
        imported = importTuningView("<tuneView><velmoraPage>" + escaped + "</velmoraPage><tuneComp type='BurnButtonTv'>",
                                    "T");
        // Both widgets come from the stored page: the burn button after it adds nothing, and the
        // root that is never closed raises no error.
        QCOMPARE(imported.widgets.size(), 2);

        // A stored page that is not a layout, or has no page, is passed over.
        const QByteArray burn = "<tuneComp type='BurnButtonTv'/>";
        // The import then falls back to the components, so the one widget is the burn button.
        QCOMPARE(importTuningView(tuneView("<velmoraPage>not json</velmoraPage>" + burn), "T").widgets.size(), 1);
        QCOMPARE(importTuningView(tuneView("<velmoraPage>{\"pages\": []}</velmoraPage>" + burn), "T").widgets.size(), 1);
    }

    void exportImportRoundTrip()
    {
        DashboardPage page;
        page.id = QStringLiteral("ini-tvFuel");
        // Left unescaped, these characters would break the viewName attribute and the stored JSON,
        // and the import below would fail.
        page.title = QStringLiteral("Fuel & <Spark>");
        page.backgroundColor = QStringLiteral("#102030");
        page.tableArea = TableArea{};
        DashboardWidget graph = make(WidgetType::LiveGraph, {}, 2);
        graph.graphChannels = {QStringLiteral("rpm")};
        // JSON has no number for NaN, so this value shows that the stored page has another way to
        // carry it.
        graph.graphMins = {std::numeric_limits<double>::quiet_NaN()};
        graph.id = QStringLiteral("g");
        page.widgets = {make(WidgetType::Table, {}, 1, "veTable1Tbl"), graph, make(WidgetType::Gauge, "rpm", 0),
                        make(WidgetType::Image, "clt", 5)};
        const QByteArray document = exportTuningViewXml(page, "speeduino 202504", QString(), {"veTable1Tbl"});
        DashboardPage back = importTuningView(document, "Other");
        QCOMPARE(back.title, QStringLiteral("Other"));
        QVERIFY(std::isnan(back.widgets[1].graphMins[0]));
        back.title = page.title;
        // NaN is not equal to itself, so the two pages could never compare equal with it. It is
        // checked on its own above and then replaced by 0 on both sides.
        back.widgets[1].graphMins = page.widgets[1].graphMins = {0};
        QCOMPARE(back, page);
    }

    void exportedDocument()
    {
        DashboardPage page;
        page.title = QStringLiteral("Boost");
        // This canvas differs from the 1920 x 1080 of the imports, so the fractions checked below
        // show that the page's own size is the divisor.
        page.canvasWidth = 1000;
        page.canvasHeight = 500;
        DashboardWidget burn = make(WidgetType::Button, {}, 1);
        burn.clickAction = QStringLiteral("burnAll?");
        burn.x = 100;
        burn.width = 250;
        DashboardWidget other = make(WidgetType::Button, {}, 7);
        // With a capital B the action does not count as a burn, so this button gets no component,
        // while burnAll? above does.
        other.clickAction = QStringLiteral("Burn?");
        page.widgets = {make(WidgetType::Table, {}, 0, "a"), make(WidgetType::Gauge, "g0", 0),
                        make(WidgetType::Table, {}, 2, "b"),  make(WidgetType::Gauge, "g2", 2),
                        make(WidgetType::Table, {}, 2, "c"),  make(WidgetType::Readout, "g1", 1),
                        burn,                                 make(WidgetType::Gauge, "g0b", 0),
                        make(WidgetType::Table, {}, 9, "x"),  make(WidgetType::Table, {}, 9),
                        other};
        page.widgets[4].tableCellOnly = true;
        page.widgets[2].tableShow3D = true;
        const QByteArray document = exportTuningViewXml(page, "sig 1", "rpm > 0", {"a", "b", "c"});

        const QList<Component> components = componentsOf(document);
        // Eleven widgets give five components: the tables a, b and c, the burn button, and one
        // cluster for the three gauges and the readout. Table x is not among the known tables,
        // another table has no id, and the second button is no burn button; these three are left
        // out.
        QCOMPARE(components.size(), 5);
        // Components go from the highest zIndex down, because the import puts the last one lowest.
        // b and c are both at 2 and keep their page order. The cluster comes last as a whole, even
        // though its gauge g2 is also at 2.
        QCOMPARE(components[0].type, QStringLiteral("TuneSlectableTable"));
        QCOMPARE(components[0].table, QStringLiteral("b"));
        QCOMPARE(components[0].savedProperties, QStringLiteral("checked3D=true"));
        QCOMPARE(components[1].type, QStringLiteral("TableCellCrossHair"));
        QCOMPARE(components[1].table, QStringLiteral("c"));
        // A cross hair has no 3-D choice to save, whereas a table writes checked3D whether it is
        // true or false.
        QVERIFY(components[1].savedProperties.isEmpty());
        QCOMPARE(components[2].type, QStringLiteral("BurnButtonTv"));
        QCOMPARE(components[3].table, QStringLiteral("a"));
        QCOMPARE(components[3].savedProperties, QStringLiteral("checked3D=false"));
        QCOMPARE(components[4].type, QStringLiteral("TuneGaugeCluster"));
        // Cluster components go in ascending zIndex, equal ones in reverse page order.
        QCOMPARE(clusterChannels(components[4].encoded), (QStringList{"g0b", "g0", "g1", "g2"}));
        // Fractions are written with up to 17 significant digits, enough to read back the same
        // double. 100 / 1000 has no exact binary form and shows the long tail; 250 / 1000 is exact
        // and stays short.
        QVERIFY(document.contains("<RelativeX type=\"double\">0.10000000000000001</RelativeX>"));
        QVERIFY(document.contains("<RelativeWidth type=\"double\">0.25</RelativeWidth>"));

        // The date is the one part matched by a pattern, since it changes with each run; attribute
        // order and indentation are fixed. The stored page stands directly after versionInfo,
        // ahead of the components, because the import stops reading once it has a usable page.
        static const QRegularExpression head(QStringLiteral(
            "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
            "<tuneView xmlns=\"http://www.EFIAnalytics.com/:tuneView\">\n"
            "    <bibliography author=\"Velmora\" company=\"\" viewName=\"Boost\" "
            "writeDate=\"(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d UTC \\d{4}\"/>\n"
            "    <versionInfo enabledCondition=\"rpm &gt; 0\" fileFormat=\"1.0\" firmwareSignature=\"sig 1\"/>\n"
            "    <velmoraPage>\\{\n"));
        QVERIFY2(head.match(QString::fromUtf8(document)).hasMatch(), document.left(400).constData());
        QVERIFY(document.endsWith("</tuneView>\n"));
        QCOMPARE(readFirmwareSignature(document), QStringLiteral("sig 1"));

        const QByteArray &cluster = components[4].encoded;
        // The colour is #1E1E1E with full alpha, FF1E1E1E, written as a signed 32-bit number. The
        // cluster's signature stays empty although the view around it carries one.
        static const QRegularExpression clusterHead(QStringLiteral(
            "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n"
            "<dsh xmlns=\"http://www.EFIAnalytics.com/:dsh\">\n"
            "    <bibliography author=\"Velmora\" company=\"\" writeDate=\"[^\"]+\"/>\n"
            "    <versionInfo fileFormat=\"3.0\" firmwareSignature=\"\"/>\n"
            "    <gaugeCluster antiAliasing=\"true\" clusterBackgroundColor=\"-14803426\" "
            "clusterBackgroundImageFileName=\"\" clusterBackgroundImageStyle=\"Tile\" forceAspect=\"false\">\n"
            "        <dashComp type=\"Gauge\">\n"
            "            <Title type=\"String\"></Title>\n"));
        QVERIFY2(clusterHead.match(QString::fromUtf8(cluster)).hasMatch(), cluster.left(600).constData());
    }

    void exportWithoutClusterOrTables()
    {
        DashboardPage page;
        // A table outside the list of known tables makes no component, but it is still in the
        // stored page, which holds the page in full.
        page.widgets = {make(WidgetType::Table, {}, 0, "unknown")};
        const QByteArray document = exportTuningViewXml(page, {}, {}, {"known"});
        QVERIFY(componentsOf(document).isEmpty());
        QVERIFY(document.contains("<velmoraPage>"));
        QVERIFY(document.contains("enabledCondition=\"\""));

        // A NaN in this field makes the export throw, unlike one in graphMins, which
        // exportImportRoundTrip() carries through.
        page.widgets[0].min = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, exportTuningViewXml(page, {}, {}, {}));

        DashboardPage coloured;
        coloured.backgroundColor = QStringLiteral("#80FF0000");
        coloured.widgets = {make(WidgetType::Gauge, "rpm", 0)};
        const QByteArray cluster = componentsOf(exportTuningViewXml(coloured, {}, {}, {})).last().encoded;
        // 80FF0000 is 2164195328 without a sign; as a signed 32-bit number it is 2164195328 -
        // 4294967296 = -2130771968. The alpha of 80 sets the top bit, hence the minus.
        QVERIFY(cluster.contains("clusterBackgroundColor=\"-2130771968\""));
        // Renaming the element hides the stored page from the import, which then has to build the
        // page from the components. Widget 0 is the cluster's panel, and its colour must keep the
        // alpha.
        const DashboardPage back = importTuningView(exportTuningViewXml(coloured, {}, {}, {}).replace("velmoraPage", "x"),
                                                    "T");
        QCOMPARE(back.widgets[0].backgroundColor, QStringLiteral("#80FF0000"));
    }

    void setAttribute_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("result");
        // The > inside the author value must not be taken for the end of the tag. The new value is
        // written in double quotes whatever the old ones were, with all five special characters
        // escaped.
        QTest::newRow("replaces a single-quoted value")
            << QByteArray("<a>\n  <bibliography author=\"x > y\" viewName='Old' writeDate=\"d\"/>\n</a>")
            << "bibliography" << "viewName" << "New \"one\" & <two> 'three'"
            << QByteArray("<a>\n  <bibliography author=\"x > y\" viewName=\"New &quot;one&quot; &amp; &lt;two&gt; "
                          "&apos;three&apos;\" writeDate=\"d\"/>\n</a>");
        // The three spaces before the slash stay and one more is added in front of the attribute.
        // An empty value still writes the attribute.
        QTest::newRow("inserted before the closing slash")
            << QByteArray("<versionInfo fileFormat='1.0'   />") << "versionInfo" << "enabledCondition" << ""
            << QByteArray("<versionInfo fileFormat='1.0'    enabledCondition=\"\"/>");
        QTest::newRow("appended to an open tag") << QByteArray("<bibliography a='1'><x/></bibliography>")
                                                 << "bibliography" << "viewName" << "\u00fc"
                                                 << QByteArray("<bibliography a='1' viewName=\"\xc3\xbc\"><x/></bibliography>");
        // A missing element is not created; the document comes back as it was.
        QTest::newRow("no such element") << QByteArray("<tuneView/>") << "bibliography" << "viewName" << "v"
                                         << QByteArray("<tuneView/>");
        // The quote is never closed, so the > belongs to the value and the tag has no end. The
        // document is left alone.
        QTest::newRow("tag never ends") << QByteArray("<bibliography a='>") << "bibliography" << "viewName" << "v"
                                        << QByteArray("<bibliography a='>");
        QTest::newRow("a longer name also matches") << QByteArray("<bibliographyX/>") << "bibliography" << "v" << "1"
                                                    << QByteArray("<bibliographyX v=\"1\"/>");
        // The spaces around the equals sign go with the old value, while those before the name
        // stay.
        QTest::newRow("white space around =") << QByteArray("<e  v = \"old\" w='2'>") << "e" << "v" << "new"
                                              << QByteArray("<e  v=\"new\" w='2'>");
        // The name has to match from its first letter: xv is not v, so a new attribute is added
        // after it.
        QTest::newRow("name only as suffix of another") << QByteArray("<e xv=\"1\">") << "e" << "v" << "2"
                                                        << QByteArray("<e xv=\"1\" v=\"2\">");
    }

    void setAttribute()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, element);
        QFETCH(QString, attribute);
        QFETCH(QString, value);
        QFETCH(QByteArray, result);
        QCOMPARE(setElementAttribute(document, element, attribute, value), result);
    }

    // Only the two attributes change; everything else stays byte for byte.
    void viewMetadata()
    {
        const QByteArray stored = readFixture("tuning-view-legacy.xml");
        const QByteArray changed = setViewMetadata(stored, "Fuel \"VE\"", "rpm > 500");
        QByteArray expected = stored;
        // The old value is in single quotes and holds double ones, so both the quotes and the
        // escaping change.
        expected.replace("viewName='Old \"Name\"'", "viewName=\"Fuel &quot;VE&quot;\"");
        // The fixture has no enabledCondition, so it is added as the last attribute of
        // versionInfo.
        expected.replace("firmwareSignature=\"speeduino 202504-dev\"/>",
                         "firmwareSignature=\"speeduino 202504-dev\" enabledCondition=\"rpm &gt; 500\"/>");
        QCOMPARE(changed, expected);
        QCOMPARE(importTuningView(changed, "T").widgets.size(), 5);
        QCOMPARE(setViewMetadata("<tuneView/>", "a", "b"), QByteArray("<tuneView/>"));
    }

    // When both signatures are longer than six characters, only the first six are compared, with
    // case. Otherwise they must be equal in full, so abcdefg does not match abcdef. Two empty
    // signatures do not match, although they are equal.
    void signatures_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("matches");
        QTest::newRow("long, same first six") << "speeduino 202504" << "speedu-anything" << true;
        QTest::newRow("long, other first six") << "speeduino 202504" << "speedx 202504" << false;
        QTest::newRow("six and six equal") << "abcdef" << "abcdef" << true;
        QTest::newRow("six against longer") << "abcdef" << "abcdefg" << false;
        QTest::newRow("seven against six") << "abcdefg" << "abcdef" << false;
        QTest::newRow("empty view") << "abc" << "" << false;
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("case matters") << "Speeduino x" << "speeduino x" << false;
    }

    void signatures()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, view);
        QFETCH(bool, matches);
        QCOMPARE(firmwareSignatureMatches(wanted, view), matches);
    }

    void storedFacts()
    {
        const QByteArray stored = readFixture("tuning-view-legacy.xml");
        QCOMPARE(readFirmwareSignature(stored), QStringLiteral("speeduino 202504-dev"));
        QCOMPARE(previewImage(stored), QByteArray("\x89PNG\r\n\x1a\nfake picture"));
        // Reading a signature does not throw: a missing attribute, a document cut short and one
        // with a document type all give an empty string.
        QCOMPARE(readFirmwareSignature("<tuneView><versionInfo/></tuneView>"), QString());
        QCOMPARE(readFirmwareSignature("<tuneView><bibliography"), QString());
        QCOMPARE(readFirmwareSignature("<!DOCTYPE t><t><versionInfo firmwareSignature='s'/></t>"), QString());
        QCOMPARE(previewImage("<tuneView/>"), QByteArray());
        // The text would decode to ABC, but the element is never closed, so nothing is returned.
        QCOMPARE(previewImage("<tuneView><previewImage>QUJD"), QByteArray());
        // The asterisk is skipped in decoding, which leaves QUJD, or ABC. The first of the two
        // elements is the one used.
        QCOMPARE(previewImage("<t><previewImage>QU*JD</previewImage><previewImage>x</previewImage></t>"),
                 QByteArray("ABC"));
    }

    // Numbers that are not finite do not fail the import. The infinite minimum becomes 0, and the
    // two notes match the two such values, one inside the cluster and one in the component around
    // it.
    void clusterNotes()
    {
        const QByteArray cluster =
            "<dsh><gaugeCluster><dashComp type='Gauge'><Min>Infinity</Min></dashComp></gaugeCluster></dsh>";
        QStringList notes;
        const DashboardPage page = importTuningView(
            tuneView("<tuneComp type='TuneGaugeCluster'><EncodedDashboard>" + cluster.toBase64()
                     + "</EncodedDashboard><RelativeWidth>NaN</RelativeWidth></tuneComp>"),
            "T", &notes);
        QCOMPARE(page.widgets.size(), 1);
        QCOMPARE(page.widgets[0].min, 0.0);
        QCOMPARE(notes.size(), 2);
    }
};

// A core application is enough as no window is opened, so the tests run without a display. The moc
// file has to be included below because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TuningViewXmlTest)
#include "tst_tuningviewxml.moc"
