// Entering DFU: the route order over a fake shim on 127.0.0.1, a fake ECU behind
// a pseudo terminal and fixture sysfs trees; waits run on a virtual clock.

#include "Clock.h"
#include "FakeTcpEcu.h"
#include "FixtureMachine.h"
#include "FlashTestSupport.h"
#include "RealDfuSession.h"
#include "ShimSeams.h"
#include "SysfsRoots.h"
#include "fenkflash/EnterDfu.h"

#include <QDir>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;
using Bytes = std::vector<std::uint8_t>;
using flashtest::FixtureMachine;

namespace {

// Answers S, V and I like a running ECU; "reboot_dfu" calls onReboot.
struct EcuModel {
    // Leaving this empty gives an ECU that acknowledges the reboot and stays where it is, which
    // ecuIgnoresTheReboot relies on.
    std::function<void()> onReboot;
    // The first byte alone selects the reply, so an 'E' frame counts as a reboot whatever command
    // text follows it. The body must not be empty, because at(0) would throw; serve stops on an
    // empty body before calling this.
    Bytes answer(const Bytes &body) const
    {
        // The payload is made one byte longer than the data and filled with the status, then the
        // data overwrites everything from index 1. An empty string therefore still yields a
        // one-byte payload that holds just the status.
        const auto reply = [](std::uint8_t status, const std::string &data) {
            Bytes payload(data.size() + 1, status);
            std::copy(data.begin(), data.end(), payload.begin() + 1);
            return buildTsFrame(payload);
        };
        switch (body.at(0)) {
        case 'S': return reply(0, "rusEFI master.2026.01.f407");
        // The newline is part of the reply on purpose: shimRebootsTheEcu expects the version in
        // the report without it.
        case 'V': return reply(0, "2026.01.15\n");
        // The length of 10 is needed because the text contains NUL bytes, and a plain conversion
        // would stop after two characters. The literal is split because F407 are all hex digits
        // and would be swallowed by the \x00 escape. The byte 0x2A with the three zeroes after it
        // is the serial 42 that the tests expect.
        case 'I': return reply(0, std::string("\x01\x2A\x00\x00\x00" "F407\0", 10));
        case 'E':
            // Calling an empty std::function throws, so the hook is tested first. It runs before
            // the reply is built, so a device it plugs in is already present when the client reads
            // the acknowledgement.
            if (onReboot)
                onReboot();
            return reply(0, "");
        default: return reply(0x83, "");
        }
    }
};

// Returns the body of one frame: a two-byte length with the high byte first, the body, then four
// trailing bytes. An empty result stands for a timeout, a closed peer, an error or a frame of
// length zero, and serve treats them alike.
Bytes readFrame(int fd, bool socket)
{
    // A stream may hand over a frame in pieces, so this keeps reading until exactly n bytes are
    // there or the wait fails.
    const auto readSome = [&](std::uint8_t *p, std::size_t n) {
        std::size_t have = 0;
        while (have < n) {
            pollfd entry{fd, POLLIN, 0};
            // This wait is 3 seconds of real time, not of the virtual clock. It is also what ends
            // serve when the peer stays silent but keeps its end open.
            if (::poll(&entry, 1, 3000) <= 0)
                return false;
            // recv works on sockets only, so the pseudo terminal has to go through read.
            const ssize_t got = socket ? ::recv(fd, p + have, n - have, 0) : ::read(fd, p + have, n - have);
            if (got <= 0)
                return false;
            have += std::size_t(got);
        }
        return true;
    };
    Bytes header(2);
    if (!readSome(header.data(), 2))
        return {};
    // The bytes are promoted to int before the shift, so nothing is lost: 0x01 0x02 gives 258.
    const std::size_t length = std::size_t(header[0] << 8 | header[1]);
    // The four trailing bytes are consumed with the body so that the next call starts at a length
    // field; they are dropped from the result.
    Bytes rest(length + 4);
    if (!readSome(rest.data(), rest.size()))
        return {};
    return Bytes(rest.begin(), rest.begin() + std::ptrdiff_t(length));
}

// Serves the model on one file descriptor until the peer goes quiet.
void serve(int fd, bool socket, const EcuModel &model)
{
    while (true) {
        const Bytes body = readFrame(fd, socket);
        if (body.empty())
            return;
        const Bytes reply = model.answer(body);
        // Without MSG_NOSIGNAL, sending to a peer that has already closed would raise SIGPIPE and
        // end the whole test program. With it the call returns a negative value and the loop
        // stops.
        if ((socket ? ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) : ::write(fd, reply.data(), reply.size())) < 0)
            return;
    }
}

