// The sharing export dialog offscreen with the program's real root objects
// and a project with datalogs: a fresh start every time, the size warning
// at 10 MiB, the choice of logs from the boxes and from outside, and the
// outcome line and buttons after a failed and a successful export.

#include "ViewActions.h"
#include "ViewProject.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Sizes here are counted in binary megabytes, so the 10 MiB limit that the tests probe is 10 *
// 1048576 = 10485760 bytes.
constexpr qint64 kMiB = 1048576;

// The dialog inside a window-sized item, as the main view holds it.
struct Dialog {
    // The fixture is usable before open(): the tests open a project and add logs through it first.
    // host and dialog are plain pointers that this struct does not delete, and they stay null
    // until open() has run.
    QmlViewFixture fixture;
    QQuickItem *host = nullptr;
    QObject *dialog = nullptr;

    // False means that either the view did not load or the dialog was not found in it. Callers
    // stop there, since the other helpers dereference dialog without a check.
    bool open()
    {
        host = fixture.show("Item { DiscordExportDialog { objectName: \"discordExportDialog\" } }", {900, 800});
        dialog = host ? fixture.find(host, QStringLiteral("discordExportDialog")) : nullptr;
        return dialog != nullptr;
    }
    AppController &app() { return fixture.services.app; }
    QString projectFolder()
    {
        // projectPath names a file, so its folder is taken: /a/b/x.ini gives /a/b. The path comes
        // from the project manager, so a project has to be open before addLog() is called.
        return QFileInfo(fixture.services.app.projectManager().projectPath).absolutePath();
    }
    // A datalog of the size in the project's logs folder.
    QString addLog(const QString &name, qint64 size)
    {
        const QString path = QDir(projectFolder()).filePath(QStringLiteral("logs/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // resize() sets the length in one call, so a log of several MiB needs no buffer; the tests
        // look at a log's name and size, not at its contents. A file that cannot be opened or
        // resized gives an empty path, which callers can test for.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return {};
        return path;
    }
    void start() { QMetaObject::invokeMethod(dialog, "start"); }
    QQuickItem *content() const { return qvariant_cast<QQuickItem *>(dialog->property("contentItem")); }
    // The search begins at popupRoot() rather than at content(), so it covers the whole popup and
    // not just the content area.
    QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(popupRoot(), name); }
    QQuickItem *popupRoot() const
    {
        // The dialog's items live in its own popup item.
        QQuickItem *item = content();
        // Climbs from the content item until the parent is the window's root item or there is no
        // parent at all. The result therefore still holds the popup's items but not the rest of
        // the window, and it is null when the dialog has no content item.
        while (item && item->parentItem() && !item->parentItem()->inherits("QQuickRootItem"))
            item = item->parentItem();
        return item;
    }
    QVariantMap outcome() const { return mapOf(dialog->property("outcome")); }
    // Asks the dialog's own function instead of reading "picked", so a test can tell what was
    // requested from what would be exported.
    QStringList selectedPaths() const
    {
        QStringList paths;
        for (const QVariant &path : listOf(callView(dialog, "selectedPaths")))
            paths << path.toString();
        return paths;
    }
    // Replaces the whole map from path to flag, as code outside the dialog would; earlier choices
    // are not merged in.
    void pick(const QVariantMap &picked) const { dialog->setProperty("picked", picked); }
    // The text item that starts with the prefix, visible or not.
    QQuickItem *textStarting(const QString &prefix) const
    {
        // A std::function, because the lambda has to call itself by name. The walk goes depth
        // first and tests an item before its children, so the first match in that order wins.
        std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *item) -> QQuickItem * {
            // inherits() also accepts types derived from the text item, such as labels.
            if (item->inherits("QQuickText") && item->property("text").toString().startsWith(prefix))
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = search(child))
                    return found;
            }
            return nullptr;
        };
        return search(popupRoot());
    }
    void press(const QString &name) const { click(fixture.window.get(), at(name)); }
    bool outcomeShown() const
    {
        // The line may exist while hidden, so finding it is not enough: one of the two outcomes
        // counts as shown when its item is visible too.
        for (const QString &prefix : {QStringLiteral("Copied to clipboard"), QStringLiteral("Export failed: ")}) {
            if (QQuickItem *line = textStarting(prefix); line && line->isVisible())
                return true;
        }
        return false;
    }
};

} // namespace

