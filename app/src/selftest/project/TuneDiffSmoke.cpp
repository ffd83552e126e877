/*
 * Makes known changes to a tune and checks that each place that compares tunes reports exactly
 * those changes. The steps of TuneDiffRun run in a fixed order and hand state on through its
 * members: an offline edit becomes a sync difference, the controller's tune is taken, a restore
 * point and an export of it are previewed, and the restore point is then restored and compared in
 * the window. checkVeTableComparison is the common judge; it also reports which menu item shows
 * the table, and later steps select that item. A last part makes screenshots from a real tune when
 * the evidence folder and the file are there.
 */
#include "selftest/project/TuneDiffSmoke.h"

#include "appcontroller/AppController.h"
#include "project/TuneCompareModel.h"
#include "selftest/UiDriver.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Upper limits in milliseconds for waitFor, which returns as soon as its condition holds. The sync
// wait is longer because it spans a reconnect as well as the comparison.
constexpr int kLongWaitMs = 15000;
constexpr int kSyncWaitMs = 30000;
constexpr int kPollMs = 20;
const char kVeTable[] = "veTable";

// When several windows hold such an object, the last one wins. The holder pointer must not be
// null; it keeps its old value when nothing is found.
QObject *findInWindows(const QString &name, QQuickWindow **holder)
{
    QObject *found = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (QObject *object = quick->findChild<QObject *>(name)) {
            found = object;
            *holder = quick;
        }
    }
    return found;
}

// Points the Compare Tunes window's two pickers at the pair the scenario
// compared and compares through the window, so its grab shows what it names.
bool selectComparedPair(QQuickWindow *window, const QString &a, const QString &b)
{
    QObject *pickerA = window->findChild<QObject *>(QStringLiteral("compareSourceA"));
    QObject *pickerB = window->findChild<QObject *>(QStringLiteral("compareSourceB"));
    if (!pickerA || !pickerB)
        return false;
    // Both indexes are looked up before either picker is touched, so an unknown source, reported
    // as a negative index, leaves the pickers as they were.
    QVariant indexA;
    QVariant indexB;
    if (!QMetaObject::invokeMethod(window, "sourceIndex", Q_RETURN_ARG(QVariant, indexA), Q_ARG(QVariant, a))
        || !QMetaObject::invokeMethod(window, "sourceIndex", Q_RETURN_ARG(QVariant, indexB), Q_ARG(QVariant, b))
        || indexA.toInt() < 0 || indexB.toInt() < 0)
        return false;
    pickerA->setProperty("currentIndex", indexA.toInt());
    pickerB->setProperty("currentIndex", indexB.toInt());
    // True means that compare could be invoked; it says nothing about what the comparison found.
    return QMetaObject::invokeMethod(window, "compare");
}

class TuneDiffRun
{
public:
    explicit TuneDiffRun(AppController &app) : m_app(app), m_driver(tuneDiffHelpers()) {}

