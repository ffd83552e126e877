// Repeated construction and destruction of the application controller while
// its session runs on the simulated ECU: the comms thread, its objects and
// the project must come and go cleanly (run under the sanitizers too).

#include "AppFixture.h"

class TestAppControllerCycles : public QObject
{
    Q_OBJECT

private slots:
    void constructConnectDestroy_data()
    {
        QTest::addColumn<bool>("waitForConnection");
        QTest::newRow("destroyed while connecting") << false;
        QTest::newRow("destroyed while polling") << true;
    }

    void constructConnectDestroy()
    {
        QFETCH(bool, waitForConnection);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Cycles")));
        const QString projectPath = fixture.app->projectManager().projectPath;
        fixture.app.reset();
        for (int cycle = 0; cycle < 5; ++cycle) {
            fixture.app = std::make_unique<AppController>(fixture.dataDir());
            QVERIFY(fixture.app->openProject(projectPath));
            fixture.app->liveChannel(QStringLiteral("rpm"));
            if (waitForConnection)
                QVERIFY(fixture.waitForStatus(QStringLiteral("Connected")));
            QPointer<QThread> thread = fixture.app->commsThread();
            fixture.app.reset();
            QVERIFY(thread.isNull());
        }
    }
};

QTEST_MAIN(TestAppControllerCycles)
#include "tst_appcontroller_cycles.moc"
