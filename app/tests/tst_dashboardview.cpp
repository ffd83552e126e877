// The dashboard view over the real dashboard controller on a simulated ECU:
// scales and the text view, the edit pointer's gestures against a recording
// dashboard (selection, marquee, group moves in steps of 10 units, locks,
// resize and text-view zones, keys, page and mode changes: the exact calls),
// widget items kept across list changes, the menus per mode and widget type,
// the confirmation dialogs, the add-widget list, and grabs of the view in the
// dark and the light theme.

#include "DashboardDialogTestApp.h"
#include "ViewActions.h"
#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dash/WidgetBound.h"
#include "dashboard/DashboardController.h"
#include "dash/LayoutJson.h"

#include <QPointer>

namespace {

// The definition init() opens for each test. Several tests rest on the project it gives: a table
// with the id veTbl and the title VE, indicator presets grouped under "Front Page" and
// "Templates", and a first indicator whose on text is "Ready". Changing the fixture can break them
// far from here.
const QString kDefinition = QStringLiteral("../../src/dashboard/tests/fixtures/dashboard-ecu.ini");

} // namespace

// Each test starts from a new fixture made in init(), fills a page, shows the view, acts on it and
// compares what the view shows with what the controller holds. Two setups exist: standardPage()
// with showView() runs the view on the real controller, where results are read back as stored
// geometry; showRecordingView() puts a recording App in its place, where the calls themselves are
// compared. Widgets go by letters, which ids maps to real widget ids, so that expectations need
// not know the ids the controller makes.
class DashboardViewTest : public QObject
{
    Q_OBJECT

    QmlViewFixture *f = nullptr;
    // Set by showView(), or directly from f->show() in tests that need another QML snippet. The
    // lookups below search under it, so it must be set before item(), widgetItem(), menu() or
    // selection() is used.
    QQuickItem *view = nullptr;
    QQuickItem *canvasHost = nullptr;
    QMap<QString, QString> ids; // letter -> widget id
    // The view's bindings reach this object through the engine of f, so it has to outlive f;
    // cleanup() resets it last for that reason.
    std::unique_ptr<DashboardDialogTestApp> recording; // App while it is set
    // Where the last press step of run() went, in window pixels. Later move and release steps are
    // offsets from this point, not from the previous move.
    QPoint lastPress;
    Qt::MouseButton lastButton = Qt::LeftButton;

    DashboardController *dash() { return f->services.app.dashboard(); }

    // Shows the view with a canvas of the given pixel size below the toolbar.
    bool showView(QSize canvas = {1920, 1080})
    {
        // The snippet is shown first at the canvas size because the toolbar's height is known only
        // once the view is laid out. The canvas host's y is that height, and window and view then
        // grow by it: with a toolbar of 40 px, a 1920 x 1080 canvas needs a view of 1920 x 1120.
        view = f->show("DashboardView {}", canvas);
        if (!view)
            return false;
        canvasHost = QmlViewFixture::findItem(view, "dashboardCanvasHost");
        const int toolbar = int(canvasHost->y());
        f->window->resize(canvas.width(), canvas.height() + toolbar);
        view->setSize(QSizeF(canvas.width(), canvas.height() + toolbar));
        // The layout settles with the next frame. Comparing the height here makes a wrong canvas
        // size fail at once, since the scale, and so each pixel offset in a gesture, depends on
        // it.
        return f->nextFrame() && canvasHost->height() == canvas.height();
    }

    // Adds a widget to the active page and files its id under the letter. A letter used twice
    // points to the later widget. Geometry is in reference units, not pixels.
    QString add(const QString &letter, const QString &kind, QRect geometry, bool locked = false)
    {
        const QString id = dash()->addWidget(kind, QString());
        dash()->applyWidgetProperties(id, {{"x", geometry.x()}, {"y", geometry.y()},
                                           {"width", geometry.width()}, {"height", geometry.height()}});
        // Locking comes after the geometry is applied, so that the lock can have no say in where
        // the widget is first placed.
        if (locked)
            dash()->setWidgetLocked(id, true);
        ids.insert(letter, id);
        return id;
    }
    // A, B and D free, C locked, on a page of their own.
    void standardPage()
    {
        // The new page becomes the active one, which is what the adds below rely on: they name no
        // page. It is also the last page, so index 0 is a different page from it.
        dash()->addPage(QStringLiteral("Edit"));
        add("A", "Readout", {100, 100, 200, 100});
        add("B", "Readout", {400, 100, 200, 100});
        add("C", "Readout", {700, 100, 200, 100}, true);
        add("D", "Readout", {100, 400, 200, 100});
    }

    // The view over a recording dashboard, in edit mode on page 0 of two:
    // A, B and D free, C locked, each 200 x 100, ids as their letters.
    bool showRecordingView()
    {
        recording = std::make_unique<DashboardDialogTestApp>();
        DashboardDialogTestDashboard *d = recording->dashboard();
        d->pages = {QVariantMap{{"id", "p0"}, {"title", "Edit"}}, QVariantMap{{"id", "p1"}, {"title", "Other"}}};
        // The id the recording dashboard hands out for a paste. The copy and paste row of
        // editPointer expects it as the selection afterwards.
        d->pastedIds = {QStringLiteral("P")};
        // The real controller makes one readout to serve as a template, so the records carry the
        // full set of fields the view's bindings read. Only identity, geometry, lock and layer are
        // replaced below.
        const QVariantMap readout = dash()->widgetById(dash()->addWidget(QStringLiteral("Readout"), QString()));
        const QList<std::tuple<QString, QPoint, bool>> widgets{
            {"A", {100, 100}, false}, {"B", {400, 100}, false}, {"C", {700, 100}, true}, {"D", {100, 400}, false}};
        for (const auto &[letter, at, locked] : widgets) {
            QVariantMap record = readout;
            // Inserting a map into a map overwrites the keys that are already there, so the
            // template's own id and position do not survive.
            record.insert({{"id", letter}, {"x", at.x()}, {"y", at.y()}, {"width", 200}, {"height", 100},
                           {"isLocked", locked}, {"zIndex", 0}});
            d->storeWidget(record);
            ids.insert(letter, letter);
        }
        ids.insert("P", "P");
        // Has to happen before showView() creates the view, whose bindings look up the name App as
        // they are first evaluated. From here on the view talks to the recording dashboard, while
        // dash() still returns the real one.
        f->engine.rootContext()->setContextProperty(QStringLiteral("App"), recording.get());
        d->setEditMode(true);
        return showView();
    }
    // The recorded calls that store or copy widgets, as "name arg arg"
    // with lists in brackets, joined by "; ".
    QString storingCalls() const
    {
        // Calls with other names are skipped, so a row lists what a gesture would store and not
        // how the view prepared for it. A new storing call has to be added here, or the rows would
        // not notice it.
        static const QStringList names{"moveWidgets", "moveWidget", "resizeWidget", "removeWidgets",
                                       "copyWidgets", "pasteWidgets", "setTextViewArea"};
        QStringList out;
        for (const DashboardCall &call : std::as_const(recording->dashboard()->calls)) {
            if (!names.contains(call.name))
                continue;
            // Formats one call. For example, the name moveWidgets with the arguments {A, B}, 20.0
            // and 0.0 becomes "moveWidgets [A,B] 20 0": the list is joined with commas in
            // brackets, and whole doubles print without a decimal point.
            QStringList words{call.name};
            for (const QVariant &arg : call.args) {
                if (arg.typeId() == QMetaType::QStringList)
                    words << QStringLiteral("[%1]").arg(arg.toStringList().join(u','));
                else if (arg.typeId() == QMetaType::Double)
                    words << QString::number(arg.toDouble());
                else
                    words << arg.toString();
            }
            out << words.join(u' ');
        }
        return out.join(QStringLiteral("; "));
    }

