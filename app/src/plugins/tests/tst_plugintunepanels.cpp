// The tune access of plug-in panels: capability checks, field reads and
// compare-and-set writes, shared editors with the edit guard, the clipboard.

#include "PluginTuneHarness.h"

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "plugins/UiInstance.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// An open panel of the session, as the UI host makes it.
std::unique_ptr<vl::plugins::UiInstance> makePanel(vl::plugins::PluginSession *session, quint32 slot = 1)
{
    // The caller owns the panel. Panels made here differ only in the slot of their handle, so two
    // panels open together need different slots. Tests declare the panel after the harness, so it
    // is destroyed first, while the harness that started its session is still alive.
    auto panel = std::make_unique<vl::plugins::UiInstance>();
    panel->definition = QStringLiteral("dev.test.tune.main");
    panel->session_ = session;
    panel->handle = vl_handle{77, 0, slot, 1, 1, 0};
    return panel;
}

} // namespace

class PluginTunePanelsTest : public QObject
{
    Q_OBJECT

private slots:
    void allowedFollowsPanelAndSession();
    void fieldAndSetField();
    void panelWriteUndoneByThePlugin();
    void editGuardRefusals_data();
    void editGuardRefusals();
    void editorsAreSharedAndReleased();
    void editorsGoWithTheirPanel();
    void clipboardLimit();
};

// The second argument is a mask in which each requested bit must be granted: asking for read and
// apply fails although read alone was given. A mask of 0 asks only whether the panel and its
// session are usable.
void PluginTunePanelsTest::allowedFollowsPanelAndSession()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(VL_CAP_TUNE_READ | VL_CAP_CHANNELS_READ);
    auto panel = makePanel(session);
    QVERIFY(harness.tune->allowed(panel.get(), 0));
    QVERIFY(harness.tune->allowed(panel.get(), VL_CAP_TUNE_READ | VL_CAP_CHANNELS_READ));
    QVERIFY(!harness.tune->allowed(panel.get(), VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY));
    QVERIFY(!harness.tune->allowed(nullptr, 0));
    // A live object that is not a panel is refused just as null is.
    QVERIFY(!harness.tune->allowed(&harness.host, 0));
    // Each state is set back before the next one is tried, so the refusal that follows has a
    // single cause.
    panel->setClosing(true);
    QVERIFY(!harness.tune->allowed(panel.get(), 0));
    panel->setClosing(false);
    panel->setAvailable(false);
    QVERIFY(!harness.tune->allowed(panel.get(), 0));
    panel->setAvailable(true);
    session->setDetachedState(vl::plugins::PluginSession::Failed);
    QVERIFY(!harness.tune->allowed(panel.get(), 0));
    // A refused read gives an empty map. That differs from an unknown name on a permitted panel,
    // which gives a map holding a zero value.
    QVERIFY(harness.tune->field(panel.get(), QStringLiteral("idleTarget")).isEmpty());
    QVERIFY(harness.tune->sample(panel.get(), QStringLiteral("rpm")).isEmpty());
}

void PluginTunePanelsTest::fieldAndSetField()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *reader = harness.startSession(VL_CAP_TUNE_READ);
    vl::plugins::PluginSession *writer =
        harness.startSession(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY, QStringLiteral("dev.test.writer"));
    auto readPanel = makePanel(reader);
    auto writePanel = makePanel(writer, 2);
    // The current value is read, not assumed, because setField compares the caller's expected
    // value with it before writing.
    const double idle = harness.project().value(QStringLiteral("idleTarget"), 0);

    const QVariantMap field = harness.tune->field(readPanel.get(), QStringLiteral("idleTarget"));
    QCOMPARE(field.value(QStringLiteral("value")).toDouble(), idle);
    QCOMPARE(field.value(QStringLiteral("maximum")).toDouble(), 3000.0);
    QCOMPARE(field.value(QStringLiteral("units")).toString(), QStringLiteral("rpm"));
    QCOMPARE(field.value(QStringLiteral("readOnly")).toBool(), false);
    // The whole map is compared, so an unknown name must yield the zero value and nothing else,
    // neither bounds nor units.
    QCOMPARE(harness.tune->field(readPanel.get(), QStringLiteral("nothing")),
             (QVariantMap{{QStringLiteral("value"), 0.0}}));

    // Expected value and new value are both good here, so only the missing apply capability can
    // cause the refusal.
    QCOMPARE(harness.tune->setField(readPanel.get(), QStringLiteral("idleTarget"), idle, 900),
             QStringLiteral("Editing unavailable"));
    // 900 is within bounds and this panel may write, which leaves the stale expected value, one
    // above the real one, as the cause.
    QCOMPARE(harness.tune->setField(writePanel.get(), QStringLiteral("idleTarget"), idle + 1, 900),
             QStringLiteral("Expected value conflict"));
    // One above the maximum of 3000 read earlier, with a matching expected value.
    QCOMPARE(harness.tune->setField(writePanel.get(), QStringLiteral("idleTarget"), idle, 3001),
             QStringLiteral("Outside field bounds"));
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), idle);
    // Success is an empty string. The expected value still matches because the three refused
    // writes changed nothing.
    QCOMPARE(harness.tune->setField(writePanel.get(), QStringLiteral("idleTarget"), idle, 900), QString());
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), 900.0);
    QCOMPARE(harness.tune->verifyText(), QStringLiteral("Local acceptance offline; ECU RAM not verified"));
}

