// The tune import and restore-point preview dialog offscreen with the real
// application: every differing field ticked on opening, "Select none"
// applying an empty list without a safety restore point, the ticked fields
// applied after one, the notes box that keeps its choice and never counts
// in restore mode, a failed preview, and the dialog's size.

#include "CompareProject.h"
#include "ViewActions.h"

#include <QFont>
#include <QRegularExpression>
#include <QUrl>

// Every test starts from a fresh fixture and project made by init(), holding tune A. Tests write a
// second tune to a file, open the dialog on it, press its controls and then compare the
// application's tune, notes and restore points.
class ImportTuneDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // This pointer and the dialog's are set by init() and hold only as long as the fixture does;
    // cleanup() ends that.
    QQuickItem *host = nullptr;
    QObject *dialog = nullptr;
    QString folder;

    AppController &app() { return fixture->services.app; }
    // Reads index 0, which is enough for a scalar field. Other cells of an array are read from the
    // project manager with their own index.
    double value(const char *field) { return app().projectManager().value(QString::fromLatin1(field), 0); }

    // A popup's items are not children of the item that declares it, so searching from host would
    // miss them. This climbs from the content item to the highest item below the window's root,
    // which takes in title and buttons too.
    QQuickItem *popupRoot() const
    {
        QQuickItem *item = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        // The climb also ends at an item without a parent, so lookups need no open dialog;
        // restoreModeNeverImportsNotes reads the notes box after closing. The root item's class is
        // private to Qt, hence the test by class name.
        while (item && item->parentItem() && !item->parentItem()->inherits("QQuickRootItem"))
            item = item->parentItem();
        return item;
    }
    QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(popupRoot(), name); }
    QQuickItem *button(const QString &text) const { return buttonWithText(popupRoot(), text); }
    // value(0) gives null when nothing matches, where indexing an empty list would assert.
    QQuickItem *notesBox() const { return itemsWithText(popupRoot(), QStringLiteral("Import tune notes")).value(0); }
    // In Qt Quick Controls a popup counts as opened only once its enter transition has ended, and
    // no longer once the exit transition starts. Tests therefore wait for this value instead of
    // reading it straight after a call.
    bool opened() const { return dialog->property("opened").toBool(); }
    QVariantMap selections() const { return mapOf(dialog->property("selections")); }

    // Waits for a frame before clicking, so a layout change from the step before has been applied.
    // A failed check leaves this helper only, not the calling test.
    void press(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY(fixture->nextFrame());
        click(fixture->window.get(), item);
    }

    bool openFor(const QString &path)
    {
        // Untyped parameters of a QML function are passed as QVariant. The result of the call is
        // not looked at: a call that fails shows up as the five-second wait running out.
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, path));
        return QTest::qWaitFor([&] { return opened(); }, 5000);
    }

    // Writes a tune with the given edit to a file and returns its path, or an empty string when
    // writing fails. The tune in the application is left as it was: idleTarget still reads 800
    // after a file with 850 has been written.
    QString tuneFile(const QString &name, const TuneEdit &edit, const QString &notes = {})
    {
        const QString path = QDir(folder).filePath(QStringLiteral("tunes/") + name);
        return writeTuneFile(app(), path, edit, notes) ? path : QString();
    }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        // The project and its tune are in place before the view is created, so the dialog has a
        // current tune to compare with from the start.
        QVERIFY(openCompareProject(app(), folder));
        // Tune A is the current side of the comparisons, with idleTarget at 800; tune B in the
        // files has 850.
        applyTune(app(), tuneA);
        host = fixture->show("Item { ImportTuneDialog { } }", {1400, 900});
        QVERIFY2(host, qPrintable(failures(*fixture)));
        // Looked up as a QObject because a Qt Quick dialog is not itself an item.
        dialog = QmlViewFixture::find(host, QStringLiteral("importTuneDialog"));
        QVERIFY(dialog);
    }
    void cleanup()
    {
        // Checked before the reset, since the warnings are part of the fixture and go with it. Any
        // warning fails the test that caused it.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        fixture.reset();
    }

    void everyDifferingFieldIsTickedOnOpening()
    {
        const QString file = tuneFile(QStringLiteral("b.msq"), tuneB);
        // This test passes a file URL, while others pass a plain path; openFor takes both.
        QVERIFY(openFor(QUrl::fromLocalFile(file).toString()));
        const QVariantMap preview = mapOf(dialog->property("preview"));
        QVERIFY(preview.value("ok").toBool());
        QStringList fields = preview.value("fields").toStringList();
        // Sorted so that the comparison does not depend on the order in which the preview reports
        // its fields.
        fields.sort();
        QCOMPARE(fields, (QStringList{"fanTemp", "idleTarget", "launchMode", "spare", "veTable"}));
        for (const QString &field : fields)
            QCOMPARE(selections().value(field), QVariant(true));
        QCOMPARE(at("importTitle")->property("text").toString(), QStringLiteral("Import Tune (.msq)"));
        QCOMPARE(at("importInfo")->property("text").toString(),
                 QStringLiteral("A is your current tune, B is the file  ·  velmora app 1.0  ·  Fri Jan 31 14:05:09 2025"));
        QVERIFY(!at("importError")->isVisible());
        QCOMPARE(button("Import Selected")->objectName(), QStringLiteral("applyImport"));
        QVERIFY(notesBox()->isVisible());
    }

    void selectNoneAppliesAnEmptyList()
    {
        const QString file = tuneFile(QStringLiteral("b.msq"), tuneB, QStringLiteral("notes of the file"));
        // The restore points and idleTarget are noted before the dialog opens, so later checks can
        // show that neither changed.
        const int points = app().restorePoints().size();
        const double idle = value("idleTarget");
        QVERIFY(openFor(file));
        press(button(QStringLiteral("Select none")));
        for (const QVariant &on : selections())
            QCOMPARE(on, QVariant(false));
        // With no field ticked, the notes are the one thing left to take over.
        press(notesBox());
        QVERIFY(notesBox()->property("checked").toBool());
        press(at("applyImport"));
        QTRY_VERIFY(!opened());
        QCOMPARE(app().statusMessage(), QStringLiteral("Imported 0 field(s)"));
        // An import of no fields takes no restore point, yet the notes are still written, as the
        // last check shows.
        QCOMPARE(app().restorePoints().size(), points);
        QCOMPARE(value("idleTarget"), idle);
        QVERIFY2(app().tuneNotes().contains(QLatin1String("notes of the file")), qPrintable(app().tuneNotes()));
    }

    void tickedFieldsApplyAfterARestorePoint()
    {
        const QString file = tuneFile(QStringLiteral("b.msq"), tuneB);
        QVERIFY(openFor(file));
        // Counted before the import, which must add exactly one point.
        const int points = app().restorePoints().size();
        QQuickItem *view = at("importCompareView");
        QVERIFY(view);
        // The view opens on this page, and the box for launchMode can be pressed there without
        // switching to another.
        QCOMPARE(view->property("selected").toString(), QStringLiteral("engine"));
        press(QmlViewFixture::findItem(view, QStringLiteral("compareInclude:launchMode")));
        QCOMPARE(selections().value("launchMode"), QVariant(false));
        press(at("applyImport"));
        QTRY_VERIFY(!opened());
        // Tune B differs in five fields and one was unticked, which leaves four.
        QCOMPARE(app().statusMessage(), QStringLiteral("Imported 4 field(s)"));
        QCOMPARE(value("idleTarget"), 850.0);
        QCOMPARE(value("fanTemp"), 79.5);
        // The value() helper reads index 0 only, so this cell of the table is read from the
        // manager directly.
        QCOMPARE(app().projectManager().value(QStringLiteral("veTable"), 17), 40.0);
        // The unticked field keeps its current value although the file holds another.
        QCOMPARE(app().projectManager().value(QStringLiteral("launchMode"), 0), 0.0);
        const QVariantList after = app().restorePoints();
        QCOMPARE(after.size(), points + 1);
        // The newest restore point comes first in the list, and its reason names the file without
        // its folder.
        QCOMPARE(mapOf(after.first()).value("reason").toString(), QStringLiteral("Before MSQ import (b.msq)"));
    }

    // Only the VE table ticked: the box brings its two changed axes, each
    // shown under the table with both sides' numbers and the curve that
    // shows it too, and the count the dialog gives is the count imported.
    void aTickedTableShowsTheAxesItWrites_data()
    {
        // Two rows cover both modes and both themes, each mode with one theme, instead of all four
        // combinations.
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("theme");
        QTest::newRow("import") << false << "Dark";
        QTest::newRow("restore") << true << "Light";
    }
    void aTickedTableShowsTheAxesItWrites()
    {
        QFETCH(bool, restore);
        QFETCH(QString, theme);
        fixture->services.theme.setThemeName(theme);
        // The dialog takes its size from host, while the grab takes its size from the window, so
        // both are set.
        host->setSize({1280, 800});
        fixture->window->resize(1280, 800);
        QMap<int, double> rpm;
        QMap<int, double> load;
        for (int i = 0; i < 16; ++i) {
            // Gives 10, 20 ... 160 for RPM and, on the next line, 20, 25 ... 95 for load. The last
            // cells, 160 and 95, are checked after the import.
            rpm.insert(i, 10 * (i + 1));
            load.insert(i, 20 + 5 * i);
        }
        const QString file = tuneFile(QStringLiteral("axes.msq"), [&](vl::tune::Tune &tune) {
            // Tune B goes in first and the axes on top, so the file differs in more fields than
            // the three that may be written.
            tuneB(tune);
            setCells(tune, QStringLiteral("veRpmBins"), 0, rpm);
            setCells(tune, QStringLiteral("veLoadBins"), 0, load);
        });
        // A copy of the current numbers for the "A:" line. The field has to exist and hold an
        // array, since both are dereferenced without a check.
        const QList<double> rpmBefore = *app().projectManager().tune->fields.find(QStringLiteral("veRpmBins"))->arrayValues;
        if (restore) {
            QMetaObject::invokeMethod(dialog, "openRestore", Q_ARG(QVariant, file), Q_ARG(QVariant, "axes.msq"));
            QTRY_VERIFY(opened());
        } else {
            QVERIFY(openFor(file));
        }
        // Starts from nothing ticked, so whatever is ticked later comes from the one press on the
        // table's box.
        press(button(QStringLiteral("Select none")));
        QQuickItem *view = at(QStringLiteral("importCompareView"));
        // Two names are in play: the view's page is "veTbl", the field behind its box is
        // "veTable".
        view->setProperty("selected", QStringLiteral("veTbl"));
        QQuickItem *include = nullptr;
        // The box appears only after the page has switched, so the lookup is repeated until it
        // gives an item. The assignment is itself the condition.
        QTRY_VERIFY((include = QmlViewFixture::findItem(view, QStringLiteral("compareInclude:veTable"))));
        QQuickItem *rpmAxis = at(QStringLiteral("compareAxis:veRpmBins"));
        QVERIFY(rpmAxis && rpmAxis->isVisible());
        // A missing item gives "(none)", so the comparison fails with a readable text instead of
        // following a null pointer.
        const auto text = [](QQuickItem *block, const char *name) {
            QQuickItem *item = QmlViewFixture::findItem(block, QString::fromLatin1(name));
            return item ? item->property("text").toString() : QStringLiteral("(none)");
        };
        QCOMPARE(text(rpmAxis, "compareAxisHeading"), QStringLiteral("RPM axis  ·  will not be written"));
        QStringList before;
        for (double value : rpmBefore)
            before.append(QString::number(value));
        QCOMPARE(text(rpmAxis, "compareAxisA"), QStringLiteral("A: ") + before.join(QStringLiteral("  ")) + " rpm");
        QCOMPARE(text(rpmAxis, "compareAxisB"),
                 QStringLiteral("B: 10  20  30  40  50  60  70  80  90  100  110  120  130  140  150  160 rpm"));
        QCOMPARE(text(rpmAxis, "compareAxisShared"),
                 QStringLiteral("Also used by Load by RPM: writing it changes that one too."));
        QQuickItem *loadAxis = at(QStringLiteral("compareAxis:veLoadBins"));
        QVERIFY(loadAxis && loadAxis->isVisible());
        QVERIFY2(text(loadAxis, "compareAxisB").startsWith(QLatin1String("B: 20  25  30")),
                 qPrintable(text(loadAxis, "compareAxisB")));
        const QString apply = restore ? QStringLiteral("Restore Selected") : QStringLiteral("Import Selected");
        // The button and the sentence share their wording, so the expected text is built from the
        // mode's button label.
        QCOMPARE(at(QStringLiteral("importWrites"))->property("text").toString(), apply + " writes 0 field(s)");

        // One press has to tick three fields, the table and both of its axes, because the table is
        // written together with them.
        press(include);
        QStringList ticked;
        const QVariantMap ticks = selections();
        for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
            if (it.value().toBool())
                ticked.append(it.key());
        }
        ticked.sort();
        QCOMPARE(ticked, (QStringList{"veLoadBins", "veRpmBins", "veTable"}));
        // The heading follows the tick with a delay, so it is waited for.
        QTRY_COMPARE(text(rpmAxis, "compareAxisHeading"), QStringLiteral("RPM axis  ·  will be written"));
        QCOMPARE(at(QStringLiteral("importWrites"))->property("text").toString(),
                 apply + " writes 3 field(s): VE Table, VE Table RPM axis, Load by RPM");
        QVERIFY(fixture->nextFrame());
        QDir().mkpath(QStringLiteral("grabs"));
        // The result of saving is not checked: the picture is there to look at and does not decide
        // the test.
        fixture->window->grabWindow().save(QStringLiteral("grabs/import-axes-%1.png").arg(theme));
        press(at(QStringLiteral("applyImport")));
        QTRY_VERIFY(!opened());
        QCOMPARE(app().statusMessage(), QStringLiteral("Imported 3 field(s)"));
        QCOMPARE(app().projectManager().value(QStringLiteral("veRpmBins"), 15), 160.0);
        QCOMPARE(app().projectManager().value(QStringLiteral("veLoadBins"), 15), 95.0);
        // The file holds 850 for this field; it was not ticked, so tune A's 800 stays.
        QCOMPARE(value("idleTarget"), 800.0);
    }

    void notesBoxKeepsItsChoice()
    {
        const QString first = tuneFile(QStringLiteral("first.msq"), tuneB);
        // The second file holds the tune that is already loaded, so the notes choice has to
        // survive even when no field differs.
        const QString second = tuneFile(QStringLiteral("second.msq"), tuneA);
        QVERIFY(openFor(first));
        press(notesBox());
        QVERIFY(fixture->nextFrame());
        // Escape closes the dialog like Cancel: nothing is imported, but the state of the notes
        // box is kept.
        QTest::keyClick(fixture->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!opened());
        QCOMPARE(value("idleTarget"), 800.0);
        QVERIFY(openFor(second));
        QVERIFY(notesBox()->property("checked").toBool());
        press(button(QStringLiteral("Cancel")));
        QTRY_VERIFY(!opened());
        QCOMPARE(value("idleTarget"), 800.0);
    }

    void restoreModeNeverImportsNotes()
    {
        const QString file = tuneFile(QStringLiteral("point.msq"), tuneB, QStringLiteral("notes of the point"));
        QVERIFY(openFor(file));
        press(notesBox());
        // The box is ticked in import mode first, so the restore below runs with a leftover tick
        // that it must ignore.
        QVERIFY(notesBox()->property("checked").toBool());
        press(button(QStringLiteral("Cancel")));
        QTRY_VERIFY(!opened());

        // Kept for the comparison after the restore. The file carries notes of its own, so taking
        // them over would show.
        const QString notes = app().tuneNotes();
        QMetaObject::invokeMethod(dialog, "openRestore", Q_ARG(QVariant, file), Q_ARG(QVariant, "point.msq"));
        QTRY_VERIFY(opened());
        QCOMPARE(at("importTitle")->property("text").toString(), QStringLiteral("Restore Point: point.msq"));
        QVERIFY(at("importInfo")->property("text").toString().startsWith(
            QLatin1String("A is your current tune, B is the restore point")));
        // The box is hidden but still ticked, so the mode decides whether notes are written, not
        // the box alone.
        QVERIFY(!notesBox()->isVisible());
        QCOMPARE(at("applyImport")->property("text").toString(), QStringLiteral("Restore Selected"));
        press(at("applyImport"));
        QTRY_VERIFY(!opened());
        QCOMPARE(value("idleTarget"), 850.0);
        QCOMPARE(app().tuneNotes(), notes);
        // The notes choice of the import mode is still there.
        QVERIFY(notesBox()->property("checked").toBool());
    }

    void failedPreviewLeavesOnlyCancel()
    {
        const QString missing = QDir(folder).filePath(QStringLiteral("missing.msq"));
        // The dialog opens for a file that does not exist, too, and shows the failure inside.
        QVERIFY(openFor(missing));
        QVERIFY(!mapOf(dialog->property("preview")).value("ok").toBool());
        QVERIFY(at("importError")->isVisible());
        QVERIFY2(at("importError")->property("text").toString().startsWith(
                     QLatin1String("Import failed: MSQ: cannot open file: ")),
                 qPrintable(at("importError")->property("text").toString()));
        QVERIFY(!at("importInfo")->isVisible());
        QVERIFY(!button(QStringLiteral("Select all"))->isEnabled());
        QVERIFY(!button(QStringLiteral("Select none"))->isEnabled());
        QVERIFY(!at("applyImport")->isEnabled());
        QVERIFY(button(QStringLiteral("Cancel"))->isEnabled());
        // Without a preview there are no fields, so not even an empty choice is left to apply.
        QVERIFY(selections().isEmpty());
    }

    // At 1280 x 800 the preview of a 16 x 16 table shows all sixteen
    // columns whole, with their RPM labels, without a scroll.
    void sixteenColumnsShowWhole_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void sixteenColumnsShowWhole()
    {
        QFETCH(QString, theme);
        fixture->services.theme.setThemeName(theme);
        host->setSize({1280, 800});
        fixture->window->resize(1280, 800);
        const QString file = tuneFile(QStringLiteral("b.msq"), tuneB);
        QVERIFY(openFor(QUrl::fromLocalFile(file).toString()));
        QQuickItem *view = qvariant_cast<QQuickItem *>(dialog->property("compareView"));
        QVERIFY(view);
        view->setProperty("selected", QStringLiteral("veTbl"));
        QQuickItem *table = nullptr;
        // The item must both exist and be shown, as it may be found before the view has switched
        // to it.
        QTRY_VERIFY((table = at(QStringLiteral("compareTable"))) && table->isVisible());
        // Positions are measured below, so the layout has to settle first; one frame can still
        // lead to another layout pass.
        QVERIFY(fixture->nextFrame());
        QVERIFY(fixture->nextFrame());
        QDir().mkpath(QStringLiteral("grabs"));
        fixture->window->grabWindow().save(QStringLiteral("grabs/import-preview-%1.png").arg(theme));
        // Scene coordinates make items at different depths of the tree comparable.
        const QRectF shown = table->mapRectToScene(QRectF(0, 0, table->width(), table->height()));
        // In a regular grid the outer cells bound the rest: with 0:0, 0:15 and 15:15 inside the
        // table, the cells between them are inside too. Indexes run from 0 to 15.
        for (const QString &name : {QStringLiteral("compareCell:0:15"), QStringLiteral("compareCell:15:15"),
                                    QStringLiteral("compareColumnLabel:15"), QStringLiteral("compareCell:0:0")}) {
            QQuickItem *item = at(name);
            QVERIFY2(item, qPrintable(name));
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(shown.contains(box), qPrintable(QStringLiteral("%1 at %2..%3 in %4..%5")
                                                         .arg(name)
                                                         .arg(box.left())
                                                         .arg(box.right())
                                                         .arg(shown.left())
                                                         .arg(shown.right())));
        }
        // Content no wider than the table leaves nothing to scroll sideways.
        QVERIFY(table->property("contentWidth").toDouble() <= table->width());
    }

    // A 10 KB unit text, a label of no option and a table of another size:
    // the unit note is cut to two lines, the option notes fold into one
    // line that opens to their list, the table is offered unticked with its
    // reason, and the list of changes stays in view at 1280 x 800.
    void longNotesKeepTheChangesInView_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void longNotesKeepTheChangesInView()
    {
        QFETCH(QString, theme);
        fixture->services.theme.setThemeName(theme);
        host->setSize({1280, 800});
        fixture->window->resize(1280, 800);
        // The file is written as a proper tune and then altered as text, so everything but the
        // three edited constants stays as written.
        const QString file = tuneFile(QStringLiteral("b.msq"), tuneB);
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character and back, so untouched parts of the file are
        // written back byte for byte.
        QString text = QString::fromLatin1(read.readAll());
        read.close();
        // The group keeps everything up to the opening quote of the units; the "C" and its closing
        // quote are replaced by 10240 letters and a new quote.
        text.replace(QRegularExpression(QStringLiteral("(<constant name=\"fanTemp\"[^>]*units=\")C\"")),
                     QStringLiteral("\\1") + QString(10240, QLatin1Char('w')) + QStringLiteral("\""));
        // Replaces the content of the constant with a label that matches none of the field's
        // options. The closing "<" is consumed by the pattern and so has to be put back.
        text.replace(QRegularExpression(QStringLiteral("(<constant name=\"launchMode\"[^>]*>)[^<]*<")),
                     QStringLiteral("\\1\"==\"<"));
        // Leaves three values where the table has 256 cells, which is the count the note below
        // reports.
        text.replace(QRegularExpression(QStringLiteral("(<constant name=\"veTable\"[^>]*>)[^<]*<")),
                     QStringLiteral("\\1 1 2 3 <"));
        QFile write(file);
        QVERIFY(write.open(QIODevice::WriteOnly | QIODevice::Truncate));
        write.write(text.toLatin1());
        write.close();

        QVERIFY(openFor(file));
        QVERIFY(fixture->nextFrame());
        QQuickItem *units = at(QStringLiteral("importUnits"));
        QVERIFY(units->isVisible());
        // With a 12 pixel font the limit is 54 pixels: room for two lines, far too little for the
        // whole text. It needs a font sized in pixels, as pixelSize() is -1 for one sized in
        // points.
        QVERIFY2(units->height() < 3 * units->property("font").value<QFont>().pixelSize() * 1.5,
                 qPrintable(QString::number(units->height())));
        QQuickItem *options = at(QStringLiteral("importOptionNotes"));
        QVERIFY(options->isVisible());
        QCOMPARE(options->property("text").toString(),
                 QStringLiteral("▸ 1 setting names a label that is not one of its options; not selected"));
        QVERIFY(!at(QStringLiteral("importOptionList"))->isVisible());
        QVERIFY2(at(QStringLiteral("importNotes"))->property("text").toString().contains(
                     QLatin1String("VE Table: the file holds 3 values where the field has 256")),
                 qPrintable(at(QStringLiteral("importNotes"))->property("text").toString()));
        const QStringList listed = mapOf(dialog->property("preview")).value("fields").toStringList();
        // Both fields stay in the list of differences but start unticked, so the user can still
        // choose them. An ordinary field such as idleTarget starts ticked.
        QVERIFY(listed.contains(QStringLiteral("veTable")) && listed.contains(QStringLiteral("launchMode")));
        QVERIFY(!selections().value(QStringLiteral("veTable")).toBool());
        QVERIFY(!selections().value(QStringLiteral("launchMode")).toBool());
        QCOMPARE(selections().value(QStringLiteral("idleTarget")), QVariant(true));
        QQuickItem *view = at(QStringLiteral("importCompareView"));
        const QRectF box = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        // Bounds the view from both sides: long notes must not push its top to 260 or lower, nor
        // its bottom past the window's 800.
        QVERIFY2(box.top() < 260 && box.bottom() <= 800, qPrintable(QStringLiteral("%1..%2").arg(box.top()).arg(box.bottom())));
        QDir().mkpath(QStringLiteral("grabs"));
        fixture->window->grabWindow().save(QStringLiteral("grabs/import-long-notes-%1.png").arg(theme));

        // The folded line is itself the switch: a press shows the list and turns its arrow from
        // right to down.
        press(options);
        QTRY_VERIFY(at(QStringLiteral("importOptionList"))->isVisible());
        QVERIFY(options->property("text").toString().startsWith(QStringLiteral("▾ ")));
        QVERIFY(fixture->nextFrame());
        fixture->window->grabWindow().save(QStringLiteral("grabs/import-long-notes-open-%1.png").arg(theme));
    }

    // Each import opens with an empty filter, whatever the last one held.
    void filterStartsEmpty()
    {
        const QString file = tuneFile(QStringLiteral("b.msq"), tuneB);
        QVERIFY(openFor(file));
        // A text that matches nothing would hide every entry if the next import kept it.
        at(QStringLiteral("compareFilter"))->setProperty("text", QStringLiteral("nothing like it"));
        press(button(QStringLiteral("Cancel")));
        QTRY_VERIFY(!opened());
        QVERIFY(openFor(file));
        QCOMPARE(at(QStringLiteral("compareFilter"))->property("text").toString(), QString());
    }

    // The width is the parent's less 40, at most 1800: 1400 gives 1360, 2000 would give 1960 and
    // is held at 1800. The view's height is the parent's less 240, between 260 and 720: 900 gives
    // 660, 1200 would give 960 and is cut to 720, 400 would give 160 and is raised to 260.
    void sizeFollowsTheParent_data()
    {
        QTest::addColumn<QSize>("parent");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("viewHeight");
        QTest::newRow("narrower than 1840") << QSize(1400, 900) << 1360 << 660;
        QTest::newRow("wide and tall") << QSize(2000, 1200) << 1800 << 720;
        QTest::newRow("low parent keeps the minimum") << QSize(1000, 400) << 960 << 260;
    }

    void sizeFollowsTheParent()
    {
        QFETCH(QSize, parent);
        QFETCH(int, width);
        QFETCH(int, viewHeight);
        // Only host changes and the dialog stays closed: its size is bound to the parent and needs
        // neither the window nor an opening.
        host->setSize(parent);
        QCOMPARE(dialog->property("width").toInt(), width);
        QQuickItem *view = qvariant_cast<QQuickItem *>(dialog->property("compareView"));
        QVERIFY(view);
        QVariant height;
        // An untyped QML function returns a QVariant, so the result is received as one and
        // converted afterwards.
        QVERIFY(QMetaObject::invokeMethod(runnerFor(view), "height", Q_RETURN_ARG(QVariant, height)));
        QCOMPARE(height.toInt(), viewHeight);
    }

private:
    // Reads the view's preferred height from its attached layout properties.
    QObject *runnerFor(QQuickItem *view)
    {
        // Layout.preferredHeight is an attached property, which a plain property() call on the
        // item does not reach. A small QML object with the Layouts import reads it instead.
        QObject *runner = fixture->create("import QtQuick.Layouts\nQtObject { property Item target\n"
                                          "  function height() { return target.Layout.preferredHeight } }");
        // The target is null until this line, so height() may be called only on the returned
        // object.
        runner->setProperty("target", QVariant::fromValue(view));
        return runner;
    }
};

// The class has its Q_OBJECT macro in this source file, so the .moc include has to follow it.
QTEST_MAIN(ImportTuneDialogTest)
#include "tst_importtunedialog.moc"
