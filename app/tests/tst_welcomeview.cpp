// The welcome page offscreen with the program's real root objects: the
// greeting, the age of the last session, the recent projects and their
// search, the VE table preview, what the cards and buttons call, and grabs
// in the dark and light themes.

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"

#include "project/TuneDocument.h"
#include "editors/TableEditorController.h"

#include <QJSValue>
#include <QSignalSpy>

namespace {

QString failures(const QmlViewFixture &fixture)
{
    return fixture.warnings.join(QLatin1Char('\n'));
}

QQuickItem *item(QQuickItem *root, const QString &name)
{
    return QmlViewFixture::findItem(root, name);
}

// The target must lie in this window and become clickable. Its centre is mapped to the scene
// because mouseClick() expects window coordinates: an item of 100 x 40 at (20, 10) is clicked at
// (70, 30).
void click(QQuickWindow *window, QQuickItem *target)
{
    QmlViewFixture::waitUntilClickable(window, target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// A list property of a view, also when it holds a script array.
QVariantList listOf(const QVariant &value)
{
    // A script array arrives wrapped in a QJSValue and is unwrapped with toVariant() before it is
    // read as a list.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}

// Calls a function written in QML, whose untyped parameters and result travel as QVariant. The
// list must hold one or two arguments, as every size other than one reads the first two. A failed
// call returns a marker text rather than an empty value, which would otherwise pass where the
// expected text is empty, as in the "nothing saved" row of ago_data().
QVariant call(QObject *view, const char *function, const QVariantList &arguments)
{
    QVariant result;
    bool ok = false;
    if (arguments.size() == 1)
        ok = QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments[0]));
    else
        ok = QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments[0]),
                                       Q_ARG(QVariant, arguments[1]));
    return ok ? result : QVariant(QStringLiteral("<not invoked>"));
}

// Each value is computed from its index, so rounding errors do not add up. sequence(4, 500, 500)
// gives 500, 1000, 1500, 2000, and a count of 0 gives an empty list.
QList<double> sequence(int count, double start = 0, double step = 1)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values << start + i * step;
    return values;
}

vl::tune::TuneValue arrayValue(const QString &name, const QList<double> &values)
{
    vl::tune::TuneValue value;
    value.name = name;
    value.arrayValues = values;
    return value;
}

// A VE table with the given bins, its values row by row from the lowest
// load bin.
struct VeTable {
    // Needs one value for each pair of bins: load row r and RPM column c are at index r *
    // rpmBins.size() + c. Nothing here checks that the sizes agree.
    QList<double> values;
    QList<double> rpmBins;
    QList<double> loadBins;
};

// Each cell holds its own index, so a test can tell from a value where it came from. In ramp(16,
// 16) the highest load row starts at 15 * 16 = 240; the RPM bins run from 500 to 8000 and the load
// bins from 20 to 170.
VeTable ramp(int columns, int rows)
{
    return {sequence(columns * rows), sequence(columns, 500, 500), sequence(rows, 20, 10)};
}

} // namespace

// Recent projects for the page: project files (and tune files) in a folder
// of the test home, listed in the data directory's recent list.
class RecentProjects
{
public:
    // Keeps a reference to the fixture, which must outlive this object, so the tests declare the
    // fixture first. The folder name matters too: search_data() has a row that finds every project
    // by it.
    explicit RecentProjects(QmlViewFixture &fixture) : m_fixture(fixture)
    {
        m_folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(m_folder);
    }

    // Returns the path of the new project file, or an empty string if it cannot be opened, in
    // which case nothing is listed. Without a table no tune file is written, and the page then
    // shows no preview. It can be called before or after the view is shown.
    QString add(const QString &name, const QString &signature, const std::optional<VeTable> &ve = std::nullopt)
    {
        const QString path = QDir(m_folder).filePath(name + QStringLiteral(".vlproj"));
        QFile project(path);
        if (!project.open(QIODevice::WriteOnly))
            return {};
        // This is enough for an entry in the list but not for opening:
        // sidePanelShowsTheLastProject() relies on the controller refusing it.
        project.write("{}");
        // The tune file gets the folder and base name of the project. It is written before
        // publish(), so it is already on disk when the controller reloads the list.
        if (ve) {
            vl::tune::Tune tune;
            tune.fields.insertOrAssign(QStringLiteral("veTable"), arrayValue(QStringLiteral("veTable"), ve->values));
            tune.fields.insertOrAssign(QStringLiteral("veRpmBins"),
                                       arrayValue(QStringLiteral("veRpmBins"), ve->rpmBins));
            tune.fields.insertOrAssign(QStringLiteral("veLoadBins"),
                                       arrayValue(QStringLiteral("veLoadBins"), ve->loadBins));
            vl::project::saveTuneFile(QDir(m_folder).filePath(name + QStringLiteral(".vltune")), tune);
        }
        // One line for each project, as name|path|signature. None of the parts may hold a vertical
        // bar or a line break, since these separate the fields and the entries.
        m_lines << name + QLatin1Char('|') + path + QLatin1Char('|') + signature;
        publish();
        return path;
    }

