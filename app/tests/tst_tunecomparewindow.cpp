// The Compare Tunes window offscreen with the real application, on a
// 1280 x 800 screen: the default pair on every showing (newest restore point
// against the current tune), one comparison per showing, swap, opened files
// listed once, the error line once the project is closed, a window that fits
// the screen (grabbed in the Dark and Light themes into
// <build>/test-artifacts/tunecompare/) and Escape that closes it; and every
// other tool window opens within the same room; at the largest interface
// size the tool windows keep every control reachable and every button's
// text whole.

#include "CompareProject.h"
#include "ViewActions.h"
#include "project/TuneCompareModel.h"

#include "editors/TableEditorController.h"

#include <QFontMetricsF>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QUrl>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

namespace {

// The walk begins at the visual parent, so a flickable does not count as lying inside itself. The
// type is matched by class name, which also catches derived views such as a ListView, and the
// search ends with false at the root item, whose parent is null.
bool insideFlickable(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

// Walks the visual tree depth first and appends to one shared list, so a single pass reports every
// fault and does not stop at the first. An invisible item ends its branch, since its children
// cannot be seen either.
void collectReachFaults(const QQuickWindow *window, QQuickItem *item, QStringList &faults)
{
    if (!item || !item->isVisible())
        return;
    const bool button = item->inherits("QQuickAbstractButton");
    if (button || item->inherits("QQuickComboBox") || item->inherits("QQuickTextField")) {
        // Scene coordinates have their origin at the window's content, so they compare directly
        // with the window's width and height. The half pixel of slack lets fractional layout
        // positions pass: a right edge at 800.4 in a window 800 wide is accepted, one at 800.6 is
        // a fault.
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QString name = item->objectName() + QLatin1Char(' ') + item->property("text").toString();
        if (!insideFlickable(item)
            && (r.left() < -0.5 || r.top() < -0.5 || r.right() > window->width() + 0.5
                || r.bottom() > window->height() + 0.5))
            faults << name + QStringLiteral(" lies outside the window");
        // Combo boxes and text fields are checked for position alone; the cut-text check is for
        // buttons. A button whose content item has no "truncated" property yields an invalid
        // variant, which reads as false and reports nothing.
        auto *label = button ? item->property("contentItem").value<QQuickItem *>() : nullptr;
        if (label && label->property("truncated").toBool())
            faults << name + QStringLiteral(" is cut");
    }
    for (QQuickItem *child : item->childItems())
        collectReachFaults(window, child, faults);
}

// Takes one snapshot of the window as it is now. A caller that has to let the layout settle calls
// it again, as toolWindowsAtTheLargestSize() does in its wait.
QStringList reachFaults(QQuickWindow *window)
{
    QStringList faults;
    collectReachFaults(window, window->contentItem(), faults);
    return faults;
}

// Where each shown text of the window paints its lines, with its text:
// texts in a list or a scrolled area count where they lie in sight.
void collectPaintedTexts(QQuickItem *item, const QRectF &sight, QList<std::pair<QString, QRectF>> &found)
{
    // The opacity tested is the item's own, but as opacity multiplies down the tree, leaving here
    // also rightly drops every descendant of a fully transparent item.
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    QRectF room = sight;
    // Each clipping ancestor narrows the visible room further, and the narrowed room is what the
    // children receive. A row scrolled out of its list therefore ends with an empty intersection
    // and is not counted, though it still exists as an item.
    if (item->clip())
        room = room.intersected(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
        // The painted size is used, not the item's size, because a text item is often larger than
        // its lines. Two items may overlap in their empty parts without any glyphs touching, and
        // that must not count as a fault.
        const double width = item->property("contentWidth").toDouble();
        const double height = item->property("contentHeight").toDouble();
        const int h = item->property("horizontalAlignment").toInt();
        const int v = item->property("verticalAlignment").toInt();
        // The painted block is placed within the item by its alignment. With an item 200 wide and
        // 80 of content, centred text starts at 60, right-aligned text at 120 and any other at 0.
        // Content wider than a centred item gives a negative start, so the spill on both sides is
        // kept.
        const double x = (h & Qt::AlignHCenter) ? (item->width() - width) / 2 : (h & Qt::AlignRight) ? item->width() - width : 0;
        const double y = (v & Qt::AlignVCenter) ? (item->height() - height) / 2 : (v & Qt::AlignBottom) ? item->height() - height : 0;
        const QRectF shown = item->mapRectToScene(QRectF(x, y, width, height)).intersected(room);
        if (!shown.isEmpty())
            found.append({item->property("text").toString(), shown});
    }
    for (QQuickItem *child : item->childItems())
        collectPaintedTexts(child, room, found);
}

QList<std::pair<QString, QRectF>> paintedTexts(QQuickWindow *window)
{
    QList<std::pair<QString, QRectF>> found;
    // The window's rectangle is the first limit of sight, so text beyond the window's edges is
    // left out even where no item clips it.
    collectPaintedTexts(window->contentItem(), QRectF(0, 0, window->width(), window->height()), found);
    return found;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and again
// for every data row. The window is not loaded in init() but by showWindow(), so a test can first
// create restore points, files or edits that the first showing then has to pick up.
class TuneCompareWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // Null until showWindow() first loads it. It then stays the same object through close() and
    // later showings, which is what lets the tests check what survives reopening. init() clears it
    // because a new fixture means a new window.
    QQuickWindow *window = nullptr;
    // The folder that holds the project of the test, below the fixture's own home. Some tests
    // declare a local of the same name for their screenshots, which hides this one there.
    QString folder;

    AppController &app() { return fixture->services.app; }
    // Needs a loaded window, so showWindow() comes first. A name that is not found gives null,
    // which several tests use to wait for an item to appear; the small readers around it use the
    // result unchecked and rely on their item being there.
    QQuickItem *at(const QString &name) { return QmlViewFixture::findItem(window->contentItem(), name); }
    int pickerA() { return at(QStringLiteral("compareSourceA"))->property("currentIndex").toInt(); }
    int pickerB() { return at(QStringLiteral("compareSourceB"))->property("currentIndex").toInt(); }
    // Reads the entries from picker A's model alone. The positions of both pickers are checked
    // against this one list, where entry 0 is the current tune, followed by restore points and
    // then opened files.
    QStringList lines()
    {
        QStringList shown;
        for (const QVariant &line : listOf(at(QStringLiteral("compareSourceA"))->property("model")))
            shown << line.toString();
        return shown;
    }
    QString summary() { return at(QStringLiteral("compareSummary"))->property("text").toString(); }

    // Reports failure by its return value, because the QVERIFY macros leave a function with a
    // plain return and cannot be used in one that returns bool. Callers wrap it in QVERIFY. When
    // it returns true, the comparison of this showing has already run and its result can be read
    // at once.
    bool showWindow()
    {
        if (!window) {
            window = qobject_cast<QQuickWindow *>(fixture->load(QStringLiteral("TuneCompareWindow")));
            if (!window)
                return false;
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        QCoreApplication::processEvents(); // the showing's comparison runs once the window is up
        return true;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<QmlViewFixture>();
        window = nullptr;
        // The fixture has to exist before this, since both the home folder and app() are reached
        // through it.
        folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QVERIFY(openCompareProject(app(), folder));
    }
    void cleanup()
    {
        // Any warning the fixture has gathered fails the test, even when all its own checks
        // passed. A test that wants to report warnings itself must clear the list first, as
        // longNamesAndLinesStandApart() does.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        fixture.reset();
    }

    void withoutRestorePointsBothSidesAreTheCurrentTune()
    {
        QVERIFY(app().restorePoints().isEmpty());
        // The spy is attached before the window is shown, so the comparison of the showing itself
        // is counted. Exactly one signal then proves that filling the two pickers does not start
        // comparisons of its own.
        QSignalSpy compared(app().tuneCompare(), &vl::project::TuneCompareModel::changed);
        QVERIFY2(showWindow(), qPrintable(failures(*fixture)));
        QCOMPARE(window->title(), QStringLiteral("Compare Tunes"));
        QCOMPARE(lines(), QStringList{"Current tune"});
        QCOMPARE(pickerA(), 0);
        QCOMPARE(pickerB(), 0);
        QCOMPARE(compared.count(), 1);
        QCOMPARE(summary(), QStringLiteral("A and B are identical."));
        QVERIFY(!at(QStringLiteral("compareError"))->isVisible());
    }

    void newestRestorePointAgainstTheCurrentTune()
    {
        QVERIFY(app().createRestorePoint(QStringLiteral("older")));
        QTest::qWait(1100); // restore points are named by the second
        // The newest restore point holds 1234 and the current tune later gets 1300, so the default
        // pair differs in this one setting by 1300 - 1234 = 66. The older point lacks the 1234
        // edit, so choosing it by mistake would give another difference.
        app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 1234);
        QVERIFY(app().createRestorePoint(QStringLiteral("newest")));
        app().projectManager().setValue(QStringLiteral("idleTarget"), 0, 1300);
        const QVariantList sources = app().compareSources();
        // Three sources: the current tune and the two restore points. The newest point comes
        // before the older one, which is why picker A is expected at 1.
        QCOMPARE(sources.size(), 3);

        QSignalSpy compared(app().tuneCompare(), &vl::project::TuneCompareModel::changed);
        QVERIFY(showWindow());
        QCOMPARE(compared.count(), 1);
        QCOMPARE(pickerA(), 1);
        QCOMPARE(pickerB(), 0);
        const QString newest = mapOf(sources.at(1)).value("title").toString();
        // Only the end of the title is fixed by the test. The full title is taken from the source,
        // so the picker's line can be compared whole without knowing the part before the comma.
        QVERIFY(newest.endsWith(QLatin1String(", newest")));
        QCOMPARE(lines().value(1), QStringLiteral("Restore points: ") + newest);
        QCOMPARE(app().tuneCompare()->bLabel(), QStringLiteral("Current tune"));
        QCOMPARE(summary(), QStringLiteral("1 setting differs, 0 tables and curves, 1 menu item affected"));
        // The difference is B minus A: the current 1300 against the 1234 of the restore point.
        QVERIFY(!itemsWithText(window->contentItem(), QStringLiteral("+66")).isEmpty());

        // Swapping exchanges the positions and compares once more: the sign flips.
        click(window, at(QStringLiteral("compareSwap")));
        QCOMPARE(compared.count(), 2);
        QCOMPARE(pickerA(), 0);
        QCOMPARE(pickerB(), 1);
        QCOMPARE(app().tuneCompare()->aLabel(), QStringLiteral("Current tune"));
        // Polled, so that list rows which are rebuilt in a later pass of the event loop are still
        // found.
        QTRY_VERIFY(!itemsWithText(window->contentItem(), QStringLiteral("-66")).isEmpty());

        // Each showing compares the default pair again.
        window->close();
        QVERIFY(showWindow());
        // The same spy still counts: one for the first showing, one for the swap and one for this
        // showing. The pickers are back at 1 and 0, so the swapped positions were not carried
        // over.
        QCOMPARE(compared.count(), 3);
        QCOMPARE(pickerA(), 1);
        QCOMPARE(pickerB(), 0);
    }

    void openedFilesAreListedOnce()
    {
        const QString file = QDir(folder).filePath(QStringLiteral("tunes/b.msq"));
        QVERIFY(writeTuneFile(app(), file, tuneB));
        QVERIFY(showWindow());
        // Created after the showing, unlike in the tests above, so the count starts with the
        // comparison that adding the file causes.
        QSignalSpy compared(app().tuneCompare(), &vl::project::TuneCompareModel::changed);

        // A function declared in QML takes its arguments as QVariant, so they must be passed as
        // such for the call to be found. The window lives in this thread, so the call has finished
        // when invokeMethod returns and the checks can follow directly.
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "b"),
                                  Q_ARG(QVariant, QUrl::fromLocalFile(file).toString()));
        QCOMPARE(compared.count(), 1);
        QCOMPARE(lines(), (QStringList{"Current tune", "Files: b.msq"}));
        QCOMPARE(pickerB(), 1);
        QCOMPARE(pickerA(), 0);
        QCOMPARE(app().tuneCompare()->bLabel(), QStringLiteral("b.msq"));

        // The same file as before, now given as a plain path where the first call passed a file
        // URL. The list must not grow: both forms lead to one entry, and picker A moves to the
        // position that B already has.
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "a"), Q_ARG(QVariant, file));
        QCOMPARE(lines(), (QStringList{"Current tune", "Files: b.msq"}));
        QCOMPARE(pickerA(), 1);
        QCOMPARE(pickerB(), 1);

        // A restore point opened as a file chooses its own entry.
        QVERIFY(app().createRestorePoint(QStringLiteral("kept")));
        // The id of a restore point serves here as the path of a file to open, which is how one
        // could pick it in a file dialog.
        const QString point = mapOf(app().compareSources().at(1)).value("id").toString();
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "a"), Q_ARG(QVariant, point));
        QCOMPARE(lines().size(), 3);
        QVERIFY(lines().at(1).startsWith(QLatin1String("Restore points: ")));
        QCOMPARE(lines().at(2), QStringLiteral("Files: b.msq"));
        QCOMPARE(pickerA(), 1);
        // B was not touched, yet its position changes from 1 to 2. The restore point now takes
        // position 1 and pushes the file down, so the picker has to follow its entry and not keep
        // its number.
        QCOMPARE(pickerB(), 2);

        // Files survive closing and reopening.
        window->close();
        QVERIFY(showWindow());
        QCOMPARE(lines().last(), QStringLiteral("Files: b.msq"));
    }

    // The title is the part after the last separator, or the whole path when there is none. The
    // second row is a path with Windows separators, which must be split on any platform the test
    // runs on.
    void fileTitles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("no folder part") << "tune.msq" << "tune.msq";
        QTest::newRow("backslashes") << "C:\\tunes\\old.msq" << "old.msq";
    }

    void fileTitles()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QVERIFY(showWindow());
        // An entry is added for the file before it is known to be readable, so the title can be
        // tested with paths that do not exist.
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "b"), Q_ARG(QVariant, path));
        QCOMPARE(lines().last(), QStringLiteral("Files: ") + title);
        // The file cannot be read: the error names the side, the view keeps its comparison.
        const QString error = window->property("error").toString();
        QVERIFY2(error.startsWith(QLatin1String("B: MSQ")), qPrintable(error));
        QVERIFY(at(QStringLiteral("compareError"))->isVisible());
        QCOMPARE(summary(), QStringLiteral("A and B are identical."));
    }

    // On a 1280 x 800 screen the window and its frame lie on the screen, and
    // the picker row ends inside the window: the second "Open .msq…" whole,
    // and the error line wraps inside it too.
    void fitsTheScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        // The numbers below hold for the default screen of main(). With another size in
        // VL_SCREEN_SIZE the test stops at this check.
        QCOMPARE(screen->availableSize(), QSize(1280, 800));
        QVERIFY(app().createRestorePoint(QStringLiteral("Before loading tune from ECU")));
        applyTune(app(), tuneB);
        QVERIFY(showWindow());
        // Leaves 16 pixels of width and 48 of height for the window's frame, so the room on this
        // screen is 1264 x 752.
        const QSize room = screen->availableSize() - QSize(16, 48);
        QVERIFY2(window->width() <= room.width() && window->height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())));
        // The size asked for is 1300 x 820, and each dimension is limited on its own. Here both
        // are too large, so the window opens at 1264 x 752; on a screen of 1920 x 1080 it would
        // keep the full size.
        QCOMPARE(window->size(), QSize(1300, 820).boundedTo(room));
        // A minimum above the actual size would push the window back over the limit on the next
        // resize, so the minimum has to shrink with the room too.
        QVERIFY(window->minimumWidth() <= window->width() && window->minimumHeight() <= window->height());
        // The size check says nothing about position. This one includes the frame and requires the
        // whole rectangle on the screen, so a title bar above the top edge fails it.
        QVERIFY2(screen->availableGeometry().contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3 x %4").arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y()).arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));

        // The missing file is there for its error: the message brings up the error line, and the
        // long path makes it a wide one. The items below are then measured with that line taking
        // its space.
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "a"),
                                  Q_ARG(QVariant, QStringLiteral("/no/such/folder/with/a/long/name/tune.msq")));
        QVERIFY(at(QStringLiteral("compareError"))->isVisible());
        for (const char *name : {"compareOpenA", "compareSwap", "compareSourceB", "compareOpenB", "compareError",
                                 "toolCompareView"}) {
            QQuickItem *item = at(QString::fromLatin1(name));
            QVERIFY2(item && item->isVisible(), name);
            const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(shown.left() >= 0 && shown.right() <= window->width() + 0.5 && shown.bottom() <= window->height() + 0.5,
                     qPrintable(QStringLiteral("%1 at %2 to %3").arg(QLatin1String(name)).arg(shown.left()).arg(shown.right())));
        }
        // The pictures go to a folder beside the one that holds the test program. The local name
        // hides the member folder, which is the one for projects.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
        QDir().mkpath(folder);
        for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QCoreApplication::processEvents();
            // The spy has to exist before update(), or the frame could be swapped before anyone
            // listens. The result of the wait is left unchecked here; whether a picture came out
            // is decided by the null check on the image.
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            frames.wait(2000);
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(folder + QStringLiteral("/compare-tunes-") + theme + QStringLiteral(".png")));
        }
        fixture->services.theme.setThemeName(QStringLiteral("Dark"));
        window->close();
    }

    // The header reads whole at every interface size, with a restore point
    // and a file of long names in its pickers: no text or button narrower
    // or lower than its text, none drawn over another, and the pickers
    // lower than their text nowhere.
    void headerReadsWholeAtEverySize()
    {
        QVERIFY(app().createRestorePoint(QStringLiteral("Before loading tune from ECU on the dyno day")));
        // The restore point keeps the tune from before this step, so applying another tune makes
        // the default pair differ and fills the window with changes.
        applyTune(app(), tuneB);
        QVERIFY(showWindow());
        // The file need not exist. An entry is listed for an unreadable file too, and only its
        // long name matters for the width of the picker.
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "b"),
                                  Q_ARG(QVariant, QStringLiteral("/tunes/fome-uaefi-2025-street-tune-with-e85.msq")));
        QStringList faults;
        // The scale changes on the open window, from large to small, so each step also tests that
        // the header is laid out again and does not keep the larger sizes.
        for (const double scale : {1.5, 1.0, 0.75}) {
            fixture->services.theme.setUiScale(scale);
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(5000));
            QCoreApplication::processEvents();
            // This string is the start of each fault message. It hides the at() helper inside the
            // loop, which is why the lookup below is written as this->at().
            const QString at = QStringLiteral("%1 % on %2 x %3: ").arg(qRound(scale * 100))
                                   .arg(window->screen()->size().width()).arg(window->screen()->size().height());
            QQuickItem *header = this->at(QStringLiteral("compareHeader"));
            QVERIFY(header);
            QList<QQuickItem *> shown;
            // Only the direct children of the header are compared with each other. Their own
            // parts, such as the label within a button, necessarily lie over them and would give
            // false overlaps.
            for (QQuickItem *child : header->childItems()) {
                if (child->isVisible())
                    shown << child;
            }
            for (QQuickItem *item : std::as_const(shown)) {
                const QString name = item->objectName().isEmpty() ? item->property("text").toString() : item->objectName();
                const bool picker = item->inherits("QQuickComboBox");
                // A choice half the window wide or less has room to read whole.
                const QString choice = picker ? item->property("displayText").toString() : QString();
                // A non-empty tip is taken as the sign that the picker shows its choice elided.
                // That is accepted for long choices alone: in a window 1264 wide a text of 500
                // pixels must read whole, as it is under 632, while one of 700 may be shortened.
                if (picker && !item->property("wholeTextTip").toString().isEmpty()
                    && QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(choice) < window->width() / 2.0)
                    faults << at + QStringLiteral("%1 shows \"%2\" elided in %3 px").arg(name, choice).arg(item->width());
                // The implicit width is what the item needs for its content. Pickers are exempt
                // because they may elide, but their height is still checked below. With the slack,
                // 99.6 pixels for a need of 100 pass and 99.4 do not.
                if (!picker && item->width() + 0.5 < item->implicitWidth())
                    faults << at + QStringLiteral("%1 is %2 px wide for %3 px of text").arg(name).arg(item->width()).arg(item->implicitWidth());
                if (item->height() + 0.5 < item->implicitHeight())
                    faults << at + QStringLiteral("%1 is %2 px high for %3 px of text").arg(name).arg(item->height()).arg(item->implicitHeight());
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                if (box.right() > window->width() + 0.5)
                    faults << at + name + QStringLiteral(" reaches past the window");
                for (QQuickItem *other : std::as_const(shown)) {
                    const QRectF otherBox = other->mapRectToScene(QRectF(0, 0, other->width(), other->height()));
                    // Comparing the two pointers lets each pair through once and skips the item
                    // paired with itself; the order has no other meaning. Both the width and the
                    // height of the common area must exceed half a pixel, so boxes that merely
                    // share an edge are fine.
                    if (other < item && box.intersected(otherBox).width() > 0.5 && box.intersected(otherBox).height() > 0.5)
                        faults << at + QStringLiteral("%1 lies over %2").arg(name, other->objectName().isEmpty()
                                                                                 ? other->property("text").toString()
                                                                                 : other->objectName());
                }
            }
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
            QDir().mkpath(folder);
            window->grabWindow().save(folder + QStringLiteral("/header-%1-%2.png").arg(window->screen()->size().width())
                                                   .arg(qRound(scale * 100)));
        }
        // The scale is put back before the check, because a failing QVERIFY2 returns from the
        // function. The faults of all three scales are reported together, one per line.
        fixture->services.theme.setUiScale(1.0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        window->close();
    }

    // The other tool windows open within the same room on this screen.
    void everyToolWindowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("component");
        for (const char *name : {"LuaEditorWindow", "MemoryAddressWindow", "FirmwareUpdateWindow", "PacketSnifferWindow",
                                 "ConsoleWindow", "TuningViewEditorWindow", "PluginWindow", "SettingsWindow"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyToolWindowFitsTheScreen()
    {
        QFETCH(QString, component);
        // The window is loaded but not shown, so the sizes read below are the ones it sets for
        // itself on this screen. QWindow is enough, as only its geometry is needed.
        auto *tool = qobject_cast<QWindow *>(fixture->load(component));
        QVERIFY2(tool, qPrintable(failures(*fixture)));
        const QSize room = QGuiApplication::primaryScreen()->availableSize() - QSize(16, 48);
        QVERIFY2(tool->width() <= room.width() && tool->height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(tool->width()).arg(tool->height())));
        QVERIFY(tool->minimumWidth() <= tool->width() && tool->minimumHeight() <= tool->height());
    }

    // At the largest interface size every button, drop-down and field of a
    // tool window lies within it or in a part that scrolls, and no button's
    // text is cut.
    void toolWindowsAtTheLargestSize_data()
    {
        QTest::addColumn<QString>("component");
        for (const char *name : {"LuaEditorWindow", "MemoryAddressWindow", "PacketSnifferWindow", "ConsoleWindow",
                                 "TuningViewEditorWindow"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void toolWindowsAtTheLargestSize()
    {
        QFETCH(QString, component);
        // Set before the window is loaded, so the window is built at this scale from the start,
        // unlike the tests that change the scale of an open window.
        fixture->services.theme.setUiScale(1.5);
        auto *tool = qobject_cast<QQuickWindow *>(fixture->load(component));
        QVERIFY2(tool, qPrintable(failures(*fixture)));
        tool->show();
        QVERIFY(QTest::qWaitForWindowExposed(tool));
        QStringList faults;
        // Polls until no fault is left, for at most two seconds, so that a layout still settling
        // is not reported. Each poll replaces the list, so after a timeout it describes the last
        // state. The return value is not needed, because the list itself tells the outcome.
        QTest::qWaitFor([&] {
            faults = reachFaults(tool);
            return faults.isEmpty();
        }, 2000);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        tool->hide();
        fixture->services.theme.setUiScale(1.0);
    }

    // Escape closes the window as it closes the other tool windows; with a
    // picker's list open it closes only the list, and in the filter field it
    // leaves the field for the list, where the next one closes the window.
    // Each showing starts with the focus on the list.
    void escapeCloses()
    {
        QVERIFY(showWindow());
        // Items get the active focus only in an active window, so without this step the focus
        // checks below could not succeed and the keys would have no proper target.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(at(QStringLiteral("compareExplorer"))->hasActiveFocus());
        click(window, at(QStringLiteral("compareFilter")));
        QTRY_VERIFY(at(QStringLiteral("compareFilter"))->hasActiveFocus());
        // Puts text into the filter, so that the check after Escape can show that leaving the
        // field keeps what was typed.
        QTest::keyClick(window, Qt::Key_Z);
        QTest::keyClick(window, Qt::Key_Z);
        QTest::keyClick(window, Qt::Key_Escape);
        // That something does not happen cannot be polled for. The short wait gives a window that
        // would wrongly close the time to do so before its visibility is checked.
        QTest::qWait(50);
        QVERIFY(window->isVisible());
        QVERIFY(!at(QStringLiteral("compareFilter"))->hasActiveFocus());
        QVERIFY(at(QStringLiteral("compareExplorer"))->hasActiveFocus());
        QCOMPARE(at(QStringLiteral("compareFilter"))->property("text").toString(), QStringLiteral("zz"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());

        // The field had the focus last: the next showing starts on the list.
        QVERIFY(showWindow());
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        click(window, at(QStringLiteral("compareFilter")));
        QTRY_VERIFY(at(QStringLiteral("compareFilter"))->hasActiveFocus());
        window->close();
        QVERIFY(showWindow());
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(at(QStringLiteral("compareExplorer"))->hasActiveFocus());

        QQuickItem *picker = at(QStringLiteral("compareSourceA"));
        // The popup of a combo box is not an item, so the lookup by item name would not find it;
        // it is read from the picker's property.
        QObject *popup = picker->property("popup").value<QObject *>();
        QVERIFY(popup);
        click(window, picker);
        // "opened" becomes true once the popup has fully opened, and "visible" becomes false once
        // it has fully closed. Waiting for both ends keeps the second Escape from reaching a list
        // that is still on its way out.
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QVERIFY(window->isVisible());

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        // Shown again, it compares the default pair as on any showing.
        QVERIFY(showWindow());
        QCOMPARE(summary(), QStringLiteral("A and B are identical."));
    }

    // One cell of an asymmetric table (3 load rows by 4 RPM columns) edited
    // in the table editor, in every orientation the preferences give it:
    // Compare Tunes shows the change in the row and column of that cell's
    // breakpoints, its own way up (the first load row at the bottom).
    void changedCellShowsInItsOwnRowAndColumn()
    {
        QByteArray text = readFixture(QStringLiteral("compare-ecu.ini"));
        // Each pattern includes the offset or the shape, so that it hits one definition. The
        // offsets stay as they are and only the lengths shrink, so no array moves. The text must
        // match the fixture exactly, as replace() silently changes nothing otherwise.
        text.replace("[16x16]", "[4x3]").replace("256, [16]", "256, [4]").replace("272, [16]", "272, [3]");
        const QString definition = QDir(fixture->home.path()).filePath(QStringLiteral("asymmetric-ecu.ini"));
        QFile file(definition);
        // The write has to be complete, and the file is closed before the project is opened, since
        // the content may still be in the buffer until then.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        QVERIFY(openCompareProject(app(), QDir(fixture->home.path()).filePath(QStringLiteral("asymmetric")),
                                   QStringLiteral("Asymmetric"), definition));
        vl::project::ProjectManager &project = app().projectManager();
        // The RPM breakpoints become 10 to 40, the load breakpoints 30, 60 and 90, and the cells
        // 0, 2 and so on to 22, so every cell has a value of its own.
        project.beginEditGroup();
        for (int i = 0; i < 4; ++i)
            project.setValue(QStringLiteral("veRpmBins"), i, 10 * (i + 1));
        for (int i = 0; i < 3; ++i)
            project.setValue(QStringLiteral("veLoadBins"), i, 30 * (i + 1));
        for (int i = 0; i < 12; ++i)
            project.setValue(QStringLiteral("veTable"), i, 2 * i);
        project.endEditGroup();
        // Taken after all values are set, so the single cell edited in each pass below is the only
        // difference from this point.
        QVERIFY(app().createRestorePoint(QStringLiteral("before")));
        TableEditorController *editor = app().tableEditor();
        const QVariantMap before = app().tableOrientation();
        // The three low bits of k give all eight combinations: bit 0 swaps the axes, bit 1 inverts
        // X and bit 2 inverts Y. For example, k = 5 swaps the axes and inverts Y.
        for (int k = 0; k < 8; ++k) {
            const bool flip = (k & 1) != 0;
            app().setTableOrientation(flip, (k & 2) != 0, (k & 4) != 0);
            // The table is loaded after the orientation is set, in each pass, so the texts read
            // below belong to the layout under test.
            QVERIFY(editor->load(QStringLiteral("veTbl")));
            // The editor's 2nd value row and 3rd value column, whichever
            // axis runs where.
            const QString rpm = editor->displayText(flip ? 2 : 0, flip ? 0 : 3);
            // Row 0 and column 0 of the editor hold the breakpoints, so cell (2, 3) has its
            // headings at (0, 3) and (2, 0). Unswapped, the first is the RPM and the second the
            // load; with the axes swapped it is the other way round.
            const QString load = editor->displayText(flip ? 0 : 2, flip ? 3 : 0);
            const int value = editor->cellEditText(2, 3).toInt();
            QVERIFY(editor->commitCellText(2, 3, QString::number(value + 7)));

            QVERIFY(showWindow());
            click(window, at(QStringLiteral("compareItem:veTbl")));
            QTRY_VERIFY(at(QStringLiteral("compareGrid:veTable")) != nullptr);
            QList<QQuickItem *> changed;
            int dataRow = -1;
            int column = -1;
            // All twelve cells are searched, not just the expected one, so a change shown in the
            // wrong place or in several places is noticed. Here the row follows the load
            // breakpoints and the column the RPM breakpoints, whatever the editor's orientation.
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    QQuickItem *cell = at(QStringLiteral("compareCell:%1:%2").arg(r).arg(c));
                    QVERIFY(cell);
                    if (!itemsWithText(cell, QStringLiteral("+7")).isEmpty()) {
                        changed << cell;
                        dataRow = r;
                        column = c;
                    }
                }
            }
            QCOMPARE(changed.size(), 1);
            const QString where = QStringLiteral("orientation %1").arg(k);
            // Relies on the label with the load breakpoint being the first child of the row that
            // holds the cells.
            const QList<QQuickItem *> rowItems = changed.front()->parentItem()->childItems();
            QVERIFY2(!itemsWithText(rowItems.front(), load).isEmpty(), qPrintable(where));
            QCOMPARE(at(QStringLiteral("compareColumnLabel:%1").arg(column))->property("text").toString(), rpm);
            // Ties the label to the data index: with steps of 30, a load of 60 gives 60 / 30 - 1 =
            // 1, the second load row.
            QCOMPARE(dataRow, load.toInt() / 30 - 1);
            // The first load row is drawn at the bottom.
            const qreal y = changed.front()->mapToScene({}).y();
            // Y grows downwards, so the first load row has the largest value. Each row further up
            // is one cell height plus a gap of one pixel away: for cells 24 high, data row 2 lies
            // 2 x 25 = 50 above row 0.
            QCOMPARE(at(QStringLiteral("compareCell:0:0"))->mapToScene({}).y() - y,
                     dataRow * (changed.front()->height() + 1));
            if (k == 0) {
                const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
                QDir().mkpath(folder);
                for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
                    fixture->services.theme.setThemeName(theme);
                    QVERIFY(QTest::qWaitForWindowExposed(window));
                    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
                    window->update();
                    QVERIFY(frames.wait(5000));
                    QVERIFY(window->grabWindow().save(
                        QDir(folder).filePath(QStringLiteral("asymmetric-change-%1.png").arg(theme.toLower()))));
                }
            }
            window->close();
            // Takes the 7 back, so the tune equals the restore point again and the next
            // orientation also starts from a single change.
            editor->undo();
        }
        app().setTableOrientation(before.value("flipXy").toBool(), before.value("invertX").toBool(),
                                  before.value("invertY").toBool());
    }

    // A table whose axes and cells changed since the restore point, at
    // every offered interface size in both themes: the keys of A and B and
    // each axis's heading and "A: …" and "B: …" lines stand one below the
    // other, none drawn over another. Grabs go under
    // <build>/test-artifacts/tunecompare/.
    void tableLinesStandApartAtEverySize()
    {
        QVERIFY(app().createRestorePoint(QStringLiteral("Before loading tune from ECU on the dyno day")));
        vl::project::ProjectManager &project = app().projectManager();
        project.beginEditGroup();
        for (int i = 0; i < 16; ++i)
            project.setValue(QStringLiteral("veRpmBins"), i, 600 + 450 * i);
        for (int i = 0; i < 16; ++i)
            project.setValue(QStringLiteral("veLoadBins"), i, 25 + 10 * i);
        // Index 17 in a table 16 wide is the second cell of the second row. Together with the
        // edits to both axes it makes the view show the keys, the cells and an A and a B line for
        // each axis.
        project.setValue(QStringLiteral("veTable"), 17, 61);
        project.endEditGroup();
        QVERIFY(showWindow());
        click(window, at(QStringLiteral("compareItem:veTbl")));
        QTRY_VERIFY(at(QStringLiteral("compareGrid:veTable")) != nullptr);
        // Gives the rectangle of the lines as painted, not of the item. Right-aligned text is
        // moved to its edge: 120 of content in an item 300 wide starts at 180. Other alignments
        // are taken to start at the left, and all lines at the top.
        const auto painted = [](QQuickItem *text) {
            const double width = text->property("contentWidth").toDouble();
            const bool right = text->property("horizontalAlignment").toInt() == Qt::AlignRight;
            return text->mapRectToScene(QRectF(right ? text->width() - width : 0, 0, width,
                                               text->property("contentHeight").toDouble()));
        };
        QStringList faults;
        for (const double scale : {0.75, 1.0, 1.5}) {
            fixture->services.theme.setUiScale(scale);
            for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
                fixture->services.theme.setThemeName(theme);
                QSignalSpy frames(window, &QQuickWindow::frameSwapped);
                window->update();
                QVERIFY(frames.wait(5000));
                QCoreApplication::processEvents();
                const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
                QDir().mkpath(folder);
                click(window, at(QStringLiteral("compareItem:loadCurve")));
                QCoreApplication::processEvents();
                window->grabWindow().save(folder + QStringLiteral("/curve-lines-%1-%2-%3.png")
                                                       .arg(window->screen()->size().width())
                                                       .arg(qRound(scale * 100))
                                                       .arg(theme.toLower()));
                // The curve is grabbed first and the table selected last, because the checks after
                // the theme loop look up the table's axis blocks and need them on show.
                click(window, at(QStringLiteral("compareItem:veTbl")));
                QCoreApplication::processEvents();
                window->grabWindow().save(folder + QStringLiteral("/table-lines-%1-%2-%3.png")
                                                       .arg(window->screen()->size().width())
                                                       .arg(qRound(scale * 100))
                                                       .arg(theme.toLower()));
            }
            const QString where = QStringLiteral("%1 % on %2 px: ").arg(qRound(scale * 100)).arg(window->screen()->size().width());
            // Each inner list is one column of texts from top to bottom, and below only direct
            // neighbours in a list are compared. The first list holds the two keys, the next two
            // hold the lines of one axis each.
            QList<QList<QQuickItem *>> stacks{{at(QStringLiteral("compareKeyA")), at(QStringLiteral("compareKeyB"))}};
            for (const char *field : {"veRpmBins", "veLoadBins"}) {
                QQuickItem *block = at(QStringLiteral("compareAxis:") + QLatin1String(field));
                QVERIFY2(block && block->isVisible(), field);
                QList<QQuickItem *> lines;
                // Searched within the block of the axis, not in the whole window, because both
                // blocks use the same three names.
                for (const char *name : {"compareAxisHeading", "compareAxisA", "compareAxisB"})
                    lines << QmlViewFixture::findItem(block, QLatin1String(name));
                stacks << lines;
            }
            for (const QList<QQuickItem *> &stack : std::as_const(stacks)) {
                for (qsizetype i = 1; i < stack.size(); ++i) {
                    // Both lookups may have given null, and this must be settled before the lambda
                    // reads their properties.
                    QVERIFY(stack.at(i - 1) && stack.at(i));
                    const QRectF above = painted(stack.at(i - 1));
                    const QRectF below = painted(stack.at(i));
                    if (above.intersected(below).height() > 0.5 && above.intersected(below).width() > 0.5)
                        faults << where + QStringLiteral("\"%1\" (%2 lines, %3 to %4) and \"%5\" (%6 to %7) are drawn over each other")
                                              .arg(stack.at(i - 1)->property("text").toString().left(40))
                                              .arg(stack.at(i - 1)->property("lineCount").toInt())
                                              .arg(above.top()).arg(above.bottom())
                                              .arg(stack.at(i)->property("text").toString().left(40))
                                              .arg(below.top()).arg(below.bottom());
                }
            }
        }
        fixture->services.theme.setUiScale(1.0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        window->close();
    }

    // Two tune files of long names in a folder of a long name with a dot,
    // a space and a "#", on a definition whose breakpoints read with a
    // decimal, the newer with notes and other breakpoints and cells (or a
    // tune of the definition before its breakpoints took a decimal), at
    // every offered interface size in both themes, in the window as it
    // opens and at its narrowest: the window is laid out once, without a
    // layout loop, and no text of the window is drawn over another: the
    // keys of A and B, the summary, each axis's heading and "A: …" and
    // "B: …" lines, however many lines each takes. Grabs go under
    // <build>/test-artifacts/tunecompare/.
    void longNamesAndLinesStandApart_data()
    {
        // Nine rows, three for each scale. The narrowest window and the tune of another definition
        // are each tested alone, not together.
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("narrowest");
        QTest::addColumn<bool>("otherDefinition");
        for (const double scale : {0.75, 1.0, 1.5}) {
            QTest::addRow("%d %%", qRound(scale * 100)) << scale << false << false;
            QTest::addRow("%d %%, narrowest", qRound(scale * 100)) << scale << true << false;
            QTest::addRow("%d %%, B of another definition", qRound(scale * 100)) << scale << false << true;
        }
    }
    void longNamesAndLinesStandApart()
    {
        QFETCH(double, scale);
        QFETCH(bool, narrowest);
        QFETCH(bool, otherDefinition);
        // A project on the comparison definition with breakpoints of a
        // decimal each and up to 30000.
        QFile source(fixturePath(QStringLiteral("compare-ecu.ini")));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        // The breakpoints become 16 values of two bytes and move behind the old end of the page,
        // so it grows from 320 by 32 to 352 bytes. With a scale of 0.5 the limit of 30000 is
        // stored as 60000, which still fits 16 bits. Both patterns must match the fixture to the
        // space, or nothing is replaced.
        text.replace("pageSize          = 32, 320", "pageSize          = 32, 352");
        text.replace("veRpmBins  = array, U08, 256, [16], \"rpm\", 1, 0, 0, 255, 0",
                     "veRpmBins  = array, U16, 320, [16], \"rpm\", 0.5, 0, 0, 30000, 1");
        const QString root = QDir(fixture->home.path()).filePath(QStringLiteral("a long.home # of a tuner/My Tunes.d #2"));
        QVERIFY(QDir().mkpath(root));
        const QString definition = QDir(root).filePath(QStringLiteral("compare wide.ini"));
        QFile out(definition);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
        out.close();
        // B of the other definition: written from the project that the
        // test opened on the comparison definition itself.
        const QString fileOther = QDir(root).filePath(QStringLiteral("2027-01-02 tune of the first definition, before the new breakpoints #1.msq"));
        QVERIFY(writeTuneFile(app(), fileOther, tuneB, QStringLiteral("Written before the breakpoints took a decimal.")));
        // The order matters: the file of the other definition is written while the first project
        // is open, and the two files below are written once the changed definition is loaded.
        app().closeProject();
        QVERIFY(openCompareProject(app(), QDir(root).filePath(QStringLiteral("projects")), QStringLiteral("Compare"), definition));
        // Returns a function that first applies the base tune and then overwrites the breakpoints
        // and cell 17. The inner lambda captures by copy, because it is called after the outer one
        // and its parameters are gone.
        const auto tuneWith = [](double first, double step, double cell) {
            return [=](vl::tune::Tune &tune) {
                tuneA(tune);
                QMap<int, double> bins;
                for (int i = 0; i < 16; ++i)
                    bins.insert(i, first + step * i);
                setCells(tune, QStringLiteral("veRpmBins"), 0, bins);
                setCells(tune, QStringLiteral("veTable"), 50, {{17, cell}});
            };
        };
        const QString fileA = QDir(root).filePath(QStringLiteral("2026-12-29 base tune of the dyno day with the new injectors and the big turbo.msq"));
        const QString fileB = QDir(root).filePath(QStringLiteral("2027-01-03 street tune after the second dyno pull with E85 and launch control.msq"));
        // The breakpoints of A run from 600.5 to 600.5 + 15 x 1450.5 = 22358, those of B from
        // 700.5 to 22533. All are multiples of 0.5 below 30000, so the definition can hold them
        // exactly. Cell 17 goes from 40 to 61.
        QVERIFY(writeTuneFile(app(), fileA, tuneWith(600.5, 1450.5, 40)));
        QVERIFY(writeTuneFile(app(), fileB, tuneWith(700.5, 1455.5, 61),
                              QStringLiteral("Second pull on the dyno, E85 at 70 %.\nLaunch at 4200 rpm; # spark cut.")));
        QVERIFY(showWindow());
        // The URL is built with fromLocalFile because the folder name holds a "#". Joined by hand,
        // everything after that sign would be read as a fragment and the path would be cut short.
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "a"), Q_ARG(QVariant, QUrl::fromLocalFile(fileA).toString()));
        QMetaObject::invokeMethod(window, "addFile", Q_ARG(QVariant, "b"),
                                  Q_ARG(QVariant, QUrl::fromLocalFile(otherDefinition ? fileOther : fileB).toString()));
        QVERIFY2(window->property("error").toString().isEmpty(), qPrintable(window->property("error").toString()));
        QVERIFY(at(QStringLiteral("compareItem:veTbl")));
        click(window, at(QStringLiteral("compareItem:veTbl")));
        QTRY_VERIFY(at(QStringLiteral("compareGrid:veTable")) != nullptr);
        // The scale under test is reached from 1.5 and 1.0, so the final layout comes out of
        // changes to an open window. For a scale of 1.0 the last step changes nothing, and
        // update() is what still brings the frame the wait asks for.
        for (const double before : {1.5, 1.0, scale}) {
            fixture->services.theme.setUiScale(before);
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(5000));
        }
        if (narrowest) {
            // The minimum is read after the last scale step, so it is the one in force at the
            // scale under test. The size is then polled, as a resize need not take effect at once.
            window->resize(window->minimumSize());
            QTRY_COMPARE(window->size(), window->minimumSize());
        }
        QStringList faults;
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/tunecompare");
        QDir().mkpath(folder);
        for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(5000));
            QCoreApplication::processEvents();
            window->grabWindow().save(folder + QStringLiteral("/long-names-%1-%2-%3%4.png").arg(window->screen()->size().width())
                                                   .arg(qRound(scale * 100)).arg(theme.toLower())
                                                   .arg(narrowest ? QStringLiteral("-narrowest")
                                                        : otherDefinition ? QStringLiteral("-other") : QString()));
        }
        const QString where = QStringLiteral("%1 % on %2 px: ").arg(qRound(scale * 100)).arg(window->screen()->size().width());
        const QList<std::pair<QString, QRectF>> texts = paintedTexts(window);
        // Every pair of texts is compared once, wherever they stand in the window: 10 texts give
        // 45 pairs. Lines that belong to different parts of the window are thus covered too.
        for (qsizetype i = 0; i < texts.size(); ++i)
            for (qsizetype j = i + 1; j < texts.size(); ++j) {
                const QRectF common = texts.at(i).second.intersected(texts.at(j).second);
                if (common.width() > 0.5 && common.height() > 0.5)
                    faults << where + QStringLiteral("\"%1\" (%2 to %3) and \"%4\" (%5 to %6) are drawn over each other")
                                          .arg(texts.at(i).first.left(50)).arg(texts.at(i).second.top()).arg(texts.at(i).second.bottom())
                                          .arg(texts.at(j).first.left(50)).arg(texts.at(j).second.top()).arg(texts.at(j).second.bottom());
            }
        // Warnings raised while the window was laid out become faults that name the scale. The
        // list is then cleared, or cleanup() would fail the test a second time for the same
        // warnings.
        for (const QString &warning : std::as_const(fixture->warnings))
            faults << where + warning;
        fixture->warnings.clear();
        fixture->services.theme.setUiScale(1.0);
        fixture->services.theme.setThemeName(QStringLiteral("Dark"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        window->close();
    }

    void closedProjectShowsTheError()
    {
        QVERIFY(showWindow());
        app().closeProject();
        // Sends the signal a picker gives when the user chooses an entry; setting its current
        // index from code would not emit it. The window learns here that there is no project left,
        // and shows that as an error.
        QMetaObject::invokeMethod(at(QStringLiteral("compareSourceA")), "activated", Q_ARG(int, 0));
        QCOMPARE(window->property("error").toString(), QStringLiteral("Open a project first."));
        QVERIFY(at(QStringLiteral("compareError"))->isVisible());
    }
};

