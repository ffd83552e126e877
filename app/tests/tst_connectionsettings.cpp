// The connection block as a map, its defaults and checks, a failed save, the
// port and driver pickers, and the serial detection against the simulated
// ECU on a pseudo-terminal (ports are injected: no real device is opened).

#include "AppFixture.h"
#include "ListedPorts.h"
#include "comms/J2534Driver.h"

#include <QProcess>
#include <QSignalSpy>

namespace {

// Replaces the factory through which the controller gets its serial ports. The lambda holds its
// own copy of the list and builds a new ListedPorts on each call, so the caller's list may go out
// of scope. Tests call this before they list ports or start a detection.
void injectPorts(AppController &app, const QStringList &ports)
{
    app.serialProviderFactory = [ports] { return std::make_unique<ListedPorts>(ports); };
}

// The simulated ECU on a pseudo-terminal; the first line it prints is the
// terminal's path.
struct PtyEcu {
    QProcess process;
    QString path;

    // Blocks until the simulator has printed its first line. If the program does not start within
    // 5 seconds or prints nothing within 10, path stays empty, which is why the tests check it
    // before they use the port.
    explicit PtyEcu(const QString &signature)
    {
        process.start(QStringLiteral(VL_SIM_ECU), {fixturePath(QStringLiteral("app-ecu.ini")),
                                                   QStringLiteral("--signature"), signature, QStringLiteral("--pty")});
        // The line is trimmed because its newline would otherwise become part of the port name,
        // which is opened and later compared with the port in the detection result.
        if (process.waitForStarted(5000) && process.waitForReadyRead(10000))
            path = QString::fromUtf8(process.readLine()).trimmed();
    }
    // kill() only sends the signal. Waiting for the end keeps the QProcess from being destroyed
    // while its child still runs.
    ~PtyEcu()
    {
        process.kill();
        process.waitForFinished();
    }
};

// Turns a spy on a signal with a text as first argument into the list of those texts, in the order
// of emission, so that a test can compare the progress lines as a whole.
QStringList texts(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &call : spy)
        result.append(call.at(0).toString());
    return result;
}

} // namespace

