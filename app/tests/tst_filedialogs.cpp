// The main view's five file dialogs offscreen: their modes and filters, and
// what each does with the file it hands over; the files lie in a folder
// whose name needs escaping in a URL. Offscreen there is no platform
// chooser, so the built-in one shows, as on a desktop that has none: its
// button says what it does and is enabled as soon as there is a file to act
// on, a typed name or the highlighted file.

#include "QmlViewFixture.h"
#include "ViewProject.h"

#include "KeptAside.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QClipboard>
#include <QPointer>
#include <QScopeGuard>

#include <functional>

namespace {

// A folder whose name needs escaping in a URL, inside `parents`.
QString escapedFolder(const QString &home, const QString &parents = QString())
{
    // With the default empty `parents` the inner filePath gives `home` itself, so the folder lies
    // directly in it; with "tunes.v2" it is <home>/tunes.v2/my tunes #1 %20. Put into a URL
    // unescaped, the "#" would start a fragment and "%20" would decode to a space, so a path that
    // skips QUrl::fromLocalFile comes back as a different one.
    const QString folder = QDir(QDir(home).filePath(parents)).filePath(QStringLiteral("my tunes #1 %20"));
    // mkpath makes the missing parents too and succeeds when the folder is already there, so a
    // second call with the same arguments is harmless.
    QDir().mkpath(folder);
    return folder;
}

// The main view in a window of its own, with a scratch folder for the test's files. A test either
// answers a dialog directly with accept(), which needs no chooser on screen, or shows the built-in
// chooser with openChooser() and works it through chooserPart(), type() and clickAt().
struct Shell {
    explicit Shell(const QString &parents = QString())
    {
        // `view` is null when the QML does not load; warnings() then holds the reason, which is
        // why a test prints it beside a failed check.
        view = fixture.show("MainView { }", QSize(1280, 800));
        folder = escapedFolder(fixture.home.path(), parents);
    }

    AppController &app() { return fixture.services.app; }
    QString file(const QString &name) const { return QDir(folder).filePath(name); }
    QObject *find(const QString &name) const
    {
        // Two searches: first from the view, then through the items under the window's content
        // item, for a name the first one does not reach.
        if (QObject *found = QmlViewFixture::find(view, name))
            return found;
        return QmlViewFixture::findItem(fixture.window->contentItem(), name);
    }

    // The chooser's answer: the file picked, then accepted.
    bool accept(const QString &dialog, const QString &path)
    {
        QObject *chooser = find(dialog);
        // Setting the property and then emitting the signal stands for the user's pick, so the
        // order matters: the handlers of `accepted` read the file already set. The signal is
        // emitted in the same thread, so its direct handlers have run when this returns, and a
        // caller can check their result at once. A missing dialog or an undeclared property gives
        // false.
        return chooser && chooser->setProperty("selectedFile", QUrl::fromLocalFile(path))
               && QMetaObject::invokeMethod(chooser, "accepted");
    }

    bool createProject(const QString &name)
    {
        // The project is made inside the escaped folder, so its own path needs escaping as well,
        // and it shows up there as a folder when a chooser lists that place. The Mock protocol
        // keeps the tests off real hardware.
        return app().createProject(name, folder, QString(), fixturePath(QStringLiteral("app-ecu.ini")),
                                   {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
    }

    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    // The built-in chooser that shows: its parts live in the window's
    // overlay.
    static QQuickItem *shown(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
    {
        // Depth first, a parent before its children. An invisible item ends its whole branch, so
        // the parts of a closed popup are never found and null means "not on screen". A null root
        // is allowed, which acceptButton() relies on.
        if (!root || !root->isVisible())
            return nullptr;
        if (test(root))
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = shown(child, test))
                return found;
        }
        return nullptr;
    }
    QQuickItem *chooserPart(const QString &name) const
    {
        QQuickItem *root = fixture.window->contentItem();
        // Where the content item has a parent of its own, the search starts one level higher, so
        // that items lying beside the content item, not only under it, are reached.
        if (root->parentItem())
            root = root->parentItem();
        return shown(root, [&](QQuickItem *item) { return item->objectName() == name; });
    }
    // Searching from the file list's parent, not from the window, keeps a button of the main view
    // that happens to read "Open" or "Save" out of the result. Without a visible list the search
    // gets a null root and returns null, so a null button also tells that no file chooser shows.
    QQuickItem *acceptButton() const
    {
        QQuickItem *list = chooserPart(QStringLiteral("fileDialogListView"));
        return shown(list ? list->parentItem() : nullptr, [](QQuickItem *item) {
            const QString text = item->property("text").toString();
            return item->inherits("QQuickAbstractButton") && (text == u"Open" || text == u"Save");
        });
    }
    // Opens the dialog on the folder and waits for its built-in chooser.
    // The view was made before it was put in the window, so the dialog is
    // told its window, which the program's window gives it when it is made.
    bool openChooser(const QString &dialog, const QString &in)
    {
        QObject *chooser = find(dialog);
        // Window and folder are set before `open`, since the chooser is to come up in that window
        // and list that folder. Any step that fails ends in false without waiting.
        if (!chooser || !chooser->setProperty("parentWindow", QVariant::fromValue<QWindow *>(fixture.window.get()))
            || !chooser->setProperty("currentFolder", QUrl::fromLocalFile(in))
            || !QMetaObject::invokeMethod(chooser, "open"))
            return false;
        // The button alone is not enough: the folder's listing may come later, so the first row is
        // awaited too. The folder must therefore hold at least one entry the chooser lists, or
        // this gives up after five seconds and returns false; the tests put a project or a file
        // there first.
        return QTest::qWaitFor([&] { return acceptButton() && chooserPart(QStringLiteral("fileDialogDelegate0")); },
                               5000);
    }
    // The window in the Dark and the Light theme, written to
    // <build>/test-artifacts/filedialogs/<name>-<theme>.png.
    bool grab(const QString &name)
    {
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture.services.theme.setThemeName(theme);
            // The theme change only reaches the picture once a new frame is drawn; grabbing before
            // that could save the previous theme under this one's name.
            if (!fixture.nextFrame())
                return false;
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/filedialogs");
            QDir().mkpath(folder);
            if (!fixture.window->grabWindow().save(folder + u'/' + name + u'-' + theme + QStringLiteral(".png")))
                return false;
        }
        // Back to Dark, so that the steps after a picture go on in the theme the pictures started
        // from.
        fixture.services.theme.setThemeName(QStringLiteral("Dark"));
        return true;
    }
    void type(const QString &text)
    {
        // One key click per character, sent to the window and so to whatever holds the focus; a
        // caller has to see the name field focused first. toLatin1 gives 0 for a character outside
        // Latin-1, so only Latin-1 text can be typed this way.
        for (const QChar c : text)
            QTest::keyClick(fixture.window.get(), c.toLatin1());
    }
    void clickAt(QQuickItem *item)
    {
        // An item's scene position is its position in the window, which is what mouseClick
        // expects. The item has to be laid out by then, as its current width and height decide the
        // point: one at (100, 50) sized 80 by 20, unscaled, is clicked at (140, 60).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Declared before `view`, so it is built first and destroyed last: `view` points into the
    // scene that the fixture shows and is never deleted here.
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
    QString folder;
};

// Every save chooser of the program, in the view that holds it.
void saveChooserRows()
{
    // The table feeds all the everySaveChooser... tests, so a chooser added here is put through
    // its folder, its suffix, the replace question and the link refusal together. A test fetches
    // just the columns it needs.
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("opener"); // a button that makes the chooser, if any
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("suffix");
    // An empty outcome leaves what follows the hand-over unchecked: the suffix test then stops
    // before accepting, and the replace test looks at the `chosen` signal and the file's untouched
    // bytes only.
    QTest::addColumn<QString>("outcome"); // "file": written; else an item whose text is the path
    QTest::newRow("tune") << QByteArray("MainView { anchors.fill: parent }") << "" << "exportMsqDialog" << "msq"
                          << "file";
    // The one row with an opener: its dialog is looked for only after the button's `clicked` has
    // been emitted.
    QTest::newRow("table") << QByteArray("TableEditorView { anchors.fill: parent }") << "tableExportButton"
                           << "tableExportDialog" << "table" << "";
    // This row and the next two name types that are windows themselves, so SaveChooserView creates
    // them as they stand instead of wrapping them.
    QTest::newRow("console text") << QByteArray("ConsoleWindow { }") << "" << "consoleSaveDialog" << "txt"
                                  << "file";
    QTest::newRow("Lua") << QByteArray("LuaEditorWindow { }") << "" << "luaSaveDialog" << "lua" << "file";
    QTest::newRow("packet capture") << QByteArray("PacketSnifferWindow { }") << "" << "snifferSaveDialog"
                                    << "jsonl" << "file";
    // The same view appears in two rows because it holds two save choosers, told apart by the
    // dialog's name.
    QTest::newRow("tooth log capture") << QByteArray("ToothLoggerView { anchors.fill: parent }") << ""
                                       << "toothCaptureFileDialog" << "csv" << "";
    QTest::newRow("tooth and composite log") << QByteArray("ToothLoggerView { anchors.fill: parent }") << ""
                                             << "toothSaveDialog" << "csv" << "";
    // Choosing here writes no file: the path lands in a field, so the outcome names that field and
    // the tests compare its text with the path.
    QTest::newRow("datalog") << QByteArray("LogRecordingDialog { }") << "" << "datalogRecordBrowse" << "mlg"
                             << "datalogRecordPath";
    QTest::newRow("dashboard package")
        << QByteArray("DashboardTransferDialog { Component.onCompleted: openForImport(false) }") << ""
        << "dashboardTransferPicker" << "vldash" << "dashboardTransferPath";
}

// A save chooser's view, in a window of its own, on a new project.
struct SaveChooserView {
    explicit SaveChooserView(const QByteArray &qml)
    {
        // The project comes before the view, so the view is created with a project already open.
        fixture.services.app.createProject(QStringLiteral("Saving"), fixture.home.path(), QString(),
                                           fixturePath(QStringLiteral("app-ecu.ini")),
                                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}});
        // A view that is not a window is wrapped in one, picked out by how its QML starts:
        // "LogRecordingDialog { }" becomes a Window holding it, while "ConsoleWindow { }" passes
        // unchanged. A new row whose root is not a window needs its prefix here, or find() and
        // chooser() have no window to cast `root` to.
        root = fixture.create(qml.startsWith("MainView") || qml.startsWith("TableEditorView")
                                      || qml.startsWith("ToothLoggerView") || qml.startsWith("Dashboard")
                                      || qml.startsWith("LogRecording")
                                  ? "Window { width: 1280; height: 800; visible: true\n" + qml + "\n}"
                                  : qml);
    }

