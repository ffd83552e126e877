// The undo history of a table as the user meets it, offscreen on the real
// application controller: the menu bar's Undo Table Edit and Redo Table Edit
// reach the table the user worked in, also inside a dialog, and a dialog
// made anew by a change of a setting it shows keeps its tables' steps; such
// a change that moves the table's bound past its values keeps their bytes
// and says so on the status line.

#include "ViewProject.h"

#include "editors/TableEditorController.h"

#include <QPointer>

namespace {

#define VERIFY_NO_WARNINGS(fixture) QVERIFY2((fixture)->warnings.isEmpty(), qPrintable((fixture)->warnings.join(QLatin1Char('\n'))))

} // namespace

class TableHistoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    QTemporaryDir projects;
    int projectCount = 0;

    AppController &app() { return fixture->services.app; }

    bool openProject()
    {
        return app().createProject(QStringLiteral("p%1").arg(++projectCount), projects.path(), QString(),
                                   fixturePath(QStringLiteral("moving-bounds.ini")),
                                   {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                    {QStringLiteral("workOffline"), true}});
    }

    // The menu bar over a dialog view, as the main window holds them.
    QQuickItem *showDialogUnderMenus(const QString &dialogId)
    {
        QQuickItem *root = fixture->show(QStringLiteral("Item {\n"
                                                        "    AppMenuBar { id: bar; objectName: \"bar\"; width: parent.width }\n"
                                                        "    DialogView { objectName: \"dialogView\"; dialogId: \"%1\"\n"
                                                        "        anchors.top: bar.bottom; anchors.bottom: parent.bottom\n"
                                                        "        width: parent.width }\n"
                                                        "}")
                                             .arg(dialogId)
                                             .toUtf8(),
                                         QSize(1000, 760));
        if (root)
            fixture->nextFrame();
        return root;
    }

    // The table view of the dialog's table and its editor.
    QQuickItem *tableView(QQuickItem *root, const QString &tableId)
    {
        QQuickItem *embedded = QmlViewFixture::findItem(root, QStringLiteral("dialogTable:") + tableId);
        return embedded ? QmlViewFixture::findItem(embedded, QStringLiteral("tableEditorView")) : nullptr;
    }
    static TableEditorController *editorOf(QQuickItem *view)
    {
        return view ? qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>()) : nullptr;
    }

    // Opens the Edit menu with the mouse and clicks the entry, as a user does:
    // the menu takes the keyboard focus from the table while it is open.
    bool chooseFromEditMenu(QQuickItem *root, const QString &command)
    {
        QQuickWindow *window = fixture->window.get();
        auto *title = QmlViewFixture::findItem(root, QStringLiteral("appMenuButton:&Edit"));
        if (!QmlViewFixture::waitUntilClickable(window, title))
            return false;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
        auto *entry = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("menuEntry:cmd:") + command);
        if (!QmlViewFixture::waitUntilClickable(window, entry))
            return false;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
        return QTest::qWaitFor([&] { return !entry->isVisible(); });
    }

    // The same from the keyboard: Alt+E, the arrow keys to the entry, Return.
    bool chooseFromEditMenuByKeys(QQuickItem *root, const QString &command)
    {
        QQuickWindow *window = fixture->window.get();
        QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
        auto *entry = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("menuEntry:cmd:") + command);
        if (!entry || !QTest::qWaitFor([&] { return entry->isVisible(); }))
            return false;
        for (int step = 0; step < 20 && !entry->property("highlighted").toBool(); ++step) {
            QTest::keyClick(window, Qt::Key_Down);
            fixture->nextFrame();
        }
        if (!entry->property("highlighted").toBool())
            return false;
        QTest::keyClick(window, Qt::Key_Return);
        return QTest::qWaitFor([&] { return !entry->isVisible(); });
    }

    bool choose(QQuickItem *root, const QString &command, bool byKeys)
    {
        return byKeys ? chooseFromEditMenuByKeys(root, command) : chooseFromEditMenu(root, command);
    }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        QVERIFY(openProject());
    }
    void cleanup() { fixture.reset(); }

    void menuUndoAndRedoReachTheTableWorkedIn_data()
    {
        QTest::addColumn<QString>("dialogId");
        QTest::addColumn<QString>("tableId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("byKeys");

        QTest::newRow("table alone in its dialog") << "veDialog" << "veTbl" << "55" << "55" << false;
        QTest::newRow("table among a dialog's rows") << "boostDialog" << "boostTbl" << "60" << "60" << false;
        QTest::newRow("table alone, by Alt+E") << "veDialog" << "veTbl" << "55" << "55" << true;
        QTest::newRow("table among rows, by Alt+E") << "boostDialog" << "boostTbl" << "60" << "60" << true;
    }
    void menuUndoAndRedoReachTheTableWorkedIn()
    {
        QFETCH(QString, dialogId);
        QFETCH(QString, tableId);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, byKeys);

        QQuickItem *root = showDialogUnderMenus(dialogId);
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *view = tableView(root, tableId);
        TableEditorController *editor = editorOf(view);
        QVERIFY(editor);
        QVERIFY(editor != app().tableEditor());
        view->forceActiveFocus();
        QVERIFY(view->hasActiveFocus());
        const QString before = editor->displayText(1, 1);
        QVERIFY(before != shown);
        QVERIFY(editor->commitCellText(1, 1, typed));
        QCOMPARE(editor->displayText(1, 1), shown);
        app().setStatusMessage(QString());

        QVERIFY(choose(root, QStringLiteral("undo"), byKeys));
        QCOMPARE(editor->displayText(1, 1), before);
        QVERIFY(app().statusMessage() != QLatin1String("Nothing to undo"));
        QVERIFY(editor->canRedo());

        QVERIFY(choose(root, QStringLiteral("redo"), byKeys));
        QCOMPARE(editor->displayText(1, 1), shown);
        QVERIFY(app().statusMessage() != QLatin1String("Nothing to redo"));

        // With nothing left to undo the menu says so, and changes nothing.
        QVERIFY(choose(root, QStringLiteral("undo"), byKeys));
        QVERIFY(choose(root, QStringLiteral("undo"), byKeys));
        QCOMPARE(app().statusMessage(), QStringLiteral("Nothing to undo"));
        QCOMPARE(editor->displayText(1, 1), before);
        VERIFY_NO_WARNINGS(fixture);
    }

    // Changing Mode shows other rows: the dialog is made anew with a new
    // editor of its table, which still undoes the edit made before, from
    // the table's own keys and from the menu.
    void rebuiltDialogKeepsItsTablesHistory()
    {
        QQuickItem *root = showDialogUnderMenus(QStringLiteral("boostDialog"));
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        QQuickItem *view = tableView(root, QStringLiteral("boostTbl"));
        QPointer<TableEditorController> first = editorOf(view);
        QVERIFY(first);
        view->forceActiveFocus();
        const QString before = first->displayText(1, 1);
        QVERIFY(first->commitCellText(1, 1, QStringLiteral("78")));

        QVERIFY(app().setTuneFieldValue(QStringLiteral("boostType"), 1));
        QTRY_VERIFY(first.isNull() || editorOf(tableView(root, QStringLiteral("boostTbl"))) != first.data());
        QQuickItem *rebuilt = tableView(root, QStringLiteral("boostTbl"));
        TableEditorController *second = editorOf(rebuilt);
        QVERIFY(second);
        QCOMPARE(second->displayText(1, 1), QStringLiteral("78"));
        QVERIFY(second->canUndo());

        // The table's own Ctrl+Z.
        rebuilt->forceActiveFocus();
        QTest::keyClick(fixture->window.get(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(second->displayText(1, 1), before);
        QVERIFY(second->canRedo());

        // Another rebuild, then the menu's Redo without touching the table.
        QVERIFY(app().setTuneFieldValue(QStringLiteral("boostType"), 0));
        QTRY_VERIFY(editorOf(tableView(root, QStringLiteral("boostTbl"))) != second);
        QVERIFY(chooseFromEditMenu(root, QStringLiteral("redo")));
        TableEditorController *third = editorOf(tableView(root, QStringLiteral("boostTbl")));
        QVERIFY(third);
        QCOMPARE(third->displayText(1, 1), QStringLiteral("78"));
        VERIFY_NO_WARNINGS(fixture);
    }

    // Open Loop holds duty cycles up to 100: targets typed in Closed Loop
    // stay as they are, and the status line names them with the bound.
    void aModeChangeTellsWhatItsBoundLeftBehind()
    {
        QVERIFY(app().setTuneFieldValue(QStringLiteral("boostType"), 1));
        QQuickItem *root = showDialogUnderMenus(QStringLiteral("boostDialog"));
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        TableEditorController *editor = editorOf(tableView(root, QStringLiteral("boostTbl")));
        QVERIFY(editor);
        QVERIFY(editor->commitCellText(1, 1, QStringLiteral("150")));
        QVERIFY(editor->commitCellText(1, 2, QStringLiteral("250")));
        const QByteArray bytes = app().projectManager().pageImages().value(1).mid(4, 8);

        QVERIFY(app().setTuneFieldValue(QStringLiteral("boostType"), 0));
        QCOMPARE(app().statusMessage(), QStringLiteral("Boost Duty / Target now reads 150 and 250, above its maximum "
                                                       "100, which follows Mode."));
        QCOMPARE(app().projectManager().pageImages().value(1).mid(4, 8), bytes);
        QTRY_VERIFY(tableView(root, QStringLiteral("boostTbl")));
        QCOMPARE(app().statusMessage(), QStringLiteral("Boost Duty / Target now reads 150 and 250, above its maximum "
                                                       "100, which follows Mode."));
        VERIFY_NO_WARNINGS(fixture);
    }

    // A kept history holds only while the table is as its editors left it:
    // a change that no editor of the table made while none showed it (a
    // dialog row, an import, a read from the ECU) empties it, so an undo
    // never reverts another writer.
    void anotherWritersChangeEmptiesTheKeptHistory()
    {
        QQuickItem *root = showDialogUnderMenus(QStringLiteral("boostDialog"));
        QVERIFY2(root, qPrintable(fixture->warnings.join('\n')));
        TableEditorController *editor = editorOf(tableView(root, QStringLiteral("boostTbl")));
        QVERIFY(editor);
        QVERIFY(editor->commitCellText(1, 1, QStringLiteral("40")));
        auto *dialog = QmlViewFixture::findItem(root, QStringLiteral("dialogView"));
        dialog->setProperty("dialogId", QStringLiteral("stepperDialog"));
        QTRY_VERIFY(!tableView(root, QStringLiteral("boostTbl")));

        QVERIFY(app().setArrayElement(QStringLiteral("boostTable"), 0, 20));
        dialog->setProperty("dialogId", QStringLiteral("boostDialog"));
        QTRY_VERIFY(tableView(root, QStringLiteral("boostTbl")));
        TableEditorController *again = editorOf(tableView(root, QStringLiteral("boostTbl")));
        QVERIFY(again);
        QVERIFY(!again->canUndo());
        QVERIFY(!again->canRedo());

        // Without another writer the steps wait for the next view.
        QVERIFY(again->commitCellText(1, 1, QStringLiteral("30")));
        dialog->setProperty("dialogId", QStringLiteral("stepperDialog"));
        QTRY_VERIFY(!tableView(root, QStringLiteral("boostTbl")));
        dialog->setProperty("dialogId", QStringLiteral("boostDialog"));
        QTRY_VERIFY(tableView(root, QStringLiteral("boostTbl")));
        QVERIFY(editorOf(tableView(root, QStringLiteral("boostTbl")))->canUndo());
        VERIFY_NO_WARNINGS(fixture);
    }
};

QTEST_MAIN(TableHistoryTest)
#include "tst_tablehistory.moc"
