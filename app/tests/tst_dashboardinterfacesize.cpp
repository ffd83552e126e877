// The default dashboard in the main window of 1280 x 800 at every offered
// interface size, on the demonstration definition and on a front page as a
// full-featured firmware's (or the definition VL_DEFINITION names): the
// readout titles, the indicators' texts and the channel lists read larger
// at a larger interface size, never smaller, the values' digits read no
// smaller (the canvas keeps the room the window gives it at 100 %), and no
// text of the dashboard is cut without its whole text in a tooltip. Grabs of each size in the dark
// and the light theme go under the build folder.

#include "DefinitionUnderTest.h"
#include "TextsShownWhole.h"

#include "appcontroller/AppController.h"
#include "comms/LiveDataService.h"
#include "dashboard/DashboardController.h"

#include <QJSValue>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

namespace {

const QList<double> kSizes{0.75, 1.0, 1.5};

// The pixel size a text is drawn at, after any fitting.
int drawnPixelSize(const QQuickItem *text)
{
    return text->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
}

// The text's box holds it no larger: it is drawn smaller than it asks, or elided.
bool boxBound(const QQuickItem *text)
{
    return drawnPixelSize(text) < text->property("font").value<QFont>().pixelSize()
        || text->property("truncated").toBool();
}

} // namespace

class DashboardInterfaceSizeTest : public QObject
{
    Q_OBJECT

    // The texts of the page's readouts, indicators and lists by object
    // name, with the kind of text each is.
    static QMap<QString, QString> namedTexts(const QVariantList &widgets)
    {
        QMap<QString, QString> names;
        for (const QVariant &entry : widgets) {
            const QVariantMap widget = entry.toMap();
            const QString id = widget.value(QStringLiteral("id")).toString();
            switch (widget.value(QStringLiteral("widgetType")).toInt()) {
            case 1:
                names.insert(QStringLiteral("readoutTitle:") + id, QStringLiteral("readout title"));
                break;
            case 5:
                names.insert(QStringLiteral("widgetIndicatorText:") + id, QStringLiteral("indicator"));
                break;
            case 7: {
                names.insert(QStringLiteral("widgetListTitle:") + id, QStringLiteral("list title"));
                const int rows = int(widget.value(QStringLiteral("channelListItems")).toList().size());
                for (int i = 0; i < rows; ++i) {
                    names.insert(QStringLiteral("widgetChannelLabel:%1:%2").arg(id).arg(i), QStringLiteral("list row"));
                    names.insert(QStringLiteral("widgetChannelValue:%1:%2").arg(id).arg(i), QStringLiteral("list value"));
                }
                break;
            }
            default:
                break;
            }
        }
        return names;
    }

