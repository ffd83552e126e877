// The dialog views offscreen on the real application controller and the
// fixture dialogs: the dialog view with its heading and missing-dialog
// notice, rows and embedded editors kept across an unchanged refresh,
// enable changes in place, the live-data throttle, and an image for review.

#include "ViewProject.h"

#include <QElapsedTimer>
#include <QtMath>

// Gives each test a new fixture through init(), while the project folder and counter last for the
// whole run. Tests that step through interface sizes replace the fixture themselves, so that each
// size starts from a newly created view.
class DialogViewsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    QTemporaryDir projects;
    // Counted up for each project, which keeps the names p1, p2 and so on distinct inside the
    // shared folder, also when one test opens several projects.
    int projectCount = 0;

    QQuickItem *find(QQuickItem *root, const QString &name) { return QmlViewFixture::findItem(root, name); }
    // Opens the project offline with the mock protocol, so no controller is needed. A failing
    // QVERIFY in here leaves only this helper; the test is marked as failed, but its caller
    // carries on with the next line.
    void openFixtureProject(const QString &definition)
    {
        QVERIFY(fixture->services.app.createProject(QStringLiteral("p%1").arg(++projectCount), projects.path(), QString(),
                                                    fixturePath(definition),
                                                    {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                                     {QStringLiteral("workOffline"), true}}));
    }
    // The id is pasted into QML source between quotation marks, so it must not contain any itself.
    // Returns null when the view could not be created, and callers then print the collected
    // warnings. One frame is awaited without checking the outcome; tests that read sizes wait for
    // further frames.
    QQuickItem *showDialog(const QString &id, QSize size = {900, 700})
    {
        QQuickItem *view = fixture->show(QStringLiteral("DialogView { dialogId: \"%1\" }").arg(id).toUtf8(), size);
        if (view)
            fixture->nextFrame();
        return view;
    }

    // One item alone in a dialog panel that fills a window of that size.
    QQuickItem *showFillingPanel(const QByteArray &item, QSize size)
    {
        // The item's JSON is pasted in as a JavaScript object literal, which lets a test describe
        // a single node without a definition file. With the title hidden, none of the offered
        // height goes to it.
        return fixture->show("DialogPanel { fillMode: true; showTitle: false\n"
                             "    node: ({name: \"sizes\", layout: \"yaxis\", items: [" + item + "]}) }",
                             size);
    }

