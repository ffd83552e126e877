// CAN devices of a project: the device list, attaching a device definition
// to a CAN id (copy, project value, cache), which recorded files count, the
// raw channels of a device and writing a channel choice into the tune.

#include "DataServicesProject.h"

#include "dialogs/DialogController.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrl>

namespace {

// The setting is JSON text mapping a CAN id, written as a string, to a file name, for example
// {"3":"can-device-3.ini"}. It reads as an empty string until a definition is attached.
const QString kDevicesKey = QStringLiteral("canDeviceDefinitions");

QStringList labels(const QVariantList &devices)
{
    QStringList out;
    for (const QVariant &device : devices)
        out << device.toMap().value(QStringLiteral("label")).toString();
    return out;
}

QStringList names(const QVariantList &channels)
{
    QStringList out;
    for (const QVariant &channel : channels)
        out << channel.toMap().value(QStringLiteral("name")).toString();
    return out;
}

// A file that cannot be opened gives an empty array, so a copy that was never made fails the
// comparison with its fixture's bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every test drives AppController and then checks what it left behind: the recorded setting, the
// copies in the project folder and the tune values read through ProjectManager. No state passes
// between tests, because the project is created anew for each.
class TestCanDevice : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> fixture;
    // Dereferences the fixture, so it is usable only between init() and cleanup().
    AppController &app() { return *fixture->app; }
    vl::project::ProjectManager &project() { return app().projectManager(); }
    // Works from the current project path, so the project must be open when this is called.
    QString inProject(const QString &name) { return QFileInfo(project().projectPath).absoluteDir().filePath(name); }
    QString deviceUrl() const { return QUrl::fromLocalFile(fixturePath(QStringLiteral("ports-ecu.ini"))).toString(); }
    // Builds the dialog anew on each call and returns the selector node as a map by value. A test
    // can therefore alter its entries before handing it back to the controller.
    QVariantMap selector(const char *dialog)
    {
        return findNode(app().dialogs()->buildDialog(QLatin1String(dialog)), QStringLiteral("typeName"),
                        QStringLiteral("ChannelSelector"));
    }
    // The local QFile closes on return, which flushes the bytes before the caller passes the path
    // on.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = fixture->home.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<AppFixture>();
        QVERIFY(createFixtureProject(*fixture, QStringLiteral("logfields-ecu.ini")));
    }
    void cleanup() { fixture.reset(); }

    // Id 3 and this definition are accepted in attachingADefinition, so the refusal here can only
    // come from the closed project.
    void withoutProject()
    {
        app().closeProject();
        QCOMPARE(app().canDevices(), QVariantList());
        QCOMPARE(app().canDevices(true), QVariantList());
        QVERIFY(!app().configureCanDevice(3, deviceUrl()));
        QCOMPARE(app().controllerChannels(0), QVariantList());
    }

    // Id 0 is the project's own controller and is listed even when no device is configured.
    void projectEntryOnly()
    {
        const QVariantList devices = app().canDevices();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.at(0).toMap().value(QStringLiteral("id")).toInt(), 0);
        QCOMPARE(devices.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("0  -  Data"));
    }

    // 0 and 15 are the nearest refused ids on either side of the range; 0 is taken by the
    // project's own controller.
    void idsOutsideTheRange_data()
    {
        QTest::addColumn<int>("canId");
        QTest::newRow("the ECU itself") << 0;
        QTest::newRow("above 14") << 15;
        QTest::newRow("negative") << -1;
    }
    void idsOutsideTheRange()
    {
        QFETCH(int, canId);
        QVERIFY(!app().configureCanDevice(canId, deviceUrl()));
        // A refusal must leave neither a recorded entry nor a copied file, so both are checked.
        QCOMPARE(project().setting(kDevicesKey), QString());
        QVERIFY(QFileInfo(project().projectPath).absoluteDir().entryList({QStringLiteral("can-device-*")}).isEmpty());
    }

    void attachingADefinition()
    {
        // Id 5 is recorded beforehand to show that attaching id 3 adds to the existing object
        // instead of replacing it.
        project().setSetting(kDevicesKey, QStringLiteral("{\"5\":\"can-device-5.ini\"}"));
        QSignalSpy changed(&app(), &AppController::canDevicesChanged);
        QVERIFY(app().configureCanDevice(3, deviceUrl()));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(fileBytes(inProject(QStringLiteral("can-device-3.ini"))), readFixture(QStringLiteral("ports-ecu.ini")));
        const QJsonObject recorded = QJsonDocument::fromJson(project().setting(kDevicesKey).toUtf8()).object();
        QCOMPARE(recorded.value(QStringLiteral("3")).toString(), QStringLiteral("can-device-3.ini"));
        QCOMPARE(recorded.value(QStringLiteral("5")).toString(), QStringLiteral("can-device-5.ini"));
        // Id 5's file is missing: still configured, with an empty definition.
        QCOMPARE(labels(app().canDevices()),
                 QStringList({"0  -  Data", "3  -  velmora ports 1.0", "5  -  "}));
        QCOMPARE(app().controllerChannels(5), QVariantList());

        // Again on the same id: the file and the cached definition change.
        QVERIFY(app().configureCanDevice(3, fixturePath(QStringLiteral("app-ecu.ini"))));
        // Devices are listed by ascending id, so index 1 is id 3, after the project's own entry.
        // This second call passes a plain path where the first passed a URL; both forms work.
        QCOMPARE(labels(app().canDevices()).at(1), QStringLiteral("3  -  velmora app 1.0"));
        QCOMPARE(fileBytes(inProject(QStringLiteral("can-device-3.ini"))), readFixture(QStringLiteral("app-ecu.ini")));
    }

    void filesThatCannotBeAttached()
    {
        // A known message is set first, so the later comparison proves that neither refusal
        // touches the status line.
        app().setStatusMessage(QStringLiteral("Ready"));
        QVERIFY(!app().configureCanDevice(4, fixture->home.filePath(QStringLiteral("missing.ini"))));
        // 16 * 1024 * 1024 + 1 is 16777217 bytes, one more than 16 MiB.
        QByteArray huge(16 * 1024 * 1024 + 1, ';');
        QVERIFY(!app().configureCanDevice(4, writeFile(QStringLiteral("huge.ini"), huge)));
        QCOMPARE(app().statusMessage(), QStringLiteral("Ready"));
        QVERIFY(!QFile::exists(inProject(QStringLiteral("can-device-4.ini"))));
        QCOMPARE(project().setting(kDevicesKey), QString());

        // Text that is no definition attaches as a device with nothing to offer.
        QVERIFY(app().configureCanDevice(4, writeFile(QStringLiteral("notes.txt"), "just some words\n")));
        QCOMPARE(labels(app().canDevices()).at(1), QStringLiteral("4  -  "));
        QCOMPARE(app().controllerChannels(4), QVariantList());
    }

    // Only "can-device-<id>.ini" beside the project counts as a device file.
    void recordedFilesThatDoNotCount()
    {
        const QString outside = writeFile(QStringLiteral("can-device-6.ini"), readFixture(QStringLiteral("ports-ecu.ini")));
        QFile::copy(fixturePath(QStringLiteral("ports-ecu.ini")), inProject(QStringLiteral("other.ini")));
        QFile::copy(fixturePath(QStringLiteral("ports-ecu.ini")), inProject(QStringLiteral("can-device-9.ini")));
        const QString huge = inProject(QStringLiteral("can-device-8.ini"));
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(readFixture(QStringLiteral("ports-ecu.ini")));
        // The padding follows a complete, valid definition, so the empty label expected for id 8
        // is due to the size and not to the content.
        file.write(QByteArray(16 * 1024 * 1024 + 1, ';'));
        file.close();
        // Id 6 has the right file name but a path elsewhere, 7 a file in the folder under the
        // wrong name, 15 is out of range and x is no number: all four are left out. Id 8 is well
        // named but too large, so it stays listed with an empty definition. Only 9 loads fully,
        // which leaves 0, 8 and 9.
        QJsonObject recorded{{QStringLiteral("6"), outside},
                             {QStringLiteral("7"), QStringLiteral("other.ini")},
                             {QStringLiteral("8"), QStringLiteral("can-device-8.ini")},
                             {QStringLiteral("9"), QStringLiteral("can-device-9.ini")},
                             {QStringLiteral("15"), QStringLiteral("can-device-15.ini")},
                             {QStringLiteral("x"), QStringLiteral("can-device-x.ini")}};
        project().setSetting(kDevicesKey, QString::fromUtf8(QJsonDocument(recorded).toJson(QJsonDocument::Compact)));
        QCOMPARE(labels(app().canDevices()), QStringList({"0  -  Data", "8  -  ", "9  -  velmora ports 1.0"}));
        QCOMPARE(app().controllerChannels(6), QVariantList());
    }

    void ownChannelsSorted()
    {
        const QVariantList channels = app().controllerChannels(0);
        // Raw channels only, case-insensitive order; rpm and Rpm side by side.
        QStringList listed = names(channels);
        QCOMPARE(listed.size(), 6);
        QCOMPARE(listed.mid(0, 3), QStringList({"afr", "clt", "map"}));
        // The two names are equal when case is ignored, so their order is not fixed. Positions 3
        // and 4 are compared as a set.
        QCOMPARE(QSet<QString>(listed.begin() + 3, listed.begin() + 5), QSet<QString>({"rpm", "Rpm"}));
        QCOMPARE(listed.last(), QStringLiteral("seconds"));
        const QVariantMap afr = channels.at(0).toMap();
        QCOMPARE(afr.value(QStringLiteral("offset")).toInt(), 12);
        QCOMPARE(afr.value(QStringLiteral("size")).toInt(), 4);
        QCOMPARE(channels.at(2).toMap().value(QStringLiteral("units")).toString(), QStringLiteral("kPa"));
    }

    // Offset and size are what the tune must hold afterwards. Rows that are refused expect 0, the
    // value before the call.
    void choosingAChannel_data()
    {
        QTest::addColumn<int>("canId");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::newRow("two bytes at offset 2 on device 3") << 3 << "rpm" << true << 2 << 2;
        QTest::newRow("a computed channel") << 3 << "doubleRpm" << false << 0 << 0;
        QTest::newRow("a bits channel") << 3 << "status" << false << 0 << 0;
        QTest::newRow("letter case matters") << 3 << "RPM" << false << 0 << 0;
        QTest::newRow("an id without a device") << 4 << "rpm" << false << 0 << 0;
    }
    void choosingAChannel()
    {
        QFETCH(int, canId);
        QFETCH(QString, channel);
        QFETCH(bool, written);
        QFETCH(int, offset);
        QFETCH(int, size);
        QVERIFY(app().configureCanDevice(3, deviceUrl()));
        // The selector looks the channel up in the device whose id this value holds. With 4, where
        // nothing is attached, even the valid name rpm is refused.
        project().setValue(QStringLiteral("canDeviceId"), 0, canId);
        QCOMPARE(app().selectDialogChannel(selector("ecuLogging"), channel), written);
        QCOMPARE(int(project().value(QStringLiteral("canChannelOffset"), 0)), offset);
        QCOMPARE(int(project().value(QStringLiteral("canChannelSize"), 0)), size);
        QCOMPARE(int(project().value(QStringLiteral("canDeviceId"), 0)), canId);
    }

    // The value 3 must be ignored here: no device 3 is attached, and the expected 12 and 4 are the
    // offset and size of the project's own afr channel.
    void ownControllerWithoutCanIdConstant()
    {
        project().setValue(QStringLiteral("canDeviceId"), 0, 3);
        QVERIFY(app().selectDialogChannel(selector("ownChannel"), QStringLiteral("afr")));
        QCOMPARE(int(project().value(QStringLiteral("canChannelOffset"), 0)), 12);
        QCOMPARE(int(project().value(QStringLiteral("canChannelSize"), 0)), 4);
    }

    void refusedWriteShowsItsReason()
    {
        QVariantMap item = selector("ownChannel");
        item.insert(QStringLiteral("sizeConstant"), QString());
        QVERIFY(!app().selectDialogChannel(item, QStringLiteral("afr")));
        QCOMPARE(app().statusMessage(), QStringLiteral("Invalid field, array index or numeric value"));
        // The offset alone could have been written, as 12. It must stay 0, so a refused choice is
        // not half applied.
        QCOMPARE(int(project().value(QStringLiteral("canChannelOffset"), 0)), 0);
    }

    // Reopening parses device files again from the project folder.
    void reopeningEmptiesTheCache()
    {
        QVERIFY(app().configureCanDevice(3, deviceUrl()));
        // QFile::copy does not overwrite, so the old file has to go first. The swap bypasses the
        // controller, which is why the old label is still expected right after it.
        QFile::remove(inProject(QStringLiteral("can-device-3.ini")));
        QFile::copy(fixturePath(QStringLiteral("app-ecu.ini")), inProject(QStringLiteral("can-device-3.ini")));
        QCOMPARE(labels(app().canDevices()).at(1), QStringLiteral("3  -  velmora ports 1.0"));
        // The path is kept before closing because reopening needs it. The spy is created after
        // attaching, so it counts only signals from the close and the reopening.
        const QString path = project().projectPath;
        QSignalSpy changed(&app(), &AppController::canDevicesChanged);
        app().closeProject();
        QVERIFY(app().openProject(path));
        QVERIFY(changed.count() >= 2);
        QCOMPARE(labels(app().canDevices()).at(1), QStringLiteral("3  -  velmora app 1.0"));
    }

    // Without a connection the request is dropped: no active flag, no signal, and the scanned list
    // holds just the project's own entry.
    void scanNeedsAConnection()
    {
        QSignalSpy changed(&app(), &AppController::canDevicesChanged);
        app().scanCanDevices(); // offline
        QVERIFY(!app().canScanActive());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(app().canDevices(true).size(), 1);
    }
};

QTEST_MAIN(TestCanDevice)
#include "tst_candevice.moc"