// A panel write is the session's last change: the plug-in can undo it.
void PluginTunePanelsTest::panelWriteUndoneByThePlugin()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    auto panel = makePanel(session);
    using Choices = QHash<QString, QSet<qint32>>;
    vl::project::ProjectManager &project = harness.project();
    // A change made directly on the project comes first, so the record of chosen elements is not
    // empty. Undo then has to bring back exactly this entry; clearing the whole record would fail
    // the comparison.
    project.setValue(QStringLiteral("veTable"), 5, project.value(QStringLiteral("veTable"), 5) + 4);
    const Choices before = project.tune->chosen.table();
    const double idle = harness.project().value(QStringLiteral("idleTarget"), 0);
    QCOMPARE(harness.tune->setField(panel.get(), QStringLiteral("idleTarget"), idle, 1200), QString());
    const Choices after = project.tune->chosen.table();
    // The record maps a field name to element indexes: the single value idleTarget counts as
    // element 0, beside element 5 of veTable.
    QCOMPARE(after, (Choices{{QStringLiteral("idleTarget"), {0}}, {QStringLiteral("veTable"), {5}}}));
    const QJsonObject undo = harness.call(session, 24);
    QCOMPARE(PluginTuneHarness::code(undo), int(VL_OK));
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), idle);
    // The record of what the user chose comes back with the number.
    QCOMPARE(project.tune->chosen.table(), before);
    // The session's restart drops the panel's change as well.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 25)), int(VL_OK));
    // Call 25 has put the undone write back, so 1200 is in the tune again when the session
    // restarts.
    QCOMPARE(project.tune->chosen.table(), after);
    session->setDetachedState(vl::plugins::PluginSession::Starting);
    session->setDetachedState(vl::plugins::PluginSession::Ready);
    // The restart discards what could be undone, not the value: call 24 now reports a state error
    // and 1200 stays.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_ERROR_STATE));
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), 1200.0);
}

// The edits column says whether the first commit goes through, undoes whether the later undo
// restores the old value. Rows that refuse the edit return before the undo, so their undoes value
// is not used.
void PluginTunePanelsTest::editGuardRefusals_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<quint64>("capabilities");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("edits");
    QTest::addColumn<bool>("undoes");
    const quint64 apply = VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY;
    QTest::newRow("allowed") << "veTbl" << apply << "" << true << true;
    // The cast keeps the value at the column's declared type, which Qt Test checks for each item
    // streamed into a row.
    QTest::newRow("without tune.apply") << "veTbl" << quint64(VL_CAP_TUNE_READ) << "" << false << false;
    QTest::newRow("password table") << "lockTbl" << apply << "" << false << false;
    QTest::newRow("project context replaced") << "veTbl" << apply << "generation" << false << false;
    QTest::newRow("session stopped") << "veTbl" << apply << "stopped" << false << false;
    QTest::newRow("panel closing") << "veTbl" << apply << "closing" << false << false;
    // Edits go on after a reset; undo of the edit made before it does not.
    QTest::newRow("undo after a tune change") << "veTbl" << apply << "projectChanged" << true << false;
    QTest::newRow("undo after a connection reset") << "veTbl" << apply << "connection" << true << false;
}

