// Seeded random flash runs through the scripted bootloader, each checked
// against a small model of the rule: a file is an image only as Intel HEX or
// as raw bytes that begin with a vector table (a stack pointer in the RAM of
// any STM32 family); an image is written only when every byte of it ends up
// in the flash (0xFF between regions is fill; a sector the erase keeps,
// wherever it lies, must hold the image's bytes already), the bytes in each
// stretch of erasable, writable flash can be sent in whole blocks inside
// that stretch, and the flash afterwards starts with a vector table whose
// stack lies in the RAM of the family the layout describes. A run ends
// either refused with no erase, no write and the flash unchanged byte for
// byte, or written, verified and holding what the model says; never erased
// and then failed. Some writes are made to fail once the flash is erased:
// the program's own backup, made before the erase, then goes back byte for
// byte wherever the transfer size divides the writable flash.

#include "FlashTestSupport.h"
#include "TestSeeds.h"
#include "ScriptedBootloader.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/Image.h"
#include "fenkflash/MemoryLayout.h"
#include "fenkflash/ProgramSession.h"

#include <map>
#include <optional>
#include <random>

using namespace fenkflash;
using fenkflash::testing::DownloadRecord;
using fenkflash::testing::ScriptedBootloader;

namespace {

constexpr std::uint32_t kBase = 0x08000000;

struct Family {
    const char *name;
    const char *layout;
};

const Family kFamilies[] = {
    {"F4", "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg"},
    {"F7", "@Internal Flash  /0x08000000/04*032Kg,01*128Kg,03*256Kg"},
    {"H7", "@Internal Flash  /0x08000000/08*128Kg/0x08100000/08*128Kg"},
    {"two banks with a gap", "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,03*128Kg/0x08100000/04*016Kg,01*064Kg,03*128Kg"},
    {"read-only first sector", "@Internal Flash  /0x08000000/01*016Ka,03*016Kg,01*064Kg,07*128Kg"},
    {"read-only middle sector", "@Internal Flash  /0x08000000/02*016Kg,01*016Ka,01*016Kg,01*064Kg,07*128Kg"},
    {"read-only last sector", "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,06*128Kg,01*128Ka"},
    {"read-only sectors first, between and last",
     "@Internal Flash  /0x08000000/01*016Ka,01*016Kg,01*016Ka,01*016Kg,01*064Kg,06*128Kg,01*128Ka"},
    {"F7, a kept first 32 KiB", "@Internal Flash  /0x08000000/01*032Ka,03*032Kg,01*128Kg,03*256Kg"},
    {"H7, a read-only sector in bank 2", "@Internal Flash  /0x08000000/08*128Kg/0x08100000/03*128Kg,01*128Ka,04*128Kg"},
};

const std::uint16_t kTransferSizes[] = {1024, 2048, 4096, 1536, 3072};

// The RAM of each family, [begin, end]: a stack pointer may name any
// address of it or its end.
struct Ram {
    const char *family;
    std::uint32_t begin, end;
};
const Ram kRam[] = {
    {"F4", 0x10000000, 0x10010000}, {"F4", 0x20000000, 0x20050000}, // CCM, SRAM
    {"F7", 0x20000000, 0x20020000}, {"F7", 0x20020000, 0x20080000}, // DTCM, SRAM
    {"H7", 0x20000000, 0x20020000}, {"H7", 0x24000000, 0x24100000}, // DTCM, AXI SRAM
    {"H7", 0x30000000, 0x30048000}, {"H7", 0x38000000, 0x38010000}, // SRAM1-3, SRAM4
};

// The families a layout describes by its first sector: 16 KiB an F4 or an
// F7 in that pattern, 32 KiB an F7, 128 KiB an H7; any other, every family.
std::vector<std::string> familiesOf(const MemoryLayout &layout)
{
    switch (layout.regions.front().sectors.front().size) {
    case 0x4000: return {"F4", "F7"};
    case 0x8000: return {"F7"};
    case 0x20000: return {"H7"};
    default: return {"F4", "F7", "H7"};
    }
}

bool inRamOf(std::uint32_t stack, const std::vector<std::string> &families)
{
    for (const Ram &ram : kRam)
        if (std::find(families.begin(), families.end(), ram.family) != families.end() && stack >= ram.begin && stack <= ram.end)
            return true;
    return false;
}

// The layout as the model sees it: what each address of the flash is.
struct Flash {
    enum Kind : std::uint8_t { Gap, Programmable, Kept, Other };
    std::uint64_t low = 0, high = 0;
    std::vector<Kind> kinds; // per address from low
    std::vector<std::pair<std::uint64_t, std::uint64_t>> regions;
    std::vector<std::string> families;