// The class holds no state. Each test builds its own Dialog and so its own fixture, and the tests
// can run singly or in another order.
class DiscordExportDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void sizeWarningAtTenMiB_data();
    void sizeWarningAtTenMiB();
    void boxesAndOutsidePicksChooseTheLogs();
    void failedThenSuccessfulExport();
    void everyStartBeginsAfresh();
    void projectWithoutLogs();
    void sizeInMegabytes_data();
    void sizeInMegabytes();
};

// The column is the size of the second log; the first is fixed at 6 MiB. 6 + 4 MiB is 10485760
// bytes and gives no warning, while 10485761 does, so the limit itself still passes.
void DiscordExportDialogTest::sizeWarningAtTenMiB_data()
{
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("warned");
    QTest::newRow("exactly 10 MiB") << 4 * kMiB << false;
    QTest::newRow("one byte more") << 4 * kMiB + 1 << true;
}

void DiscordExportDialogTest::sizeWarningAtTenMiB()
{
    QFETCH(qint64, second);
    QFETCH(bool, warned);
    Dialog dialog;
    QVERIFY(openViewProject(dialog.fixture, QStringLiteral("app-ecu.ini")));
    const QString first = dialog.addLog(QStringLiteral("run1.mlg"), 6 * kMiB);
    const QString other = dialog.addLog(QStringLiteral("run2.mlg"), second);
    QVERIFY(!first.isEmpty() && !other.isEmpty());
    QVERIFY2(dialog.open(), qPrintable(failures(dialog.fixture)));
    dialog.start();
    QVERIFY(dialog.dialog->property("visible").toBool());
    dialog.pick({{first, true}, {other, true}});
    // Checks the sum first, so that a wrong total is not mistaken for a wrong limit in the
    // warning.
    QCOMPARE(callView(dialog.dialog, "selectedBytes").toLongLong(), 6 * kMiB + second);
    QQuickItem *warning = dialog.textStarting(QStringLiteral("Selected logs are "));
    QVERIFY(warning);
    // The item has to exist in both rows; the limit decides whether it is visible.
    QCOMPARE(warning->isVisible(), warned);
    // 10485761 / 1048576 rounds to 10.0, so the text shows the same figure as the limit although
    // the selection is one byte above it.
    if (warned)
        QCOMPARE(warning->property("text").toString(),
                 QStringLiteral("Selected logs are 10.0 MB - Discord may reject files over 10 MB without Nitro."));
    QVERIFY2(dialog.fixture.warnings.isEmpty(), qPrintable(failures(dialog.fixture)));
}

void DiscordExportDialogTest::boxesAndOutsidePicksChooseTheLogs()
{
    Dialog dialog;
    QVERIFY(openViewProject(dialog.fixture, QStringLiteral("app-ecu.ini")));
    // 2516582 / 1048576 is just under 2.4, which the label below shows as 2.4 MB.
    const QString run = dialog.addLog(QStringLiteral("run1.mlg"), 2516582);
    QVERIFY(!run.isEmpty());
    QVERIFY2(dialog.open(), qPrintable(failures(dialog.fixture)));
    dialog.start();
    QVERIFY(dialog.fixture.nextFrame());

    // The date belongs to a file made during the test, so the expected label takes it from the
    // dialog's own entry instead of a fixed text.
    const QVariantMap entry = listOf(dialog.dialog->property("logs")).first().toMap();
    const QString label = QStringLiteral("logs/run1.mlg   (2.4 MB, %1)").arg(entry.value("date").toString());
    QList<QQuickItem *> boxes;
    // Other items can carry the same text as the box, so the matches are narrowed to check boxes,
    // and exactly one must remain.
    for (QQuickItem *item : itemsWithText(dialog.popupRoot(), label)) {
        if (item->inherits("QQuickCheckBox"))
            boxes.append(item);
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes.first()->property("checked").toBool());
    click(dialog.fixture.window.get(), boxes.first());
    // The click has to reach the "picked" map under the log's full path, since the selection is
    // derived from there.
    QCOMPARE(mapOf(dialog.dialog->property("picked")).value(run).toBool(), true);
    QCOMPARE(dialog.selectedPaths(), QStringList{run});
    click(dialog.fixture.window.get(), boxes.first());
    QVERIFY(dialog.selectedPaths().isEmpty());

    // Set from outside: a listed path is checked; an unlisted one is never exported.
    dialog.pick({{run, true}, {QStringLiteral("/etc/passwd"), true}});
    // The box was clicked twice before this, so the check also shows that it still follows
    // "picked" after a user has operated it.
    QVERIFY(boxes.first()->property("checked").toBool());
    QCOMPARE(dialog.selectedPaths(), QStringList{run});
    QVERIFY2(dialog.fixture.warnings.isEmpty(), qPrintable(failures(dialog.fixture)));
}

