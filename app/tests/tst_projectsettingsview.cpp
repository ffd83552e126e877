// The project settings and tune notes pages offscreen with the program's
// real root objects: what they show with and without a project, what Save
// and Cancel write, the configuration choices and their reload, and the
// replacement of the definition.

#include "ViewActions.h"
#include "ViewProject.h"

#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

// A page of the content area in a window.
struct Page {
    // Holds the services, the window and the collected warnings. Each test builds its own Page, so
    // no project or setting passes from one test to the next.
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;

    // Loads the QML text into the fixture's window and returns false when no view comes back. A
    // second call points `view` at the new page, so items looked up before it have to be looked up
    // again.
    bool open(const QByteArray &qml, const QString &kind, QSize size = {1000, 900})
    {
        // The view kind is set before the page loads, so that a later switch to "dashboard" can
        // only come from what the test does on the page.
        fixture.services.app.showView(kind);
        view = fixture.show(qml, size);
        return view != nullptr;
    }

    AppController &app() { return fixture.services.app; }
    QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(view, name); }
    // The name has to exist in the page: the result of at() is used without a null check. Hidden
    // items can be asked too, as the tests do with the error lines.
    QString text(const QString &name) const { return at(name)->property("text").toString(); }
    void press(const QString &text) const { click(fixture.window.get(), buttonWithText(view, text)); }
    // The first item below the view that is of the class and passes the check.
    template <typename Check>
    QQuickItem *first(const char *className, Check check) const
    {
        // A std::function, because the lambda calls itself by name. The search goes depth first
        // and tests an item before its children, so of several matches the one met first on the
        // way down wins, and null means that none passed.
        std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *item) -> QQuickItem * {
            // inherits() also accepts subclasses, so a control restyled in QML still matches by
            // the name of its C++ base class. The check runs only on items of that class.
            if (item->inherits(className) && check(item))
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = search(child))
                    return found;
            }
            return nullptr;
        };
        return search(view);
    }
    // Told apart from other text fields by its placeholder, so a change of that wording in the
    // page makes this return null.
    QQuickItem *field() const
    {
        return first("QQuickTextField", [](QQuickItem *item) {
            return item->property("placeholderText").toString() == "Vehicle, engine, hardware or tuning goals";
        });
    }
    // Takes the first text area whatever its content, which is enough for a page with a single
    // editor.
    QQuickItem *editor() const
    {
        return first("QQuickTextArea", [](QQuickItem *) { return true; });
    }
    // The same text may belong to items that are not check boxes, so matches of another class are
    // passed over. Returns null when no box carries the text.
    QQuickItem *box(const QString &text) const
    {
        for (QQuickItem *item : itemsWithText(view, text)) {
            if (item->inherits("QQuickCheckBox"))
                return item;
        }
        return nullptr;
    }
};

QString copyOf(const QString &fixture, const QString &target)
{
    // QFile::copy() refuses to overwrite, so an older target has to go first. When there is none,
    // remove() just returns false, which does not matter here. An empty result tells the caller
    // that the copy failed.
    QFile::remove(target);
    return QFile::copy(fixturePath(fixture), target) ? target : QString();
}

} // namespace

// Each slot opens a project first if it needs one, then the page, acts on the page's items, and
// compares the application's state. The closing check on the warnings makes a QML warning fail the
// test even when the values are right.
class ProjectSettingsViewTest : public QObject
{
    Q_OBJECT

private slots:
    void withoutProjectEveryActionAsksForOne();
    void showsTheProjectAsRead();
    void saveWritesDescriptionAndFlags();
    void cancelWritesNothing();
    void savedTableDisplayTurnsTheOpenTable_data();
    void savedTableDisplayTurnsTheOpenTable();
    void pickedOptionReloadsTheDefinition();
    void pickingTheOptionInForceReloadsNothing();
    void changeInstallsTheChosenDefinition();
    void notesStartEmptyWithoutProject();
    void notesAreSavedAndReadAgain();
};