    bool run();

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }
    // Polls until the condition holds or the limit has passed, with the
    // unit's 20 ms waits between polls; the condition is read once more.
    bool waitFor(int limitMs, const std::function<bool()> &condition) const
    {
        // The closing read runs the condition again even after it has held, so a condition with
        // side effects must stand being repeated. With a limit of 15000, polling goes on while
        // less than 15000 ms have passed.
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() <= limitMs - 1)
            m_driver.waitMs(kPollMs);
        return condition();
    }
    // Points into the open tune's own storage, so a write through it changes the tune without any
    // notice; code that writes calls notifyTuneChanged afterwards. Null means no tune, no such
    // field or a field without array values. The steps fetch it anew instead of keeping it, since
    // loading a tune can replace that storage.
    QList<double> *veValues() const
    {
        auto &manager = m_app.projectManager();
        if (!manager.tune)
            return nullptr;
        vl::tune::TuneValue *value = manager.tune->fields.find(QString::fromLatin1(kVeTable));
        return value && value->arrayValues ? &*value->arrayValues : nullptr;
    }
    // Needs a table with at least one cell and does not test for it; connectAndEditOffline checks
    // the table at the start of the run.
    void raiseFirstCell(double by) const
    {
        (*veValues())[0] += by;
        m_app.projectManager().notifyTuneChanged();
    }
    // Does nothing until syncDecision has read the evidence folder, and nothing at all when none
    // is set.
    void grab(QQuickWindow *window, const QString &file) const
    {
        if (!m_evidence.isEmpty() && window)
            window->grabWindow().save(m_evidence + QLatin1Char('/') + file);
    }

    bool connectAndEditOffline();
    bool syncDecision();
    bool useController();
    bool previews();
    bool restoreAndCompare();
    bool realTuneEvidence();
    void changeRealTune() const;
    void grabRealTune(QQuickWindow *window, QObject *view);

    AppController &m_app;
    UiDriver m_driver;
    QString m_evidence;
    // The window that holds the sync dialog, set by syncDecision. previews looks there first for
    // the import dialog and takes its screenshots from it.
    QQuickWindow *m_window = nullptr;
    // Target of the menu item that shows the VE table. checkVeTableComparison fills it in, and the
    // compare views take it as their selection.
    QString m_target;
    // File path of the newest restore point, chosen in previews and used again by
    // restoreAndCompare as both the source to restore and side A of the comparisons.
    QString m_restorePoint;
    QString m_exported;
    // First VE cell at the moment the restore point is made, so it is the value a restore has to
    // bring back.
    double m_savedCell = 0;
    QString m_realTunePoint;
};

// Lets the local tune and the ECU agree first, then changes two cells while disconnected, so that
// the next connection finds precisely those differences.
bool TuneDiffRun::connectAndEditOffline()
{
    m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                   {QStringLiteral("requestRateHz"), 50}});
    m_app.setWorkOffline(false);
    // The connection may stop at a sync question, so the condition answers it while it polls.
    // Choice 0 takes the ECU's tune, the same answer useController gives later.
    const bool connected = waitFor(kLongWaitMs, [&] {
        if (m_app.syncPending())
            m_app.resolveSync(0);
        return isConnected(m_app);
    });
    if (m_app.syncPending())
        m_app.resolveSync(0);
    // Looks at the connection once more, since answering a question that came up late may have
    // completed it.
    if (!connected && !isConnected(m_app))
        return fail(QStringLiteral("Mock connection"));
    m_app.setWorkOffline(true);
    if (!waitFor(kLongWaitMs, [&] { return !isConnected(m_app); }))
        return fail(QStringLiteral("offline"));
    // Three cells are the least that will do: two are raised, and the third stays equal so that
    // syncDecision can check an unchanged cell.
    QList<double> *values = veValues();
    if (!values || values->size() < 3)
        return fail(QStringLiteral("veTable fixture"));
    // Both stay storable: the ECU's cells are 0 and the cells are unsigned.
    (*values)[0] += 10.0;
    (*values)[1] += 5.0;
    // The cells were written straight into the tune, so the rest of the app has to be told.
    m_app.projectManager().notifyTuneChanged();
    return true;
}

