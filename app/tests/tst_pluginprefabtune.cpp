// A plug-in panel's field editor prefab over the program's real tune service:
// a value typed and confirmed reaches the project only for a session granted
// tune.apply and inside the field's bounds; without the grant the editor is
// shown read-only and a forced write is still refused.

#include "PluginViewFakes.h"
#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "DetachedSession.h"
#include "TestSupport.h"
#include "plugins/UiInstance.h"

#include <velmora/plugin.h>

#include <QQmlContext>

class PluginPrefabTuneTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void fieldEditorWrites_data()
    {
        QTest::addColumn<qulonglong>("capabilities");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("written");
        QTest::newRow("apply granted") << qulonglong(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY) << "900" << true << true;
        QTest::newRow("outside bounds") << qulonglong(VL_CAP_TUNE_READ | VL_CAP_TUNE_APPLY) << "3001" << true
                                        << false;
        QTest::newRow("read only") << qulonglong(VL_CAP_TUNE_READ) << "900" << false << false;
    }

    void fieldEditorWrites()
    {
        QFETCH(qulonglong, capabilities);
        QFETCH(QString, typed);
        QFETCH(bool, editable);
        QFETCH(bool, written);

        QmlViewFixture fixture;
        AppController &app = fixture.services.app;
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        QVERIFY(app.createProject(QStringLiteral("Prefab"), folder, QString(), fixturePath(QStringLiteral("app-ecu.ini")),
                                  {{QStringLiteral("protocol"), QStringLiteral("Mock")}}));
        app.setWorkOffline(true);
        PluginTuneAdapter &tune = fixture.services.pluginTune;
        QTRY_VERIFY(tune.editable());

        DetachedSession session(QStringLiteral("dev.test.prefab"), capabilities);
        fixture.services.readHost.attachSession(&session.session);
        vl::plugins::UiInstance panel;
        panel.definition = QStringLiteral("dev.test.prefab.main");
        panel.session_ = &session.session;
        panel.handle = vl_handle{77, 0, 1, 1, 1, 0};
        FakeNode node(QStringLiteral("idle"), 25, {{"target", "idleTarget"}});
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("testPanel"), &panel);
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("testNode"), &node);

        const double before = app.projectManager().value(QStringLiteral("idleTarget"), 0);
        QVERIFY(before != 900);
        QVERIFY(fixture.show("PluginPrefab { node: testNode; panel: testPanel }", QSize(1280, 800)));
        QVERIFY(fixture.nextFrame());
        QQuickItem *input = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("pluginField:idle"));
        QVERIFY(input);
        // The field is read through the service whatever the write grant.
        QCOMPARE(input->property("text").toString(), QString::number(before));
        QCOMPARE(input->isEnabled(), editable);

        if (editable) {
            typeText(fixture.window.get(), input, typed);
            QTest::keyClick(fixture.window.get(), Qt::Key_Return);
        } else {
            // A view that bypassed its disabled editor still meets the
            // service's own check.
            input->setProperty("text", typed);
            QMetaObject::invokeMethod(input, "accepted");
        }
        QCOMPARE(app.projectManager().value(QStringLiteral("idleTarget"), 0), written ? 900.0 : before);
        // A refused write keeps the typed text for correction.
        QCOMPARE(input->hasActiveFocus(), editable && !written);
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
        fixture.window.reset();
    }
};

QTEST_MAIN(PluginPrefabTuneTest)
#include "tst_pluginprefabtune.moc"