void ProjectSettingsViewTest::withoutProjectEveryActionAsksForOne()
{
    Page page;
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));
    QVERIFY(!itemsWithText(page.view, QStringLiteral("Project")).isEmpty());
    QCOMPARE(page.text("projectIniPath"), QString());
    QVERIFY(!itemsWithText(page.view, QStringLiteral("This ECU definition has no configuration settings")).isEmpty());
    // Both error lines exist from the start but are hidden, so the later checks for visibility
    // show that the failed action revealed them.
    QVERIFY(!page.at("projectIniError")->isVisible());
    QVERIFY(!page.at("projectConfigurationError")->isVisible());

    // The page's function is called directly, which leaves the file dialog out of the test.
    QMetaObject::invokeMethod(page.view, "changeDefinition", Q_ARG(QVariant, fixturePath("app-ecu.ini")));
    QCOMPARE(page.text("projectIniError"), QStringLiteral("Open a project first."));
    QVERIFY(page.at("projectIniError")->isVisible());

    page.press(QStringLiteral("Save"));
    QCOMPARE(page.text("projectConfigurationError"), QStringLiteral("Open a project first."));
    QVERIFY(page.at("projectConfigurationError")->isVisible());
    // A refused Save must not leave the page: a successful one switches to "dashboard", as the
    // tests below check.
    QCOMPARE(page.app().viewKind(), QStringLiteral("projectsettings"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::showsTheProjectAsRead()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("grouped-ecu.ini")));
    // Applied before the page is opened, so the values have to be read when the page loads.
    // invertX is left out on purpose: its box must then show unchecked while the other two are
    // checked.
    page.app().applyProjectSettings({{"description", "Track car"}, {"flipXy", true}, {"invertY", true}});
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));

    const QVariantMap settings = page.app().projectSettings();
    QVERIFY(!itemsWithText(page.view, QStringLiteral("ViewProject")).isEmpty());
    QCOMPARE(page.text("projectIniPath"), settings.value("iniFilePath").toString());
    QCOMPARE(page.field()->property("text").toString(), QStringLiteral("Track car"));
    QCOMPARE(page.box("Swap X and Y axes")->property("checked").toBool(), true);
    QCOMPARE(page.box("Reverse X")->property("checked").toBool(), false);
    QCOMPARE(page.box("Reverse Y")->property("checked").toBool(), true);

    QQuickItem *model = page.at("configurationSetting:ecuModel");
    QVERIFY(model);
    QCOMPARE(model->property("displayText").toString(), QStringLiteral("Model A (Default)"));
    QVERIFY(!itemsWithText(page.view, QStringLiteral("ECU Model")).isEmpty());
    QVERIFY(!itemsWithText(page.view,
                           QStringLiteral("How this definition shows values and which optional features it turns "
                                          "on. Saving a change reloads the definition."))
                 .isEmpty());
    // The map holds what was picked on this page, not what is in force, so showing "Model A
    // (Default)" must leave it empty.
    QVERIFY(mapOf(page.view->property("configurationChoices")).isEmpty());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::saveWritesDescriptionAndFlags()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("grouped-ecu.ini")));
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));
    page.field()->setProperty("text", QStringLiteral("Turbo, E85"));
    // Only this box is clicked, so the checks below expect invertX to be true and flipXy and
    // invertY to stay false.
    click(page.fixture.window.get(), page.box("Reverse X"));
    page.press(QStringLiteral("Save"));

    QCOMPARE(page.app().viewKind(), QStringLiteral("dashboard"));
    const QVariantMap settings = page.app().projectSettings();
    QCOMPARE(settings.value("description").toString(), QStringLiteral("Turbo, E85"));
    QCOMPARE(settings.value("flipXy").toBool(), false);
    QCOMPARE(settings.value("invertX").toBool(), true);
    QCOMPARE(settings.value("invertY").toBool(), false);
    // This wording also tells which way Save went: with a changed configuration option the message
    // is "Configuration settings saved" instead.
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Project settings saved"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::cancelWritesNothing()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("grouped-ecu.ini")));
    // Taken before the page opens and compared as a whole map after Cancel, so a write to any key
    // would show, not just to the two edited here.
    const QVariantMap before = page.app().projectSettings();
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));
    page.field()->setProperty("text", QStringLiteral("Not kept"));
    click(page.fixture.window.get(), page.box("Swap X and Y axes"));
    page.press(QStringLiteral("Cancel"));
    QCOMPARE(page.app().viewKind(), QStringLiteral("dashboard"));
    QCOMPARE(page.app().projectSettings(), before);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::savedTableDisplayTurnsTheOpenTable_data()
{
    // Each row runs the test once with its theme, and the name also ends up in the name of the
    // saved picture.
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << QStringLiteral("Dark");
    QTest::newRow("light") << QStringLiteral("Light");
}