// The guard seen through the editor itself: a refused edit or undo leaves
// the tune as it was.
void PluginTunePanelsTest::editGuardRefusals()
{
    QFETCH(QString, table);
    QFETCH(quint64, capabilities);
    QFETCH(QString, change);
    QFETCH(bool, edits);
    QFETCH(bool, undoes);
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(capabilities);
    auto panel = makePanel(session);
    // The editor is fetched while panel and session are still in order, and even read-only
    // sessions and the password table get one. A refusal below therefore comes from the commit,
    // not from a missing editor.
    auto *editor = qobject_cast<TableEditorController *>(harness.tune->editor(panel.get(), table, false));
    QVERIFY(editor);
    QCOMPARE(editor->property("pluginEditorKey").toString(), QStringLiteral("77:1:table:") + table);
    const QString field = table == QLatin1String("veTbl") ? QStringLiteral("veTable") : QStringLiteral("lockTable");
    const double before = harness.project().value(field, 0);
    // These rows apply their change after the edit, or have none; the others must apply it before
    // the commit.
    const bool plainEdit = change.isEmpty() || change == QLatin1String("projectChanged") || change == QLatin1String("connection");

    if (!plainEdit) {
        if (change == QLatin1String("generation"))
            harness.host.setProject(QStringLiteral("other"), QStringLiteral("Other"), {}, QString());
        else if (change == QLatin1String("stopped"))
            session->setDetachedState(vl::plugins::PluginSession::Stopped);
        else if (change == QLatin1String("closing"))
            panel->setClosing(true);
    }
    // The editor's cell (1, 1) is element 0.
    const int row = 1;
    // The new value has to differ from the old one, or a refused edit would look like an accepted
    // one: 42 becomes 43, anything else becomes 42.
    const double wanted = before == 42 ? 43 : 42;
    const bool committed = editor->commitCellText(row, 1, QString::number(wanted));
    QCOMPARE(committed, edits);
    QCOMPARE(harness.project().value(field, 0), edits ? wanted : before);
    if (!edits)
        return;

    // Only the signal is emitted and the cell keeps its value, so a refused undo is due to the
    // reset and not to changed data.
    if (change == QLatin1String("projectChanged"))
        emit harness.app().projectChanged();
    else if (change == QLatin1String("connection"))
        emit harness.app().connectionChanged();
    editor->undo();
    QCOMPARE(harness.project().value(field, 0), undoes ? before : wanted);
    // An edit made after the reset can be undone again.
    if (!undoes) {
        // Undo returns to the value from before this second edit, not to the original: with 10 at
        // the start, 42 goes to 43 and back to 42.
        QVERIFY(editor->commitCellText(row, 1, QString::number(wanted + 1)));
        editor->undo();
        QCOMPARE(harness.project().value(field, 0), wanted);
    }
}

void PluginTunePanelsTest::editorsAreSharedAndReleased()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY);
    auto panel = makePanel(session);
    auto otherPanel = makePanel(session, 2);

    QObject *first = harness.tune->editor(panel.get(), QStringLiteral("veTbl"), false);
    QVERIFY(first);
    // The same panel and name give the same object, and this request adds a second hold that needs
    // its own release.
    QCOMPARE(harness.tune->editor(panel.get(), QStringLiteral("veTbl"), false), first);
    QObject *other = harness.tune->editor(otherPanel.get(), QStringLiteral("veTbl"), false);
    QVERIFY(other && other != first);
    // The last argument selects curves or tables, and a name of the other kind gives null.
    QVERIFY(qobject_cast<CurveEditorController *>(harness.tune->editor(panel.get(), QStringLiteral("trimCurve"), true)));
    QVERIFY(!harness.tune->editor(panel.get(), QStringLiteral("trimCurve"), false));
    QVERIFY(!harness.tune->editor(panel.get(), QStringLiteral("veTbl"), true));
    QVERIFY(!harness.tune->editor(panel.get(), QStringLiteral("nothing"), false));

    QPointer<QObject> held(first);
    harness.tune->releaseEditor(first);
    // Pending deletions are run at once; otherwise an editor wrongly deleted by the first release
    // could still look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(held);
    harness.tune->releaseEditor(first);
    QTRY_VERIFY(!held);
    // Unknown objects and null are left alone.
    harness.tune->releaseEditor(nullptr);
    // It lives on the stack, so a release that deleted it would destroy it twice.
    QObject stranger;
    harness.tune->releaseEditor(&stranger);
    // A new request after the release makes a new editor.
    QVERIFY(harness.tune->editor(panel.get(), QStringLiteral("veTbl"), false));
}

void PluginTunePanelsTest::editorsGoWithTheirPanel()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY);
    auto panel = makePanel(session);
    QPointer<QObject> table = harness.tune->editor(panel.get(), QStringLiteral("veTbl"), false);
    // The table is now held twice and never released, yet it must still go when the panel is
    // destroyed.
    harness.tune->editor(panel.get(), QStringLiteral("veTbl"), false);
    QPointer<QObject> curve = harness.tune->editor(panel.get(), QStringLiteral("trimCurve"), true);
    QVERIFY(table && curve);
    panel.reset();
    QTRY_VERIFY(!table && !curve);
}

void PluginTunePanelsTest::clipboardLimit()
{
    PluginTuneHarness harness;
    QClipboard *clipboard = QGuiApplication::clipboard();
    harness.tune->copyText(QStringLiteral("fits"));
    QCOMPARE(harness.tune->pasteText(), QStringLiteral("fits"));
    // 4097 bytes: two-byte characters and one more.
    harness.tune->copyText(QString(2048, QChar(0x00e9)) + QLatin1Char('x'));
    QCOMPARE(clipboard->text(), QStringLiteral("fits"));
    // Setting the clipboard directly bypasses copyText, so this reaches the check in pasteText,
    // which returns nothing instead of a shortened text.
    clipboard->setText(QString(4097, QLatin1Char('y')));
    QCOMPARE(harness.tune->pasteText(), QString());
}

QTEST_MAIN(PluginTunePanelsTest)
#include "tst_plugintunepanels.moc"
