// Dialogs as a tuner reads them, measured on the layout fixture: no value,
// unit or editor outside its row, panel or the reachable area (a dialog too
// wide for its window scrolls sideways), units and option texts whole, live
// values in the definition's digits, headings of dialogs without a title,
// and a field line whose condition lacks its comma. Every case is drawn in
// Dark and Light into <build>/test-artifacts/dialogs-layout/.

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"

#include "TestSupport.h"
#include "dialogs/DialogController.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool startsWithAny(const QString &name, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

// The visible items below root whose object name begins with a prefix.
void collect(QQuickItem *root, const QStringList &prefixes, QList<QQuickItem *> &out)
{
    if (!root || !root->isVisible())
        return;
    if (startsWithAny(root->objectName(), prefixes))
        out.append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, prefixes, out);
}

QQuickItem *ancestorNamed(QQuickItem *item, const QString &name)
{
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->objectName() == name)
            return up;
    }
    return nullptr;
}

// Whether inner lies inside outer from left to right, to half a pixel.
bool within(const QRectF &inner, const QRectF &outer)
{
    return inner.left() >= outer.left() - 0.5 && inner.right() <= outer.right() + 0.5;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("[%1 … %2]").arg(r.left()).arg(r.right());
}

} // namespace

class DialogLayoutTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    QTemporaryDir projects;
    int projectCount = 0;

    bool openProject()
    {
        return fixture->services.app.createProject(QStringLiteral("p%1").arg(++projectCount), projects.path(), QString(),
                                                   fixturePath(QStringLiteral("dialogs-layout.ini")),
                                                   {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                                    {QStringLiteral("workOffline"), true}});
    }
    QQuickItem *showDialog(const QString &id, QSize size)
    {
        QQuickItem *view = fixture->show(QStringLiteral("DialogView { dialogId: \"%1\" }").arg(id).toUtf8(), size);
        if (view) {
            fixture->nextFrame();
            fixture->nextFrame();
        }
        return view;
    }
    void grab(const QString &name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/dialogs-layout"));
        QDir().mkpath(folder);
        fixture->window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    QQuickItem *find(QQuickItem *root, const QString &name) { return QmlViewFixture::findItem(root, name); }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        QVERIFY(openProject());
    }
    void cleanup() { fixture.reset(); }

    // Every value box, unit, drop-down and check box lies within its row,
    // every row within its panel, and every row within the area the pane
    // can show: a dialog wider than its window scrolls sideways, and
    // scrolled to its end shows its last value whole.
    void nothingCutOff_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("mustScroll"); // else it scrolls only when it must
        for (const char *theme : {"Dark", "Light"}) {
            const QString t = QString::fromLatin1(theme);
            QTest::addRow("five columns at 1280, %s", theme) << "fiveColumns" << QSize(1280, 800) << t << false;
            QTest::addRow("five columns at 760, %s", theme) << "fiveColumns" << QSize(760, 620) << t << false;
            QTest::addRow("one column wider than the window, %s", theme) << "longTexts" << QSize(320, 620) << t << true;
            QTest::addRow("PID panel at 760, %s", theme) << "pidPanel" << QSize(760, 620) << t << false;
            QTest::addRow("PID panel at 1280, %s", theme) << "pidPanel" << QSize(1280, 800) << t << false;
            QTest::addRow("long texts at 760, %s", theme) << "longTexts" << QSize(760, 620) << t << false;
            QTest::addRow("long texts at 480, %s", theme) << "longTexts" << QSize(480, 620) << t << false;
        }
    }
    void nothingCutOff()
    {
        QFETCH(QString, dialog);
        QFETCH(QSize, size);
        QFETCH(QString, theme);
        QFETCH(bool, mustScroll);
        fixture->services.theme.setThemeName(theme);
        QQuickItem *view = showDialog(dialog, size);
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("%1-%2x%3-%4").arg(dialog).arg(size.width()).arg(size.height()).arg(theme));

        auto *pane = qobject_cast<QQuickItem *>(find(view, QStringLiteral("dialogScroll")));
        QVERIFY(pane);
        QQuickItem *content = pane->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        const QList<QQuickItem *> rows = QmlViewFixture::findAll(view, QStringLiteral("dialogField"));
        QVERIFY(!rows.isEmpty());
        double rightmost = 0;
        for (QQuickItem *row : rows) {
            const QRectF rowRect = sceneRect(row);
            QList<QQuickItem *> parts;
            collect(row, {QStringLiteral("dialogValue:"), QStringLiteral("dialogUnits:"), QStringLiteral("dialogCombo:"),
                          QStringLiteral("dialogCheck:"), QStringLiteral("dialogCaption:")},
                    parts);
            for (QQuickItem *part : parts) {
                QVERIFY2(within(sceneRect(part), rowRect),
                         qPrintable(part->objectName() + " " + describe(sceneRect(part)) + " outside its row "
                                    + describe(rowRect)));
                if (part->objectName().startsWith(QStringLiteral("dialogValue:")))
                    QVERIFY2(part->width() >= 159.5, qPrintable(part->objectName()));
                if (part->objectName().startsWith(QStringLiteral("dialogUnits:")))
                    QVERIFY2(!part->property("truncated").toBool(), qPrintable(part->objectName() + " is cut off"));
            }
            if (QQuickItem *card = ancestorNamed(row, QStringLiteral("dialogPanelCard")))
                QVERIFY2(within(rowRect, sceneRect(card)),
                         qPrintable(QStringLiteral("row %1 outside its panel %2").arg(describe(rowRect), describe(sceneRect(card)))));
            rightmost = std::max(rightmost, row->mapRectToItem(content, QRectF(0, 0, row->width(), row->height())).right());
        }
        const double contentWidth = pane->property("contentWidth").toDouble();
        QVERIFY2(rightmost <= contentWidth + 0.5,
                 qPrintable(QStringLiteral("a row ends at %1, the content at %2").arg(rightmost).arg(contentWidth)));
        QQuickItem *sideBar = find(view, QStringLiteral("dialogSideScroll"));
        QVERIFY(sideBar);
        const bool scrollsSideways = contentWidth > pane->width() + 0.5;
        if (mustScroll)
            QVERIFY(scrollsSideways);
        QCOMPARE(sideBar->isVisible(), scrollsSideways);
        if (scrollsSideways) {
            // Scrolled to its end, the last row's value shows whole.
            pane->setProperty("contentX", contentWidth - pane->width());
            QVERIFY(fixture->nextFrame());
            grab(QStringLiteral("%1-%2x%3-%4-scrolled").arg(dialog).arg(size.width()).arg(size.height()).arg(theme));
            QQuickItem *last = rows.last();
            QList<QQuickItem *> values;
            collect(last, {QStringLiteral("dialogValue:"), QStringLiteral("dialogCombo:")}, values);
            QVERIFY(!values.isEmpty());
            const QRectF shown = sceneRect(values.last());
            QVERIFY2(shown.left() >= -0.5 && shown.right() <= fixture->window->width() + 0.5, qPrintable(describe(shown)));
        }
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // At every interface size each dialog's captions, choices, values and
    // units read whole in a window of 1280 x 800, and in the main window's
    // pane of that window (860 x 420 at 150 %): a drop-down as wide as
    // its longest choice, or, where the row has no room for that, with the
    // choice elided and whole in its tooltip; never a choice under the
    // drop-down's arrow.
    void textsReadWholeAtEveryInterfaceSize_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        for (const char *dialog : {"idleColumns", "fiveColumns", "pidPanel", "longTexts"}) {
            for (const double scale : {0.75, 1.0, 1.5}) {
                QTest::addRow("%s at %d %%", dialog, qRound(scale * 100)) << QString::fromLatin1(dialog) << scale
                                                                        << QSize(1280, 800);
                QTest::addRow("%s at %d %% in the pane", dialog, qRound(scale * 100))
                    << QString::fromLatin1(dialog) << scale << QSize(860, 420);
            }
        }
    }
    void textsReadWholeAtEveryInterfaceSize()
    {
        QFETCH(QString, dialog);
        QFETCH(double, scale);
        QFETCH(QSize, size);
        fixture->services.theme.setUiScale(scale);
        // The longest choices shown.
        QVERIFY(fixture->services.app.setTuneFieldValue(QStringLiteral("idleType"), 7));
        QVERIFY(fixture->services.app.setTuneFieldValue(QStringLiteral("injMode"), 2));
        QQuickItem *view = showDialog(dialog, size);
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("%1-%2x%3-%4").arg(dialog).arg(size.width()).arg(size.height()).arg(qRound(scale * 100)));
        QStringList cut;
        for (QQuickItem *row : QmlViewFixture::findAll(view, QStringLiteral("dialogField")))
            cut << textsCut(row);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // Side by side columns that do not fit the window wrap onto further
    // lines: every value of every column can be read without a sideways
    // scroll, and the columns keep the definition's order.
    void columnsWrapToTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("lines");
        for (const char *theme : {"Dark", "Light"}) {
            QTest::addRow("at 1280, %s", theme) << QSize(1280, 800) << QString::fromLatin1(theme) << 2;
            QTest::addRow("at 760, %s", theme) << QSize(760, 620) << QString::fromLatin1(theme) << 5;
        }
    }
    void columnsWrapToTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(QString, theme);
        QFETCH(int, lines);
        fixture->services.theme.setThemeName(theme);
        QQuickItem *view = showDialog(QStringLiteral("fiveColumns"), size);
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("fiveColumns-wrapped-%1x%2-%3").arg(size.width()).arg(size.height()).arg(theme));
        auto *pane = qobject_cast<QQuickItem *>(find(view, QStringLiteral("dialogScroll")));
        QVERIFY(pane);
        QVERIFY2(pane->property("contentWidth").toDouble() <= pane->width() + 0.5,
                 qPrintable(QStringLiteral("content %1 wide in a pane of %2")
                                .arg(pane->property("contentWidth").toDouble()).arg(pane->width())));
        QVERIFY(!find(view, QStringLiteral("dialogSideScroll"))->isVisible());

        // Each bank's panel lies inside the window; banks of one line share
        // a top, and a bank on a later line lies below the whole line above.
        QList<QRectF> banks;
        for (const char *name : {"colA", "colB", "colC", "colD", "colE"}) {
            QQuickItem *panel = find(view, QStringLiteral("dialogPanel:") + QString::fromLatin1(name));
            QVERIFY2(panel, name);
            banks.append(sceneRect(panel));
            QVERIFY2(banks.last().left() >= -0.5 && banks.last().right() <= size.width() + 0.5,
                     qPrintable(QString::fromLatin1(name) + " " + describe(banks.last())));
        }
        QList<double> tops;
        for (const QRectF &bank : std::as_const(banks)) {
            if (tops.isEmpty() || bank.top() > tops.last() + 0.5)
                tops.append(bank.top());
        }
        QCOMPARE(tops.size(), lines);
        for (qsizetype i = 1; i < banks.size(); ++i) {
            if (banks.at(i).top() > banks.at(i - 1).top() + 0.5)
                QVERIFY(banks.at(i).left() <= banks.at(i - 1).left() + 0.5);
            else
                QVERIFY(banks.at(i).left() > banks.at(i - 1).right());
        }
        QList<QQuickItem *> values;
        collect(view, {QStringLiteral("dialogValue:")}, values);
        QCOMPARE(values.size(), 20);
        for (QQuickItem *value : std::as_const(values))
            QVERIFY2(sceneRect(value).right() <= size.width() + 0.5, qPrintable(value->objectName()));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // A dialog of rows and panels keeps its natural size at the top left:
    // no value a page's width away from its caption, no panel stretched to
    // the window's height under a few rows.
    void naturalSize_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("single column") << "longTexts";
        QTest::newRow("nested side by side") << "pidPanel";
        QTest::newRow("five columns") << "fiveColumns";
    }
    void naturalSize()
    {
        QFETCH(QString, dialog);
        QQuickItem *view = showDialog(dialog, {1280, 800});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("%1-natural").arg(dialog));
        QQuickItem *panel = find(view, QStringLiteral("dialogPanel:") + dialog);
        QVERIFY(panel);
        QVERIFY2(panel->height() <= panel->implicitHeight() + 0.5,
                 qPrintable(QStringLiteral("%1 high for %2").arg(panel->height()).arg(panel->implicitHeight())));
        QVERIFY(panel->width() <= std::max(panel->implicitWidth(), 1280.0 - 16) + 0.5);
        QCOMPARE(sceneRect(panel).topLeft(), QPointF(4, sceneRect(panel).top()));
        for (QQuickItem *card : QmlViewFixture::findAll(view, QStringLiteral("dialogPanelCard")))
            QVERIFY2(card->height() <= 300, qPrintable(QStringLiteral("a panel card %1 high").arg(card->height())));
        // Within a row the value box stands next to its caption's text.
        for (QQuickItem *row : QmlViewFixture::findAll(view, QStringLiteral("dialogField"))) {
            QList<QQuickItem *> captions;
            collect(row, {QStringLiteral("dialogCaption:")}, captions);
            QVERIFY(!captions.isEmpty());
            const double gap = row->width() - captions.first()->property("implicitWidth").toDouble();
            QVERIFY2(gap < 520, qPrintable(QStringLiteral("%1 px of row beside the caption's text").arg(gap)));
        }
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // Within one panel every value box starts at one x whatever its
    // caption's or units' width or its row's nesting depth; a check box and
    // a preset picker start there too.
    void valueColumn_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("editorCount");
        QTest::newRow("captions and units of every width") << "aligned" << 5;
        QTest::newRow("panels nested two deep") << "nested" << 5;
        QTest::newRow("four framed panels deep") << "deepNested" << 7;
    }
    void valueColumn()
    {
        QFETCH(QString, dialog);
        QFETCH(int, editorCount);
        for (const QSize size : {QSize(1280, 800), QSize(760, 620)}) {
            QQuickItem *view = showDialog(dialog, size);
            QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
            grab(QStringLiteral("%1-%2").arg(dialog).arg(size.width()));
            QList<QQuickItem *> editors;
            collect(view, {QStringLiteral("dialogValue:"), QStringLiteral("dialogCheck:"), QStringLiteral("dialogSelector:")},
                    editors);
            QCOMPARE(editors.size(), editorCount);
            const double x = sceneRect(editors.first()).left();
            for (QQuickItem *editor : std::as_const(editors))
                QVERIFY2(qAbs(sceneRect(editor).left() - x) < 1,
                         qPrintable(QStringLiteral("%1 starts at %2, the first value at %3")
                                        .arg(editor->objectName()).arg(sceneRect(editor).left()).arg(x)));
            QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
        }
    }

    // A slider's handle is no taller than the value box beside it and
    // stays inside its row.
    void sliderFitsItsRow()
    {
        QQuickItem *view = showDialog(QStringLiteral("sliders"), {760, 620});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("sliders"));
        QQuickItem *slider = find(view, QStringLiteral("dialogSlider:idleStep"));
        QQuickItem *box = find(view, QStringLiteral("dialogValue:idleStep"));
        QVERIFY(slider && box);
        auto *handle = slider->property("handle").value<QQuickItem *>();
        QVERIFY(handle);
        QVERIFY2(handle->height() <= box->height() && handle->width() <= box->height(),
                 qPrintable(QStringLiteral("handle %1 x %2 beside a box %3 high")
                                .arg(handle->width()).arg(handle->height()).arg(box->height())));
        QQuickItem *row = ancestorNamed(slider, QStringLiteral("dialogField"));
        QVERIFY(row);
        const QRectF inRow = sceneRect(handle);
        QVERIFY2(inRow.top() >= sceneRect(row).top() - 0.5 && inRow.bottom() <= sceneRect(row).bottom() + 0.5,
                 qPrintable(QStringLiteral("handle %1 … %2 in a row %3 … %4")
                                .arg(inRow.top()).arg(inRow.bottom()).arg(sceneRect(row).top()).arg(sceneRect(row).bottom())));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // Units read whole ("kPa (absolute)"), a drop-down is as wide as its
    // longest option, and its open list too, with a scroll bar shown when
    // the list is longer than it.
    void longTextsReadWhole()
    {
        QQuickItem *view = showDialog(QStringLiteral("longTexts"), {1280, 800});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *units = find(view, QStringLiteral("dialogUnits:mapSensor"));
        QVERIFY(units);
        QCOMPARE(units->property("text").toString(), QStringLiteral("kPa (absolute)"));
        QVERIFY(!units->property("truncated").toBool());

        QQuickItem *mode = find(view, QStringLiteral("dialogCombo:injMode"));
        QVERIFY(mode);
        const QFontMetricsF metrics(mode->property("font").value<QFont>());
        const double longest = metrics.horizontalAdvance(QStringLiteral("Sequential with a very long option label"));
        QVERIFY2(mode->width() >= longest + 12, qPrintable(QStringLiteral("%1 for %2").arg(mode->width()).arg(longest)));

        QQuickItem *pins = find(view, QStringLiteral("dialogCombo:inputPin"));
        QVERIFY(pins);
        QObject *popup = pins->property("popup").value<QObject *>();
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY(fixture->nextFrame());
        grab(QStringLiteral("longTexts-open-list"));
        const double widest = metrics.horizontalAdvance(QStringLiteral("Input pin number 63"));
        QVERIFY(popup->property("width").toDouble() >= widest + 12);
        QQuickItem *bar = find(fixture->window->contentItem(), QStringLiteral("comboScrollBar"));
        if (!bar) {
            // Popups live in the window's overlay.
            const QList<QQuickItem *> all = fixture->window->contentItem()->parentItem()->childItems();
            for (QQuickItem *child : all) {
                if ((bar = find(child, QStringLiteral("comboScrollBar"))))
                    break;
            }
        }
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // Live values show the definition's digits for their channel. A gauge
    // the dialog declares is the dashboard's dial of that gauge, square, in
    // the panel's flow: inside the panel, clear of the rows and of each
    // other; a runtime value row shows the channel's own digits.
    void liveValuesInTheirDigits_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Dark") << "Dark";
        QTest::newRow("Light") << "Light";
    }
    void liveValuesInTheirDigits()
    {
        QFETCH(QString, theme);
        fixture->services.theme.setThemeName(theme);
        QQuickItem *view = showDialog(QStringLiteral("liveValues"), {1280, 800});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("liveValues-1280x800-") + theme);
        QQuickItem *panel = find(view, QStringLiteral("dialogPanel:liveValues"));
        QVERIFY(panel);
        const QRectF panelRect = sceneRect(panel);
        const struct {
            const char *gauge, *value, *title, *lowLabel, *highLabel;
        } dials[] = {{"tpsVoltsGauge", "0.000", "TPS sensor (V)", "0", "5"}, {"sparkGauge", "0", "Spark count", "0", "65535"}};
        QList<QRectF> taken;
        for (const auto &expected : dials) {
            const QString name = QString::fromLatin1(expected.gauge);
            QQuickItem *dial = find(view, QStringLiteral("dialogGauge:") + name);
            QVERIFY2(dial, expected.gauge);
            const QString wid = QStringLiteral("iniGauge:") + name;
            QVERIFY(find(dial, QStringLiteral("gaugeCanvas:") + wid));
            QVERIFY2(!find(dial, QStringLiteral("gaugeValue:") + name), "drawn as a text row");
            QCOMPARE(find(dial, QStringLiteral("gaugeValue:") + wid)->property("text").toString(),
                     QString::fromLatin1(expected.value));
            QCOMPARE(find(dial, QStringLiteral("gaugeTitle:") + wid)->property("text").toString().replace(u'\n', u' '),
                     QString::fromLatin1(expected.title));
            QQuickItem *widget = find(dial, QStringLiteral("dashboardWidget:") + wid);
            QVERIFY(widget);
            const QRectF r = sceneRect(widget);
            QVERIFY2(r.width() >= 120 && qFuzzyCompare(r.width(), r.height()), qPrintable(describe(r)));
            QVERIFY2(within(r, panelRect) && r.bottom() <= panelRect.bottom() + 0.5, qPrintable(describe(r)));
            taken << r.adjusted(0.5, 0.5, -0.5, -0.5);
            // The title clears the tick labels at the ends of the dial
            // (drawn 30 degrees either side of straight down).
            const double radius = r.width() / 2 - 8;
            const double labelRadius = radius - std::max(2.0, 0.09 * radius) / 2 - 0.26 * radius;
            QFont labelFont(QStringLiteral("sans-serif"));
            labelFont.setPixelSize(int(std::max(7.0, 0.11 * radius)));
            const QFontMetricsF labelMetrics(labelFont);
            const QRectF titleRect = sceneRect(find(dial, QStringLiteral("gaugeTitle:") + wid));
            for (const auto &[degrees, label] : {std::pair{30.0, expected.lowLabel}, std::pair{330.0, expected.highLabel}}) {
                const double a = (degrees + 90) * M_PI / 180;
                const QPointF centre(r.center().x() + labelRadius * std::cos(a), r.center().y() + labelRadius * std::sin(a));
                const QSizeF box(labelMetrics.horizontalAdvance(QString::fromLatin1(label)), labelFont.pixelSize());
                const QRectF labelRect(centre - QPointF(box.width() / 2, box.height() / 2), box);
                QVERIFY2(!titleRect.intersects(labelRect),
                         qPrintable(QStringLiteral("title %1 and label %2 %3").arg(describe(titleRect), label, describe(labelRect))));
            }
        }
        const QList<QPair<QString, QString>> rows{{QStringLiteral("afr"), QStringLiteral("0.00 AFR")},
                                                  {QStringLiteral("rpm"), QStringLiteral("0 rpm")}};
        for (const auto &[channel, text] : rows) {
            QQuickItem *value = find(view, QStringLiteral("gaugeValue:") + channel);
            QVERIFY2(value, qPrintable(channel));
            QCOMPARE(value->property("text").toString(), text);
            taken << sceneRect(value).adjusted(0.5, 0.5, -0.5, -0.5);
        }
        for (qsizetype i = 0; i < taken.size(); ++i) {
            for (qsizetype j = i + 1; j < taken.size(); ++j)
                QVERIFY2(!taken.at(i).intersects(taken.at(j)), qPrintable(QStringLiteral("%1 and %2 overlap").arg(i).arg(j)));
        }
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // A dialog without a title is headed by the menu entry that opens it;
    // a field without a label shows its name.
    void headings()
    {
        QQuickItem *view = showDialog(QStringLiteral("noTitle"), {760, 620});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("noTitle"));
        QCOMPARE(find(view, QStringLiteral("dialogHeading"))->property("text").toString(),
                 QStringLiteral("Idle control settings"));
        QCOMPARE(find(view, QStringLiteral("dialogCaption:idleTarget"))->property("text").toString(),
                 QStringLiteral("idleTarget"));
        QStringList captions;
        for (QQuickItem *caption : QmlViewFixture::findAll(view, QStringLiteral("dialogCaption:idleStep")))
            captions << caption->property("text").toString();
        QCOMPARE(captions, QStringList({QStringLiteral("idleStep"), QStringLiteral("Idle step count")}));
    }

    // The trigger wizard takes the advance channel the definition has,
    // whatever its name.
    void triggerWizardFindsTheAdvance()
    {
        const QVariantMap screen = fixture->services.app.dialogs()->buildDialog(QStringLiteral("std_trigwiz"));
        QVariantMap wizard;
        for (const QVariant &item : screen.value(QStringLiteral("items")).toList()) {
            if (item.toMap().value(QStringLiteral("kind")) == QLatin1String("stdTrigWiz"))
                wizard = item.toMap();
        }
        QCOMPARE(wizard.value(QStringLiteral("channel")).toString(), QStringLiteral("ignitionAdvance"));
    }

    // "name { condition }" without its comma: the row edits that field and
    // follows the condition.
    void conditionWithoutComma()
    {
        AppController &app = fixture->services.app;
        QVERIFY(app.setTuneFieldValue(QStringLiteral("bypassOn"), 0));
        QQuickItem *view = showDialog(QStringLiteral("commaless"), {760, 620});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        grab(QStringLiteral("commaless"));
        QQuickItem *box = find(view, QStringLiteral("dialogValue:bypassPin"));
        QVERIFY(box);
        QVERIFY(!box->isEnabled());
        QVERIFY(app.setTuneFieldValue(QStringLiteral("bypassPin"), 7));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("bypassOn"), 1));
        QVERIFY(fixture->nextFrame());
        box = find(view, QStringLiteral("dialogValue:bypassPin"));
        QVERIFY(box->isEnabled());
        QCOMPARE(box->property("text").toString(), QStringLiteral("7"));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }
};

QTEST_MAIN(DialogLayoutTest)
#include "tst_dialoglayout.moc"