// The TS shim's TCP port: a fake ECU answering from the model.
class FakeShim : public FakeEcu {
public:
    // The model is captured by value, so the handler does not depend on the constructor's
    // argument. A change made to the caller's model afterwards is not seen, so onReboot has to be
    // set before the shim is built.
    explicit FakeShim(EcuModel model) : FakeEcu([model](int client) { serve(client, true, model); }) {}
};

// A port nothing listens on.
int closedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes bind pick a free one; getsockname then reads back which one
    // it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(s);
    // The socket never listened and is closed by now, so connecting to this port is refused at
    // once rather than timing out. The kernel stores the port in network byte order, hence the
    // conversion.
    return ntohs(address.sin_port);
}

// Collects progress messages in order. The callback holds a pointer to this object, so the object
// must stay in place for as long as the callback can be called.
struct Progress {
    QStringList messages;
    ProgressCallback callback()
    {
        return [this](const FlashProgress &p) { messages << QString::fromStdString(p.message); };
    }
};

FlashOptions options(int port)
{
    FlashOptions o;
    o.tsPort = port;
    o.timeoutSeconds = 2.0;
    return o;
}

} // namespace

// Tests install the virtual clock before calling enterDfu, so its waits need not pass in real
// time. Locals are destroyed in reverse order, so the scoped installation ends before the clock it
// was given. Traces and progress messages show which routes were tried.
class TestEnterDfu : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, so a bad trace line is reported against the test
    // that just ran.
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void alreadyInDfu()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        machine.plugDfuDevice();
        TraceCapture trace;
        Progress progress;
        FlashReport report;
        // The port is closed, so a shim attempt would leave a trace. The absence of TCP_OPEN_BEGIN
        // below proves that the DFU check comes first and ends the work.
        enterDfu(options(closedPort()), progress.callback(), report);
        QCOMPARE(progress.messages, QStringList{"already in DFU"});
        QVERIFY(trace.events("TS_LINK", "TCP_OPEN_BEGIN").isEmpty());
    }

    void manualModeWaitsOnly()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        TraceCapture trace;
        FlashOptions o = options(closedPort());
        o.manualDfu = true;
        FlashReport report;
        // The empty callback also checks that enterDfu runs without anyone listening for progress.
        QCOMPARE(thrownText([&] { enterDfu(o, {}, report); }),
                 QString("no STM32 DFU device (0483:df11). Hold BOOT and plug the USB cable."));
        QVERIFY(trace.events("TS_LINK", "TCP_OPEN_BEGIN").isEmpty());
        QCOMPARE(traceField(trace.events("DFU_DISCOVERY", "WAIT_END").front(), "found"), QString("false"));
    }

    void nothingReachable()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        TraceCapture trace;
        // The port is kept in a variable because the expected error text contains its number.
        const int port = closedPort();
        Progress progress;
        FlashReport report;
        const QString connect = QString("cannot connect to 127.0.0.1:%1: Connection refused").arg(port);
        QCOMPARE(thrownText([&] { enterDfu(options(port), progress.callback(), report); }),
                 "could not put the ECU in DFU mode (" + connect + "). Plug USB, or hold BOOT and reset.");
        QCOMPARE(traceField(trace.events("TS", "SHIM_REBOOT_ATTEMPT_FAILED").front(), "error"), connect);
        QVERIFY(progress.messages.contains("waiting for a manual DFU plug-in"));
        // The fixture has no serial port here, so there is nothing to take over and the shim must
        // be left alone.
        QVERIFY(!progress.messages.join('\n').contains("stopping ts_shim"));
    }

    void shimRebootsTheEcu()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        EcuModel model;
        // The device appears only once the shim has received the reboot command, so finding it
        // proves that the command arrived. The hook refers to machine, which is declared before
        // the shim and therefore outlives it.
        model.onReboot = [&] { machine.plugDfuDevice(); };
        FakeShim shim(model);
        TraceCapture trace;
        Progress progress;
        FlashReport report;
        enterDfu(options(shim.port), progress.callback(), report);
        QCOMPARE(report.ecuSignature, std::string("rusEFI master.2026.01.f407"));
        QCOMPARE(report.ecuVersion, std::string("2026.01.15"));
        QCOMPARE(report.ecuSerial, std::optional<std::uint32_t>(42));
        QCOMPARE(report.hardwareName, std::string("F407"));
        // Only the first four messages are pinned, because they show that the identity is read and
        // reported after the route is announced.
        QCOMPARE(progress.messages.mid(0, 4), (QStringList{QString("reboot_dfu via ts_shim 127.0.0.1:%1").arg(shim.port),
                                                           "ECU serial number: 42", "ECU version  2026.01.15",
                                                           "ECU  rusEFI master.2026.01.f407"}));
        QCOMPARE(trace.events("DFU_DISCOVERY", "WAIT_FOUND").size(), 1);
    }

    void serialRouteAfterTheShim()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        int master = -1, slave = -1;
        char name[256];
        // The slave's path stands in for the device node of ttyACM0. The test keeps its own slave
        // descriptor open so that the master does not see a hang-up whenever the flasher closes
        // the port.
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        machine.plugSerialPort("ttyACM0", name);
        EcuModel model;
        model.onReboot = [&] { machine.plugDfuDevice(); };
        std::thread ecu([&] { serve(master, false, model); });
        TraceCapture trace;
        Progress progress;
        FlashReport report;
        // With the shim port closed, the first route fails and the serial route must take over;
        // the two checks after the join confirm both halves.
        enterDfu(options(closedPort()), progress.callback(), report);
        ::close(slave);
        ::close(master);
        // The thread uses model and machine by reference, so it must finish before they go out of
        // scope.
        ecu.join();
        QCOMPARE(trace.events("TS", "SHIM_REBOOT_ATTEMPT_FAILED").size(), 1);
        QVERIFY(progress.messages.contains("reboot_dfu via " + machine.device("ttyACM0")));
        QCOMPARE(report.ecuSerial, std::optional<std::uint32_t>(42));
    }

    void ecuIgnoresTheReboot()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        int master = -1, slave = -1;
        char name[256];
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        machine.plugSerialPort("ttyACM0", name);
        // Neither model has an onReboot, so reboots are acknowledged but no DFU device appears. A
        // serve call returns after a quiet spell, and the second one keeps the ECU answering for
        // the later attempt.
        std::thread ecu([&] {
            serve(master, false, EcuModel{}); // first serial attempt
            serve(master, false, EcuModel{}); // after the shim was stopped
        });
        FakeShim shim(EcuModel{});
        TraceCapture trace;
        Progress progress;
        FlashReport report;
        const QString error = thrownText([&] { enterDfu(options(shim.port), progress.callback(), report); });
        ::close(slave);
        ::close(master);
        ecu.join();
        QCOMPARE(error, QString("could not put the ECU in DFU mode (reboot_dfu did not drop USB CDC. With 12 V present the "
                                "firmware refuses the jump unless allowDFUwithIgn is on.). Plug USB, or hold BOOT and reset."));
        QCOMPARE(progress.messages.filter("reboot_dfu via " + machine.device("ttyACM0")).size(), 2);
        // indexOf finds the first match, so this places the stop after the first serial attempt.
        // The count of two above ensures that this match exists and that a second attempt was
        // made.
        QVERIFY(progress.messages.indexOf("stopping ts_shim to take the serial port") >
                progress.messages.indexOf("reboot_dfu via " + machine.device("ttyACM0")));
        // One reboot goes through the shim and two over the serial port, one before and one after
        // the shim is stopped.
        QCOMPARE(trace.events("TS_PROTOCOL", "EXECUTE_BEGIN").size(), 3);
    }

    void busyPortStopsTheShimAndTriesAgain()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        int master = -1, slave = -1;
        char name[256];
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        machine.plugSerialPort("ttyACM0", name);
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test. A flock
        // lock belongs to this open file, so a second open of the same path conflicts with it even
        // inside one process.
        const int holder = ::open(name, O_RDWR | O_NOCTTY);
        QVERIFY(::flock(holder, LOCK_EX | LOCK_NB) == 0); // another program holds the port
        TraceCapture trace;
        Progress progress;
        FlashReport report;
        const QString error = thrownText([&] { enterDfu(options(closedPort()), progress.callback(), report); });
        ::close(holder);
        ::close(slave);
        ::close(master);
        QVERIFY2(error.contains("is busy (ts_shim or TunerStudio holding it?)"), qPrintable(error));
        QVERIFY(progress.messages.contains("stopping ts_shim to take the serial port"));
        const QStringList attempts = trace.events("TS", "SERIAL_REBOOT_ATTEMPT_FAILED");
        // The lock is never released during the call, so the retry after stopping the shim fails
        // as well and the busy error reaches the caller.
        QCOMPARE(attempts.size(), 2);
        QCOMPARE(traceField(attempts.front(), "busy"), QString("true"));
        QCOMPARE(trace.events("SHIM", "STOP_SCAN_END").size(), 1);
    }

    void hints()
    {
        FixtureMachine machine;
        // rfind with position 0 can match only at the start, so comparing with 0 is a starts-with
        // test.
        QVERIFY(dfuMissingHint(true).rfind("ECU left 0483:5740", 0) == 0);
        // The path cannot be opened, which shows that the hint depends on the port being listed
        // and not on talking to it.
        machine.plugSerialPort("ttyACM3", "/nonexistent");
        QVERIFY(dfuMissingHint(true).rfind("reboot_dfu did not drop USB CDC.", 0) == 0);
        QCOMPARE(dfuMissingHint(false), std::string("no 0483:df11"));
        machine.plugDfuDevice();
        QCOMPARE(dfuMissingHint(true), std::string());
        QVERIFY(isPortBusyMessage("/dev/ttyACM0 is BUSY"));
        QVERIFY(!isPortBusyMessage("No such file or directory"));
    }

    void ttyUsbWithoutIdsIsNotAnEcu()
    {
        FixtureMachine machine;
        machine.plugSerialPort("ttyUSB0", "/nonexistent");
        QVERIFY(!ecuCdcPortPresent());
        // ttyUSB0 is still plugged in, so the changed answer comes from ttyACM0 alone.
        machine.plugSerialPort("ttyACM0", "/nonexistent");
        QVERIFY(ecuCdcPortPresent());
    }

    void probeAfterFlash()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        FixtureMachine machine;
        int master = -1, slave = -1;
        char name[256];
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        machine.plugSerialPort("ttyACM0", name);
        std::thread ecu([&] { serve(master, false, EcuModel{}); });
        TraceCapture trace;
        Progress progress;
        FlashReport report;
        // This equals the serial in the model's 'I' reply, which is what makes the DFU_UID_COMPARE
        // record say true at the end.
        report.dfuSerial = 42;
        QVERIFY(waitForCdcPort({}, 5.0));
        QVERIFY(probeEcuAfterFlash(report, progress.callback(), FlashOptions{}));
        ::close(slave);
        ::close(master);
        ecu.join();
        QVERIFY(report.ecuAnswered);
        QCOMPARE(QString::fromStdString(report.postFlashPort), machine.device("ttyACM0"));
        QCOMPARE(progress.messages.last(), "SUCCESS  " + machine.device("ttyACM0") + "  2026.01.15");
        QCOMPARE(traceField(trace.events("ECU_IDENTITY", "DFU_UID_COMPARE").front(), "match"), QString("true"));
    }
};

// The guiless main needs no display. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEnterDfu)
#include "tst_enterdfu.moc"