    QString folder() const { return m_folder; }

private:
    // Writes the whole list anew from m_lines and has the controller read it again, so each add()
    // takes effect at once, also on a page already shown.
    void publish()
    {
        AppController &app = m_fixture.services.app;
        QDir().mkpath(QFileInfo(app.recentProjectsPath()).path());
        QFile list(app.recentProjectsPath());
        if (list.open(QIODevice::WriteOnly))
            list.write((m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        // Closing flushes the buffered text; without it the controller could read an empty or
        // partial list.
        list.close();
        app.loadRecentProjects();
    }

    QmlViewFixture &m_fixture;
    QString m_folder;
    // Grows in the order of the add() calls, which is also the order in which the search test
    // expects the projects.
    QStringList m_lines;
};

// Each test builds its own fixture, so no project, theme or scale carries over to the next. Each
// also ends by requiring an empty list of warnings, so a warning collected from the view fails a
// test whose other checks pass.
class WelcomeViewTest : public QObject
{
    Q_OBJECT

private slots:
    void greeting_data();
    void greeting();
    void ago_data();
    void ago();
    void withoutRecentProjects();
    void sidePanelShowsTheLastProject();
    void searchAppearsWithFourProjects();
    void search_data();
    void search();
    void veCellsPutTheHighestLoadOnTop();
    void veCellSizes_data();
    void veCellSizes();
    void vePreviewHidden_data();
    void vePreviewHidden();
    void compactPageAtLargeScale();
    void cardsReadWhole_data();
    void cardsReadWhole();
    void dateColumnNeedsAWideList();
    void controlsCallOut_data();
    void controlsCallOut();
    void rowTextsArePlain();
    void grabsUseTheThemeBackground_data();
    void grabsUseTheThemeBackground();
};

// The rows sit on both sides of each change: morning is 5 to 11, afternoon 12 to 17, and evening
// 18 to 4, across midnight. Only the hour is passed on, so the minutes in the row names just show
// how close the change is.
void WelcomeViewTest::greeting_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("text");

    QTest::newRow("04:59") << 4 << "Good evening";
    QTest::newRow("05:00") << 5 << "Good morning";
    QTest::newRow("11:59") << 11 << "Good morning";
    QTest::newRow("12:00") << 12 << "Good afternoon";
    QTest::newRow("17:59") << 17 << "Good afternoon";
    QTest::newRow("18:00") << 18 << "Good evening";
    QTest::newRow("00:00") << 0 << "Good evening";
}

void WelcomeViewTest::greeting()
{
    QFETCH(int, hour);
    QFETCH(QString, text);
    QmlViewFixture fixture;
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QCOMPARE(call(view, "greeting", {hour}).toString(), text);
    // The expected heading comes from the function just checked, with the current hour, so the
    // test does not depend on the time of day at which it runs.
    QCOMPARE(view->property("heading").toString(), call(view, "greeting", {QTime::currentTime().hour()}).toString());
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::ago_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");

    // The clock stands ten minutes after midnight, which separates calendar days from spans of 24
    // hours: 23:50 is only 20 minutes back and still counts as yesterday.
    const QDateTime tenPast(QDate(2024, 3, 12), QTime(0, 10));
    QTest::newRow("nothing saved") << "" << tenPast << "";
    QTest::newRow("earlier today") << "2024-03-12T00:01:00" << tenPast << "today";
    QTest::newRow("later than now") << "2024-03-14T09:00:00" << tenPast << "today";
    QTest::newRow("23:50 yesterday at 00:10") << "2024-03-11T23:50:00" << tenPast << "yesterday";
    // February 2024 has 29 days, so 12 February is 29 days before 12 March. One day more, in the
    // next row, changes the text from a number of days to a date.
    QTest::newRow("29 days") << "2024-02-12T12:00:00" << tenPast << "29 days ago";
    // The month name depends on the locale, so the expected text is formatted with the default one
    // instead of being spelled out.
    QTest::newRow("30 days") << "2024-02-11T12:00:00" << tenPast
                             << "on " + QLocale().toString(QDate(2024, 2, 11), QStringLiteral("d MMM"));
}

void WelcomeViewTest::ago()
{
    QFETCH(QString, saved);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QmlViewFixture fixture;
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QCOMPARE(call(view, "agoFrom", {saved, now}).toString(), text);
    // This function receives only the saved time and no clock, so the test can give it nothing but
    // the present moment.
    QCOMPARE(call(view, "ago", {QDateTime::currentDateTime().toString(Qt::ISODate)}).toString(),
             QStringLiteral("today"));
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::withoutRecentProjects()
{
    QmlViewFixture fixture;
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));

