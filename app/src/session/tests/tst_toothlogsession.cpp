// Tooth capture in the ECU session against the simulated ECU on the "comms"
// thread: start and stop commands, the ready wait (status 0x84), the first
// frame of a continuous read dropped, refusals, and read failures that end
// the capture.

#include "SessionHarness.h"

#include "toothlog/FrameDecoding.h"
#include "toothlog/SyntheticStreams.h"

#include <QTest>

#include <atomic>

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

// Swallows every logger read once told to, so that each read times out.
class SilentLoggerEcu : public vl::comms::SimEcuConnection
{
public:
    SilentLoggerEcu(const vl::ini::IniFile *definition, vl::comms::PageImages pages,
                    std::shared_ptr<std::atomic<bool>> silent)
        : SimEcuConnection(definition, std::move(pages)), m_silent(std::move(silent))
    {
    }

    qint64 write(const QByteArray &data) override
    {
        if (m_silent->load() && data.mid(2, 2) == QByteArray("l\x03", 2))
            return data.size();
        return SimEcuConnection::write(data);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_silent;
};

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
    // stop report and the failure.
    void threeFailuresEndTheCapture()
    {
        auto silent = std::make_shared<std::atomic<bool>>(true);
        SessionHarness session([silent](const vl::ini::IniFile *definition, vl::comms::PageImages pages) {
            return std::make_unique<SilentLoggerEcu>(definition, std::move(pages), silent);
        });
        connectMock(session);
        QSignalSpy state(session.controller, &CommsController::toothCaptureChanged);
        start(session, compositeLogger(), 250);
        QTRY_VERIFY_WITH_TIMEOUT(state.size() >= 3, kCaptureTimeoutMs);
        const QStringList texts = messages(state);
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.at(0), QStringLiteral("1 Capturing Composite Logger"));
        QCOMPARE(texts.at(1), QStringLiteral("0 Stopped · captured frames kept"));
        QVERIFY2(texts.at(2).startsWith(QStringLiteral("0 Capture failed: ")), qPrintable(texts.at(2)));
    }
};

QTEST_MAIN(ToothlogSessionTest)
#include "tst_toothlogsession.moc"