    QObject *find(const QString &name) const
    {
        // The second search needs a window's content item, so it runs only when `root` is a
        // window; otherwise a name the first search misses gives null.
        if (QObject *found = QmlViewFixture::find(root, name))
            return found;
        auto *window = qobject_cast<QQuickWindow *>(root);
        return window ? QmlViewFixture::findItem(window->contentItem(), name) : nullptr;
    }

    // The chooser, made by its opener where it has one, told its window.
    QObject *chooser(const QString &opener, const QString &dialog) const
    {
        if (!opener.isEmpty()) {
            QObject *button = find(opener);
            // The button's signal is emitted by name, not through a mouse click, so it makes no
            // difference where the button lies or whether it is covered.
            if (!button || !QMetaObject::invokeMethod(button, "clicked"))
                return nullptr;
        }
        QObject *found = nullptr;
        // The lambda both looks and stores: `found` holds the dialog as soon as the wait succeeds.
        // The wait matters for a dialog that is made only after its opener ran; after five seconds
        // without it the caller gets null.
        if (!QTest::qWaitFor([&] { return (found = find(dialog)) != nullptr; }, 5000))
            return nullptr;
        // Only a chooser without a window is given one; a window set by the view itself stays as
        // it is.
        if (!found->property("parentWindow").value<QWindow *>())
            found->setProperty("parentWindow", QVariant::fromValue<QWindow *>(qobject_cast<QQuickWindow *>(root)));
        return found;
    }

    // Must outlive `root`, which points at what it created; members are destroyed in reverse
    // order, so it stays above.
    QmlViewFixture fixture;
    QObject *root = nullptr;
};

} // namespace

