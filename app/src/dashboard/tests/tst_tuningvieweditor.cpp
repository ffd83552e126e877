// The definition's tuning views as pages of the tuning layout, and the
// tuning-view editor over the project's definition copy.

#include "DashboardProject.h"
#include "SpecialFiles.h"

#include "base/Deflate.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "dashboard/TuningViewEditorController.h"

#include <QSignalSpy>

using vl::dash::DashboardLayout;

namespace {

// The setting that holds the tuning layout; the tests read and store pages under it to see what a
// load left behind.
const QString kTuning = QStringLiteral("DashboardLayout");
// The setting that remembers which views were already turned into pages, as records such as
// "tvA:...:4" joined by semicolons. A load compares against it, so a test that seeds it must do so
// before loading.
const QString kSync = QStringLiteral("IniTuningViews");

// A view whose XML carries the definition's signature and one page.
vl::dash::TuningViewEntry viewEntry(const QString &name, const QString &title, const QString &pageTitle = "Stored")
{
    // The signature written into the XML has to match the definition's, or a load makes no page of
    // the view. pageTitle ends up only in the XML, while title goes into the entry, so a test can
    // change a view's content and leave its title alone.
    vl::dash::DashboardPage page;
    page.title = pageTitle;
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.id = "w";
    page.widgets = {widget};
    vl::dash::TuningViewEntry entry;
    entry.name = name;
    entry.title = title;
    entry.xml = vl::dash::exportTuningViewXml(page, QStringLiteral("velmora dash 1.0"), QString(), {});
    return entry;
}

// A tuning view of about size bytes for the definition's firmware: its
// header, then a comment of spaces.
QByteArray paddedView(qsizetype size, const QByteArray &title)
{
    // The title is put into the XML unescaped, so it must hold no markup characters.
    const QByteArray head = "<tuneView><bibliography viewName=\"" + title
                            + "\"/><versionInfo fileFormat=\"1.0\" firmwareSignature=\"velmora dash 1.0\"/>";
    // The 18 is what surrounds the spaces after the header: 4 for the comment's start, 3 for its
    // end and 11 for the closing tag. The result is thus exactly size bytes, provided size is at
    // least the header plus 18. The run of spaces also packs very small, so a view can be short in
    // the file and still inflate past a limit.
    return head + "<!--" + QByteArray(size - head.size() - 18, ' ') + "--></tuneView>";
}

QByteArray readFile(const QString &path)
{
    // A file that can't be opened reads as empty, the same as an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening for writing only empties the file first, so bytes replaces all it held. If the open
    // fails, the check records the failure and leaves this helper.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Each test builds a project of its own, puts views into the definition file on disk, and then
// loads the dashboard or the editor over it. Results are read back from the stored layout, the
// sync setting, the editor's rows or the bytes it would write. Steps within a test build on each
// other, so their order matters.
class TuningViewEditorTest : public QObject
{
    Q_OBJECT

    QString iniPath(DashboardProject &project) { return QDir(project.folder()).filePath("mainController.ini"); }

    // Puts the views into the project's definition copy.
    void writeViews(DashboardProject &project, const QList<vl::dash::TuningViewEntry> &entries)
    {
        const QString path = iniPath(project);
        // The present definition is read in full before writeFile empties it, because the views
        // are merged into the rest of its text.
        writeFile(path, vl::dash::writeTuningViewFile(readFile(path), entries));
    }

    QStringList pageIds(const DashboardLayout &layout)
    {
        // Kept in page order, so comparing the list also checks where a view's page was put.
        QStringList ids;
        for (const auto &page : layout.pages)
            ids.append(page.id);
        return ids;
    }

private slots:
    // The life of a page made from a view, load after load.
    void viewPageLifecycle()
    {
        DashboardProject project;
        writeViews(project, {viewEntry("tvA", "View A")});
        // first sight: appended, key recorded
        project.dashboard.loadProject();
        // The project brings two pages of its own; the view's page follows at index 2, with "ini-"
        // before the view's name as its id.
        QCOMPARE(pageIds(project.storedLayout(kTuning)), (QStringList{"id-1", "id-2", "ini-tvA"}));
        const QString key = project.manager.setting(kSync);
        QVERIFY(key.startsWith("tvA:") && key.endsWith(":4"));
        // unchanged view, page kept: the user's edit stays
        project.dashboard.setActivePageIndex(2);
        project.dashboard.renamePage(2, "Edited");
        project.dashboard.loadLayout();
        QCOMPARE(project.storedLayout(kTuning).pages.at(2).title, QStringLiteral("Edited"));
        // unchanged view, page deleted: not recreated
        project.dashboard.removePage(2);
        // The page is gone but its record is still in the sync setting, and that record is what
        // stops the load from making it again.
        project.dashboard.loadLayout();
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 2);
        // the view changed: back at the end
        writeViews(project, {viewEntry("tvA", "View A", "Changed")});
        // Only the page title inside the XML differs, yet that gives the view a new key, which
        // outweighs the earlier deletion. The new page is still called "View A", after the entry
        // and not after the XML's "Changed".
        project.dashboard.loadLayout();
        QCOMPARE(project.storedLayout(kTuning).pages.last().title, QStringLiteral("View A"));
        QVERIFY(project.manager.setting(kSync) != key);
        QCOMPARE(project.manager.setting(kSync).count(';'), 0); // one key per name
        // a page of another version: rebuilt in place
        DashboardLayout layout = project.storedLayout(kTuning);
        // Here the view and its record stay as they are, and only the page claims another source.
        // The load must notice the mismatch on the page itself, which shows as "Old" turning back
        // into "View A".
        layout.pages.last().sourceView = "tvA:other:4";
        layout.pages.last().title = "Old";
        project.store(kTuning, layout);
        project.dashboard.loadLayout();
        QCOMPARE(project.storedLayout(kTuning).pages.last().title, QStringLiteral("View A"));
        // dash mode never gets view pages
        project.dashboard.setDashMode(true);
        QCOMPARE(project.dashboard.pages().size(), 2);
    }

    void unusableViews()
    {
        DashboardProject project;
        vl::dash::TuningViewEntry other = viewEntry("tvOther", "Other");
        other.xml = vl::dash::exportTuningViewXml({}, QStringLiteral("another ecu 2.0"), QString(), {});
        vl::dash::TuningViewEntry broken = viewEntry("tvBroken", "Broken");
        // The signature matches, but the text stops inside a tag, so this view fails on its XML
        // and not on its firmware.
        broken.xml = "<tuneView><versionInfo firmwareSignature=\"velmora dash 1.0\"/><tuneComp type=";
        writeViews(project, {other, broken, viewEntry("tv_1", "One")});
        // "tv" names no view in the file but begins the names of all three, so matching records by
        // prefix would lose it. The outdated record for "tv_1" makes that view count as changed,
        // and it gets its page.
        project.manager.setSetting(kSync, "tv:x:4;tv_1:old:4");
        project.dashboard.loadProject();
        const QStringList ids = pageIds(project.storedLayout(kTuning));
        QVERIFY(!ids.contains("ini-tvOther"));
        QVERIFY(!ids.contains("ini-tvBroken"));
        QVERIFY(ids.contains("ini-tv_1"));
        const QString keys = project.manager.setting(kSync);
        QVERIFY(keys.startsWith("tv:x:4;")); // a name that merely begins alike survives
        QVERIFY(keys.contains("tvBroken:")); // logged once, not tried again
    }

    // The editor over a definition copy with two views.
    void editorRows()
    {
        DashboardProject project;
        writeViews(project, {viewEntry("tvA", "View A"), viewEntry("tvB", "View B")});
        project.dashboard.loadProject();
        TuningViewEditorController editor(&project.manager, &project.dashboard);
        // An empty string means there is nothing to report; otherwise load() returns the message
        // to show.
        QCOMPARE(editor.load(), QString());
        QCOMPARE(editor.rows().size(), 2);
        const QVariantMap row = editor.rows().at(0).toMap();
        QCOMPARE(row.value("name").toString(), QStringLiteral("tvA"));
        QVERIFY(row.value("matchesFirmware").toBool());

        // unchanged rows write the file back byte for byte
        const QByteArray before = readFile(iniPath(project));
        QCOMPARE(editor.serialize(), before);
        QVERIFY(!editor.modified());

        // Titles are compared without the blanks around them, so this is no change.
        editor.setTitle(0, "  View A  ");
        QVERIFY(!editor.modified());
        editor.setTitle(0, "Fuel map");
        // The renamed view is now row 1, and the edits below address it there.
        editor.move(0, 1);
        QCOMPARE(editor.rows().at(1).toMap().value("title").toString(), QStringLiteral("Fuel map"));
        QVERIFY(editor.modified());
        editor.setTitle(1, "");
        // An empty title is accepted while editing and refused only when the file is to be
        // written. It is filled in again below so that later calls can succeed.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, editor.serialize());
        editor.setTitle(1, "Fuel map");

        // a page becomes a row named after its title
        QCOMPARE(editor.addFromPage("id-1"), QString());
        // Adding the same page twice is allowed; as "tvMain" is taken by then, the second row gets
        // a number at its end.
        QCOMPARE(editor.addFromPage("id-1"), QString());
        QCOMPARE(editor.rows().at(2).toMap().value("name").toString(), QStringLiteral("tvMain"));
        QCOMPARE(editor.rows().at(3).toMap().value("name").toString(), QStringLiteral("tvMain_1"));
        QCOMPARE(editor.addFromPage("gone"), QStringLiteral("That dashboard page no longer exists."));
        const QByteArray written = editor.serialize();
        QVERIFY(written.contains("tvMain_1"));
        // views() still gives the two views that were loaded, although there are four rows by now.
        QCOMPARE(editor.views().size(), std::size_t(2));

        // a definition changed meanwhile is never written over
        writeFile(iniPath(project), before + "\n; changed\n");
        try {
            editor.serialize();
            QFAIL("a stale definition was serialised");
        } catch (const std::runtime_error &error) {
            // The message is compared too, since an empty title throws the same exception type.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The definition changed since the editor loaded it."));
        }
        // Loading again takes up the changed definition and drops the pending edits, so nothing
        // counts as modified.
        QCOMPARE(editor.load(), QString());
        QVERIFY(!editor.modified());
    }

    void editLayout()
    {
        DashboardProject project;
        writeViews(project, {viewEntry("tvA", "View A")});
        project.dashboard.loadProject();
        project.dashboard.removePage(2); // the user removed the view's page
        TuningViewEditorController editor(&project.manager, &project.dashboard);
        editor.load();
        QCOMPARE(editor.editLayout(5), QStringLiteral("Select a tuning view first."));
        // Editing needs a page to work on, so the removed one is made again, becomes the active
        // page and edit mode is switched on.
        QCOMPARE(editor.editLayout(0), QString());
        QVERIFY(project.dashboard.editMode());
        QCOMPARE(project.dashboard.pages().at(project.dashboard.activePageIndex()).toMap().value("id").toString(),
                 QStringLiteral("ini-tvA"));
        QVERIFY(!editor.rows().at(0).toMap().value("layoutEdited").toBool());
        const QString id = project.dashboard.addWidget("Gauge", QString());
        // The spy may start after the widget is added, because the refresh comes late and its
        // signal has not been sent yet.
        QSignalSpy changed(&editor, &TuningViewEditorController::changed);
        QVERIFY(changed.wait(1000)); // the 300 ms refresh
        QVERIFY(editor.rows().at(0).toMap().value("layoutEdited").toBool());
        project.dashboard.removeWidget(id);
        QVERIFY(changed.wait(1000));
        // The flag comes from comparing the page with its view, not from remembering that an edit
        // took place: adding a widget and removing it again clears it.
        QVERIFY(!editor.rows().at(0).toMap().value("layoutEdited").toBool());
    }

    void addFromFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size"); // a sparse file of that size when not 0
        QTest::addColumn<QString>("result");
        // The blanks around the name are dropped and the escaped sign is decoded. The view has no
        // firmware signature and is still taken.
        QTest::newRow("view") << QByteArray("<tuneView><bibliography viewName=\" Boost \"/><versionInfo enabledCondition=\"rpm &gt; 0\"/></tuneView>")
                              << qint64(0) << "";
        QTest::newRow("no tuneView") << QByteArray("<other/>") << qint64(0) << "view.xml is not a tuning view file.";
        QTest::newRow("broken") << QByteArray("<tuneView><bibliography") << qint64(0) << "view.xml is not a tuning view file.";
        // This one is a readable view, so the message can name it; 5 MiB is more than the 4 MiB
        // that all views of a definition share.
        QTest::newRow("5 MiB view") << paddedView(5 * 1024 * 1024, "Boost") << qint64(0)
                                    << "Tuning view tvBoost: its data would take the tuning views of this definition "
                                       "past 4 MiB, so it is left out.";
        // The size limit is inclusive: a file of exactly that size is still read and fails on its
        // content, while one byte more is refused for its size.
        QTest::newRow("64 MiB") << QByteArray() << vl::dash::kMaxInflatedSize << "view.xml is not a tuning view file.";
        QTest::newRow("64 MiB + 1") << QByteArray() << vl::dash::kMaxInflatedSize + 1
                                    << "This file is too large for a tuning view.";
    }
    void addFromFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, result);
        DashboardProject project;
        project.dashboard.loadProject();
        TuningViewEditorController editor(&project.manager, &project.dashboard);
        editor.load();
        const QString path = QDir(project.folder()).filePath("view.xml");
        writeFile(path, bytes);
        if (size > 0)
            QVERIFY(QFile::resize(path, size));
        QCOMPARE(editor.addFromFile(QUrl::fromLocalFile(path).toString()), result);
        // A refused file leaves no row behind.
        QCOMPARE(editor.rows().size(), result.isEmpty() ? 1 : 0);
        if (result.isEmpty()) {
            const QVariantMap row = editor.rows().last().toMap();
            QCOMPARE(row.value("title").toString(), QStringLiteral("Boost"));
            QCOMPARE(row.value("condition").toString(), QStringLiteral("rpm > 0"));
            QCOMPARE(row.value("name").toString(), QStringLiteral("tvBoost"));
        }
        QCOMPARE(editor.addFromFile(path + ".missing"), QStringLiteral("Cannot read %1.").arg(path + ".missing"));
        const QString pipe = path + ".pipe";
        QVERIFY(makeSpecialFile(pipe, SpecialFile::Pipe));
        // A pipe has to be turned down before it is read, as reading could wait without end for a
        // writer.
        QCOMPARE(editor.addFromFile(pipe), pipe + QStringLiteral(" is not a regular file."));
    }

    // A stored view that reading leaves out keeps its stored text: saving
    // after another view's title changed writes it back byte for byte. The
    // editor takes no view that reading would leave out.
    void leftOutViewKeptOnSave()
    {
        DashboardProject project;
        const QByteArray bigData = vl::zlibCompress(paddedView(5 * 1024 * 1024, "Big")).toBase64();
        const QByteArray bigLine = "tuningView = tvBig, \"Big\", 0123456789abcdef0123456789abcdef, {  }";
        writeViews(project, {viewEntry("tvA", "View A")});
        QByteArray text = readFile(iniPath(project));
        // The entry goes in ahead of the section header and its data at the end of the file. The
        // header must already be there, or the replacement would insert nothing.
        text.replace("[EncodedData]\n", "\t" + bigLine + "\n[EncodedData]\n");
        text.append("\ttvBig = " + bigData + "\n");
        writeFile(iniPath(project), text);
        project.dashboard.loadProject();

        TuningViewEditorController editor(&project.manager, &project.dashboard);
        const QString leftOut = QStringLiteral(
            "Tuning view tvBig: its data would take the tuning views of this definition past 4 MiB, so it is left out.");
        // The message is a notice and not a failure: both views still get their rows, and only
        // editing the layout of the left-out one is refused.
        QCOMPARE(editor.load(), leftOut);
        QCOMPARE(editor.rows().size(), 2);
        QCOMPARE(editor.editLayout(1), leftOut);

        editor.setTitle(0, "Fuel map");
        QByteArray written;
        try {
            written = editor.serialize();
        } catch (const std::runtime_error &error) {
            QFAIL(error.what());
        }
        QVERIFY(written.contains("tuningView = tvA, \"Fuel map\""));
        const QList<QByteArray> lines = written.split('\n');
        // Whole lines are compared, with their leading tab, so even a change of spacing would
        // show.
        QVERIFY(lines.contains("\t" + bigLine));
        QVERIFY(lines.contains("\ttvBig = " + bigData));

        // what the stored view inflated when it was read returns to the
        // budget, so a view after it is read and taken
        const QString path = QDir(project.folder()).filePath("view.xml");
        // If the 5 MiB stayed on the account, even this 1 KiB view would be refused.
        writeFile(path, paddedView(1024, "Small"));
        QCOMPARE(editor.addFromFile(path), QString());
        QCOMPARE(editor.rows().size(), 3);
    }

    // A definition copy larger than any definition counts as unreadable.
    void oversizedDefinitionCopy()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        // Grown only after the project was loaded, so it is the later reads by the editor and the
        // dashboard that meet the oversized file.
        QVERIFY(QFile::resize(iniPath(project), 16LL * 1024 * 1024 + 1));
        TuningViewEditorController editor(&project.manager, &project.dashboard);
        QCOMPARE(editor.load(), QStringLiteral("Open a project with a local ECU definition first."));
        QVERIFY(!project.dashboard.refreshIniTuningViewPages());
    }
};

// The signal waits in editLayout() need the application object this main creates, since the
// delayed refresh runs from its event loop.
QTEST_MAIN(TuningViewEditorTest)
#include "tst_tuningvieweditor.moc"
