// The font of each widget text: the fixed-width and interface families per
// platform, a record's own font family over the six texts that take it, the
// Text widget's stored family, weight and size floor, and the Button title's
// size rule.

#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"

#include <QFont>

namespace {

// Shows a single dashboard widget in a small QML host and compares the font of one of its texts
// with the expected family, weight or pixel size. A test gets a widget map from record(), hands it
// to show(), and then asks fontOf() for the text whose object name is a prefix followed by the
// widget's id. The host pointer set by show() is what fontOf() searches, so show() has to succeed
// first. The platform and scale are plain host properties, so the Windows rules can be checked on
// another system.
const QByteArray kHost = R"(
Item {
    id: host
    property var record: ({})
    property string os: "linux"
    property real scale: 1
    DashboardWidgetItem {
        objectName: "item"
        widgetData: host.record
        scaleFactor: host.scale
        editMode: false
        platformOs: host.os
    }
})";

} // namespace

class WidgetFontsTest : public QObject
{
    Q_OBJECT

    QmlViewFixture *f = nullptr;
    QQuickItem *host = nullptr;

    DashboardController *dashboard() { return f->services.app.dashboard(); }

    // The keys are laid over a local copy of the new widget's map, so the dashboard's stored
    // widget keeps its defaults and the item sees the changed values only through the host.
    QVariantMap record(const QString &kind, const QVariantMap &keys)
    {
        // The id from addWidget goes straight into widgetById; the tests later read "id" from this
        // map to build the object name of the text.
        QVariantMap map = dashboard()->widgetById(dashboard()->addWidget(kind, QString()));
        // insert replaces a value already present, so a "fontFamily" passed in wins over the one
        // the new widget came with.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    // Returns null both when the host cannot be shown and when the item is not found, so a QVERIFY
    // around the call covers both.
    QQuickItem *show(const QVariantMap &map, const QString &os = QStringLiteral("linux"), double scale = 1)
    {
        host = f->show(kHost, {500, 400});
        if (!host)
            return nullptr;
        // Platform and scale are set first, so the record arrives in a host that already has both.
        host->setProperty("os", os);
        host->setProperty("scale", scale);
        host->setProperty("record", map);
        return QmlViewFixture::findItem(host, "item");
    }
    // A text that is not found yields a font with the family "<missing>" instead of a null
    // dereference, and the failed comparison then prints that name.
    QFont fontOf(const QString &name) const
    {
        QQuickItem *text = QmlViewFixture::findItem(host, name);
        return text ? text->property("font").value<QFont>() : QFont(QStringLiteral("<missing>"));
    }

private slots:
    // Qt Test runs init and cleanup around each data row, so widgets added by one row do not exist
    // in the next.
    void init()
    {
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("widgetlist-ecu.ini")));
    }
    void cleanup()
    {
        // A row whose comparisons all passed still fails here if the fixture gathered warnings
        // meanwhile.
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(u'\n')));
        delete f;
        f = nullptr;
    }

    void families_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QString>("text"); // objectName prefix; the widget id follows
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        // The interface family differs between machines, so it is read at run time; rows that
        // expect it cannot name it as text.
        const QString app = QGuiApplication::font().family();
        const QVariantMap courier{{"fontFamily", "Courier New"}};
        // The label position decides which text item carries a Numeric value: "top" gives
        // widgetReadoutValue, "bottom" widgetReadoutBigValue and an empty position
        // widgetNumericValue.
        const QVariantMap top{{"fontFamily", "Courier New"}, {"labelPosition", "top"}};
        // Gauge and Readout rows name Courier New in the record on purpose: the expected families
        // show that these texts ignore it.
        QTest::newRow("gauge value, linux") << "linux" << "Gauge" << courier << "gaugeValue:" << "monospace" << true;
        QTest::newRow("gauge value, windows") << "windows" << "Gauge" << courier << "gaugeValue:" << "Consolas" << true;
        QTest::newRow("gauge title") << "linux" << "Gauge" << courier << "gaugeTitle:" << app << false;
        QTest::newRow("readout units, linux") << "linux" << "Readout" << courier << "readoutUnits:" << "sans-serif" << false;
        QTest::newRow("readout units, windows") << "windows" << "Readout" << courier << "readoutUnits:" << "Segoe UI" << false;
        QTest::newRow("numeric top value, Courier New") << "linux" << "Numeric" << top << "widgetReadoutValue:" << "Courier New" << false;
        // The comparison with "Inter" is case-sensitive: "inter" is taken as a custom family,
        // while "Inter" and an empty name leave the platform's fixed-width family in place.
        QTest::newRow("numeric top value, inter is custom")
            << "linux" << "Numeric" << QVariantMap{{"fontFamily", "inter"}, {"labelPosition", "top"}}
            << "widgetReadoutValue:" << "inter" << false;
        QTest::newRow("numeric top value, Inter keeps the rule")
            << "windows" << "Numeric" << QVariantMap{{"fontFamily", "Inter"}, {"labelPosition", "top"}}
            << "widgetReadoutValue:" << "Consolas" << false;
        QTest::newRow("numeric top value, empty keeps the rule")
            << "linux" << "Numeric" << QVariantMap{{"fontFamily", ""}, {"labelPosition", "top"}}
            << "widgetReadoutValue:" << "monospace" << false;
        QTest::newRow("numeric bottom value") << "linux" << "Numeric"
                                              << QVariantMap{{"fontFamily", "Courier New"}, {"labelPosition", "bottom"}}
                                              << "widgetReadoutBigValue:" << "Courier New" << true;
        QTest::newRow("numeric plain value ignores the record")
            << "linux" << "Numeric" << QVariantMap{{"fontFamily", "Courier New"}, {"labelPosition", ""}}
            << "widgetNumericValue:" << "monospace" << true;
        QTest::newRow("text indicator, custom") << "linux" << "TextIndicator" << courier << "widgetIndicatorText:"
                                                << "Courier New" << true;
        QTest::newRow("text indicator, Inter") << "linux" << "TextIndicator" << QVariantMap{{"fontFamily", "Inter"}}
                                               << "widgetIndicatorText:" << app << true;
        // The Text widget has no such exception: "Inter" is requested as it stands, not replaced
        // by the interface family.
        QTest::newRow("text widget asks for Inter itself") << "windows" << "Text" << QVariantMap{{"fontFamily", "Inter"}}
                                                           << "dashboardText:" << "Inter" << false;
        QTest::newRow("button title, custom") << "linux" << "Button" << courier << "dashboardButtonTitle:"
                                              << "Courier New" << true;
    }
    void families()
    {
        QFETCH(QString, os);
        QFETCH(QString, kind);
        QFETCH(QVariantMap, keys);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(bool, bold);
        const QVariantMap map = record(kind, keys);
        QVERIFY(show(map, os));
        const QFont font = fontOf(text + map.value("id").toString());
        // QFont::family() returns the requested name, not the font the system matched, so the test
        // does not need Courier New or Consolas installed.
        QCOMPARE(font.family(), family);
        QCOMPARE(font.bold(), bold);
    }

    // The readout's value keeps the fixed-width family whatever the record
    // names, and its header the interface family.
    void readoutValue()
    {
        // Courier New in the record and Windows as platform make the three candidates distinct:
        // only the platform's fixed-width rule gives Consolas.
        const QVariantMap map = record("Readout", {{"fontFamily", "Courier New"}});
        QVERIFY(show(map, "windows"));
        QCOMPARE(fontOf(QStringLiteral("readoutValue:") + map.value("id").toString()).family(), QStringLiteral("Consolas"));
    }

    void buttonTitle_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pixels");
        // The rows agree with the smaller of 0.4 times the height and 1.6 times the width per
        // character. Here 0.4 * 50 = 20 is below 1.6 * 200 / 4 = 80, so 20 is used.
        QTest::newRow("height wins") << QSize(200, 50) << "Burn" << 20;
        // Twenty characters in 100 pixels give 1.6 * 100 / 20 = 8, which is raised to 9.
        QTest::newRow("floor of 9") << QSize(100, 50) << QString(20, u'x') << 9;
        // 0.4 * 47 = 18.8; rounding to the nearest would give 19, so this row tells truncation
        // from rounding.
        QTest::newRow("18.8 truncated") << QSize(400, 47) << "Log" << 18;
        // A length of zero would be a division by zero. Counted as one character, the title gives
        // 1.6 * 10 / 1 = 16, below the 20 from the height.
        QTest::newRow("empty counts as one") << QSize(10, 50) << "" << 16;
    }
    void buttonTitle()
    {
        QFETCH(QSize, size);
        QFETCH(QString, title);
        QFETCH(int, pixels);
        const QVariantMap map = record("Button", {{"title", title}, {"width", size.width()}, {"height", size.height()}});
        QVERIFY(show(map));
        QCOMPARE(fontOf("dashboardButtonTitle:" + map.value("id").toString()).pixelSize(), pixels);
    }

    void textWidget_data()
    {
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("fontWeight");
        // 24 * 0.25 = 6 lies under the floor and becomes 8. The weight names in this row and the
        // next differ in their use of capitals.
        QTest::newRow("raised to 8") << 24.0 << 0.25 << "SemiBold" << 8 << int(QFont::DemiBold);
        // 25 * 0.5 = 12.5 becomes 12.
        QTest::newRow("fraction dropped") << 25.0 << 0.5 << "bold" << 12 << int(QFont::Bold);
        // A weight name that is not known falls back to Normal, as an empty one does; it is not an
        // error.
        QTest::newRow("unknown weight") << 24.0 << 1.0 << "heavy" << 24 << int(QFont::Normal);
        QTest::newRow("empty weight") << 24.0 << 1.0 << "" << 24 << int(QFont::Normal);
    }
    void textWidget()
    {
        QFETCH(double, fontSize);
        QFETCH(double, scale);
        QFETCH(QString, weight);
        QFETCH(int, pixels);
        QFETCH(int, fontWeight);
        const QVariantMap map = record("Text", {{"fontSize", fontSize}, {"fontWeight", weight}, {"fontFamily", "Courier New"}});
        // The scale goes to the host and not into the record, so the pixel size checked below is
        // the stored size times the page's scale.
        QVERIFY(show(map, QStringLiteral("linux"), scale));
        const QFont font = fontOf("dashboardText:" + map.value("id").toString());
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.weight(), fontWeight);
        QCOMPARE(font.family(), QStringLiteral("Courier New"));
    }
};

QTEST_MAIN(WidgetFontsTest)
#include "tst_widgetfonts.moc"
