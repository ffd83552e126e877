// The serial transport over a pseudo-terminal pair: the connection opens the
// terminal side, the test plays the ECU on the controlling side.

#include "comms/EcuCommandService.h"
#include "comms/EcuCommsMonitor.h"
#include "comms/SerialEcuConnection.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace vl::comms;

namespace {

// Owns both descriptors of the pair for as long as a test runs. Tests declare it before the link,
// so the link is destroyed first, while the terminal still exists.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        char name[256] = {};
        termios settings{};
        // Raw mode turns off echo, line buffering and byte translation. Without it, binary frames
        // could be altered on the way or come back to the sender.
        cfmakeraw(&settings);
        // The path is set only on success, which is what isValid() relies on.
        if (openpty(&m_master, &m_slave, name, &settings, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

    void send(const QByteArray &bytes) const
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            // write() may take just part of the data, so the loop continues from the first unsent
            // byte. On an error it returns silently, and the test then notices the missing bytes.
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    // Everything that arrives within waitMs of the last byte.
    QByteArray receive(int waitMs = 200) const
    {
        QByteArray out;
        pollfd fd{m_master, POLLIN, 0};
        // The timeout starts afresh with each chunk: with the default 200, pieces 150 ms apart are
        // still joined. The call therefore ends with a silent wait of waitMs, unless reading
        // fails.
        while (::poll(&fd, 1, waitMs) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }

    // Reads exactly count bytes, or what came within the time.
    QByteArray receiveExactly(qint64 count, int waitMs) const
    {
        QByteArray out;
        pollfd fd{m_master, POLLIN, 0};
        QElapsedTimer timer;
        timer.start();
        while (out.size() < count && timer.elapsed() < waitMs) {
            // Waits in slices of 50 ms so that the overall limit is checked regularly, even when
            // nothing arrives; the call can overrun it by about one slice.
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[65536];
            // Asks for no more than is still missing, so later bytes stay in the terminal for the
            // next call. With 5 of 7 bytes received, it asks for 2.
            const ssize_t n = ::read(m_master, buffer, size_t(qMin<qint64>(sizeof buffer, count - out.size())));
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }

private:
    // -1 marks a descriptor that was never opened, which the destructor then leaves alone.
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace

class SerialConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    // Setting DTR and RTS fails on a pseudo-terminal; the link opens anyway.
    void opensPseudoTerminal()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        SerialEcuConnection link(pty.path(), 115200);
        // The spies must exist before open(), because Connecting is announced during that call.
        QSignalSpy status(&link, &EcuConnection::statusChanged);
        QSignalSpy errors(&link, &EcuConnection::errorOccurred);
        QVERIFY(link.open());
        QCOMPARE(link.status(), ConnectionStatus::Connected);
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.at(0).at(0).value<ConnectionStatus>(), ConnectionStatus::Connecting);
        QCOMPARE(status.at(1).at(0).value<ConnectionStatus>(), ConnectionStatus::Connected);
        // Opening a connected link succeeds without a new signal, so the count stays at two.
        QVERIFY(link.open());
        QCOMPARE(status.size(), 2);
        QCOMPARE(errors.size(), 0);
        link.close();
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
        QVERIFY(link.open()); // reopens
    }

    void bytesBothWays()
    {
        PseudoTerminal pty;
        EcuCommsMonitor monitor;
        SerialEcuConnection link(pty.path(), 115200, &monitor);
        QVERIFY(link.open());
        QCOMPARE(link.write("hello"), 5);
        QCOMPARE(pty.receive(), QByteArray("hello"));
        pty.send("world");
        QByteArray got;
        // A read may return fewer bytes than asked for, so the loop collects the pieces: after
        // "wo" it asks for 3 more. Twenty tries keep a lost byte from hanging the test.
        for (int i = 0; i < 20 && got.size() < 5; ++i)
            got += link.read(5 - got.size());
        QCOMPARE(got, QByteArray("world"));
        QCOMPARE(link.bytesAvailable(), 0);

        const QList<CommsLogEntry> entries = monitor.recentEntries(10);
        // At least two, not exactly two, because "world" may arrive in several reads. For the same
        // reason the data of the received entry is not compared.
        QVERIFY(entries.size() >= 2);
        QCOMPARE(entries.at(0).source, QStringLiteral("Serial Tx"));
        QCOMPARE(entries.at(0).data, QByteArray("hello"));
        QCOMPARE(entries.at(1).source, QStringLiteral("Serial Rx"));
        QCOMPARE(entries.at(1).direction, 1);
    }

    // The command layer over the terminal, with the test answering as the ECU.
    void commandOverTerminal()
    {
        PseudoTerminal pty;
        SerialEcuConnection link(pty.path(), 115200);
        QVERIFY(link.open());
        // sendCommand() blocks this thread until it has a result, so the ECU side has to answer
        // from another one. It waits for 7 bytes, the length of a framed "S", and replies only if
        // they match.
        std::thread ecu([&pty] {
            const QByteArray request = pty.receiveExactly(7, 2000);
            if (request == EcuCommandService::frameCommand("S"))
                pty.send(EcuCommandService::frameCommand(QByteArray(1, '\0') + "PtySig"));
        });
        EcuCommandService service(&link);
        const EcuCommandResult result = service.sendCommand("S", 0, 2000);
        // Join before the checks: a failed QVERIFY2 returns from the function, and destroying a
        // thread that is still joinable ends the whole program.
        ecu.join();
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        // The zero byte ahead of "PtySig" in the reply is not part of the returned data.
        QCOMPARE(result.data, QByteArray("PtySig"));
    }

    void notConnected()
    {
        PseudoTerminal pty;
        EcuCommsMonitor monitor;
        SerialEcuConnection link(pty.path(), 115200, &monitor);
        QCOMPARE(link.write("abc"), 0);
        QVERIFY(link.read(10).isEmpty());
        // The refused write and the empty read leave no trace in the log.
        QVERIFY(monitor.recentEntries(10).isEmpty());
        link.close();
        QCOMPARE(link.status(), ConnectionStatus::Disconnected);
    }

    void missingPort()
    {
        SerialEcuConnection link(QStringLiteral("/dev/velmora-no-such-port"), 115200);
        QSignalSpy errors(&link, &EcuConnection::errorOccurred);
        QVERIFY(!link.open());
        QCOMPARE(link.status(), ConnectionStatus::Error);
        QCOMPARE(errors.size(), 1);
        // Only the prefix is compared; the text after it is left open.
        QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("Failed to open port: ")));
    }

