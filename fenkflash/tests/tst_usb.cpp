// The Linux USB transport over its open/ioctl table, and the traced requests.

#include "Clock.h"
#include "FlashTestSupport.h"
#include "UsbTransport.h"

#include <cerrno>
#include <deque>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

using namespace fenkflash;
using namespace fenkflash::detail;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// Plays a device file: each open and each claim or control request takes the
// next scripted outcome (an errno, or 0 for success); everything is recorded.
struct FakeUsbOs {
    std::deque<int> openErrors;
    std::deque<int> claimErrors;
    std::deque<int> controlErrors;
    int transferred = 0;
    std::vector<unsigned long> requests;
    std::vector<unsigned> disconnectedInterfaces;
    int closed = 0;

    UsbOsCalls calls()
    {
        return {[this](const char *, int) { return next(openErrors, 7); },
                [this](int, unsigned long request, void *argument) {
                    requests.push_back(request);
                    if (request == USBDEVFS_CLAIMINTERFACE)
                        return next(claimErrors, 0);
                    if (request == USBDEVFS_CONTROL)
                        return next(controlErrors, transferred);
                    if (request == USBDEVFS_IOCTL)
                        disconnectedInterfaces.push_back(unsigned(static_cast<usbdevfs_ioctl *>(argument)->ifno));
                    return 0;
                },
                [this](int) { return ++closed, 0; }};
    }

    static int next(std::deque<int> &errors, int success)
    {
        const int error = errors.empty() ? 0 : errors.front();
        if (!errors.empty())
            errors.pop_front();
        if (error == 0)
            return success;
        errno = error;
        return -1;
    }
};

// Answers every transfer through a function of (request type, request, value, index, length).
class ReplyTransport : public UsbTransport {
public:
    using Reply = std::function<std::vector<std::uint8_t>(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::uint16_t)>;
    explicit ReplyTransport(Reply reply) : m_reply(std::move(reply)) {}
    int controlTransfer(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::uint8_t *data, std::uint16_t length, int) override
    {
        ++transfers;
        const auto reply = m_reply(type, request, value, index, length);
        const std::size_t n = std::min<std::size_t>(reply.size(), length);
        std::copy_n(reply.begin(), n, data);
        return int(n);
    }
    void setAltSetting(std::uint8_t, std::uint8_t) override {}
    void claimInterface(std::uint8_t) override {}
    int transfers = 0;

private:
    Reply m_reply;
};

std::vector<std::uint8_t> utf16Descriptor(std::initializer_list<std::uint16_t> units)
{
    std::vector<std::uint8_t> bytes{std::uint8_t(2 + 2 * units.size()), 3};
    for (std::uint16_t unit : units) {
        bytes.push_back(std::uint8_t(unit));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    return bytes;
}

} // namespace

