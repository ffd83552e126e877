// DfuSe layout strings, the flash plan and region slicing.

#include "FlashTestSupport.h"
#include "fenkflash/MemoryLayout.h"

using namespace fenkflash;

namespace {

// "name|address:count*size/flags,...;..." with runs of equal sectors folded.
QString describe(const MemoryLayout &layout)
{
    // Output is canonical: sizes in plain bytes, addresses as eight hex digits, flags as a decimal
    // number. Two strings that differ only in blanks, leading zeros or units therefore compare
    // equal, and the expected column of parses_data can be written by hand.
    QStringList regions;
    for (const MemoryRegion &region : layout.regions) {
        QStringList groups;
        // The loop header has no increment because i jumps to j at the end of the body. The inner
        // loop moves j at least one step, since a sector matches itself, so the outer loop ends.
        for (std::size_t i = 0; i < region.sectors.size();) {
            std::size_t j = i;
            // Both size and flags must match for a sector to join the run. In "2*16Ka,1*16Kg" the
            // sizes are equal but the flags are 1 and 7, so two groups come out.
            while (j < region.sectors.size() && region.sectors[j].size == region.sectors[i].size &&
                   region.sectors[j].flags == region.sectors[i].flags)
                ++j;
            groups << QStringLiteral("%1*%2/%3").arg(j - i).arg(region.sectors[i].size).arg(region.sectors[i].flags);
            i = j;
        }
        regions << QStringLiteral("%1:%2").arg(region.address, 8, 16, QLatin1Char('0')).arg(groups.join(','));
    }
    return QString::fromStdString(layout.name) + '|' + regions.join(';');
}

// One-span image whose content is the application byte pattern, so the plan finds real data at the
// image start and a test can predict each byte from its offset. The result is normalized, which a
// test must repeat if it adds spans afterwards.
Image imageAt(std::uint32_t address, std::size_t size)
{
    Image image;
    image.path = "fw.bin";
    image.spans = {{address, flashtest::applicationBytes(size)}};
    image.normalize();
    return image;
}

// What the flash holds before anything is erased: the application bytes of
// the test images from its start, as a read-only boot sector would.
std::vector<std::uint8_t> bootSectorFlash(std::uint32_t address, std::size_t length)
{
    // 2 MiB covers the largest layout used with this reader, two banks of 8*128 KiB from
    // 0x08000000. A larger layout needs a larger pattern, or the iterators below run past the end.
    const std::vector<std::uint8_t> app = flashtest::applicationBytes(0x200000);
    // The address must not lie below 0x08000000: the subtraction is unsigned and would wrap to a
    // huge offset.
    const std::size_t at = address - 0x08000000u;
    return std::vector<std::uint8_t>(app.begin() + std::ptrdiff_t(at), app.begin() + std::ptrdiff_t(at + length));
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Most cases are therefore table rows, and an expected error is a row whose message
// column is filled. Helpers added as private slots would be run as tests too.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so a malformed trace line is
    // reported against the row that caused it.
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void parses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("layout");
        // The flags number is the place of the type letter in the alphabet: g is 7, a is 1, e is
        // 5. By the cases further down, bit 2 means erasable and bit 4 writable, so g has both and
        // e lacks erasable.
        const QString f4 = "Internal Flash|08000000:4*16384/7,1*65536/7,7*131072/7";
        QTest::newRow("F4") << flashtest::f4Layout << f4;
        QTest::newRow("leading blanks") << QString("  \t") + flashtest::f4Layout << f4;
        // Blanks after a comma and a comma with no group behind it are accepted, and leading zeros
        // in counts and sizes do not matter: 04*016Kg is still 4*16384/7.
        QTest::newRow("blank after comma and trailing comma")
            << "@Internal Flash  /0x08000000/04*016Kg, 01*064Kg,07*128Kg," << f4;
        // A slash after the sector list opens another region with its own address. The two banks
        // touch at 0x08100000 but stay separate regions.
        QTest::newRow("two banks") << "@Internal Flash /0x08000000/8*128Kg/0x08100000/8*128Kg"
                                   << "Internal Flash|08000000:8*131072/7;08100000:8*131072/7";
        // The letter b can be a unit or a type. After K it can only be the type, which gives flags
        // 2; the rejected row "b is the unit" shows the same letter without K.
        QTest::newRow("erasable-only needs a unit") << "@Option Bytes /0x1FFFC000/01*016Kb"
                                                    << "Option Bytes|1fffc000:1*16384/2";
        // Covers the far end of the letter range, z giving 26, together with the M unit and an
        // upper-case 0X prefix.
        QTest::newRow("later letters and megabytes") << "@X/0X100/2*1Mz" << "X|00000100:2*1048576/26";
        QTest::newRow("text after @ ignored") << "@A/0x0/1*4Ka@anything at all" << "A|00000000:1*4096/1";
        QTest::newRow("empty name") << "@/0x20000000/1*16Ke" << "|20000000:1*16384/5";
        // Sits exactly on the limit of 65536 sectors; the rejected rows go over it.
        QTest::newRow("most sectors a layout may list") << "@F/0x0/65536*1Ka" << "F|00000000:65536*1024/1";
    }
    void parses()
    {
        QFETCH(QString, text);
        QCOMPARE(describe(parseDfuSeLayout(text.toStdString())), FETCHED(QString, layout));
    }