// Each test builds its own AppFixture, so settings, projects and injected ports do not carry over
// from one test to the next.
class ConnectionSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // The whole map is compared, so a key added to the connection block fails here until it is
    // listed with its default.
    void withoutProjectDefaultsAndNoEffect()
    {
        AppFixture fixture;
        const QVariantMap expected{{"protocol", "Serial"},   {"port", ""},          {"baudRate", 115200},
                                   {"host", ""},             {"tcpPort", 29001},    {"requestRateHz", 0},
                                   {"verifyOnBurn", true},   {"fastLink", true},    {"fastLinkTcp", false},
                                   {"j2534Device", ""}};
        const QVariantMap settings = fixture.app->connectionSettings();
        QCOMPARE(settings, expected);
        // QVariant equality converts between numeric types, so the comparison above would also
        // accept 115200.0. The type checks make sure that the values arrive as a real int and a
        // real bool.
        QCOMPARE(settings.value("baudRate").typeId(), QMetaType::Int);
        QCOMPARE(settings.value("verifyOnBurn").typeId(), QMetaType::Bool);

        QSignalSpy changed(fixture.app.get(), &AppController::connectionChanged);
        QSignalSpy status(fixture.app.get(), &AppController::statusMessageChanged);
        // With no project open there is nothing to store the settings in, so the call must end
        // without either signal.
        fixture.app->applyConnectionSettings({{"protocol", "TcpBridge"}});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(status.count(), 0);
    }

    // Applying a map with a single key shows two rules for the keys left out: protocol, port,
    // host, baud rate and TCP port go back to their defaults, while verifyOnBurn, both fast link
    // switches and the J2534 device keep what was stored.
    void missingKeysTakeDefaultsOrStoredValues()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Keys"),
                                      {{"protocol", "Mock"}, {"port", "ttyX"}, {"host", "10.0.0.9"}}));
        // This is a copy, changed and then handed back through setConnectionSettings. Each value
        // set here differs from its default, as with 57600 against 115200, so the checks can tell
        // a kept value from a reset one.
        vl::project::ConnectionSettings stored = fixture.app->projectManager().project->connection;
        stored.verifyOnBurn = false;
        stored.fastLink = false;
        stored.fastLinkTcp = true;
        stored.j2534Device = QStringLiteral("/opt/driver.so");
        stored.baudRate = 57600;
        stored.tcpPort = 4000;
        fixture.app->projectManager().setConnectionSettings(stored);

        // The spy starts after the setup, so only signals from the call under test are counted.
        QSignalSpy changed(fixture.app.get(), &AppController::connectionChanged);
        // 30 is not among the offered rates, so even the one key that is given ends as 0.
        fixture.app->applyConnectionSettings({{"requestRateHz", 30}});
        const vl::project::ConnectionSettings now = fixture.app->projectManager().project->connection;
        QCOMPARE(now.requestRateHz, 0);
        QCOMPARE(now.protocol, QStringLiteral("Serial"));
        QCOMPARE(now.port, QString());
        QCOMPARE(now.host, QString());
        QCOMPARE(now.baudRate, 115200);
        QCOMPARE(now.tcpPort, 29001);
        QCOMPARE(now.verifyOnBurn, false);
        QCOMPARE(now.fastLink, false);
        QCOMPARE(now.fastLinkTcp, true);
        QCOMPARE(now.j2534Device, QStringLiteral("/opt/driver.so"));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Connection settings saved"));
        QCOMPARE(changed.count(), 1);
        // Saved in the project file, not only in memory.
        const QJsonObject connection = fixture.projectDocument().value("connection").toObject();
        QCOMPARE(connection.value("protocol").toString(), QStringLiteral("Serial"));
    }

    // Each row gives the value put into the map and the rate expected in the project afterwards.
    // Whatever is not an offered rate must fall back to 0 and must not be rounded to a neighbour.
    void requestRateWhitelist_data()
    {
        QTest::addColumn<QVariant>("rate");
        QTest::addColumn<int>("stored");
        for (const int rate : {10, 25, 50, 100, 250, 500})
            QTest::addRow("%d", rate) << QVariant(rate) << rate;
        // A number that arrives as text is converted before the check, so "500" counts as the
        // offered rate 500.
        QTest::newRow("500 as text") << QVariant(QStringLiteral("500")) << 500;
        QTest::newRow("0 is as fast as the ECU answers") << QVariant(0) << 0;
        QTest::newRow("30 is not offered") << QVariant(30) << 0;
        QTest::newRow("negative") << QVariant(-10) << 0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("fast")) << 0;
    }
    // The test starts from the full current map and changes one key, since a map with the rate
    // alone would reset the protocol to Serial. The last check, that the protocol is still Mock,
    // shows that the other settings survived.
    void requestRateWhitelist()
    {
        QFETCH(QVariant, rate);
        QFETCH(int, stored);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Rates")));
        QVariantMap settings = fixture.app->connectionSettings();
        settings.insert("requestRateHz", rate);
        fixture.app->applyConnectionSettings(settings);
        QCOMPARE(fixture.app->connectionSettings().value("requestRateHz").toInt(), stored);
        QCOMPARE(fixture.app->connectionSettings().value("protocol").toString(), QStringLiteral("Mock"));
    }

    // Moving the project path makes the write fail after the new settings have been taken over.
    // The failure must come out as one error signal and a status message, while the changed rate
    // stays in memory.
    void failedSaveIsReportedNotThrown()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Unsaved")));
        // The project file now lies in a folder that does not exist.
        fixture.app->projectManager().projectPath = fixture.projects.filePath(QStringLiteral("gone/Unsaved.vlproj"));
        QSignalSpy errors(fixture.app.get(), &AppController::errorOccurred);
        QSignalSpy changed(fixture.app.get(), &AppController::connectionChanged);
        QVariantMap settings = fixture.app->connectionSettings();
        settings.insert("requestRateHz", 50);
        fixture.app->applyConnectionSettings(settings);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Could not save connection settings"));
        // The second argument carries the detail of the failure. Its wording is left open here,
        // but it must not be empty.
        QVERIFY(!errors.at(0).at(1).toString().isEmpty());
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Could not save connection settings"));
        // The session still gets what the project now holds.
        QCOMPARE(fixture.app->connectionSettings().value("requestRateHz").toInt(), 50);
        // The change is announced although the save failed, because the values in memory did
        // change.
        QCOMPARE(changed.count(), 1);
    }

    // Both pickers get their lists from replaceable functions, and the order of each list must be
    // kept.
    void injectedPortsAndDrivers()
    {
        AppFixture fixture;
        injectPorts(*fixture.app, {QStringLiteral("ttyA"), QStringLiteral("ttyB")});
        QCOMPARE(fixture.app->availableSerialPorts(), (QStringList{"ttyA", "ttyB"}));

        // The two drivers differ in their last field, which has to come out as the iso15765 entry:
        // true for the first and false for the second.
        vl::comms::j2534::DriverInfo can{QStringLiteral("Bridge"), QStringLiteral("Maker"),
                                         QStringLiteral("/opt/bridge.so"), QStringLiteral("x86_64"), true};
        vl::comms::j2534::DriverInfo old{QStringLiteral("Old"), QStringLiteral("Maker"), QStringLiteral("/opt/old.so"),
                                         QStringLiteral("i386"), false};
        // Both driver records are captured by copy, so the function stays valid however late the
        // controller calls it.
        fixture.app->j2534DriverList = [=] { return std::vector<vl::comms::j2534::DriverInfo>{can, old}; };
        const QVariantList devices = fixture.app->j2534Devices();
        QCOMPARE(devices.size(), 2);
        // An exact map comparison: the picker gets these three keys and no others, with the label
        // taken from the driver's own label().
        QCOMPARE(devices.at(0).toMap(),
                 (QVariantMap{{"label", can.label()}, {"library", "/opt/bridge.so"}, {"iso15765", true}}));
        QCOMPARE(devices.at(1).toMap().value("label").toString(), old.label());
        QCOMPARE(devices.at(1).toMap().value("iso15765").toBool(), false);
    }

    // An empty port list still has to complete the detection, with one progress line and one
    // finished signal that carries an empty list. Otherwise a caller that waits for the end would
    // wait for ever.
    void detectionWithoutPorts()
    {
        AppFixture fixture;
        injectPorts(*fixture.app, {});
        QSignalSpy progress(fixture.app.get(), &AppController::ecuDetectionProgress);
        QSignalSpy finished(fixture.app.get(), &AppController::ecuDetectionFinished);
        fixture.app->detectSerialEcus();
        // wait() only notices signals emitted after it is called, so this also needs the result to
        // come later through the event loop and not from inside detectSerialEcus().
        QVERIFY(finished.wait(10000));
        QCOMPARE(texts(progress), QStringList{"No COM ports found."});
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.at(0).at(0).toList().isEmpty());
    }

    // The first port cannot be opened, and the scan must go on to the next one and still find the
    // ECU there.
    void detectionFindsTheEcuOnTheSecondPort()
    {
        PtyEcu ecu(QStringLiteral("speeduino 202504"));
        QVERIFY(!ecu.path.isEmpty());
        AppFixture fixture;
        const QString missing = fixture.home.filePath(QStringLiteral("no-such-tty"));
        injectPorts(*fixture.app, {missing, ecu.path});
        QSignalSpy progress(fixture.app.get(), &AppController::ecuDetectionProgress);
        QSignalSpy finished(fixture.app.get(), &AppController::ecuDetectionFinished);
        fixture.app->detectSerialEcus();
        QVERIFY(finished.wait(30000));
        const QStringList lines = texts(progress);
        // value() returns an empty string for an index that does not exist, so a list that is too
        // short fails the comparison and does not stop the program.
        QCOMPARE(lines.value(0), QStringLiteral("Scanning %1...").arg(missing));
        QCOMPARE(lines.value(1), QStringLiteral("Scanning %1...").arg(ecu.path));
        // Searched for and not tied to a position, so other progress lines may come before or
        // after it.
        QVERIFY(lines.contains(QStringLiteral("FOUND: speeduino 202504")));
        QCOMPARE(lines.last(), QStringLiteral("Serial scan complete. Found 1 device(s)."));
        const QVariantList devices = finished.at(0).at(0).toList();
        QCOMPARE(devices.size(), 1);
        const QVariantMap device = devices.at(0).toMap();
        QCOMPARE(device.value("protocol").toString(), QStringLiteral("Serial"));
        QCOMPARE(device.value("port").toString(), ecu.path);
        QCOMPARE(device.value("signature").toString(), QStringLiteral("speeduino 202504"));
        QCOMPARE(device.value("baudRate").toInt(), 115200);
        // Four of the six entries are checked by value above. The count makes a new or lost key
        // show up here.
        QCOMPARE(device.size(), 6);
    }

    // Two detections started back to back share the one terminal. If their requests were mixed on
    // the line, at least one of them could miss the signature.
    void twoProbesTakeTurnsOnOnePort()
    {
        PtyEcu ecu(QStringLiteral("speeduino 202504"));
        QVERIFY(!ecu.path.isEmpty());
        AppFixture fixture;
        injectPorts(*fixture.app, {ecu.path});
        QSignalSpy finished(fixture.app.get(), &AppController::ecuDetectionFinished);
        fixture.app->detectSerialEcus();
        fixture.app->detectSerialEcus();
        // Waits for the count and not for the next signal, because a single wait() could return
        // after the first detection while the second still runs.
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 2; }, 30000));
        // Both found the ECU: neither probe disturbed the other's exchange.
        QCOMPARE(finished.at(0).at(0).toList().size(), 1);
        QCOMPARE(finished.at(1).at(0).toList().size(), 1);
    }

    // The only listed port is the one the project is set to, with offline work switched off. It
    // must be left out of the scan, so the outcome reads the same as with an empty port list.
    void theSessionsPortIsNotProbed()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Busy port"), {{"protocol", "Serial"}, {"port", "ttySession"}}));
        fixture.app->projectManager().setWorkOffline(false);
        injectPorts(*fixture.app, {QStringLiteral("ttySession")});
        QSignalSpy progress(fixture.app.get(), &AppController::ecuDetectionProgress);
        QSignalSpy finished(fixture.app.get(), &AppController::ecuDetectionFinished);
        fixture.app->detectSerialEcus();
        QVERIFY(finished.wait(10000));
        QCOMPARE(texts(progress), QStringList{"No COM ports found."});
    }

    // There is no check at the end: the test passes when the process survives. The simulator is
    // declared outside the inner block so that it still answers after the controller has been
    // destroyed.
    void aProbeOutlivingTheControllerPostsNothing()
    {
        PtyEcu ecu(QStringLiteral("speeduino 202504"));
        QVERIFY(!ecu.path.isEmpty());
        {
            AppFixture fixture;
            injectPorts(*fixture.app, {ecu.path});
            fixture.app->detectSerialEcus();
        }
        // The detached probe ends after the controller is gone; the process
        // must neither crash nor deliver to the destroyed object.
        QTest::qWait(3000);
    }
};

// Creates the application object and runs the private slots as tests. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ConnectionSettingsTest)
#include "tst_connectionsettings.moc"
