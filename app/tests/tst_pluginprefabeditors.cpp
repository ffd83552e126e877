// The editor prefabs of a plug-in panel over the program's real UI host and
// tune service: the table, curve and surface prefabs get the program's own
// editors for their targets, guarded by the plug-in's grant, one editor per
// target and panel, all released with the panel; an unknown target says
// so; the channel picker, live readout and datalog viewer follow their
// grants. The panel comes from plugin-editors-panel.json.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "DetachedSession.h"
#include "TestSupport.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"

#include <velmora/plugin.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlContext>

namespace {

// Opens a plug-in panel through the UI host with a chosen set of capability bits and checks what
// its prefabs then allow. openPanel makes an offline project, attaches the plug-in's session, has
// the host define and open the panel, and shows it. The tests look up prefabs with at and their
// controllers with editorOf, act on the controllers or the host directly, and read the outcome
// from the project's values or the messages recorded in plugin. Each test has to call openPanel
// first, as the fixture doesn't exist before it.
const QString kPanel = QStringLiteral("dev.test.editors.main");

// Copies elements 0 to count - 1 into a snapshot, so values read before an edit can be compared
// with those after it. The caller has to know the length, such as 256 for veTable.
QVector<double> valuesOf(vl::project::ProjectManager &project, const QString &name, int count)
{
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << project.value(name, i);
    return values;
}

} // namespace

class PluginPrefabEditorsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // The hosts inside the fixture are given a plain pointer to its session, so it has to outlive
    // the fixture.
    std::unique_ptr<DetachedSession> plugin;
    // Not owned by the test. The QPointer turns null when the panel is deleted, which is how
    // editorsGoWithThePanel sees it go.
    QPointer<QObject> panel;
    QQuickItem *view = nullptr;

    AppController &app() { return fixture->services.app; }
    vl::project::ProjectManager &project() { return app().projectManager(); }

    // An offline "Mock" project on the plug-in fixture definition, the
    // panel defined by a plug-in holding the capabilities, open and shown.
    bool openPanel(quint64 capabilities)
    {
        fixture = std::make_unique<QmlViewFixture>();
        const QString folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Editors"), folder, QString(), QStringLiteral(VL_PLUGIN_ECU),
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        app().setWorkOffline(true);
        // The tune must be editable before the panel opens, or a blocked edit could not be put
        // down to the plug-in's grant. A timeout makes openPanel return false.
        if (!QTest::qWaitFor([this] { return fixture->services.pluginTune.editable(); }))
            return false;

        // Logging, events and the UI are granted in each run, so a test that passes 0 still gets a
        // panel and varies only the access to data.
        plugin = std::make_unique<DetachedSession>(QStringLiteral("dev.test.editors"),
                                                   VL_CAP_LOG | VL_CAP_EVENTS | VL_CAP_UI | capabilities);
        vl::plugins::UiHost &host = fixture->services.pluginUi;
        host.attachSession(&plugin->session);
        fixture->services.readHost.attachSession(&plugin->session);
        const QJsonObject definition = QJsonDocument::fromJson(readFixture(QStringLiteral("plugin-editors-panel.json"))).object();
        // Handled before openPanel, which looks the panel up by the id in kPanel and finds it only
        // once it has been defined.
        host.handleUiRequest(&plugin->session, 1, {{"op", "define"}, {"panel", definition}});
        panel = host.openPanel(kPanel, QString(), 1);
        if (!panel) {
            // The last message sent to the plug-in is printed to help explain the refusal; value()
            // gives an empty one if nothing was sent.
            qWarning() << "not opened:" << plugin->sent.value(plugin->sent.size() - 1).body;
            return false;
        }
        // Drops the messages from defining and opening the panel, so that later checks see only
        // what came afterwards.
        plugin->sent.clear();
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("testPanel"), panel.data());
        view = fixture->show("PluginPanel { panel: testPanel }", QSize(1280, 800));
        return view && QTest::qWaitFor([this] { return view->property("built").toBool(); }) && fixture->nextFrame();
    }
    QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(view, name); }
    // Null means either that the prefab is not there or that it has no editor. A test that needs
    // to tell these apart also looks the prefab up with at.
    QObject *editorOf(const QString &node) const
    {
        QQuickItem *prefab = at(QStringLiteral("pluginPrefab:") + node);
        return prefab ? prefab->property("hostEditor").value<QObject *>() : nullptr;
    }
    // Counts the controllers that are direct children of the application object, whoever asked for
    // them. The tests therefore compare differences from a first count instead of fixed totals.
    int liveEditors()
    {
        return int(app().findChildren<TableEditorController *>(Qt::FindDirectChildrenOnly).size()
                   + app().findChildren<CurveEditorController *>(Qt::FindDirectChildrenOnly).size());
    }

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void cleanup()
    {
        // The fixture is null if a test ended before openPanel created one.
        if (fixture)
            QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        view = nullptr;
        fixture.reset();
        plugin.reset();
    }

    // Apply without read gives no editors, so that row ends early and its writes value is never
    // used.
    void editorsFollowTheGrant_data()
    {
        QTest::addColumn<qulonglong>("capabilities");
        QTest::addColumn<bool>("editors");
        QTest::addColumn<bool>("writes");
        QTest::newRow("apply granted") << qulonglong(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY) << true << true;
        QTest::newRow("read only") << qulonglong(VL_CAP_TUNE_READ) << true << false;
        QTest::newRow("no tune read") << qulonglong(VL_CAP_TUNE_APPLY) << false << false;
    }

    // The views hold the program's editors for the targets; a change made
    // in them reaches the tune only with tune.apply, never on a password
    // table.
    void editorsFollowTheGrant()
    {
        QFETCH(qulonglong, capabilities);
        QFETCH(bool, editors);
        QFETCH(bool, writes);
        QVERIFY(openPanel(capabilities));

        auto *table = qobject_cast<TableEditorController *>(editorOf(QStringLiteral("table")));
        auto *curve = qobject_cast<CurveEditorController *>(editorOf(QStringLiteral("curve")));
        auto *locked = qobject_cast<TableEditorController *>(editorOf(QStringLiteral("locked")));
        QCOMPARE(table != nullptr, editors);
        QCOMPARE(curve != nullptr, editors);
        QCOMPARE(locked != nullptr, editors);
        // An unknown target leaves the prefab item in place but without an editor or a curve view,
        // so both halves are checked.
        QVERIFY(!editorOf(QStringLiteral("missing")));
        QQuickItem *missing = at(QStringLiteral("pluginPrefab:missing"));
        QVERIFY(missing);
        QVERIFY(QmlViewFixture::findItem(missing, QStringLiteral("curveEditorView")) == nullptr);
        if (!editors) {
            for (const QString node : {"table", "curve", "surface"})
                QVERIFY2(!QmlViewFixture::findItem(at("pluginPrefab:" + node), QStringLiteral("tableEditorView"))
                             && !QmlViewFixture::findItem(at("pluginPrefab:" + node),
                                                          QStringLiteral("curveEditorView")),
                         qPrintable(node));
            return;
        }
        QCOMPARE(table->tableId(), QStringLiteral("veTbl"));
        QCOMPARE(locked->tableId(), QStringLiteral("lockTbl"));
        QCOMPARE(curve->property("curveId").toString(), QStringLiteral("trimCurve"));
        // The surface of the same table shares its editor.
        QCOMPARE(editorOf(QStringLiteral("surface")), table);
        QVERIFY(QmlViewFixture::findItem(at(QStringLiteral("pluginPrefab:surface")), QStringLiteral("tableSurface")));

        QQuickItem *tableView = QmlViewFixture::findItem(at(QStringLiteral("pluginPrefab:table")),
                                                         QStringLiteral("tableEditorView"));
        QQuickItem *curveView = QmlViewFixture::findItem(at(QStringLiteral("pluginPrefab:curve")),
                                                         QStringLiteral("curveEditorView"));
        QVERIFY(tableView && curveView);
        QCOMPARE(tableView->isEnabled(), writes);
        QCOMPARE(curveView->isEnabled(), writes);

        // Edits straight through the editors the views hold meet the
        // plug-in's guard whatever the view shows.
        const QVector<double> ve = valuesOf(project(), QStringLiteral("veTable"), 256);
        const QVector<double> trim = valuesOf(project(), QStringLiteral("trimCurve"), 4);
        const QVector<double> lock = valuesOf(project(), QStringLiteral("lockTable"), 16);
        // The marker values must not occur beforehand, or finding 77 after the edit would not
        // prove that the edit wrote it.
        QVERIFY(!ve.contains(77) && trim.at(0) != 55 && !lock.contains(66));
        table->commitCellText(1, 1, QStringLiteral("77"));
        curve->setYValue(0, 55);
        locked->commitCellText(1, 1, QStringLiteral("66"));
        const QVector<double> veAfter = valuesOf(project(), QStringLiteral("veTable"), 256);
        // With the grant exactly one of the 256 values becomes 77; without it none does.
        QCOMPARE(veAfter.count(77.0), writes ? 1 : 0);
        QCOMPARE(project().value(QStringLiteral("trimCurve"), 0), writes ? 55.0 : trim.at(0));
        // The locked table is compared without regard to writes: it keeps its values even when
        // apply is granted.
        QCOMPARE(valuesOf(project(), QStringLiteral("lockTable"), 16), lock);
    }

    // One editor per target and panel, all gone with the panel.
    void editorsGoWithThePanel()
    {
        QVERIFY(openPanel(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY));
        // QPointers, because the test watches for the moment each controller is deleted.
        QPointer<QObject> table = editorOf(QStringLiteral("table"));
        QPointer<QObject> curve = editorOf(QStringLiteral("curve"));
        QPointer<QObject> locked = editorOf(QStringLiteral("locked"));
        QVERIFY(table && curve && locked);
        const int open = liveEditors();
        // Table, curve and locked make three; the surface adds none, since it shares the table's
        // editor.
        QVERIFY(open >= 3);

        // A new target for a prefab: its old editor goes, the shared one stays.
        vl::plugins::UiHost &host = fixture->services.pluginUi;
        auto *instance = qobject_cast<vl::plugins::UiInstance *>(panel.data());
        // Points the locked prefab at the table that the table and surface prefabs already show,
        // so no new editor is needed for it.
        const QJsonObject patch{{"node", "locked"}, {"props", QJsonObject{{"target", "veTbl"}}}};
        host.handleUiRequest(&plugin->session, 2,
                             {{"op", "patch"},
                              {"handle", host.panelHandle(instance)},
                              {"patches", QJsonArray{patch}},
                              {"revision", double(instance->revision)},
                              {"origin", 0}});
        QTRY_COMPARE(editorOf(QStringLiteral("locked")), table.data());
        QTRY_VERIFY(locked.isNull());
        // Only the old editor of the locked prefab is gone, so three editors would now be two.
        QCOMPARE(liveEditors(), open - 1);

        // The QML objects and their window go before the panel is closed, so that no view is left
        // bound to it when it is deleted.
        fixture->objects.clear();
        fixture->window.reset();
        view = nullptr;
        host.closePanel(panel);
        QTRY_VERIFY(panel.isNull());
        QTRY_VERIFY(table.isNull() && curve.isNull());
        // The locked editor went with the patch, the table and curve editors with the panel: from
        // three, the count goes to two and then to zero.
        QCOMPARE(liveEditors(), open - 3);
    }

    // The rows differ only in whether the datalog view is enabled; the picker and the readout are
    // expected to behave alike in both.
    void pickerReadoutAndLog_data()
    {
        QTest::addColumn<qulonglong>("capabilities");
        QTest::addColumn<bool>("logAllowed");
        QTest::newRow("granted") << qulonglong(VL_CAP_CHANNELS_READ | VL_CAP_DATALOG_READ) << true;
        QTest::newRow("not granted") << qulonglong(0) << false;
    }

    // A picked channel goes to the plug-in as the node's value; the live
    // readout of an offline project is stale; the datalog viewer is usable
    // only with datalog.read.
    void pickerReadoutAndLog()
    {
        QFETCH(qulonglong, capabilities);
        QFETCH(bool, logAllowed);
        QVERIFY(openPanel(capabilities));

        QQuickItem *picker = at(QStringLiteral("pluginPicker:picker"));
        QVERIFY(picker);
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
        QList<QJsonObject> picked;
        // Other nodes may have sent events too, so only those of the picker are counted; exactly
        // one is expected for one choice.
        for (const SentEnvelope &event : plugin->take(QStringLiteral("ui_event"))) {
            if (event.body.value("node").toString() == QLatin1String("picker"))
                picked << event.body;
        }
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).value("type").toInt(), 3);
        QCOMPARE(picked.at(0).value("value").toString(), QStringLiteral("map"));

        QQuickItem *readout = at(QStringLiteral("pluginPrefab:readout"));
        QVERIFY(readout);
        bool stale = false;
        for (QQuickItem *item : readout->findChildren<QQuickItem *>()) {
            // Collected with "or" because the readout holds several items and one with this text
            // is enough. startsWith allows more text to follow.
            stale = stale || item->property("text").toString().startsWith(QStringLiteral("rpm: Stale / unavailable"));
        }
        QVERIFY(stale);

        // Without the grant the datalog view is still built and only disabled, so it has to be
        // found in both rows.
        QQuickItem *log = QmlViewFixture::findItem(at(QStringLiteral("pluginPrefab:log")), QStringLiteral("datalogView"));
        QVERIFY(log);
        QCOMPARE(log->isEnabled(), logAllowed);
    }
};

QTEST_MAIN(PluginPrefabEditorsTest)
#include "tst_pluginprefabeditors.moc"
