// The dashboard widget item on records made by the real dashboard controller:
// the frame's values and colours, the dial's needle and ticks, bars, edit-mode
// snapping, the scalar row editor, embedded editors, image states, and a grab
// of every kind in the dark and the light theme.

#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dashboard/ColorContrast.h"
#include "dashboard/DashboardController.h"
#include "dashboard/GaugeFaces.h"
#include "startup/QmlWarningCount.h"

#include <QFontMetricsF>
#include <QJSValue>
#include <QQuickItemGrabResult>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

const QByteArray kHost = R"(
Item {
    id: host
    property var record: ({})
    property bool editing: false
    property real scale: 1
    DashboardWidgetItem {
        objectName: "item"
        widgetData: host.record
        scaleFactor: host.scale
        editMode: host.editing
    }
})";

double real(QObject *item, const char *name)
{
    return item->property(name).toDouble();
}

// The contrast ratio of two colours by their relative luminance.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class DashboardWidgetItemTest : public QObject
{
    Q_OBJECT

    QmlViewFixture *f = nullptr;
    QQuickItem *host = nullptr;

    DashboardController *dashboard() { return f->services.app.dashboard(); }

    QVariantMap widget(const QString &kind, const QVariantMap &props = {}, const QString &channel = QString())
    {
        const QString id = dashboard()->addWidget(kind, channel);
        if (!props.isEmpty() && !dashboard()->applyWidgetProperties(id, props))
            qWarning("properties refused: %s", qPrintable(dashboard()->transferError()));
        return dashboard()->widgetById(id);
    }

    QQuickItem *show(const QVariantMap &record, QSize size = {400, 300})
    {
        host = f->show(kHost, size);
        if (!host)
            return nullptr;
        host->setProperty("record", record);
        return QmlViewFixture::findItem(host, "item");
    }

    QQuickItem *part(const QString &prefix, const QVariantMap &record)
    {
        return QmlViewFixture::findItem(host, prefix + record.value("id").toString());
    }

    QVariant call(QObject *item, const char *function, const QVariant &a, const QVariant &b = QVariant())
    {
        QVariant result;
        if (b.isValid())
            QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(item, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        return result;
    }

    // A widget of 200 x 150 that draws the file through the member (a
    // picture state for "imageStates" and "imageStates:" with its fill mode).
    static QVariantMap pictureProps(const QString &member, const QString &file)
    {
        QVariantMap props{{"x", 0}, {"y", 0}, {"width", 200}, {"height", 150}};
        if (member.startsWith(QLatin1String("imageStates")))
            props.insert("imageStates", QVariantList{QVariantMap{{"imagePath", file}, {"order", 0}}});
        else
            props.insert(member, file);
        if (member == QLatin1String("staticImagePath"))
            props.insert("isStaticImage", true);
        return props;
    }

    // One part that each kind and numeric layout alone draws.
    static QStringList kindParts()
    {
        return {"readoutValue:",        "dashboardButton:",      "widgetIndicatorLight:",
                "widgetIndicatorText:", "dashboardBar:",         "dashboardText:",
                "widgetReadoutValue:",  "widgetReadoutBigValue:", "widgetNumericValue:"};
    }
    // Every item under the item whose name begins with the prefix.
    static void collectNamed(QQuickItem *item, const QString &prefix, QList<QQuickItem *> &found)
    {
        if (item->objectName().startsWith(prefix))
            found << item;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            collectNamed(child, prefix, found);
    }
    // How the shown widget fails to hold the one part `shown` of the record,
    // shown, and no part of another kind, of this record or one before it;
    // empty when it holds just that.
    QString partsAmiss(const QVariantMap &record, const QString &shown) const
    {
        QStringList wrong;
        for (const QString &prefix : kindParts()) {
            QList<QQuickItem *> found;
            collectNamed(host, prefix, found);
            const QString mine = prefix + record.value("id").toString();
            const bool shownHere = std::any_of(found.cbegin(), found.cend(), [&](QQuickItem *item) {
                return item->objectName() == mine && item->isVisible();
            });
            if (prefix == shown && (!shownHere || found.size() != 1))
                wrong << prefix + QStringLiteral(" not shown once");
            else if (prefix != shown && !found.isEmpty())
                wrong << prefix + QStringLiteral(" made");
        }
        return wrong.join(QStringLiteral(", "));
    }

private slots:
    void init()
    {
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("widgetlist-ecu.ini")));
        QVERIFY(dashboard()->hasLayout());
        f->services.theme.setThemeName(QStringLiteral("Dark"));
    }
    void cleanup()
    {
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(u'\n')));
        delete f;
        f = nullptr;
        host = nullptr;
    }

    // Start 30, end 330, range 0 to 100, value 25.
    void needleAngles()
    {
        QVariantMap record = widget("Gauge");
        QQuickItem *item = show(record);
        QVERIFY(item);
        host->setProperty("editing", true); // values jump
        item->setProperty("liveValue", 25);
        QCOMPARE(real(part("gaugeNativeNeedle:", record), "rotation"), 195.0);
        record.insert("counterClockwise", true);
        host->setProperty("record", record);
        QCOMPARE(real(part("gaugeNativeNeedle:", record), "rotation"), 345.0);
        record.insert("counterClockwise", "true"); // only the boolean mirrors
        host->setProperty("record", record);
        QCOMPARE(real(part("gaugeNativeNeedle:", record), "rotation"), 195.0);
    }

    // Neither the value text nor the title covers the tick labels at the
    // ends of the dial, and the title stays between the ends of the ring, on
    // a square gauge (the dialogs' 168 too) or a wide, low one.
    void valueClearsEndLabels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("168 x 168") << QSize(168, 168);
        QTest::newRow("220 x 220") << QSize(220, 220);
        QTest::newRow("300 x 180") << QSize(300, 180);
        QTest::newRow("400 x 140") << QSize(400, 140);
    }
    void valueClearsEndLabels()
    {
        QFETCH(QSize, size);
        const QVariantMap record =
            widget("Gauge", {{"min", 0}, {"max", 10000}, {"x", 0}, {"y", 0}, {"width", size.width()}, {"height", size.height()},
                             {"title", "Engine speed"}, {"units", "rpm"}});
        QQuickItem *item = show(record, size);
        host->setProperty("editing", true);
        item->setProperty("liveValue", 7960.5);
        QVERIFY(f->nextFrame());
        QQuickItem *value = part("gaugeValue:", record);
        const QRectF valueRect = value->mapRectToItem(item, QRectF(0, 0, value->width(), value->height()));
        QQuickItem *title = part("gaugeTitle:", record);
        const QRectF titleRect = title->mapRectToItem(item, QRectF(0, 0, title->width(), title->height()));
        QVERIFY2(titleRect.bottom() <= item->height(), qPrintable(QStringLiteral("title ends at %1").arg(titleRect.bottom())));
        const double r = std::min(item->width(), item->height()) / 2 - 8;
        const double labelRadius = r - std::max(2.0, 0.09 * r) / 2 - 0.26 * r;
        QFont font(QStringLiteral("sans-serif"));
        font.setPixelSize(int(std::max(7.0, 0.11 * r)));
        const QFontMetricsF metrics(font);
        for (const auto &[degrees, text] : {std::pair{30.0, QStringLiteral("0")}, std::pair{330.0, QStringLiteral("10000")}}) {
            const double a = (degrees + 90) * M_PI / 180;
            const QPointF centre(item->width() / 2 + labelRadius * std::cos(a), item->height() / 2 + labelRadius * std::sin(a));
            const QSizeF box(metrics.horizontalAdvance(text), font.pixelSize());
            const QRectF label(centre - QPointF(box.width() / 2, box.height() / 2), box);
            QVERIFY2(!valueRect.intersects(label), qPrintable(text));
            QVERIFY2(!titleRect.intersects(label), qPrintable(QStringLiteral("title and %1").arg(text)));
        }
        // The ring's butt ends meet the face at (r - w/2) from the centre,
        // 30 degrees either side of straight down.
        QVERIFY(title->isVisible());
        const double centre = title->mapToItem(item, QPointF(title->width() / 2, 0)).x();
        const double text = title->property("contentWidth").toDouble();
        const double half = (r - std::max(2.0, 0.09 * r) / 2) * std::sin(M_PI / 6);
        QVERIFY2(std::abs(centre - item->width() / 2) < 1 && text / 2 <= half,
                 qPrintable(QStringLiteral("title %1 px wide, room %2").arg(text).arg(2 * half)));
        QTest::qWait(100); // the canvases paint
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        QVERIFY(f->window->grabWindow().save(
            QDir(folder).filePath(QStringLiteral("dial-%1x%2.png").arg(size.width()).arg(size.height()))));
    }

    // The value and the title keep clear of the tick labels as the dial
    // stands after a change of its size, range or ticks, as a dial shown so
    // from the start places them: the labels they pass are those of the
    // dial as it is now, not as it was shown.
    void textsFollowChangedLabels_data()
    {
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<QVariantMap>("after");
        const QVariantMap wide{{"min", 0}, {"max", 10000}, {"width", 300}, {"height", 180}};
        QTest::newRow("narrower labels") << wide << QVariantMap{{"max", 100}};
        QTest::newRow("wider labels") << QVariantMap{{"min", 0}, {"max", 100}, {"width", 300}, {"height", 180}}
                                      << QVariantMap{{"min", -100000}, {"max", 100000}};
        QTest::newRow("smaller dial") << wide << QVariantMap{{"width", 168}, {"height", 168}};
        QTest::newRow("lower dial") << wide << QVariantMap{{"width", 400}, {"height", 140}};
        QTest::newRow("more major ticks") << wide << QVariantMap{{"gaugeMajorTicks", 10}};
        QTest::newRow("ticks hidden") << wide << QVariantMap{{"gaugeShowTicks", false}};
        QTest::newRow("ticks shown again") << QVariantMap{{"min", 0}, {"max", 10000}, {"width", 300}, {"height", 180},
                                                          {"gaugeShowTicks", false}}
                                           << QVariantMap{{"gaugeShowTicks", true}};
        QTest::newRow("turned") << wide << QVariantMap{{"gaugeStartAngle", 60}, {"gaugeEndAngle", 300}};
    }
    void textsFollowChangedLabels()
    {
        QFETCH(QVariantMap, before);
        QFETCH(QVariantMap, after);
        const auto placed = [this](const QVariantMap &record, bool *ok) {
            QQuickItem *item = QmlViewFixture::findItem(host, "item");
            QQuickItem *value = part("gaugeValue:", record);
            QQuickItem *title = part("gaugeTitle:", record);
            *ok = item && value && title && f->nextFrame();
            if (!*ok)
                return QList<QRectF>{};
            return QList<QRectF>{value->mapRectToItem(item, QRectF(0, 0, value->width(), value->height())),
                                 title->mapRectToItem(item, QRectF(0, 0, title->width(), title->height()))};
        };
        QVariantMap props{{"x", 0}, {"y", 0}, {"title", "Engine speed"}, {"units", "rpm"}};
        props.insert(before);
        QVariantMap record = widget("Gauge", props);
        QQuickItem *item = show(record, {420, 320});
        QVERIFY(item);
        host->setProperty("editing", true);
        item->setProperty("liveValue", 7960.5);
        bool ok = false;
        placed(record, &ok); // laid out and drawn as first shown
        QVERIFY(ok);
        record.insert(after);
        host->setProperty("record", record);
        const QList<QRectF> changed = placed(record, &ok);
        QVERIFY(ok);

        QVariantMap fresh = props;
        fresh.insert(after);
        const QVariantMap freshRecord = widget("Gauge", fresh);
        QQuickItem *freshItem = show(freshRecord, {420, 320});
        QVERIFY(freshItem);
        host->setProperty("editing", true);
        freshItem->setProperty("liveValue", 7960.5);
        const QList<QRectF> shown = placed(freshRecord, &ok);
        QVERIFY(ok);
        QCOMPARE(changed.at(0), shown.at(0));
        QCOMPARE(changed.at(1), shown.at(1));

        // The value covers none of the tick labels below the centre as the
        // dial stands now.
        if (fresh.value("gaugeShowTicks").toBool() || !fresh.contains("gaugeShowTicks")) {
            const double r = std::min(freshItem->width(), freshItem->height()) / 2 - 8;
            const double labelRadius = r - std::max(2.0, 0.09 * r) / 2 - 0.26 * r;
            QFont font(QStringLiteral("sans-serif"));
            font.setPixelSize(int(std::max(7.0, 0.11 * r)));
            const QFontMetricsF metrics(font);
            const double start = fresh.value("gaugeStartAngle", 30).toDouble();
            const double end = fresh.value("gaugeEndAngle", 330).toDouble();
            const int majors = fresh.value("gaugeMajorTicks", 5).toInt();
            const double low = fresh.value("min").toDouble();
            const double high = fresh.value("max").toDouble();
            for (int i = 0; i <= majors; ++i) {
                const double t = double(i) / majors;
                const double a = (start + (end - start) * t + 90) * M_PI / 180;
                const QPointF centre(freshItem->width() / 2 + labelRadius * std::cos(a),
                                     freshItem->height() / 2 + labelRadius * std::sin(a));
                if (centre.y() <= freshItem->height() / 2)
                    continue;
                const QString text = QString::number(std::floor(low + (high - low) * t + 0.5), 'f', 0);
                const QSizeF box(metrics.horizontalAdvance(text), font.pixelSize());
                const QRectF label(centre - QPointF(box.width() / 2, box.height() / 2), box);
                QVERIFY2(!shown.at(0).intersects(label), qPrintable(text));
            }
        }
    }

    // Needles and bars glide over 110 ms; value texts change at once.
    void glide()
    {
        const QVariantMap record = widget("Gauge");
        QQuickItem *item = show(record);
        item->setProperty("liveValue", 100);
        QVERIFY(real(item, "smoothValue") < 100);
        QCOMPARE(part("gaugeValue:", record)->property("text").toString(), QStringLiteral("100.0"));
        QTRY_COMPARE_WITH_TIMEOUT(real(item, "smoothValue"), 100.0, 1000);
    }

    void alerts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("color");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("at high warning") << 70.0 << 1 << "#ffc107";
        QTest::newRow("critical") << 95.0 << 2 << "#ff0000";
        QTest::newRow("low critical") << -5.0 << 2 << "#ff0000";
        QTest::newRow("normal") << 50.0 << 0 << "#ffffff";
        QTest::newRow("+inf") << inf << 0 << "#ff0000";
        QTest::newRow("-inf") << -inf << 0 << "#ff0000";
        QTest::newRow("NaN") << std::nan("") << 0 << "#ffffff";
    }
    void alerts()
    {
        QFETCH(double, value);
        QFETCH(int, level);
        QFETCH(QString, color);
        const QVariantMap record =
            widget("Readout", {{"highWarning", 70}, {"highCritical", 90}, {"lowCritical", 0}, {"criticalColor", "#80FF0000"}});
        QQuickItem *item = show(record);
        item->setProperty("liveValue", value);
        QCOMPARE(item->property("alertLevel").toInt(), level);
        QVariant colour;
        QMetaObject::invokeMethod(item, "valueColor", Q_RETURN_ARG(QVariant, colour));
        QCOMPARE(colour.value<QColor>().name(QColor::HexRgb), color);
        QCOMPARE(colour.value<QColor>().alpha(), 255); // text never translucent
    }

    // Every kind reads the same levels of a value against its limits (at or
    // past a limit counts, critical before warning, NaN reaches none, an
    // infinite value has a value level but no alert level). A readout's
    // flash runs while its value is past a limit; on a dial, which shows no
    // alert look, a crossing changes the levels alone: its flash neither
    // runs nor picks a look or an alert colour.
    void levelsOfEachKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("valueLevel");
        QTest::addColumn<int>("alertLevel");
        const double inf = std::numeric_limits<double>::infinity();
        const struct {
            const char *name;
            double value;
            int valueLevel;
            int alertLevel;
        } values[] = {{"inside", 50, 0, 0},          {"at the high warning", 70, 1, 1},
                      {"at the high critical", 90, 2, 2}, {"past the high critical", 9000, 2, 2},
                      {"at the low warning", 10, 1, 1}, {"at the low critical", 0, 2, 2},
                      {"infinity", inf, 2, 0},       {"NaN", std::nan(""), 0, 0}};
        const struct {
            const char *name;
            QString kind;
            QVariantMap props;
        } kinds[] = {{"readout", "Readout", {}},
                     {"numeric", "Numeric", {{"labelPosition", "bottom"}}},
                     {"bar", "Bar", {}},
                     {"dial", "Gauge", {}}};
        for (const auto &k : kinds) {
            QVariantMap props = k.props;
            props.insert({{"lowCritical", 0}, {"lowWarning", 10}, {"highWarning", 70}, {"highCritical", 90}});
            for (const auto &v : values)
                QTest::addRow("%s, %s", k.name, v.name) << k.kind << props << v.value << v.valueLevel << v.alertLevel;
        }
    }
    void levelsOfEachKind()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, props);
        QFETCH(double, value);
        QFETCH(int, valueLevel);
        QFETCH(int, alertLevel);
        const QVariantMap record = widget(kind, props);
        QQuickItem *item = show(record);
        QVERIFY(item);
        QObject *flash = QmlViewFixture::find(item, "readoutFlashTimer:" + record.value("id").toString());
        QVERIFY(flash);
        // Inside before the engine runs: no flash is held from the value
        // the widget was made with.
        item->setProperty("engineRunning", false);
        item->setProperty("liveValue", 50);
        item->setProperty("engineRunning", true);
        QCOMPARE(item->property("alertLevel").toInt(), 0);
        QList<std::shared_ptr<QSignalSpy>> told;
        for (const char *signal : {SIGNAL(runningChanged()), SIGNAL(litChanged()), SIGNAL(alertColorChanged()),
                                   SIGNAL(backgroundChanged()), SIGNAL(foregroundChanged())})
            told << std::make_shared<QSignalSpy>(flash, signal);
        item->setProperty("liveValue", value);
        QCOMPARE(item->property("valueLevel").toInt(), valueLevel);
        QCOMPARE(item->property("alertLevel").toInt(), alertLevel);
        if (kind == QLatin1String("Gauge")) {
            for (const auto &spy : std::as_const(told))
                QCOMPARE(spy->count(), 0);
        }
        QCOMPARE(flash->property("running").toBool(), kind == QLatin1String("Readout") && alertLevel > 0);
    }

    // The readout flashes in 250 ms phases while the engine runs (its
    // first turn at the first whole phase a phase or more from its start),
    // and on until a turn a phase after its value came back inside.
    void readoutFlash()
    {
        const QVariantMap record = widget("Readout", {{"highWarning", 50}});
        QQuickItem *item = show(record);
        item->setProperty("engineRunning", false);
        item->setProperty("liveValue", 60);
        QVERIFY(!item->property("alertPhase").toBool()); // engine stopped
        item->setProperty("engineRunning", true);
        QVERIFY(item->property("alertPhase").toBool());
        QTRY_VERIFY(!item->property("alertPhase").toBool());
        QTRY_VERIFY(item->property("alertPhase").toBool());
        item->setProperty("liveValue", 10);
        QVERIFY(item->property("alertPhase").toBool());
        QCOMPARE(item->property("alertLevel").toInt(), 0);
        QObject *flash = item->property("readoutFlash").value<QObject *>();
        QVERIFY(flash->property("running").toBool());
        QTRY_VERIFY(!flash->property("running").toBool());
        QVERIFY(!item->property("alertPhase").toBool());
    }

    // The colours a readout's value box and value show after its value
    // went through the values in turn: the alert colour with its
    // transparency and the text that reads on it while the look is lit, the
    // calm box and the value's colour at its level while it is out (the
    // engine stopped, a phase waited out, the value back inside for a
    // phase, or never finite).
    void readoutLooks_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        const QString calm = QColor("#2A2A2A").darker(135).name(QColor::HexArgb);
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("calm") << QList<double>{10} << true << false << calm << "#ffffffff";
        QTest::newRow("warning lit") << QList<double>{60} << true << false << "#ffffe082" << "#ff111111";
        QTest::newRow("warning turned out") << QList<double>{60} << true << true << calm << "#ffffe082";
        QTest::newRow("critical lit") << QList<double>{95} << true << false << "#80ff0000" << "#ffffffff";
        // Red itself does not read on the calm box (4.1 : 1): the shade of
        // it that does, a lighter red.
        const QString red = QStringLiteral("readable #ff0000");
        QTest::newRow("critical turned out") << QList<double>{95} << true << true << calm << red;
        QTest::newRow("critical, engine stopped") << QList<double>{95} << false << false << calm << red;
        QTest::newRow("warning to critical") << QList<double>{60, 95} << true << false << "#80ff0000" << "#ffffffff";
        QTest::newRow("critical to warning") << QList<double>{95, 60} << true << false << "#ffffe082" << "#ff111111";
        QTest::newRow("critical and back, held") << QList<double>{95, 10} << true << false << "#80ff0000"
                                                << "#ffffffff";
        QTest::newRow("critical and back") << QList<double>{95, 10} << true << true << calm << "#ffffffff";
        QTest::newRow("back, then warning") << QList<double>{95, 10, 60} << true << false << "#ffffe082"
                                            << "#ff111111";
        QTest::newRow("infinite") << QList<double>{inf} << true << false << calm << red;
    }
    void readoutLooks()
    {
        QFETCH(QList<double>, values);
        QFETCH(bool, engine);
        QFETCH(bool, turned);
        QFETCH(QString, box);
        QFETCH(QString, value);
        const QVariantMap record = widget("Readout", {{"highWarning", 50},
                                                      {"highCritical", 90},
                                                      {"warningColor", "#FFE082"},
                                                      {"criticalColor", "#80FF0000"}});
        QQuickItem *item = show(record);
        item->setProperty("engineRunning", engine);
        for (const double v : values)
            item->setProperty("liveValue", v);
        if (turned)
            QTRY_VERIFY(!item->property("alertPhase").toBool());
        const QColor boxShown = part("readoutBackground:", record)->property("color").value<QColor>();
        QCOMPARE(boxShown.name(QColor::HexArgb), box);
        if (value.startsWith(QLatin1String("readable "))) {
            const QColor asked(value.mid(9));
            QVERIFY(contrast(asked, boxShown) < 4.5);
            value = ColorContrast::readableOn(asked, boxShown, 4.5).name(QColor::HexArgb);
        }
        QCOMPARE(part("readoutValue:", record)->property("color").value<QColor>().name(QColor::HexArgb), value);
        const QString alert = item->property("alertLevel").toInt() == 2 ? "#80ff0000" : "#ffffe082";
        QCOMPARE(item->property("alertColor").value<QColor>().name(QColor::HexArgb), alert);
    }

    // Every look of a value that can stand past a limit reads (4.5 : 1) in
    // each theme and each phase of a flash: a readout's value on its value
    // box, as the box is drawn over the frame's gradient at both its ends,
    // lit and out; a numeric widget's value and caption on its fill, as it
    // is drawn over the page. Default colours, pale and translucent ones.
    void everyAlertLookReads_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QStringList>("texts");
        const struct {
            const char *name;
            QVariantMap colours;
        } colourSets[] = {{"default colours", {}},
                          {"pale warning, translucent critical", {{"warningColor", "#FFE082"}, {"criticalColor", "#80FF0000"}}},
                          {"translucent warning", {{"warningColor", "#80FFC107"}, {"criticalColor", "#C0D32F2F"}}}};
        const struct {
            const char *name;
            QString kind;
            QVariantMap props;
            QStringList texts;
        } kinds[] = {{"readout", "Readout", {}, {"readoutValue:"}},
                     {"numeric on top", "Numeric", {{"labelPosition", "top"}, {"title", "Boost"}}, {"widgetReadoutValue:"}},
                     {"numeric below", "Numeric", {{"labelPosition", "bottom"}, {"title", "Boost"}},
                      {"widgetReadoutBigValue:", "widgetReadoutCaption:"}},
                     {"plain numeric", "Numeric", {{"title", "Boost"}}, {"widgetNumericValue:"}}};
        for (const char *theme : {"Dark", "Light", "DarkOrange"}) {
            for (const auto &k : kinds) {
                for (const auto &c : colourSets) {
                    QVariantMap props = k.props;
                    props.insert(c.colours);
                    props.insert({{"lowWarning", 20}, {"lowCritical", 5}, {"highWarning", 50}, {"highCritical", 90},
                                  {"x", 0}, {"y", 0}, {"width", 200}, {"height", 80}});
                    QTest::addRow("%s, %s, %s", theme, k.name, c.name) << theme << k.kind << props << k.texts;
                }
            }
        }
    }
    void everyAlertLookReads()
    {
        QFETCH(QString, theme);
        QFETCH(QString, kind);
        QFETCH(QVariantMap, props);
        QFETCH(QStringList, texts);
        f->services.theme.setThemeName(theme);
        const ThemeController &colours = f->services.theme;
        const QVariantMap record = widget(kind, props);
        QQuickItem *item = show(record, {200, 80});
        QVERIFY(item);
        const auto over = [](const QColor &top, const QColor &behind) {
            const double a = top.alphaF();
            return QColor::fromRgbF(top.redF() * a + behind.redF() * (1 - a), top.greenF() * a + behind.greenF() * (1 - a),
                                    top.blueF() * a + behind.blueF() * (1 - a));
        };
        const auto colourOf = [](QQuickItem *part) { return part->property("color").value<QColor>(); };
        // What each text stands on, as drawn.
        const auto grounds = [&]() -> QList<QColor> {
            if (kind == u"Readout") {
                const QColor box = colourOf(part("readoutBackground:", record));
                return {over(box, colours.accent()), over(box, colours.accentAlt())};
            }
            return {over(colourOf(part("widgetBackground:", record)), colours.appBackground().darker(106))};
        };
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const auto check = [&](const char *phase, double value) {
            if (QByteArray(QTest::currentDataTag()).contains("default colours") && value > 50) {
                QVERIFY(f->nextFrame());
                const QString name = QStringLiteral("alert-look-%1-%2-%3-%4-%5.png")
                                         .arg(theme.toLower(), kind.toLower(), texts.first().chopped(1))
                                         .arg(value)
                                         .arg(QString::fromLatin1(phase).replace(QLatin1Char(' '), QLatin1Char('-')));
                QVERIFY(f->window->grabWindow().save(QDir(folder).filePath(name)));
            }
            for (const QString &text : texts) {
                QQuickItem *shown = part(text, record);
                QVERIFY(shown);
                for (const QColor &ground : grounds()) {
                    const double ratio = contrast(colourOf(shown), ground);
                    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 at %2, %3: %4 on %5, %6 : 1")
                                                          .arg(text).arg(value).arg(QLatin1String(phase),
                                                                                    colourOf(shown).name(QColor::HexArgb),
                                                                                    ground.name())
                                                          .arg(ratio, 0, 'f', 2)));
                }
            }
        };
        for (const double value : {30.0, 60.0, 95.0, 15.0, 0.0}) {
            item->setProperty("engineRunning", false);
            item->setProperty("liveValue", value);
            check("engine stopped", value);
            item->setProperty("engineRunning", true);
            check("lit", value);
            if (kind == u"Readout" && item->property("alertLevel").toInt() > 0) {
                QTRY_VERIFY(!item->property("alertPhase").toBool());
                check("out", value);
                QTRY_VERIFY(item->property("alertPhase").toBool());
                check("lit again", value);
            }
        }
    }

    // A readout's value crossing a limit, or moving between the levels,
    // changes its value box's colour and its value's each at most once:
    // no passing look of another level is painted on the way.
    void aCrossingPaintsEachColourOnce_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("boxChanges");
        QTest::addColumn<int>("valueChanges");
        // Dark text reads on both alert colours, white on the calm box.
        QTest::newRow("calm to critical") << 30.0 << 95.0 << 1 << 1;
        QTest::newRow("calm to warning") << 30.0 << 60.0 << 1 << 1;
        QTest::newRow("critical to calm, held") << 95.0 << 30.0 << 0 << 0;
        QTest::newRow("warning to critical") << 60.0 << 95.0 << 1 << 0;
        QTest::newRow("critical to warning") << 95.0 << 60.0 << 1 << 0;
        QTest::newRow("critical to not finite, held") << 95.0 << std::numeric_limits<double>::infinity() << 0 << 0;
        QTest::newRow("calm to calm") << 30.0 << 40.0 << 0 << 0;
        QTest::newRow("critical to critical") << 95.0 << 99.0 << 0 << 0;
    }
    void aCrossingPaintsEachColourOnce()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, boxChanges);
        QFETCH(int, valueChanges);
        const QVariantMap record = widget("Readout", {{"highWarning", 50}, {"highCritical", 90}});
        QQuickItem *item = show(record);
        QVERIFY(item);
        item->setProperty("engineRunning", true);
        item->setProperty("liveValue", from);
        QQuickItem *box = part("readoutBackground:", record);
        QQuickItem *value = part("readoutValue:", record);
        QVERIFY(box && value);
        QSignalSpy boxPainted(box, SIGNAL(colorChanged()));
        QSignalSpy valuePainted(value, SIGNAL(colorChanged()));
        item->setProperty("liveValue", to);
        QCOMPARE(boxPainted.count(), boxChanges);
        QCOMPARE(valuePainted.count(), valueChanges);
    }

    void colourRules_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<QString>("result");
        QTest::newRow("contrast 4.48") << "readableIndicatorText" << QVariant("#777777") << QVariant("#FFFFFF") << "#000000";
        QTest::newRow("contrast 4.54") << "readableIndicatorText" << QVariant("#767676") << QVariant("#FFFFFF") << "#767676";
        QTest::newRow("contrast 3.95") << "readableIndicatorText" << QVariant("#FFFFFF") << QVariant("#808080") << "#000000";
        QTest::newRow("lime text") << "contrastingText" << QVariant("#00FF00") << QVariant() << "#111111";
        QTest::newRow("grey text") << "contrastingText" << QVariant("#808080") << QVariant() << "#FFFFFF";
        QTest::newRow("2.5") << "formatted" << QVariant(2.5) << QVariant(0) << "3";
        QTest::newRow("-2.5") << "formatted" << QVariant(-2.5) << QVariant(0) << "-3";
        QTest::newRow("negative digits") << "formatted" << QVariant(1.25) << QVariant(-1) << "1";
        QTest::newRow("pi") << "formatted" << QVariant(3.14159) << QVariant(2) << "3.14";
        QTest::newRow("200 decimals") << "formatted" << QVariant(1.5) << QVariant(200) << "1.5000000000";
        QTest::newRow("infinite digits") << "formatted" << QVariant(1.5) << QVariant(std::numeric_limits<double>::infinity()) << "2";
        QTest::newRow("resolve null") << "resolve" << QVariant::fromValue(nullptr) << QVariant() << "";
        QTest::newRow("resolve plain") << "resolve" << QVariant("Coolant") << QVariant() << "Coolant";
    }
    void colourRules()
    {
        QFETCH(QString, function);
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(QString, result);
        QQuickItem *item = show(widget("Readout"));
        const QVariant value = call(item, function.toLatin1().constData(), a, b);
        QCOMPARE(value.canConvert<QColor>() && value.typeId() != QMetaType::QString
                     ? value.value<QColor>().name().toUpper().replace("0X", "#") : value.toString(),
                 result);
    }

    // Stored extremes draw without a warning: ticks held to 100 / 20,
    // decimals to 10.
    void storedExtremes()
    {
        QVariantMap record = widget("Gauge");
        record.insert("gaugeMajorTicks", 1e9);
        record.insert("gaugeMinorTicks", -4);
        record.insert("decimalPlaces", 200);
        record.insert("gaugeNeedleOrientation", 9);
        QQuickItem *item = show(record);
        item->setProperty("liveValue", 1.5);
        QCOMPARE(part("gaugeValue:", record)->property("text").toString(), QStringLiteral("1.5000000000"));
        QVERIFY(f->nextFrame());
    }

    // The plain panel behind an imported cluster draws its frame and takes no input.
    void clusterPanel()
    {
        QVariantMap record = widget("Readout", {{"clickAction", "burn?"}});
        record.insert("widgetType", 6);
        QQuickItem *item = show(record);
        QCOMPARE(item->property("wtype").toInt(), 6);
        QVERIFY(part("widgetBackground:", record)->isVisible());
        QQuickItem *area = part("widgetActionArea:", record);
        QCOMPARE(area->property("enabled").toBool(), false);
        QCOMPARE(part("widgetContextArea:", record)->property("enabled").toBool(), false);
    }

    void lightDefaults()
    {
        f->services.theme.setThemeName(QStringLiteral("Light"));
        QVariantMap record = widget("Readout", {{"backgroundColor", "#2a2a2a"}, {"borderColor", "#2A2A2B"}});
        QQuickItem *item = show(record);
        const QVariantMap wd = item->property("wd").toMap();
        QCOMPARE(QColor(wd.value("backgroundColor").toString()), f->services.theme.cardBackground());
        QCOMPARE(wd.value("borderColor").toString(), QStringLiteral("#2A2A2B"));
        QCOMPARE(dashboard()->widgetById(record.value("id").toString()).value("backgroundColor").toString(),
                 QStringLiteral("#2a2a2a"));
    }

    // The background's opaque centre draws the same pixels as the rounded
    // background does beside it; a see-through background has none, so the
    // page keeps showing through it.
    void backgroundCentre_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("centre");
        QTest::newRow("opaque") << "#204060" << true;
        QTest::newRow("see-through") << "#80204060" << false;
    }
    void backgroundCentre()
    {
        QFETCH(QString, colour);
        QFETCH(bool, centre);
        const QVariantMap record = widget("Gauge", {{"x", 0}, {"y", 0}, {"width", 300}, {"height", 200},
                                                   {"backgroundColor", colour}, {"borderWidth", 1}});
        QQuickItem *item = show(record, {300, 200});
        QVERIFY(item);
        QCOMPARE(part("widgetBackgroundCentre:", record)->isVisible(), centre);
        QVERIFY(f->nextFrame());
        const QImage image = f->window->grabWindow();
        const double ratio = image.devicePixelRatio();
        const auto pixel = [&](QPointF p) { return image.pixelColor((p * ratio).toPoint()); };
        // Between the border and the centre's edge (pixels 1 and 2 from the
        // edge), and inside the centre.
        QCOMPARE(pixel({10, 2}), pixel({10, 10}));
        QCOMPARE(pixel({2, 100}), pixel({10, 100}));
    }

    // Direction 0 reversed, range 0 to 100, value 25.
    void barFill()
    {
        QVariantMap record = widget("Bar", {{"counterClockwise", true}});
        QQuickItem *item = show(record);
        host->setProperty("editing", true);
        item->setProperty("liveValue", 25);
        QQuickItem *fill = part("barFill:", record);
        QQuickItem *track = part("barTrack:", record);
        QCOMPARE(real(fill, "width"), 0.25 * real(track, "width"));
        QCOMPARE(real(fill, "x") + real(fill, "width"), real(track, "width"));
        record.insert("barDirection", 2);
        record.insert("counterClockwise", false);
        host->setProperty("record", record);
        item->setProperty("liveValue", 100);
        QCOMPARE(real(fill, "height"), real(track, "height"));
    }

    // A drag ending at 14.9 reference units reports 10, at 15 reports 20, at
    // -7 reports 0.
    void snapping_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("startRef");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("reported");
        QTest::newRow("14.9") << 10.0 << 10.0 << 49 << 10.0;
        QTest::newRow("15") << 10.0 << 10.0 << 50 << 20.0;
        QTest::newRow("-7") << 1.0 << 100.0 << -107 << 0.0;
    }
    void snapping()
    {
        QFETCH(double, scale);
        QFETCH(double, startRef);
        QFETCH(int, pixels);
        QFETCH(double, reported);
        const QVariantMap record = widget("Readout", {{"x", startRef}, {"y", 10}});
        QQuickItem *item = show(record, {800, 600});
        host->setProperty("scale", scale);
        host->setProperty("editing", true);
        QSignalSpy moved(item, SIGNAL(moved(double,double)));
        QSignalSpy selected(item, SIGNAL(selectRequested()));
        QVERIFY(f->nextFrame());
        const QPoint press = item->mapToScene(QPointF(5, 5)).toPoint();
        QTest::mousePress(f->window.get(), Qt::LeftButton, {}, press);
        QCOMPARE(selected.size(), 1);
        QTest::mouseMove(f->window.get(), press + QPoint(pixels, 0));
        QTest::mouseRelease(f->window.get(), Qt::LeftButton, {}, press + QPoint(pixels, 0));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().at(0).toDouble(), reported);
        // The owner stores the place; the item stays bound to its record and
        // follows a later change of it too.
        QVariantMap stored = record;
        stored.insert("x", reported + 30);
        host->setProperty("record", stored);
        QCOMPARE(item->x(), (reported + 30) * scale);
    }

    void rowEditor()
    {
        const QVariantMap record = widget(
            "ScalarList", {{"scalarListItems", QVariantList{QVariantMap{{"fieldName", "idleTarget"}, {"displayName", "Idle"}}}}});
        show(record);
        const QString id = record.value("id").toString();
        QQuickItem *row = QmlViewFixture::findItem(host, "widgetScalarRow:" + id + ":0");
        QVERIFY(row);
        QCOMPARE(QmlViewFixture::findItem(host, "widgetScalarLabel:" + id + ":0")->property("text").toString(),
                 QStringLiteral("idleTarget"));
        QTest::mouseDClick(f->window.get(), Qt::LeftButton, {}, row->mapToScene(QPointF(5, 5)).toPoint());
        QObject *editor = QmlViewFixture::find(host, "widgetScalarEditor:" + id);
        QVERIFY(editor);
        QTRY_VERIFY(editor->property("opened").toBool());
        QObject *input = QmlViewFixture::find(host, "widgetScalarInput:" + id);
        input->setProperty("text", "");
        QMetaObject::invokeMethod(editor, "apply");
        QCOMPARE(editor->property("error").toString(), QStringLiteral("Enter a valid value."));
        input->setProperty("text", "12");
        QMetaObject::invokeMethod(editor, "apply");
        QTRY_VERIFY(!editor->property("opened").toBool());
        QCOMPARE(f->services.app.tuneFieldInfo("idleTarget").value("value").toDouble(), 12.0);
        QTRY_COMPARE(QmlViewFixture::findItem(host, "widgetScalarValue:" + id + ":0")->property("text").toString(),
                     QStringLiteral("12 rpm"));
    }

    // A channel row names the units the channel reads in now, whatever
    // units the row was stored with (an imported or older layout); a row
    // of an expression or of a channel the definition gives no units keeps
    // its own.
    void channelRowsReadInTheUnitsInForce()
    {
        const QVariantList rows{QVariantMap{{"channelName", "map"}, {"decimalPlaces", 0}, {"units", "psi"}},
                                QVariantMap{{"channelName", "rpm * 2"}, {"decimalPlaces", 0}, {"units", "x2"}},
                                QVariantMap{{"channelName", "doubleRpm"}, {"decimalPlaces", 0}, {"units", "rpm"}}};
        const QVariantMap record = widget("ChannelList", {{"title", "Engine"}, {"channelListItems", rows}});
        show(record);
        const QString id = record.value("id").toString();
        const auto value = [&](int row) {
            QQuickItem *item = QmlViewFixture::findItem(host, "widgetChannelValue:" + id + ":" + QString::number(row));
            return item ? item->property("text").toString() : QString();
        };
        QTRY_VERIFY(value(0).endsWith(QStringLiteral(" kPa")));
        QVERIFY2(value(1).endsWith(QStringLiteral(" x2")), qPrintable(value(1)));
        QVERIFY2(value(2).endsWith(QStringLiteral(" rpm")), qPrintable(value(2)));
    }

    // The default layout's side lists at the scales of a 1280 x 800 window
    // and of a full-HD one: the values read whole, never smaller than the
    // interface's small text, the value column taking only the room its
    // text needs; the long titles beside them show whole where the row
    // holds them, and in the small window a title the row cannot hold is
    // elided with its whole text in its tooltip.
    void channelListTitlesShowWhole_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("titlesWhole");
        QTest::newRow("1280 x 800") << 0.53 << false;
        QTest::newRow("1920 x 1080") << 1.0 << true;
    }
    void channelListTitlesShowWhole()
    {
        QFETCH(double, scale);
        QFETCH(bool, titlesWhole);
        QVariantList rows;
        for (const char *title : {"Fuel: Load", "Fuel: VE", "Fuel: Injector duty cycle", "Fuel: Running",
                                  "Fuel: Pulse width", "Fuel: Total correction"})
            rows << QVariantMap{{"channelName", "rpm"}, {"displayName", title}, {"decimalPlaces", 1}, {"units", "%"}};
        const QVariantMap record = widget("ChannelList", {{"title", "Fuel"}, {"channelListItems", rows},
                                                          {"width", 270}, {"height", 7 * 33.75}});
        host = f->show(kHost, {400, 300});
        QVERIFY(host);
        host->setProperty("scale", scale);
        host->setProperty("record", record);
        QVERIFY(f->nextFrame());
        const QString id = record.value("id").toString();
        for (int i = 0; i < rows.size(); ++i) {
            QQuickItem *label = QmlViewFixture::findItem(host, "widgetChannelLabel:" + id + ":" + QString::number(i));
            QQuickItem *value = QmlViewFixture::findItem(host, "widgetChannelValue:" + id + ":" + QString::number(i));
            QVERIFY(label && value);
            const QString title = rows.at(i).toMap().value("displayName").toString();
            if (titlesWhole)
                QTRY_VERIFY2(!label->property("truncated").toBool(), qPrintable(title));
            else if (label->property("truncated").toBool())
                QCOMPARE(label->property("wholeTextTip").toString(), title);
            QVERIFY(!value->property("truncated").toBool());
            const int valuePixels = value->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
            QVERIFY2(valuePixels >= 11, qPrintable(QStringLiteral("%1: %2 px").arg(value->property("text").toString()).arg(valuePixels)));
            const QRectF labelRect = label->mapRectToItem(host, QRectF(0, 0, label->width(), label->height()));
            const QRectF valueRect = value->mapRectToItem(host, QRectF(0, 0, value->width(), value->height()));
            QVERIFY(labelRect.right() <= valueRect.left());
        }
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            f->services.theme.setThemeName(theme);
            QVERIFY(f->nextFrame());
            QVERIFY(f->window->grabWindow().save(
                QDir(folder).filePath(QStringLiteral("side-list-%1-%2.png").arg(scale).arg(theme.toLower()))));
        }
    }

    // A readout, number or dial of a channel shows the units the channel reads
    // in now: after a switch of the Temperature display option the coolant
    // widgets made before it read in the new unit, made from the channel
    // (which names none) or from its gauge; units the user wrote stay.
    void widgetsShowTheUnitsInForce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("gauge");
        QTest::addColumn<QVariant>("units");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("openedInCelsius");
        QTest::newRow("readout made from its channel") << "Readout" << "" << QVariant() << "F" << "C" << false;
        QTest::newRow("number made from its channel") << "Numeric" << "" << QVariant() << "F" << "C" << false;
        QTest::newRow("dial made from the channel's gauge") << "Gauge" << "cltGauge" << QVariant() << "F" << "C"
                                                            << false;
        QTest::newRow("gauge units typed back in") << "Readout" << "" << QVariant("F") << "F" << "C" << false;
        QTest::newRow("readout with the user's units") << "Readout" << "" << QVariant("deg F (head)")
                                                       << "deg F (head)" << "deg F (head)" << false;
        QTest::newRow("dial with the user's units") << "Gauge" << "cltGauge" << QVariant("Fahr.") << "Fahr."
                                                    << "Fahr." << false;
        // Made under Fahrenheit in an earlier session: this one has seen only
        // Celsius.
        QTest::newRow("readout from an earlier session") << "Readout" << "" << QVariant("F") << "C" << "C" << true;
    }
    void widgetsShowTheUnitsInForce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, gauge);
        QFETCH(QVariant, units);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, openedInCelsius);
        delete f;
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("dash-units-ecu.ini")));
        AppController &app = f->services.app;
        QVariantMap setting{{"temperatureDisplay", "CELSIUS"}};
        if (openedInCelsius)
            QCOMPARE(app.applyConfigurationSettings(setting), QString());
        const QString id = dashboard()->addWidget(kind, QStringLiteral("coolant"));
        if (!gauge.isEmpty())
            QVERIFY(dashboard()->applyPredefinedGauge(id, gauge));
        if (kind == u"Numeric")
            QVERIFY(dashboard()->applyWidgetProperties(id, {{"labelPosition", "top"}}));
        if (units.isValid())
            QVERIFY(dashboard()->applyWidgetProperties(id, {{"units", units}}));
        QQuickItem *item = show(dashboard()->widgetById(id));
        QVERIFY(item);
        // The units the readout's header, the number's line or the dial's
        // title shows.
        const auto shown = [&]() -> QString {
            if (kind == u"Readout")
                return QmlViewFixture::findItem(host, "readoutUnits:" + id)->property("text").toString();
            if (kind == u"Numeric") {
                const QString text = QmlViewFixture::findItem(host, "widgetReadoutValue:" + id)->property("text").toString();
                return text.contains(u' ') ? text.section(u' ', 1) : QString();
            }
            const QString title = QmlViewFixture::findItem(host, "gaugeTitle:" + id)->property("text").toString();
            return title.endsWith(u')') ? title.section(QStringLiteral(" ("), -1).chopped(1) : QString();
        };
        QCOMPARE(shown(), before);
        QCOMPARE(app.applyConfigurationSettings(setting), QString());
        // The stored units are left as they were; only what is shown follows.
        QCOMPARE(dashboard()->widgetById(id).value("units").toString(),
                 units.isValid() ? units.toString() : gauge.isEmpty() ? QString() : QStringLiteral("F"));
        QTRY_COMPARE(shown(), after);
    }

    // An air:fuel ratio dial placed from the definition's gauge list takes
    // thresholds written over the stoichiometric ratio as the numbers they
    // mean: calm at 14.7, a warning between 12 and 13 or 15 and 16, critical
    // beyond them.
    void afrDialsFromTheGaugeListAreCalmAtStoich_data()
    {
        QTest::addColumn<QString>("gauge");
        QTest::addColumn<QString>("channel");
        QTest::newRow("Air:Fuel Ratio") << "afrGauge" << "afr";
        QTest::newRow("Air:Fuel Ratio 2") << "afrGauge2" << "afr2";
    }
    void afrDialsFromTheGaugeListAreCalmAtStoich()
    {
        QFETCH(QString, gauge);
        QFETCH(QString, channel);
        delete f;
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("dash-afr-ecu.ini")));
        f->services.app.projectManager().setValue(QStringLiteral("stoich"), 0, 14.7);
        const QVariantList categories = dashboard()->predefinedGaugeCategories();
        QCOMPARE(categories.size(), 1);
        const QVariantList listed = categories.first().toMap().value("gauges").toList();
        QVERIFY(std::any_of(listed.begin(), listed.end(),
                            [&](const QVariant &entry) { return entry.toMap().value("id") == gauge; }));
        const QString id = dashboard()->addWidget(QStringLiteral("Gauge"), channel);
        QVERIFY(dashboard()->applyPredefinedGauge(id, gauge));
        QVariantMap made = dashboard()->widgetById(id);
        for (const QVariantMap &record : {made, dashboard()->iniGaugeWidget(gauge)}) {
            QCOMPARE(record.value("channel").toString(), channel);
            QCOMPARE(record.value("lowCritical").toDouble(), 12.0);
            QCOMPARE(record.value("lowWarning").toDouble(), 13.0);
            QCOMPARE(record.value("highWarning").toDouble(), 15.0);
            QCOMPARE(record.value("highCritical").toDouble(), 16.0);
            QCOMPARE(record.value("min").toDouble(), 7.0);
            QCOMPARE(record.value("max").toDouble(), 25.0);
        }
        made.insert("channel", QString()); // the value comes from the test
        QQuickItem *item = show(made, {320, 320});
        QVERIFY(item);
        const struct {
            double afr;
            int level;
        } readings[] = {{14.7, 0}, {13.5, 0}, {12.5, 1}, {15.5, 1}, {11, 2}, {16.5, 2}};
        for (const auto &reading : readings) {
            item->setProperty("liveValue", reading.afr);
            QCOMPARE(item->property("alertLevel").toInt(), reading.level);
        }
    }

    // A dial made from the coolant gauge in one temperature unit draws its
    // range, its zones and its alarm limits in the unit the channel shows
    // after a switch of the display option; the stored layout keeps the
    // numbers it was made with. Grabbed in both themes.
    void dialRangeFollowsTheUnitsInForce_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void dialRangeFollowsTheUnitsInForce()
    {
        QFETCH(QString, theme);
        delete f;
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("dash-units-ecu.ini")));
        f->services.theme.setThemeName(theme);
        AppController &app = f->services.app;
        const QString id = dashboard()->addWidget(QStringLiteral("Gauge"), QStringLiteral("coolant"));
        QVERIFY(dashboard()->applyPredefinedGauge(id, QStringLiteral("cltGauge")));
        const QVariantMap made = dashboard()->widgetById(id);
        QCOMPARE(made.value("max").toDouble(), 248.0);
        QQuickItem *item = show(made, {320, 320});
        QVERIFY(item);
        QCOMPARE(real(item, "valueMin"), -40.0);
        QCOMPARE(real(item, "valueMax"), 248.0);
        QCOMPARE(real(item, "highWarningAt"), 200.0);
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard-widgets");
        QDir().mkpath(folder);
        QQuickItem *canvas = QmlViewFixture::findItem(host, "gaugeCanvas:" + id);
        QVERIFY(canvas);
        QSignalSpy painted(canvas, SIGNAL(painted()));
        QTRY_VERIFY(canvas->property("faceDrawn").toBool());
        QVERIFY(f->nextFrame());
        QVERIFY(f->window->grabWindow().save(QDir(folder).filePath("dial-fahrenheit-" + theme.toLower() + ".png")));
        painted.clear();

        QCOMPARE(app.applyConfigurationSettings({{"temperatureDisplay", "CELSIUS"}}), QString());
        QTRY_COMPARE(item->property("unitsText").toString(), QStringLiteral("C"));
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
        QVERIFY(near(real(item, "valueMin"), -40.0));
        QVERIFY2(near(real(item, "valueMax"), 120.0), qPrintable(QString::number(real(item, "valueMax"))));
        QVERIFY(near(real(item, "lowWarningAt"), (30.0 - 32) * 5 / 9));
        QVERIFY(near(real(item, "highWarningAt"), (200.0 - 32) * 5 / 9));
        QVERIFY(near(real(item, "highCriticalAt"), (220.0 - 32) * 5 / 9));
        // The needle of 100 °C stands seven eighths along the scale.
        QVERIFY(near(call(item, "gaugeFraction", 100.0).toDouble(), 0.875));
        QCOMPARE(dashboard()->widgetById(id).value("max").toDouble(), 248.0);
        QCOMPARE(dashboard()->widgetById(id).value("highWarning").toDouble(), 200.0);
        // The face is painted again for the new range.
        QVERIFY(painted.count() > 0 || painted.wait(5000));
        QVERIFY(f->nextFrame());
        QVERIFY(f->window->grabWindow().save(QDir(folder).filePath("dial-celsius-" + theme.toLower() + ".png")));
    }

    // One editor per item; a new table gets a new editor; the item's end
    // hands it back.
    void embeddedEditors()
    {
        AppController &app = f->services.app;
        const int before = int(app.trackedTableEditors().size());
        QVariantMap record = widget("Table", {{"tableOrCurveId", "boostTbl"}});
        show(record);
        QCOMPARE(app.trackedTableEditors().size(), before + 1);
        auto *first = app.trackedTableEditors().last();
        record.insert("tableOrCurveId", "withoutYTbl");
        host->setProperty("record", record);
        QCOMPARE(app.trackedTableEditors().size(), before + 1);
        QVERIFY(app.trackedTableEditors().last() != first);
        record.insert("tableOrCurveId", "");
        host->setProperty("record", record);
        QCOMPARE(app.trackedTableEditors().size(), before);
        record.insert("tableOrCurveId", "boostTbl");
        record.insert("tableCellOnly", true);
        host->setProperty("record", record);
        QVERIFY(part("tableLiveCell:", record));
        f->window.reset();
        f->objects.clear();
        QTRY_COMPARE(app.trackedTableEditors().size(), before);
    }

    // Thresholds 0, 1000 and 3000 with a fallback; two states at 1000.
    void imageStates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("999.9") << 999.9 << 1;
        QTest::newRow("3000") << 3000.0 << 4;
        QTest::newRow("below") << -1.0 << 0;
        QTest::newRow("NaN") << std::nan("") << 0;
        QTest::newRow("1000: earlier order") << 1000.0 << 2;
    }
    void imageStates()
    {
        QFETCH(double, value);
        QFETCH(int, shown);
        auto state = [](const QString &path, const QVariant &threshold, int order) {
            QVariantMap map{{"imagePath", path}, {"order", order}};
            if (threshold.isValid())
                map.insert("threshold", threshold);
            return map;
        };
        const QString folder = QFileInfo(f->services.app.projectManager().projectPath).absolutePath();
        for (const char *name : {"fallback.png", "zero.png", "a.png", "b.png", "top.png"}) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(QDir(folder).filePath(QString::fromLatin1(name))));
        }
        const QVariantMap record = widget(
            "Image", {{"isStaticImage", false},
                      {"imageStates", QVariantList{state("fallback.png", {}, 0), state("zero.png", 0, 1),
                                                   state("a.png", 1000, 2), state("b.png", 1000, 3),
                                                   state("top.png", 3000, 4)}}});
        QQuickItem *item = show(record);
        item->setProperty("liveValue", value);
        for (int i = 0; i < 5; ++i) {
            QQuickItem *image = QmlViewFixture::findItem(host, QStringLiteral("stateImage:%1:%2").arg(record.value("id").toString()).arg(i));
            QVERIFY(image);
            QCOMPARE(image->isVisible(), i == shown);
        }
    }

    // Every picture a widget draws is decoded at the size it is drawn (each
    // side rounded up a little), not whole: a dial's face and needle, a bar's background and end, a static
    // picture and a picture state, from a picture of 1600 x 1200.
    void picturesDecodeAtTheirDrawnSize_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("part");
        QTest::newRow("dial face") << "Gauge" << "gaugeBackgroundImagePath" << "gaugeBackground:";
        QTest::newRow("dial needle") << "Gauge" << "gaugeNeedleImagePath" << "gaugeNeedle:";
        QTest::newRow("bar background") << "Bar" << "barBackgroundImagePath" << "barBackground:";
        QTest::newRow("bar end") << "Bar" << "barEndImagePath" << "barEnd:";
        QTest::newRow("static picture") << "Image" << "staticImagePath" << "stateImage:";
        QTest::newRow("picture state") << "Image" << "imageStates" << "stateImage:";
        QTest::newRow("picture state, stretched") << "Image" << "imageStates:1" << "stateImage:";
        QTest::newRow("picture state, centred") << "Image" << "imageStates:2" << "stateImage:";
        QTest::newRow("picture state, cropped") << "Image" << "imageStates:3" << "stateImage:";
    }
    void picturesDecodeAtTheirDrawnSize()
    {
        QFETCH(QString, kind);
        QFETCH(QString, member);
        QFETCH(QString, part);
        const QString folder = QFileInfo(f->services.app.projectManager().projectPath).absolutePath();
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("large.png"))));
        QVariantMap props = pictureProps(member, QStringLiteral("large.png"));
        if (member.startsWith(QLatin1String("imageStates:")))
            props.insert("imageStretch", member.mid(12).toInt());
        const QVariantMap record = widget(kind, props);
        QVERIFY(show(record, {200, 150}));
        QQuickItem *found = QmlViewFixture::findItem(
            host, part + record.value("id").toString() + (kind == QLatin1String("Image") ? ":0" : ""));
        QVERIFY(found);
        QTRY_COMPARE(found->property("status").toInt(), 1); // Ready
        // The picture item itself, or the one a state holds.
        QQuickItem *image = found;
        while (image && !image->property("sourceSize").isValid())
            image = image->childItems().isEmpty() ? nullptr : image->childItems().constFirst();
        QVERIFY(image);
        const double dpr = f->window->devicePixelRatio();
        // Each side rounded up by at most 16 pixels or an eighth.
        const auto drawn = [dpr](double side) { return std::max(side * dpr + 16, side * dpr * 1.125); };
        QVERIFY2(image->implicitWidth() <= drawn(image->width()) && image->implicitHeight() <= drawn(image->height()),
                 qPrintable(QStringLiteral("decoded at %1 x %2 for %3 x %4")
                                .arg(image->implicitWidth())
                                .arg(image->implicitHeight())
                                .arg(image->width())
                                .arg(image->height())));
        QVERIFY(image->implicitWidth() > 0);
    }

    // A picture smaller than where it is drawn is held at its own size, not
    // scaled up to the widget: the same picture at every size the view
    // passes through is one decode, and the view scales it as it draws.
    void aSmallPictureIsHeldAtItsOwnSize_data() { picturesDecodeAtTheirDrawnSize_data(); }
    void aSmallPictureIsHeldAtItsOwnSize()
    {
        QFETCH(QString, kind);
        QFETCH(QString, member);
        QFETCH(QString, part);
        const QString folder = QFileInfo(f->services.app.projectManager().projectPath).absolutePath();
        QImage picture(24, 12, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("small.png"))));
        QVariantMap props = pictureProps(member, QStringLiteral("small.png"));
        if (member.startsWith(QLatin1String("imageStates:")))
            props.insert("imageStretch", member.mid(12).toInt());
        const QVariantMap record = widget(kind, props);
        QVERIFY(show(record, {200, 150}));
        QQuickItem *found = QmlViewFixture::findItem(
            host, part + record.value("id").toString() + (kind == QLatin1String("Image") ? ":0" : ""));
        QVERIFY(found);
        QTRY_COMPARE(found->property("status").toInt(), 1); // Ready
        QQuickItem *image = found;
        while (image && !image->property("sourceSize").isValid())
            image = image->childItems().isEmpty() ? nullptr : image->childItems().constFirst();
        QVERIFY(image);
        QVERIFY2(image->implicitWidth() <= 24 && image->implicitHeight() <= 12,
                 qPrintable(QStringLiteral("held at %1 x %2 for a picture of 24 x 12 drawn over %3 x %4")
                                .arg(image->implicitWidth())
                                .arg(image->implicitHeight())
                                .arg(image->width())
                                .arg(image->height())));
        QVERIFY(image->implicitWidth() > 0);
    }

    // A path that names no file yet, as one being typed does at each
    // prefix, is not handed to the picture loader: no "Cannot open" line
    // on standard error (cleanup checks there were no warnings), and the
    // widget names the missing file instead.
    void aPathNamingNoFileLoadsNothing_data() { picturesDecodeAtTheirDrawnSize_data(); }
    void aPathNamingNoFileLoadsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, member);
        QFETCH(QString, part);
        QVariantMap props = pictureProps(member, QStringLiteral("typed/pictu"));
        if (member.startsWith(QLatin1String("imageStates:")))
            props.insert("imageStretch", member.mid(12).toInt());
        const QVariantMap record = widget(kind, props);
        QQuickItem *item = show(record, {200, 150});
        QVERIFY(item);
        QQuickItem *found = QmlViewFixture::findItem(
            host, part + record.value("id").toString() + (kind == QLatin1String("Image") ? ":0" : ""));
        QVERIFY(found);
        QTest::qWait(50);
        QCOMPARE(found->property("status").toInt(), 0); // Null: nothing asked of the loader
        QCOMPARE(item->property("pictureProblem").toString(),
                 QStringLiteral("This picture cannot be shown: typed/pictu is missing."));
    }

    // A picture the widget cannot show is named over it, in place of an
    // empty frame: a 16-bit PNG that decodes past the bound.
    void picturesThatCannotShowSaySo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sentence");
        const QString deep = QStringLiteral("This picture cannot be shown: it decodes to 6000 x 4000 pixels");
        QTest::newRow("dial face, 16 bits a channel") << "Gauge" << "gaugeBackgroundImagePath" << "deep.png" << deep;
        QTest::newRow("bar end, 16 bits a channel") << "Bar" << "barEndImagePath" << "deep.png" << deep;
        QTest::newRow("static picture, 16 bits a channel") << "Image" << "staticImagePath" << "deep.png" << deep;
        QTest::newRow("picture state, 16 bits a channel") << "Image" << "imageStates" << "deep.png" << deep;
        QTest::newRow("static picture, shown") << "Image" << "staticImagePath" << "small.png" << "";
    }
    void picturesThatCannotShowSaySo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, member);
        QFETCH(QString, file);
        QFETCH(QString, sentence);
        const QString folder = QFileInfo(f->services.app.projectManager().projectPath).absolutePath();
        QImage deep(6000, 4000, QImage::Format_RGBA64);
        deep.fill(Qt::darkCyan);
        QVERIFY(deep.save(QDir(folder).filePath(QStringLiteral("deep.png"))));
        deep = QImage();
        QImage small(32, 32, QImage::Format_RGB32);
        small.fill(Qt::red);
        QVERIFY(small.save(QDir(folder).filePath(QStringLiteral("small.png"))));
        const QVariantMap record = widget(kind, pictureProps(member, file));
        QVERIFY(show(record, {200, 150}));
        QQuickItem *banner = part("widgetPictureProblem:", record);
        QQuickItem *text = part("widgetPictureProblemText:", record);
        QVERIFY(banner && text);
        QCOMPARE(banner->isVisible(), !sentence.isEmpty());
        const QString shown = text->property("text").toString();
        QVERIFY2(sentence.isEmpty() ? shown.isEmpty() : shown.startsWith(sentence), qPrintable(shown));

        // Resized, the sentence stays inside the widget, with no binding
        // loop on the way.
        int faults = 0;
        {
            QmlWarningCount counted(faults);
            QQuickItem *item = QmlViewFixture::findItem(host, "item");
            QVERIFY(item);
            for (const double scale : {0.3, 0.15, 1.8, 1.0}) {
                host->setProperty("scale", scale);
                QVERIFY(f->nextFrame());
                QVERIFY2(banner->height() <= item->height() + 0.5,
                         qPrintable(QStringLiteral("%1 high in a widget %2 high").arg(banner->height()).arg(item->height())));
            }
        }
        QCOMPARE(faults, 0);
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(QLatin1Char('\n'))));
    }

    // A picture state is loaded while it shows and let go when it hides.
    void onlyTheShownStateIsLoaded()
    {
        const QString folder = QFileInfo(f->services.app.projectManager().projectPath).absolutePath();
        QVariantList states;
        for (int i = 0; i < 3; ++i) {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 100, 200, 200));
            const QString name = QStringLiteral("state%1.png").arg(i);
            QVERIFY(picture.save(QDir(folder).filePath(name)));
            states << QVariantMap{{"imagePath", name}, {"threshold", i * 10}, {"order", i}};
        }
        const QVariantMap record = widget("Image", {{"isStaticImage", false}, {"imageStates", states}});
        QQuickItem *item = show(record);
        const QString id = record.value("id").toString();
        for (const int shown : {1, 2, 0}) {
            item->setProperty("liveValue", shown * 10 + 1);
            for (int i = 0; i < 3; ++i) {
                QQuickItem *image = QmlViewFixture::findItem(host, QStringLiteral("stateImage:%1:%2").arg(id).arg(i));
                QVERIFY(image);
                if (i == shown)
                    QTRY_COMPARE(image->property("status").toInt(), 1);
                else
                    QCOMPARE(image->property("status").toInt(), 0); // Null: nothing loaded
            }
        }
    }

    // A dial in alarm: the critical face is lit in the alarm colour while
    // the value keeps a contrast of at least 4.5:1 on it and the needle
    // stands out from it; a warning value stays readable on a light face.
    void alarmKeepsNeedleAndValueReadable_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QVariantMap>("limits");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("faceLit");
        const QVariantMap high{{"highWarning", 40}, {"highCritical", 50}};
        QTest::newRow("past high critical, dark") << "Dark" << high << 60.0 << true;
        QTest::newRow("past high critical, light") << "Light" << high << 60.0 << true;
        QTest::newRow("at low critical, dark")
            << "Dark" << QVariantMap{{"min", -100}, {"lowCritical", 0}, {"lowWarning", 0}} << 0.0 << true;
        QTest::newRow("warning, light") << "Light" << high << 45.0 << false;
    }
    void alarmKeepsNeedleAndValueReadable()
    {
        QFETCH(QString, theme);
        QFETCH(QVariantMap, limits);
        QFETCH(double, value);
        QFETCH(bool, faceLit);
        f->services.theme.setThemeName(theme);
        QVariantMap props{{"x", 0}, {"y", 0}, {"width", 220}, {"height", 220}, {"title", "Raw TPS"}, {"decimalPlaces", 0}};
        props.insert(limits);
        const QVariantMap record = widget("Gauge", props);
        QQuickItem *item = show(record, {220, 220});
        QVERIFY(item);
        host->setProperty("editing", true); // the needle jumps to the value
        // The face is painted in the normal state first: the alarm then
        // repaints it, and the end of the alarm repaints it again.
        QObject *scale = part("gaugeCanvas:", record);
        item->setProperty("liveValue", 20);
        item->setProperty("engineRunning", true);
        QTRY_VERIFY(scale->property("faceDrawn").toBool());
        QTRY_VERIFY(!scale->property("criticalFaceDrawn").toBool());
        item->setProperty("liveValue", value);
        QTRY_COMPARE(scale->property("criticalFaceDrawn").toBool(), faceLit);
        QVERIFY(f->nextFrame());
        QTest::qWait(100); // the canvases paint
        QVERIFY(f->nextFrame());
        const QImage image = f->window->grabWindow();
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(QStringLiteral("dial-alarm-%1.png").arg(QTest::currentDataTag()).remove(',').replace(' ', '-')));
        const double ratio = image.devicePixelRatio();
        const auto pixel = [&](QPointF p) { return image.pixelColor((p * ratio).toPoint()); };

        // The value: the colour that fills most of its box is what it stands
        // on; its strokes are the pixels that differ most from that.
        QQuickItem *valueText = part("gaugeValue:", record);
        QCOMPARE(valueText->property("text").toString(), QString::number(value));
        const QRect box = valueText->mapRectToScene(QRectF(0, 0, valueText->width(), valueText->height())).toAlignedRect();
        QHash<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[pixel(QPointF(x, y)).rgb()];
        }
        QRgb back = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(back))
                back = it.key();
        }
        const QColor background = QColor::fromRgb(back);
        if (faceLit)
            QCOMPARE(background, QColor(Qt::red));
        double valueContrast = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            valueContrast = std::max(valueContrast, contrast(QColor::fromRgb(it.key()), background));
        QVERIFY2(valueContrast >= 4.5, qPrintable(QStringLiteral("value contrast %1").arg(valueContrast)));

        // The needle: along its shaft some pixels stand out from the face.
        const double angle = real(part("gaugeNativeNeedle:", record), "rotation") * M_PI / 180;
        const double rn = 220 / 2.0 - 8;
        double needleContrast = 1;
        for (double d = 0.3 * rn; d <= 0.7 * rn; d += 2)
            needleContrast = std::max(needleContrast, contrast(pixel(QPointF(110 + d * std::cos(angle), 110 + d * std::sin(angle))),
                                                               background));
        QVERIFY2(needleContrast >= 3, qPrintable(QStringLiteral("needle contrast %1").arg(needleContrast)));

        item->setProperty("liveValue", 20);
        QTRY_VERIFY(!scale->property("criticalFaceDrawn").toBool());
        QVERIFY(scale->property("faceDrawn").toBool());
    }

    // A dial in alarm in a 1280 x 800 window: the lit face leaves the
    // critical band and the tick labels visible on it. Across the band,
    // between two ticks, some pixels stand 3:1 apart from the face; the
    // labels of the scale keep 4.5:1 on it.
    void alarmKeepsBandAndTicksVisible_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void alarmKeepsBandAndTicksVisible()
    {
        QFETCH(QString, theme);
        f->services.theme.setThemeName(theme);
        const QVariantMap record = widget("Gauge", {{"x", 0}, {"y", 0}, {"width", 300}, {"height", 300},
                                                    {"title", "Raw TPS"}, {"decimalPlaces", 0},
                                                    {"highWarning", 40}, {"highCritical", 50}});
        QQuickItem *item = show(record, {1280, 800});
        QVERIFY(item);
        host->setProperty("editing", true);
        QObject *scale = part("gaugeCanvas:", record);
        item->setProperty("engineRunning", true);
        item->setProperty("liveValue", 60);
        QTRY_VERIFY(scale->property("criticalFaceDrawn").toBool());
        QVERIFY(f->nextFrame());
        QTest::qWait(100); // the canvases paint
        QVERIFY(f->nextFrame());
        const QImage image = f->window->grabWindow();
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        image.copy(0, 0, 320, 320).save(QDir(folder).filePath(QStringLiteral("dial-alarm-scale-%1.png").arg(theme)));
        const double ratio = image.devicePixelRatio();
        const auto pixel = [&](QPointF p) { return image.pixelColor((p * ratio).toPoint()); };
        QQuickItem *canvas = qobject_cast<QQuickItem *>(scale);
        QVERIFY(canvas);
        const QPointF centre = canvas->mapToScene(QPointF(canvas->width() / 2, canvas->height() / 2));
        const double r = std::min(canvas->width(), canvas->height()) / 2 - 8;
        const QColor face(Qt::red);
        QCOMPARE(pixel(centre + QPointF(0, -0.3 * r)), face);
        // The angle of a value on the scale: start 30, end 330 over 0 to 100.
        const auto angleOf = [](double value) { return (30 + 300 * value / 100 + 90) * M_PI / 180; };
        const auto at = [&](double value, double radius) {
            return centre + QPointF(radius * std::cos(angleOf(value)), radius * std::sin(angleOf(value)));
        };

        // Across the band at 55, between the minor ticks.
        double band = 1;
        for (double d = 0.78 * r; d <= 0.9 * r; d += 0.5)
            band = std::max(band, contrast(pixel(at(55, d)), face));
        QVERIFY2(band >= 3, qPrintable(QStringLiteral("critical band contrast %1").arg(band)));

        // Each major label on the scale, around where it is drawn.
        const double w = std::max(2.0, 0.09 * r);
        const double labelRadius = r - w / 2 - 0.14 * r - 0.12 * r;
        const double size = std::trunc(std::max(7.0, 0.11 * r));
        for (const double value : {20.0, 40.0, 60.0, 80.0}) {
            const QPointF spot = at(value, labelRadius);
            double label = 1;
            for (double y = spot.y() - size / 2; y <= spot.y() + size / 2; y += 1)
                for (double x = spot.x() - size; x <= spot.x() + size; x += 1)
                    label = std::max(label, contrast(pixel(QPointF(x, y)), face));
            QVERIFY2(label >= 4.5, qPrintable(QStringLiteral("label %1 contrast %2").arg(value).arg(label)));
        }
    }

    // The critical face lights with the first critical value and stays lit
    // through a dip out of the zone shorter than a phase of the alert flash,
    // so that a value crossing its limit on every other poll does not blink
    // it; it goes out once the value has stayed out that long, and at once
    // when the engine stops. Checked for each critical limit.
    void criticalFaceHoldsThroughShortDips_data()
    {
        QTest::addColumn<QVariantMap>("limits");
        QTest::addColumn<double>("critical");
        QTest::addColumn<double>("calm");
        QTest::newRow("high") << QVariantMap{{"highWarning", 40}, {"highCritical", 50}} << 60.0 << 20.0;
        QTest::newRow("low") << QVariantMap{{"lowCritical", 10}, {"lowWarning", 20}} << 5.0 << 50.0;
    }
    void criticalFaceHoldsThroughShortDips()
    {
        QFETCH(QVariantMap, limits);
        QFETCH(double, critical);
        QFETCH(double, calm);
        QVariantMap props{{"x", 0}, {"y", 0}, {"width", 220}, {"height", 220}};
        props.insert(limits);
        const QVariantMap record = widget("Gauge", props);
        QQuickItem *item = show(record, {220, 220});
        QVERIFY(item);
        QObject *scale = part("gaugeCanvas:", record);
        const auto lit = [scale] { return scale->property("criticalFaceDrawn").toBool(); };
        item->setProperty("engineRunning", true);
        item->setProperty("liveValue", calm);
        QTRY_VERIFY(scale->property("faceDrawn").toBool());
        item->setProperty("liveValue", critical);
        QTRY_VERIFY(lit()); // the first time, the lit face is made

        // A short dip: the face stays lit while the value is out of the zone
        // for less than the hold, and lights at once when it comes back.
        for (int dip = 0; dip < 3; ++dip) {
            item->setProperty("liveValue", calm);
            QElapsedTimer out;
            out.start();
            QTest::qWait(60);
            const bool heldSoFar = out.elapsed() < 200; // a machine this slow proves nothing here
            QVERIFY(!heldSoFar || lit());
            item->setProperty("liveValue", critical);
            QVERIFY(lit());
        }
        // Out for good: still lit at once, out after the hold and not before.
        item->setProperty("liveValue", calm);
        QElapsedTimer out;
        out.start();
        QVERIFY(lit());
        QTRY_VERIFY(!lit());
        QVERIFY2(out.elapsed() >= 200, qPrintable(QString::number(out.elapsed())));
        QVERIFY(scale->property("faceDrawn").toBool());
        // The engine stopping puts the face out at once, with no hold.
        item->setProperty("liveValue", critical);
        QVERIFY(lit());
        item->setProperty("engineRunning", false);
        QVERIFY(!lit());
    }

    // A face that turns to its alarm look and back paints neither look
    // again: each is painted once and then only shown. A second dial of the
    // same look paints nothing at all.
    void turningFacesPaintEachLookOnce()
    {
        const QVariantMap props{{"x", 0}, {"y", 0}, {"width", 220}, {"height", 220},
                                {"highWarning", 40}, {"highCritical", 50}, {"title", "Turning"}};
        const QVariantMap record = widget("Gauge", props);
        QQuickItem *item = show(record, {220, 220});
        QVERIFY(item);
        QObject *scale = part("gaugeCanvas:", record);
        const auto lit = [scale] { return scale->property("criticalFaceDrawn").toBool(); };
        item->setProperty("engineRunning", true);
        item->setProperty("liveValue", 20);
        QTRY_VERIFY(scale->property("faceDrawn").toBool());
        item->setProperty("liveValue", 60);
        QTRY_VERIFY(lit());
        item->setProperty("liveValue", 20);
        QTRY_VERIFY(!lit());
        QVERIFY(f->nextFrame());
        const int painted = GaugeFaces::paints();
        for (int turn = 0; turn < 4; ++turn) {
            item->setProperty("liveValue", 60);
            QTRY_VERIFY(lit());
            QVERIFY(f->nextFrame());
            item->setProperty("liveValue", 20);
            QTRY_VERIFY(!lit());
            QVERIFY(f->nextFrame());
        }
        QCOMPARE(GaugeFaces::paints(), painted);

        // Another dial of the same look, in its own view: its alarm look is
        // the picture already painted.
        QVariantMap same = props;
        same.insert("title", "Same look");
        const QVariantMap other = widget("Gauge", same);
        QQuickItem *second = show(other, {220, 220});
        QVERIFY(second);
        QObject *otherScale = part("gaugeCanvas:", other);
        second->setProperty("engineRunning", true);
        second->setProperty("liveValue", 20);
        QTRY_VERIFY(otherScale->property("faceDrawn").toBool());
        const int shown = GaugeFaces::paints();
        second->setProperty("liveValue", 60);
        QTRY_VERIFY(otherScale->property("criticalFaceDrawn").toBool());
        QCOMPARE(GaugeFaces::paints(), shown);
    }

    // The alarm face is worked out from the dial's settings whenever it
    // lights: a critical colour changed before the face first lit, while it
    // is lit, or between two alarms is the colour of the next lit face.
    void alarmFaceFollowsItsColour_data()
    {
        QTest::addColumn<bool>("litBefore");
        QTest::addColumn<bool>("litWhileChanged");
        QTest::newRow("changed before it first lit") << false << false;
        QTest::newRow("changed while lit") << true << true;
        QTest::newRow("changed between two alarms") << true << false;
    }
    void alarmFaceFollowsItsColour()
    {
        QFETCH(bool, litBefore);
        QFETCH(bool, litWhileChanged);
        const QVariantMap props{{"x", 0}, {"y", 0}, {"width", 220}, {"height", 220}, {"title", "Raw TPS"},
                                {"highWarning", 40}, {"highCritical", 50}};
        const QVariantMap record = widget("Gauge", props);
        QQuickItem *item = show(record, {220, 220});
        QVERIFY(item);
        host->setProperty("editing", true); // the needle jumps to the value
        QObject *scale = part("gaugeCanvas:", record);
        const auto lit = [scale] { return scale->property("criticalFaceDrawn").toBool(); };
        item->setProperty("engineRunning", true);
        item->setProperty("liveValue", 20);
        QTRY_VERIFY(scale->property("faceDrawn").toBool());
        if (litBefore) {
            item->setProperty("liveValue", 60);
            QTRY_VERIFY(lit());
            if (!litWhileChanged) {
                item->setProperty("liveValue", 20);
                QTRY_VERIFY(!lit());
            }
        }
        const QString id = record.value("id").toString();
        QVERIFY(dashboard()->applyWidgetProperties(id, {{"criticalColor", "#0000FF"}}));
        host->setProperty("record", dashboard()->widgetById(id));
        item->setProperty("liveValue", 60);
        QTRY_VERIFY(lit());
        // The colour that fills most of the face, away from the needle and
        // the texts, is the lit face's.
        const auto faceColour = [this] {
            if (!f->nextFrame())
                return QColor();
            const QImage image = f->window->grabWindow();
            const double ratio = image.devicePixelRatio();
            QHash<QRgb, int> counts;
            for (int y = 40; y <= 70; ++y) {
                for (int x = 95; x <= 125; ++x)
                    ++counts[image.pixel((QPointF(x, y) * ratio).toPoint())];
            }
            QRgb most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > counts.value(most))
                    most = it.key();
            }
            return QColor::fromRgb(most);
        };
        QTRY_COMPARE(faceColour(), QColor(Qt::blue));
    }

    // A text indicator shows its text whole where it can: too long for one
    // line it wraps to two and shrinks, not below 7 px, before anything is
    // elided. The sizes are those of the default layout's indicator row on
    // its canvas and in a 1280 x 800 window.
    void indicatorTextsFit_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("whole");
        for (const char *theme : {"Dark", "Light"}) {
            const QString t = QString::fromLatin1(theme);
            QTest::newRow(qPrintable(t + QStringLiteral(", three words in a small box")))
                << t << "No Check Engine" << QSize(96, 21) << true;
            QTest::newRow(qPrintable(t + QStringLiteral(", four words in a small box")))
                << t << "Oil Pres. Protect OFF" << QSize(96, 21) << true;
            QTest::newRow(qPrintable(t + QStringLiteral(", on the canvas"))) << t << "WMI Tank NOT Empty" << QSize(144, 32)
                                                                         << true;
            QTest::newRow(qPrintable(t + QStringLiteral(", short"))) << t << "Fan ON" << QSize(96, 21) << true;
            QTest::newRow(qPrintable(t + QStringLiteral(", more than two lines hold")))
                << t << "Injector duty cycle above the limit the injectors allow" << QSize(96, 21) << false;
        }
    }
    void indicatorTextsFit()
    {
        QFETCH(QString, theme);
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QFETCH(bool, whole);
        f->services.theme.setThemeName(theme);
        const QVariantMap record = widget("TextIndicator", {{"x", 10}, {"y", 10}, {"width", size.width()},
                                                            {"height", size.height()}, {"offText", text},
                                                            {"onText", text}});
        QQuickItem *item = show(record, {1280, 800});
        QVERIFY(item);
        QVERIFY(f->nextFrame());
        QQuickItem *label = part("widgetIndicatorText:", record);
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->property("text").toString(), text);
        QCOMPARE(QSizeF(item->width(), item->height()), QSizeF(size));
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(',').replace(' ', '-');
        f->window->grabWindow().copy(0, 0, 180, 60).save(QDir(folder).filePath(QStringLiteral("indicator-%1.png").arg(tag)));
        const int pixelSize = label->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
        QVERIFY2(pixelSize >= 7, qPrintable(QString::number(pixelSize)));
        QCOMPARE(!label->property("truncated").toBool(), whole);
        // What is drawn stays inside the widget.
        QVERIFY2(label->property("contentWidth").toDouble() <= item->width() - 2,
                 qPrintable(QString::number(label->property("contentWidth").toDouble())));
        QVERIFY2(label->property("contentHeight").toDouble() <= item->height(),
                 qPrintable(QString::number(label->property("contentHeight").toDouble())));
        QVERIFY(label->property("lineCount").toInt() <= 2);
    }

    // A widget holds the items of its own kind only: a page of a thousand
    // readouts makes no button, light, bar or number behind each of them.
    // A numeric readout laid out anew swaps one layout for the other.
    void eachKindHoldsOnlyItsOwnItems_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("relaidAs");
        QTest::addColumn<QString>("relaidOwn");
        QTest::newRow("readout") << "Readout" << QVariantMap{{"title", "Manifold"}, {"units", "kPa"}} << "readoutValue:"
                                 << "" << "";
        QTest::newRow("button") << "Button" << QVariantMap{{"title", "Log"}} << "dashboardButton:" << "" << "";
        QTest::newRow("indicator light") << "Indicator" << QVariantMap{{"title", "Fan"}} << "widgetIndicatorLight:" << ""
                                         << "";
        QTest::newRow("text indicator") << "TextIndicator" << QVariantMap{{"offText", "Idle"}, {"onText", "Running"}}
                                        << "widgetIndicatorText:" << "" << "";
        QTest::newRow("bar") << "Bar" << QVariantMap{} << "dashboardBar:" << "" << "";
        QTest::newRow("text") << "Text" << QVariantMap{{"staticText", "Dashboard text"}} << "dashboardText:" << "" << "";
        QTest::newRow("numeric, top to bottom") << "Numeric" << QVariantMap{{"labelPosition", "top"}, {"title", "Boost"}}
                                                << "widgetReadoutValue:" << "bottom" << "widgetReadoutBigValue:";
        QTest::newRow("numeric, bottom to plain") << "Numeric" << QVariantMap{{"labelPosition", "bottom"}, {"title", "Boost"}}
                                                  << "widgetReadoutBigValue:" << "" << "widgetNumericValue:";
        QTest::newRow("numeric, plain to top") << "Numeric" << QVariantMap{{"title", "Boost"}} << "widgetNumericValue:"
                                               << "top" << "widgetReadoutValue:";
    }
    void eachKindHoldsOnlyItsOwnItems()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, props);
        QFETCH(QString, own);
        QFETCH(QString, relaidAs);
        QFETCH(QString, relaidOwn);
        QVariantMap record = widget(kind, props);
        QVERIFY(show(record));
        const auto holdsOnly = [&](const QString &shown) { return partsAmiss(record, shown); };
        QCOMPARE(holdsOnly(own), QString());
        if (relaidOwn.isEmpty())
            return;
        QVERIFY(dashboard()->applyWidgetProperties(record.value("id").toString(), {{"labelPosition", relaidAs}}));
        record = dashboard()->widgetById(record.value("id").toString());
        host->setProperty("record", record);
        QTRY_COMPARE(holdsOnly(relaidOwn), QString());
    }

    // One widget item given record after record of any kind and numeric
    // layout, in a random order, or a numeric readout laid out anew in
    // place: after every step it holds the part of the kind it shows and
    // nothing of the kinds before. Fixed seeds; a failure prints the steps.
    void kindsInTurnKeepOnlyTheirOwnItems()
    {
        struct Kind {
            const char *name;
            QVariantMap props;
            QString part;
        };
        const QList<Kind> kinds{
            {"Readout", {{"title", "Manifold"}, {"units", "kPa"}}, "readoutValue:"},
            {"Button", {{"title", "Log"}}, "dashboardButton:"},
            {"Indicator", {{"title", "Fan"}}, "widgetIndicatorLight:"},
            {"TextIndicator", {{"offText", "Idle"}, {"onText", "Running"}}, "widgetIndicatorText:"},
            {"Bar", {}, "dashboardBar:"},
            {"Text", {{"staticText", "Dashboard text"}}, "dashboardText:"},
            {"Numeric", {{"labelPosition", "top"}, {"title", "Boost"}}, "widgetReadoutValue:"},
            {"Numeric", {{"labelPosition", "bottom"}, {"title", "Boost"}}, "widgetReadoutBigValue:"},
            {"Numeric", {{"title", "Boost"}}, "widgetNumericValue:"},
        };
        // The model: the part each numeric layout alone draws.
        const QMap<QString, QString> layoutPart{
            {"top", "widgetReadoutValue:"}, {"bottom", "widgetReadoutBigValue:"}, {"", "widgetNumericValue:"}};
        QList<QVariantMap> records;
        for (const Kind &kind : kinds)
            records << widget(kind.name, kind.props);
        QVERIFY(show(records.first()));
        for (const quint32 seed : {1u, 2u, 3u}) {
            QRandomGenerator random(seed);
            QStringList steps;
            QVariantMap record = records.first();
            QString expected = kinds.first().part;
            host->setProperty("record", record);
            for (int step = 0; step < 24; ++step) {
                const bool numeric = record.value("widgetType").toInt() == records.last().value("widgetType").toInt();
                if (numeric && random.bounded(3) == 0) {
                    const QString layout = layoutPart.keys().at(int(random.bounded(3)));
                    steps << QStringLiteral("lay out %1 as \"%2\"").arg(record.value("id").toString(), layout);
                    QVERIFY(dashboard()->applyWidgetProperties(record.value("id").toString(), {{"labelPosition", layout}}));
                    record = dashboard()->widgetById(record.value("id").toString());
                    expected = layoutPart.value(layout);
                } else {
                    const int pick = int(random.bounded(quint32(kinds.size())));
                    record = dashboard()->widgetById(records.at(pick).value("id").toString());
                    const QString layout = record.value("labelPosition").toString();
                    expected = record.value("widgetType").toInt() == records.last().value("widgetType").toInt()
                                   ? layoutPart.value(layout)
                                   : kinds.at(pick).part;
                    steps << QStringLiteral("show %1 (%2)").arg(record.value("id").toString(), kinds.at(pick).name);
                }
                host->setProperty("record", record);
                QTRY_VERIFY2(partsAmiss(record, expected).isEmpty(),
                             qPrintable(QStringLiteral("seed %1: %2\n  steps: %3")
                                            .arg(seed)
                                            .arg(partsAmiss(record, expected), steps.join(QStringLiteral("; ")))));
            }
        }
    }

    // A page with a widget of every kind, in both themes.
    void grabs_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void grabs()
    {
        QFETCH(QString, theme);
        f->services.theme.setThemeName(theme);
        const QList<std::pair<QString, QVariantMap>> kinds{
            {"Gauge", {{"channel", "rpm"}, {"max", 10000}, {"highWarning", 8000}, {"highCritical", 9000}, {"title", "Engine speed"}, {"units", "rpm"}}},
            {"Readout", {{"title", "Manifold"}, {"units", "kPa"}}},
            {"Numeric", {{"labelPosition", "top"}, {"title", "Boost"}}},
            {"Bar", {}},
            {"Indicator", {{"title", "Fan"}}},
            {"TextIndicator", {{"offText", "Idle"}, {"onText", "Running"}}},
            {"ChannelList", {{"title", "Engine"}, {"channelListItems", QVariantList{QVariantMap{{"channelName", "rpm"}, {"decimalPlaces", 0}, {"units", "rpm"}}, QVariantMap{{"channelName", "map"}, {"decimalPlaces", 0}, {"units", "kPa"}}}}}},
            {"ScalarList", {{"title", "Idle"}, {"scalarListItems", QVariantList{QVariantMap{{"fieldName", "idleTarget"}}, QVariantMap{{"fieldName", "launchMode"}}}}}},
            {"Table", {{"tableOrCurveId", "boostTbl"}}},
            {"Curve", {}},
            {"Text", {{"staticText", "Dashboard text"}}},
            {"Button", {{"title", "Log"}}},
            {"Image", {}},
            {"Readout", {{"title", "Warning lit"}, {"units", "kPa"}, {"highWarning", 50}, {"highCritical", 90}}},
            {"Readout", {{"title", "Critical lit"}, {"units", "kPa"}, {"highWarning", 50}, {"highCritical", 90}}},
        };
        QString qml = "Item {\n    width: 1280; height: 800\n    Rectangle { anchors.fill: parent; color: Theme.appBackground }\n";
        QVariantList records;
        for (const auto &[kind, props] : kinds)
            records.append(widget(kind, props));
        qml += "    property var records: []\n    Repeater { model: parent.records\n"
               "        DashboardWidgetItem { required property var modelData; required property int index\n"
               "            widgetData: modelData; scaleFactor: 1; editMode: false\n"
               "            x: 20 + (index % 4) * 315; y: 20 + Math.floor(index / 4) * 195\n"
               "            width: 300; height: 180 } } }";
        QQuickItem *page = f->show(qml.toUtf8(), {1280, 800});
        QVERIFY(page);
        page->setProperty("records", records);
        QVERIFY(f->nextFrame());
        QTest::qWait(200);
        // The last two readouts past their limits with the engine running,
        // their alert looks just lit.
        for (const auto &[at, value] : {std::pair{records.size() - 2, 60.0}, std::pair{records.size() - 1, 95.0}}) {
            QQuickItem *readout =
                QmlViewFixture::findItem(page, "dashboardWidget:" + records.at(at).toMap().value("id").toString());
            QVERIFY(readout);
            readout->setProperty("engineRunning", true);
            readout->setProperty("liveValue", value);
        }
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const QImage image = f->window->grabWindow();
        QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("widgets-%1.png").arg(theme.toLower()))));
    }
};

QTEST_MAIN(DashboardWidgetItemTest)
#include "tst_dashboardwidgetitem.moc"
