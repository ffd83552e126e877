/*
 * Checks the import of .dash gauge-cluster XML into dashboard widgets and the export of widgets
 * back to it, from single property elements up to whole pages. The helpers feed the code in both
 * directions: one parses an XML fragment into properties, others write widgets into a byte array
 * and read its elements back by name. Most tests are table-driven, with a data slot that supplies
 * rows of input and expected result. Export tests look at the written XML itself, and a round trip
 * near the end joins both halves. Expected values are written out by hand, so a changed rounding,
 * default or element order shows up as a failure.
 */
#include "TestSupport.h"

#include "dash/LayoutJson.h"
#include "dash/LegacyColor.h"
#include "dash/LegacyComponentExport.h"
#include "dash/LegacyDashboardImport.h"
#include "dash/LegacyProperties.h"
#include "dash/LegacyPropertyWriter.h"
#include "dash/TuningViewXml.h"

#include <QStringConverter>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

using namespace vl::dash;

namespace {

// The export helpers pass the same 1920 by 1080 as plain numbers, and the round trip is exact only
// while the two sizes agree. Many expected rectangles also follow from it: a component without
// geometry is 10 % of the canvas, 192 by 108.
const QRectF kCanvas(0, 0, 1920, 1080);

// The properties of <c>children</c>.
LegacyProperties propertiesOf(const QByteArray &children)
{
    // The wrapper gives the fragment a single root, and readNextStartElement puts the reader on
    // that root before the properties are read. Afterwards the reader has to stand on the end tag
    // of c, since a reader left anywhere else would make a caller that loops over components lose
    // its place. A breach stops the whole run with qFatal.
    QXmlStreamReader reader("<c>" + children + "</c>");
    reader.readNextStartElement();
    const LegacyProperties properties = readLegacyProperties(reader);
    if (!reader.isEndElement() || reader.name() != QLatin1StringView("c"))
        qFatal("reader not left on the component's end");
    return properties;
}

// A widget written as components and read back as one element list.
QByteArray componentsOf(const DashboardWidget &widget, int *count = nullptr)
{
    // One widget can yield no component or several, so they are put under a root element of their
    // own to keep the output well-formed. No XML declaration is written. The returned number of
    // components is handed out through count when the caller asks for it.
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartElement(QStringLiteral("cluster"));
    const int written = writeLegacyComponents(writer, widget, 1920, 1080);
    writer.writeEndElement();
    if (count)
        *count = written;
    return bytes;
}

// Element names and texts of the first component, in order.
QList<QPair<QString, QString>> elementsOf(const QByteArray &bytes, int component = 0)
{
    // Counting starts at -1 so that the first dashComp becomes component 0. Property elements met
    // before or after the wanted component are still read, but not collected.
    QXmlStreamReader reader(bytes);
    QList<QPair<QString, QString>> elements;
    int seen = -1;
    // readNextStartElement also returns false at an end tag, for instance at the end of a
    // dashComp. The second condition keeps the loop going past it to the next component, and the
    // start-element test in the body skips those stops. A parse error makes atEnd true, so broken
    // XML ends the loop.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1StringView("cluster"))
            continue;
        if (reader.name() == QLatin1StringView("dashComp")) {
            ++seen;
            continue;
        }
        const QString name = reader.name().toString();
        // Reading the text moves the reader to the element's end tag, which is why property
        // elements do not disturb the walk over their siblings.
        const QString text = reader.readElementText();
        if (seen == component)
            elements.append({name, text});
    }
    return elements;
}

// Returns the first element of that name. The marker text for a missing element lets a test tell
// "not written" from "written empty", which an empty string could not do.
QString elementText(const QByteArray &bytes, const QString &name, int component = 0)
{
    for (const auto &element : elementsOf(bytes, component)) {
        if (element.first == name)
            return element.second;
    }
    return QStringLiteral("<absent>");
}

// A gauge-cluster document of the widgets, as the tuning-view export writes it.
QByteArray clusterOf(const QList<DashboardWidget> &widgets)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writeLegacyHeader(writer, QStringLiteral("dsh"), QString::fromLatin1(kLegacyDashboardNamespace), QString(),
                      QStringLiteral("3.0"), QString(), std::nullopt);
    writer.writeStartElement(QStringLiteral("gaugeCluster"));
    for (const DashboardWidget &widget : widgets)
        writeLegacyComponents(writer, widget, 1920, 1080);
    // Closes gaugeCluster and whatever the header writer left open in one step, so this helper
    // does not need to know how deep the header nests.
    writer.writeEndDocument();
    return bytes;
}

DashboardWidget kindOf(WidgetType type, const QString &channel = QStringLiteral("rpm"))
{
    // Everything except kind and channel keeps its default, so export tests state just the fields
    // they are about. The kind is stored as an int, hence the cast here and in the comparisons
    // further down.
    DashboardWidget widget = defaultWidget();
    widget.widgetType = int(type);
    widget.channel = channel;
    return widget;
}

