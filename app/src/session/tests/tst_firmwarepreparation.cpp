// Preparing the ECU for a firmware update on the simulated ECU: the tune
// backup files, the permission bit in both byte orders (RAM only), the
// reboot command, the release of the link, and the refusals.

#include "SessionHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The simulated ECU, recording every byte the session sends it.
class RecordingEcu : public vl::comms::SimEcuConnection
{
public:
    RecordingEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages, std::shared_ptr<QByteArray> log)
        : SimEcuConnection(definition, std::move(pages)), m_log(std::move(log))
    {
    }
    qint64 write(const QByteArray &data) override
    {
        m_log->append(data);
        return SimEcuConnection::write(data);
    }

private:
    std::shared_ptr<QByteArray> m_log;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Asks for the preparation until the session has finished synchronising (it
// refuses until then); true once an answer other than that refusal came.
// The answer may come before the test starts to wait for it: the request
// runs on the comms thread at once, so a wait for the next signal alone
// would miss an answer that is already there.
bool answered(QSignalSpy &prepared, int ms)
{
    return QTest::qWaitFor([&prepared] { return !prepared.isEmpty(); }, ms);
}

bool askUntil(SessionHarness &session, QSignalSpy &prepared, const std::function<void(CommsController *)> &ask)
{
    for (int attempt = 0; attempt < 60; ++attempt) {
        prepared.clear();
        QMetaObject::invokeMethod(session.controller, [c = session.controller, ask] { ask(c); });
        if (!answered(prepared, 5000))
            return false;
        if (prepared.first().at(1).toString()
            != QLatin1String("Connect and complete tune synchronization before firmware preparation."))
            return true;
        QTest::qWait(250);
    }
    return false;
}

} // namespace

class FirmwarePreparationTest : public QObject
{
    Q_OBJECT

private slots:
    void prepares_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("page1Word");
        QTest::addColumn<QByteArray>("page2Word");
        // Each word keeps the session tune's bytes, (b * 7 + page) & 0x7F,
        // the bits of no field on page 1 among them, with the permission bit
        // set.
        QTest::newRow("little-endian") << "firmware-ecu.ini" << bytes({57, 64, 71, 78 | 0x80}) << bytes({47, 53, 60, 67});
        QTest::newRow("big-endian") << "firmware-ecu-big.ini" << bytes({57 | 0x80, 64, 71, 78}) << bytes({46, 53, 60, 67});
    }
    void prepares()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, page1Word);
        QFETCH(QByteArray, page2Word);
        auto log = std::make_shared<QByteArray>();
        SessionHarness session(
            [log](const vl::ini::IniFile *definition, vl::comms::PageImages pages) {
                return std::make_unique<RecordingEcu>(definition, std::move(pages), log);
            },
            fixture);
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy prepared(session.controller, &CommsController::firmwarePrepared);
        session.configure();
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), 15000);
        QTemporaryDir backup;
        // Synchronisation finishes after the status turns Connected.
        QVERIFY(askUntil(session, prepared, [dir = backup.path()](CommsController *c) {
            c->prepareFirmwareUpdate(dir, true, true);
        }));
        QVERIFY(prepared.first().at(0).toBool());
        QCOMPARE(prepared.first().at(1).toString(), QStringLiteral("Requested tune backup saved; communications released."));
        QCOMPARE(statusTexts(status).last(), QStringLiteral("Disconnected"));
        QCOMPARE(QDir(backup.path()).entryList(QDir::Files, QDir::Name), (QStringList{"ecu-tune.msq", "ecu-tune.vltune"}));
        QFile msq(backup.filePath("ecu-tune.msq"));
        QVERIFY(msq.open(QIODevice::ReadOnly));
        const QByteArray msqText = msq.readAll();
        QVERIFY(msqText.contains("Velmora firmware backup"));
        QVERIFY(msqText.contains("ECU tune read before firmware update"));
        // Both permission fields set in RAM, then the reboot; nothing burned.
        const QByteArray sent = *log;
        const QByteArray write1 = vl::comms::TuneCommsService::buildChunkWriteCommand(session.definition, 0, 8, page1Word).value();
        const QByteArray write2 = vl::comms::TuneCommsService::buildChunkWriteCommand(session.definition, 1, 500, page2Word).value();
        const qsizetype at1 = sent.indexOf(write1);
        const qsizetype at2 = sent.indexOf(write2);
        const qsizetype reboot = sent.indexOf(vl::comms::EcuCommandService::frameCommand("Ereboot_dfu"));
        QVERIFY(at1 > 0);
        QVERIFY(at2 > at1);
        QVERIFY(reboot > at2);
        QVERIFY(!sent.contains(vl::comms::EcuCommandService::frameCommand(QByteArray("B\x00\x01", 3))));
        QVERIFY(!sent.contains(vl::comms::EcuCommandService::frameCommand(QByteArray("B\x00\x02", 3))));
    }

    void refusals()
    {
        // A permission field that is no single U32 bit stops before the reboot; the link stays.
        auto log = std::make_shared<QByteArray>();
        SessionHarness session(
            [log](const vl::ini::IniFile *definition, vl::comms::PageImages pages) {
                return std::make_unique<RecordingEcu>(definition, std::move(pages), log);
            },
            QStringLiteral("firmware-ecu-u16.ini"));
        QSignalSpy status(session.controller, &CommsController::statusChanged);
        QSignalSpy prepared(session.controller, &CommsController::firmwarePrepared);
        session.configure();
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts(status).contains(QStringLiteral("Connected")), 15000);
        QVERIFY(askUntil(session, prepared, [](CommsController *c) { c->prepareFirmwareUpdate("/nonexistent", false, true); }));
        QCOMPARE(prepared.first(), (QVariantList{false, QStringLiteral("Unsupported allowDFUwithIgn definition; enter DFU manually.")}));
        QVERIFY(!log->contains("Ereboot_dfu"));
        QCOMPARE(statusTexts(status).last(), QStringLiteral("Connected"));
        // A backup that cannot be written.
        prepared.clear();
        QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->prepareFirmwareUpdate("/nonexistent/dir", true, false); });
        QVERIFY(answered(prepared, 10000));
        QCOMPARE(prepared.first().at(0).toBool(), false);
        QVERIFY(prepared.first().at(1).toString().startsWith("Backup failed: "));
        // Offline: a reboot is refused, a plain release is not.
        session.onCommsThread([&] { session.controller->updateSettings(mockSettings(), true); });
        prepared.clear();
        QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->prepareFirmwareUpdate("/tmp", false, true); });
        QVERIFY(answered(prepared, 5000));
        QCOMPARE(prepared.first(), (QVariantList{false, QStringLiteral("Connect and complete tune synchronization before firmware preparation.")}));
        prepared.clear();
        QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->prepareFirmwareUpdate("/tmp", false, false); });
        QVERIFY(answered(prepared, 5000));
        QCOMPARE(prepared.first(), (QVariantList{true, QStringLiteral("Requested tune backup saved; communications released.")}));
        QCOMPARE(statusTexts(status).last(), QStringLiteral("Disconnected"));
    }
};

QTEST_GUILESS_MAIN(FirmwarePreparationTest)
#include "tst_firmwarepreparation.moc"
