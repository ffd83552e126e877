// The CAN bus scan against the simulated ECU: what a probe answer must be
// to count, the live poll paused for the scan and resumed only when it ran,
// an empty answer when not "Connected", and a result that arrives after the
// project was reopened dropped.

#include "AppFixture.h"

#include "comms/SimEcuConnection.h"

#include <QMutex>
#include <QSignalSpy>

class TestCanScan : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    AppController &app() { return *fixture->app; }
    CommsController *comms() { return app().commsController(); }

    bool connect()
    {
        if (!fixture->waitForSettledSession())
            return false;
        if (app().syncPending())
            app().resolveSync(0);
        return fixture->waitForStatus(QStringLiteral("Connected"));
    }
    // Controllers on the simulated bus: ids 3 and 5 answer a usable name,
    // 7 a name too short, 9 one with a control character; 0 is the ECU.
    void populateBus()
    {
        QMetaObject::invokeMethod(
            comms(),
            [this] {
                vl::comms::SimEcuConnection *sim = comms()->simulatedEcu();
                QVERIFY(sim);
                sim->canDeviceNames = {{0, "Main ECU"}, {3, "GPS Box"}, {5, "  Dash unit  "}, {7, "abc"},
                                       {9, QByteArray("ab\x01" "cdef", 7)}};
            },
            Qt::BlockingQueuedConnection);
    }
    // Starts a scan on the comms thread and records, in order, the scan's
    // start, every live tick and the result.
    QStringList scanEvents(QList<QVariantList> *results)
    {
        QStringList events;
        QMutex mutex;
        auto ticks = QObject::connect(comms(), &CommsController::dataTick, comms(), [&] {
            QMutexLocker lock(&mutex);
            events << QStringLiteral("tick");
        }, Qt::DirectConnection);
        auto finished = QObject::connect(comms(), &CommsController::canScanFinished, comms(),
                                         [&](const QVariantList &devices) {
                                             QMutexLocker lock(&mutex);
                                             events << QStringLiteral("finished");
                                             results->append(devices);
                                         }, Qt::DirectConnection);
        QMetaObject::invokeMethod(
            comms(),
            [&] {
                {
                    QMutexLocker lock(&mutex);
                    events << QStringLiteral("start");
                }
                comms()->requestCanScan();
            },
            Qt::BlockingQueuedConnection);
        if (!QTest::qWaitFor([&] { QMutexLocker lock(&mutex); return events.contains(QStringLiteral("finished")); }, 10000))
            events << QStringLiteral("timed out");
        QTest::qWait(400);
        QObject::disconnect(ticks);
        QObject::disconnect(finished);
        QMutexLocker lock(&mutex);
        return events;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<AppFixture>();
        QVERIFY(fixture->createProject(QStringLiteral("scan")));
    }
    void cleanup() { fixture.reset(); }

    void scanFindsNamedControllers()
    {
        QVERIFY(connect());
        populateBus();
        QSignalSpy changed(&app(), &AppController::canDevicesChanged);
        app().scanCanDevices();
        QVERIFY(app().canScanActive());
        QCOMPARE(changed.count(), 1);
        app().scanCanDevices(); // a second request while one runs changes nothing
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!app().canScanActive(), 10000);
        QCOMPARE(changed.count(), 2);
        const QVariantList devices = app().canDevices(true);
        QCOMPARE(devices.size(), 3);
        QCOMPARE(devices.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("0  -  scan"));
        QCOMPARE(devices.at(1).toMap(), QVariantMap({{QStringLiteral("id"), 3}, {QStringLiteral("label"), QStringLiteral("3 - GPS Box")}}));
        QCOMPARE(devices.at(2).toMap(), QVariantMap({{QStringLiteral("id"), 5}, {QStringLiteral("label"), QStringLiteral("5 - Dash unit")}}));
    }

    void pollingPausedAndResumedOnlyIfItRan()
    {
        QVERIFY(connect());
        populateBus();
        QList<QVariantList> results;
        QStringList events = scanEvents(&results);
        const qsizetype start = events.indexOf(QStringLiteral("start"));
        const qsizetype end = events.indexOf(QStringLiteral("finished"));
        QVERIFY(start >= 0 && end > start);
        QCOMPARE(events.mid(start + 1, end - start - 1), QStringList());
        QVERIFY2(events.mid(end).count(QStringLiteral("tick")) > 0, "polling resumed");
        QCOMPARE(results.first().size(), 3); // ids 0, 3 and 5

        // With polling stopped beforehand, the scan does not start it.
        QMetaObject::invokeMethod(comms(), "pauseDefinitionUpdates", Qt::BlockingQueuedConnection);
        QTest::qWait(100);
        events = scanEvents(&results);
        QCOMPARE(events.count(QStringLiteral("tick")), 0);
        QMetaObject::invokeMethod(comms(), "resumeDefinitionUpdates", Qt::BlockingQueuedConnection);
    }

    void emptyWhenNotConnected()
    {
        app().closeProject();
        QList<QVariantList> results;
        const QStringList events = scanEvents(&results);
        QCOMPARE(events, QStringList({"start", "finished"}));
        QCOMPARE(results, QList<QVariantList>({QVariantList()}));
        // The controller does not even ask without a connection.
        QVERIFY(fixture->createProject(QStringLiteral("offline"), {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                                                   {QStringLiteral("workOffline"), true}}));
        app().scanCanDevices();
        QVERIFY(!app().canScanActive());
    }

    // A result found under the previous project arrives after the project
    // was reopened and a new scan asked for: it fills nothing.
    void lateResultAfterReopeningDropped()
    {
        QVERIFY(connect());
        app().scanCanDevices();
        QVERIFY(app().canScanActive());
        const QVariantList stale{QVariantMap{{QStringLiteral("id"), 5}, {QStringLiteral("label"), QStringLiteral("5 - Old")}}};
        // Emitted on the comms thread under the old project; the GUI thread
        // sees it only after the reopening below.
        QMetaObject::invokeMethod(comms(), [this, stale] { emit comms()->canScanFinished(stale); },
                                  Qt::BlockingQueuedConnection);
        const QString path = app().projectManager().projectPath;
        app().closeProject();
        QVERIFY(!app().canScanActive());
        QVERIFY(app().openProject(path));
        // A scan of the new project is outstanding when the old result lands.
        app().setCanScanActive(true);
        QTest::qWait(200);
        QVERIFY(app().canScanActive());
        QCOMPARE(app().canDevices(true).size(), 1);
        app().setCanScanActive(false);
    }
};

QTEST_MAIN(TestCanScan)
#include "tst_canscan.moc"