class TestUsb : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void openRetriesWhileUdevCatchesUp()
    {
        VirtualClock clock;
        ScopedClock installed(clock);
        TraceCapture trace;
        const double before = monotonicSeconds();
        FakeUsbOs os;
        os.openErrors = {EACCES, EACCES, EPERM, EACCES};
        LinuxUsb usb("/dev/bus/usb/001/007", os.calls());
        QCOMPARE(usb.fd, 7);
        QCOMPARE(monotonicSeconds() - before, 0.4);
        const QStringList retries = trace.events("USB_OS", "OPEN_RETRY");
        QCOMPARE(retries.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(traceField(retries[i], "attempt"), QString::number(i + 1));
        const QString ok = trace.events("USB_OS", "OPEN_OK").front();
        QCOMPARE(traceField(ok, "attempts"), QString("5"));
        QCOMPARE(traceField(ok, "udev_wait_ms"), QString("400"));
    }

    void openGivesUpAfterTwentyOneRefusals()
    {
        VirtualClock clock;
        ScopedClock installed(clock);
        TraceCapture trace;
        FakeUsbOs os;
        os.openErrors = std::deque<int>(30, EACCES);
        const QString message = thrownText([&] { LinuxUsb("/dev/bus/usb/001/007", os.calls()); });
        QVERIFY2(message.startsWith("cannot open /dev/bus/usb/001/007: Permission denied (errno=13). "), qPrintable(message));
        QVERIFY(message.contains("/etc/udev/rules.d/70-velmora-stm32-dfu.rules"));
        QVERIFY(message.endsWith("Set up USB access in Velmora, then replug."));
        QVERIFY(!message.contains("MODE"));
        QCOMPARE(os.openErrors.size(), std::size_t(9));
        QCOMPARE(trace.events("USB_OS", "OPEN_RETRY").size(), 20);
        QCOMPARE(traceField(trace.events("USB_OS", "OPEN_FAILED").front(), "attempts"), QString("21"));
    }

    void missingDeviceFileFailsAtOnce()
    {
        TraceCapture trace;
        QTemporaryDir dir;
        const QString path = dir.filePath("007");
        QCOMPARE(thrownText([&] { LinuxUsb(path.toStdString()); }),
                 "cannot open " + path + ": No such file or directory (errno=2).");
        QCOMPARE(traceField(trace.events("USB_OS", "OPEN_FAILED").front(), "attempts"), QString("1"));
        QVERIFY(trace.events("USB_OS", "OPEN_RETRY").isEmpty());
    }

    void ioctlOnRegularFileFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("not-a-device");
        QFile(path).open(QIODevice::WriteOnly);
        LinuxUsb usb(path.toStdString());
        QVERIFY(usb.fd >= 0);
        QCOMPARE(thrownText([&] { usb.claimInterface(0); }),
                 QString("USBDEVFS_CLAIMINTERFACE failed: Inappropriate ioctl for device (errno=25)"));
        QCOMPARE(thrownText([&] { usb.setAltSetting(0, 0); }),
                 QString("USBDEVFS_SETINTERFACE failed: Inappropriate ioctl for device (errno=25)"));
        std::uint8_t buffer[6];
        QCOMPARE(thrownText([&] { usb.controlTransfer(0xA1, 3, 0, 0, buffer, 6, 100); }),
                 QString("USB control transfer failed: Inappropriate ioctl for device (errno=25)"));
    }

    void claim_data()
    {
        QTest::addColumn<QList<int>>("claimErrors");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("detached");
        QTest::newRow("free interface") << QList<int>{} << "" << "false";
        QTest::newRow("driver bound, then detached") << QList<int>{EBUSY} << "" << "true";
        QTest::newRow("still busy") << QList<int>{EBUSY, EBUSY}
                                    << "USBDEVFS_CLAIMINTERFACE failed: Device or resource busy (errno=16)" << "";
    }
    void claim()
    {
        QFETCH(QList<int>, claimErrors);
        QFETCH(QString, detached);
        TraceCapture trace;
        FakeUsbOs os;
        os.claimErrors.assign(claimErrors.begin(), claimErrors.end());
        {
            LinuxUsb usb("/dev/bus/usb/001/007", os.calls());
            QCOMPARE(thrownText([&] { usb.claimInterface(0); }), FETCHED(QString, error));
        }
        QCOMPARE(os.closed, 1);
        QCOMPARE(os.disconnectedInterfaces.size(), claimErrors.isEmpty() ? std::size_t(0) : std::size_t(1));
        QCOMPARE(trace.events("USB_OS", "CLAIM_RETRY_DETACH").size(), claimErrors.isEmpty() ? 0 : 1);
        const QStringList ok = trace.events("USB_OS", "CLAIM_OK");
        QCOMPARE(ok.isEmpty() ? QString() : traceField(ok.front(), "detached_driver"), detached);
    }

    void control_data()
    {
        QTest::addColumn<QList<int>>("controlErrors");
        QTest::addColumn<int>("transferred");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("clearHalts");
        QTest::newRow("stall once") << QList<int>{EPIPE} << 6 << "" << 1;
        QTest::newRow("stall twice") << QList<int>{EPIPE, EPIPE} << 6 << "USB control transfer failed: Broken pipe (errno=32)" << 1;
        QTest::newRow("device gone") << QList<int>{ENODEV} << 6 << "USB control transfer failed: No such device (errno=19)" << 0;
        QTest::newRow("IN with nothing back") << QList<int>{} << 0 << "USB control IN transferred 0 bytes" << 0;
    }
    void control()
    {
        QFETCH(QList<int>, controlErrors);
        QFETCH(QString, error);
        QFETCH(int, clearHalts);
        TraceCapture trace;
        FakeUsbOs os;
        os.controlErrors.assign(controlErrors.begin(), controlErrors.end());
        os.transferred = FETCHED(int, transferred);
        LinuxUsb usb("/dev/bus/usb/001/007", os.calls());
        std::uint8_t buffer[6]{};
        QCOMPARE(thrownText([&] { usb.controlTransfer(0xA1, 3, 0, 0, buffer, 6, 60000); }), error);
        QCOMPARE(int(std::count(os.requests.begin(), os.requests.end(), USBDEVFS_CLEAR_HALT)), clearHalts);
        QCOMPARE(trace.events("USB_OS", "CONTROL_EPIPE_RETRY").size(), clearHalts);
        QCOMPARE(trace.events("USB_OS", "CONTROL_OK").size(), error.startsWith("USB control transfer failed") ? 0 : 1);
    }

    void controlInKeepsWhatCameBack()
    {
        TraceCapture trace;
        ReplyTransport device([](auto, auto, auto, auto, auto) { return std::vector<std::uint8_t>{1, 2, 3, 4}; });
        QCOMPARE(controlIn(device, 0x21, 3, 0, 0, 6, 60000), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        controlOut(device, 4, 0, 0, nullptr, 0);
        const QString begin = trace.events("USB_CONTROL", "BEGIN").front();
        QCOMPARE(traceField(begin, "request"), QString("DFU_GETSTATUS"));
        QCOMPARE(traceField(begin, "bm_request_type"), QString("0xA1"));
        QCOMPARE(traceField(trace.events("USB_CONTROL", "BEGIN").back(), "request"), QString("DFU_CLRSTATUS"));
        QCOMPARE(traceField(trace.events("USB_CONTROL", "BEGIN").back(), "timeout_ms"), QString("60000"));
    }

    void failedRequestsAreNamed()
    {
        TraceCapture trace;
        FakeUsbOs os;
        os.controlErrors = {ENODEV};
        LinuxUsb usb("/dev/bus/usb/001/007", os.calls());
        QVERIFY(!thrownText([&] { controlIn(usb, 0x21, 2, 5, 0, 64, 60000); }).isEmpty());
        const QString failed = trace.events("USB_CONTROL", "FAILED").front();
        QCOMPARE(traceField(failed, "request"), QString("DFU_UPLOAD"));
        QCOMPARE(traceField(failed, "w_value"), QString("0x0005"));
        QCOMPARE(traceField(failed, "error"), QString("USB control transfer failed: No such device (errno=19)"));
    }

    void stringDescriptors()
    {
        TraceCapture trace;
        const auto text = utf16Descriptor({'A', 'B', 'C', 0x00E9, 0});
        QCOMPARE(text.size(), std::size_t(12));
        ReplyTransport device([&](auto, auto, std::uint16_t value, auto, auto) {
            if (value == 0x0300)
                return std::vector<std::uint8_t>{4, 3, 0x07, 0x04};
            return text;
        });
        QCOMPARE(readStringDescriptor(device, 0), std::string());
        QCOMPARE(device.transfers, 0);
        QCOMPARE(readStringDescriptor(device, 2), std::string("ABC?"));
        QCOMPARE(traceField(trace.events("USB_CONTROL", "BEGIN").back(), "w_index"), QString("1031"));
    }

    void stringLanguageFallsBackToZero()
    {
        int probes = 0;
        ReplyTransport device([&](auto, auto, std::uint16_t value, std::uint16_t index, auto) -> std::vector<std::uint8_t> {
            if (value == 0x0300)
                return {}; // no language list: zero bytes
            if (index != 0) {
                ++probes;
                throw IoError("USB control transfer failed: Broken pipe (errno=32)");
            }
            return utf16Descriptor({'O', 'K'});
        });
        QCOMPARE(readStringDescriptor(device, 3), std::string("OK"));
        QCOMPARE(probes, 1);
    }
};

QTEST_GUILESS_MAIN(TestUsb)
#include "tst_usb.moc"