    explicit Flash(const MemoryLayout &layout) : families(familiesOf(layout))
    {
        low = UINT64_MAX;
        for (const MemoryRegion &region : layout.regions) {
            low = std::min<std::uint64_t>(low, region.address);
            high = std::max<std::uint64_t>(high, region.end());
            regions.push_back({region.address, region.end()});
        }
        kinds.assign(high - low, Gap);
        for (const MemoryRegion &region : layout.regions)
            for (const FlashSector &sector : region.sectors) {
                const Kind kind = !(sector.flags & SectorErasable) ? Kept
                                  : (sector.flags & SectorWritable) ? Programmable
                                                                    : Other;
                std::fill_n(kinds.begin() + std::ptrdiff_t(sector.address - low), sector.size, kind);
            }
    }
    Kind at(std::uint64_t a) const { return a >= low && a < high ? kinds[a - low] : Gap; }
    // Whether blocks of the size tile every stretch of programmable flash
    // inside a region.
    bool dividedBy(std::uint64_t size) const
    {
        for (const auto &[from, to] : regions)
            for (std::uint64_t a = from; a < to;) {
                std::uint64_t b = a;
                while (b < to && at(b) == at(a))
                    ++b;
                if (at(a) == Programmable && (b - a) % size != 0)
                    return false;
                a = b;
            }
        return true;
    }
};

// One generated file, with what the model knows of it.
struct Case {
    std::string kind;        // what the generator made
    std::string fileName;
    std::string bytes;       // the file
    std::uint32_t base = kBase;
    bool isImage = false;    // an image by the rule; else it must be refused
    std::map<std::uint64_t, std::vector<std::uint8_t>> spans; // the image's bytes, when it is one