    QVERIFY(!item(view, "welcomeContinue")->isVisible());
    // With no project to continue, creating one is the highlighted action. Once a recent project
    // exists the highlight leaves this button, as sidePanelShowsTheLastProject() checks.
    QVERIFY(item(view, "welcomeNew")->property("primary").toBool());
    QVERIFY(!item(view, "welcomeOpen")->property("primary").toBool());
    QCOMPARE(item(view, "recentCount")->property("text").toString(), QStringLiteral("0"));
    QVERIFY(!item(view, "recentSearch")->isVisible());
    QCOMPARE(item(view, "recentProjectsList")->property("count").toInt(), 0);
    QQuickItem *empty = item(view, "recentEmpty");
    QVERIFY(empty->isVisible());
    // The hint is read by position: the first child is the headline, the second the explanation.
    // Another item placed before them would break these checks.
    const QList<QQuickItem *> lines = empty->childItems();
    QCOMPARE(lines.at(0)->property("text").toString(), QStringLiteral("No recent projects"));
    QCOMPARE(lines.at(1)->property("text").toString(), QStringLiteral("Projects you open or create show up here"));
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::sidePanelShowsTheLastProject()
{
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    recent.add(QStringLiteral("Track car"), QStringLiteral("rusEFI master.2024.05.01.hellen.123"));
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));

    QCOMPARE(item(view, "welcomeLastName")->property("text").toString(), QStringLiteral("Track car"));
    // The signature is shortened for display: its first word and "hellen" stay, while "master",
    // the numbers between them and the final 123 are dropped.
    QCOMPARE(item(view, "welcomeLastDetails")->property("text").toString(), QStringLiteral("rusEFI · hellen · today"));
    QVERIFY(!item(view, "welcomeNew")->property("primary").toBool());
    QVERIFY(!item(view, "welcomeVeTable")->isVisible()); // no tune file

    // The project file is not a project: the controller reports it and the
    // page stays.
    QSignalSpy errors(&fixture.services.app, &AppController::errorOccurred);
    click(fixture.window.get(), item(view, "welcomeContinue"));
    // Compared without waiting, so the controller has to report the failure while the click is
    // still being handled.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Failed to open project"));
    QVERIFY(!fixture.services.app.hasProject());
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