// Reconnects with the edited tune and checks the difference in three places: the raw list of
// differences, the dialog's labels, and the comparison model behind its view. The question is left
// open for useController to answer.
bool TuneDiffRun::syncDecision()
{
    m_app.setWorkOffline(false);
    if (!waitFor(kSyncWaitMs, [&] { return m_app.syncPending(); })) {
        std::fprintf(stderr, "status=%s message=%s\n", m_app.connectionStatus().toLocal8Bit().constData(),
                     m_app.statusMessage().toLocal8Bit().constData());
        return fail(QStringLiteral("local table edit was not compared"));
    }
    // Stays empty when the table is not among the differences; its count then reads as 0 and the
    // check below fails.
    QVariantMap row;
    for (const QVariant &entry : m_app.syncDiffs()) {
        if (entry.toMap().value(QStringLiteral("field")).toString() == QLatin1String(kVeTable))
            row = entry.toMap();
    }
    const QVariantList directions = row.value(QStringLiteral("directions")).toList();
    const QVariantList first = directions.isEmpty() ? QVariantList() : directions.first().toList();
    // directions is a list of rows. The two raised cells must read 1 and the untouched third cell
    // 0, with a total of two differing cells.
    if (row.value(QStringLiteral("cellsDiffer")).toInt() != 2 || directions.isEmpty() || first.value(0).toInt() != 1
        || first.value(1).toInt() != 1 || first.value(2).toInt() != 0)
        return fail(QStringLiteral("veTable cell directions"));
    QObject *dialog = findInWindows(QStringLiteral("tuneDiffDialog"), &m_window);
    if (!dialog)
        return fail(QStringLiteral("dialog missing"));
    // The question can be pending before the dialog has finished opening, so this waits for the
    // dialog separately.
    if (!waitFor(kLongWaitMs, [&] { return dialog->property("opened").toBool(); })) {
        std::fprintf(stderr, "visible=%d syncPending=%d\n", dialog->property("visible").toBool() ? 1 : 0,
                     m_app.syncPending() ? 1 : 0);
        return fail(QStringLiteral("dialog not shown"));
    }
    // A fixed size keeps the screenshots comparable from run to run.
    m_window->resize(1440, 960);
    m_driver.waitMs(300);
    QObject *useController = dialog->findChild<QObject *>(QStringLiteral("tuneDiffUseController"));
    QObject *sendVelmora = dialog->findChild<QObject *>(QStringLiteral("tuneDiffSendVelmora"));
    if (!useController || !sendVelmora
        || useController->property("text").toString() != QLatin1String("Use Controller Settings")
        || sendVelmora->property("text").toString() != QLatin1String("Send Velmora Settings"))
        return fail(QStringLiteral("tune differences buttons are not named for the controller and Velmora"));
    QObject *compare = dialog->property("compareView").value<QObject *>();
    if (!compare || compare->property("aName").toString() != QLatin1String("Velmora")
        || compare->property("bName").toString() != QLatin1String("ECU"))
        return fail(QStringLiteral("tune differences columns are not Velmora and ECU"));
    // The change is counted from side A, the local tune, to side B, the ECU. The first cell is 10
    // locally and 0 in the ECU, so 0 - 10 gives -10.
    if (!checkVeTableComparison(m_target, m_app.syncCompare(), 2, -10.0))
        return fail(QStringLiteral("sync comparison: VE table cells"));
    compare = dialog->property("compareView").value<QObject *>();
    if (!compare)
        return fail(QStringLiteral("compare view missing"));
    compare->setProperty("selected", m_target);
    m_driver.waitMs(400);
    m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    grab(m_window, QStringLiteral("tune-diff.png"));
    return true;
}

// Answers the open question in favour of the ECU, which overwrites the two edits. The app must
// have kept the replaced tune as a restore point.
bool TuneDiffRun::useController()
{
    m_app.resolveSync(0);
    if (!waitFor(kLongWaitMs, [&] { return isConnected(m_app); }))
        return fail(QStringLiteral("resolve"));
    // Waited for separately, because being connected does not yet show that the restore point is
    // listed.
    const bool restored = waitFor(kLongWaitMs, [&] {
        for (const QVariant &point : m_app.restorePoints()) {
            if (point.toMap().value(QStringLiteral("reason")).toString() == QLatin1String("Before loading tune from ECU"))
                return true;
        }
        return false;
    });
    if (!restored)
        return fail(QStringLiteral("no restore point before loading the ECU tune"));
    // The later steps edit the tune again and need it to differ from files, not to raise another
    // sync question.
    m_app.setWorkOffline(true);
    if (!waitFor(kLongWaitMs, [&] { return !isConnected(m_app); }))
        return fail(QStringLiteral("offline after resolve"));
    return true;
}

