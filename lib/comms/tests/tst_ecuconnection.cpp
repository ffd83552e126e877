/*
 * Checks what callers may expect of a connection before it is opened, and how its status value
 * travels. A minimal subclass shows the base class defaults, while real serial and TCP objects are
 * built only to compare their identifiers and initial state. The status enum is then taken through
 * QVariant, QDataStream and a queued signal between two threads, each of which depends on its
 * metatype or its numeric value.
 */
#include "comms/ConnectionStatus.h"
#include "comms/EcuConnection.h"
#include "comms/SerialConnectionProvider.h"
#include "comms/SerialEcuConnection.h"
#include "comms/TcpBridgeConnection.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace vl::comms;

namespace {

// Implements only what every connection must.
class BareConnection : public EcuConnection
{
public:
    QString connectionId() const override { return QStringLiteral("BARE"); }
    QString displayName() const override { return QStringLiteral("Bare"); }
    ConnectionStatus status() const override { return ConnectionStatus::Disconnected; }
    bool open() override { return false; }
    void close() override {}
    qint64 write(const QByteArray &) override { return 0; }
    QByteArray read(qint64) override { return {}; }
};

// Exists only to emit the status signal from the test's thread; its partner StatusReceiver lives
// in the worker thread.
class StatusSender : public QObject
{
    Q_OBJECT
signals:
    // The argument type is written with its full namespace, the same name that statusAsMetaType
    // looks up.
    void status(vl::comms::ConnectionStatus status);
};

class StatusReceiver : public QObject
{
    Q_OBJECT
public slots:
    void take(vl::comms::ConnectionStatus status)
    {
        received = status;
        // Remembers which thread ran the slot, which shows whether the call was really delivered
        // in the worker.
        thread = QThread::currentThread();
    }

public:
    ConnectionStatus received = ConnectionStatus::Disconnected;
    QThread *thread = nullptr;
};

} // namespace

class EcuConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void baseDefaults()
    {
        BareConnection connection;
        QCOMPARE(connection.bytesAvailable(), 0);
        QCOMPARE(connection.timeoutMultiplier(), 1);
        QVERIFY(!connection.supportsStreaming());
        QElapsedTimer timer;
        timer.start();
        // Without streaming there is nothing to wait for, so the base class must return at once
        // and not use up the 5000 ms timeout. The 1000 ms bound leaves room for a slow machine.
        QVERIFY(connection.takeStreamFrames(5000).isEmpty());
        QVERIFY(timer.elapsed() < 1000);
    }

    void identifiers()
    {
        // No port is opened here: the identifiers come from the constructor arguments alone.
        const SerialEcuConnection serial(QStringLiteral("ttyACM0"), 115200);
        QCOMPARE(serial.connectionId(), QStringLiteral("SERIAL:ttyACM0"));
        QCOMPARE(serial.displayName(), QStringLiteral("Serial Connection (ttyACM0)"));
        QCOMPARE(serial.status(), ConnectionStatus::Disconnected);
        QCOMPARE(serial.bytesAvailable(), 0);
        const TcpBridgeConnection tcp(QStringLiteral("127.0.0.1"), 29001);
        QCOMPARE(tcp.connectionId(), QStringLiteral("TCP:127.0.0.1:29001"));
        QCOMPARE(tcp.displayName(), QStringLiteral("TCP Bridge (127.0.0.1:29001)"));
        QCOMPARE(tcp.bytesAvailable(), 0);
        QCOMPARE(SerialConnectionProvider().displayName(), QStringLiteral("Serial Port"));
        const auto created = SerialConnectionProvider().createConnection(QStringLiteral("ttyUSB3"), 9600, nullptr);
        QCOMPARE(created->connectionId(), QStringLiteral("SERIAL:ttyUSB3"));
        QCOMPARE(created->status(), ConnectionStatus::Disconnected);
        QVERIFY(created->parent() == nullptr);
    }

    void statusAsMetaType()
    {
        registerCommsMetaTypes();
        QCOMPARE(QMetaType::fromName("vl::comms::ConnectionStatus"), QMetaType::fromType<ConnectionStatus>());
        const QVariant variant = QVariant::fromValue(ConnectionStatus::Error);
        QCOMPARE(variant.value<ConnectionStatus>(), ConnectionStatus::Error);
        // The order and the numbers both matter, because the number is what the stream below
        // writes.
        QVERIFY(ConnectionStatus::Connecting < ConnectionStatus::Connected);
        QCOMPARE(int(ConnectionStatus::Error), 3);

        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << ConnectionStatus::Connected;
        }
        // QDataStream writes the enum as a 32-bit big-endian integer, so Connected, which is 2,
        // becomes 00 00 00 02.
        QCOMPARE(bytes, QByteArray::fromHex("00000002"));
        QDataStream in(bytes);
        ConnectionStatus back = ConnectionStatus::Disconnected;
        in >> back;
        QCOMPARE(back, ConnectionStatus::Connected);
    }

    void statusCrossesThreads()
    {
        registerCommsMetaTypes();
        QThread worker;
        StatusReceiver receiver;
        // Moving the receiver makes its queued slots run in the worker's event loop. Qt allows
        // this only for an object without a parent.
        receiver.moveToThread(&worker);
        worker.start();
        StatusSender sender;
        // A queued call stores a copy of the argument in an event, for which Qt needs the metatype
        // of the enum.
        connect(&sender, &StatusSender::status, &receiver, &StatusReceiver::take, Qt::QueuedConnection);
        emit sender.status(ConnectionStatus::Connecting);
        QTRY_COMPARE(receiver.received, ConnectionStatus::Connecting);
        QCOMPARE(receiver.thread, &worker);
        // The thread must have finished before worker goes out of scope, since destroying a
        // running QThread aborts the program.
        worker.quit();
        worker.wait();
    }
};

QTEST_GUILESS_MAIN(EcuConnectionTest)
#include "tst_ecuconnection.moc"