// Each test builds its own window, project and folder, so no test depends on another's files or on
// the order of the slots. A slot ending in _data fills the rows for the test of the same name.
// Tests named builtIn... work the visible chooser, mostly with keys and clicks; the others set the
// dialog's properties and emit its signals, which checks the handling without the chooser's own
// controls.
class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Each test drops its window when it ends, so "the last window closed" happens many times in
    // one run and must not ask the application to quit.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void choosersOfferTheirFiles_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("mode"); // 0 open, 2 save
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("project") << "openProjectDialog" << 0
                                 << QStringList{"Velmora projects (*.vlproj)", "All files (*)"} << "";
        QTest::newRow("MSQ import") << "importMsqDialog" << 0 << QStringList{"Tune files (*.msq)", "All files (*)"}
                                    << "";
        // The only save chooser of the five, and so the only row with a default suffix: an open
        // chooser takes a file that already has its name.
        QTest::newRow("MSQ export") << "exportMsqDialog" << 2 << QStringList{"Tune files (*.msq)"} << "msq";
        QTest::newRow("shared project") << "importSharedDialog" << 0
                                        << QStringList{"Shared projects (*.zip)", "All files (*)"} << "";
        QTest::newRow("definition") << "replacementIniDialog" << 0 << QStringList{"ECU definitions (*.ini)"} << "";
    }

    void choosersOfferTheirFiles()
    {
        QFETCH(QString, dialog);
        QFETCH(int, mode);
        QFETCH(QStringList, filters);
        QFETCH(QString, suffix);
        Shell shell;
        // Checked before any dialog is looked up: had the view not loaded, the lookup would fail
        // too and hide the QML error that the warnings carry.
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        QObject *chooser = shell.find(dialog);
        QVERIFY(chooser);
        // The properties are read from the dialog as it was made, without opening it; the enum is
        // compared as a plain number because the dialog is known here only as a QObject.
        QCOMPARE(chooser->property("fileMode").toInt(), mode);
        QCOMPARE(chooser->property("nameFilters").toStringList(), filters);
        QCOMPARE(chooser->property("defaultSuffix").toString(), suffix);
    }

    void projectChooserOpensTheProject()
    {
        Shell shell;
        QSignalSpy commands(&shell.app(), &AppController::uiCommandRequested);
        QVERIFY(shell.createProject(QStringLiteral("Chosen")));
        // Copied while the project is still open; the open chooser is then given this path, and
        // the same string is what the reopened project must report.
        const QString path = shell.app().projectManager().projectPath;
        shell.app().closeProject();
        // Without this check the hasProject() after the chooser's answer could be true simply
        // because the first project had never closed.
        QVERIFY(!shell.app().hasProject());

        // accept() returns after the handlers have run, so the project must be open by the next
        // line, with no waiting.
        QVERIFY(shell.accept(QStringLiteral("openProjectDialog"), path));
        QVERIFY(shell.app().hasProject());
        QCOMPARE(shell.app().projectManager().projectPath, path);
        QCOMPARE(shell.app().viewKind(), QStringLiteral("dashboard"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void tuneChoosersExportAndPreview()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Tuned")));
        // The blank and the "#" in the file's name test the way from URL to path a second time,
        // apart from the folder's name. The export must land in exactly this file, which the size
        // check then reads.
        const QString tune = shell.file(QStringLiteral("tune copy #2.msq"));
        QVERIFY(shell.accept(QStringLiteral("exportMsqDialog"), tune));
        QVERIFY(QFileInfo(tune).size() > 0);
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to tune copy #2.msq"));

        QObject *import = shell.find(QStringLiteral("importTuneDialog"));
        // Seen closed first, so that its opening can only come from the import chooser's answer. A
        // popup's `opened` turns true when its enter transition is over, hence the waiting check
        // further down.
        QVERIFY(import && !import->property("opened").toBool());
        QVERIFY(shell.accept(QStringLiteral("importMsqDialog"), tune));
        QTRY_VERIFY(import->property("opened").toBool());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void sharedProjectChooserImportsTheArchive()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Shared")));
        const QVariantMap exported = shell.app().exportForDiscord(QStringLiteral("notes"), {});
        QVERIFY2(exported.value(QStringLiteral("ok")).toBool(), qPrintable(exported.value("error").toString()));
        const QString archive = shell.file(QStringLiteral("shared #3.zip"));
        // The archive is moved to a name that needs escaping, inside a folder that does too, so
        // the import has to decode both to find it.
        QVERIFY(QFile::rename(exported.value(QStringLiteral("path")).toString(), archive));
        // Closed before the import, so that an open project afterwards is the imported one.
        shell.app().closeProject();

        QVERIFY(shell.accept(QStringLiteral("importSharedDialog"), archive));
        QVERIFY2(shell.app().hasProject(), qPrintable(shell.app().statusMessage()));
        QVERIFY2(shell.app().statusMessage().startsWith(QLatin1String("Imported shared project ")),
                 qPrintable(shell.app().statusMessage()));
    }

    void definitionChooserStopsTheSearchAndFillsThePath()
    {
        Shell shell;
        AppController &app = shell.app();
        // As a mismatch reported by the ECU session leaves them.
        app.setDetectedSignature(QStringLiteral("rusEFI 2025.02"));
        app.definitionRecovery()->setSignature(QStringLiteral("rusEFI 2025.02"));
        app.setSignatureMismatchPending(true);
        QObject *dialog = shell.find(QStringLiteral("signatureMismatchDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(shell.find(QStringLiteral("selectMatchingDefinition")), "clicked"));
        // The search has to be running here, or the check after the choice, that it is no longer
        // busy, would prove nothing.
        QVERIFY(app.definitionRecovery()->busy());

        const QString definition = shell.file(QStringLiteral("ecu #4.ini"));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("app-ecu.ini")), definition));
        QVERIFY(shell.accept(QStringLiteral("replacementIniDialog"), definition));
        // No waiting: the search must have stopped by the time the chooser's answer has been
        // handled, not some time later.
        QVERIFY(!app.definitionRecovery()->busy());
        QObject *path = shell.find(QStringLiteral("replacementIniPath"));
        QCOMPARE(path->property("text").toString(), definition);
        // The stopped search never overwrites the choice.
        QTest::qWait(300);
        QCOMPARE(path->property("text").toString(), definition);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // Export Tune's chooser is a save chooser: "Save", enabled by the name
    // as it is typed (no Enter), grey again when the name is erased; the
    // name lands in the folder shown, whatever the folder's name holds.
    // The list shows the folder as it is when the chooser opens, folders
    // first: the project's and the tune written just before, whatever the
    // folder's name holds.
    void builtInSaveChooserTakesTheTypedName_data()
    {
        QTest::addColumn<QString>("parents");
        // A null string leaves `parents` empty, so the escaped folder lies directly in the home
        // folder.
        QTest::newRow("escaped name") << QString();
        // The dot stands in a parent folder's name, not in the file's. Code that looked for a
        // suffix after the last dot of the whole path would find the one in "tunes.v2" and take
        // "base #1" as having a suffix already, so no ".msq" would be added.
        QTest::newRow("dot in the path") << QStringLiteral("tunes.v2");
    }

    void builtInSaveChooserTakesTheTypedName()
    {
        QFETCH(QString, parents);
        Shell shell(parents);
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        // Opening a temporary QFile for writing creates the file and closes it at the end of the
        // statement, so an empty older.msq is there when the chooser lists the folder.
        QVERIFY(QFile(shell.file(QStringLiteral("older.msq"))).open(QIODevice::WriteOnly));
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        // By name alone, ignoring case, "older.msq" would come before "Saved"; the project's
        // folder in row 0 therefore shows that folders are listed first.
        QCOMPARE(shell.chooserPart(QStringLiteral("fileDialogDelegate0"))->property("file").toUrl(),
                 QUrl::fromLocalFile(shell.file(QStringLiteral("Saved"))));
        QCOMPARE(shell.chooserPart(QStringLiteral("fileDialogDelegate1"))->property("file").toUrl(),
                 QUrl::fromLocalFile(shell.file(QStringLiteral("older.msq"))));
        // The folder holds exactly these two entries, so a third row would be something that does
        // not belong there.
        QVERIFY(!shell.chooserPart(QStringLiteral("fileDialogDelegate2")));
        QQuickItem *button = shell.acceptButton();
        QCOMPARE(button->property("text").toString(), QStringLiteral("Save"));
        // A file is listed, yet Save stays grey: in a save chooser the typed name counts, not what
        // the list holds.
        QVERIFY(!button->isEnabled());

        QQuickItem *name = shell.chooserPart(QStringLiteral("fileNameTextField"));
        QVERIFY(name);
        shell.clickAt(name);
        QTRY_VERIFY(name->hasActiveFocus());
        shell.type(QStringLiteral("base #1"));
        QCOMPARE(name->property("text").toString(), QStringLiteral("base #1"));
        // Checked without waiting and before any Enter, since the button has to follow the text
        // key by key.
        QVERIFY(button->isEnabled());
        // Seven presses for the seven characters of "base #1", the blank included; the empty text
        // below shows the count is right.
        for (int i = 0; i < 7; ++i)
            QTest::keyClick(shell.fixture.window.get(), Qt::Key_Backspace);
        QCOMPARE(name->property("text").toString(), QString());
        QVERIFY(!button->isEnabled());

        shell.type(QStringLiteral("base #1"));
        QVERIFY(button->isEnabled());
        QVERIFY(shell.grab(QStringLiteral("export-tune")));
        shell.clickAt(button);
        // What was typed has no suffix, so the file expected is the name with the chooser's own
        // "msq" added, in the folder shown.
        const QString written = shell.file(QStringLiteral("base #1.msq"));
        QTRY_VERIFY(QFileInfo(written).size() > 0);
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to base #1.msq"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The chooser's filter ends in an ellipsis where the chooser is too
    // narrow for it, rather than being cut off.
    void builtInChooserElidesItsFilter()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        QQuickItem *filter = nullptr;
        // The assignment inside the check is repeated until it gives an item, so `filter` is set
        // when the check passes. The extra parentheses show that the assignment is meant.
        QTRY_VERIFY((filter = shell.chooserPart(QStringLiteral("chooserFilterText"))));
        QCOMPARE(filter->property("elide").toInt(), int(Qt::ElideRight));
        const QStringList filters = shell.find(QStringLiteral("exportMsqDialog"))->property("nameFilters").toStringList();
        QVERIFY(!filters.isEmpty());
        QCOMPARE(filter->property("text").toString(), filters.first());
        // The elide mode alone says what would happen; forcing the text to 40 wide, less than it
        // needs, shows that it does. `truncated` is awaited because the text is laid out again
        // after the width changes.
        filter->setWidth(40);
        QTRY_VERIFY(filter->property("truncated").toBool());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // At every interface size the filter's drop-down lists the filters at
    // the size the filter itself reads at: the chooser's texts' size.
    void builtInChooserFilterListFollowsTheSize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void builtInChooserFilterListFollowsTheSize()
    {
        QFETCH(double, scale);
        Shell shell;
        // Set before the chooser opens, so that it comes up at the size under test.
        shell.fixture.services.theme.setUiScale(scale);
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        QQuickItem *filter = nullptr;
        QTRY_VERIFY((filter = shell.chooserPart(QStringLiteral("chooserFilterText"))));
        const QStringList filters = shell.find(QStringLiteral("exportMsqDialog"))->property("nameFilters").toStringList();
        QVERIFY(!filters.isEmpty());
        // The pixel size a text is drawn at.
        const auto drawn = [](const QQuickItem *text) {
            return QFontInfo(text->property("font").value<QFont>()).pixelSize();
        };
        const int size = drawn(filter);
        // Ties the filter to the theme's base size first; the rows are then compared with the
        // filter, so both are held to the same number.
        QCOMPARE(size, shell.fixture.services.theme.fontBase());
        // The click on the filter's text is what opens the drop-down; its rows are awaited next.
        shell.clickAt(filter);
        // The drop-down's rows: texts of the filters' names other than the
        // filter's own.
        QList<QQuickItem *> rows;
        // The whole scene is searched afresh on every try, because the rows exist only once the
        // drop-down is open. An empty result must not pass: the loop that compares sizes would
        // then run over nothing and the test would succeed without having looked at a row.
        QTRY_VERIFY(!(rows = [&] {
                         QList<QQuickItem *> found;
                         QQuickItem *root = shell.fixture.window->contentItem();
                         if (root->parentItem())
                             root = root->parentItem();
                         // Named as a std::function so that it can call itself. It gathers every
                         // match, where Shell::shown would stop at the first.
                         const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
                             if (!at->isVisible())
                                 return;
                             // The filter's own text reads the same as its row in the list, so it
                             // is left out by its address, not by its text.
                             if (at != filter && at->inherits("QQuickText") && filters.contains(at->property("text").toString()))
                                 found << at;
                             for (QQuickItem *child : at->childItems())
                                 collect(child);
                         };
                         collect(root);
                         return found;
                     }()).isEmpty());
        QVERIFY(shell.fixture.nextFrame());
        QVERIFY(shell.grab(QStringLiteral("filter-list-%1").arg(qRound(scale * 100))));
        for (QQuickItem *row : std::as_const(rows))
            QVERIFY2(drawn(row) == size,
                     qPrintable(QStringLiteral("\"%1\" reads at %2 px in the list, the filter at %3 px")
                                    .arg(row->property("text").toString())
                                    .arg(drawn(row))
                                    .arg(size)));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // A save chooser opens with the focus in its name field: what is typed
    // at once is the name, and Return saves under it, not under the file
    // the list highlights.
    void builtInSaveChooserStartsInTheNameField()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        QFile older(shell.file(QStringLiteral("older.msq")));
        // Four known bytes: the size of 4 checked at the end shows that Return did not save over
        // the highlighted file.
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("kept") == 4);
        older.close();
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        QQuickItem *name = shell.chooserPart(QStringLiteral("fileNameTextField"));
        QVERIFY(name);
        // No click comes before this, unlike in the other tests: the focus has to be there from
        // the chooser's opening alone.
        QTRY_VERIFY(name->hasActiveFocus());
        shell.type(QStringLiteral("typed"));
        QCOMPARE(name->property("text").toString(), QStringLiteral("typed"));
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_Return);
        QTRY_VERIFY(QFileInfo(shell.file(QStringLiteral("typed.msq"))).size() > 0);
        QCOMPARE(QFileInfo(shell.file(QStringLiteral("older.msq"))).size(), 4);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // At every interface size a file's row shows its size and its date
    // apart, and Return in the name field saves as the Save button does,
    // once: the name is not typed twice.
    void builtInSaveChooserAtEverySize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void builtInSaveChooserAtEverySize()
    {
        QFETCH(double, scale);
        Shell shell;
        // As in the filter test, the scale is in force before the chooser is made. At 0.75 the
        // texts have the least room for rounding, at 1.5 they take the most space.
        shell.fixture.services.theme.setUiScale(scale);
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        // 31 * 1024 + 7 is 31751 bytes, so the row has a real size to show beside the date, not
        // that of an empty file.
        QVERIFY(putFileBytes(shell.file(QStringLiteral("older.msq")), QByteArray(31 * 1024 + 7, 'x')));
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));

        QQuickItem *row = nullptr;
        // The folder holds the project's folder and this file, so the row is one of the first two.
        // It is recognised by the file it stands for, which keeps the test free of the sorting
        // order.
        for (int i = 0; i < 2 && !row; ++i) {
            QQuickItem *delegate = shell.chooserPart(QStringLiteral("fileDialogDelegate%1").arg(i));
            if (delegate && delegate->property("file").toUrl().fileName() == u"older.msq")
                row = delegate;
        }
        QVERIFY(row);
        QVERIFY(shell.fixture.nextFrame());
        // The row's texts beside the name: the size, then the date.
        QList<QQuickItem *> details;
        // Collects the row's non-empty texts apart from the name, in the order of the child items.
        // The checks below rely on that order: entry 0 is taken as the size and entry 1 as the
        // date.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            const QString text = at->property("text").toString();
            if (at->inherits("QQuickText") && !text.isEmpty() && text != u"older.msq")
                details << at;
            for (QQuickItem *child : at->childItems())
                collect(child);
        };
        collect(row);
        QCOMPARE(details.size(), 2);
        // The implicit width is what the text needs, not what its item was given. A text that runs
        // out of its item into its neighbour is therefore noticed, which the item's own width
        // would hide.
        const QRectF size = details.at(0)->mapRectToScene(
            QRectF(0, 0, details.at(0)->implicitWidth(), details.at(0)->height()));
        const QRectF date = details.at(1)->mapRectToScene(
            QRectF(0, 0, details.at(1)->implicitWidth(), details.at(1)->height()));
        const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        // The size has to end at least 4 before the date begins, and the date may pass the row's
        // end by half a pixel at most, for rounding. With the size ending at 500 the date may
        // start at 504 but not at 503; in a row ending at 700 it may reach 700.5.
        QVERIFY2(size.right() + 4 <= date.left() && date.right() <= rowRect.right() + 0.5,
                 qPrintable(QStringLiteral("\"%1\" %2..%3, \"%4\" %5..%6, row to %7")
                                .arg(details.at(0)->property("text").toString()).arg(size.left()).arg(size.right())
                                .arg(details.at(1)->property("text").toString()).arg(date.left()).arg(date.right())
                                .arg(rowRect.right())));
        QVERIFY(shell.grab(QStringLiteral("save-chooser-%1").arg(qRound(scale * 100))));

        QQuickItem *name = shell.chooserPart(QStringLiteral("fileNameTextField"));
        QVERIFY(name);
        shell.clickAt(name);
        QTRY_VERIFY(name->hasActiveFocus());
        shell.type(QStringLiteral("keep"));
        // A single Return both takes the name and saves; the chooser's disappearance, awaited
        // below, shows that no second one is needed.
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_Return);
        const QString written = shell.file(QStringLiteral("keep.msq"));
        QTRY_VERIFY(QFileInfo(written).size() > 0);
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to keep.msq"));
        QTRY_VERIFY(!shell.chooserPart(QStringLiteral("fileNameTextField")));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // A full path typed or pasted into the name field is the file as it
    // stands, not a name inside the folder shown; a path that leads to a
    // folder opens that folder on Return and saves nothing.
    void builtInSaveChooserTakesAFullPath_data()
    {
        QTest::addColumn<QString>("typed"); // "@" for the home folder
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("folder"); // the path leads to a folder
        QTest::newRow("typed full path") << "@/Downloads/link.msq" << false << false;
        QTest::newRow("pasted full path") << "@/Downloads/link.msq" << true << false;
        QTest::newRow("folder") << "@/Downloads" << false << true;
    }
    void builtInSaveChooserTakesAFullPath()
    {
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        QFETCH(bool, folder);
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        // Downloads lies beside the folder the chooser shows, not in it, so the place where the
        // file turns up tells whether the full path was obeyed.
        const QString downloads = QDir(shell.fixture.home.path()).filePath(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        // The home folder is known only at run time, so the rows carry "@" for it:
        // "@/Downloads/link.msq" becomes <home>/Downloads/link.msq. `typed` is this run's own
        // copy, so the row itself is not changed.
        typed.replace(u'@', shell.fixture.home.path());
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        QQuickItem *name = shell.chooserPart(QStringLiteral("fileNameTextField"));
        QVERIFY(name);
        shell.clickAt(name);
        QTRY_VERIFY(name->hasActiveFocus());
        if (paste) {
            // Pasting sets the whole text in one step, where typing passes through every shorter
            // path on the way; both have to end in the same file.
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(shell.fixture.window.get(), Qt::Key_V, Qt::ControlModifier);
        } else {
            shell.type(typed);
        }
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_Return);
        QObject *chooser = shell.find(QStringLiteral("exportMsqDialog"));
        if (folder) {
            // A path to a folder moves the chooser there and leaves it open with an empty name,
            // ready for one. The empty list of files shows that nothing was written on the way.
            QTRY_COMPARE(chooser->property("currentFolder").toUrl(), QUrl::fromLocalFile(downloads));
            QCOMPARE(name->property("text").toString(), QString());
            QVERIFY(chooser->property("visible").toBool());
            QCOMPARE(QDir(downloads).entryList(QDir::Files), QStringList());
        } else {
            const QString written = QDir(downloads).filePath(QStringLiteral("link.msq"));
            QTRY_VERIFY2(QFileInfo(written).size() > 0, qPrintable(shell.app().statusMessage()));
            QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to link.msq"));
            // Had the path been joined to the folder shown, or cut down to its last part, a .msq
            // would lie there.
            QCOMPARE(QDir(shell.folder).entryList({QStringLiteral("*.msq")}, QDir::Files), QStringList());
        }
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // A chooser that no view gave a folder opens in the home folder, not in
    // the folder the program was started from; once a file was chosen, in
    // that file's folder, whichever chooser it was chosen in.
    void choosersOpenInTheLastFolderUsed()
    {
        Shell shell;
        // Read before it is changed, so that the guard can put it back.
        const QByteArray home = qgetenv("HOME");
        const QString started = QDir::currentPath();
        const QString work = QDir(shell.fixture.home.path()).filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        // Three different folders are in play: the home folder, the `work` folder the process now
        // stands in, and the one a file is chosen from later. Each wrong choice of a starting
        // folder would thus give a path of its own.
        QVERIFY(QDir::setCurrent(work));
        qputenv("HOME", shell.fixture.home.path().toUtf8());
        // Environment and current folder belong to the whole process, so they are put back even
        // when a check returns early. The guard is declared after the Shell and so runs before it
        // goes, taking the process out of `work` while the fixture still stands.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            QDir::setCurrent(started);
        });
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        QObject *exporter = shell.find(QStringLiteral("exportMsqDialog"));
        QObject *opener = shell.find(QStringLiteral("openProjectDialog"));
        QVERIFY(exporter && opener);
        // Opens the chooser, reads its folder while it is open, then rejects it, so that no file
        // counts as chosen. Waiting until it is hidden lets the next opening start afresh.
        const auto openIn = [&](QObject *chooser) {
            chooser->setProperty("parentWindow", QVariant::fromValue<QWindow *>(shell.fixture.window.get()));
            QMetaObject::invokeMethod(chooser, "open");
            (void)QTest::qWaitFor([&] { return shell.acceptButton() != nullptr; }, 5000);
            const QUrl folder = chooser->property("currentFolder").toUrl();
            QMetaObject::invokeMethod(chooser, "reject");
            (void)QTest::qWaitFor([&] { return !chooser->property("visible").toBool(); }, 5000);
            return folder;
        };
        QCOMPARE(openIn(exporter), QUrl::fromLocalFile(shell.fixture.home.path()));
        QCOMPARE(openIn(opener), QUrl::fromLocalFile(shell.fixture.home.path()));

        // The file is chosen in the export chooser only; the open chooser is asked first
        // afterwards, which shows that the remembered folder is shared.
        QVERIFY(shell.accept(QStringLiteral("exportMsqDialog"), shell.file(QStringLiteral("kept.msq"))));
        QTRY_VERIFY(QFileInfo::exists(shell.file(QStringLiteral("kept.msq"))));
        QCOMPARE(openIn(opener), QUrl::fromLocalFile(shell.folder));
        QCOMPARE(openIn(exporter), QUrl::fromLocalFile(shell.folder));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // Every save chooser of the program (a tune export, a capture, a
    // datalog, ...) opens in the home folder first and in the folder of the
    // file chosen last after that.
    void everySaveChooserOpensInTheLastFolderUsed_data() { saveChooserRows(); }

    void everySaveChooserOpensInTheLastFolderUsed()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, opener);
        QFETCH(QString, dialog);
        const QByteArray home = qgetenv("HOME");
        SaveChooserView view(qml);
        // HOME is changed after the view is made but before the chooser first opens, as the
        // starting folder is what gets compared.
        qputenv("HOME", view.fixture.home.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        QVERIFY2(view.root, qPrintable(view.fixture.warnings.join(u'\n')));
        QObject *chooser = view.chooser(opener, dialog);
        QVERIFY2(chooser, qPrintable(dialog));
        // Unlike its namesake in the test before, this leaves the chooser open; whoever calls it
        // rejects the chooser afterwards.
        const auto openIn = [&] {
            QMetaObject::invokeMethod(chooser, "open");
            (void)QTest::qWaitFor([&] { return chooser->property("visible").toBool(); }, 5000);
            return chooser->property("currentFolder").toUrl();
        };
        QCOMPARE(openIn(), QUrl::fromLocalFile(view.fixture.home.path()));
        const QDir folder(escapedFolder(view.fixture.home.path(), QStringLiteral("tunes.v2")));
        // No such file exists, so no question about replacing comes between the answer and the
        // folder being remembered.
        QVERIFY(chooser->setProperty("selectedFile", QUrl::fromLocalFile(folder.filePath(QStringLiteral("new one")))));
        QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
        // Emitting `accepted` only announces the answer and does not close the dialog, so it is
        // closed here; the second opening then has to set its folder anew.
        QVERIFY(QMetaObject::invokeMethod(chooser, "reject"));
        QTRY_VERIFY(!chooser->property("visible").toBool());
        QCOMPARE(openIn(), QUrl::fromLocalFile(folder.path()));
        QMetaObject::invokeMethod(chooser, "reject");
    }

    // The case as a tuner meets it: Export Tune, "keep" typed into a folder
    // that holds keep.msq. The question names the file; No goes back to
    // the chooser and the file keeps its bytes; Yes replaces it.
    void builtInSaveChooserAsksBeforeReplacing()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        const QString kept = shell.file(QStringLiteral("keep.msq"));
        // The file holds "the tune kept before", which no export would write, so comparing the
        // bytes tells a kept file from a replaced one.
        QVERIFY(putFileBytes(kept, "the tune kept before"));
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        QQuickItem *name = shell.chooserPart(QStringLiteral("fileNameTextField"));
        QVERIFY(name);
        shell.clickAt(name);
        QTRY_VERIFY(name->hasActiveFocus());
        shell.type(QStringLiteral("keep"));
        shell.clickAt(shell.acceptButton());

        // Looks through the whole window for a visible button with this text, so null also serves
        // as "the question is gone".
        const auto questionButton = [&](const QString &text) -> QQuickItem * {
            return Shell::shown(shell.fixture.window->contentItem(), [&](QQuickItem *item) {
                return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
            });
        };
        QTRY_VERIFY(questionButton(QStringLiteral("No")) && questionButton(QStringLiteral("Yes")));
        QQuickItem *text = shell.chooserPart(QStringLiteral("replaceFileQuestionText"));
        QVERIFY(text);
        // The user typed "keep" and the question says "keep.msq": the check for an existing file
        // has to use the name with its suffix, the one that would be written.
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("A file named \"keep.msq\" already exists in %1. Replacing it overwrites what it holds.")
                     .arg(shell.folder));
        QVERIFY(shell.grab(QStringLiteral("replace-question")));
        shell.clickAt(questionButton(QStringLiteral("No")));
        QTRY_VERIFY(!questionButton(QStringLiteral("No")));
        QTRY_VERIFY(shell.acceptButton() && shell.chooserPart(QStringLiteral("fileNameTextField")));
        QCOMPARE(bytesOnDisk(kept), QByteArray("the tune kept before"));
        // Nothing may have been saved under the bare name either.
        QVERIFY(!QFileInfo::exists(shell.file(QStringLiteral("keep"))));

        // Looked up again, not taken from before the question, as the chooser was away in between
        // and its parts may be new ones.
        name = shell.chooserPart(QStringLiteral("fileNameTextField"));
        // Either is accepted, a chooser that kept the name or one that lost it; the name is typed
        // only in the second case, over whatever text stands there.
        if (name->property("text").toString() != u"keep") {
            shell.clickAt(name);
            QTRY_VERIFY(name->hasActiveFocus());
            QTest::keySequence(shell.fixture.window.get(), QKeySequence::SelectAll);
            shell.type(QStringLiteral("keep"));
        }
        QTRY_VERIFY(shell.acceptButton()->isEnabled());
        // Escape answers No as well.
        shell.clickAt(shell.acceptButton());
        QTRY_VERIFY(questionButton(QStringLiteral("No")));
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!questionButton(QStringLiteral("No")));
        QTRY_VERIFY(shell.acceptButton() && shell.acceptButton()->isEnabled());
        QCOMPARE(bytesOnDisk(kept), QByteArray("the tune kept before"));

        shell.clickAt(shell.acceptButton());
        QTRY_VERIFY(questionButton(QStringLiteral("Yes")));
        shell.clickAt(questionButton(QStringLiteral("Yes")));
        // An exported tune starts as XML, while the old content starts with "the tune", so this
        // prefix shows that Yes replaced the file.
        QTRY_VERIFY(bytesOnDisk(kept).startsWith("<?xml"));
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to keep.msq"));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The cases as a tuner meets them: Export Tune, "link" typed where
    // link.msq leads to a tune in another folder, is told and goes back to
    // the chooser, the other tune untouched; "dir" typed where dir.msq is a
    // folder is handed over, and the export says why it failed.
    void builtInSaveChooserTellsALinkAndAFolder()
    {
        Shell shell;
        QVERIFY(shell.createProject(QStringLiteral("Saved")));
        const QString other = escapedFolder(shell.fixture.home.path(), QStringLiteral("other place"));
        const QString elsewhere = QDir(other).filePath(QStringLiteral("kept.msq"));
        QVERIFY(putFileBytes(elsewhere, "another folder's tune"));
        // QFile::link takes the target first and the link's name second: link.msq appears in the
        // folder shown and leads to kept.msq in the other one.
        QVERIFY(QFile::link(elsewhere, shell.file(QStringLiteral("link.msq"))));
        QVERIFY(QDir(shell.folder).mkdir(QStringLiteral("dir.msq")));
        // A known message put there beforehand: finding it unchanged after the link was refused
        // shows that no export ran, neither a successful one nor a failed one.
        shell.app().setStatusMessage(QStringLiteral("Tune exported to first.msq"));

        const auto chooseName = [&](const QString &typed) {
            QQuickItem *name = shell.chooserPart(QStringLiteral("fileNameTextField"));
            QVERIFY(name);
            shell.clickAt(name);
            QTRY_VERIFY(name->hasActiveFocus());
            // The field may still hold the name from the round before; selecting all makes the
            // typed text replace it instead of being added to it.
            QTest::keySequence(shell.fixture.window.get(), QKeySequence::SelectAll);
            shell.type(typed);
            QTRY_VERIFY(shell.acceptButton()->isEnabled());
            shell.clickAt(shell.acceptButton());
        };
        const auto questionButton = [&](const QString &text) -> QQuickItem * {
            return Shell::shown(shell.fixture.window->contentItem(), [&](QQuickItem *item) {
                return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
            });
        };
        QVERIFY(shell.openChooser(QStringLiteral("exportMsqDialog"), shell.folder));
        chooseName(QStringLiteral("link"));
        QTRY_VERIFY(questionButton(QStringLiteral("OK")));
        // A link gets only an OK, with no Yes to go on with, since no answer here leads to a save.
        QVERIFY(!questionButton(QStringLiteral("Yes")));
        QCOMPARE(shell.chooserPart(QStringLiteral("replaceFileQuestionText"))->property("text").toString(),
                 QStringLiteral("\"link.msq\" in %1 is a symbolic link to %2. A save never writes through a link: "
                                "choose another name.")
                     .arg(shell.folder, elsewhere));
        QVERIFY(shell.grab(QStringLiteral("link-told")));
        shell.clickAt(questionButton(QStringLiteral("OK")));
        QTRY_VERIFY(!questionButton(QStringLiteral("OK")));
        QTRY_VERIFY(shell.acceptButton() && shell.chooserPart(QStringLiteral("fileNameTextField")));
        QCOMPARE(bytesOnDisk(elsewhere), QByteArray("another folder's tune"));
        QCOMPARE(shell.app().statusMessage(), QStringLiteral("Tune exported to first.msq"));

        chooseName(QStringLiteral("dir"));
        // A folder is not stopped by the chooser: the name is handed over and the export itself
        // reports the failure, with the full path including the suffix.
        QTRY_COMPARE(shell.app().statusMessage(),
                     QStringLiteral("MSQ export failed: %1: it is a folder").arg(shell.file(QStringLiteral("dir.msq"))));
        // No way back this time: the chooser has done its part and is closed, unlike after the
        // link.
        QTRY_VERIFY(!shell.acceptButton());
        QVERIFY(QFileInfo(shell.file(QStringLiteral("dir.msq"))).isDir());
        QVERIFY(shell.grab(QStringLiteral("folder-told")));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // Every save chooser of the program, in a folder whose path holds a dot:
    // a name typed without a suffix gets the chooser's own, one typed with
    // a suffix keeps it, and what the chooser hands over is that file.
    void everySaveChooserAddsItsSuffix_data() { saveChooserRows(); }

    void everySaveChooserAddsItsSuffix()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, opener);
        QFETCH(QString, dialog);
        QFETCH(QString, suffix);
        QFETCH(QString, outcome);
        SaveChooserView view(qml);
        QVERIFY2(view.root, qPrintable(view.fixture.warnings.join(u'\n')));
        QObject *chooser = view.chooser(opener, dialog);
        QVERIFY2(chooser, qPrintable(dialog));
        QCOMPARE(chooser->property("fileMode").toInt(), 2);
        QCOMPARE(chooser->property("defaultSuffix").toString(), suffix);

        const QDir folder(escapedFolder(view.fixture.home.path(), QStringLiteral("tunes.v2")));
        // A name with a suffix stays as typed even though "bak" is not the chooser's own. The
        // folder "tunes.v2" in the path makes sure that only the file's own name is looked at.
        QVERIFY(chooser->setProperty("selectedFile", QUrl::fromLocalFile(folder.filePath(QStringLiteral("kept.bak")))));
        QCOMPARE(chooser->property("chosenFile").toUrl(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("kept.bak"))));
        const QString typed = folder.filePath(QStringLiteral("base #1"));
        const QString written = typed + u'.' + suffix;
        QVERIFY(chooser->setProperty("selectedFile", QUrl::fromLocalFile(typed)));
        // `chosenFile` follows `selectedFile` without the dialog being accepted, so the suffix can
        // be checked for all rows, also those that stop just below. For "msq", "base #1" gives
        // "base #1.msq".
        QCOMPARE(chooser->property("chosenFile").toUrl(), QUrl::fromLocalFile(written));
        if (outcome.isEmpty())
            return;
        QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
        if (outcome == u"file") {
            QTRY_VERIFY2(QFileInfo::exists(written), qPrintable(view.fixture.warnings.join(u'\n')));
            // Written once, under the completed name, with nothing left under the typed one.
            QVERIFY(!QFileInfo::exists(typed));
        } else {
            QObject *field = view.find(outcome);
            QVERIFY2(field, qPrintable(outcome));
            QCOMPARE(field->property("text").toString(), written);
        }
    }

    // Every save chooser given a file that is there, typed with its suffix
    // or without it, asks before replacing it and names it: No goes back to
    // the chooser and hands nothing over, so the file keeps its bytes; Yes
    // hands the file over.
    void everySaveChooserAsksBeforeReplacing_data() { saveChooserRows(); }

    void everySaveChooserAsksBeforeReplacing()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, opener);
        QFETCH(QString, dialog);
        QFETCH(QString, suffix);
        QFETCH(QString, outcome);
        SaveChooserView view(qml);
        QVERIFY2(view.root, qPrintable(view.fixture.warnings.join(u'\n')));
        QObject *chooser = view.chooser(opener, dialog);
        QVERIFY2(chooser, qPrintable(dialog));
        const QDir folder(escapedFolder(view.fixture.home.path(), QStringLiteral("tunes.v2")));
        const QString file = folder.filePath(QStringLiteral("keep.") + suffix);
        QVERIFY(putFileBytes(file, "the user's file"));
        // The chooser is known here only as a QObject, so the signal is named by its signature in
        // text. The spy is set before the first answer, as its count runs through the whole test.
        QSignalSpy chosen(chooser, SIGNAL(chosen(QUrl)));
        // The question the chooser asks, while it is there.
        const auto asked = [chooser]() -> QObject * {
            QObject *question = chooser->findChild<QObject *>(QStringLiteral("replaceFileQuestion"));
            return question && question->property("opened").toBool() ? question : nullptr;
        };
        // A QPointer turns null when its object is deleted, which is how the checks below see that
        // the question has gone.
        QPointer<QObject> question;
        // A recording never replaces a file: its chooser tells the name is
        // there, and both its answers go back to the chooser.
        const bool replaces = chooser->property("replaces").toBool();

        // Two ways to name the same file: without a suffix, where the chooser has to add it before
        // it looks, and with it. Both must lead to the same question.
        for (const QString &typed : {folder.filePath(QStringLiteral("keep")), file}) {
            QVERIFY(chooser->setProperty("selectedFile", QUrl::fromLocalFile(typed)));
            QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
            QTRY_VERIFY((question = asked()));
            QObject *text = question->findChild<QObject *>(QStringLiteral("replaceFileQuestionText"));
            QVERIFY(text);
            // Three wordings: adding to the file, replacing it, or refusing the name. `appends` is
            // asked first, so a chooser that appends gets its own text whatever `replaces` says.
            if (chooser->property("appends").toBool()) {
                QCOMPARE(question->property("title").toString(), QStringLiteral("Add to \"keep.%1\"?").arg(suffix));
                QCOMPARE(text->property("text").toString(),
                         QStringLiteral("A file named \"keep.%1\" already exists in %2. The capture adds its frames "
                                        "after those it holds; a file that holds anything else is left as it is.")
                             .arg(suffix, folder.path()));
            } else if (replaces) {
                QCOMPARE(question->property("title").toString(), QStringLiteral("Replace \"keep.%1\"?").arg(suffix));
                QCOMPARE(text->property("text").toString(),
                         QStringLiteral("A file named \"keep.%1\" already exists in %2. Replacing it overwrites what it holds.")
                             .arg(suffix, folder.path()));
            } else {
                QCOMPARE(question->property("title").toString(), QStringLiteral("\"keep.%1\" already exists").arg(suffix));
                QCOMPARE(text->property("text").toString(),
                         QStringLiteral("A file named \"keep.%1\" already exists in %2. A recording never replaces a "
                                        "file: choose another name.")
                             .arg(suffix, folder.path()));
            }
            // Where the file could be replaced the test declines. Where it cannot be, the question
            // is accepted instead, and even that must hand nothing over.
            QVERIFY(QMetaObject::invokeMethod(question, replaces ? "reject" : "accept"));
            QTRY_VERIFY(!question); // gone with its answer
            QTRY_VERIFY(chooser->property("visible").toBool()); // back to the chooser
            QCOMPARE(chosen.count(), 0);
            QCOMPARE(bytesOnDisk(file), QByteArray("the user's file"));
            if (outcome != u"file" && !outcome.isEmpty())
                QVERIFY(view.find(outcome)->property("text").toString() != file);
            // Closed before the next round, so that the chooser being visible again there can only
            // come from the answer to that round's question.
            QVERIFY(QMetaObject::invokeMethod(chooser, "close"));
        }

        if (replaces) {
            // `selectedFile` still holds the full name from the loop's second round, so the same
            // file is asked about once more, and this time the answer is yes.
            QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
            QTRY_VERIFY((question = asked()));
            QVERIFY(QMetaObject::invokeMethod(question, "accept"));
            QTRY_COMPARE(chosen.count(), 1);
            QCOMPARE(chosen.first().first().toUrl(), QUrl::fromLocalFile(file));
            if (outcome == u"file")
                QTRY_VERIFY(bytesOnDisk(file) != QByteArray("the user's file"));
            else if (!outcome.isEmpty())
                QCOMPARE(view.find(outcome)->property("text").toString(), file);
        }

        // A name that is not there is handed over at once.
        QVERIFY(chooser->setProperty("selectedFile", QUrl::fromLocalFile(folder.filePath(QStringLiteral("new")))));
        QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
        // The count goes on from before: where the file was replaced above, that hand-over was the
        // first and this is the second; elsewhere nothing has been handed over until now, so it is
        // the first.
        QCOMPARE(chosen.count(), replaces ? 2 : 1);
        QTRY_VERIFY(!question);
        QVERIFY(!asked());
    }

    // Every save chooser given a name that is a symbolic link, to a file in
    // another folder or to nothing, says so, naming the link and where it
    // leads, and goes back to the chooser: nothing is handed over, and the
    // file the link leads to keeps its bytes.
    void everySaveChooserRefusesALink_data() { saveChooserRows(); }

    void everySaveChooserRefusesALink()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, opener);
        QFETCH(QString, dialog);
        QFETCH(QString, suffix);
        SaveChooserView view(qml);
        QVERIFY2(view.root, qPrintable(view.fixture.warnings.join(u'\n')));
        QObject *chooser = view.chooser(opener, dialog);
        QVERIFY2(chooser, qPrintable(dialog));
        const QDir folder(escapedFolder(view.fixture.home.path(), QStringLiteral("tunes.v2")));
        const QDir other(escapedFolder(view.fixture.home.path(), QStringLiteral("other place")));
        const QString target = other.filePath(QStringLiteral("kept.") + suffix);
        QVERIFY(putFileBytes(target, "the other folder's file"));
        QSignalSpy chosen(chooser, SIGNAL(chosen(QUrl)));
        const auto asked = [chooser]() -> QObject * {
            QObject *question = chooser->findChild<QObject *>(QStringLiteral("replaceFileQuestion"));
            return question && question->property("opened").toBool() ? question : nullptr;
        };
        // First a link to a file that exists, then one whose target does not. The second would
        // slip through a check that only asks whether the file exists, since that follows the link
        // and finds nothing.
        for (const QString &leadsTo : {target, other.filePath(QStringLiteral("gone.") + suffix)}) {
            const QString link = folder.filePath(QStringLiteral("link.") + suffix);
            // Clears the link of the round before, as QFile::link does not replace an existing
            // name. Removing a link leaves the file it leads to alone.
            QFile::remove(link);
            QVERIFY(QFile::link(leadsTo, link));
            // Typed without the suffix: the link is only met once the suffix has been added, so
            // the check has to look at the completed name.
            QVERIFY(chooser->setProperty("selectedFile", QUrl::fromLocalFile(folder.filePath(QStringLiteral("link")))));
            QVERIFY(QMetaObject::invokeMethod(chooser, "accepted"));
            QPointer<QObject> question;
            QTRY_VERIFY((question = asked()));
            QCOMPARE(question->property("title").toString(), QStringLiteral("\"link.%1\" is a symbolic link").arg(suffix));
            QObject *text = question->findChild<QObject *>(QStringLiteral("replaceFileQuestionText"));
            QVERIFY(text);
            QCOMPARE(text->property("text").toString(),
                     QStringLiteral("\"link.%1\" in %2 is a symbolic link to %3. A save never writes through a "
                                    "link: choose another name.")
                         .arg(suffix, folder.path(), leadsTo));
            QVERIFY(QMetaObject::invokeMethod(question, "accept"));
            QTRY_VERIFY(!question);
            QTRY_VERIFY(chooser->property("visible").toBool());
            QCOMPARE(chosen.count(), 0);
            QCOMPARE(bytesOnDisk(target), QByteArray("the other folder's file"));
            // In the second round the missing target must still be missing, as a save through the
            // link would have created it. In the first round the target exists anyway and its
            // bytes were compared just before.
            QVERIFY(!QFileInfo::exists(leadsTo) || leadsTo == target);
            QVERIFY(QMetaObject::invokeMethod(chooser, "close"));
        }
    }

    // The built-in folder chooser (New Project's folder) lists the folders
    // of the folder it opens on, whatever that folder's name holds.
    void builtInFolderChooserListsItsFolder()
    {
        QmlViewFixture fixture;
        auto *window = qobject_cast<QQuickWindow *>(
            fixture.create("Window { width: 1280; height: 800; visible: true\nNewProjectView { anchors.fill: parent }\n}"));
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        const QDir folder(escapedFolder(fixture.home.path(), QStringLiteral("tunes.v2")));
        // Made in the opposite order to the one expected in the list, so the rows' order comes
        // from sorting and not from when the folders were made.
        for (const QString &name : {QStringLiteral("b sub"), QStringLiteral("A sub")})
            QVERIFY(folder.mkpath(name));
        // A plain file among the folders: the missing third row below shows that a folder chooser
        // leaves it out.
        QVERIFY(QFile(folder.filePath(QStringLiteral("tune.msq"))).open(QIODevice::WriteOnly));
        QObject *chooser = QmlViewFixture::find(window, QStringLiteral("projectFolderDialog"));
        QVERIFY(chooser && chooser->setProperty("currentFolder", QUrl::fromLocalFile(folder.path())));
        QVERIFY(QMetaObject::invokeMethod(chooser, "open"));
        // The same step up as in Shell::chooserPart, done by hand because this test has a window
        // of its own and no Shell.
        QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        const auto row = [&](int index) -> QQuickItem * {
            return Shell::shown(root, [&](QQuickItem *item) {
                return item->objectName() == QStringLiteral("folderDialogDelegate%1").arg(index);
            });
        };
        QTRY_VERIFY(row(0) && row(1));
        QCOMPARE(row(0)->property("file").toUrl(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("A sub"))));
        QCOMPARE(row(1)->property("file").toUrl(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("b sub"))));
        QVERIFY(!row(2));
        QVERIFY(QMetaObject::invokeMethod(chooser, "reject"));
    }

    // An open chooser's button follows the highlighted file: enabled on the
    // file highlighted when it opens, and on the one the arrow keys move to,
    // which is the file it hands over.
    void builtInOpenChooserFollowsTheHighlight_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("project") << "openProjectDialog" << ".vlproj";
        QTest::newRow("shared project") << "importSharedDialog" << ".zip";
        QTest::newRow("definition") << "replacementIniDialog" << ".ini";
    }

    void builtInOpenChooserFollowsTheHighlight()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, suffix);
        Shell shell;
        const QString folder = QDir(shell.fixture.home.path()).filePath(QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(folder));
        // Empty files are enough, as the test ends at which file is handed over. Their names sort
        // in the order they are made, so row 0 is "first" and row 1 is "second".
        for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")})
            QVERIFY(QFile(QDir(folder).filePath(name + suffix)).open(QIODevice::WriteOnly));
        QVERIFY(shell.openChooser(dialog, folder));
        QQuickItem *button = shell.acceptButton();
        QCOMPARE(button->property("text").toString(), QStringLiteral("Open"));
        QQuickItem *list = shell.chooserPart(QStringLiteral("fileDialogListView"));
        // The first file is highlighted by the opening itself; the button has to be enabled for it
        // without a click or a key.
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        QTRY_VERIFY(button->isEnabled());
        if (dialog == u"openProjectDialog")
            QVERIFY(shell.grab(QStringLiteral("open-project")));

        // The arrow key goes to whatever has the focus, so the list is given it first.
        list->forceActiveFocus();
        QTest::keyClick(shell.fixture.window.get(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        QVERIFY(button->isEnabled());
        QObject *chooser = shell.find(dialog);
        // Set up before the click, so the signal cannot be missed; a count of exactly one also
        // rules out a double hand-over.
        QSignalSpy accepted(chooser, SIGNAL(accepted()));
        shell.clickAt(button);
        QTRY_COMPARE(accepted.count(), 1);
        // The file the highlight moved to, not the one highlighted at first, which shows that the
        // key changed the selection and not just the look of the list.
        QCOMPARE(chooser->property("selectedFile").toUrl().toLocalFile(), QDir(folder).filePath(QStringLiteral("second") + suffix));
    }
};

// Supplies main() with the application object and runs the private slots. The moc output is
// included below it because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