    std::string describe() const
    {
        std::string text = kind + " file " + fileName + formatString(" (%zu bytes, base 0x%08X):", bytes.size(), base);
        for (const auto &[address, data] : spans)
            text += formatString(" 0x%08llX+%zu", static_cast<unsigned long long>(address), data.size());
        text += " first bytes";
        for (std::size_t i = 0; i < std::min<std::size_t>(16, bytes.size()); ++i)
            text += formatString(" %02X", static_cast<unsigned char>(bytes[i]));
        return text;
    }
};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_random(seed) {}
    // The families of the layout flashed: stacks are mostly in their RAM.
    void aimAt(std::vector<std::string> families) { m_families = std::move(families); }

    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(m_random); }
    bool chance(int percent) { return int(below(100)) < percent; }
    template <typename T, std::size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }

    std::vector<std::uint8_t> noise(std::size_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        for (auto &b : bytes)
            b = std::uint8_t(below(256));
        return bytes;
    }

    // A stack pointer: mostly in a RAM region of some family, anywhere in it
    // up to its end; else just past a region, or where no family has RAM.
    std::uint32_t stackPointer()
    {
        const Ram *ram = &pick(kRam);
        // Mostly the RAM of a family the layout describes.
        for (int tries = 0; tries < 8 && chance(70) && std::find(m_families.begin(), m_families.end(), ram->family) == m_families.end(); ++tries)
            ram = &pick(kRam);
        return stackIn(*ram);
    }
    std::uint32_t stackIn(const Ram &ram)
    {
        switch (below(8)) {
        case 0: return ram.end;
        case 1: return ram.end + 4 + std::uint32_t(below(16)) * 4;
        case 2: return pick({0x0FFFFFF0u, 0x2FFFFFF0u, 0x20100000u, 0x40000000u});
        default: return ram.begin + std::uint32_t(below((ram.end - ram.begin) / 4 + 1)) * 4;
        }
    }

    // Eight first bytes: mostly a vector table pointing into [base, end).
    void firstWords(std::vector<std::uint8_t> &bytes, std::uint64_t base)
    {
        if (bytes.size() < 8)
            return;
        const std::uint64_t end = base + bytes.size();
        std::uint32_t stack = stackPointer(), reset = std::uint32_t(base + 0x101 + below(std::min<std::uint64_t>(bytes.size(), 0x4000)) * 2);
        switch (below(16)) {
        case 0: stack = 0xFFFFFFFF; reset = 0xFFFFFFFF; break;
        case 1: stack = 0; break;
        case 2: reset = std::uint32_t(below(0xFFFFFFFF)); break;
        case 3: reset &= ~1u; break;
        default: break;
        }
        if (reset >= end && chance(80))
            reset = std::uint32_t(base + 1);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = std::uint8_t(stack >> (8 * i));
            bytes[4 + i] = std::uint8_t(reset >> (8 * i));
        }
    }

    std::string extension() { return pick({std::string(".bin"), std::string(".hex"), std::string(".dat"), std::string(""), std::string(".HEX")}); }

    // Where the bytes reach a sector the erase keeps, mostly the bytes the
    // flash holds there, as a backup or a build for this ECU would have.
    void keepKept(std::vector<std::uint8_t> &bytes, std::uint64_t base, const Flash &flash, const std::vector<std::uint8_t> &device)
    {
        if (!chance(70))
            return;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (flash.at(base + i) == Flash::Kept)
                bytes[i] = device[base + i - flash.low];
    }

    Case raw(const Flash &flash, const std::vector<std::uint8_t> &device)
    {
        Case c;
        c.kind = "raw";
        const std::uint64_t size = chance(10) ? flash.high - flash.low : 1 + below(chance(70) ? 0x30000 : flash.high - flash.low);
        c.base = kBase;
        if (chance(35))
            c.base = std::uint32_t(flash.low + (chance(50) ? below((flash.high - flash.low) / 0x4000) * 0x4000 : below(flash.high - flash.low) & ~31ull));
        std::vector<std::uint8_t> bytes = noise(size);
        firstWords(bytes, c.base);
        keepKept(bytes, c.base, flash, device);
        c.bytes.assign(bytes.begin(), bytes.end());
        c.fileName = "fw" + extension();
        c.isImage = bytes.size() >= 8 && isVectorTableByRule(bytes, c.base + bytes.size());
        if (c.isImage)
            c.spans[c.base] = bytes;
        return c;
    }

    Case hex(const Flash &flash, const std::vector<std::uint8_t> &device)
    {
        Case c;
        c.kind = "HEX";
        std::uint64_t at = chance(75) ? kBase : flash.low + (below(flash.high - flash.low) & ~3ull);
        const int count = 1 + int(below(4));
        Image image;
        image.path = "fw";
        for (int i = 0; i < count && at < flash.high + 0x1000; ++i) {
            const std::uint64_t size = 1 + below(chance(20) ? 8 : 0x10000);
            std::vector<std::uint8_t> data = chance(15) ? std::vector<std::uint8_t>(size, 0xFF) : noise(size);
            if (i == 0)
                firstWords(data, at);
            keepKept(data, at, flash, device);
            c.spans[at] = data;
            image.spans.push_back({std::uint32_t(at), data});
            at += size + 1 + below(chance(30) ? 0x100000 : 0x800);
        }
        image.normalize();
        c.bytes = flashtest::hexText(image);
        c.fileName = "fw" + extension();
        c.isImage = true;
        return c;
    }

    // HEX whose first span is what the flash holds from its start for a
    // sector or more (a kept boot sector, with its vector table), and whose
    // last runs from any offset to the end of a region or of the flash,
    // with a span of new bytes at any offset between them, often.
    Case tail(const Flash &flash, const std::vector<std::uint8_t> &device)
    {
        Case c;
        c.kind = "HEX to a region's end";
        Image image;
        image.path = "fw";
        const std::uint64_t head = std::min<std::uint64_t>(0x8000 * (1 + below(2)), flash.high - flash.low);
        std::vector<std::uint8_t> first(device.begin(), device.begin() + std::ptrdiff_t(head));
        if (chance(30))
            firstWords(first, kBase);
        c.spans[kBase] = first;
        image.spans.push_back({kBase, first});
        if (chance(50)) {
            const std::uint64_t at = flash.low + head + below(flash.high - flash.low - head);
            std::vector<std::uint8_t> data = noise(1 + below(std::min<std::uint64_t>(0x3000, flash.high - at)));
            c.spans[at] = data;
            image.spans.push_back({std::uint32_t(at), data});
        }
        const auto &[from, to] = flash.regions[below(flash.regions.size())];
        const std::uint64_t length = 1 + below(chance(50) ? 0x1000 : std::min<std::uint64_t>(to - from, 0x40000));
        std::vector<std::uint8_t> data = noise(length);
        c.spans[to - length] = data;
        image.spans.push_back({std::uint32_t(to - length), data});
        image.normalize();
        // The spans as the HEX text gives them: later ones over earlier ones.
        c.spans.clear();
        for (const ImageSpan &span : image.spans)
            c.spans[span.address] = span.data;
        c.bytes = flashtest::hexText(image);
        c.fileName = "fw" + extension();
        c.isImage = true;
        return c;
    }

    // A container of an image, or a file cut or padded: never an image.
    Case container(const Flash &flash, const std::vector<std::uint8_t> &device)
    {
        Case c = raw(flash, device);
        std::vector<std::uint8_t> app = flashtest::applicationBytes(2048 + below(0x8000));
        std::string payload(app.begin(), app.end());
        c.spans.clear();
        c.isImage = false;
        const auto suffix = [this](std::string file) {
            file += std::string("\xFF\xFF\x11\xDF\x83\x04\x1A\x01UFD\x10", 12);
            std::uint32_t crc = ~crc32(reinterpret_cast<const std::uint8_t *>(file.data()), file.size());
            for (int i = 0; i < 4; ++i)
                file += char(crc >> (8 * i));
            return file;
        };
        switch (below(6)) {
        case 0: c.kind = "DfuSe"; c.bytes = "DfuSe\x01" + std::string(5, '\0') + "\x01Target" + payload; break;
        case 1: c.kind = "DFU-suffixed"; c.bytes = suffix(payload); break;
        case 2: c.kind = "DFU-suffixed, cut"; c.bytes = suffix(payload); c.bytes.resize(c.bytes.size() - 1 - below(3)); break;
        case 3: c.kind = "DFU-suffixed, padded"; c.bytes = suffix(payload) + std::string(1 + below(chance(50) ? 40 : 4000), char(below(256))); break;
        case 4: {
            static const std::string magics[] = {std::string("\xFD" "7zXZ\0\0", 6), "BZh91AY&SY", "\x28\xB5\x2F\xFD", "7z\xBC\xAF\x27\x1C", "PK\x03\x04", "MZ\x90", "\x7F" "ELF"};
            c.kind = "archive";
            c.bytes = pick(magics) + payload;
            break;
        }
        default: c.kind = "raw cut short"; c.bytes = payload.substr(0, 1 + below(7)); break;
        }
        c.fileName = "fw" + extension();
        return c;
    }

    // The program's own whole-flash backup of the device as it is now.
    Case backup(const Flash &flash, const std::vector<std::uint8_t> &device)
    {
        Case c;
        c.kind = "whole-flash backup";
        std::vector<std::uint8_t> bytes(device.begin(), device.begin() + std::ptrdiff_t(flash.high - flash.low));
        for (std::uint64_t a = flash.low; a < flash.high; ++a)
            if (flash.at(a) == Flash::Gap)
                bytes[a - flash.low] = 0xFF;
        c.bytes.assign(bytes.begin(), bytes.end());
        c.fileName = "internal-flash.bin";
        c.isImage = isVectorTableByRule(bytes, flash.high);
        if (c.isImage)
            c.spans[flash.low] = bytes;
        return c;
    }

    // The rule for raw bytes: a stack pointer in the RAM of one of the
    // families and an odd reset vector into the image, directly or through
    // the instruction bus alias.
    static bool isVectorTableByRule(const std::vector<std::uint8_t> &b, std::uint64_t end,
                                    const std::vector<std::string> &families = {"F4", "F7", "H7"})
    {
        const auto word = [&](int at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24; };
        std::uint64_t reset = word(4);
        if (!inRamOf(word(0), families) || !(reset & 1))
            return false;
        if (reset >= 0x00200000 && reset < 0x00400000)
            reset += 0x07E00000;
        return reset >= kBase && reset < end;
    }