// The page's table display is the one the table editor beside it follows:
// "Reverse Y" saved here puts the highest load row on top at once, and
// Preferences shows the same boxes.
void ProjectSettingsViewTest::savedTableDisplayTurnsTheOpenTable()
{
    QFETCH(QString, theme);
    Page page;
    page.fixture.services.theme.setThemeName(theme);
    QVERIFY(openViewProject(page.fixture, QStringLiteral("tables-ecu.ini")));
    vl::project::ProjectManager &project = page.app().projectManager();
    // Both axes get 16 rising values: 5, 10 up to 80 for veRpmBins and 20, 30 up to 170 for
    // veLoadBins.
    for (int i = 0; i < 16; ++i) {
        project.setValue(QStringLiteral("veRpmBins"), i, 5.0 * (i + 1));
        project.setValue(QStringLiteral("veLoadBins"), i, 20.0 + 10 * i);
    }
    // Values that rise with the load, so that the way up shows.
    for (int i = 0; i < 256; ++i)
        project.setValue(QStringLiteral("veTable"), i, 30.0 + 3 * (i / 16) + (i % 16));
    TableEditorController *table = page.app().tableEditor();
    QVERIFY(table->load(QStringLiteral("veTbl")));
    const int lastRow = table->model()->rowCount() - 1;
    const QString lowest = table->cellEditText(1, 0);
    const QString highest = table->cellEditText(lastRow, 0);
    // Without this the swap checked below would pass on equal texts even if the table never
    // turned.
    QVERIFY(lowest != highest);

    // Both views share one window: 520 pixels for the settings and the remaining 760 for the
    // table. `view` is the outer Item here, so the lookups by text search both halves.
    QVERIFY2(page.open("Item {\n"
                       "    ProjectSettingsView { objectName: \"settingsPage\"; width: 520; height: parent.height }\n"
                       "    TableEditorView { x: 520; width: parent.width - 520; height: parent.height }\n"
                       "}",
                       "projectsettings", {1280, 800}),
             qPrintable(failures(page.fixture)));
    QVERIFY(page.fixture.nextFrame());
    QCOMPARE(page.box("Reverse Y")->property("checked").toBool(), false);
    click(page.fixture.window.get(), page.box("Reverse Y"));
    page.press(QStringLiteral("Save"));
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Project settings saved"));
    // The table is not loaded again after Save. The same controller must now give the two texts in
    // exchanged rows.
    QCOMPARE(table->cellEditText(1, 0), highest);
    QCOMPARE(table->cellEditText(lastRow, 0), lowest);
    QCOMPARE(page.app().tableOrientation().value("invertY").toBool(), true);
    // Lets the turned table be drawn before the window is grabbed.
    QVERIFY(page.fixture.nextFrame());
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
    // Saving an image does not create missing folders, so the folder has to exist first.
    QDir().mkpath(folder);
    QVERIFY(page.fixture.window->grabWindow().save(
        QDir(folder).filePath(QStringLiteral("project-table-display-%1.png").arg(theme.toLower()))));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::pickedOptionReloadsTheDefinition()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("grouped-ecu.ini")));
    // modelB is absent under the default option and present under ECU_B, so finding it after Save
    // proves that the definition was really read again.
    QVERIFY(!page.app().projectManager().findField(QStringLiteral("modelB")).field);
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));
    QQuickItem *model = page.at("configurationSetting:ecuModel");
    // Setting currentIndex from code does not emit activated(), which a ComboBox sends for a
    // user's choice. The test therefore sets the index and then sends the signal itself.
    model->setProperty("currentIndex", 1);
    QMetaObject::invokeMethod(model, "activated", Q_ARG(int, 1));
    // The choice is kept by the option's name, not its index: index 1 becomes "ECU_B". Nothing is
    // applied until Save.
    QCOMPARE(mapOf(page.view->property("configurationChoices")), (QVariantMap{{"ecuModel", "ECU_B"}}));

    page.press(QStringLiteral("Save"));
    QCOMPARE(page.app().viewKind(), QStringLiteral("dashboard"));
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Configuration settings saved"));
    QVERIFY(page.app().projectManager().findField(QStringLiteral("modelB")).field);
    QCOMPARE(page.app().configurationSettings().first().toMap().value("selected").toString(), QStringLiteral("ECU_B"));
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::pickingTheOptionInForceReloadsNothing()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("grouped-ecu.ini")));
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));
    QQuickItem *model = page.at("configurationSetting:ecuModel");
    // Index 0 is already current, so sending the signal is enough. The pick is still recorded, as
    // "DEFAULT", and it is Save that has to notice that it changes nothing.
    QMetaObject::invokeMethod(model, "activated", Q_ARG(int, 0));
    QCOMPARE(mapOf(page.view->property("configurationChoices")), (QVariantMap{{"ecuModel", "DEFAULT"}}));
    page.press(QStringLiteral("Save"));
    QCOMPARE(page.app().viewKind(), QStringLiteral("dashboard"));
    // The plain project message and the still missing modelB show together that the configuration
    // was not changed.
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Project settings saved"));
    QVERIFY(!page.app().projectManager().findField(QStringLiteral("modelB")).field);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::changeInstallsTheChosenDefinition()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    QVERIFY2(page.open("ProjectSettingsView {}", "projectsettings"), qPrintable(failures(page.fixture)));
    // The copy goes into the fixture's own home folder, so the shared test definition is not the
    // file handed to the page.
    const QString next = copyOf(QStringLiteral("grouped-ecu.ini"), page.fixture.home.filePath("next.ini"));
    QVERIFY(!next.isEmpty());
    // The dialog hands over an address; the page turns it into a path.
    QMetaObject::invokeMethod(page.view, "changeDefinition", Q_ARG(QVariant, QUrl::fromLocalFile(next).toString()));
    QCOMPARE(page.text("projectIniError"), QString());
    QCOMPARE(page.app().viewKind(), QStringLiteral("dashboard"));
    // Only the start is compared, because the message goes on with where the previous project and
    // tune were saved.
    QVERIFY(page.app().statusMessage().startsWith(
        QStringLiteral("Definition installed. Previous project and tune saved to ")));
    // The single setting is ecuModel from grouped-ecu.ini, which shows that the new definition is
    // in force.
    QCOMPARE(page.app().configurationSettings().size(), 1);
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::notesStartEmptyWithoutProject()
{
    Page page;
    QVERIFY2(page.open("NotesView {}", "notes"), qPrintable(failures(page.fixture)));
    QCOMPARE(page.editor()->property("text").toString(), QString());
    QCOMPARE(page.editor()->property("placeholderText").toString(),
             QStringLiteral("Changes, findings and to-dos for this tune"));
    // Remembered so that the press below can be shown to report nothing: without a project, Save
    // notes changes neither the status nor the stored notes.
    const QString status = page.app().statusMessage();
    page.editor()->setProperty("text", QStringLiteral("Nowhere to go"));
    page.press(QStringLiteral("Save notes"));
    QCOMPARE(page.app().statusMessage(), status);
    QCOMPARE(page.app().tuneNotes(), QString());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

void ProjectSettingsViewTest::notesAreSavedAndReadAgain()
{
    Page page;
    QVERIFY(openViewProject(page.fixture, QStringLiteral("app-ecu.ini")));
    // Stored before the page is opened, since the editor takes its text when the page loads.
    page.app().saveTuneNotes(QStringLiteral("Stored"));
    QVERIFY2(page.open("NotesView {}", "notes"), qPrintable(failures(page.fixture)));
    QCOMPARE(page.editor()->property("text").toString(), QStringLiteral("Stored"));

    // Leaving without saving drops the edit.
    page.editor()->setProperty("text", QStringLiteral("Dropped"));
    // Opening the page again stands for leaving it and coming back. The new editor must show the
    // text held by the application, not the edit made in the old one.
    QVERIFY(page.open("NotesView {}", "notes"));
    QCOMPARE(page.editor()->property("text").toString(), QStringLiteral("Stored"));

    // Two lines, so that a line break lost on the way to the stored notes would show.
    page.editor()->setProperty("text", QStringLiteral("Line one\nLine two"));
    page.press(QStringLiteral("Save notes"));
    QCOMPARE(page.app().tuneNotes(), QStringLiteral("Line one\nLine two"));
    QCOMPARE(page.app().statusMessage(), QStringLiteral("Notes saved"));

    // An empty editor stores the empty text.
    page.editor()->setProperty("text", QString());
    page.press(QStringLiteral("Save notes"));
    QCOMPARE(page.app().tuneNotes(), QString());
    QVERIFY2(page.fixture.warnings.isEmpty(), qPrintable(failures(page.fixture)));
}

// The test class is declared in this source file, so its moc output has to be included below, or
// the meta-object code that Q_OBJECT asks for would be missing at link time.
QTEST_MAIN(ProjectSettingsViewTest)
#include "tst_projectsettingsview.moc"