void DiscordExportDialogTest::failedThenSuccessfulExport()
{
    Dialog dialog;
    QVERIFY(openViewProject(dialog.fixture, QStringLiteral("app-ecu.ini")));
    const QString run = dialog.addLog(QStringLiteral("run1.mlg"), 1000);
    // The path is read from the open project, which was loaded while the file was still in place.
    // Moving the file away afterwards makes the export fail without touching the dialog.
    const QString definition = dialog.app().projectManager().project->iniFilePath;
    const QString aside = definition + QStringLiteral(".aside");
    QVERIFY(QFile::rename(definition, aside));
    QVERIFY2(dialog.open(), qPrintable(failures(dialog.fixture)));
    dialog.start();
    QVERIFY(dialog.fixture.nextFrame());
    QQuickItem *exportButton = dialog.at(QStringLiteral("discordExport"));
    QCOMPARE(exportButton->property("text").toString(), QStringLiteral("Export and Copy"));
    QVERIFY(!dialog.outcomeShown());
    dialog.at(QStringLiteral("discordNotes"))->setProperty("text", QStringLiteral("Lean at idle"));
    dialog.pick({{run, true}});

    dialog.press(QStringLiteral("discordExport"));
    // An empty outcome would pass this line as well; the visible failure line checked next proves
    // that an export was really attempted.
    QCOMPARE(dialog.outcome().value("ok").toBool(), false);
    QQuickItem *failed = dialog.textStarting(QStringLiteral("Export failed: "));
    QVERIFY(failed && failed->isVisible());
    QCOMPARE(failed->property("text").toString(), "Export failed: " + dialog.outcome().value("error").toString());
    QCOMPARE(failed->property("color").value<QColor>(), dialog.fixture.services.theme.error());
    QCOMPARE(exportButton->property("text").toString(), QStringLiteral("Export and Copy"));
    QVERIFY(buttonWithText(dialog.popupRoot(), QStringLiteral("Cancel")));
    // Notes and choices stay for another attempt.
    QCOMPARE(dialog.at(QStringLiteral("discordNotes"))->property("text").toString(), QStringLiteral("Lean at idle"));
    QCOMPARE(dialog.selectedPaths(), QStringList{run});

    // With the definition back in place the same dialog is used again without a new start(), so
    // the second export works with the notes and choices kept from the first.
    QVERIFY(QFile::rename(aside, definition));
    dialog.press(QStringLiteral("discordExport"));
    const QVariantMap outcome = dialog.outcome();
    QCOMPARE(outcome.value("ok").toBool(), true);
    QVERIFY(QFileInfo::exists(outcome.value("path").toString()));
    // The prefix includes the line break, so the match also fixes that the path begins on a line
    // of its own.
    QQuickItem *copied = dialog.textStarting(QStringLiteral("Copied to clipboard - paste it into Discord (Ctrl+V).\n"));
    QVERIFY(copied && copied->isVisible());
    QVERIFY(copied->property("text").toString().contains(outcome.value("path").toString() + " ("));
    QVERIFY(!copied->property("text").toString().contains(QStringLiteral("Over 10 MB")));
    QCOMPARE(copied->property("color").value<QColor>(), dialog.fixture.services.theme.textPrimary());
    // The same button is kept and renamed, which is why the pointer found before the first export
    // is still used here.
    QCOMPARE(exportButton->property("text").toString(), QStringLiteral("Copy Again"));
    QVERIFY(buttonWithText(dialog.popupRoot(), QStringLiteral("Close")));
    QVERIFY(!buttonWithText(dialog.popupRoot(), QStringLiteral("Cancel")));

    click(dialog.fixture.window.get(), buttonWithText(dialog.popupRoot(), QStringLiteral("Close")));
    // The popup may need some turns of the event loop to close, so its visibility is polled.
    QTRY_VERIFY(!dialog.dialog->property("visible").toBool());
    QVERIFY2(dialog.fixture.warnings.isEmpty(), qPrintable(failures(dialog.fixture)));
}

