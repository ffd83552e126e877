// The in-memory bootloader, the judging helpers, the MCU family and the DFU UID read.

#include "FlashTestSupport.h"
#include "fenkflash/McuFamily.h"

using namespace fenkflash;
using flashtest::TraceCapture;
using flashtest::traceField;

namespace {

// Tests a DFU device that keeps its flash in a byte vector, together with helpers that judge
// vectors, error texts and MCU names, and the read of the chip's UID over DFU. Most session tests
// prepare the memory with a known fill, run one operation and then look at the bytes directly, so
// a stray change shows up. The UID tests go through UidSession, which can fail the read, the
// restore or both, and compare the result with the trace and the restore count. Table tests take
// their rows from the matching _data slot.
FakeDfuSession f4Session(std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x100000, 0x37))
{
    return FakeDfuSession(parseDfuSeLayout(flashtest::f4Layout), std::move(memory), 1024);
}

// Answers the UID read with fixed bytes and counts the restores, which may fail.
class UidSession : public FakeDfuSession {
public:
    // The base gets an empty vector and sizes the flash from the layout, so reads outside the UID
    // range still have memory behind them.
    UidSession(std::vector<std::uint8_t> uid, bool readFails, bool restoreFails)
        : FakeDfuSession(parseDfuSeLayout(flashtest::f4Layout), {}, 1024), m_uid(std::move(uid)),
          m_readFails(readFails), m_restoreFails(restoreFails)
    {
    }
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length) override
    {
        // Counted before the possible throw, so a failed read is counted too.
        ++reads;
        if (m_readFails)
            throw IoError("USB control transfer failed: Broken pipe (errno=32)");
        // Just this address with a length of 12 yields the prepared bytes. They are returned as
        // they are, whatever their number, which lets a test deliver a short answer of eleven.
        if (address == 0x1FFF7A10u && length == 12)
            return m_uid;
        return FakeDfuSession::read(address, length);
    }
    void restoreIdle() override
    {
        // Counted before the throw, so uidRead can demand exactly one restore even when that
        // restore fails.
        ++restores;
        if (m_restoreFails)
            throw ProtocolError("DFU UID probe could not restore dfuIDLE");
    }
    int reads = 0;
    int restores = 0;

private:
    std::vector<std::uint8_t> m_uid;
    bool m_readFails;
    bool m_restoreFails;
};

std::vector<std::uint8_t> ascendingUid()
{
    std::vector<std::uint8_t> uid(12);
    for (std::uint8_t i = 0; i < 12; ++i)
        uid[i] = i;
    return uid;
}

} // namespace