// " a0='1' a1='1' …", count attributes.
QString attributes(int count)
{
    // The numbered names keep the tag well-formed, because XML forbids repeating an attribute
    // within one tag. attributes(65) runs from a0 to a64. The leading space lets the result follow
    // an element name directly.
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1='1'").arg(i);
    return text;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot with the same name before the suffix, which then runs once per
// row. Renaming one of a pair therefore means renaming the other. The class has no fields, so each
// test builds its own input and does not depend on the order of the slots.
class LegacyDashboardTest : public QObject
{
    Q_OBJECT

private slots:
    void colorProperties_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("color");
        // The colour comes from the attributes, and the element's text, here 123, plays no part.
        // An opaque colour is written with six digits, while another alpha goes in front: 128 is
        // 0x80 and gives #80FF0000.
        QTest::newRow("no alpha") << QByteArray("<P red='255' green='0' blue='0'>123</P>") << "#FF0000";
        QTest::newRow("alpha 128") << QByteArray("<P red='255' green='0' blue='0' alpha='128'/>") << "#80FF0000";
        QTest::newRow("alpha 0") << QByteArray("<P red='0' green='0' blue='0' alpha='0'/>") << "#00000000";
        // A missing red attribute means there is no colour at all, even though the other three are
        // present.
        QTest::newRow("no red") << QByteArray("<P green='1' blue='2' alpha='3'/>") << "none";
        // Components are neither clamped nor cut to two digits. 300 is 0x12C, so the result has
        // seven digits after the hash. importAllKinds expects the same for a whole document.
        QTest::newRow("component 300") << QByteArray("<P red='300' green='0' blue='0'/>") << "#12C0000";
        // A component that does not parse as an integer counts as 0, and this includes 1e2, which
        // the number properties do accept. Only green survives here: 16 is 0x10. The next row
        // shows 4294967296, one more than 32 bits can hold, ending as 0 too.
        QTest::newRow("component not a number") << QByteArray("<P red='x' green='16' blue='1e2'/>") << "#001000";
        QTest::newRow("component beyond 32 bits") << QByteArray("<P red='4294967296' green='1' blue='2'/>")
                                                   << "#000102";
        QTest::newRow("absent") << QByteArray("<Q red='1'/>") << "none";
    }

    void colorProperties()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, color);
        const auto read = legacyColorProperty(propertiesOf(element), QStringLiteral("P"));
        QCOMPARE(read.value_or(QStringLiteral("none")), color);
    }

    void textAndNumberProperties()
    {
        const LegacyProperties p = propertiesOf(
            "<Title type='String'>first</Title><Title type='String'>second</Title>"
            "<Units type='String'>  null  </Units><Nested>a<b>hidden</b>c</Nested>"
            "<N1 type='double'>1e2</N1><N2>12px</N2><N3> -2.5 </N3><N4>NaN</N4><N5/>");
        // Of two elements with the same name the last one wins. The text null, after trimming,
        // counts as empty, and text inside a nested element is left out, so a, hidden, c becomes
        // ac.
        QCOMPARE(legacyTextProperty(p, "Title"), QStringLiteral("second"));
        QCOMPARE(legacyTextProperty(p, "Units"), QString());
        QCOMPARE(legacyTextProperty(p, "Nested"), QStringLiteral("ac"));
        QCOMPARE(legacyTextProperty(p, "Missing"), QString());
        // The 7 is the fallback, chosen so that it cannot be mistaken for a parsed value.
        // Exponents and surrounding blanks are accepted, while a trailing unit, an empty element
        // and a missing element all yield the fallback.
        QCOMPARE(legacyNumberProperty(p, "N1", 7), 100.0);
        QCOMPARE(legacyNumberProperty(p, "N2", 7), 7.0);
        QCOMPARE(legacyNumberProperty(p, "N3", 7), -2.5);
        // NaN parses as a number and is passed on instead of the fallback. Callers have to deal
        // with it themselves, as the importer does in nonFiniteNumbers.
        QVERIFY(std::isnan(legacyNumberProperty(p, "N4", 7)));
        QCOMPARE(legacyNumberProperty(p, "N5", 7), 7.0);
        QCOMPARE(legacyNumberProperty(p, "Missing", 7), 7.0);
    }

    void relativeGeometry_data()
    {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<QRectF>("container");
        QTest::addColumn<QRectF>("rect");
        // Position and size are fractions of the container: 0.25 of 1920 is 480, 0.5 of 1080 is
        // 540, 0.125 of 1920 is 240 and 0.2 of 1080 is 216.
        QTest::newRow("fractions") << QByteArray("<RelativeX>0.25</RelativeX><RelativeY>0.5</RelativeY>"
                                                 "<RelativeWidth>0.125</RelativeWidth><RelativeHeight>0.2</RelativeHeight>")
                                   << kCanvas << QRectF(480, 540, 240, 216);
        // The container's own corner is added to the position, so the default fraction 0 lands on
        // (100, 50) and not on the origin. The default size is a tenth: 40 of 400 and 20 of 200.
        QTest::newRow("none: 10 % at the corner") << QByteArray() << QRectF(100, 50, 400, 200) << QRectF(100, 50, 40, 20);
        // The lower bound of 8 applies to width and height separately. Here the width is raised
        // from 0 while the height keeps its default of 108. In the next row a tenth of 20 is 2, so
        // both sides are raised.
        QTest::newRow("width 0 gives 8") << QByteArray("<RelativeWidth>0</RelativeWidth>") << kCanvas
                                         << QRectF(0, 0, 8, 108);
        QTest::newRow("small container: at least 8") << QByteArray() << QRectF(0, 0, 20, 20) << QRectF(0, 0, 8, 8);
        // Positions are not pulled back into the container: -0.5 of 1920 gives -960, and 1.5 of
        // 1080 gives 1620, below the canvas.
        QTest::newRow("outside the container") << QByteArray("<RelativeX>-0.5</RelativeX><RelativeY>1.5</RelativeY>")
                                               << kCanvas << QRectF(-960, 1620, 192, 108);
    }

    void relativeGeometry()
    {
        QFETCH(QByteArray, properties);
        QFETCH(QRectF, container);
        QFETCH(QRectF, rect);
        QCOMPARE(readRelativeGeometry(propertiesOf(properties), container), rect);
    }

    void propertyWriters()
    {
        QByteArray bytes;
        QXmlStreamWriter writer(&bytes);
        writer.writeStartElement("c");
        // Doubles are written with up to 17 significant digits, enough to recover the same double
        // when read back. That is why 0.1 is expected as 0.10000000000000001, while 100 stays
        // short.
        writeDoubleProperty(writer, "D1", 0.1);
        writeDoubleProperty(writer, "D2", 100);
        writeDoubleProperty(writer, "D3", 1.0 / 3.0);
        writeValueProviderProperty(writer, "V", -2.5);
        writeIntProperty(writer, "I", -7);
        writeStringProperty(writer, "S", "a<b & \"c\"");
        // The element text repeats the colour as a signed 32-bit number with alpha in the top
        // byte. Opaque white is 0xFFFFFFFF, hence -1, and 0x80FF0000 is 2164195328, which less
        // 4294967296 gives -2130771968.
        writeColorProperty(writer, "White", "#FFFFFF");
        writeColorProperty(writer, "Half", "#80FF0000");
        // Colour texts other than a hash with six or eight hex digits produce no element at all.
        // The one with the plus sign has the right length and would pass a plain number
        // conversion, so the digits themselves have to be checked.
        writeColorProperty(writer, "Name", "red");
        writeColorProperty(writer, "Short", "#FFF");
        writeColorProperty(writer, "Signed", "#+12345");
        // A limit is written twice, under its name and under the name with VP appended. An unset
        // limit takes the last argument, here -100, and a set one ignores it: 6.5 is written
        // although the fallback is 0.
        writeLimitProperty(writer, "Low", std::nullopt, -100);
        writeLimitProperty(writer, "High", 6.5, 0);
        writer.writeEndElement();
        QVERIFY(bytes.contains("<D1 type=\"double\">0.10000000000000001</D1>"));
        QVERIFY(bytes.contains("<D2 type=\"double\">100</D2>"));
        QVERIFY(bytes.contains("<V type=\"ValueProvider\">-2.5</V>"));
        QVERIFY(bytes.contains("<I type=\"int\">-7</I>"));
        QVERIFY(bytes.contains("<White alpha=\"255\" blue=\"255\" green=\"255\" red=\"255\" type=\"Color\">-1</White>"));
        QVERIFY(bytes.contains("<Half alpha=\"128\" blue=\"0\" green=\"0\" red=\"255\" type=\"Color\">-2130771968</Half>"));
        QVERIFY(!bytes.contains("<Name") && !bytes.contains("<Short") && !bytes.contains("<Signed"));
        QVERIFY(bytes.contains("<Low type=\"double\">-100</Low><LowVP type=\"ValueProvider\">-100</LowVP>"));
        QVERIFY(bytes.contains("<High type=\"double\">6.5</High><HighVP type=\"ValueProvider\">6.5</HighVP>"));

        // Cuts off the three characters of the opening c tag and the four of the closing one,
        // because propertiesOf adds its own wrapper. This works only while no XML declaration or
        // attribute is written on that root.
        const LegacyProperties read = propertiesOf(bytes.mid(3, bytes.size() - 7));
        QCOMPARE(legacyNumberProperty(read, "D3", 0), 1.0 / 3.0);
        QCOMPARE(legacyTextProperty(read, "S"), QStringLiteral("a<b & \"c\""));
        QCOMPARE(*legacyColorProperty(read, "White"), QStringLiteral("#FFFFFF"));
        QCOMPARE(*legacyColorProperty(read, "Half"), QStringLiteral("#80FF0000"));
    }

    void colorTexts()
    {
        // Alpha 255 is left out of the text, and other values, 0 included, are kept as the first
        // two digits. Parsing goes the other way and gives six-digit texts alpha 0xFF.
        QCOMPARE(legacyColorText(0xFF000000U), QStringLiteral("#000000"));
        QCOMPARE(legacyColorText(0x0000FF00U), QStringLiteral("#0000FF00"));
        QCOMPARE(*parseLegacyColor("#00ff00"), 0xFF00FF00U);
        QCOMPARE(*parseLegacyColor("#01020304"), 0x01020304U);
        QVERIFY(!parseLegacyColor("00FF00"));
        QVERIFY(!parseLegacyColor("#00FF0G"));
        QVERIFY(!parseLegacyColor("#0x12345"));
        // Transparency needs the eight-digit form with alpha 00. In a six-digit text the leading
        // 00 is the red component, so #00FF00 is opaque green. The word transparent is not a
        // colour this code knows.
        QVERIFY(isTransparentColor("#00FFFFFF"));
        QVERIFY(!isTransparentColor("#000000"));
        QVERIFY(!isTransparentColor("#00FF00"));
        QVERIFY(!isTransparentColor("transparent"));
    }

    void detection()
    {
        QVERIFY(isLegacyDashboard(readFixture("cluster-all-kinds.dash")));
        // The root tag starts at byte 2076: 21 for the declaration, 4 to open the comment, 2048
        // blanks and 3 to close it. That is beyond the stretch that detection looks at.
        const QByteArray late = "<?xml version='1.0'?><!--" + QByteArray(2048, ' ') + "--><dsh><gaugeCluster/></dsh>";
        QVERIFY(!isLegacyDashboard(late));
        // Dropping the first 100 bytes moves the root tag to byte 1976, within reach. It also
        // removes the declaration and the opening of the comment, so detection has to work on text
        // that is no longer valid XML.
        QVERIFY(isLegacyDashboard(late.right(late.size() - 100)));
        // The same tag in UTF-16 is not recognised. The length is passed explicitly because the
        // literal contains zero bytes, at which a plain conversion would stop.
        QVERIFY(!isLegacyDashboard(QByteArray("<\0d\0s\0h\0", 8)));
        QVERIFY(!isLegacyDashboard(QByteArray()));
    }

    // Files of other tuning programs name the legacy namespace on dsh; the
    // reader takes them with it and without it alike.
    void importAllKinds_data()
    {
        QTest::addColumn<bool>("withNamespace");
        QTest::newRow("with namespace") << true;
        QTest::newRow("without namespace") << false;
    }

    void importAllKinds()
    {
        QFETCH(bool, withNamespace);
        QByteArray bytes = readFixture("cluster-all-kinds.dash");
        // Makes sure the fixture names the namespace at all. Without it the removal below would
        // change nothing, and both rows would test the same document.
        QVERIFY(bytes.contains(kLegacyDashboardNamespace));
        if (!withNamespace)
            bytes.replace(QByteArray(" xmlns=\"") + kLegacyDashboardNamespace + "\"", "");
        QStringList notes;
        const DashboardPage page = importLegacyDashboard(bytes, "My Dash", &notes);
        QVERIFY(notes.isEmpty());
        QCOMPARE(page.title, QStringLiteral("My Dash"));
        QCOMPARE(page.canvasWidth, 1920.0);
        QCOMPARE(page.backgroundColor.value_or("unset"), QStringLiteral("#FFFFFF"));
        const QList<DashboardWidget> &w = page.widgets;
        QCOMPARE(w.size(), 7);
        // Ids count the components in document order from ts1, and the z-order follows the same
        // order from 0, so later components lie on top.
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(w[i].id, QStringLiteral("ts%1").arg(i + 1));
            QCOMPARE(w[i].zIndex, i);
        }

        const DashboardWidget &dial = w[0];
        QCOMPARE(dial.widgetType, int(WidgetType::Gauge));
        QCOMPARE(dial.channel, QStringLiteral("rpm"));
        QCOMPARE(dial.title, QStringLiteral("Engine Speed"));
        QCOMPARE(dial.units, QStringLiteral("rpm"));
        QCOMPARE(QRectF(dial.x, dial.y, dial.width, dial.height), QRectF(480, 540, 240, 216));
        QCOMPARE(dial.min, 500.0); // MinVP names a channel: Min is used
        QCOMPARE(dial.max, 8000.0);
        // The limits are optional. value_or(-1) turns an unset one into a plain mismatch instead
        // of an access to an empty optional.
        QCOMPARE(dial.lowCritical.value_or(-1), 100.0);
        QVERIFY(!dial.lowWarning);
        QCOMPARE(dial.highWarning.value_or(-1), 6500.0);
        QCOMPARE(dial.highCritical.value_or(-1), 100.0); // the VP twin is not read
        QCOMPARE(dial.decimalPlaces, 0);
        QCOMPARE(dial.foregroundColor, QStringLiteral("#FFFFFF"));
        QCOMPARE(dial.warningColor, QStringLiteral("#FFC800"));
        QCOMPARE(dial.criticalColor, QStringLiteral("#12C0201"));
        QCOMPARE(dial.gaugeNeedleColor, QStringLiteral("#FF0000"));
        QCOMPARE(dial.gaugeTickColor, QStringLiteral("#FFFFFF"));
        QCOMPARE(dial.gaugeFaceColor, QStringLiteral("#1E1E1E"));
        QCOMPARE(dial.gaugeSweepColor.value_or("unset"), QStringLiteral("#00000000"));
        QCOMPARE(dial.gaugeStartAngle, 180.0);
        QCOMPARE(dial.gaugeEndAngle, 450.0);
        QVERIFY(dial.counterClockwise);
        // A dial's face colour goes to gaugeFaceColor, while the widget's own background and
        // border stay transparent. Otherwise a box would be drawn around the round face.
        QCOMPARE(dial.backgroundColor, QStringLiteral("#00000000"));
        QCOMPARE(dial.borderColor, QStringLiteral("#00000000"));
        QCOMPARE(dial.clickAction, QStringLiteral("openDialog?fuel"));
        QCOMPARE(dial.longClickAction, QString());
        QCOMPARE(dial.fontFamily, QStringLiteral("Inter"));

        const DashboardWidget &readout = w[1];
        QCOMPARE(readout.widgetType, int(WidgetType::Numeric));
        QCOMPARE(readout.title, QStringLiteral("Air/Fuel"));
        QCOMPARE(readout.labelPosition, QStringLiteral("top"));
        QCOMPARE(readout.fontFamily, QStringLiteral("Monospaced"));
        QCOMPARE(readout.backgroundColor, QStringLiteral("#00000000"));
        QCOMPARE(readout.borderWidth, 1.5);
        QCOMPARE(readout.borderColor, QStringLiteral("#696969"));
        QCOMPARE(readout.decimalPlaces, 2);
        QCOMPARE(readout.x, 0.33333333333333331 * 1920);

        const DashboardWidget &bar = w[2];
        QCOMPARE(bar.widgetType, int(WidgetType::Bar));
        QCOMPARE(bar.barDirection, 2);
        QCOMPARE(bar.barFillColor, QStringLiteral("#0000FF"));
        QCOMPARE(bar.barTrackColor, QStringLiteral("#00000000"));
        QCOMPARE(bar.borderColor, QStringLiteral("#696969"));

        const DashboardWidget &indicator = w[3];
        QCOMPARE(indicator.widgetType, int(WidgetType::TextIndicator));
        // An indicator has no title of its own here: the text for the on state serves as title
        // too.
        QCOMPARE(indicator.title, QStringLiteral("FAN ON"));
        QCOMPARE(indicator.onText, QStringLiteral("FAN ON"));
        QCOMPARE(indicator.offText, QStringLiteral("fan off"));
        QCOMPARE(indicator.onColor, QStringLiteral("#00FF00"));
        QCOMPARE(indicator.offColor, QStringLiteral("#333333"));
        // A text colour missing from the document stays unset instead of being given a default.
        // The colour of the off state doubles as the general foreground colour.
        QVERIFY(!indicator.onTextColor);
        QCOMPARE(indicator.offTextColor.value_or("unset"), QStringLiteral("#AAAAAA"));
        QCOMPARE(indicator.foregroundColor, QStringLiteral("#AAAAAA"));
        QCOMPARE(indicator.min, 0.0); // no number is read for indicators

        QCOMPARE(w[4].widgetType, int(WidgetType::Gauge)); // "indicator" in lower case
        QCOMPARE(w[4].channel, QStringLiteral("sync"));

        const DashboardWidget &graph = w[5];
        QCOMPARE(graph.widgetType, int(WidgetType::LiveGraph));
        // Even a single graph holds its channel, colour and range in lists, one entry per line, so
        // that stacked graphs can be merged into it.
        QCOMPARE(graph.graphChannels, QStringList{"map"});
        QCOMPARE(graph.graphColors, QStringList{"#FF8000"});
        QCOMPARE(graph.graphMins, QList<double>{0});
        QCOMPARE(graph.graphMaxs, QList<double>{250});
        QVERIFY(!graph.graphShowControls);
        QCOMPARE(graph.backgroundColor, QStringLiteral("#141414"));
        QCOMPARE(graph.borderColor, QStringLiteral("#696969"));

        // A component without usable properties still becomes a widget. It shows the importer's
        // defaults together: a dial from 0 to 100 with one decimal, the 10 % geometry at the
        // corner and a sweep from 30 to 330 degrees.
        const DashboardWidget &empty = w[6];
        QCOMPARE(empty.widgetType, int(WidgetType::Gauge));
        QVERIFY(empty.channel.isEmpty());
        QCOMPARE(empty.min, 0.0);
        QCOMPARE(empty.max, 100.0);
        QCOMPARE(empty.decimalPlaces, 1);
        QCOMPARE(QRectF(empty.x, empty.y, empty.width, empty.height), QRectF(0, 0, 192, 108));
        QCOMPARE(empty.backgroundColor, QStringLiteral("#00000000"));
        QCOMPARE(empty.gaugeStartAngle, 30.0);
        QCOMPARE(empty.gaugeEndAngle, 330.0);
        QCOMPARE(empty.gaugeFaceColor, QStringLiteral("#3A3A3A"));
    }

    void painters_data()
    {
        QTest::addColumn<QString>("painter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("direction");
        // The numbers are WidgetType values: 0 is the dial, 2 the numeric readout, 3 the bar and
        // 13 the live graph. A direction of 2 means a vertical bar. A component without a painter,
        // or with an unknown one, falls back to the dial.
        QTest::newRow("none") << QString() << 0 << 0;
        QTest::newRow("Bar") << "Bar" << 3 << 0;
        QTest::newRow("Horizontal Bar Gauge") << "Horizontal Bar Gauge" << 3 << 0;
        QTest::newRow("Vertical Bar Gauge") << "Vertical Bar Gauge" << 3 << 2;
        QTest::newRow("Digital") << "Digital" << 2 << 0;
        QTest::newRow("Histogram") << "Histogram" << 13 << 0;
        QTest::newRow("Line Graph") << "Line Graph" << 13 << 0;
        QTest::newRow("Analog Gauge") << "Analog Gauge" << 0 << 0;
        // The painter text holds both words, and the readout takes precedence over the bar. The
        // row after it shows that names are matched with their case, so line graph in lower case
        // ends as a dial.
        QTest::newRow("Readout and Bar") << "Bar Readout" << 2 << 0;
        QTest::newRow("case matters") << "line graph" << 0 << 0;
    }

    void painters()
    {
        QFETCH(QString, painter);
        QFETCH(int, kind);
        QFETCH(int, direction);
        QByteArray component = "<dashComp type='Gauge'>";
        if (!painter.isEmpty())
            component += "<GaugePainter>" + painter.toUtf8() + "</GaugePainter>";
        component += "</dashComp>";
        const auto widgets = importLegacyCluster("<dsh><gaugeCluster>" + component + "</gaugeCluster></dsh>", kCanvas);
        QCOMPARE(widgets.size(), 1);
        QCOMPARE(widgets[0].widgetType, kind);
        QCOMPARE(widgets[0].barDirection, direction);
    }

    void dialAngles_data()
    {
        QTest::addColumn<QByteArray>("angles");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // The three valid rows fit start = 180 - sweep / 2 - StartAngle, wrapped into one turn,
        // with end = start + sweep. For 225 and 270 this is 180 - 135 - 225 = -180, wrapped to
        // 180, and the end is 450. An end above 360 is kept, so that end minus start remains the
        // sweep.
        QTest::newRow("0 and 270") << QByteArray("<StartAngle>0</StartAngle><SweepAngle>270</SweepAngle>") << 45.0 << 315.0;
        QTest::newRow("225 and 270") << QByteArray("<StartAngle>225</StartAngle><SweepAngle>270</SweepAngle>") << 180.0
                                     << 450.0;
        QTest::newRow("0 and 360") << QByteArray("<StartAngle>0</StartAngle><SweepAngle>360</SweepAngle>") << 0.0 << 360.0;
        // A sweep of 0, above 360 or absent makes the pair unusable, and both angles return to
        // their defaults. The StartAngle of 10 in the last row is dropped along with it.
        QTest::newRow("sweep 0") << QByteArray("<SweepAngle>0</SweepAngle>") << 30.0 << 330.0;
        QTest::newRow("sweep 400") << QByteArray("<SweepAngle>400</SweepAngle>") << 30.0 << 330.0;
        QTest::newRow("no sweep") << QByteArray("<StartAngle>10</StartAngle>") << 30.0 << 330.0;
    }

    void dialAngles()
    {
        QFETCH(QByteArray, angles);
        QFETCH(double, start);
        QFETCH(double, end);
        const auto widgets = importLegacyCluster(
            "<dsh><gaugeCluster><dashComp type='Gauge'>" + angles + "</dashComp></gaugeCluster></dsh>", kCanvas);
        QCOMPARE(widgets[0].gaugeStartAngle, start);
        QCOMPARE(widgets[0].gaugeEndAngle, end);
    }

    void readoutBorders_data()
    {
        QTest::addColumn<QByteArray>("border");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("color");
        // The rows fit half the written width held between 1 and 4: 1 gives 0.5 and is raised to
        // 1, 10 gives 5 and is cut to 4. Width 0 or none means no border, and its colour becomes
        // transparent as well.
        QTest::newRow("1 is raised to 1") << QByteArray("<BorderWidth>1</BorderWidth>") << 1.0 << "#696969";
        QTest::newRow("10 gives 4") << QByteArray("<BorderWidth>10</BorderWidth>") << 4.0 << "#696969";
        QTest::newRow("0") << QByteArray("<BorderWidth>0</BorderWidth>") << 0.0 << "#00000000";
        QTest::newRow("absent") << QByteArray() << 0.0 << "#00000000";
    }

    void readoutBorders()
    {
        QFETCH(QByteArray, border);
        QFETCH(double, width);
        QFETCH(QString, color);
        const auto widgets = importLegacyCluster("<dsh><gaugeCluster><dashComp type='Gauge'>"
                                                 "<GaugePainter>Basic Readout</GaugePainter>"
                                                 + border + "</dashComp></gaugeCluster></dsh>",
                                                 kCanvas);
        QCOMPARE(widgets[0].borderWidth, width);
        QCOMPARE(widgets[0].borderColor, color);
        QCOMPARE(widgets[0].labelPosition, QStringLiteral("bottom"));
    }

    // Only a fully transparent face is dropped: opaque black and opaque
    // green faces are faces like any other.
    void darkDialFaces()
    {
        const auto widgets = importLegacyCluster(readFixture("dark-dial-faces.dash"), kCanvas);
        QCOMPARE(widgets.size(), 4);
        QCOMPARE(widgets[0].gaugeFaceColor, QStringLiteral("#000000"));
        QCOMPARE(widgets[1].gaugeFaceColor, QStringLiteral("#00FF00"));
        // The third face is the dropped one and gets the default face colour. The fourth has alpha
        // 1, almost invisible, and is still kept: the test is for alpha 0 exactly.
        QCOMPARE(widgets[2].gaugeFaceColor, QStringLiteral("#3A3A3A"));
        QCOMPARE(widgets[3].gaugeFaceColor, QStringLiteral("#01000000"));
    }

    // Text labels become text widgets with their own text, colour and size;
    // a label without a size fills about 60 % of its height, less where its
    // text would not fit its width. A readout among them stays a readout.
    void textLabels_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("fontFamily");
        // Labels that name no font are compared with the family of a default widget rather than a
        // fixed name, so a new default does not break these rows.
        const QString standard = defaultWidget().fontFamily;
        QTest::newRow("own size, font and colour") << 0 << "Pulsewidth" << 28.0 << "#FFC800" << "#00000000"
                                                   << "DejaVu Sans Mono";
        QTest::newRow("font colour, size from height") << 1 << "=" << 32.0 << "#FFFFFF" << "#00000000" << standard;
        QTest::newRow("dotted type, own background") << 3 << ") /" << 31.0 << "#4080FF" << "#141414" << standard;
        QTest::newRow("text without a channel, size from width")
            << 4 << "Gamma Enrichment" << 29.0 << "#FFFFFF" << "#00000000" << standard;
    }

    void textLabels()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(double, fontSize);
        QFETCH(QString, color);
        QFETCH(QString, background);
        QFETCH(QString, fontFamily);
        QStringList notes;
        const DashboardPage page = importLegacyDashboard(readFixture("text-labels.dash"), "Fuel", &notes);
        QVERIFY(notes.isEmpty());
        QCOMPARE(page.widgets.size(), 5);
        // Index 2 has no row in the table because it is the readout among the labels. It is
        // checked here, on each run.
        QCOMPARE(page.widgets[2].widgetType, int(WidgetType::Numeric));
        const DashboardWidget &label = page.widgets[index];
        QCOMPARE(label.widgetType, int(WidgetType::Text));
        QVERIFY(label.useStaticText);
        QCOMPARE(label.staticText, text);
        QCOMPARE(label.fontSize, fontSize);
        QCOMPARE(label.foregroundColor, color);
        QCOMPARE(label.backgroundColor, background);
        QCOMPARE(label.fontFamily, fontFamily);
        QVERIFY(label.channel.isEmpty());
    }

    // A label's text colour is the format's FontColor; a colour element the
    // format does not have is ignored like any other unknown element.
    void textLabelColourIsTheFontColour()
    {
        const QByteArray document = "<dsh><gaugeCluster><dashComp type='Label'><Text>AFR</Text>"
                                    "<TextColor red='0' green='255' blue='0'/>"
                                    "<FontColor red='255' green='0' blue='0'/>"
                                    "</dashComp><dashComp type='Label'><Text>x</Text>"
                                    "<TextColor red='0' green='255' blue='0'/></dashComp></gaugeCluster></dsh>";
        const DashboardPage page = importLegacyDashboard(document, QString());
        QCOMPARE(page.widgets.size(), 2);
        QCOMPARE(page.widgets[0].foregroundColor, QStringLiteral("#FF0000"));
        // Without a FontColor the label keeps the default foreground, which shows that TextColor
        // is not used as a substitute either.
        QCOMPARE(page.widgets[1].foregroundColor, defaultWidget().foregroundColor);
    }

    void clusterBackground_data()
    {
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("color");
        // The attribute holds a 32-bit colour as a decimal number, signed or unsigned: -1 and
        // 4294967295 are both 0xFFFFFFFF. -16777216 is 0xFF000000, opaque black, and 2147418112 is
        // 0x7FFF0000, red with alpha 0x7F. A text in hash form is not a number here and leaves the
        // background unset.
        QTest::newRow("minus one") << QByteArray("clusterBackgroundColor='-1'") << "#FFFFFF";
        QTest::newRow("unsigned white") << QByteArray("clusterBackgroundColor='4294967295'") << "#FFFFFF";
        QTest::newRow("opaque black") << QByteArray("clusterBackgroundColor='-16777216'") << "#000000";
        QTest::newRow("half transparent") << QByteArray("clusterBackgroundColor='2147418112'") << "#7FFF0000";
        QTest::newRow("not a number") << QByteArray("clusterBackgroundColor='#FF0000'") << "unset";
        QTest::newRow("absent") << QByteArray() << "unset";
    }

    void clusterBackground()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(QString, color);
        const DashboardPage page = importLegacyDashboard("<dsh><gaugeCluster " + attribute + "/></dsh>", QString());
        QCOMPARE(page.backgroundColor.value_or("unset"), color);
        QVERIFY(page.widgets.isEmpty());
        QCOMPARE(page.title, QString()); // an empty name replaces "Page 1" too
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        const QByteArray whole = readFixture("cluster-all-kinds.dash");
        QTest::newRow("components without cluster")
            << QByteArray("<dsh><dashComp type='Gauge'/></dsh>") << "Not a .dash dashboard (no gauge cluster).";
        // Cutting inside a component leaves several elements open, so the reader runs out of input
        // before the root is closed. The error has to reach the caller instead of a page with the
        // components read so far.
        QTest::newRow("cut short") << whole.left(whole.indexOf("Histogram"))
                                   << "Not a readable .dash dashboard: Premature end of document.";
        QTest::newRow("not XML") << QByteArray("just text") << "Not a readable .dash dashboard: Start tag expected.";
        QTest::newRow("document type with entities")
            << readFixture("doctype-entities.dash")
            << "Not a readable .dash dashboard: Documents with a document type declaration are not accepted.";
        // Declares no entities, yet is refused like the row before it: the declaration itself is
        // enough.
        QTest::newRow("bare document type")
            << QByteArray("<?xml version='1.0'?><!DOCTYPE dsh><dsh><gaugeCluster/></dsh>")
            << "Not a readable .dash dashboard: Documents with a document type declaration are not accepted.";
        QTest::newRow("undeclared entity") << QByteArray("<dsh><gaugeCluster><dashComp><Title>&x;</Title></dashComp>"
                                                         "</gaugeCluster></dsh>")
                                           << "Not a readable .dash dashboard: Entity 'x' not declared.";
        // 65 is one above the limit. attributeLimit covers the other side, where a tag with
        // exactly 64 is accepted.
        const QString crowded = QStringLiteral("<dsh><gaugeCluster") + attributes(65) + QStringLiteral("/></dsh>");
        const QString crowdedMessage = QStringLiteral("Not a readable .dash dashboard: an element has more than 64 attributes.");
        QTest::newRow("65 attributes on one element") << crowded.toUtf8() << crowdedMessage;
        // The same document in another encoding, with a byte order mark so that the reader can
        // recognise it. Counting that assumed one byte per character would miss these attributes.
        QTest::newRow("65 attributes in UTF-16")
            << QByteArray(QStringEncoder(QStringConverter::Utf16, QStringEncoder::Flag::WriteBom)(crowded))
            << crowdedMessage;
        QTest::newRow("65 attributes on a property element")
            << (QStringLiteral("<dsh><gaugeCluster><dashComp type='Gauge'><Title") + attributes(65)
                + QStringLiteral(">x</Title></dashComp></gaugeCluster></dsh>"))
                   .toUtf8()
            << crowdedMessage;
    }

    // Only the attributes of one tag count, and only in tags: markup inside
    // comments, character data sections and processing instructions is text.
    void attributeLimit()
    {
        // The text looks like a tag with 65 attributes and is put into a comment, a processing
        // instruction and a character data section. A real tag with 64 attributes stands between
        // them, so a count that carried over from one place to the next would go past the limit.
        const QString quiet = QStringLiteral("<x") + attributes(65) + QStringLiteral("/>");
        const QByteArray document = (QStringLiteral("<dsh><!--") + quiet + QStringLiteral("--><gaugeCluster")
                                     + attributes(64) + QStringLiteral("><?pi ") + quiet + QStringLiteral(
                                         "?><dashComp type='Gauge'><Title><![CDATA[")
                                     + quiet + QStringLiteral("]]></Title></dashComp></gaugeCluster></dsh>"))
                                        .toUtf8();
        const QList<DashboardWidget> widgets = importLegacyCluster(document, kCanvas);
        QCOMPARE(widgets.size(), 1);
        // The character data arrives unchanged as the title, which shows that the look-alike tag
        // was read as text and not skipped.
        QCOMPARE(widgets.first().title, quiet);
    }

    void failures()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        // The background is filled in beforehand to show that a failed import leaves the caller's
        // variable as it was, in these rows at least, and does not write a half-read result to it.
        std::optional<QString> background = QStringLiteral("kept");
        QCOMPARE(thrownText([&] { importLegacyCluster(document, kCanvas, &background); }), message);
        QCOMPARE(*background, QStringLiteral("kept"));
    }

    void stackedLineGraphs()
    {
        const auto widgets = importLegacyCluster(readFixture("stacked-line-graphs.dash"), kCanvas);
        QCOMPARE(widgets.size(), 4);
        // Four components share this widget, ts1, ts2, ts4 and ts5, which is why those last three
        // ids are missing below. Channels, colours and ranges stay in step by index. The titles
        // are joined with a slash, and a channel may add none: afr is plotted but absent from the
        // title.
        const DashboardWidget &merged = widgets[0];
        QCOMPARE(merged.id, QStringLiteral("ts1"));
        QCOMPARE(merged.graphChannels, (QStringList{"rpm", "boost", "afr", "tps"}));
        QCOMPARE(merged.graphColors, (QStringList{"#FF0000", "#0000FF", "#FFFFFF", "#FFFFFF"}));
        QCOMPARE(merged.graphMaxs, (QList<double>{8000, 300, 100, 100}));
        QCOMPARE(merged.title, QStringLiteral("RPM / Boost / TPS"));
        QCOMPARE(merged.x, 768.0);
        QCOMPARE(merged.x + merged.width, 1440.0);
        // The fifth stacked graph stays on its own; ids and z-orders are not renumbered.
        QCOMPARE(widgets[1].id, QStringLiteral("ts3"));
        QCOMPARE(widgets[1].zIndex, 2);
        QCOMPARE(widgets[2].id, QStringLiteral("ts6"));
        QCOMPARE(widgets[2].graphChannels, QStringList{"map"});
        QCOMPARE(widgets[3].id, QStringLiteral("ts7"));
    }

    // A number that is not finite becomes its default with a note, so that
    // the imported page can be saved.
    void nonFiniteNumbers()
    {
        QStringList notes;
        const DashboardPage page = importLegacyDashboard(readFixture("non-finite-numbers.dash"), "N", &notes);
        QCOMPARE(page.backgroundColor.value_or("unset"), QStringLiteral("#000000"));
        const DashboardWidget &w = page.widgets[0];
        QCOMPARE(w.min, 0.0);
        QCOMPARE(w.max, 9000.0);
        QVERIFY(!w.lowCritical && !w.highWarning);
        // An excessive digit count ends at the largest int rather than wrapping round to a
        // negative number.
        QCOMPARE(w.decimalPlaces, std::numeric_limits<int>::max());
        QCOMPARE(w.gaugeStartAngle, 45.0);
        QCOMPARE(w.gaugeEndAngle, 315.0);
        QCOMPARE(QRectF(w.x, w.y, w.width, w.height), QRectF(0, 0, 192, 108));
        QCOMPARE(page.widgets[1].borderWidth, 0.0);
        QVERIFY(notes.size() >= 7);
        QVERIFY(notes.contains("Component ts1: Min is not a finite number; 0 is used instead."));
        // The note names the element that held the bad value, here the VP twin. Its replacement is
        // 9000 and not the general default of 100, so the fallback depends on the component.
        QVERIFY(notes.contains("Component ts1: MaxVP is not a finite number; 9000 is used instead."));
        QVERIFY(notes.contains("Component ts1: LowCritical is not a finite number; the limit is left unset."));
        QVERIFY(notes.contains("Component ts2: BorderWidth is not a finite number; 0 is used instead."));
        DashboardLayout layout;
        layout.pages = {page};
        QVERIFY(!toJson(layout).isEmpty());
        // Without a list the import works the same.
        QCOMPARE(importLegacyDashboard(readFixture("non-finite-numbers.dash"), "N").widgets, page.widgets);
    }

    void componentLayout()
    {
        DashboardWidget gauge = kindOf(WidgetType::Gauge);
        gauge.title = QStringLiteral("RPM");
        gauge.units = QStringLiteral("rpm");
        gauge.x = 480;
        gauge.y = 270;
        gauge.width = 240;
        gauge.height = 108;
        // The one limit that is set. The others are left open to show the values written in their
        // place.
        gauge.highWarning = 90;
        gauge.counterClockwise = true;
        gauge.fontFamily = QString();
        const QByteArray bytes = componentsOf(gauge);
        QVERIFY(bytes.contains("<dashComp type=\"Gauge\">"));
        QStringList names;
        for (const auto &element : elementsOf(bytes))
            names.append(element.first);
        // Compares the full sequence, so an element added, dropped or moved in the writer fails
        // here. The gauge has no font family, and the list accordingly has no element for one.
        QCOMPARE(names, (QStringList{"Title", "Units", "OutputChannel", "Min", "Max", "MinVP", "MaxVP", "LowCritical",
                                     "LowCriticalVP", "LowWarning", "LowWarningVP", "HighWarning", "HighWarningVP",
                                     "HighCritical", "HighCriticalVP", "ValueDigits", "LabelDigits", "GaugePainter",
                                     "GaugeStyle", "FontColor", "NeedleColor", "TrimColor", "WarnColor", "CriticalColor",
                                     "BackColor", "StartAngle", "SweepAngle", "CounterClockwise", "ShortClickAction",
                                     "LongClickAction", "RelativeX", "RelativeY", "RelativeWidth", "RelativeHeight",
                                     "Id", "EcuConfigurationName"}));
        // Unset limits are placed one full range outside the scale, where the needle does not
        // reach them. For 0 to 100 the low ones become 0 - 100 = -100 and the high ones 100 + 100
        // = 200.
        QCOMPARE(elementText(bytes, "LowCritical"), QStringLiteral("-100"));
        QCOMPARE(elementText(bytes, "LowWarningVP"), QStringLiteral("-100"));
        QCOMPARE(elementText(bytes, "HighWarning"), QStringLiteral("90"));
        QCOMPARE(elementText(bytes, "HighCritical"), QStringLiteral("200"));
        QCOMPARE(elementText(bytes, "GaugePainter"), QStringLiteral("Analog Gauge"));
        QCOMPARE(elementText(bytes, "GaugeStyle"), QStringLiteral("Analog Gauge"));
        QCOMPARE(elementText(bytes, "CounterClockwise"), QStringLiteral("false"));
        QCOMPARE(elementText(bytes, "RelativeX"), QStringLiteral("0.25"));
        // 108 of 1080 is a tenth, written with the digits that a double needs to be read back
        // unchanged.
        QCOMPARE(elementText(bytes, "RelativeHeight"), QStringLiteral("0.10000000000000001"));

        DashboardWidget flat = gauge;
        flat.min = 5;
        flat.max = 5;
        flat.highWarning.reset();
        const QByteArray flatBytes = componentsOf(flat);
        // A scale without extent counts as having a range of 1, so the limits 5 - 1 = 4 and 5 + 1
        // = 6 still lie apart from the value. The high warning was cleared above to make it take
        // this path.
        QCOMPARE(elementText(flatBytes, "LowCritical"), QStringLiteral("4"));
        QCOMPARE(elementText(flatBytes, "HighWarning"), QStringLiteral("6"));
    }

    void exportedAngles_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("startAngle");
        QTest::addColumn<QString>("sweepAngle");
        // The reverse of the import: the sweep is end minus start, and StartAngle is 180 - sweep /
        // 2 - start, wrapped into one turn. For 180 to 450 this is 180 - 135 - 180 = -135, which
        // becomes 225.
        QTest::newRow("defaults") << 30.0 << 330.0 << "0" << "300";
        QTest::newRow("45 to 315") << 45.0 << 315.0 << "0" << "270";
        QTest::newRow("180 to 450") << 180.0 << 450.0 << "225" << "270";
        // A sweep that would be negative, or not a number as in the next row, is written as 1. The
        // importer would discard a sweep of 0 together with the start angle.
        QTest::newRow("end before start") << 100.0 << 50.0 << "80" << "1";
        QTest::newRow("end not a number") << 100.0 << std::numeric_limits<double>::quiet_NaN() << "80" << "1";
    }

    void exportedAngles()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, startAngle);
        QFETCH(QString, sweepAngle);
        DashboardWidget gauge = kindOf(WidgetType::Gauge);
        gauge.gaugeStartAngle = start;
        gauge.gaugeEndAngle = end;
        const QByteArray bytes = componentsOf(gauge);
        QCOMPARE(elementText(bytes, "StartAngle"), startAngle);
        QCOMPARE(elementText(bytes, "SweepAngle"), sweepAngle);
    }

    void exportedKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("components");
        // Nothing is written for kinds that have no counterpart in the format, nor for a gauge,
        // numeric or text indicator without a channel. The kinds are plain numbers so that 99,
        // which is no WidgetType, can be tested as well.
        QTest::newRow("gauge without channel") << 0 << QString() << 0;
        QTest::newRow("readout") << 1 << "rpm" << 1;
        QTest::newRow("numeric without channel") << 2 << QString() << 0;
        QTest::newRow("indicator") << 4 << "fan" << 1;
        QTest::newRow("text indicator without channel") << 5 << QString() << 0;
        QTest::newRow("panel") << 6 << "rpm" << 0;
        QTest::newRow("channel list") << 7 << "rpm" << 0;
        QTest::newRow("scalar list") << 8 << "rpm" << 0;
        QTest::newRow("table") << 9 << "rpm" << 0;
        QTest::newRow("curve") << 10 << "rpm" << 0;
        QTest::newRow("image") << 11 << "rpm" << 0;
        QTest::newRow("text") << 12 << "rpm" << 0;
        // A live graph takes its lines from graphChannels. The ordinary channel is set here and
        // does not stand in for the empty list.
        QTest::newRow("live graph without channels") << 13 << "rpm" << 0;
        QTest::newRow("button") << 14 << "rpm" << 0;
        QTest::newRow("unknown kind") << 99 << "rpm" << 0;
    }

    void exportedKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, channel);
        QFETCH(int, components);
        DashboardWidget widget = defaultWidget();
        widget.widgetType = kind;
        widget.channel = channel;
        // Starts at a value that no export returns, so a count that was never filled in cannot
        // pass for 0. The reported number and the opening tags actually written are then checked
        // against each other.
        int count = -1;
        const QByteArray bytes = componentsOf(widget, &count);
        QCOMPARE(count, components);
        QCOMPARE(int(bytes.count("<dashComp")), components);
    }

    void exportedPainters()
    {
        DashboardWidget bar = kindOf(WidgetType::Bar);
        bar.barFillColor = QStringLiteral("#00FF88");
        // Captures the bar by reference, so each call leaves its size behind and the component
        // written after the calls is the 50 by 50 one. The longer side decides the painter, and a
        // square counts as horizontal.
        const auto painterOf = [&bar](double width, double height) {
            bar.width = width;
            bar.height = height;
            return elementText(componentsOf(bar), "GaugePainter");
        };
        QCOMPARE(painterOf(300, 40), QStringLiteral("Horizontal Bar Gauge"));
        QCOMPARE(painterOf(40, 300), QStringLiteral("Vertical Bar Gauge"));
        QCOMPARE(painterOf(50, 50), QStringLiteral("Horizontal Bar Gauge"));
        const QByteArray bytes = componentsOf(bar);
        // The format has no fill colour for bars, so the fill travels as NeedleColor: 0x88 is 136
        // in the blue attribute.
        QVERIFY(bytes.contains("<NeedleColor alpha=\"255\" blue=\"136\" green=\"255\" red=\"0\""));
        QVERIFY(bytes.contains("<BackColor alpha=\"255\" blue=\"51\" green=\"51\" red=\"51\""));
        QCOMPARE(elementText(bytes, "BorderWidth"), QStringLiteral("<absent>"));

        DashboardWidget readout = kindOf(WidgetType::Readout);
        readout.borderWidth = 1.25;
        readout.foregroundColor = QStringLiteral("white");
        const QByteArray readoutBytes = componentsOf(readout);
        QCOMPARE(elementText(readoutBytes, "GaugePainter"), QStringLiteral("Basic Readout"));
        // The width is doubled and rounded to a whole number: 1.25 gives 2.5 and is written as 3.
        // This mirrors the halving on import.
        QCOMPARE(elementText(readoutBytes, "BorderWidth"), QStringLiteral("3"));
        // A colour name is not in hash form, so the element is left out rather than written with a
        // guessed colour. The trim colour below is 0xFF444444 as a signed number.
        QCOMPARE(elementText(readoutBytes, "FontColor"), QStringLiteral("<absent>"));
        QCOMPARE(elementText(readoutBytes, "TrimColor"), QStringLiteral("-12303292"));
        QCOMPARE(elementText(componentsOf(kindOf(WidgetType::Numeric)), "BorderWidth"), QStringLiteral("2"));
    }

    void exportedLineGraph()
    {
        DashboardWidget graph = kindOf(WidgetType::LiveGraph);
        graph.graphChannels = {QStringLiteral("rpm"), QStringLiteral("map")};
        // There is one colour for two channels. The second line falls back to the foreground
        // colour, and its range to the widget's own min and max.
        graph.graphColors = {QStringLiteral("#FF0000")};
        graph.foregroundColor = QStringLiteral("#00FF00");
        graph.min = -1;
        graph.max = 9;
        int count = 0;
        const QByteArray bytes = componentsOf(graph, &count);
        QCOMPARE(count, 2);
        QCOMPARE(elementText(bytes, "OutputChannel", 0), QStringLiteral("rpm"));
        QCOMPARE(elementText(bytes, "OutputChannel", 1), QStringLiteral("map"));
        QCOMPARE(elementText(bytes, "NeedleColor", 0), QString::number(qint32(0xFFFF0000)));
        QCOMPARE(elementText(bytes, "NeedleColor", 1), QString::number(qint32(0xFF00FF00)));
        QCOMPARE(elementText(bytes, "Min", 1), QStringLiteral("-1"));
        QCOMPARE(elementText(bytes, "Max", 1), QStringLiteral("9"));
        QCOMPARE(elementText(bytes, "GaugePainter", 1), QStringLiteral("Line Graph"));
    }

    void exportedIndicator()
    {
        DashboardWidget indicator = kindOf(WidgetType::Indicator, QStringLiteral("fan"));
        indicator.onTextColor = QStringLiteral("#010203");
        indicator.clickAction = QStringLiteral("toggle?x");
        const QByteArray bytes = componentsOf(indicator);
        QVERIFY(bytes.contains("<dashComp type=\"Indicator\">"));
        QStringList names;
        for (const auto &element : elementsOf(bytes))
            names.append(element.first);
        // Indicators have a shorter layout than gauges: no title, range, limits or painter, but
        // texts and colours for both states.
        QCOMPARE(names, (QStringList{"OutputChannel", "OnText", "OffText", "OnBackgroundColor", "OffBackgroundColor",
                                     "OnTextColor", "OffTextColor", "ShortClickAction", "LongClickAction", "RelativeX",
                                     "RelativeY", "RelativeWidth", "RelativeHeight", "Id", "EcuConfigurationName"}));
        // Setting the top byte makes the colour opaque, as a six-digit text implies, and leaves it
        // in the signed form that the writer uses.
        QCOMPARE(elementText(bytes, "OnTextColor"), QString::number(0x010203 | qint32(0xFF000000)));
        QCOMPARE(elementText(bytes, "OffTextColor"), QStringLiteral("-1")); // the foreground colour
    }

    // Widgets written as components and imported again come back as the
    // kinds they were written for, with their angles and borders.
    void exportImportRoundTrip()
    {
        // The values are picked to survive the format. A border of 1.5 is written as 3 and halves
        // back to 1.5, whereas 1.25 would also be written as 3 and return changed. The black face
        // covers a colour that must not be mistaken for a transparent one.
        DashboardWidget dial = kindOf(WidgetType::Gauge);
        dial.gaugeStartAngle = 45;
        dial.gaugeEndAngle = 315;
        dial.gaugeFaceColor = QStringLiteral("#000000");
        dial.x = 192;
        dial.y = 108;
        dial.width = 384;
        dial.height = 216;
        DashboardWidget readout = kindOf(WidgetType::Readout, QStringLiteral("afr"));
        readout.borderWidth = 1.5;
        readout.backgroundColor = QStringLiteral("#123456");
        DashboardWidget indicator = kindOf(WidgetType::Indicator, QStringLiteral("fan"));
        indicator.onText = QStringLiteral("FAN");
        DashboardWidget bar = kindOf(WidgetType::Bar, QStringLiteral("tps"));
        bar.width = 40;
        bar.height = 300;
        DashboardWidget graph = kindOf(WidgetType::LiveGraph);
        // Written as three components with the same rectangle, which the importer stacks into one
        // graph again. That is why five widgets come back and not seven, with the lists in their
        // old order.
        graph.graphChannels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        graph.graphMins = {0, 1, 2};
        graph.graphMaxs = {10, 11, 12};
        graph.x = 1000;
        graph.width = 500;

        const auto back = importLegacyCluster(clusterOf({dial, readout, indicator, bar, graph}), kCanvas);
        QCOMPARE(back.size(), 5);
        QCOMPARE(back[0].widgetType, int(WidgetType::Gauge));
        QCOMPARE(back[0].gaugeStartAngle, 45.0);
        QCOMPARE(back[0].gaugeEndAngle, 315.0);
        QCOMPARE(back[0].gaugeFaceColor, QStringLiteral("#000000"));
        QCOMPARE(QRectF(back[0].x, back[0].y, back[0].width, back[0].height), QRectF(192, 108, 384, 216));
        // Kinds do not all return as themselves: a Readout comes back as Numeric and an Indicator
        // as TextIndicator, since the format does not tell these pairs apart. The bar's direction
        // is recovered from its painter, chosen because 300 is more than 40.
        QCOMPARE(back[1].widgetType, int(WidgetType::Numeric));
        QCOMPARE(back[1].borderWidth, 1.5);
        QCOMPARE(back[1].backgroundColor, QStringLiteral("#123456"));
        QCOMPARE(back[2].widgetType, int(WidgetType::TextIndicator));
        QCOMPARE(back[2].title, QStringLiteral("FAN"));
        QCOMPARE(back[3].widgetType, int(WidgetType::Bar));
        QCOMPARE(back[3].barDirection, 2);
        QCOMPARE(back[4].widgetType, int(WidgetType::LiveGraph));
        QCOMPARE(back[4].graphChannels, graph.graphChannels);
        QCOMPARE(back[4].graphMins, graph.graphMins);
        QCOMPARE(back[4].graphMaxs, graph.graphMaxs);
        QCOMPARE(back[4].x, 1000.0);
        QCOMPARE(back[4].width, 500.0);
    }
};

// Supplies a main function with a core application only, so the tests run without a display. The
// moc output has to be included below it because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(LegacyDashboardTest)
#include "tst_legacydashboard.moc"