private slots:
    void init() { fixture = std::make_unique<QmlViewFixture>(); }
    void cleanup() { fixture.reset(); }

    // ---------------------------------------------------------------- on the real controller

    void dialogOnFixtureDefinition()
    {
        openFixtureProject(QStringLiteral("dialogs.ini"));
        QQuickItem *view = showDialog(QStringLiteral("items"), {1000, 900});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        QCOMPARE(find(view, QStringLiteral("dialogHeading"))->property("text").toString(), QStringLiteral("items"));
        QVERIFY(!find(view, QStringLiteral("dialogMissing"))->isVisible());
        QVERIFY(find(view, QStringLiteral("dialogPanel:items")));
        // A lower bound is enough here, so further fields in the fixture dialog do not break the
        // test.
        QVERIFY(QmlViewFixture::findAll(view, QStringLiteral("dialogField")).size() >= 8);
        QVERIFY(find(view, QStringLiteral("dialogTable:smallTbl")));
        QVERIFY(find(view, QStringLiteral("dialogCurve:angleCurve")));
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/dialogs"));
        // Saving an image does not create missing folders, so the folder is made first.
        QDir().mkpath(folder);
        QVERIFY(fixture->window->grabWindow().save(QDir(folder).filePath(QStringLiteral("items.png"))));
        // Checked before the id changes below, so it speaks for the existing dialog alone.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));

        // Reuses the same view, so this also shows that the rows of the previous dialog go away
        // when the new id matches nothing.
        view->setProperty("dialogId", QStringLiteral("nothing"));
        QVERIFY(find(view, QStringLiteral("dialogMissing"))->isVisible());
        QCOMPARE(find(view, QStringLiteral("dialogMissing"))->property("text").toString(),
                 QStringLiteral("The definition does not contain a dialog named 'nothing'."));
        QVERIFY(QmlViewFixture::findAll(view, QStringLiteral("dialogField")).isEmpty());
    }

    // An edit that leaves the tree as it was keeps every row and embedded
    // editor; a new tree releases the old editors once each.
    void unchangedRefreshKeepsRowsAndEditors()
    {
        openFixtureProject(QStringLiteral("dialogs.ini"));
        AppController &app = fixture->services.app;
        // Both lambdas ask the controller again on each call, so comparing a later call with a
        // stored list shows whether the tracked editors have changed.
        const auto tables = [&] { return app.trackedTableEditors(); };
        const auto curves = [&] { return app.trackedCurveEditors(); };
        // Taken before the view is shown; the later counts are relative to this, so editors
        // tracked beforehand do not matter.
        const qsizetype tablesBefore = tables().size();
        const qsizetype curvesBefore = curves().size();
        QQuickItem *view = showDialog(QStringLiteral("items"));
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        QCOMPARE(tables().size(), tablesBefore + 1);
        QCOMPARE(curves().size(), curvesBefore + 1);
        const auto tableEditors = tables();
        const auto curveEditors = curves();
        // The list holds item pointers. Comparing it after the edits tells kept rows from rebuilt
        // ones that merely look the same.
        const QList<QQuickItem *> rows = QmlViewFixture::findAll(view, QStringLiteral("dialogField"));

        QVERIFY(app.setTuneFieldValue(QStringLiteral("launchMode"), 2));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("idleTarget"), 900));
        QCOMPARE(QmlViewFixture::findAll(view, QStringLiteral("dialogField")), rows);
        QCOMPARE(tables(), tableEditors);
        QCOMPARE(curves(), curveEditors);

        // Switches to a dialog without embedded editors. The counts must return exactly to where
        // they began, and the waiting leaves time for the old items to be destroyed.
        view->setProperty("dialogId", QStringLiteral("enables"));
        QTRY_COMPARE(tables().size(), tablesBefore);
        QTRY_COMPARE(curves().size(), curvesBefore);
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    void enableChangesInPlace()
    {
        openFixtureProject(QStringLiteral("dialogs.ini"));
        AppController &app = fixture->services.app;
        // Set before the view is built so that the third row starts out enabled; 1500 further down
        // then turns its condition off.
        QVERIFY(app.setTuneFieldValue(QStringLiteral("idleTarget"), 800));
        QQuickItem *view = showDialog(QStringLiteral("enables"));
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        const QList<QQuickItem *> rows = QmlViewFixture::findAll(view, QStringLiteral("dialogField"));
        QCOMPARE(rows.size(), 3); // "Only with launch" is hidden
        QCOMPARE(rows[2]->opacity(), 1.0);
        QVERIFY(app.setTuneFieldValue(QStringLiteral("idleTarget"), 1500));
        // The same pointers in the same order: a changed enable state must update the rows and not
        // replace them.
        QCOMPARE(QmlViewFixture::findAll(view, QStringLiteral("dialogField")), rows);
        // A disabled row is dimmed to 0.75 and its value editor stops taking input; both are
        // checked, as one could change without the other.
        QCOMPARE(rows[2]->opacity(), 0.75);
        QVERIFY(!find(rows[2], QStringLiteral("dialogValue:idleTarget"))->isEnabled());
        // Showing the hidden row is a new tree.
        QVERIFY(app.setTuneFieldValue(QStringLiteral("launchOn"), 1));
        // From here on the rows are fetched again, since the pointers in `rows` belong to the tree
        // that was just replaced.
        QCOMPARE(QmlViewFixture::findAll(view, QStringLiteral("dialogField")).size(), 4);
        QVERIFY(fixture->nextFrame());
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/dialogs"));
        QDir().mkpath(folder);
        QVERIFY(fixture->window->grabWindow().save(QDir(folder).filePath(QStringLiteral("enables.png"))));
    }

    // ---------------------------------------------------------------- embedded editors' sizes

    // Natural and minimum size of each embedded editor. An empty natural
    // size stands for the table view's preferred size, an empty minimum for
    // half the natural size.
    void embeddedEditorSizes_data()
    {
        // A default QSizeF is -1 x -1 and so not valid, which marks a size to be worked out in the
        // test. QSizeF(0, 0) is valid and is compared as it stands, so the two must not be
        // swapped.
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("uiScale");
        QTest::addColumn<QSizeF>("natural");
        QTest::addColumn<QSizeF>("minimum");
        QTest::newRow("table with editor") << QByteArray(R"({"kind": "table", "id": "smallTbl", "isPanel": true})")
                                           << "dialogTable:smallTbl" << 1.0 << QSizeF() << QSizeF();
        // Without an id there is no editor to ask, so the fixed size of 520 x 480 applies, and
        // half of it, 260 x 240, is the minimum.
        QTest::newRow("table without id") << QByteArray(R"({"kind": "table", "isPanel": true})") << "dialogTable:" << 1.0
                                          << QSizeF(520, 480) << QSizeF(260, 240);
        QTest::newRow("curve with width and height")
            << QByteArray(R"({"kind": "curve", "id": "angleCurve", "width": 320, "height": 200, "isPanel": true})")
            << "dialogCurve:angleCurve" << 1.0 << QSizeF(320, 200) << QSizeF(320, 200);
        // The width follows the interface size, 300 * 1.5 = 450, and is the minimum width too. The
        // height is not given, so it stays at the unscaled default of 420 and has no minimum.
        QTest::newRow("curve width scaled by 1.5")
            << QByteArray(R"({"kind": "curve", "id": "angleCurve", "width": 300, "isPanel": true})")
            << "dialogCurve:angleCurve" << 1.5 << QSizeF(450, 420) << QSizeF(450, 0);
        QTest::newRow("curve without size") << QByteArray(R"({"kind": "curve", "id": "angleCurve", "isPanel": true})")
                                            << "dialogCurve:angleCurve" << 1.0 << QSizeF(520, 420) << QSizeF(0, 0);
        QTest::newRow("curve without id") << QByteArray(R"({"kind": "curve", "isPanel": true})") << "dialogCurve:" << 1.0
                                          << QSizeF(520, 420) << QSizeF(0, 0);
    }
    void embeddedEditorSizes()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, name);
        QFETCH(double, uiScale);
        QFETCH(QSizeF, natural);
        QFETCH(QSizeF, minimum);
        openFixtureProject(QStringLiteral("dialogs.ini"));
        // Set before the panel is created, so the editor is built at this scale from the start.
        fixture->services.theme.setUiScale(uiScale);
        QQuickItem *panel = showFillingPanel(item, {1000, 900});
        QVERIFY2(panel, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *editor = find(panel, name);
        QVERIFY(editor);
        // The table view's own preferred size becomes the expected value, so the test does not
        // depend on the fixture table's dimensions.
        if (!natural.isValid()) {
            QQuickItem *view = find(editor, QStringLiteral("tableEditorView"));
            QVERIFY(view);
            natural = QSizeF(view->property("preferredWidth").toReal(), view->property("preferredHeight").toReal());
            // If the preferred size equalled the 520 x 480 used without an editor, the comparison
            // below could not tell which of the two was taken.
            QVERIFY(natural != QSizeF(520, 480));
        }
        // Must come after `natural` has been filled in, because an invalid minimum is derived from
        // it.
        if (!minimum.isValid())
            minimum = natural / 2;
        QCOMPARE(QSizeF(editor->implicitWidth(), editor->implicitHeight()), natural);
        // The slot carries the component's own minimum into the region.
        QQuickItem *slot = editor->parentItem();
        QCOMPARE(QSizeF(slot->property("componentMinimumWidth").toReal(), slot->property("componentMinimumHeight").toReal()),
                 minimum);
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // A table inside a dialog reads at least as well at every interface
    // size as at the size below it: its numbers are no smaller, and it
    // takes no less of its panel's width. Grabs go to
    // <build>/test-artifacts/dialogviews/table-<size>-<scale>.png.
    void embeddedTableGrowsWithTheInterfaceSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280 x 800") << QSize(1280, 800);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    void embeddedTableGrowsWithTheInterfaceSize()
    {
        QFETCH(QSize, window);
        // Starting at 0 lets the first scale pass the comparisons; after that each scale is held
        // against the one before it.
        int lastFont = 0;
        qreal lastShare = 0;
        // The scales must stay in ascending order, as the checks at the end of the loop compare
        // neighbours.
        for (const double scale : {0.75, 1.0, 1.5}) {
            // The new fixture is built before the assignment destroys the old one, so pointers
            // from the previous round are invalid from here on.
            fixture = std::make_unique<QmlViewFixture>();
            openFixtureProject(QStringLiteral("dialogs-table.ini"));
            fixture->services.theme.setUiScale(scale);
            QQuickItem *view = showDialog(QStringLiteral("boostLoad"), window);
            QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
            // As its own window shows it: at its natural size, within the
            // screen.
            QTRY_VERIFY(view->implicitWidth() > 0 && view->implicitHeight() > 0);
            // Rounded up so that no fraction of a pixel is cut off, and capped by the window: a
            // natural size of 900.2 x 850 in 1280 x 800 becomes 901 x 800.
            const QSize natural(qMin(qCeil(view->implicitWidth()), window.width()),
                                qMin(qCeil(view->implicitHeight()), window.height()));
            fixture->window->resize(natural);
            // The view is given the size as well, so the measurement does not rely on it following
            // the window.
            view->setSize(natural);
            QVERIFY(fixture->nextFrame());
            QQuickItem *table = find(view, QStringLiteral("tableEditorView"));
            QVERIFY(table);
            // A font size above 0 shows that the table has worked out its cells; reading it
            // earlier would compare a 0.
            QTRY_VERIFY(table->property("cellFont").toInt() > 0);
            QVERIFY(fixture->nextFrame());
            QQuickItem *panel = table->parentItem();
            // Climbs to the nearest enclosing dialog panel, whose width is the one the table can
            // share. If there is none, the loop ends with null and the view's width is used
            // instead.
            while (panel && !panel->objectName().startsWith(QStringLiteral("dialogPanel")))
                panel = panel->parentItem();
            const int font = table->property("cellFont").toInt();
            // A share and not a width in pixels, because the window itself grows with the scale:
            // 600 of 800 pixels gives 0.75.
            const qreal share = table->width() / (panel ? panel->width() : view->width());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dialogviews");
            QDir().mkpath(folder);
            fixture->window->grabWindow().save(QDir(folder).filePath(
                QStringLiteral("table-%1x%2-%3.png").arg(window.width()).arg(window.height()).arg(qRound(scale * 100))));
            QVERIFY2(font >= lastFont, qPrintable(QStringLiteral("at %1 %: numbers of %2 px after %3 px")
                                                      .arg(scale * 100).arg(font).arg(lastFont)));
            // Allows a loss of one hundredth for rounding, so 0.74 after 0.745 still passes.
            QVERIFY2(share + 0.01 >= lastShare, qPrintable(QStringLiteral("at %1 %: %2 of the panel after %3")
                                                              .arg(scale * 100).arg(share).arg(lastShare)));
            lastFont = font;
            lastShare = share;
            QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
        }
    }

    // The same in a window of a fixed size that the dialog fills, as a
    // dialog window of that size or the main window's pane shows it (no
    // heading there): every table shows its numbers at the largest table
    // text of the interface size (16 px up to 100 %, 24 px at 150 %), so a
    // larger interface size never gives smaller numbers; a dialog that no
    // longer fits scrolls, and each table still shows all its rows without
    // scrolling its own grid. Grabs go to
    // <build>/test-artifacts/dialogviews/fill-<dialog>-<size>-<scale>.png.
    void embeddedTableReadsNoSmallerInAFixedWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("heading");
        // Each window size yields four rows: two dialogs, each with and without the heading. The
        // `tables` column is the number of table views the test waits for.
        for (const QSize window : {QSize(1280, 800), QSize(1920, 1080)}) {
            const QByteArray size = QByteArray::number(window.width()) + " x " + QByteArray::number(window.height());
            QTest::newRow("two 8 x 8 tables, " + size) << "boostLoad" << 2 << window << true;
            QTest::newRow("two 8 x 8 tables in the main window's pane, " + size) << "boostLoad" << 2 << window << false;
            QTest::newRow("one 16 x 16 table, " + size) << "veTableDialog" << 1 << window << true;
            QTest::newRow("one 16 x 16 table in the main window's pane, " + size) << "veTableDialog" << 1 << window << false;
        }
    }
    void embeddedTableReadsNoSmallerInAFixedWindow()
    {
        QFETCH(QString, dialog);
        QFETCH(int, tables);
        QFETCH(QSize, window);
        QFETCH(bool, heading);
        // Collects one entry per scale, so a failure message also shows the font sizes of the
        // scales before it.
        QStringList seen;
        int lastFont = 0;
        for (const double scale : {0.75, 1.0, 1.5}) {
            fixture = std::make_unique<QmlViewFixture>();
            openFixtureProject(QStringLiteral("dialogs-table.ini"));
            fixture->services.theme.setUiScale(scale);
            QQuickItem *view = fixture->show(QStringLiteral("DialogView { dialogId: \"%1\"; showHeading: %2 }")
                                                 .arg(dialog, heading ? QStringLiteral("true") : QStringLiteral("false"))
                                                 .toUtf8(),
                                             window);
            QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
            QVERIFY(fixture->nextFrame());
            QList<QQuickItem *> views;
            // The assignment is part of the condition, so each retry searches again and `views`
            // ends up with the items of the last try. The count is tested first because all_of is
            // true for an empty list.
            QTRY_VERIFY((views = QmlViewFixture::findAll(view, QStringLiteral("tableEditorView"))).size() == tables
                        && std::all_of(views.begin(), views.end(),
                                       [](QQuickItem *t) { return t->property("cellFont").toInt() > 0; }));
            QVERIFY(fixture->nextFrame());
            QVERIFY(fixture->nextFrame());
            QQuickItem *pane = find(view, QStringLiteral("dialogScroll"));
            QVERIFY(pane);
            // Starts at the largest int so that the first table sets it; the smallest font among
            // the tables then stands for the dialog.
            int font = INT_MAX;
            for (QQuickItem *table : std::as_const(views)) {
                font = qMin(font, table->property("cellFont").toInt());
                QQuickItem *grid = find(table, QStringLiteral("tableGrid"));
                QVERIFY(grid);
                // Content higher than the grid would mean that the grid has to scroll its rows;
                // one pixel is allowed for rounding.
                QVERIFY2(grid->property("contentHeight").toReal() <= grid->height() + 1,
                         qPrintable(QStringLiteral("at %1 %: the grid's rows are %2 high in %3")
                                        .arg(scale * 100).arg(grid->property("contentHeight").toReal()).arg(grid->height())));
            }
            // Scrolling of the whole dialog is noted in the text but is no failure, as that is how
            // a dialog too large for the window is meant to fit.
            seen << QStringLiteral("%1 %: %2 px%3").arg(scale * 100).arg(font)
                        .arg(pane->property("contentHeight").toReal() > pane->height() + 1 ? QStringLiteral(" (scrolls)")
                                                                                           : QString());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dialogviews");
            QDir().mkpath(folder);
            fixture->window->grabWindow().save(QDir(folder).filePath(QStringLiteral("fill-%1-%2x%3-%4%5.png")
                                                                         .arg(dialog)
                                                                         .arg(window.width())
                                                                         .arg(window.height())
                                                                         .arg(qRound(scale * 100))
                                                                         .arg(heading ? "" : "-pane")));
            QVERIFY2(font >= lastFont, qPrintable(QStringLiteral("numbers of %1").arg(seen.join(QStringLiteral(", ")))));
            // Below 100 % the factor is held at 1: 0.75 and 1.0 both give 16, and 1.5 gives 24. An
            // exact comparison also catches numbers that grow too large.
            QVERIFY2(font == qRound(16 * qMax(1.0, scale)),
                     qPrintable(QStringLiteral("numbers of %1").arg(seen.join(QStringLiteral(", ")))));
            lastFont = font;
            QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
        }
        // Passed through "%s" because the text contains percent signs, which would otherwise be
        // read as format specifiers.
        qInfo("%s", qPrintable(seen.join(QStringLiteral(", "))));
    }

    // A filling region gives an embedded editor the room it has, however
    // much that is, down to the editor's minimum and the region's own
    // (220 pixels of height, or the natural height when smaller); below
    // that the region scrolls and the editor keeps its minimum.
    void embeddedEditorTakesOfferedSize_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("offered");
        QTest::addColumn<QSizeF>("shown");
        // None of the three items has an id, so their sizes come from the fixed defaults and the
        // test needs no project.
        const QByteArray table = R"({"kind": "table", "isPanel": true})";
        const QByteArray fixedCurve = R"({"kind": "curve", "width": 320, "height": 200, "isPanel": true})";
        const QByteArray freeCurve = R"({"kind": "curve", "isPanel": true})";
        QTest::newRow("table given more than natural") << table << "dialogTable:" << QSize(700, 600) << QSizeF(700, 600);
        QTest::newRow("table given less than natural") << table << "dialogTable:" << QSize(400, 300) << QSizeF(400, 300);
        QTest::newRow("table given just its minimum") << table << "dialogTable:" << QSize(260, 240) << QSizeF(260, 240);
        // Both directions are below the minimum of 260 x 240, so the editor keeps that size and
        // extends past the 200 x 150 on offer.
        QTest::newRow("table given less than its minimum")
            << table << "dialogTable:" << QSize(200, 150) << QSizeF(260, 240);
        QTest::newRow("sized curve given more") << fixedCurve << "dialogCurve:" << QSize(500, 300) << QSizeF(500, 300);
        // The given size is also the minimum, so 320 x 200 stays. The region's 220 does not raise
        // the height, because the natural height of 200 is smaller.
        QTest::newRow("sized curve given less") << fixedCurve << "dialogCurve:" << QSize(250, 150) << QSizeF(320, 200);
        // With no minimum of its own the curve shrinks to the offered width of 100, while the
        // region holds the height at 220, below the natural 420.
        QTest::newRow("free curve given little") << freeCurve << "dialogCurve:" << QSize(100, 100) << QSizeF(100, 220);
    }
    void embeddedEditorTakesOfferedSize()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, name);
        QFETCH(QSize, offered);
        QFETCH(QSizeF, shown);
        // The offered size is the window's size, which the panel fills.
        QQuickItem *panel = showFillingPanel(item, offered);
        QVERIFY2(panel, qPrintable(fixture->warnings.join('\n')));
        QVERIFY(fixture->nextFrame());
        QQuickItem *editor = find(panel, name);
        QVERIFY(editor);
        QCOMPARE(QSizeF(editor->width(), editor->height()), shown);
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // Live data rebuilds only a dialog whose conditions read a channel, at
    // most four times a second.
    void liveDataThrottle_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        // At four rebuilds a second, one second allows at most 4. The lower bound of 2 leaves room
        // for a slow machine while still proving that live data has an effect.
        QTest::newRow("condition on a live channel") << "liveEnables" << 2 << 4;
        QTest::newRow("conditions on tune values only") << "enables" << 0 << 0;
    }
    void liveDataThrottle()
    {
        QFETCH(QString, dialog);
        QFETCH(int, least);
        QFETCH(int, most);
        openFixtureProject(QStringLiteral("dialogs.ini"));
        AppController &app = fixture->services.app;
        QQuickItem *view = showDialog(dialog);
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        // The timer is a plain object and not a visual item, so it is found through the object
        // tree instead of find().
        QObject *timer = view->findChild<QObject *>(QStringLiteral("liveRebuild"));
        QVERIFY(timer);
        // Connected by signature, since the C++ class behind a QML timer is not part of the public
        // API.
        QSignalSpy rebuilds(timer, SIGNAL(triggered()));
        QElapsedTimer clock;
        clock.start();
        // Sends a change about every 20 ms, far more often than rebuilds are allowed. The wait in
        // the loop also runs the event loop, without which the timer could not fire.
        while (clock.elapsed() < 1000) {
            emit app.liveDataChanged();
            QTest::qWait(20);
        }
        QVERIFY2(rebuilds.count() >= least && rebuilds.count() <= most,
                 qPrintable(QStringLiteral("%1 rebuilds in one second").arg(rebuilds.count())));
    }

    // The pinout report builds only the rows near its viewport, each pin a
    // disabled drop-down holding its current option alone.
    void pinoutReportBuildsRowsLazily()
    {
        openFixtureProject(QStringLiteral("pinout.ini"));
        AppController &app = fixture->services.app;
        // Assigned before the dialog is shown, because pin 1 depends on it and must start out
        // enabled.
        QVERIFY(app.setTuneFieldValue(QStringLiteral("pin2"), 5));
        QQuickItem *view = showDialog(QStringLiteral("generatedPinout"));
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        auto *report = qobject_cast<QQuickItem *>(find(view, QStringLiteral("dialogRegion:generatedPinout")));
        QVERIFY(report);
        // Some rows must exist for the viewport to be filled, but far fewer than the 500 pins of
        // the report.
        QVERIFY(report->property("constructedRows").toInt() > 5);
        QVERIFY(report->property("constructedRows").toInt() < 80);
        QQuickItem *pin2 = find(view, QStringLiteral("dialogCombo:pin2"));
        QVERIFY(pin2);
        QVERIFY(!pin2->isEnabled());
        // A single entry, the current option: filling in the full list for each pin would be
        // wasted on a control that cannot be opened.
        QCOMPARE(pin2->property("count").toInt(), 1);
        QCOMPARE(pin2->property("displayText").toString(),
                 app.tuneFieldInfo(QStringLiteral("pin2")).value(QStringLiteral("displayValue")).toString());
        // Pin 1 takes input only while pin 2 is assigned; the report reads
        // enable states from its tree, so the change gives new rows.
        QQuickItem *pin1 = find(view, QStringLiteral("dialogCombo:pin1"));
        QVERIFY(pin1);
        // The opacity sits on the row, two levels above the drop-down, so the test depends on this
        // nesting.
        QCOMPARE(pin1->parentItem()->parentItem()->opacity(), 1.0);
        QVERIFY(app.setTuneFieldValue(QStringLiteral("pin2"), 0));
        QVERIFY(fixture->nextFrame());
        // Fetched again because the change has produced new rows and the earlier pointer may no
        // longer be valid.
        pin1 = find(view, QStringLiteral("dialogCombo:pin1"));
        QVERIFY(pin1);
        QCOMPARE(pin1->parentItem()->parentItem()->opacity(), 0.75);
        // Moves to another assigned option, so the text has to follow the new tree a second time;
        // it is compared with the controller's own display text, not with a fixed string.
        QVERIFY(app.setTuneFieldValue(QStringLiteral("pin2"), 6));
        QVERIFY(fixture->nextFrame());
        QCOMPARE(find(view, QStringLiteral("dialogCombo:pin2"))->property("displayText").toString(),
                 app.tuneFieldInfo(QStringLiteral("pin2")).value(QStringLiteral("displayValue")).toString());

        // Jumps to the end by calling the list's method. The last pin can be found only after a
        // frame in which its row is built.
        QMetaObject::invokeMethod(report, "positionViewAtEnd");
        QVERIFY(fixture->nextFrame());
        QVERIFY(find(view, QStringLiteral("dialogCombo:pin500")));
        QMetaObject::invokeMethod(report, "positionViewAtBeginning");
        QVERIFY(fixture->nextFrame());
        QVERIFY(find(view, QStringLiteral("dialogCombo:pin2")));
        // Counted after going to the end and back: if rows stayed alive once scrolled past, they
        // would add up here and exceed the limit.
        int combos = 0;
        for (int pin = 1; pin <= 500; ++pin)
            combos += find(view, QStringLiteral("dialogCombo:pin%1").arg(pin)) ? 1 : 0;
        QVERIFY2(combos < 80, qPrintable(QStringLiteral("%1 drop-downs exist").arg(combos)));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    // F1 and the help button open the dialog's help topic like a menu entry.
    void helpKeyOpensTheTopic()
    {
        openFixtureProject(QStringLiteral("dialogs.ini"));
        AppController &app = fixture->services.app;
        QQuickItem *view = showDialog(QStringLiteral("items"));
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        fixture->window->requestActivate();
        // Key events need an active window, so the key is sent only once the window has become
        // active.
        QVERIFY(QTest::qWaitForWindowActive(fixture->window.get()));
        // The signal counts openings of the topic: one for the key, then a second for the button,
        // even though the topic is already the current one.
        QSignalSpy used(&app, &AppController::featureUsed);
        QTest::keyClick(fixture->window.get(), Qt::Key_F1);
        QCOMPARE(used.count(), 1);
        QCOMPARE(app.textViewParam().value(QStringLiteral("id")).toString(), QStringLiteral("helpTopic"));
        QQuickItem *button = find(view, QStringLiteral("dialogHelpButton"));
        QVERIFY(button && button->isVisible());
        // Clicks the middle of the button, converted from its own coordinates to those of the
        // scene.
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QCOMPARE(used.count(), 2);
    }

    // A row of field columns wider than a narrow page wraps its columns,
    // and one column wider than the page scrolls sideways; either way the
    // table under it stays within the page and scrolls its own grid, so
    // none of its columns is cut off; on a wide page the table takes the
    // whole width.
    // A choice that rebuilds its dialog keeps the page where it was
    // scrolled to: the fresh panel takes the old one's place.
    void rebuildKeepsTheScrollPosition()
    {
        openFixtureProject(QStringLiteral("dialog-long-choice.ini"));
        QQuickItem *view = showDialog(QStringLiteral("longChoice"), {700, 300});
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *pane = find(view, QStringLiteral("dialogScroll"));
        QVERIFY(pane);
        // Waits for the layout and makes sure there are more than 100 pixels to scroll; with
        // content that fits, the position would be 0 before and after and prove nothing.
        QTRY_VERIFY(pane->property("contentHeight").toDouble() > pane->height() + 100);
        // The lowest scroll position: content 700 high in a pane of 300 would give 400. It is the
        // hardest one to restore, since the fresh panel has to reach its full height first.
        const double end = pane->property("contentHeight").toDouble() - pane->height();
        pane->setProperty("contentY", end);
        QVERIFY(fixture->services.app.setTuneFieldValue(QStringLiteral("mode"), 1));
        QQuickItem *fresh = find(view, QStringLiteral("dialogScroll"));
        QVERIFY(fresh);
        // Compares addresses only. The old pane must not be read after the rebuild, as it may
        // already be gone.
        QVERIFY(fresh != pane); // the rows came in a fresh panel
        // Retried because the new panel can take up the position only once its content is tall
        // enough.
        QTRY_COMPARE(fresh->property("contentY").toDouble(), end);
        QVERIFY(fixture->nextFrame());
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }

    void tableStaysWithinANarrowPage_data()
    {
        // `rowsScroll` tells whether the page itself becomes wider than its pane, which happens
        // when a single field column no longer fits.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("rowsScroll");
        QTest::newRow("narrow page") << QSize(620, 640) << false;
        QTest::newRow("page narrower than a column") << QSize(400, 640) << true;
        QTest::newRow("wide page") << QSize(1300, 640) << false;
    }
    void tableStaysWithinANarrowPage()
    {
        QFETCH(QSize, size);
        QFETCH(bool, rowsScroll);
        openFixtureProject(QStringLiteral("dialog-wide-table.ini"));
        QQuickItem *view = showDialog(QStringLiteral("wideTable"), size);
        QVERIFY2(view, qPrintable(fixture->warnings.join('\n')));
        QVERIFY(fixture->nextFrame());
        QQuickItem *pane = find(view, QStringLiteral("dialogScroll"));
        QQuickItem *table = find(view, QStringLiteral("tableEditorView"));
        QQuickItem *grid = table ? find(table, QStringLiteral("tableGrid")) : nullptr;
        QVERIFY(pane && table && grid);
        const bool barShown = pane->property("barShown").toBool();
        // A shown scroll bar takes 16 pixels off the width, so a pane 620 wide leaves 604 for the
        // table.
        const double visible = pane->width() - (barShown ? 16 : 0);
        // Half a pixel is allowed for fractional layout sizes, here and in the edge checks below.
        QCOMPARE(pane->property("contentWidth").toDouble() > pane->width() + 0.5, rowsScroll);
        // Mapped into the pane's coordinates, so the position counts as it appears on screen,
        // including any scrolling of the page.
        const QRectF shown = table->mapRectToItem(pane, QRectF(0, 0, table->width(), table->height()));
        QVERIFY2(shown.left() >= -0.5 && shown.right() <= visible + 0.5,
                 qPrintable(QStringLiteral("table [%1 … %2] in %3").arg(shown.left()).arg(shown.right()).arg(visible)));
        // The table fitting in the page is not enough: its grid must also end inside the table, or
        // its last columns would be cut off there.
        const QRectF gridShown = grid->mapRectToItem(table, QRectF(0, 0, grid->width(), grid->height()));
        QVERIFY(gridShown.right() <= table->width() + 0.5);
        // Skipped when the page scrolls sideways. Otherwise the table must fill the visible width
        // up to 16 pixels, so 1300 visible pixels ask for at least 1284.
        if (!rowsScroll)
            QVERIFY2(table->width() >= visible - 2 * 8,
                     qPrintable(QStringLiteral("table %1 wide in %2").arg(table->width()).arg(visible)));
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/dialogs"));
        QDir().mkpath(folder);
        // Named by the width alone, which is enough because the three rows differ in it.
        fixture->window->grabWindow().save(QDir(folder).filePath(QStringLiteral("wide-table-%1.png").arg(size.width())));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join('\n')));
    }
};

QTEST_MAIN(DialogViewsTest)
#include "tst_dialogviews.moc"
