// The text view on the pages a tuner opens tables on, at 1280 x 800 in the
// dark and the light theme: a legacy dashboard imported as a page keeps the
// text view off its widgets (placed where none stands, or shown above them
// while something is open when the page has no room), and a table opened
// there shows all its rows with no widget over its cells; a right click on
// a table, a curve, a dialog or the text view, in the text view or in a
// widget, on the Main page, the Tuning page and an imported page, opens only
// that editor's own menu, and one on the empty text view the layout menu;
// a table, curve or dialog opened there stands above the page's widgets,
// and a dialog wider than an imported page's floating panel widens it.
// Grabs go to <build>/test-artifacts/dashboard/.

#include "GridRowsShown.h"
#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"

#include <QDir>

namespace {

const QString kDefinition = QStringLiteral("tables-ecu.ini");

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Overlap with positive area.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

QRectF canvasRect(const QVariantMap &map)
{
    return {map.value("x").toDouble(), map.value("y").toDouble(), map.value("width").toDouble(),
            map.value("height").toDouble()};
}

} // namespace

class DashboardPageAreaTest : public QObject
{
    Q_OBJECT

    QmlViewFixture *f = nullptr;
    QQuickItem *view = nullptr;

    DashboardController *dash() { return f->services.app.dashboard(); }
    QQuickItem *item(const QString &name) const { return QmlViewFixture::findItem(view, name); }
    QObject *object(const QString &name) const { return QmlViewFixture::find(view, name); }
    // Whether a menu of that name is open: the view's own, or that of a
    // table editor anywhere in it (those in widgets hang below the widget
    // items, outside the view's object tree).
    bool opened(const QString &name) const
    {
        QList<QQuickItem *> roots = QmlViewFixture::findAll(view, QStringLiteral("tableEditorView"));
        roots.prepend(view);
        for (QQuickItem *root : std::as_const(roots)) {
            for (QObject *menu : root->findChildren<QObject *>(name)) {
                if (menu->property("opened").toBool())
                    return true;
            }
        }
        return false;
    }

    bool showView()
    {
        view = f->show("DashboardView {}", {1280, 800});
        return view && f->nextFrame();
    }
    // Appends the fixture's legacy dashboard to the Tuning layout as the
    // active page, as Import Dashboard… into "Tuning" does.
    bool importLegacy(const QString &fixture)
    {
        if (!dash()->importDashboard(fixturePath(fixture), QStringLiteral("tuning")))
            return false;
        return dash()->activePageIndex() == dash()->pages().size() - 1;
    }
    static QString names(const QList<QQuickItem *> &items)
    {
        QStringList list;
        for (const QQuickItem *shown : items)
            list << shown->objectName();
        return list.join(u' ');
    }
    // A point of the page's canvas in reference units, in window pixels.
    QPoint at(QPointF reference) const
    {
        QQuickItem *host = item("dashboardCanvasHost");
        return host->mapToScene(QPointF(reference.x() * host->property("scaleX").toDouble(),
                                        reference.y() * host->property("scaleY").toDouble()))
            .toPoint();
    }
    // The widget items that are drawn over the text view.
    QList<QQuickItem *> widgetsAbove(const QQuickItem *textView) const
    {
        QList<QQuickItem *> above;
        for (QQuickItem *child : textView->parentItem()->childItems()) {
            if (child->objectName().startsWith(QLatin1String("dashboardWidget:")) && child->isVisible()
                && child->z() >= textView->z())
                above << child;
        }
        return above;
    }
    // The centre of the value cell (row, column) of a table editor view.
    static QPoint cellCentre(QQuickItem *tableView, int row, int column)
    {
        QQuickItem *grid = QmlViewFixture::findItem(tableView, QStringLiteral("tableGrid"));
        QQuickItem *content = grid ? grid->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content)
            return {};
        for (QQuickItem *cell : content->childItems()) {
            if (cell->isVisible() && cell->property("row").toInt() == row && cell->property("column").toInt() == column)
                return sceneRect(cell).center().toPoint();
        }
        return {};
    }
    void rightClick(QPoint point)
    {
        QTest::mousePress(f->window.get(), Qt::RightButton, {}, point);
        QTest::mouseRelease(f->window.get(), Qt::RightButton, {}, point);
    }