    void rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // This message quotes the whole input, while the others name only the fault that was met.
        QTest::newRow("no @") << "Internal Flash /0x08000000/1*16Kg"
                              << "DfuSe string does not start with '@': Internal Flash /0x08000000/1*16Kg";
        QTest::newRow("ends after the name") << "@Internal Flash  " << "DfuSe string: no memory regions";
        QTest::newRow("nothing after the address slash") << "@F /0x08000000/" << "DfuSe string: region with no sectors";
        QTest::newRow("blank before the slash") << "@F /0x08000000 /1*16Kg"
                                                << "DfuSe string: expected /<sectors> after the region address";
        QTest::newRow("no address") << "@F /zz/1*16Kg" << "DfuSe string: expected a hex address";
        QTest::newRow("no star") << "@F /0x0/16Kg" << "DfuSe string: expected <count>*<size>";
        QTest::newRow("no size") << "@F /0x0/1*Kg" << "DfuSe string: expected sector size";
        // The size ends at the blank, so the blank itself is read as the type character and is
        // what the message quotes.
        QTest::newRow("blank before the type") << "@F /0x0/1*256 e" << "DfuSe string: bad sector type ' '";
        // With no K or M before it, b is taken as the byte unit, which leaves nothing for the
        // type.
        QTest::newRow("b is the unit") << "@F /0x0/1*256b" << "DfuSe string: missing sector type";
        QTest::newRow("zero count") << "@F /0x0/0*16Kg" << "DfuSe string: zero-size sector";
        QTest::newRow("zero size") << "@F /0x0/1*0Kg" << "DfuSe string: zero-size sector";
        // 0xFFFF0000 plus 2*64 KiB is 0x100010000, beyond 32 bits. A single sector would end
        // exactly at 0x100000000, with 0xFFFFFFFF as its last byte.
        QTest::newRow("region past the address space")
            << "@F /0xFFFF0000/2*64Kg" << "DfuSe string: region at 0xFFFF0000 runs past address 0xFFFFFFFF";
        // The product of count and size is far beyond 32 bits. The range must be checked without
        // letting the arithmetic wrap, or a count like this could look like a small region that
        // fits.
        QTest::newRow("huge count") << "@F /0x08000000/99999999999*1Mg"
                                    << "DfuSe string: region at 0x08000000 runs past address 0xFFFFFFFF";
        // Within the address space, but hundreds of millions of sectors to keep.
        QTest::newRow("one-byte sectors") << "@F /0x0/550555552*1x" << "DfuSe string: more than 65536 sectors";
        // The limit applies to the layout as a whole: 65535 sectors pass in the first region, and
        // the two of the second bring the total to 65537.
        QTest::newRow("sectors over two regions")
            << "@F /0x0/65535*1Ka/0x10000000/2*1Ka" << "DfuSe string: more than 65536 sectors";
    }
    void rejects()
    {
        QFETCH(QString, text);
        // The parsed layout is dropped because only the text of the exception matters here.
        QCOMPARE(thrownText([&] { parseDfuSeLayout(text.toStdString()); }), FETCHED(QString, message));
    }

    void internalFlashNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("flash");
        QTest::newRow("Internal Flash") << "Internal Flash" << true;
        // The name check ignores case, and the next row shows that "Flash" alone is enough.
        QTest::newRow("capitals") << "INTERNAL FLASH" << true;
        QTest::newRow("just Flash") << "Flash" << true;
        QTest::newRow("option bytes") << "Option Bytes" << false;
        QTest::newRow("empty") << "" << false;
    }
    void internalFlashNames()
    {
        QFETCH(QString, name);
        QCOMPARE(isInternalFlash(name.toStdString()), FETCHED(bool, flash));
    }

    void findsSectorsAndErasableOnes()
    {
        // Sectors start at 0x08000000, 0x08004000 and 0x08008000, then at 0x08100000 after a gap.
        // Only the last of the first region and the one in the second are of type g, hence two
        // erasable ones.
        const MemoryLayout layout = parseDfuSeLayout("@Flash /0x08000000/2*16Ka,1*16Kg/0x08100000/1*16Kg");
        // An address inside a sector finds that sector, not only its start address: 0x08004001
        // belongs to the one at 0x08004000.
        QCOMPARE(layout.findSector(0x08004001)->address, 0x08004000u);
        // Region ends are exclusive. Three sectors of 0x4000 end at 0x0800C000, so that address
        // already lies in the gap.
        QVERIFY(!layout.findSector(0x0800C000));
        QCOMPARE(erasableSectors(layout).size(), std::size_t(2));
        // The range end is exclusive too, and touching a sector by one byte selects it whole:
        // 0x08008001 reaches just the first byte of the sector at 0x08008000.
        QCOMPARE(erasableSectorsIn(layout, 0x08000000, 0x08008001).size(), std::size_t(1));
        // An empty range selects nothing, even where its address is the start of an erasable
        // sector.
        QVERIFY(erasableSectorsIn(layout, 0x08100000, 0x08100000).empty());
    }

    void thousandByteExample_data()
    {
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<int>("chunkBytes");
        // Two paddings add up here. 1000 bytes aligned to 32 make 1024, which fills a 1024-byte
        // block exactly but only half of a 2048-byte one, so the second row grows to 2048.
        QTest::newRow("transfer 1024") << 1024 << 1024;
        QTest::newRow("transfer 2048 pads the block") << 2048 << 2048;
    }
    void thousandByteExample()
    {
        QFETCH(int, transferSize);
        const FlashPlan plan = buildFlashPlan(parseDfuSeLayout(flashtest::f4Layout), imageAt(0x08000000, 1000), 32,
                                              std::uint16_t(transferSize));
        // All 4+1+7 sectors of the layout are erased although the image touches only the first, so
        // nothing of a longer, older program stays behind.
        QCOMPARE(plan.eraseSectors.size(), std::size_t(12));
        QCOMPARE(plan.writes.size(), std::size_t(1));
        QCOMPARE(plan.writes[0].data.size(), std::size_t(FETCHED(int, chunkBytes)));
        // writeBytes counts what is sent, padding included, not the 1000 bytes of the image.
        QCOMPARE(plan.writeBytes, std::uint64_t(plan.writes[0].data.size()));
        QCOMPARE(plan.writes[0].data[999], flashtest::applicationBytes(1000)[999]);
        // Padding has to be 0xFF, the value of erased flash, so that it programs nothing. The last
        // image byte is checked just before, so the border at offset 1000 is covered from both
        // sides.
        QVERIFY(std::all_of(plan.writes[0].data.begin() + 1000, plan.writes[0].data.end(), [](auto b) { return b == 0xFF; }));
    }

    void flashEndBounds_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lastChunk");
        QTest::addColumn<QString>("message");
        const uint end = 0x08100000;
        // With a vector table at the flash start: the image runs from there.
        QTest::newRow("ends at the flash end on a block boundary") << end - 4096 << 4096 << 2048 << "";
        QTest::newRow("ends at the flash end, the vector table erased") << end - 4096 << 4096 << 0
            << "image leaves no vector table at 0x08000000: after the erase and the write the flash there would read FF FF "
               "FF FF FF FF FF FF, which is erased flash, and the ECU would not start";
        // The session sends whole blocks: a last block cut short by the flash
        // end would still be sent in full, past it.
        // The session sends whole blocks: where a last block cut short by the
        // flash end would be sent in full past it, the blocks end at the end.
        QTest::newRow("ends at the flash end inside a block") << end - 3000 << 3000 << 2048 << "";
        // 1000 bytes align to 1024, half a block. Sent from 0x080FFC00, a whole block would end at
        // 0x08100400, so it has to begin at 0x080FF800.
        QTest::newRow("last block would pass the end") << end - 1024 << 1000 << 2048 << "";
        // The message shows the aligned span, not the given one: 0x080FF448 goes down to
        // 0x080FF440, and the end 0x08100001 goes up to 0x08100020.
        QTest::newRow("one byte beyond") << end - 3000 << 3001 << 0
                                         << "image span 0x080FF440-0x08100020 is outside Internal Flash 0x08000000-0x08100000";
        QTest::newRow("below the flash") << 0x07FFFFE0u << 64 << 0
                                         << "image span 0x07FFFFE0-0x08000020 is outside Internal Flash 0x08000000-0x08100000";
    }
    void flashEndBounds()
    {
        QFETCH(uint, address);
        QFETCH(int, size);
        QFETCH(QString, message);
        const MemoryLayout layout = parseDfuSeLayout(flashtest::f4Layout);
        FlashPlan plan;
        Image image = imageAt(address, std::size_t(size));
        // Rows that should succeed get 64 application bytes at the flash start, since a plan that
        // leaves the vector table erased is refused. Rows that expect an error go in without them,
        // which is what makes the "vector table erased" row fail.
        if (message.isEmpty()) {
            image.spans.insert(image.spans.begin(), {0x08000000, flashtest::applicationBytes(64)});
            image.normalize();
        }
        // The plan is assigned inside the lambda, so it stays empty when an exception is expected;
        // the checks on writes.back() must run only for rows without a message.
        QCOMPARE(thrownText([&] { plan = buildFlashPlan(layout, image, 32, 2048); }), message);
        if (message.isEmpty()) {
            QCOMPARE(int(plan.writes.back().data.size()), FETCHED(int, lastChunk));
            QVERIFY(plan.writes.back().address + plan.writes.back().data.size() <= 0x08100000u);
        }
    }

    void planRejects_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<QString>("message");
        QTest::newRow("transfer size 0") << flashtest::f4Layout << 0x08000000u << 0 << "DFU wTransferSize is 0";
        // Type a gives flags 1, readable only, so there is no sector the plan could erase.
        QTest::newRow("nothing erasable") << "@Internal Flash /0x08000000/4*16Ka" << 0x08000000u << 2048
                                          << "Internal Flash advertises no erasable sectors";
        // Type c gives flags 3: the first sector can be erased but not written. Unlike a sector
        // that is kept, it would lose its content, so the image's bytes cannot be left out there.
        QTest::newRow("first byte not writable") << "@Internal Flash /0x08000000/1*16Kc,3*16Kg" << 0x08000000u << 2048
                                                 << "image address 0x08000000 is not writable Internal Flash";
    }
    void planRejects()
    {
        QFETCH(QString, layout);
        QFETCH(uint, address);
        const MemoryLayout parsed = parseDfuSeLayout(layout.toStdString());
        Image image;
        image.path = "fw.bin";
        image.spans = {{address, flashtest::applicationBytes(4096)}};
        image.normalize();
        QCOMPARE(thrownText([&] { buildFlashPlan(parsed, image, 32, std::uint16_t(FETCHED(int, transferSize))); }),
                 FETCHED(QString, message));
    }

    // Every byte the session sends, padding included, lies in an erasable and
    // writable sector inside the flash, no address is sent twice, and every
    // byte of the image lands in such a sector; else the plan refuses it,
    // naming the address.
    void sessionBlocks_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("spans");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<QString>("message");
        // The layouts differ in where the sectors that cannot be erased lie and whether regions
        // touch. twoBanks has a gap from 0x08080000 to 0x08100000, while the banks of h7 join at
        // 0x08100000, so a block that runs over the end of a bank meets a hole in one and live
        // flash in the other.
        const QString protectedBoot = "@Internal Flash /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg";
        const QString twoBanks = "@Internal Flash /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg";
        const QString h7 = "@Internal Flash /0x08000000/08*128Kg/0x08100000/08*128Kg";
        const QString readOnlyThird = "@Internal Flash /0x08000000/02*016Kg,01*016Ka,01*016Kg,01*064Kg,07*128Kg";
        const QString readOnlyLast = "@Internal Flash /0x08000000/04*016Kg,01*064Kg,06*128Kg,01*128Ka";
        // Blocks that would run past the end of flash from the first byte end
        // at the end instead, starting earlier on erased flash.
        QTest::newRow("a span ending at the flash end off the block grid, after a kept boot sector")
            << protectedBoot << "08000000+0x4000 080FF100+3840" << 2048 << "";
        QTest::newRow("a kept first 32 KiB, a span off the block grid to the flash end")
            << "@Internal Flash /0x08000000/01*032Ka,03*032Kg,01*128Kg,03*256Kg" << "08000000+0x8000 080FF120+3808"
            << 2048 << "";
        // 0xF7E00 bytes are 991.5 blocks of 1024. Moving the start back by half a block reaches
        // 0x08008000, exactly the end of the kept sector, so there is just enough room.
        QTest::newRow("a kept first 32 KiB, the rest of the flash off the block grid")
            << "@Internal Flash /0x08000000/01*032Ka,03*032Kg,01*128Kg,03*256Kg" << "08000000+0x8000 08008200+0xF7E00"
            << 1024 << "";
        // 341 blocks of 3072 end at 0x080FFC00, and the next would reach 0x08100800. The blocks
        // cannot start earlier either, because the image already begins at the flash start.
        QTest::newRow("the whole flash on a grid that does not divide it") << flashtest::f4Layout << "08000000+0x100000" << 3072
            << "image block 0x080FFC00-0x08100800 runs past the end of flash at 0x08100000 (the bootloader takes whole 3072-byte blocks)";
        QTest::newRow("last block ends at the end of flash") << protectedBoot << "080FF000+4096" << 2048 << "";
        QTest::newRow("image bytes between regions") << twoBanks << "08000000+4096 08090000+1024 08100000+256" << 2048
            << "image address 0x08090000 lies between Internal Flash regions";
        QTest::newRow("fill between regions is not sent") << twoBanks << "08000000+4096 08100000+256" << 2048 << "";
        // A backup of the whole flash holds 0xFF between its regions.
        QTest::newRow("erased bytes between regions are fill") << twoBanks << "08000000+4096 0807FF00+0x80300:ff" << 2048 << "";
        QTest::newRow("one byte of data among erased ones between regions") << twoBanks
            << "08000000+4096 0807FF00+0x80300:ff 080A0000+1" << 2048 << "image address 0x080A0000 lies between Internal Flash regions";
        QTest::newRow("a bank start off the block grid") << twoBanks << "08000000+64 08000820+4096 0807FC00+512 08100000+256"
            << 2048 << "";
        // 0x7FE00 bytes are 170.5 blocks of 3072. The last one starts at 0x0807F800 and would end
        // at 0x08080400, inside the gap.
        QTest::newRow("last block of a bank runs into the gap") << twoBanks << "08000000+0x7FE00 08100000+256" << 3072
            << "image block 0x0807F800-0x08080400: 0x08080000 lies between Internal Flash regions";
        // Wherever a sector the erase keeps lies, the image's bytes there are
        // left out of the write when the flash holds them already, and
        // refused with their address when it does not; fill over it is not sent.
        QTest::newRow("a read-only middle sector that holds the image's bytes") << readOnlyThird << "08000000+65536" << 2048 << "";
        QTest::newRow("a read-only middle sector that holds other bytes") << readOnlyThird
            << "08000000+0x8000 08008000+0x4000:5a 0800C000+4096" << 2048
            << "image address 0x08008000 lies in the sector 0x08008000-0x0800C000, which cannot be erased or written, and "
               "the flash there holds 0x03, not the image's 0x5A";
        QTest::newRow("fill over a read-only sector") << readOnlyThird << "08000000+4096 0800C000+4096" << 2048 << "";
        QTest::newRow("a read-only last sector that holds the image's bytes") << readOnlyLast << "08000000+0x100000" << 2048 << "";
        QTest::newRow("a read-only last sector that holds other bytes") << readOnlyLast << "08000000+0xE0000 080E0000+0x20000:5a"
            << 2048 << "image address 0x080E0000 lies in the sector 0x080E0000-0x08100000, which cannot be erased or written, "
                       "and the flash there holds 0x03, not the image's 0x5A";
        QTest::newRow("read-only sectors first, in the middle and last")
            << "@Internal Flash /0x08000000/01*016Ka,01*016Kg,01*016Ka,01*016Kg,01*064Kg,06*128Kg,01*128Ka" << "08000000+0x100000"
            << 2048 << "";
        // A 16 KiB stretch between two kept sectors takes no whole number of
        // 1536-byte blocks: the last one would reach into the kept sector.
        QTest::newRow("a stretch between kept sectors that blocks cannot fill")
            << "@Internal Flash /0x08000000/01*016Ka,01*016Kg,01*016Ka,01*016Kg,01*064Kg,06*128Kg,01*128Ka" << "08000000+0x100000"
            << 1536 << "image block 0x08007C00-0x08008200: 0x08008000 is not writable Internal Flash";
        // Type e gives flags 5: writable but not erasable. Such a sector is kept just like a
        // read-only one, because the plan programs only what it has erased.
        QTest::newRow("a sector that cannot be erased and holds the image's bytes")
            << "@Internal Flash /0x08000000/01*016Kg,01*016Ke,02*016Kg" << "08000000+40000" << 2048 << "";
        // At the end of the image, a sector the erase keeps is left when the
        // flash already holds its bytes.
        QTest::newRow("last sector cannot be erased and holds the image's bytes")
            << "@Internal Flash /0x08000000/01*016Kg,01*016Ke,02*016Kg" << "08000000+20000" << 2048 << "";
        // Bank 1 holds 682 whole blocks of 1536 bytes and a part of another, from 0x080FFC00. Sent
        // whole, that one ends at 0x08100200, while the image's last 24 bytes open a new block at
        // 0x08100000.
        QTest::newRow("padding runs into the next bank's first block") << h7 << "08000000+1048600" << 1536
            << "image writes 0x08100000-0x08100200 twice: the padded DFU block at 0x080FFC00 runs into the block at 0x08100000 (would double-program H7 flash)";
        QTest::newRow("across the banks on the block grid") << h7 << "08000000+1050000" << 2048 << "";
        // The plan pads its last block only up to the end of the bank: the
        // session sends that block whole, once, and nothing more in bank 2.
        QTest::newRow("ends unaligned at the bank boundary, no byte in bank 2") << h7 << "08000000+1048560" << 1536 << "";
        QTest::newRow("ends at the bank boundary on a grid that does not divide it") << h7 << "08000000+1048576" << 1536 << "";
        QTest::newRow("the boot sector holds other bytes than the image") << protectedBoot << "08000000+4096:5a" << 2048
            << "image address 0x08000000 lies in the sector 0x08000000-0x08004000, which cannot be erased or written, and "
               "the flash there holds 0x00, not the image's 0x5A";
        QTest::newRow("a whole-flash backup leaves the boot sector") << protectedBoot << "08000000+0x100000" << 2048 << "";
        // The image's only bytes are already in the kept sector, so no writes remain; that is an
        // error and not an empty plan.
        QTest::newRow("nothing but the boot sector") << protectedBoot << "08000000+0x4000" << 2048
            << "nothing to program inside Internal Flash";
        // Erased fill at the end of bank 1 up to the gap, with the bytes past it.
        QTest::newRow("erased tail between regions") << twoBanks << "08000000+4096 08080000+0x200:ff" << 2048 << "";
        QTest::newRow("image ending in the gap names the gap") << twoBanks << "08000000+4096 08090000+1024" << 2048
            << "image address 0x08090000 lies between Internal Flash regions";
        QTest::newRow("vector table left erased by a raw image at 0x08004000") << flashtest::f4Layout << "08004000+0xFC000" << 2048
            << "image leaves no vector table at 0x08000000: after the erase and the write the flash there would read FF FF "
               "FF FF FF FF FF FF, which is erased flash, and the ECU would not start";
        QTest::newRow("bank 2 only") << h7 << "08100000+4096" << 2048
            << "image leaves no vector table at 0x08000000: after the erase and the write the flash there would read FF FF "
               "FF FF FF FF FF FF, which is erased flash, and the ECU would not start";
    }
    void sessionBlocks()
    {
        QFETCH(QString, message);
        const MemoryLayout layout = parseDfuSeLayout(FETCHED(QString, layout).toStdString());
        const Image image = flashtest::spansImage(FETCHED(QString, spans));
        const auto transferSize = std::uint16_t(FETCHED(int, transferSize));
        FlashPlan plan;
        // The reader passed last tells the plan what the flash holds before the erase. Sectors
        // that stay are compared against it, which decides between leaving the image's bytes out
        // and refusing the image.
        QCOMPARE(thrownText([&] { plan = buildFlashPlan(layout, image, 32, transferSize, bootSectorFlash); }), message);
        if (!message.isEmpty())
            return;
        // Kept sectors hold what the flash held: the image's bytes there.
        for (const FlashSector &kept : plan.keptSectors)
            QVERIFY(!(kept.flags & SectorErasable));
        // What the session will send: each run of chunks that follow each
        // other, region by region, in whole blocks from each part's start.
        std::uint64_t end = 0;
        // The highest region end counts as the end of flash. It is kept in 64 bits, as are the
        // runs, so adding a block length near the top of the address space cannot wrap.
        for (const MemoryRegion &region : layout.regions)
            end = std::max<std::uint64_t>(end, region.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        for (const ImageSpan &chunk : plan.writes) {
            // Chunks that follow each other are one stream to the session, so only the end of a
            // run gets padded. Rounding up each chunk by itself would report overlaps that never
            // occur.
            if (!runs.empty() && runs.back().second == chunk.address)
                runs.back().second += chunk.data.size();
            else
                runs.push_back({chunk.address, chunk.address + chunk.data.size()});
        }
        std::uint64_t lastEnd = 0;
        // Each run is cut at region borders because the block grid restarts at every region. For
        // the 1048560-byte row the part is 1048576 bytes, rounded up to 683*1536 = 1049088, so
        // sentEnd is 0x08100200.
        for (const auto &[runStart, runEnd] : runs)
            for (const MemoryRegion &region : layout.regions) {
                const std::uint64_t from = std::max<std::uint64_t>(region.address, runStart);
                const std::uint64_t to = std::min<std::uint64_t>(region.end(), runEnd);
                if (from >= to)
                    continue;
                const std::uint64_t sentEnd = from + (to - from + transferSize - 1) / transferSize * transferSize;
                // The comparison uses the padded end of the part before, so padding that reaches
                // into a later part counts as writing twice.
                QVERIFY(from >= lastEnd);
                QVERIFY(sentEnd <= end);
                // A step of 32 is the alignment of the plan and far below the smallest sector, 16
                // KiB, so no sector under a block can be stepped over.
                for (std::uint64_t a = from; a < sentEnd; a += 32) {
                    const auto sector = layout.findSector(std::uint32_t(a));
                    QVERIFY(sector && (sector->flags & (SectorErasable | SectorWritable)) == (SectorErasable | SectorWritable));
                }
                lastEnd = sentEnd;
            }
        // Every byte of the image outside the kept sectors is written.
        for (const ImageSpan &span : image.spans)
            for (std::size_t i = 0; i < span.data.size(); i += 61) {
                const std::uint64_t a = span.address + i;
                const auto sector = layout.findSector(std::uint32_t(a));
                // Bytes in a gap or in a kept sector are not expected in the writes: in a row that
                // succeeds they are fill or already in the flash.
                if (!sector || !(sector->flags & SectorErasable))
                    continue;
                const auto chunk = std::find_if(plan.writes.begin(), plan.writes.end(), [&](const ImageSpan &c) {
                    return a >= c.address && a < c.address + c.data.size();
                });
                // Has to come before the comparison below, which dereferences the iterator.
                QVERIFY(chunk != plan.writes.end());
                QCOMPARE(chunk->data[std::size_t(a - chunk->address)], span.data[i]);
            }
    }

    void overlappingRecordsNeverWriteTwice()
    {
        Image image;
        image.path = "fw.hex";
        image.spans = {{0x08000000, std::vector<std::uint8_t>(5000, 0x11)}, {0x08001000, std::vector<std::uint8_t>(5000, 0x22)},
                       {0x08004000, std::vector<std::uint8_t>(100, 0x33)},
                       {0x08000000, flashtest::applicationBytes(8)}}; // a vector table over the first record
        image.normalize();
        const FlashPlan plan = buildFlashPlan(parseDfuSeLayout(flashtest::f4Layout), image, 32, 2048);
        // Each chunk must start where the one before ended. That rules out double writes and also
        // shows that the gap between 0x08002388 and 0x08004000 is filled, not skipped.
        std::uint64_t next = plan.writes.front().address;
        for (const ImageSpan &chunk : plan.writes) {
            QCOMPARE(std::uint64_t(chunk.address), next);
            QVERIFY(chunk.data.size() <= 2048);
            next += chunk.data.size();
        }
        // Chunk 2 starts at 2*2048 = 0x1000, the start of the second record. The first record
        // reaches to 0x1388 and overlaps it there; the later record wins, so 0x22 is expected.
        QCOMPARE(plan.writes[2].data[0x1000 - 0x1000], std::uint8_t(0x22));
        QCOMPARE(plan.writeBytes, next - 0x08000000u);
    }

    void paddedChunkLength_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("transferSize");
        QTest::addColumn<int>("padded");
        QTest::newRow("empty") << 0x08000000u << 0 << 2048 << 0;
        // With no transfer size there is no block to fill, and with the address at the flash end
        // there is no room; both rows get the length back unchanged.
        QTest::newRow("transfer size 0") << 0x08000000u << 10 << 0 << 10;
        QTest::newRow("at the flash end") << 0x08100000u << 10 << 2048 << 10;
        QTest::newRow("full block") << 0x08000000u << 2048 << 2048 << 2048;
        QTest::newRow("short block") << 0x08000000u << 10 << 2048 << 2048;
        // Padding stops at the flash end: from 0x080FFF00 only 256 bytes are left, less than the
        // 2048-byte block.
        QTest::newRow("short block near the end") << 0x080FFF00u << 10 << 2048 << 256;
    }
    void paddedChunkLength()
    {
        QFETCH(uint, address);
        QFETCH(int, length);
        QFETCH(int, transferSize);
        // The namespace is spelled out because this slot has the same name and hides the free
        // function inside the class.
        const std::size_t padded =
            fenkflash::paddedChunkLength(address, std::size_t(length), std::uint16_t(transferSize), 0x08100000u);
        QCOMPARE(int(padded), FETCHED(int, padded));
    }

    void paddedChunkFillsWithErased()
    {
        const std::uint8_t data[3] = {1, 2, 3};
        const auto chunk = paddedChunk(0x08000000, data, 3, 16, 0x08100000);
        QCOMPARE(chunk, (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF}));
        // A null pointer with a nonzero length gives erased bytes only, so a gap can be turned
        // into a chunk without a buffer of fill.
        QCOMPARE(paddedChunk(0x08000000, nullptr, 2, 4, 0x08100000), (std::vector<std::uint8_t>(4, 0xFF)));
        // No input means no chunk at all, not a block of 0xFF.
        QVERIFY(paddedChunk(0x08000000, data, 0, 16, 0x08100000).empty());
    }

    void alignment_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<uint>("alignment");
        QTest::addColumn<QString>("aligned");
        // The start goes down and the end goes up: 0x08000004+40 ends at 0x0800002C, so the result
        // runs from 0x08000000 to 0x08000040.
        QTest::newRow("unaligned both ends") << 0x08000004u << 40 << 32u << "08000000+64";
        QTest::newRow("alignment 1") << 0x08000004u << 3 << 1u << "08000004+3";
        // The aligned end is 0x100000000, one more than 32 bits can hold, yet the last byte is
        // still 0xFFFFFFFF, so this is accepted.
        QTest::newRow("up to the top of the address space") << 0xFFFFFFF0u << 15 << 32u << "ffffffe0+32";
        // The span ends at 0x100000000, which is not a multiple of 48; rounding up adds 32 bytes
        // beyond the address space.
        QTest::newRow("past the address space") << 0xFFFFFFF0u << 16 << 48u
            << "error: image span at 0xFFFFFFF0 runs past address 0xFFFFFFFF when aligned to 48 bytes";
    }
    void alignment()
    {
        QFETCH(uint, address);
        const ImageSpan span{address, std::vector<std::uint8_t>(std::size_t(FETCHED(int, size)), 0x5A)};
        QString result;
        // The error text goes into the same string as a good result, so one column can hold
        // either. Only ImageError is caught; another exception type fails the test.
        try {
            const ImageSpan aligned = alignSpan(span, FETCHED(uint, alignment));
            result = QStringLiteral("%1+%2").arg(aligned.address, 8, 16, QLatin1Char('0')).arg(aligned.data.size());
        } catch (const ImageError &error) {
            result = QStringLiteral("error: ") + error.what();
        }
        QCOMPARE(result, FETCHED(QString, aligned));
    }

    void slices_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("slices");
        // The offset counts from the requested address and includes the gap. The second region
        // starts 0x20000 later, so its data sits at 131072 in the caller's buffer, not right after
        // the first 65536 bytes.
        QTest::newRow("across the gap") << 0x08000000u << 0x30000 << "08000000@0+65536 08020000@131072+65536";
        QTest::newRow("inside one region") << 0x08001000u << 16 << "08001000@0+16";
        QTest::newRow("nothing") << 0x08000000u << 0 << "";
        QTest::newRow("wholly in the gap") << 0x08010000u << 16 << "error: 0x08010000+16 is outside Internal Flash";
    }
    void slices()
    {
        QFETCH(uint, address);
        QFETCH(int, length);
        const MemoryLayout layout = parseDfuSeLayout("@Internal Flash /0x08000000/4*16Kg/0x08020000/4*16Kg");
        // Must exist before the slicing starts, or the IO_SLICE events would be missed.
        flashtest::TraceCapture trace;
        QStringList parts;
        try {
            for (const IoSlice &s : sliceByRegion(layout, address, std::size_t(length)))
                parts << QStringLiteral("%1@%2+%3").arg(s.address, 8, 16, QLatin1Char('0')).arg(s.offset).arg(s.length);
        } catch (const ProtocolError &error) {
            parts << QStringLiteral("error: ") + error.what();
        }
        QCOMPARE(parts.join(' '), FETCHED(QString, slices));
        const QStringList events = trace.events("FLASH_PLAN", "IO_SLICE");
        // One event is expected per slice, and none when the range is refused. An empty range has
        // neither slices nor an error, so it expects zero through parts.size().
        QCOMPARE(events.size(), parts.join(' ').startsWith("error") ? 0 : parts.size());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