    // The selected widgets as letters, in the order the view keeps them, which the tests compare
    // too. An id without a letter is given as it is, so a stray widget shows up in the failure
    // message.
    QStringList selection() const
    {
        QStringList letters;
        for (const QString &id : view->property("selectedWidgetIds").toStringList())
            letters << ids.key(id, id);
        return letters;
    }
    QQuickItem *item(const QString &name) const { return QmlViewFixture::findItem(view, name); }
    // Looks the item up anew at each call and gives null when the widget has no item, as for a
    // widget on a page that is not on screen.
    QQuickItem *widgetItem(const QString &letter) const { return item("dashboardWidget:" + ids.value(letter)); }

    // A canvas point in reference units, in window pixels.
    QPoint at(double x, double y) const
    {
        // The axes are scaled separately, since a canvas that is not 16:9 stretches them
        // differently. On a 1920 x 540 canvas, (100, 100) lies 100 px right of and 50 px below the
        // canvas corner.
        return canvasHost->mapToScene(QPointF(x * canvasHost->property("scaleX").toDouble(),
                                              y * canvasHost->property("scaleY").toDouble()))
            .toPoint();
    }

    // Runs steps such as "press A 10,10", "ctrl+press @ 50,50", "rpress B 5,5",
    // "move 14,0" (pixels from the press), "release", "key Escape".
    void run(const QString &steps)
    {
        // Steps are split at semicolons and run in order as synthetic events on the window.
        // Besides the steps named above there are "releaseat dx,dy", which lets go at an offset
        // from the press, and "page n" and "editmode on|off", which change the dashboard in the
        // middle of a gesture.
        QQuickWindow *window = f->window.get();
        for (QString step : steps.split(u';', Qt::SkipEmptyParts)) {
            step = step.trimmed();
            // Modifiers belong to a single step and are not carried over: after "ctrl+press" a
            // plain "release" comes without Ctrl. One modifier per step is understood.
            Qt::KeyboardModifiers modifiers;
            if (step.startsWith("ctrl+")) {
                modifiers = Qt::ControlModifier;
                step = step.mid(5);
            } else if (step.startsWith("shift+")) {
                modifiers = Qt::ShiftModifier;
                step = step.mid(6);
            }
            const QStringList words = step.split(u' ');
            const auto point = [](const QString &text) {
                const QStringList xy = text.split(u',');
                return QPointF(xy.at(0).toDouble(), xy.at(1).toDouble());
            };
            if (words.at(0) == "press" || words.at(0) == "rpress") {
                // The offset means two things. After "@" it is a canvas point in reference units;
                // after a letter it is in the widget item's own pixels from its top left corner.
                // At scale 1 the two have the same size.
                const QPointF offset = point(words.at(2));
                QPoint p;
                if (words.at(1) == "@") {
                    p = at(offset.x(), offset.y());
                } else {
                    // The letter must name a widget whose item exists at this step, so a page has
                    // to be on screen before its widgets are pressed.
                    QQuickItem *w = widgetItem(words.at(1));
                    p = w->mapToScene(offset).toPoint();
                }
                lastPress = p;
                lastButton = words.at(0) == "press" ? Qt::LeftButton : Qt::RightButton;
                QTest::mousePress(window, lastButton, modifiers, p);
            } else if (words.at(0) == "move") {
                const QPointF d = point(words.at(1));
                // Measured from the press, so "move 60,0; move 0,0" goes out and comes back to the
                // start instead of staying at 60.
                QTest::mouseMove(window, lastPress + d.toPoint());
            } else if (words.at(0) == "release") {
                // Lets go where the press was, even after moves. A drag that should end somewhere
                // else needs "releaseat" with the offset of its last move.
                QTest::mouseRelease(window, lastButton, modifiers, lastPress);
            } else if (words.at(0) == "releaseat") {
                const QPointF d = point(words.at(1));
                QTest::mouseRelease(window, lastButton, modifiers, lastPress + d.toPoint());
            } else if (words.at(0) == "page") {
                // This step and "editmode" act on the recording dashboard and therefore need
                // showRecordingView(). Tests on the real controller call dash() between two runs
                // instead.
                recording->dashboard()->setActivePageIndex(words.at(1).toInt());
            } else if (words.at(0) == "editmode") {
                recording->dashboard()->setEditMode(words.at(1) == "on");
            } else if (words.at(0) == "key") {
                // The key names a step may use. A further key has to be entered here before a row
                // can press it. Key events go to the item with focus, so a test that has not
                // clicked into the view first gives it focus itself.
                const QMap<QString, Qt::Key> keys{{"Escape", Qt::Key_Escape}, {"Delete", Qt::Key_Delete},
                                                  {"Backspace", Qt::Key_Backspace}, {"C", Qt::Key_C},
                                                  {"V", Qt::Key_V}};
                QTest::keyClick(window, keys.value(words.at(1)), modifiers);
            }
        }
    }

    // The geometry as the controller stores it, "x,y,width,height" in reference units, independent
    // of what the view draws. A removed widget reads as "gone" instead of as zeros, which could
    // pass for a real rectangle.
    QString geometry(const QString &letter)
    {
        const QVariantMap w = dash()->widgetById(ids.value(letter));
        if (w.isEmpty())
            return QStringLiteral("gone");
        return QStringLiteral("%1,%2,%3,%4").arg(w.value("x").toInt()).arg(w.value("y").toInt())
            .arg(w.value("width").toInt()).arg(w.value("height").toInt());
    }