// Three projects are one below the limit for the search field. The fourth is added while the page
// is already shown, so this also checks that a reloaded list reaches a living view, without a wait
// in between.
void WelcomeViewTest::searchAppearsWithFourProjects()
{
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    for (const QString &name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
        recent.add(name, QStringLiteral("sig"));
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QVERIFY(!item(view, "recentSearch")->isVisible());
    QCOMPARE(item(view, "recentProjectsList")->property("count").toInt(), 3);

    recent.add(QStringLiteral("four"), QStringLiteral("sig"));
    QVERIFY(item(view, "recentSearch")->isVisible());
    QCOMPARE(item(view, "recentCount")->property("text").toString(), QStringLiteral("4"));
    QCOMPARE(item(view, "recentProjectsList")->property("count").toInt(), 4);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("capitals find lower case") << "ALPHA" << QStringList{"alpha"};
    // The word occurs in no name or signature, only in the folder that RecentProjects creates, so
    // all four projects match and keep their order.
    QTest::newRow("folder finds every project") << "projects" << QStringList{"alpha", "beta", "gamma", "delta"};
    // The match crosses from the name into the signature: "beta" and "speedy 202401" joined by a
    // blank contain "ta speedy". The name "delta" ends in "ta" as well, but its signature is
    // empty.
    QTest::newRow("name end, blank, signature start") << "ta speedy" << QStringList{"beta"};
    QTest::newRow("no match") << "does-not-exist" << QStringList{};
    QTest::newRow("cleared") << "" << QStringList{"alpha", "beta", "gamma", "delta"};
}

void WelcomeViewTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    recent.add(QStringLiteral("alpha"), QStringLiteral("rusEFI 2024.01.02"));
    recent.add(QStringLiteral("beta"), QStringLiteral("speedy 202401"));
    recent.add(QStringLiteral("gamma"), QStringLiteral("rusEFI 2024.01.02"));
    recent.add(QStringLiteral("delta"), QString());
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QQuickItem *field = item(view, "recentSearch");
    // The field starts empty, so setting an empty text at once would change nothing. Filtering by
    // another text first makes the "cleared" row really bring the projects back.
    field->setProperty("text", QStringLiteral("something first"));

    field->setProperty("text", text);

    QStringList shown;
    // The filtered projects may come as a script array, which is why they go through listOf().
    for (const QVariant &entry : listOf(view->property("visibleProjects")))
        shown << entry.toMap().value(QStringLiteral("name")).toString();
    QCOMPARE(shown, names);
    QCOMPARE(item(view, "recentProjectsList")->property("count").toInt(), names.size());
    // The counter shows all recent projects, not the matches, so it stays at 4 even when the
    // search finds none.
    QCOMPARE(item(view, "recentCount")->property("text").toString(), QStringLiteral("4"));
    QQuickItem *empty = item(view, "recentEmpty");
    QCOMPARE(empty->isVisible(), names.isEmpty());
    if (names.isEmpty()) {
        QCOMPARE(empty->childItems().at(0)->property("text").toString(), QStringLiteral("No matching projects"));
        QCOMPARE(empty->childItems().at(1)->property("text").toString(),
                 QStringLiteral("Search matches the project name, firmware and folder"));
    }
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::veCellsPutTheHighestLoadOnTop()
{
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    // Three RPM bins and two load bins; the lower load row holds 1 2 3.
    recent.add(QStringLiteral("Small"), QStringLiteral("sig"), VeTable{{1, 2, 3, 4, 5, 6}, {800, 1500.5, 6000}, {30, 99.5}});
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QQuickItem *preview = item(view, "welcomeVeTable");
    QVERIFY(preview->isVisible());

    QList<double> cells;
    auto *editor = fixture.services.app.tableEditor();
    // Cells are numbered row by row from the top left, so 0 to 2 form the upper row. Each colour
    // must be the one the table editor gives for that value between 1 and 6, the lowest and
    // highest of this table.
    for (int k = 0; k < 6; ++k) {
        QQuickItem *cell = item(preview, QStringLiteral("veCell:%1").arg(k));
        cells << cell->property("value").toDouble();
        QCOMPARE(cell->property("color").value<QColor>(), editor->heatColor(cells.last(), 1, 6));
    }
    // The tune stores the low load row first and the preview draws it last: 4 5 6 comes above 1 2
    // 3, while the RPM order from left to right stays.
    QCOMPARE(cells, (QList<double>{4, 5, 6, 1, 2, 3}));
    // Only the outer bins appear, rounded to whole numbers: 99.5 becomes 100, and the middle bin
    // 1500.5 is not shown.
    QCOMPARE(item(preview, "welcomeVeRange")->property("text").toString(), QStringLiteral("800–6000 rpm · load 30–100"));
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::veCellSizes_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    // Sixteen cells of 17 px take 272 of the 300 px. In the compact row, sixteen of 13 px take 208
    // of 235.
    QTest::newRow("regular, 300 px column") << QSize(1280, 800) << 17.0 << 12.5;
    QTest::newRow("compact, 235 px column") << QSize(1000, 700) << 13.0 << 7.5;
}

void WelcomeViewTest::veCellSizes()
{
    QFETCH(QSize, page);
    QFETCH(double, width);
    QFETCH(double, height);
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    recent.add(QStringLiteral("Ramp"), QStringLiteral("sig"), ramp(16, 16));
    QQuickItem *view = fixture.show("WelcomeView {}", page);
    QVERIFY2(view, qPrintable(failures(fixture)));
    QQuickItem *preview = item(view, "welcomeVeTable");
    QVERIFY(preview->isVisible());
    QQuickItem *cell = item(preview, QStringLiteral("veCell:0"));
    QCOMPARE(cell->width(), width);
    QCOMPARE(cell->height(), height);
    QCOMPARE(cell->property("value").toDouble(), 240.0); // top left: highest load, lowest RPM
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

// Each row has a single reason for hiding the preview: a table without differences, a low page, or
// a large interface scale. The other settings stay at values that do not hide it by themselves.
void WelcomeViewTest::vePreviewHidden_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("flat");

    QTest::newRow("flat table") << QSize(1280, 800) << 1.0 << true;
    QTest::newRow("page 570 px high") << QSize(1280, 570) << 1.0 << false;
    QTest::newRow("scale 1.3") << QSize(1280, 800) << 1.3 << false;
}

void WelcomeViewTest::vePreviewHidden()
{
    QFETCH(QSize, page);
    QFETCH(double, scale);
    QFETCH(bool, flat);
    QmlViewFixture fixture;
    // The scale is set before the view is created, so the page is laid out with it from the start.
    fixture.services.theme.setUiScale(scale);
    RecentProjects recent(fixture);
    VeTable table = ramp(4, 4);
    // fill() keeps the 16 entries and makes them all 50, so the table stays complete but its
    // lowest and highest values are equal.
    if (flat)
        table.values.fill(50);
    recent.add(QStringLiteral("Hidden"), QStringLiteral("sig"), table);
    QQuickItem *view = fixture.show("WelcomeView {}", page);
    QVERIFY2(view, qPrintable(failures(fixture)));
    // Shows that the project's panel itself is there, so the next check is about the preview alone
    // and not about a hidden parent.
    QVERIFY(item(view, "welcomeContinue")->isVisible());
    QVERIFY(!item(view, "welcomeVeTable")->isVisible());
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::compactPageAtLargeScale()
{
    QmlViewFixture fixture;
    fixture.services.theme.setUiScale(1.5);
    RecentProjects recent(fixture);
    for (const QString &name : {QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3"), QStringLiteral("d4"),
                               QStringLiteral("e5")})
        recent.add(name, QStringLiteral("sig"), ramp(8, 8));
    QQuickItem *view = fixture.show("WelcomeView {}", {960, 600});
    QVERIFY2(view, qPrintable(failures(fixture)));

    QVERIFY(view->property("compact").toBool());
    // The scale is 1.5, but the expected card grows only by 1.3: 56 * 1.3 = 72.8, rounded to 73.
    QCOMPARE(view->property("cardHeight").toInt(), 73); // 56 × 1.3
    for (const QString &card : {QStringLiteral("welcomeNew"), QStringLiteral("welcomeOpen"),
                               QStringLiteral("welcomeImportShared"), QStringLiteral("welcomeFirmware")}) {
        QVERIFY(!item(item(view, card), "startupButtonDetail")->isVisible());
        QCOMPARE(item(view, card)->height(), 73);
    }
    QCOMPARE(item(view, "welcomeImportShared")->property("text").toString(), QStringLiteral("Import shared"));
    QCOMPARE(item(view, "welcomeFirmware")->property("text").toString(), QStringLiteral("Update firmware"));
    // Even with five projects on a small page at a large scale, the list must keep some usable
    // height.
    QVERIFY(item(view, "recentProjectsList")->height() >= 70);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

// In the main window of 1280 x 800, beside the last project's panel, the
// cards read their titles and both lines of their details whole at every
// interface size: a card grows to its text.
void WelcomeViewTest::cardsReadWhole_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("75 %") << 0.75;
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("125 %") << 1.25;
    QTest::newRow("150 %") << 1.5;
}

void WelcomeViewTest::cardsReadWhole()
{
    QFETCH(double, scale);
    QmlViewFixture fixture;
    fixture.services.theme.setUiScale(scale);
    RecentProjects recent(fixture);
    recent.add(QStringLiteral("Street car"), QStringLiteral("sig"), ramp(8, 8));
    // The view is chosen before the main window is created, so the welcome page is what it shows
    // first.
    fixture.services.app.showView(QStringLiteral("welcome"));
    QQuickItem *shell = fixture.show("MainView {}", {1280, 800});
    QVERIFY2(shell, qPrintable(failures(fixture)));
    QQuickItem *card = nullptr;
    // The card is looked up again on each try, because it may not exist yet when the main window
    // appears. A height above zero means that it has been laid out.
    QTRY_VERIFY((card = item(shell, QStringLiteral("welcomeImportShared"))) && card->height() > 0);
    QVERIFY(fixture.nextFrame());
    // Problems are collected over all four cards and reported together, so one run names every
    // line that does not fit.
    QStringList cut;
    for (const QString &name : {QStringLiteral("welcomeNew"), QStringLiteral("welcomeOpen"),
                                QStringLiteral("welcomeImportShared"), QStringLiteral("welcomeFirmware")}) {
        QQuickItem *each = item(shell, name);
        QVERIFY(each);
        cut << textsCut(each);
        // Each line lies inside its card.
        for (const char *line : {"startupButtonLabel", "startupButtonDetail"}) {
            // All cards use the same names for their two lines, so the search starts at the card
            // and not at the window. A line that is missing or hidden is skipped.
            QQuickItem *text = item(each, QString::fromLatin1(line));
            if (!text || !text->isVisible())
                continue;
            // The box is measured in the card's own coordinates. Half a pixel is allowed for
            // fractional positions at uneven scales: in a card 73 high, a line ending at 73.5
            // passes and one at 73.6 is reported.
            const QRectF box = text->mapRectToItem(each, QRectF(0, 0, text->width(), text->height()));
            if (box.top() < -0.5 || box.bottom() > each->height() + 0.5)
                cut << QStringLiteral("%1 of %2 spans %3 … %4 in a card %5 high")
                           .arg(QString::fromLatin1(line), name)
                           .arg(box.top())
                           .arg(box.bottom())
                           .arg(each->height());
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::dateColumnNeedsAWideList()
{
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    recent.add(QStringLiteral("Dated"), QStringLiteral("sig"));
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QQuickItem *list = item(view, "recentProjectsList");
    QQuickItem *date = item(list, "recentDate");
    QVERIFY(list->width() > 520);
    QVERIFY(date->isVisible());
    QCOMPARE(date->property("text").toString(), QDate::currentDate().toString(Qt::ISODate));

    // The window and the view are resized separately, as the test does not rely on the view
    // following its window. The layout may come later, so the width is polled before the date is
    // checked.
    fixture.window->resize(800, 700);
    view->setSize({800, 700});
    QTRY_VERIFY(list->width() <= 520);
    QVERIFY(!date->isVisible());
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

// A control can act in three ways: a signal of the page, a command from the controller, or a
// change of view. Each row fills in one of them. An empty command or view means that nothing of
// that kind may happen; an empty page signal is simply not watched.
void WelcomeViewTest::controlsCallOut_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("pageSignal");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("view");

    QTest::newRow("create") << "welcomeNew" << "newProjectRequested()" << "" << "";
    QTest::newRow("open") << "welcomeOpen" << "openProjectRequested()" << "" << "";
    QTest::newRow("import shared") << "welcomeImportShared" << "" << "import-shared-project" << "";
    QTest::newRow("firmware") << "welcomeFirmware" << "" << "firmware-update" << "";
    QTest::newRow("preferences") << "welcomePreferences" << "" << "app-settings" << "";
    QTest::newRow("quick setup") << "welcomeQuickSetup" << "" << "" << "firstrun";
}

void WelcomeViewTest::controlsCallOut()
{
    QFETCH(QString, control);
    QFETCH(QString, pageSignal);
    QFETCH(QString, command);
    QFETCH(QString, view);
    QmlViewFixture fixture;
    QQuickItem *page = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(page, qPrintable(failures(fixture)));
    AppController &app = fixture.services.app;
    QSignalSpy commands(&app, &AppController::uiCommandRequested);
    std::unique_ptr<QSignalSpy> requested;
    // The signal is known only by its text, so the spy needs the string form, in which Qt's
    // SIGNAL() macro puts a "2" before the signature. For "create" this gives
    // 2newProjectRequested().
    if (!pageSignal.isEmpty())
        requested = std::make_unique<QSignalSpy>(page, QByteArray("2" + pageSignal.toLatin1()).constData());
    // Read before the click, so that rows without a target view can require it to be unchanged.
    const QString viewBefore = app.viewKind();

    click(fixture.window.get(), item(page, control));

    if (requested)
        QCOMPARE(requested->size(), 1);
    // No command counts as an empty text, so the rows with an empty column also fail if a command
    // is sent.
    QCOMPARE(commands.isEmpty() ? QString() : commands.first().first().toString(), command);
    QCOMPARE(app.viewKind(), view.isEmpty() ? viewBefore : view);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::rowTextsArePlain()
{
    QmlViewFixture fixture;
    RecentProjects recent(fixture);
    // Both texts carry markup. Shown as rich text, the tags would vanish from the row and the
    // image address would be requested.
    recent.add(QStringLiteral("<b>bold<i>"), QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"> 1.2.3"));
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    QQuickItem *list = item(view, "recentProjectsList");
    QCOMPARE(fixture.services.app.recentProjects().size(), 1);
    const QVariantMap entry = fixture.services.app.recentProjects().first().toMap();
    // A row carries the path of its project in its object name, so the path is taken from the
    // controller's entry.
    QQuickItem *row = item(list, "recentProject:" + entry.value("path").toString());
    QVERIFY(row);
    // A tooltip is a popup and not a visual item, so it is looked up as a plain object and its
    // text is checked through its contentItem.
    QObject *tip = QmlViewFixture::find(row, "recentTooltip");
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), entry.value("path").toString() + '\n' + entry.value("signature").toString());
    QCOMPARE(tip->property("delay").toInt(), 800);
    auto *tipText = tip->property("contentItem").value<QQuickItem *>();
    QCOMPARE(tipText->property("textFormat").toInt(), 0); // Text.PlainText

    // Every text of the row that shows project data is plain text.
    int dataTexts = 0;
    for (QQuickItem *text : row->findChildren<QQuickItem *>()) {
        const QString shown = text->property("text").toString();
        if (shown.contains(QLatin1Char('<'))) {
            ++dataTexts;
            QCOMPARE(text->property("textFormat").toInt(), 0);
        }
    }
    // The name and the signature must both have been seen. Without this check the loop would also
    // pass if it found no project text at all.
    QVERIFY(dataTexts >= 2);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void WelcomeViewTest::grabsUseTheThemeBackground_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("Dark") << "Dark";
    QTest::newRow("Light") << "Light";
}

void WelcomeViewTest::grabsUseTheThemeBackground()
{
    QFETCH(QString, theme);
    QmlViewFixture fixture;
    fixture.services.theme.setThemeName(theme);
    RecentProjects recent(fixture);
    recent.add(QStringLiteral("Street car"), QStringLiteral("rusEFI master.2024.05.01.uaefi.77"), ramp(16, 12));
    recent.add(QStringLiteral("Race car"), QStringLiteral("speeduino 202402"));
    QQuickItem *view = fixture.show("WelcomeView {}", {1280, 800});
    QVERIFY2(view, qPrintable(failures(fixture)));
    // Status 1 is Image.Ready. Waiting for it keeps a grab from being taken before the logo has
    // loaded.
    QTRY_COMPARE(item(view, "startupLogo")->property("status").toInt(), 1);

    const QImage image = fixture.window->grabWindow();
    QVERIFY(!image.isNull());
    // The pictures go into a folder beside the test program, one for each theme, and a new run
    // replaces them.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(QStringLiteral("welcome-%1.png").arg(theme)));

    const ThemeController &colours = fixture.services.theme;
    // Three corners a few pixels inside the 1280 x 800 window must show the bare page colour, so
    // content reaching into them fails the test.
    for (const QPoint corner : {QPoint(4, 4), QPoint(1275, 795), QPoint(4, 795)})
        QCOMPARE(image.pixelColor(corner), colours.appBackground());
    QQuickItem *panel = item(view, "startupPanel");
    // The sample lies 10 px inside the panel's left edge at half its height. Scene coordinates
    // serve directly as image pixels here, which requires a device pixel ratio of 1.
    const QPointF inside = panel->mapToScene(QPointF(10, panel->height() / 2));
    QCOMPARE(image.pixelColor(inside.toPoint()), colours.panelBackground());
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

QTEST_MAIN(WelcomeViewTest)
#include "tst_welcomeview.moc"
