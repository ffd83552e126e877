// Tooth capture in the ECU session against the simulated ECU on the "comms"
// thread: start and stop commands, the ready wait (status 0x84), the first
// frame of a continuous read dropped, refusals, and read failures scripted
// through a scripted connection, counted until three in a row end the
// capture.

#include "SessionHarness.h"

#include "comms/EcuCommandService.h"
#include "comms/FastLinkCodec.h"
#include "comms/ScriptedEcuConnection.h"

#include "toothlog/FrameDecoding.h"
#include "toothlog/SyntheticStreams.h"

#include <QTest>

#include <memory>

namespace {

constexpr int kConnectTimeoutMs = 20000;
constexpr int kCaptureTimeoutMs = 15000;

vl::ini::IniLoggerDefinition compositeLogger()
{
    vl::ini::IniLoggerDefinition logger;
    logger.Name = QStringLiteral("compositeLogger");
    logger.DisplayName = QStringLiteral("Composite Logger");
    logger.Type = QStringLiteral("composite");
    logger.StartCommand = QStringLiteral("l\\x01");
    logger.StopCommand = QStringLiteral("l\\x02");
    logger.DataReadCommand = QStringLiteral("l\\x03");
    logger.DataLength = 1085;
    return logger;
}

// The simulated ECU, except that the logger's data reads go to a scripted
// connection: each read request is recorded there and releases its next
// queued reply (nothing when the queue is empty: the read times out).
class ScriptedLoggerEcu : public vl::comms::SimEcuConnection
{
public:
    ScriptedLoggerEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages,
                      std::shared_ptr<vl::comms::ScriptedEcuConnection> script)
        : SimEcuConnection(definition, std::move(pages)), m_script(std::move(script))
    {
    }

    qint64 write(const QByteArray &data) override
    {
        if (data.mid(2, 2) == QByteArray("l\x03", 2))
            return m_script->write(data);
        return SimEcuConnection::write(data);
    }

    QByteArray read(qint64 maxLength) override
    {
        if (m_script->bytesAvailable() > 0)
            return m_script->read(maxLength);
        return SimEcuConnection::read(maxLength);
    }

    qint64 bytesAvailable() const override
    {
        return m_script->bytesAvailable() > 0 ? m_script->bytesAvailable() : SimEcuConnection::bytesAvailable();
    }

private:
    std::shared_ptr<vl::comms::ScriptedEcuConnection> m_script;
};

QByteArray readFailure()
{
    return vl::comms::rfc::frameReply(QByteArray(1, '\x80'));
}

QByteArray noDataYet()
{
    return vl::comms::rfc::frameReply(QByteArray(1, '\x84'));
}

QByteArray goodRead()
{
    return vl::comms::rfc::frameReply(QByteArray(1, '\0') + vl::toothlog::synthesizeCompositeLog(0));
}

void connectMock(SessionHarness &session)
{
    QSignalSpy status(session.controller, &CommsController::statusChanged);
    session.configure();
    QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().at(0).toString() == QLatin1String("Connected"),
                             kConnectTimeoutMs);
}

void start(SessionHarness &session, const vl::ini::IniLoggerDefinition &logger, int rate)
{
    QMetaObject::invokeMethod(session.controller,
                              [c = session.controller, logger, rate] { c->startToothCapture(logger, rate); });
}

void stop(SessionHarness &session)
{
    QMetaObject::invokeMethod(session.controller, [c = session.controller] { c->stopToothCapture(); });
}

QStringList messages(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts.append(QStringLiteral("%1 %2").arg(arguments.at(0).toBool()).arg(arguments.at(1).toString()));
    return texts;
}

} // namespace

class ToothlogSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutConnection()
    {
        SessionHarness session;
        QSignalSpy state(session.controller, &CommsController::toothCaptureChanged);
        start(session, compositeLogger(), 250);
        QTRY_COMPARE(state.size(), 1);
        QCOMPARE(messages(state), QStringList{"0 Connect to an ECU to capture"});
    }

    void capturesFramesUntilStopped()
    {
        SessionHarness session;
        connectMock(session);
        QSignalSpy state(session.controller, &CommsController::toothCaptureChanged);
        QSignalSpy frames(session.controller, &CommsController::toothFrame);
        vl::ini::IniLoggerDefinition noCommand = compositeLogger();
        noCommand.DataReadCommand.clear();
        start(session, noCommand, 250);
        QTRY_COMPARE(state.size(), 1);
        QCOMPARE(messages(state), QStringList{"0 This logger has no read command in the INI"});

        start(session, compositeLogger(), 100); // clamped to 250 ms
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2, kCaptureTimeoutMs);
        QCOMPARE(messages(state).at(1), QStringLiteral("1 Capturing Composite Logger"));
        for (const QList<QVariant> &frame : frames) {
            QCOMPARE(frame.at(0).toString(), QStringLiteral("compositeLogger"));
            QCOMPARE(frame.at(1).toByteArray().size(), vl::toothlog::synthesizeCompositeLog(0).size());
        }
        // The first frame after the start was dropped: the first one seen is
        // the simulated logger's second, 60 ms on.
        QCOMPARE(vl::toothlog::readUnsignedBigEndian(frames.at(0).at(1).toByteArray(), 0, 4), quint64(60000));
        stop(session);
        QTRY_COMPARE(state.size(), 3);
        QCOMPARE(messages(state).at(2), QStringLiteral("0 Stopped · captured frames kept"));
        const qsizetype count = frames.size();
        QTest::qWait(700);
        QCOMPARE(frames.size(), count);
        stop(session); // no capture: still reported, no stop command
        QTRY_COMPARE(state.size(), 4);
    }

    // Failed reads are retried; the third in a row ends the capture with the
    // stop report and the failure. A good read sets the count back; an
    // answer "no data yet" is not counted as one. The first good read of a
    // continuous logger is dropped.
    void failedReads_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<int>("frames");
        const QByteArray fail = readFailure();
        QTest::newRow("three failures") << QList<QByteArray>{fail, fail, fail} << 0;
        QTest::newRow("a good read sets the count back")
            << QList<QByteArray>{fail, fail, goodRead(), fail, fail, goodRead(), fail, fail, fail} << 1;
        QTest::newRow("no data yet is no failure")
            << QList<QByteArray>{noDataYet(), noDataYet(), noDataYet(), fail, fail, fail} << 0;
    }
    void failedReads()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, frames);
        auto script = std::make_shared<vl::comms::ScriptedEcuConnection>();
        for (const QByteArray &reply : replies)
            script->replies.enqueue(reply);
        SessionHarness session([script](const vl::ini::IniFile *definition, vl::comms::PageImages pages) {
            return std::make_unique<ScriptedLoggerEcu>(definition, std::move(pages), script);
        });
        connectMock(session);
        QSignalSpy state(session.controller, &CommsController::toothCaptureChanged);
        QSignalSpy delivered(session.controller, &CommsController::toothFrame);
        start(session, compositeLogger(), 250);
        QTRY_VERIFY_WITH_TIMEOUT(state.size() >= 3, kCaptureTimeoutMs);
        const QStringList texts = messages(state);
        QCOMPARE(texts, (QStringList{"1 Capturing Composite Logger", "0 Stopped · captured frames kept",
                                     "0 Capture failed: TS_RESPONSE_UNDERRUN"}));
        QCOMPARE(delivered.size(), frames);
        QList<QByteArray> writes;
        session.onCommsThread([&] { writes = script->writes; });
        QCOMPARE(writes.size(), replies.size());
        for (const QByteArray &request : std::as_const(writes))
            QCOMPARE(request, vl::comms::EcuCommandService::frameCommand(QByteArray("l\x03", 2)));
    }
};

QTEST_MAIN(ToothlogSessionTest)
#include "tst_toothlogsession.moc"