    // Menus and dialogs are popups, which are objects but not visual items, so they are searched
    // for in another way than item() does.
    QObject *menu(const QString &name) { return QmlViewFixture::find(view, name); }
    // False for a menu that has not been made yet as well as for a closed one, so it can be polled
    // from the moment of the click.
    bool menuOpen(const QString &name) { return menu(name) && menu(name)->property("opened").toBool(); }
    void closeMenus()
    {
        for (const char *name : {"dashboardWidgetMenu", "dashboardLayoutMenu", "dashboardPageMenu"})
            QMetaObject::invokeMethod(menu(name), "close");
        // Closing may take a moment. Waiting here keeps the next right click from landing on a
        // menu that is still open.
        QTRY_VERIFY(!menuOpen("dashboardWidgetMenu") && !menuOpen("dashboardLayoutMenu"));
    }
    // An entry is looked for among the visual items first and then among the objects. The result
    // is null when what is found is no item, so the callers ask for entries that are.
    QQuickItem *menuEntry(const QString &name) { return item(name) ? item(name) : qobject_cast<QQuickItem *>(menu(name)); }

private slots:
    // Qt Test calls this before each test function and, for the ones with data, before each row.
    // No row sees the pages, clipboard or selection another one left behind.
    void init()
    {
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, kDefinition));
        QVERIFY(dash()->hasLayout());
        // A fixed theme to start from, so that results do not depend on a default. grabs() sets
        // its own.
        f->services.theme.setThemeName(QStringLiteral("Dark"));
        ids.clear();
    }
    void cleanup()
    {
        // Any warning gathered by the fixture during a test fails it, so a broken binding is
        // noticed even where the test's own checks pass.
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(u'\n')));
        delete f;
        f = nullptr;
        view = nullptr;
        // After the fixture is gone, because its engine held this object as the context property
        // App and bindings could still have read it.
        recording.reset();
    }

    // An edit the widget bound refuses is told above the canvas, whole
    // (wrapped, never cut) at 1280 px, until the user closes it.
    void refusalIsReadableWhole()
    {
        // A page of as many readouts as a page shows.
        vl::dash::DashboardPage full;
        full.id = full.title = QStringLiteral("Full");
        // Fills the page exactly to its limit, so that the very next widget is the one refused.
        // The limit comes from the bound itself, and the test stays right if it changes.
        for (int i = 0; i < vl::dash::kMaxPageWidgets; ++i) {
            vl::dash::DashboardWidget readout = vl::dash::defaultWidget();
            readout.id = QString::number(i);
            full.widgets << readout;
        }
        vl::dash::DashboardLayout layout;
        layout.pages = {full};
        // The layout is written as the project's setting and then read back by loadLayout(). The
        // same way is used for the stored text view fractions further down.
        f->services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                   QString::fromUtf8(vl::dash::toJson(layout)));
        dash()->loadLayout();
        QVERIFY(showView({1280, 700}));
        dash()->setEditMode(true);
        // A refused add returns an empty id in place of the new widget's.
        QCOMPARE(dash()->addWidget(QStringLiteral("Readout"), QString()), QString());
        QQuickItem *banner = item("dashboardRefusal");
        QVERIFY(banner);
        QTRY_VERIFY(banner->isVisible());
        // The banner's text wraps only once it has been laid out at its final width, so the
        // measurements below need a finished frame.
        QVERIFY(f->nextFrame());
        QQuickItem *text = item("dashboardRefusalText");
        QCOMPARE(text->property("text").toString(), QString::fromUtf8(vl::dash::TooManyWidgets().what()));
        QVERIFY(!text->property("truncated").toBool());
        // More than one line shows that the message really had to wrap at this width. The checks
        // around it then prove that it did so without being cut or running past the view's right
        // edge.
        QVERIFY(text->property("lineCount").toInt() > 1);
        QVERIFY(text->mapToItem(view, QPointF(text->width(), text->height())).x() <= view->width());
        QVERIFY(text->height() <= banner->height());
        // The canvas starts where the banner ends: the banner pushes it down and covers no widget.
        QCOMPARE(canvasHost->y(), banner->y() + banner->height());
        QQuickItem *close = item("dashboardRefusalClose");
        QVERIFY(close);
        QTest::mouseClick(f->window.get(), Qt::LeftButton, {},
                          close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
        QTRY_VERIFY(!banner->isVisible());
        // Closing clears the refusal in the controller and does not merely hide the banner.
        QVERIFY(dash()->refusal().isEmpty());
    }

    // 960 x 540 on a 1920 x 1080 page halves both axes; 1920 x 540 keeps x,
    // halves y and hands widgets the smaller scale.
    void scales_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<double>("scaleX");
        QTest::addColumn<double>("scaleY");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSizeF>("widget");
        // The widget is 200 x 100 units, so half scale on both axes gives 100 x 50 px. In the next
        // row the width stays 200 and the height becomes 50, while the factor is the smaller of
        // 1.0 and 0.5, so that content fits both ways.
        QTest::newRow("960 x 540") << QSize(960, 540) << 0.5 << 0.5 << 0.5 << QSizeF(100, 50);
        QTest::newRow("1920 x 540") << QSize(1920, 540) << 1.0 << 0.5 << 0.5 << QSizeF(200, 50);
    }
    void scales()
    {
        QFETCH(QSize, canvas);
        QFETCH(double, scaleX);
        QFETCH(double, scaleY);
        QFETCH(double, factor);
        QFETCH(QSizeF, widget);
        dash()->addPage(QString());
        // Placed below and to the right of the default text view, which covers x 150 to 750 and y
        // 100 to 600 in units.
        add("A", "Readout", {800, 700, 200, 100});
        QVERIFY(showView(canvas));
        QCOMPARE(canvasHost->property("scaleX").toDouble(), scaleX);
        QCOMPARE(canvasHost->property("scaleY").toDouble(), scaleY);
        QCOMPARE(canvasHost->property("scaleFactor").toDouble(), factor);
        QCOMPARE(widgetItem("A")->size(), widget);
        QCOMPARE(widgetItem("A")->property("scaleFactor").toDouble(), factor);
        // The text view of a page without a stored rectangle, its widgets
        // clear of it.
        QQuickItem *text = item("textViewHost");
        QCOMPARE(QRectF(text->position(), text->size()),
                 QRectF(150 * scaleX, 100 * scaleY, 600 * scaleX, 500 * scaleY));
    }

    // The edit pointer: each row a gesture on A, B, D (free) and C (locked)
    // at scale 1, with the selection after it and the exact calls it made.
    // Moves go out in steps of 10 units, whole groups (locked members
    // included: the controller keeps them), and a click is a zero move.
    void editPointer_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("calls");
        // At scale 1 a pixel is a unit, so the offsets in the steps can be compared directly with
        // the numbers in the calls.
        QTest::newRow("click selects") << "press A 50,50; release" << "A" << "moveWidgets [A] 0 0";
        QTest::newRow("drag 14 px is 10") << "press A 50,50; move 14,0; releaseat 14,0" << "A" << "moveWidgets [A] 10 0";
        QTest::newRow("drag 15 px is 20") << "press A 50,50; move 15,0; releaseat 15,0" << "A" << "moveWidgets [A] 20 0";
        // Steps round to the nearest 10, and halves round upwards, not away from zero: 15 becomes
        // 20 but -15 becomes -10, and only -16 reaches -20. Together these four rows pin that down
        // for both signs.
        QTest::newRow("drag -15 px is -10") << "press A 50,50; move -15,0; releaseat -15,0" << "A" << "moveWidgets [A] -10 0";
        QTest::newRow("drag -16 px is -20") << "press A 50,50; move 0,-16; releaseat 0,-16" << "A" << "moveWidgets [A] 0 -20";
        QTest::newRow("back to the start") << "press A 50,50; move 60,0; move 0,0; releaseat 0,0" << "A" << "moveWidgets [A] 0 0";
        // A stands at x 100, so of the 300 units to the left 100 are possible. The offset itself
        // is limited, and the call already carries the value that puts A at x 0.
        QTest::newRow("stops at the left edge")
            << "press A 50,50; move -300,0; releaseat -300,0" << "A" << "moveWidgets [A] -100 0";
        // The marquee runs from (50, 50) to (1050, 150) and takes A, B and C, which it covers only
        // down to half their height, so an overlap is enough. D begins at y 400 and stays out. The
        // drag then starts on B and moves the whole selection.
        QTest::newRow("marquee, group drag with the locked one")
            << "press @ 50,50; move 1000,100; releaseat 1000,100; press B 50,50; move 30,20; releaseat 30,20"
            << "A B C" << "moveWidgets [A,B,C] 30 20";
        // The marquee ends at x 100, exactly where A begins. A shared edge without any common area
        // does not count as an overlap.
        QTest::newRow("marquee touching an edge selects nothing")
            << "press @ 50,50; move 50,150; releaseat 50,150" << "" << "";
        QTest::newRow("shift marquee adds")
            << "press A 10,10; release; shift+press @ 350,50; move 100,100; releaseat 100,100" << "A B"
            << "moveWidgets [A] 0 0";
        QTest::newRow("plain click on a group member keeps the group")
            << "press @ 50,50; move 600,100; releaseat 600,100; press A 10,10; release" << "A B"
            << "moveWidgets [A,B] 0 0";
        // Pressing a widget outside the selection replaces the selection before the drag begins. A
        // was selected by the first click and is neither moved nor kept.
        QTest::newRow("click on an unselected widget drags it alone")
            << "press A 10,10; release; press B 10,10; move 20,0; releaseat 20,0" << "B"
            << "moveWidgets [A] 0 0; moveWidgets [B] 20 0";
        // The last press removes A from the selection and starts no drag, so the 50 px that follow
        // make no call. The two zero moves come from the first two clicks.
        QTest::newRow("ctrl-click on a selected widget only deselects")
            << "press A 10,10; release; ctrl+press B 10,10; release; ctrl+press A 10,10; move 50,0; releaseat 50,0"
            << "B" << "moveWidgets [A] 0 0; moveWidgets [A,B] 0 0";
        QTest::newRow("ctrl-click adds and drags the selection")
            << "press A 10,10; release; ctrl+press B 10,10; move 20,0; releaseat 20,0" << "A B"
            << "moveWidgets [A] 0 0; moveWidgets [A,B] 20 0";
        // (195, 95) lies in the corner that resizes a free widget of 200 x 100, as the next row
        // does with A. On a locked widget neither a resize nor a move comes of it, and not even
        // the zero move of a click.
        QTest::newRow("locked widget: selected, not moved, even in its corner")
            << "press C 195,95; move 50,50; releaseat 50,50" << "C" << "";
        // A grows from 200 to 240 units while B stays selected: the resize zone acts on the widget
        // under the pointer and leaves the selection alone.
        QTest::newRow("resize zone resizes one widget, selection kept")
            << "press B 10,10; release; press A 195,95; move 40,0; releaseat 40,0" << "B"
            << "moveWidgets [B] 0 0; resizeWidget A 240 100";
        // Here and in the next two rows the gesture is dropped when the interruption comes,
        // together with the selection. The release that follows finds nothing to finish and must
        // not store a move.
        QTest::newRow("escape during a drag") << "press A 10,10; move 50,0; key Escape; releaseat 50,0" << "" << "";
        QTest::newRow("page change during a drag") << "press A 10,10; move 50,0; page 1; releaseat 50,0" << "" << "";
        QTest::newRow("edit mode left during a drag")
            << "press A 10,10; move 50,0; editmode off; releaseat 50,0" << "" << "";
        // The selection keeps the order of the clicks, hence "C A". The first click makes no call
        // because C is locked; the second one sends the zero move for both, since the locked
        // member goes along with a group that has a free one.
        QTest::newRow("delete removes locked ones too")
            << "press C 10,10; release; ctrl+press A 10,10; release; key Delete" << "C A"
            << "moveWidgets [C,A] 0 0; removeWidgets [C,A]";
        QTest::newRow("backspace deletes") << "press A 10,10; release; key Backspace" << "A"
                                           << "moveWidgets [A] 0 0; removeWidgets [A]";
        QTest::newRow("ctrl+backspace does nothing") << "press A 10,10; release; ctrl+key Backspace" << "A"
                                                     << "moveWidgets [A] 0 0";
        QTest::newRow("copy and paste select the copies")
            << "press A 10,10; release; ctrl+key C; ctrl+key V" << "P" << "moveWidgets [A] 0 0; copyWidgets [A]; pasteWidgets";
        // The default text view is 600 x 500 at (150, 100), so its lower right corner is (750,
        // 600) and the press at (745, 595) meets the handle. Dragging by 100 both ways gives 700 x
        // 600, with the position unchanged.
        QTest::newRow("text view handle is not a marquee")
            << "press @ 745,595; move 100,100; releaseat 100,100" << "" << "setTextViewArea 150 100 700 600";
    }
    void editPointer()
    {
        QFETCH(QString, steps);
        QFETCH(QString, selected);
        QFETCH(QString, calls);
        QVERIFY(showRecordingView());
        QVERIFY(f->nextFrame());
        run(steps);
        QCOMPARE(selection().join(u' '), selected);
        QCOMPARE(storingCalls(), calls);
        // No gesture may be left running at the end of a row, whether it was finished or broken
        // off. Otherwise the next pointer move would still act on the widgets.
        QCOMPARE(item("dashboardEditPointer")->property("gesture").toString(), QString());
    }

    // Outside edit mode the keys do nothing but Escape; a page change and
    // leaving edit mode empty the selection.
    void selectionUpkeep()
    {
        standardPage();
        QVERIFY(showView());
        // Set directly, because the point is what the keys do with a selection outside edit mode
        // and not how it came about.
        view->setProperty("selectedWidgetIds", QStringList{ids.value("A")});
        view->forceActiveFocus();
        run("key Delete; ctrl+key C");
        QCOMPARE(geometry("A"), QStringLiteral("100,100,200,100"));
        // An empty clipboard shows that Ctrl+C did nothing. The copy would have no other visible
        // effect.
        QVERIFY(!dash()->canPaste());
        run("key Escape");
        QVERIFY(selection().isEmpty());

        dash()->setEditMode(true);
        run("press A 10,10; release");
        QCOMPARE(selection(), QStringList{"A"});
        dash()->setEditMode(false);
        QVERIFY(selection().isEmpty());
        dash()->setEditMode(true);
        run("press A 10,10; release");
        // standardPage() added its page behind the project's own, so index 0 is a real page
        // change.
        dash()->setActivePageIndex(0);
        QVERIFY(selection().isEmpty());
        // A widget that goes leaves the selection.
        dash()->setActivePageIndex(dash()->pages().size() - 1);
        run("press A 10,10; release; ctrl+press B 10,10; release");
        dash()->removeWidgets({ids.value("A")});
        // Removed through the controller and not through the view: the selection has to follow the
        // list of widgets whoever changes it.
        QCOMPARE(selection(), QStringList{"B"});
    }

    // Escape first empties the selection; with nothing selected it closes
    // the open text view, as its ✕ does.
    void escapeClosesTheTextView()
    {
        standardPage();
        QVERIFY(showView());
        // Opens the table in the text view, so that Escape has two things it could act on.
        f->services.app.navigate("veTbl");
        QVERIFY(f->nextFrame());
        QCOMPARE(f->services.app.textViewKind(), QStringLiteral("table"));
        view->setProperty("selectedWidgetIds", QStringList{ids.value("A")});
        view->forceActiveFocus();
        run("key Escape");
        QVERIFY(selection().isEmpty());
        // The first Escape was used up by the selection and must leave the table open. One press
        // never does both.
        QCOMPARE(f->services.app.textViewKind(), QStringLiteral("table"));
        run("key Escape");
        QCOMPARE(f->services.app.textViewKind(), QString());
    }

    // A resize by the corner handle stores the size through the controller
    // and leaves the item bound to its record: later edits still show.
    void handleResizeKeepsFollowing()
    {
        standardPage();
        QVERIFY(showView());
        dash()->setEditMode(true);
        QVERIFY(f->nextFrame());
        // The canvas is 1920 x 1080, so 40 px are 40 units and the width goes from 200 to 240.
        run("press A 195,95; move 40,0; releaseat 40,0");
        QCOMPARE(geometry("A"), QStringLiteral("100,100,240,100"));
        // The same pointer is used for the rest of the test. During a drag the item's size follows
        // the pointer; if that left a plain value behind in place of the binding, the changes
        // below would reach the record but no longer the item.
        QQuickItem *a = widgetItem("A");
        QCOMPARE(a->width(), 240.0);

        QVERIFY(dash()->applyWidgetProperties(ids.value("A"), {{"units", "%"}}));
        QCOMPARE(a->property("record").toMap().value("units").toString(), QStringLiteral("%"));
        QTRY_COMPARE(item("readoutUnits:" + ids.value("A"))->property("text").toString(), QStringLiteral("%"));
        dash()->resizeWidget(ids.value("A"), 300, 120);
        QCOMPARE(a->width(), 300.0);
        QCOMPARE(a->property("record").toMap().value("height").toDouble(), 120.0);
        dash()->moveWidget(ids.value("A"), 150, 100);
        QCOMPARE(a->x(), 150.0);
    }

    // A move, a lock or a property change of one widget re-creates no item,
    // and the moved widget's own item is kept; a new table id gives a new
    // editor in the same item.
    void itemIdentity()
    {
        standardPage();
        const QString table = add("T", "Table", {100, 600, 400, 300});
        QVERIFY(dash()->applyWidgetProperties(table, {{"tableOrCurveId", "veTbl"}}));
        QVERIFY(showView());
        // Guarded pointers turn null when their item is destroyed. If an item were made anew, the
        // lookup would return something while this pointer is null, so the comparison fails even
        // if the new item took over the old address.
        QPointer<QQuickItem> a = widgetItem("A");
        QPointer<QQuickItem> b = widgetItem("B");
        QPointer<QQuickItem> t = widgetItem("T");
        QVERIFY(a && b && t);
        QQuickItem *editorHost = item("widgetEditorHost:" + table);
        QPointer<QObject> editor = editorHost->property("controller").value<QObject *>();
        QVERIFY(editor);

        // One edit of each kind, spread over several widgets, so that an edit of one could be seen
        // to disturb the items of the others. The table T is touched by none of them and has to
        // keep its editor as well.
        dash()->moveWidgets({ids.value("B")}, 50, 0);
        dash()->setWidgetLocked(ids.value("A"), true);
        QVERIFY(dash()->applyWidgetProperties(ids.value("D"), {{"title", "Renamed"}}));
        dash()->moveWidgetsLayer({ids.value("A")}, "front");
        QCOMPARE(widgetItem("A"), a.data());
        QCOMPARE(widgetItem("B"), b.data());
        QCOMPARE(widgetItem("T"), t.data());
        // B was at 400 and moved by 50. The kept item shows the new place, so it was updated and
        // not just left alone.
        QCOMPARE(b->x(), 450.0);
        QCOMPARE(a->property("record").toMap().value("isLocked").toBool(), true);
        QCOMPARE(editorHost->property("controller").value<QObject *>(), editor.data());

        QVERIFY(dash()->applyWidgetProperties(table, {{"tableOrCurveId", "other"}}));
        QCOMPARE(widgetItem("T"), t.data());
        QVERIFY(editorHost->property("controller").value<QObject *>() != editor.data());
    }

    // A locked widget shows its padlock in edit mode only, drawn rather
    // than taken from a font; a free widget shows none.
    void lockedWidgetShowsItsPadlockInEditMode()
    {
        standardPage();
        QVERIFY(showView());
        dash()->setEditMode(true);
        QQuickItem *locked = nullptr;
        // The lookup is inside the retried condition because the badge may not exist or not be
        // visible straight after the mode change. Each try fetches it again.
        QTRY_VERIFY((locked = item("widgetLockBadge:" + ids.value("C"))) && locked->isVisible());
        auto *drawn = locked->property("item").value<QQuickItem *>();
        // A glyph missing from a font would still give an item with a size. Child items are the
        // sign that the padlock is made up of shapes.
        QVERIFY(drawn && drawn->width() > 0 && drawn->height() > 0 && !drawn->childItems().isEmpty());
        QQuickItem *free = item("widgetLockBadge:" + ids.value("A"));
        QVERIFY(free && !free->isVisible());
        dash()->setEditMode(false);
        QTRY_VERIFY(!locked->isVisible());
        // Leaving edit mode also releases the drawing inside the badge. The badge object itself
        // stays, or the pointer used here would no longer be valid.
        QVERIFY(!locked->property("item").value<QQuickItem *>());
    }

    // Only the page on screen has widget items: leaving a page frees its
    // items and the table editors they made, and coming back makes them
    // anew.
    void leavingPageFreesItsWidgets()
    {
        standardPage();
        const QString table = add("T", "Table", {100, 600, 400, 300});
        QVERIFY(dash()->applyWidgetProperties(table, {{"tableOrCurveId", "veTbl"}}));
        QVERIFY(showView());
        const int page = dash()->activePageIndex();
        // Filled while the page is on screen. The pointers turn null by themselves when the items
        // go, which is the only way to see the destruction from outside.
        QList<QPointer<QQuickItem>> items;
        for (const QString &letter : {"A", "B", "C", "D", "T"})
            items.append(widgetItem(letter));
        QPointer<QObject> editor = item("widgetEditorHost:" + table)->property("controller").value<QObject *>();
        QVERIFY(editor);
        dash()->setActivePageIndex(0);
        QVERIFY(f->nextFrame());
        // Objects released with deleteLater() wait for a deferred delete event, which processing a
        // frame does not have to deliver. Sending these events here makes the null checks below
        // independent of timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QQuickItem> &gone : std::as_const(items))
            QVERIFY(gone.isNull());
        QVERIFY(editor.isNull());
        for (const QString &letter : {"A", "B", "C", "D", "T"})
            QVERIFY(!widgetItem(letter));
        dash()->setActivePageIndex(page);
        QVERIFY(f->nextFrame());
        // Returning creates items under the same names again, because the widgets themselves
        // stayed in the layout all along.
        QVERIFY(widgetItem("A") && widgetItem("T"));
    }

    // An empty page says how to add widgets: outside edit mode through the
    // layout menu, in edit mode through the toolbar's list, which is there.
    void emptyPageSaysHowToAddWidgets()
    {
        dash()->addPage(QString());
        // With the text view on screen, the page's own hint stays hidden so that the two do not
        // overlap, as textView() checks. Popouts only takes the text view away and lets the hint
        // appear.
        f->services.app.setUsePopoutsOnly(true);
        QVERIFY(showView());
        QQuickItem *hint = item("dashboardEmptyHint");
        QVERIFY(item("dashboardEmptyState")->isVisible());
        QCOMPARE(hint->property("text").toString(), QStringLiteral("Right-click and choose Edit Layout to add widgets"));
        dash()->setEditMode(true);
        QVERIFY(f->nextFrame());
        QVERIFY(item("dashboardEmptyState")->isVisible());
        QVERIFY(item("dashboardAddWidget")->isVisible());
        QCOMPARE(hint->property("text").toString(),
                 QStringLiteral("Choose a widget from Add widget... above to place it here"));
    }

    // The text view follows the stored rectangle, hides in dash mode and
    // with pop-outs only, and its handle writes the rectangle back.
    void textView()
    {
        dash()->addPage(QString());
        QVERIFY(showView({960, 540}));
        QQuickItem *text = item("textViewHost");
        QVERIFY(text->isVisible());
        QVERIFY(item("textViewPlaceholder")->isVisible());
        // The text view's hint alone: the page's own would lie across it.
        QVERIFY(!item("dashboardEmptyState")->isVisible());
        QVERIFY(!item("textViewHeader")->isVisible());

        f->services.app.navigate("veTbl");
        QVERIFY(f->nextFrame());
        QVERIFY(item("textViewHeader")->isVisible());
        QCOMPARE(item("textViewTitle")->property("text").toString(), QStringLiteral("VE"));
        QVERIFY(!item("dashboardEmptyState")->isVisible());

        dash()->setTextViewArea(192, 108, 960, 540);
        // On a 960 x 540 canvas the scale is 0.5 on both axes: 192 and 108 units become 96 and 54
        // px, and 960 x 540 units become 480 x 270 px.
        QCOMPARE(QRectF(text->position(), text->size()), QRectF(96, 54, 480, 270));
        // Dragging the header in edit mode moves the panel; release stores it.
        dash()->setEditMode(true);
        QVERIFY(f->nextFrame());
        const QPoint header = text->mapToScene(QPointF(100, 10)).toPoint();
        QTest::mousePress(f->window.get(), Qt::LeftButton, {}, header);
        // The pointer goes to its end in two moves, as a real drag does, so that the panel is
        // already being dragged when the last one arrives.
        QTest::mouseMove(f->window.get(), header + QPoint(25, 15));
        QTest::mouseMove(f->window.get(), header + QPoint(50, 30));
        QTest::mouseRelease(f->window.get(), Qt::LeftButton, {}, header + QPoint(50, 30));
        // The stored rectangle is where the panel was dropped, and the panel
        // follows it again.
        const double storedX = dash()->textViewArea().value("x").toDouble();
        // Only the direction is asserted. The 50 px are up to 100 units, but part of the way can
        // go into recognising the drag.
        QVERIFY(storedX > 192);
        QCOMPARE(text->x(), storedX / 2);
        dash()->setTextViewArea(100, 100, 960, 540);
        // A second change from outside, 100 units at scale 0.5, proves that the drag did not leave
        // the panel with a fixed position of its own.
        QCOMPARE(text->x(), 50.0);

        f->services.app.setUsePopoutsOnly(true);
        QVERIFY(!text->isVisible());
        f->services.app.setUsePopoutsOnly(false);
        QVERIFY(text->isVisible());
        view->setProperty("dashMode", true);
        QVERIFY(!text->isVisible());
        f->services.app.clearTextView();
        // Still in dash mode: with the table closed, the page has neither widgets nor a text view
        // to show, and its own hint comes back.
        QVERIFY(item("dashboardEmptyState")->isVisible());
    }

    // A page that stores its text view as fractions of the 1920 x 1080
    // reference: (0.1, 0.1, 0.5, 0.5) stands at (192, 108), 960 x 540 units.
    void storedTextViewFractions()
    {
        vl::dash::DashboardPage page;
        page.id = QStringLiteral("fractions");
        page.title = QStringLiteral("Fractions");
        page.tableArea = vl::dash::TableArea{0.1, 0.1, 0.5, 0.5, true};
        vl::dash::DashboardLayout layout;
        layout.pages = {page};
        f->services.app.projectManager().setSetting(QStringLiteral("DashboardLayout"),
                                                    QString::fromUtf8(vl::dash::toJson(layout)));
        dash()->loadLayout();
        QVERIFY(showView({960, 540}));
        QQuickItem *text = item("textViewHost");
        // 0.1 of 1920 is 192 units and 0.1 of 1080 is 108, which half scale draws at 96 and 54.
        // The result is the same rectangle as the one textView() stores in units, so both forms
        // lead to one place.
        QCOMPARE(QRectF(text->position(), text->size()), QRectF(96, 54, 480, 270));
    }

    // The widget menu's entries by mode and widget type.
    void widgetMenu_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QString>("preset");    // objectName of the preset submenu, or empty
        QTest::addColumn<QString>("listEntry"); // text of the list entry, or empty when hidden
        // The rows mix widget types with both modes. The preset submenu and the list entry depend
        // on the type, copying on the mode.
        QTest::newRow("gauge, edit") << "Gauge" << true << "predefinedGaugesMenu" << "";
        QTest::newRow("bar, outside") << "Bar" << false << "predefinedGaugesMenu" << "";
        QTest::newRow("indicator") << "Indicator" << true << "predefinedIndicatorsMenu" << "";
        QTest::newRow("channel list") << "ChannelList" << true << "" << "Select Channels…";
        QTest::newRow("scalar list") << "ScalarList" << false << "" << "Select Scalars…";
        QTest::newRow("image") << "Image" << true << "" << "";
    }
    void widgetMenu()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editMode);
        QFETCH(QString, preset);
        QFETCH(QString, listEntry);
        dash()->addPage(QString());
        add("A", kind, {100, 100, 300, 300});
        QVERIFY(showView());
        dash()->setEditMode(editMode);
        QVERIFY(f->nextFrame());
        run("rpress A 150,150; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardWidgetMenu"));
        // The right click selects the widget it hits, in edit mode and outside it, so the commands
        // of the menu have something to act on.
        QCOMPARE(selection(), QStringList{"A"});
        QObject *widgetMenu = menu("dashboardWidgetMenu");
        QQuickItem *second = nullptr;
        // The second entry is where the preset submenu goes. The menu inserts it for the types
        // that have presets, so the position is checked together with the object.
        QMetaObject::invokeMethod(widgetMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, second), Q_ARG(int, 1));
        QObject *presetMenu = widgetMenu->property("predefinedMenu").value<QObject *>();
        QCOMPARE(presetMenu ? presetMenu->objectName() : QString(), preset);
        if (presetMenu)
            QCOMPARE(second->property("subMenu").value<QObject *>(), presetMenu);
        QQuickItem *list = menuEntry("widgetListSelectAction");
        QCOMPARE(list->isVisible(), !listEntry.isEmpty());
        if (!listEntry.isEmpty())
            QCOMPARE(list->property("text").toString(), listEntry);
        QCOMPARE(menuEntry("widgetCopy")->isEnabled(), editMode);
        // Nothing has been copied in this test, so paste is off in both modes.
        QCOMPARE(menuEntry("widgetPaste")->isEnabled(), false);
        QVERIFY(menuEntry("widgetDelete")->isEnabled());
        closeMenus();
    }

    // Indicator presets nest by source and category; long captions are cut
    // to 73 characters and "…".
    void indicatorPresets()
    {
        dash()->addPage(QString());
        add("A", "Indicator", {100, 100, 200, 60});
        QVERIFY(showView());
        run("rpress A 10,10; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardWidgetMenu"));
        QVERIFY(menu("indicatorCategory:Front Page"));
        // The categories are there as soon as the widget menu opens. Just their entries are left
        // for later.
        QVERIFY(menu("indicatorCategory:Templates"));
        // Entries are made when their submenu opens.
        QVERIFY(!menu("predefinedIndicator:indicator:0"));
        // Both levels are opened in order, parent first, since the entries belong to the inner
        // one.
        QMetaObject::invokeMethod(menu("predefinedIndicatorsMenu"), "open");
        QMetaObject::invokeMethod(menu("indicatorCategory:Front Page"), "open");
        QObject *entry = menu("predefinedIndicator:indicator:0");
        QVERIFY(entry);
        const QVariantMap first = dash()->predefinedIndicators().first().toMap();
        QCOMPARE(entry->property("text").toString(),
                 first.value("label").toString() + " · " + first.value("offText").toString() + " / "
                     + first.value("onText").toString());
        QObject *menus = menu("dashboardWidgetMenu")->parent();
        // The limit and the length after cutting differ: 76 characters pass unchanged, while 77
        // are cut to 73 plus the ellipsis. The lengths stand right around that limit.
        for (const int length : {76, 77, 80}) {
            QVariant cut;
            QMetaObject::invokeMethod(menus, "shortCaption", Q_RETURN_ARG(QVariant, cut),
                                      Q_ARG(QVariant, QString(length, u'x')));
            QCOMPARE(cut.toString(), length <= 76 ? QString(length, u'x') : QString(73, u'x') + u'…');
        }
        // Applying a preset reaches the widget; at the next opening the
        // submenu is made afresh.
        QMetaObject::invokeMethod(entry, "triggered");
        QCOMPARE(dash()->widgetById(ids.value("A")).value("onText").toString(), QStringLiteral("Ready"));
        closeMenus();
        run("rpress A 10,10; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardWidgetMenu"));
        // The entries made for the first opening are gone although the submenu itself exists.
        // Waiting is needed because the old ones may be destroyed a little after the menu opens.
        QTRY_VERIFY(!menu("predefinedIndicator:indicator:0"));
        QVERIFY(menu("predefinedIndicatorsMenu"));
        closeMenus();
    }

    // Commands of the menus on the controller.
    void commands()
    {
        standardPage();
        QVERIFY(showView());
        dash()->setEditMode(true);
        QVERIFY(f->nextFrame());
        // Layer: with A, B selected, "Bring to Front" on A raises both.
        run("press @ 50,50; move 600,100; releaseat 600,100; rpress A 10,10; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardWidgetMenu"));
        QMetaObject::invokeMethod(menu("widgetLayerFront"), "triggered");
        QStringList order;
        for (const QVariant &w : dash()->widgets())
            order << QString::number(w.toMap().value("zIndex").toInt()) + ids.key(w.toMap().value("id").toString());
        // Each entry is the layer followed by the letter, in the order of the widget list, which
        // raising does not change. C and D move down to 0 and 1, and A and B follow at 2 and 3,
        // keeping their order among themselves.
        QCOMPARE(order, (QStringList{"2A", "3B", "0C", "1D"}));
        // Click-through turns on and shows checked at the next opening.
        QMetaObject::invokeMethod(menu("widgetClickThrough"), "triggered");
        QVERIFY(dash()->widgetById(ids.value("A")).value("isClickThrough").toBool());
        closeMenus();
        run("rpress A 10,10; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardWidgetMenu"));
        QVERIFY(menu("widgetClickThrough")->property("checked").toBool());
        QMetaObject::invokeMethod(menu("widgetPropertiesAction"), "triggered");
        QTRY_VERIFY(menu("widgetPropertiesDialog")->property("opened").toBool());
        QCOMPARE(menu("widgetPropertiesDialog")->property("widgetId").toString(), ids.value("A"));
        QMetaObject::invokeMethod(menu("widgetPropertiesDialog"), "close");
        closeMenus();

        // The add-widget list opens the list dialog for lists and the
        // properties dialog for the rest, and goes back to its first entry.
        QObject *addBox = menu("dashboardAddWidget");
        // Its list names each kind by its title, never by its code name.
        auto *popup = qvariant_cast<QObject *>(addBox->property("popup"));
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        auto *rows = qvariant_cast<QQuickItem *>(popup->property("contentItem"));
        QVERIFY(rows);
        const auto shows = [&](const QString &text) { return !itemsWithText(rows, text).isEmpty(); };
        QTRY_VERIFY(shows(QStringLiteral("Text Indicator")));
        QVERIFY(shows(QStringLiteral("Live Graph")));
        // The list makes rows only for the part in view, so the titles near its end can be found
        // only after scrolling there.
        QMetaObject::invokeMethod(rows, "positionViewAtEnd");
        QTRY_VERIFY(shows(QStringLiteral("Scalar List")));
        QVERIFY(shows(QStringLiteral("Channel List")));
        for (const QString &name : {QStringLiteral("TextIndicator"), QStringLiteral("LiveGraph"),
                                    QStringLiteral("ChannelList"), QStringLiteral("ScalarList")})
            QVERIFY2(!shows(name), qPrintable(name));
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("opened").toBool());
        for (const QString &type : {QStringLiteral("ChannelList"), QStringLiteral("Gauge")}) {
            // The model holds the code names, although the rows show titles. The index is looked
            // up by name and does not depend on the order of the kinds.
            const int index = addBox->property("model").toStringList().indexOf(type);
            addBox->setProperty("currentIndex", index);
            // Setting currentIndex from code does not emit activated, which a ComboBox sends for a
            // choice by the user, so the signal is raised by hand.
            QMetaObject::invokeMethod(addBox, "activated", Q_ARG(int, index));
            const QString id = dash()->widgets().last().toMap().value("id").toString();
            QCOMPARE(view->property("selectedWidgetIds").toStringList(), QStringList{id});
            // Back on the first entry, the box can offer the same kind again, and choosing it
            // counts as a new choice.
            QCOMPARE(addBox->property("currentIndex").toInt(), 0);
            QObject *dialog = menu(type == "Gauge" ? "widgetPropertiesDialog" : "widgetListDialog");
            QTRY_VERIFY(dialog->property("opened").toBool());
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("opened").toBool());
        }
    }

    // The layout menu on empty canvas: mode, paste, page properties and
    // transfers; the page menu's tab transfers; the reset confirmation.
    void layoutMenu()
    {
        standardPage();
        QVERIFY(showView());
        // (1000, 800) is clear of the four widgets and of the text view, so the click reaches the
        // empty canvas.
        run("rpress @ 1000,800; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardLayoutMenu"));
        QCOMPARE(menu("dashboardEditLayoutAction")->property("text").toString(), QStringLiteral("Edit Layout"));
        QVERIFY(!menuEntry("dashboardBackgroundPaste")->isEnabled());
        QMetaObject::invokeMethod(menu("dashboardEditLayoutAction"), "triggered");
        QVERIFY(dash()->editMode());
        // The view takes the focus with the switch to edit mode, so the Delete, copy and paste
        // keys work without a click first.
        QVERIFY(view->hasActiveFocus());
        closeMenus();

        // In edit mode the edit pointer opens it; paste follows the clipboard.
        QVERIFY(dash()->copyWidgets({ids.value("A")}));
        run("rpress @ 1000,800; releaseat 0,0");
        QTRY_VERIFY(menuOpen("dashboardLayoutMenu"));
        QVERIFY(menuEntry("dashboardBackgroundPaste")->isEnabled());
        QMetaObject::invokeMethod(menu("dashboardBackgroundPaste"), "triggered");
        // The four widgets of the standard page and the copy. The next check shows that the copy
        // alone is selected.
        QCOMPARE(dash()->widgets().size(), 5);
        QCOMPARE(view->property("selectedWidgetIds").toStringList().size(), 1);
        QMetaObject::invokeMethod(menu("dashboardPageProperties"), "triggered");
        QObject *pageDialog = menu("dashboardPageDialog");
        QTRY_VERIFY(pageDialog->property("opened").toBool());
        QCOMPARE(pageDialog->property("draft").toMap().value("title").toString(), QStringLiteral("Edit"));
        QMetaObject::invokeMethod(pageDialog, "close");
        QMetaObject::invokeMethod(menu("dashboardExport"), "triggered");
        QObject *transfer = menu("dashboardTransferDialog");
        QTRY_VERIFY(transfer->property("opened").toBool());
        // The whole layout is to be written. The tab import below opens the same dialog object
        // with both flags turned round, so they must be set at each opening.
        QCOMPARE(transfer->property("importing").toBool(), false);
        QCOMPARE(transfer->property("tabOnly").toBool(), false);
        QMetaObject::invokeMethod(transfer, "close");
        closeMenus();

        // "Import Tab…" from the first tab makes that tab active.
        menu("dashboardPageMenu")->setProperty("pageIndex", 0);
        QMetaObject::invokeMethod(menu("dashboardPageImport"), "triggered");
        QTRY_VERIFY(transfer->property("opened").toBool());
        QCOMPARE(transfer->property("importing").toBool(), true);
        QCOMPARE(transfer->property("tabOnly").toBool(), true);
        QCOMPARE(dash()->activePageIndex(), 0);
        QMetaObject::invokeMethod(transfer, "close");

        // Reset asks first.
        QVERIFY(item("dashboardResetLayout")->isVisible());
        QMetaObject::invokeMethod(item("dashboardResetLayout"), "clicked");
        QObject *reset = menu("dashboardResetLayoutDialog");
        QTRY_VERIFY(reset->property("opened").toBool());
        const int pages = dash()->pages().size();
        QMetaObject::invokeMethod(menu("dashboardResetLayoutConfirm"), "clicked");
        // At least the page added by standardPage() is gone, without counting on the exact number
        // of default pages.
        QVERIFY(dash()->pages().size() < pages);
    }

    // Deleting a page asks first; a page that went meanwhile is not deleted.
    void deletePage()
    {
        // Brings the layout down to a single page, for which the delete entry has to be off.
        while (dash()->pages().size() > 1)
            dash()->removePage(0);
        QVERIFY(showView());
        QQuickItem *tab = item("dashboardPageTab:" + dash()->pages().first().toMap().value("id").toString());
        QTest::mouseClick(f->window.get(), Qt::RightButton, {}, tab->mapToScene(QPointF(5, 5)).toPoint());
        QTRY_VERIFY(menuOpen("dashboardPageMenu"));
        QVERIFY(!menuEntry("dashboardPageDelete")->isEnabled());
        closeMenus();

        dash()->addPage(QStringLiteral("Second"));
        // Takes the place of a right click on the second tab, which would set the page the menu is
        // about.
        menu("dashboardPageMenu")->setProperty("pageIndex", 1);
        QMetaObject::invokeMethod(menu("dashboardPageDelete"), "triggered");
        QObject *dialog = menu("dashboardDeletePageDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("message").toString(), QStringLiteral("Delete “Second” and its widgets?"));
        QMetaObject::invokeMethod(menu("dashboardDeletePageConfirm"), "clicked");
        QCOMPARE(dash()->pages().size(), 1);
        QCOMPARE(dash()->activePageIndex(), 0);

        dash()->addPage(QStringLiteral("Third"));
        menu("dashboardPageMenu")->setProperty("pageIndex", 1);
        QMetaObject::invokeMethod(menu("dashboardPageDelete"), "triggered");
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The layout is replaced while the question is still open. The page asked about no longer
        // exists, but its index may now belong to another page.
        dash()->resetToDefaultLayout();
        // Counted after the reset, so an equal count means that the confirmation deleted nothing,
        // and not that it made up for the change.
        const int pages = dash()->pages().size();
        QMetaObject::invokeMethod(menu("dashboardDeletePageConfirm"), "clicked");
        QCOMPARE(dash()->pages().size(), pages);
        QTRY_VERIFY(!dialog->property("opened").toBool());
    }

    // Many pages: the strip scrolls and keeps the active tab in sight.
    void pageTabs()
    {
        QVERIFY(showView({800, 500}));
        // Adding a page makes it active, so after the loop the last tab is the one to be kept in
        // sight. Twelve long titles are far wider than the 800 px of the view.
        for (int i = 0; i < 12; ++i)
            dash()->addPage(QStringLiteral("A rather long page title %1").arg(i));
        QQuickItem *strip = item("dashboardPageTabStrip");
        QTRY_VERIFY(strip->property("overflowing").toBool());
        const QString lastId = dash()->pages().last().toMap().value("id").toString();
        QQuickItem *tab = item("dashboardPageTab:" + lastId);
        // The strip has scrolled just so far that the right edge of the last tab meets the right
        // edge of the strip.
        QTRY_COMPARE(strip->property("contentX").toDouble() + strip->width(), tab->x() + tab->width());
        dash()->setActivePageIndex(0);
        QTRY_COMPARE(strip->property("contentX").toDouble(), 0.0);
    }

    // In the main window the menus and dialogs are made after the page's
    // first frame; one asked for before then is made at once.
    void extrasWaitForTheFirstFrame()
    {
        // Created without f->show(): the window built here is never made visible, so no frame is
        // drawn and the view stays in the state before its first one.
        auto *page = qobject_cast<QQuickItem *>(f->create("DashboardView { extrasAfterFirstFrame: true }"));
        QVERIFY2(page, qPrintable(f->warnings.join(u'\n')));
        f->window = std::make_unique<QQuickWindow>();
        f->window->resize(1280, 800);
        page->setParentItem(f->window->contentItem());
        page->setSize(QSizeF(1280, 800));
        // Lets the event loop run for a while. Extras made by a timer or a posted call, and not by
        // the first frame, would appear in this time and fail the next checks.
        QTest::qWait(20);
        QVERIFY(!QmlViewFixture::find(page, "dashboardPageMenu"));
        QVERIFY(!QmlViewFixture::find(page, "widgetPropertiesDialog"));

        // Adding a widget needs the properties dialog at once. It is looked up without waiting, so
        // it must have been made within this call.
        QMetaObject::invokeMethod(page, "addWidgetOfType", Q_ARG(QVariant, QStringLiteral("Gauge")));
        QObject *dialog = QmlViewFixture::find(page, "widgetPropertiesDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->property("widgetId").toString(), page->property("selectedWidgetIds").toStringList().value(0));
        QMetaObject::invokeMethod(dialog, "close");

        // The same snippet in a window that is shown, where the first frame brings the extras
        // without anyone asking for them.
        view = f->show("DashboardView { extrasAfterFirstFrame: true }", {1280, 800});
        QVERIFY(view);
        QTRY_VERIFY(menu("dashboardPageMenu") && menu("widgetListDialog") && menu("dashboardResetLayoutDialog"));
    }

    // Every named item of the view exists once it is loaded.
    void objectNames()
    {
        QVERIFY(showView({1280, 760}));
        dash()->setEditMode(true);
        for (const char *name :
             {"dashboardView", "dashboardPageTabStrip", "dashboardAddPage", "dashboardBackgroundImage", "textViewHost",
              "dashboardAddWidget", "dashboardResetLayout", "dashboardPageMenu", "dashboardPageRename",
              "dashboardPageBackground", "dashboardPageImport", "dashboardPageExport", "dashboardPageDelete",
              "dashboardDeletePageDialog", "dashboardResetLayoutDialog", "dashboardBackgroundMenuPointer",
              "dashboardLayoutMenu", "dashboardEditLayoutAction", "dashboardBackgroundPaste", "dashboardPageProperties",
              "dashboardImport", "dashboardExport", "dashboardWidgetMenu", "widgetPropertiesAction",
              "widgetListSelectAction", "widgetClickThrough", "widgetCopy", "widgetPaste", "widgetDelete",
              "dashboardLayerMenu", "widgetLayerFront", "widgetLayerBack", "widgetLayerForward", "widgetLayerBackward",
              "dashboardEditPointer", "widgetPropertiesDialog", "widgetListDialog", "dashboardPageDialog",
              "dashboardTransferDialog"})
            QVERIFY2(menu(name) || item(name), name);
        QVERIFY(item("dashboardPageTab:" + dash()->pages().first().toMap().value("id").toString()));
    }

    // The view at 1280 x 800 with its tabs, and in edit mode with its grid
    // and a selection, in both themes.
    void grabs()
    {
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            f->services.theme.setThemeName(theme);
            view = f->show("DashboardView {}", {1280, 800});
            QVERIFY(view);
            // The pass before ended in edit mode, and the dashboard outlives the view. Without
            // this, the plain picture of the second theme would show the grid.
            dash()->setEditMode(false);
            dash()->setActivePageIndex(0);
            QVERIFY(f->nextFrame());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard");
            QDir().mkpath(folder);
            // The pictures are written for people to look at and are compared with nothing; the
            // test fails here only if one cannot be saved.
            QVERIFY(f->window->grabWindow().save(folder + "/view-" + theme.toLower() + ".png"));
            dash()->setEditMode(true);
            const QVariantList widgets = dash()->widgets();
            QStringList selected;
            // Takes fewer than two when the page has fewer, and then the grab shows just those
            // selected.
            for (int i = 0; i < 2 && i < widgets.size(); ++i)
                selected << widgets.at(i).toMap().value("id").toString();
            view->setProperty("selectedWidgetIds", selected);
            QVERIFY(f->nextFrame());
            QVERIFY(f->window->grabWindow().save(folder + "/view-edit-" + theme.toLower() + ".png"));
        }
    }
};

// Supplies main(), which sets up the application and runs the private slots. The moc output is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(DashboardViewTest)
#include "tst_dashboardview.moc"