private slots:
    void init()
    {
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, kDefinition));
        QVERIFY(dash()->hasLayout());
    }
    void cleanup()
    {
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(u'\n')));
        delete f;
        f = nullptr;
        view = nullptr;
    }

    // An imported page's text view stands where none of its widgets is: in
    // the room the page leaves, or, with no room, only while something is
    // open and above the widgets; the VE table opened there shows all 16
    // rows, none of its cells under a widget.
    void importedPageKeepsTheTextViewOffItsWidgets_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("room");
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            QTest::addRow("readouts, %s", qPrintable(theme)) << "tuning-readouts.dash" << theme << true;
            QTest::addRow("full cluster, %s", qPrintable(theme)) << "full-cluster.dash" << theme << false;
        }
    }
    void importedPageKeepsTheTextViewOffItsWidgets()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, theme);
        QFETCH(bool, room);
        f->services.theme.setThemeName(theme);
        QVERIFY(showView());
        QVERIFY(importLegacy(fixture));
        QVERIFY(f->nextFrame());
        const QVariantList widgets = dash()->widgets();
        QVERIFY(widgets.size() >= 12);
        // The cluster's own black stays behind its own colours in either
        // theme: white text is not turned to the light theme's dark.
        QVERIFY(!dash()->backgroundColor().isEmpty());
        for (const QVariant &widget : widgets) {
            const QVariantMap record = widget.toMap();
            QQuickItem *shown = item(QStringLiteral("dashboardWidget:") + record.value("id").toString());
            QVERIFY(shown);
            QCOMPARE(shown->property("wd").toMap().value("foregroundColor"), record.value("foregroundColor"));
        }

        // The stored area, and the one drawn, lie over no widget.
        const QVariantMap area = dash()->textViewArea();
        QCOMPARE(area.value("floating").toBool(), !room);
        QQuickItem *textView = item("textViewHost");
        if (room) {
            for (const QVariant &widget : widgets)
                QVERIFY2(!overlaps(canvasRect(area), canvasRect(widget.toMap())),
                         qPrintable(widget.toMap().value("title").toString()));
            QVERIFY(textView->isVisible());
            QVERIFY(area.value("width").toDouble() >= 600 && area.value("height").toDouble() >= 400);
        } else {
            QVERIFY(!textView->isVisible());
        }
        for (QQuickItem *widget : widgetsAbove(textView))
            QVERIFY2(!textView->isVisible() || !overlaps(sceneRect(textView), sceneRect(widget)),
                     qPrintable(widget->objectName()));

        f->services.app.navigate(QStringLiteral("veTbl"));
        QVERIFY(f->nextFrame());
        QVERIFY(textView->isVisible());
        QQuickItem *table = item("tableEditorView");
        QVERIFY(table);
        QTRY_VERIFY(table->property("hasTable").toBool());
        QVERIFY(f->nextFrame());
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const QString name = QStringLiteral("imported-%1-%2.png").arg(room ? "room" : "no-room", theme.toLower());
        QVERIFY(f->window->grabWindow().save(folder + u'/' + name));

        // Whole: every row in the grid's viewport, the panel inside the
        // canvas, the rows high enough to read.
        const GridRowsShown rows = gridRowsShown(table);
        QVERIFY2(rows.rows == 16 && rows.shown == rows.rows, qPrintable(rows.text()));
        QVERIFY2(table->property("rowUnit").toDouble() >= 14,
                 qPrintable(QString::number(table->property("rowUnit").toDouble())));
        QVERIFY(sceneRect(item("dashboardCanvasHost")).contains(sceneRect(textView)));
        // Readable: no widget drawn over its cells.
        const QRectF cells = sceneRect(QmlViewFixture::findItem(table, QStringLiteral("tableGrid")));
        for (QQuickItem *widget : widgetsAbove(textView))
            QVERIFY2(!overlaps(cells, sceneRect(widget)), qPrintable(widget->objectName()));
    }

    // A table, curve or dialog opened on a page is drawn above a gauge
    // standing in the text view's area and takes the right click there; once
    // closed, the gauge is on top again (the page without room then shows
    // no text view at all).
    void openedEditorStandsAboveTheWidgets_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("theme");
        for (const char *page : {"main", "tuning", "imported", "imported, no room"}) {
            for (const char *target : {"veTbl", "loadCurve", "limitsRow"})
                QTest::addRow("%s, %s", page, target) << page << target << "Dark";
        }
        QTest::addRow("main, veTbl, light") << "main" << "veTbl" << "Light";
        QTest::addRow("imported, no room, limitsRow, light") << "imported, no room" << "limitsRow" << "Light";
    }
    void openedEditorStandsAboveTheWidgets()
    {
        QFETCH(QString, page);
        QFETCH(QString, target);
        QFETCH(QString, theme);
        f->services.theme.setThemeName(theme);
        QVERIFY(showView());
        if (page == "main")
            dash()->setActivePageIndex(0);
        else if (page == "tuning")
            dash()->setActivePageIndex(1);
        else
            QVERIFY(importLegacy(page == "imported" ? QStringLiteral("tuning-readouts.dash")
                                                    : QStringLiteral("full-cluster.dash")));
        // A gauge in the middle of where the text view shows, above every
        // other widget of the page.
        const QRectF area = canvasRect(dash()->textViewArea());
        const QString gauge = dash()->addWidget(QStringLiteral("Gauge"), QStringLiteral("rpm"));
        QVERIFY(dash()->applyWidgetProperties(gauge, {{"x", area.center().x() - 110}, {"y", area.center().y() - 110},
                                                      {"zIndex", 500}}));
        f->services.app.navigate(target);
        QVERIFY(f->nextFrame());
        QVERIFY(f->nextFrame());
        QQuickItem *textView = item("textViewHost");
        QQuickItem *gaugeItem = item(QStringLiteral("dashboardWidget:") + gauge);
        QVERIFY(textView && gaugeItem);
        QVERIFY(textView->isVisible() && gaugeItem->isVisible());
        QVERIFY(overlaps(sceneRect(textView), sceneRect(gaugeItem)));
        QVERIFY2(widgetsAbove(textView).isEmpty(), qPrintable(names(widgetsAbove(textView))));
        if (target == "veTbl")
            QTRY_VERIFY(item("tableEditorView") && item("tableEditorView")->property("hasTable").toBool());
        QVERIFY(f->nextFrame());
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        const QString name = QStringLiteral("above-%1-%2-%3.png")
                                 .arg(QString(page).replace(QLatin1String(", "), QLatin1String("-")).replace(u' ', u'-'),
                                      target, theme.toLower());
        QVERIFY(f->window->grabWindow().save(folder + u'/' + name));

        // The gauge's centre belongs to the editor there: no widget menu.
        rightClick(sceneRect(gaugeItem).center().toPoint());
        QVERIFY(f->nextFrame());
        QTest::qWait(50);
        QVERIFY(!opened(QStringLiteral("dashboardWidgetMenu")));
        QObject *cellMenu = nullptr;
        for (QQuickItem *table : QmlViewFixture::findAll(view, QStringLiteral("tableEditorView"))) {
            if ((cellMenu = table->findChild<QObject *>(QStringLiteral("tableCellMenu"))))
                QMetaObject::invokeMethod(cellMenu, "close");
        }

        f->services.app.clearTextView();
        QVERIFY(f->nextFrame());
        if (page == "imported, no room") {
            QVERIFY(!textView->isVisible());
            return;
        }
        QVERIFY(widgetsAbove(textView).contains(gaugeItem));
        rightClick(sceneRect(gaugeItem).center().toPoint());
        QTRY_VERIFY(opened(QStringLiteral("dashboardWidgetMenu")));
    }

    // On an imported page without room a dialog whose side by side columns
    // are wider than the floating panel wraps them inside it and shows
    // whole, every field in the panel, with no sideways scroll bar.
    void wideDialogWrapsInItsPanel_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Dark") << "Dark";
        QTest::newRow("Light") << "Light";
    }
    void wideDialogWrapsInItsPanel()
    {
        QFETCH(QString, theme);
        f->services.theme.setThemeName(theme);
        QVERIFY(showView());
        QVERIFY(importLegacy(QStringLiteral("full-cluster.dash")));
        QVERIFY(dash()->textViewArea().value("floating").toBool());
        f->services.app.navigate(QStringLiteral("limitsRow"));
        QVERIFY(f->nextFrame());
        QVERIFY(f->nextFrame());
        QQuickItem *textView = item("textViewHost");
        QQuickItem *scroll = item("dialogScroll");
        QVERIFY(textView && scroll);
        // The least width of the dialog's rows, once its panel has laid out.
        QTRY_VERIFY(scroll->property("leastWidth").toDouble() > 0);
        QVERIFY(f->nextFrame());
        const QRectF canvas = sceneRect(item("dashboardCanvasHost"));
        const double areaWidth = dash()->textViewArea().value("width").toDouble()
                                 * item("dashboardCanvasHost")->property("scaleX").toDouble();
        // In one line the columns are wider than the stored panel.
        QQuickItem *panel = item("dialogPanel:limitsRow");
        QVERIFY(panel);
        QVERIFY2(panel->implicitWidth() > areaWidth,
                 qPrintable(QStringLiteral("%1 in %2").arg(panel->implicitWidth()).arg(areaWidth)));
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
        QDir().mkpath(folder);
        QVERIFY(f->window->grabWindow().save(folder + QStringLiteral("/wide-dialog-%1.png").arg(theme.toLower())));
        QVERIFY2(canvas.contains(sceneRect(textView)),
                 qPrintable(QStringLiteral("%1 to %2").arg(sceneRect(textView).left()).arg(sceneRect(textView).right())));
        QVERIFY2(!scroll->property("wide").toBool(), "the dialog scrolls sideways");
        const QRectF shown = sceneRect(textView);
        for (const char *field : {"dialogValue:idleTarget", "dialogValue:rpmLimit", "dialogCombo:launchMode"}) {
            const QList<QQuickItem *> found = QmlViewFixture::findAll(textView, QString::fromLatin1(field));
            QVERIFY2(!found.isEmpty(), field);
            for (QQuickItem *editor : found)
                QVERIFY2(shown.contains(sceneRect(editor)), field);
        }
        QVERIFY2(widgetsAbove(textView).isEmpty(), qPrintable(names(widgetsAbove(textView))));

        // Closed and opened again with a narrow one, it is as stored.
        f->services.app.navigate(QStringLiteral("veTbl"));
        QVERIFY(f->nextFrame());
        QCOMPARE(textView->width(), areaWidth);
    }

    // A right click that an embedded editor takes opens its own menu (the
    // table's cell menu) or none; the dashboard's menus stay shut. On the
    // canvas itself the layout menu opens.
    void rightClickOpensOnlyTheEditorsMenu_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("menu"); // the menu that opens, or empty
        for (const QString &page : {QStringLiteral("main"), QStringLiteral("tuning"), QStringLiteral("imported"),
                                    QStringLiteral("imported, no room")}) {
            const bool room = page != "imported, no room";
            const auto row = [&](const char *target, const char *menu) {
                QTest::addRow("%s, %s", qPrintable(page), target) << page << QString::fromLatin1(target)
                                                                  << QString::fromLatin1(menu);
            };
            row("table cell", "tableCellMenu");
            row("table title", "");
            row("curve", "");
            row("curve cell", "");
            row("dialog", "");
            if (room)
                row("text view", "dashboardLayoutMenu"); // empty, it is bare canvas; the page without room shows none
            row("table widget cell", "tableCellMenu");
            row("curve widget", "");
            if (room)
                row("canvas", "dashboardLayoutMenu");
        }
    }
    void rightClickOpensOnlyTheEditorsMenu()
    {
        QFETCH(QString, page);
        QFETCH(QString, target);
        QFETCH(QString, menu);
        f->services.theme.setThemeName(QStringLiteral("Dark"));
        QVERIFY(showView());
        // A free spot of each page's canvas, away from its widgets and its
        // text view.
        QPointF canvas;
        if (page == "main") {
            dash()->setActivePageIndex(0);
            canvas = {1800, 60};
        } else if (page == "tuning") {
            dash()->setActivePageIndex(1);
            canvas = {1700, 1050};
        } else if (page == "imported") {
            QVERIFY(importLegacy(QStringLiteral("tuning-readouts.dash")));
            canvas = {300, 900};
        } else {
            // The text view floats above the gauges there.
            QVERIFY(importLegacy(QStringLiteral("full-cluster.dash")));
        }
        if (target.contains("widget")) {
            const bool table = target.startsWith("table");
            const QString id = dash()->addWidget(table ? QStringLiteral("Table") : QStringLiteral("Curve"), QString());
            QVERIFY(dash()->applyWidgetProperties(
                id, {{"x", 1100}, {"y", 300}, {"width", 700}, {"height", 600}, {"zIndex", 100},
                     {"tableOrCurveId", table ? QStringLiteral("veTbl") : QStringLiteral("loadCurve")}}));
        } else if (target.startsWith("table")) {
            f->services.app.navigate(QStringLiteral("veTbl"));
        } else if (target.startsWith("curve")) {
            f->services.app.navigate(QStringLiteral("loadCurve"));
        } else if (target == "dialog") {
            f->services.app.navigate(QStringLiteral("std_realtime"));
        }
        QVERIFY(f->nextFrame());
        QVERIFY(f->nextFrame());

        QQuickItem *textView = item("textViewHost");
        QPoint point;
        if (target == "table cell") {
            QTRY_VERIFY(item("tableEditorView") && item("tableEditorView")->property("hasTable").toBool());
            QVERIFY(f->nextFrame());
            point = cellCentre(item("tableEditorView"), 2, 2);
        } else if (target == "table title") {
            point = sceneRect(QmlViewFixture::findItem(item("tableEditorView"), "editorTitle")).center().toPoint();
        } else if (target == "curve") {
            point = sceneRect(item("curveEditorView")).center().toPoint();
        } else if (target == "curve cell") {
            QTRY_VERIFY(item("curveCell:1:1"));
            point = sceneRect(item("curveCell:1:1")).center().toPoint();
        } else if (target == "dialog" || target == "text view") {
            point = sceneRect(item("textViewContent")).center().toPoint();
        } else if (target == "table widget cell") {
            QQuickItem *host = nullptr;
            QTRY_VERIFY((host = item("widgetEditorHost:" + dash()->widgets().last().toMap().value("id").toString()))
                        && QmlViewFixture::findItem(host, "tableEditorView")
                        && QmlViewFixture::findItem(host, "tableEditorView")->property("hasTable").toBool());
            QVERIFY(f->nextFrame());
            point = cellCentre(QmlViewFixture::findItem(host, "tableEditorView"), 2, 2);
        } else if (target == "curve widget") {
            QQuickItem *host = nullptr;
            QTRY_VERIFY((host = item("widgetEditorHost:" + dash()->widgets().last().toMap().value("id").toString()))
                        && QmlViewFixture::findItem(host, "curveEditorView"));
            point = sceneRect(QmlViewFixture::findItem(host, "curveEditorView")).center().toPoint();
        } else {
            point = at(canvas);
            QVERIFY(!textView->isVisible() || !sceneRect(textView).contains(point));
        }
        QVERIFY2(!point.isNull(), "no point to click");
        if (!target.contains("widget") && target != "canvas")
            QVERIFY2(textView->isVisible() && sceneRect(textView).contains(point), "the click misses the text view");

        rightClick(point);
        if (!menu.isEmpty())
            QTRY_VERIFY2(opened(menu), qPrintable(menu));
        QVERIFY(f->nextFrame());
        QTest::qWait(50);
        for (const QString &other : {QStringLiteral("dashboardLayoutMenu"), QStringLiteral("dashboardWidgetMenu"),
                                     QStringLiteral("tableCellMenu")}) {
            if (other != menu)
                QVERIFY2(!opened(other), qPrintable(other + " opened as well"));
        }
    }
};

QTEST_MAIN(DashboardPageAreaTest)
#include "tst_dashboardpagearea.moc"