    // A write that needs longer than the fixed 100 ms to drain is not reported
    // failed while its bytes still go out.
    void longWriteIsNotCutShort()
    {
        PseudoTerminal pty;
        SerialEcuConnection link(pty.path(), 115200);
        QVERIFY(link.open());
        const QByteArray big(200000, 'w');
        std::atomic<qint64> drained = 0;
        std::thread reader([&] {
            // Nobody reads for 400 ms. The 200000 bytes are more than the terminal can buffer, so
            // the write has to wait well beyond 100 ms before it can finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            drained = pty.receiveExactly(big.size(), 10000).size();
        });
        QSignalSpy errors(&link, &EcuConnection::errorOccurred);
        const qint64 written = link.write(big);
        // The reader must finish before drained is compared, and before a failing check can leave
        // the function.
        reader.join();
        QCOMPARE(written, qint64(big.size()));
        QCOMPARE(errors.size(), 0);
        QCOMPARE(drained.load(), qint64(big.size()));
    }

    // Bytes that never leave are reported after a bounded wait.
    void stuckWriteTimesOut()
    {
        PseudoTerminal pty;
        SerialEcuConnection link(pty.path(), 1000000);
        QVERIFY(link.open());
        QSignalSpy errors(&link, &EcuConnection::errorOccurred);
        QElapsedTimer timer;
        timer.start();
        // Nothing reads the other side, so the terminal fills up and the rest cannot leave. The
        // result is 0 even though some bytes may have gone into the buffer.
        QCOMPARE(link.write(QByteArray(150000, 's')), 0);
        // At ten bits a byte, 150000 bytes take 1.5 s at this rate, so 20 s leaves ample room on a
        // slow machine.
        QVERIFY(timer.elapsed() < 20000);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Write timeout on %1").arg(pty.path()));
        // A timeout is reported through the signal but does not drop the connection.
        QCOMPARE(link.status(), ConnectionStatus::Connected);
    }
};

QTEST_GUILESS_MAIN(SerialConnectionTest)
#include "tst_serialconnection.moc"