void DiscordExportDialogTest::everyStartBeginsAfresh()
{
    Dialog dialog;
    QVERIFY(openViewProject(dialog.fixture, QStringLiteral("app-ecu.ini")));
    const QString run = dialog.addLog(QStringLiteral("run1.mlg"), 1000);
    QVERIFY2(dialog.open(), qPrintable(failures(dialog.fixture)));
    dialog.start();
    // The first round leaves notes, a choice and a successful outcome behind, so each check after
    // the second start() has something that must have been cleared.
    dialog.at(QStringLiteral("discordNotes"))->setProperty("text", QStringLiteral("First try"));
    dialog.pick({{run, true}});
    dialog.press(QStringLiteral("discordExport"));
    QVERIFY(dialog.outcome().value("ok").toBool());
    QMetaObject::invokeMethod(dialog.dialog, "close");
    // Added between closing and starting again: the two entries expected below show that start()
    // reads the folder anew and keeps no earlier list.
    QVERIFY(!dialog.addLog(QStringLiteral("run2.mlg"), 1000).isEmpty());

    dialog.start();
    QCOMPARE(dialog.at(QStringLiteral("discordNotes"))->property("text").toString(), QString());
    QVERIFY(mapOf(dialog.dialog->property("picked")).isEmpty());
    QVERIFY(dialog.outcome().isEmpty());
    QCOMPARE(listOf(dialog.dialog->property("logs")).size(), 2);
    QCOMPARE(dialog.at(QStringLiteral("discordExport"))->property("text").toString(), QStringLiteral("Export and Copy"));
    QVERIFY(!dialog.outcomeShown());
    QVERIFY2(dialog.fixture.warnings.isEmpty(), qPrintable(failures(dialog.fixture)));
}

void DiscordExportDialogTest::projectWithoutLogs()
{
    Dialog dialog;
    QVERIFY(openViewProject(dialog.fixture, QStringLiteral("app-ecu.ini")));
    QVERIFY2(dialog.open(), qPrintable(failures(dialog.fixture)));
    dialog.start();
    QVERIFY(!itemsWithText(dialog.popupRoot(), QStringLiteral("Datalogs - none found in this project")).isEmpty());
    // Logs are optional: with none to choose from, the export still has to succeed.
    dialog.press(QStringLiteral("discordExport"));
    QVERIFY(dialog.outcome().value("ok").toBool());
    QVERIFY2(dialog.fixture.warnings.isEmpty(), qPrintable(failures(dialog.fixture)));
}

// The column is a double because that is what a QML number is. 1101005 / 1048576 is just above
// 1.05 and so gives 1.1, and 10485761 still gives 10.0.
void DiscordExportDialogTest::sizeInMegabytes_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << "0.0 MB";
    QTest::newRow("one MiB") << 1048576.0 << "1.0 MB";
    QTest::newRow("rounds half up") << 1101005.0 << "1.1 MB";
    QTest::newRow("ten MiB and a byte") << 10485761.0 << "10.0 MB";
}

void DiscordExportDialogTest::sizeInMegabytes()
{
    QFETCH(double, bytes);
    QFETCH(QString, text);
    Dialog dialog;
    // No project is opened and start() is not called, since the conversion depends on its argument
    // alone.
    QVERIFY2(dialog.open(), qPrintable(failures(dialog.fixture)));
    QVariant result;
    // A QML function without type annotations takes and returns QVariant, so both the argument and
    // the result have to be passed as that type for the call to match.
    QMetaObject::invokeMethod(dialog.dialog, "mb", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, bytes));
    QCOMPARE(result.toString(), text);
}

// The dialog needs a GUI application, which this macro creates. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DiscordExportDialogTest)
#include "tst_discordexportdialog.moc"