class TestFakeSession : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void memorySizing_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("size");
        QTest::addColumn<uint>("base");
        // 0x100000 bytes are 1 MiB. A vector that is already long enough keeps its length, and a
        // longer one is not cut, as the 0x100010 row shows.
        QTest::newRow("1 MiB kept") << flashtest::f4Layout << 0x100000 << 0x100000 << 0x08000000u;
        QTest::newRow("empty grows to 1 MiB") << flashtest::f4Layout << 0 << 0x100000 << 0x08000000u;
        QTest::newRow("longer kept") << flashtest::f4Layout << 0x100010 << 0x100010 << 0x08000000u;
        // The higher region is listed first, yet the base must be the lower one. The memory then
        // runs to the end of the higher region, 0x08104000 - 0x08000000 = 0x104000, and so
        // includes the gap between them.
        QTest::newRow("lowest region is the base") << "@F /0x08100000/1*16Kg/0x08000000/1*16Kg" << 0 << 0x104000
                                                   << 0x08000000u;
        QTest::newRow("no regions") << "" << 5 << 5 << 0x08000000u;
    }
    void memorySizing()
    {
        QFETCH(QString, layout);
        // An empty layout text bypasses the parser and uses a layout without regions.
        MemoryLayout parsed = layout.isEmpty() ? MemoryLayout{} : parseDfuSeLayout(layout.toStdString());
        const FakeDfuSession session(std::move(parsed), std::vector<std::uint8_t>(std::size_t(FETCHED(int, given)), 0x37),
                                     1024);
        QCOMPARE(int(session.memory.size()), FETCHED(int, size));
        QCOMPARE(session.flashBase, FETCHED(uint, base));
        QCOMPARE(session.product(), std::string("fake"));
        QCOMPARE(session.serial(), std::string("test"));
        QCOMPARE(session.transferSize(), std::uint16_t(1024));
    }

    void addressChecks_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("writeError");
        QTest::addColumn<QString>("readError");
        QTest::newRow("below") << 0x07FFFFFFu << 1 << "fake DFU address 0x07FFFFFF is below flash"
                               << "fake DFU address 0x07FFFFFF is below flash";
        // The flash ends at 0x08000000 + 0x100000, so this address is one past the last byte. It
        // is refused even though no byte would move, which shows that the address is checked
        // before the length matters.
        QTest::newRow("zero bytes at the end") << 0x08100000u << 0 << "fake DFU address 0x08100000 is past flash"
                                               << "fake DFU address 0x08100000 is past flash";
        // The start is the last valid byte, but the second byte would land at 0x08100000, so the
        // range check has to refuse it.
        QTest::newRow("runs past the end") << 0x080FFFFFu << 2 << "fake DFU write past the end"
                                           << "fake DFU read past the end";
        QTest::newRow("last byte") << 0x080FFFFFu << 1 << "" << "";
    }
    void addressChecks()
    {
        QFETCH(uint, address);
        QFETCH(int, length);
        FakeDfuSession session = f4Session();
        const std::vector<std::uint8_t> data(std::size_t(length), 0xAB);
        QCOMPARE(thrownText([&] { session.write(address, data.data(), data.size()); }), FETCHED(QString, writeError));
        QCOMPARE(thrownText([&] { session.read(address, std::size_t(length)); }), FETCHED(QString, readError));
        // f4Session fills the memory with 0x37, so any 0xAB comes from the write. A refused write
        // must leave none at all, not even the part that would have fitted.
        const auto abs = std::count(session.memory.begin(), session.memory.end(), 0xAB);
        QCOMPARE(int(abs), FETCHED(QString, writeError).isEmpty() ? length : 0);
    }

    void eraseSectors_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<QString>("error");
        QTest::addColumn<uint>("from");
        QTest::addColumn<uint>("size");
        // The address lies 0x10 bytes into the second 16 KiB sector, and the whole sector from
        // 0x08004000 to 0x08007FFF must go.
        QTest::newRow("inside a sector erases all of it") << 0x08004010u << "" << 0x08004000u << 0x4000u;
        // Four sectors of 0x4000 bytes end just below 0x08010000, so this address belongs to no
        // region although the memory vector covers it.
        QTest::newRow("gap between regions") << 0x08010000u << "fake DFU: 0x08010000 is not erasable" << 0u << 0u;
        // The region exists, but its type letter is a and not g, which in a DfuSe layout means it
        // can be read but not erased.
        QTest::newRow("not erasable") << 0x08020000u << "fake DFU: 0x08020000 is not erasable" << 0u << 0u;
    }
    void eraseSectors()
    {
        QFETCH(uint, address);
        QFETCH(uint, from);
        QFETCH(uint, size);
        FakeDfuSession session(parseDfuSeLayout("@F /0x08000000/4*16Kg/0x08020000/1*16Ka"), {}, 1024);
        // Starting from zeroes makes an erased byte, 0xFF, stand out.
        std::fill(session.memory.begin(), session.memory.end(), 0x00);
        QCOMPARE(thrownText([&] { session.eraseSector(address); }), FETCHED(QString, error));
        for (std::size_t i = 0; i < session.memory.size(); ++i) {
            const std::uint32_t a = session.flashBase + std::uint32_t(i);
            // The error rows have from and size set to 0, so this is false for all addresses and
            // the loop demands that nothing changed.
            const bool erased = a >= from && a < from + size;
            if (session.memory[i] != (erased ? 0xFF : 0x00))
                QFAIL(qPrintable(QStringLiteral("byte at %1").arg(a, 8, 16)));
        }
    }

    void massEraseKeepsOtherBytes()
    {
        // 0xC010 bytes are two erasable sectors up to 0x8000, one read-only sector up to 0xC000,
        // and 0x10 bytes beyond the layout. Mass erase may touch the first part only; the other
        // two must keep 0x37.
        FakeDfuSession session(parseDfuSeLayout("@F /0x08000000/2*16Kg,1*16Ka"), std::vector<std::uint8_t>(0xC010, 0x37), 1024);
        session.massErase();
        QVERIFY(std::all_of(session.memory.begin(), session.memory.begin() + 0x8000, [](auto b) { return b == 0xFF; }));
        QVERIFY(std::all_of(session.memory.begin() + 0x8000, session.memory.end(), [](auto b) { return b == 0x37; }));
    }

    void progressFormsReportOnce()
    {
        FakeDfuSession session = f4Session();
        QList<QPair<qsizetype, qsizetype>> calls;
        const TransferProgress progress = [&](std::size_t done, std::size_t total) { calls.append({qsizetype(done), qsizetype(total)}); };
        const std::vector<std::uint8_t> data(3000, 0x11);
        session.writeWithProgress(0x08000000, data.data(), data.size(), progress);
        // 3000 bytes are more than the transfer size of 1024, yet the fake reports once, with the
        // finished total, and not block by block.
        QCOMPARE(calls, (QList<QPair<qsizetype, qsizetype>>{{3000, 3000}}));
        QCOMPARE(session.readWithProgress(0x08000000, 3000, progress), data);
        QCOMPARE(calls.size(), 2);
        // An empty callback must be accepted, and the unchanged count at the end covers this call
        // as well.
        session.writeWithProgress(0x08000000, data.data(), data.size(), {});
        // A read that fails must not report progress.
        QCOMPARE(thrownText([&] { session.readWithProgress(0x08100000, 1, progress); }),
                 QString("fake DFU address 0x08100000 is past flash"));
        QCOMPARE(calls.size(), 2);
    }

    void leaveKeepsSessionUsable()
    {
        FakeDfuSession session = f4Session();
        // The fake only notes that it left and for which address. Its memory stays open to reads
        // and writes, so a test can inspect the flash after the flasher has finished.
        session.leave(0x08000000);
        QVERIFY(session.left);
        QCOMPARE(session.leaveAddress, 0x08000000u);
        const std::uint8_t byte = 0x42;
        session.write(0x08000010, &byte, 1);
        QCOMPARE(session.read(0x08000010, 1), std::vector<std::uint8_t>{0x42});
    }

    void strictFlashRefusesRewrites()
    {
        // Starts with empty memory that the session fills as erased flash, so the first write is
        // accepted.
        flashtest::StrictFakeDfuSession session(parseDfuSeLayout(flashtest::f4Layout), {}, 1024);
        const std::uint8_t bytes[2] = {1, 2};
        session.write(0x08000000, bytes, 2);
        // The first write covered 0x08000000 and 0x08000001, so one byte at the second address
        // already counts as a rewrite.
        QCOMPARE(thrownText([&] { session.write(0x08000001, bytes, 1); }), QString("strict flash: 0x08000001 written twice"));
        // Changing the memory directly goes round the record of written addresses, so the refusal
        // here comes from the byte not being 0xFF.
        session.memory[0x100] = 0x00;
        QCOMPARE(thrownText([&] { session.write(0x08000100, bytes, 1); }), QString("strict flash: 0x08000100 is not erased"));
        // Erasing clears that record as well as the bytes, or the repeated write below would be
        // refused.
        session.eraseSector(0x08000000);
        session.write(0x08000000, bytes, 2);
    }

    void vectorsLookErased_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("erased");
        // A vector table needs eight bytes for its first two words, so a shorter buffer counts as
        // erased even if its contents look plausible.
        QTest::newRow("seven bytes") << QByteArray::fromHex("00000220C10100") << true;
        // The words are little-endian: a stack pointer of 0x20020000 and a reset vector of
        // 0x080001C1.
        QTest::newRow("plausible table") << QByteArray::fromHex("00000220C1010008") << false;
        QTest::newRow("stack pointer all ones") << QByteArray::fromHex("FFFFFFFFC1010008") << true;
        QTest::newRow("reset vector zero") << QByteArray::fromHex("0000022000000000") << true;
        QTest::newRow("only eight bytes count") << QByteArray::fromHex("00000220C1010008FFFFFFFFFFFFFFFF") << false;
    }
    void vectorsLookErased()
    {
        QFETCH(QByteArray, bytes);
        // The namespace is spelled out because this slot has the same name and would hide the
        // function under test.
        QCOMPARE(fenkflash::vectorsLookErased(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())),
                 FETCHED(bool, erased));
        // A null pointer counts as erased in spite of the length of 8, so it must not be read.
        QVERIFY(fenkflash::vectorsLookErased(nullptr, 8));
    }

    void deviceGoneMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("gone");
        QTest::newRow("no such device") << "USB control transfer failed: No such device (errno=19)" << true;
        QTest::newRow("broken pipe") << "USB control transfer failed: Broken pipe (errno=32)" << false;
        QTest::newRow("pipe is stalled") << "the pipe is stalled" << false;
        // The word pipe alone means a stall, but it must not mask the word disconnected in the
        // same message.
        QTest::newRow("pipe and disconnect") << "pipe closed: device disconnected" << true;
        QTest::newRow("has been reset") << "Device HAS BEEN RESET" << true;
        QTest::newRow("empty") << "" << false;
    }
    void deviceGoneMessages()
    {
        QFETCH(QString, message);
        QCOMPARE(isDeviceGoneMessage(message.toStdString()), FETCHED(bool, gone));
    }

    void mcuFamilies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("family"); // -1: refused
        // The numbers are the enumerator values, compared through a cast in the test; -1 marks
        // text that must be refused.
        QTest::newRow("F4") << "F4" << 1;
        QTest::newRow("f7") << "f7" << 2;
        QTest::newRow("H7") << "H7" << 3;
        QTest::newRow("h4") << "h4" << -1;
        // The text is not trimmed, so a blank after a valid name is refused.
        QTest::newRow("trailing blank") << "f4 " << -1;
        QTest::newRow("F") << "F" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void mcuFamilies()
    {
        QFETCH(QString, text);
        QFETCH(int, family);
        if (family < 0) {
            QCOMPARE(thrownText([&] { parseMcuFamily(text.toStdString()); }), QString("--dfu-uid expects f4, f7, or h7"));
            return;
        }
        const McuFamily parsed = parseMcuFamily(text.toStdString());
        QCOMPARE(int(parsed), family);
        QCOMPARE(QString(mcuFamilyName(parsed)), text.toLower());
        QVERIFY(uniqueIdAddress(parsed));
        // The value 7 belongs to none of the families tested above. It must give no UID address
        // and the name used for a disabled read, not a guess.
        QVERIFY(!uniqueIdAddress(McuFamily(7)));
        QCOMPARE(QString(mcuFamilyName(McuFamily(7))), QString("disabled"));
    }

    void uidRead_data()
    {
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("restoreFails");
        QTest::addColumn<QString>("result"); // decimal serial, "none", or the thrown message
        QTest::addColumn<QString>("unavailable");
        const QByteArray ascending = QByteArray::fromHex("000102030405060708090A0B");
        // The expected serial is computed with the same crc32 over the twelve bytes, so the row
        // fixes how the serial is derived from the UID and not a literal number.
        const std::uint32_t crc = crc32(reinterpret_cast<const std::uint8_t *>(ascending.constData()), 12);
        QTest::newRow("ascending bytes") << ascending << false << false << QString::number(crc) << "";
        QTest::newRow("all 0xFF") << QByteArray(12, '\xFF') << false << false << "none"
                                  << "DFU UID read returned only zeroes or 0xFF";
        QTest::newRow("eleven bytes") << QByteArray(11, 'x') << false << false << "none"
                                      << "DFU UID read did not return 12 bytes";
        QTest::newRow("read fails") << ascending << true << false << "none"
                                    << "USB control transfer failed: Broken pipe (errno=32)";
        // The read itself succeeds, so no DFU_UID_UNAVAILABLE record is expected, but the failed
        // restore still turns the good result into an error.
        QTest::newRow("restore fails after a good read") << ascending << false << true
                                                         << "DFU UID probe could not recover; reconnect the ECU before flashing" << "";
        // The failed read is recorded first, yet the caller is told about the failed restore,
        // because the device is then not ready for flashing.
        QTest::newRow("restore fails after a failed read") << ascending << true << true
                                                           << "DFU UID probe could not recover; reconnect the ECU before flashing"
                                                           << "USB control transfer failed: Broken pipe (errno=32)";
    }
    void uidRead()
    {
        QFETCH(QByteArray, uid);
        QFETCH(bool, restoreFails);
        QFETCH(QString, unavailable);
        TraceCapture trace;
        UidSession session(std::vector<std::uint8_t>(uid.begin(), uid.end()), FETCHED(bool, readFails), restoreFails);
        QString result;
        try {
            const auto serial = readDfuUid(session, McuFamily::F4);
            result = serial ? QString::number(*serial) : QStringLiteral("none");
        } catch (const ProtocolError &error) {
            result = error.what();
        }
        QCOMPARE(result, FETCHED(QString, result));
        // The return to idle is attempted exactly once in every row, after a good read and after a
        // failed one.
        QCOMPARE(session.restores, 1);
        const QStringList names = trace.eventNames();
        QCOMPARE(names.first(), QString("ECU_IDENTITY/DFU_UID_BEGIN"));
        // Exactly one of the two restore records may appear, depending on whether the restore
        // threw.
        QCOMPARE(names.contains("ECU_IDENTITY/DFU_UID_RECOVERY_FAILED"), restoreFails);
        QCOMPARE(names.contains("ECU_IDENTITY/DFU_UID_IDLE_RESTORED"), !restoreFails);
        const QStringList missing = trace.events("ECU_IDENTITY", "DFU_UID_UNAVAILABLE");
        QCOMPARE(missing.isEmpty() ? QString() : traceField(missing.front(), "error"), unavailable);
        // This holds only when a serial was returned, since "none" and the error text never equal
        // a decimal number. The hex and serial fields are therefore checked for the good read
        // alone.
        if (result == QString::number(crc32(reinterpret_cast<const std::uint8_t *>(uid.constData()), 12))) {
            const QString read = trace.events("ECU_IDENTITY", "DFU_UID_READ").front();
            QCOMPARE(traceField(read, "uid_hex"), QString("000102030405060708090A0B"));
            QCOMPARE(traceField(read, "ecu_serial_number"), result);
        }
    }

    void uidDisabledMakesNoRequest()
    {
        UidSession session(ascendingUid(), false, false);
        // A disabled family has to return before touching the device, so even the restore must not
        // be called.
        QVERIFY(!readDfuUid(session, McuFamily::Disabled));
        QCOMPARE(session.reads, 0);
        QCOMPARE(session.restores, 0);
    }
};

QTEST_GUILESS_MAIN(TestFakeSession)
#include "tst_fakesession.moc"