private:
    std::mt19937 m_random;
    std::vector<std::string> m_families; // of the layout the runs flash
};

enum class Verdict { Write, Refuse, Either };

struct Prediction {
    Verdict verdict = Verdict::Write;
    std::string why;
    std::vector<std::uint8_t> after; // the flash after a write, from its low address
};

// The model of the rule, from the words of the rule alone.
Prediction predict(const Flash &flash, const Case &c, const std::vector<std::uint8_t> &before, std::uint16_t ts)
{
    Prediction p;
    const auto refuse = [&](std::string why) {
        p.verdict = Verdict::Refuse;
        p.why = std::move(why);
        return p;
    };
    if (!c.isImage)
        return refuse("not an image");
    std::vector<int> image(flash.high - flash.low, -1);
    for (const auto &[address, data] : c.spans)
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint64_t a = address + i;
            if (a < flash.low || a >= flash.high)
                return refuse("a byte outside the flash");
            image[a - flash.low] = data[i];
        }
    // Bytes that end up where they are without being written: erased bytes
    // between regions, and bytes a kept sector holds already.
    bool written = false;
    for (std::uint64_t a = flash.low; a < flash.high; ++a) {
        const int b = image[a - flash.low];
        if (b < 0)
            continue;
        switch (flash.at(a)) {
        case Flash::Gap:
            if (b != 0xFF)
                return refuse("data between regions");
            break;
        case Flash::Kept:
            if (b != before[a - flash.low])
                return refuse("other bytes in a sector the erase keeps");
            break;
        case Flash::Other:
            return refuse("bytes in a sector that cannot be written");
        case Flash::Programmable:
            written = true;
            break;
        }
    }
    if (!written)
        return refuse("nothing to write");
    std::string unsure;
    // Each stretch of programmable flash inside one region takes the image's
    // bytes there, aligned to 32 bytes, in whole blocks that start on a
    // multiple of 32 and stay inside the stretch.
    for (const auto &[from, to] : flash.regions)
        for (std::uint64_t low = from; low < to;) {
            if (flash.at(low) != Flash::Programmable) {
                ++low;
                continue;
            }
            std::uint64_t high = low;
            while (high < to && flash.at(high) == Flash::Programmable)
                ++high;
            std::uint64_t first = UINT64_MAX, last = 0;
            for (std::uint64_t a = low; a < high; ++a)
                if (image[a - flash.low] >= 0) {
                    first = std::min(first, a);
                    last = a + 1;
                }
            if (first != UINT64_MAX) {
                const std::uint64_t s = first & ~31ull, e = (last + 31) & ~31ull;
                const std::uint64_t length = (e - s + ts - 1) / ts * ts;
                bool placed = false;
                for (std::uint64_t b = s + 32; !placed && b >= 32 && b - 32 + length >= e && b - 32 >= low;) {
                    b -= 32;
                    placed = b + length <= high;
                }
                // Else, at a region's end, the blocks from the first byte
                // may run on into the next region, where that is programmable
                // and holds nothing of the image; what the next region's own
                // blocks then do is not for the model to say.
                const std::uint64_t sentEnd = s + length;
                bool runsOn = !placed && high == to && s >= low && sentEnd <= flash.high;
                bool nextHolds = false;
                for (std::uint64_t a = high; runsOn && a < sentEnd; ++a) {
                    runsOn = flash.at(a) == Flash::Programmable;
                    nextHolds = nextHolds || image[a - flash.low] >= 0;
                }
                if (runsOn && nextHolds)
                    unsure = "blocks that run on into the next region where it holds image bytes";
                if (!placed && !runsOn)
                    return refuse(formatString("the bytes at 0x%08llX-0x%08llX cannot be sent in whole %u-byte blocks inside "
                                               "0x%08llX-0x%08llX", (unsigned long long)s, (unsigned long long)e, ts,
                                               (unsigned long long)low, (unsigned long long)high));
            }
            low = high;
        }
    p.after.resize(flash.high - flash.low);
    for (std::uint64_t a = flash.low; a < flash.high; ++a) {
        const int b = image[a - flash.low];
        const Flash::Kind kind = flash.at(a);
        p.after[a - flash.low] = b >= 0 ? std::uint8_t(b) : kind == Flash::Kept || kind == Flash::Gap ? before[a - flash.low] : 0xFF;
    }
    // What the flash starts with afterwards is a vector table by the same
    // rule as a raw image's, so that its backup can go back.
    const std::vector<std::uint8_t> vectors(p.after.begin() + std::ptrdiff_t(kBase - flash.low),
                                            p.after.begin() + std::ptrdiff_t(kBase - flash.low + 8));
    if (!Generator::isVectorTableByRule(vectors, flash.high, flash.families))
        return refuse("no vector table after the write");
    if (!unsure.empty()) {
        p.verdict = Verdict::Either;
        p.why = unsure;
    }
    return p;
}

