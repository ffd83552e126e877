// The restore points page offscreen with the program's real root objects:
// the empty list, making restore points (and skipping an unchanged one),
// deleting at once, asking for the preview, and the two lines of a row.

#include "ViewActions.h"
#include "ViewProject.h"

#include <QFileInfo>

namespace {

// Each test opens the page through Page, acts on it by clicks or by setting its list, and compares
// the page's points property, the drawn items and, where files matter, the disk. Tests that need a
// tune open the project before the page. The first entry of points is the newest and belongs to
// the top row, which is why buttons are sorted by their height on screen before one is picked.
// Each test ends by requiring that the fixture gathered no warnings.
const QString kEmptyText = QStringLiteral("No restore points yet. Velmora makes one when you connect or save,\n"
                                          "depending on your settings, and Create restore point makes one now.");

struct Page {
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;

    // Selects the view in the program first, then loads the page and waits for a frame, so that
    // its items are laid out before a test looks for them or clicks. False means that the page did
    // not load or no frame came.
    bool open()
    {
        fixture.services.app.showView(QStringLiteral("restorepoints"));
        view = fixture.show("RestorePointsView {}", {1000, 700});
        return view != nullptr && fixture.nextFrame();
    }
    AppController &app() { return fixture.services.app; }
    // Read afresh from the page at each call, so a list taken earlier can serve as the state
    // before a step.
    QVariantList points() const { return listOf(view->property("points")); }
    // The rows as the list has drawn them, top first.
    QList<QQuickItem *> rows() const
    {
        // Sorting by scene position makes first() the top row whatever order findAll returns; the
        // position inside a row would be no help, since it can be alike for all of them.
        QList<QQuickItem *> buttons = QmlViewFixture::findAll(view, QStringLiteral("restorePointPreview"));
        std::sort(buttons.begin(), buttons.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return buttons;
    }
    void create() const { click(fixture.window.get(), buttonWithText(view, QStringLiteral("Create restore point"))); }
    // first() needs the text item to exist even while it is hidden, so the page has to toggle its
    // visibility and not remove it.
    bool emptyTextShown() const { return itemsWithText(view, kEmptyText).first()->isVisible(); }
};

} // namespace

class RestorePointsViewTest : public QObject
{
    Q_OBJECT

private slots:
    void withoutProjectListsNothing();
    void createListsNewestFirstAndSkipsUnchanged();
    void deleteRemovesAtOnce();
    void restoreAsksForThePreview();
    // Qt Test finds the table by its name, so the _data suffix has to follow the name of rowLines.
    void rowLines_data();
    void rowLines();
};

void RestorePointsViewTest::withoutProjectListsNothing()
{
    Page page;
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    QVERIFY(page.points().isEmpty());
    QVERIFY(page.emptyTextShown());
    // With no project open the click must change nothing and raise no warning.
    page.create();
    QVERIFY(page.points().isEmpty());
    QVERIFY(page.emptyTextShown());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void RestorePointsViewTest::createListsNewestFirstAndSkipsUnchanged()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    // The later counts are relative to this one, so points that exist before the first click do no
    // harm.
    const qsizetype before = page.points().size();

    page.create();
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Restore point created"));
    QCOMPARE(page.points().size(), before + 1);
    QVERIFY(!page.emptyTextShown());
    // A copy, which still describes this point after the list has changed.
    const QVariantMap newest = page.points().first().toMap();
    QCOMPARE(newest.value("reason").toString(), QStringLiteral("Manual"));
    QVERIFY(QFileInfo::exists(newest.value("filePath").toString()));
    // The property changes before the row is drawn, so a frame has to pass before its text can be
    // found.
    QVERIFY(page.fixture.nextFrame());
    QVERIFY(!itemsWithText(page.view, "Manual  ·  " + newest.value("fileName").toString()).isEmpty());

    // Nothing changed since: skipped, and the list stays.
    page.create();
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Restore point skipped (no changes)"));
    QCOMPARE(page.points().size(), before + 1);

    // A changed tune makes another one, listed above the first.
    page.app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 950);
    page.create();
    QCOMPARE(page.points().size(), before + 2);
    // The earlier point has moved from index 0 to index 1, which shows that the new one went in
    // above it.
    QCOMPARE(page.points().at(1).toMap().value("filePath"), newest.value("filePath"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void RestorePointsViewTest::deleteRemovesAtOnce()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    // Made through the program and not the button, so the page already has a row to delete when it
    // opens.
    QVERIFY(page.app().createRestorePoint(QStringLiteral("Manual")));
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    const qsizetype before = page.points().size();
    QVERIFY(before >= 1);
    // Taken before the click, because afterwards the entry is gone from the list.
    const QString path = page.points().first().toMap().value("filePath").toString();

    // Sorted like Page::rows(), so that the first button belongs to the point whose path was just
    // noted.
    QList<QQuickItem *> deletes = QmlViewFixture::findAll(page.view, QStringLiteral("restorePointDelete"));
    std::sort(deletes.begin(), deletes.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    QCOMPARE(deletes.first()->property("text").toString(), QStringLiteral("Delete"));
    click(page.fixture.window.get(), deletes.first());
    // Waits for the list to shrink by one, from 1 to 0 for example, while events are handled.
    QTRY_COMPARE(page.points().size(), before - 1);
    QVERIFY(!QFileInfo::exists(path));
    // The count alone would not show that the right entry went.
    for (const QVariant &point : page.points())
        QVERIFY(point.toMap().value("filePath").toString() != path);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void RestorePointsViewTest::restoreAsksForThePreview()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    QVERIFY(page.app().createRestorePoint(QStringLiteral("Manual")));
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    const QVariantList before = page.points();
    const QVariantMap newest = before.first().toMap();
    // The signal is looked up by its text signature at run time, as the page's QML type has no C++
    // class to name it by.
    QSignalSpy requested(page.view, SIGNAL(previewRequested(QString, QString)));
    click(page.fixture.window.get(), page.rows().first());
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().at(0).toString(), newest.value("filePath").toString());
    QCOMPARE(requested.first().at(1).toString(), newest.value("fileName").toString());
    // Asking for the preview must leave the list as it was; the page only passes on the path and
    // the file name.
    QCOMPARE(page.points(), before);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void RestorePointsViewTest::rowLines_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("reason and signature") << "Save" << "velmora app 1.0" << "Save  ·  Car_2026-01-02_03.04.05.msq"
                                          << "2026-01-02 03:04:05  ·  velmora app 1.0";
    // Without a reason the first line is the bare file name, with no separator before it.
    QTest::newRow("no reason") << "" << "velmora app 1.0" << "Car_2026-01-02_03.04.05.msq"
                               << "2026-01-02 03:04:05  ·  velmora app 1.0";
    // The second line is compared exactly, including the separator that stays after the date when
    // the signature is empty.
    QTest::newRow("no signature") << "Close" << "" << "Close  ·  Car_2026-01-02_03.04.05.msq"
                                  << "2026-01-02 03:04:05  ·  ";
}

void RestorePointsViewTest::rowLines()
{
    QFETCH(QString, reason);
    QFETCH(QString, signature);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Page page;
    QVERIFY2(page.open(), qPrintable(failures(page.fixture)));
    // The file need not exist: the row's two lines come from this map alone.
    const QVariantMap point{{"filePath", "/nowhere/Car_2026-01-02_03.04.05.msq"},
                            {"fileName", "Car_2026-01-02_03.04.05.msq"},
                            {"date", "2026-01-02 03:04:05"},
                            {"signature", signature},
                            {"reason", reason}};
    // Replaces the page's list with this one point, so no project or real restore point is needed.
    page.view->setProperty("points", QVariantList{point});
    QVERIFY(page.fixture.nextFrame());
    // Exactly one item may carry each line, so a text drawn twice fails as well.
    QCOMPARE(itemsWithText(page.view, first).size(), 1);
    QCOMPARE(itemsWithText(page.view, second).size(), 1);
    QVERIFY(!page.emptyTextShown());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

QTEST_MAIN(RestorePointsViewTest)
#include "tst_restorepointsview.moc"