    // The value digits of the page's readouts, dials and numeric values by
    // object name: they fill their box rather than follow the interface size.
    static QStringList valueDigits(const QVariantList &widgets)
    {
        QStringList names;
        for (const QVariant &entry : widgets) {
            const QVariantMap widget = entry.toMap();
            const QString id = widget.value(QStringLiteral("id")).toString();
            switch (widget.value(QStringLiteral("widgetType")).toInt()) {
            case 0:
                names << QStringLiteral("gaugeValue:") + id;
                break;
            case 1:
                names << QStringLiteral("readoutValue:") + id;
                break;
            case 2:
                names << QStringLiteral("widgetReadoutValue:") + id << QStringLiteral("widgetReadoutBigValue:") + id
                      << QStringLiteral("widgetNumericValue:") + id;
                break;
            default:
                break;
            }
        }
        return names;
    }

private slots:
    void textsFollowTheInterfaceSize_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::newRow("demo") << QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
        const auto [grid, refusal] = chosenDefinition(QStringLiteral("frontpage-grid-ecu.ini"));
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QTest::newRow("front page grid") << grid;
    }
    void textsFollowTheInterfaceSize()
    {
        QFETCH(QString, definition);
        QmlViewFixture fixture;
        // The window is taken down at 100 %, whatever the test left.
        const auto reset = qScopeGuard([&fixture] {
            fixture.services.theme.setUiScale(1.0);
            fixture.nextFrame();
        });
        QVERIFY(openDefinitionProject(fixture, definition, false));
        AppController &app = fixture.services.app;
        QQuickItem *shell = fixture.show("MainView { }", QSize(1280, 800));
        QVERIFY(shell);
        QTRY_COMPARE(app.viewKind(), QStringLiteral("dashboard"));
        DashboardController *dashboard = app.dashboard();
        dashboard->setActivePageIndex(0);
        // A dial beside the page's own widgets, for its value's digits.
        QVERIFY(!dashboard->addWidget(QStringLiteral("Gauge"), QStringLiteral("rpm")).isEmpty());
        const QMap<QString, QString> names = namedTexts(dashboard->widgets());
        QVERIFY(names.values().contains(QStringLiteral("readout title")));
        QVERIFY(names.values().contains(QStringLiteral("indicator")));
        QVERIFY(names.values().contains(QStringLiteral("list row")));
        const QStringList digitNames = valueDigits(dashboard->widgets());
        QVERIFY(digitNames.indexOf(QRegularExpression(QStringLiteral("readoutValue:.+"))) >= 0);
        QVERIFY(digitNames.indexOf(QRegularExpression(QStringLiteral("gaugeValue:.+"))) >= 0);

        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const QString stem = QFileInfo(definition).completeBaseName();
        // Per size: the drawn pixel size of every named text, and the texts
        // their boxes hold no larger.
        QMap<double, QMap<QString, int>> drawn;
        QMap<double, QSet<QString>> bound;
        // Per size: the drawn pixel size of every shown value's digits.
        QMap<double, QMap<QString, int>> digits;
        // The canvas's pixels per layout unit, down: the window's own bars
        // take more room at a larger interface size.
        QMap<double, double> canvasScale;
        for (const double size : kSizes) {
            fixture.services.theme.setUiScale(size);
            for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
                fixture.services.theme.setThemeName(theme);
                QVERIFY(fixture.nextFrame());
                QVERIFY(fixture.nextFrame());
                QVERIFY(fixture.window->grabWindow().save(
                    QDir(folder).filePath(QStringLiteral("interface-%1-%2-%3.png").arg(stem).arg(size * 100).arg(theme.toLower()))));
            }
            QQuickItem *view = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("dashboardView"));
            QVERIFY(view && view->isVisible());
            canvasScale.insert(size, QmlViewFixture::findItem(view, QStringLiteral("dashboardCanvasHost"))
                                         ->property("scaleY").toDouble());
            const QStringList cut = textsCut(view);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("at %1 %: ").arg(size * 100) + cut.join(QStringLiteral("\n"))));
            for (auto name = names.cbegin(); name != names.cend(); ++name) {
                QQuickItem *text = QmlViewFixture::findItem(view, name.key());
                QVERIFY2(text, qPrintable(name.key()));
                if (text->property("text").toString().isEmpty())
                    continue;
                drawn[size].insert(name.key(), drawnPixelSize(text));
                if (boxBound(text))
                    bound[size].insert(name.key());
            }
            for (const QString &name : digitNames) {
                QQuickItem *text = QmlViewFixture::findItem(view, name);
                if (text && text->isVisible() && !text->property("text").toString().isEmpty())
                    digits[size].insert(name, drawnPixelSize(text));
            }
            // Where the window's bars leave the canvas less room than at
            // 100 %, it scrolls: a wheel on it moves it.
            QQuickItem *host = QmlViewFixture::findItem(view, QStringLiteral("dashboardCanvasHost"));
            const double overhang = host->property("contentHeight").toDouble() - host->height();
            QVERIFY2(size <= 1 || overhang >= 1, qPrintable(QStringLiteral("%1 px over at %2 %").arg(overhang).arg(size * 100)));
            if (overhang >= 1) {
                const QPoint middle = host->mapToScene(QPointF(host->width() / 2, host->height() / 2)).toPoint();
                QWheelEvent wheel(middle, fixture.window->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QGuiApplication::sendEvent(fixture.window.get(), &wheel);
                QTRY_VERIFY2(host->property("contentY").toDouble() > 0, qPrintable(QStringLiteral("at %1 %").arg(size * 100)));
            }
            // Hovered, an elided text shows its whole text, brought into
            // sight first where the canvas scrolls.
            for (const QString &name : names.keys()) {
                QQuickItem *text = QmlViewFixture::findItem(view, name);
                if (!text->property("truncated").toBool())
                    continue;
                const QString whole = text->property("text").toString();
                const QPointF centre = text->mapToItem(host, QPointF(text->width() / 2, text->height() / 2));
                const auto into = [](double from, double at, double room, double extent) {
                    return std::clamp(from + at - room / 2, 0.0, std::max(0.0, extent - room));
                };
                host->setProperty("contentX", into(host->property("contentX").toDouble(), centre.x(), host->width(),
                                                   host->property("contentWidth").toDouble()));
                host->setProperty("contentY", into(host->property("contentY").toDouble(), centre.y(), host->height(),
                                                   host->property("contentHeight").toDouble()));
                QVERIFY(fixture.nextFrame());
                QTest::mouseMove(fixture.window.get(), text->mapToScene(QPointF(text->width() / 2, text->height() / 2)).toPoint());
                auto *tip = fixture.engine.property("_q_QQuickToolTip").value<QObject *>();
                QTRY_VERIFY2(tip && tip->property("visible").toBool(), qPrintable(name));
                QCOMPARE(tip->property("text").toString(), whole);
                QTest::mouseMove(fixture.window.get(), QPoint(2, fixture.window->height() - 2));
                QTRY_VERIFY(!tip->property("visible").toBool());
                break;
            }
            host->setProperty("contentX", 0);
            host->setProperty("contentY", 0);
        }

        // No text reads smaller at a larger size, and at 150 % each reads
        // larger than at 100 %, as the interface does. A text its box holds
        // no larger is drawn no smaller for the layout's units than before
        // (within a pixel's rounding): the canvas itself shrinks as the
        // window's bars grow. (At 75 % the window leaves the dashboard more
        // room, and a text may keep its size.)
        QStringList smaller;
        for (qsizetype i = 1; i < kSizes.size(); ++i) {
            const double from = kSizes.at(i - 1);
            const double to = kSizes.at(i);
            const QMap<QString, int> &below = drawn.value(from);
            const QMap<QString, int> &above = drawn.value(to);
            for (auto text = below.cbegin(); text != below.cend(); ++text) {
                const int now = above.value(text.key());
                const bool fails = bound.value(to).contains(text.key())
                                       ? (now + 1) / canvasScale.value(to) < text.value() / canvasScale.value(from)
                                       : now < text.value() || (to > 1 && now == text.value());
                if (fails)
                    smaller << QStringLiteral("%1 %2: %3 px at %4 %, %5 px at %6 %%7")
                                   .arg(names.value(text.key()), text.key())
                                   .arg(text.value())
                                   .arg(from * 100)
                                   .arg(now)
                                   .arg(to * 100)
                                   .arg(bound.value(to).contains(text.key()) ? QStringLiteral(" (held by its box)")
                                                                             : QString());
            }
        }
        // The values' digits read no smaller at a larger size: neither the
        // window's larger bars nor a widget's larger title take their room.
        for (qsizetype i = 1; i < kSizes.size(); ++i) {
            const QMap<QString, int> &below = digits.value(kSizes.at(i - 1));
            const QMap<QString, int> &above = digits.value(kSizes.at(i));
            for (auto value = below.cbegin(); value != below.cend(); ++value) {
                if (above.value(value.key()) < value.value())
                    smaller << QStringLiteral("value digits %1: %2 px at %3 %, %4 px at %5 %")
                                   .arg(value.key())
                                   .arg(value.value())
                                   .arg(kSizes.at(i - 1) * 100)
                                   .arg(above.value(value.key()))
                                   .arg(kSizes.at(i) * 100);
            }
        }
        QVERIFY2(smaller.isEmpty(), qPrintable(smaller.join(QStringLiteral("\n"))));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(u'\n')));
    }

    // The default page's values with live data as wide as an engine gives
    // them, in a main window of either screen size at every offered size:
    // each value of a readout and a channel list shows whole, at the size
    // it has at 100 % or larger; a row's name yields its room and is read
    // whole in its tooltip. Grabs with the canvas at its right end go under
    // the build folder.
    void valuesShowWholeAtEverySize_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QSize>("window");
        const QString demo = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
        const auto [grid, refusal] = chosenDefinition(QStringLiteral("frontpage-grid-ecu.ini"));
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        for (const auto &[name, definition] : {std::pair{"demo", demo}, std::pair{"front page grid", grid}}) {
            QTest::addRow("%s at 1280 x 800", name) << definition << QSize(1280, 800);
            QTest::addRow("%s at 1920 x 1080", name) << definition << QSize(1920, 1080);
        }
    }
    void valuesShowWholeAtEverySize()
    {
        QFETCH(QString, definition);
        QFETCH(QSize, window);
        QmlViewFixture fixture;
        const auto reset = qScopeGuard([&fixture] {
            fixture.services.theme.setUiScale(1.0);
            fixture.nextFrame();
        });
        QVERIFY(openDefinitionProject(fixture, definition, false));
        AppController &app = fixture.services.app;
        QQuickItem *shell = fixture.show("MainView { }", window);
        QVERIFY(shell);
        QTRY_COMPARE(app.viewKind(), QStringLiteral("dashboard"));
        DashboardController *dashboard = app.dashboard();
        dashboard->setActivePageIndex(0);
        // Every channel the page shows reads four digits and a sign (and decimals where it has them).
        QStringList values;
        vl::comms::LiveDataService::ValueTable live;
        for (const QVariant &entry : dashboard->widgets()) {
            const QVariantMap widget = entry.toMap();
            const QString id = widget.value(QStringLiteral("id")).toString();
            live.insert(widget.value(QStringLiteral("channel")).toString(), -2345.67);
            if (widget.value(QStringLiteral("widgetType")).toInt() == 1)
                values << QStringLiteral("readoutValue:") + id;
            const QVariantList rows = widget.value(QStringLiteral("channelListItems")).toList();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                live.insert(rows.at(i).toMap().value(QStringLiteral("channelName")).toString(), -2345.67);
                values << QStringLiteral("widgetChannelValue:%1:%2").arg(id).arg(i);
            }
        }
        QVERIFY(values.indexOf(QRegularExpression(QStringLiteral("widgetChannelValue:.+"))) >= 0);
        const int revision = app.displayRevision();
        app.commsController()->liveData().setValueOverrides(live);
        QTRY_VERIFY(app.displayRevision() > revision);

        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const QString stem = QFileInfo(definition).completeBaseName();
        QMap<QString, int> at100;
        QStringList cut;
        for (const double size : {1.0, 0.75, 1.5}) {
            fixture.services.theme.setUiScale(size);
            QVERIFY(fixture.nextFrame());
            QVERIFY(fixture.nextFrame());
            QQuickItem *view = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("dashboardView"));
            QQuickItem *host = QmlViewFixture::findItem(view, QStringLiteral("dashboardCanvasHost"));
            QVERIFY(view && host);
            host->setProperty("contentX", std::max(0.0, host->property("contentWidth").toDouble() - host->width()));
            for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
                fixture.services.theme.setThemeName(theme);
                QVERIFY(fixture.nextFrame());
                QVERIFY(fixture.window->grabWindow().save(QDir(folder).filePath(
                    QStringLiteral("values-%1-%2x%3-%4-%5.png")
                        .arg(stem).arg(window.width()).arg(window.height()).arg(size * 100).arg(theme.toLower()))));
            }
            for (const QString &name : std::as_const(values)) {
                QQuickItem *text = QmlViewFixture::findItem(view, name);
                QVERIFY2(text && text->isVisible(), qPrintable(name));
                const QString shown = text->property("text").toString();
                const double needs = QFontMetricsF(textsshownwhole::drawnFont(text)).horizontalAdvance(shown);
                const QString where = QStringLiteral("%1 \"%2\" at %3 %").arg(name, shown).arg(size * 100);
                if (!shown.contains(QStringLiteral("234")))
                    cut << where + QStringLiteral(": no live value");
                else if (text->property("truncated").toBool() || needs > text->width() + 0.5)
                    cut << where + QStringLiteral(": %1 px of text in %2 px").arg(needs).arg(text->width());
                if (size == 1.0)
                    at100.insert(name, drawnPixelSize(text));
                else if (size > 1 && drawnPixelSize(text) < at100.value(name))
                    cut << where + QStringLiteral(": %1 px, %2 px at 100 %").arg(drawnPixelSize(text)).arg(at100.value(name));
            }
            const QStringList unread = textsCut(view);
            QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("at %1 %: ").arg(size * 100) + unread.join(u'\n')));
            host->setProperty("contentX", 0);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(u'\n')));
    }

    // The designer's bar in a 1280 x 800 main window at every offered size:
    // the widget chooser and the buttons beside it show their texts whole.
    void designerBarShowsItsTextsWhole_data()
    {
        QTest::addColumn<double>("size");
        for (const double size : kSizes)
            QTest::addRow("%d %%", int(size * 100)) << size;
    }
    void designerBarShowsItsTextsWhole()
    {
        QFETCH(double, size);
        QmlViewFixture fixture;
        const auto reset = qScopeGuard([&fixture] {
            fixture.services.theme.setUiScale(1.0);
            fixture.nextFrame();
        });
        QVERIFY(openDefinitionProject(fixture, QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini"),
                                      false));
        QQuickItem *shell = fixture.show("MainView { }", QSize(1280, 800));
        QVERIFY(shell);
        QTRY_COMPARE(fixture.services.app.viewKind(), QStringLiteral("dashboard"));
        fixture.services.theme.setUiScale(size);
        fixture.services.app.dashboard()->setEditMode(true);
        QVERIFY(fixture.nextFrame());
        QVERIFY(fixture.nextFrame());
        QQuickItem *chooser = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("dashboardAddWidget"));
        QVERIFY(chooser && chooser->isVisible());
        QCOMPARE(chooser->property("displayText").toString(), QStringLiteral("Add widget..."));
        // Each is shown whole, not elided with its text in a tooltip, and
        // lies within the window.
        for (const char *name : {"dashboardAddWidget", "dashboardResetLayout", "dashboardDoneEditing"}) {
            QQuickItem *control = QmlViewFixture::findItem(fixture.window->contentItem(), QLatin1String(name));
            QVERIFY2(control && control->isVisible(), name);
            QVERIFY2(control->property("wholeTextTip").toString().isEmpty(),
                     qPrintable(QStringLiteral("%1: %2 px wide").arg(QLatin1String(name)).arg(control->width())));
            QVERIFY2(control->mapToScene(QPointF(control->width(), 0)).x() <= fixture.window->width() + 0.5, name);
        }
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(u'\n')));
    }

    // The canvas lays out at the size the window gives it at 100 %, also
    // where the main toolbar wraps onto a second line at a larger size:
    // the bars' second line does not take its room.
    void canvasKeepsItsPlainSize_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("wraps");
        const QString demo = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");
        const auto [grid, refusal] = chosenDefinition(QStringLiteral("frontpage-grid-ecu.ini"));
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        for (const auto &[name, definition] : {std::pair{"demo", demo}, std::pair{"front page grid", grid}}) {
            QTest::addRow("%s at 75 %%", name) << definition << 0.75 << false;
            QTest::addRow("%s at 100 %%", name) << definition << 1.0 << false;
            QTest::addRow("%s at 150 %%", name) << definition << 1.5 << true;
        }
    }
    void canvasKeepsItsPlainSize()
    {
        QFETCH(QString, definition);
        QFETCH(double, size);
        QFETCH(bool, wraps);
        QmlViewFixture fixture;
        const auto reset = qScopeGuard([&fixture] {
            fixture.services.theme.setUiScale(1.0);
            fixture.nextFrame();
        });
        QVERIFY(openDefinitionProject(fixture, definition, false));
        QQuickItem *shell = fixture.show("MainView { }", QSize(1280, 800));
        QVERIFY(shell);
        QTRY_COMPARE(fixture.services.app.viewKind(), QStringLiteral("dashboard"));
        const auto canvasSize = [&] {
            QQuickItem *host = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("dashboardCanvasHost"));
            return host ? QSizeF(host->property("layoutWidth").toDouble(), host->property("layoutHeight").toDouble())
                        : QSizeF();
        };
        QVERIFY(fixture.nextFrame());
        const QSizeF plain = canvasSize();
        QVERIFY(!plain.isEmpty());
        fixture.services.theme.setUiScale(size);
        QVERIFY(fixture.nextFrame());
        QVERIFY(fixture.nextFrame());
        QQuickItem *toolbar = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("mainToolBar"));
        QVERIFY(toolbar);
        // The case shown: the bar wraps at 150 % in this window, and only there.
        QCOMPARE(toolbar->property("wrapExtent").toDouble() > 0, wraps);
        const QSizeF now = canvasSize();
        // Each bar rounds its own room: a pixel or two either way. Below
        // 100 % a bar that does not shrink as much leaves the canvas a little
        // smaller, never larger.
        const auto near = [size](double at, double at100) {
            return at <= at100 + 2 && (size < 1 || at >= at100 - 2);
        };
        QVERIFY2(near(now.width(), plain.width()) && near(now.height(), plain.height()),
                 qPrintable(QStringLiteral("%1 x %2 at 100 %, %3 x %4 at %5 %")
                                .arg(plain.width()).arg(plain.height()).arg(now.width()).arg(now.height()).arg(size * 100)));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(u'\n')));
    }

    // Every kind of widget with a text, in boxes as a 1280 x 800 window
    // draws them, at 100 % and at 150 % in the same boxes: each text reads
    // larger at 150 %, or, where its box holds it no larger, no smaller;
    // the values' digits read no smaller; none is cut without its whole
    // text in a tooltip.
    void everyKindFollowsTheInterfaceSize()
    {
        QmlViewFixture fixture;
        QVERIFY(openDefinitionProject(fixture, fixturePath(QStringLiteral("widgetlist-ecu.ini")), false));
        DashboardController *dashboard = fixture.services.app.dashboard();
        const QVariantList rows{QVariantMap{{"channelName", "rpm"}, {"displayName", "Engine speed"}, {"decimalPlaces", 0}, {"units", "rpm"}},
                                QVariantMap{{"channelName", "map"}, {"displayName", "Manifold pressure"}, {"decimalPlaces", 0}, {"units", "kPa"}}};
        const QVariantList scalars{QVariantMap{{"fieldName", "idleTarget"}, {"displayName", "Idle target"}}};
        // {kind, properties, the texts' object name prefixes}
        const QList<std::tuple<QString, QVariantMap, QStringList>> kinds{
            {"Gauge", {{"title", "Engine speed"}, {"units", "rpm"}, {"max", 8000}}, {"gaugeTitle:"}},
            {"Readout", {{"title", "Manifold pressure"}, {"units", "kPa"}}, {"readoutTitle:", "readoutUnits:"}},
            {"Readout", {{"title", "Coolant"}, {"units", "C"}}, {"readoutTitle:"}},
            {"Numeric", {{"labelPosition", "top"}, {"title", "Boost"}}, {"widgetReadoutTitle:"}},
            {"Numeric", {{"labelPosition", "bottom"}, {"title", "Boost"}, {"units", "kPa"}}, {"widgetReadoutCaption:"}},
            {"Numeric", {{"title", "Boost"}, {"units", "kPa"}}, {"widgetNumericTitle:"}},
            {"Indicator", {{"title", "Fan"}}, {"widgetIndicatorTitle:"}},
            {"TextIndicator", {{"offText", "Oil Pres. Protect OFF"}, {"onText", "Oil Pres. Protect ON"}}, {"widgetIndicatorText:"}},
            {"TextIndicator", {{"offText", "Fan OFF"}, {"onText", "Fan ON"}}, {"widgetIndicatorText:"}},
            {"ChannelList", {{"title", "Engine"}, {"channelListItems", rows}}, {"widgetListTitle:", "widgetChannelLabel:@:0", "widgetChannelValue:@:1"}},
            {"ScalarList", {{"title", "Idle"}, {"scalarListItems", scalars}}, {"widgetListTitle:", "widgetScalarLabel:@:0"}},
            {"Text", {{"staticText", "Shift at 7000"}, {"fontSize", 20}}, {"dashboardText:"}},
            {"Button", {{"title", "Log"}}, {"dashboardButtonTitle:"}},
        };
        // The sizes of the default layout's widgets, in layout units.
        const QList<QSize> boxes{{300, 300}, {230, 85}, {230, 100}, {200, 100}, {200, 100}, {200, 100}, {150, 40},
                                 {144, 32}, {144, 32}, {270, 100}, {270, 70}, {300, 60}, {120, 50}};
        QVariantList records;
        QStringList names;
        // The value digits, which fill their box: no larger title takes their room.
        QStringList digitNames;
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            const auto &[kind, props, texts] = kinds.at(i);
            const QString id = dashboard->addWidget(kind, QStringLiteral("rpm"));
            QVariantMap all = props;
            all.insert({{"x", 0}, {"y", 0}, {"width", boxes.at(i).width()}, {"height", boxes.at(i).height()}});
            QVERIFY2(dashboard->applyWidgetProperties(id, all), qPrintable(kind + u' ' + dashboard->transferError()));
            records << dashboard->widgetById(id);
            if (kind == QStringLiteral("Gauge"))
                digitNames << QStringLiteral("gaugeValue:") + id;
            else if (kind == QStringLiteral("Readout"))
                digitNames << QStringLiteral("readoutValue:") + id;
            for (const QString &text : texts)
                names << (text.contains(u'@') ? QString(text).replace(u'@', id) : text + id);
        }
        const QByteArray qml = R"(