// On an offscreen screen of 1280 x 800, a small laptop's, or of the size
// VL_SCREEN_SIZE gives ("1920x1080").
int main(int argc, char *argv[])
{
    // Lives until main() returns, so the screen description stays on disk for the whole run and is
    // removed afterwards.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    const QStringList size = qEnvironmentVariable("VL_SCREEN_SIZE", QStringLiteral("1280x800")).split(QLatin1Char('x'));
    const QByteArray width = size.value(0).toLatin1();
    const QByteArray height = size.value(1).toLatin1();
    // write() gives -1 on failure, and then the program ends with 1 before any test runs. A device
    // pixel ratio of 1 keeps window sizes and screen pixels the same, which the size checks rely
    // on.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": )" + width + R"(, "height": )" + height
                      + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
               < 0)
        return 1;
    file.close();
    // Has to be set before the application object is created, as that is when the platform plugin
    // is chosen and given its options. The file is closed before this, so the plugin finds its
    // full content.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
#ifdef QT_WIDGETS_LIB
    QApplication application(argc, argv);
#else
    QGuiApplication application(argc, argv);
#endif
    // Declared after the application, so it is destroyed first, and a fixture still held after a
    // failed cleanup() goes while the application exists.
    TuneCompareWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tunecomparewindow.moc"