int eraseCommands(const ScriptedBootloader &device)
{
    return int(std::count_if(device.commands.begin(), device.commands.end(), [](auto &c) { return c[0] == 0x41; }));
}

DfuDevice scriptedDevice()
{
    DfuDevice device;
    device.path = "/dev/bus/usb/001/007";
    device.product = "STM32  BOOTLOADER";
    device.bus = 1;
    device.address = 7;
    return device;
}

} // namespace

class TestPlanModel : public QObject {
    Q_OBJECT

    std::map<std::string, std::pair<int, int>> m_outcomes; // kind -> (written, refused)

private slots:
    // How the runs ended, so that a change that refuses everything shows.
    void cleanupTestCase()
    {
        for (const auto &[kind, counts] : m_outcomes)
            qInfo("%s: %d written, %d refused", kind.c_str(), counts.first, counts.second);
    }

    void randomRuns_data()
    {
        QTest::addColumn<uint>("seed");
        const QList<uint> seeds = testSeeds<uint>({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                   21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                                   41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60});
        for (uint seed : seeds)
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void randomRuns()
    {
        QFETCH(uint, seed);
        Generator random(seed);
        const Family &family = random.pick(kFamilies);
        const std::uint16_t ts = random.pick(kTransferSizes);
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        auto device = std::make_shared<ScriptedBootloader>(&clock);
        fenkflash::testing::ScopedScriptedDevice scripted(device);
        device->layoutString = family.layout;
        device->descriptorTransferSize = ts;
        const MemoryLayout layout = parseDfuSeLayout(family.layout);
        const Flash flash(layout);
        random.aimAt(flash.families);
        // The ECU holds an old firmware: a vector table, then anything.
        std::vector<std::uint8_t> old = random.noise(flash.high - flash.low);
        const std::uint8_t vectors[8] = {0x00, 0x00, 0x02, 0x20, 0x01, 0x04, 0x00, 0x08};
        std::copy(vectors, vectors + 8, old.begin());
        device->flash = old;
        QTemporaryDir dir;
        const std::uint16_t effective = effectiveTransferSize(ts, layout);
        const QString context = QString("seed %1, %2 layout \"%3\", transfer size %4 (programmed in %5-byte blocks)")
                                    .arg(seed).arg(family.name, family.layout).arg(ts).arg(effective);

        for (int step = 0; step < 6; ++step) {
            Case c;
            switch (random.below(12)) {
            case 0: case 1: case 2: c = random.raw(flash, device->flash); break;
            case 3: case 4: c = random.hex(flash, device->flash); break;
            case 5: case 6: c = random.tail(flash, device->flash); break;
            case 7: case 8: c = random.container(flash, device->flash); break;
            default: c = random.backup(flash, device->flash); break;
            }
            const std::vector<std::uint8_t> before = device->flash;
            const Prediction model = predict(flash, c, before, effective);
            const QString label = QString("%1, step %2").arg(context).arg(step);
            if (model.verdict != Verdict::Write || !random.chance(30)) {
                flashAndCheck(*device, flash, c, model, dir.filePath(QString("step%1").arg(step)), label);
                if (QTest::currentTestFailed())
                    return;
                continue;
            }
            // The write fails once the flash is erased: the ECU keeps only
            // what the erase keeps, and the program's own backup of it,
            // made before the erase, goes back byte for byte.
            const QString path = dir.filePath(QString("step%1-failing-%2").arg(step).arg(QString::fromStdString(c.fileName)));
            const QString backupPath = path + ".backup";
            const int erasesBefore = eraseCommands(*device);
            device->faults.writeErrorStatus = true;
            const std::string error = flashFile(c, path, backupPath).first;
            device->faults.writeErrorStatus = false;
            const QString what = QString("%1, a write that fails: %2\n  outcome: %3")
                                     .arg(label, QString::fromStdString(c.describe()), QString::fromStdString(error));
            QVERIFY2(!error.empty() && eraseCommands(*device) > erasesBefore, qPrintable(what));
            for (std::uint64_t a = flash.low; a < flash.high; ++a) {
                const Flash::Kind kind = flash.at(a);
                const std::uint8_t wanted = kind == Flash::Kept || kind == Flash::Gap ? before[a - flash.low] : 0xFF;
                if (device->flash[a - flash.low] != wanted)
                    QFAIL(qPrintable(QString("after the failed write, 0x%1 is not as the erase left it. ").arg(a, 8, 16, QChar('0')) + what));
            }
            QFile saved(backupPath);
            QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(what));
            const QByteArray bytes = saved.readAll();
            Case own;
            own.kind = "own backup after a failed write";
            own.fileName = "internal-flash.bin";
            own.bytes.assign(bytes.begin(), bytes.end());
            const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            own.isImage = Generator::isVectorTableByRule(data, flash.high);
            own.spans[flash.low] = data;
            for (std::uint64_t a = flash.low; a < flash.high; ++a)
                if (flash.at(a) != Flash::Gap && data[a - flash.low] != before[a - flash.low])
                    QFAIL(qPrintable(QString("the backup differs from the flash before at 0x%1. ").arg(a, 8, 16, QChar('0')) + what));
            // Whole blocks can cover every stretch of writable flash only where
            // the transfer size divides it, as every bootloader's does; with
            // another size the model says what happens.
            const Prediction back = predict(flash, own, device->flash, effective);
            QVERIFY2(back.verdict == Verdict::Write || !flash.dividedBy(effective),
                     qPrintable(what + "\n  the model refuses the backup: " + QString::fromStdString(back.why)));
            flashAndCheck(*device, flash, own, back, dir.filePath(QString("step%1-restore").arg(step)), label + ", its own backup");
            if (QTest::currentTestFailed() || back.verdict != Verdict::Write)
                return;
            for (std::uint64_t a = flash.low; a < flash.high; ++a)
                if (flash.at(a) != Flash::Gap && device->flash[a - flash.low] != before[a - flash.low])
                    QFAIL(qPrintable(QString("after the backup went back, 0x%1 differs from before. ").arg(a, 8, 16, QChar('0')) + what));
        }
    }

private:
    // The case's file flashed through the library with a backup; the error, or empty.
    static std::pair<std::string, FlashReport> flashFile(const Case &c, const QString &path, const QString &backupPath)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes.data(), qsizetype(c.bytes.size())) != qsizetype(c.bytes.size()))
            return {"cannot write the test file", {}};
        file.close();
        FlashReport report;
        try {
            const Image image = loadImage(path.toStdString(), c.base);
            auto session = openDfuSession(scriptedDevice());
            FlashOptions options;
            options.backup = true;
            options.backupPath = backupPath.toStdString();
            options.leaveDfu = false;
            programSession(*session, image, options, {}, report);
        } catch (const std::exception &e) {
            return {e.what(), report};
        }
        return {{}, report};
    }

    // One flash, checked against the model: refused with nothing erased,
    // written or backed up and the flash unchanged; or written in blocks
    // that each land once in erasable, writable flash, verified, and the
    // flash as the model says.
    void flashAndCheck(ScriptedBootloader &device, const Flash &flash, const Case &c, const Prediction &model,
                       const QString &stem, const QString &label)
    {
        const std::vector<std::uint8_t> before = device.flash;
        const QString path = stem + '-' + QString::fromStdString(c.fileName);
        const QString backupPath = path + ".backup";
        const int erasesBefore = eraseCommands(device);
        const std::size_t downloadsBefore = device.downloads.size();
        const auto [error, report] = flashFile(c, path, backupPath);
        const QString what = QString("%1: %2\n  model: %3%4\n  outcome: %5")
                                 .arg(label, QString::fromStdString(c.describe()))
                                 .arg(model.verdict == Verdict::Write ? "written" : model.verdict == Verdict::Refuse ? "refused" : "either")
                                 .arg(model.why.empty() ? QString() : QString(" (%1)").arg(QString::fromStdString(model.why)))
                                 .arg(error.empty() ? QString("written") : QString("refused: ") + QString::fromStdString(error));
        (error.empty() ? m_outcomes[c.kind].first : m_outcomes[c.kind].second)++;
        if (!error.empty()) {
            // Refused: nothing erased, nothing written, every byte kept.
            QVERIFY2(eraseCommands(device) == erasesBefore, qPrintable("erased, then failed. " + what));
            QVERIFY2(device.downloads.size() == downloadsBefore, qPrintable("written, then failed. " + what));
            QVERIFY2(device.flash == before, qPrintable("flash changed. " + what));
            QVERIFY2(!QFile::exists(backupPath), qPrintable("backup made for a refused image. " + what));
            QVERIFY2(model.verdict != Verdict::Write, qPrintable(what));
            return;
        }
        QVERIFY2(model.verdict != Verdict::Refuse, qPrintable(what));
        QVERIFY2(report.verified, qPrintable(what));
        // No address was sent twice, and every one sent lies in erasable, writable flash.
        std::vector<bool> sentOnce(flash.high - flash.low, false);
        for (std::size_t i = downloadsBefore; i < device.downloads.size(); ++i) {
            const DownloadRecord &block = device.downloads[i];
            for (std::size_t k = 0; k < block.data.size(); ++k) {
                const std::uint64_t a = std::uint64_t(block.address) + k;
                if (flash.at(a) != Flash::Programmable)
                    QFAIL(qPrintable(QString("a block sent to 0x%1. ").arg(a, 8, 16, QChar('0')) + what));
                if (sentOnce[a - flash.low])
                    QFAIL(qPrintable(QString("0x%1 sent twice. ").arg(a, 8, 16, QChar('0')) + what));
                sentOnce[a - flash.low] = true;
            }
        }
        for (std::uint64_t a = flash.low; a < flash.high; ++a) {
            if (flash.at(a) == Flash::Gap)
                continue;
            if (device.flash[a - flash.low] != model.after[a - flash.low])
                QFAIL(qPrintable(QString("flash at 0x%1 reads 0x%2, the model 0x%3. ").arg(a, 8, 16, QChar('0'))
                                     .arg(device.flash[a - flash.low], 2, 16, QChar('0'))
                                     .arg(model.after[a - flash.low], 2, 16, QChar('0')) + what));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlanModel)
#include "tst_planmodel.moc"