Item {
    property var records: []
    Rectangle { anchors.fill: parent; color: Theme.appBackground }
    Repeater {
        model: parent.records
        DashboardWidgetItem {
            required property var modelData
            required property int index
            widgetData: modelData
            scaleFactor: 0.55
            editMode: false
            x: 10 + (index % 4) * 180
            y: 10 + Math.floor(index / 4) * 180
        }
    }
})";
        QQuickItem *page = fixture.show(qml, QSize(1280, 800));
        QVERIFY(page);
        page->setProperty("records", records);
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        QMap<double, QMap<QString, int>> drawn;
        QMap<double, QSet<QString>> bound;
        QMap<double, QMap<QString, int>> digits;
        for (const double size : {1.0, 1.5}) {
            fixture.services.theme.setUiScale(size);
            for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
                fixture.services.theme.setThemeName(theme);
                QVERIFY(fixture.nextFrame());
                QVERIFY(fixture.window->grabWindow().save(
                    QDir(folder).filePath(QStringLiteral("interface-kinds-%1-%2.png").arg(size * 100).arg(theme.toLower()))));
            }
            const QStringList cut = textsCut(page);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("at %1 %: ").arg(size * 100) + cut.join(QStringLiteral("\n"))));
            for (const QString &name : std::as_const(names)) {
                QQuickItem *text = QmlViewFixture::findItem(page, name);
                QVERIFY2(text && text->isVisible(), qPrintable(name));
                drawn[size].insert(name, drawnPixelSize(text));
                if (boxBound(text))
                    bound[size].insert(name);
            }
            for (const QString &name : std::as_const(digitNames)) {
                QQuickItem *text = QmlViewFixture::findItem(page, name);
                QVERIFY2(text && text->isVisible(), qPrintable(name));
                digits[size].insert(name, drawnPixelSize(text));
            }
        }
        QStringList smaller;
        for (const QString &name : std::as_const(names)) {
            const int at100 = drawn.value(1.0).value(name);
            const int at150 = drawn.value(1.5).value(name);
            if (at150 < at100 || (at150 == at100 && !bound.value(1.5).contains(name)))
                smaller << QStringLiteral("%1: %2 px at 100 %, %3 px at 150 %").arg(name).arg(at100).arg(at150);
        }
        for (const QString &name : std::as_const(digitNames)) {
            if (digits.value(1.5).value(name) < digits.value(1.0).value(name))
                smaller << QStringLiteral("value digits %1: %2 px at 100 %, %3 px at 150 %")
                               .arg(name)
                               .arg(digits.value(1.0).value(name))
                               .arg(digits.value(1.5).value(name));
        }
        QVERIFY2(smaller.isEmpty(), qPrintable(smaller.join(QStringLiteral("\n"))));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(u'\n')));
    }
};

QTEST_MAIN(DashboardInterfaceSizeTest)
#include "tst_dashboardinterfacesize.moc"
