// Usage telemetry: the stored queue, the session event and its counters,
// and delivery to a loopback service (status codes, back-off, endpoint
// rules, redirects).

#include "services/TelemetryController.h"

#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Plain lower-case form without braces, 36 characters long. loadsQueue looks for it with
// contains(), so a loaded id that kept its braces matches as well.
const QString kId = QStringLiteral("0b5c7e1c-3a52-4d47-9a57-0f1ed2c4a0aa");

// Only the session id varies between stored events, so a test can tell which entry sits at the
// front of the queue, and deliveredDrainsQueue can compare a whole POST body with this object.
QJsonObject storedEvent(const QString &sessionId)
{
    return {{"schema", 1}, {"installationId", kId}, {"sessionId", sessionId}, {"ended", true}};
}

// Builds a queue with the oldest entry first: events(3) holds stored-0, stored-1 and stored-2. The
// cap tests rely on this numbering to see which end was cut.
QJsonArray events(int count)
{
    QJsonArray queue;
    for (int i = 0; i < count; ++i)
        queue.append(storedEvent(QStringLiteral("stored-%1").arg(i)));
    return queue;
}

// Must run before the controller is constructed, because the stored queue is loaded at that point.
// The file is closed when the helper returns. QVERIFY returns from the enclosing function on
// failure, which is why this returns void; the calling test itself runs on.
void store(const QString &dir, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath("telemetry.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// toJson() without arguments gives the indented form with line breaks, so loading is tested on a
// layout other than the single-line one the controller writes itself.
QByteArray storedFile(const QJsonArray &pending, const QString &id = kId)
{
    return QJsonDocument(QJsonObject{{"installationId", id}, {"pending", pending}}).toJson();
}

// A file that can't be opened and one that doesn't parse both give an empty object, whose
// "pending" then reads as an empty array.
QJsonObject readStored(const QString &dir)
{
    QFile file(QDir(dir).filePath("telemetry.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Finds the timer by its object name, so that name is part of what these tests depend on. The
// result is the configured interval in milliseconds, not the time left, which allows exact
// comparison. It is -1 when no back-off is running.
int retryInterval(TelemetryController &telemetry)
{
    const QTimer *timer = telemetry.findChild<QTimer *>("retryTimer");
    return timer && timer->isActive() ? timer->interval() : -1;
}

// A loopback service answering every POST with the given status.
struct Service {
    LoopbackHttpServer server;
    QUrl endpoint() const { return QUrl(server.url("/api/velmora/telemetry")); }
    // May be called again in the middle of a test to change the outcome of later POSTs, as
    // backOffDoublesToCapAndResets does. The body is left empty, since a 204 response carries
    // none.
    void answer(int status)
    {
        LoopbackHttpServer::Answer a;
        a.status = status;
        a.body = {};
        server.answer("/api/velmora/telemetry", a);
    }
};

} // namespace

// Each test has its own temporary folder and controller, so no queue leaks from one to the next.
// The folder, and the service where there is one, are declared before the controller and so
// outlive it. Tests that aren't about delivery pass an ftp endpoint: endpointRules shows that
// nothing is posted there, so events stay in the queue to be inspected.
class TestTelemetryController : public QObject
{
    Q_OBJECT

private slots:
    void loadsQueue_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("keepsId");
        QTest::addColumn<int>("pending");
        // Empty bytes mean that loadsQueue writes no file at all, not an empty one.
        QTest::newRow("missing") << QByteArray() << false << 0;
        QTest::newRow("not JSON") << QByteArray("{oops") << false << 0;
        QTest::newRow("valid") << storedFile(events(3)) << true << 3;
        QTest::newRow("braced id kept") << storedFile(events(1), "{" + kId + "}") << true << 1;
        // A bad installation id discards the queue with it: three valid events are stored and none
        // is loaded.
        QTest::newRow("id not a UUID") << storedFile(events(3), "installation-1") << false << 0;
        // Of the four entries, a number, a string, an object and an array, just the object
        // survives. The bad ones don't spoil the rest of the file.
        QTest::newRow("non-objects dropped") << storedFile(QJsonArray{1, "x", storedEvent("a"), QJsonArray()}) << true << 1;
        QTest::newRow("over 128 keeps first 128") << storedFile(events(140)) << true << 128;
        // Trailing spaces are legal JSON, so the content would parse. The size alone, 2097152
        // spaces plus one event, causes the rejection, and the id is dropped as well.
        QTest::newRow("over 2 MiB") << storedFile(events(1)) + QByteArray(2 * 1024 * 1024, ' ') << false << 0;
    }
    void loadsQueue()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, keepsId);
        QFETCH(int, pending);
        QTemporaryDir dir;
        if (!file.isEmpty())
            store(dir.path(), file);
        // No session is started here, so pendingCount() shows just what the constructor loaded.
        TelemetryController telemetry(dir.path(), nullptr, QUrl("http://127.0.0.1:1/"));
        QCOMPARE(telemetry.pendingCount(), pending);
        if (keepsId) {
            QVERIFY(telemetry.installationId().contains(kId));
        } else {
            // A replacement id has the form of kId: 32 hex digits and 4 hyphens, no braces, lower
            // case.
            QCOMPARE(telemetry.installationId().size(), 36);
            QVERIFY(!QUuid::fromString(telemetry.installationId()).isNull());
            QCOMPARE(telemetry.installationId(), telemetry.installationId().toLower());
        }
        // With 140 stored events, stored-0 to stored-127 remain. Loading cuts the newest end,
        // unlike starting a session on a full queue, which drops the oldest.
        if (pending == 128)
            QCOMPARE(telemetry.pending().first().toObject().value("sessionId").toString(), "stored-0");
        QCOMPARE(telemetry.status(), "Required release telemetry");
        // Loading alone must not create the file. The check matters for the row without stored
        // bytes; for the others the file exists already.
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath("telemetry.json")) || !file.isEmpty());
    }

    void sessionEventAndQueueing()
    {
        QTemporaryDir dir;
        TelemetryController telemetry(dir.path(), nullptr, QUrl("ftp://127.0.0.1/"));
        telemetry.startSession();
        const QJsonObject session = telemetry.session();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. A field added
        // to the session event has to be inserted here at its sorted place.
        QCOMPARE(session.keys(), (QStringList{"activeSeconds", "appVersion", "architecture", "ecus", "ended",
                                               "features", "installationId", "os", "osVersion", "runtimeSeconds",
                                               "schema", "sessionId", "startedAt"}));
        QCOMPARE(session.value("installationId").toString(), telemetry.installationId());
        QVERIFY(QDateTime::fromString(session.value("startedAt").toString(), Qt::ISODate).isValid());
        // The trailing Z marks the time as UTC; a local time would pass the validity check above
        // but not this one.
        QVERIFY(session.value("startedAt").toString().endsWith('Z'));
        QCOMPARE(session.value("ended").toBool(), false);
        // Queued and saved at once; flushes replace the same entry.
        QCOMPARE(telemetry.pendingCount(), 1);
        telemetry.flush();
        telemetry.flush();
        QCOMPARE(telemetry.pendingCount(), 1);
        const QJsonObject stored = readStored(dir.path());
        QCOMPARE(stored.keys(), (QStringList{"installationId", "pending"}));
        QCOMPARE(stored.value("pending").toArray().size(), 1);
        QFile file(QDir(dir.path()).filePath("telemetry.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file is compact JSON on a single line.
        QVERIFY(!file.readAll().contains('\n'));

        telemetry.endSession();
        QCOMPARE(telemetry.pending().last().toObject().value("ended").toBool(), true);
        // The snapshot is taken after the first endSession(). A second end and any later record
        // call must leave the event exactly as it was.
        const QJsonObject ended = telemetry.session();
        telemetry.endSession();
        telemetry.recordFeature("table");
        telemetry.recordEcu("rusEFI", "12345", "rusEFI 2024");
        QCOMPARE(telemetry.session(), ended);
    }

    void queueCapDropsOldestOnlyForNewSession()
    {
        QTemporaryDir dir;
        store(dir.path(), storedFile(events(128)));
        TelemetryController telemetry(dir.path(), nullptr, QUrl("ftp://127.0.0.1/"));
        // The new session would be entry 129, so stored-0 goes and stored-1 becomes the first. The
        // flush below replaces the session's own entry, so the count doesn't grow and nothing more
        // is dropped.
        telemetry.startSession();
        QCOMPARE(telemetry.pendingCount(), 128);
        QCOMPARE(telemetry.pending().first().toObject().value("sessionId").toString(), "stored-1");
        telemetry.flush();
        QCOMPARE(telemetry.pendingCount(), 128);
        QCOMPARE(telemetry.pending().first().toObject().value("sessionId").toString(), "stored-1");
    }

    void features_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QJsonObject>("features");
        QTest::newRow("twice") << QStringList{"table", "table"} << QJsonObject{{"table", 2}};
        // Names are matched whole and with case: a longer word, a capital letter and an empty
        // string are all ignored, without leaving a zero count behind.
        QTest::newRow("outside the set") << QStringList{"tables", "Table", ""} << QJsonObject{};
        QTest::newRow("several") << QStringList{"burn", "math-wizard", "burn"}
                                 << QJsonObject{{"burn", 2}, {"math-wizard", 1}};
    }
    void features()
    {
        QFETCH(QStringList, names);
        QFETCH(QJsonObject, features);
        QTemporaryDir dir;
        TelemetryController telemetry(dir.path(), nullptr, QUrl("ftp://127.0.0.1/"));
        // If this call were counted, the "twice" row would end at 3 instead of 2, and the row of
        // unknown names would not be empty.
        telemetry.recordFeature("table"); // before a session: nothing
        telemetry.startSession();
        for (const QString &name : names)
            telemetry.recordFeature(name);
        QCOMPARE(telemetry.session().value("features").toObject(), features);
    }

    void ecus_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("added");
        QTest::newRow("rusEFI five digits") << "rusEFI" << "12345" << "rusEFI master.2024" << true;
        // The serial may be empty, but the firmware may not, as a row below shows.
        QTest::newRow("Dralvex empty serial") << "Dralvex" << "" << "Dralvex 202504" << true;
        // Together with the next row this pins the limit on the serial: ten digits pass, eleven
        // don't.
        QTest::newRow("ten digits") << "rusEFI" << "1234567890" << "fw" << true;
        QTest::newRow("eleven digits") << "rusEFI" << "12345678901" << "fw" << false;
        QTest::newRow("letter in serial") << "rusEFI" << "12a45" << "fw" << false;
        QTest::newRow("empty firmware") << "rusEFI" << "1" << "" << false;
        QTest::newRow("brand in other case") << "rusefi" << "1" << "fw" << false;
        QTest::newRow("other brand") << "Other" << "1" << "fw" << false;
    }
    void ecus()
    {
        QFETCH(QString, brand);
        QFETCH(QString, serial);
        QFETCH(QString, firmware);
        QFETCH(bool, added);
        QTemporaryDir dir;
        TelemetryController telemetry(dir.path(), nullptr, QUrl("ftp://127.0.0.1/"));
        telemetry.startSession();
        telemetry.recordEcu(brand, serial, firmware);
        // The same ECU reported twice is listed once, so an accepted row expects one entry, not
        // two.
        telemetry.recordEcu(brand, serial, firmware);
        const QJsonArray ecus = telemetry.session().value("ecus").toArray();
        QCOMPARE(ecus.size(), added ? 1 : 0);
        if (added) {
            QCOMPARE(ecus.first().toObject(), (QJsonObject{{"brand", brand}, {"serial", serial}, {"firmware", firmware}}));
            // Each new ECU is queued at once.
            QCOMPARE(telemetry.pending().last().toObject().value("ecus").toArray(), ecus);
        }
    }

    void ecuFirmwareCutAndCap()
    {
        QTemporaryDir dir;
        TelemetryController telemetry(dir.path(), nullptr, QUrl("ftp://127.0.0.1/"));
        telemetry.startSession();
        // Overlong firmware text is shortened, not refused: 300 characters go in and 240 are kept.
        telemetry.recordEcu("rusEFI", "1", QString(300, 'f'));
        QCOMPARE(telemetry.session().value("ecus").toArray().first().toObject().value("firmware").toString().size(), 240);
        // Serials 1 to 40 are all different, so none is skipped as a duplicate. The list stops at
        // 32 and the last eight are not added.
        for (int i = 2; i <= 40; ++i)
            telemetry.recordEcu("rusEFI", QString::number(i), "fw");
        QCOMPARE(telemetry.session().value("ecus").toArray().size(), 32);
    }

    void stallCountsAtMostTwoSeconds()
    {
        QTemporaryDir dir;
        TelemetryController telemetry(dir.path(), nullptr, QUrl("ftp://127.0.0.1/"));
        telemetry.startSession();
        // While inactive, time counts towards runtimeSeconds but not towards activeSeconds, so the
        // two counters can be checked apart.
        telemetry.setActive(false);
        const double before = telemetry.session().value("runtimeSeconds").toDouble();
        // qSleep blocks the thread without running the event loop, so no timer can tick in
        // between. The tick that follows sees a gap of at least 2.3 seconds and adds 2.0.
        QTest::qSleep(2300);
        telemetry.tickActivity();
        QCOMPARE(telemetry.session().value("runtimeSeconds").toDouble() - before, 2.0);
        QCOMPARE(telemetry.session().value("activeSeconds").toDouble(), 0.0);
        telemetry.setActive(true);
        QTest::qSleep(20);
        telemetry.tickActivity();
        QVERIFY(telemetry.session().value("activeSeconds").toDouble() > 0.0);
    }

    void deliveredDrainsQueue()
    {
        QTemporaryDir dir;
        store(dir.path(), storedFile(events(2)));
        Service service;
        service.answer(204);
        TelemetryController telemetry(dir.path(), nullptr, service.endpoint());
        telemetry.startSession();
        // One startSession() is enough to empty the queue: each 204 removes the event sent and
        // leads on to the next. Two stored events and the new session make three POSTs.
        QTRY_COMPARE(telemetry.pendingCount(), 0);
        QCOMPARE(service.server.log().size(), 3);
        // Oldest first, each event alone, in the form of the file.
        QCOMPARE(QJsonDocument::fromJson(service.server.bodies().at(0)).object(), storedEvent("stored-0"));
        QCOMPARE(QJsonDocument::fromJson(service.server.bodies().at(2)).object().value("sessionId"),
                 telemetry.session().value("sessionId"));
        QCOMPARE(telemetry.status(), "Telemetry delivered");
        QCOMPARE(readStored(dir.path()).value("pending").toArray().size(), 0);
    }

    // The queue holds one stored event and the new session, so 2 means nothing was removed and 1
    // means the event sent was dropped. 400 and 413 drop it, as the event itself was refused;
    // other answers keep it for another try.
    void rejectedAndFailedDeliveries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("pendingAfter");
        QTest::newRow("400 drops") << 400 << 1;
        QTest::newRow("413 drops") << 413 << 1;
        QTest::newRow("500 keeps") << 500 << 2;
        QTest::newRow("200 is not 204") << 200 << 2;
    }
    void rejectedAndFailedDeliveries()
    {
        QFETCH(int, status);
        QFETCH(int, pendingAfter);
        QTemporaryDir dir;
        store(dir.path(), storedFile(events(1)));
        Service service;
        service.answer(status);
        TelemetryController telemetry(dir.path(), nullptr, service.endpoint());
        telemetry.startSession();
        QTRY_COMPARE(telemetry.status(), "Telemetry queued for retry");
        QCOMPARE(telemetry.pendingCount(), pendingAfter);
        QCOMPARE(readStored(dir.path()).value("pending").toArray().size(), pendingAfter);
        // The back-off starts even when the event was dropped, so the session left in the queue
        // isn't sent straight away. That is why the log below still holds one request.
        QCOMPARE(retryInterval(telemetry), 10000);
        // While the back-off runs, flushes queue but do not send.
        telemetry.flush();
        QTest::qWait(100);
        QCOMPARE(service.server.log().size(), 1);
    }

    void backOffDoublesToCapAndResets()
    {
        QTemporaryDir dir;
        Service service;
        service.answer(503);
        TelemetryController telemetry(dir.path(), nullptr, service.endpoint());
        telemetry.startSession();
        // Milliseconds. The interval doubles after each failure: 160000 would become 320000 but is
        // held at 300000, and the repeated last value shows that it stays there.
        const QList<int> expected{10000, 20000, 40000, 80000, 160000, 300000, 300000};
        for (int i = 0; i < expected.size(); ++i) {
            QTRY_COMPARE(service.server.log().size(), i + 1);
            QTRY_COMPARE(retryInterval(telemetry), expected.at(i));
            // Stands in for waiting out the back-off. Stopping the timer also makes
            // retryInterval() return -1 until the next failure starts it again, so the second
            // 300000 can't be matched by the timer left from the first.
            telemetry.findChild<QTimer *>("retryTimer")->stop();
            telemetry.sendNext();
        }
        // The last pass of the loop sent an eighth POST. It is awaited, and then its back-off,
        // before the 204 is used, so that the delivery comes from the sendNext() below.
        QTRY_COMPARE(service.server.log().size(), expected.size() + 1);
        service.answer(204);
        QTRY_VERIFY(retryInterval(telemetry) > 0);
        telemetry.findChild<QTimer *>("retryTimer")->stop();
        telemetry.sendNext();
        QTRY_COMPARE(telemetry.status(), "Telemetry delivered");
        service.answer(503);
        // No back-off runs after a delivery, so this flush sends at once. The failure starts again
        // at 10000, not at the 300000 reached before.
        telemetry.flush();
        QTRY_COMPARE(retryInterval(telemetry), 10000);
    }

    void updatedWhileInFlightStaysQueued()
    {
        QTemporaryDir dir;
        Service service;
        service.answer(204);
        TelemetryController telemetry(dir.path(), nullptr, service.endpoint());
        telemetry.startSession(); // the POST starts at once
        // The event loop doesn't run between these calls, so the first reply can't be handled
        // before the queued entry is replaced. Its 204 then answers an outdated body and must not
        // remove the newer entry; otherwise there would be no second POST and the feature count
        // would be lost.
        telemetry.recordFeature("table");
        telemetry.queueSession();
        QTRY_COMPARE(service.server.log().size(), 2);
        QTRY_COMPARE(telemetry.pendingCount(), 0);
        QCOMPARE(QJsonDocument::fromJson(service.server.bodies().at(1)).object().value("features").toObject(),
                 (QJsonObject{{"table", 1}}));
    }

    void endpointRules_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("posts");
        QTest::addColumn<QString>("status");
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:%1/api/velmora/telemetry" << true << "Telemetry delivered";
        // Plain http is accepted for the literal loopback address but not for the name localhost,
        // though the service listens on the same port.
        QTest::newRow("http localhost") << "http://localhost:%1/api/velmora/telemetry" << false
                                        << "Required release telemetry";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/" << false << "Required release telemetry";
        QTest::newRow("https under .invalid") << "https://telemetry.velmora.invalid/api/velmora/telemetry" << false
                                              << "Telemetry pending: no server is configured in this build";
    }
    void endpointRules()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, posts);
        QFETCH(QString, status);
        QTemporaryDir dir;
        Service service;
        service.answer(204);
        // QString::arg() warns when the text has no place marker, so the row without a port is
        // used as it is.
        const QString url = endpoint.contains("%1") ? endpoint.arg(service.server.port()) : endpoint;
        TelemetryController telemetry(dir.path(), nullptr, QUrl(url));
        telemetry.startSession();
        // A delivery can be polled for, but the absence of one can't, so the refused rows wait a
        // fixed 200 ms before the log is checked.
        if (posts)
            QTRY_COMPARE(telemetry.pendingCount(), 0);
        else
            QTest::qWait(200);
        QCOMPARE(service.server.log().isEmpty(), !posts);
        QCOMPARE(telemetry.status(), status);
        // A refused endpoint doesn't lose data: the session stays in the queue.
        if (!posts)
            QCOMPARE(telemetry.pendingCount(), 1);
    }

    void redirectIsNotFollowed()
    {
        QTemporaryDir dir;
        Service service;
        LoopbackHttpServer::Answer redirect;
        // 307 asks the client to repeat the same method at the new address. A followed redirect
        // would therefore log a second POST, and the 204 waiting there would empty the queue.
        redirect.status = 307;
        redirect.headers = {{"Location", service.server.url("/elsewhere").toUtf8()}};
        service.server.answer("/api/velmora/telemetry", redirect);
        LoopbackHttpServer::Answer accepted;
        accepted.status = 204;
        service.server.answer("/elsewhere", accepted);
        TelemetryController telemetry(dir.path(), nullptr, service.endpoint());
        telemetry.startSession();
        QTRY_COMPARE(telemetry.status(), "Telemetry queued for retry");
        QTest::qWait(100);
        QCOMPARE(service.server.log(), (QStringList{"POST /api/velmora/telemetry"}));
        QCOMPARE(telemetry.pendingCount(), 1);
    }

    void storageFailureStillPosts()
    {
        QTemporaryDir dir;
        // A folder where the file should be: every save fails.
        QVERIFY(QDir(dir.path()).mkdir("telemetry.json"));
        Service service;
        service.answer(500);
        // Declared first: the controller's last save, in its destructor,
        // still reports.
        QStringList seen;
        TelemetryController telemetry(dir.path(), nullptr, service.endpoint());
        connect(&telemetry, &TelemetryController::changed, this, [&] { seen.append(telemetry.status()); });
        telemetry.startSession();
        // Once the request has arrived, both status changes have been emitted. The failed save is
        // reported first and doesn't stop the sending.
        QTRY_COMPARE(service.server.log().size(), 1);
        // value() gives an empty string for an index out of range, so a missing signal fails the
        // comparison instead of reading past the list.
        QCOMPARE(seen.value(0), "Telemetry pending: local storage unavailable");
        QCOMPARE(seen.value(1), "Sending telemetry");
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop for timers and network
// without needing a display. The moc output is included below because the Q_OBJECT class is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestTelemetryController)
#include "tst_telemetrycontroller.moc"