// Makes two files of the same tune, a restore point and an export, then changes one cell and
// previews each file. Both previews must show that single change.
bool TuneDiffRun::previews()
{
    // Read before the restore point is made and before the cell is raised, so it matches what both
    // files hold.
    m_savedCell = veValues()->at(0);
    if (!m_app.createRestorePoint(QStringLiteral("smoke")))
        return fail(QStringLiteral("restore point"));
    QDateTime newest;
    for (const QVariant &entry : m_app.restorePoints()) {
        const QVariantMap point = entry.toMap();
        const QDateTime date =
            QDateTime::fromString(point.value(QStringLiteral("date")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The dates carry whole seconds, so two points can tie; the one listed first is then kept.
        if (m_restorePoint.isEmpty() || date > newest) {
            m_restorePoint = point.value(QStringLiteral("filePath")).toString();
            newest = date;
        }
    }
    // Lives until the method returns, which covers both previews. The exported file is gone after
    // that, so its path is of no use to later steps.
    const QTemporaryDir folder;
    m_exported = QDir(folder.path()).filePath(QStringLiteral("export.msq"));
    if (!folder.isValid() || !m_app.exportMsqFile(m_exported))
        return fail(QStringLiteral("msq export"));
    // Must come after the restore point and the export. The current tune is side A here, so a cell
    // saved as v and raised to v + 7 shows a change of -7 in either preview.
    raiseFirstCell(7.0);
    QQuickWindow *holder = nullptr;
    QObject *dialog = m_window ? m_window->findChild<QObject *>(QStringLiteral("importTuneDialog")) : nullptr;
    if (!dialog)
        dialog = findInWindows(QStringLiteral("importTuneDialog"), &holder);
    if (!dialog)
        return fail(QStringLiteral("import dialog missing"));
    // One row for each preview: the dialog method to invoke and the name of its screenshot.
    // openRestore takes a label besides the path, so the two calls differ.
    const struct {
        const char *method;
        const char *tag;
    } rows[] = {{"openRestore", "restore-preview"}, {"openFor", "msq-import"}};
    for (const auto &row : rows) {
        if (QLatin1String(row.method) == QLatin1String("openRestore"))
            QMetaObject::invokeMethod(dialog, row.method, Q_ARG(QVariant, m_restorePoint),
                                      Q_ARG(QVariant, QStringLiteral("smoke")));
        else
            QMetaObject::invokeMethod(dialog, row.method, Q_ARG(QVariant, m_exported));
        if (!waitFor(kLongWaitMs, [&] { return dialog->property("opened").toBool(); }))
            return fail(QStringLiteral("preview not shown"));
        m_driver.waitMs(300);
        if (!checkVeTableComparison(m_target, m_app.importCompare(), 1, -7.0))
            return fail(QStringLiteral("preview VE table comparison"));
        // A changed field has to be ticked from the start, without any action by the user.
        if (!dialog->property("selections").toMap().value(QString::fromLatin1(kVeTable)).toBool())
            return fail(QStringLiteral("table not preselected"));
        if (QObject *compare = dialog->property("compareView").value<QObject *>())
            compare->setProperty("selected", m_target);
        m_driver.waitMs(300);
        grab(m_window, QString::fromLatin1(row.tag) + QStringLiteral(".png"));
        UiDriver::invokeNamed(dialog, "close");
        // Waits until the dialog is really closed, or the next round could take the old, still
        // open dialog for its own.
        if (!waitFor(kLongWaitMs, [&] { return !dialog->property("opened").toBool(); }))
            return fail(QStringLiteral("preview close"));
    }
    return true;
}

// Undoes the raise of 7 by restoring the one table, shows that nothing else differs, then makes a
// new change and follows it into the compare window.
bool TuneDiffRun::restoreAndCompare()
{
    // The cell is compared exactly, without a tolerance: the restored value must equal the one
    // saved before the raise.
    if (!m_app.applyMsqImport(m_restorePoint, {QString::fromLatin1(kVeTable)}, false) || veValues()->at(0) != m_savedCell)
        return fail(QStringLiteral("selected restore"));
    // An empty return text means that the comparison could be made.
    if (!m_app.compareTuneSources(m_restorePoint, QStringLiteral("current")).isEmpty())
        return fail(QStringLiteral("compare sources"));
    // Zero differing fields covers the whole tune, so the check would also catch a restore that
    // changed something besides the selected table.
    if (!m_app.tuneCompare()->ready() || m_app.tuneCompare()->fieldCount() != 0)
        return fail(QStringLiteral("restored tune should equal the restore point"));
    // The current tune is now side B and the restore point side A, so this raise shows as +5,
    // where the previews saw a negative change.
    raiseFirstCell(5.0);
    if (!m_app.compareTuneSources(m_restorePoint, QStringLiteral("current")).isEmpty()
        || !checkVeTableComparison(m_target, m_app.tuneCompare(), 1, 5.0))
        return fail(QStringLiteral("compare window VE change"));
    m_app.runCommand(QStringLiteral("compare-tunes"));
    m_driver.waitMs(500);
    // topLevelWindows returns its own list, so closing a window inside the loop does not disturb
    // the iteration.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() != QLatin1String("tuneCompareWindow"))
            continue;
        auto *quick = qobject_cast<QQuickWindow *>(window);
        QObject *view = quick ? quick->findChild<QObject *>(QStringLiteral("toolCompareView")) : nullptr;
        if (!view) {
            window->close();
            continue;
        }
        // The window has its own pickers, so they are set to the same pair before its contents are
        // checked.
        if (!selectComparedPair(quick, m_restorePoint, QStringLiteral("current")))
            return fail(QStringLiteral("compare window pickers"));
        m_driver.waitMs(200);
        view->setProperty("selected", m_target);
        m_driver.waitMs(400);
        grab(quick, QStringLiteral("compare-window.png"));
        // Read after the selection has had time to settle: the detail has to belong to the VE
        // table's item.
        const QVariantList grids = view->property("detail").toMap().value(QStringLiteral("grids")).toList();
        if (grids.isEmpty()
            || grids.first().toMap().value(QStringLiteral("field")).toString() != QLatin1String(kVeTable))
            return fail(QStringLiteral("compare window shows the VE table"));
        window->close();
    }
    return true;
}

// The real tune's fixed changes: a block of the VE table, every third
// ignition value, the first coolant corrections and two scalars.
void TuneDiffRun::changeRealTune() const
{
    vl::project::ProjectManager &manager = m_app.projectManager();
    // Gives null for an array this tune does not have, and that block of changes is then skipped.
    // The tune itself must be loaded.
    auto arrayOf = [&](const char *name) -> QList<double> * {
        vl::tune::TuneValue *value = manager.tune->fields.find(QString::fromLatin1(name));
        return value && value->arrayValues ? &*value->arrayValues : nullptr;
    };
    if (QList<double> *ve = arrayOf(kVeTable)) {
        // Treats the table as square with its rows stored one after another: 256 cells give a side
        // of 16, so the block starts at index 4 * 16 + 6 = 70 and covers 8 by 8 cells.
        const int n = int(std::lround(std::sqrt(double(ve->size()))));
        for (int row = 4; row <= 11 && row < n; ++row) {
            for (int column = 6; column <= 13 && column < n; ++column) {
                // Needed when the count is not a square: 57 cells round up to a side of 8, and row
                // 7, column 7 would be index 63.
                if (row * n + column < ve->size())
                    (*ve)[row * n + column] *= 1.06;
            }
        }
    }
    if (QList<double> *ignition = arrayOf("ignitionTable")) {
        // In a table of 40 or more values this raises 14 of them, at indexes 0, 3, 6 and so on up
        // to 39.
        for (int i = 0; i < std::min<int>(40, int(ignition->size())); i += 3)
            (*ignition)[i] += 2.0;
    }
    if (QList<double> *coolant = arrayOf("cltFuelCorr")) {
        for (int i = 0; i < std::min<int>(4, int(coolant->size())); ++i)
            (*coolant)[i] *= 1.1;
    }
    // Covers the arrays written directly above; the two scalars go through the manager's setValue
    // instead.
    manager.notifyTuneChanged();
    manager.setValue(QStringLiteral("rpmHardLimit"), 0, manager.value(QStringLiteral("rpmHardLimit"), 0) + 300.0);
    manager.setValue(QStringLiteral("launchRpm"), 0, manager.value(QStringLiteral("launchRpm"), 0) - 250.0);
}

// Makes screenshots and checks nothing: a missing grid or a tune without a matching item just
// leaves out its pictures. The waits give the view time to redraw before each grab.
void TuneDiffRun::grabRealTune(QQuickWindow *window, QObject *view)
{
    m_app.compareTuneSources(m_realTunePoint, QStringLiteral("current"));
    m_driver.waitMs(200);
    view->setProperty("selected", m_target);
    m_driver.waitMs(500);
    grab(window, QStringLiteral("compare-real-2d.png"));
    if (QQuickItem *grid = m_driver.findItem(window->contentItem(), QStringLiteral("compareGrid:veTable"))) {
        grid->setProperty("view", QStringLiteral("3d"));
        m_driver.waitMs(800);
        grab(window, QStringLiteral("compare-real-3d.png"));
        // The mode is changed while the 3D view is still up, and the table view is put back before
        // the percentage picture is taken.
        grid->setProperty("mode", QStringLiteral("pct"));
        m_driver.waitMs(300);
        grid->setProperty("view", QStringLiteral("table"));
        m_driver.waitMs(300);
        grab(window, QStringLiteral("compare-real-pct.png"));
    }
    // The first menu item whose comparison has parameters, then the first
    // with a curve.
    const vl::project::TuneCompareModel *model = m_app.tuneCompare();
    // Walks the menus in their own order and asks the model for each item's details. An empty
    // target means that no item matched.
    auto firstItem = [&](const std::function<bool(const QVariantMap &)> &wanted) {
        for (const QVariant &menu : model->menus()) {
            for (const QVariant &entry : menu.toMap().value(QStringLiteral("items")).toList()) {
                const QString target = entry.toMap().value(QStringLiteral("target")).toString();
                if (wanted(model->item(target)))
                    return target;
            }
        }
        return QString();
    };
    const QString parameters = firstItem(
        [](const QVariantMap &item) { return !item.value(QStringLiteral("parameters")).toList().isEmpty(); });
    if (!parameters.isEmpty()) {
        view->setProperty("selected", parameters);
        m_driver.waitMs(400);
        grab(window, QStringLiteral("compare-real-params.png"));
    }
    const QString curve = firstItem([](const QVariantMap &item) {
        const QVariantList grids = item.value(QStringLiteral("grids")).toList();
        return std::any_of(grids.begin(), grids.end(), [](const QVariant &grid) {
            return grid.toMap().value(QStringLiteral("kind")).toString() == QLatin1String("curve");
        });
    });
    if (!curve.isEmpty()) {
        view->setProperty("selected", curve);
        m_driver.waitMs(500);
        grab(window, QStringLiteral("compare-real-curve.png"));
    }
}

// Imports the real tune, marks it with a restore point, changes it in known places and photographs
// the comparison of the two. The point has to be made before changeRealTune, or both sides would
// be equal.
bool TuneDiffRun::realTuneEvidence()
{
    // Resolved against the working directory, the same place run looks in before calling this.
    const QString path = QFileInfo(QStringLiteral("CurrentTune.msq")).absoluteFilePath();
    const QStringList fields = m_app.previewMsqImport(path).value(QStringLiteral("fields")).toStringList();
    if (!m_app.applyMsqImport(path, fields, false))
        return fail(QStringLiteral("real tune import"));
    if (!m_app.createRestorePoint(QStringLiteral("real tune")))
        return fail(QStringLiteral("real restore point"));
    QDateTime latest;
    for (const QVariant &entry : m_app.restorePoints()) {
        const QVariantMap point = entry.toMap();
        // Points left by the earlier steps are passed over, so the choice is made among those with
        // this reason; on equal dates the later entry in the list is taken.
        if (point.value(QStringLiteral("reason")).toString() != QLatin1String("real tune"))
            continue;
        const QDateTime date =
            QDateTime::fromString(point.value(QStringLiteral("date")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (m_realTunePoint.isEmpty() || !(date < latest)) {
            m_realTunePoint = point.value(QStringLiteral("filePath")).toString();
            latest = date;
        }
    }
    changeRealTune();
    if (!m_app.compareTuneSources(m_realTunePoint, QStringLiteral("current")).isEmpty())
        return fail(QStringLiteral("real compare"));
    m_app.runCommand(QStringLiteral("compare-tunes"));
    m_driver.waitMs(400);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() != QLatin1String("tuneCompareWindow"))
            continue;
        auto *quick = qobject_cast<QQuickWindow *>(window);
        QObject *view = quick ? quick->findChild<QObject *>(QStringLiteral("toolCompareView")) : nullptr;
        // A compare window without its view counts as a failure here, whereas restoreAndCompare
        // closes such a window and goes on.
        if (!view)
            return fail(QStringLiteral("compare view"));
        if (!selectComparedPair(quick, m_realTunePoint, QStringLiteral("current")))
            return fail(QStringLiteral("compare window pickers"));
        m_driver.waitMs(200);
        grabRealTune(quick, view);
        window->close();
    }
    return true;
}

bool TuneDiffRun::run()
{
    // The order matters, because each step works on the tune and the members the previous one left
    // behind; the first failure ends the run.
    if (!connectAndEditOffline() || !syncDecision() || !useController() || !previews() || !restoreAndCompare())
        return false;
    // Comes last because it replaces the tune that the other steps rely on. Without an evidence
    // folder or the file, the scenario passes without it.
    if (!m_evidence.isEmpty() && QFileInfo::exists(QStringLiteral("CurrentTune.msq")) && !realTuneEvidence())
        return false;
    std::fprintf(stderr, "tune diff: PASS sync comparison, restore/import previews, selective restore, compare window\n");
    return true;
}

} // namespace

