// Failure classification and the closing records of a trace.

#include "FlashTestSupport.h"

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;

// Checks how a stage name and an error message turn into a failure code and a hint, and how a
// session closes its trace. The table tests take their rows from the slot with the same name plus
// _data, and cleanup runs after each row. The trace tests create a TraceCapture first, call
// traceFailure or traceSummary, and then compare the written lines, including their sequence
// numbers. The last test closes the trace first and checks that the same calls do not open one.
class TestFailure : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void classify_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        // The message decides here: the same stage with unknown text gives DFU_CONNECT_FAILED
        // further down.
        QTest::newRow("open refused") << "Connect DFU"
                                      << "cannot open /dev/bus/usb/001/007: Permission denied (errno=13). hint"
                                      << "USB_PERMISSION";
        QTest::newRow("not permitted in any stage") << "Program" << "x: Operation not permitted (errno=1)" << "USB_PERMISSION";
        QTest::newRow("driver text") << "Connect DFU" << "WinUSB init failed" << "WINDOWS_DFU_DRIVER";
        QTest::newRow("two devices") << "Enter DFU" << "2 STM32 DFU devices are plugged in; leave one"
                                     << "MULTIPLE_DFU_DEVICES";
        QTest::newRow("verify mismatch") << "Verify" << "verify mismatch at 0x08000010 (expected 0x01, got 0x02)"
                                         << "VERIFY_MISMATCH";
        // This shares the Verify stage with the row above, so the text must separate flash that
        // stayed erased from flash that holds a wrong byte.
        QTest::newRow("writes did not stick") << "Verify"
                                              << "flash at 0x08000000 is erased after programming (writes did not stick)"
                                              << "PROGRAM_DID_NOT_STICK";
        QTest::newRow("manifest") << "Start" << "leave DFU: device did not enter dfuMANIFEST" << "DFU_PROTOCOL_STATE";
        // The message matches both the status rule and the timeout rule, so the row fixes which of
        // them is tried first.
        QTest::newRow("status beats timeout") << "Erase" << "erase: DFU status 10 state 10 timed out"
                                              << "DFU_PROTOCOL_STATE";
        QTest::newRow("broken pipe anywhere") << "Erase" << "USB control transfer failed: Broken pipe (errno=32)"
                                              << "DFU_TRANSFER_STALL";
        // These three rows use one message in different stages. In Backup and Verify it counts as
        // a stalled transfer, in Program as a lost device, so this rule needs the stage as well as
        // the text.
        QTest::newRow("not functioning in backup") << "Backup" << "device not functioning" << "DFU_TRANSFER_STALL";
        QTest::newRow("not functioning in verify") << "Verify" << "device not functioning" << "DFU_TRANSFER_STALL";
        QTest::newRow("not functioning in program") << "Program" << "device not functioning" << "DFU_DEVICE_LOST";
        QTest::newRow("timed out") << "Erase" << "mass erase: timed out waiting for DFU idle" << "DFU_TIMEOUT";
        QTest::newRow("disappeared") << "Connect DFU" << "DFU device disappeared before connect" << "DFU_DEVICE_LOST";
        QTest::newRow("image span in any stage")
            << "Start" << "image span 0x08000000-0x08100020 is outside Internal Flash 0x08000000-0x08100000"
            << "IMAGE_INVALID";
        // The stage is about finding a file, yet the hex parser's wording is enough to blame the
        // image.
        QTest::newRow("hex message") << "Find image" << "fw.hex:3: checksum mismatch" << "IMAGE_INVALID";
        // From here on the message says nothing useful, so the stage alone picks the code.
        QTest::newRow("enter dfu stage") << "Enter DFU" << "something else" << "ENTER_DFU_FAILED";
        QTest::newRow("connect stage") << "Connect DFU" << "something else" << "DFU_CONNECT_FAILED";
        // Stage names are matched without regard to case.
        QTest::newRow("upper-case backup stage") << "BACKUP" << "something else" << "BACKUP_READ_FAILED";
        QTest::newRow("erase stage") << "Erase" << "something else" << "ERASE_FAILED";
        QTest::newRow("program stage") << "Program" << "something else" << "PROGRAM_FAILED";
        QTest::newRow("verify stage") << "Verify" << "something else" << "VERIFY_FAILED";
        // Restarting the shim has no code of its own and shares the one for leaving DFU.
        QTest::newRow("restart shim stage") << "Restart ts_shim" << "something else" << "LEAVE_DFU_FAILED";
        // A stage that has no fallback ends up unclassified instead of borrowing a neighbour's
        // code.
        QTest::newRow("wait for ECU") << "Wait for ECU" << "something else" << "UNCLASSIFIED_FAILURE";
        QTest::newRow("preflight") << "Preflight" << "something else" << "UNCLASSIFIED_FAILURE";
    }
    void classify()
    {
        QFETCH(QString, stage);
        QFETCH(QString, message);
        // Only the code is compared here; the hint texts have their own test.
        QCOMPARE(QString::fromStdString(classifyFailure(stage.toStdString(), message.toStdString()).code),
                 FETCHED(QString, code));
    }

    void usbHintsNameTheRuleFile()
    {
        const FailureClass permission = classifyFailure("Connect DFU", "Permission denied");
        QVERIFY(QString::fromStdString(permission.hint).contains("/etc/udev/rules.d/70-velmora-stm32-dfu.rules"));
        QVERIFY(QString::fromStdString(permission.hint).endsWith("Set up USB access in Velmora, then replug."));
        // The second failure is classified with an empty stage, so the driver text must be enough
        // by itself. Both hints are then held to the same two bans, although the second one's code
        // starts with WINDOWS.
        for (const FailureClass &c : {permission, classifyFailure("", "WinUSB init failed")}) {
            QVERIFY(!QString::fromStdString(c.hint).contains("MODE"));
            QVERIFY(!QString::fromStdString(c.hint).contains("Windows"));
        }
    }

    void failureRecordThenEnd_data()
    {
        // A C++ type cannot be a table column, so a number selects which exception the test
        // constructs.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("exception");
        QTest::newRow("protocol") << 0 << "ProtocolError";
        QTest::newRow("image") << 1 << "ImageError";
        QTest::newRow("discovery") << 2 << "DiscoveryError";
        QTest::newRow("plain flash error") << 3 << "FlashError";
        // A type outside the FlashError family is recorded under the general name and not as
        // std::runtime_error.
        QTest::newRow("outside the family") << 4 << "std::exception";
    }
    void failureRecordThenEnd()
    {
        QFETCH(int, kind);
        // The quotes inside the message are there to test escaping in the trace line.
        const std::string message = "verify mismatch at 0x08000000 (expected 0x01, got \"0x02\")";
        TraceCapture trace;
        // Stage and message are the same in all five cases, so the failure code must be too; only
        // the exception field may differ. The object is built directly in the call so that its
        // real type reaches traceFailure.
        switch (kind) {
        case 0: traceFailure("Verify", ProtocolError(message)); break;
        case 1: traceFailure("Verify", ImageError(message)); break;
        case 2: traceFailure("Verify", DiscoveryError(message)); break;
        case 3: traceFailure("Verify", FlashError(message)); break;
        default: traceFailure("Verify", std::runtime_error(message)); break;
        }
        const QStringList lines = trace.lines();
        // Three lines come from opening the trace, then one failure record and one closing record.
        // Numbering starts at zero, so lines[3] carries seq=3 and lines[4] carries seq=4.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[3].contains(" FENKFLASH_FAILURE seq=3 level=ERROR category=FAILURE event=FLASH_ABORTED "));
        QCOMPARE(traceField(lines[3], "failure_code"), QString("VERIFY_MISMATCH"));
        QCOMPARE(traceField(lines[3], "stage"), QString("Verify"));
        QCOMPARE(traceField(lines[3], "exception"), FETCHED(QString, exception));
        // In the file each inner quote is preceded by a backslash, and traceField returns the text
        // with it still there. The triple backslash in this literal stands for exactly that pair
        // of characters.
        QCOMPARE(traceField(lines[3], "message"), QString("verify mismatch at 0x08000000 (expected 0x01, got \\\"0x02\\\")"));
        // endsWith also rules out additional fields after the failure code.
        QVERIFY(lines[4].endsWith("FENKFLASH_SUMMARY seq=4 level=ERROR category=SESSION event=END outcome=\"FAILED\" failure_code=\"VERIFY_MISMATCH\""));
    }

    void summary_data()
    {
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("records");
        // Without fields there is no RESULT record, only END. With fields RESULT comes first, so
        // END stays the last line of the trace in both cases.
        QTest::newRow("no fields") << 0 << 1;
        QTest::newRow("two fields") << 2 << 2;
    }
    void summary()
    {
        QFETCH(int, fields);
        TraceCapture trace;
        TraceFields list;
        for (int i = 0; i < fields; ++i)
            list.push_back({"k" + std::to_string(i), "v"});
        traceSummary("SUCCESS", list);
        // Skips the three lines written when the trace was opened.
        const QStringList lines = trace.lines().mid(3);
        QCOMPARE(lines.size(), FETCHED(int, records));
        if (fields)
            QVERIFY(lines.front().endsWith("category=SESSION event=RESULT k0=\"v\" k1=\"v\""));
        // The last sequence number follows from the count: one record gives 2 + 1 = 3, two records
        // give 2 + 2 = 4.
        QVERIFY(lines.back().endsWith("FENKFLASH_SUMMARY seq=" + QString::number(2 + lines.size()) +
                                      " level=INFO category=SESSION event=END outcome=\"SUCCESS\""));
    }

    void nothingWithoutTrace()
    {
        // Closing first removes any trace that is still open, so the two calls below have nowhere
        // to write and must simply return.
        closeTrace();
        traceSummary("SUCCESS");
        traceFailure("Program", IoError("x"));
        QVERIFY(!traceIsOpen());
    }
};

QTEST_GUILESS_MAIN(TestFailure)
#include "tst_failure.moc"