// Looks for the first grid of the VE table in the model's menus and lets that grid decide: a wrong
// cell count or a wrong first cell returns false at once, without trying other items. A null model
// or one that is not ready also gives false.
bool checkVeTableComparison(QString &target, const vl::project::TuneCompareModel *model, int changedCells,
                            double firstCellChange)
{
    if (!model || !model->ready() || !model->changedFields().contains(QString::fromLatin1(kVeTable)))
        return false;
    for (const QVariant &menu : model->menus()) {
        for (const QVariant &entry : menu.toMap().value(QStringLiteral("items")).toList()) {
            const QString itemTarget = entry.toMap().value(QStringLiteral("target")).toString();
            for (const QVariant &gridEntry : model->item(itemTarget).value(QStringLiteral("grids")).toList()) {
                const QVariantMap grid = gridEntry.toMap();
                if (grid.value(QStringLiteral("field")).toString() != QLatin1String(kVeTable))
                    continue;
                const QVariantList a = grid.value(QStringLiteral("a")).toList();
                const QVariantList b = grid.value(QStringLiteral("b")).toList();
                // The change is B minus A, with a small tolerance for floating point: A = 10 and B
                // = 0 agree with an expected -10. The empty test comes first because the first
                // elements are read next.
                if (grid.value(QStringLiteral("changedCells")).toInt() != changedCells || a.isEmpty() || b.isEmpty()
                    || std::abs(b.first().toDouble() - a.first().toDouble() - firstCellChange) > 1e-6)
                    return false;
                // Written on success alone, so a failed check leaves the caller's earlier target
                // in place.
                target = itemTarget;
                return true;
            }
        }
    }
    return false;
}

// The run object lasts for this one call, so nothing in its members carries over to another run.
bool tuneDiffSmoke(SmokeContext &context)
{
    return TuneDiffRun(context.app).run();
}
